// The driver's remote hands: with YELT_DRIVER_REMOTE=stdin the driver reads
// commands from standard input, one JSON object a line, and acts on the
// running program's widgets as a user does, through real mouse and key
// events (QTest) on the widgets themselves. Each command is answered by one
// line on standard output:
//   reply {"id": <id>, "ok": true, ...}       or
//   reply {"id": <id>, "ok": false, "error": "<why>"}
// Actions (click, type, key, menu, context, tab) are posted to the event
// loop and answered at once; an action that opens a modal window leaves its
// loop running, so the next commands reach that window. Queries answer what
// the widgets show at that moment; the caller waits for a condition by
// asking again.
//
// A widget is named by "target": {"window": <class, object name or title of
// its top-level window>, "name": <object name>, "text": <visible text, with
// the mnemonic '&' removed>, "class": <class it inherits>, "index": <n-th of
// several matches>}; only visible widgets count, and a target that matches
// none or (without "index") several is refused.
//
// Commands ("do"):
//   find      target -> found, count, and of the first: class, enabled
//   read      target -> text (of a field, or a tab widget's current tab),
//             tip (tool tip), enabled, checked, title (of its window), class
//   click     target [button "left"|"right"] [double true]: a click in the
//             widget's centre; refused for a disabled widget, and (as the
//             row, tab and context clicks) for one that another widget
//             covers there
//   type      target text [replace true]: the text typed into the widget
//             (or its input child); replace selects all and deletes first
//   key       [target] keys ("Ctrl+Q", "Return", "Space"): one key press to
//             the widget, or to the active window
//   close     target: the close a window manager's close button asks of
//             the target's window; refused while a modal window blocks it
//   menu      path [<menu bar title>, <entry>]: clicks both in turn
//   popup     text: clicks the entry of the open pop-up menu
//   context   target [row, column]: the context-menu request of a right
//             click on the widget (an item view: on that cell)
//   row       target (an item view) row [column] [double true]: a click on
//             the cell
//   tab       target (a tab widget) text: a click on the tab
//   rows      target (an item view) -> columns (header titles), rows
//             (display texts), tips (tool tips), of every top-level row
//   modal     -> the active modal window: class, title, text (a message
//             box), buttons [{text, enabled}]; none when there is none
//   windows   -> the visible top-level windows: [{class, name, title}]
//   clipboard -> text
//   grab      target path: the widget's picture (a label's pixmap) as PNG
//   lines     target (a label) -> lines [{text, width}] as the label shows
//             them (a message label's own, a QLabel's as Qt breaks its plain
//             text), each line's width measured here in the label's font
//             without its trailing spaces; width (of the label's text area),
//             right (that area's right edge in its window), window (the
//             window's width)
#ifndef YELT_TESTS_QT_SHELL_DRIVER_REMOTE_H
#define YELT_TESTS_QT_SHELL_DRIVER_REMOTE_H

#include <functional>

#include <QByteArray>
#include <QJsonObject>
#include <QObject>

class QSocketNotifier;

class DriverRemote : public QObject
{
    Q_OBJECT

public:
    // print writes one line of output.
    DriverRemote(int fd, std::function<void(const QString&)> print, QObject* parent);

private:
    void readInput();
    void run(const QByteArray& line);
    QJsonObject execute(const QJsonObject& command);

    int m_fd;
    QSocketNotifier* m_notifier;
    QByteArray m_pending;
    std::function<void(const QString&)> m_print;
};

#endif
