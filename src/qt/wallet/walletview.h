// One wallet's stack of pages (overview, history, the three key-value
// pages, receive, send), its two address-book windows, the progress dialog
// of long wallet operations and the wallet dialogs (backup, encryption,
// passphrase change, unlock). New rows of the history become the main
// window's incoming-transaction notice.
//
// Threads: GUI thread only.
#ifndef YELT_QT_WALLET_WALLETVIEW_H
#define YELT_QT_WALLET_WALLETVIEW_H

#include <util/amount.h>

#include <QModelIndex>
#include <QPointer>
#include <QProgressDialog>
#include <QStackedWidget>

#include <functional>
#include <QString>

class AddressBookPage;
class ClientModel;
class OverviewPage;
class PlatformTheme;
class QPushButton;
class ReceiveCoinsDialog;
class SendCoinsDialog;
class SendCoinsRecipient;
class TransactionView;
class WalletModel;

class WalletView : public QStackedWidget
{
    Q_OBJECT

public:
    // Stack positions of the pages.
    enum PageIndex { OverviewIndex = 0, HistoryIndex, YeltIndex, OvcIndex, OvrIndex, ReceiveIndex, SendIndex };

    explicit WalletView(const PlatformTheme* theme, QWidget* parent = nullptr);
    ~WalletView() override;

    // The key-value pages live in a library above this one: the executable
    // installs how to make them (index YeltIndex, OvcIndex or OvrIndex) and
    // how to give them the wallet model. Without hooks those places hold
    // empty pages, so the stack keeps its order.
    struct KeyValuePageHooks {
        std::function<QWidget*(PageIndex, const PlatformTheme*, QWidget*)> make;
        std::function<void(QWidget*, WalletModel*)> attach;
    };
    static void setKeyValuePageHooks(KeyValuePageHooks hooks);

    // Connects the view to the main window's slots by their signatures (a
    // page does not include the shell).
    void connectToMainWindow(QObject* gui);
    void attachClientModel(ClientModel* model);
    void attachWalletModel(WalletModel* model);
    bool routePaymentRequest(const SendCoinsRecipient& recipient);
    void setOutOfSyncWarningVisible(bool visible);

    WalletModel* walletModel() const { return m_walletModel; }
    QProgressDialog* progressDialog() const { return m_progressDialog; }

Q_SIGNALS:
    void showNormalIfMinimized();
    void message(const QString& title, const QString& message, unsigned int style);
    void encryptionStatusChanged(int status);
    void hdEnabledStatusChanged(int hdEnabled);
    void incomingTransaction(const QString& date, int unit, CAmount amount, const QString& type,
                             const QString& address, const QString& label);
    void outOfSyncWarningClicked();

public Q_SLOTS:
    void gotoOverviewPage();
    void gotoHistoryPage();
    void gotoYeltPage();
    void gotoOvcPage();
    void gotoOvrPage();
    void gotoReceiveCoinsPage();
    void gotoSendCoinsPage(const QString& addr = QString());
    void gotoSignMessageTab(const QString& addr = QString());
    void gotoVerifyMessageTab(const QString& addr = QString());
    void processNewTransaction(const QModelIndex& parent, int start, int);
    void encryptWallet(bool status);
    void backupWallet();
    void changePassphrase();
    void unlockWallet();
    void usedSendingAddresses();
    void usedReceivingAddresses();
    void updateEncryptionStatus();
    void showProgress(const QString& title, int nProgress);
    void requestedSyncWarningInfo();

private:
    ClientModel* m_clientModel = nullptr;
    WalletModel* m_walletModel = nullptr;
    OverviewPage* overviewPage;
    QWidget* transactionsPage;
    ReceiveCoinsDialog* receiveCoinsPage;
    SendCoinsDialog* sendCoinsPage;
    // The key-value pages' places in the stack.
    QWidget* yeltPage;
    QWidget* ovcPage;
    QWidget* ovrPage;
    AddressBookPage* usedSendingAddressesPage;
    AddressBookPage* usedReceivingAddressesPage;
    TransactionView* transactionView;
    QPointer<QProgressDialog> m_progressDialog;
    const PlatformTheme* m_theme;
};

#endif // YELT_QT_WALLET_WALLETVIEW_H
