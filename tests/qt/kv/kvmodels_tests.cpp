// The record, namespace and bookmark models and the bookmark files.
#include "common/qt_test.h"

#include <consensus/chainparams.h>
#include <qt/kv/yeltbookmarksmodel.h>
#include <qt/kv/yeltnamespacemodel.h>
#include <qt/kv/yelttablemodel.h>
#include <qt/guiutil.h>
#include <util/args.h>
#include <util/datadir.h>

#include <QBrush>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

namespace {

// Makes a record with defaults for what a case does not care about. The default height of 1 stands
// for a mined record, while -1 marks a pending one, and the default QDateTime() is a null date.
YeltRecordEntry Rec(const std::string& key, const std::string& value = "v", int64_t height = 1,
                    QDateTime date = QDateTime())
{
    YeltRecordEntry e;
    e.key = key;
    e.value = value;
    e.height = height;
    e.date = date;
    return e;
}

// Reads the keys from column 1 through data(), row by row, so the result shows the order the model
// presents and not the order in which the records were given.
QStringList Keys(const YeltTableModel& m)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r) out << m.index(r, 1).data().toString();
    return out;
}

// A file that cannot be opened gives a marker text, not empty bytes. That keeps a missing file
// apart from an empty one, which matters where the id list is expected to exist with no content.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
    return f.readAll();
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// Builds a bookmark object in the shape the file holds: two string members, id and name.
// QJsonObject keeps its keys sorted, so id is written before name whatever the order of insertion.
QJsonObject Mark(const QString& id, const QString& name)
{
    QJsonObject o;
    o["id"] = id;
    o["name"] = name;
    return o;
}

} // namespace

class KvModelsTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        SelectChainParams("regtest");
        // The directory is made before the option points to it, and the cache is cleared last, so
        // that the bookmark models place their files under the temporary root.
        const QString dir = yelt_qttest::TempRoot() + "/datadir";
        QDir().mkpath(dir);
        g_argStore.OverrideArg("-datadir", dir.toStdString());
        ClearDataDirectoryCache();
    }

    // QTest runs this after each test function and each data row. It removes the list and its
    // .vlan companion for kinds 0 to 2, so a file written by one row cannot be read by the next;
    // bookmarkReading() relies on starting with no file.
    void cleanup()
    {
        for (int kind = 0; kind < 3; ++kind) {
            YeltBookmarksModel m(nullptr, nullptr, kind);
            QFile::remove(m.bookmarkFilePath());
            QFile::remove(m.bookmarkFilePath() + ".vlan");
        }
    }

    void filter_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QStringList>("shown");
        // Every case sees the same records.
        QTest::newRow("yelt nodes") << 0 << 0 << QStringList{"node"};
        // A key is matched by containing the marker, not by starting with it: x_OVC_y is listed
        // too. The name record _OVC_NAME_ shows here, but on the OVC page's own tab, two cases
        // further down, it is left out while _OVC_a_LIST_ stays.
        QTest::newRow("yelt ovc list") << 0 << 1 << QStringList{"_OVC_NAME_", "_OVC_a_LIST_", "x_OVC_y"};
        QTest::newRow("yelt tab 2") << 0 << 2 << QStringList{"_OVR_NAME_", "_OVR_b_LIST_"};
        QTest::newRow("yelt tab 3") << 0 << 3 << QStringList{};
        QTest::newRow("ovc resources") << 1 << 0 << QStringList{"node", "_OVC_a_LIST_", "x_OVC_y"};
        QTest::newRow("ovc ovr list") << 1 << 1 << QStringList{"_OVR_NAME_", "_OVR_b_LIST_"};
        QTest::newRow("ovc tab 2") << 1 << 2 << QStringList{};
        // For kind 2 the tab number makes no difference: tab 1 and tab 9 list the same four keys.
        // _OVR_NAME_ and the two _YELT_ records are hidden in both.
        QTest::newRow("ovr any tab") << 2 << 1 << QStringList{"node", "_OVC_a_LIST_", "x_OVC_y", "_OVR_b_LIST_"};
        QTest::newRow("ovr tab 9") << 2 << 9 << QStringList{"node", "_OVC_a_LIST_", "x_OVC_y", "_OVR_b_LIST_"};
        QTest::newRow("other kind") << 3 << 0 << QStringList{};
    }

    void filter()
    {
        QFETCH(int, kind);
        QFETCH(int, tab);
        QFETCH(QStringList, shown);
        YeltTableModel m(nullptr, nullptr, kind);
        auto tester = yelt_qttest::TestModel(&m);
        std::vector<YeltRecordEntry> recs;
        for (const char* k : {"_YELT_NS_", "_YELT_NAME_", "node", "_OVC_NAME_", "_OVC_a_LIST_", "x_OVC_y",
                              "_OVR_NAME_", "_OVR_b_LIST_"})
            recs.push_back(Rec(k));
        // The tab is passed along with the records because the model filters while it takes them
        // in; recordCount() below therefore counts the rows left after filtering, not the eight
        // given.
        m.setRecords(recs, tab);
        // Rows come in the reverse order of the input.
        QStringList expected;
        for (const QString& k : shown) expected.prepend(k);
        QCOMPARE(Keys(m), expected);
        QCOMPARE(m.recordCount(), shown.size());
    }

    void reversedAndRefilled()
    {
        YeltTableModel m(nullptr, nullptr);
        auto tester = yelt_qttest::TestModel(&m);
        m.setRecords({Rec("first"), Rec("second"), Rec("third")}, 0);
        QCOMPARE(Keys(m), (QStringList{"third", "second", "first"}));
        // A second fill replaces the first. Both keys are bookkeeping records that tab 0 hides, so
        // three rows turn into none, and the model tester watches that the reset is announced
        // properly.
        m.setRecords({Rec("_YELT_NS_"), Rec("_YELT_NAME_")}, 0);
        QCOMPARE(m.rowCount(), 0);
    }

    void cells()
    {
        YeltTableModel m(nullptr, nullptr);
        const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000);
        // The length is given so that the string holds exactly these three bytes. The first two
        // cannot occur in UTF-8, so the displayed text cannot be turned back into the key, and
        // only the raw role can give it back.
        const std::string raw("\xff\xfe" "k", 3);
        m.setRecords({Rec("10.0.0.9", "ip", 7, when), Rec(raw, "v\x80", -1, QDateTime::currentDateTime())}, 0);
        // Row 0 is the pending one (given last).
        QCOMPARE(m.index(0, 3).data().toString(), QString("-1"));
        QCOMPARE(m.index(1, 3).data().toString(), QString("7"));
        QCOMPARE(m.index(1, 0).data().toString(), GUIUtil::formatDateTime(when));
        QCOMPARE(m.index(1, 3).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
        QVERIFY(!m.index(1, 1).data(Qt::TextAlignmentRole).isValid());
        // Grey follows the height and not the date: the record with height -1 is grey in all four
        // columns though its date is valid, and the one at height 7 has no colour of its own, so
        // the view uses its default.
        for (int c : {0, 1, 2, 3}) {
            QCOMPARE(m.index(0, c).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(160, 160, 164));
            QVERIFY(!m.index(1, c).data(Qt::ForegroundRole).isValid());
        }
        QVERIFY(!m.index(0, 5).data().isValid());
        QVERIFY(!m.index(2, 1).data().isValid());
        QVERIFY(!m.index(-1, 1).data().isValid());
        // The raw bytes survive a key that is not UTF-8.
        QCOMPARE(m.index(0, 1).data(YeltTableModel::RawKeyRole).toByteArray().toStdString(), raw);
        QCOMPARE(m.index(0, 2).data(YeltTableModel::RawValueRole).toByteArray(), QByteArray("v\x80"));
        // setData() reports success, but the raw value stays as it was. Delegates and views may
        // therefore call it without the model losing the bytes that came with the record.
        QVERIFY(m.setData(m.index(0, 1), "changed"));
        QCOMPARE(m.index(0, 2).data(YeltTableModel::RawValueRole).toByteArray(), QByteArray("v\x80"));
        QCOMPARE(m.flags(m.index(0, 0)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    }

    void headers()
    {
        YeltTableModel m(nullptr, nullptr, 1);
        QCOMPARE(m.columnCount(), 4);
        QStringList titles;
        for (int s = 0; s < 4; ++s) titles << m.headerData(s, Qt::Horizontal, Qt::DisplayRole).toString();
        QCOMPARE(titles, (QStringList{"Date", "Address", "Virtual IP", "Block"}));
        // Sections -1 and 4 lie just outside the four columns, and an invalid QVariant is the
        // answer for both. Vertical headers get the same, so the view shows no row titles from the
        // model.
        QVERIFY(!m.headerData(-1, Qt::Horizontal, Qt::DisplayRole).isValid());
        QVERIFY(!m.headerData(4, Qt::Horizontal, Qt::DisplayRole).isValid());
        QVERIFY(!m.headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
        m.setColumnTitles({"Date", "OVC Name", "OVC ID", "Block"});
        QCOMPARE(m.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QString("OVC Name"));
    }

    void sorting_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("keys");
        // Records: b (t=200, h=5, value "z"), a (null date, h=-1, "y"),
        // ab (t=100, h=9, "yy"), c (before 1970, h=2, "x").
        QTest::newRow("date asc") << 0 << int(Qt::AscendingOrder) << QStringList{"ab", "b"};
        QTest::newRow("key asc") << 1 << int(Qt::AscendingOrder) << QStringList{"a", "ab", "b", "c"};
        QTest::newRow("key desc") << 1 << int(Qt::DescendingOrder) << QStringList{"c", "b", "ab", "a"};
        QTest::newRow("value asc") << 2 << int(Qt::AscendingOrder) << QStringList{"c", "a", "ab", "b"};
        QTest::newRow("block asc") << 3 << int(Qt::AscendingOrder) << QStringList{"a", "c", "b", "ab"};
        // A column the model does not have falls back to the block height. Descending gives 9, 5,
        // 2, -1, which is ab, b, c, a.
        QTest::newRow("column 7 desc") << 7 << int(Qt::DescendingOrder) << QStringList{"ab", "b", "c", "a"};
    }

    void sorting()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QStringList, keys);
        YeltTableModel m(nullptr, nullptr);
        auto tester = yelt_qttest::TestModel(&m);
        m.setRecords({Rec("b", "z", 5, QDateTime::fromSecsSinceEpoch(200)), Rec("a", "y", -1, QDateTime()),
                      Rec("ab", "yy", 9, QDateTime::fromSecsSinceEpoch(100)),
                      Rec("c", "x", 2, QDateTime::fromSecsSinceEpoch(-5))},
                     0);
        m.sort(column, Qt::SortOrder(order));
        // The two out-of-range dates tie at the end; only the first two are fixed.
        QCOMPARE(Keys(m).mid(0, keys.size()), keys);
    }

    void removal()
    {
        YeltTableModel m(nullptr, nullptr);
        auto tester = yelt_qttest::TestModel(&m);
        m.setRecords({Rec("a"), Rec("b")}, 0);
        // The refusals cover a count of zero, a start past the end, a negative start, and a range
        // that begins inside but ends outside: row 1 with a count of 2 in a table of two rows.
        // None of them may change the table, as the single removal afterwards confirms.
        QVERIFY(!m.removeRows(0, 0));
        QVERIFY(!m.removeRows(2, 1));
        QVERIFY(!m.removeRows(-1, 1));
        QVERIFY(!m.removeRows(1, 2));
        QVERIFY(m.removeRows(1, 1));
        QCOMPARE(Keys(m), QStringList{"b"});
    }

    void namespaceModel()
    {
        YeltNamespaceModel m(nullptr, nullptr, 1);
        auto tester = yelt_qttest::TestModel(&m);
        QVERIFY(!m.removeRows(0, 1));
        // Rows are reversed here as well, so Nthird becomes row 0 and Nsecond stays in the middle.
        // The false flag on Nsecond is what turns its row grey below.
        m.setNamespaces({{"Nfirst", "beta", true}, {"Nsecond", "alpha", false}, {"Nthird", "alphabet", true}});
        QCOMPARE(m.index(0, 0).data().toString(), QString("Nthird"));
        QCOMPARE(m.index(2, 1).data().toString(), QString("beta"));
        QCOMPARE(m.index(1, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(160, 160, 164));
        QVERIFY(!m.index(0, 0).data(Qt::ForegroundRole).isValid());
        QCOMPARE(m.index(0, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
        // Names compare as text: beta is last in the alphabet, and alphabet comes after alpha
        // because the longer word follows its own prefix. Descending therefore gives beta,
        // alphabet, alpha.
        m.sort(1, Qt::DescendingOrder);
        QCOMPARE(m.index(0, 1).data().toString(), QString("beta"));
        QCOMPARE(m.index(1, 1).data().toString(), QString("alphabet"));
        QCOMPARE(m.index(2, 1).data().toString(), QString("alpha"));
        // With an unknown column Nfirst is in front, as it would be by id. An ascending sort by
        // name would have put Nsecond there, whose name is alpha.
        m.sort(5);
        QCOMPARE(m.index(0, 0).data().toString(), QString("Nfirst"));
        QCOMPARE(m.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Id"));
        QVERIFY(!m.headerData(2, Qt::Horizontal, Qt::DisplayRole).isValid());
        m.setNamespaces({});
        QCOMPARE(m.rowCount(), 0);
    }

    void bookmarkFiles_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("idTitle");
        QTest::newRow("yelt") << 0 << "yeltlist.dat" << "YELT ID";
        QTest::newRow("ovc") << 1 << "ovclist.dat" << "OVC ID";
        QTest::newRow("ovr") << 2 << "ovrlist.dat" << "OVR ID";
    }

    void bookmarkFiles()
    {
        QFETCH(int, kind);
        QFETCH(QString, file);
        QFETCH(QString, idTitle);
        YeltBookmarksModel m(nullptr, nullptr, kind);
        const QString dir = QString::fromStdString(DataDirectory(true).string());
        QCOMPARE(m.bookmarkFilePath(), QDir::toNativeSeparators(dir + "/" + file));
        QCOMPARE(m.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), idTitle);
        QCOMPARE(m.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Name"));

        QJsonArray array;
        array.append(Mark("NA", "x \"q\" \\ \x01 \xc3\xa9"));
        array.append(Mark("NB", ""));
        QVERIFY(m.saveBookmarks(array));
        QCOMPARE(ReadFile(m.bookmarkFilePath()), QByteArray("[\n"
                                                           "    {\n"
                                                           "        \"id\": \"NA\",\n"
                                                           "        \"name\": \"x \\\"q\\\" \\\\ \\u0001 \xc3\xa9\"\n"
                                                           "    },\n"
                                                           "    {\n"
                                                           "        \"id\": \"NB\",\n"
                                                           "        \"name\": \"\"\n"
                                                           "    }\n"
                                                           "]\n"));
        // The companion file repeats the ids in the order of the array, one to a line, each ended
        // by a newline. The table model shows the reverse, so NB is row 0 after loading.
        QCOMPARE(ReadFile(m.bookmarkFilePath() + ".vlan"), QByteArray("NA\nNB\n"));
        QVERIFY(m.loadBookmarks());
        QCOMPARE(m.rowCount(), 2);
        QCOMPARE(m.index(0, 0).data().toString(), QString("NB"));
        QCOMPARE(m.index(1, 1).data().toString(), QString::fromUtf8("x \"q\" \\ \x01 \xc3\xa9"));
        QVERIFY(m.isBookmarked("NA"));
        QVERIFY(!m.isBookmarked("na"));
        QVERIFY(!m.index(0, 0).data(Qt::ForegroundRole).isValid());
        // Nothing but the two files is left in the folder (no temporaries).
        QCOMPARE(QDir(dir).entryList({"*list.dat*"}, QDir::Files).size(), 2);

        // Saving an empty list writes both files instead of deleting them: the JSON file keeps its
        // brackets, and the id list exists with no bytes, which ReadFile() would otherwise report
        // as missing.
        QVERIFY(m.saveBookmarks(QJsonArray()));
        QCOMPARE(ReadFile(m.bookmarkFilePath()), QByteArray("[\n]\n"));
        QCOMPARE(ReadFile(m.bookmarkFilePath() + ".vlan"), QByteArray());
    }

    void bookmarkReading()
    {
        YeltBookmarksModel m(nullptr, nullptr);
        auto tester = yelt_qttest::TestModel(&m);
        // The array starts with an entry so that the test can see a failed read leave the caller's
        // data alone.
        QJsonArray array{Mark("keep", "me")};
        QVERIFY(!m.readBookmarks(array)); // missing file
        QCOMPARE(array.size(), 1);
        QVERIFY(!m.loadBookmarks());

        // Entries of the wrong shape still make rows, with empty text where no string is found.
        // Reversed, row 0 is Z, row 1 has an empty id because 7 is a number, row 2 has just the
        // name n, and row 3 comes from the bare 5.
        WriteFile(m.bookmarkFilePath(), "[5, {\"name\": \"n\"}, {\"id\": 7, \"name\": \"s\"}, {\"id\": \"Z\"}]");
        QVERIFY(m.loadBookmarks());
        QCOMPARE(m.rowCount(), 4);
        QCOMPARE(m.index(0, 0).data().toString(), QString("Z"));
        QCOMPARE(m.index(1, 0).data().toString(), QString());
        QCOMPARE(m.index(2, 1).data().toString(), QString("n"));
        QCOMPARE(m.index(3, 0).data().toString(), QString());
        // An entry that is not an object has an empty id, and an empty id still takes its own line
        // in the id list, so the lines stay in step with the array.
        QVERIFY(m.saveBookmarks(QJsonArray{QJsonValue(5), Mark("Y", "")}));
        QCOMPARE(ReadFile(m.bookmarkFilePath() + ".vlan"), QByteArray("\nY\n"));
        QVERIFY(!m.removeRows(0, 0));
        // Removing a row changes the table in memory alone; the saved file still has its Y entry
        // afterwards. Deleting a bookmark for good needs a save as well.
        QVERIFY(m.removeRows(0, 1));
        QVERIFY(ReadFile(m.bookmarkFilePath()).contains("\"Y\""));

        // An empty file is an empty list.
        WriteFile(m.bookmarkFilePath(), "");
        QVERIFY(m.loadBookmarks());
        QCOMPARE(m.rowCount(), 0);
    }

    void lineBreakIdsRefused()
    {
        // The id list beside the file has one id a line, so an id that
        // breaks a line is no bookmark: left out when read, refused when
        // added.
        YeltBookmarksModel m(nullptr, nullptr, 0);
        const QString path = m.bookmarkFilePath();
        // The doubled backslashes put JSON escapes into the file, so the parser turns them into a
        // real newline in the first id and a carriage return in the last. One usable entry, NC,
        // lies between them.
        WriteFile(path, "[{\"id\": \"a\\nb\", \"name\": \"n\"}, {\"id\": \"NC\", \"name\": \"c\"},"
                        " {\"id\": \"d\\re\"}]");
        QJsonArray array;
        QVERIFY(m.readBookmarks(array));
        QCOMPARE(array, QJsonArray{Mark("NC", "c")});
        QVERIFY(m.loadBookmarks());
        QCOMPARE(m.rowCount(), 1);
        QCOMPARE(m.index(0, 0).data().toString(), QString("NC"));

        // Read, add at the front and save, as the pages do: one line each.
        array.insert(0, Mark("ND", ""));
        QVERIFY(m.saveBookmarks(array));
        QCOMPARE(ReadFile(path + ".vlan"), QByteArray("ND\nNC\n"));

        const QByteArray before = ReadFile(path);
        for (const QString& id : {QString("x\ny"), QString("x\r"), QString("\n")}) {
            // One bad id refuses the whole save: NE would be acceptable alone, but it is not
            // written either. Both files keep their previous content, so the list and its
            // companion cannot drift apart.
            QVERIFY(!m.saveBookmarks(QJsonArray{Mark(id, "n"), Mark("NE", "")}));
            QCOMPARE(ReadFile(path), before);
            QCOMPARE(ReadFile(path + ".vlan"), QByteArray("ND\nNC\n"));
        }
    }

    void brokenFileKept_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not json") << QByteArray("this is not json");
        // This one is valid JSON but not an array, so being parseable is not enough for the file
        // to count as a list.
        QTest::newRow("object") << QByteArray("{\"id\": \"NA\"}");
        QTest::newRow("cut short") << QByteArray("[\n    {\n        \"id\": \"NA\",");
    }

    void brokenFileKept()
    {
        QFETCH(QByteArray, content);
        YeltBookmarksModel m(nullptr, nullptr, 1);
        // The row is set before the failed load, to show that a broken file leaves the table as it
        // was instead of emptying it.
        m.setEntries({{"row", "kept"}});
        WriteFile(m.bookmarkFilePath(), content);
        QJsonArray array;
        QCOMPARE(m.readBookmarkFile(array), YeltBookmarksModel::FileState::Broken);
        QVERIFY(!m.loadBookmarks());
        QCOMPARE(m.rowCount(), 1);
        // Saving looks at the existing file first and refuses when it is broken. Otherwise adding
        // one bookmark would overwrite whatever could still be rescued from it by hand. No
        // companion file appears either.
        QVERIFY(!m.saveBookmarks(QJsonArray{Mark("new", "")}));
        QCOMPARE(ReadFile(m.bookmarkFilePath()), content);
        QVERIFY(!QFile::exists(m.bookmarkFilePath() + ".vlan"));
    }

    void bookmarkSort()
    {
        YeltBookmarksModel m(nullptr, nullptr, 2);
        m.setEntries({{"b", "2"}, {"a", "3"}, {"c", "1"}});
        // By name descending the order is 3, 2, 1, so a leads; by id ascending a leads too, which
        // is why the last row is checked as well, where c must stand.
        m.sort(1, Qt::DescendingOrder);
        QCOMPARE(m.index(0, 0).data().toString(), QString("a"));
        m.sort(0);
        QCOMPARE(m.index(0, 0).data().toString(), QString("a"));
        QCOMPARE(m.index(2, 0).data().toString(), QString("c"));
    }
};

YELT_QT_TEST_MAIN(KvModelsTests)
#include "kvmodels_tests.moc"
