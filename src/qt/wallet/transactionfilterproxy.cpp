/*
 * Decides which rows of the transaction table model stay visible. Each source row is read through
 * the model's roles and must pass the conditions in filterAcceptsRow one after another; the first
 * that fails hides it. The setters store a condition and call invalidateFilter so that the rows
 * are judged again, except the row limit, which acts later, on the count reported by rowCount.
 */
#include <qt/wallet/transactionfilterproxy.h>

#include <qt/wallet/transactionrecord.h>
#include <qt/wallet/transactiontablemodel.h>

#include <algorithm>

const QDateTime TransactionFilterProxy::EarliestDate = QDateTime::fromTime_t(0);
const QDateTime TransactionFilterProxy::LatestDate = QDateTime::fromTime_t(0xFFFFFFFF);

// The starting values hide nothing by kind, watch-only part, amount or conflict, and the date
// window is the widest the two constants allow.
TransactionFilterProxy::TransactionFilterProxy(QObject* parent)
    : QSortFilterProxyModel(parent), m_dateFrom(EarliestDate), m_dateTo(LatestDate), m_kindMask(AllKinds),
      m_watchOnlyMode(WatchOnlyAny), m_minAmount(0), m_rowLimit(-1), m_showConflicted(true)
{
}

bool TransactionFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    const int kind = index.data(TransactionTableModel::EntryKindRole).toInt();
    const QDateTime date = index.data(TransactionTableModel::EntryDateRole).toDateTime();
    const bool watchOnly = index.data(TransactionTableModel::WatchOnlyFlagRole).toBool();
    const QString address = index.data(TransactionTableModel::AddressTextRole).toString();
    const QString label = index.data(TransactionTableModel::AddressLabelRole).toString();
    const QString txid = index.data(TransactionTableModel::TxIdTextRole).toString();
    const qint64 amount = index.data(TransactionTableModel::NetAmountRole).toLongLong();
    const int code = index.data(TransactionTableModel::StateCodeRole).toInt();

    if (!m_showConflicted && code == TxEntryState::InConflict) return false;
    // A kind shows when its bit is in the mask: kindBit(2) | kindBit(3) is 12 and passes kinds 2
    // and 3 only. A mask of 0 hides every row.
    if (!(kindBit(kind) & m_kindMask)) return false;
    if (m_watchOnlyMode == WatchOnlyOnly && !watchOnly) return false;
    if (m_watchOnlyMode == WatchOnlyExcluded && watchOnly) return false;
    if (date < m_dateFrom || date > m_dateTo) return false;
    // One match among address, label and txid is enough. An empty search text is contained in
    // every string, so it hides nothing.
    if (!address.contains(m_searchText, Qt::CaseInsensitive) && !label.contains(m_searchText, Qt::CaseInsensitive) &&
        !txid.contains(m_searchText, Qt::CaseInsensitive))
        return false;
    // The magnitude through unsigned arithmetic: the most negative amount has no positive twin.
    const quint64 magnitude = amount < 0 ? 0 - static_cast<quint64>(amount) : static_cast<quint64>(amount);
    // The sign is ignored: with a minimum of 500, a row of -700 stays and one of 300 goes. A
    // minimum of 0 or less turns the test off.
    if (m_minAmount > 0 && magnitude < static_cast<quint64>(m_minAmount)) return false;
    return true;
}

// If from is later than to, no date can satisfy both bounds and the list is empty.
void TransactionFilterProxy::setDateWindow(const QDateTime& from, const QDateTime& to)
{
    m_dateFrom = from;
    m_dateTo = to;
    invalidateFilter();
}

void TransactionFilterProxy::setSearchText(const QString& text)
{
    // Unchanged text skips the cost of filtering every row again.
    if (text == m_searchText) return;
    m_searchText = text;
    invalidateFilter();
}

void TransactionFilterProxy::setKindMask(quint32 mask)
{
    m_kindMask = mask;
    invalidateFilter();
}

void TransactionFilterProxy::setMinimumAmount(CAmount minimum)
{
    m_minAmount = minimum;
    invalidateFilter();
}

void TransactionFilterProxy::setWatchOnlyMode(WatchOnlyMode mode)
{
    m_watchOnlyMode = mode;
    invalidateFilter();
}

void TransactionFilterProxy::setRowLimit(int limit)
{
    m_rowLimit = limit;
}

void TransactionFilterProxy::setShowConflicted(bool show)
{
    m_showConflicted = show;
    invalidateFilter();
}

int TransactionFilterProxy::rowCount(const QModelIndex& parent) const
{
    const int rows = QSortFilterProxyModel::rowCount(parent);
    // With 10 rows passing the filter, a limit of 3 reports 3 and a limit of 20 reports 10. Rows
    // past the cap have still been accepted and sorted.
    if (m_rowLimit != -1) return std::min(rows, m_rowLimit);
    return rows;
}
