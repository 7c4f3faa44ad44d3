#include <qt/shell/winshutdownmonitor.h>

#include <compat/signals.h>
#include <validation/shutdown.h>

#include <atomic>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDebug>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

const char* const LOGIN_SERVICE = "org.freedesktop.login1";
const char* const LOGIN_PATH = "/org/freedesktop/login1";
const char* const LOGIN_INTERFACE = "org.freedesktop.login1.Manager";

// Set by a stop signal or an announced power-off, never cleared: from then
// on no window may wait for a person.
std::atomic<bool> g_stopFromOutside{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler stores it");

// Runs inside the signal handler: lock-free stores only.
void StopFromOutside()
{
    g_stopFromOutside.store(true);
    RequestShutdown();
}

// The held inhibitor descriptors: the login manager waits while one is open.
std::vector<QDBusUnixFileDescriptor>& HeldInhibitors()
{
    static std::vector<QDBusUnixFileDescriptor> held;
    return held;
}

} // namespace

WinShutdownMonitor::WinShutdownMonitor(QObject* parent) : QObject(parent)
{
    if (!compat::InstallStopSignalHandlers(&StopFromOutside))
        qWarning() << "WinShutdownMonitor: could not install the stop-signal handlers";
    // A box runs an event loop of its own, which nothing else ends: before
    // the main window polls, and under a node thread that waits for the
    // answer, the box would hold the program for as long as nobody is there.
    auto* watch = new QTimer(this);
    connect(watch, &QTimer::timeout, this, &WinShutdownMonitor::closeModalWindow);
    watch->start(MODAL_WATCH_INTERVAL_MS);
}

bool WinShutdownMonitor::stoppedFromOutside() { return g_stopFromOutside.load(); }

void WinShutdownMonitor::TEST_forgetStopFromOutside() { g_stopFromOutside.store(false); }

void WinShutdownMonitor::closeModalWindow()
{
    if (!g_stopFromOutside.load()) return;
    // The top one; one below it goes at the next tick, once its caller has
    // its answer.
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

void WinShutdownMonitor::registerShutdownBlockReason(const QString& reason, WId window, QDBusConnection bus)
{
    Q_UNUSED(window);
    if (!bus.isConnected() || !bus.interface() ||
        !bus.interface()->isServiceRegistered(QString::fromLatin1(LOGIN_SERVICE)).value()) {
        qWarning() << "registerShutdownBlockReason: no login manager on the system bus";
        return;
    }

    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(LOGIN_SERVICE), QString::fromLatin1(LOGIN_PATH),
                                                       QString::fromLatin1(LOGIN_INTERFACE), QStringLiteral("Inhibit"));
    call << QStringLiteral("shutdown") << QStringLiteral("Yeltcoin Core") << reason << QStringLiteral("delay");
    const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call);
    if (!reply.isValid() || !reply.value().isValid()) {
        qWarning() << "registerShutdownBlockReason: Failed to register: " + reason;
        return;
    }
    HeldInhibitors().push_back(reply.value());

    // One receiver per application object, which owns it.
    static QPointer<WinShutdownMonitor> receiver;
    if (!receiver) receiver = new WinShutdownMonitor(QCoreApplication::instance());
    bus.connect(QString::fromLatin1(LOGIN_SERVICE), QString::fromLatin1(LOGIN_PATH), QString::fromLatin1(LOGIN_INTERFACE),
                QStringLiteral("PrepareForShutdown"), receiver, SLOT(prepareForShutdown(bool)));
    qWarning() << "registerShutdownBlockReason: Successfully registered: " + reason;
}

void WinShutdownMonitor::prepareForShutdown(bool starting)
{
    if (starting) StopFromOutside();
}
