/*
 * Presents the wallet's address book as a table of labels and addresses and turns edits into
 * writes to that book. Data goes round in a ring: setData, removeRows and addEntry change only the
 * wallet, and the rows follow when its notification reaches updateEntry. A write that the wallet
 * file refuses therefore leaves the rows as they were. m_editResult keeps the outcome of an edit,
 * so that a caller can tell why it failed. The book is read under cs_walletState, while the rows
 * are not guarded by that lock.
 */
#include <qt/wallet/addresstablemodel.h>

#include <qt/coretexts.h>
#include <qt/guiutil.h>
#include <qt/wallet/walletmodel.h>

#include <consensus/address_text.h>
#include <signing/ownership.h>
#include <wallet/addresstype.h>
#include <wallet/options.h>
#include <wallet/storage/db.h>
#include <wallet/wallet.h>

#include <QDebug>
#include <QFont>

#include <algorithm>
#include <mutex>

// KindRole returns these tags and the address page filters by substring, ignoring case, so neither
// may contain the other.
const QString AddressTableModel::SendTag = QStringLiteral("S");
const QString AddressTableModel::ReceiveTag = QStringLiteral("R");

// isMine decides only when the purpose says nothing: an empty one gives ForReceiving for an own
// address and ForSending for a foreign one. Another text, say "refund", gives Unlisted, a row
// without a KindRole tag that cannot be edited.
AddressTableRow::Kind AddressPurposeToEntryType(const QString& purpose, bool isMine)
{
    if (purpose == QLatin1String("send")) return AddressTableRow::ForSending;
    if (purpose == QLatin1String("receive")) return AddressTableRow::ForReceiving;
    if (purpose == QLatin1String("unknown") || purpose.isEmpty()) {
        return isMine ? AddressTableRow::ForReceiving : AddressTableRow::ForSending;
    }
    return AddressTableRow::Unlisted;
}

namespace {

// lower_bound calls its comparison with the row first, upper_bound with the text first, hence the
// two forms.
bool AddressLess(const AddressTableRow& row, const QString& address) { return row.address < address; }
bool AddressGreater(const QString& address, const AddressTableRow& row) { return address < row.address; }

} // namespace

// The rows, ascending by address text (UTF-16 code units), so that each
// notification finds its row by binary search.
class AddressTablePriv
{
public:
    AddressTablePriv(CWallet* wallet, AddressTableModel* model) : m_wallet(wallet), m_model(model) {}

    // Emits no model signals, so it fits only where no view is attached yet, as in the model's
    // constructor.
    void RefreshAddressTable()
    {
        m_rows.clear();
        {
            // Covers the copying, during which the book must not change. The sort needs only the
            // rows and runs after the release.
            std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
            m_rows.reserve(static_cast<int>(m_wallet->mapAddressBook.size()));
            for (const auto& entry : m_wallet->mapAddressBook) {
                const bool isMine =
                    IsMineDestination(*m_wallet, entry.first, SIGNATURE_VERSION_LEGACY) != OWN_NO;
                AddressTableRow row;
                row.kind = AddressPurposeToEntryType(QString::fromStdString(entry.second.strPurpose), isMine);
                row.label = QString::fromStdString(entry.second.strLabel);
                row.address = QString::fromStdString(FormatAddress(entry.first));
                m_rows.append(row);
            }
        }
        // The book is ordered by binary destination, not by text.
        std::sort(m_rows.begin(), m_rows.end(),
                  [](const AddressTableRow& a, const AddressTableRow& b) { return a.address < b.address; });
    }

    // Applies one wallet notification to the rows. One that does not fit them is logged and
    // dropped, so a repeated CT_NEW cannot add a second row for an address.
    void updateEntry(const QString& address, const QString& label, bool isMine, const QString& purpose, int status)
    {
        // The range holds the address's row or is empty. When it is empty, both ends mark the
        // place to insert: with rows A and C, address B gives 1 and 1, and inserting there keeps
        // the order that the search relies on.
        const auto lower = std::lower_bound(m_rows.begin(), m_rows.end(), address, AddressLess);
        const auto upper = std::upper_bound(m_rows.begin(), m_rows.end(), address, AddressGreater);
        const int lowerIndex = static_cast<int>(lower - m_rows.begin());
        const int upperIndex = static_cast<int>(upper - m_rows.begin());
        const bool inModel = lower != upper;
        const AddressTableRow::Kind newKind = AddressPurposeToEntryType(purpose, isMine);

        switch (status) {
        case CT_NEW:
            if (inModel) {
                qWarning() << "AddressTablePriv::updateEntry: Warning: Got CT_NEW, but entry is already in model";
                return;
            }
            // The begin call must come before the change and the end call after it, or views and
            // proxies lose track of the rows.
            m_model->beginInsertRows(QModelIndex(), lowerIndex, lowerIndex);
            m_rows.insert(lowerIndex, AddressTableRow{newKind, label, address});
            m_model->endInsertRows();
            return;
        case CT_UPDATED:
            if (!inModel) {
                qWarning() << "AddressTablePriv::updateEntry: Warning: Got CT_UPDATED, but entry is not in model";
                return;
            }
            // The address stays, and with it the sort position. The signal below also makes a
            // dynamically filtering proxy test the row again, in case its kind has changed.
            lower->kind = newKind;
            lower->label = label;
            m_model->signalRowChanged(lowerIndex);
            return;
        case CT_DELETED:
            if (!inModel) {
                qWarning() << "AddressTablePriv::updateEntry: Warning: Got CT_DELETED, but entry is not in model";
                return;
            }
            // Qt wants the last row inclusive: a hit at index 3 has upperIndex 4 and removes rows
            // 3 to 3.
            m_model->beginRemoveRows(QModelIndex(), lowerIndex, upperIndex - 1);
            m_rows.erase(lower, upper);
            m_model->endRemoveRows();
            return;
        default:
            return;
        }
    }

    int size() const { return m_rows.size(); }

    // The pointer leads into m_rows and holds only until rows are inserted or removed. index()
    // stores it in the QModelIndex, so a plain index must not be kept across such a change.
    AddressTableRow* rowAt(int row)
    {
        if (row < 0 || row >= m_rows.size()) return nullptr;
        return &m_rows[row];
    }

private:
    CWallet* m_wallet;
    QList<AddressTableRow> m_rows;
    AddressTableModel* m_model;
};

AddressTableModel::AddressTableModel(CWallet* wallet, WalletModel* parent)
    : QAbstractTableModel(parent), m_walletModel(parent), m_wallet(wallet),
      m_priv(std::make_unique<AddressTablePriv>(wallet, this))
{
    m_columns << tr("Label") << tr("Address");
    m_priv->RefreshAddressTable();
}

AddressTableModel::~AddressTableModel() = default;

int AddressTableModel::rowCount(const QModelIndex& parent) const
{
    // A table: children of a row would break the item model's rules.
    if (parent.isValid()) return 0;
    return m_priv->size();
}

int AddressTableModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid()) return 0;
    return m_columns.size();
}

QVariant AddressTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return QVariant();
    const AddressTableRow* row = static_cast<const AddressTableRow*>(index.internalPointer());
    if (!row) return QVariant();

    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        switch (index.column()) {
        case ColumnLabel:
            // The placeholder is for display only; copying and exporting ask for EditRole and get
            // the empty label.
            if (row->label.isEmpty() && role == Qt::DisplayRole) return tr("(no label)");
            return row->label;
        case ColumnAddress:
            return row->address;
        default:
            return QVariant();
        }
    }
    if (role == Qt::FontRole) {
        if (index.column() == ColumnAddress) return GUIUtil::monospaceFont();
        return QFont();
    }
    if (role == KindRole) {
        switch (row->kind) {
        case AddressTableRow::ForSending:
            return SendTag;
        case AddressTableRow::ForReceiving:
            return ReceiveTag;
        default:
            return QVariant();
        }
    }
    return QVariant();
}

// Does not write to the row itself: the wallet takes the new value and updateEntry brings it into
// the table. For a valid row the result is reset first, so after a refused edit m_editResult tells
// unchanged, bad address, duplicate and failed write apart.
bool AddressTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid()) return false;
    AddressTableRow* row = static_cast<AddressTableRow*>(index.internalPointer());
    if (!row) return false;
    m_editResult = EditOk;
    const std::string purpose = row->kind == AddressTableRow::ForSending ? "send" : "receive";
    if (role != Qt::EditRole) return false;

    // Held until the return, so that the duplicate check, the reading of the label and the writes
    // see one state of the book.
    std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
    const CTxDestination current = ParseAddress(row->address.toStdString());

    if (index.column() == ColumnLabel) {
        if (row->label == value.toString()) {
            m_editResult = EditUnchanged;
            return false;
        }
        if (!m_wallet->SetAddressBookEntry(current, value.toString().toStdString(), purpose)) {
            // Refused, the wallet and its file keep the old label.
            refusedByFile();
            return false;
        }
        return true;
    }
    if (index.column() == ColumnAddress) {
        const CTxDestination changed = ParseAddress(value.toString().toStdString());
        if (!IsDestinationValid(changed)) {
            m_editResult = EditBadAddress;
            return false;
        }
        // Destinations are compared, not texts, so another spelling of the same address counts as
        // unchanged. The test comes before the lookup, which would report the entry as a duplicate
        // of itself.
        if (changed == current) {
            m_editResult = EditUnchanged;
            return false;
        }
        if (m_wallet->mapAddressBook.count(changed)) {
            m_editResult = EditDuplicate;
            return false;
        }
        // The destination is the key of the book, so a changed address means a new entry and the
        // deletion of the old one.
        if (row->kind == AddressTableRow::ForSending) {
            // The label as the book holds it: a label written by the same
            // editor submit is not in the row until its notification.
            const auto stored = m_wallet->mapAddressBook.find(current);
            const std::string label =
                stored != m_wallet->mapAddressBook.end() ? stored->second.strLabel : row->label.toStdString();
            // The new entry first: a write that fails leaves the old one.
            if (!m_wallet->SetAddressBookEntry(changed, label, purpose)) {
                (void)m_wallet->DeleteAddressBookEntry(changed);
                refusedByFile();
                return false;
            }
            // The old entry the file will not let go: the new one goes
            // again, and the book keeps the entry as it was.
            if (!m_wallet->DeleteAddressBookEntry(current)) {
                (void)m_wallet->DeleteAddressBookEntry(changed);
                refusedByFile();
                return false;
            }
            return true;
        }
        return true;
    }
    return true;
}

QVariant AddressTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size()) {
        return m_columns[section];
    }
    return QVariant();
}

Qt::ItemFlags AddressTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    const AddressTableRow* row = static_cast<const AddressTableRow*>(index.internalPointer());
    Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // A receiving address stands for a key of the wallet, so only its label may change. Unlisted
    // rows stay fixed in both columns.
    if (row && (row->kind == AddressTableRow::ForSending ||
                (row->kind == AddressTableRow::ForReceiving && index.column() == ColumnLabel))) {
        result |= Qt::ItemIsEditable;
    }
    return result;
}

QModelIndex AddressTableModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || column < 0 || column >= m_columns.size()) return QModelIndex();
    AddressTableRow* record = m_priv->rowAt(row);
    if (!record) return QModelIndex();
    return createIndex(row, column, record);
}

// Takes one row at a time. True means that the wallet has dropped the entry; the row itself goes
// when updateEntry gets CT_DELETED.
bool AddressTableModel::removeRows(int row, int count, const QModelIndex& parent)
{
    (void)parent;
    const AddressTableRow* record = m_priv->rowAt(row);
    if (count != 1 || !record || record->kind == AddressTableRow::ForReceiving) return false;
    m_editResult = EditOk;
    std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
    // Refused, the entry stays in the wallet and its file, and so its row.
    if (!m_wallet->DeleteAddressBookEntry(ParseAddress(record->address.toStdString()))) {
        refusedByFile();
        return false;
    }
    return true;
}

// An empty return means that there is no address to use. A returned address can still come with
// EditWriteFailed, so callers should check the result then too. For ReceiveTag the address
// argument is ignored and a key from the pool supplies the address; outputType matters only there.
QString AddressTableModel::addEntry(const QString& kindTag, const QString& label, const QString& address,
                                    int outputType)
{
    m_editResult = EditOk;
    std::string stored;
    if (kindTag == SendTag) {
        if (!IsValidAddressString(address.toStdString())) {
            m_editResult = EditBadAddress;
            return QString();
        }
        {
            std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
            if (m_wallet->mapAddressBook.count(ParseAddress(address.toStdString()))) {
                m_editResult = EditDuplicate;
                return QString();
            }
        }
        stored = address.toStdString();
    } else if (kindTag == ReceiveTag) {
        CPubKey key;
        // A key that cannot be made (its record not written) throws in the
        // key code; here it is no new key, not the end of the program. The
        // file's refusal is not a locked wallet: no unlock would help.
        bool thrown = false;
        // False with thrown unset means that the wallet gave no key and an unlock may help. With
        // thrown set the reason is already in m_editResult and addEntry has to stop.
        auto takeKey = [&]() {
            try {
                return m_wallet->TakeKeyFromPool(key, false);
            } catch (const std::exception& e) {
                qWarning() << "AddressTableModel::addEntry:" << e.what();
                thrown = true;
                // The exception is recognised by its text, so FileRefusalText must return it
                // untranslated.
                if (e.what() == FileRefusalText()) {
                    refusedByFile();
                } else {
                    m_editResult = EditNoNewKey;
                }
                return false;
            }
        };
        if (!takeKey()) {
            if (thrown) return QString();
            if (!m_walletModel) {
                m_editResult = EditUnlockFailed;
                return QString();
            }
            // The scope object lives to the end of this block and so covers the second try. If
            // that fails without an exception, a locked wallet is no longer the explanation and
            // the result is EditNoNewKey.
            const WalletUnlockScope unlock = m_walletModel->acquireUnlock();
            if (!unlock.isUsable()) {
                m_editResult = EditUnlockFailed;
                return QString();
            }
            if (!takeKey()) {
                if (!thrown) m_editResult = EditNoNewKey;
                return QString();
            }
        }
        AddressType type = static_cast<AddressType>(outputType);
        // Before the wallet options are read there is no default type yet.
        if (type != ADDRESS_TYPE_LEGACY && type != ADDRESS_TYPE_P2SH_SEGWIT && type != ADDRESS_TYPE_BECH32) {
            type = DEFAULT_ADDRESS_TYPE;
        }
        // The store implies the key's program; a refused copy of it costs nothing.
        (void)m_wallet->LearnKeyScripts(key, type);
        stored = FormatAddress(GetDestinationForPubKey(key, type));
    } else {
        return QString();
    }

    std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
    // A refused write leaves the entry out of the wallet's book, as out of
    // its file, and a taken receiving key stays the wallet's (out of the
    // pool for good): hand the address out all the same and let the caller
    // say that the book does not hold it.
    if (!m_wallet->SetAddressBookEntry(ParseAddress(stored), label.toStdString(),
                                       kindTag == SendTag ? "send" : "receive")) {
        refusedByFile();
    }
    return QString::fromStdString(stored);
}

// Takes the text from the exception type itself, so that it matches what addEntry catches. A
// wallet without a file gives an empty file name.
std::string AddressTableModel::FileRefusalText() const
{
    return WalletFileNotWritten(m_wallet->pwalletdbFile ? m_wallet->pwalletdbFile->FileName() : std::string()).what();
}

// Later edits reset the result but not m_editFailure, so that text counts only while m_editResult
// is EditWriteFailed. The counter also tells two refusals in a row apart, which the result alone
// does not.
void AddressTableModel::refusedByFile()
{
    m_editResult = EditWriteFailed;
    ++m_refusedEdits;
    m_editFailure = TranslateCoreMessage(QString::fromStdString(FileRefusalText()));
}

// Asks the book, not the rows, so it knows a label whose notification is still to come. An empty
// string stands both for a missing entry and for an empty label.
QString AddressTableModel::labelOf(const QString& address) const
{
    std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
    const auto it = m_wallet->mapAddressBook.find(ParseAddress(address.toStdString()));
    if (it == m_wallet->mapAddressBook.end()) return QString();
    return QString::fromStdString(it->second.strLabel);
}

// Gives -1 for an unknown address and for an empty table, where index() is invalid and match finds
// nothing. The text must match exactly, unlike in labelOf, which parses the address.
int AddressTableModel::rowOf(const QString& address) const
{
    const QModelIndexList hits =
        match(index(0, ColumnAddress, QModelIndex()), Qt::EditRole, address, 1, Qt::MatchExactly);
    return hits.isEmpty() ? -1 : hits.first().row();
}

void AddressTableModel::signalRowChanged(int row)
{
    Q_EMIT dataChanged(index(row, 0, QModelIndex()), index(row, columnCount() - 1, QModelIndex()));
}

// Changes the rows at once and emits model signals, so it belongs on the thread where the model
// and its views live.
void AddressTableModel::updateEntry(const QString& address, const QString& label, bool isMine,
                                    const QString& purpose, int status)
{
    m_priv->updateEntry(address, label, isMine, purpose, status);
}
