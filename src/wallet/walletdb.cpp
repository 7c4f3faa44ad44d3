/*
 * Stores, reads and erases the typed records of a wallet database file, and runs the file's check
 * with its recovery. A record's key is a kind string from walletrecord, in many cases paired with
 * an address, hash, public key or index. Writes and erases made here pass through Counted, which
 * reports the successful ones to the CWalletDBFile. VerifyDatabaseFile gives RecoverAllRecords to
 * CDB as a callback, and the two share thread-local results from which the user's messages are
 * built.
 */
#include <wallet/walletdb.h>

#include <consensus/validation.h>
#include <util/args.h>
#include <util/hash.h>
#include <util/logging.h>
#include <util/ui_interface.h>

#include <db_cxx.h>

#include <limits>
#include <stdexcept>
#include <utility>

namespace wr = walletrecord;

namespace {

// The value of a "watchs" record.
constexpr char WATCHED_FLAG = '1';

// Closes the cursor on every way out of the owning scope, including an exception thrown while a
// record is being deserialized.
struct CursorCloser {
    Dbc* cursor;
    ~CursorCloser() { CDB::CloseCursor(cursor); }
};

} // namespace

// Ties the two halves of a key together: the hash covers the public key's bytes followed by the
// private key's. StoreKey saves it with the key, so a change of order or content here would no
// longer match records already written.
uint256 PrivateKeyCheckHash(const CPubKey& pubkey, const CPrivKey& privkey)
{
    SecureBytes both(pubkey.begin(), pubkey.end());
    both.insert(both.end(), privkey.begin(), privkey.end());
    return Hash(both.data(), both.data() + both.size());
}

CWalletDB::CWalletDB(CWalletDBFile& file, const char* mode, bool flushOnClose)
    : m_db(file, mode, flushOnClose), m_file(file)
{
}

// Returns ok unchanged, so it can wrap a write or erase in place. A failed operation leaves the
// update count alone.
bool CWalletDB::Counted(bool ok)
{
    if (ok) m_file.CountUpdate();
    return ok;
}

bool CWalletDB::StoreName(const std::string& address, const std::string& label)
{
    return Counted(m_db.Write(std::make_pair(wr::NAME, address), label));
}

bool CWalletDB::RemoveName(const std::string& address) { return Counted(m_db.Erase(std::make_pair(wr::NAME, address))); }

bool CWalletDB::StorePurpose(const std::string& address, const std::string& purpose)
{
    return Counted(m_db.Write(std::make_pair(wr::PURPOSE, address), purpose));
}

bool CWalletDB::RemovePurpose(const std::string& address)
{
    return Counted(m_db.Erase(std::make_pair(wr::PURPOSE, address)));
}

bool CWalletDB::StoreTx(const CWalletTx& wtx) { return Counted(m_db.Write(std::make_pair(wr::TX, wtx.GetHash()), wtx)); }

bool CWalletDB::RemoveTx(const uint256& txid) { return Counted(m_db.Erase(std::make_pair(wr::TX, txid))); }

bool CWalletDB::StoreKey(const CPubKey& pubkey, const CPrivKey& privkey, const CKeyBirthMetadata& meta)
{
    // The last argument forbids overwriting, here and for the key below, so a public key that
    // already has either record is refused. If only the second write fails, metadata can remain
    // without a key, which is the state StoreKeyOverLeftMetadata accepts.
    if (!Counted(m_db.Write(std::make_pair(wr::KEYMETA, pubkey), meta, false))) return false;
    CPrivateKeyRecord value;
    value.vchPrivKey = privkey;
    value.checkHash = PrivateKeyCheckHash(pubkey, privkey);
    return Counted(m_db.Write(std::make_pair(wr::KEY, pubkey), value, false));
}

bool CWalletDB::StoreKeyOverLeftMetadata(const CPubKey& pubkey, const CPrivKey& privkey,
                                         const CKeyBirthMetadata& meta)
{
    // Goes on only when metadata exists without a plain key record; otherwise nothing is changed.
    // An existing key is therefore never replaced through this path.
    if (m_db.Exists(std::make_pair(wr::KEY, pubkey)) || !m_db.Exists(std::make_pair(wr::KEYMETA, pubkey))) {
        return false;
    }
    // The left metadata has to go first, because StoreKey does not overwrite it and would fail.
    if (!Counted(m_db.Erase(std::make_pair(wr::KEYMETA, pubkey)))) return false;
    return StoreKey(pubkey, privkey, meta);
}

bool CWalletDB::StoreCryptedKey(const CPubKey& pubkey, const std::vector<unsigned char>& cryptedSecret,
                                const CKeyBirthMetadata& meta)
{
    // Overwriting is allowed here, unlike in StoreKey, because a key that was stored plain already
    // has a metadata record.
    if (!Counted(m_db.Write(std::make_pair(wr::KEYMETA, pubkey), meta))) return false;
    // The encrypted record must be written before the plain ones are erased below; the other way
    // round, a failed write would leave the key in neither form.
    if (!Counted(m_db.Write(std::make_pair(wr::CKEY, pubkey), cryptedSecret, false))) return false;
    (void)Counted(m_db.Erase(std::make_pair(wr::KEY, pubkey)));
    (void)Counted(m_db.Erase(std::make_pair(wr::WKEY, pubkey)));
    return true;
}

bool CWalletDB::StoreMasterKey(uint32_t id, const CMasterKey& masterKey)
{
    return Counted(m_db.Write(std::make_pair(wr::MKEY, id), masterKey));
}

bool CWalletDB::RemoveCryptedKey(const CPubKey& pubkey)
{
    if (!Counted(m_db.Erase(std::make_pair(wr::CKEY, pubkey)))) return false;
    return Counted(m_db.Erase(std::make_pair(wr::KEYMETA, pubkey)));
}

namespace {

// Bytes of a record's key written as they are.
struct KeyBytes {
    // Held by reference, so the vector must outlive the database call that serializes it.
    const std::vector<unsigned char>& bytes;
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        s.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
};

} // namespace

// recordKey is what follows the kind string in the record's key, with any length prefix it had.
// Serializing the vector directly would put another length in front and address a different
// record, so KeyBytes writes the bytes alone.
bool CWalletDB::RemoveDamagedCryptedKey(const std::vector<unsigned char>& recordKey)
{
    return Counted(m_db.Erase(std::make_pair(wr::CKEY, KeyBytes{recordKey})));
}

bool CWalletDB::StoreCScript(const CScriptID& id, const CScript& redeemScript)
{
    // Overwriting is off, so storing a script whose id is already present returns false;
    // HasCScript tells that case from a failed write.
    return Counted(m_db.Write(std::make_pair(wr::CSCRIPT, id), redeemScript, false));
}

bool CWalletDB::HasCScript(const CScriptID& id) { return m_db.Exists(std::make_pair(wr::CSCRIPT, id)); }

// Both writes may overwrite, so storing the same script again succeeds and replaces its metadata.
bool CWalletDB::StoreWatchOnly(const CScript& script, const CKeyBirthMetadata& meta)
{
    if (!Counted(m_db.Write(std::make_pair(wr::WATCHMETA, script), meta))) return false;
    return Counted(m_db.Write(std::make_pair(wr::WATCHS, script), WATCHED_FLAG));
}

bool CWalletDB::RemoveWatchOnly(const CScript& script)
{
    if (!Counted(m_db.Erase(std::make_pair(wr::WATCHMETA, script)))) return false;
    return Counted(m_db.Erase(std::make_pair(wr::WATCHS, script)));
}

// The real locator goes under BESTBLOCK_NOMERKLE. The empty one under BESTBLOCK is needed because
// FetchBestBlock looks there first: an earlier non-empty locator left in place would hide the new
// one.
bool CWalletDB::StoreBestBlock(const CBlockLocator& locator)
{
    (void)Counted(m_db.Write(wr::BESTBLOCK, CBlockLocator()));
    return Counted(m_db.Write(wr::BESTBLOCK_NOMERKLE, locator));
}

bool CWalletDB::FetchBestBlock(CBlockLocator& locator)
{
    // A BESTBLOCK record counts only if its locator has entries; a missing or empty one falls
    // through to the second record, whose result decides the return value.
    if (m_db.Read(wr::BESTBLOCK, locator) && !locator.vHave.empty()) return true;
    return m_db.Read(wr::BESTBLOCK_NOMERKLE, locator);
}

bool CWalletDB::StorePendingRewrite()
{
    // The value is not read: the record's presence is the mark.
    return Counted(m_db.Write(wr::PENDINGREWRITE, uint8_t{1}));
}

bool CWalletDB::RemovePendingRewrite() { return Counted(m_db.Erase(wr::PENDINGREWRITE)); }

bool CWalletDB::StoreFirstUnscanned(int32_t height) { return Counted(m_db.Write(wr::FIRSTUNSCANNED, height)); }

bool CWalletDB::RemoveFirstUnscanned() { return Counted(m_db.Erase(wr::FIRSTUNSCANNED)); }

bool CWalletDB::StoreOrderPosNext(int64_t orderPosNext) { return Counted(m_db.Write(wr::ORDERPOSNEXT, orderPosNext)); }

bool CWalletDB::StorePool(int64_t index, const CKeyPoolEntry& entry)
{
    return Counted(m_db.Write(std::make_pair(wr::POOL, index), entry));
}

bool CWalletDB::RemovePool(int64_t index) { return Counted(m_db.Erase(std::make_pair(wr::POOL, index))); }

bool CWalletDB::FetchPool(int64_t index, CKeyPoolEntry& entry)
{
    return m_db.Read(std::make_pair(wr::POOL, index), entry);
}

bool CWalletDB::StoreMinVersion(int32_t version) { return Counted(m_db.Write(wr::MINVERSION, version)); }

bool CWalletDB::StoreHDChain(const CHDChainState& chain) { return Counted(m_db.Write(wr::HDCHAIN, chain)); }

bool CWalletDB::RemoveHDChain() { return Counted(m_db.Erase(wr::HDCHAIN)); }

bool CWalletDB::StoreDestData(const std::string& address, const std::string& key, const std::string& value)
{
    return Counted(m_db.Write(std::make_pair(wr::DESTDATA, std::make_pair(address, key)), value));
}

bool CWalletDB::RemoveDestData(const std::string& address, const std::string& key)
{
    return Counted(m_db.Erase(std::make_pair(wr::DESTDATA, std::make_pair(address, key))));
}

bool CWalletDB::StoreAccount(const std::string& account, const CAccountRecord& record)
{
    return Counted(m_db.Write(std::make_pair(wr::ACC, account), record));
}

bool CWalletDB::FetchAccount(const std::string& account, CAccountRecord& record)
{
    // Reset first, so that an account without a record leaves an invalid key in the caller's
    // object instead of one from an earlier use.
    record.vchPubKey = CPubKey();
    return m_db.Read(std::make_pair(wr::ACC, account), record);
}

bool CWalletDB::StoreAccountEntry(uint64_t entryNumber, const CAccountEntry& entry)
{
    // The account name comes before the number in the key, which keeps one account's entries next
    // to each other for the scan in ListAccountCreditDebit.
    return Counted(m_db.Write(std::make_pair(wr::ACENTRY, std::make_pair(entry.strAccountName, entryNumber)), entry));
}

// Appends the entries of one account, or of all accounts for "*", to the list without clearing it.
// The scan seeks to the start of the range and walks forward until the records leave it. A throw
// can leave entries already appended.
void CWalletDB::ListAccountCreditDebit(const std::string& account, std::list<CAccountEntry>& entries)
{
    const bool all = account == "*";
    Dbc* cursor = m_db.OpenCursor();
    if (cursor == nullptr) throw std::runtime_error("ListAccountCreditDebit: cannot create DB cursor");
    const CursorCloser closer{cursor};
    bool first = true;
    while (true) {
        CDataStream key(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        // Only the first pass supplies a key to seek to. Number 0 is the account's lowest
        // position, and for "*" the empty name puts the start ahead of every account.
        if (first) key << std::make_pair(wr::ACENTRY, std::make_pair(all ? std::string() : account, uint64_t{0}));
        CDataStream value(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        const int ret = m_db.ReadCursorRecord(cursor, key, value, first);
        first = false;
        if (ret == DB_NOTFOUND) break;
        if (ret != 0) throw std::runtime_error("ListAccountCreditDebit: error scanning DB");

        std::string kind;
        key >> kind;
        // The cursor runs over records of all kinds in key order, so the first key of another
        // kind, or below of another account, ends the range.
        if (kind != wr::ACENTRY) break;
        std::string name;
        key >> name;
        if (!all && name != account) break;
        CAccountEntry entry;
        value >> entry;
        // The key's fields must be read in the order written: kind, name, number. Name and number
        // are set after the value is read, so those from the key stand.
        key >> entry.nEntryNumber;
        entry.strAccountName = name;
        entries.push_back(std::move(entry));
    }
}

// Adds up the stored deltas with saturation; an account without entries gives 0, and a scan error
// throws from ListAccountCreditDebit.
CAmount CWalletDB::SumAccountEntries(const std::string& account)
{
    std::list<CAccountEntry> entries;
    ListAccountCreditDebit(account, entries);
    CAmount total = 0;
    for (const CAccountEntry& entry : entries) {
        // Stored amounts are not trusted to stay in range.
        if (__builtin_add_overflow(total, entry.nAmountDelta, &total)) {
            // The builtin has already stored a wrapped sum, which this replaces. Overflow can only
            // go the way of the delta's sign: a positive one pins the total at the maximum, a
            // negative one at the minimum. Adding then continues from there, so a later -5 gives
            // the maximum less 5.
            total = entry.nAmountDelta > 0 ? std::numeric_limits<CAmount>::max() : std::numeric_limits<CAmount>::min();
        }
    }
    return total;
}

namespace {

// The last recovery on this thread replaced the file with one whose loads
// scan the chain again, for the start-up check that ran it.
thread_local bool t_recoveryRescans = false;
// The key records the recovery repaired or left out, by name, for the user.
thread_local std::string t_recoveryKeyNotes;

} // namespace

bool CWalletDB::VerifyDatabaseFile(const std::string& file, const boost::filesystem::path& dir, std::string& warning,
                                   std::string& error)
{
    // A damaged file's recovery reads each record as a load does, under
    // cs_main, while the check holds the environment's lock: taken first
    // here, cs_main stays before that lock, as in every load and write.
    std::lock_guard<std::recursive_mutex> chainLock(cs_main);
    // RecoverAllRecords sets these only if CDB calls it, so results of an earlier check on this
    // thread must be cleared first.
    t_recoveryRescans = false;
    t_recoveryKeyNotes.clear();
    const bool verified = CDB::VerifyDatabaseFile(file, dir, warning, error, &CWalletDB::RecoverAllRecords);
    if (verified && !t_recoveryKeyNotes.empty()) warning += " " + t_recoveryKeyNotes;
    t_recoveryKeyNotes.clear();
    // Recovery can replace the file and the check still fail, so both outcomes carry the notice:
    // success rescans at this start, failure at the next. An empty error stays empty.
    if (t_recoveryRescans) {
        if (verified) {
            warning += " " + TranslateString("Records on its damaged pages may be lost, transactions among them: "
                                             "the wallet is rescanned from its birth in the block chain at this "
                                             "start, so that its balance and transactions are those of the chain.");
        } else if (!error.empty()) {
            error += " " + TranslateString("Records on its damaged pages may be lost, transactions among them: the "
                                           "next start rescans the wallet from its birth in the block chain, so "
                                           "that its balance and transactions are those of the chain.");
        }
    }
    t_recoveryRescans = false;
    return verified;
}

// Runs as the callback of CDB::VerifyDatabaseFile. Its signature returns only success and the
// backup's name, so the rescan need and the key notes travel back through the thread-locals.
bool CWalletDB::RecoverAllRecords(const std::string& file, std::string& backupName)
{
    CWalletSalvage salvage;
    RecoveryReport report;
    const bool recovered = RecoverFile(file, salvage, false, backupName, &report);
    // The salvage object gathers what it could not read while RecoverFile runs, so it can be
    // questioned only from here on.
    salvage.LogLeftOut(file);
    // A transaction left out here, or kept in a copy that may be older than
    // the record was (not yet in a block), is found in the chain again.
    if (salvage.Unreadable().count(walletrecord::TX) != 0 || report.uncertainKinds.count(walletrecord::TX) != 0) {
        (void)g_argStore.SetFlagIfUnset("-rescan", true);
    }
    // Both thread-locals depend on the file having been replaced, whereas the -rescan default
    // above does not look at that.
    t_recoveryRescans = report.replaced && salvage.TransactionsMayBeMissing(report);
    if (report.replaced) t_recoveryKeyNotes = salvage.KeyRecordsReport(file, report);
    if (t_recoveryRescans) {
        LogMessage("Salvage: %s may lack transactions it held; the wallet is scanned from its birth in the chain "
                   "until a scan completes\n",
                   file);
    }
    return recovered;
}
