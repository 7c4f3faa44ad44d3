#include <qt/shell/winshutdownmonitor.h>

#include <compat/signals.h>
#include <validation/shutdown.h>

#include <vector>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDebug>
#include <QPointer>

namespace {

const char* const LOGIN_SERVICE = "org.freedesktop.login1";
const char* const LOGIN_PATH = "/org/freedesktop/login1";
const char* const LOGIN_INTERFACE = "org.freedesktop.login1.Manager";

// The held inhibitor descriptors: the login manager waits while one is open.
std::vector<QDBusUnixFileDescriptor>& HeldInhibitors()
{
    static std::vector<QDBusUnixFileDescriptor> held;
    return held;
}

} // namespace

WinShutdownMonitor::WinShutdownMonitor(QObject* parent) : QObject(parent)
{
    if (!compat::InstallStopSignalHandlers(&RequestShutdown))
        qWarning() << "WinShutdownMonitor: could not install the stop-signal handlers";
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
    if (starting) RequestShutdown();
}
