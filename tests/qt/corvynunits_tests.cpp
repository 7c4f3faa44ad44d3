// Amount text in the three units: formatting with thin-space groups,
// parsing back, the names, and the list model.
#include "common/qt_test.h"

#include <qt/corvynunits.h>

#include <limits>

#include <QTest>

namespace {

// The tests write U+2009 as "_" to keep the tables readable.
QString Thin(QString text) { return text.replace(QLatin1Char('_'), QChar(0x2009)); }

} // namespace

class CorvynUnitsTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void names()
    {
        // The order matters as well as the content, because listModel() expects row n of the model
        // to be unit n.
        QCOMPARE(CorvynUnits::allUnits(), (QList<int>{0, 1, 2}));
        QCOMPARE(CorvynUnits::unitName(CorvynUnits::UnitCoin), QStringLiteral("YQC"));
        QCOMPARE(CorvynUnits::unitName(CorvynUnits::UnitMilli), QStringLiteral("mYQC"));
        // The bytes C2 B5 are the UTF-8 form of the micro sign U+00B5. The Y that follows is no
        // hex digit, so it ends the escape.
        QCOMPARE(CorvynUnits::unitName(CorvynUnits::UnitMicro), QString::fromUtf8("\xC2\xB5YQC"));
        QCOMPARE(CorvynUnits::shortUnitName(CorvynUnits::UnitMilli), QStringLiteral("mYQC"));
        QCOMPARE(CorvynUnits::shortUnitName(CorvynUnits::UnitMicro), QStringLiteral("bits"));
        QCOMPARE(CorvynUnits::unitDescription(CorvynUnits::UnitCoin), QStringLiteral("Yeltcoins"));
        QCOMPARE(CorvynUnits::unitDescription(CorvynUnits::UnitMilli), Thin("k (1 / 1_000)"));
        QCOMPARE(CorvynUnits::unitDescription(CorvynUnits::UnitMicro), Thin("m (1 / 1_000_000)"));
        // The factor is ten to the power of the unit's decimals: 5 decimals give 100000, so
        // 123456789 prints as 1234.56789 in this unit.
        QCOMPARE(CorvynUnits::unitFactor(CorvynUnits::UnitMilli), qint64(100000));
        QCOMPARE(CorvynUnits::unitDecimals(CorvynUnits::UnitMicro), 2);
        // Divided by 100000000 this is 1,344,000,000 coins. It has 18 digits, the most that
        // parseAmount accepts, which lets roundTrip() use it as a sample.
        QCOMPARE(CorvynUnits::maxAmount(), CAmount(134400000000000000LL));
        QCOMPARE(CorvynUnits::amountColumnTitle(CorvynUnits::UnitCoin), QStringLiteral("Amount (YQC)"));
        QCOMPARE(CorvynUnits::amountColumnTitle(CorvynUnits::UnitMicro), QStringLiteral("Amount (bits)"));
        QCOMPARE(CorvynUnits::amountColumnTitle(7), QStringLiteral("Amount"));
    }

    void invalidUnit_data()
    {
        QTest::addColumn<int>("unit");
        // -1 and 3 lie directly outside the valid range 0 to 2, so an off-by-one in either bound
        // shows up here.
        QTest::newRow("-1") << -1;
        QTest::newRow("3") << 3;
        QTest::newRow("large") << 1000;
    }

    void invalidUnit()
    {
        QFETCH(int, unit);
        QVERIFY(!CorvynUnits::isValidUnit(unit));
        QCOMPARE(CorvynUnits::unitName(unit), QStringLiteral("???"));
        QCOMPARE(CorvynUnits::shortUnitName(unit), QStringLiteral("???"));
        QCOMPARE(CorvynUnits::unitDescription(unit), QStringLiteral("???"));
        QCOMPARE(CorvynUnits::unitDecimals(unit), 0);
        // An unknown unit falls back to the coin factor, not to 0, so code that divides by the
        // result does not divide by zero.
        QCOMPARE(CorvynUnits::unitFactor(unit), qint64(100000000));
        QCOMPARE(CorvynUnits::formatAmount(unit, 5), QString());
        // The amount text is empty for an unknown unit, but the separating blank and the unit name
        // are still added, hence the leading blank.
        QCOMPARE(CorvynUnits::formatAmountWithUnit(unit, 5), QStringLiteral(" ???"));
        // 42 is a marker: a failed parse must leave the caller's variable as it was.
        CAmount out = 42;
        QVERIFY(!CorvynUnits::parseAmount(unit, QStringLiteral("1"), &out));
        QCOMPARE(out, CAmount(42));
    }

    // Values are streamed in the order of the addColumn calls. The qint64 casts are needed because
    // Qt Test checks each value's type against its column, and a plain int would not match.
    void format_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<bool>("plus");
        QTest::addColumn<int>("grouping");
        QTest::addColumn<QString>("text");
        const int never = CorvynUnits::GroupNever, standard = CorvynUnits::GroupStandard,
                  always = CorvynUnits::GroupAlways;
        // 123456789012 splits into 1234 whole and 56789012 decimals. Standard grouping leaves four
        // whole digits together and starts at five, as the 12345 row shows; GroupAlways already
        // splits four.
        QTest::newRow("four digits not grouped") << 0 << qint64(123456789012) << false << standard << "1234.56789012";
        QTest::newRow("four digits always") << 0 << qint64(123456789012) << false << always << Thin("1_234.56789012");
        QTest::newRow("million") << 0 << qint64(100000000000000) << false << standard << Thin("1_000_000.00000000");
        QTest::newRow("five digits") << 0 << qint64(1234500000000) << false << standard << Thin("12_345.00000000");
        QTest::newRow("three digits always") << 0 << qint64(12300000000) << false << always << "123.00000000";
        QTest::newRow("never") << 0 << qint64(100000000000000) << false << never << "1000000.00000000";
        QTest::newRow("negative") << 0 << qint64(-5) << false << standard << "-0.00000005";
        // The sign is not counted as a digit of the first group: seven digits split as 1, 234 and
        // 567 with the minus in front.
        QTest::newRow("negative grouped") << 0 << qint64(-123456700000000) << false << standard
                                          << Thin("-1_234_567.00000000");
        // The plus flag marks positive amounts only, so zero stays without a sign.
        QTest::newRow("zero with plus") << 0 << qint64(0) << true << standard << "0.00000000";
        QTest::newRow("plus") << 1 << qint64(123456789) << true << never << "+1234.56789";
        // The whole part is 0 here and cannot carry a sign, so the minus has to come from the
        // amount itself.
        QTest::newRow("negative ignores plus") << 1 << qint64(-1) << true << never << "-0.00001";
        QTest::newRow("micro") << 2 << qint64(12345) << false << standard << "123.45";
        QTest::newRow("max") << 0 << qint64(134400000000000000) << false << always << Thin("1_344_000_000.00000000");
        // The magnitude of this value is one more than the largest qint64, so simply negating it
        // before splitting would overflow.
        QTest::newRow("most negative") << 0 << std::numeric_limits<qint64>::min() << false << never
                                       << "-92233720368.54775808";
    }

    void format()
    {
        QFETCH(int, unit);
        QFETCH(qint64, amount);
        QFETCH(bool, plus);
        QFETCH(int, grouping);
        // The table holds the mode as an int, so it is cast back to the enum here. QTEST compares
        // the result with the row's "text" column.
        QTEST(CorvynUnits::formatAmount(unit, amount, plus, CorvynUnits::GroupingMode(grouping)), "text");
    }

    void withUnitAndHtml()
    {
        // The short unit name is used, so the text ends in "bits" and not in the micro sign form.
        // 100 steps at 2 decimals give 1.00.
        QCOMPARE(CorvynUnits::formatAmountWithUnit(CorvynUnits::UnitMicro, 100), QStringLiteral("1.00 bits"));
        QCOMPARE(CorvynUnits::formatAmountWithUnit(CorvynUnits::UnitMicro, 12345), QStringLiteral("123.45 bits"));
        // Each group break becomes a span of its own in a smaller font, inside an outer span that
        // prevents wrapping. GroupAlways is needed to get a break, as 1234 has only four whole
        // digits.
        QCOMPARE(CorvynUnits::formatAmountHtml(CorvynUnits::UnitCoin, 123456789012, false, CorvynUnits::GroupAlways),
                 QStringLiteral("<span style='white-space: nowrap;'>1<span style='white-space: nowrap; font-size: "
                                "6pt'> </span>234.56789012 YQC</span>"));
    }

    // In rows with ok set to false the amount is a mere filler, since parse() compares it only
    // after a success.
    void parse_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("amount");
        // Missing decimals are filled up with zeros: 1 and 5 become 1 and 50000000, which together
        // read 150000000.
        QTest::newRow("1.5") << 0 << "1.5" << true << qint64(150000000);
        QTest::newRow(".5") << 0 << ".5" << true << qint64(50000000);
        QTest::newRow("5.") << 0 << "5." << true << qint64(500000000);
        QTest::newRow("blank groups") << 0 << "1 000.5" << true << qint64(100050000000);
        QTest::newRow("thin groups") << 0 << Thin("1_000.5") << true << qint64(100050000000);
        QTest::newRow("8 decimals") << 0 << "0.12345678" << true << qint64(12345678);
        // Too many decimals are refused, not rounded or cut off.
        QTest::newRow("9 decimals") << 0 << "1.123456789" << false << qint64(0);
        QTest::newRow("two points") << 0 << "1.2.3" << false << qint64(0);
        QTest::newRow("comma") << 0 << "1,5" << false << qint64(0);
        // The limit is 18 characters after the decimals are filled up: 10 whole digits and 8
        // decimals just fit, while 11 make 19.
        QTest::newRow("10 whole digits") << 0 << "1234567890" << true << qint64(123456789000000000);
        QTest::newRow("11 whole digits") << 0 << "12345678901" << false << qint64(0);
        QTest::newRow("minus one") << 0 << "-1" << true << qint64(-100000000);
        QTest::newRow("sign is one of 18") << 0 << "-1234567890" << false << qint64(0);
        QTest::newRow("plus one") << 0 << "+1" << true << qint64(100000000);
        QTest::newRow("lone minus") << 0 << "-" << true << qint64(0);
        // Blanks and thin spaces are dropped before parsing, but a tab is not and makes the text
        // invalid.
        QTest::newRow("tab") << 0 << "\t1" << false << qint64(0);
        QTest::newRow("letters") << 0 << "1e5" << false << qint64(0);
        QTest::newRow("sign inside") << 0 << "1-" << false << qint64(0);
        QTest::newRow("two signs") << 0 << "--1" << false << qint64(0);
        // These bytes are U+0661, a digit one in Unicode terms. Only the ASCII digits count, so a
        // check such as QChar::isDigit would be too wide.
        QTest::newRow("arabic digits") << 0 << QString::fromUtf8("\xD9\xA1") << false << qint64(0);
        QTest::newRow("milli") << 1 << "1.5" << true << qint64(150000);
        // The number of decimals allowed follows the unit: six are fine in unit 0 but one too many
        // in unit 1.
        QTest::newRow("milli 6 decimals") << 1 << "0.000001" << false << qint64(0);
        QTest::newRow("micro") << 2 << "123.45" << true << qint64(12345);
        // The same limit of 18 applies: with 2 decimals there is room for 16 whole digits, and the
        // value is the number times 100.
        QTest::newRow("micro 16 whole digits") << 2 << "1234567890123456" << true << qint64(123456789012345600);
        QTest::newRow("micro 17 whole digits") << 2 << "12345678901234567" << false << qint64(0);
    }

    void parse()
    {
        QFETCH(int, unit);
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, amount);
        // -7 is no expected amount in the table, so a success that forgot to write its result
        // would fail even in the row that expects 0.
        CAmount out = -7;
        QCOMPARE(CorvynUnits::parseAmount(unit, text, &out), ok);
        if (ok) QCOMPARE(qint64(out), amount);
        // A null target is allowed and must give the same verdict, so callers can use the parser
        // as a mere check.
        QCOMPARE(CorvynUnits::parseAmount(unit, text, nullptr), ok);
    }

    void parseEmptyLeavesOut()
    {
        CAmount out = 9;
        QVERIFY(!CorvynUnits::parseAmount(CorvynUnits::UnitCoin, QString(), &out));
        QCOMPARE(out, CAmount(9));
    }

    // Every unit reads back what it writes (without a sign, which counts
    // toward the 18 characters), at the edges of each digit group.
    void roundTrip()
    {
        // 99 and 100, 99999 and 100000, and 100000000 sit at the points where a unit's whole part
        // goes from 0 to 1.
        const qint64 samples[] = {0, 1, 99, 100, 12345, 99999, 100000, 123456789, 100000000, 999999999999,
                                  CorvynUnits::maxAmount()};
        for (int unit : CorvynUnits::allUnits()) {
            for (qint64 amount : samples) {
                for (int grouping : {0, 1, 2}) {
                    // Group separators must not count toward the limit: the largest amount in unit
                    // 2 has 18 digits and, when grouped, five separators on top.
                    const QString text =
                        CorvynUnits::formatAmount(unit, amount, false, CorvynUnits::GroupingMode(grouping));
                    CAmount back = 0;
                    QVERIFY2(CorvynUnits::parseAmount(unit, text, &back), qPrintable(text));
                    QCOMPARE(qint64(back), amount);
                    // The minus binds before the remainder, and the remainder keeps the sign of
                    // its left side. 123456789 gives -123456789, and the largest amount gives 0.
                    // With at most 12 digits left, there is room for the sign.
                    const QString negative = CorvynUnits::formatAmount(unit, -amount % 1000000000000, true);
                    QVERIFY2(CorvynUnits::parseAmount(unit, negative, &back), qPrintable(negative));
                    QCOMPARE(qint64(back), -amount % 1000000000000);
                }
            }
        }
    }

    void listModel()
    {
        CorvynUnits model(nullptr);
        // The tester is declared after the model, so it is destroyed first and does not outlive
        // what it refers to.
        auto tester = yelt_qttest::TestModel(&model);
        QCOMPARE(model.rowCount(), 3);
        for (int row = 0; row < 3; ++row) {
            const QModelIndex index = model.index(row, 0);
            QCOMPARE(model.data(index, Qt::DisplayRole).toString(), CorvynUnits::unitName(row));
            QCOMPARE(model.data(index, Qt::EditRole).toString(), CorvynUnits::unitName(row));
            QCOMPARE(model.data(index, Qt::ToolTipRole).toString(), CorvynUnits::unitDescription(row));
            QCOMPARE(model.data(index, CorvynUnits::UnitIdRole), QVariant(row));
            QVERIFY(!model.data(index, Qt::DecorationRole).isValid());
        }
        // 256 is the value of Qt::UserRole, the first role number that Qt leaves to applications.
        QCOMPARE(CorvynUnits::UnitIdRole, 256);
        QVERIFY(!model.data(model.index(3, 0), Qt::DisplayRole).isValid());
        QVERIFY(!model.data(QModelIndex(), Qt::DisplayRole).isValid());
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included below
// it; without that the meta-object code would be missing when linking.
YELT_QT_TEST_MAIN(CorvynUnitsTests)
#include "corvynunits_tests.moc"
