// CWallet: the address book with its destination data, and the accounts
// built on labels (receiving keys, accounting entries, moves).
#include <wallet/wallet.h>

#include <consensus/address_text.h>
#include <net/timedata.h>
#include <signing/ownership.h>
#include <wallet/options.h>
#include <wallet/storage/db.h>
#include <wallet/walletdb.h>

#include <memory>

namespace {

// The purpose of an account's receiving address.
const char* const PURPOSE_RECEIVE = "receive";

// The longest output script that can ever be spent.
constexpr size_t MAX_SPENDABLE_SCRIPT_BYTES = 10000;

// The empty test comes first because script[0] may not be read on an empty script. A script of
// exactly 10000 bytes still passes; 10001 does not.
bool IsSpendableScript(const CScript& script)
{
    return (script.empty() || script[0] != OP_RETURN) && script.size() <= MAX_SPENDABLE_SCRIPT_BYTES;
}

} // namespace

// Writes the label, and the purpose unless it is empty, then lets TakeWrittenAddressBookEntry
// update memory and notify. An empty purpose means the stored one is kept.
bool CWallet::SetAddressBookEntry(const CTxDestination& destination, const std::string& label,
                                  const std::string& purpose)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    {
        // The file first, both records in one transaction: memory follows
        // only what the file took, so a refusal leaves both as they were.
        const std::string address = FormatAddress(destination);
        CWalletDB db(*pwalletdbFile, "r+");
        // Without a database there is no transaction to open, commit or abort, so those steps are
        // skipped and the rest runs as usual.
        const bool stored = db.Database().HasDatabase();
        if (stored && !db.TxnBegin()) return false;
        if ((!purpose.empty() && !db.StorePurpose(address, purpose)) || !db.StoreName(address, label)) {
            if (stored) (void)db.TxnAbort();
            return false;
        }
        if (stored && !db.TxnCommit()) return false;
    }
    TakeWrittenAddressBookEntry(destination, label, purpose);
    return true;
}

// The memory half of SetAddressBookEntry, for an entry the file already holds. That caller still
// has cs_walletState locked, so the lock has to be one the same thread can take twice.
void CWallet::TakeWrittenAddressBookEntry(const CTxDestination& destination, const std::string& label,
                                          const std::string& purpose)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    const auto it = mapAddressBook.find(destination);
    // Must be settled before operator[] below inserts the entry; it decides between CT_UPDATED and
    // CT_NEW.
    const bool existed = it != mapAddressBook.end();
    CAddressBookEntry& entry = existed ? it->second : mapAddressBook[destination];
    entry.strLabel = label;
    if (!purpose.empty()) entry.strPurpose = purpose;
    const bool mine = IsMineDestination(*this, destination, SIGNATURE_VERSION_LEGACY) != OWN_NO;
    // Raised once the wallet lock is released.
    cs_walletState.Notify([this, destination, label, mine, purpose, existed] {
        // Carries the purpose as passed, so it is empty when the entry kept its old one.
        NotifyAddressBookChanged(this, destination, label, mine, purpose, existed ? CT_UPDATED : CT_NEW);
    });
}

// A destination that is not in the book still has its purpose and name records removed from the
// file, and listeners still hear CT_DELETED.
bool CWallet::DeleteAddressBookEntry(const CTxDestination& destination)
{
    const std::string address = FormatAddress(destination);
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    const auto it = mapAddressBook.find(destination);
    {
        // The file first, every record of the entry in one transaction:
        // memory drops the entry only once the file did, so a refusal
        // keeps it in both, with its label.
        CWalletDB db(*pwalletdbFile, "r+");
        const bool stored = db.Database().HasDatabase();
        if (stored && !db.TxnBegin()) return false;
        bool removed = true;
        if (it != mapAddressBook.end()) {
            // The keys of the data records come from memory, so this has to run before the entry
            // is erased. After the first refusal the && keeps further removals from being tried.
            for (const auto& data : it->second.mapDestData) removed = removed && db.RemoveDestData(address, data.first);
        }
        removed = removed && db.RemovePurpose(address) && db.RemoveName(address);
        if (!removed) {
            if (stored) (void)db.TxnAbort();
            return false;
        }
        if (stored && !db.TxnCommit()) return false;
    }
    // The iterator found above is still valid because the wallet lock was held all along.
    if (it != mapAddressBook.end()) mapAddressBook.erase(it);
    const bool mine = IsMineDestination(*this, destination, SIGNATURE_VERSION_LEGACY) != OWN_NO;
    cs_walletState.Notify([this, destination, mine] {
        NotifyAddressBookChanged(this, destination, std::string(), mine, std::string(), CT_DELETED);
    });
    return true;
}

bool CWallet::AddDestinationData(const CTxDestination& destination, const std::string& key, const std::string& value)
{
    // Turned away before the map is touched, as operator[] would insert an entry for it.
    if (std::holds_alternative<CNoDestination>(destination)) return false;
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    // An existing key keeps its value in memory; the record takes the new one.
    mapAddressBook[destination].mapDestData.emplace(key, value);
    CWalletDB db(*pwalletdbFile, "r+");
    return db.StoreDestData(FormatAddress(destination), key, value);
}

bool CWallet::RemoveDestinationData(const CTxDestination& destination, const std::string& key)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    if (mapAddressBook[destination].mapDestData.erase(key) == 0) return false;
    CWalletDB db(*pwalletdbFile, "r+");
    return db.RemoveDestData(FormatAddress(destination), key);
}

// Fills memory only and writes nothing back. When a key comes twice the first value stays, and the
// result is true either way.
bool CWallet::LoadDestData(const CTxDestination& destination, const std::string& key, const std::string& value)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    mapAddressBook[destination].mapDestData.emplace(key, value);
    return true;
}

bool CWallet::FindDestinationData(const CTxDestination& destination, const std::string& key,
                                  std::string* value) const
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    const auto entry = mapAddressBook.find(destination);
    if (entry == mapAddressBook.end()) return false;
    const auto data = entry->second.mapDestData.find(key);
    if (data == entry->second.mapDestData.end()) return false;
    // A caller that only asks whether the key exists may pass null. On a false return the value is
    // left as it was.
    if (value != nullptr) *value = data->second;
    return true;
}

std::vector<std::string> CWallet::ListDestDataByPrefix(const std::string& prefix) const
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    std::vector<std::string> values;
    for (const auto& entry : mapAddressBook) {
        for (const auto& data : entry.second.mapDestData) {
            // A key shorter than the prefix does not match, and an empty prefix matches every key.
            // With prefix "ab", the key "abc" matches and "a" does not.
            if (data.first.compare(0, prefix.size(), prefix) == 0) values.push_back(data.second);
        }
    }
    return values;
}

// Offers the account's current key until a wallet transaction pays to it, then takes a fresh one
// from the pool, labels its address with the account and records it. False means the pool gave no
// key; a file that refuses a write throws instead. The destination is set only on success.
bool CWallet::GetAccountReceiveDestination(CTxDestination& destination, const std::string& account, bool forceNew)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    CWalletDB db(*pwalletdbFile, "r+");
    CAccountRecord record;
    (void)db.FetchAccount(account, record);
    const AddressType type = g_walletSettings.addressType;

    // An account without a record keeps the default, invalid key and so goes straight to a fresh
    // one.
    if (!forceNew && record.vchPubKey.IsValid()) {
        const CTxDestination current = GetDestinationForPubKey(record.vchPubKey, type);
        const CScript script = BuildDestinationScript(current);
        // A key that was paid to once is not handed out again.
        for (const auto& pair : mapWallet) {
            for (const CTxOut& out : pair.second.tx->vout) {
                // Reusing forceNew sends a paid key down the same path as a caller's request for a
                // new one.
                if (out.scriptPubKey == script) forceNew = true;
            }
            if (forceNew) break;
        }
        if (!forceNew) {
            destination = current;
            return true;
        }
    }

    CPubKey fresh;
    if (!TakeKeyFromPool(fresh, false)) return false;
    // The key is out of the pool for good: a refusal below leaves it the
    // wallet's, never handed out.
    if (!LearnKeyScripts(fresh, type)) throw WalletFileNotWritten(pwalletdbFile->FileName());
    const CTxDestination handedOut = GetDestinationForPubKey(fresh, type);
    // The label is what ties the address to the account: ListAccountDestinations and
    // AccountLabelOfScript go by nothing else.
    if (!SetAddressBookEntry(handedOut, account, PURPOSE_RECEIVE)) {
        throw WalletFileNotWritten(pwalletdbFile->FileName());
    }
    // The account record comes last, so a throw above leaves the stored record on its previous
    // key.
    record.vchPubKey = fresh;
    if (!db.StoreAccount(account, record)) throw WalletFileNotWritten(pwalletdbFile->FileName());
    destination = handedOut;
    return true;
}

std::set<CTxDestination> CWallet::ListAccountDestinations(const std::string& account) const
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    std::set<CTxDestination> destinations;
    for (const auto& entry : mapAddressBook) {
        if (entry.second.strLabel == account) destinations.insert(entry.first);
    }
    return destinations;
}

// Returns the empty string for a script with no destination, an unspendable one or an address not
// in the book. That is also the name of the empty account, so GetAccountBalance credits such
// outputs, when they are the wallet's, to account "".
std::string CWallet::AccountLabelOfScript(const CScript& script) const
{
    CTxDestination destination;
    if (!GetDestinationFromScript(script, destination) || !IsSpendableScript(script)) return std::string();
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    const auto entry = mapAddressBook.find(destination);
    return entry == mapAddressBook.end() ? std::string() : entry->second.strLabel;
}

// Returns the current position and stores the following one: with the counter at 7 the caller gets
// 7 and the file is given 8. A caller with a CWalletDB open passes it so that the write goes
// through that handle.
int64_t CWallet::TakeNextOrderPos(CWalletDB* db)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    const int64_t position = nNextOrderPos++;
    if (db != nullptr) {
        (void)db->StoreOrderPosNext(nNextOrderPos);
    } else {
        CWalletDB own(*pwalletdbFile, "r+");
        (void)own.StoreOrderPosNext(nNextOrderPos);
    }
    return position;
}

bool CWallet::AddAccountEntry(const CAccountEntry& entry, CWalletDB* db)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    // Raised before the write, so a refused entry leaves a gap in the numbers rather than a number
    // used twice.
    const uint64_t number = ++nNextAccountEntryNumber;
    // Owns the handle opened here until return; a handle passed in stays the caller's.
    std::unique_ptr<CWalletDB> own;
    if (db == nullptr) {
        own = std::make_unique<CWalletDB>(*pwalletdbFile, "r+");
        db = own.get();
    }
    if (!db->StoreAccountEntry(number, entry)) return false;
    listAccountEntries.push_back(entry);
    // mapOrderedItems gets a pointer to the kept element, not to the argument, so the element must
    // stay in place for as long as the map refers to it.
    CAccountEntry& kept = listAccountEntries.back();
    mapOrderedItems.emplace(kept.nOrderPosition, std::make_pair(nullptr, &kept));
    return true;
}

// Records a move as a debit and a credit that sum to zero. Moving 5 from A to B with the next
// position at 10 and the last entry number at 3 writes -5 for A (position 10, number 4) and +5 for
// B (position 11, number 5), leaving the counters at 12 and 5.
bool CWallet::MoveBetweenAccounts(const std::string& from, const std::string& to, CAmount amount,
                                  const std::string& comment)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    CWalletDB db(*pwalletdbFile, "r+");
    if (!db.TxnBegin()) return false;

    const int64_t now = GetNetworkAdjustedTime();
    // Both halves are written in one database transaction, and memory
    // follows only once it committed: a failed write leaves memory as the file.
    CAccountEntry debit;
    debit.strAccountName = from;
    debit.nAmountDelta = -amount;
    debit.nEntryTime = now;
    debit.strCounterAccount = to;
    debit.strEntryComment = comment;
    debit.nOrderPosition = nNextOrderPos;
    // Copied so that both halves share time and comment; only the fields set below differ.
    CAccountEntry credit = debit;
    credit.strAccountName = to;
    credit.nAmountDelta = amount;
    credit.strCounterAccount = from;
    credit.nOrderPosition = nNextOrderPos + 1;
    // The entry counter holds the last number used, while the order counter holds the next free
    // position, hence +1 and +2 here against +0 and +1 above.
    const uint64_t debitNumber = nNextAccountEntryNumber + 1;
    const uint64_t creditNumber = nNextAccountEntryNumber + 2;

    if (!db.StoreOrderPosNext(nNextOrderPos + 2) || !db.StoreAccountEntry(debitNumber, debit) ||
        !db.StoreAccountEntry(creditNumber, credit)) {
        (void)db.TxnAbort();
        // Neither counter has moved yet, so the next move uses the same positions and numbers.
        return false;
    }
    if (!db.TxnCommit()) return false;

    nNextOrderPos += 2;
    nNextAccountEntryNumber = creditNumber;
    // The debit goes first, matching its lower position and number.
    for (const CAccountEntry* entry : {&debit, &credit}) {
        listAccountEntries.push_back(*entry);
        CAccountEntry& kept = listAccountEntries.back();
        mapOrderedItems.emplace(kept.nOrderPosition, std::make_pair(nullptr, &kept));
    }
    return true;
}

// Answers from the file, not from listAccountEntries, and takes no wallet lock itself.
void CWallet::ListAccountCreditDebit(const std::string& account, std::list<CAccountEntry>& entries)
{
    CWalletDB db(*pwalletdbFile, "r+");
    db.ListAccountCreditDebit(account, entries);
}
