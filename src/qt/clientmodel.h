// The GUI's view of the running node: connections, chain height and tip
// time, the best known header, the mempool, traffic, warnings, version,
// start time and data directory. It turns the node's notifications (the UI
// hub) into Qt signals on the GUI thread, polls the mempool and the traffic
// every MODEL_UPDATE_INTERVAL_MS, and owns the peer and ban table models.
//
// The application object makes one once the node's start-up succeeded and
// deletes it when the shutdown is requested, before the node shuts down.
//
// Threads: GUI thread only, except the hub relays (clientmodel.cpp), which
// run on whichever node thread raises a hub signal. No query blocks on
// cs_main: the chain tip and the best header are cached from the
// notifications, and where no notification has filled a cache yet the
// query only tries the lock (a busy lock answers "not known yet").
#ifndef YELT_QT_CLIENTMODEL_H
#define YELT_QT_CLIENTMODEL_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include <QDateTime>
#include <QObject>
#include <QString>

class BanTableModel;
class CBlockIndex;
class OptionsModel;
class PeerTableModel;
class QTimer;
struct ClientModelRelay;

// The poll period of the models and the throttle window of tip
// notifications during initial sync.
static constexpr int MODEL_UPDATE_INTERVAL_MS = 250;

class ClientModel : public QObject
{
    Q_OBJECT

public:
    // The connection manager's direction flags.
    enum ConnectionDirection { DirectionNone = 0, DirectionIn = 1, DirectionOut = 2, DirectionAll = 3 };
    // Where new blocks come from.
    enum BlockOrigin { OriginNone = 0, OriginReindex = 1, OriginDisk = 2, OriginNetwork = 3 };

    // optionsModel is not owned and outlives the client model. Connects the
    // hub relays and starts the poll.
    explicit ClientModel(OptionsModel* optionsModel, QObject* parent = nullptr);
    // Removes every hub relay first (a relay running on a node thread
    // finishes before the model goes), then the children.
    ~ClientModel() override;

    OptionsModel* optionsModel() const { return m_optionsModel; }
    PeerTableModel* peerTableModel() const { return m_peerTableModel; }
    BanTableModel* banTableModel() const { return m_banTableModel; }

    // Peers in the given direction (any other value counts none); 0 without
    // a connection manager.
    int connectionCount(int direction) const;
    // Height of the active tip, -1 for an empty chain or while not known.
    int blockHeight() const;
    // The best header's height and block time (seconds since 1970), -1
    // while no header is known.
    int headerTipHeight() const;
    int64_t headerTipTime() const;
    long mempoolTransactionCount() const;
    size_t mempoolMemoryUsage() const;
    quint64 bytesReceivedTotal() const;
    quint64 bytesSentTotal() const;
    // The estimated fraction (0..1) of transactions verified up to tip;
    // with none, up to the active tip (0 while it is not known).
    double verificationProgress(const CBlockIndex* tip) const;
    // The active tip's block time, or the genesis block's for an empty
    // chain (or while the tip is not known).
    QDateTime tipBlockDate() const;
    // Whether the node is in its initial block download, as the last tip
    // notification said; before the first one, asked of the node when
    // cs_main is free, else true.
    bool isInitialSync() const;
    BlockOrigin blockOrigin() const;
    // Switches peer-to-peer networking; nothing without a connection manager.
    void switchNetworkActive(bool active);
    // False without a connection manager.
    bool isNetworkActive() const;
    QString warningsText() const;
    QString fullVersionText() const;
    // The user agent the node announces to peers.
    QString subVersionText() const;
    bool isReleaseBuild() const { return true; }
    QString startupTimeText() const;
    QString dataDirectoryPath() const;

    // Test hook: the millisecond clock of the throttle (nullptr restores
    // the system clock). Set before any notification is raised.
    static void TEST_setClock(int64_t (*clock)());
    // Test hook: forget the last forwarded notification times.
    static void TEST_resetThrottle();

Q_SIGNALS:
    void numConnectionsChanged(int count);
    // A new block tip (header false) or best header (header true).
    void numBlocksChanged(int count, const QDateTime& blockDate, double nVerificationProgress, bool header);
    void mempoolSizeChanged(long count, size_t mempoolSizeInBytes);
    void networkActiveChanged(bool networkActive);
    void alertsChanged(const QString& warnings);
    void bytesChanged(quint64 totalBytesIn, quint64 totalBytesOut);
    // A message for the main window; nothing of the model raises it.
    void message(const QString& title, const QString& message, unsigned int style);
    void showProgress(const QString& title, int nProgress);

public Q_SLOTS:
    void updateTimer();
    void updateNumConnections(int numConnections);
    void updateNetworkActive(bool networkActive);
    void updateAlert();
    void updateBanlist();

private:
    void connectCoreSignals();
    void disconnectCoreSignals();
    // Fills the tip or header cache under a try-lock of cs_main; false when
    // the lock was busy.
    bool fillTipCache() const;
    bool fillHeaderCache() const;
    bool fillInitialSyncCache() const;

    OptionsModel* m_optionsModel;
    PeerTableModel* m_peerTableModel = nullptr;
    BanTableModel* m_banTableModel = nullptr;
    QTimer* m_refreshTimer = nullptr;
    // Shared with the hub relays: the caches they write and the model
    // pointer they post to, cleared (under its lock) before the model goes.
    std::shared_ptr<ClientModelRelay> m_relay;
};

#endif
