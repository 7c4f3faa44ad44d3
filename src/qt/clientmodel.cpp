#include <qt/clientmodel.h>

#include <qt/bantablemodel.h>
#include <qt/guiutil.h>
#include <qt/peertablemodel.h>

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <net/connman.h>
#include <policy/txmempool.h>
#include <util/clientversion.h>
#include <util/datadir.h>
#include <util/ui_interface.h>
#include <util/utiltime.h>
#include <util/warnings.h>
#include <validation/chainstate.h>

#include <mutex>
#include <vector>

#include <boost/signals2/connection.hpp>

#include <QDebug>
#include <QMetaObject>
#include <QTimer>

// What the hub relays share with the model. A relay runs on the thread that
// raises the hub signal and holds mutex for its whole run; the model clears
// model under mutex before anything of it is destroyed, so a relay either
// finished or sees no model. The caches are atomics: relays write them,
// the GUI thread reads them.
struct ClientModelRelay {
    std::mutex mutex;
    ClientModel* model = nullptr;

    // The best known header, -1 until known.
    std::atomic<int> headerHeight{-1};
    std::atomic<int64_t> headerTime{-1};
    // The active tip (null for an empty chain), valid once tipKnown is
    // set. Block index entries live as long as the chain state.
    std::atomic<const CBlockIndex*> tip{nullptr};
    std::atomic<bool> tipKnown{false};
    // The initial-sync flag of the notifications: -1 until one came (or a
    // free cs_main let the model look), then 1 in initial sync, 0 after.
    // The node leaves initial sync once and for good, so 0 stays: a late
    // header notification computed before the change cannot bring it back.
    std::atomic<int> initialSync{-1};

    std::vector<boost::signals2::scoped_connection> connections;
};

namespace {

// The last forwarded tip notification of each kind, in milliseconds; shared
// by all models and written from node threads.
std::atomic<int64_t> g_lastBlockTipNotifyMs{0};
std::atomic<int64_t> g_lastHeaderTipNotifyMs{0};
std::atomic<int64_t (*)()> g_throttleClock{nullptr};

int64_t ThrottleNowMillis()
{
    int64_t (*clock)() = g_throttleClock.load();
    return clock ? clock() : CurrentTimeMillis();
}

double ProgressOf(const CBlockIndex* index)
{
    return EstimateVerificationProgress(GetGlobalChainParams().TxStats(), index);
}

void RelayProgress(ClientModelRelay& relay, const std::string& title, int percent)
{
    std::lock_guard<std::mutex> lock(relay.mutex);
    if (!relay.model) return;
    QMetaObject::invokeMethod(relay.model, "showProgress", Qt::QueuedConnection,
                              Q_ARG(QString, QString::fromStdString(title)), Q_ARG(int, percent));
}

void RelayConnectionCount(ClientModelRelay& relay, int count)
{
    std::lock_guard<std::mutex> lock(relay.mutex);
    if (!relay.model) return;
    QMetaObject::invokeMethod(relay.model, "updateNumConnections", Qt::QueuedConnection, Q_ARG(int, count));
}

void RelayNetworkActive(ClientModelRelay& relay, bool active)
{
    std::lock_guard<std::mutex> lock(relay.mutex);
    if (!relay.model) return;
    QMetaObject::invokeMethod(relay.model, "updateNetworkActive", Qt::QueuedConnection, Q_ARG(bool, active));
}

void NotifyAlertChanged(ClientModelRelay& relay)
{
    qDebug() << "NotifyAlertChanged";
    std::lock_guard<std::mutex> lock(relay.mutex);
    if (!relay.model) return;
    QMetaObject::invokeMethod(relay.model, "updateAlert", Qt::QueuedConnection);
}

void BannedListChanged(ClientModelRelay& relay)
{
    qDebug().noquote() << QStringLiteral("%1: Requesting update for peer banlist").arg(QStringLiteral("BannedListChanged"));
    std::lock_guard<std::mutex> lock(relay.mutex);
    if (!relay.model) return;
    QMetaObject::invokeMethod(relay.model, "updateBanlist", Qt::QueuedConnection);
}

void RelayTipChange(ClientModelRelay& relay, bool initialSync, const CBlockIndex* index, bool isHeader)
{
    if (!index) return;
    std::lock_guard<std::mutex> lock(relay.mutex);
    const int64_t now = initialSync ? ThrottleNowMillis() : 0;
    std::atomic<int64_t>& last = isHeader ? g_lastHeaderTipNotifyMs : g_lastBlockTipNotifyMs;

    // The caches follow every notification, also those the throttle drops.
    if (!initialSync)
        relay.initialSync = 0;
    else if (relay.initialSync != 0)
        relay.initialSync = 1;
    if (isHeader) {
        relay.headerHeight = index->nHeight;
        relay.headerTime = index->GetBlockTime();
    } else {
        relay.tip = index;
        relay.tipKnown = true;
    }
    if (initialSync && now - last.load() <= MODEL_UPDATE_INTERVAL_MS) return;
    if (!relay.model) return;

    const double progress = ProgressOf(index);
    QMetaObject::invokeMethod(relay.model, "numBlocksChanged", Qt::QueuedConnection, Q_ARG(int, index->nHeight),
                              Q_ARG(QDateTime, QDateTime::fromTime_t(uint32_t(index->GetBlockTime()))),
                              Q_ARG(double, progress), Q_ARG(bool, isHeader));
    last = now;
}

} // namespace

ClientModel::ClientModel(OptionsModel* optionsModel, QObject* parent)
    : QObject(parent), m_optionsModel(optionsModel), m_relay(std::make_shared<ClientModelRelay>())
{
    m_peerTableModel = new PeerTableModel(this);
    m_banTableModel = new BanTableModel(this);

    m_refreshTimer = new QTimer(this);
    connect(m_refreshTimer, &QTimer::timeout, this, &ClientModel::updateTimer);
    m_refreshTimer->start(MODEL_UPDATE_INTERVAL_MS);

    connectCoreSignals();
}

ClientModel::~ClientModel() { disconnectCoreSignals(); }

void ClientModel::TEST_setClock(int64_t (*clock)()) { g_throttleClock = clock; }

void ClientModel::TEST_resetThrottle()
{
    g_lastBlockTipNotifyMs = 0;
    g_lastHeaderTipNotifyMs = 0;
}

int ClientModel::connectionCount(int direction) const
{
    int flags = 0;
    switch (direction) {
    case DirectionIn: flags = CConnman::CONNECTIONS_IN; break;
    case DirectionOut: flags = CConnman::CONNECTIONS_OUT; break;
    case DirectionAll: flags = CConnman::CONNECTIONS_ALL; break;
    default: return 0;
    }
    return g_connman ? int(g_connman->CountPeers(flags)) : 0;
}

bool ClientModel::fillTipCache() const
{
    std::unique_lock<std::recursive_mutex> lock(cs_main, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    // A notification may have come in meanwhile; it is at least as new.
    std::lock_guard<std::mutex> relayLock(m_relay->mutex);
    if (!m_relay->tipKnown) {
        m_relay->tip = chainActive.Tip();
        m_relay->tipKnown = true;
    }
    return true;
}

bool ClientModel::fillHeaderCache() const
{
    std::unique_lock<std::recursive_mutex> lock(cs_main, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    std::lock_guard<std::mutex> relayLock(m_relay->mutex);
    if (pindexBestKnownHeader && m_relay->headerHeight == -1) {
        m_relay->headerHeight = pindexBestKnownHeader->nHeight;
        m_relay->headerTime = pindexBestKnownHeader->GetBlockTime();
    }
    return true;
}

int ClientModel::blockHeight() const
{
    if (!m_relay->tipKnown && !fillTipCache()) return -1;
    const CBlockIndex* tip = m_relay->tip;
    return tip ? tip->nHeight : -1;
}

int ClientModel::headerTipHeight() const
{
    if (m_relay->headerHeight == -1) fillHeaderCache();
    return m_relay->headerHeight;
}

int64_t ClientModel::headerTipTime() const
{
    if (m_relay->headerTime == -1) fillHeaderCache();
    return m_relay->headerTime;
}

long ClientModel::mempoolTransactionCount() const { return long(mempool.Size()); }

size_t ClientModel::mempoolMemoryUsage() const { return size_t(mempool.MemoryUsageBytes()); }

quint64 ClientModel::bytesReceivedTotal() const { return g_connman ? g_connman->TotalBytesReceived() : 0; }

quint64 ClientModel::bytesSentTotal() const { return g_connman ? g_connman->TotalBytesSent() : 0; }

double ClientModel::verificationProgress(const CBlockIndex* tip) const
{
    if (!tip) {
        if (!m_relay->tipKnown && !fillTipCache()) return 0;
        tip = m_relay->tip;
    }
    return ProgressOf(tip);
}

QDateTime ClientModel::tipBlockDate() const
{
    const CBlockIndex* tip = nullptr;
    if (m_relay->tipKnown || fillTipCache()) tip = m_relay->tip;
    const uint32_t time = tip ? uint32_t(tip->GetBlockTime()) : GetGlobalChainParams().GenesisBlock().nTime;
    return QDateTime::fromTime_t(time);
}

bool ClientModel::fillInitialSyncCache() const
{
    std::unique_lock<std::recursive_mutex> lock(cs_main, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    const bool initial = InInitialBlockDownload();
    std::lock_guard<std::mutex> relayLock(m_relay->mutex);
    if (m_relay->initialSync == -1) m_relay->initialSync = initial ? 1 : 0;
    return true;
}

bool ClientModel::isInitialSync() const
{
    // Asked for every new history row: never wait for cs_main, which
    // validation holds for long stretches during initial sync. Before any
    // notification, a busy lock most likely means exactly that.
    if (m_relay->initialSync == -1 && !fillInitialSyncCache()) return true;
    return m_relay->initialSync != 0;
}

ClientModel::BlockOrigin ClientModel::blockOrigin() const
{
    if (fReindexing) return OriginReindex;
    if (fImporting) return OriginDisk;
    if (g_connman && g_connman->CountPeers(CConnman::CONNECTIONS_ALL) > 0) return OriginNetwork;
    return OriginNone;
}

void ClientModel::switchNetworkActive(bool active)
{
    if (g_connman) g_connman->SetNetworkActive(active);
}

bool ClientModel::isNetworkActive() const { return g_connman && g_connman->GetNetworkActive(); }

QString ClientModel::warningsText() const { return QString::fromStdString(GetWarnings("gui")); }

QString ClientModel::fullVersionText() const { return QString::fromStdString(FullVersionString()); }

QString ClientModel::subVersionText() const { return QString::fromStdString(g_userAgent); }

QString ClientModel::startupTimeText() const
{
    return QDateTime::fromTime_t(uint32_t(StartupTimeSeconds())).toString(Qt::TextDate);
}

QString ClientModel::dataDirectoryPath() const { return GUIUtil::pathToText(DataDirectory(true)); }

void ClientModel::updateTimer()
{
    const size_t usage = mempoolMemoryUsage();
    const long count = mempoolTransactionCount();
    Q_EMIT mempoolSizeChanged(count, usage);
    if (g_connman)
        Q_EMIT bytesChanged(g_connman->TotalBytesReceived(), g_connman->TotalBytesSent());
    else
        Q_EMIT bytesChanged(0, 0);

    // A tip the first reads could not see (cs_main was busy) is looked for
    // again here, and the views hear of it once found.
    if (!m_relay->tipKnown && fillTipCache()) {
        const CBlockIndex* tip = m_relay->tip;
        Q_EMIT numBlocksChanged(tip ? tip->nHeight : -1, tipBlockDate(), ProgressOf(tip), false);
    }
}

void ClientModel::updateNumConnections(int numConnections) { Q_EMIT numConnectionsChanged(numConnections); }

void ClientModel::updateNetworkActive(bool networkActive) { Q_EMIT networkActiveChanged(networkActive); }

void ClientModel::updateAlert() { Q_EMIT alertsChanged(warningsText()); }

void ClientModel::updateBanlist() { m_banTableModel->refresh(); }

void ClientModel::connectCoreSignals()
{
    ClientModelRelay& relay = *m_relay;
    relay.model = this;
    const std::weak_ptr<ClientModelRelay> weak = m_relay;
    auto& c = relay.connections;
    c.emplace_back(g_uiSignals.ProgressChanged.connect([weak](const std::string& title, int32_t percent, bool) {
        if (auto r = weak.lock()) RelayProgress(*r, title, percent);
    }));
    c.emplace_back(g_uiSignals.ConnectionCountChanged.connect([weak](int32_t count) {
        if (auto r = weak.lock()) RelayConnectionCount(*r, count);
    }));
    c.emplace_back(g_uiSignals.NetworkActiveChanged.connect([weak](bool active) {
        if (auto r = weak.lock()) RelayNetworkActive(*r, active);
    }));
    c.emplace_back(g_uiSignals.WarningsChanged.connect([weak]() {
        if (auto r = weak.lock()) NotifyAlertChanged(*r);
    }));
    c.emplace_back(g_uiSignals.BanListChanged.connect([weak]() {
        if (auto r = weak.lock()) BannedListChanged(*r);
    }));
    c.emplace_back(g_uiSignals.BlockTipChanged.connect([weak](bool initialSync, const CBlockIndex* tip) {
        if (auto r = weak.lock()) RelayTipChange(*r, initialSync, tip, false);
    }));
    c.emplace_back(g_uiSignals.HeaderTipChanged.connect([weak](bool initialSync, const CBlockIndex* header) {
        if (auto r = weak.lock()) RelayTipChange(*r, initialSync, header, true);
    }));
}

void ClientModel::disconnectCoreSignals()
{
    {
        std::lock_guard<std::mutex> lock(m_relay->mutex);
        m_relay->model = nullptr;
    }
    m_relay->connections.clear();
}
