/*
 * Builds the main window and keeps it in step with the node. The constructor picks wallet or node
 * mode, makes the console and the wallet frame, and only then the menus, toolbar and status bar,
 * which choose their contents by m_walletFrame. attachClientModel fills the displays from the
 * model and connects its signals, so that later changes arrive through setNumBlocks,
 * refreshNetworkIndicator and message. Page actions check their tab and pass the request on to the
 * wallet frame. Node messages reach the window through a CoreMessageBridge shared with the signal
 * callbacks, and the destructor cuts that link before anything else goes.
 */
#include <qt/shell/corvyngui.h>

#include <qt/clientmodel.h>
#include <qt/corvynunits.h>
#include <qt/coretexts.h>
#include <qt/guiutil.h>
#include <qt/messagetext.h>
#include <qt/openuridialog.h>
#include <qt/optionsdialog.h>
#include <qt/optionsmodel.h>
#include <qt/platformtheme.h>
#include <qt/shell/helpwindows.h>
#include <qt/shell/modaloverlay.h>
#include <qt/shell/networktheme.h>
#include <qt/shell/notificator.h>
#include <qt/shell/rpcconsole.h>
#include <qt/shell/unitdisplaystatusbarcontrol.h>
#include <qt/walletframeinterface.h>

#include <consensus/chainparams.h>
#include <util/args.h>
#include <util/ui_interface.h>
#include <util/utiltime.h>
#include <validation/shutdown.h>

#include <future>
#include <mutex>

#include <boost/signals2/connection.hpp>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

const QString CorvynGUI::defaultWalletName = QStringLiteral("~Default");
const char* const CorvynGUI::defaultUiPlatform = "windows";

// What the hub's callbacks share with the window. The callbacks run on the
// thread that raises the signal; window is cleared (under mutex) before the
// window goes, so a callback never reaches a deleted window.
struct CoreMessageBridge {
    // Guards window alone. guiThread is written once, before the callbacks are connected, and is
    // read without the lock.
    std::mutex mutex;
    CorvynGUI* window = nullptr;
    QThread* guiThread = nullptr;
    // Both connections are scoped, so destroying the bridge also disconnects the callbacks from
    // the hub.
    boost::signals2::scoped_connection messageBox;
    boost::signals2::scoped_connection question;
};

namespace {

CorvynGUI::WalletFrameFactory& WalletFrameFactorySlot()
{
    // A function-local static is built on first use, so a factory can be installed at any point of
    // start-up without depending on the order in which globals are initialised. Until one is
    // installed the function is empty, and walletSupportEnabled reads that as node mode.
    static CorvynGUI::WalletFrameFactory factory;
    return factory;
}

// Hands a node message to the window's message slot: a modal one waits for
// the user's answer (true only for OK), any other returns false at once.
bool RelayCoreMessage(const std::shared_ptr<CoreMessageBridge>& bridge, const std::string& message,
                      const std::string& caption, unsigned int style)
{
    // The modal bit is read from the style as the node sent it, before the next line strips the
    // reserved bits for the window.
    const bool modal = style & MSGSTYLE_MODAL;
    style &= ~MSGSTYLE_RESERVED; // no meaning in the GUI
    // The node translated its own frame; a reason it made at run time
    // inside it (a file's name in it) is translated here.
    const QString text = TranslateCoreMessage(QString::fromStdString(message));
    const QString title = QString::fromStdString(caption);

    // A modal call must not be queued from the GUI thread: result.get() below would block the
    // event loop that has to run the queued call, and neither would ever finish.
    if (modal && QThread::currentThread() == bridge->guiThread) {
        // Already on the GUI thread, which is also the only one that
        // destroys the window: call it directly.
        CorvynGUI* window;
        {
            // The lock covers only the read of the pointer. message() runs a nested event loop for
            // as long as the box is open; a mutex held that long would stall other threads that
            // relay messages, and would deadlock if this thread came to disconnectCoreMessages
            // meanwhile.
            std::lock_guard<std::mutex> lock(bridge->mutex);
            window = bridge->window;
        }
        bool answer = false;
        if (window) window->message(title, text, style, &answer);
        return answer;
    }

    // From any thread: post the call to the window. The call alone holds
    // the promise, so when the window goes before the call runs, Qt drops
    // the call, which breaks the promise and frees the waiting thread with
    // false.
    auto answer = std::make_shared<std::promise<bool>>();
    // The future has to be taken before answer is moved into the lambda, because the local pointer
    // is empty afterwards.
    std::future<bool> result = answer->get_future();
    {
        // Held across both the check and the post, so disconnectCoreMessages cannot clear the
        // window between them. A call posted here is therefore addressed to a window that still
        // exists, and Qt discards it if the window is destroyed before the call runs.
        std::lock_guard<std::mutex> lock(bridge->mutex);
        CorvynGUI* window = bridge->window;
        if (!window) return false;
        QMetaObject::invokeMethod(
            window,
            [window, title, text, style, answer = std::move(answer), modal]() {
                bool ret = false;
                window->message(title, text, style, modal ? &ret : nullptr);
                answer->set_value(ret);
            },
            Qt::QueuedConnection);
    }
    // The lock is released by now. Waiting with it held would block the GUI thread in
    // disconnectCoreMessages, the very step that leads to the waiting thread being freed.
    if (!modal) return false;
    try {
        // Blocks the calling thread until the user closes the box. A broken promise surfaces as
        // std::future_error and counts as a refusal, the same answer as any button other than OK.
        return result.get();
    } catch (const std::future_error&) {
        return false;
    }
}

QString NoBreak(const QString& text) { return QStringLiteral("<nobr>") + text + QStringLiteral("</nobr>"); }

} // namespace

void CorvynGUI::setWalletFrameFactory(WalletFrameFactory factory) { WalletFrameFactorySlot() = std::move(factory); }

// The constructor stores this result in m_walletEnabled and does not ask again, so the factory and
// the "-disablewallet" argument must both be in place before the window is made. A factory
// installed later does not turn an existing node-mode window into a wallet one.
bool CorvynGUI::walletSupportEnabled()
{
    return WalletFrameFactorySlot() && !g_argStore.GetFlagArg("-disablewallet", false);
}

CorvynGUI::CorvynGUI(const PlatformTheme* platformTheme, const NetworkTheme* networkTheme, QWidget* parent)
    : QMainWindow(parent), m_walletEnabled(walletSupportEnabled()), m_platformTheme(platformTheme)
{
    // The last geometry of this network's settings, else centred on the
    // primary screen at the pages' usual size.
    resize(850, 550);
    // With nothing stored, the value converts to an empty byte array, restoreGeometry returns
    // false and the window is centred. For example, an 850 by 550 window on a screen with 1920 by
    // 1080 pixels available lands at about (535, 265).
    if (!restoreGeometry(QSettings().value(QStringLiteral("MainWindowGeometry")).toByteArray())) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }

    const QString title = tr("Y.ELT Wallet & NetDB") + " - " + (m_walletEnabled ? tr("Wallet") : tr("Node")) + " " +
                          networkTheme->titleSuffix();
    QApplication::setWindowIcon(networkTheme->trayIcon());
    setWindowIcon(networkTheme->trayIcon());
    setWindowTitle(title);

    // Made before buildActions, which connects the quit action to it. It starts without a parent,
    // so in wallet mode it is a top-level window of its own; in node mode setCentralWidget below
    // takes it over as the content of this window.
    m_rpcConsole = new RPCConsole(platformTheme, nullptr);
    m_helpMessageDialog = new HelpMessageDialog(this, false);
    if (m_walletEnabled) {
        // Has to come before the build steps: they test m_walletFrame to decide which menu
        // entries, toolbar and connections to make. In node mode it stays null, and the methods
        // that forward to it check for that.
        m_walletFrame = WalletFrameFactorySlot()(platformTheme, this);
        setCentralWidget(m_walletFrame);
    } else {
        setCentralWidget(m_rpcConsole);
    }
    setAcceptDrops(true);

    buildActions();
    buildMenuBar();
    buildTabsToolBar();
    buildTrayIcon(networkTheme);
    buildStatusBar();
    // The window filters its own events, so eventFilter sees a status tip before QMainWindow would
    // write it to the status bar.
    installEventFilter(this);
    // Wallet actions start disabled and are switched on by attachWallet. The call needs the
    // actions from buildActions to exist.
    enableWalletActions(false);
    connectCoreMessages();
    connect(m_connectionsControl, &GUIUtil::ClickableLabel::clicked, this, &CorvynGUI::toggleNetworkActive);

    // Needs the central widget, hence its place near the end. Node mode gets an overlay too, and
    // setNumBlocks feeds it heights, but the clicks that open it are connected only when there is
    // a wallet frame.
    m_modalOverlay = new ModalOverlay(centralWidget());
    if (m_walletFrame) {
        connect(m_walletFrame, &WalletFrameInterface::requestedSyncWarningInfo, this, &CorvynGUI::showModalOverlay);
        connect(m_labelBlocksIcon, &GUIUtil::ClickableLabel::clicked, this, &CorvynGUI::showModalOverlay);
        connect(m_progressBar, &GUIUtil::ClickableProgressBar::clicked, this, &CorvynGUI::showModalOverlay);
    }
}

CorvynGUI::~CorvynGUI()
{
    // Comes first, so that no node thread can post a new call to the window while the rest of it
    // is taken apart.
    disconnectCoreMessages();
    QSettings().setValue(QStringLiteral("MainWindowGeometry"), saveGeometry());
    if (m_trayIcon) m_trayIcon->hide();
    // In wallet mode the console has no parent, so nothing else would free it. In node mode it is
    // the central widget; deleting it here removes it from its parent's children, so Qt does not
    // delete it a second time.
    delete m_rpcConsole;
}

QAction* CorvynGUI::makeAction(const char* name, const QString& text, const QIcon& icon, const QString& statusTip)
{
    // The window is the action's parent and frees it, so the act... pointers are not owning ones.
    auto* action = new QAction(icon, text, this);
    action->setObjectName(QString::fromLatin1(name));
    action->setStatusTip(statusTip);
    return action;
}

void CorvynGUI::buildActions()
{
    const PlatformTheme& theme = *m_platformTheme;
    const QString product = tr("Yeltcoin Core");
    // An action group is exclusive by default: checking one page action unchecks the page that was
    // checked before. The menu twins actSendMenu and actReceiveMenu stay out of the group and are
    // not checkable.
    auto* tabGroup = new QActionGroup(this);
    const auto pageAction = [&](QAction* action, const QKeySequence& key) {
        // Copies the status tip, so an action must have its status tip set before it is passed in;
        // makeAction sees to that.
        action->setToolTip(action->statusTip());
        action->setCheckable(true);
        action->setShortcut(key);
        tabGroup->addAction(action);
    };

    actOverview = makeAction("actOverview", tr("&Overview"), theme.tintedIcon(":/icons/overview"),
                             tr("Show general overview of wallet"));
    pageAction(actOverview, QKeySequence(Qt::ALT + Qt::Key_1));
    actSend = makeAction("actSend", tr("&Send"), theme.tintedIcon(":/icons/send"),
                         tr("Send coins to a Yeltcoin address"));
    pageAction(actSend, QKeySequence(Qt::ALT + Qt::Key_2));
    actSendMenu = makeAction("actSendMenu", actSend->text(), theme.textTintedIcon(":/icons/send"), actSend->statusTip());
    actSendMenu->setToolTip(actSendMenu->statusTip());
    actReceive = makeAction("actReceive", tr("&Receive"), theme.tintedIcon(":/icons/receiving_addresses"),
                            tr("Request payments (generates QR codes and yeltcoin: URIs)"));
    pageAction(actReceive, QKeySequence(Qt::ALT + Qt::Key_3));
    actReceiveMenu = makeAction("actReceiveMenu", actReceive->text(),
                                theme.textTintedIcon(":/icons/receiving_addresses"), actReceive->statusTip());
    actReceiveMenu->setToolTip(actReceiveMenu->statusTip());
    actHistory = makeAction("actHistory", tr("&Transactions"), theme.tintedIcon(":/icons/history"),
                            tr("Browse transaction history"));
    pageAction(actHistory, QKeySequence(Qt::ALT + Qt::Key_4));
    actYelt = makeAction("actYelt", tr("&Y.ELT"), QIcon(":/icons/yelt"), tr("Y.ELT related operations"));
    pageAction(actYelt, QKeySequence(Qt::ALT + Qt::Key_5));
    actOvc = makeAction("actOvc", QStringLiteral("Overlay Cloud(OVC)"), QIcon(":/icons/ovc"),
                        tr("OVC related operations"));
    pageAction(actOvc, QKeySequence(Qt::ALT + Qt::Key_6));
    actOvr = makeAction("actOvr", QStringLiteral("Overlay Relay(OVR)"), QIcon(":/icons/ovc"),
                        tr("OVR related operations"));
    pageAction(actOvr, QKeySequence(Qt::ALT + Qt::Key_7));

    actQuit = makeAction("actQuit", tr("E&xit"), theme.textTintedIcon(":/icons/quit"), tr("Quit application"));
    actQuit->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_Q));
    // From every window of the program, the debug window among them.
    actQuit->setShortcutContext(Qt::ApplicationShortcut);
    actQuit->setMenuRole(QAction::QuitRole);
    actAbout = makeAction("actAbout", tr("&About %1").arg(product), theme.textTintedIcon(":/icons/about"),
                          tr("Show information about %1").arg(product));
    actAbout->setMenuRole(QAction::AboutRole);
    // About, options and the debug window stay disabled until showEvent enables them, when the
    // main window first appears.
    actAbout->setEnabled(false);
    actAboutQt = makeAction("actAboutQt", tr("About &Qt"), theme.textTintedIcon(":/icons/about_qt"),
                            tr("Show information about Qt"));
    actAboutQt->setMenuRole(QAction::AboutQtRole);
    actOptions = makeAction("actOptions", tr("&Options..."), theme.textTintedIcon(":/icons/options"),
                            tr("Modify configuration options for %1").arg(product));
    actOptions->setMenuRole(QAction::PreferencesRole);
    actOptions->setEnabled(false);
    actToggleHide = makeAction("actToggleHide", tr("&Show / Hide"), theme.textTintedIcon(":/icons/about"),
                               tr("Show or hide the main Window"));
    actEncryptWallet = makeAction("actEncryptWallet", tr("&Encrypt Wallet..."),
                                  theme.textTintedIcon(":/icons/lock_closed"),
                                  tr("Encrypt the private keys that belong to your wallet"));
    actEncryptWallet->setCheckable(true);
    actBackupWallet = makeAction("actBackupWallet", tr("&Backup Wallet..."), theme.textTintedIcon(":/icons/filesave"),
                                 tr("Backup wallet to another location"));
    actChangePassphrase = makeAction("actChangePassphrase", tr("&Change Passphrase..."),
                                     theme.textTintedIcon(":/icons/key"),
                                     tr("Change the passphrase used for wallet encryption"));
    actSignMessage = makeAction("actSignMessage", tr("Sign &message..."), theme.textTintedIcon(":/icons/edit"),
                                tr("Sign messages with your Yeltcoin addresses to prove you own them"));
    actVerifyMessage = makeAction("actVerifyMessage", tr("&Verify message..."), theme.textTintedIcon(":/icons/verify"),
                                  tr("Verify messages to ensure they were signed with specified Yeltcoin addresses"));
    actDebugWindow = makeAction("actDebugWindow", tr("&Debug window"), theme.textTintedIcon(":/icons/debugwindow"),
                                tr("Open debugging and diagnostic console"));
    actDebugWindow->setEnabled(false);
    actSendingAddresses = makeAction("actSendingAddresses", tr("&Sending addresses..."),
                                     theme.textTintedIcon(":/icons/address-book"),
                                     tr("Show the list of used sending addresses and labels"));
    actReceivingAddresses = makeAction("actReceivingAddresses", tr("&Receiving addresses..."),
                                       theme.textTintedIcon(":/icons/address-book"),
                                       tr("Show the list of used receiving addresses and labels"));
    actOpenUri = makeAction("actOpenUri", tr("Open &URI..."), theme.textTintedIcon(":/icons/open"),
                            tr("Open a yeltcoin: URI or payment request"));
    actCommandLineHelp = makeAction(
        "actCommandLineHelp", tr("&Command-line options"), theme.textTintedIcon(":/icons/info"),
        tr("Show the %1 help message to get a list with possible Yeltcoin command-line options").arg(product));
    actCommandLineHelp->setMenuRole(QAction::NoRole);

    // Qt runs the slots in the order of connection, so the window is brought up before the page
    // changes. showNormalIfMinimized is wrapped in a lambda because triggered carries the checked
    // state: connected directly, a checked tab would pass true as fToggleHidden and could hide the
    // window it should show. toggleHidden takes no argument, so it can be connected as it is.
    const auto page = [this](QAction* action, void (CorvynGUI::*slot)()) {
        connect(action, &QAction::triggered, this, [this] { showNormalIfMinimized(); });
        connect(action, &QAction::triggered, this, slot);
    };
    page(actOverview, &CorvynGUI::gotoOverviewPage);
    for (QAction* action : {actSend, actSendMenu}) {
        connect(action, &QAction::triggered, this, [this] { showNormalIfMinimized(); });
        // The lambda drops the signal's bool and lets the default address apply, as
        // gotoSendCoinsPage takes a QString and could not be connected to triggered directly. The
        // sign and verify actions below use the same form.
        connect(action, &QAction::triggered, this, [this] { gotoSendCoinsPage(); });
    }
    page(actReceive, &CorvynGUI::gotoReceiveCoinsPage);
    page(actReceiveMenu, &CorvynGUI::gotoReceiveCoinsPage);
    page(actHistory, &CorvynGUI::gotoHistoryPage);
    page(actYelt, &CorvynGUI::gotoYeltPage);
    page(actOvc, &CorvynGUI::gotoOvcPage);
    page(actOvr, &CorvynGUI::gotoOvrPage);

    connect(actQuit, &QAction::triggered, qApp, &QApplication::quit);
    // quit() only tells the event loop to end and then returns, so this second slot still runs and
    // takes the console off the screen while the program shuts down.
    connect(actQuit, &QAction::triggered, m_rpcConsole, &QWidget::hide);
    // Modal windows (a progress, Sign/Verify) quit through the same action.
    GUIUtil::setQuitAction(actQuit);
    connect(actAbout, &QAction::triggered, this, &CorvynGUI::aboutClicked);
    connect(actAboutQt, &QAction::triggered, qApp, &QApplication::aboutQt);
    connect(actOptions, &QAction::triggered, this, &CorvynGUI::optionsClicked);
    connect(actToggleHide, &QAction::triggered, this, &CorvynGUI::toggleHidden);
    connect(actCommandLineHelp, &QAction::triggered, this, &CorvynGUI::showHelpMessageClicked);
    connect(actDebugWindow, &QAction::triggered, this, &CorvynGUI::showDebugWindow);

    // Without a wallet frame these actions still exist, so code that enables or disables them
    // needs no null checks, but triggering them does nothing.
    if (m_walletFrame) {
        connect(actEncryptWallet, &QAction::triggered, m_walletFrame, &WalletFrameInterface::encryptWallet);
        connect(actBackupWallet, &QAction::triggered, m_walletFrame, &WalletFrameInterface::backupWallet);
        connect(actChangePassphrase, &QAction::triggered, m_walletFrame, &WalletFrameInterface::changePassphrase);
        connect(actSendingAddresses, &QAction::triggered, m_walletFrame, &WalletFrameInterface::usedSendingAddresses);
        connect(actReceivingAddresses, &QAction::triggered, m_walletFrame,
                &WalletFrameInterface::usedReceivingAddresses);
        connect(actSignMessage, &QAction::triggered, this, [this] { gotoSignMessageTab(); });
        connect(actVerifyMessage, &QAction::triggered, this, [this] { gotoVerifyMessageTab(); });
        connect(actOpenUri, &QAction::triggered, this, &CorvynGUI::openClicked);
    }

    connect(new QShortcut(QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_C), this), &QShortcut::activated, this,
            &CorvynGUI::showDebugWindowActivateConsole);
    connect(new QShortcut(QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_D), this), &QShortcut::activated, this,
            &CorvynGUI::showDebugWindow);
}

void CorvynGUI::buildMenuBar()
{
    m_appMenuBar = menuBar();
    QMenu* file = m_appMenuBar->addMenu(tr("&File"));
    if (m_walletFrame) {
        file->addAction(actOpenUri);
        file->addAction(actBackupWallet);
        file->addAction(actSignMessage);
        file->addAction(actVerifyMessage);
        file->addSeparator();
        file->addAction(actSendingAddresses);
        file->addAction(actReceivingAddresses);
        file->addSeparator();
    }
    file->addAction(actQuit);

    QMenu* settings = m_appMenuBar->addMenu(tr("&Settings"));
    if (m_walletFrame) {
        settings->addAction(actEncryptWallet);
        settings->addAction(actChangePassphrase);
        settings->addSeparator();
    }
    settings->addAction(actOptions);

    QMenu* help = m_appMenuBar->addMenu(tr("&Help"));
    // In node mode the console already fills the main window, so the menu has no entry to open it.
    if (m_walletFrame) help->addAction(actDebugWindow);
    help->addAction(actCommandLineHelp);
    help->addSeparator();
    help->addAction(actAbout);
    help->addAction(actAboutQt);
}

void CorvynGUI::buildTabsToolBar()
{
    if (!m_walletFrame) return;
    QToolBar* toolbar = addToolBar(tr("Tabs toolbar"));
    toolbar->setObjectName(QStringLiteral("tabsToolBar"));
    // Without this, a right click on the bar would open QMainWindow's own menu, from which the
    // user could hide the tabs.
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    for (QAction* action : {actOverview, actSend, actReceive, actHistory, actYelt, actOvc, actOvr})
        toolbar->addAction(action);
    actOverview->setChecked(true);
}

void CorvynGUI::buildTrayIcon(const NetworkTheme* networkTheme)
{
    m_trayIcon = new QSystemTrayIcon(this);
    m_trayIcon->setToolTip(tr("%1 client").arg(tr("Yeltcoin Core")) + " " + networkTheme->titleSuffix());
    m_trayIcon->setIcon(networkTheme->trayIcon());
    // The icon stays hidden until attachClientModel has an options model that says whether to show
    // it.
    m_trayIcon->hide();
    m_notificator = new Notificator(QApplication::applicationName(), m_trayIcon, this);
}

void CorvynGUI::buildTrayMenu()
{
    // Called on each attach of a client model, but the menu is filled and the activation signal
    // connected only the first time. A second connection would run toggleHidden twice per click,
    // showing the window and hiding it again. In node mode the send, receive, sign and verify
    // entries are listed too, greyed out by enableWalletActions(false).
    if (m_trayIconMenu) return;
    m_trayIconMenu = new QMenu(this);
    m_trayIcon->setContextMenu(m_trayIconMenu);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &CorvynGUI::trayIconActivated);
    m_trayIconMenu->addAction(actToggleHide);
    m_trayIconMenu->addSeparator();
    m_trayIconMenu->addAction(actSendMenu);
    m_trayIconMenu->addAction(actReceiveMenu);
    m_trayIconMenu->addSeparator();
    m_trayIconMenu->addAction(actSignMessage);
    m_trayIconMenu->addAction(actVerifyMessage);
    m_trayIconMenu->addSeparator();
    m_trayIconMenu->addAction(actOptions);
    m_trayIconMenu->addAction(actDebugWindow);
    m_trayIconMenu->addSeparator();
    m_trayIconMenu->addAction(actQuit);
}

void CorvynGUI::buildStatusBar()
{
    statusBar()->setSizeGripEnabled(false);
    auto* frameBlocks = new QFrame();
    frameBlocks->setObjectName(QStringLiteral("frameBlocks"));
    frameBlocks->setContentsMargins(0, 0, 0, 0);
    frameBlocks->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* layout = new QHBoxLayout(frameBlocks);
    layout->setContentsMargins(3, 0, 3, 0);
    layout->setSpacing(3);

    m_unitDisplayControl = new UnitDisplayStatusBarControl(m_platformTheme);
    m_labelWalletEncryptionIcon = new QLabel();
    m_labelWalletEncryptionIcon->setObjectName(QStringLiteral("labelWalletEncryptionIcon"));
    m_labelWalletHDStatusIcon = new QLabel();
    m_labelWalletHDStatusIcon->setObjectName(QStringLiteral("labelWalletHDStatusIcon"));
    m_connectionsControl = new GUIUtil::ClickableLabel();
    m_connectionsControl->setObjectName(QStringLiteral("connectionsControl"));
    m_labelBlocksIcon = new GUIUtil::ClickableLabel();
    m_labelBlocksIcon->setObjectName(QStringLiteral("labelBlocksIcon"));
    // In node mode the three wallet indicators are still created, so code that updates them needs
    // no mode check. They are given frameBlocks as parent because the layout, which would
    // otherwise do so, does not take them; the parent frees them and keeps them from being windows
    // of their own.
    if (m_walletEnabled) {
        layout->addStretch();
        layout->addWidget(m_unitDisplayControl);
        layout->addStretch();
        layout->addWidget(m_labelWalletEncryptionIcon);
        layout->addWidget(m_labelWalletHDStatusIcon);
    } else {
        // Not laid out: nothing in node mode shows them.
        m_unitDisplayControl->setParent(frameBlocks);
        m_unitDisplayControl->hide();
        m_labelWalletEncryptionIcon->setParent(frameBlocks);
        m_labelWalletEncryptionIcon->hide();
        m_labelWalletHDStatusIcon->setParent(frameBlocks);
        m_labelWalletHDStatusIcon->hide();
    }
    layout->addStretch();
    layout->addWidget(m_connectionsControl);
    layout->addStretch();
    layout->addWidget(m_labelBlocksIcon);
    layout->addStretch();

    m_progressBarLabel = new QLabel();
    m_progressBarLabel->setObjectName(QStringLiteral("statusProgressLabel"));
    m_progressBarLabel->setVisible(false);
    m_progressBar = new GUIUtil::ClickableProgressBar();
    m_progressBar->setObjectName(QStringLiteral("statusProgressBar"));
    m_progressBar->setAlignment(Qt::AlignCenter);
    m_progressBar->setVisible(false);

    // Styles with a segmented bar hide the text on it.
    const QString style = QString::fromLatin1(QApplication::style()->metaObject()->className());
    if (style == QLatin1String("QWindowsStyle") || style == QLatin1String("QWindowsXPStyle")) {
        m_progressBar->setStyleSheet(QStringLiteral(
            "QProgressBar { background-color: #e8e8e8; border: 1px solid grey; border-radius: 7px; padding: 1px; "
            "text-align: center; } QProgressBar::chunk { background: QLinearGradient(x1: 0, y1: 0, x2: 1, y2: 0, "
            "stop: 0 #FF8000, stop: 1 orange); border-radius: 7px; margin: 0px; }"));
    }

    // The label and the bar are ordinary widgets, which a temporary status message covers.
    // frameBlocks is added as a permanent widget, so its icons stay visible beside such a message.
    statusBar()->addWidget(m_progressBarLabel);
    statusBar()->addWidget(m_progressBar);
    statusBar()->addPermanentWidget(frameBlocks);
}

// Sets the actions as one block and overrides any finer choice, so setEncryptionStatus has to run
// after it: called earlier, its disabling of actEncryptWallet or actChangePassphrase would be
// undone. The actYelt, actOvc and actOvr tabs are not touched here.
void CorvynGUI::enableWalletActions(bool enabled)
{
    for (QAction* action : {actOverview, actSend, actSendMenu, actReceive, actReceiveMenu, actHistory,
                            actEncryptWallet, actBackupWallet, actChangePassphrase, actSignMessage, actVerifyMessage,
                            actSendingAddresses, actReceivingAddresses, actOpenUri})
        action->setEnabled(enabled);
}

bool CorvynGUI::attachWallet(const QString& name, WalletModel* walletModel)
{
    // Returns false in node mode. Otherwise the actions are enabled first, whatever addWalletView
    // then returns.
    if (!m_walletFrame) return false;
    enableWalletActions(true);
    return m_walletFrame->addWalletView(name, walletModel);
}

bool CorvynGUI::selectWallet(const QString& name)
{
    if (!m_walletFrame) return false;
    return m_walletFrame->showWallet(name);
}

void CorvynGUI::detachAllWallets()
{
    if (!m_walletFrame) return;
    // Disabled before the wallets go, so no wallet action can be triggered while the frame is
    // being emptied.
    enableWalletActions(false);
    m_walletFrame->clearWallets();
}

void CorvynGUI::attachClientModel(ClientModel* model)
{
    // Must be set before the calls below: refreshNetworkIndicator returns early without a model,
    // and so does setNumBlocks once it has updated the overlay, which would leave the displays
    // blank until the next signal.
    m_clientModel = model;
    if (model) {
        buildTrayMenu();
        refreshNetworkIndicator();
        connect(model, &ClientModel::numConnectionsChanged, this, &CorvynGUI::setNumConnections);
        connect(model, &ClientModel::networkActiveChanged, this, &CorvynGUI::setNetworkActive);
        // The signals report only later changes, so the current state is read once by hand. The
        // header height goes to the overlay first, and the block height follows through
        // setNumBlocks, the same path that later updates take.
        m_modalOverlay->setKnownBestHeight(model->headerTipHeight(),
                                           QDateTime::fromTime_t(uint32_t(model->headerTipTime())));
        setNumBlocks(model->blockHeight(), model->tipBlockDate(), model->verificationProgress(nullptr), false);
        connect(model, &ClientModel::numBlocksChanged, this, &CorvynGUI::setNumBlocks);
        // message() has a fourth parameter for the answer, which the signal does not supply, so a
        // lambda stands between them. The answer of a modal box that arrives this way is dropped.
        connect(model, &ClientModel::message, this,
                [this](const QString& title, const QString& text, unsigned int style) { message(title, text, style); });
        connect(model, &ClientModel::showProgress, this, &CorvynGUI::showProgress);
        m_rpcConsole->attachClientModel(model);
        if (m_walletFrame) m_walletFrame->bindClientModel(model);
        m_unitDisplayControl->bindOptionsModel(model->optionsModel());
        if (OptionsModel* options = model->optionsModel()) {
            connect(options, &OptionsModel::hideTrayIconChanged, this, &CorvynGUI::setTrayIconVisible);
            m_trayIcon->setVisible(!options->hideTrayIcon());
        }
    } else {
        actToggleHide->setEnabled(false);
        if (m_trayIconMenu) m_trayIconMenu->clear();
        m_rpcConsole->attachClientModel(nullptr);
        if (m_walletFrame) m_walletFrame->bindClientModel(nullptr);
    }
}

// --- status bar and sync state ---

void CorvynGUI::setNumConnections(int count)
{
    Q_UNUSED(count);
    refreshNetworkIndicator();
}

void CorvynGUI::setNetworkActive(bool networkActive)
{
    Q_UNUSED(networkActive);
    refreshNetworkIndicator();
}

void CorvynGUI::refreshNetworkIndicator()
{
    if (!m_clientModel) return;
    // The total is read afresh from the model, which is why both slots above can ignore their
    // argument and share this method. With 5 connections the icon is connect_2, with 12 it is
    // connect_4; when the network is switched off, network_disabled replaces either one.
    const int count = m_clientModel->connectionCount(ClientModel::DirectionAll);
    QString icon;
    switch (count) {
    case 0: icon = QStringLiteral(":/icons/connect_0"); break;
    case 1: case 2: case 3: icon = QStringLiteral(":/icons/connect_1"); break;
    case 4: case 5: case 6: icon = QStringLiteral(":/icons/connect_2"); break;
    case 7: case 8: case 9: icon = QStringLiteral(":/icons/connect_3"); break;
    default: icon = QStringLiteral(":/icons/connect_4"); break;
    }
    QString tip;
    if (m_clientModel->isNetworkActive()) {
        tip = tr("%n active connection(s) to Yeltcoin network", "", count) + QStringLiteral(".<br>") +
              tr("Click to disable network activity.");
    } else {
        tip = tr("Network activity disabled.") + QStringLiteral("<br>") + tr("Click to enable network activity again.");
        icon = QStringLiteral(":/icons/network_disabled");
    }
    m_connectionsControl->setToolTip(NoBreak(tip));
    m_connectionsControl->setPixmap(
        statusIcon(icon));
    // A pixmap does not tell which file it came from, so the path is kept beside it as a property.
    // The sync icon does the same.
    m_connectionsControl->setProperty("iconPath", icon);
}

QPixmap CorvynGUI::statusIcon(const QString& path)
{
    // Loading an icon from the resources costs milliseconds (its type is
    // found by matching the name), too much for every block of a sync.
    auto found = m_statusIcons.constFind(path);
    // Each path is loaded and tinted once and then kept for the life of the window. The set of
    // paths is small and fixed: the status icons and the SPINNER_FRAME_COUNT spinner frames.
    // Returning the pixmap by value is cheap, since copies share their data.
    if (found == m_statusIcons.constEnd())
        found = m_statusIcons.insert(path, m_platformTheme->tintedIcon(path).pixmap(STATUS_ICON_SIZE, STATUS_ICON_SIZE));
    return *found;
}

void CorvynGUI::setNumBlocks(int count, const QDateTime& blockDate, double nVerificationProgress, bool headers)
{
    // The overlay is updated before the client model is checked, so it learns of new heights even
    // when the status bar is left alone.
    if (m_modalOverlay) {
        if (headers)
            m_modalOverlay->setKnownBestHeight(count, blockDate);
        else
            m_modalOverlay->tipUpdate(count, blockDate, nVerificationProgress);
    }
    if (!m_clientModel) return;

    // A temporary message would cover the progress label and bar that are about to change.
    statusBar()->clearMessage();
    switch (m_clientModel->blockOrigin()) {
    case ClientModel::OriginNetwork:
        // A header from the network only refreshes the label: its date says nothing about how far
        // the blocks have come, so the tick, the bar and the spinner must not follow it.
        if (headers) {
            refreshHeaderSyncLabel();
            return;
        }
        // The plain text goes in first, and refreshHeaderSyncLabel then replaces it only if the
        // headers are far behind. In the opposite order the header percentage would be overwritten
        // at once.
        m_progressBarLabel->setText(tr("Synchronizing with network..."));
        refreshHeaderSyncLabel();
        break;
    case ClientModel::OriginDisk:
        m_progressBarLabel->setText(headers ? tr("Indexing blocks on disk...") : tr("Processing blocks on disk..."));
        break;
    case ClientModel::OriginReindex: m_progressBarLabel->setText(tr("Reindexing blocks on disk...")); break;
    case ClientModel::OriginNone:
        if (headers) return;
        m_progressBarLabel->setText(tr("Connecting to peers..."));
        break;
    }

    // Age of the block by the local clock. A block dated slightly in the future gives a negative
    // number, which passes the test below as up to date.
    const qint64 secs = blockDate.secsTo(QDateTime::currentDateTime());
    QString tip = tr("Processed %n block(s) of transaction history.", "", count);
    QString iconPath;
    if (secs < MAX_TIP_AGE_UP_TO_DATE) {
        tip = tr("Up to date") + QStringLiteral(".<br>") + tip;
        iconPath = QStringLiteral(":/icons/synced");
        m_labelBlocksIcon->setPixmap(statusIcon(iconPath));
        m_labelBlocksIcon->setProperty("iconPath", iconPath);
        // Forces the spinner back if the tip grows too old without a new block. The count is then
        // unchanged, and the test on m_lastBlockCount alone would leave the tick in place.
        m_spinnerShown = false;
        if (m_walletFrame) {
            m_walletFrame->setSyncWarningShown(false);
            m_modalOverlay->showHide(true, true);
        }
        m_progressBarLabel->setVisible(false);
        m_progressBar->setVisible(false);
    } else {
        const QString behind = GUIUtil::formatTimeBehind(secs);
        m_progressBarLabel->setVisible(true);
        m_progressBar->setFormat(tr("%1 behind").arg(behind));
        m_progressBar->setMaximum(1000000000);
        // The fraction is scaled to an integer range, with 0.5 added so that the cast rounds to
        // the nearest step: 0.25 becomes 250000000. The full value of 1000000000 still fits a
        // 32-bit int.
        m_progressBar->setValue(int(nVerificationProgress * 1000000000.0 + 0.5));
        m_progressBar->setVisible(true);
        tip = tr("Catching up...") + QStringLiteral("<br>") + tip;
        // A new block turns the spinner; so does catching up while the icon
        // shows no spinner yet (the first update, or after the tick).
        if (count != m_lastBlockCount || !m_spinnerShown) {
            // The frame number is padded to three digits to match the resource names: frame 7
            // gives spinner-007. The modulo below keeps it between 0 and SPINNER_FRAME_COUNT - 1.
            iconPath = QStringLiteral(":/movies/spinner-%1").arg(m_spinnerFrame, 3, 10, QChar('0'));
            m_labelBlocksIcon->setPixmap(
                statusIcon(iconPath));
            m_labelBlocksIcon->setProperty("iconPath", iconPath);
            m_spinnerFrame = (m_spinnerFrame + 1) % SPINNER_FRAME_COUNT;
            m_spinnerShown = true;
        }
        m_lastBlockCount = count;
        if (m_walletFrame) {
            m_walletFrame->setSyncWarningShown(true);
            m_modalOverlay->showHide();
        }
        tip += QStringLiteral("<br>") + tr("Last received block was generated %1 ago.").arg(behind);
        tip += QStringLiteral("<br>") + tr("Transactions after this will not yet be visible.");
    }
    tip = NoBreak(tip);
    m_labelBlocksIcon->setToolTip(tip);
    m_progressBarLabel->setToolTip(tip);
    m_progressBar->setToolTip(tip);
}

void CorvynGUI::refreshHeaderSyncLabel()
{
    if (!m_clientModel) return;
    const int64_t spacing = GetGlobalChainParams().GetConsensus().nTargetSpacing;
    // Estimates how many headers are still to come: the age of the best header divided by the
    // target time between blocks. Up to HEADERS_BEHIND_SYNC_LIMIT the label keeps the text it has.
    const int estimate = int((CurrentTimeSeconds() - m_clientModel->headerTipTime()) / spacing);
    if (estimate > HEADERS_BEHIND_SYNC_LIMIT) {
        // The percentage is the known height over known plus estimated height. If the height is
        // 3000 and the estimate 1000, the label shows 100.0 / 4000 * 3000 = 75.0%.
        const int height = m_clientModel->headerTipHeight();
        m_progressBarLabel->setText(
            tr("Syncing Headers (%1%)...").arg(QString::number(100.0 / (height + estimate) * height, 'f', 1)));
    }
}

void CorvynGUI::showModalOverlay()
{
    // Once the sync is over the progress bar is hidden, so a click on the tick no longer opens the
    // overlay. One that is still open can be closed by a click all the same.
    if (m_modalOverlay && (m_progressBar->isVisible() || m_modalOverlay->isLayerVisible()))
        m_modalOverlay->toggleVisibility();
}

void CorvynGUI::setEncryptionStatus(int status)
{
    // 0 is an unencrypted wallet, 1 an encrypted and locked one, 2 an encrypted and unlocked one;
    // other values change nothing. The setChecked calls emit toggled, not triggered, so updating
    // the check mark does not start encryptWallet.
    switch (status) {
    case 0:
        m_labelWalletEncryptionIcon->hide();
        actEncryptWallet->setChecked(false);
        actEncryptWallet->setEnabled(true);
        actChangePassphrase->setEnabled(false);
        break;
    case 1:
    case 2: {
        const QString icon = status == 1 ? QStringLiteral(":/icons/lock_closed") : QStringLiteral(":/icons/lock_open");
        m_labelWalletEncryptionIcon->show();
        m_labelWalletEncryptionIcon->setPixmap(
            statusIcon(icon));
        m_labelWalletEncryptionIcon->setToolTip(status == 1
                                                    ? tr("Wallet is <b>encrypted</b> and currently <b>locked</b>")
                                                    : tr("Wallet is <b>encrypted</b> and currently <b>unlocked</b>"));
        actEncryptWallet->setChecked(true);
        // An encrypted wallet cannot be encrypted again, so from here on only the change of
        // passphrase is offered.
        actEncryptWallet->setEnabled(false);
        actChangePassphrase->setEnabled(true);
        break;
    }
    default: break;
    }
}

void CorvynGUI::setHDStatus(int hdEnabled)
{
    const QString icon = hdEnabled ? QStringLiteral(":/icons/hd_enabled") : QStringLiteral(":/icons/hd_disabled");
    m_labelWalletHDStatusIcon->setPixmap(statusIcon(icon));
    m_labelWalletHDStatusIcon->setToolTip(hdEnabled ? tr("HD key generation is <b>enabled</b>")
                                                    : tr("HD key generation is <b>disabled</b>"));
    m_labelWalletHDStatusIcon->setEnabled(hdEnabled != 0);
}

void CorvynGUI::showProgress(const QString& title, int nProgress)
{
    GUIUtil::ShowProgressInDialog(m_progressDialog, title, nProgress);
}

// Shows a modal box or passes the text to the notificator, depending on MSGSTYLE_MODAL. Only the
// modal branch writes to ret, so a caller that wants an answer must set it to false beforehand, as
// RelayCoreMessage does. It has to run on the GUI thread.
void CorvynGUI::message(const QString& title, const QString& message, unsigned int style, bool* ret)
{
    const QString base = tr("Yeltcoin");
    QString kind;
    // A given title wins. Otherwise the whole style value is compared, so an error without a title
    // reads "Yeltcoin - Error", while a style that matches none of the cases gets plain
    // "Yeltcoin".
    if (!title.isEmpty()) {
        kind = title;
    } else if (style == MSGSTYLE_ERROR) {
        kind = tr("Error");
    } else if (style == MSGSTYLE_WARNING) {
        kind = tr("Warning");
    } else if (style == 0) {
        kind = tr("Information");
    }
    const QString boxTitle = kind.isEmpty() ? base : base + " - " + kind;

    QMessageBox::Icon icon = QMessageBox::Information;
    Notificator::Class cls = Notificator::Information;
    // The icon goes by single bits, unlike the title, so it is still right when other bits are
    // set. If both the error and the warning bit are present, error wins.
    if (style & MSGSTYLE_ICON_ERROR) {
        icon = QMessageBox::Critical;
        cls = Notificator::Critical;
    } else if (style & MSGSTYLE_ICON_WARNING) {
        icon = QMessageBox::Warning;
        cls = Notificator::Warning;
    }

    if (style & MSGSTYLE_MODAL) {
        auto buttons = QMessageBox::StandardButtons(style & MSGSTYLE_BUTTON_MASK);
        // A style that names no button gets OK, the one button that makes the answer true.
        if (buttons == QMessageBox::NoButton) buttons = QMessageBox::Ok;
        showNormalIfMinimized();
        QMessageBox box(icon, boxTitle, message, buttons, this);
        // Shown as plain text, so that angle brackets in a node's message appear as typed and are
        // not taken for markup.
        box.setTextFormat(Qt::PlainText);
        ShowMessageTextWrapped(box);
        const int pressed = box.exec();
        if (ret) *ret = pressed == QMessageBox::Ok;
    } else {
        m_notificator->notify(cls, boxTitle, message);
    }
}

void CorvynGUI::incomingTransaction(const QString& date, int unit, const CAmount& amount, const QString& type,
                                    const QString& address, const QString& label)
{
    QString text = tr("Date: %1\n").arg(date) +
                   tr("Amount: %1\n").arg(CorvynUnits::formatAmountWithUnit(unit, amount, true)) +
                   tr("Type: %1\n").arg(type);
    // The label stands in for the address when there is one: a labelled payment shows only the
    // label, and with both empty neither line appears.
    if (!label.isEmpty())
        text += tr("Label: %1\n").arg(label);
    else if (!address.isEmpty())
        text += tr("Address: %1\n").arg(address);
    // Style 0 has no modal bit, so this becomes a notification and does not interrupt the user. A
    // negative amount is money leaving the wallet; zero counts as incoming.
    message(amount < 0 ? tr("Sent transaction") : tr("Incoming transaction"), text, 0);
}

// --- pages, dialogs and the window ---

void CorvynGUI::gotoOverviewPage()
{
    // Keeps the tab in line with the page when the call comes from code and not from a click.
    // setChecked does not emit triggered, so the call does not come back here. The other page
    // methods with a tab work the same way.
    actOverview->setChecked(true);
    if (m_walletFrame) m_walletFrame->gotoOverviewPage();
}

void CorvynGUI::gotoHistoryPage()
{
    actHistory->setChecked(true);
    if (m_walletFrame) m_walletFrame->gotoHistoryPage();
}

void CorvynGUI::gotoYeltPage()
{
    actYelt->setChecked(true);
    if (m_walletFrame) m_walletFrame->gotoYeltPage();
}

void CorvynGUI::gotoOvcPage()
{
    actOvc->setChecked(true);
    if (m_walletFrame) m_walletFrame->gotoOvcPage();
}

void CorvynGUI::gotoOvrPage()
{
    actOvr->setChecked(true);
    if (m_walletFrame) m_walletFrame->gotoOvrPage();
}

void CorvynGUI::gotoReceiveCoinsPage()
{
    actReceive->setChecked(true);
    if (m_walletFrame) m_walletFrame->gotoReceiveCoinsPage();
}

void CorvynGUI::gotoSendCoinsPage(QString addr)
{
    actSend->setChecked(true);
    if (m_walletFrame) m_walletFrame->gotoSendCoinsPage(addr);
}

void CorvynGUI::gotoSignMessageTab(QString addr)
{
    if (m_walletFrame) m_walletFrame->gotoSignMessageTab(addr);
}

void CorvynGUI::gotoVerifyMessageTab(QString addr)
{
    if (m_walletFrame) m_walletFrame->gotoVerifyMessageTab(addr);
}

bool CorvynGUI::handlePaymentRequest(const SendCoinsRecipient& recipient)
{
    // The frame decides first. When it refuses the request, or in node mode, the window is neither
    // raised nor switched to another page, and the caller gets false.
    if (m_walletFrame && m_walletFrame->acceptPaymentRequest(recipient)) {
        showNormalIfMinimized();
        gotoSendCoinsPage();
        return true;
    }
    return false;
}

void CorvynGUI::openClicked()
{
    OpenURIDialog dialog(this);
    // The text is passed on unparsed through receivedURI, the same signal that dropped links use.
    // Cancelling the dialog emits nothing.
    if (dialog.exec() == QDialog::Accepted) Q_EMIT receivedURI(dialog.enteredUri());
}

void CorvynGUI::optionsClicked()
{
    // The dialog edits the options model directly, so without one there is nothing to open.
    if (!m_clientModel || !m_clientModel->optionsModel()) return;
    OptionsDialog dialog(this, m_walletEnabled);
    dialog.attachModel(m_clientModel->optionsModel());
    dialog.exec();
}

void CorvynGUI::aboutClicked()
{
    if (!m_clientModel) return;
    HelpMessageDialog dialog(this, true);
    dialog.exec();
}

void CorvynGUI::showDebugWindow()
{
    // showNormal brings the console back from a minimised state, raise puts it above other windows
    // and activateWindow gives it the keyboard. In node mode, where the console is inside the main
    // window, the activation goes to the main window.
    m_rpcConsole->showNormal();
    m_rpcConsole->show();
    m_rpcConsole->raise();
    m_rpcConsole->activateWindow();
}

void CorvynGUI::showDebugWindowActivateConsole()
{
    // The tab is chosen before the window is shown, so the console page is the first thing the
    // user sees.
    m_rpcConsole->setTabFocus(RPCConsole::TabConsole);
    showDebugWindow();
}

void CorvynGUI::showHelpMessageClicked() { m_helpMessageDialog->show(); }

void CorvynGUI::trayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Trigger is the plain click. The context menu needs no case here, because Qt opens the menu
    // set on the icon by itself.
    if (reason == QSystemTrayIcon::Trigger) toggleHidden();
}

void CorvynGUI::showNormalIfMinimized(bool fToggleHidden)
{
    // Without a client model the window is left as it is, so before one is attached and after it
    // is detached neither a message nor the tray icon can bring the window up.
    if (!m_clientModel) return;
    // The order of the tests matters. A minimised window still counts as visible, so it needs a
    // case of its own, and hiding comes last: a tray click on a hidden, minimised or covered
    // window brings it forward, and only a click while it is in plain view hides it.
    if (!isVisible()) {
        show();
        activateWindow();
    } else if (isMinimized()) {
        showNormal();
        activateWindow();
    } else if (GUIUtil::isWindowObscured(this)) {
        raise();
        activateWindow();
    } else if (fToggleHidden) {
        hide();
    }
}

void CorvynGUI::toggleHidden() { showNormalIfMinimized(true); }

void CorvynGUI::detectShutdown()
{
    // The console is telling the user why the program closes.
    if (RPCConsole::HoldsProgramOpen()) return;
    // Tests a flag and keeps no state, so it is meant to be called repeatedly. While the console
    // holds the program open, a pending request is simply left for a later call.
    if (IsShutdownRequested()) {
        if (m_rpcConsole) m_rpcConsole->hide();
        qApp->quit();
    }
}

void CorvynGUI::setTrayIconVisible(bool hidden)
{
    // The argument is the value of the hide option as hideTrayIconChanged sends it, hence the
    // negation: true takes the icon away.
    if (m_trayIcon) m_trayIcon->setVisible(!hidden);
}

void CorvynGUI::toggleNetworkActive()
{
    // Nothing is redrawn here. The label follows when the model's networkActiveChanged signal
    // reaches setNetworkActive, so it shows the state of the node and not the click.
    if (m_clientModel) m_clientModel->switchNetworkActive(!m_clientModel->isNetworkActive());
}

bool CorvynGUI::eventFilter(QObject* object, QEvent* event)
{
    // Hovering menus and buttons must not overwrite the sync display.
    if (event->type() == QEvent::StatusTip && (m_progressBarLabel->isVisible() || m_progressBar->isVisible()))
        return true;
    return QMainWindow::eventFilter(object, event);
}

void CorvynGUI::closeEvent(QCloseEvent* event)
{
    if (m_clientModel && m_clientModel->optionsModel()) {
        // Closing the last window does not end the program, so quit is called explicitly, after
        // the console has been closed. With minimise-on-close set, the event must be ignored, or
        // Qt would close the window that has just been minimised.
        if (!m_clientModel->optionsModel()->minimizeOnClose()) {
            m_rpcConsole->close();
            QApplication::quit();
        } else {
            QMainWindow::showMinimized();
            event->ignore();
        }
        return;
    }
    QMainWindow::closeEvent(event);
}

void CorvynGUI::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt delivers the drop only if the drag was accepted on entry, so anything that carries no
    // URLs is turned away here.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CorvynGUI::dropEvent(QDropEvent* event)
{
    if (event->mimeData()->hasUrls()) {
        // Each link is sent on its own: dropping three of them emits receivedURI three times.
        for (const QUrl& url : event->mimeData()->urls()) Q_EMIT receivedURI(url.toString());
    }
    event->acceptProposedAction();
}

void CorvynGUI::showEvent(QShowEvent* event)
{
    actDebugWindow->setEnabled(true);
    actAbout->setEnabled(true);
    actOptions->setEnabled(true);
    QMainWindow::showEvent(event);
}

void CorvynGUI::changeEvent(QEvent* event)
{
    // The base class handles the event first. What follows only adds the move to and from the
    // tray, and applies only when the options ask for it.
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    if (!m_clientModel || !m_clientModel->optionsModel() || !m_clientModel->optionsModel()->minimizeToTray()) return;
    // A setting made where a tray was: here the window minimises as usual.
    if (!GUIUtil::HasSystemTray()) return;
    // The cast is valid because the type was checked above. The event holds the old state and the
    // window already has the new one, so comparing them gives the direction: normal to minimised
    // hides the window, minimised to normal shows it, and a change such as maximising matches
    // neither branch.
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    const bool wasMinimized = change->oldState() & Qt::WindowMinimized;
    if (!wasMinimized && isMinimized()) {
        // The zero timer puts off hiding until control is back in the event loop, after this state
        // change has been dealt with, so the window is not hidden in the middle of its own event.
        // Showing it again below waits in the same way.
        QTimer::singleShot(0, this, &CorvynGUI::hide);
        event->ignore();
    } else if (wasMinimized && !isMinimized()) {
        QTimer::singleShot(0, this, &CorvynGUI::show);
        event->ignore();
    }
}

void CorvynGUI::connectCoreMessages()
{
    m_bridge = std::make_shared<CoreMessageBridge>();
    // The pointer and the thread are filled in before the signals are connected, because a
    // callback may arrive from another thread as soon as connect returns.
    m_bridge->window = this;
    m_bridge->guiThread = thread();
    // The callbacks hold the bridge by a weak pointer's lock, so a callback
    // already running keeps it alive until it returns.
    std::weak_ptr<CoreMessageBridge> weak = m_bridge;
    // A weak pointer also avoids a cycle: the bridge owns the connection, and a callback owning
    // the bridge would keep both alive for good. Once the bridge is gone, the callback answers
    // false.
    m_bridge->messageBox = g_uiSignals.MessageBox.connect(
        [weak](const std::string& message, const std::string& caption, uint32_t style) {
            const auto bridge = weak.lock();
            return bridge ? RelayCoreMessage(bridge, message, caption, style) : false;
        });
    // The second text the signal supplies is ignored; the window shows only the question itself.
    // Without the modal bit the answer is false at once.
    m_bridge->question = g_uiSignals.Question.connect(
        [weak](const std::string& question, const std::string&, const std::string& caption, uint32_t style) {
            const auto bridge = weak.lock();
            return bridge ? RelayCoreMessage(bridge, question, caption, style) : false;
        });
}

void CorvynGUI::disconnectCoreMessages()
{
    // Does nothing when the bridge is already gone, so a second call has no effect.
    if (!m_bridge) return;
    {
        std::lock_guard<std::mutex> lock(m_bridge->mutex);
        // Clearing the pointer has to come before the disconnects, which do not wait for a
        // callback that is already running. Such a callback either finds null here and returns
        // false, or has already posted its call to the window, and Qt drops that call when the
        // window is destroyed.
        m_bridge->window = nullptr;
    }
    m_bridge->messageBox.disconnect();
    m_bridge->question.disconnect();
    m_bridge.reset();
}
