// The main window's central widget while the wallet is on: one wallet
// view per wallet name in a stack, over a placeholder shown while none is
// loaded. Page switches reach every view; wallet actions only the shown one.
//
// Threads: GUI thread only.
#ifndef YELT_QT_WALLET_WALLETFRAME_H
#define YELT_QT_WALLET_WALLETFRAME_H

#include <qt/walletframeinterface.h>

#include <QMap>
#include <QString>

class ClientModel;
class PlatformTheme;
class QStackedWidget;
class SendCoinsRecipient;
class WalletModel;
class WalletView;

class WalletFrame : public WalletFrameInterface
{
    Q_OBJECT

public:
    // gui is the main window: the frame's parent and the receiver of the
    // views' signals, connected by their signatures.
    WalletFrame(const PlatformTheme* theme, QWidget* gui);
    ~WalletFrame() override;

    void attachClientModel(ClientModel* model);
    bool insertWalletView(const QString& name, WalletModel* walletModel);
    bool selectWallet(const QString& name);
    bool dropWalletView(const QString& name);
    void dropAllWalletViews();
    bool routePaymentRequest(const SendCoinsRecipient& recipient);
    void setOutOfSyncWarningVisible(bool visible);
    WalletView* activeWalletView() const;

    // The main window's interface.
    void bindClientModel(ClientModel* model) override { attachClientModel(model); }
    bool addWalletView(const QString& name, WalletModel* model) override { return insertWalletView(name, model); }
    bool showWallet(const QString& name) override { return selectWallet(name); }
    void clearWallets() override { dropAllWalletViews(); }
    bool acceptPaymentRequest(const SendCoinsRecipient& recipient) override { return routePaymentRequest(recipient); }
    void setSyncWarningShown(bool shown) override { setOutOfSyncWarningVisible(shown); }

public Q_SLOTS:
    void gotoOverviewPage() override;
    void gotoHistoryPage() override;
    void gotoYeltPage() override;
    void gotoOvcPage() override;
    void gotoOvrPage() override;
    void gotoReceiveCoinsPage() override;
    void gotoSendCoinsPage(const QString& addr = QString()) override;
    void gotoSignMessageTab(const QString& addr = QString()) override;
    void gotoVerifyMessageTab(const QString& addr = QString()) override;
    void encryptWallet(bool status) override;
    void backupWallet() override;
    void changePassphrase() override;
    void unlockWallet() override;
    void usedSendingAddresses() override;
    void usedReceivingAddresses() override;
    void outOfSyncWarningClicked();

private:
    QStackedWidget* walletStack;
    QWidget* gui;
    ClientModel* clientModel = nullptr;
    QMap<QString, WalletView*> mapWalletViews;
    // Until the main window's first block update: shown, as at start-up
    // the chain is not known to be current.
    bool bOutOfSync = true;
    const PlatformTheme* theme;
};

#endif // YELT_QT_WALLET_WALLETFRAME_H
