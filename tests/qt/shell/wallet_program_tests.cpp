// The whole program with its wallet (yelt_qt_driver with the wallet pages
// installed as in yeltcoin-qt): with two -wallet files loaded, the wallet
// commands typed into the console answer for the first of them.
#include "common/program_run.h"
#include "common/qt_test.h"

#include <csignal>

#include <QDir>
#include <QProcess>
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
};

YELT_QT_TEST_MAIN(WalletProgramTests)
#include "wallet_program_tests.moc"
