/*
 * Turns the connection manager's ban list into rows for a Qt view. refresh() copies the list into
 * cachedRows, sorts the copy and moves persistent indexes over to it; the constructor and sort()
 * both end in it, so sorting also picks up new bans. index() stores a row's address in each valid
 * index and data() reads it back, so a plain index must not be used after a refresh.
 */
#include <qt/bantablemodel.h>

#include <qt/clientmodel.h>

#include <net/connman.h>

#include <algorithm>

#include <QDateTime>
#include <QLocale>

bool BanRowLessThan(int column, Qt::SortOrder order, const CBanTableRow& a, const CBanTableRow& b)
{
    // Swapping the rows instead of negating the result keeps equal rows "not less" both ways, as
    // std::stable_sort requires.
    const CBanTableRow& x = order == Qt::DescendingOrder ? b : a;
    const CBanTableRow& y = order == Qt::DescendingOrder ? a : b;
    switch (column) {
    // Text order, not numeric: an address starting with 10 comes before one starting with 9.
    case BanTableModel::Address: return x.subnet.ToString() < y.subnet.ToString();
    case BanTableModel::Bantime: return x.ban.nBannedUntil < y.ban.nBannedUntil;
    default: return false;
    }
}

BanTableModel::BanTableModel(ClientModel* parent)
    : QAbstractTableModel(parent), m_clientModel(parent), m_priv(std::make_unique<BanTablePriv>())
{
    m_columns << tr("IP/Netmask") << tr("Banned Until");
    refresh();
}

BanTableModel::~BanTableModel() = default;

int BanTableModel::rowCount(const QModelIndex& parent) const
{
    // A table: no rows below a row.
    if (parent.isValid()) return 0;
    return int(m_priv->cachedRows.size());
}

int BanTableModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid()) return 0;
    return m_columns.size();
}

QVariant BanTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole) return QVariant();
    const auto* row = static_cast<const CBanTableRow*>(index.internalPointer());
    switch (index.column()) {
    case Address: return QString::fromStdString(row->subnet.ToString());
    case Bantime: {
        // Seconds since the epoch, shown in local time.
        const QDateTime until = QDateTime::fromSecsSinceEpoch(row->ban.nBannedUntil);
        return QLocale::system().toString(until, QLocale::LongFormat);
    }
    }
    return QVariant();
}

QVariant BanTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns[section];
    return QVariant();
}

QModelIndex BanTableModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return QModelIndex();
    return createIndex(row, column, &m_priv->cachedRows[size_t(row)]);
}

Qt::ItemFlags BanTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

void BanTableModel::sort(int column, Qt::SortOrder order)
{
    // Stored so that later refreshes keep the order; a negative column brings back the map's own.
    m_priv->sortColumn = column;
    m_priv->sortOrder = order;
    refresh();
}

void BanTableModel::refresh()
{
    // Views must hear of the change while the old rows still exist.
    Q_EMIT layoutAboutToBeChanged();
    BanMap bans;
    if (g_connman) g_connman->CopyBanList(bans);
    m_priv->cachedRows.clear();
    m_priv->cachedRows.reserve(bans.size());
    for (const auto& entry : bans) m_priv->cachedRows.push_back(CBanTableRow{entry.first, entry.second});
    if (m_priv->sortColumn >= 0) {
        const int column = m_priv->sortColumn;
        const Qt::SortOrder order = m_priv->sortOrder;
        std::stable_sort(m_priv->cachedRows.begin(), m_priv->cachedRows.end(),
                         [column, order](const CBanTableRow& a, const CBanTableRow& b) {
                             return BanRowLessThan(column, order, a, b);
                         });
    }
    const QModelIndexList old = persistentIndexList();
    QModelIndexList updated;
    updated.reserve(old.size());
    // Same row number, new address: if three rows are left, an index at row 1 points to the new
    // row 1, and one at row 3 becomes invalid because index() refuses it.
    for (const QModelIndex& i : old) updated << index(i.row(), i.column());
    changePersistentIndexList(old, updated);
    Q_EMIT layoutChanged();
}
