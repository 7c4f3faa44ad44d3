// The hooks by which yeltcoin-qt joins the shell to the wallet
// (qt/main/program.h), as the program installs them: a wallet's progress
// reaches the splash, and the console names the first loaded wallet.
#include "common/qt_test.h"

#include <qt/consoleparser.h>
#include <qt/main/program.h>
#include <qt/shell/networktheme.h>
#include <qt/shell/splashscreen.h>

#include <util/ui_interface.h>
#include <wallet/wallet.h>

#include <memory>
#include <thread>

#include <QTest>

class ProgramHooksTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { InstallWalletPages(); }

    // A wallet opened at start-up (the core thread raises WalletLoaded and
    // then the rescan's progress) shows its lines on the splash.
    void walletProgressOnTheSplash()
    {
        const auto theme = NetworkTheme::forNetwork("regtest");
        SplashScreen splash(Qt::WindowFlags(), theme.get());
        CWallet wallet;
        std::thread core([&wallet] {
            g_uiSignals.WalletLoaded(&wallet);
            wallet.ShowProgress("Rescanning...", 40);
        });
        core.join();
        QTRY_COMPARE(splash.messageText(), QStringLiteral("Rescanning...\npress q to shutdown\n40%"));
        wallet.ShowProgress("Rescanning...", 100);
        QTRY_COMPARE(splash.messageText(), QStringLiteral("Rescanning...\npress q to shutdown\n100%"));
    }

    // Once the splash is gone the wallet's signal reaches nothing of it.
    void splashGoneWalletGoesOn()
    {
        CWallet wallet;
        {
            const auto theme = NetworkTheme::forNetwork("regtest");
            SplashScreen splash(Qt::WindowFlags(), theme.get());
            g_uiSignals.WalletLoaded(&wallet);
        }
        QCOMPARE(wallet.ShowProgress.num_slots(), size_t(0));
        wallet.ShowProgress("Rescanning...", 50);
    }

    // The console's requests go to the first of the loaded wallets; a wallet
    // without a file is "dummy"; none loaded, none named.
    void consoleWalletName()
    {
        QCOMPARE(ConsoleWalletName(), std::string());
        CWallet first, second;
        g_loadedWallets = {&first, &second};
        QCOMPARE(ConsoleWalletName(), std::string("dummy"));
        QCOMPARE(ConsoleRequestUri(ConsoleWalletName()), std::string("/wallet/dummy"));
        g_loadedWallets.clear();
        QCOMPARE(ConsoleWalletName(), std::string());
    }
};

YELT_QT_TEST_MAIN(ProgramHooksTests)
#include "program_hooks_tests.moc"
