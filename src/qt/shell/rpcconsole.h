// The debug window: the node's information, an RPC console (echo and
// replies, history, completion, font size), the traffic graph and the peer
// and ban tables with their menus. The main window makes it without a
// parent (a window of its own) or, without a wallet, as its central widget.
//
// The console runs each line on RPCExecutor's thread, so a long command
// never stops the GUI. Lines are checked and filtered (sensitive arguments
// become "(…)") before they are echoed or remembered; the executor gets the
// full line and logs nothing of it.
//
// GUI thread only, except RPCExecutor, which lives on the executor thread.
#ifndef YELT_QT_SHELL_RPCCONSOLE_H
#define YELT_QT_SHELL_RPCCONSOLE_H

#include <net/node.h>
#include <qt/consoleparser.h>

#include <memory>
#include <string>

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QWidget>

class ClientModel;
class PlatformTheme;
class QCompleter;
class QItemSelection;
class QMenu;
class QtRPCTimerInterface;
struct CPeerTableRow;

namespace Ui {
class RPCConsole;
}

// Categories of console rows.
enum ConsoleMessageCategory { CategoryRequest = 2, CategoryReply = 3, CategoryError = 4 };

// Runs console lines on its own thread and answers each with one reply.
class RPCExecutor : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    // "help-console" gives the console's help; any other line is executed:
    // its result, or the error as "message (code N)", "Error: <what>" or
    // "Parse error: unbalanced ' or \"".
    void request(const QString& command);

Q_SIGNALS:
    void reply(int category, const QString& command);
    // After the reply of a line whose removedamagedkeys removed keys (the
    // node stops): backup is the file as it was, chainDropped whether the
    // HD seed went with them.
    void programCloses(const QString& backup, bool chainDropped);
};

class RPCConsole : public QWidget
{
    Q_OBJECT

public:
    enum TabTypes { TabInformation = 0, TabConsole = 1, TabNetworkTraffic = 2, TabPeers = 3 };

    static constexpr int CONSOLE_HISTORY_LIMIT = 50;
    static constexpr int CONSOLE_FONT_MIN = 4;
    static constexpr int CONSOLE_FONT_MAX = 40;
    static constexpr int INITIAL_TRAFFIC_RANGE_MINUTES = 30;
    static constexpr int TRAFFIC_SLIDER_STEP_MINUTES = 5;

    // theme is not owned and outlives the window.
    RPCConsole(const PlatformTheme* theme, QWidget* parent = nullptr);
    // Saves the geometry, withdraws the timer factory and stops a running
    // executor.
    ~RPCConsole() override;

    // The console line parser (consoleparser.h) with the node's command
    // table as the runner.
    static bool ParseConsoleLine(std::string& result, const std::string& line, bool execute = true,
                                 std::string* filteredOut = nullptr);
    static bool ExecuteConsoleLine(std::string& result, const std::string& line)
    {
        return ParseConsoleLine(result, line, true, nullptr);
    }
    // The same with a runner of the caller's.
    static bool ParseConsoleLine(std::string& result, const std::string& line, bool execute,
                                 std::string* filteredOut, const ConsoleRequestRunner& run);

    // While true, the program must not close on a stop request: a removal
    // of damaged keys is running, or the console is telling the user why
    // the program closes after one (any thread).
    static bool HoldsProgramOpen();

    // Attaches the client model (not owned), or with none stops the
    // executor and waits for it.
    void attachClientModel(ClientModel* model);

    // The history in its filtered form, oldest first.
    const QStringList& commandHistory() const { return m_history; }
    int consoleFontSize() const { return m_consoleFontSize; }
    const QList<NodeId>& selectedNodeIds() const { return m_selectedNodeIds; }
    QMenu* peersContextMenu() const { return m_peersContextMenu; }
    QMenu* banContextMenu() const { return m_banContextMenu; }
    QCompleter* commandCompleter() const { return m_completer; }
    bool isExecutorRunning() const { return m_executorThread.isRunning(); }
    // The css class of a category's rows.
    static QString categoryCssClass(int category);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

Q_SIGNALS:
    void stopExecutor();
    void cmdRequest(const QString& command);

private Q_SLOTS:
    void on_lineEdit_returnPressed();
    void on_tabWidget_currentChanged(int index);
    void on_openDebugLogfileButton_clicked();
    void on_pushButton_opendir_clicked();
    void on_sldGraphRange_valueChanged(int value);
    void updateTrafficStats(quint64 totalBytesIn, quint64 totalBytesOut);
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showPeersTableContextMenu(const QPoint& point);
    void showBanTableContextMenu(const QPoint& point);
    void showOrHideBanTableIfRequired();
    void clearSelectedNode();
    // Says, in a box the user closes, that the program closes now and why;
    // then lets the stop close it.
    void tellProgramCloses(const QString& backup, bool chainDropped);

public Q_SLOTS:
    // Empties the output (and with clearHistory the history) and writes the
    // welcome text again.
    void clear(bool clearHistory = true);
    void fontBigger();
    void fontSmaller();
    // Sizes outside CONSOLE_FONT_MIN..CONSOLE_FONT_MAX are ignored.
    void setFontSize(int newSize);
    // Appends one row; text is escaped unless html.
    void message(int category, const QString& message, bool html = false);
    void setNumConnections(int count);
    void setNetworkActive(bool networkActive);
    void setNumBlocks(int count, const QDateTime& blockDate, double nVerificationProgress, bool headers);
    void setMempoolSize(long numberOfTxs, size_t dynUsage);
    // Moves through the history by offset (negative is older).
    void browseHistory(int offset);
    void scrollToEnd();
    void peerSelected(const QItemSelection& selected, const QItemSelection& deselected);
    void peerLayoutAboutToChange();
    void peerLayoutChanged();
    void disconnectSelectedNode();
    // Bans the selected peers' addresses for bantime seconds from now.
    void banSelectedNode(int bantime);
    void unbanSelectedNode();
    void setTabFocus(enum RPCConsole::TabTypes tabType);

private:
    void applyTrafficGraphRange(int minutes);
    void showNetworkState();
    void showPeerDetail(const CPeerTableRow* row);
    void launchExecutor();

    std::unique_ptr<Ui::RPCConsole> m_ui;
    ClientModel* m_clientModel = nullptr;
    QStringList m_history;
    int m_historyCursor = 0;
    QString m_textBeforeBrowsing;
    const PlatformTheme* m_theme;
    std::unique_ptr<QtRPCTimerInterface> m_timerFactory;
    QMenu* m_peersContextMenu = nullptr;
    QMenu* m_banContextMenu = nullptr;
    QCompleter* m_completer = nullptr;
    int m_consoleFontSize = 0;
    QThread m_executorThread;
    QList<NodeId> m_selectedNodeIds;
};

#endif
