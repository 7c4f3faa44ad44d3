/*
 * Turns a list of wallet records into table rows, keeping those whose key suits the model's kind
 * and the chosen tab. setRecords replaces the rows, data() serves them to the views, and sort()
 * reorders them in place. Row numbers and the pointers from recordAt refer to the shared rows
 * vector, so they hold only until the next setRecords, removeRows or sort.
 */
#include <qt/kv/yelttablemodel.h>

#include <qt/guiutil.h>

#include <QBrush>

#include <algorithm>
#include <limits>

namespace YeltKeys {
const char* const NamespaceName = "_YELT_NS_";
const char* const DisplayName = "_YELT_NAME_";
const char* const OvcName = "_OVC_NAME_";
const char* const OvrName = "_OVR_NAME_";
const char* const OvcMarker = "_OVC_";
const char* const OvrMarker = "_OVR_";

bool IsReserved(const std::string& key)
{
    return key == NamespaceName || key == DisplayName || key == OvcName || key == OvrName;
}

// Markers count anywhere in the key, so for kind 0 a key such as "a_OVC_b_OVR_c" is on tabs 1 and
// 2 but not on tab 0. The bookkeeping key "_OVC_NAME_" contains "_OVC_" itself, so tab 0 needs no
// separate test for it, and tab 1 admits it.
bool Admits(int kind, int tab, const std::string& key)
{
    const bool ovc = key.find(OvcMarker) != std::string::npos;
    const bool ovr = key.find(OvrMarker) != std::string::npos;
    switch (kind) {
    case 0:
        if (tab == 0) return key != NamespaceName && key != DisplayName && !ovc && !ovr;
        if (tab == 1) return ovc;
        if (tab == 2) return ovr;
        return false;
    case 1:
        // Only the "_OVR_" marker is kept out here: "_OVC_x" passes, the exact "_OVC_NAME_" does
        // not.
        if (tab == 0) return !IsReserved(key) && !ovr;
        if (tab == 1) return ovr;
        return false;
    case 2:
        // The tab plays no part for this kind.
        return !IsReserved(key);
    default:
        return false;
    }
}
} // namespace YeltKeys

namespace {
// Seconds as an unsigned 32-bit time; a null date or one outside that range
// sorts last.
quint64 sortTime(const QDateTime& date)
{
    if (!date.isValid()) return std::numeric_limits<quint64>::max();
    const qint64 secs = date.toSecsSinceEpoch();
    // The highest time kept is 4294967295; a second before 1970 gives -1 and becomes the 64-bit
    // maximum, above any real time.
    if (secs < 0 || secs > qint64(std::numeric_limits<quint32>::max())) return std::numeric_limits<quint64>::max();
    return quint64(secs);
}
} // namespace

YeltTableModel::YeltTableModel(CWallet* wallet, WalletModel* parent) : YeltTableModel(wallet, parent, 0) {}

YeltTableModel::YeltTableModel(CWallet*, WalletModel* parent, int k)
    : QAbstractTableModel(parent), kind(k), walletModel(parent)
{
    // The number of titles is the column count; data() fills columns 0 to 3, so a further title
    // would head an empty column.
    columnTitles << tr("Date") << tr("Address") << tr("Virtual IP") << tr("Block");
}

void YeltTableModel::setRecords(const std::vector<YeltRecordEntry>& records, int tab)
{
    // Goes through removeRows so that the views hear of the old rows leaving; on an empty table it
    // returns false and announces nothing.
    removeRows(0, rowCount());
    rows.clear();
    // The admitted records in reverse order, announced as one insertion:
    // one row at a time at the front costs the square of the count on the
    // GUI thread.
    std::vector<YeltRecordEntry> admitted;
    for (auto it = records.rbegin(); it != records.rend(); ++it)
        if (YeltKeys::Admits(kind, tab, it->key)) admitted.push_back(*it);
    // With nothing admitted the last row below would be -1, which is no valid range to announce.
    if (admitted.empty()) return;
    beginInsertRows(QModelIndex(), 0, static_cast<int>(admitted.size()) - 1);
    rows = std::move(admitted);
    endInsertRows();
}

void YeltTableModel::setColumnTitles(const QStringList& titles)
{
    if (titles == columnTitles) return;
    if (titles.size() != columnTitles.size()) {
        // Another column count changes the shape, not only the header.
        beginResetModel();
        columnTitles = titles;
        endResetModel();
        return;
    }
    columnTitles = titles;
    // The titles differ but are equal in number, so there is at least one and the last section is
    // not negative.
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnTitles.size() - 1);
}

// Null when the row is out of range, otherwise a pointer into rows that the caller must not keep
// across a change of the model.
const YeltRecordEntry* YeltTableModel::recordAt(int row) const
{
    if (row < 0 || row >= recordCount()) return nullptr;
    return &rows[size_t(row)];
}

// Range-checked, and a table's cells have no children: the views and the
// item-model rules rely on both.
QModelIndex YeltTableModel::index(int row, int column, const QModelIndex& parent) const
{
    return hasIndex(row, column, parent) ? createIndex(row, column) : QModelIndex();
}

int YeltTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : recordCount(); }

int YeltTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnTitles.size(); }

QVariant YeltTableModel::data(const QModelIndex& index, int role) const
{
    if (index.row() < 0 || index.column() < 0 || !index.model() || index.row() >= recordCount()) return {};
    const YeltRecordEntry& rec = rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (index.column()) {
        case 0: return GUIUtil::formatDateTime(rec.date);
        case 1: return QString::fromStdString(rec.key);
        case 2: return QString::fromStdString(rec.value);
        case 3: return QString::number(rec.height);
        default: return {};
        }
    case Qt::TextAlignmentRole:
        if (index.column() == 3) return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::ForegroundRole:
        if (rec.height < 0) return QBrush(Qt::gray);
        return {};
    case RawKeyRole:
        // Bytes, not a QString: decoding as UTF-8 would replace invalid sequences, and a record
        // written back would differ.
        return QByteArray::fromStdString(rec.key);
    case RawValueRole:
        return QByteArray::fromStdString(rec.value);
    default:
        return {};
    }
}

bool YeltTableModel::setData(const QModelIndex&, const QVariant&, int) { return true; }

QVariant YeltTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columnTitles.size())
        return columnTitles.at(section);
    // Vertical headers get nothing, where the base class would number the rows.
    return {};
}

Qt::ItemFlags YeltTableModel::flags(const QModelIndex& index) const
{
    // Without ItemIsEditable the views open no editor on a cell.
    return index.isValid() ? Qt::ItemFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled) : Qt::NoItemFlags;
}

bool YeltTableModel::removeRows(int row, int count, const QModelIndex& parent)
{
    // Refused before anything is announced. With 5 records, row 3 and count 2 pass and announce
    // rows 3 to 4; count 3 is refused.
    if (count <= 0 || row < 0 || row + count > recordCount()) return false;
    beginRemoveRows(parent, row, row + count - 1);
    rows.erase(rows.begin() + row, rows.begin() + row + count);
    endRemoveRows();
    return true;
}

void YeltTableModel::sort(int column, Qt::SortOrder order)
{
    const bool descending = order == Qt::DescendingOrder;
    std::sort(rows.begin(), rows.end(), [column, descending](const YeltRecordEntry& x, const YeltRecordEntry& y) {
        // Descending swaps the operands instead of negating the result: a negated "less" would be
        // true for equal records, which std::sort does not allow. Rows without a usable date
        // therefore come first in descending order.
        const YeltRecordEntry& a = descending ? y : x;
        const YeltRecordEntry& b = descending ? x : y;
        switch (column) {
        case 0: return sortTime(a.date) < sortTime(b.date);
        case 1: return a.key < b.key;
        case 2: return a.value < b.value;
        // Column 3, and any column not named above, sorts by height.
        default: return a.height < b.height;
        }
    });
    if (!rows.empty()) Q_EMIT dataChanged(index(0, 0), index(recordCount() - 1, 3));
}

void YeltTableModel::updateDisplayUnit() {}
