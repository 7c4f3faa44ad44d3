// What the main window needs of the wallet frame: the frame that holds one
// view per wallet inside the main window. The wallet pages implement it;
// the shell reaches them only through this interface and the factory the
// executable installs (CorvynGUI::setWalletFrameFactory), so the shell
// builds without the wallet. Without a factory the program runs as a node.
//
// GUI thread only.
#ifndef YELT_QT_WALLETFRAMEINTERFACE_H
#define YELT_QT_WALLETFRAMEINTERFACE_H

#include <QFrame>
#include <QString>

class ClientModel;
class SendCoinsRecipient;
class WalletModel;

class WalletFrameInterface : public QFrame
{
    Q_OBJECT

public:
    using QFrame::QFrame;

    // The client model for views added later (not owned; may be none).
    virtual void bindClientModel(ClientModel* model) = 0;
    // Adds a view of the wallet model (not owned) under name; false when
    // the client or wallet model is missing or the name is taken.
    virtual bool addWalletView(const QString& name, WalletModel* model) = 0;
    // Makes that view current; false for an unknown name.
    virtual bool showWallet(const QString& name) = 0;
    // Takes every view out; the views are not deleted.
    virtual void clearWallets() = 0;
    // Hands the recipient to the current view's send page; false without
    // one or when the page refuses it.
    virtual bool acceptPaymentRequest(const SendCoinsRecipient& recipient) = 0;
    // Whether the views show their out-of-sync warnings.
    virtual void setSyncWarningShown(bool shown) = 0;

public Q_SLOTS:
    virtual void gotoOverviewPage() = 0;
    virtual void gotoHistoryPage() = 0;
    virtual void gotoYeltPage() = 0;
    virtual void gotoOvcPage() = 0;
    virtual void gotoOvrPage() = 0;
    virtual void gotoReceiveCoinsPage() = 0;
    virtual void gotoSendCoinsPage(const QString& address) = 0;
    virtual void gotoSignMessageTab(const QString& address) = 0;
    virtual void gotoVerifyMessageTab(const QString& address) = 0;
    virtual void encryptWallet(bool status) = 0;
    virtual void backupWallet() = 0;
    virtual void changePassphrase() = 0;
    virtual void unlockWallet() = 0;
    virtual void usedSendingAddresses() = 0;
    virtual void usedReceivingAddresses() = 0;

Q_SIGNALS:
    // The user clicked an out-of-sync warning of a view.
    void requestedSyncWarningInfo();
};

#endif
