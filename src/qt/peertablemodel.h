// The table of connected peers behind the debug window's peers tab: a copy
// of the connection manager's statistics of every peer, with each peer's
// sync figures when the chain-state lock is free, sorted by the column the
// user chose.
//
// The client model owns it. Rows change only in refresh(), which runs at
// construction, on sort() and every MODEL_UPDATE_INTERVAL_MS while the
// refresh timer runs (the debug window runs it while it is visible).
// Between refreshes rowStats() pointers stay valid. Persistent indexes keep
// their row numbers across a refresh (the debug window follows its peer by
// node id); those past the new last row become invalid.
//
// GUI thread only. refresh() never waits for cs_main: it only tries it.
#ifndef YELT_QT_PEERTABLEMODEL_H
#define YELT_QT_PEERTABLEMODEL_H

#include <net/node.h>
#include <peerlogic/net_processing.h>

#include <map>
#include <memory>
#include <vector>

#include <QAbstractTableModel>
#include <QStringList>

class ClientModel;
class QTimer;

// One row: the peer's statistics, its sync figures and whether those could
// be read (cs_main free and the peer known to the message processor).
struct CPeerTableRow {
    CPeerStats stats;
    CPeerSyncStats sync;
    bool syncAvailable = false;
};

// The rows, their order and the node id -> row map (the model's private
// part; tests reach it through the model).
class PeerTablePriv
{
public:
    std::vector<CPeerTableRow> cachedRows;
    // -1: unsorted, the connection manager's order.
    int sortColumn = -1;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    std::map<NodeId, int> rowByNodeId;

    // Rebuilds the rows from a fresh snapshot of the connection manager (none
    // without one), adds the sync figures when cs_main is free, sorts stably
    // and rebuilds the row map.
    void RefreshPeerStats();
};

// The sort test of the peer table: column 0 node id, 1 address, 2 minimum
// ping, 3 bytes sent, 4 bytes received, 5 user agent, others never less.
// Descending order swaps the two rows.
bool PeerRowLessThan(int column, Qt::SortOrder order, const CPeerTableRow& a, const CPeerTableRow& b);

class PeerTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum PeerColumn { NetNodeId = 0, Address = 1, Ping = 2, Sent = 3, Received = 4, Subversion = 5 };

    // parent is the owning client model. Refreshes once; the timer is made
    // but not started.
    explicit PeerTableModel(ClientModel* parent = nullptr);
    ~PeerTableModel() override;

    // The row's record, or null outside the rows; valid until the next
    // refresh.
    const CPeerTableRow* rowStats(int row) const;
    // The row of that node id, or -1.
    int rowOfNode(NodeId id) const;

    void startRefreshTimer();
    void stopRefreshTimer();
    bool isRefreshTimerActive() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

public Q_SLOTS:
    void refresh();

private:
    ClientModel* m_clientModel;
    QStringList m_columns;
    std::unique_ptr<PeerTablePriv> m_priv;
    QTimer* m_timer;
};

#endif
