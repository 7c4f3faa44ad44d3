// What the driver does with the running program besides watching it, each
// switched on by an environment variable and started once the main window
// is shown (lines on standard output, newlines in texts as "\n"):
//
//   YELT_DRIVER_CONSOLE=<lines>     the newline-separated lines are typed
//                                   into the debug window's console one by
//                                   one, each once the previous one was
//                                   answered:
//                                     console request=<line>
//                                     console reply=<text of the answer>
//   YELT_DRIVER_STATE_MS=<ms>       every <ms> ms what the window shows:
//                                     state blocks=<..> connections=<..>
//                                     peers=<rows> peer=<first address>
//                                     tip=<blocks icon tool tip>
//                                     net=<connections icon tool tip>
//   YELT_DRIVER_FOCUS=main|debug    the main window or the debug window is
//                                   brought up and activated; each window
//                                   that then takes the keyboard focus:
//                                     focus <class>
//   YELT_DRIVER_MENUS=1             the texts of the menu bar and its menus'
//                                   entries, "|" between them:
//                                     menus <menu>|<menu>|...
//                                     menu <menu>: <entry>|<entry>|...
//   YELT_DRIVER_OPTIONS=reset       the options dialog is opened and its
//                                   reset button clicked (its question is
//                                   the watcher's, see YELT_DRIVER_PRESS)
//   YELT_DRIVER_HEARTBEAT_MS=<ms>   a timer of <ms> ms on the GUI thread;
//                                   how late each beat runs is kept, and
//                                   when the node's shutdown is requested:
//                                     latency beats=<n> p50=<ms> p99=<ms>
//                                     max=<ms>
#ifndef YELT_TESTS_QT_SHELL_DRIVER_SESSION_H
#define YELT_TESTS_QT_SHELL_DRIVER_SESSION_H

#include <functional>
#include <vector>

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

class CorvynGUI;
class QTextEdit;
class QTimer;

class DriverSession : public QObject
{
    Q_OBJECT

public:
    // print writes one line of output.
    DriverSession(CorvynGUI* window, std::function<void(const QString&)> print, QObject* parent);

private:
    void focusWindow(const QString& which);
    void printMenus();
    void resetOptions();
    void nextConsoleLine();
    void awaitReply();
    void printState();
    void beat();

    CorvynGUI* m_window;
    std::function<void(const QString&)> m_print;
    QStringList m_console;
    QTextEdit* m_output = nullptr;
    int m_tablesBefore = 0;
    int m_heartbeatMs = 0;
    QElapsedTimer m_sinceBeat;
    std::vector<qint64> m_lateness;
    bool m_latencyReported = false;
};

#endif
