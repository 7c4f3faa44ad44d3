/*
 * Drives the main window as environment variables ask, each read once in the constructor, and
 * reports through the print function it was given. Focus, options reset and console input start
 * from zero-delay timers, so they wait for the event loop; the menus are printed at once. Console
 * lines form a chain: nextConsoleLine submits one, awaitReply polls until its answer is there and
 * then calls nextConsoleLine again. State lines and heartbeats run on their own repeating timers
 * in the same event loop.
 */
#include "driver/session.h"

#include <qt/clientmodel.h>
#include <qt/optionsdialog.h>
#include <qt/peertablemodel.h>
#include <qt/shell/corvynapplication.h>
#include <qt/shell/corvyngui.h>
#include <qt/shell/rpcconsole.h>

#include <validation/shutdown.h>

#include <algorithm>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>
#include <QWindow>

namespace {

// Keeps a report on one line of output: a real newline becomes a backslash and an n. The text is
// taken by value, so the caller's string stays as it was.
QString OneLine(QString text) { return text.replace(QLatin1Char('\n'), QStringLiteral("\\n")); }

// Every console row is one table of the output document.
QList<QTextTable*> Rows(QTextEdit* output)
{
    QList<QTextTable*> rows;
    // Only direct children of the root frame count, so a table nested inside a row would not shift
    // the indexes awaitReply relies on.
    for (QTextFrame* frame : output->document()->rootFrame()->childFrames())
        if (auto* table = qobject_cast<QTextTable*>(frame)) rows << table;
    return rows;
}

QString MessageOf(QTextTable* row)
{
    // The message stands in the last column: with three columns this reads cell (0, 2).
    const QTextTableCell cell = row->cellAt(0, row->columns() - 1);
    QTextCursor cursor = cell.firstCursorPosition();
    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    // selectedText() separates paragraphs and lines with Unicode separators instead of newlines;
    // they are turned back so that OneLine can escape them.
    return cursor.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')).replace(QChar::LineSeparator,
                                                                                                QLatin1Char('\n'));
}

} // namespace

DriverSession::DriverSession(CorvynGUI* window, std::function<void(const QString&)> print, QObject* parent)
    : QObject(parent), m_window(window), m_print(std::move(print))
{
    RPCConsole* console = window->rpcConsole();
    m_output = console->findChild<QTextEdit*>(QStringLiteral("messagesWidget"));

    const QString lines = qEnvironmentVariable("YELT_DRIVER_CONSOLE");
    if (!lines.isEmpty()) {
        // Blank lines are dropped, so "a", an empty line and "b" make two requests, not three.
        m_console = lines.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QTimer::singleShot(0, this, &DriverSession::nextConsoleLine);
    }
    // An unset or non-numeric variable reads as 0, which leaves the timer off, as a negative value
    // does.
    const int stateMs = qEnvironmentVariableIntValue("YELT_DRIVER_STATE_MS");
    if (stateMs > 0) {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &DriverSession::printState);
        timer->start(stateMs);
    }
    const QString focus = qEnvironmentVariable("YELT_DRIVER_FOCUS");
    // The text is captured by value because the local is gone when the timer fires.
    if (!focus.isEmpty()) QTimer::singleShot(0, this, [this, focus] { focusWindow(focus); });
    if (qEnvironmentVariable("YELT_DRIVER_MENUS") == QLatin1String("1")) printMenus();
    if (qEnvironmentVariable("YELT_DRIVER_OPTIONS") == QLatin1String("reset"))
        QTimer::singleShot(0, this, &DriverSession::resetOptions);
    m_heartbeatMs = qEnvironmentVariableIntValue("YELT_DRIVER_HEARTBEAT_MS");
    if (m_heartbeatMs > 0) {
        // The peers tab, whose table refreshes four times a second.
        console->setTabFocus(RPCConsole::TabPeers);
        auto* timer = new QTimer(this);
        // A coarse timer may be shifted by some percent of its interval, which would show up as
        // lateness of the GUI thread.
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, &DriverSession::beat);
        m_sinceBeat.start();
        timer->start(m_heartbeatMs);
    }
}

void DriverSession::focusWindow(const QString& which)
{
    // Connected before the window is activated below, so that this activation is reported too.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
        // The signal carries null when no window of the program has the focus any more.
        if (!window) return;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->windowHandle() == window)
                m_print(QStringLiteral("focus %1").arg(QString::fromLatin1(widget->metaObject()->className())));
    });
    QWidget* target = m_window;
    if (which == QLatin1String("debug")) {
        // As the menu entry opens it.
        QMetaObject::invokeMethod(m_window, "showDebugWindow");
        // The console may be embedded in the main window; window() then gives the main window,
        // otherwise the console's own top level.
        target = m_window->rpcConsole()->window();
    }
    target->show();
    target->raise();
    target->activateWindow();
}

void DriverSession::printMenus()
{
    QStringList titles;
    for (QAction* entry : m_window->menuBar()->actions()) {
        QMenu* menu = entry->menu();
        if (!menu) continue;
        titles << menu->title();
        QStringList entries;
        // A submenu appears by its own title only; its entries are not followed.
        for (QAction* action : menu->actions())
            if (!action->isSeparator()) entries << action->text();
        m_print(QStringLiteral("menu %1: %2").arg(menu->title(), entries.join(QLatin1Char('|'))));
    }
    m_print(QStringLiteral("menus %1").arg(titles.join(QLatin1Char('|'))));
}

void DriverSession::resetOptions()
{
    auto* app = qobject_cast<CorvynApplication*>(qApp);
    if (!app || !app->clientModel()) return;
    // Not modal, so that the watcher leaves it to this session.
    auto* dialog = new OptionsDialog(m_window, true);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->attachModel(app->clientModel()->optionsModel());
    dialog->show();
    // Printed before the click, because click() runs the button's handlers before it returns and a
    // modal question there would hold this function up.
    m_print(QStringLiteral("options reset"));
    dialog->findChild<QPushButton*>(QStringLiteral("resetButton"))->click();
}

void DriverSession::nextConsoleLine()
{
    if (m_console.isEmpty()) return;
    const QString line = m_console.takeFirst();
    RPCConsole* console = m_window->rpcConsole();
    console->setTabFocus(RPCConsole::TabConsole);
    // Counted before the line is submitted, so that awaitReply can tell new rows from old ones.
    m_tablesBefore = Rows(m_output).size();
    m_print(QStringLiteral("console request=%1").arg(OneLine(line)));
    auto* edit = console->findChild<QLineEdit*>(QStringLiteral("lineEdit"));
    edit->setText(line);
    // Emits the field's signal by name, which runs whatever is connected to it without a key
    // event.
    QMetaObject::invokeMethod(edit, "returnPressed");
    awaitReply();
}

void DriverSession::awaitReply()
{
    // The echo is one row, the answer the next.
    const QList<QTextTable*> rows = Rows(m_output);
    // With 3 tables before the request, this waits for 5: index 3 is the echo and index 4 the
    // answer.
    if (rows.size() < m_tablesBefore + 2) {
        // Polling through a timer returns to the event loop, which has to run for the answer to be
        // shown.
        QTimer::singleShot(50, this, &DriverSession::awaitReply);
        return;
    }
    m_print(QStringLiteral("console reply=%1").arg(OneLine(MessageOf(rows.at(m_tablesBefore + 1)))));
    nextConsoleLine();
}

void DriverSession::printState()
{
    RPCConsole* console = m_window->rpcConsole();
    const auto text = [&](QObject* parent, const char* name) {
        auto* label = parent->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? OneLine(label->text()) : QString();
    };
    const auto tip = [&](const char* name) {
        auto* label = m_window->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? OneLine(label->toolTip()) : QString();
    };
    const QAbstractItemModel* peers = console->findChild<QTableView*>(QStringLiteral("peerWidget"))->model();
    const int rows = peers ? peers->rowCount() : 0;
    // An empty table has no index to read, so the address stays empty.
    const QString first = rows ? peers->index(0, PeerTableModel::Address).data().toString() : QString();
    m_print(QStringLiteral("state blocks=%1 connections=%2 peers=%3 peer=%4 tip=%5 net=%6")
                .arg(text(console, "numberOfBlocks"), text(console, "numberOfConnections"))
                .arg(rows)
                .arg(first, tip("labelBlocksIcon"), tip("connectionsControl")));
}

void DriverSession::beat()
{
    if (m_latencyReported) return;
    // restart() returns the time since the last beat and begins the next measurement. At 50 ms, a
    // gap of 63 counts as 13 and one of 48 as 0.
    const qint64 late = std::max<qint64>(0, m_sinceBeat.restart() - m_heartbeatMs);
    if (!IsShutdownRequested()) {
        m_lateness.push_back(late);
        return;
    }
    // The beat that first sees the shutdown request reports and is not counted itself; later beats
    // return at the top.
    m_latencyReported = true;
    std::vector<qint64> sorted = m_lateness;
    std::sort(sorted.begin(), sorted.end());
    // The index is rounded down: of 10 samples, p50 takes index 4 (0.5 * 9 = 4.5) and p99 index 8
    // (8.91).
    const auto at = [&](double q) { return sorted.empty() ? 0 : sorted[size_t(q * double(sorted.size() - 1))]; };
    m_print(QStringLiteral("latency beats=%1 p50=%2 p99=%3 max=%4")
                .arg(sorted.size())
                .arg(at(0.5))
                .arg(at(0.99))
                .arg(sorted.empty() ? 0 : sorted.back()));
}
