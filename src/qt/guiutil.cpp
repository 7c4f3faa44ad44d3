/*
 * Gathers what the windows share: text forms of times, sizes and peer values, text measuring, file
 * dialogs, opening files in the desktop's programs, start on login, and quitting. Most functions
 * work only from their arguments and the Qt application. Two pieces of state are kept here: the
 * quit action, which the quit shortcut, the progress dialog and requestQuit all end in, and a tray
 * override for tests. The start-on-login functions keep no setting of their own: the presence of
 * the shortcut file is the setting.
 */
#include <qt/guiutil.h>

#include <compat/autostart.h>
#include <compat/files.h>
#include <policy/policy.h>
#include <primitives/transaction.h>
#include <script/standard.h>
#include <consensus/address_text.h>
#include <util/args.h>
#include <util/chainparamsbase.h>
#include <util/datadir.h>
#include <util/logging.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <limits>

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <cmath>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QSystemTrayIcon>
#include <QFontMetricsF>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QShortcut>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <QWidget>

namespace GUIUtil {

QString formatDateTime(const QDateTime& dateTime)
{
    // The date follows the system's locale, but the time is a fixed 24-hour form.
    return QLocale::system().toString(dateTime.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           dateTime.toString(QStringLiteral("hh:mm"));
}

int dateColumnWidth(const QWidget* view, int minimum)
{
    // The sample has two digits in day, month, hour and minute, so that it is about as wide as a
    // date gets.
    return textColumnWidth(view, {formatDateTime(QDateTime(QDate(2000, 12, 28), QTime(23, 59)))}, minimum);
}

int textColumnWidth(const QWidget* view, const QStringList& texts, int minimum)
{
    int widest = 0;
    // With no texts the widest stays 0, and the result is the larger of minimum and 16.
    for (const QString& text : texts) widest = std::max(widest, view->fontMetrics().horizontalAdvance(text));
    // The cell's margins and a little air, as a cut text would lack.
    return std::max(minimum, widest + 16);
}

int lineEditWidthFor(const QLineEdit* edit, const QString& text, int minimum)
{
    QStyleOptionFrame frame;
    frame.initFrom(edit);
    // initFrom fills only the general fields from the widget, so the frame width, which the style
    // needs to compute the outer size, is set separately.
    frame.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, edit);
    const QMargins textMargins = edit->textMargins();
    const QMargins own = edit->contentsMargins();
    // The line edit keeps two pixels clear on either side of its text, and
    // elides a text whose fractional width passes its room by a hair.
    const int textWidth = static_cast<int>(std::ceil(QFontMetricsF(edit->font()).horizontalAdvance(text)));
    const int contents = textWidth + 2 * 2 + textMargins.left() + textMargins.right() + own.left() + own.right();
    // The style adds its frame around the contents; contents alone would leave the text too little
    // room.
    const QSize size = edit->style()->sizeFromContents(QStyle::CT_LineEdit, &frame,
                                                       QSize(contents, edit->fontMetrics().height()), edit);
    return std::max(minimum, size.width());
}

QString formatUnixTime(qint64 seconds)
{
    // The cast keeps the low 32 bits: seconds from 0 to 4294967295 show unchanged, and other
    // values wrap into that range.
    return formatDateTime(QDateTime::fromSecsSinceEpoch(static_cast<quint32>(seconds)));
}

QString formatDuration(int seconds)
{
    const int days = seconds / 86400;
    const int hours = (seconds % 86400) / 3600;
    const int minutes = (seconds % 3600) / 60;
    const int rest = seconds % 60;
    // Parts that are zero are left out: 90061 gives 1 d 1 h 1 m 1 s, and 3605 gives 1 h 5 s.
    // Seconds appear alone for 0, so the text is never empty.
    QStringList parts;
    if (days) parts << QObject::tr("%1 d").arg(days);
    if (hours) parts << QObject::tr("%1 h").arg(hours);
    if (minutes) parts << QObject::tr("%1 m").arg(minutes);
    if (rest || (!days && !hours && !minutes)) parts << QObject::tr("%1 s").arg(rest);
    return parts.join(QLatin1Char(' '));
}

namespace {

// A count for a plural text; counts past int's range show as its largest.
int PluralCount(qint64 count)
{
    // Plural lookup takes an int, and a plain cast of a larger count could change even its sign.
    if (count > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (count < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(count);
}

} // namespace

QString formatTimeBehind(qint64 seconds)
{
    constexpr qint64 HOUR = 3600;
    constexpr qint64 DAY = 86400;
    constexpr qint64 WEEK = 604800;
    constexpr qint64 YEAR = 31556952; // the average Gregorian year
    // The tests rely on their rising order. From minutes to days each unit is kept until two of
    // the next are full: 7199 seconds are 119 minutes, and 7200 are 2 hours.
    if (seconds < 60) return QObject::tr("%n second(s)", "", PluralCount(seconds));
    if (seconds < 2 * HOUR) return QObject::tr("%n minute(s)", "", PluralCount(seconds / 60));
    if (seconds < 2 * DAY) return QObject::tr("%n hour(s)", "", PluralCount(seconds / HOUR));
    if (seconds < 2 * WEEK) return QObject::tr("%n day(s)", "", PluralCount(seconds / DAY));
    if (seconds < YEAR) return QObject::tr("%n week(s)", "", PluralCount(seconds / WEEK));
    const QString years = QObject::tr("%n year(s)", "", PluralCount(seconds / YEAR));
    // The weeks are those left over after the full years: 32766552 seconds are one year and
    // 1209600 seconds, shown as 1 year and 2 weeks.
    const QString weeks = QObject::tr("%n week(s)", "", PluralCount((seconds % YEAR) / WEEK));
    return QObject::tr("%1 and %2").arg(years, weeks);
}

QString formatByteCount(quint64 bytes)
{
    // Divisions drop the remainder, so 2047 bytes show as 1 KB.
    if (bytes < 1024) return QObject::tr("%1 B").arg(bytes);
    if (bytes < 1024 * 1024) return QObject::tr("%1 KB").arg(bytes / 1024);
    if (bytes < 1024 * 1024 * 1024) return QObject::tr("%1 MB").arg(bytes / (1024 * 1024));
    return QObject::tr("%1 GB").arg(bytes / (1024 * 1024 * 1024));
}

QString formatPingMillis(double seconds)
{
    // The peer statistics' "never pinged" value.
    const double never = static_cast<double>(std::numeric_limits<int64_t>::max()) / 1e6;
    // The comparison is exact, so it matches only a value that comes to this very double. Zero is
    // treated as not measured too.
    if (seconds == never || seconds == 0) return QObject::tr("N/A");
    const double millis = seconds * 1000;
    int shown;
    // Casting a double outside int's range is undefined, hence the bounds. The negated test also
    // catches NaN, which fails every comparison and so shows as the largest int.
    if (!(millis < 2147483648.0))
        shown = std::numeric_limits<int>::max();
    else if (!(millis > -2147483649.0))
        shown = std::numeric_limits<int>::min();
    else
        shown = static_cast<int>(millis);
    return QObject::tr("%1 ms").arg(shown);
}

QString formatClockOffset(qint64 seconds)
{
    return QObject::tr("%1 s").arg(static_cast<int32_t>(seconds));
}

QString formatServiceFlags(quint64 mask)
{
    QStringList names;
    // Only the lowest eight bits are looked at; a mask with nothing but higher bits gives None. A
    // mask of 9 gives NETWORK & WITNESS.
    for (int bit = 0; bit < 8; ++bit) {
        const quint64 value = quint64{1} << bit;
        if (!(mask & value)) continue;
        switch (bit) {
        case 0: names << QStringLiteral("NETWORK"); break;
        case 1: names << QStringLiteral("GETUTXO"); break;
        case 2: names << QStringLiteral("BLOOM"); break;
        case 3: names << QStringLiteral("WITNESS"); break;
        case 4: names << QStringLiteral("XTHIN"); break;
        // The number shown is the bit's value, not its position: bit 5 gives UNKNOWN[32].
        default: names << QStringLiteral("%1[%2]").arg(QStringLiteral("UNKNOWN")).arg(value); break;
        }
    }
    if (names.isEmpty()) return QObject::tr("None");
    return names.join(QStringLiteral(" & "));
}

QFont monospaceFont() { return QFontDatabase::systemFont(QFontDatabase::FixedFont); }

QString escapeHtml(const QString& text, bool multiLine)
{
    // Escaping comes first; done after the line breaks are put in, it would turn their tags into
    // visible text.
    QString escaped = text.toHtmlEscaped();
    if (multiLine) escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>\n"));
    return escaped;
}

QString escapeHtml(const std::string& utf8, bool multiLine)
{
    return escapeHtml(QString::fromStdString(utf8), multiLine);
}

qreal fitFontSizeToWidth(qreal width, const QString& text, QFont font, qreal minPointSize, qreal startPointSize)
{
    qreal size = startPointSize;
    // Takes the first size, in half-point steps downwards, at which the text is strictly narrower
    // than width. If none fits, the result is the first step below minPointSize: from 12 with a
    // minimum of 10 it is 9.5.
    while (size >= minPointSize) {
        font.setPointSizeF(size);
        if (QFontMetricsF(font).horizontalAdvance(text) < width) break;
        size -= 0.5;
    }
    return size;
}

void copyTextToClipboard(const QString& text)
{
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->setText(text, QClipboard::Clipboard);
    // Where the platform has a separate mouse selection, as X11 does, the text can also be pasted
    // with the middle button.
    if (clipboard->supportsSelection()) clipboard->setText(text, QClipboard::Selection);
}

QModelIndexList selectedRowIndexes(const QAbstractItemView* view, int column)
{
    if (!view || !view->selectionModel()) return QModelIndexList();
    // selectedRows counts only rows selected across all their columns, so a single selected cell
    // gives nothing.
    return view->selectionModel()->selectedRows(column);
}

void copySelectedCellToClipboard(const QAbstractItemView* view, int column, int role)
{
    const QModelIndexList rows = selectedRowIndexes(view, column);
    // With nothing selected the clipboard keeps its content; with several rows only the first in
    // the list is copied.
    if (rows.isEmpty()) return;
    copyTextToClipboard(rows.at(0).data(role).toString());
}

namespace {

QString StartDirectory(const QString& directory)
{
    if (!directory.isEmpty()) return directory;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// The suffix a filter such as "Comma separated file (*.csv)" names.
QString FilterSuffix(const QString& filter)
{
    static const QRegularExpression pattern(QStringLiteral("\\A(?:.* \\(\\*\\.(.*)[ \\)])\\z"));
    // The filter has to name its pattern as a star, a point and the suffix in brackets at its end;
    // All files (*) does not match and gives an empty suffix.
    const QRegularExpressionMatch match = pattern.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

QString askSaveFileName(QWidget* parent, const QString& caption, const QString& directory, const QString& filter,
                        QString* selectedSuffixOut)
{
    QString selectedFilter;
    QString result = QDir::toNativeSeparators(
        QFileDialog::getSaveFileName(parent, caption, StartDirectory(directory), filter, &selectedFilter));
    const QString suffix = FilterSuffix(selectedFilter);
    // A cancelled dialog gives an empty name, which must stay empty. Otherwise list and list. both
    // become list.csv under a csv filter, while list.txt keeps the suffix the user typed.
    if (!result.isEmpty() && QFileInfo(result).suffix().isEmpty() && !suffix.isEmpty()) {
        if (!result.endsWith(QLatin1Char('.'))) result += QLatin1Char('.');
        result += suffix;
    }
    if (selectedSuffixOut) *selectedSuffixOut = suffix;
    return result;
}

QString askOpenFileName(QWidget* parent, const QString& caption, const QString& directory, const QString& filter,
                        QString* selectedSuffixOut)
{
    QString selectedFilter;
    const QString result = QDir::toNativeSeparators(
        QFileDialog::getOpenFileName(parent, caption, StartDirectory(directory), filter, &selectedFilter));
    if (selectedSuffixOut) *selectedSuffixOut = FilterSuffix(selectedFilter);
    return result;
}

boost::filesystem::path pathFromText(const QString& text) { return boost::filesystem::path(text.toStdString()); }

QString pathToText(const boost::filesystem::path& path) { return QString::fromStdString(path.string()); }

bool openConfigFileInEditor()
{
    const boost::filesystem::path path = ConfigFilePath(DEFAULT_CONF_FILE);
    // Appending creates a missing file and never changes an existing one.
    FILE* file = compat::OpenFileCloexec(path.string(), "a");
    // A file that can be neither opened nor created ends here, before a program is started for it.
    if (file == nullptr) return false;
    std::fclose(file);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(pathToText(path)));
}

void openDebugLogInViewer()
{
    const boost::filesystem::path path = DebugLogFilePath();
    boost::system::error_code error;
    // The overload with an error code does not throw; a path that cannot be examined counts as
    // missing, and nothing is opened.
    if (boost::filesystem::exists(path, error))
        QDesktopServices::openUrl(QUrl::fromLocalFile(pathToText(path)));
}

Qt::ConnectionType guiCallConnectionType()
{
    // A blocking queued call to the caller's own thread would wait for itself forever, so the GUI
    // thread calls directly. The application object must exist.
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) return Qt::DirectConnection;
    return Qt::BlockingQueuedConnection;
}

bool isPointOnWindow(const QPoint& point, const QWidget* window)
{
    // widgetAt gives the topmost widget of this program at that place, or null when there is none,
    // which counts as not on the window.
    const QWidget* found = QApplication::widgetAt(window->mapToGlobal(point));
    if (!found) return false;
    return found->window() == window;
}

bool isWindowObscured(const QWidget* window)
{
    const int w = window->width();
    const int h = window->height();
    // Samples the four corners and the centre, the far corners at w - 1 and h - 1 because pixels
    // count from 0. One covered point is enough for true; something that lies between the points
    // goes unnoticed.
    for (const QPoint& point : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1), QPoint(w / 2, h / 2)}) {
        if (!isPointOnWindow(point, window)) return true;
    }
    return false;
}

boost::filesystem::path startOnLoginShortcutPath()
{
    const std::string chain = GetChainNameFromArgs();
    const std::string folder = compat::AutostartDirectory(true);
    if (folder.empty()) LogMessage("The autostart folder could not be found or made.\n");
    std::string name;
    // Each chain has its own file name, so start on login can be set for one without touching
    // another.
    if (chain == "main")
        name = "Yeltcoin.desktop";
    else if (chain == "test")
        name = "Yeltcoin (testnet).desktop";
    else
        name = "Yeltcoin (" + chain + ").desktop";
    return folder.empty() ? boost::filesystem::path(name) : boost::filesystem::path(folder) / name;
}

bool startOnLoginEnabled()
{
    boost::system::error_code error;
    return boost::filesystem::exists(startOnLoginShortcutPath(), error);
}

bool setStartOnLogin(bool enable)
{
    const boost::filesystem::path path = startOnLoginShortcutPath();
    // Removing first serves both cases: it is all that disabling needs, and enabling then writes a
    // fresh entry. A missing file is no error, but other failures throw from this overload.
    boost::filesystem::remove(path);
    if (!enable) return true;

    compat::AutostartEntry entry;
    // The stem drops the ending, so the entry for the test chain is named Yeltcoin (testnet).
    entry.name = path.stem().string();
    entry.program = QCoreApplication::applicationFilePath().toStdString();
    if (entry.program.empty()) return false;
    entry.workingDirectory = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath().toStdString();
    // Both chain options are written out, also when they are 0, so that the program started at
    // login gets the same choice as this one.
    entry.arguments = {"-min", std::string("-testyelt=") + (g_argStore.GetFlagArg("-testyelt", false) ? "1" : "0"),
                       std::string("-regtest=") + (g_argStore.GetFlagArg("-regtest", false) ? "1" : "0")};
    return compat::WriteAutostartEntry(path.string(), entry);
}

bool isDustAmount(const QString& address, const CAmount& amount)
{
    const CTxDestination destination = ParseAddress(address.toStdString());
    // The dust test judges a whole output against the relay fee rate, so the amount is put into an
    // output with the script that this address leads to.
    const CTxOut out(amount, BuildDestinationScript(destination));
    return IsOutputDust(out, GlobalPolicySettings().dustRelayFee);
}

namespace {

// Not owned. The pointer becomes null when the action is destroyed, and requestQuit then falls
// back to the application's own quit.
QPointer<QAction> g_quitAction;

// Turns every close of the watched window into the program's quit.
class QuitOnClose : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Close) return QObject::eventFilter(watched, event);
        // The window stays open: the event is marked as refused, and returning true keeps it from
        // reaching the window. What happens next is left to the quit action.
        event->ignore();
        requestQuit();
        return true;
    }
};

} // namespace

void setQuitAction(QAction* action) { g_quitAction = action; }

void requestQuit()
{
    if (g_quitAction)
        g_quitAction->trigger();
    else
        QCoreApplication::quit();
}

void addQuitShortcut(QWidget* window)
{
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL + Qt::Key_Q), window);
    // Active only while this window is the active one, so several windows can each have the
    // shortcut without a conflict. The window owns it.
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, window, [] { requestQuit(); });
}

void ShowProgressInDialog(QPointer<QProgressDialog>& dialog, const QString& title, int progress)
{
    // The dialog goes by hide(), never close(): a close is the user's quit.
    if (progress == 0) {
        // A new start while a dialog is still up replaces it. Setting the value of a modal dialog
        // processes events, so this function can run again from inside the old dialog's call;
        // deleteLater keeps that object alive until control is back in the event loop.
        if (dialog) {
            dialog->hide();
            dialog->deleteLater();
        }
        dialog = new QProgressDialog(title, QString(), 0, 100);
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->setMinimumDuration(0);
        dialog->setCancelButton(nullptr);
        dialog->setAutoClose(false);
        // Being application-modal, the dialog blocks input to the other windows, so their quit
        // shortcuts do not work while it shows.
        addQuitShortcut(dialog);
        // The filter is a child of the dialog and goes with it.
        dialog->installEventFilter(new QuitOnClose(dialog));
        dialog->setValue(0);
    } else if (progress == 100) {
        if (dialog) {
            dialog->hide();
            dialog->deleteLater();
            // Cleared at once, since deleteLater leaves the object in place for a while; later
            // progress values then find no dialog and are ignored.
            dialog = nullptr;
        }
    } else if (dialog) {
        dialog->setValue(progress);
    }
}

namespace {
// -1 asks the real system, 0 plays a missing tray, and a positive value one that is present.
std::atomic<int> g_systemTrayForTests{-1};
} // namespace

bool HasSystemTray()
{
    // Loaded once, so the test and the answer use the same value even if another thread changes it
    // in between.
    const int forced = g_systemTrayForTests.load();
    if (forced >= 0) return forced != 0;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TEST_setSystemTray(int present) { g_systemTrayForTests = present; }

} // namespace GUIUtil
