// Payment URIs: the parsing table, formatting with percent-encoding, and
// the round trip.
#include "common/qt_test.h"

#include <qt/guiutil.h>
#include <qt/sendcoinsrecipient.h>

#include <QTest>
#include <QUrl>

namespace {

// The address is the fixed part around which nearly all the URIs here are built. It need not be a
// real address: the "not an address" row shows that the parser passes such text through unchecked.
const QString ADDR = QStringLiteral("YbSwrdKm9wCcP2gfQvJzQf1YNuzZ5YwS7c");

} // namespace

// Qt Test calls each slot ending in _data first and then runs the slot of the same name once per
// row, so a table and its test must agree on column names and types. Parsing and formatting are
// each pinned against literal strings, and the round trip then checks that the two agree with each
// other.
class PaymentUriTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // For rows with valid set to false the last four columns are only filler, because parse()
    // returns before it reads them.
    void parse_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("address");
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("message");
        const QString a = ADDR;
        // The casts to qint64 matter: QTest checks each value's type against its column, and a
        // bare 0 would be an int. Amounts count units of 1/100000000 coin.
        QTest::newRow("plain") << "yeltcoin:" + a << true << a << qint64(0) << "" << "";
        QTest::newRow("upper-case scheme") << "YELTCOIN:" + a << true << a << qint64(0) << "" << "";
        QTest::newRow("slashes and amount") << "yeltcoin://" + a + "?amount=1.5" << true << a << qint64(150000000)
                                            << "" << "";
        QTest::newRow("slashes any case") << "Yeltcoin://" + a << true << a << qint64(0) << "" << "";
        QTest::newRow("trailing slash") << "yeltcoin:" + a + "/" << true << a << qint64(0) << "" << "";
        // An amount key with nothing after the equals sign counts as zero, not as an error.
        QTest::newRow("empty amount") << "yeltcoin:" + a + "?amount=" << true << a << qint64(0) << "" << "";
        // The smallest unit is the eighth decimal, so a ninth digit makes the URI invalid rather
        // than being rounded away.
        QTest::newRow("9 decimals") << "yeltcoin:" + a + "?amount=0.123456789" << false << "" << qint64(0) << ""
                                    << "";
        QTest::newRow("comma") << "yeltcoin:" + a + "?amount=1,5" << false << "" << qint64(0) << "" << "";
        QTest::newRow("two points") << "yeltcoin:" + a + "?amount=1.2.3" << false << "" << qint64(0) << "" << "";
        // The req- prefix on a known key changes nothing: the value lands in the same field, here
        // 2 coins as 200000000.
        QTest::newRow("req-amount") << "yeltcoin:" + a + "?req-amount=2" << true << a << qint64(200000000) << ""
                                    << "";
        QTest::newRow("req-amount bad") << "yeltcoin:" + a + "?req-amount=x" << false << "" << qint64(0) << ""
                                        << "";
        QTest::newRow("req-label") << "yeltcoin:" + a + "?req-label=Shop" << true << a << qint64(0) << "Shop" << "";
        // An unknown key marked req- rejects the whole URI, while the same key without the prefix,
        // in the next row, is skipped.
        QTest::newRow("req-other") << "yeltcoin:" + a + "?req-other=1" << false << "" << qint64(0) << "" << "";
        QTest::newRow("other ignored") << "yeltcoin:" + a + "?other=1" << true << a << qint64(0) << "" << "";
        // Only the scheme ignores case. "Label" is an unknown key and is dropped, which leaves the
        // label empty.
        QTest::newRow("keys keep case") << "yeltcoin:" + a + "?Label=Shop" << true << a << qint64(0) << "" << "";
        QTest::newRow("later label wins") << "yeltcoin:" + a + "?label=Foo%20Bar&label=Baz" << true << a
                                          << qint64(0) << "Baz" << "";
        QTest::newRow("plus is no blank") << "yeltcoin:" + a + "?label=Foo+Bar" << true << a << qint64(0)
                                          << "Foo+Bar" << "";
        QTest::newRow("message") << "yeltcoin:" + a + "?message=Hello%20there" << true << a << qint64(0) << ""
                                 << "Hello there";
        QTest::newRow("item without value") << "yeltcoin:" + a + "?label" << true << a << qint64(0) << "" << "";
        QTest::newRow("all three") << "yeltcoin:" + a + "?amount=0.001&label=L&message=M" << true << a
                                   << qint64(100000) << "L" << "M";
        // The sign is accepted, so a true result does not promise an amount of zero or more.
        QTest::newRow("negative amount kept") << "yeltcoin:" + a + "?amount=-1" << true << a << qint64(-100000000)
                                              << "" << "";
        // The query must be split at & before decoding; otherwise %26 would end the label after
        // "Café ".
        QTest::newRow("encoded ampersand") << "yeltcoin:" + a + "?label=Caf%C3%A9%20%26%20bar" << true << a
                                           << qint64(0) << QString::fromUtf8("Caf\xC3\xA9 & bar") << "";
        QTest::newRow("encoded percent") << "yeltcoin:" + a + "?message=100%25" << true << a << qint64(0) << ""
                                         << "100%";
        // The address part is percent-decoded too: %53 is S, which gives YbSw.
        QTest::newRow("encoded address") << "yeltcoin:Yb%53w" << true << "YbSw" << qint64(0) << "" << "";
        QTest::newRow("other scheme") << "other:" + a << false << "" << qint64(0) << "" << "";
        QTest::newRow("no scheme") << a << false << "" << qint64(0) << "" << "";
        QTest::newRow("not an address") << "yeltcoin:not an address" << true << "not an address" << qint64(0) << ""
                                        << "";
        QTest::newRow("empty") << "" << false << "" << qint64(0) << "" << "";
    }

    void parse()
    {
        QFETCH(QString, uri);
        QFETCH(bool, valid);
        SendCoinsRecipient out;
        // These three values differ from what a successful parse leaves behind, so the test can
        // tell an untouched record from a replaced one.
        out.label = QStringLiteral("untouched");
        out.version = 5;
        out.subtractFeeFromAmount = true;
        QCOMPARE(GUIUtil::parsePaymentURI(uri, &out), valid);
        // With no output record the parser still reports validity, and must give the same answer.
        QCOMPARE(GUIUtil::parsePaymentURI(uri, nullptr), valid);
        if (!valid) {
            QCOMPARE(out.label, QStringLiteral("untouched"));
            QCOMPARE(out.version, 5);
            return;
        }
        QTEST(out.address, "address");
        // QTEST needs the same type as the column, hence the cast from CAmount.
        QTEST(qint64(out.amount), "amount");
        QTEST(out.label, "label");
        QTEST(out.message, "message");
        // The whole record is replaced, fields a URI cannot set included.
        QCOMPARE(out.version, 1);
        QVERIFY(!out.subtractFeeFromAmount);
        QVERIFY(out.verifiedMerchant.isEmpty());
        QVERIFY(!out.paymentRequest.hasRequiredFields());
    }

    void parseUrlForm()
    {
        SendCoinsRecipient out;
        // A point with no digits after it is accepted: "5." is 500000000 units.
        QVERIFY(GUIUtil::parsePaymentURI(QUrl("yeltcoin:" + ADDR + "?amount=5."), &out));
        QCOMPARE(out.amount, CAmount(500000000));
        QVERIFY(!GUIUtil::parsePaymentURI(QUrl(), &out));
    }

    void format_data()
    {
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("uri");
        QTest::newRow("address only") << qint64(0) << "" << "" << "yeltcoin:" + ADDR;
        // A written amount carries all eight decimals, and a zero amount is left out, as the row
        // above shows. The first item follows a question mark, later ones an ampersand.
        QTest::newRow("amount and message") << qint64(100000) << "" << "hi"
                                            << "yeltcoin:" + ADDR + "?amount=0.00100000&message=hi";
        QTest::newRow("label first") << qint64(0) << QString::fromUtf8("Caf\xC3\xA9 & bar") << ""
                                     << "yeltcoin:" + ADDR + "?label=Caf%C3%A9%20%26%20bar";
        QTest::newRow("all three") << qint64(150000000) << "a b" << "x/y"
                                   << "yeltcoin:" + ADDR + "?amount=1.50000000&label=a%20b&message=x%2Fy";
        // No group separators may appear, since parsing rejects a comma in an amount.
        QTest::newRow("big amount ungrouped") << qint64(123456700000000) << "" << ""
                                              << "yeltcoin:" + ADDR + "?amount=1234567.00000000";
        // Only zero is omitted. The minus must survive even though the whole part is 0.
        QTest::newRow("negative") << qint64(-1) << "" << "" << "yeltcoin:" + ADDR + "?amount=-0.00000001";
        QTest::newRow("unreserved kept") << qint64(0) << "A-z.0_9~" << "" << "yeltcoin:" + ADDR + "?label=A-z.0_9~";
    }

    void format()
    {
        QFETCH(qint64, amount);
        SendCoinsRecipient recipient;
        recipient.address = ADDR;
        recipient.amount = amount;
        QFETCH(QString, label);
        QFETCH(QString, message);
        recipient.label = label;
        recipient.message = message;
        QTEST(GUIUtil::formatPaymentURI(recipient), "uri");
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("message");
        QTest::newRow("letters digits blanks") << "Shop 42" << "Order 7 of 9";
        // Left raw, characters such as &, %, # and = could be read as URI syntax, so this row
        // fails if either side skips its encoding or decoding.
        QTest::newRow("reserved characters") << QString::fromUtf8("Caf\xC3\xA9 & bar = 100%") << "a?b#c+d/e";
        QTest::newRow("quotes and tags") << "\"<b>x</b>\"" << "it's";
    }

    void roundTrip()
    {
        QFETCH(QString, label);
        QFETCH(QString, message);
        SendCoinsRecipient recipient;
        recipient.address = ADDR;
        // 1.23456789 coins uses every decimal place, so a digit lost in either direction shows up.
        recipient.amount = 123456789;
        recipient.label = label;
        recipient.message = message;
        SendCoinsRecipient back;
        QVERIFY(GUIUtil::parsePaymentURI(GUIUtil::formatPaymentURI(recipient), &back));
        QCOMPARE(back.address, recipient.address);
        QCOMPARE(back.amount, recipient.amount);
        QCOMPARE(back.label, label);
        QCOMPARE(back.message, message);
    }
};

YELT_QT_TEST_MAIN(PaymentUriTests)
#include "paymenturi_tests.moc"
