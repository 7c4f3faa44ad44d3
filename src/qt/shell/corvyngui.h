// The program's main window: the actions (pages, wallet commands, dialogs,
// quit), the menu bar, the tool bar of pages, the tray icon with its menu
// and notifier, the status bar with the node's state (connections, sync,
// display unit, wallet encryption and HD status), the sync overlay, the
// debug window and the command-line help window. Its central area is the
// wallet frame when the wallet is enabled, and the debug window otherwise
// (node mode). Every user-visible message of the program ends in message().
//
// The application object makes it before the node starts, attaches the
// client model and the wallet once start-up succeeded, polls detectShutdown
// every 200 ms and detaches everything again at shutdown.
//
// GUI thread only, except the node-message bridge, which any node thread
// may call through the UI hub.
#ifndef YELT_QT_SHELL_CORVYNGUI_H
#define YELT_QT_SHELL_CORVYNGUI_H

#include <qt/sendcoinsrecipient.h>
#include <util/amount.h>

#include <functional>
#include <memory>

#include <QDateTime>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QProgressDialog>
#include <QPixmap>
#include <QString>
#include <QSystemTrayIcon>

class ClientModel;
class HelpMessageDialog;
class ModalOverlay;
class NetworkTheme;
class Notificator;
class PlatformTheme;
class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QMenuBar;
class QProgressBar;
class RPCConsole;
class UnitDisplayStatusBarControl;
class WalletFrameInterface;
class WalletModel;
struct CoreMessageBridge;

namespace GUIUtil {
class ClickableLabel;
class ClickableProgressBar;
} // namespace GUIUtil

// A tip block younger than this counts as up to date (seconds).
static constexpr int64_t MAX_TIP_AGE_UP_TO_DATE = 5400;
// Every status-bar icon is drawn at this size.
static constexpr int STATUS_ICON_SIZE = 16;
static constexpr int SPINNER_FRAME_COUNT = 36;

class CorvynGUI : public QMainWindow
{
    Q_OBJECT

public:
    // The name under which the application registers its wallet.
    static const QString defaultWalletName;
    // The default of "-uiplatform".
    static const char* const defaultUiPlatform;

    // Makes the wallet frame of a window with the wallet enabled; the
    // executable installs it when it has the wallet pages.
    using WalletFrameFactory = std::function<WalletFrameInterface*(const PlatformTheme*, CorvynGUI*)>;
    static void setWalletFrameFactory(WalletFrameFactory factory);
    // True when a wallet frame can be made and "-disablewallet" is not set.
    static bool walletSupportEnabled();

    // Neither theme is owned; both outlive the window.
    CorvynGUI(const PlatformTheme* platformTheme, const NetworkTheme* networkTheme, QWidget* parent = nullptr);
    // Stops the node-message bridge first (a node thread inside it gets
    // false), saves the geometry, hides the tray icon and deletes the debug
    // window.
    ~CorvynGUI() override;

    // Attaches the client model (not owned), or detaches it with none.
    void attachClientModel(ClientModel* model);
    ClientModel* clientModel() const { return m_clientModel; }

    // Adds the wallet model (not owned) to the wallet frame under name and
    // enables the wallet actions; false without a wallet frame.
    bool attachWallet(const QString& name, WalletModel* walletModel);
    bool selectWallet(const QString& name);
    void detachAllWallets();
    // The enabled state of the 14 wallet actions (the key-value page
    // actions are not among them).
    void enableWalletActions(bool enabled);

    bool walletEnabled() const { return m_walletEnabled; }
    WalletFrameInterface* walletFrame() const { return m_walletFrame; }
    RPCConsole* rpcConsole() const { return m_rpcConsole; }
    ModalOverlay* modalOverlay() const { return m_modalOverlay; }
    QSystemTrayIcon* trayIcon() const { return m_trayIcon; }
    Notificator* notificator() const { return m_notificator; }
    QProgressDialog* progressDialog() const { return m_progressDialog; }
    int spinnerFrame() const { return m_spinnerFrame; }

Q_SIGNALS:
    // A URI or file dropped on the window or entered in the open-URI
    // dialog.
    void receivedURI(const QString& uri);

public Q_SLOTS:
    void setNumConnections(int count);
    void setNetworkActive(bool networkActive);
    // A block tip (headers false) or best header update.
    void setNumBlocks(int count, const QDateTime& blockDate, double nVerificationProgress, bool headers);
    // With the modal bit of style a message box is run (title "Yeltcoin -
    // <kind>", the text as plain text, the style's buttons or OK) and *ret,
    // when given, tells whether OK was pressed. Without it the message is a
    // tray notification; *ret is untouched.
    void message(const QString& title, const QString& message, unsigned int style, bool* ret = nullptr);
    // 0 unencrypted, 1 locked, 2 unlocked; other values change nothing.
    void setEncryptionStatus(int status);
    void setHDStatus(int hdEnabled);
    // Hands a payment request to the send page; false without a wallet
    // frame or when the page refuses it.
    bool handlePaymentRequest(const SendCoinsRecipient& recipient);
    // The notification of a new (or, negative, sent) transaction.
    void incomingTransaction(const QString& date, int unit, const CAmount& amount, const QString& type,
                             const QString& address, const QString& label);

private Q_SLOTS:
    void gotoOverviewPage();
    void gotoHistoryPage();
    void gotoYeltPage();
    void gotoOvcPage();
    void gotoOvrPage();
    void gotoReceiveCoinsPage();
    void gotoSendCoinsPage(QString addr = QString());
    void gotoSignMessageTab(QString addr = QString());
    void gotoVerifyMessageTab(QString addr = QString());
    void openClicked();
    void optionsClicked();
    void aboutClicked();
    void showDebugWindow();
    void showDebugWindowActivateConsole();
    void showHelpMessageClicked();
    void trayIconActivated(QSystemTrayIcon::ActivationReason reason);
    // Brings the window up (or, with fToggleHidden, hides a visible and
    // unobscured one); nothing without a client model.
    void showNormalIfMinimized(bool fToggleHidden = false);
    void toggleHidden();
    // Quits the event loop once the node's shutdown was requested.
    void detectShutdown();
    // The long-operation dialog: 0 opens it, 100 closes it.
    void showProgress(const QString& title, int nProgress);
    void setTrayIconVisible(bool hidden);
    void toggleNetworkActive();
    void showModalOverlay();

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildActions();
    void buildMenuBar();
    void buildTabsToolBar();
    void buildTrayIcon(const NetworkTheme* networkTheme);
    void buildTrayMenu();
    void buildStatusBar();
    void refreshNetworkIndicator();
    void refreshHeaderSyncLabel();
    void connectCoreMessages();
    void disconnectCoreMessages();
    // The status-bar icon of a resource path, made once.
    QPixmap statusIcon(const QString& path);
    QAction* makeAction(const char* name, const QString& text, const QIcon& icon, const QString& statusTip);

    bool m_walletEnabled;
    ClientModel* m_clientModel = nullptr;
    WalletFrameInterface* m_walletFrame = nullptr;
    QHash<QString, QPixmap> m_statusIcons;

    UnitDisplayStatusBarControl* m_unitDisplayControl = nullptr;
    QLabel* m_labelWalletEncryptionIcon = nullptr;
    QLabel* m_labelWalletHDStatusIcon = nullptr;
    GUIUtil::ClickableLabel* m_connectionsControl = nullptr;
    GUIUtil::ClickableLabel* m_labelBlocksIcon = nullptr;
    QLabel* m_progressBarLabel = nullptr;
    GUIUtil::ClickableProgressBar* m_progressBar = nullptr;
    QPointer<QProgressDialog> m_progressDialog;

    QMenuBar* m_appMenuBar = nullptr;

    QAction* actOverview = nullptr;
    QAction* actYelt = nullptr;
    QAction* actOvc = nullptr;
    QAction* actOvr = nullptr;
    QAction* actHistory = nullptr;
    QAction* actQuit = nullptr;
    QAction* actSend = nullptr;
    QAction* actSendMenu = nullptr;
    QAction* actSendingAddresses = nullptr;
    QAction* actReceivingAddresses = nullptr;
    QAction* actSignMessage = nullptr;
    QAction* actVerifyMessage = nullptr;
    QAction* actAbout = nullptr;
    QAction* actReceive = nullptr;
    QAction* actReceiveMenu = nullptr;
    QAction* actOptions = nullptr;
    QAction* actToggleHide = nullptr;
    QAction* actEncryptWallet = nullptr;
    QAction* actBackupWallet = nullptr;
    QAction* actChangePassphrase = nullptr;
    QAction* actAboutQt = nullptr;
    QAction* actDebugWindow = nullptr;
    QAction* actOpenUri = nullptr;
    QAction* actCommandLineHelp = nullptr;

    QSystemTrayIcon* m_trayIcon = nullptr;
    QMenu* m_trayIconMenu = nullptr;
    Notificator* m_notificator = nullptr;
    RPCConsole* m_rpcConsole = nullptr;
    HelpMessageDialog* m_helpMessageDialog = nullptr;
    ModalOverlay* m_modalOverlay = nullptr;

    int m_lastBlockCount = 0;
    int m_spinnerFrame = 0;
    bool m_spinnerShown = false; // the blocks icon shows a spinner frame

    const PlatformTheme* m_platformTheme;
    std::shared_ptr<CoreMessageBridge> m_bridge;
};

#endif
