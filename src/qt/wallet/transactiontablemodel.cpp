/*
 * Presents wallet transactions to Qt views as rows of text, colours, icons and sort keys. The
 * constructor fills a sorted list of records from the wallet; later changes come from the wallet's
 * signal handlers through a relay, end in updateTransaction and become row inserts, row removals
 * or refresh requests. Views call index(), which finds the record, refreshes a stale state if the
 * locks are free and stores the record's address in the index; data() then answers from that
 * address without another search. Where cs_main and cs_walletState are both taken, cs_main comes
 * first, and new code has to keep that order.
 */
#include <qt/wallet/transactiontablemodel.h>

#include <consensus/chain.h>
#include <consensus/validation.h>
#include <primitives/core_io.h>
#include <qt/corvynunits.h>
#include <qt/guiutil.h>
#include <qt/optionsmodel.h>
#include <qt/platformtheme.h>
#include <qt/wallet/transactiondesc.h>
#include <qt/wallet/transactionnotification.h>
#include <script/standard.h>
#include <consensus/address_text.h>
#include <wallet/wallet.h>

#include <QColor>
#include <QDateTime>
#include <QDebug>
#include <QIcon>
#include <QList>

#include <algorithm>
#include <mutex>

namespace {

// Indexed by ColumnId, so the order must follow that enum: the first five columns are left
// aligned, the amount at index 5 right aligned. data() and headerData() check against 6 before
// reading, so a new column needs an entry here and a new bound there.
const int kAlignments[] = {
    Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignLeft | Qt::AlignVCenter,
    Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignRight | Qt::AlignVCenter,
};

// Both argument orders are needed: std::lower_bound calls the comparison with the record first,
// std::upper_bound with the hash first. The order must be the one the list is kept in, or the
// searches in updateWallet miss rows.
struct HashLess {
    bool operator()(const TxListEntry& a, const uint256& b) const { return a.txHash < b; }
    bool operator()(const uint256& a, const TxListEntry& b) const { return a < b.txHash; }
};

} // namespace

// The rows behind the model, ordered by transaction hash as the wallet's
// map is; the records of one transaction adjacent, in decomposition order.
class TransactionTablePriv
{
public:
    TransactionTablePriv(CWallet* wallet, TransactionTableModel* model) : m_wallet(wallet), m_model(model) {}

    // Keeps the order of mapWallet, which lets updateWallet use binary searches without a sort
    // here. It raises no model signals, so it suits the constructor, where no view is attached
    // yet.
    void refreshWallet()
    {
        qDebug() << "TransactionTablePriv::refreshWallet";
        entries.clear();
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        std::lock_guard<WalletStateMutex> walletLock(m_wallet->cs_walletState);
        for (const auto& item : m_wallet->mapWallet) {
            // One transaction can add several records; those that shouldList refuses add none.
            if (TxListEntry::shouldList(item.second)) entries.append(TxListEntry::fromWalletTx(m_wallet, item.second));
        }
    }

    // Brings the rows of one transaction in line with a wallet change. The equal range of the hash
    // gives its rows: if rows 3 and 4 hold it, lowerIndex is 3 and upperIndex 5. If no row holds
    // it, both give the place where its rows belong, so an insert there keeps the list sorted.
    void updateWallet(const uint256& hash, int status, bool showTransaction)
    {
        const QString hashText = QString::fromStdString(hash.HexText());
        qDebug() << "TransactionTablePriv::updateWallet: " + hashText + " " + QString::number(status);
        const auto lower = std::lower_bound(entries.begin(), entries.end(), hash, HashLess());
        const auto upper = std::upper_bound(entries.begin(), entries.end(), hash, HashLess());
        const int lowerIndex = static_cast<int>(lower - entries.begin());
        const int upperIndex = static_cast<int>(upper - entries.begin());
        const bool inModel = lower != upper;

        // An update can change whether a transaction belongs in the list. Shown but absent becomes
        // an insert, present but no longer shown becomes a removal. In the other two cases the
        // status stays CT_UPDATED, and for an absent transaction the loop below then has no rows
        // to mark.
        if (status == CT_UPDATED) {
            if (showTransaction && !inModel) status = CT_NEW;
            if (!showTransaction && inModel) status = CT_DELETED;
        }
        qDebug() << "    inModel=" + QString::number(inModel) + " Index=" + QString::number(lowerIndex) + "-" +
                        QString::number(upperIndex) + " showTransaction=" + QString::number(showTransaction) +
                        " derivedStatus=" + QString::number(status);

        switch (status) {
        case CT_NEW: {
            // A second CT_NEW for the same hash would insert its rows twice, so it is dropped.
            if (inModel) {
                qWarning() << "TransactionTablePriv::updateWallet: Warning: Got CT_NEW, but transaction is already in model";
                return;
            }
            if (!showTransaction) return;
            std::unique_lock<std::recursive_mutex> mainLock(cs_main);
            std::unique_lock<WalletStateMutex> walletLock(m_wallet->cs_walletState);
            // This call can run well after the wallet raised the change, so the transaction may be
            // gone by now.
            const CWalletTx* wtx = m_wallet->LookupWalletTx(hash);
            if (!wtx) {
                qWarning() << "TransactionTablePriv::updateWallet: Warning: Got CT_NEW, but transaction is not in wallet";
                return;
            }
            // Built while the locks are held: wtx points into the wallet and must not be used once
            // they are released.
            const QList<TxListEntry> records = TxListEntry::fromWalletTx(m_wallet, *wtx);
            // The rows go in without the locks: the wallet view answers
            // them with the main window's incoming-transaction notice.
            walletLock.unlock();
            mainLock.unlock();
            // beginInsertRows needs a last row no smaller than the first; with no records it would
            // get lowerIndex - 1.
            if (records.isEmpty()) return;
            // The range is inclusive: two records at lowerIndex 3 are announced as rows 3 to 4.
            // The list may change only between the begin and end calls, because attached views and
            // proxies adjust their own row mapping around them.
            m_model->beginInsertRows(QModelIndex(), lowerIndex, lowerIndex + records.size() - 1);
            int at = lowerIndex;
            for (const TxListEntry& record : records) entries.insert(at++, record);
            m_model->endInsertRows();
            break;
        }
        case CT_DELETED:
            if (!inModel) {
                qWarning() << "TransactionTablePriv::updateWallet: Warning: Got CT_DELETED, but transaction is not in model";
                return;
            }
            // Removal works from the list alone, since the wallet may no longer hold the
            // transaction. upperIndex is one past the last row, hence the - 1 for Qt's inclusive
            // range, while erase takes it as it is.
            m_model->beginRemoveRows(QModelIndex(), lowerIndex, upperIndex - 1);
            entries.erase(entries.begin() + lowerIndex, entries.begin() + upperIndex);
            m_model->endRemoveRows();
            break;
        case CT_UPDATED:
            // The rows stay where they are and no signal is sent. The flag asks for a fresh state,
            // which is fetched by recordAt when a row is read.
            for (int i = lowerIndex; i < upperIndex; ++i) entries[i].state.refreshRequested = true;
            break;
        default:
            break;
        }
    }

    int size() const { return entries.size(); }

    // The record of a row, its state refreshed when stale and the locks are
    // free this instant.
    TxListEntry* recordAt(int row)
    {
        if (row < 0 || row >= entries.size()) return nullptr;
        // The address of the list element itself: index() stores it, data() reads through it, and
        // refreshState below changes the row in place.
        TxListEntry* record = &entries[row];
        // If either lock is busy the record goes out with its previous state, and a later read
        // tries again.
        std::unique_lock<std::recursive_mutex> mainLock(cs_main, std::try_to_lock);
        if (!mainLock.owns_lock()) return record;
        std::unique_lock<WalletStateMutex> walletLock(m_wallet->cs_walletState, std::try_to_lock);
        if (!walletLock.owns_lock()) return record;
        if (record->stateIsStale()) {
            // A transaction missing from the wallet leaves the record as it was until its removal
            // is handled.
            if (const CWalletTx* wtx = m_wallet->LookupWalletTx(record->txHash)) record->refreshState(*wtx);
        }
        return record;
    }

    // Waits for both locks, unlike recordAt, because the details are read from the wallet
    // transaction and not from the record alone. The result is empty if the transaction has left
    // the wallet.
    QString describeRecord(const TxListEntry* record, int unit)
    {
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        std::lock_guard<WalletStateMutex> walletLock(m_wallet->cs_walletState);
        const CWalletTx* wtx = m_wallet->LookupWalletTx(record->txHash);
        return wtx ? TransactionDesc::renderHtml(m_wallet, *wtx, *record, unit) : QString();
    }

    // Encodes the transaction held by the wallet, since a record keeps its hash for finding it;
    // empty when the hash is not found.
    QString recordTxHex(const TxListEntry* record)
    {
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        std::lock_guard<WalletStateMutex> walletLock(m_wallet->cs_walletState);
        const CWalletTx* wtx = m_wallet->LookupWalletTx(record->txHash);
        return wtx ? QString::fromStdString(EncodeTransactionHex(*wtx->tx, 0)) : QString();
    }

    // Must stay sorted by txHash for the searches in updateWallet. Model indexes carry the
    // addresses of its elements.
    QList<TxListEntry> entries;

private:
    CWallet* m_wallet;
    TransactionTableModel* m_model;
};

TransactionTableModel::TransactionTableModel(const PlatformTheme* theme, CWallet* wallet, OptionsModel* options,
                                             QObject* parent)
    : QAbstractTableModel(parent), m_wallet(wallet), m_options(options),
      m_priv(std::make_unique<TransactionTablePriv>(wallet, this)), m_theme(theme),
      m_relay(std::make_shared<TxNotificationRelay>(this))
{
    // The list order is the ColumnId order and its length is the column count. The first two
    // headings are blank; headerData still gives those columns tooltips.
    m_columns << QString() << QString() << tr("Date") << tr("Type") << tr("Label")
              << CorvynUnits::amountColumnTitle(displayUnit());
    m_priv->refreshWallet();
    // Without options the unit stays at the fallback of displayUnit(), so there is nothing to
    // follow.
    if (m_options) connect(m_options, &OptionsModel::displayUnitChanged, this, &TransactionTableModel::updateDisplayUnit);
    connectWalletSignals();
}

TransactionTableModel::~TransactionTableModel()
{
    disconnectWalletSignals();
}

void TransactionTableModel::connectWalletSignals()
{
    // The handlers hold the relay, not the model: one still running when
    // the model goes finds it detached.
    std::shared_ptr<TxNotificationRelay> relay = m_relay;
    CWallet* wallet = m_wallet;
    m_txChanged = m_wallet->NotifyTransactionChanged.connect(
        [relay, wallet](CWallet*, const uint256& hash, ChangeType status) {
            bool show;
            {
                // Whether the transaction is to be listed is decided here, where it can be looked
                // up under the wallet lock; a missing one counts as not shown. The lock ends with
                // the block, so this handler does not hold it while calling the relay.
                std::lock_guard<WalletStateMutex> lock(wallet->cs_walletState);
                const CWalletTx* wtx = wallet->LookupWalletTx(hash);
                show = wtx && TxListEntry::shouldList(*wtx);
            }
            relay->relayChange(hash, status, show);
        });
    m_progress = m_wallet->ShowProgress.connect([relay](const std::string&, int percent) { relay->progress(percent); });
}

// Both steps are needed: disconnecting stops further calls but does not wait for a handler already
// running on another thread, and detaching the relay covers that one.
void TransactionTableModel::disconnectWalletSignals()
{
    m_txChanged.disconnect();
    m_progress.disconnect();
    m_relay->detach();
}

// Takes effect at the next read of a label. It raises no dataChanged itself, so rows already
// painted keep their text until they are painted again.
void TransactionTableModel::setLabelLookup(LabelLookup lookup)
{
    m_labelLookup = std::move(lookup);
}

int TransactionTableModel::displayUnit() const
{
    return m_options ? m_options->displayUnit() : CorvynUnits::UnitCoin;
}

int TransactionTableModel::rowCount(const QModelIndex& parent) const
{
    // A table: no rows below a row.
    if (parent.isValid()) return 0;
    return m_priv->size();
}

int TransactionTableModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid()) return 0;
    return m_columns.size();
}

// Besides making the index, this is where a row's state gets refreshed, through recordAt. A row
// out of range gives an invalid index.
QModelIndex TransactionTableModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || column < 0 || column >= m_columns.size()) return QModelIndex();
    TxListEntry* record = m_priv->recordAt(row);
    return record ? createIndex(row, column, record) : QModelIndex();
}

// A lookup that is set replaces the address book entirely, even when it returns an empty label.
// Otherwise the text must parse as a valid address; other counterparty text gives an empty label,
// as does an address without an entry.
QString TransactionTableModel::labelOf(const std::string& address) const
{
    if (m_labelLookup) return m_labelLookup(address);
    const CTxDestination destination = ParseAddress(address);
    if (!IsDestinationValid(destination)) return QString();
    std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
    const auto it = m_wallet->mapAddressBook.find(destination);
    return it == m_wallet->mapAddressBook.end() ? QString() : QString::fromStdString(it->second.strLabel);
}

// Works from the stored state without asking the wallet, so the numbers are as recent as the
// record's last refresh.
QString TransactionTableModel::stateText(const TxListEntry* r) const
{
    const TxEntryState& s = r->state;
    switch (s.code) {
    case TxEntryState::Settled:
        return tr("Confirmed (%1 confirmations)").arg(s.confirmations);
    case TxEntryState::LockedUntilTime:
        return tr("Open until %1").arg(GUIUtil::formatUnixTime(s.openUntil));
    case TxEntryState::LockedUntilHeight:
        // openUntil is a number of blocks in this state but a time in the one above; %n picks the
        // plural form from it.
        return tr("Open for %n more block(s)", "", static_cast<int>(s.openUntil));
    case TxEntryState::NotInBlock:
        return tr("Unconfirmed");
    case TxEntryState::PartlyConfirmed:
        return tr("Confirming (%1 of %2 recommended confirmations)")
            .arg(s.confirmations)
            .arg(TxListEntry::TargetConfirmations);
    case TxEntryState::InConflict:
        return tr("Conflicted");
    case TxEntryState::AbandonedByWallet:
        return tr("Abandoned");
    case TxEntryState::MaturingCoinbase:
        // The second number is the confirmation count at which the coins become available: 20
        // confirmations with 81 blocks to go gives 101.
        return tr("Immature (%1 confirmations, will be available after %2)")
            .arg(s.confirmations)
            .arg(s.confirmations + s.blocksUntilMature);
    case TxEntryState::OrphanedCoinbase:
        return tr("Generated but not accepted");
    }
    return QString();
}

QString TransactionTableModel::dateText(const TxListEntry* r) const
{
    // A timestamp of 0 gives an empty cell instead of the epoch date.
    return r->timestamp ? GUIUtil::formatUnixTime(r->timestamp) : QString();
}

// The two sent kinds share a text, so code that needs the exact kind reads EntryKindRole. The view
// sizes the Type column from kindTexts(), which therefore has to cover the texts returned here.
QString TransactionTableModel::kindText(const TxListEntry* r) const
{
    switch (r->kind) {
    case TxListEntry::Mined:
        return tr("Mined");
    case TxListEntry::SentToAddress:
    case TxListEntry::SentToScript:
        return tr("Sent to");
    case TxListEntry::ReceivedOnAddress:
        return tr("Received with");
    case TxListEntry::ReceivedOther:
        return tr("Received from");
    case TxListEntry::SelfPayment:
        return tr("Payment to yourself");
    case TxListEntry::Unclassified:
        break;
    }
    return QString();
}

// With the label Bob and the address A, the cell reads "Bob" and the tooltip form "Bob (A)".
// Without a label both fall back to the address in parentheses.
QString TransactionTableModel::labelOrAddress(const std::string& address, bool forTooltip) const
{
    const QString label = labelOf(address);
    QString text = label;
    if (label.isEmpty() || forTooltip) text += " (" + QString::fromStdString(address) + ")";
    return text;
}

// SentToScript and ReceivedOther show their counterparty as stored, with no label search. The
// forTooltip form is also the sort key of the label column, so rows with equal labels sort by
// address.
QString TransactionTableModel::counterpartyText(const TxListEntry* r, bool forTooltip) const
{
    const QString suffix = forTooltip && r->involvesWatchOnly ? " (" + tr("watch-only") + ")" : QString();
    switch (r->kind) {
    case TxListEntry::Unclassified:
    case TxListEntry::SelfPayment:
        return tr("(n/a)") + suffix;
    case TxListEntry::SentToScript:
    case TxListEntry::ReceivedOther:
        return QString::fromStdString(r->counterparty) + suffix;
    case TxListEntry::Mined:
    case TxListEntry::SentToAddress:
    case TxListEntry::ReceivedOnAddress:
        return labelOrAddress(r->counterparty, forTooltip) + suffix;
    }
    return suffix;
}

// grouping carries a CorvynUnits::GroupingMode value as an int. Brackets mark an amount that does
// not count toward the balance, as in [1.5]; the copy and export texts pass false and stay plain
// numbers.
QString TransactionTableModel::amountText(const TxListEntry* r, bool markUnconfirmed, int grouping) const
{
    QString text = CorvynUnits::formatAmount(displayUnit(), r->netAmount(), false,
                                             static_cast<CorvynUnits::GroupingMode>(grouping));
    if (markUnconfirmed && !r->state.countsTowardBalance) text = "[" + text + "]";
    return text;
}

// One line in the order date, state, kind, label, address, amount. The kind is skipped when it has
// no text, label and address when there is no counterparty; if just the label is lacking, a
// placeholder takes its place.
QString TransactionTableModel::summaryText(const TxListEntry* r) const
{
    QString text = QDateTime::fromTime_t(static_cast<uint32_t>(r->timestamp)).toString("M/d/yy HH:mm") + " ";
    text += stateText(r) + ". ";
    const QString kind = kindText(r);
    if (!kind.isEmpty()) text += kind + " ";
    if (!r->counterparty.empty()) {
        const QString label = labelOf(r->counterparty);
        text += label.isEmpty() ? tr("(no label)") + " " : "(" + label + ") ";
        text += QString::fromStdString(r->counterparty) + " ";
    }
    text += amountText(r, false, CorvynUnits::GroupNever);
    return text;
}

QString TransactionTableModel::stateIconPath(const TxEntryState& s)
{
    switch (s.code) {
    case TxEntryState::NotInBlock:
    case TxEntryState::OrphanedCoinbase:
        return ":/icons/transaction_0";
    case TxEntryState::PartlyConfirmed:
        // Counts from 1 to 4 have a picture of their own; any other count in this state gets
        // picture 5.
        if (s.confirmations >= 1 && s.confirmations <= 4) return QString(":/icons/transaction_%1").arg(s.confirmations);
        return ":/icons/transaction_5";
    case TxEntryState::Settled:
        return ":/icons/transaction_confirmed";
    case TxEntryState::InConflict:
        return ":/icons/transaction_conflicted";
    case TxEntryState::AbandonedByWallet:
        return ":/icons/transaction_abandoned";
    case TxEntryState::MaturingCoinbase: {
        // Spreads the wait over the numbered pictures, multiplying before the integer division to
        // keep the fraction. With a total of 101, 0 confirmations give 1, 50 give 200 / 101 + 1 =
        // 2 and 100 give 400 / 101 + 1 = 4. A total of 0 gives 1 instead of a division by zero.
        const int64_t total = s.confirmations + s.blocksUntilMature;
        const int64_t part = total > 0 ? s.confirmations * 4 / total + 1 : 1;
        return QString(":/icons/transaction_%1").arg(part);
    }
    default:
        return QString();
    }
}

// The variant holds a colour for the two locked states and for a state without a picture,
// otherwise an icon, so its type depends on the state.
QVariant TransactionTableModel::stateIcon(const TxListEntry* r) const
{
    switch (r->state.code) {
    case TxEntryState::LockedUntilTime:
    case TxEntryState::LockedUntilHeight:
        return QColor(64, 64, 255);
    default:
        break;
    }
    const QString path = stateIconPath(r->state);
    if (path.isEmpty()) return QColor(0, 0, 0);
    return QIcon(path);
}

QVariant TransactionTableModel::kindIcon(const TxListEntry* r) const
{
    switch (r->kind) {
    case TxListEntry::Mined:
        return QIcon(":/icons/tx_mined");
    case TxListEntry::SentToAddress:
    case TxListEntry::SentToScript:
        return QIcon(":/icons/tx_output");
    case TxListEntry::ReceivedOnAddress:
    case TxListEntry::ReceivedOther:
        return QIcon(":/icons/tx_input");
    // SelfPayment and Unclassified share this picture.
    default:
        return QIcon(":/icons/tx_inout");
    }
}

QVariant TransactionTableModel::watchOnlyIcon(const TxListEntry* r) const
{
    return r->involvesWatchOnly ? QVariant(QIcon(":/icons/eye")) : QVariant();
}

// Grey marks a counterparty that has no label. An invalid variant leaves the text in the view's
// normal colour.
QVariant TransactionTableModel::counterpartyColor(const TxListEntry* r) const
{
    switch (r->kind) {
    case TxListEntry::Mined:
    case TxListEntry::SentToAddress:
    case TxListEntry::ReceivedOnAddress:
        if (labelOf(r->counterparty).isEmpty()) return QColor(140, 140, 140);
        return QVariant();
    case TxListEntry::SelfPayment:
        return QColor(140, 140, 140);
    default:
        return QVariant();
    }
}

// The state stands on the first line and the kind on the second. The counterparty joins the kind
// for sent and received records; the others end after the kind.
QString TransactionTableModel::tooltipText(const TxListEntry* r) const
{
    QString text = stateText(r) + "\n" + kindText(r);
    switch (r->kind) {
    case TxListEntry::SentToAddress:
    case TxListEntry::SentToScript:
    case TxListEntry::ReceivedOnAddress:
    case TxListEntry::ReceivedOther:
        text += " " + counterpartyText(r, true);
        break;
    default:
        break;
    }
    return text;
}

// Answers views, the sorting proxy and the exporter. The custom roles from EntryKindRole to
// StateCodeRole give the same value in every column, which lets callers read them from column 0;
// PlainIconRole depends on the column.
QVariant TransactionTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || !index.internalPointer()) return QVariant();
    // The pointer was put there by index(), so an index of a proxy must be mapped to this model
    // before it gets here.
    const auto* r = static_cast<const TxListEntry*>(index.internalPointer());
    const int column = index.column();

    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case DateColumn:
            return dateText(r);
        case TypeColumn:
            return kindText(r);
        case LabelColumn:
            return counterpartyText(r, false);
        case AmountColumn:
            return amountText(r, true, CorvynUnits::GroupAlways);
        default:
            return QVariant();
        }
    case Qt::DecorationRole: {
        // Derived from PlainIconRole so that both roles pick the picture by the same rules. A
        // column without one yields a null icon, which is returned as it is.
        const QIcon icon = qvariant_cast<QIcon>(data(index, PlainIconRole));
        if (!m_theme || icon.isNull()) return icon;
        // An icon drawn from a picture knows no sizes, and recolouring
        // needs one: recolour a drawn copy.
        return m_theme->textTintedIcon(QIcon(icon.pixmap(QSize(32, 32))));
    }
    // Sort keys: the date and the amount are numbers here, so they compare by value and not as
    // formatted text. The qint64 casts select one QVariant constructor, where a plain long would
    // fit several equally well.
    case Qt::EditRole:
        switch (column) {
        case StatusColumn:
            return QString::fromStdString(r->state.orderKey);
        case WatchOnlyColumn:
            return r->involvesWatchOnly ? 1 : 0;
        case DateColumn:
            return static_cast<qint64>(r->timestamp);
        case TypeColumn:
            return kindText(r);
        case LabelColumn:
            return counterpartyText(r, true);
        case AmountColumn:
            return static_cast<qint64>(r->netAmount());
        default:
            return QVariant();
        }
    case Qt::ToolTipRole:
        return tooltipText(r);
    case Qt::TextAlignmentRole:
        return column < 6 ? kAlignments[column] : QVariant();
    case Qt::ForegroundRole:
        // The first match wins. A negative amount that does not count toward the balance is
        // therefore grey, not red, while a maturing coinbase skips the grey and goes on to the
        // amount and label rules.
        if (r->state.code == TxEntryState::AbandonedByWallet) return QColor(200, 100, 100);
        if (!r->state.countsTowardBalance && r->state.code != TxEntryState::MaturingCoinbase)
            return QColor(128, 128, 128);
        if (column == AmountColumn && r->netAmount() < 0) return QColor(255, 0, 0);
        if (column == LabelColumn) return counterpartyColor(r);
        return QVariant();
    case EntryKindRole:
        return static_cast<int>(r->kind);
    case EntryDateRole:
        return QDateTime::fromTime_t(static_cast<uint32_t>(r->timestamp));
    case WatchOnlyFlagRole:
        return r->involvesWatchOnly;
    case WatchOnlyIconRole:
        return watchOnlyIcon(r);
    case DetailsHtmlRole:
        // This role and RawTxHexRole wait for the chain and wallet locks, so they belong to user
        // requests and not to painting.
        return m_priv->describeRecord(r, displayUnit());
    case AddressTextRole:
        return QString::fromStdString(r->counterparty);
    case AddressLabelRole:
        return labelOf(r->counterparty);
    case NetAmountRole:
        return static_cast<qint64>(r->netAmount());
    case TxIdTextRole:
    case TxHashTextRole:
        return r->txHashHex();
    case RawTxHexRole:
        return m_priv->recordTxHex(r);
    case SummaryTextRole:
        return summaryText(r);
    case CountsTowardBalanceRole:
        return r->state.countsTowardBalance;
    case AmountTextRole:
        return amountText(r, false, CorvynUnits::GroupNever);
    case StateCodeRole:
        return static_cast<int>(r->state.code);
    case PlainIconRole:
        switch (column) {
        case StatusColumn:
            return stateIcon(r);
        case WatchOnlyColumn:
            return watchOnlyIcon(r);
        case LabelColumn:
            return kindIcon(r);
        default:
            return QVariant();
        }
    default:
        return QVariant();
    }
}

QVariant TransactionTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal) return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        // Read from m_columns, so the amount heading follows the display unit. Sections outside
        // the table get an invalid variant.
        return section >= 0 && section < m_columns.size() ? QVariant(m_columns[section]) : QVariant();
    case Qt::TextAlignmentRole:
        return section >= 0 && section < 6 ? QVariant(kAlignments[section]) : QVariant();
    case Qt::ToolTipRole:
        switch (section) {
        case StatusColumn:
            return tr("Transaction status. Hover over this field to show number of confirmations.");
        case WatchOnlyColumn:
            return tr("Whether or not a watch-only address is involved in this transaction.");
        case DateColumn:
            return tr("Date and time that the transaction was received.");
        case TypeColumn:
            return tr("Type of transaction.");
        case LabelColumn:
            return tr("User-defined intent/purpose of the transaction.");
        case AmountColumn:
            return tr("Amount removed from or added to balance.");
        default:
            return QVariant();
        }
    default:
        return QVariant();
    }
}

// The hash travels as text and is turned back into a number here. The view also calls this
// directly after a wallet action of its own, so both paths share the handling in updateWallet.
void TransactionTableModel::updateTransaction(const QString& hash, int status, bool showTransaction)
{
    uint256 id;
    id.SetHexString(hash.toStdString());
    m_priv->updateWallet(id, status, showTransaction);
}

// Reports the rows as changed so that views read them again; that reading refreshes the states,
// through index() and recordAt. An empty table has no last row, and rows - 1 would give an invalid
// index.
void TransactionTableModel::updateConfirmations()
{
    const int rows = m_priv->size();
    if (rows == 0) return;
    Q_EMIT dataChanged(index(0, StatusColumn), index(rows - 1, StatusColumn));
    Q_EMIT dataChanged(index(0, LabelColumn), index(rows - 1, LabelColumn));
}

// Replaces the heading in place, as m_columns must keep its length and order.
void TransactionTableModel::updateAmountColumnTitle()
{
    m_columns[AmountColumn] = CorvynUnits::amountColumnTitle(displayUnit());
    Q_EMIT headerDataChanged(Qt::Horizontal, AmountColumn, AmountColumn);
}

// Records hold amounts without a unit and amountText formats them when read, so a new unit needs
// no change to the rows, just signals: the heading first, then the cells.
void TransactionTableModel::updateDisplayUnit()
{
    updateAmountColumnTitle();
    const int rows = m_priv->size();
    if (rows == 0) return;
    Q_EMIT dataChanged(index(0, AmountColumn), index(rows - 1, AmountColumn));
}
