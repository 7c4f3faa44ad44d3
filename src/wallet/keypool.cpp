// The key pool: keys made ahead of use and stored as "pool" records, the
// external (receiving) pool and, for an HD wallet with the split, the
// internal (change) pool; and the keys reserved from it.
#include <wallet/wallet.h>

#include <util/args.h>
#include <util/logging.h>
#include <util/utiltime.h>
#include <wallet/walletdb.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

std::runtime_error OperationError(const char* operation, const char* reason)
{
    return std::runtime_error(std::string(operation) + ": " + reason);
}

int64_t GetOldestKeyTimeInPool(const std::set<int64_t>& pool, CWalletDB& db)
{
    if (pool.empty()) return CurrentTimeSeconds();
    CKeyPoolEntry entry;
    if (!db.FetchPool(*pool.begin(), entry) || !entry.vchPubKey.IsValid()) {
        throw OperationError("GetOldestKeyTimeInPool", "read oldest key in keypool failed");
    }
    return entry.nPoolTime;
}

} // namespace

bool CWallet::TopUpKeyPool(uint32_t size)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    if (IsKeyStoreLocked()) return false;

    uint32_t target = size;
    if (target == 0) {
        const int64_t option = g_argStore.GetInt64Arg("-keypool", DEFAULT_KEYPOOL_SIZE);
        target = static_cast<uint32_t>(std::max<int64_t>(option, 0));
    }
    const uint64_t wanted = std::max<uint64_t>(target, 1);
    const uint64_t externalMissing = wanted > setExternalKeyPool.size() ? wanted - setExternalKeyPool.size() : 0;
    uint64_t internalMissing = wanted > setInternalKeyPool.size() ? wanted - setInternalKeyPool.size() : 0;
    if (!HasHDMasterKey() || !CanSupportFeature(FEATURE_HD_SPLIT)) internalMissing = 0;

    CWalletDB db(*pwalletdbFile, "r+");
    // The keys' records reach the file with one write-out of the log.
    db.BeginBatch();
    for (uint64_t i = 0; i < externalMissing + internalMissing; ++i) {
        const bool internal = i >= externalMissing;
        // A damaged file may carry the largest index; none comes after it.
        if (m_max_keypool_index == std::numeric_limits<int64_t>::max()) {
            throw OperationError("TopUpKeyPool", "key pool index out of range");
        }
        const int64_t index = ++m_max_keypool_index;
        const CPubKey pubkey = GenerateNewKey(db, internal);
        if (!db.StorePool(index, CKeyPoolEntry(pubkey, internal))) {
            throw WalletFileNotWritten(pwalletdbFile->FileName());
        }
        (internal ? setInternalKeyPool : setExternalKeyPool).insert(index);
        m_keypool_index_by_key[pubkey.GetKeyId()] = index;
    }
    // Keys that do not reach the file can only be handed out once a later
    // write, which writes the log out before them, does.
    if (!db.FinishBatch()) throw WalletFileNotWritten(pwalletdbFile->FileName());
    if (externalMissing + internalMissing > 0) {
        LogMessage("keypool added %d keys (%d internal), size=%u (%u internal)\n", externalMissing + internalMissing,
                   internalMissing, setInternalKeyPool.size() + setExternalKeyPool.size(), setInternalKeyPool.size());
    }
    return true;
}

bool CWallet::NewKeyPool()
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    {
        // All the erases go in with one commit, and memory lets the old keys
        // go only once it is in the file: a refused erase would bring its key
        // back to the pool at the next start.
        CWalletDB db(*pwalletdbFile, "r+");
        bool erased = db.TxnBegin();
        for (const std::set<int64_t>* pool : {&setInternalKeyPool, &setExternalKeyPool}) {
            for (auto it = pool->begin(); erased && it != pool->end(); ++it) erased = db.RemovePool(*it);
        }
        if (erased) {
            erased = db.TxnCommit();
        } else {
            (void)db.TxnAbort();
        }
        if (!erased) throw WalletFileNotWritten(pwalletdbFile->FileName());
    }
    setInternalKeyPool.clear();
    setExternalKeyPool.clear();
    m_keypool_index_by_key.clear();
    if (!TopUpKeyPool(0)) return false;
    LogMessage("CWallet::NewKeyPool rewrote keypool\n");
    return true;
}

void CWallet::ReserveKeyFromKeyPool(int64_t& index, CKeyPoolEntry& entry, bool internal)
{
    index = -1;
    entry.vchPubKey = CPubKey();
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    if (!IsKeyStoreLocked()) (void)TopUpKeyPool(0);

    const bool useInternal = internal && HasHDMasterKey() && CanSupportFeature(FEATURE_HD_SPLIT);
    std::set<int64_t>& pool = useInternal ? setInternalKeyPool : setExternalKeyPool;
    if (pool.empty()) return;

    CWalletDB db(*pwalletdbFile, "r+");
    const int64_t taken = *pool.begin();
    pool.erase(pool.begin());
    if (!db.FetchPool(taken, entry)) throw OperationError("ReserveKeyFromKeyPool", "read failed");
    if (!HaveKey(entry.vchPubKey.GetKeyId())) throw OperationError("ReserveKeyFromKeyPool", "unknown key in key pool");
    if (entry.fIsInternal != useInternal) throw OperationError("ReserveKeyFromKeyPool", "keypool entry misclassified");
    m_keypool_index_by_key.erase(entry.vchPubKey.GetKeyId());
    index = taken;
    LogMessage("keypool reserve %d\n", taken);
}

bool CWallet::KeepPoolKey(int64_t index)
{
    CWalletDB db(*pwalletdbFile, "r+");
    if (!db.RemovePool(index)) return false;
    LogMessage("keypool keep %d\n", index);
    return true;
}

void CWallet::ReturnUnkeptPoolKey(int64_t index, bool internal, const CPubKey& pubkey)
{
    // An erase the library took but could not write out is gone from the
    // database already: a key handed out from memory would then be read in vain.
    CKeyPoolEntry entry;
    bool listed = false;
    {
        CWalletDB db(*pwalletdbFile, "r");
        listed = db.FetchPool(index, entry);
    }
    if (listed) ReturnPoolKey(index, internal, pubkey);
}

void CWallet::ReturnPoolKey(int64_t index, bool internal, const CPubKey& pubkey)
{
    {
        std::lock_guard<WalletStateMutex> lock(cs_walletState);
        (internal ? setInternalKeyPool : setExternalKeyPool).insert(index);
        m_keypool_index_by_key[pubkey.GetKeyId()] = index;
    }
    LogMessage("keypool return %d\n", index);
}

bool CWallet::TakeKeyFromPool(CPubKey& pubkey, bool internal)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    int64_t index = -1;
    CKeyPoolEntry entry;
    ReserveKeyFromKeyPool(index, entry, internal);
    if (index == -1) {
        if (IsKeyStoreLocked()) return false;
        CWalletDB db(*pwalletdbFile, "r+");
        pubkey = GenerateNewKey(db, internal);
        return true;
    }
    if (!KeepPoolKey(index)) {
        // No one gets the key now; it stays in the pool where the file has it.
        ReturnUnkeptPoolKey(index, entry.fIsInternal, entry.vchPubKey);
        throw WalletFileNotWritten(pwalletdbFile->FileName());
    }
    pubkey = entry.vchPubKey;
    return true;
}

void CWallet::MarkPoolKeysUsedUpTo(int64_t index)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    std::set<int64_t>* pool = nullptr;
    if (setInternalKeyPool.count(index) != 0) {
        pool = &setInternalKeyPool;
    } else if (setExternalKeyPool.count(index) != 0) {
        pool = &setExternalKeyPool;
    } else {
        return;
    }
    CWalletDB db(*pwalletdbFile, "r+");
    // One write-out of the log for all the erases.
    db.BeginBatch();
    auto it = pool->begin();
    while (it != pool->end() && *it <= index) {
        const int64_t retired = *it;
        CKeyPoolEntry entry;
        if (db.FetchPool(retired, entry)) {
            m_keypool_index_by_key.erase(entry.vchPubKey.GetKeyId());
        } else {
            entry.vchPubKey = CPubKey();
        }
        // Witness payments to the skipped keys are recognised too (the store
        // implies each key's program, so a refused copy of it costs nothing).
        (void)LearnAllKeyScripts(entry.vchPubKey);
        (void)db.RemovePool(retired);
        LogMessage("keypool index %d removed\n", retired);
        it = pool->erase(it);
    }
    // Tracking answers no one: an erase the file did not take leaves the
    // key listed there until a later payment to it retires it again.
    (void)db.FinishBatch();
}

void CWallet::LoadPoolEntry(int64_t index, const CKeyPoolEntry& entry)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    (entry.fIsInternal ? setInternalKeyPool : setExternalKeyPool).insert(index);
    m_max_keypool_index = std::max(m_max_keypool_index, index);
    const CKeyID id = entry.vchPubKey.GetKeyId();
    m_keypool_index_by_key[id] = index;
    // A "keymeta" record read later replaces this.
    if (mapKeyBirthMetadata.count(id) == 0) mapKeyBirthMetadata[id] = CKeyBirthMetadata(entry.nPoolTime);
}

int64_t CWallet::OldestKeyPoolTime()
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    CWalletDB db(*pwalletdbFile, "r+");
    int64_t oldest = GetOldestKeyTimeInPool(setExternalKeyPool, db);
    if (HasHDMasterKey() && CanSupportFeature(FEATURE_HD_SPLIT)) {
        oldest = std::max(oldest, GetOldestKeyTimeInPool(setInternalKeyPool, db));
    }
    return oldest;
}

void CWallet::ReserveMiningScript(std::shared_ptr<CReserveScript>& holder)
{
    auto reserved = std::make_shared<CReserveKey>(this);
    CPubKey pubkey;
    if (!reserved->ObtainReservedKey(pubkey, false)) return;
    reserved->reserveScript = BuildPubKeyScript(pubkey);
    holder = reserved;
}

bool CReserveKey::ObtainReservedKey(CPubKey& pubkey, bool internal)
{
    if (nPoolIndex == -1) {
        CKeyPoolEntry entry;
        pwallet->ReserveKeyFromKeyPool(nPoolIndex, entry, internal);
        if (nPoolIndex == -1) return false;
        vchPubKey = entry.vchPubKey;
        fIsInternal = entry.fIsInternal;
    }
    pubkey = vchPubKey;
    return true;
}

bool CReserveKey::KeepReservedKey()
{
    const bool kept = nPoolIndex == -1 || pwallet->KeepPoolKey(nPoolIndex);
    // Kept or not, the holder has used the key: it does not go back.
    nPoolIndex = -1;
    vchPubKey = CPubKey();
    return kept;
}

void CReserveKey::ReturnReservedKey()
{
    if (nPoolIndex != -1) pwallet->ReturnPoolKey(nPoolIndex, fIsInternal, vchPubKey);
    nPoolIndex = -1;
    vchPubKey = CPubKey();
}
