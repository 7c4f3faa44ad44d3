// A wallet frame of the tests' own, standing in for the wallet pages: it
// records what the main window asks of it.
#ifndef YELT_TESTS_QT_SHELL_STUBWALLETFRAME_H
#define YELT_TESTS_QT_SHELL_STUBWALLETFRAME_H

#include <qt/sendcoinsrecipient.h>
#include <qt/shell/corvyngui.h>
#include <qt/walletframeinterface.h>

#include <QStringList>

// Without a meta-object of its own (a header-only test class): the
// interface's slots are virtual, so connections to them reach these.
class StubWalletFrame : public WalletFrameInterface
{
public:
    using WalletFrameInterface::WalletFrameInterface;

    QStringList calls;
    QStringList wallets;
    bool acceptPayments = true;
    bool syncWarningShown = false;

    void bindClientModel(ClientModel* model) override { calls << (model ? "bind" : "unbind"); }
    bool addWalletView(const QString& name, WalletModel*) override
    {
        if (wallets.contains(name)) return false;
        wallets << name;
        return true;
    }
    bool showWallet(const QString& name) override { return wallets.contains(name); }
    void clearWallets() override { wallets.clear(); }
    bool acceptPaymentRequest(const SendCoinsRecipient& recipient) override
    {
        calls << "pay " + recipient.address;
        return acceptPayments;
    }
    void setSyncWarningShown(bool shown) override { syncWarningShown = shown; }

    void gotoOverviewPage() override { calls << "overview"; }
    void gotoHistoryPage() override { calls << "history"; }
    void gotoYeltPage() override { calls << "yelt"; }
    void gotoOvcPage() override { calls << "ovc"; }
    void gotoOvrPage() override { calls << "ovr"; }
    void gotoReceiveCoinsPage() override { calls << "receive"; }
    void gotoSendCoinsPage(const QString& address) override { calls << "send " + address; }
    void gotoSignMessageTab(const QString& address) override { calls << "sign " + address; }
    void gotoVerifyMessageTab(const QString& address) override { calls << "verify " + address; }
    void encryptWallet(bool status) override { calls << QStringLiteral("encrypt %1").arg(status); }
    void backupWallet() override { calls << "backup"; }
    void changePassphrase() override { calls << "passphrase"; }
    void unlockWallet() override { calls << "unlock"; }
    void usedSendingAddresses() override { calls << "sending"; }
    void usedReceivingAddresses() override { calls << "receiving"; }
};

// Installs the stub's factory for its lifetime, so windows made meanwhile
// run with the wallet enabled.
struct WalletFrameInstalled {
    WalletFrameInstalled()
    {
        CorvynGUI::setWalletFrameFactory(
            [](const PlatformTheme*, CorvynGUI* window) { return new StubWalletFrame(window); });
    }
    ~WalletFrameInstalled() { CorvynGUI::setWalletFrameFactory(nullptr); }
};

#endif
