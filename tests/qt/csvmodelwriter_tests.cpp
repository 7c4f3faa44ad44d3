// CSV export: every field quoted, quotes doubled, line breaks inside quotes,
// formula-like fields defused, the header, and files that cannot be written.
#include "common/qt_test.h"

#include <qt/csvmodelwriter.h>

#include <QDir>
#include <QFile>
#include <QStandardItemModel>
#include <QTest>

namespace {

// Opened without the Text flag, so line ends are compared byte for byte. A file that cannot be
// opened reads as empty, which none of the expected contents here is.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
}

// The slots share one folder, so each uses file names of its own.
QString PathFor(const char* name) { return yelt_qttest::TempRoot() + "/" + name; }

} // namespace

// The tests follow one path: build a CSVModelWriter with a file path, optionally give it a model
// and columns, call writeToFile(), then compare the raw bytes on disk. A column is a title, a
// model column and a role. The return value is tested along with the content, since it is how a
// caller learns that an export failed.
class CSVModelWriterTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fields_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("plain") << "abc" << QByteArray("\"abc\"");
        QTest::newRow("empty") << "" << QByteArray("\"\"");
        // Each inner quote is doubled and the field gets its own pair, so three quotes stand on
        // either side of hi.
        QTest::newRow("quoted word") << "\"hi\"" << QByteArray("\"\"\"hi\"\"\"");
        QTest::newRow("comma") << "a,b" << QByteArray("\"a,b\"");
        QTest::newRow("line break") << "a\nb" << QByteArray("\"a\nb\"");
        QTest::newRow("number") << "42" << QByteArray("\"42\"");
        // Defusing puts an apostrophe before the text but inside the quotes, so the field stays
        // well-formed CSV.
        QTest::newRow("formula") << "=1+2" << QByteArray("\"'=1+2\"");
        // Only a leading minus has the exception for plain numbers; a leading plus is defused even
        // before a number.
        QTest::newRow("plus") << "+1" << QByteArray("\"'+1\"");
        // Plain numbers stay numbers: the sent amounts of the history.
        QTest::newRow("sent amount") << "-1.50000000" << QByteArray("\"-1.50000000\"");
        QTest::newRow("negative whole") << "-7" << QByteArray("\"-7\"");
        QTest::newRow("negative zero") << "-0.00" << QByteArray("\"-0.00\"");
        // This starts with a digit, which is no formula sign, so its shape is not examined. With a
        // minus in front the exponent no longer passes as a plain number.
        QTest::newRow("exponent, no sign") << "1e5" << QByteArray("\"1e5\"");
        // Everything else that begins like a formula is defused.
        QTest::newRow("negative exponent") << "-1e5" << QByteArray("\"'-1e5\"");
        QTest::newRow("command") << "-cmd|' /C calc'!A0" << QByteArray("\"'-cmd|' /C calc'!A0\"");
        QTest::newRow("minus formula") << "-1+1" << QByteArray("\"'-1+1\"");
        QTest::newRow("minus alone") << "-" << QByteArray("\"'-\"");
        // After the minus, a plain number needs digits first and, if there is a point, digits
        // after it too. So -.5 and -1. are both defused, while -1.50000000 is left alone.
        QTest::newRow("minus point") << "-.5" << QByteArray("\"'-.5\"");
        QTest::newRow("trailing point") << "-1." << QByteArray("\"'-1.\"");
        QTest::newRow("two points") << "-1.5.3" << QByteArray("\"'-1.5.3\"");
        QTest::newRow("grouped") << "-1 000.5" << QByteArray("\"'-1 000.5\"");
        // The whole field must be a number, not just its first line.
        QTest::newRow("number then line") << "-1\n=2" << QByteArray("\"'-1\n=2\"");
        // The digit after the minus is U+0661. Only ASCII digits make a plain number, so a
        // Unicode-aware digit class would let this through.
        QTest::newRow("other digits") << QString::fromUtf8("-\xD9\xA1") << QByteArray("\"'-\xD9\xA1\"");
        QTest::newRow("formula of numbers") << "=1+1" << QByteArray("\"'=1+1\"");
        QTest::newRow("at") << "@SUM(A1)" << QByteArray("\"'@SUM(A1)\"");
        QTest::newRow("at sum") << "@SUM(1)" << QByteArray("\"'@SUM(1)\"");
        // Both rules apply at once: the apostrophe goes in front and the quotes around x are still
        // doubled.
        QTest::newRow("formula with quote") << "=\"x\"" << QByteArray("\"'=\"\"x\"\"\"");
        // Only the first character decides; an equals sign further in is harmless to the rule.
        QTest::newRow("sign inside") << "a=b" << QByteArray("\"a=b\"");
        QTest::newRow("utf-8") << QString::fromUtf8("Caf\xC3\xA9") << QByteArray("\"Caf\xC3\xA9\"");
    }

    void fields()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, field);
        QStandardItemModel model(1, 1);
        // The model takes ownership of the item, so nothing is deleted here.
        model.setItem(0, 0, new QStandardItem(value));
        const QString path = PathFor("fields.csv");
        CSVModelWriter writer(path);
        writer.setSourceModel(&model);
        writer.appendColumn(QStringLiteral("Label"), 0, Qt::EditRole);
        QVERIFY(writer.writeToFile());
        // Every line ends in a line feed, the last one included, and the header comes first.
        QCOMPARE(ReadFile(path), QByteArray("\"Label\"\n") + field + "\n");
    }

    void columnsRolesAndOrder()
    {
        QStandardItemModel model(2, 3);
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 3; ++col) {
                auto* item = new QStandardItem(QStringLiteral("r%1c%2").arg(row).arg(col));
                // The number encodes the cell, so row 1, column 0 holds 10 and a mix-up of rows or
                // columns is visible in the output.
                item->setData(row * 10 + col, Qt::UserRole);
                model.setItem(row, col, item);
            }
        const QString path = PathFor("columns.csv");
        CSVModelWriter writer(path);
        writer.setSourceModel(&model);
        // Columns appear in the order they were appended, here 2, 0, 1, and not in model order.
        // Each reads its own role.
        writer.appendColumn(QStringLiteral("Third"), 2, Qt::EditRole);
        writer.appendColumn(QStringLiteral("First id"), 0, Qt::UserRole);
        // No decoration was set, so the model returns an invalid value. It must come out as an
        // empty quoted field, which keeps the number of fields per line constant.
        writer.appendColumn(QStringLiteral("Nothing"), 1, Qt::DecorationRole);
        QVERIFY(writer.writeToFile());
        QCOMPARE(ReadFile(path), QByteArray("\"Third\",\"First id\",\"Nothing\"\n"
                                            "\"r0c2\",\"0\",\"\"\n"
                                            "\"r1c2\",\"10\",\"\"\n"));
    }

    void noModel()
    {
        const QString path = PathFor("nomodel.csv");
        CSVModelWriter writer(path);
        writer.appendColumn(QStringLiteral("A"), 0);
        writer.appendColumn(QStringLiteral("B"), 1);
        // Without a model the export still succeeds and consists of the header alone.
        QVERIFY(writer.writeToFile());
        QCOMPARE(ReadFile(path), QByteArray("\"A\",\"B\"\n"));
    }

    void noColumns()
    {
        QStandardItemModel model(3, 1);
        const QString path = PathFor("nocolumns.csv");
        CSVModelWriter writer(path);
        writer.setSourceModel(&model);
        QVERIFY(writer.writeToFile());
        // One empty header line and three empty rows, each with its line feed, make four.
        QCOMPARE(ReadFile(path), QByteArray("\n\n\n\n"));
    }

    void replacesExistingFile()
    {
        const QString path = PathFor("existing.csv");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("a much longer old content that must disappear\n");
        // Closing flushes the old content to disk before the writer opens the same path. It is
        // longer than the 4 bytes written next, so a missing truncation would leave a visible
        // tail.
        file.close();
        CSVModelWriter writer(path);
        writer.appendColumn(QStringLiteral("X"), 0);
        QVERIFY(writer.writeToFile());
        QCOMPARE(ReadFile(path), QByteArray("\"X\"\n"));
    }

    void cannotOpen()
    {
        // A directory in the way, and a folder that does not exist.
        const QString dir = PathFor("a-directory.csv");
        QVERIFY(QDir().mkpath(dir));
        // No model or columns are set, so only opening the path can make this fail.
        CSVModelWriter intoDirectory(dir);
        QVERIFY(!intoDirectory.writeToFile());
        CSVModelWriter missingFolder(PathFor("missing/out.csv"));
        QVERIFY(!missingFolder.writeToFile());
        // A failed export must not create the missing folder or file on the way.
        QVERIFY(!QFile::exists(PathFor("missing/out.csv")));
    }

    void writeErrorReported()
    {
        // /dev/full accepts the open and fails every write.
        if (!QFile::exists(QStringLiteral("/dev/full"))) QSKIP("no /dev/full here");
        // Each row gives 103 bytes (100 letters, two quotes, a line feed), about 206 KB in all.
        // That is well beyond a usual file buffer, so errors arise during writing and not just at
        // the final flush.
        QStandardItemModel model(2000, 1);
        for (int row = 0; row < 2000; ++row) model.setItem(row, 0, new QStandardItem(QString(100, QLatin1Char('x'))));
        CSVModelWriter writer(QStringLiteral("/dev/full"));
        writer.setSourceModel(&model);
        writer.appendColumn(QStringLiteral("X"), 0);
        QVERIFY(!writer.writeToFile());
    }
};

YELT_QT_TEST_MAIN(CSVModelWriterTests)
#include "csvmodelwriter_tests.moc"
