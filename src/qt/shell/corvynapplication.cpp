/*
 * Runs the program's life across two threads: the GUI thread owns the windows and models, while a
 * CorvynCore on its own thread runs the long node start-up and shutdown. Requests and results
 * cross between them as queued signals, so neither side calls the other directly. A successful
 * start builds the client model, then the wallet model, then connects the payment server. A
 * shutdown request takes the models down in the GUI before the core is asked to stop the node, and
 * the core's answer ends the event loop.
 */
#include <qt/shell/corvynapplication.h>

#include <qt/clientmodel.h>
#include <qt/optionsmodel.h>
#include <qt/paymentserver.h>
#include <qt/platformtheme.h>
#include <qt/shell/corvyngui.h>
#include <qt/shell/helpwindows.h>
#include <qt/shell/splashscreen.h>

#include <node/init.h>
#include <node/interaction.h>
#include <node/logsetup.h>
#include <node/params.h>
#include <node/setup.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/warnings.h>
#include <validation/shutdown.h>
#include <wallet/wallet.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>

#include <QDebug>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

namespace {

CorvynApplication::WalletModelHooks& WalletModelHooksSlot()
{
    // A static inside the function is constructed on first use, so hooks can be set even during
    // static initialization.
    static CorvynApplication::WalletModelHooks hooks;
    return hooks;
}

} // namespace

NodeSteps NodeSteps::Node()
{
    NodeSteps steps;
    steps.setupProcessBasics = [] { return SetupProcessBasics(); };
    steps.applyParameterRules = [] { return ApplyParameterRules(); };
    steps.runStartupSanityChecks = [] { return RunStartupSanityChecks(); };
    steps.acquireDataDirLock = [] { return AcquireDataDirLock(); };
    steps.configureLogging = ConfigureLogging;
    steps.initParameterInteraction = InitParameterInteraction;
    steps.runNodeStartup = [] { return RunNodeStartup(); };
    steps.interruptNode = InterruptNode;
    steps.shutdown = Shutdown;
    steps.shutdownLeftDataUnwritten = [] { return ShutdownLeftDataUnwritten(); };
    return steps;
}

CorvynCore::CorvynCore(NodeSteps steps) : m_steps(std::move(steps)) {}

void CorvynCore::initialize()
{
    // Nothing may be thrown out of a slot into Qt's event loop, so each exception is caught here
    // and handed to the GUI thread as a signal.
    try {
        qDebug() << __func__ << ": Running initialization in thread";
        const bool ok = m_steps.runNodeStartup();
        Q_EMIT initializeResult(ok);
    } catch (const std::exception& e) {
        reportRunawayException(&e);
    } catch (...) {
        reportRunawayException(nullptr);
    }
}

void CorvynCore::shutdown()
{
    try {
        qDebug() << __func__ << ": Running Shutdown in thread";
        // The interrupt comes first, then the shutdown proper. The result signal is sent only when
        // both have returned without throwing.
        m_steps.interruptNode();
        m_steps.shutdown();
        qDebug() << __func__ << ": Shutdown finished";
        Q_EMIT shutdownResult();
    } catch (const std::exception& e) {
        reportRunawayException(&e);
    } catch (...) {
        reportRunawayException(nullptr);
    }
}

// A null e stands for something thrown that is not a std::exception.
void CorvynCore::reportRunawayException(const std::exception* e)
{
    PrintExceptionReport(e, "Runaway exception");
    Q_EMIT runawayException(QString::fromStdString(GetWarnings("gui")));
}

CorvynApplication::CorvynApplication(int& argc, char** argv, NodeSteps steps)
    : QApplication(argc, argv), m_steps(std::move(steps))
{
    // The event loop must outlive the windows: during shutdown the main window is hidden while the
    // core thread still works. The program ends through an explicit quit().
    setQuitOnLastWindowClosed(false);
    qRegisterMetaType<QWidget*>("QWidget*");
    const QString platform =
        QString::fromStdString(g_argStore.GetStrArg("-uiplatform", CorvynGUI::defaultUiPlatform));
    m_platformTheme = PlatformTheme::forPlatform(platform);
    // An unknown name gives no theme. The fallback name is in the platform table, so the assertion
    // below holds.
    if (!m_platformTheme) m_platformTheme = PlatformTheme::forPlatform(QStringLiteral("other"));
    assert(m_platformTheme);
}

CorvynApplication::~CorvynApplication()
{
    if (m_coreThread) {
        qDebug() << __func__ << ": Stopping thread";
        Q_EMIT stopThread();
        // Waits until the core thread has finished, so no core slot runs while the objects below
        // are freed.
        m_coreThread->wait();
        qDebug() << __func__ << ": Stopped thread";
    }
    // The window holds a plain pointer to the theme, and the payment server was given the options
    // model, so each goes before what it uses.
    m_window.reset(); // and the shutdown poll with it
    delete m_paymentServer;
    m_paymentServer = nullptr;
    m_optionsModel.reset();
    m_platformTheme.reset();
    m_shutdownWindow.reset();
}

void CorvynApplication::applyParameterInteraction()
{
    m_steps.configureLogging();
    m_steps.initParameterInteraction();
}

void CorvynApplication::setUpPaymentServer() { m_paymentServer = new PaymentServer(this, true); }

void CorvynApplication::setUpOptionsModel(bool resetSettings)
{
    m_optionsModel = std::make_unique<OptionsModel>(nullptr, resetSettings);
}

void CorvynApplication::setUpSplash(const NetworkTheme* networkTheme)
{
    // No member keeps the splash screen; after this it is reached only through the two signals
    // connected here.
    auto* splash = new SplashScreen(Qt::WindowFlags(), networkTheme);
    splash->show();
    connect(this, &CorvynApplication::splashFinished, splash, &SplashScreen::slotFinish);
    connect(this, &CorvynApplication::requestedShutdown, splash, &QWidget::close);
}

void CorvynApplication::setUpMainWindow(const NetworkTheme* networkTheme)
{
    m_window = std::make_unique<CorvynGUI>(m_platformTheme.get(), networkTheme, nullptr);
    // As a child of the window the timer is freed with it, so m_pollShutdownTimer must not be used
    // once the window is gone.
    m_pollShutdownTimer = new QTimer(m_window.get());
    connect(m_pollShutdownTimer, SIGNAL(timeout()), m_window.get(), SLOT(detectShutdown()));
}

bool CorvynApplication::runBasicStartupSteps()
{
    // The first step that returns false ends the chain: after a failed sanity check, for example,
    // the data directory lock is not attempted.
    return m_steps.setupProcessBasics() && m_steps.applyParameterRules() && m_steps.runStartupSanityChecks() &&
           m_steps.acquireDataDirLock();
}

void CorvynApplication::ensureCoreThread()
{
    // Both requests come through here, so a shutdown works even when initialization was never
    // requested, and a second call makes no second thread.
    if (m_coreThread) return;
    m_coreThread = new QThread(this);
    // Created without a parent, because Qt cannot move an object that has one to another thread.
    auto* core = new CorvynCore(m_steps);
    core->moveToThread(m_coreThread);

    // The connections must exist before a request is emitted, since a signal without a receiver is
    // lost. The core now lives on the other thread, so these calls are queued: a shutdown
    // requested during initialize() runs after that has returned.
    connect(core, &CorvynCore::initializeResult, this, &CorvynApplication::initializeResult);
    connect(core, &CorvynCore::shutdownResult, this, &CorvynApplication::shutdownResult);
    connect(core, &CorvynCore::runawayException, this, &CorvynApplication::handleRunawayException);
    connect(this, &CorvynApplication::requestedInitialize, core, &CorvynCore::initialize);
    connect(this, &CorvynApplication::requestedShutdown, core, &CorvynCore::shutdown);
    connect(this, &CorvynApplication::stopThread, core, &QObject::deleteLater);
    connect(this, &CorvynApplication::stopThread, m_coreThread, &QThread::quit);
    // Should the thread's loop end before the queued deletion ran, the
    // worker still goes, on its own thread, as the thread finishes.
    connect(m_coreThread, &QThread::finished, core, &QObject::deleteLater);

    m_coreThread->start();
}

void CorvynApplication::requestInitialize()
{
    qDebug() << __func__ << ": Requesting initialize";
    ensureCoreThread();
    Q_EMIT requestedInitialize();
}

void CorvynApplication::requestShutdown()
{
    // First, so that the user sees at once that the program is stopping.
    m_shutdownWindow = ShutdownWindow::showFor(m_window.get());

    qDebug() << __func__ << ": Requesting shutdown";
    ensureCoreThread();
    // Before the console is detached: that waits for its running command,
    // and commands that wait (waitfornewblock and the like) end on this flag.
    RequestShutdown();
    if (m_window) {
        m_window->hide();
        m_window->attachClientModel(nullptr);
    }
    if (m_pollShutdownTimer) m_pollShutdownTimer->stop();
    // The window lets go of its wallets before the wallet model is destroyed, and of the client
    // model (above) before that is reset, so no view is left with a freed model.
    if (m_window) m_window->detachAllWallets();
    if (m_walletModel) {
        // The model was made by the make hook, so it is given back to the matching destroy hook
        // rather than deleted here.
        WalletModelHooksSlot().destroy(m_walletModel);
        m_walletModel = nullptr;
    }
    m_clientModel.reset();

    // Emitted last: the core may start stopping the node as soon as this is queued, and by then
    // the GUI's models are gone.
    Q_EMIT requestedShutdown();
}

WId CorvynApplication::mainWindowHandle() const { return m_window ? m_window->winId() : 0; }

void CorvynApplication::initializeResult(bool success)
{
    qDebug() << __func__ << ": Initialization result: " << success;
    if (success) {
        m_exitCode = 0;
        qWarning() << "Platform customization:" << m_platformTheme->name();
        if (m_paymentServer) {
            PaymentServer::LoadRootCAs();
            m_paymentServer->attachOptionsModel(m_optionsModel.get());
        }
        m_clientModel = std::make_unique<ClientModel>(m_optionsModel.get());
        // The window gets its client model before the wallet is attached, and is shown only after
        // both. The splash screen is told to finish once the window is up.
        m_window->attachClientModel(m_clientModel.get());
        attachFirstWallet();
        if (g_argStore.GetFlagArg("-min", false))
            m_window->showMinimized();
        else
            m_window->show();
        Q_EMIT splashFinished(m_window.get());
        if (m_paymentServer) connectPaymentServer();
        // Polls for a shutdown request every 200 milliseconds, and only after a successful start.
        m_pollShutdownTimer->start(200);
    } else {
        m_exitCode = 1;
        Q_EMIT splashFinished(m_window.get());
        quit();
    }
}

void CorvynApplication::setWalletModelHooks(WalletModelHooks hooks) { WalletModelHooksSlot() = std::move(hooks); }

void CorvynApplication::attachFirstWallet()
{
    // Only the first loaded wallet is shown; the others serve RPC.
    const WalletModelHooks& hooks = WalletModelHooksSlot();
    // Both hooks are required: a model that could be made but not destroyed would have no way out
    // in requestShutdown().
    if (!hooks.make || !hooks.destroy || !m_window || !m_window->walletFrame()) return;
    // Start-up has filled the list by now; only shutdown changes it again.
    if (g_loadedWallets.empty()) return;
    m_walletModel = hooks.make(m_platformTheme.get(), g_loadedWallets.front(), m_optionsModel.get());
    if (!m_walletModel) return;
    m_window->attachWallet(CorvynGUI::defaultWalletName, m_walletModel);
    m_window->selectWallet(CorvynGUI::defaultWalletName);
    if (m_paymentServer && hooks.connectPayments) hooks.connectPayments(m_walletModel, m_paymentServer);
}

void CorvynApplication::connectPaymentServer()
{
    // Recipients go to the send page, texts dropped on the window or opened
    // in its dialog to the server, the server's messages to the window.
    CorvynGUI* window = m_window.get();
    connect(m_paymentServer, &PaymentServer::receivedPaymentRequest, window, &CorvynGUI::handlePaymentRequest);
    connect(window, &CorvynGUI::receivedURI, m_paymentServer, &PaymentServer::handleURIOrFile);
    connect(m_paymentServer, &PaymentServer::message, window,
            [window](const QString& title, const QString& text, unsigned int style) {
                window->message(title, text, style);
            });
    // The server is told that the GUI is ready only after its signals are connected. As it is also
    // the timer's context object, the call is dropped if the server is deleted within the 100
    // milliseconds.
    QTimer::singleShot(100, m_paymentServer, &PaymentServer::uiReady);
}

void CorvynApplication::shutdownResult()
{
    // A stop that kept what it could not write is no clean end: a service
    // manager or a backup script must learn it (a failed start keeps its 1).
    if (m_exitCode == 0 && m_steps.shutdownLeftDataUnwritten && m_steps.shutdownLeftDataUnwritten())
        m_exitCode = EXIT_STOP_LEFT_UNWRITTEN;
    quit();
}

void CorvynApplication::handleRunawayException(const QString& message)
{
    QMessageBox::critical(nullptr, QStringLiteral("Runaway exception"),
                          QCoreApplication::translate(
                              "CorvynGUI", "A fatal error occurred. Yeltcoin can no longer continue safely and will quit.") +
                              QStringLiteral("\n\n") + message);
    // At once: node threads may still be running, so no static destructor
    // may run under them.
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}
