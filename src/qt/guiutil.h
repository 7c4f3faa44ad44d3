// Functions and small classes that the windows, pages and models share:
// fixed texts for times, sizes and network values; HTML escaping; file
// dialogs; the clipboard and item views; text <-> path conversion; opening
// the configuration file and the debug log; the start-on-login entry;
// window tests; the dust test; payment URIs; the address-field set-up; the
// tool-tip filter, the table column fixer and the clickable widgets.
//
// Everything runs on the GUI thread, except guiCallConnectionType (any
// thread) and the text, path and URI functions, which keep no state.
#ifndef YELT_QT_GUIUTIL_H
#define YELT_QT_GUIUTIL_H

#include <util/amount.h>

#include <string>

#include <boost/filesystem/path.hpp>

#include <QDateTime>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QModelIndex>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QString>

class QAbstractItemView;
class QAction;
class QLineEdit;
class QTableView;
class QUrl;
class QValidatedLineEdit;
class SendCoinsRecipient;

class QWidget;

namespace GUIUtil {

// --- texts of times, sizes and network values ---

// The system locale's short date, " ", and the time as "hh:mm".
QString formatDateTime(const QDateTime& dateTime);
// A date column's width for view: at least minimum, and wide enough for a
// formatDateTime text of this locale and font (fixed widths cut them short).
int dateColumnWidth(const QWidget* view, int minimum);
// A text column's width for view: at least minimum, and wide enough for the
// widest of texts in the view's font, the way dateColumnWidth fits dates.
int textColumnWidth(const QWidget* view, const QStringList& texts, int minimum);
// A line edit's width for text: at least minimum, and room for the whole
// text in the field's font inside its frame and margins (a placeholder is
// cut where it does not fit).
int lineEditWidthFor(const QLineEdit* edit, const QString& text, int minimum);
// formatDateTime of seconds since 1970 (read as an unsigned 32-bit value) in
// local time.
QString formatUnixTime(qint64 seconds);
// "1 d 1 h 1 m 1 s": the non-zero parts; "0 s" for 0.
QString formatDuration(int seconds);
// How far behind, in the largest fitting unit: seconds, minutes (below two
// hours), hours (below two days), days (below two weeks), weeks (below a
// year), else years and weeks.
QString formatTimeBehind(qint64 seconds);
// "B", "KB", "MB" or "GB", with truncating divisions by 1024.
QString formatByteCount(quint64 bytes);
// "N/A" for no ping (0, or the "never" value of the peer statistics); else
// whole milliseconds.
QString formatPingMillis(double seconds);
// "%1 s" with the offset; negative offsets keep their "-".
QString formatClockOffset(qint64 seconds);
// The names of the low eight service bits joined by " & ", or "None".
QString formatServiceFlags(quint64 mask);

// --- fonts and HTML ---

QFont monospaceFont();
// <, >, & and " as entities; with multiLine, each "\n" then becomes
// "<br>\n".
QString escapeHtml(const QString& text, bool multiLine = false);
QString escapeHtml(const std::string& utf8, bool multiLine = false);
// The largest point size from startPointSize down in steps of 0.5 (not
// below minPointSize) at which text is narrower than width; when none fits,
// the last size tried less 0.5.
qreal fitFontSizeToWidth(qreal width, const QString& text, QFont font, qreal minPointSize = 4,
                         qreal startPointSize = 14);

// --- item views and the clipboard ---

// The text on the clipboard and on the selection clipboard.
void copyTextToClipboard(const QString& text);
// The selected rows of the view, as indexes in the given column; empty
// without a view or selection model.
QModelIndexList selectedRowIndexes(const QAbstractItemView* view, int column);
// The first selected row's data under role in column, as text, to the
// clipboard; nothing without a selection.
void copySelectedCellToClipboard(const QAbstractItemView* view, int column, int role = Qt::EditRole);

// --- file dialogs ---

// Qt's save dialog, starting in directory (the documents folder when empty).
// When the chosen name has no suffix and the selected filter names one
// ("... (*.csv)"), the suffix is appended. Returns the path with native
// separators, or empty on cancel. *selectedSuffixOut (when given) receives
// the selected filter's suffix, empty after a cancel.
QString askSaveFileName(QWidget* parent, const QString& caption, const QString& directory, const QString& filter,
                        QString* selectedSuffixOut);
// Qt's open dialog with the same directory default; nothing is appended.
QString askOpenFileName(QWidget* parent, const QString& caption, const QString& directory, const QString& filter,
                        QString* selectedSuffixOut);

// --- paths and files of the desktop ---

// GUI text <-> file-system path, both through UTF-8.
boost::filesystem::path pathFromText(const QString& text);
QString pathToText(const boost::filesystem::path& path);

// Creates "yeltcoin.conf" in the base data directory when missing (never
// changing an existing one) and asks the desktop to open it. False when the
// file cannot be opened or the desktop refuses.
bool openConfigFileInEditor();
// Asks the desktop to open the network's "debug.log"; nothing when it is
// missing.
void openDebugLogInViewer();

// --- windows and threads ---

// Direct on the GUI thread, blocking queued on any other: the call runs on
// the GUI thread and the caller waits for it. Any thread.
Qt::ConnectionType guiCallConnectionType();
// Whether the widget the application finds at point (in window's
// coordinates) belongs to window.
bool isPointOnWindow(const QPoint& point, const QWidget* window);
// True unless the corners and the centre of the window are all its own.
bool isWindowObscured(const QWidget* window);

// --- start on login ---

// The desktop's autostart entry of this network: "Yeltcoin.desktop" on the
// main network, "Yeltcoin (testnet).desktop" on the test network and
// "Yeltcoin (<network>).desktop" otherwise, in the autostart folder.
// Throws std::runtime_error when both network options are given.
boost::filesystem::path startOnLoginShortcutPath();
bool startOnLoginEnabled();
// Removes the entry, then with enable writes a new one that starts this
// program minimised on this network. False when it could not be written.
// Throws boost::filesystem::filesystem_error when an existing entry cannot
// be removed.
bool setStartOnLogin(bool enable);

// --- payments ---

// Whether paying amount to the address (an empty script when the text is no
// address) would be dust at the node's dust relay fee.
bool isDustAmount(const QString& address, const CAmount& amount);

// The "yeltcoin:" URI of the recipient's address, amount, label and message.
QString formatPaymentURI(const SendCoinsRecipient& recipient);
// Reads a payment URI. True when it is one; *out (when given) is then
// overwritten with the parsed record. On false *out is untouched. The
// address is not checked.
bool parsePaymentURI(const QString& uri, SendCoinsRecipient* out);
bool parsePaymentURI(const QUrl& uri, SendCoinsRecipient* out);

// --- address fields ---

// Makes field the parent's focus proxy with the fixed-pitch font, an example
// address in the placeholder, the entry validator and the check validator
// (both owned by parent).
void prepareAddressField(QValidatedLineEdit* field, QWidget* parent);
// An address text of the selected network's key-hash form that is never a
// valid address (empty when none of 256 tries is invalid).
QString exampleAddressText();

// --- small classes ---

// Turns long plain-text tool tips into rich text, so Qt wraps them. A tool
// tip longer than sizeThreshold characters that does not start with "<qt"
// and does not look like rich text becomes "<qt>" + its escaped text +
// "</qt>". Tool tips with markup are left as they are, and Qt shows any tip
// that looks like markup as rich text, so a widget that puts outside text
// (a URI label or message) into a tool tip sets "<qt>" + escapeHtml(text) +
// "</qt>".
class ToolTipToRichTextFilter : public QObject
{
    Q_OBJECT

public:
    explicit ToolTipToRichTextFilter(int sizeThreshold, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_sizeThreshold;
};

// Keeps a table view's columns filling its width while the user can still
// drag the last two column borders. The column count is taken when the
// fixer is made. The header's signals are connected by the first
// fitColumnToAvailableWidth. Not owned by the view; the view must outlive
// the fixer.
class TableViewLastColumnResizingFixer : public QObject
{
    Q_OBJECT

public:
    TableViewLastColumnResizingFixer(QTableView* table, int lastColMinimumWidth, int allColsMinimumWidth,
                                     QObject* parent);

    // Gives column the width left over by the others (at least the last
    // column's minimum).
    void fitColumnToAvailableWidth(int column);

    // A new floor for the last column, for one whose texts grew (wider
    // amounts): the fixer no longer gives it back less than that.
    void setLastColumnMinimumWidth(int width) { m_lastColMinimumWidth = width; }

    // Test access to the width computation.
    int TEST_widthLeftForColumn(int column) { return widthLeftForColumn(column); }

private Q_SLOTS:
    void on_sectionResized(int logicalIndex, int oldSize, int newSize);
    void on_geometriesChanged();

private:
    void attachHeaderSignals();
    void detachHeaderSignals();
    void setSectionMode(int column, QHeaderView::ResizeMode mode);
    void applyColumnWidth(int column, int width);
    int sumOfColumnWidths();
    int widthLeftForColumn(int column);
    void shrinkColumnsToView();

    QTableView* m_table;
    int m_lastColMinimumWidth;
    int m_allColsMinimumWidth;
    int m_columnCount;
    int m_lastColumnIndex;
    int m_secondToLastColumnIndex;
};

// A label that reports mouse presses (in its own coordinates).
class ClickableLabel : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;

Q_SIGNALS:
    void clicked(const QPoint& point);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// A progress bar that reports mouse presses (in its own coordinates).
// The progress of a long wallet or node task in an application-modal dialog
// without a cancel button: 0 opens it (closing one a run left open, so none
// stays up for ever), 100 closes it, anything else moves it along.
// A close of the dialog (or Ctrl+Q in it) asks the program to quit: the
// dialog blocks the main window, its close and its quit shortcut, and a long
// task stops at the shutdown the quit starts.
void ShowProgressInDialog(QPointer<QProgressDialog>& dialog, const QString& title, int progress);

// The program's quit, the same from every window: the main window names its
// quit action here (kept while it lives); with none, the event loop ends.
void setQuitAction(QAction* action);
void requestQuit();
// Ctrl+Q in window quits the program: a modal window blocks the main
// window's own shortcut.
void addQuitShortcut(QWidget* window);

class ClickableProgressBar : public QProgressBar
{
    Q_OBJECT

public:
    using QProgressBar::QProgressBar;

Q_SIGNALS:
    void clicked(const QPoint& point);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// Whether the desktop has a system tray to bring a hidden window back from.
bool HasSystemTray();
// Tests: 1 or 0 stand for a desktop with or without a tray; -1 asks the
// desktop again.
void TEST_setSystemTray(int present);

} // namespace GUIUtil

#endif
