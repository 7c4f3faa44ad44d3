// The whole program with its wallet (yelt_qt_driver with the wallet pages
// installed as in yeltcoin-qt): with two -wallet files loaded, the wallet
// commands typed into the console answer for the first of them; a reset of
// the options on the regression-test network leaves only the data directory
// and the reset flag in that network's settings, and the next start asks for
// the data directory again.
#include "program_run.h"
#include "common/qt_test.h"

#include <csignal>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTest>

using namespace program_run;

class WalletProgramTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void consoleWithTwoWallets()
    {
        const QString datadir = yelt_qttest::TempRoot() + "/two-wallets";
        QDir().mkpath(datadir);
        int replies = 0;
        const Run run = RunProgram(QuietRegtest(datadir) << "-wallet=first.dat" << "-wallet=second.dat",
                                   {{"YELT_DRIVER_WALLET", "1"}, {"YELT_DRIVER_CONSOLE", "getwalletinfo\ngetbalance"}},
                                   [&replies](QProcess& process, const QString& line) {
                                       if (line.startsWith("console reply=") && ++replies == 2)
                                           ::kill(process.processId(), SIGTERM);
                                   });
        QVERIFY2(run.exitedWith(0), qPrintable(Explain(run)));
        const int info = run.indexOf("console reply=");
        QVERIFY2(info >= 0 && run.lines.at(info).contains("\"walletname\": \"first.dat\""), qPrintable(Explain(run)));
        QVERIFY2(run.lines.contains("console reply=0.00000000"), qPrintable(Explain(run)));
    }

    void resetBringsTheChooserBack()
    {
        // A first run in a home of its own: the chooser asks, and the
        // watcher takes the default folder.
        const QString home = yelt_qttest::TempRoot() + "/reset-home";
        QDir().mkpath(home);
        const QMap<QString, QString> env{
            {"HOME", home}, {"XDG_CONFIG_HOME", home + "/config"}, {"YELT_DRIVER_WALLET", "1"}};
        const QStringList args{"-regtest", "-listen=0", "-dnsseed=0", "-connect=0", "-upnp=0",
                               "-listenonion=0", "-discover=0", "-server=0"};
        QMap<QString, QString> resetting = env;
        resetting.insert("YELT_DRIVER_OPTIONS", "reset");
        resetting.insert("YELT_DRIVER_PRESS", "Yes");
        const Run first = RunProgram(args, resetting);
        QVERIFY2(first.exitedWith(0), qPrintable(Explain(first)));
        QVERIFY2(first.lines.value(0).startsWith("modal Intro "), qPrintable(Explain(first)));
        const int asked = first.indexOf("modal QMessageBox title=Confirm options reset");
        QVERIFY2(asked > first.indexOf("options reset"), qPrintable(Explain(first)));
        QVERIFY(first.indexOf("shown ShutdownWindow") > asked);

        // Whatever the windows and pages saved as the program quit is gone.
        QSettings network(home + "/config/Yeltcoin/Yeltcoin-Qt-testnet.conf", QSettings::IniFormat);
        QStringList keys = network.allKeys();
        keys.sort();
        QCOMPARE(keys, (QStringList{"fReset", "strDataDir"}));
        QVERIFY(network.value("fReset").toBool());
        QCOMPARE(network.value("strDataDir").toString(), home + "/.yeltcoin");
        // The settings before the reset are in the backup.
        QSettings backup(home + "/.yeltcoin/regtest/guisettings.ini.bak", QSettings::IniFormat);
        QVERIFY2(backup.contains("nSettingsVersion"), qPrintable(backup.allKeys().join(' ')));

        // The next start asks for the data directory again.
        QMap<QString, QString> again = env;
        again.insert("YELT_DRIVER_REJECT", "Intro");
        const Run second = RunProgram(args, again);
        QVERIFY2(second.exitedWith(0), qPrintable(Explain(second)));
        QVERIFY2(second.lines.value(0).startsWith("modal Intro "), qPrintable(Explain(second)));
    }
};

YELT_QT_TEST_MAIN(WalletProgramTests)
#include "wallet_program_tests.moc"
