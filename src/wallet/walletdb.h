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
#include <string>
#include <vector>

class CWallet;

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
     * "keymeta" (overwriting) and "ckey" (not overwriting), then erases the
     * key's "key" and "wkey" records. False when either write fails.
     */
    [[nodiscard]] bool StoreCryptedKey(const CPubKey& pubkey, const std::vector<unsigned char>& cryptedSecret,
                         const CKeyBirthMetadata& meta);
    [[nodiscard]] bool StoreMasterKey(uint32_t id, const CMasterKey& masterKey);
    /** Not overwriting. */
    [[nodiscard]] bool StoreCScript(const CScriptID& id, const CScript& redeemScript);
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
    /** Erases every "tx" record and returns their transactions; LOAD_CORRUPT at the first failed erase. */
    [[nodiscard]] WalletLoadStatus ZapAllTxs(std::vector<CWalletTx>& txs);
    /**
     * The salvage filter that keeps only key records and "hdchain", each
     * checked by loading it into the storage-less wallet callbackData.
     */
    [[nodiscard]] static bool KeepKeyRecordsFilter(void* callbackData, CDataStream& key, CDataStream& value);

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
    /** CDB::CheckDatabaseFile with RecoverAllRecords as the recovery. */
    [[nodiscard]] static bool CheckDatabaseFile(const std::string& file, const boost::filesystem::path& dir, std::string& warning,
                                  std::string& error);
    [[nodiscard]] static bool RecoverFile(const std::string& file, void* callbackData, SalvageFilterFunc filter,
                            std::string& backupName)
    {
        return CDB::RecoverFile(file, callbackData, filter, backupName);
    }
    /** Recovery that keeps every salvaged record. */
    [[nodiscard]] static bool RecoverAllRecords(const std::string& file, std::string& backupName);

private:
    bool Counted(bool ok);

    CDB m_db;
    CWalletDBFile& m_file;
};

#endif // YELT_WALLET_WALLETDB_H
