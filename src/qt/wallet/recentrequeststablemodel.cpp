/*
 * Holds the payment requests as rows for the view and mirrors each one as a serialized string in
 * the wallet. On construction the stored strings are read through the WalletModel and turned back
 * into records, and the highest id found becomes the base for new ids. Adding and removing go to
 * the wallet first and touch the list only when its writes return true. Amounts are formatted on
 * demand in the current display unit, while the column titles are kept as text and the amount
 * title is rebuilt when the unit changes.
 */
#include <qt/wallet/recentrequeststablemodel.h>

#include <qt/corvynunits.h>
#include <qt/guiutil.h>
#include <qt/optionsmodel.h>
#include <qt/wallet/walletmodel.h>

#include <primitives/streams.h>
#include <util/serialize.h>
#include <util/version.h>

#include <QDebug>

#include <algorithm>
#include <vector>

namespace {

int DisplayUnitOf(const WalletModel* model)
{
    return model && model->optionsModel() ? model->optionsModel()->displayUnit() : CorvynUnits::UnitCoin;
}

} // namespace

// The order and types of the fields are the stored format. deserialize reads them in the same
// sequence, so a change to one side alone makes existing records unreadable.
std::string ReceiveRequestRecord::serialize() const
{
    CDataStream stream(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    std::string request;
    // The payment request is stored as an empty string when it lacks required fields or can't be
    // serialized; clear() drops output from a failed attempt.
    if (recipient.paymentRequest.hasRequiredFields() && !recipient.paymentRequest.serializeToBytes(request))
        request.clear();
    const uint32_t seconds = static_cast<uint32_t>(date.toSecsSinceEpoch());
    stream << version << id << seconds << static_cast<int32_t>(recipient.version)
           << recipient.address.toStdString() << recipient.label.toStdString() << recipient.amount
           << recipient.message.toStdString() << request << recipient.verifiedMerchant.toStdString();
    return stream.str();
}

// Returns false when the bytes end early. version and id are read straight into the members and
// may have changed by then, so the caller must discard the record.
bool ReceiveRequestRecord::deserialize(const std::string& bytes)
{
    CDataStream stream(bytes.data(), bytes.data() + bytes.size(), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    uint32_t seconds = 0;
    int32_t recipientVersion = 1;
    std::string address, label, message, request, merchant;
    CAmount amount = 0;
    try {
        stream >> version >> id >> seconds >> recipientVersion >> address >> label >> amount >> message >> request >>
            merchant;
    } catch (const std::ios_base::failure&) {
        return false;
    }
    // Starts from a fresh recipient, so that no payment request from earlier use survives when the
    // stored one is empty.
    recipient = SendCoinsRecipient();
    recipient.version = recipientVersion;
    recipient.address = QString::fromStdString(address);
    recipient.label = QString::fromStdString(label);
    recipient.amount = amount;
    recipient.message = QString::fromStdString(message);
    recipient.verifiedMerchant = QString::fromStdString(merchant);
    if (!request.empty()) (void)recipient.paymentRequest.parse(request);
    date = QDateTime::fromSecsSinceEpoch(seconds);
    return true;
}

bool ReceiveRequestOrder::operator()(const ReceiveRequestRecord& left, const ReceiveRequestRecord& right) const
{
    const ReceiveRequestRecord* a = &left;
    const ReceiveRequestRecord* b = &right;
    // Descending order swaps the operands instead of negating the result. Two equal amounts then
    // compare false both ways, as std::sort requires; negation would make both true.
    if (order == Qt::DescendingOrder) std::swap(a, b);
    switch (column) {
    case RecentRequestsTableModel::DateColumn:
        // Whole seconds in 32 bits, the same precision that is stored, so the order doesn't change
        // after a reload.
        return static_cast<uint32_t>(a->date.toSecsSinceEpoch()) < static_cast<uint32_t>(b->date.toSecsSinceEpoch());
    case RecentRequestsTableModel::LabelColumn:
        return a->recipient.label < b->recipient.label;
    case RecentRequestsTableModel::MessageColumn:
        return a->recipient.message < b->recipient.message;
    case RecentRequestsTableModel::AmountColumn:
        return a->recipient.amount < b->recipient.amount;
    default:
        return a->id < b->id;
    }
}

// Each stored record is prepended, so the list starts in reverse of the stored order until sort is
// called. The options have to be present in the WalletModel by now: otherwise the amount title
// stays empty and unit changes aren't followed.
RecentRequestsTableModel::RecentRequestsTableModel(CWallet* wallet, WalletModel* parent)
    : QAbstractTableModel(parent), walletModel(parent)
{
    (void)wallet;
    std::vector<std::string> stored;
    walletModel->readReceiveRequests(stored);
    for (const std::string& value : stored) loadStoredRequest(value);

    columns << tr("Date") << tr("Label") << tr("Message") << requestedColumnTitle();
    if (walletModel->optionsModel())
        connect(walletModel->optionsModel(), &OptionsModel::displayUnitChanged, this,
                &RecentRequestsTableModel::updateDisplayUnit);
}

void RecentRequestsTableModel::loadStoredRequest(const std::string& stored)
{
    ReceiveRequestRecord record;
    if (!record.deserialize(stored)) {
        // A damaged record must not stop the wallet from opening at every
        // start: leave it out of the list and say so in the debug log.
        qWarning() << "RecentRequestsTableModel: skipped a stored payment request that ends early ("
                   << stored.size() << "bytes)";
        return;
    }
    // Records with id 0 are left out. Stored ids 3, 7 and 5 leave the highest at 7, so the next
    // request gets 8.
    if (record.id == 0) return;
    if (record.id > highestRequestId) highestRequestId = record.id;
    prependEntry(record);
}

// The new record goes to row 0 whatever the current sorting. The change to the list must stay
// between the begin and end calls, or attached views lose track of the rows.
void RecentRequestsTableModel::prependEntry(const ReceiveRequestRecord& record)
{
    beginInsertRows(QModelIndex(), 0, 0);
    list.prepend(record);
    endInsertRows();
}

void RecentRequestsTableModel::recordRequest(const SendCoinsRecipient& recipient)
{
    ReceiveRequestRecord record;
    record.version = 1;
    record.id = ++highestRequestId;
    record.date = QDateTime::currentDateTime();
    record.recipient = recipient;
    // A failed write adds no row, so the table doesn't show a request that would be gone after a
    // restart. The id is used up all the same.
    if (!walletModel->writeReceiveRequest(recipient.address.toStdString(), record.id, record.serialize())) return;
    prependEntry(record);
}

// The table is flat: a valid parent is a cell, and cells have no children.
int RecentRequestsTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : list.size();
}

int RecentRequestsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns.size();
}

QVariant RecentRequestsTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= list.size()) return QVariant();
    const ReceiveRequestRecord& rec = list[index.row()];
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        // DisplayRole shows placeholders and grouped digits for reading. EditRole gives the bare
        // values that the receive page copies: an amount of 0 reads "(no amount requested)" in the
        // table but is a plain number when copied.
        const bool edit = role == Qt::EditRole;
        switch (index.column()) {
        case DateColumn:
            return GUIUtil::formatDateTime(rec.date);
        case LabelColumn:
            if (rec.recipient.label.isEmpty() && !edit) return tr("(no label)");
            return rec.recipient.label;
        case MessageColumn:
            if (rec.recipient.message.isEmpty() && !edit) return tr("(no message)");
            return rec.recipient.message;
        case AmountColumn:
            if (edit)
                return CorvynUnits::formatAmount(DisplayUnitOf(walletModel), rec.recipient.amount, false,
                                                 CorvynUnits::GroupNever);
            if (rec.recipient.amount == 0) return tr("(no amount requested)");
            return CorvynUnits::formatAmount(DisplayUnitOf(walletModel), rec.recipient.amount, false,
                                             CorvynUnits::GroupStandard);
        }
    } else if (role == Qt::TextAlignmentRole && index.column() == AmountColumn) {
        return int(Qt::AlignRight | Qt::AlignVCenter);
    }
    return QVariant();
}

bool RecentRequestsTableModel::setData(const QModelIndex&, const QVariant&, int) { return true; }

QVariant RecentRequestsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns.size())
        return columns[section];
    return QVariant();
}

QModelIndex RecentRequestsTableModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent)) return QModelIndex();
    return createIndex(row, column);
}

// ItemIsEditable is left out, so views open no editor on a cell.
Qt::ItemFlags RecentRequestsTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

bool RecentRequestsTableModel::removeRows(int row, int count, const QModelIndex& parent)
{
    Q_UNUSED(parent);
    // The range must lie within the list. With 5 rows, row 3 and count 2 pass, while row 4 and
    // count 2 are refused because 6 > 5.
    if (count <= 0 || row < 0 || row + count > list.size()) return false;
    for (int i = 0; i < count; ++i) {
        const ReceiveRequestRecord& rec = list[row + i];
        // An empty string under the same address and id takes the place of the stored request.
        if (!walletModel->writeReceiveRequest(rec.recipient.address.toStdString(), rec.id, std::string()))
            return false;
    }
    // The last row here is inclusive, while the end passed to erase is not: row 2 and count 3
    // announce rows 2 to 4 and erase up to, but not including, 5.
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    list.erase(list.begin() + row, list.begin() + row + count);
    endRemoveRows();
    return true;
}

void RecentRequestsTableModel::sort(int column, Qt::SortOrder order)
{
    std::sort(list.begin(), list.end(), ReceiveRequestOrder(column, order));
    // Every cell may hold another record now, so the whole table is announced as changed. An empty
    // list has no valid corner cells and emits nothing.
    if (!list.isEmpty()) Q_EMIT dataChanged(index(0, 0), index(list.size() - 1, ColumnCount - 1));
}

void RecentRequestsTableModel::updateDisplayUnit() { refreshAmountColumnTitle(); }

QString RecentRequestsTableModel::requestedColumnTitle() const
{
    if (!walletModel->optionsModel()) return QString();
    return tr("Requested") + " (" + CorvynUnits::shortUnitName(walletModel->optionsModel()->displayUnit()) + ")";
}

// headerData serves the titles from columns, so the text has to be replaced before views are told
// to fetch it again.
void RecentRequestsTableModel::refreshAmountColumnTitle()
{
    columns[AmountColumn] = requestedColumnTitle();
    Q_EMIT headerDataChanged(Qt::Horizontal, AmountColumn, AmountColumn);
}
