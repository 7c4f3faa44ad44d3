#include <qt/kv/yeltnamespacemodel.h>

#include <QBrush>

#include <algorithm>

YeltNamespaceModel::YeltNamespaceModel(CWallet*, WalletModel* parent, int k)
    : QAbstractTableModel(parent), kind(k), walletModel(parent)
{
    columnTitles << tr("Id") << tr("Name");
}

void YeltNamespaceModel::setNamespaces(const std::vector<YeltNamespaceEntry>& entries)
{
    removeRows(0, rowCount());
    rows.clear();
    for (const YeltNamespaceEntry& entry : entries) {
        beginInsertRows(QModelIndex(), 0, 0);
        rows.insert(rows.begin(), entry);
        endInsertRows();
    }
}

// Range-checked, and a table's cells have no children: the views and the
// item-model rules rely on both.
QModelIndex YeltNamespaceModel::index(int row, int column, const QModelIndex& parent) const
{
    return hasIndex(row, column, parent) ? createIndex(row, column) : QModelIndex();
}

int YeltNamespaceModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(rows.size()); }

int YeltNamespaceModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnTitles.size(); }

QVariant YeltNamespaceModel::data(const QModelIndex& index, int role) const
{
    if (index.row() < 0 || index.column() < 0 || !index.model() || index.row() >= rowCount()) return {};
    const YeltNamespaceEntry& entry = rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (index.column() == 0) return QString::fromStdString(entry.id);
        if (index.column() == 1) return QString::fromStdString(entry.name);
        return {};
    case Qt::TextAlignmentRole:
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        if (!entry.confirmed) return QBrush(Qt::gray);
        return {};
    default:
        return {};
    }
}

bool YeltNamespaceModel::setData(const QModelIndex&, const QVariant&, int) { return true; }

QVariant YeltNamespaceModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columnTitles.size())
        return columnTitles.at(section);
    return {};
}

Qt::ItemFlags YeltNamespaceModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled) : Qt::NoItemFlags;
}

bool YeltNamespaceModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (count <= 0 || row < 0 || row + count > rowCount()) return false;
    beginRemoveRows(parent, row, row + count - 1);
    rows.erase(rows.begin() + row, rows.begin() + row + count);
    endRemoveRows();
    return true;
}

void YeltNamespaceModel::sort(int column, Qt::SortOrder order)
{
    const bool descending = order == Qt::DescendingOrder;
    std::sort(rows.begin(), rows.end(), [column, descending](const YeltNamespaceEntry& x, const YeltNamespaceEntry& y) {
        const YeltNamespaceEntry& a = descending ? y : x;
        const YeltNamespaceEntry& b = descending ? x : y;
        return column == 1 ? a.name < b.name : a.id < b.id;
    });
    if (!rows.empty()) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 1));
}
