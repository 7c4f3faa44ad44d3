#include <qt/shell/corvyngui.h>

#include <qt/clientmodel.h>
#include <qt/platformtheme.h>
#include <qt/shell/networktheme.h>

#include <util/ui_interface.h>
#include <validation/shutdown.h>

#include <future>
#include <mutex>

#include <boost/signals2/connection.hpp>

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QThread>

const char* const CorvynGUI::defaultUiPlatform = "windows";

// What the hub's callbacks share with the window. The callbacks run on the
// thread that raises the signal; window is cleared (under mutex) before the
// window goes, so a callback never reaches a deleted window.
struct CoreMessageBridge {
    std::mutex mutex;
    CorvynGUI* window = nullptr;
    QThread* guiThread = nullptr;
    boost::signals2::scoped_connection messageBox;
    boost::signals2::scoped_connection question;
};

namespace {

// Hands a node message to the window's message slot: a modal one waits for
// the user's answer (true only for OK), any other returns false at once.
bool RelayCoreMessage(const std::shared_ptr<CoreMessageBridge>& bridge, const std::string& message,
                      const std::string& caption, unsigned int style)
{
    const bool modal = style & MSGSTYLE_MODAL;
    style &= ~MSGSTYLE_RESERVED; // no meaning in the GUI
    const QString text = QString::fromStdString(message);
    const QString title = QString::fromStdString(caption);

    if (modal && QThread::currentThread() == bridge->guiThread) {
        // Already on the GUI thread, which is also the only one that
        // destroys the window: call it directly.
        CorvynGUI* window;
        {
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
    std::future<bool> result = answer->get_future();
    {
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
    if (!modal) return false;
    try {
        return result.get();
    } catch (const std::future_error&) {
        return false;
    }
}

} // namespace

CorvynGUI::CorvynGUI(const PlatformTheme* platformTheme, const NetworkTheme* networkTheme, QWidget* parent)
    : QMainWindow(parent), m_platformTheme(platformTheme)
{
    // The last geometry of this network's settings, else centred on the
    // primary screen. Until the pages exist the window has no content to
    // size it, so it starts at the pages' usual size.
    resize(850, 550);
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
    connectCoreMessages();
}

CorvynGUI::~CorvynGUI()
{
    disconnectCoreMessages();
    QSettings().setValue(QStringLiteral("MainWindowGeometry"), saveGeometry());
}

void CorvynGUI::attachClientModel(ClientModel* model) { m_clientModel = model; }

void CorvynGUI::message(const QString& title, const QString& message, unsigned int style, bool* ret)
{
    const QString base = tr("Yeltcoin");
    QString kind;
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
    if (style & MSGSTYLE_ICON_ERROR)
        icon = QMessageBox::Critical;
    else if (style & MSGSTYLE_ICON_WARNING)
        icon = QMessageBox::Warning;

    if (!(style & MSGSTYLE_MODAL)) return; // notifications come with the tray

    auto buttons = QMessageBox::StandardButtons(style & MSGSTYLE_BUTTON_MASK);
    if (buttons == QMessageBox::NoButton) buttons = QMessageBox::Ok;
    QMessageBox box(icon, boxTitle, message, buttons, this);
    box.setTextFormat(Qt::PlainText);
    const int pressed = box.exec();
    if (ret) *ret = pressed == QMessageBox::Ok;
}

void CorvynGUI::detectShutdown()
{
    if (IsShutdownRequested()) qApp->quit();
}

void CorvynGUI::connectCoreMessages()
{
    m_bridge = std::make_shared<CoreMessageBridge>();
    m_bridge->window = this;
    m_bridge->guiThread = thread();
    // The callbacks hold the bridge by a weak pointer's lock, so a callback
    // already running keeps it alive until it returns.
    std::weak_ptr<CoreMessageBridge> weak = m_bridge;
    m_bridge->messageBox = g_uiSignals.MessageBox.connect(
        [weak](const std::string& message, const std::string& caption, uint32_t style) {
            const auto bridge = weak.lock();
            return bridge ? RelayCoreMessage(bridge, message, caption, style) : false;
        });
    m_bridge->question = g_uiSignals.Question.connect(
        [weak](const std::string& question, const std::string&, const std::string& caption, uint32_t style) {
            const auto bridge = weak.lock();
            return bridge ? RelayCoreMessage(bridge, question, caption, style) : false;
        });
}

void CorvynGUI::disconnectCoreMessages()
{
    if (!m_bridge) return;
    {
        std::lock_guard<std::mutex> lock(m_bridge->mutex);
        m_bridge->window = nullptr;
    }
    m_bridge->messageBox.disconnect();
    m_bridge->question.disconnect();
    m_bridge.reset();
}
