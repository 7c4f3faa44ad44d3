// Orderly shutdown when the session or the computer ends.
//
// On this platform the end of a session reaches the program as a signal
// (SIGTERM from the session or service manager, SIGHUP from a closed
// terminal), and a power-off or reboot is announced by the login manager
// over the system bus, which also keeps the reason why the program holds the
// power-off up. Both set the node's shutdown flag; the main window's 200 ms
// poll then starts the orderly shutdown. From then on a modal window (a
// start-up error, the data-directory chooser, a question of the node) is
// closed as cancelled within MODAL_WATCH_INTERVAL_MS, so that the program
// ends with the code that window leads to instead of waiting for a person.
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
    static constexpr int MODAL_WATCH_INTERVAL_MS = 100;

    // Installs the stop-signal handlers (SIGTERM, SIGINT, SIGHUP set the
    // shutdown flag and nothing else) and starts the watch over modal
    // windows. Made as soon as the application object exists; lives until
    // the process ends.
    explicit WinShutdownMonitor(QObject* parent = nullptr);

    // Whether a stop signal or an announced power-off has come.
    static bool stoppedFromOutside();
    // Forgets it (tests).
    static void TEST_forgetStopFromOutside();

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
    void closeModalWindow();
};

#endif
