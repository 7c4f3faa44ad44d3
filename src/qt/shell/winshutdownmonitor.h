// Orderly shutdown when the session or the computer ends.
//
// On this platform the end of a session reaches the program as a signal
// (SIGTERM from the session or service manager, SIGHUP from a closed
// terminal), and a power-off or reboot is announced by the login manager
// over the system bus, which also keeps the reason why the program holds the
// power-off up. Both only set the node's shutdown flag; the main window's
// 200 ms poll then starts the orderly shutdown.
//
// GUI thread only, except the signal handlers.
#ifndef YELT_QT_SHELL_WINSHUTDOWNMONITOR_H
#define YELT_QT_SHELL_WINSHUTDOWNMONITOR_H

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QWidget>

class WinShutdownMonitor : public QObject
{
    Q_OBJECT

public:
    // Installs the stop-signal handlers (SIGTERM, SIGINT, SIGHUP set the
    // shutdown flag and nothing else). Lives until the process ends.
    explicit WinShutdownMonitor(QObject* parent = nullptr);

    // Asks the login manager to delay a power-off or reboot until the
    // program has exited, with reason shown as the why; when it announces
    // one, the node's shutdown is requested. Without a login manager on the
    // bus the program runs on and only a warning is logged. window is the
    // main window's handle (the login manager does not take one). The hold
    // lasts until the process ends; a second call adds another.
    static void registerShutdownBlockReason(const QString& reason, WId window,
                                            QDBusConnection bus = QDBusConnection::systemBus());

private Q_SLOTS:
    void prepareForShutdown(bool starting);
};

#endif
