// The quit shortcut pressed as a user presses it: the whole program on a
// real display (Xvfb), the key sent from outside through xdotool to the
// window that has the focus. Ctrl+Q quits from the debug window too, and a
// console command still waiting does not hold the exit up.
#include "program_run.h"
#include "common/qt_test.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace program_run;

namespace {

// What the test waits for before it presses the key, and the deadline the
// exit must then meet.
struct KeyAfter {
    QStringList awaited;
    bool pressed = false;
    ExitDeadline deadline{};

    void see(const QString& line)
    {
        for (int i = awaited.size() - 1; i >= 0; --i)
            if (line.startsWith(awaited.at(i))) awaited.removeAt(i);
        if (pressed || !awaited.isEmpty()) return;
        pressed = true;
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+q")});
        deadline.Arm();
    }
};

} // namespace

class QuitProgramX11Tests : public QObject
{
    Q_OBJECT

    Run runAndQuit(const QStringList& args, QMap<QString, QString> env, KeyAfter& key)
    {
        env.insert("QT_QPA_PLATFORM", "xcb");
        return RunProgram(
            args, env, [&key](QProcess&, const QString& line) { key.see(line); }, 120000, &key.deadline.by);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("xdotool").isEmpty()) QSKIP("xdotool is not installed");
    }

    // waitfornewblock waits for the next block or the shutdown; Ctrl+Q in
    // the main window must end it and the program.
    void quitWhileTheConsoleWaits()
    {
        KeyAfter key{{"focus CorvynGUI", "console reply=0", "console request=waitfornewblock"}};
        const Run run = runAndQuit(QuietRegtest(NewDataDir()),
                                   {{"YELT_DRIVER_FOCUS", "main"}, {"YELT_DRIVER_CONSOLE", "getblockcount\nwaitfornewblock"}},
                                   key);
        QVERIFY2(key.pressed, qPrintable(Explain(run)));
        QVERIFY2(run.exitedWith(0), qPrintable(Explain(run)));
        QVERIFY(run.has("shown ShutdownWindow"));
    }

    // With the wallet the debug window is a window of its own; the quit
    // shortcut that its tray menu shows works there as well.
    void quitFromTheDebugWindow()
    {
        KeyAfter key{{"focus RPCConsole"}};
        const Run run = runAndQuit(QuietRegtest(NewDataDir()),
                                   {{"YELT_DRIVER_WALLET", "1"}, {"YELT_DRIVER_FOCUS", "debug"}}, key);
        QVERIFY2(key.pressed, qPrintable(Explain(run)));
        QVERIFY2(run.exitedWith(0), qPrintable(Explain(run)));
        QVERIFY(run.has("shown ShutdownWindow"));
    }
};

YELT_QT_TEST_MAIN(QuitProgramX11Tests)
#include "quit_program_x11_tests.moc"
