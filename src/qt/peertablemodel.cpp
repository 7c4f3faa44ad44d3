/*
 * Keeps the peer table's rows as a snapshot that is rebuilt whole, never edited in place. Both the
 * timer and a change of sort order end in refresh(), which has RefreshPeerStats() collect, sort
 * and index the records, then moves the persistent indexes over. The view methods read only that
 * snapshot, so they call neither the connection manager nor the lock. Each model index carries a
 * pointer into cachedRows, which ties it to the snapshot it was made from.
 */
#include <qt/peertablemodel.h>

#include <qt/clientmodel.h>
#include <qt/guiutil.h>

#include <consensus/validation.h>
#include <net/connman.h>

#include <algorithm>
#include <mutex>

#include <QTimer>

bool PeerRowLessThan(int column, Qt::SortOrder order, const CPeerTableRow& a, const CPeerTableRow& b)
{
    // Swapping the operands, rather than negating the result, keeps this a strict order: equal
    // rows are not less in either direction. With a at 10 bytes sent and b at 20, descending order
    // compares 20 < 10, so a does not go before b.
    const CPeerStats& x = order == Qt::DescendingOrder ? b.stats : a.stats;
    const CPeerStats& y = order == Qt::DescendingOrder ? a.stats : b.stats;
    switch (column) {
    case PeerTableModel::NetNodeId: return x.nNodeId < y.nNodeId;
    case PeerTableModel::Address: return x.strPeerName < y.strPeerName;
    case PeerTableModel::Ping: return x.dBestPingSeconds < y.dBestPingSeconds;
    case PeerTableModel::Sent: return x.nBytesSent < y.nBytesSent;
    case PeerTableModel::Received: return x.nBytesReceived < y.nBytesReceived;
    case PeerTableModel::Subversion: return x.strUserAgentClean < y.strUserAgentClean;
    // With no row less than another, the stable sort leaves the order as it was collected.
    default: return false;
    }
}

void PeerTablePriv::RefreshPeerStats()
{
    cachedRows.clear();
    if (g_connman) {
        std::vector<CPeerStats> stats;
        g_connman->CollectPeerStats(stats);
        cachedRows.reserve(stats.size());
        for (CPeerStats& s : stats) {
            cachedRows.emplace_back();
            cachedRows.back().stats = std::move(s);
        }
    }

    // Only tried: while validation holds the chain state the rows go without
    // their sync figures rather than the GUI waiting.
    {
        // When the try fails, the new rows keep syncAvailable false, so readers must test that
        // flag before they use sync.
        std::unique_lock<std::recursive_mutex> lock(cs_main, std::try_to_lock);
        if (lock.owns_lock()) {
            for (CPeerTableRow& row : cachedRows) row.syncAvailable = GetPeerSyncStats(row.stats.nNodeId, row.sync);
        }
    }

    if (sortColumn >= 0) {
        const int column = sortColumn;
        const Qt::SortOrder order = sortOrder;
        std::stable_sort(cachedRows.begin(), cachedRows.end(), [column, order](const CPeerTableRow& a, const CPeerTableRow& b) {
            return PeerRowLessThan(column, order, a, b);
        });
    }

    // The map stores positions, so it must be built after the sort. If an id came twice, emplace
    // would keep the first row.
    rowByNodeId.clear();
    for (size_t i = 0; i < cachedRows.size(); ++i) rowByNodeId.emplace(cachedRows[i].stats.nNodeId, int(i));
}

PeerTableModel::PeerTableModel(ClientModel* parent)
    : QAbstractTableModel(parent), m_clientModel(parent), m_priv(std::make_unique<PeerTablePriv>())
{
    m_columns << tr("NodeId") << tr("Node/Service") << tr("Ping") << tr("Sent") << tr("Received") << tr("User Agent");
    m_timer = new QTimer(this);
    m_timer->setInterval(MODEL_UPDATE_INTERVAL_MS);
    connect(m_timer, &QTimer::timeout, this, &PeerTableModel::refresh);
    // The timer first fires a full interval after its start, so this call is what gives the model
    // its first rows.
    refresh();
}

PeerTableModel::~PeerTableModel() = default;

void PeerTableModel::startRefreshTimer() { m_timer->start(); }

void PeerTableModel::stopRefreshTimer() { m_timer->stop(); }

bool PeerTableModel::isRefreshTimerActive() const { return m_timer->isActive(); }

int PeerTableModel::rowCount(const QModelIndex& parent) const
{
    // A table: no rows below a row.
    if (parent.isValid()) return 0;
    return int(m_priv->cachedRows.size());
}

int PeerTableModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid()) return 0;
    return m_columns.size();
}

QVariant PeerTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return QVariant();
    // The pointer was put there by index() and points into cachedRows. It holds only until the
    // next refresh, which replaces the records.
    const auto* row = static_cast<const CPeerTableRow*>(index.internalPointer());
    if (role == Qt::DisplayRole) {
        const CPeerStats& s = row->stats;
        switch (index.column()) {
        case NetNodeId: return qint64(s.nNodeId);
        case Address: return QString::fromStdString(s.strPeerName);
        case Ping: return GUIUtil::formatPingMillis(s.dBestPingSeconds);
        case Sent: return GUIUtil::formatByteCount(s.nBytesSent);
        case Received: return GUIUtil::formatByteCount(s.nBytesReceived);
        case Subversion: return QString::fromStdString(s.strUserAgentClean);
        }
    } else if (role == Qt::TextAlignmentRole) {
        // The range test relies on the enum order: Ping 2, Sent 3 and Received 4 are the numeric
        // columns, aligned right.
        if (index.column() >= Ping && index.column() <= Received) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    }
    return QVariant();
}

QVariant PeerTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns[section];
    return QVariant();
}

QModelIndex PeerTableModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return QModelIndex();
    return createIndex(row, column, &m_priv->cachedRows[size_t(row)]);
}

Qt::ItemFlags PeerTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

const CPeerTableRow* PeerTableModel::rowStats(int row) const
{
    if (row < 0 || row >= rowCount()) return nullptr;
    return &m_priv->cachedRows[size_t(row)];
}

int PeerTableModel::rowOfNode(NodeId id) const
{
    const auto it = m_priv->rowByNodeId.find(id);
    return it == m_priv->rowByNodeId.end() ? -1 : it->second;
}

void PeerTableModel::sort(int column, Qt::SortOrder order)
{
    // The choice is stored, not just applied, so that later timer refreshes keep the same order.
    m_priv->sortColumn = column;
    m_priv->sortOrder = order;
    refresh();
}

void PeerTableModel::refresh()
{
    // The rebuild must stay between the two layout signals: the view is warned before the old
    // records go and reads again only after the indexes have been moved.
    Q_EMIT layoutAboutToBeChanged();
    m_priv->RefreshPeerStats();
    // The rows are new records: persistent indexes keep their row and
    // column but point at the new record, or go when their row is gone.
    const QModelIndexList old = persistentIndexList();
    QModelIndexList updated;
    updated.reserve(old.size());
    // With a persistent index at row 7 and only 5 rows left, index() returns an invalid index,
    // which drops the old one.
    for (const QModelIndex& i : old) updated << index(i.row(), i.column());
    changePersistentIndexList(old, updated);
    Q_EMIT layoutChanged();
}
