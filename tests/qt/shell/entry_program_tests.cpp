// The whole program through its entry (yelt_qt_driver runs it offscreen and
// answers every modal window): help and version, the boxes and exit codes of
// the entry's errors, a failed start-up and a runaway exception, the
// per-network settings name, and an orderly exit on the stop signals.
#include "program_run.h"
#include "common/qt_test.h"

#include <csignal>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace program_run;

namespace {

// The permission bits of path, or -1 when it cannot be read.
int Mode(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 07777);
}

// Whether dir holds a local socket (the hand-off server's).
bool HoldsSocket(const QString& dir)
{
    for (const QString& name : QDir(dir).entryList(QDir::System | QDir::Hidden)) {
        struct stat st;
        if (::lstat(QFile::encodeName(dir + "/" + name).constData(), &st) == 0 && S_ISSOCK(st.st_mode)) return true;
    }
    return false;
}

// Holds the data-directory lock of dir as a running instance would, until
// destroyed.
struct HeldDirLock {
    int fd = -1;
    explicit HeldDirLock(const QString& dir)
    {
        QDir().mkpath(dir);
        fd = ::open(QFile::encodeName(dir + "/.lock").constData(), O_RDWR | O_CREAT, 0600);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~HeldDirLock()
    {
        if (fd >= 0) ::close(fd);
    }
};

} // namespace

class EntryProgramTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void helpAndVersion_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("title");
        QTest::newRow("-version") << QStringList{"-version"} << "About Yeltcoin Core";
        QTest::newRow("-help") << QStringList{"-help"} << "Command-line options";
        QTest::newRow("-?") << QStringList{"-?"} << "Command-line options";
        QTest::newRow("-h") << QStringList{"-h"} << "Command-line options";
        QTest::newRow("-help-debug") << QStringList{"-help", "-help-debug"} << "Command-line options";
        QTest::newRow("-version wins") << QStringList{"-help", "-version"} << "About Yeltcoin Core";
        // Before any data directory is looked at.
        QTest::newRow("missing datadir") << QStringList{"-help", "-datadir=/nonexistent/yelt"} << "Command-line options";
    }

    void helpAndVersion()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, title);
        const Run run = RunProgram(args);
        QVERIFY2(run.status == QProcess::NormalExit && run.exitCode == 0, qPrintable(Explain(run)));
        QCOMPARE(run.lines.value(0), "modal HelpMessageDialog title=" + title);
        QCOMPARE(run.lines.size(), 1);
        // The high-DPI attributes were set before the application object,
        // the only time Qt reads them (it complains otherwise).
        QVERIFY2(!run.errors.contains("must be set before QCoreApplication is created"), qPrintable(run.errors));
    }

    void entryErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("text");
        QTest::newRow("both test networks") << QStringList{"-regtest", "-testyelt"} << ""
                                            << "Error: Invalid combination of -regtest and -testyelt.";
        QTest::newRow("missing datadir") << QStringList{"-datadir=/nonexistent/yelt"} << ""
                                         << "Error: Specified data directory \"/nonexistent/yelt\" does not exist.";
        QTest::newRow("configuration syntax") << QStringList{} << "regtest=1\nthis is no option\n"
                                              << "Error: Cannot parse configuration file: ";
        QTest::newRow("both networks from the file") << QStringList{} << "regtest=1\ntestyelt=1\n"
                                                     << "Error: Invalid combination of -regtest and -testyelt.";
    }

    void entryErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, config);
        QFETCH(QString, text);
        const QString datadir = NewDataDir();
        if (!config.isEmpty()) {
            QFile file(datadir + "/yeltcoin.conf");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(config.toUtf8());
        }
        if (!args.join(' ').contains("-datadir")) args.append("-datadir=" + datadir);
        const Run run = RunProgram(args);
        QVERIFY2(run.status == QProcess::NormalExit && run.exitCode == 1, qPrintable(Explain(run)));
        QVERIFY2(run.lines.value(0).startsWith("modal QMessageBox title=Yeltcoin Core text=" + text), qPrintable(Explain(run)));
        if (text.startsWith("Error: Cannot parse"))
            QVERIFY(run.lines.value(0).endsWith(". Only use key=value syntax."));
        QCOMPARE(run.lines.size(), 1);
    }

    // First run without -datadir: the data-directory chooser asks, and
    // cancelling it ends the program with 0 before anything is created.
    void chooserOnFirstRun()
    {
        const QString home = yelt_qttest::TempRoot() + "/firstrun-home";
        QDir().mkpath(home);
        const Run run = RunProgram({"-regtest"}, {{"HOME", home}, {"YELT_DRIVER_REJECT", "Intro"}});
        QVERIFY2(run.status == QProcess::NormalExit && run.exitCode == 0, qPrintable(Explain(run)));
        QVERIFY2(run.lines.value(0).startsWith("modal Intro "), qPrintable(Explain(run)));
        QCOMPARE(run.lines.size(), 1);
        QVERIFY(!QDir(home + "/.yeltcoin").exists());
    }

    // The node's start-up fails: its message is shown, then the shutdown
    // still runs (the shutdown window appears) and the exit code is 1.
    void failedStartup()
    {
        const Run run = RunProgram(QuietRegtest(NewDataDir()) << "-uacomment=bad<comment>");
        QVERIFY2(run.status == QProcess::NormalExit && run.exitCode == 1, qPrintable(Explain(run)));
        const int box = run.indexOf("modal QMessageBox title=Yeltcoin - Error text=User Agent comment");
        const int shutdown = run.indexOf("shown ShutdownWindow");
        QVERIFY2(box >= 0 && shutdown > box, qPrintable(Explain(run)));
        QVERIFY(!run.has("shown CorvynGUI"));
    }

    // A basic step fails (the directory is locked by a running instance):
    // its message, exit 1, and no shutdown loop.
    void lockedDataDir()
    {
        const QString datadir = NewDataDir();
        Run second;
        bool started = false;
        const Run first = RunProgram(QuietRegtest(datadir), {}, [&](QProcess& process, const QString& line) {
            if (!line.startsWith("shown CorvynGUI") || started) return;
            started = true;
            second = RunProgram(QuietRegtest(datadir));
            ::kill(process.processId(), SIGTERM);
        });
        QVERIFY2(first.exitCode == 0, qPrintable(Explain(first)));
        QVERIFY(started);
        QVERIFY2(second.status == QProcess::NormalExit && second.exitCode == 1, qPrintable(Explain(second)));
        // The splash is up while the basic steps try the lock.
        QVERIFY2(second.lines.value(0).startsWith("shown SplashScreen"), qPrintable(Explain(second)));
        QVERIFY2(second.has("modal QMessageBox title=Yeltcoin - Error text=Cannot obtain a lock on data directory"),
                 qPrintable(Explain(second)));
        QVERIFY(!second.has("shown ShutdownWindow"));
    }

    void runawayException()
    {
        const Run run = RunProgram(QuietRegtest(NewDataDir()), {{"YELT_DRIVER_STARTUP", "throw"}});
        QVERIFY2(run.status == QProcess::NormalExit && run.exitCode == 1, qPrintable(Explain(run)));
        QVERIFY2(run.has("modal QMessageBox title=Runaway exception text=A fatal error occurred. Yeltcoin can no "
                         "longer continue safely and will quit.\\n\\n"),
                 qPrintable(Explain(run)));
        QVERIFY(run.errors.contains("thrown inside start-up"));
        QVERIFY(!run.has("shown CorvynGUI"));
    }

    void settingsName_data()
    {
        QTest::addColumn<QString>("network");
        QTest::addColumn<QString>("appName");
        QTest::addColumn<QString>("title");
        QTest::newRow("main") << "" << "Yeltcoin-Qt" << "Y.ELT Wallet & NetDB - Node ";
        QTest::newRow("regtest") << "-regtest" << "Yeltcoin-Qt-testnet" << "Y.ELT Wallet & NetDB - Node [regtest]";
    }

    void settingsName()
    {
        QFETCH(QString, network);
        QFETCH(QString, appName);
        QFETCH(QString, title);
        QStringList args = QuietRegtest(NewDataDir());
        if (network.isEmpty()) args.removeAll("-regtest");
        const Run run = RunProgram(args, {{"YELT_DRIVER_QUIT", "shown"}});
        QVERIFY2(run.status == QProcess::NormalExit && run.exitCode == 0, qPrintable(Explain(run)));
        QVERIFY2(run.has("shown CorvynGUI app=" + appName + " title=" + title + " ms="), qPrintable(Explain(run)));
        QVERIFY(run.has("shown ShutdownWindow"));
        // The window's geometry went to that network's own settings.
        QSettings settings(yelt_qttest::TempRoot() + "/config/Yeltcoin/" + appName + ".conf", QSettings::IniFormat);
        QVERIFY2(settings.contains("MainWindowGeometry"), qPrintable(settings.fileName()));
    }

    void fileModes_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("config");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<int>("dirMode");
        QTest::newRow("the user's alone") << QStringList{} << "" << 0600 << 0700;
        // The process's own mask (022 here) rules.
        QTest::newRow("-sysperms") << QStringList{"-sysperms", "-disablewallet"} << "" << 0644 << 0755;
        QTest::newRow("sysperms in the file") << QStringList{"-disablewallet"} << "sysperms=1\n" << 0644 << 0755;
    }

    // What the program writes into its data directory, as a user finds it
    // after a run; and with a private folder the hand-off server listens.
    void fileModes()
    {
        QFETCH(QStringList, extra);
        QFETCH(QString, config);
        QFETCH(int, fileMode);
        QFETCH(int, dirMode);
        const QString datadir = NewDataDir();
        if (!config.isEmpty()) {
            QFile file(datadir + "/yeltcoin.conf");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(config.toUtf8());
        }
        const QString netdir = datadir + "/regtest";
        bool socket = false;
        const mode_t saved = ::umask(022);
        // No private runtime folder: the socket can only go into the data
        // directory, which must be private for it.
        const Run run = RunProgram(QuietRegtest(datadir) << extra, {{"YELT_DRIVER_QUIT", "shown"}, {"XDG_RUNTIME_DIR", ""}},
                                   [&](QProcess&, const QString& line) {
                                       if (line.startsWith("shown CorvynGUI")) socket = HoldsSocket(netdir);
                                   });
        ::umask(saved);
        QVERIFY2(run.status == QProcess::NormalExit && run.exitCode == 0, qPrintable(Explain(run)));

        for (const char* name : {"debug.log", "peers.dat", "banlist.dat", "fee_estimates.dat", "mempool.dat"})
            QVERIFY2(Mode(netdir + "/" + name) == fileMode,
                     qPrintable(QString("%1: %2").arg(name).arg(Mode(netdir + "/" + name), 0, 8)));
        for (const char* name : {"", "/blocks", "/chainstate", "/blocks/index"})
            QVERIFY2(Mode(netdir + name) == dirMode, qPrintable(QString("%1: %2").arg(name).arg(Mode(netdir + name), 0, 8)));
        QDirIterator blocks(netdir + "/blocks", QDir::Files);
        QVERIFY(blocks.hasNext());
        while (blocks.hasNext()) {
            const QString path = blocks.next();
            QVERIFY2(Mode(path) == fileMode, qPrintable(path));
        }
        QCOMPARE(socket, fileMode == 0600);
    }

    // The program's own German: the main window's menus come up translated
    // with -lang=de, and in English without it.
    void language_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("menus");
        QTest::addColumn<QString>("fileMenu");
        QTest::newRow("-lang=de") << QStringList{"-lang=de"} << "menus &Datei|&Einstellungen|&Hilfe"
                                  << "menu &Datei: &Beenden";
        QTest::newRow("-lang=de_DE") << QStringList{"-lang=de_DE"} << "menus &Datei|&Einstellungen|&Hilfe"
                                     << "menu &Datei: &Beenden";
        QTest::newRow("English") << QStringList{"-lang=en_GB"} << "menus &File|&Settings|&Help" << "menu &File: E&xit";
    }

    void language()
    {
        QFETCH(QStringList, extra);
        QFETCH(QString, menus);
        QFETCH(QString, fileMenu);
        const Run run = RunProgram(QuietRegtest(NewDataDir()) << extra,
                                   {{"YELT_DRIVER_QUIT", "shown"}, {"YELT_DRIVER_MENUS", "1"}});
        QVERIFY2(run.exitedWith(0), qPrintable(Explain(run)));
        QVERIFY2(run.lines.contains(menus), qPrintable(Explain(run)));
        QVERIFY2(run.lines.contains(fileMenu), qPrintable(Explain(run)));
    }

    void stopSignals_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void stopSignalWhileBoxIsOpen_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("config");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("exitCode");
        const QStringList quiet = QuietRegtest("DATADIR");
        QTest::newRow("help") << QStringList{"-help"} << "" << false << "modal HelpMessageDialog " << 0;
        // No -datadir and a fresh home: the first run's question.
        QTest::newRow("chooser") << QStringList{"-regtest"} << "" << false << "modal Intro " << 0;
        QTest::newRow("missing datadir") << QStringList{"-datadir=/nonexistent/yelt"} << "" << false
                                         << "modal QMessageBox title=Yeltcoin Core text=Error: Specified data" << 1;
        QTest::newRow("configuration syntax") << QStringList{"-datadir=DATADIR"} << "this is no option\n" << false
                                              << "modal QMessageBox title=Yeltcoin Core text=Error: Cannot parse" << 1;
        QTest::newRow("both test networks") << QStringList{"-regtest", "-testyelt", "-datadir=DATADIR"} << "" << false
                                            << "modal QMessageBox title=Yeltcoin Core text=Error: Invalid" << 1;
        QTest::newRow("option check") << (QStringList(quiet) << "-prune=-1") << "" << false
                                      << "modal QMessageBox title=Yeltcoin - Error text=Prune cannot" << 1;
        QTest::newRow("locked data directory") << quiet << "" << true
                                               << "modal QMessageBox title=Yeltcoin - Error text=Cannot obtain a lock"
                                               << 1;
        // Shown while the core thread waits for the answer.
        QTest::newRow("node start-up") << (QStringList(quiet) << "-uacomment=bad<comment>") << "" << false
                                       << "modal QMessageBox title=Yeltcoin - Error text=User Agent comment" << 1;
    }

    // A stop signal while a box of the start-up is open closes it: the
    // program ends within a few seconds with the code that box leads to,
    // instead of waiting for a person who is not there.
    void stopSignalWhileBoxIsOpen()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, config);
        QFETCH(bool, locked);
        QFETCH(QString, box);
        QFETCH(int, exitCode);
        const QString datadir = NewDataDir();
        args.replaceInStrings("DATADIR", datadir);
        if (!config.isEmpty()) {
            QFile file(datadir + "/yeltcoin.conf");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(config.toUtf8());
        }
        std::unique_ptr<HeldDirLock> lock;
        if (locked) {
            lock = std::make_unique<HeldDirLock>(datadir + "/regtest");
            QVERIFY(lock->fd >= 0);
        }
        const QString home = yelt_qttest::TempRoot() + "/stop-home-" + QTest::currentDataTag();
        QDir().mkpath(home);

        // The remote mode leaves every modal window open.
        ExitDeadline deadline;
        bool signalled = false;
        const Run run = RunProgram(args, {{"HOME", home}, {"YELT_DRIVER_REMOTE", "stdin"}},
                                   [&](QProcess& process, const QString& line) {
                                       if (signalled || !line.startsWith(box)) return;
                                       signalled = true;
                                       ::kill(process.processId(), SIGTERM);
                                       deadline.Arm();
                                   },
                                   120000, &deadline.by);
        QVERIFY2(signalled, qPrintable(Explain(run)));
        QVERIFY2(run.exitedWith(exitCode), qPrintable(Explain(run)));
    }

    // A stop signal only sets the shutdown flag: the program shuts the node
    // down in order and exits with 0.
    void stopSignals()
    {
        QFETCH(int, signal);
        const QString datadir = NewDataDir();
        const Run run = RunProgram(QuietRegtest(datadir), {}, [signal](QProcess& process, const QString& line) {
            if (line.startsWith("shown CorvynGUI")) ::kill(process.processId(), signal);
        });
        QVERIFY2(run.status == QProcess::NormalExit && run.exitCode == 0, qPrintable(Explain(run)));
        QVERIFY(run.indexOf("shown ShutdownWindow") > run.indexOf("shown CorvynGUI"));
        QFile log(datadir + "/regtest/debug.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        QVERIFY(text.contains("Shutdown: done"));
    }
};

YELT_QT_TEST_MAIN(EntryProgramTests)
#include "entry_program_tests.moc"
