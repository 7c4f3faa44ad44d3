// The application object with stand-in node steps: which thread runs what,
// in which order; the two event loops; a failed start-up still shuts down;
// a failed basic step starts no core thread; exceptions on the core thread
// become the runaway signal.
#include "common/qt_test.h"

#include <qt/clientmodel.h>
#include <qt/platformtheme.h>
#include <qt/shell/corvynapplication.h>
#include <qt/shell/corvyngui.h>
#include <qt/shell/helpwindows.h>
#include <qt/shell/networktheme.h>

#include <consensus/chainparams.h>
#include <util/args.h>
#include <validation/shutdown.h>

#include <mutex>
#include <stdexcept>
#include <thread>

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

namespace {

// Runs the application object and its core worker on callbacks that log their name and thread
// instead of starting a node. A test of the whole life goes through one order: options model, main
// window, basic steps, requestInitialize, a first event loop, requestShutdown, a second event
// loop. The journal then tells which steps ran, in what order and on which thread. The argument
// store and the shutdown request belong to the process, not to an application object, so init()
// handles both before every test and data row.
int g_argc = 1;
char g_name[] = "yeltcoin-qt";
// QApplication takes argc by reference and keeps using argv, so both must outlive every
// application object built here; static storage ensures that. The list ends in a null pointer, as
// main's does.
char* g_argv[] = {g_name, nullptr};

// Puts the program name at index 0, where a real command line has it: {"-min"} is parsed as two
// arguments. The vector holds bare pointers, so the caller's strings must live through the call.
void ParseArgs(std::vector<const char*> args)
{
    args.insert(args.begin(), "yeltcoin-qt");
    g_argStore.ParseCommandLine(static_cast<int>(args.size()), args.data());
}

// The steps the stand-in node was asked for, each with its thread.
struct Journal {
    // Steps arrive from the GUI thread and from the core thread. One lock covers both lists, which
    // must grow together because an index in one is used in the other.
    std::mutex mutex;
    QStringList steps;
    QList<std::thread::id> threads;

    void add(const char* step)
    {
        std::lock_guard<std::mutex> lock(mutex);
        steps.append(QString::fromLatin1(step));
        threads.append(std::this_thread::get_id());
    }
    // Gives the thread of the first entry with that name. The step must have been logged: for a
    // missing one indexOf returns -1, which is no valid index for at().
    std::thread::id threadOf(const QString& step)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return threads.at(steps.indexOf(step));
    }
};

// Only the four basic steps can be failed by name; the node start-up follows startupOk, and the
// remaining steps return nothing. The callbacks hold the journal by reference, so it has to
// outlive whatever keeps them, which is why tests declare it before the application.
NodeSteps StandIns(Journal& journal, const QString& failing = QString(), bool startupOk = true)
{
    NodeSteps steps;
    // Builds one basic step. The name and the failing name are captured by value, as the callback
    // outlives this call. Logging comes before the verdict, so a failing step is in the journal
    // too.
    auto basic = [&journal, failing](const char* name) {
        return [&journal, failing, name] {
            journal.add(name);
            return failing != QLatin1String(name);
        };
    };
    steps.setupProcessBasics = basic("setupProcessBasics");
    steps.applyParameterRules = basic("applyParameterRules");
    steps.runStartupSanityChecks = basic("runStartupSanityChecks");
    steps.acquireDataDirLock = basic("acquireDataDirLock");
    steps.configureLogging = [&journal] { journal.add("configureLogging"); };
    steps.initParameterInteraction = [&journal] { journal.add("initParameterInteraction"); };
    steps.runNodeStartup = [&journal, startupOk] {
        journal.add("runNodeStartup");
        return startupOk;
    };
    steps.interruptNode = [&journal] { journal.add("interruptNode"); };
    steps.shutdown = [&journal] { journal.add("shutdown"); };
    return steps;
}

// Runs one event loop, failing the test when it has not ended after ms.
bool RunLoop(QApplication& app, int ms)
{
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    // The guard fires inside the very loop it watches: it notes the timeout and quits, which makes
    // exec() return. If the loop ends earlier, the guard is destroyed on return and cannot quit a
    // later loop.
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        app.quit();
    });
    guard.start(ms);
    app.exec();
    return !timedOut;
}

} // namespace

class CorvynApplicationTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The client model made after a successful start-up reads the network's
    // parameters, as it does behind the real node.
    void initTestCase() { SelectChainParams("regtest"); }

    void init()
    {
        // A test such as minimised() parses -min and several leave a shutdown request standing;
        // without this the next application would start with that request already made.
        ParseArgs({});
        TEST_ClearShutdownRequest();
    }

    void platformTheme_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("theme");
        QTest::newRow("default") << "" << "windows";
        QTest::newRow("macosx") << "-uiplatform=macosx" << "macosx";
        QTest::newRow("other") << "-uiplatform=other" << "other";
        // The option is matched with regard to case: "windows" is a theme name, "Windows" is not,
        // and it lands on "other" just like a wholly unknown name.
        QTest::newRow("capital W falls back") << "-uiplatform=Windows" << "other";
        QTest::newRow("unknown falls back") << "-uiplatform=amiga" << "other";
    }

    void platformTheme()
    {
        QFETCH(QString, option);
        // Kept in a named variable because ParseArgs gets only a pointer into these bytes.
        const QByteArray arg = option.toLatin1();
        if (!option.isEmpty()) ParseArgs({arg.constData()});
        Journal journal;
        CorvynApplication app(g_argc, g_argv, StandIns(journal));
        QTEST(app.platformTheme().name(), "theme");
        // The main window is hidden while the core still has its shutdown to do, so a closing last
        // window must not be what ends the event loop.
        QVERIFY(!app.quitOnLastWindowClosed());
    }

    void fullRun()
    {
        Journal journal;
        CorvynApplication app(g_argc, g_argv, StandIns(journal));
        const auto theme = NetworkTheme::forNetwork("regtest");
        app.applyParameterInteraction();
        app.setUpOptionsModel(false);
        app.setUpMainWindow(theme.get());
        CorvynGUI* window = app.mainWindow();
        QVERIFY(window && !window->isVisible());
        // The poll is found as the window's timer child. It exists but stands idle here, runs once
        // the window shows, and is stopped again by requestShutdown().
        auto* poll = window->findChild<QTimer*>();
        QVERIFY(poll && !poll->isActive());
        QSignalSpy splash(&app, &CorvynApplication::splashFinished);

        QVERIFY(app.runBasicStartupSteps());
        app.requestInitialize();
        // Once the window shows, ask for the shutdown as a signal would: the
        // 200 ms poll ends the first loop.
        bool sawRunning = false;
        QTimer watch;
        // Fires every 10 ms and returns at once until the window is visible; sawRunning then lets
        // the body run a single time. A failing check returns from this lambda only, before
        // RequestShutdown(), and the first loop is then ended by the guard.
        connect(&watch, &QTimer::timeout, [&] {
            if (!window->isVisible() || sawRunning) return;
            sawRunning = true;
            QVERIFY(app.clientModel());
            QCOMPARE(window->clientModel(), app.clientModel());
            QCOMPARE(poll->interval(), 200);
            QVERIFY(poll->isActive());
            RequestShutdown();
        });
        watch.start(10);
        QVERIFY2(RunLoop(app, 20000), "the first loop must end through the shutdown poll");
        QVERIFY(sawRunning);
        QCOMPARE(app.exitCode(), 0);
        QCOMPARE(splash.count(), 1);
        QCOMPARE(splash.at(0).at(0).value<QWidget*>(), static_cast<QWidget*>(window));

        // The window's hiding, the release of the client model and the stop of the poll are
        // checked before the second loop runs, so they must happen within this call and not wait
        // for the core's answer.
        app.requestShutdown();
        QWidget* shutdownWindow = app.shutdownWindow();
        QVERIFY(qobject_cast<ShutdownWindow*>(shutdownWindow));
        QVERIFY(shutdownWindow->isVisible());
        QCOMPARE(shutdownWindow->windowTitle(), window->windowTitle());
        QVERIFY(!window->isVisible());
        QVERIFY(!window->clientModel());
        QVERIFY(!app.clientModel());
        QVERIFY(!poll->isActive());
        QVERIFY(IsShutdownRequested());
        QVERIFY2(RunLoop(app, 20000), "the second loop must end when the core reports the shutdown");

        // The first two entries come from applyParameterInteraction(), the next four from
        // runBasicStartupSteps(), and the last three from the core thread, one during the first
        // loop and two after requestShutdown().
        const QStringList expected = {"configureLogging", "initParameterInteraction", "setupProcessBasics",
                                      "applyParameterRules", "runStartupSanityChecks", "acquireDataDirLock",
                                      "runNodeStartup", "interruptNode", "shutdown"};
        QCOMPARE(journal.steps, expected);
        const std::thread::id gui = std::this_thread::get_id();
        for (const char* step : {"configureLogging", "setupProcessBasics", "acquireDataDirLock"})
            QVERIFY(journal.threadOf(step) == gui);
        // Start-up, interrupt and shutdown must share one thread, not merely avoid the GUI's, so
        // the first one's id serves as the reference for the other two.
        const std::thread::id core = journal.threadOf("runNodeStartup");
        QVERIFY(core != gui);
        QVERIFY(journal.threadOf("interruptNode") == core);
        QVERIFY(journal.threadOf("shutdown") == core);
    }

    void failedStartupStillShutsDown()
    {
        Journal journal;
        CorvynApplication app(g_argc, g_argv, StandIns(journal, QString(), false));
        const auto theme = NetworkTheme::forNetwork("main");
        app.setUpOptionsModel(false);
        app.setUpMainWindow(theme.get());
        QSignalSpy splash(&app, &CorvynApplication::splashFinished);
        QVERIFY(app.runBasicStartupSteps());
        // Nobody calls RequestShutdown() in this test: the failed result alone has to end the loop
        // with exit code 1. The splash is still told to finish, though the window never shows.
        app.requestInitialize();
        QVERIFY2(RunLoop(app, 20000), "a failed start-up ends the first loop by itself");
        QCOMPARE(app.exitCode(), 1);
        QCOMPARE(splash.count(), 1);
        QVERIFY(!app.mainWindow()->isVisible());
        QVERIFY(!app.clientModel());

        app.requestShutdown();
        QVERIFY(RunLoop(app, 20000));
        // Cutting the journal at runNodeStartup drops the four basic steps. What is left shows
        // that interrupt and shutdown follow even a start-up that returned false.
        QCOMPARE(journal.steps.mid(journal.steps.indexOf("runNodeStartup")),
                 QStringList({"runNodeStartup", "interruptNode", "shutdown"}));
        QCOMPARE(app.exitCode(), 1);
    }

    // The exit code after the second loop: a shutdown that left data
    // unwritten ends a node that started with 2; a failed start keeps 1.
    void exitCodeAfterTheShutdown_data()
    {
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("unwritten");
        QTest::addColumn<int>("code");
        QTest::newRow("clean stop") << true << false << 0;
        QTest::newRow("stop left data unwritten") << true << true << 2;
        // Both reasons for a non-zero code meet here, and the start-up's 1 must win over the
        // shutdown's 2.
        QTest::newRow("failed start, data unwritten") << false << true << 1;
    }

    void exitCodeAfterTheShutdown()
    {
        QFETCH(bool, started);
        QFETCH(bool, unwritten);
        Journal journal;
        NodeSteps steps = StandIns(journal, QString(), started);
        // StandIns leaves this step unset, so the other tests run without it; it is added before
        // the steps are handed to the application.
        steps.shutdownLeftDataUnwritten = [&journal, unwritten] {
            journal.add("shutdownLeftDataUnwritten");
            return unwritten;
        };
        CorvynApplication app(g_argc, g_argv, steps);
        const auto theme = NetworkTheme::forNetwork("main");
        app.setUpOptionsModel(false);
        app.setUpMainWindow(theme.get());
        QVERIFY(app.runBasicStartupSteps());
        app.requestInitialize();
        // A started node keeps its first loop going until a shutdown is requested, so the request
        // is made once the window shows. A failed start ends the loop itself and goes straight to
        // RunLoop.
        if (started) {
            QTRY_VERIFY_WITH_TIMEOUT(app.mainWindow()->isVisible(), 20000);
            RequestShutdown();
        }
        QVERIFY(RunLoop(app, 20000));
        app.requestShutdown();
        QVERIFY(RunLoop(app, 20000));
        QTEST(app.exitCode(), "code");
        // Asked only once the shutdown has run.
        if (started) {
            QCOMPARE(journal.steps.mid(journal.steps.indexOf("shutdown")),
                     QStringList({"shutdown", "shutdownLeftDataUnwritten"}));
        }
    }

    void minimised()
    {
        ParseArgs({"-min"});
        Journal journal;
        CorvynApplication app(g_argc, g_argv, StandIns(journal));
        const auto theme = NetworkTheme::forNetwork("main");
        app.setUpOptionsModel(false);
        app.setUpMainWindow(theme.get());
        QVERIFY(app.runBasicStartupSteps());
        app.requestInitialize();
        QTRY_VERIFY_WITH_TIMEOUT(app.mainWindow()->isVisible(), 20000);
        // A minimised window still counts as visible in Qt, so the wait above succeeds. The state
        // is a set of flags, hence the bit test instead of a comparison.
        QVERIFY(app.mainWindow()->windowState() & Qt::WindowMinimized);
        RequestShutdown();
        QVERIFY(RunLoop(app, 20000));
        app.requestShutdown();
        QVERIFY(RunLoop(app, 20000));
    }

    void failedBasicStep_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<int>("ran");
        // The count includes the failing step itself: when runStartupSanityChecks fails, two steps
        // passed before it and the journal holds 3. applyParameterInteraction() is not called in
        // this test, so its two steps do not add to the count.
        QTest::newRow("process basics") << "setupProcessBasics" << 1;
        QTest::newRow("parameter rules") << "applyParameterRules" << 2;
        QTest::newRow("sanity checks") << "runStartupSanityChecks" << 3;
        QTest::newRow("data directory lock") << "acquireDataDirLock" << 4;
    }

    // The first failing basic step stops the others; as the program then
    // never asks for initialisation, no core thread exists and the
    // application goes without waiting for one.
    void failedBasicStep()
    {
        QFETCH(QString, failing);
        QFETCH(int, ran);
        Journal journal;
        {
            // The scope destroys the application before the last check; an unchanged count then
            // proves that its destruction ran no interrupt or shutdown step.
            CorvynApplication app(g_argc, g_argv, StandIns(journal, failing));
            const auto theme = NetworkTheme::forNetwork("main");
            app.setUpOptionsModel(false);
            app.setUpMainWindow(theme.get());
            QVERIFY(!app.runBasicStartupSteps());
            QCOMPARE(journal.steps.size(), ran);
            QCOMPARE(journal.steps.last(), failing);
            QVERIFY(!app.findChild<QThread*>());
        }
        QCOMPARE(journal.steps.size(), ran);
    }

    void runawayFromCore_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("standard");
        QTest::newRow("start-up, standard") << "startup" << true;
        QTest::newRow("start-up, other") << "startup" << false;
        QTest::newRow("shutdown, standard") << "shutdown" << true;
        QTest::newRow("interrupt, other") << "interrupt" << false;
    }

    // An exception never leaves the worker's slots: it becomes the runaway
    // signal and the result signal is not sent.
    void runawayFromCore()
    {
        QFETCH(QString, where);
        QFETCH(bool, standard);
        Journal journal;
        NodeSteps steps = StandIns(journal);
        auto thrower = [standard] {
            if (standard) throw std::runtime_error("disk on fire");
            // An int is not a std::exception, so a handler for standard exceptions alone would let
            // it through.
            throw 42;
        };
        // The start-up step must return a bool, so the thrower is wrapped; the return after it is
        // never reached. The other two steps return nothing and take the thrower directly.
        if (where == "startup") steps.runNodeStartup = [thrower]() -> bool { thrower(); return true; };
        if (where == "shutdown") steps.shutdown = thrower;
        if (where == "interrupt") steps.interruptNode = thrower;

        // The worker is used without an application or a second thread: its slots are called
        // directly, so the signals have reached the spies by the time a call returns.
        CorvynCore core(steps);
        QSignalSpy runaway(&core, &CorvynCore::runawayException);
        QSignalSpy initialized(&core, &CorvynCore::initializeResult);
        QSignalSpy shutDown(&core, &CorvynCore::shutdownResult);
        // The interrupt step belongs to shutdown() as well, so both "shutdown" and "interrupt"
        // rows take the second branch.
        if (where == "startup")
            core.initialize();
        else
            core.shutdown();
        QCOMPARE(runaway.count(), 1);
        QCOMPARE(initialized.count(), 0);
        QCOMPARE(shutDown.count(), 0);
    }
};

// Tests here build their own application objects and Qt allows only one at a time, so the main
// function must not hold one of its own.
YELT_QT_APPLESS_TEST_MAIN(CorvynApplicationTests)
#include "corvynapplication_tests.moc"
