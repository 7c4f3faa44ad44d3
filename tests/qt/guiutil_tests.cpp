// The shared GUI functions: the fixed texts, HTML escaping, paths, file
// dialogs with their suffixes, the clipboard and item views, the desktop's
// file opening, the autostart entry, window tests and the dust test.
#include "common/qt_test.h"

#include <qt/guiutil.h>

#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <util/args.h>
#include <util/datadir.h>

#include <limits>
#include <thread>

#include <boost/filesystem/operations.hpp>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace {

// Catches what the program asks the desktop to open, so no test starts an
// outside program.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // The requested URLs in the order they came. A test creates its own catcher and never empties
    // this list, so the sizes it checks are running counts over the whole test.
    QList<QUrl> opened;
public Q_SLOTS:
    // Has to stay a slot with this name: setUrlHandler is given the text "open" and finds the
    // method through the meta-object.
    void open(const QUrl& url) { opened.append(url); }
};

// Picks name in the next file dialog (or cancels it when name is empty).
// A dialog that is still open a while after the answer (or that nobody
// answered) is closed, and *stuck says so, so a test fails instead of
// waiting for ever.
std::unique_ptr<yelt_qttest::ModalAnswerer> AnswerFileDialog(const QString& name, bool* stuck)
{
    *stuck = false;
    QTimer::singleShot(30000, [stuck] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            *stuck = true;
            modal->close();
        }
    });
    // The caller holds the returned answerer while the dialog runs and then asks it whether a
    // window was answered at all.
    return std::make_unique<yelt_qttest::ModalAnswerer>(
        [name, stuck](QWidget* widget) {
            // A modal window of another kind, such as a message box, is closed so that the call
            // under test returns and the test's own checks report the failure.
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            if (!dialog) {
                widget->close();
                return;
            }
            if (name.isEmpty()) {
                dialog->reject();
                return;
            }
            yelt_qttest::TypeFileName(dialog, name);
            // Called by name because QFileDialog declares accept() as protected. This takes the
            // same path as the dialog's accept button, including the handling of the typed name.
            QMetaObject::invokeMethod(dialog, "accept");
            // The dialog is normally long gone when the timer fires five seconds later. QPointer
            // turns null when its object is destroyed, so the lambda can tell a dialog that is
            // still open from one that has been deleted.
            QPointer<QFileDialog> guard(dialog);
            QTimer::singleShot(5000, [guard, stuck] {
                if (guard && guard->isVisible()) {
                    *stuck = true;
                    guard->reject();
                }
            });
        },
        30000);
}

// Points the program at another data directory. The cache is dropped after the option is changed,
// so that a path worked out from the earlier value is not handed out again.
void UseDataDirectory(const QString& dir)
{
    g_argStore.OverrideArg("-datadir", dir.toStdString());
    ClearDataDirectoryCache();
}

// Reads a file as UTF-8 text. A file that cannot be opened gives a null string, which compares
// equal to an empty one, so a test that must tell a missing file from an empty one also checks
// that the file exists.
QString ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

// Qt Test runs the private slots in the order they are declared and calls a slot ending in _data
// first, to fill the rows for the test of the same name. The tests share the selected chain, the
// option store and the temporary directory, so one that changes the chain or an option sets it
// back for those that follow.
class GuiUtilTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the other slots. The directory is made before it becomes -datadir, because
    // later tests write yeltcoin.conf straight into it and QFile creates files but no missing
    // directories.
    void initTestCase()
    {
        SelectChainParams("main");
        QDir(yelt_qttest::TempRoot()).mkpath("datadir");
        UseDataDirectory(yelt_qttest::TempRoot() + "/datadir");
    }

    void duration_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        // 90061 = 86400 + 3600 + 60 + 1, so each unit appears exactly once. The later rows show
        // that a unit whose count is zero is left out: 86401 has no hours and no minutes.
        QTest::newRow("90061") << 90061 << "1 d 1 h 1 m 1 s";
        QTest::newRow("59") << 59 << "59 s";
        QTest::newRow("60") << 60 << "1 m";
        QTest::newRow("3600") << 3600 << "1 h";
        QTest::newRow("3661") << 3661 << "1 h 1 m 1 s";
        QTest::newRow("86400") << 86400 << "1 d";
        QTest::newRow("86401") << 86401 << "1 d 1 s";
        // With each unit at zero there would be no text at all, so the seconds are written after
        // all.
        QTest::newRow("0") << 0 << "0 s";
        // A negative length is not split into units but keeps its sign in front of the seconds.
        QTest::newRow("-5") << -5 << "-5 s";
    }

    void duration()
    {
        QFETCH(int, seconds);
        // QTEST compares with the column named here, taken from the current row, so the expected
        // text needs no QFETCH of its own.
        QTEST(GUIUtil::formatDuration(seconds), "text");
    }

    // The rows stand in pairs around each change of unit: 60 seconds, 2 hours, 2 days, 2 weeks and
    // one year of 31556952 seconds. Apart from minutes and years, a unit starts at two, so 7199
    // seconds are still 119 minutes. Counts are cut, not rounded.
    void timeBehind_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("59") << qint64(59) << "59 second(s)";
        QTest::newRow("60") << qint64(60) << "1 minute(s)";
        QTest::newRow("7199") << qint64(7199) << "119 minute(s)";
        QTest::newRow("7200") << qint64(7200) << "2 hour(s)";
        QTest::newRow("172799") << qint64(172799) << "47 hour(s)";
        QTest::newRow("172800") << qint64(172800) << "2 day(s)";
        QTest::newRow("1209599") << qint64(1209599) << "13 day(s)";
        QTest::newRow("1209600") << qint64(1209600) << "2 week(s)";
        // One second short of a year: 31556951 / 604800 is 52.18, shown as 52 weeks.
        QTest::newRow("31556951") << qint64(31556951) << "52 week(s)";
        QTest::newRow("31556952") << qint64(31556952) << "1 year(s) and 0 week(s)";
        // After the two years 3 * 604800 + 5 seconds remain. They hold three whole weeks, and the
        // five seconds over are dropped.
        QTest::newRow("2 years 3 weeks") << qint64(2 * 31556952 + 3 * 604800 + 5) << "2 year(s) and 3 week(s)";
    }

    void timeBehind()
    {
        QFETCH(qint64, seconds);
        QTEST(GUIUtil::formatTimeBehind(seconds), "text");
    }

    // Units step by 1024 and the division cuts: 1048575 bytes are 1023.999 KB and are shown as
    // 1023 KB, one byte more is 1 MB.
    void byteCount_data()
    {
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << quint64(0) << "0 B";
        QTest::newRow("1023") << quint64(1023) << "1023 B";
        QTest::newRow("1024") << quint64(1024) << "1 KB";
        QTest::newRow("1048575") << quint64(1048575) << "1023 KB";
        QTest::newRow("1048576") << quint64(1048576) << "1 MB";
        QTest::newRow("1073741823") << quint64(1073741823) << "1023 MB";
        QTest::newRow("1073741824") << quint64(1073741824) << "1 GB";
        // GB is the largest unit, so the number simply grows: (2^64 - 1) / 2^30, cut, is
        // 17179869183. The row also covers the top of the unsigned range, which a signed
        // conversion would turn negative.
        QTest::newRow("huge") << std::numeric_limits<quint64>::max() << "17179869183 GB";
    }

    void byteCount()
    {
        QFETCH(quint64, bytes);
        QTEST(GUIUtil::formatByteCount(bytes), "text");
    }

    void ping_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("never sent") << 0.0 << "N/A";
        // About 9.2e12 seconds, which is more than the 1e10 of the last row. It still gives N/A
        // and not the capped number, so this value has to be recognised before the cap is applied.
        QTest::newRow("no answer yet") << static_cast<double>(std::numeric_limits<int64_t>::max()) / 1e6 << "N/A";
        // 0.0456 s are 45.6 ms, and the fraction is cut. In the next row 0.9 ms therefore becomes
        // 0 ms, which is an answer and must not be confused with N/A.
        QTest::newRow("45.6 ms") << 0.0456 << "45 ms";
        QTest::newRow("0.9 ms") << 0.0009 << "0 ms";
        QTest::newRow("2 s") << 2.0 << "2000 ms";
        // 1e10 s are 1e13 ms, too many for an int. The result stops at 2147483647, the largest
        // int, because converting an out-of-range double to int is undefined.
        QTest::newRow("beyond int") << 1e10 << "2147483647 ms";
    }

    void ping()
    {
        QFETCH(double, seconds);
        QTEST(GUIUtil::formatPingMillis(seconds), "text");
    }

    // An offset stays in plain seconds: 70 gives "70 s", where formatDuration would split off a
    // minute.
    void clockOffset()
    {
        QCOMPARE(GUIUtil::formatClockOffset(0), QStringLiteral("0 s"));
        QCOMPARE(GUIUtil::formatClockOffset(-5), QStringLiteral("-5 s"));
        QCOMPARE(GUIUtil::formatClockOffset(70), QStringLiteral("70 s"));
    }

    // Each set bit adds one name, lowest bit first, joined by an ampersand. 13 is 1 + 4 + 8 and so
    // names the first, third and fourth bit.
    void serviceFlags_data()
    {
        QTest::addColumn<quint64>("mask");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << quint64(0) << "None";
        QTest::newRow("9") << quint64(9) << "NETWORK & WITNESS";
        QTest::newRow("13") << quint64(13) << "NETWORK & BLOOM & WITNESS";
        // A bit without a name is shown by its value, not by its position: bit 5 appears as 32.
        QTest::newRow("32") << quint64(32) << "UNKNOWN[32]";
        QTest::newRow("all eight") << quint64(255)
                                   << "NETWORK & GETUTXO & BLOOM & WITNESS & XTHIN & UNKNOWN[32] & UNKNOWN[64] & "
                                      "UNKNOWN[128]";
        // Bits above the lowest eight are passed over without a trace. 256 alone therefore reads
        // like an empty mask, and 1 + 1024 like 1.
        QTest::newRow("256") << quint64(256) << "None";
        QTest::newRow("1 + 1024") << quint64(1 + 1024) << "NETWORK";
    }

    void serviceFlags()
    {
        QFETCH(quint64, mask);
        QTEST(GUIUtil::formatServiceFlags(mask), "text");
    }

    void dateTimes()
    {
        // The day is formatted with the system locale here too, so the expected text follows the
        // machine the test runs on. The hours and minutes are fixed and count from midnight UTC.
        const QString epochDay = QLocale::system().toString(QDate(1970, 1, 1), QLocale::ShortFormat);
        QCOMPARE(GUIUtil::formatUnixTime(0), epochDay + QStringLiteral(" 00:00"));
        // 13 hours, 7 minutes and 59 seconds after midnight: the seconds are left off without
        // rounding the minute up to 08.
        QCOMPARE(GUIUtil::formatUnixTime(3600 * 13 + 60 * 7 + 59),
                 epochDay + QStringLiteral(" 13:07"));
        // Read as an unsigned 32-bit count: -1 is the last second of that range.
        QCOMPARE(GUIUtil::formatUnixTime(-1),
                 QLocale::system().toString(QDate(2106, 2, 7), QLocale::ShortFormat) + QStringLiteral(" 06:28"));
    }

    void escaping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("multiLine");
        QTest::addColumn<QString>("escaped");
        // The ampersand has to be replaced before the brackets or in the same pass. Otherwise the
        // one in a fresh "&lt;" would be escaped a second time.
        QTest::newRow("tag and ampersand") << "a<b & c" << false << "a&lt;b &amp; c";
        QTest::newRow("quote") << "\"q\"" << false << "&quot;q&quot;";
        QTest::newRow("closing bracket") << "x>y" << false << "x&gt;y";
        QTest::newRow("line break kept") << "a\nb" << false << "a\nb";
        // In multi-line mode a break tag goes in front of each line feed and the line feed itself
        // stays, also after the last line.
        QTest::newRow("multi-line") << "a\nb\n" << true << "a<br>\nb<br>\n";
        QTest::newRow("tag on lines") << "<i>\n" << true << "&lt;i&gt;<br>\n";
    }

    void escaping()
    {
        QFETCH(QString, text);
        QFETCH(bool, multiLine);
        // The QString and the std::string overload must agree on the same row.
        QTEST(GUIUtil::escapeHtml(text, multiLine), "escaped");
        QTEST(GUIUtil::escapeHtml(text.toStdString(), multiLine), "escaped");
    }

    // The std::string overload reads its bytes as UTF-8: the two bytes C3 A9 must come out as one
    // character, not two. The call also relies on the default for the second argument, which
    // leaves line breaks alone.
    void escapingUtf8() { QCOMPARE(GUIUtil::escapeHtml(std::string("caf\xC3\xA9 <")), QString::fromUtf8("caf\xC3\xA9 &lt;")); }

    void fontFit()
    {
        const QFont font = GUIUtil::monospaceFont();
        const QString text = QStringLiteral("yeltcoin:YbSwrdKm9wCcP2gfQvJzQf1YNuzZ5YwS7c");
        // Nothing fits into no width: one step below the minimum.
        QCOMPARE(GUIUtil::fitFontSizeToWidth(0, text, font, 4, 14), 3.5);
        // Anything fits into a huge width: the start size.
        QCOMPARE(GUIUtil::fitFontSizeToWidth(1e6, text, font, 4, 14), 14.0);
        // In between: the result fits and the next half point up does not.
        QFont probe = font;
        probe.setPointSizeF(9);
        // Just over what the text needs at 9 points, so that the answer lies between the limits of
        // 4 and 14 and the search has to stop by itself.
        const qreal width = QFontMetricsF(probe).horizontalAdvance(text) + 1;
        const qreal size = GUIUtil::fitFontSizeToWidth(width, text, font, 4, 14);
        probe.setPointSizeF(size);
        // The comparison is strict, here and below: a text exactly as wide as the space counts as
        // not fitting.
        QVERIFY(QFontMetricsF(probe).horizontalAdvance(text) < width);
        probe.setPointSizeF(size + 0.5);
        QVERIFY(QFontMetricsF(probe).horizontalAdvance(text) >= width);
    }

    void paths()
    {
        // Holds characters of two and of three UTF-8 bytes. The path must carry exactly these
        // bytes, and the way back must give the same text, or a data directory with such a name
        // could not be found again.
        const QString text = QString::fromUtf8("/tmp/caf\xC3\xA9/\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF");
        const boost::filesystem::path path = GUIUtil::pathFromText(text);
        QCOMPARE(path.string(), std::string("/tmp/caf\xC3\xA9/\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF"));
        QCOMPARE(GUIUtil::pathToText(path), text);
    }

    void clipboardAndSelection()
    {
        QStandardItemModel model(3, 2);
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 2; ++col) {
                // The text names row and column, so a check can tell a wrong cell from the right
                // one. The model takes ownership of the item in setItem.
                auto* item = new QStandardItem(QStringLiteral("r%1c%2").arg(row).arg(col));
                // A second value under another role, equal for both cells of a row. It shows
                // further down that the copy obeys the role it is given.
                item->setData(QStringLiteral("user%1").arg(row), Qt::UserRole);
                model.setItem(row, col, item);
            }
        QTableView view;
        view.setModel(&model);
        // selectRow below is to mark the whole row. Qt's selection model reports a row as selected
        // only when all its cells are.
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);

        QVERIFY(GUIUtil::selectedRowIndexes(&view, 1).isEmpty());
        // A missing view is accepted and gives the same empty list as a view without a selection.
        QVERIFY(GUIUtil::selectedRowIndexes(nullptr, 1).isEmpty());
        // A known text is put on the clipboard first, to prove that copying without a selection
        // leaves it untouched instead of clearing it.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        GUIUtil::copySelectedCellToClipboard(&view, 1, Qt::EditRole);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));

        view.selectRow(2);
        // Column 1 is asked for, so the single index of row 2 must point at that column, although
        // the row was selected as a whole.
        const QModelIndexList rows = GUIUtil::selectedRowIndexes(&view, 1);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].row(), 2);
        QCOMPARE(rows[0].column(), 1);
        GUIUtil::copySelectedCellToClipboard(&view, 1, Qt::EditRole);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("r2c1"));
        GUIUtil::copySelectedCellToClipboard(&view, 0, Qt::UserRole);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("user2"));

        GUIUtil::copyTextToClipboard(QStringLiteral("copied"));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("copied"));
    }

    void saveFileName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("suffix");
        // The filter of the dialog is "*.csv". A name without a suffix, or with a bare point at
        // its end, is completed from it, and the point is not doubled.
        QTest::newRow("no suffix") << "export" << "export.csv" << "csv";
        QTest::newRow("trailing point") << "export." << "export.csv" << "csv";
        // A suffix the user typed wins in the name, yet the reported suffix is still the filter's.
        // A caller that picks the format by it writes csv into export.txt.
        QTest::newRow("own suffix") << "export.txt" << "export.txt" << "csv";
        // An empty name makes the helper reject the dialog. Both the result and the suffix must
        // then be empty.
        QTest::newRow("cancel") << "" << "" << "";
    }

    void saveFileName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, chosen);
        const QString dir = yelt_qttest::TempRoot() + "/exports";
        QDir().mkpath(dir);
        // A value that no row expects, so a call that leaves the suffix alone fails, also in the
        // cancel row.
        QString suffix = QStringLiteral("stale");
        bool stuck = false;
        // Set up before the call: the dialog is modal and blocks until it is closed, so the answer
        // has to come from timers inside its event loop.
        auto answer = AnswerFileDialog(typed.isEmpty() ? QString() : dir + "/" + typed, &stuck);
        const QString result =
            GUIUtil::askSaveFileName(nullptr, "Export", dir, "Comma separated file (*.csv)", &suffix);
        QVERIFY(answer->answered());
        QVERIFY(!stuck);
        // The function returns native separators, so the expected path is converted as well.
        QCOMPARE(result, chosen.isEmpty() ? QString() : QDir::toNativeSeparators(dir + "/" + chosen));
        QTEST(suffix, "suffix");
    }

    void openFileName()
    {
        const QString path = yelt_qttest::TempRoot() + "/request.dat";
        QFile file(path);
        // An open dialog takes only a file that exists. Opening it for writing creates it, and its
        // content does not matter here.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QString suffix;
        bool stuck = false;
        auto answer = AnswerFileDialog(path, &stuck);
        const QString result = GUIUtil::askOpenFileName(nullptr, "Open", yelt_qttest::TempRoot(),
                                                        "Payment request (*.dat)", &suffix);
        QVERIFY(answer->answered());
        QVERIFY(!stuck);
        QCOMPARE(result, QDir::toNativeSeparators(path));
        QCOMPARE(suffix, QStringLiteral("dat"));
    }

    void configFileInEditor()
    {
        UrlCatcher catcher;
        // From here on requests for the file scheme go to the catcher. The handler is global and
        // the catcher a local object, so the handler is taken out again at the end.
        QDesktopServices::setUrlHandler("file", &catcher, "open");
        const QString conf = yelt_qttest::TempRoot() + "/datadir/yeltcoin.conf";
        // Without the file the first call has to create it before it can be opened.
        QFile::remove(conf);

        QVERIFY(GUIUtil::openConfigFileInEditor());
        QVERIFY(QFile::exists(conf));
        QCOMPARE(catcher.opened.size(), 1);
        QCOMPARE(catcher.opened[0], QUrl::fromLocalFile(conf));

        // An existing file is opened as it is.
        QFile file(conf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("server=1\n");
        file.close();
        // The file must survive its second opening with its content, so the function may create it
        // but never truncate it.
        QVERIFY(GUIUtil::openConfigFileInEditor());
        QCOMPARE(ReadAll(conf), QStringLiteral("server=1\n"));

        // A directory in its place cannot be opened for appending.
        QFile::remove(conf);
        QVERIFY(QDir().mkpath(conf));
        QVERIFY(!GUIUtil::openConfigFileInEditor());
        // Still the two requests from before: when the file cannot be prepared, the desktop is not
        // asked and the function returns false.
        QCOMPARE(catcher.opened.size(), 2);
        // The directory would block the path for whatever uses the configuration file later.
        QDir(conf).removeRecursively();
        QDesktopServices::unsetUrlHandler("file");
    }

    void debugLogInViewer()
    {
        SelectChainParams("regtest");
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("file", &catcher, "open");
        // Asked after the switch to regtest, because the path with true as its argument depends on
        // the selected chain.
        const QString log = GUIUtil::pathToText(DataDirectory(true) / "debug.log");
        QFile::remove(log);
        // A missing log is neither created nor opened. Unlike the configuration file, it must
        // already be there.
        GUIUtil::openDebugLogInViewer();
        QVERIFY(catcher.opened.isEmpty());

        QFile file(log);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        GUIUtil::openDebugLogInViewer();
        QCOMPARE(catcher.opened.size(), 1);
        QCOMPARE(catcher.opened[0], QUrl::fromLocalFile(log));
        QDesktopServices::unsetUrlHandler("file");
        SelectChainParams("main");
    }

    void connectionType()
    {
        // The test runs on the thread of the application object, where a blocking queued call to
        // itself would never return. The direct form is the one that works there.
        QCOMPARE(GUIUtil::guiCallConnectionType(), Qt::DirectConnection);
        // Starts with a value that neither branch gives, so a worker that wrote nothing would be
        // noticed.
        Qt::ConnectionType other = Qt::AutoConnection;
        std::thread worker([&other] { other = GUIUtil::guiCallConnectionType(); });
        // Joined before the result is read, so there is no race on it. Blocking the GUI thread is
        // harmless here, as the worker only asks for the type and makes no queued call.
        worker.join();
        QCOMPARE(other, Qt::BlockingQueuedConnection);
    }

    void obscuredWindow()
    {
        QWidget window;
        // On the screen this spans 100 to 399 across and 100 to 299 down. The points in the checks
        // are relative to the window, so (150, 100) is its middle and (-50, -50) lies outside it.
        window.setGeometry(100, 100, 300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(GUIUtil::isPointOnWindow(QPoint(150, 100), &window));
        QVERIFY(!GUIUtil::isWindowObscured(&window));
        QVERIFY(!GUIUtil::isPointOnWindow(QPoint(-50, -50), &window));

        // A second window over the lower right corner.
        QWidget cover;
        // Begins at (350, 250) on the screen. The window's corner (299, 199) is (399, 299) there
        // and so lies under the cover, while the middle stays free: one hidden corner is enough to
        // count as obscured.
        cover.setGeometry(350, 250, 100, 100);
        cover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cover));
        cover.raise();
        QVERIFY(!GUIUtil::isPointOnWindow(QPoint(299, 199), &window));
        QVERIFY(GUIUtil::isWindowObscured(&window));
    }

    void autostartPath_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("name");
        QTest::newRow("main") << "" << "Yeltcoin.desktop";
        QTest::newRow("test") << "-testyelt" << "Yeltcoin (testnet).desktop";
        QTest::newRow("regtest") << "-regtest" << "Yeltcoin (regtest).desktop";
    }

    void autostartPath()
    {
        QFETCH(QString, options);
        const std::string option = options.toStdString();
        if (!option.empty()) g_argStore.OverrideArg(option, "1");
        const boost::filesystem::path path = GUIUtil::startOnLoginShortcutPath();
        // Set back before the checks, since a failing check leaves the function at once and the
        // next row would run with two networks chosen.
        if (!option.empty()) g_argStore.OverrideArg(option, "0");
        QTEST(QString::fromStdString(path.filename().string()), "name");
        QCOMPARE(GUIUtil::pathToText(path.parent_path()), yelt_qttest::TempRoot() + "/config/autostart");
    }

    void autostartPathBothNetworks()
    {
        // Two test networks at once have no valid name for the entry, so asking for its path
        // throws a standard exception instead of picking one.
        g_argStore.OverrideArg("-testyelt", "1");
        g_argStore.OverrideArg("-regtest", "1");
        bool threw = false;
        try {
            GUIUtil::startOnLoginShortcutPath();
        } catch (const std::exception&) {
            threw = true;
        }
        // Both options are cleared before the verdict, for a failing QVERIFY returns immediately
        // and would leave them set for the tests that follow.
        g_argStore.OverrideArg("-testyelt", "0");
        g_argStore.OverrideArg("-regtest", "0");
        QVERIFY(threw);
    }

    void startOnLogin()
    {
        const QString path = GUIUtil::pathToText(GUIUtil::startOnLoginShortcutPath());
        QFile::remove(path);
        // Switching off what was never on counts as success.
        QVERIFY(GUIUtil::setStartOnLogin(false));
        QVERIFY(!QFile::exists(path));
        QVERIFY(!GUIUtil::startOnLoginEnabled());

        // From here the entry belongs to regtest and has its own file, so its path has to be asked
        // for again.
        g_argStore.OverrideArg("-regtest", "1");
        const QString regtestPath = GUIUtil::pathToText(GUIUtil::startOnLoginShortcutPath());
        QVERIFY(GUIUtil::setStartOnLogin(true));
        QVERIFY(GUIUtil::startOnLoginEnabled());
        const QString entry = ReadAll(regtestPath);
        QVERIFY2(entry.startsWith("[Desktop Entry]\n"), qPrintable(entry));
        // The entry carries the network options written out, both the one that is off and the one
        // that is on, so a start at login uses the same network as the session that made the
        // entry.
        QVERIFY2(entry.contains(" -min -testyelt=0 -regtest=1\n"), qPrintable(entry));
        QVERIFY2(entry.contains("Name=Yeltcoin (regtest)\n"), qPrintable(entry));
        QVERIFY2(entry.contains("Exec=" + QCoreApplication::applicationFilePath() + " "), qPrintable(entry));
        QVERIFY2(entry.contains("Path=" + QCoreApplication::applicationDirPath() + "\n"), qPrintable(entry));

        QVERIFY(GUIUtil::setStartOnLogin(false));
        QVERIFY(!QFile::exists(regtestPath));
        g_argStore.OverrideArg("-regtest", "0");
    }

    void dust()
    {
        // An output of the key-hash form is 34 bytes, and spending it takes
        // 148 more: 182 bytes at the default 3000 pennik per 1000 bytes.
        CKeyID id;
        // Any 20 bytes make a valid key hash. These are 1 to 20.
        for (int i = 0; i < 20; ++i) id.begin()[i] = static_cast<unsigned char>(i + 1);
        const QString address =
            QString::fromStdString(FormatAddressForNetwork(CTxDestination(id), GetGlobalChainParams()));
        QVERIFY(IsValidAddressString(address.toStdString()));
        // 182 * 3000 / 1000 = 546. An amount below that is dust, and 546 itself is not.
        QVERIFY(GUIUtil::isDustAmount(address, 545));
        QVERIFY(!GUIUtil::isDustAmount(address, 546));
        // No address: an empty script, 9 + 148 bytes.
        QVERIFY(GUIUtil::isDustAmount(QStringLiteral("not an address"), 470));
        // 157 * 3000 / 1000 = 471. A text that is no address is not refused but judged by this
        // lower limit, so the address needs a check of its own.
        QVERIFY(!GUIUtil::isDustAmount(QStringLiteral("not an address"), 471));
    }
};

// The include below brings in the meta-object code for the Q_OBJECT classes defined in this .cpp.
// It has to follow their definitions.
YELT_QT_TEST_MAIN(GuiUtilTests)
#include "guiutil_tests.moc"
