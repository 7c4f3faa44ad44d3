/*
 * Runs the node's debug window: a console for typed commands plus live views of peers, bans,
 * traffic and chain state. A typed line is first parsed on the GUI thread without running, then
 * sent by signal to an executor object on its own thread, whose replies come back by signal and
 * are appended as HTML. Much of the window is wired up only when a client model is attached, which
 * also starts that thread; attaching null, or destroying the window, stops and joins it. Peer
 * selection is remembered by node id around table layout changes, because row numbers do not
 * survive them.
 */
#include <qt/shell/rpcconsole.h>

#include <qt/bantablemodel.h>
#include <qt/clientmodel.h>
#include <qt/consoleparser.h>
#include <qt/guiutil.h>
#include <qt/peertablemodel.h>
#include <qt/platformtheme.h>
#include <qt/qtrpctimer.h>

#include "ui_rpcconsole.h"

#include <consensus/chainparams.h>
#include <net/connman.h>
#include <net/netbase.h>
#include <rpc/server.h>
#include <util/utiltime.h>

#include <db_cxx.h>

#include <atomic>
#include <stdexcept>

#include <QAbstractItemView>
#include <QCompleter>
#include <QDesktopServices>
#include <QFontInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStringListModel>
#include <QTextDocument>
#include <QUrl>

namespace {

const char* const HELP_CONSOLE_TEXT =
    "\n"
    "This console accepts RPC commands using the standard syntax.\n"
    "   example:    getblockhash 0\n\n"
    "This console can also accept RPC commands using parenthesized syntax.\n"
    "   example:    getblockhash(0)\n\n"
    "Commands may be nested when specified with the parenthesized syntax.\n"
    "   example:    getblock(getblockhash(0) 1)\n\n"
    "A space or a comma can be used to delimit arguments for either syntax.\n"
    "   example:    getblockhash 0\n"
    "               getblockhash,0\n\n"
    "Named results can be queried with a non-quoted key string in brackets.\n"
    "   example:    getblock(getblockhash(0) true)[tx]\n\n"
    "Results without keys can be queried using an integer in brackets.\n"
    "   example:    getblock(getblockhash(0),true)[tx][0]\n\n";

// Ties a message class to its picture. The class name does double duty: message() writes it both
// as the CSS class of the cell and as the image source, and clear() registers the picture in the
// document under that same name. A name changed here must change in categoryCssClass() and in the
// style sheet too.
struct ConsoleIcon {
    const char* cssClass;
    const char* path;
};
const ConsoleIcon CONSOLE_ICONS[] = {
    {"cmd-request", ":/icons/tx_input"},
    {"cmd-reply", ":/icons/tx_output"},
    {"cmd-error", ":/icons/tx_output"},
    {"misc", ":/icons/tx_inout"},
};

// Only marked for translation here; the actual tr() happens at each use, since a translation made
// during static initialisation would come before any translator is installed.
const char* const NO_PEER_SELECTED = QT_TRANSLATE_NOOP("RPCConsole", "Select a peer to view detailed information.");

} // namespace

namespace {

// Holds the program open while a removal of damaged keys runs (it stops the
// node) and, when it removed keys, until the user has been told why the
// program closes.
std::atomic<int> g_closingHolds{0};

} // namespace

// True while at least one hold is open. The counter is atomic because request() raises it on the
// executor thread while tellProgramCloses() lowers it on the GUI thread.
bool RPCConsole::HoldsProgramOpen() { return g_closingHolds.load() > 0; }

// Runs on the executor thread once the object has been moved there, so a slow command does not
// freeze the window. Its outcome leaves by signal: one reply per line, then programCloses if keys
// were removed.
void RPCExecutor::request(const QString& command)
{
    const std::string line = command.toStdString();
    // Answered here without the command table, so the comparison is exact: "help-console" with a
    // trailing space goes to the parser instead.
    if (line == "help-console") {
        Q_EMIT reply(CategoryReply, QString::fromLatin1(HELP_CONSOLE_TEXT));
        return;
    }
    // These three are filled by the runner below and read after parsing has finished, so what a
    // nested call reported is kept even when it was not the last call of the line.
    bool closing = false;
    QString closingBackup;
    bool chainDropped = false;
    // Called by the parser for the calls of a line. Everything but the one removal command passes
    // straight through; that one is wrapped in a hold, which each path below either releases or
    // keeps for tellProgramCloses().
    const ConsoleRequestRunner run = [&](const JSONRPCRequest& call) {
        if (call.method != "removedamagedkeys") return g_rpcCommandTable.Execute(call);
        // Taken before the call, which asks for the stop: the window's
        // watch for it must not close the program before it is told why.
        ++g_closingHolds;
        UniValue answer;
        try {
            answer = g_rpcCommandTable.Execute(call);
        } catch (...) {
            // A failed call leaves nothing to explain, so its hold is released before the error
            // travels on to the handlers of request().
            --g_closingHolds;
            throw;
        }
        const UniValue& backup = find_value(answer, "backup");
        // A non-empty backup name is the sign that keys were removed. Only the first such call
        // keeps its hold, because programCloses is emitted once and releases one: if a line nests
        // two successful removals, the counter goes to 2, the second call drops it to 1, and the
        // closing message brings it to 0.
        if (!closing && backup.isStr() && !backup.get_str().empty()) {
            // Kept until the console has shown why (programCloses).
            closing = true;
            closingBackup = QString::fromStdString(backup.get_str());
            // Only the presence of a warning text counts, not its wording; it selects the extra
            // paragraph about the HD seed in the closing message.
            chainDropped = find_value(answer, "warning").isStr();
        } else {
            --g_closingHolds;
        }
        return answer;
    };
    try {
        std::string result;
        // A false return means the line could not be parsed to its end; errors of the commands
        // themselves arrive as exceptions instead.
        if (!RPCConsole::ParseConsoleLine(result, line, true, nullptr, run)) {
            Q_EMIT reply(CategoryError, QStringLiteral("Parse error: unbalanced ' or \""));
        } else {
            Q_EMIT reply(CategoryReply, QString::fromStdString(result));
        }
    } catch (const UniValue& error) {
        // RPC errors are thrown as JSON objects. With a text message and a numeric code they are
        // shown in short form, for instance "Not found (code -5)"; an object of another shape is
        // printed whole, so nothing is lost.
        const UniValue& message = find_value(error, "message");
        const UniValue& code = find_value(error, "code");
        if (message.isStr() && code.isNum()) {
            Q_EMIT reply(CategoryError, QString::fromStdString(message.get_str()) + " (code " +
                                            QString::number(code.get_int64()) + ")");
        } else {
            Q_EMIT reply(CategoryError, QString::fromStdString(error.write()));
        }
    } catch (const std::exception& e) {
        Q_EMIT reply(CategoryError, QStringLiteral("Error: ") + QString::fromStdString(e.what()));
    }
    // Emitted after the handlers, not inside the try block: if a removal succeeded and a later
    // part of the same line threw, the user is still told and the kept hold is still released.
    if (closing) Q_EMIT programCloses(closingBackup, chainDropped);
}

bool RPCConsole::ParseConsoleLine(std::string& result, const std::string& line, bool execute, std::string* filteredOut)
{
    // The plain runner takes no hold on the program. The window itself uses this overload only
    // with execute set to false, to check a line; real execution goes through request() and its
    // own runner.
    return ParseConsoleLine(result, line, execute, filteredOut,
                            [](const JSONRPCRequest& request) { return g_rpcCommandTable.Execute(request); });
}

bool RPCConsole::ParseConsoleLine(std::string& result, const std::string& line, bool execute,
                                  std::string* filteredOut, const ConsoleRequestRunner& run)
{
    // The leading colons are essential: without them the name would resolve to this very member,
    // which has the same parameters, and it would call itself without end.
    return ::ParseConsoleLine(result, line, execute, filteredOut, run);
}

QString RPCConsole::categoryCssClass(int category)
{
    switch (category) {
    case CategoryRequest: return QStringLiteral("cmd-request");
    case CategoryReply: return QStringLiteral("cmd-reply");
    case CategoryError: return QStringLiteral("cmd-error");
    default: return QStringLiteral("misc");
    }
}

// Prepares all that does not depend on a client model. No command can run yet: the executor thread
// starts in attachClientModel().
RPCConsole::RPCConsole(const PlatformTheme* theme, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::RPCConsole>()), m_theme(theme),
      m_timerFactory(std::make_unique<QtRPCTimerInterface>())
{
    m_ui->setupUi(this);

    // Fails when no geometry has been stored, as on a first start, or when the stored bytes are
    // not usable; the window is then centred on the free area of the primary screen.
    if (!restoreGeometry(QSettings().value(QStringLiteral("RPCConsoleWindowGeometry")).toByteArray())) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }

    m_ui->openDebugLogfileButton->setToolTip(
        m_ui->openDebugLogfileButton->toolTip().arg(QCoreApplication::translate("RPCConsole", "Yeltcoin Core")));
    if (m_theme->buttonImages()) m_ui->openDebugLogfileButton->setIcon(m_theme->tintedIcon(":/icons/export"));
    m_ui->clearButton->setIcon(m_theme->tintedIcon(":/icons/remove"));
    m_ui->fontBiggerButton->setIcon(m_theme->tintedIcon(":/icons/fontbigger"));
    m_ui->fontSmallerButton->setIcon(m_theme->tintedIcon(":/icons/fontsmaller"));

    // Both widgets report their key presses to eventFilter(), which handles history browsing and
    // passes typing in the output on to the input line. The completer's pop-up joins them once it
    // exists.
    m_ui->lineEdit->installEventFilter(this);
    m_ui->messagesWidget->installEventFilter(this);

    connect(m_ui->clearButton, &QPushButton::clicked, this, [this] { clear(); });
    connect(m_ui->fontBiggerButton, &QPushButton::clicked, this, &RPCConsole::fontBigger);
    connect(m_ui->fontSmallerButton, &QPushButton::clicked, this, &RPCConsole::fontSmaller);
    connect(m_ui->btnClearTrafficGraph, &QPushButton::clicked, m_ui->trafficGraph, &TrafficGraphWidget::clear);

    m_ui->berkeleyDBVersion->setText(QString::fromLatin1(DbEnv::version(nullptr, nullptr, nullptr)));

    // The factory stays owned by this window while the RPC code holds a plain pointer to it. The
    // destructor therefore unregisters it before freeing it.
    SetRPCTimerFactoryIfUnset(m_timerFactory.get());

    applyTrafficGraphRange(INITIAL_TRAFFIC_RANGE_MINUTES);

    m_ui->detailWidget->hide();
    m_ui->peerHeading->setText(tr(NO_PEER_SELECTED));

    // Must come before clear(), which sizes the icons and the style sheet from this value. Without
    // a stored size the application's default font decides.
    m_consoleFontSize = QSettings().value(QStringLiteral("consoleFontSize"), QFont().pointSize()).toInt();
    clear();
}

RPCConsole::~RPCConsole()
{
    QSettings().setValue(QStringLiteral("RPCConsoleWindowGeometry"), saveGeometry());
    // A window that still had its model when it went: stop the executor so
    // the thread is not destroyed while it runs. First: the console's timers
    // live on that thread, which frees them as it ends.
    if (m_executorThread.isRunning()) {
        Q_EMIT stopExecutor();
        m_executorThread.wait();
    }
    ClearRPCTimerFactory(m_timerFactory.get());
    m_timerFactory.reset();
}

// Returning true swallows the key, so the watched widget does not see it. Keys passed on are
// posted as fresh heap copies, because the event queue takes ownership of a posted event and the
// original belongs to the caller.
bool RPCConsole::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        const int key = keyEvent->key();
        const Qt::KeyboardModifiers mod = keyEvent->modifiers();
        if (watched == m_ui->lineEdit) {
            switch (key) {
            case Qt::Key_Up: browseHistory(-1); return true;
            case Qt::Key_Down: browseHistory(1); return true;
            // The input line has a single row, so paging scrolls the output while the focus stays
            // where it is.
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
                QCoreApplication::postEvent(m_ui->messagesWidget, new QKeyEvent(*keyEvent));
                return true;
            default: break;
            }
        }
        // With the completion list open, Return goes to the list. Passing it on to the input line
        // runs the command with one key press instead of two.
        if (m_completer && watched == m_completer->popup() && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            QCoreApplication::postEvent(m_ui->lineEdit, new QKeyEvent(*keyEvent));
            return true;
        }
        if (watched == m_ui->messagesWidget) {
            // Plain typing in the read-only output moves to the input line. Tab is excluded since
            // it has a text of its own but should change the focus; Ctrl+C matches neither
            // condition, so copying from the output keeps working.
            const bool typed = mod == Qt::NoModifier && !keyEvent->text().isEmpty() && key != Qt::Key_Tab;
            const bool paste = (mod == Qt::ControlModifier && key == Qt::Key_V) ||
                               (mod == Qt::ShiftModifier && key == Qt::Key_Insert);
            if (typed || paste) {
                m_ui->lineEdit->setFocus();
                QCoreApplication::postEvent(m_ui->lineEdit, new QKeyEvent(*keyEvent));
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RPCConsole::keyPressEvent(QKeyEvent* event)
{
    // Escape closes the console only as a window of its own; embedded as a child widget it ignores
    // the key.
    if (windowType() != Qt::Widget && event->key() == Qt::Key_Escape) close();
}

// Takes a model once to fill and connect the window, and null to shut down the executor.
// Connections and menus are made without removing earlier ones, so a second non-null call would
// double them. The model is not owned.
void RPCConsole::attachClientModel(ClientModel* model)
{
    m_clientModel = model;
    m_ui->trafficGraph->attachClientModel(model);
    if (!model) {
        // The signal is connected to the thread's quit(), which only ends its event loop, so
        // wait() blocks until a command that is already running has returned. Without the wait,
        // the caller could tear down what that command still uses.
        Q_EMIT stopExecutor();
        m_executorThread.wait();
        return;
    }
    // Without both tables nothing below happens: no live updates, no completer and no executor
    // thread.
    if (!model->peerTableModel() || !model->banTableModel()) return;

    showNetworkState();
    connect(model, &ClientModel::numConnectionsChanged, this, &RPCConsole::setNumConnections);
    // The current values are shown by hand first, since the signals connected here report only
    // later changes.
    setNumBlocks(model->blockHeight(), model->tipBlockDate(), model->verificationProgress(nullptr), false);
    connect(model, &ClientModel::numBlocksChanged, this, &RPCConsole::setNumBlocks);
    showNetworkState();
    connect(model, &ClientModel::networkActiveChanged, this, &RPCConsole::setNetworkActive);
    updateTrafficStats(model->bytesReceivedTotal(), model->bytesSentTotal());
    connect(model, &ClientModel::bytesChanged, this, &RPCConsole::updateTrafficStats);
    connect(model, &ClientModel::mempoolSizeChanged, this, &RPCConsole::setMempoolSize);

    QTableView* peers = m_ui->peerWidget;
    peers->setModel(model->peerTableModel());
    peers->verticalHeader()->hide();
    peers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    peers->setSelectionBehavior(QAbstractItemView::SelectRows);
    peers->setSelectionMode(QAbstractItemView::ExtendedSelection);
    peers->setContextMenuPolicy(Qt::CustomContextMenu);
    // The id column needs no more than its title, so the ping stays in view
    // beside the address; the ping column fits a slow peer's five digits.
    peers->setColumnWidth(PeerTableModel::NetNodeId, peers->horizontalHeader()->sectionSizeHint(PeerTableModel::NetNodeId));
    peers->setColumnWidth(PeerTableModel::Address, 200);
    peers->setColumnWidth(PeerTableModel::Subversion, 150);
    // The sample of 99.999 seconds is 99999 milliseconds, the widest five-digit value the column
    // is sized for; 80 is passed along as a further width.
    peers->setColumnWidth(PeerTableModel::Ping,
                          GUIUtil::textColumnWidth(peers, {GUIUtil::formatPingMillis(99.999)}, 80));
    peers->horizontalHeader()->setStretchLastSection(true);

    m_peersContextMenu = new QMenu(this);
    QAction* disconnectAction = m_peersContextMenu->addAction(tr("&Disconnect"));
    const struct {
        const char* text;
        // Ban lengths in seconds; the year is 365 days, 365 x 86400 = 31536000.
        int seconds;
    } bans[] = {{QT_TR_NOOP("1 &hour"), 3600},
                {QT_TR_NOOP("1 &day"), 86400},
                {QT_TR_NOOP("1 &week"), 604800},
                {QT_TR_NOOP("1 &year"), 31536000}};
    for (const auto& ban : bans) {
        QAction* action = m_peersContextMenu->addAction(tr("Ban for") + " " + tr(ban.text));
        // Copied so that the lambda captures a plain value: the table of bans is a local that is
        // gone by the time the menu entry is used.
        const int seconds = ban.seconds;
        connect(action, &QAction::triggered, this, [this, seconds] { banSelectedNode(seconds); });
    }
    connect(peers, &QTableView::customContextMenuRequested, this, &RPCConsole::showPeersTableContextMenu);
    connect(disconnectAction, &QAction::triggered, this, &RPCConsole::disconnectSelectedNode);
    // The selection model is created by setModel(), so this connection has to come after it; one
    // made earlier would have no object to listen to.
    connect(peers->selectionModel(), &QItemSelectionModel::selectionChanged, this, &RPCConsole::peerSelected);
    connect(model->peerTableModel(), &QAbstractItemModel::layoutChanged, this, &RPCConsole::peerLayoutChanged);
    connect(model->peerTableModel(), &QAbstractItemModel::layoutAboutToBeChanged, this,
            &RPCConsole::peerLayoutAboutToChange);

    QTableView* banned = m_ui->banlistWidget;
    banned->setModel(model->banTableModel());
    banned->verticalHeader()->hide();
    banned->setEditTriggers(QAbstractItemView::NoEditTriggers);
    banned->setSelectionBehavior(QAbstractItemView::SelectRows);
    banned->setSelectionMode(QAbstractItemView::SingleSelection);
    banned->setContextMenuPolicy(Qt::CustomContextMenu);
    banned->setColumnWidth(BanTableModel::Address, 200);
    banned->setColumnWidth(BanTableModel::Bantime, 250);
    banned->horizontalHeader()->setStretchLastSection(true);

    m_banContextMenu = new QMenu(this);
    QAction* unbanAction = m_banContextMenu->addAction(tr("&Unban"));
    connect(unbanAction, &QAction::triggered, this, &RPCConsole::unbanSelectedNode);
    connect(banned, &QTableView::customContextMenuRequested, this, &RPCConsole::showBanTableContextMenu);
    // Choosing a ban drops the peer selection and its details, so only one of the two tables
    // appears active.
    connect(banned, &QTableView::clicked, this, &RPCConsole::clearSelectedNode);
    connect(model->banTableModel(), &QAbstractItemModel::layoutChanged, this,
            &RPCConsole::showOrHideBanTableIfRequired);
    // Sets the starting state, because layoutChanged speaks up only at the next change of the
    // list.
    showOrHideBanTableIfRequired();

    m_ui->clientVersion->setText(model->fullVersionText());
    m_ui->clientUserAgent->setText(model->subVersionText());
    m_ui->dataDir->setText(model->dataDirectoryPath());
    m_ui->startupTime->setText(model->startupTimeText());
    m_ui->networkName->setText(QString::fromStdString(GetGlobalChainParams().NetworkId()));

    QStringList words;
    // Each command is offered twice, alone and after "help ", so that completion also works while
    // asking for help.
    for (const std::string& name : g_rpcCommandTable.ListCommandNames()) {
        words << QString::fromStdString(name) << QStringLiteral("help ") + QString::fromStdString(name);
    }
    words << QStringLiteral("help-console");
    // The order must match the sorting mode given to the completer below, which relies on it to
    // search; an unsorted list or another case rule would make it miss entries.
    words.sort(Qt::CaseSensitive);
    m_completer = new QCompleter(words, this);
    m_completer->setModelSorting(QCompleter::CaseSensitivelySortedModel);
    m_ui->lineEdit->setCompleter(m_completer);
    m_completer->popup()->installEventFilter(this);

    launchExecutor();
}

// Safe to call again while the thread runs: it then returns at once. Signals between the window
// and the executor are queued across the threads, so commands run one at a time, in the order they
// were entered.
void RPCConsole::launchExecutor()
{
    if (m_executorThread.isRunning()) return;
    // Created without a parent, since Qt refuses to move an object that has one to another thread.
    // Its deletion is tied to the end of the thread instead.
    auto* executor = new RPCExecutor();
    executor->moveToThread(&m_executorThread);
    // The text form of connect can use the two-argument variant of the slot, leaving html at its
    // default; command output thus arrives in message() without being marked as markup.
    connect(executor, SIGNAL(reply(int, QString)), this, SLOT(message(int, QString)));
    connect(executor, &RPCExecutor::programCloses, this, &RPCConsole::tellProgramCloses);
    connect(this, &RPCConsole::cmdRequest, executor, &RPCExecutor::request);
    connect(this, &RPCConsole::stopExecutor, &m_executorThread, &QThread::quit);
    // The direct connection makes deleteLater() run on the executor thread itself as it finishes,
    // where the pending deletion is still carried out after the event loop has ended.
    connect(&m_executorThread, &QThread::finished, executor, &QObject::deleteLater, Qt::DirectConnection);
    m_executorThread.start(QThread::InheritPriority);
}

// Appends one entry as a small table of time, icon and text. The classes written here take their
// look from the style sheet set in clear(), which must have run before the first message.
void RPCConsole::message(int category, const QString& message, bool html)
{
    const QString cssClass = categoryCssClass(category);
    QString out = QStringLiteral("<table><tr><td class=\"time\" width=\"65\">");
    out += QTime::currentTime().toString(Qt::TextDate);
    out += QStringLiteral("</td>");
    // Not a file name: the document finds the image among the resources that clear() registered
    // under this class name.
    out += QStringLiteral("<td class=\"icon\" width=\"32\"><img src=\"") + cssClass + QStringLiteral("\"></td>");
    out += QStringLiteral("<td class=\"message ") + cssClass + QStringLiteral("\" valign=\"middle\">");
    // Text is escaped unless the caller vouches for it as markup, so angle brackets in a command
    // or its result are displayed rather than interpreted.
    out += html ? message : GUIUtil::escapeHtml(message, false);
    out += QStringLiteral("</td></tr></table>");
    m_ui->messagesWidget->append(out);
}

// Runs on the GUI thread in answer to programCloses and releases the hold that request() kept.
// Each emission must get here exactly once: a missed one would leave HoldsProgramOpen() true for
// good, a doubled one would take the counter below its due.
void RPCConsole::tellProgramCloses(const QString& backup, bool chainDropped)
{
    // The box shows this as rich text, so the backup name is escaped before it is inserted.
    QString text =
        tr("%1 will close now: the keys that do not decrypt were removed from the wallet file, and the wallet "
           "must be loaded again without them. After a restart the passphrase unlocks the other keys. The wallet "
           "file as it was is kept as %2 in the wallet directory.")
            .arg(tr("Yeltcoin Core"), backup.toHtmlEscaped());
    if (chainDropped) {
        text += "<br><br><b>" +
                tr("The HD seed was among those keys: from the restart on, the wallet makes its new keys at "
                   "random. Make a new backup of the wallet after the restart.") +
                "</b>";
    }
    QMessageBox box(QMessageBox::Warning, tr("Damaged keys removed"), "<qt>" + text + "</qt>", QMessageBox::Ok,
                    this);
    // The modal box runs its own event loop, so the rest of the window goes on reacting meanwhile;
    // that is why the hold is released only after it returns.
    box.exec();
    // The window's watch for the stop now closes the program.
    --g_closingHolds;
}

// Rebuilds the output from nothing: icons, style sheet, then the welcome text. It also empties the
// input line and takes the focus. The history is optional because setFontSize() reuses this method
// and must keep it.
void RPCConsole::clear(bool clearHistory)
{
    m_ui->messagesWidget->clear();
    if (clearHistory) {
        m_history.clear();
        m_historyCursor = 0;
    }
    m_ui->lineEdit->clear();
    m_ui->lineEdit->setFocus();

    for (const ConsoleIcon& icon : CONSOLE_ICONS) {
        // Icons follow the font: at 12 points they are scaled to 24 x 24 pixels.
        const QImage image = m_theme->tintedImage(QString::fromLatin1(icon.path))
                                 .scaled(2 * m_consoleFontSize, 2 * m_consoleFontSize, Qt::IgnoreAspectRatio,
                                         Qt::SmoothTransformation);
        m_ui->messagesWidget->document()->addResource(QTextDocument::ImageResource,
                                                      QUrl(QString::fromLatin1(icon.cssClass)), image);
    }

    const QString family = QFontInfo(GUIUtil::monospaceFont()).family();
    const QString size = QStringLiteral("%1pt").arg(m_consoleFontSize);
    // A default style sheet affects only HTML inserted after it is set. It therefore has to
    // precede the welcome message, and setFontSize() has to rewrite the sizes of older entries
    // itself.
    m_ui->messagesWidget->document()->setDefaultStyleSheet(
        QStringLiteral("table { }"
                       "td.time { color: #808080; font-size: %2; padding-top: 3px; } "
                       "td.message { font-family: %1; font-size: %2; white-space:pre-wrap; } "
                       "td.cmd-request { color: #006060; } "
                       "td.cmd-error { color: red; } "
                       ".secwarning { color: red; }"
                       "b { color: #006060; } ")
            .arg(family, size));

    message(CategoryReply,
            tr("Welcome to the %1 RPC console.").arg(tr("Yeltcoin Core")) + "<br>" +
                tr("Use up and down arrows to navigate history, and %1 to clear screen.")
                    .arg(QStringLiteral("<b>Ctrl-L</b>")) +
                "<br>" + tr("Type %1 for an overview of available commands.").arg(QStringLiteral("<b>help</b>")) +
                "<br>" +
                tr("For more information on using this console type %1.").arg(QStringLiteral("<b>help-console</b>")) +
                "<br><span class=\"secwarning\"><br>" +
                tr("WARNING: Scammers have been active, telling users to type commands here, stealing their wallet "
                   "contents. Do not use this console without fully understanding the ramifications of a command.") +
                "</span>",
            true);
}

void RPCConsole::fontBigger() { setFontSize(m_consoleFontSize + 1); }

void RPCConsole::fontSmaller() { setFontSize(m_consoleFontSize - 1); }

// Sizes outside the limits are ignored, both limits being allowed. Existing output is kept by
// taking it out as HTML, replacing the size in it and putting it back after the rebuild.
void RPCConsole::setFontSize(int newSize)
{
    if (newSize < CONSOLE_FONT_MIN || newSize > CONSOLE_FONT_MAX) return;
    // Taken before clear() wipes the output and while m_consoleFontSize still holds the old size:
    // going from 12 to 13 turns "font-size:12pt" into "font-size:13pt".
    QString html = m_ui->messagesWidget->toHtml();
    html.replace(QStringLiteral("font-size:%1pt").arg(m_consoleFontSize), QStringLiteral("font-size:%1pt").arg(newSize));
    m_consoleFontSize = newSize;
    QSettings().setValue(QStringLiteral("consoleFontSize"), newSize);

    QScrollBar* bar = m_ui->messagesWidget->verticalScrollBar();
    // The position is kept as a share of the range, as the range changes with the font: 300 of 400
    // is 0.75, which becomes 360 if the new maximum is 480. A maximum of 0 means there is nothing
    // to scroll and would divide by zero.
    const double fraction = bar->maximum() == 0 ? 0 : double(bar->value()) / bar->maximum();
    // Sets up icons and styles for the new size. The welcome text it prints is replaced by the
    // saved output on the next line.
    clear(false);
    m_ui->messagesWidget->setHtml(html);
    bar->setValue(int(bar->maximum() * fraction));
}

// Checks the line, shows it, hands it to the executor and records it. Two forms are in play: the
// executor gets the text as typed, while the output and the history get the filtered one from the
// parser.
void RPCConsole::on_lineEdit_returnPressed()
{
    const QString command = m_ui->lineEdit->text();
    if (command.isEmpty()) return;
    // The line is taken: its completions are over. Return reaches the line
    // past the pop-up, which would otherwise stay open under it.
    if (m_completer) m_completer->popup()->hide();

    std::string filtered;
    try {
        std::string ignored;
        // With execute false no command runs; the pass only proves that the line parses and yields
        // its filtered form. After a failure the method returns before the input line is cleared,
        // so the user can correct the text.
        if (!ParseConsoleLine(ignored, command.toStdString(), false, &filtered))
            throw std::runtime_error("Invalid command line");
    } catch (const std::exception& e) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"),
                        QStringLiteral("Error: ") + QString::fromStdString(e.what()), QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return;
    }

    m_ui->lineEdit->clear();
    m_textBeforeBrowsing = QString();
    const QString shown = QString::fromStdString(filtered);
    message(CategoryRequest, shown);
    Q_EMIT cmdRequest(command);

    // A repeated command moves to the end instead of appearing twice: after a, b, c, entering a
    // again gives b, c, a. Beyond the limit the oldest entries go.
    m_history.removeAll(shown);
    m_history.append(shown);
    while (m_history.size() > CONSOLE_HISTORY_LIMIT) m_history.removeFirst();
    // One past the last entry stands for the line being typed, so the next Up shows the newest
    // command.
    m_historyCursor = m_history.size();
    scrollToEnd();
}

// The cursor runs from 0 to the size of the history, the last value meaning the unsent line. With
// three entries, Up goes 3, 2, 1, 0 and stays there; Down leads back to 3 and restores the draft.
void RPCConsole::browseHistory(int offset)
{
    // The draft is saved only when leaving the unsent line; saving it at other positions would
    // overwrite it with a history entry.
    if (m_historyCursor == m_history.size()) m_textBeforeBrowsing = m_ui->lineEdit->text();
    m_historyCursor = qBound(0, m_historyCursor + offset, m_history.size());
    if (m_historyCursor < m_history.size())
        m_ui->lineEdit->setText(m_history.at(m_historyCursor));
    else
        m_ui->lineEdit->setText(m_textBeforeBrowsing.isNull() ? QString() : m_textBeforeBrowsing);
}

void RPCConsole::scrollToEnd()
{
    QScrollBar* bar = m_ui->messagesWidget->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void RPCConsole::on_tabWidget_currentChanged(int index)
{
    // Moving to the console keeps the peer selection and moving to any tab other than these two
    // drops it.
    if (index == TabConsole)
        m_ui->lineEdit->setFocus();
    else if (index != TabPeers)
        clearSelectedNode();
}

void RPCConsole::on_openDebugLogfileButton_clicked() { GUIUtil::openDebugLogInViewer(); }

void RPCConsole::on_pushButton_opendir_clicked()
{
    // Reads the path back from the label, which attachClientModel() fills in.
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_ui->dataDir->text()));
}

void RPCConsole::on_sldGraphRange_valueChanged(int value)
{
    applyTrafficGraphRange(value * TRAFFIC_SLIDER_STEP_MINUTES);
}

// The graph takes minutes and the label's formatter seconds, hence the factor of 60. Shared by the
// constructor and the slider so that graph and label change together.
void RPCConsole::applyTrafficGraphRange(int minutes)
{
    m_ui->trafficGraph->setGraphRangeMins(minutes);
    m_ui->lblGraphRange->setText(GUIUtil::formatDuration(minutes * 60));
}

void RPCConsole::updateTrafficStats(quint64 totalBytesIn, quint64 totalBytesOut)
{
    m_ui->lblBytesIn->setText(GUIUtil::formatByteCount(totalBytesIn));
    m_ui->lblBytesOut->setText(GUIUtil::formatByteCount(totalBytesOut));
}

// Builds a text such as "10 (In: 2 / Out: 8)", plus a note when networking is off. The counts are
// read from the model each time, which is why the two slots below ignore their arguments.
void RPCConsole::showNetworkState()
{
    if (!m_clientModel) return;
    QString text = QString::number(m_clientModel->connectionCount(ClientModel::DirectionAll)) + " (" + tr("In:") + " " +
                   QString::number(m_clientModel->connectionCount(ClientModel::DirectionIn)) + " / " + tr("Out:") +
                   " " + QString::number(m_clientModel->connectionCount(ClientModel::DirectionOut)) + ")";
    if (!m_clientModel->isNetworkActive()) text += " (" + tr("Network activity disabled") + ")";
    m_ui->numberOfConnections->setText(text);
}

void RPCConsole::setNumConnections(int count)
{
    Q_UNUSED(count);
    showNetworkState();
}

void RPCConsole::setNetworkActive(bool networkActive)
{
    Q_UNUSED(networkActive);
    showNetworkState();
}

void RPCConsole::setNumBlocks(int count, const QDateTime& blockDate, double nVerificationProgress, bool headers)
{
    Q_UNUSED(nVerificationProgress);
    // Progress of headers alone is skipped, so the labels describe blocks and not headers that are
    // ahead of them.
    if (headers) return;
    m_ui->numberOfBlocks->setText(QString::number(count));
    m_ui->lastBlockTime->setText(blockDate.toString());
}

void RPCConsole::setMempoolSize(long numberOfTxs, size_t dynUsage)
{
    m_ui->mempoolNumberTxs->setText(QString::number(numberOfTxs));
    // Decimal units: 512300 bytes show as "512.30 KB" and 2500000 as "2.50 MB". The choice is made
    // before rounding, so 999999 still reads "1000.00 KB".
    if (dynUsage < 1000000)
        m_ui->mempoolSize->setText(QString::number(dynUsage / 1000.0, 'f', 2) + " KB");
    else
        m_ui->mempoolSize->setText(QString::number(dynUsage / 1000000.0, 'f', 2) + " MB");
}

void RPCConsole::resizeEvent(QResizeEvent* event) { QWidget::resizeEvent(event); }

// The peer table is polled only while the window is visible; hideEvent() stops the timer that
// starts here.
void RPCConsole::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_clientModel && m_clientModel->peerTableModel()) m_clientModel->peerTableModel()->startRefreshTimer();
}

void RPCConsole::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_clientModel && m_clientModel->peerTableModel()) m_clientModel->peerTableModel()->stopRefreshTimer();
}

void RPCConsole::showPeersTableContextMenu(const QPoint& point)
{
    // The point serves only to find out whether a row was hit, as it is relative to the table; the
    // menu needs screen coordinates and takes them from the cursor. A click on empty space opens
    // nothing.
    if (m_ui->peerWidget->indexAt(point).isValid() && m_peersContextMenu) m_peersContextMenu->exec(QCursor::pos());
}

void RPCConsole::showBanTableContextMenu(const QPoint& point)
{
    if (m_ui->banlistWidget->indexAt(point).isValid() && m_banContextMenu) m_banContextMenu->exec(QCursor::pos());
}

void RPCConsole::showOrHideBanTableIfRequired()
{
    if (!m_clientModel) return;
    const bool visible = m_clientModel->banTableModel()->hasRows();
    m_ui->banlistWidget->setVisible(visible);
    m_ui->banHeading->setVisible(visible);
}

void RPCConsole::clearSelectedNode()
{
    // The table has no selection model until a client model is attached, and a tab change can come
    // here earlier. Clearing makes peerSelected() run with nothing newly selected, which it
    // ignores.
    if (QItemSelectionModel* selection = m_ui->peerWidget->selectionModel()) selection->clearSelection();
    m_selectedNodeIds.clear();
    m_ui->detailWidget->hide();
    m_ui->peerHeading->setText(tr(NO_PEER_SELECTED));
}

void RPCConsole::peerSelected(const QItemSelection& selected, const QItemSelection& deselected)
{
    Q_UNUSED(deselected);
    // Acts only on newly selected rows. When several peers are selected, the details show the
    // first of the latest addition.
    if (!m_clientModel || !m_clientModel->peerTableModel() || selected.indexes().isEmpty()) return;
    if (const CPeerTableRow* row = m_clientModel->peerTableModel()->rowStats(selected.indexes().first().row()))
        showPeerDetail(row);
}

// Saves the selected peers by node id, because the coming change may move them to other rows.
// Whole rows are selected and each cell counts as an index, so an id can be stored several times.
void RPCConsole::peerLayoutAboutToChange()
{
    if (!m_clientModel) return;
    const QModelIndexList selected = m_ui->peerWidget->selectionModel()->selectedIndexes();
    m_selectedNodeIds.clear();
    for (const QModelIndex& index : selected) {
        if (const CPeerTableRow* row = m_clientModel->peerTableModel()->rowStats(index.row()))
            m_selectedNodeIds.append(row->stats.nNodeId);
    }
}

void RPCConsole::peerLayoutChanged()
{
    if (!m_clientModel || !m_clientModel->peerTableModel() || m_selectedNodeIds.isEmpty()) return;
    PeerTableModel* model = m_clientModel->peerTableModel();
    const CPeerTableRow* fetched = nullptr;
    bool unselect = false, reselect = false;

    const QModelIndexList selection = m_ui->peerWidget->selectionModel()->selectedIndexes();
    const int selectedRow = selection.isEmpty() ? -1 : selection.first().row();
    // The first saved peer is the one whose details are followed. A negative row means that it is
    // no longer in the table.
    const int detailRow = model->rowOfNode(m_selectedNodeIds.first());
    if (detailRow < 0) {
        unselect = true;
    } else {
        if (detailRow != selectedRow) {
            unselect = true;
            reselect = true;
        }
        fetched = model->rowStats(detailRow);
    }

    // A peer that went takes its selection with it in the refresh (rows
    // past the new end lose their indexes): its details go all the same.
    if (unselect && (selectedRow >= 0 || detailRow < 0)) clearSelectedNode();
    if (reselect) {
        for (const NodeId id : m_selectedNodeIds)
            if (model->rowOfNode(id) >= 0) m_ui->peerWidget->selectRow(model->rowOfNode(id));
    }
    // Also reached when the peer kept its row, so the open details follow the refreshed figures.
    if (fetched) showPeerDetail(fetched);
}

void RPCConsole::showPeerDetail(const CPeerTableRow* row)
{
    const CPeerStats& s = row->stats;
    QString heading = QString::fromStdString(s.strPeerName) + " " + tr("(node id: %1)").arg(s.nNodeId);
    if (!s.strLocalAddrSeen.empty())
        heading += "<br />" + tr("via %1").arg(GUIUtil::escapeHtml(QString::fromStdString(s.strLocalAddrSeen)));
    m_ui->peerHeading->setText(heading);

    // Taken once, so that the durations below are measured against the same moment.
    const int64_t now = SystemTimeSeconds();
    m_ui->peerWhitelisted->setText(s.fWhitelistedPeer ? tr("Yes") : tr("No"));
    m_ui->peerDirection->setText(s.fInbound ? tr("Inbound") : tr("Outbound"));
    m_ui->peerVersion->setText(QString::number(s.nPeerVersion));
    m_ui->peerSubversion->setText(QString::fromStdString(s.strUserAgentClean));
    m_ui->peerServices->setText(GUIUtil::formatServiceFlags(s.nPeerServices));
    m_ui->peerHeight->setText(QString::number(s.nPeerStartHeight));
    m_ui->peerConnTime->setText(GUIUtil::formatDuration(int(now - s.nConnectedTime)));
    // A time of 0 means nothing has been sent yet; subtracting it would show the whole time since
    // 1970.
    m_ui->peerLastSend->setText(s.nLastSendTime ? GUIUtil::formatDuration(int(now - s.nLastSendTime)) : tr("never"));
    m_ui->peerLastRecv->setText(s.nLastRecvTime ? GUIUtil::formatDuration(int(now - s.nLastRecvTime)) : tr("never"));
    m_ui->peerBytesSent->setText(GUIUtil::formatByteCount(s.nBytesSent));
    m_ui->peerBytesRecv->setText(GUIUtil::formatByteCount(s.nBytesReceived));
    m_ui->peerPingTime->setText(GUIUtil::formatPingMillis(s.dPingSeconds));
    m_ui->peerPingWait->setText(GUIUtil::formatPingMillis(s.dPingWaitSeconds));
    m_ui->peerMinPing->setText(GUIUtil::formatPingMillis(s.dBestPingSeconds));
    m_ui->timeoffset->setText(GUIUtil::formatClockOffset(s.nPeerTimeOffset));

    if (row->syncAvailable) {
        m_ui->peerBanScore->setText(QString::number(row->sync.nBanScore));
        // Negative heights stand for a value not known yet, while 0 is a real height, the genesis
        // block.
        m_ui->peerSyncHeight->setText(row->sync.nPeerBestHeight >= 0 ? QString::number(row->sync.nPeerBestHeight)
                                                                      : tr("Unknown"));
        m_ui->peerCommonHeight->setText(row->sync.nCommonAncestorHeight >= 0
                                            ? QString::number(row->sync.nCommonAncestorHeight)
                                            : tr("Unknown"));
    }
    m_ui->detailWidget->show();
}

void RPCConsole::disconnectSelectedNode()
{
    if (!g_connman) return;
    const QModelIndexList nodes = GUIUtil::selectedRowIndexes(m_ui->peerWidget, PeerTableModel::NetNodeId);
    for (const QModelIndex& node : nodes) {
        // The id is read from the table cell, as a peer is addressed by id and not by row. The
        // selection is cleared only if the disconnect succeeded.
        const NodeId id = node.data().toLongLong();
        if (g_connman->DisconnectPeerById(id)) clearSelectedNode();
    }
}

// Bans the addresses of the selected peers for bantime seconds. The row is looked up anew from the
// node id, since the ban needs the address from the peer's statistics and not just the id.
void RPCConsole::banSelectedNode(int bantime)
{
    if (!m_clientModel || !g_connman) return;
    PeerTableModel* model = m_clientModel->peerTableModel();
    const QModelIndexList nodes = GUIUtil::selectedRowIndexes(m_ui->peerWidget, PeerTableModel::NetNodeId);
    for (const QModelIndex& node : nodes) {
        const NodeId id = node.data().toLongLong();
        const int row = model->rowOfNode(id);
        if (row < 0) return;
        if (const CPeerTableRow* stats = model->rowStats(row))
            g_connman->BanAddress(stats->stats.addrPeer, BAN_REASON_MANUAL, bantime);
    }
    clearSelectedNode();
    // Reloads the ban list at once so that the new entries appear without waiting for another
    // trigger.
    m_clientModel->banTableModel()->refresh();
}

void RPCConsole::unbanSelectedNode()
{
    if (!m_clientModel) return;
    // The texts first: a refresh replaces the rows the indexes point at.
    QStringList texts;
    for (const QModelIndex& node : GUIUtil::selectedRowIndexes(m_ui->banlistWidget, BanTableModel::Address))
        texts << node.data().toString();
    for (const QString& text : texts) {
        CNetSubnet subnet;
        ParseSubnet(text.toStdString(), subnet);
        // Text that does not parse as a subnet is skipped, so one odd row does not keep the others
        // from being lifted.
        if (subnet.IsValid() && g_connman) {
            g_connman->UnbanSubnet(subnet);
            m_clientModel->banTableModel()->refresh();
        }
    }
}

// The enum values are used directly as tab positions, here and in on_tabWidget_currentChanged(),
// so they must follow the order of the tabs in the form.
void RPCConsole::setTabFocus(enum TabTypes tabType) { m_ui->tabWidget->setCurrentIndex(tabType); }
