// The debug window: the executor's replies, the console's echo and history
// (filtered, deduplicated, at most 50, browsable), refused lines, font
// sizes, no logging of what is typed, and with a client model the
// information labels, the completion list, the ban table's visibility, a
// ban from the peer menu and the peer details that follow their peer.
#include "common/node_fixture.h"
#include "common/qt_test.h"

#include <qt/bantablemodel.h>
#include <qt/clientmodel.h>
#include <qt/peertablemodel.h>
#include <qt/platformtheme.h>
#include <qt/qtrpctimer.h>
#include <qt/shell/rpcconsole.h>

#include <consensus/chainparams.h>
#include <net/connman.h>
#include <rpc/server.h>
#include <util/utiltime.h>

#include <atomic>
#include <mutex>

#include <QAbstractItemView>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTableView>
#include <QTest>
#include <QTextEdit>

namespace {

// Drives a real RPCConsole through its named child widgets and compares what the widgets, the
// cmdRequest signal and the history then show. Tests of the bare executor call it directly; tests
// of typing without a client model stop at cmdRequest; those that attach a model get a running
// executor whose replies arrive later, so they poll with QTRY macros. Models and peers are
// declared before the Console that uses them, and the model is detached at the end except where a
// test is about leaving it attached. The chain choice, the mocked clock, the font setting and the
// captured log are shared by the whole process, so tests that touch them reset them.
const QString ELLIPSIS = QString::fromUtf8("(\xe2\x80\xa6)");

// Messages can come from the executor thread as well as from the test's own, so g_log is read,
// cleared and appended to only under this lock.
std::mutex g_logMutex;
QStringList g_log;
QtMessageHandler g_previousHandler = nullptr;

// Runs on whichever thread logs, keeps a copy for the test and passes the message on, so that the
// handler installed before still sees it.
void CaptureMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        // The inner block frees the lock before the previous handler runs; only the append needs
        // it.
        std::lock_guard<std::mutex> lock(g_logMutex);
        g_log << message;
    }
    if (g_previousHandler) g_previousHandler(type, context, message);
}

// A debug window with its theme. The window is built from a raw pointer to the theme, so theme
// must stay declared first: members are built in this order and destroyed in reverse, which lets
// the window go before the theme.
struct Console {
    std::unique_ptr<PlatformTheme> theme = PlatformTheme::forPlatform("windows");
    std::unique_ptr<RPCConsole> window = std::make_unique<RPCConsole>(theme.get());

    // The widgets are found by object name. A renamed widget gives null here, and the tests use
    // the result unchecked.
    QLineEdit* line() const { return window->findChild<QLineEdit*>("lineEdit"); }
    QTextEdit* output() const { return window->findChild<QTextEdit*>("messagesWidget"); }
    QLabel* label(const char* name) const { return window->findChild<QLabel*>(QString::fromLatin1(name)); }
    QTableView* table(const char* name) const { return window->findChild<QTableView*>(QString::fromLatin1(name)); }

    // Replaces the whole input line and presses Return, so the text takes the same path as a
    // user's: check, echo, history, request.
    void enter(const QString& text)
    {
        line()->setText(text);
        QTest::keyClick(line(), Qt::Key_Return);
    }
};

// Atomic because the scheduled work would raise it on the thread that owns the timer while the
// test reads it on its own.
std::atomic<int> g_laterRuns{0};

// A command that schedules work for a minute later, as walletpassphrase
// schedules the wallet's relock.
UniValue ScheduleLater(const JSONRPCRequest&)
{
    // Sixty seconds is far longer than the test lasts, so the counter can rise only if taking the
    // timer down ran its work.
    ScheduleRPCTimer("console-later", [] { ++g_laterRuns; }, 60);
    return UniValue("scheduled");
}
// The command table is handed this row's address, so the row lives at namespace scope and not
// inside the test that adds it.
const CRPCCommand SCHEDULE_LATER_ROW{"hidden", "schedulelater", &ScheduleLater, {}};

// The replies of the executor for one line, waited for.
QList<QPair<int, QString>> Replies(RPCExecutor& executor, const QString& line)
{
    QList<QPair<int, QString>> replies;
    // A connection without a receiver object calls the lambda directly in the emitting thread, so
    // the list holds whatever was emitted by the time request() returns. The connection lasts as
    // long as the executor, so each caller makes a fresh executor and asks it one line.
    QObject::connect(&executor, &RPCExecutor::reply,
                     [&](int category, const QString& text) { replies << qMakePair(category, text); });
    executor.request(line);
    return replies;
}

} // namespace

// QtTest runs each private slot as a test; a slot whose name ends in _data supplies the rows for
// the slot of the same name, which then runs once per row.
class RPCConsoleTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        SelectChainParams("regtest");
        // During warm-up the RPC table answers with a warm-up error, which would hide the replies
        // the tests compare.
        EndRPCWarmup();
    }

    // Runs after every test and every data row, also after a failed check has left the test early,
    // so a mocked time cannot leak into the next one. Zero means the real clock.
    void cleanup() { SetMockedTime(0); }

    void executor_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown method") << "nosuchmethod 1" << int(CategoryError) << "Method not found (code -32601)";
        // Only the exact word is the console's own help; with the trailing blank it is looked up
        // as an RPC method and not found.
        QTest::newRow("help-console with a blank")
            << "help-console " << int(CategoryError) << "Method not found (code -32601)";
        // The executor's wording for an open quote; the window's check before sending words the
        // same mistake differently, see refusedLines_data.
        QTest::newRow("unbalanced") << "uptime 'x" << int(CategoryError) << "Parse error: unbalanced ' or \"";
        QTest::newRow("syntax") << "uptime(1,)" << int(CategoryError) << "Error: Invalid Syntax";
        // uptime returns a plain number, so there is no member x to pick from the result.
        QTest::newRow("query on a number") << "uptime()[x]" << int(CategoryError) << "Error: Invalid result query";
        QTest::newRow("blanks") << "  " << int(CategoryError) << "Error: Invalid Syntax";
    }

    void executor()
    {
        QFETCH(QString, line);
        RPCExecutor executor;
        const auto replies = Replies(executor, line);
        QCOMPARE(replies.size(), 1);
        QTEST(replies[0].first, "category");
        QTEST(replies[0].second, "text");
    }

    void helpConsole()
    {
        RPCExecutor executor;
        const auto replies = Replies(executor, "help-console");
        QCOMPARE(replies.size(), 1);
        // The help text comes as an ordinary reply, not in the error category.
        QCOMPARE(replies[0].first, int(CategoryReply));
        QVERIFY(replies[0].second.startsWith("\nThis console accepts RPC commands using the standard syntax.\n"));
        QVERIFY(replies[0].second.endsWith("   example:    getblock(getblockhash(0),true)[tx][0]\n\n"));
    }

    void echoAndHistory()
    {
        Console c;
        QSignalSpy requests(c.window.get(), &RPCConsole::cmdRequest);
        c.enter("uptime");
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.at(0).at(0).toString(), QStringLiteral("uptime"));
        QVERIFY(c.line()->text().isEmpty());
        QCOMPARE(c.window->commandHistory(), QStringList{"uptime"});
        QVERIFY(c.output()->toPlainText().contains("uptime"));

        // 50 at most, the oldest goes; an old line again moves to the end.
        for (int i = 0; i < 50; ++i) c.enter(QStringLiteral("echo %1").arg(i));
        QCOMPARE(c.window->commandHistory().size(), 50);
        // uptime and then echo 0 to echo 49 make 51 lines, so uptime has dropped out and echo 0 is
        // the oldest.
        QCOMPARE(c.window->commandHistory().first(), QStringLiteral("echo 0"));
        c.enter("echo 7");
        // Repeating echo 7 moves its one entry to the end; the size stays 50 and nothing old is
        // pushed out, so echo 0 is still first.
        QCOMPARE(c.window->commandHistory().size(), 50);
        QCOMPARE(c.window->commandHistory().last(), QStringLiteral("echo 7"));
        QCOMPARE(c.window->commandHistory().count("echo 7"), 1);
        QCOMPARE(c.window->commandHistory().first(), QStringLiteral("echo 0"));
        // A line not yet in the history makes 51 again, and this time echo 0 goes.
        c.enter("echo new");
        QCOMPARE(c.window->commandHistory().first(), QStringLiteral("echo 1"));
    }

    void browseHistory()
    {
        Console c;
        for (const char* line : {"first", "second", "third"}) c.enter(line);
        // The unsent text must survive browsing; it is compared again at the end.
        c.line()->setText("typing");
        QTest::keyClick(c.line(), Qt::Key_Up);
        QCOMPARE(c.line()->text(), QStringLiteral("third"));
        // From "third" two presses reach "first"; the other three must stay there and not wrap or
        // clear the line.
        for (int i = 0; i < 5; ++i) QTest::keyClick(c.line(), Qt::Key_Up);
        QCOMPARE(c.line()->text(), QStringLiteral("first"));
        QTest::keyClick(c.line(), Qt::Key_Down);
        QCOMPARE(c.line()->text(), QStringLiteral("second"));
        // From "second" one press gives "third" and the next the unsent text; the remaining three
        // leave it alone.
        for (int i = 0; i < 5; ++i) QTest::keyClick(c.line(), Qt::Key_Down);
        QCOMPARE(c.line()->text(), QStringLiteral("typing"));
    }

    // Echo and history show a sensitive command's name and "(…)"; the
    // executor gets the whole line.
    void sensitiveLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "walletpassphrase hunter2 60" << "walletpassphrase" + ELLIPSIS;
        // The command name is matched without regard to case but shown as it was typed.
        QTest::newRow("capitals") << "WALLETPASSPHRASE hunter2 60" << "WALLETPASSPHRASE" + ELLIPSIS;
        // Only the arguments of the inner command are hidden: its bracket with "hunter2 60"
        // becomes the ellipsis, while the outer echo keeps its " x)".
        QTest::newRow("nested") << "echo(walletpassphrase(hunter2 60) x)" << "echo(walletpassphrase" + ELLIPSIS + " x)";
    }

    void sensitiveLines()
    {
        QFETCH(QString, line);
        QFETCH(QString, shown);
        Console c;
        QSignalSpy requests(c.window.get(), &RPCConsole::cmdRequest);
        c.enter(line);
        // The request must carry the line unfiltered, or the command would run without its real
        // arguments.
        QCOMPARE(requests.at(0).at(0).toString(), line);
        QCOMPARE(c.window->commandHistory(), QStringList{shown});
        QVERIFY(c.output()->toPlainText().contains(shown));
        QVERIFY(!c.output()->toPlainText().contains("hunter2"));
        // Recalling the line gives the shortened form too, so the hidden arguments can't be had
        // back with the Up key.
        QTest::keyClick(c.line(), Qt::Key_Up);
        QCOMPARE(c.line()->text(), shown);
    }

    void refusedLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("text");
        QTest::newRow("syntax") << "echo(a,)" << "Error: Invalid Syntax";
        QTest::newRow("unbalanced") << "echo 'a" << "Error: Invalid command line";
    }

    void refusedLines()
    {
        QFETCH(QString, line);
        Console c;
        QSignalSpy requests(c.window.get(), &RPCConsole::cmdRequest);
        yelt_qttest::SeenBox seen;
        // The error box is modal and holds up enter() until it is closed, so the answerer has to
        // be armed before the line is entered.
        auto answerer = yelt_qttest::AnswerNextMessageBox(&seen);
        c.enter(line);
        QVERIFY(seen.seen);
        QCOMPARE(seen.title, QStringLiteral("Error"));
        QTEST(seen.text, "text");
        QCOMPARE(seen.icon, QMessageBox::Critical);
        // A refused line stays in the input to be corrected, and leaves neither a request nor a
        // history entry.
        QCOMPARE(c.line()->text(), line);
        QCOMPARE(requests.count(), 0);
        QVERIFY(c.window->commandHistory().isEmpty());
    }

    void fontSize()
    {
        // The size is kept in the settings; without this a value left there would replace the
        // default font's size expected below.
        QSettings().remove("consoleFontSize");
        Console c;
        const int start = c.window->consoleFontSize();
        QCOMPARE(start, QFont().pointSize());
        c.enter("uptime");
        // The values just outside the accepted range of 4 to 40: the size stays as it was and
        // nothing is stored.
        for (int size : {3, 41}) {
            c.window->setFontSize(size);
            QCOMPARE(c.window->consoleFontSize(), start);
            QVERIFY(!QSettings().contains("consoleFontSize"));
        }
        c.line()->setText("half typed");
        c.window->setFontSize(12);
        QCOMPARE(c.window->consoleFontSize(), 12);
        QCOMPARE(QSettings().value("consoleFontSize").toInt(), 12);
        QCOMPARE(c.window->commandHistory(), QStringList{"uptime"});
        QVERIFY(c.output()->toPlainText().contains("uptime"));
        // Changing the size keeps the output and the history, but empties the half typed line.
        QVERIFY(c.line()->text().isEmpty());
        // Both ends of the range are accepted. 40 comes last, so it is the stored size that the
        // second window must start with.
        for (int size : {4, 40}) {
            c.window->setFontSize(size);
            QCOMPARE(c.window->consoleFontSize(), size);
        }
        Console again;
        QCOMPARE(again.window->consoleFontSize(), 40);
        QSettings().remove("consoleFontSize");
    }

    // The clear button and Ctrl+L empty the output and the history.
    void clearEmptiesHistory()
    {
        Console c;
        c.window->show();
        // Shortcuts act only in an active window, so the test activates it and waits before
        // sending the key.
        QApplication::setActiveWindow(c.window.get());
        QVERIFY(QTest::qWaitForWindowActive(c.window.get()));
        c.window->setTabFocus(RPCConsole::TabConsole);
        c.enter("uptime");
        QTest::keyClick(c.line(), Qt::Key_L, Qt::ControlModifier);
        // The shortcut animates a click, which ends a moment later.
        QTRY_VERIFY(c.window->commandHistory().isEmpty());
        // Clearing also prints the welcome text anew, so the output is not blank afterwards; the
        // test looks for the old line being gone.
        QVERIFY(!c.output()->toPlainText().contains("uptime"));
        QVERIFY(c.output()->toPlainText().contains("Welcome to the Yeltcoin Core RPC console."));
    }

    // What is typed reaches no log, neither when checked nor when run.
    void nothingTypedIsLogged()
    {
        {
            std::lock_guard<std::mutex> lock(g_logMutex);
            g_log.clear();
        }
        g_previousHandler = qInstallMessageHandler(CaptureMessages);
        {
            // Destroyed in reverse order: the window first, then the model, then the connection
            // manager.
            yelt_qttest::TestConnman connman;
            ClientModel model(nullptr);
            Console c;
            c.window->attachClientModel(&model);
            c.enter("walletpassphrase hunter2 60");
            c.enter("echo(signmessagewithprivkey(hunter2 msg))");
            // No wallet commands are registered here, so each line ends in this error. Two of them
            // prove that both lines got as far as the executor and were not just checked.
            QTRY_VERIFY(c.output()->toPlainText().count("Method not found") == 2);
            c.window->attachClientModel(nullptr);
        }
        // The earlier handler is put back before the captured messages are searched, so the
        // failure output of this loop is not captured as well.
        qInstallMessageHandler(g_previousHandler);
        std::lock_guard<std::mutex> lock(g_logMutex);
        for (const QString& message : g_log) QVERIFY2(!message.contains("hunter2"), qPrintable(message));
    }

    // A console command's timer lives on the executor thread. The window
    // going while its model is still attached stops the executor and frees
    // the timer there: Qt does not complain and the work never runs.
    void timersGoWithTheWindow()
    {
        QVERIFY(g_rpcCommandTable.AddCommand("schedulelater", &SCHEDULE_LATER_ROW));
        // The count is shared by the process, so the test compares differences and not absolute
        // numbers.
        const int before = QtRPCTimerBase::TEST_livePendingRuns();
        {
            std::lock_guard<std::mutex> lock(g_logMutex);
            g_log.clear();
        }
        g_previousHandler = qInstallMessageHandler(CaptureMessages);
        {
            yelt_qttest::TestConnman connman;
            ClientModel model(nullptr);
            Console c;
            c.window->attachClientModel(&model);
            c.enter("schedulelater");
            QTRY_VERIFY(c.output()->toPlainText().contains("scheduled"));
            QCOMPARE(QtRPCTimerBase::TEST_livePendingRuns(), before + 1);
            // Destroys the window without detaching the model first. The next check doesn't poll,
            // so the destructor itself must have ended the executor thread and freed its timer
            // before it returns.
            c.window.reset();
            QCOMPARE(QtRPCTimerBase::TEST_livePendingRuns(), before);
        }
        qInstallMessageHandler(g_previousHandler);
        // The timer was dropped, not fired early.
        QCOMPARE(g_laterRuns.load(), 0);
        std::lock_guard<std::mutex> lock(g_logMutex);
        // Qt warns "Timers cannot be stopped from another thread" when a timer is destroyed away
        // from its own thread; catching that text shows where the timer was freed.
        for (const QString& message : g_log) QVERIFY2(!message.contains("Timers cannot"), qPrintable(message));
    }

    void withClientModel()
    {
        yelt_qttest::TestConnman connman;
        yelt_qttest::PeerSpec in;
        in.inbound = true;
        connman.addPeer(in);
        // A default PeerSpec is an outbound peer, which gives the one In and one Out expected
        // below.
        connman.addPeer({});
        ClientModel model(nullptr);
        Console c;
        c.window->attachClientModel(&model);
        QVERIFY(c.window->isExecutorRunning());
        QCOMPARE(c.label("networkName")->text(), QStringLiteral("regtest"));
        QCOMPARE(c.label("numberOfConnections")->text(), QStringLiteral("2 (In: 1 / Out: 1)"));
        // No block is loaded in this test, and the height of an empty chain is -1; a genesis block
        // alone would give 0.
        QCOMPARE(c.label("numberOfBlocks")->text(), QStringLiteral("-1"));
        QCOMPARE(c.label("dataDir")->text(), model.dataDirectoryPath());
        QCOMPARE(c.label("clientVersion")->text(), model.fullVersionText());
        // Only the start is compared, so the patch level of the library may differ.
        QVERIFY(c.label("berkeleyDBVersion")->text().startsWith("Berkeley DB 5.3"));
        connman.connman().SetNetworkActive(false);
        // The peers are told to go; the label says networking is off.
        QTRY_COMPARE(c.label("numberOfConnections")->text(),
                     QStringLiteral("2 (In: 1 / Out: 1) (Network activity disabled)"));

        // The completion list: every command, "help " + it, "help-console".
        auto* words = qobject_cast<QStringListModel*>(c.window->commandCompleter()->model());
        QVERIFY(words);
        const QStringList list = words->stringList();
        for (const char* word : {"uptime", "help uptime", "help", "help help", "help-console", "stop"})
            QVERIFY2(list.contains(word), word);
        // Compared with a case-sensitive sort: a completer told that its model is sorted searches
        // it by halves and would miss words in any other order.
        QStringList sorted = list;
        sorted.sort(Qt::CaseSensitive);
        QCOMPARE(list, sorted);

        // The executor answers through the window: the echo, then the reply.
        const auto rows = [&] { return c.output()->toPlainText().split('\n', Qt::SkipEmptyParts).size(); };
        // Empty lines are skipped in the count. The echo and the reply add at least one each, so
        // two more rows mean that the answer has come back.
        const int before = rows();
        c.enter("uptime");
        QTRY_VERIFY(rows() >= before + 2);

        c.window->attachClientModel(nullptr);
        // Not polled: detaching must have stopped the executor by the time it returns.
        QVERIFY(!c.window->isExecutorRunning());
    }

    void banTable()
    {
        // A fixed clock makes the end of the ban exact: 1700000000 + 86400 seconds is 1700086400.
        SetMockedTime(1700000000);
        yelt_qttest::TestConnman connman;
        connman.addPeer({});
        ClientModel model(nullptr);
        Console c;
        c.window->attachClientModel(&model);
        c.window->show();
        QTableView* bans = c.table("banlistWidget");
        // isHidden() asks whether the widget itself was hidden. isVisible() would also be false
        // just because its tab is not the current one.
        QVERIFY(bans->isHidden());
        QVERIFY(c.label("banHeading")->isHidden());

        // "Ban for 1 day" on the selected peer.
        c.table("peerWidget")->selectRow(0);
        QMenu* menu = c.window->peersContextMenu();
        // The action is picked by position, so the count and the text are checked first; a
        // reordered menu then fails here and not by banning for another period.
        QCOMPARE(menu->actions().size(), 5);
        QCOMPARE(menu->actions().at(2)->text(), QStringLiteral("Ban for 1 &day"));
        menu->actions().at(2)->trigger();
        QTRY_VERIFY(!bans->isHidden());
        QVERIFY(!c.label("banHeading")->isHidden());
        QCOMPARE(model.banTableModel()->rowCount(), 1);
        const QModelIndex subnet = model.banTableModel()->index(0, BanTableModel::Address);
        // The ban covers the single address, without the port, as a /32 subnet.
        QCOMPARE(subnet.data().toString(), QStringLiteral("10.0.0.1/32"));
        QCOMPARE(model.banTableModel()->index(0, BanTableModel::Bantime).data().toString(),
                 QLocale::system().toString(QDateTime::fromSecsSinceEpoch(1700000000 + 86400), QLocale::LongFormat));

        bans->selectRow(0);
        // The first action of the ban menu lifts the ban; with the last row gone, the table must
        // hide again.
        c.window->banContextMenu()->actions().at(0)->trigger();
        QTRY_VERIFY(bans->isHidden());
        QVERIFY(!model.banTableModel()->hasRows());
        c.window->attachClientModel(nullptr);
    }

    // The details follow their peer; when it goes, the selection and the
    // details go at the next refresh.
    void peerDetails()
    {
        // Held by pointer so that it can be replaced in the middle of the test while the model and
        // the window stay.
        auto connman = std::make_unique<yelt_qttest::TestConnman>();
        yelt_qttest::PeerSpec spec;
        spec.userAgent = "/peer:1/";
        spec.minPingUsec = 45600;
        connman->addPeer(spec);
        ClientModel model(nullptr);
        Console c;
        c.window->attachClientModel(&model);
        c.window->show();
        QWidget* details = c.window->findChild<QWidget*>("detailWidget");
        QVERIFY(details->isHidden());
        QCOMPARE(c.label("peerHeading")->text(), QStringLiteral("Select a peer to view detailed information."));
        c.table("peerWidget")->selectRow(0);
        QVERIFY(!details->isHidden());
        QVERIFY(c.label("peerHeading")->text().startsWith("10.0.0.1:18444 (node id: "));
        QCOMPARE(c.label("peerSubversion")->text(), QStringLiteral("/peer:1/"));
        // 45600 microseconds are 45.6 ms; the label cuts the fraction off and does not round to
        // 46.
        QCOMPARE(c.label("peerMinPing")->text(), QStringLiteral("45 ms"));
        QCOMPARE(c.label("peerDirection")->text(), QStringLiteral("Outbound"));
        QCOMPARE(c.label("peerLastSend")->text(), QStringLiteral("never"));
        // No protocol state: the sync labels keep their text.
        QCOMPARE(c.label("peerSyncHeight")->text(), QStringLiteral("N/A"));

        // Reset first, so that the old manager is gone before the new one is built; assigning
        // straight away would have both alive for a moment. The new one has no peers.
        connman.reset();
        connman = std::make_unique<yelt_qttest::TestConnman>();
        // Refreshes by hand, so that the next checks need not wait for the table's timer.
        model.peerTableModel()->refresh();
        QVERIFY(details->isHidden());
        QVERIFY(c.window->selectedNodeIds().isEmpty());
        QCOMPARE(c.label("peerHeading")->text(), QStringLiteral("Select a peer to view detailed information."));
        c.window->attachClientModel(nullptr);
    }

    // The peer table refreshes only while the window is visible.
    void refreshWhileVisible()
    {
        ClientModel model(nullptr);
        Console c;
        c.window->attachClientModel(&model);
        // Attaching the model is not enough to start the timer: the window has not been shown yet.
        QVERIFY(!model.peerTableModel()->isRefreshTimerActive());
        c.window->show();
        QVERIFY(model.peerTableModel()->isRefreshTimerActive());
        c.window->hide();
        QVERIFY(!model.peerTableModel()->isRefreshTimerActive());
        c.window->attachClientModel(nullptr);
    }
};

// The class declares Q_OBJECT in a source file, so the moc output is included at the end, where
// the class is already defined.
YELT_QT_TEST_MAIN(RPCConsoleTests)
#include "rpcconsole_tests.moc"
