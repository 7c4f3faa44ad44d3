// The wallet file's records: typed writers, erasers and readers over one
// open handle (CWalletDB), and the start-up checks and recovery forwarded to
// the handle layer.
//
// Every key begins with its record kind as a string ("pool" is stored as
// 04 'p' 'o' 'o' 'l'), then the key parts; keys and values are serialised in
// streams of type disk and the client version. Every write and erase that
// succeeds counts one update of the file, record by record.
//
// Thread-safety: none of its own. A CWalletDB belongs to one thread at a
// time; callers order their writes (mostly under the wallet lock).
#ifndef YELT_WALLET_WALLETDB_H
#define YELT_WALLET_WALLETDB_H

#include <primitives/block.h>
#include <script/key.h>
#include <script/pubkey.h>
#include <script/script.h>
#include <script/standard.h>
#include <util/amount.h>
#include <util/uint256.h>
#include <wallet/accounts.h>
#include <wallet/crypter.h>
#include <wallet/keymeta.h>
#include <wallet/keypool.h>
#include <wallet/storage/db.h>
#include <wallet/storage/recordkinds.h>
#include <wallet/walletload.h>
#include <wallet/wallettx.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CWallet;

/**
 * What a salvage reads each record into and what it kept and left out: the
 * callback data of the salvage filters. A salvage offers the records in key
 * order, as a load reads them, and each is read into a wallet of its own
 * without storage with the load's own reader (ReadWalletRecord, and the
 * kinds a load passes over as their readers decode them), so the records
 * kept are records the new file's load reads. A pool entry whose key was not
 * kept is left out too (the pool would hand out a key the wallet lacks), and
 * so is an HD chain whose master key was not kept (it could derive no key;
 * the wallet then makes its new keys at random). A plain key record the
 * reader takes from its whole secret is kept as the record that secret
 * gives, added at the end, not as its damaged bytes. Counts are by record kind,
 * and count a record once however many copies of it the dump offered: as
 * kept when one was, else as left out when one read, else as unreadable.
 */
class CWalletSalvage
{
public:
    CWalletSalvage();
    ~CWalletSalvage();
    CWalletSalvage(const CWalletSalvage&) = delete;
    CWalletSalvage& operator=(const CWalletSalvage&) = delete;

    /**
     * Reads the record and says whether to keep it, counting it; keysOnly:
     * only key material and "hdchain" are kept, as -salvagewallet does.
     */
    bool Keep(CDataStream& key, CDataStream& value, bool keysOnly);

    /**
     * Once every record was offered: whether the new file may lack a
     * transaction the file held, or hold an older copy of one. Of a damaged
     * file (see report) a transaction is missing unless the "tx" and
     * "acentry" records kept hold every order position below the
     * "orderposnext" kept; of an undamaged one when a "tx" did not read.
     */
    bool TransactionsMayBeMissing(const RecoveryReport& report) const;
    /**
     * The records a recovery adds at the end (RecoveryReport::addAtEnd):
     * where transactions may be missing, "firstunscanned" at height 0, so
     * that every load scans the chain from the wallet's birth until a scan
     * completes.
     */
    std::vector<std::pair<std::string, std::string>> RecordsAtEnd(const RecoveryReport& report) const;

    using Counts = std::map<std::string, uint32_t>;
    /** Records kept. */
    const Counts& Kept() const { return m_kept; }
    /** Records left out as they do not read as their kind. */
    const Counts& Unreadable() const { return m_unreadable; }
    /** Records that read, left out as this salvage does not keep their kind (or a pool entry's key). */
    const Counts& LeftOut() const { return m_leftOut; }
    /** Of the "destdata" records left out (unreadable or not kept), the payment requests. */
    uint32_t PaymentRequestsLeftOut() const { return m_paymentRequestsLeftOut; }

    /** Logs what was left out, by kind (nothing when nothing was). */
    void LogLeftOut(const std::string& file) const;

    /**
     * Keys the file's own records (its tree still held them, see report)
     * name, in a pool entry, a key's metadata or the HD chain, that were
     * not kept: keys known to be lost.
     */
    uint32_t KnownLostKeys(const RecoveryReport& report) const;

    /**
     * What a salvage of keys did, for the user: the keys kept (each once,
     * however many records gave it), the key
     * records that could not be read, the keys known to be lost, and the
     * labels, transactions, payment requests and other records left out;
     * for a damaged file, that records on its damaged pages are not
     * counted. Of the records left out only the file's own are counted
     * (those its tree held, see report): the dump of a damaged file also
     * finds records erased or replaced long ago. Translated.
     */
    std::string KeysOnlyReport(const std::string& file, const RecoveryReport& report) const;

    /**
     * For the user, the key records by name: those repaired from their
     * whole secrets, and those that could not be read and were left out
     * (of the file's own, as KeysOnlyReport counts them); empty when there
     * are none. Translated.
     */
    std::string KeyRecordsReport(const std::string& file, const RecoveryReport& report) const;

private:
    // What became of the copies of one record; a later copy only raises it.
    enum class Outcome { UNREADABLE, LEFT_OUT, KEPT };
    struct Offered {
        std::string key;
        std::string kind;
        Outcome outcome;
        bool paymentRequest;
    };
    void Count(const Offered& record, int delta);
    void NoteOrderPosition(const std::string& kind, CDataStream value);
    void NoteKeptKey(const std::string& keyBytes);

    std::unique_ptr<CWallet> m_wallet;
    Counts m_kept;
    Counts m_unreadable;
    Counts m_leftOut;
    uint32_t m_paymentRequestsLeftOut = 0;
    // Every record offered, once: a copy that comes right after another of
    // the same key is the same record.
    std::vector<Offered> m_offered;
    // The key records read from their whole secrets: the new file holds
    // them repaired (RecordsAtEnd) in place of the damaged ones.
    std::vector<RepairedKeyRecord> m_repaired;
    // The keys of the key records kept (or repaired), once each.
    std::set<CKeyID> m_keptKeys;
    // Keys records name, with the key of each naming record.
    std::vector<std::pair<CKeyID, std::string>> m_namedKeys;
    // The order positions of the "tx" and "acentry" records kept; whether
    // one was kept without a position, and whether "orderposnext" was.
    std::set<int64_t> m_orderPositions;
    bool m_unorderedKept = false;
    bool m_orderPosNextKept = false;
};

/**
 * The wallet's rules for a recovery of its file (CDB::RecoverFile): what
 * makes the salvaged records a wallet that loads and keeps its secrets.
 * - Unencrypted keys ("key", "wkey") beside a master key ("mkey") or
 *   encrypted keys ("ckey") can only be left from before the file's
 *   encryption (freed pages the dump read): none is kept.
 * - An encrypted key the tree does not hold whose encrypted secret the
 *   tree holds under another key is not offered: a secret is encrypted for
 *   its own public key only, so that copy's key is bytes of freed room the
 *   page's later items overwrote, and it would never decrypt.
 * - Encrypted keys kept without a master key make no file: no passphrase
 *   could decrypt them there, and the file stays as it is.
 * - The original is kept as the only copy of unencrypted keys left out
 *   that no kept encrypted key replaces (a file torn inside its
 *   encryption); otherwise a file whose unencrypted keys were left out, or
 *   that owes its encryption's rewrite (OwesEncryptionRewrite), keeps none,
 *   since its pages hold or may hold its keys in the clear; nor is a copy
 *   of a file that holds that mark kept before its stand-alone reset.
 * A record these rules let through is kept when the salvage's reader keeps
 * it (CWalletSalvage::Keep), or always without one.
 */
class CWalletSalvageRules final : public CSalvageRules
{
public:
    /** The rules alone: every record they let through is kept. */
    CWalletSalvageRules() = default;
    /** The rules, then salvage's reader (keysOnly as CWalletSalvage::Keep takes it). */
    CWalletSalvageRules(CWalletSalvage& salvage, bool keysOnly) : m_salvage(&salvage), m_keysOnly(keysOnly) {}

    void Found(const std::vector<CSalvagedRecord>& records, const CLiveRecords& live) override;
    bool Offers(const CSalvagedRecord& record) override;
    bool Keep(const CSalvagedRecord& record) override;
    std::vector<std::pair<std::string, std::string>> RecordsAtEnd(const RecoveryReport& report) override;
    std::string Refusal(const std::string& file) override;
    Original OriginalFate(const std::string& path, const std::vector<CSalvagedRecord>& records) override;
    bool KeepsCopyBeforeReset(const std::string& path) override;
    std::string OnlyCopyNote() override;
    std::string ResetCopyNote() override { return m_resetNote; }

    /**
     * Whether the wallet file at path still owes the rewrite that ends an
     * encryption (its freed pages may hold the keys from before it): a leaf
     * page of the file lists the mark of the owed rewrite as a record's key
     * (the same bytes in a label or a value are no mark, nor a value the
     * dump of a damaged page paired as a key), and the file holds a master
     * key or encrypted keys, among the records a salvage read from it
     * (records, may be empty) or as keys its leaf pages list; or, without
     * the mark, those records hold a master key or encrypted keys and a leaf
     * page lists an unencrypted key ("key", "wkey"), as only a file cut
     * short after its encryption's commit does. Every caller that asks this
     * question asks it here.
     */
    [[nodiscard]] static bool OwesEncryptionRewrite(const std::string& path,
                                                    const std::vector<CSalvagedRecord>& records);

private:
    CWalletSalvage* m_salvage = nullptr;
    bool m_keysOnly = false;
    // The records hold a master key or encrypted keys.
    bool m_encrypted = false;
    // The encrypted secrets the tree holds, each with its record's key.
    std::map<SalvageBytes, SalvageBytes> m_liveSecrets;
    uint32_t m_misread = 0;
    uint32_t m_plainLeftOut = 0;
    uint32_t m_keptMasterKeys = 0;
    uint32_t m_keptCryptedKeys = 0;
    // Keys the file's own records name that were not kept (CWalletSalvage::KnownLostKeys).
    uint32_t m_knownLost = 0;
    // Plain keys left out that no kept encrypted key replaces (OriginalFate).
    uint32_t m_unreplaced = 0;
    // What the stand-alone reset's text adds of the copy it kept (KeepsCopyBeforeReset).
    std::string m_resetNote;
    // The public keys (as the records' keys hold them) of the unencrypted
    // keys left out, and of the encrypted keys kept.
    std::set<SalvageBytes> m_droppedPlain;
    std::set<SalvageBytes> m_keptCrypted;
};

/**
 * The unencrypted keys whose record bytes lie on the pages of file (in its
 * tree or in freed room), that its tree names in their metadata but holds
 * as no key record of any kind: a copy of the file torn inside its
 * encryption, whose page with the erased plain record was written and the
 * one that took its encrypted record was not. The rewrite that follows
 * keeps the tree only, so such a key's one copy is the file as it is. Every
 * key found counts when the tree cannot be read; 0 for a file whose first
 * page names no layout. Pages are read into memory that is wiped after use.
 */
uint32_t PlainKeysOnlyFreedRoomHolds(const CPageFile& file);

/** The check hash of a "key" record: double SHA-256 of the public key's bytes and the DER private key. */
uint256 PrivateKeyCheckHash(const CPubKey& pubkey, const CPrivKey& privkey);

class CWalletDB
{
public:
    /** Opens a handle on the file (see CDB for the mode); throws CDB's error. */
    explicit CWalletDB(CWalletDBFile& file, const char* mode = "r+", bool flushOnClose = true);
    CWalletDB(const CWalletDB&) = delete;
    CWalletDB& operator=(const CWalletDB&) = delete;

    [[nodiscard]] bool StoreName(const std::string& address, const std::string& label);
    [[nodiscard]] bool RemoveName(const std::string& address);
    [[nodiscard]] bool StorePurpose(const std::string& address, const std::string& purpose);
    [[nodiscard]] bool RemovePurpose(const std::string& address);

    [[nodiscard]] bool StoreTx(const CWalletTx& wtx);
    [[nodiscard]] bool RemoveTx(const uint256& txid);

    /** "keymeta" then "key" (private key and check hash), neither overwriting. */
    [[nodiscard]] bool StoreKey(const CPubKey& pubkey, const CPrivKey& privkey, const CKeyBirthMetadata& meta);
    /**
     * StoreKey for a key whose "keymeta" record the file holds without its
     * "key" record (a file torn by a crash and opened without its logs):
     * erases that metadata first. False, writing nothing, when the file
     * holds the key's record or no metadata of it; false when a write fails.
     */
    [[nodiscard]] bool StoreKeyOverLeftMetadata(const CPubKey& pubkey, const CPrivKey& privkey,
                                                const CKeyBirthMetadata& meta);
    /**
     * "keymeta" (overwriting) and "ckey" (not overwriting), then erases the
     * key's "key" and "wkey" records. False when either write fails.
     */
    [[nodiscard]] bool StoreCryptedKey(const CPubKey& pubkey, const std::vector<unsigned char>& cryptedSecret,
                         const CKeyBirthMetadata& meta);
    [[nodiscard]] bool StoreMasterKey(uint32_t id, const CMasterKey& masterKey);
    /** Erases the key's "ckey" and "keymeta" records; false when an erase failed. */
    [[nodiscard]] bool RemoveCryptedKey(const CPubKey& pubkey);
    /** Erases the "ckey" record whose key after its kind is recordKey (a damaged public key's length and bytes). */
    [[nodiscard]] bool RemoveDamagedCryptedKey(const std::vector<unsigned char>& recordKey);
    /** Not overwriting. */
    [[nodiscard]] bool StoreCScript(const CScriptID& id, const CScript& redeemScript);
    /** The file holds a "cscript" record of id. */
    [[nodiscard]] bool HasCScript(const CScriptID& id);
    /** "watchmeta", then (only when that worked) "watchs". */
    [[nodiscard]] bool StoreWatchOnly(const CScript& script, const CKeyBirthMetadata& meta);
    [[nodiscard]] bool RemoveWatchOnly(const CScript& script);

    /** "bestblock" with an empty locator, then "bestblock_nomerkle"; the second result. */
    [[nodiscard]] bool StoreBestBlock(const CBlockLocator& locator);
    /** "bestblock" when it holds hashes, else "bestblock_nomerkle". */
    [[nodiscard]] bool FetchBestBlock(CBlockLocator& locator);

    /** The mark that the file still owes the encryption's rewrite (see walletrecord::PENDINGREWRITE). */
    [[nodiscard]] bool StorePendingRewrite();
    [[nodiscard]] bool RemovePendingRewrite();
    /** "firstunscanned": the next start scans again from height. */
    [[nodiscard]] bool StoreFirstUnscanned(int32_t height);
    [[nodiscard]] bool RemoveFirstUnscanned();

    [[nodiscard]] bool StoreOrderPosNext(int64_t orderPosNext);
    [[nodiscard]] bool StorePool(int64_t index, const CKeyPoolEntry& entry);
    [[nodiscard]] bool RemovePool(int64_t index);
    [[nodiscard]] bool FetchPool(int64_t index, CKeyPoolEntry& entry);
    [[nodiscard]] bool StoreMinVersion(int32_t version);
    [[nodiscard]] bool StoreHDChain(const CHDChainState& chain);
    /** Erases "hdchain": the wallet is no longer HD (its seed is gone). */
    [[nodiscard]] bool RemoveHDChain();
    [[nodiscard]] bool StoreDestData(const std::string& address, const std::string& key, const std::string& value);
    [[nodiscard]] bool RemoveDestData(const std::string& address, const std::string& key);
    [[nodiscard]] bool StoreAccount(const std::string& account, const CAccountRecord& record);
    [[nodiscard]] bool FetchAccount(const std::string& account, CAccountRecord& record);
    [[nodiscard]] bool StoreAccountEntry(uint64_t entryNumber, const CAccountEntry& entry);

    /**
     * Appends the accounting entries of account ("*": of all accounts) in
     * key order: by the name's length and bytes, then by the entry number's
     * little-endian bytes. Throws std::runtime_error
     * ("ListAccountCreditDebit: cannot create DB cursor" or "...: error
     * scanning DB") and passes on the decoding error of a record it cannot
     * read; what was appended before stays.
     */
    void ListAccountCreditDebit(const std::string& account, std::list<CAccountEntry>& entries);
    /** The sum of one account's entries (saturating at the 64-bit limits). */
    CAmount SumAccountEntries(const std::string& account);

    /**
     * Reads every record into wallet and finishes the load: the summary log
     * lines, the repaired "tx" records and the "version" record written, the
     * history renumbered when an item had no position, and the accounting
     * entries put into the ordered history. A damaged file is neither
     * rewritten nor upgraded. rewriteOwed (when given) tells whether the
     * file holds the encryption's rewrite mark, which the caller acts on
     * once this handle is closed. Takes wallet.cs_walletState (the caller
     * also holds cs_main). A thread interruption passes to the caller.
     */
    [[nodiscard]] WalletLoadStatus LoadWallet(CWallet& wallet, bool* rewriteOwed = nullptr);
    /** Appends the id and the value of every "tx" record, in key order. */
    [[nodiscard]] WalletLoadStatus FindWalletTxRecords(std::vector<uint256>& txids, std::vector<CWalletTx>& txs);
    /**
     * Erases the "tx" records of the requested ids that exist and lists
     * them in removed; requested comes back sorted by its bytes.
     * LOAD_CORRUPT when an erase failed.
     */
    [[nodiscard]] WalletLoadStatus ZapSelectedTxs(std::vector<uint256>& requested, std::vector<uint256>& removed);
    /**
     * The public keys (hex, as the records hold them) of the "key" and
     * "wkey" records that do not read as a load reads them: what made a
     * load LOAD_CORRUPT. False when the file could not be read to the end.
     */
    [[nodiscard]] bool FindDamagedPlainKeys(std::vector<std::string>& pubkeys);
    /** Erases every "tx" record and returns their transactions; LOAD_CORRUPT at the first failed erase. */
    [[nodiscard]] WalletLoadStatus ZapAllTxs(std::vector<CWalletTx>& txs);
    /**
     * The reader of -salvagewallet: keeps only key records and "hdchain",
     * each checked as CWalletSalvage reads it. callbackData is a
     * CWalletSalvage, which counts what was kept and left out.
     */
    [[nodiscard]] static bool KeepKeyRecordsFilter(void* callbackData, CDataStream& key, CDataStream& value);
    /**
     * The reader of the automatic recovery: keeps every record that reads
     * as its kind, as CWalletSalvage reads it, so the new file loads.
     * callbackData is a CWalletSalvage.
     */
    [[nodiscard]] static bool KeepReadableRecordsFilter(void* callbackData, CDataStream& key, CDataStream& value);

    /** One write-out of the log for many writes (CDB::BeginBatch). */
    void BeginBatch() { m_db.BeginBatch(); }
    [[nodiscard]] bool FinishBatch() { return m_db.FinishBatch(); }

    /** The database transaction of the handle (CDB::BeginTxn and friends). */
    [[nodiscard]] bool TxnBegin() { return m_db.BeginTxn(); }
    [[nodiscard]] bool TxnCommit() { return m_db.CommitTxn(); }
    [[nodiscard]] bool TxnAbort() { return m_db.AbortTxn(); }

    /** The handle, for cursor scans. */
    CDB& Database() { return m_db; }

    [[nodiscard]] static bool CheckEnvironment(const std::string& file, const boost::filesystem::path& dir, std::string& error)
    {
        return CDB::CheckEnvironment(file, dir, error);
    }
    /**
     * CDB::StandAloneFile under the wallet's rules: the first check of a
     * file at start-up, before any salvage.
     */
    [[nodiscard]] static bool StandAloneFile(const std::string& file, const boost::filesystem::path& dir,
                                             std::string& warning, std::string& error)
    {
        CWalletSalvageRules rules;
        return CDB::StandAloneFile(file, dir, warning, error, &rules);
    }
    /** CDB::VerifyDatabaseFile with RecoverAllRecords as the recovery; takes cs_main first. */
    [[nodiscard]] static bool VerifyDatabaseFile(const std::string& file, const boost::filesystem::path& dir,
                                                 std::string& warning, std::string& error);
    /**
     * CDB::RecoverFile under the wallet's rules (CWalletSalvageRules) with
     * salvage's reader; keysOnly: the keys alone, as -salvagewallet keeps.
     */
    [[nodiscard]] static bool RecoverFile(const std::string& file, CWalletSalvage& salvage, bool keysOnly,
                                          std::string& backupName, RecoveryReport* report = nullptr)
    {
        CWalletSalvageRules rules(salvage, keysOnly);
        return CDB::RecoverFile(file, &rules, backupName, report);
    }
    /**
     * The recovery of a damaged file at start-up: RecoverFile with the
     * whole wallet's reader, so every salvaged record that reads as its
     * kind is kept and the rest is left out and counted in the log by kind.
     * A transaction left out, or kept in a copy that may be older than the
     * record, asks for a rescan; where transactions may be missing, the
     * new file holds the mark that makes its loads scan the chain until a
     * scan completes.
     */
    [[nodiscard]] static bool RecoverAllRecords(const std::string& file, std::string& backupName);

private:
    template <typename Each>
    bool ReadEveryRecord(Each&& each);
    bool Counted(bool ok);
    // Writes the load's repaired key records over their damaged ones and
    // tells the user.
    void RepairKeyRecords(const std::vector<RepairedKeyRecord>& repaired);

    CDB m_db;
    CWalletDBFile& m_file;
};

#endif // YELT_WALLET_WALLETDB_H
