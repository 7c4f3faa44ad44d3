/*
 * Drives the running GUI from JSON commands, one a line on a file descriptor, and prints one reply
 * for each line that is not blank. The notifier wakes readInput(), which cuts the bytes into
 * lines; run() parses a line, has execute() carry it out and turns a thrown Refused into an error
 * reply. Most commands name a target, which Find() resolves to exactly one visible widget. Input
 * commands check at once that they can act, then queue the mouse or key events on a zero timer, so
 * an "ok" means accepted, not finished: a test has to ask again to see the effect.
 */
#include "driver/remote.h"

#include <qt/messagetext.h>

#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSocketNotifier>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QTreeView>

namespace {

// A refusal: the command's error text.
struct Refused {
    // Sent back word for word as the reply's "error", so it should name what was asked for and
    // what stood in the way.
    QString why;
};

// "&Send" reads "Send"; "&&" stays one "&".
QString WithoutMnemonic(QString text)
{
    // The doubled ampersand is parked as a control character first, or the next line would remove
    // it with the mnemonic marks: "Save && &Quit" becomes "Save & Quit".
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// The text that a target's "text" is compared with. A label's text is returned raw, mnemonic marks
// and markup included; kinds not listed here give an empty string.
QString VisibleText(const QWidget* widget)
{
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return WithoutMnemonic(button->text());
    if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (auto* box = qobject_cast<const QGroupBox*>(widget)) return WithoutMnemonic(box->title());
    return {};
}

// What a field holds, as the user reads it.
QString ContentOf(QWidget* widget)
{
    // The order matters: the known kinds come before the search for a child spin box at the end,
    // so a tab widget answers with its current tab's title and not with a number from one of its
    // pages.
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
    if (auto* edit = qobject_cast<QTextEdit*>(widget)) return edit->toPlainText();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) return edit->toPlainText();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) return spin->text();
    if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->currentText();
    if (auto* tabs = qobject_cast<QTabWidget*>(widget)) return WithoutMnemonic(tabs->tabText(tabs->currentIndex()));
    if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLabel*>(widget) || qobject_cast<QGroupBox*>(widget))
        return VisibleText(widget);
    // A composite field (an amount with its unit): its number.
    if (auto* spin = widget->findChild<QAbstractSpinBox*>()) return spin->text();
    return {};
}

bool WindowMatches(const QWidget* window, const QString& spec)
{
    // An empty spec accepts each window. Otherwise the object name, the title or a class will do,
    // and a base class counts: "QDialog" also finds a QMessageBox.
    return spec.isEmpty() || window->objectName() == spec || window->windowTitle() == spec ||
           QLatin1String(window->metaObject()->className()) == spec || window->inherits(spec.toLatin1().constData());
}

// Collects the visible widgets that meet all the given criteria; a criterion left out does not
// restrict. The list goes window by window, each window ahead of its own children, and "index" in
// a target counts along it.
QList<QWidget*> Matches(const QJsonObject& target)
{
    const QString window = target.value(QLatin1String("window")).toString();
    const QString name = target.value(QLatin1String("name")).toString();
    const QString text = target.value(QLatin1String("text")).toString();
    const QByteArray kind = target.value(QLatin1String("class")).toString().toLatin1();
    // Presence is tested apart from the value, so that "text": "" asks for widgets without a
    // visible text instead of switching the criterion off.
    const bool hasText = target.contains(QLatin1String("text"));
    QList<QWidget*> found;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || !WindowMatches(top, window)) continue;
        // The window itself is a candidate too, so a target can name a dialog as well as something
        // inside it.
        QList<QWidget*> widgets{top};
        widgets += top->findChildren<QWidget*>();
        for (QWidget* widget : widgets) {
            // Another top-level window (a dialog parented here) is searched on its own.
            if (widget != top && widget->window() != top) continue;
            if (!widget->isVisible()) continue;
            if (!name.isEmpty() && widget->objectName() != name) continue;
            if (!kind.isEmpty() && !widget->inherits(kind.constData())) continue;
            if (hasText && VisibleText(widget) != text) continue;
            found << widget;
        }
    }
    return found;
}

QString Describe(const QJsonObject& target) { return QString::fromUtf8(QJsonDocument(target).toJson(QJsonDocument::Compact)); }

// Resolves a command's target to one widget or throws. Without an "index" an ambiguous target is
// refused rather than settled by taking the first match, so a test cannot act on the wrong widget
// unnoticed.
QWidget* Find(const QJsonObject& command)
{
    const QJsonObject target = command.value(QLatin1String("target")).toObject();
    const QList<QWidget*> found = Matches(target);
    if (target.contains(QLatin1String("index"))) {
        const int index = target.value(QLatin1String("index")).toInt();
        // With two matches the indexes 0 and 1 are good, and 2 or -1 is refused with the count in
        // the message.
        if (index < 0 || index >= found.size())
            throw Refused{QStringLiteral("%1 matches %2 widgets").arg(Describe(target)).arg(found.size())};
        return found.at(index);
    }
    if (found.isEmpty()) throw Refused{QStringLiteral("no visible widget %1").arg(Describe(target))};
    if (found.size() > 1) throw Refused{QStringLiteral("%1 matches %2 widgets").arg(Describe(target)).arg(found.size())};
    return found.first();
}

// isEnabled() is also false when a parent is disabled, so a field in a disabled group is refused
// as well.
void RefuseDisabled(const QWidget* widget)
{
    if (!widget->isEnabled())
        throw Refused{QStringLiteral("%1 \"%2\" is disabled").arg(QLatin1String(widget->metaObject()->className()),
                                                                 widget->objectName())};
}

// A user's click lands on whatever is on top at that point: a widget under
// another one (a page under the sync overlay) cannot be clicked.
void RefuseCovered(QWidget* widget, const QPoint& at)
{
    // The point is in the widget's own coordinates and is mapped to the window, because childAt()
    // has to search from the top to see siblings that lie above.
    QWidget* window = widget->window();
    if (widget == window) return;
    QWidget* hit = window->childAt(widget->mapTo(window, at));
    // A hit on a child of the widget is no cover: the middle of a spin box belongs to the line
    // edit inside it.
    if (hit && hit != widget && !widget->isAncestorOf(hit))
        throw Refused{QStringLiteral("\"%1\" is covered there by %2 \"%3\"")
                          .arg(widget->objectName(), QLatin1String(hit->metaObject()->className()), hit->objectName())};
}

// The user brings the window to the front before working in it.
void Activate(QWidget* widget)
{
    QWidget* window = widget->window();
    // While another window is modal the blocked one is left where it is; activating it would take
    // the focus from the dialog.
    if (QApplication::activeModalWidget() && QApplication::activeModalWidget() != window) return;
    if (!window->isActiveWindow()) QApplication::setActiveWindow(window);
}

// Where a click lands: check boxes and radio buttons take clicks only on
// their box and text.
QPoint ClickPoint(QWidget* widget)
{
    // initFrom() copies the widget's rectangle, state and direction, which the style needs to
    // place the click area. A check box stretched to 400 pixels has its middle at 200, perhaps far
    // right of a short text, where a click would do nothing.
    QStyleOptionButton option;
    option.initFrom(widget);
    if (qobject_cast<QCheckBox*>(widget))
        return widget->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, widget).center();
    if (qobject_cast<QRadioButton*>(widget))
        return widget->style()->subElementRect(QStyle::SE_RadioButtonClickRect, &option, widget).center();
    return widget->rect().center();
}

// The widget that takes the typing of a field.
QWidget* InputOf(QWidget* widget)
{
    // A spin box is returned whole, before the search for a line edit below, which would otherwise
    // find the editor inside it.
    if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QTextEdit*>(widget) ||
        qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget))
        return widget;
    // In a composite field the spin box wins over a line edit; an editable combo box gets to its
    // line edit by the next line.
    if (auto* spin = widget->findChild<QAbstractSpinBox*>()) return spin;
    if (auto* edit = widget->findChild<QLineEdit*>()) return edit;
    return widget->focusProxy() ? widget->focusProxy() : widget;
}

// Callers use the view and its model without a test of their own, so both are checked here and a
// miss is thrown.
QAbstractItemView* ViewOf(QWidget* widget)
{
    auto* view = qobject_cast<QAbstractItemView*>(widget);
    if (!view) throw Refused{QStringLiteral("\"%1\" is no item view").arg(widget->objectName())};
    if (!view->model()) throw Refused{QStringLiteral("\"%1\" has no model").arg(widget->objectName())};
    return view;
}

// Finds the cell that "row" and "column" name and scrolls it into view. Call it before
// visualRect(): the rectangle of a cell that is scrolled out lies outside the viewport, where no
// click could land.
QModelIndex CellOf(QAbstractItemView* view, const QJsonObject& command)
{
    // A missing row becomes -1, which gives an invalid index and so a refusal further down. A
    // missing or negative column picks one instead.
    const int row = command.value(QLatin1String("row")).toInt(-1);
    int column = command.value(QLatin1String("column")).toInt(-1);
    if (column < 0) {
        // The first column the user can see.
        column = 0;
        if (auto* table = qobject_cast<QTableView*>(view))
            while (column < view->model()->columnCount() && table->isColumnHidden(column)) ++column;
        if (auto* tree = qobject_cast<QTreeView*>(view))
            while (column < view->model()->columnCount() && tree->isColumnHidden(column)) ++column;
    }
    // With columns 0 and 1 hidden the search above stops at 2. If all are hidden it stops at the
    // column count, and the index made from that is invalid and refused.
    const QModelIndex index = view->model()->index(row, column, view->rootIndex());
    if (!index.isValid()) throw Refused{QStringLiteral("no cell (%1, %2)").arg(row).arg(column)};
    view->scrollTo(index);
    return index;
}

// Returns the first entry with this text as the user reads it, or null; the callers turn null into
// their own error text.
QAction* ActionNamed(const QList<QAction*>& actions, const QString& text)
{
    for (QAction* action : actions)
        if (!action->isSeparator() && WithoutMnemonic(action->text()) == text) return action;
    return nullptr;
}

// A double click as the window system delivers it: press, release, the
// double-click press, release.
void DoubleClick(QWidget* widget, Qt::MouseButton button, const QPoint& at)
{
    QTest::mousePress(widget, button, Qt::NoModifier, at);
    QTest::mouseRelease(widget, button, Qt::NoModifier, at);
    QTest::mouseDClick(widget, button, Qt::NoModifier, at);
    QTest::mouseRelease(widget, button, Qt::NoModifier, at);
}

// Queues a click on an entry of an open menu. The menu has to be showing already, as the entry's
// place is taken from its layout now. The click waits for the event loop because the entry may
// open a modal dialog and not return until that closes, which would hold back the reply.
void ClickAction(QMenu* menu, QAction* action)
{
    // The menu may be deleted before the timer fires or while the click runs, hence the guarded
    // pointer.
    QPointer<QMenu> guard(menu);
    const QPoint at = menu->actionGeometry(action).center();
    QTimer::singleShot(0, menu, [guard, at] {
        if (guard) QTest::mouseClick(guard, Qt::LeftButton, Qt::NoModifier, at);
    });
}

QJsonArray ButtonsOf(QWidget* window)
{
    QJsonArray buttons;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        // Only push buttons are listed: a check box in a dialog is also a QAbstractButton but no
        // answer to it.
        if (!button->isVisible() || !qobject_cast<QPushButton*>(button)) continue;
        buttons.append(QJsonObject{{QStringLiteral("text"), WithoutMnemonic(button->text())},
                                   {QStringLiteral("enabled"), button->isEnabled()}});
    }
    return buttons;
}

// The text area of a label: where QLabel lays out its text.
QRect TextAreaOf(const QLabel* label)
{
    const int margin = label->margin();
    QRect area = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    // Only a positive indent takes room, and here it is taken from the left. A contents width of
    // 200 with margin 2 and indent 10 leaves 200 - 4 - 10 = 186.
    if (label->indent() > 0) area.adjust(label->indent(), 0, 0, 0);
    return area;
}

// The lines a label shows at the width of its text area: a message label
// says its own; a QLabel's plain text is broken as Qt breaks it (between
// words when it wraps, at its newlines only when it does not).
QStringList ShownLines(QWidget* widget)
{
    if (auto* own = qobject_cast<MessageTextLabel*>(widget)) return own->lines();
    auto* label = qobject_cast<QLabel*>(widget);
    if (!label) throw Refused{QStringLiteral("\"%1\" is no label").arg(widget->objectName())};
    const QString text = label->text();
    QString laid = text;
    // QTextLayout breaks at a line separator, not at '\n'. One character replaces one, so
    // positions in the laid text also fit the original, from which the lines are cut below.
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laid, label->font());
    QTextOption option;
    option.setWrapMode(label->wordWrap() ? QTextOption::WordWrap : QTextOption::ManualWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the next createLine(), since it decides where this line
        // ends and the next one starts.
        line.setLineWidth(TextAreaOf(label).width());
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

// Replies stay ASCII whatever the locale: JSON escapes for the rest.
QString Ascii(const QString& json)
{
    QString out;
    out.reserve(json.size());
    for (const QChar c : json) {
        if (c.unicode() < 0x80)
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return out;
}

} // namespace

// The notifier is a child of this object and reports through the event loop. It also fires inside
// the nested loop of a modal dialog, which is how commands still arrive while a dialog waits for
// its answer.
DriverRemote::DriverRemote(int fd, std::function<void(const QString&)> print, QObject* parent)
    : QObject(parent), m_fd(fd), m_notifier(new QSocketNotifier(fd, QSocketNotifier::Read, this)),
      m_print(std::move(print))
{
    connect(m_notifier, &QSocketNotifier::activated, this, &DriverRemote::readInput);
}

// Takes at most one buffer for each wake-up; if more is waiting, the notifier fires again. An
// unfinished line stays in m_pending until the rest of it comes.
void DriverRemote::readInput()
{
    char buffer[4096];
    const ssize_t got = ::read(m_fd, buffer, sizeof(buffer));
    // Zero is the end of the input and a negative value an error. A closed descriptor stays
    // readable, so a notifier left on would fire without end.
    if (got <= 0) {
        // The test closed its end: nothing more will come.
        m_notifier->setEnabled(false);
        return;
    }
    m_pending.append(buffer, int(got));
    int newline;
    // Lines that arrived together run one after the other before control returns to the event
    // loop. A "read" sent in the same write as a "click" therefore sees the state before the
    // click; wait for the effect instead.
    while ((newline = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(newline);
        // The line leaves the buffer before it runs, so that a nested call of readInput() could
        // not run it a second time.
        m_pending.remove(0, newline + 1);
        if (!line.trimmed().isEmpty()) run(line);
    }
}

// Answers one line. A line that is no JSON object gets an error reply without an id, as there is
// none to take from it.
void DriverRemote::run(const QByteArray& line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    QJsonObject reply;
    if (!document.isObject()) {
        reply = {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("not a JSON object: ") + error.errorString()}};
    } else {
        const QJsonObject command = document.object();
        try {
            reply = execute(command);
            // Set after execute() returns, so the handlers fill in only their own fields and an
            // empty object is a full answer.
            reply.insert(QStringLiteral("ok"), true);
        } catch (const Refused& refused) {
            reply = {{QStringLiteral("ok"), false}, {QStringLiteral("error"), refused.why}};
        }
        // Copied back as it came, on success and refusal alike, so the test can pair replies with
        // commands. When the command has no id, the undefined value leaves the key out.
        reply.insert(QStringLiteral("id"), command.value(QLatin1String("id")));
    }
    m_print(QStringLiteral("reply ") + Ascii(QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact))));
}

// Carries out one command and returns the fields of its reply, or throws Refused. The checks run
// here, while the error can still be reported; after the queued part starts, nothing more is sent.
QJsonObject DriverRemote::execute(const QJsonObject& command)
{
    const QString what = command.value(QLatin1String("do")).toString();
    // A missing key, or one that holds no string, reads as an empty string.
    const auto text = [&](const char* key) { return command.value(QLatin1String(key)).toString(); };

    if (what == QLatin1String("find")) {
        // Uses Matches() and not Find(), so that none or several matches are an answer and not an
        // error; a test can poll with it until a widget appears or goes.
        const QList<QWidget*> found = Matches(command.value(QLatin1String("target")).toObject());
        QJsonObject reply{{QStringLiteral("found"), !found.isEmpty()}, {QStringLiteral("count"), found.size()}};
        if (!found.isEmpty()) {
            reply.insert(QStringLiteral("class"), QLatin1String(found.first()->metaObject()->className()));
            reply.insert(QStringLiteral("enabled"), found.first()->isEnabled());
        }
        return reply;
    }
    if (what == QLatin1String("read")) {
        QWidget* widget = Find(command);
        QJsonObject reply{{QStringLiteral("text"), ContentOf(widget)},
                          {QStringLiteral("tip"), widget->toolTip()},
                          {QStringLiteral("enabled"), widget->isEnabled()},
                          {QStringLiteral("title"), widget->window()->windowTitle()},
                          {QStringLiteral("class"), QLatin1String(widget->metaObject()->className())}};
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            reply.insert(QStringLiteral("checked"), button->isChecked());
        return reply;
    }
    if (what == QLatin1String("click")) {
        QWidget* widget = Find(command);
        RefuseDisabled(widget);
        const Qt::MouseButton button = text("button") == QLatin1String("right") ? Qt::RightButton : Qt::LeftButton;
        const bool twice = command.value(QLatin1String("double")).toBool();
        const QPoint at = ClickPoint(widget);
        RefuseCovered(widget, at);
        // The widget may be gone when the timer fires, for instance closed by an event queued
        // earlier; the guard is null then and the click is dropped.
        QPointer<QWidget> guard(widget);
        // Queued because a click can open a modal dialog whose exec() returns only when it is
        // closed. Sent directly, it would keep the reply back, and the test could not learn that
        // it may now answer the dialog.
        QTimer::singleShot(0, this, [guard, button, twice, at] {
            if (!guard) return;
            Activate(guard);
            if (twice)
                DoubleClick(guard, button, at);
            else
                QTest::mouseClick(guard, button, Qt::NoModifier, at);
        });
        return {};
    }
    if (what == QLatin1String("type")) {
        // The checks below are made on the inner input and not on the composite around it, because
        // that is what receives the keys.
        QWidget* input = InputOf(Find(command));
        RefuseDisabled(input);
        // Typing starts with a click into the field.
        RefuseCovered(input, input->rect().center());
        const QString typed = text("text");
        const bool replace = command.value(QLatin1String("replace")).toBool();
        QPointer<QWidget> guard(input);
        QTimer::singleShot(0, this, [guard, typed, replace] {
            if (!guard) return;
            Activate(guard);
            guard->setFocus(Qt::MouseFocusReason);
            // Selects all and deletes, even if nothing is typed afterwards, so "replace" with an
            // empty text clears the field. Without it the text goes in at the cursor.
            if (replace) {
                QTest::keyClick(guard, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(guard, Qt::Key_Delete);
            }
            QTest::keyClicks(guard, typed);
        });
        return {};
    }
    if (what == QLatin1String("key")) {
        // Without a target the keys go where a user's would: to the widget with the focus, else to
        // the active window.
        QWidget* widget = command.contains(QLatin1String("target")) ? Find(command) : QApplication::focusWidget();
        if (!widget) widget = QApplication::activeWindow();
        if (!widget) throw Refused{QStringLiteral("no window takes keys")};
        const QKeySequence sequence = QKeySequence::fromString(text("keys"));
        if (sequence.isEmpty()) throw Refused{QStringLiteral("no key \"%1\"").arg(text("keys"))};
        // Only the first key combination of a sequence is sent. It holds key and modifiers in one
        // number: Ctrl+Q is 0x04000051, which the masks split into 0x51 for the key and 0x04000000
        // for Ctrl.
        const int combined = sequence[0];
        const auto key = Qt::Key(combined & ~int(Qt::KeyboardModifierMask));
        const auto modifiers = Qt::KeyboardModifiers(combined & int(Qt::KeyboardModifierMask));
        QPointer<QWidget> guard(widget);
        QTimer::singleShot(0, this, [guard, key, modifiers] {
            if (!guard) return;
            Activate(guard);
            QTest::keyClick(guard, key, modifiers);
        });
        return {};
    }
    if (what == QLatin1String("close")) {
        // The target may be a widget anywhere in the window; the window around it is what gets
        // closed.
        QWidget* window = Find(command)->window();
        // As a window manager's close button: a window that a modal window
        // blocks never hears of it.
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window)
            throw Refused{QStringLiteral("the modal %1 blocks the window").arg(QLatin1String(modal->metaObject()->className()))};
        QPointer<QWidget> guard(window);
        QTimer::singleShot(0, this, [guard] {
            // close() asks the window, as the title bar's button does, so its close event can
            // still refuse or hide it instead.
            if (guard) guard->close();
        });
        return {};
    }
    if (what == QLatin1String("menu")) {
        const QJsonArray path = command.value(QLatin1String("path")).toArray();
        // Only entries directly in a menu of the bar can be reached, not those of a submenu.
        if (path.size() != 2) throw Refused{QStringLiteral("a menu path is a title and an entry")};
        QMenuBar* bar = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<QMainWindow*>(top); window && window->isVisible()) bar = window->menuBar();
        if (!bar) throw Refused{QStringLiteral("no main window with a menu bar")};
        QAction* title = ActionNamed(bar->actions(), path.at(0).toString());
        if (!title || !title->menu()) throw Refused{QStringLiteral("no menu \"%1\"").arg(path.at(0).toString())};
        QAction* entry = ActionNamed(title->menu()->actions(), path.at(1).toString());
        if (!entry) throw Refused{QStringLiteral("no entry \"%1\"").arg(path.at(1).toString())};
        if (!entry->isEnabled()) throw Refused{QStringLiteral("entry \"%1\" is disabled").arg(path.at(1).toString())};
        Activate(bar);
        // Opening the menu shows it at once; its entry is clicked next.
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(title).center());
        // Checked before the entry is clicked, since a menu that is not showing has no place on
        // the screen to click at.
        if (!title->menu()->isVisible()) throw Refused{QStringLiteral("menu \"%1\" did not open").arg(path.at(0).toString())};
        ClickAction(title->menu(), entry);
        return {};
    }
    if (what == QLatin1String("popup")) {
        // Serves a menu that is already open, such as the one a "context" command brought up; a
        // pop-up of another kind, like a combo box's list, is refused.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) throw Refused{QStringLiteral("no pop-up menu is open")};
        QAction* entry = ActionNamed(menu->actions(), text("text"));
        if (!entry || !entry->isVisible()) throw Refused{QStringLiteral("no entry \"%1\"").arg(text("text"))};
        if (!entry->isEnabled()) throw Refused{QStringLiteral("entry \"%1\" is disabled").arg(text("text"))};
        ClickAction(menu, entry);
        return {};
    }
    if (what == QLatin1String("context")) {
        QWidget* widget = Find(command);
        QWidget* receiver = widget;
        QPoint at = widget->rect().center();
        if (command.contains(QLatin1String("row"))) {
            QAbstractItemView* view = ViewOf(widget);
            at = view->visualRect(CellOf(view, command)).center();
            // visualRect() is in the viewport's coordinates, and the viewport is the widget that
            // gets the mouse events of a view. Sent to the view itself, the point would be off by
            // its frame and headers.
            receiver = view->viewport();
        }
        RefuseCovered(receiver, at);
        QPointer<QWidget> guard(receiver);
        QTimer::singleShot(0, this, [guard, at] {
            if (!guard) return;
            Activate(guard);
            // The right button's press selects what it is on; its context
            // menu request follows.
            QTest::mouseClick(guard, Qt::RightButton, Qt::NoModifier, at);
            // Sent by hand because QTest's click delivers only press and release, while the
            // context menu request normally comes from the window system.
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, guard->mapToGlobal(at));
            QApplication::sendEvent(guard, &event);
        });
        return {};
    }
    if (what == QLatin1String("row")) {
        QAbstractItemView* view = ViewOf(Find(command));
        RefuseDisabled(view);
        // CellOf() scrolls first, so this rectangle is the cell's place after scrolling.
        const QPoint at = view->visualRect(CellOf(view, command)).center();
        RefuseCovered(view->viewport(), at);
        const bool twice = command.value(QLatin1String("double")).toBool();
        QPointer<QWidget> guard(view->viewport());
        QTimer::singleShot(0, this, [guard, at, twice] {
            if (!guard) return;
            Activate(guard);
            if (twice)
                DoubleClick(guard, Qt::LeftButton, at);
            else
                QTest::mouseClick(guard, Qt::LeftButton, Qt::NoModifier, at);
        });
        return {};
    }
    if (what == QLatin1String("tab")) {
        QWidget* widget = Find(command);
        // The target may be the bar itself or a widget that contains one, such as a QTabWidget.
        auto* bar = qobject_cast<QTabBar*>(widget);
        if (!bar) bar = widget->findChild<QTabBar*>();
        if (!bar) throw Refused{QStringLiteral("\"%1\" has no tabs").arg(widget->objectName())};
        int index = -1;
        // The loop runs to the end, so of two tabs with the same text the later one is clicked.
        for (int i = 0; i < bar->count(); ++i)
            if (WithoutMnemonic(bar->tabText(i)) == text("text")) index = i;
        if (index < 0) throw Refused{QStringLiteral("no tab \"%1\"").arg(text("text"))};
        QPointer<QTabBar> guard(bar);
        const QPoint at = bar->tabRect(index).center();
        RefuseCovered(bar, at);
        QTimer::singleShot(0, this, [guard, at] {
            if (!guard) return;
            Activate(guard);
            QTest::mouseClick(guard, Qt::LeftButton, Qt::NoModifier, at);
        });
        return {};
    }
    // Reads the model and not the screen: rows scrolled out of sight and hidden columns are
    // included. "hidden" runs parallel to "columns", so a test can drop what the user does not
    // see.
    if (what == QLatin1String("rows")) {
        QAbstractItemView* view = ViewOf(Find(command));
        const QAbstractItemModel* model = view->model();
        QJsonArray columns, hidden, rows, tips;
        for (int c = 0; c < model->columnCount(); ++c) {
            columns.append(model->headerData(c, Qt::Horizontal).toString());
            const auto* table = qobject_cast<QTableView*>(view);
            const auto* tree = qobject_cast<QTreeView*>(view);
            hidden.append((table && table->isColumnHidden(c)) || (tree && tree->isColumnHidden(c)));
        }
        // Only the rows directly under the view's root are listed; children of a tree's rows are
        // not.
        for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
            QJsonArray cells, cellTips;
            for (int c = 0; c < model->columnCount(); ++c) {
                const QModelIndex index = model->index(r, c, view->rootIndex());
                cells.append(index.data(Qt::DisplayRole).toString());
                cellTips.append(index.data(Qt::ToolTipRole).toString());
            }
            rows.append(cells);
            tips.append(cellTips);
        }
        return {{QStringLiteral("columns"), columns},
                {QStringLiteral("hidden"), hidden},
                {QStringLiteral("rows"), rows},
                {QStringLiteral("tips"), tips}};
    }
    if (what == QLatin1String("modal")) {
        QWidget* modal = QApplication::activeModalWidget();
        // No modal window is a normal answer, told by a null class, so a test can poll for a
        // dialog to come or go.
        if (!modal) return {{QStringLiteral("class"), QJsonValue::Null}};
        QJsonObject reply{{QStringLiteral("class"), QLatin1String(modal->metaObject()->className())},
                          {QStringLiteral("title"), modal->windowTitle()},
                          {QStringLiteral("buttons"), ButtonsOf(modal)}};
        if (auto* box = qobject_cast<QMessageBox*>(modal)) reply.insert(QStringLiteral("text"), box->text());
        return reply;
    }
    if (what == QLatin1String("windows")) {
        QJsonArray windows;
        // Open menus and other visible pop-ups are top-level widgets too and show up in this list.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible()) continue;
            windows.append(QJsonObject{{QStringLiteral("class"), QLatin1String(top->metaObject()->className())},
                                       {QStringLiteral("name"), top->objectName()},
                                       {QStringLiteral("title"), top->windowTitle()}});
        }
        return {{QStringLiteral("windows"), windows}};
    }
    if (what == QLatin1String("clipboard")) return {{QStringLiteral("text"), QGuiApplication::clipboard()->text()}};
    if (what == QLatin1String("grab")) {
        QWidget* widget = Find(command);
        QPixmap picture;
        // A label that shows a picture is saved as that pixmap, at its own size and without the
        // label's surroundings. Other labels give a null pixmap and are drawn by grab() like the
        // rest.
        if (auto* label = qobject_cast<QLabel*>(widget)) picture = label->pixmap(Qt::ReturnByValue);
        if (picture.isNull()) picture = widget->grab();
        if (picture.isNull() || !picture.save(text("path"), "PNG"))
            throw Refused{QStringLiteral("cannot save the picture to %1").arg(text("path"))};
        return {{QStringLiteral("width"), picture.width()}, {QStringLiteral("height"), picture.height()}};
    }
    if (what == QLatin1String("lines")) {
        QWidget* widget = Find(command);
        auto* label = qobject_cast<QLabel*>(widget);
        if (!label) throw Refused{QStringLiteral("\"%1\" is no label").arg(widget->objectName())};
        // Measures with the label's font, the one the lines were broken with, so each width can be
        // compared with the area's width in the same reply.
        const QFontMetricsF metrics(label->font());
        QJsonArray lines;
        for (const QString& line : ShownLines(label)) {
            // White space at the end of a line takes no visible room, so it is left out of the
            // width but kept in the text: "Pay now " is measured as "Pay now".
            int end = line.size();
            while (end > 0 && line.at(end - 1).isSpace()) --end;
            lines.append(QJsonObject{{QStringLiteral("text"), line},
                                     {QStringLiteral("width"), metrics.horizontalAdvance(line.left(end))}});
        }
        // QRect's right edge is the last pixel inside, hence the + 1 below: an area from 10 with
        // width 100 has its right edge at 109 and reports 110. It fits in the window as long as
        // that is not above the window's width.
        const QRect area = TextAreaOf(label);
        return {{QStringLiteral("lines"), lines},
                {QStringLiteral("width"), area.width()},
                {QStringLiteral("right"), label->mapTo(label->window(), area.topRight()).x() + 1},
                {QStringLiteral("window"), label->window()->width()}};
    }
    // A command without "do" ends here as well, with an empty name in the message.
    throw Refused{QStringLiteral("unknown command \"%1\"").arg(what)};
}
