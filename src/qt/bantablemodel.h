// The table of banned subnets behind the debug window's "Banned peers":
// one row per entry of the connection manager's ban list, with the time the
// ban ends.
//
// The client model owns it and refreshes it when the node reports a change
// of the ban list; the debug window refreshes it after its own ban and
// unban. There is no timer: an expired ban stays until the next refresh,
// which also drops it from the connection manager's list. Persistent
// indexes keep their rows across a refresh as in the peer table.
//
// GUI thread only.
#ifndef YELT_QT_BANTABLEMODEL_H
#define YELT_QT_BANTABLEMODEL_H

#include <net/banlist.h>
#include <net/netaddress.h>

#include <memory>
#include <vector>

#include <QAbstractTableModel>
#include <QStringList>

class ClientModel;

struct CBanTableRow {
    CNetSubnet subnet;
    CBanRecord ban;
};

class BanTablePriv
{
public:
    std::vector<CBanTableRow> cachedRows;
    // -1: unsorted, the ban map's order (by subnet).
    int sortColumn = -1;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
};

// The sort test of the ban table: column 0 the subnet text, 1 the ban-until
// time, others never less. Descending order swaps the two rows.
bool BanRowLessThan(int column, Qt::SortOrder order, const CBanTableRow& a, const CBanTableRow& b);

class BanTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum ColumnIndex { Address = 0, Bantime = 1 };

    // parent is the owning client model. Refreshes once.
    explicit BanTableModel(ClientModel* parent = nullptr);
    ~BanTableModel() override;

    bool hasRows() const { return !m_priv->cachedRows.empty(); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

public Q_SLOTS:
    // Copies the ban list again (the connection manager first drops expired
    // bans); empty without a connection manager.
    void refresh();

private:
    ClientModel* m_clientModel;
    QStringList m_columns;
    std::unique_ptr<BanTablePriv> m_priv;
};

#endif
