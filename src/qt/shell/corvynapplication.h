// The Qt application object of the desktop program, and the worker that
// runs the node's start-up and shutdown on a thread of its own.
//
// Threads: CorvynApplication and every widget live on the GUI thread;
// CorvynCore lives on the core thread. The two talk only through queued
// signals, so the GUI's event loop keeps running while the node starts or
// stops.
#ifndef YELT_QT_SHELL_CORVYNAPPLICATION_H
#define YELT_QT_SHELL_CORVYNAPPLICATION_H

#include <exception>
#include <functional>
#include <memory>

#include <QApplication>
#include <QString>
#include <QWidget>

class CWallet;
class ClientModel;
class CorvynGUI;
class NetworkTheme;
class OptionsModel;
class PaymentServer;
class PlatformTheme;
class QThread;
class QTimer;
class WalletModel;

// The node's steps that the application drives, in the order it runs them.
// The program runs the node's own (NodeSteps::Node); tests run stand-ins
// to see the order, the threads and the failure paths.
struct NodeSteps {
    // Basic set-up on the GUI thread; the first that fails stops it.
    std::function<bool()> setupProcessBasics;
    std::function<bool()> applyParameterRules;
    std::function<bool()> runStartupSanityChecks;
    std::function<bool()> acquireDataDirLock;
    // Before the options model exists, on the GUI thread.
    std::function<void()> configureLogging;
    std::function<void()> initParameterInteraction;
    // On the core thread: the start-up sequence, then interrupt and shutdown.
    std::function<bool()> runNodeStartup;
    std::function<void()> interruptNode;
    std::function<void()> shutdown;
    // Once shutdown has returned: it left data unwritten (empty: never).
    std::function<bool()> shutdownLeftDataUnwritten;

    static NodeSteps Node();
};

class CorvynCore : public QObject
{
    Q_OBJECT

public:
    explicit CorvynCore(NodeSteps steps);

Q_SIGNALS:
    void initializeResult(bool success);
    void shutdownResult();
    void runawayException(const QString& message);

public Q_SLOTS:
    // Runs the start-up sequence and reports its result. An exception
    // becomes runawayException (with the GUI's warning text) instead.
    void initialize();
    // Interrupts and shuts the node down, then reports shutdownResult. An
    // exception becomes runawayException instead.
    void shutdown();

private:
    void reportRunawayException(const std::exception* e);

    NodeSteps m_steps;
};

class CorvynApplication : public QApplication
{
    Q_OBJECT

public:
    // How the application makes and frees the model of a loaded wallet: the
    // wallet pages are a library of their own, so the executable installs
    // these. Without them the program shows no wallet.
    struct WalletModelHooks {
        std::function<WalletModel*(const PlatformTheme*, CWallet*, OptionsModel*)> make;
        std::function<void(WalletModel*)> destroy;
        // Connects the model's coinsSent to the payment server's fetchPaymentACK.
        std::function<void(WalletModel*, PaymentServer*)> connectPayments;
    };
    static void setWalletModelHooks(WalletModelHooks hooks);

    // Closing the last window does not quit. Picks the platform theme of
    // "-uiplatform" (default "windows"), or "other" for an unknown name.
    CorvynApplication(int& argc, char** argv, NodeSteps steps = NodeSteps::Node());
    // Stops and joins the core thread (when it was started), then deletes
    // the main window, the payment server, the options model, the theme and
    // the shutdown window.
    ~CorvynApplication() override;

    // The set-up operations, in the order the program entry calls them.
    void applyParameterInteraction();
    // The payment server (a child of this object) with its local server, so
    // that later instances hand their URIs to this one.
    void setUpPaymentServer();
    void setUpOptionsModel(bool resetSettings);
    // Shows the splash screen, which finishes on splashFinished and answers
    // requestedShutdown by requesting the node's shutdown. The splash owns
    // itself. networkTheme is not owned and outlives the splash.
    void setUpSplash(const NetworkTheme* networkTheme);
    // The main window (not shown yet) and its stopped shutdown poll.
    void setUpMainWindow(const NetworkTheme* networkTheme);
    // The basic set-up steps on this thread; false at the first failure
    // (which has shown its own error).
    [[nodiscard]] bool runBasicStartupSteps();
    // Starts the core thread when needed and asks it to start the node.
    void requestInitialize();
    // Shows the shutdown window, hides and detaches the main window, drops
    // the models, sets the shutdown flag and asks the core thread to shut
    // the node down; shutdownResult then quits the (second) event loop.
    void requestShutdown();

    // 0 after a successful initialisation, 1 after a failed one; 2
    // (EXIT_STOP_LEFT_UNWRITTEN) once the shutdown of a node that started
    // left data unwritten.
    int exitCode() const { return m_exitCode; }
    // The main window's native handle, 0 without a main window.
    WId mainWindowHandle() const;

    const PlatformTheme& platformTheme() const { return *m_platformTheme; }
    CorvynGUI* mainWindow() const { return m_window.get(); }
    ClientModel* clientModel() const { return m_clientModel.get(); }
    PaymentServer* paymentServer() const { return m_paymentServer; }
    QWidget* shutdownWindow() const { return m_shutdownWindow.get(); }

Q_SIGNALS:
    void requestedInitialize();
    void requestedShutdown();
    void stopThread();
    void splashFinished(QWidget* window);

public Q_SLOTS:
    void initializeResult(bool success);
    void shutdownResult();
    // Shows "Runaway exception" with message and ends the process at once
    // with exit code 1. Never returns.
    void handleRunawayException(const QString& message);

private:
    void ensureCoreThread();
    void connectPaymentServer();
    // Shows the first loaded wallet in the main window.
    void attachFirstWallet();

    NodeSteps m_steps;
    QThread* m_coreThread = nullptr;
    std::unique_ptr<OptionsModel> m_optionsModel;
    std::unique_ptr<ClientModel> m_clientModel;
    WalletModel* m_walletModel = nullptr; // owned; freed through the hooks
    std::unique_ptr<CorvynGUI> m_window;
    QTimer* m_pollShutdownTimer = nullptr; // child of the main window
    PaymentServer* m_paymentServer = nullptr; // child, deleted after the main window
    int m_exitCode = 0;
    std::unique_ptr<PlatformTheme> m_platformTheme;
    std::unique_ptr<QWidget> m_shutdownWindow;
};

#endif
