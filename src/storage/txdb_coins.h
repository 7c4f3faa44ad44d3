// The coins database: the bottom coins view, in the LevelDB database
// "chainstate" of the network's data directory (obfuscated values).
//
// Records (prefix byte first; VarInt and compact size of util/serialize.h):
//   'C' txid (32) VarInt(index)     -> stored coin (coins/coinstore.h)
//   'B'                             -> best block id (32)
//   'H'                             -> compact size 2, new head, old head:
//                                      present only during or after an
//                                      interrupted flush
//   'c' txid (32)                   -> legacy per-transaction record, read
//                                      and removed by Upgrade only
//   'n' namespace key               -> CYeltRecord (key-value record)
//   'a' namespace other-namespace   -> CYeltRecord (association)
// Namespaces and keys are written as compact size and bytes.
//
// Crash safety: a flush may take several batches. Its first batch erases
// 'B' and writes 'H' = (new, old); its last writes 'B' = new and erases
// 'H'. A database found with 'H' and without 'B' was cut off mid-flush and
// is repaired at start-up by replaying the blocks from old to new.
//
// Thread-safety: none of its own; every call runs under cs_main. Iterators
// read LevelDB's snapshot of their creation and must not outlive the view.
#ifndef YELT_STORAGE_TXDB_COINS_H
#define YELT_STORAGE_TXDB_COINS_H

#include <coins/coins.h>
#include <coins/yeltcache.h>
#include <storage/dbwrapper.h>
#include <util/uint256.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Key prefixes of the chain-state records.
static constexpr char DB_COIN = 'C';
static constexpr char DB_LEGACY_COINS = 'c';
static constexpr char DB_BEST_BLOCK = 'B';
static constexpr char DB_HEAD_BLOCKS = 'H';
static constexpr char DB_YELT_RECORD = 'n';
static constexpr char DB_YELT_ASSOCIATION = 'a';

// Defaults of "-dbbatchsize" (bytes per partial batch of a flush) and
// "-dbcrashratio" (0: off; n: a flush exits the process after a partial
// batch with chance 1/n, to test recovery).
static constexpr int64_t DEFAULT_DB_BATCH_SIZE = 16777216;
static constexpr int64_t DEFAULT_DB_CRASH_RATIO = 0;

/** The key of a coin: 'C', the txid's 32 bytes, VarInt of the output index. */
struct CUnspentCoinKey {
    char prefix = DB_COIN;
    COutPoint outpoint;

    CUnspentCoinKey() = default;
    explicit CUnspentCoinKey(const COutPoint& out) : outpoint(out) {}

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, prefix);
        outpoint.hash.Serialize(s);
        WriteVarInt(s, outpoint.n);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        ::Unserialize(s, prefix);
        outpoint.hash.Unserialize(s);
        outpoint.n = ReadVarInt<uint32_t>(s);
    }
};

/**
 * Test hook: called with the number of partial batches committed so far,
 * right after each partial commit of a flush. A test that exits the process
 * there sees the database as a crash at that step leaves it.
 */
void SetCoinsFlushStepHook(std::function<void(size_t committedBatches)> hook);

/** Whether a shutdown was asked for (polled by the upgrade); unset means never. */
void SetCoinsShutdownQuery(std::function<bool()> query);

/** Adds a key-value cache's changes to a flush batch: writes first, then erasures. */
void WriteYeltCacheToBatch(const CYeltCache& cache, CDBWriteBatch& batch);

/** The bottom coins view over "chainstate". */
class CCoinsViewDB : public CCoinsView
{
public:
    /**
     * Opens DataDirectory() / "chainstate" with obfuscation. inMemory keeps
     * it in memory only; wipe destroys an existing database first. Throws
     * as CLevelDBWrapper does.
     */
    explicit CCoinsViewDB(size_t cacheBudget, bool inMemory = false, bool wipe = false);

    bool LookupCoin(const COutPoint& outpoint, CUnspentCoin& coin) const override;
    bool HaveCoin(const COutPoint& outpoint) const override;
    /** The best block, all-zero when absent (a new database, or a flush cut off). */
    uint256 GetBestBlock() const override;
    /** The head blocks of an interrupted flush: (new, old); empty when absent. */
    std::vector<uint256> ListHeadBlocks() const override;
    bool GetNamespace(const YeltBytes& ns, CYeltRecord& record) const override;
    bool GetYeltKey(const YeltBytes& ns, const YeltBytes& key, CYeltRecord& record) const override;
    std::unique_ptr<CYeltIterator> IterateKeys(const YeltBytes& ns) const override;
    std::unique_ptr<CYeltIterator> IterateAssociations(const YeltBytes& ns) const override;
    /**
     * The flush: every changed coin (erased when spent), the key-value
     * changes and the new best block, in batches of "-dbbatchsize" bytes,
     * marked by the head blocks as described above. Empties the coin map,
     * entry by entry as it writes. REQUIRES: bestBlock is not null, and a
     * flush after an interrupted one goes to the same new head. Returns the
     * final commit's result; LevelDB failures throw dbwrapper_error.
     */
    bool WriteChanges(CCachedCoinMap& coins, const uint256& bestBlock, const CYeltCache& yelt) override;
    /** A cursor over the coins in key order, made at the current best block. */
    std::unique_ptr<CCoinsViewCursor> OpenCoinCursor() const override;
    /** LevelDB's estimate of the bytes the coin records take ('C' up to 'D'). */
    size_t EstimateStorageBytes() const override;

    /**
     * Converts legacy per-transaction records into per-output coins, once,
     * at start-up. True when there was nothing to convert or the conversion
     * finished; false when a shutdown request cut it short or a legacy
     * record did not decode ("Upgrade: cannot parse CCoins record").
     */
    [[nodiscard]] bool Upgrade();

    /** The underlying database (tests and statistics). */
    CLevelDBWrapper& Database() { return m_db; }

private:
    CLevelDBWrapper m_db;
};

/** Walks the coin records of the database in key order. */
class CCoinsViewDBCursor : public CCoinsViewCursor
{
public:
    CCoinsViewDBCursor(std::unique_ptr<CLevelDBIterator> iter, const uint256& bestBlock);

    bool GetKey(COutPoint& key) const override;
    bool GetValue(CUnspentCoin& coin) const override;
    unsigned int GetValueSize() const override;
    bool Valid() const override;
    void Next() override;

private:
    friend class CCoinsViewDB;
    // Decodes the iterator's current key into m_key; prefix 0 when it is
    // not a coin key or the iterator is at its end.
    void CacheCurrentKey();

    std::unique_ptr<CLevelDBIterator> m_iter;
    CUnspentCoinKey m_key;
};

/** The entries of one namespace (records or associations) in stored key order. */
class CDbKeyIterator : public CYeltIterator
{
public:
    /** Stands on the namespace's first entry. ns must outlive the iterator. */
    CDbKeyIterator(const CLevelDBWrapper& db, const YeltBytes& ns, YeltIterMode mode);

    /** Moves to the namespace's first entry whose key is not below startKey. */
    void SeekNamespace(const YeltBytes& startKey) override;
    /**
     * The current entry, then advances. False at the end of the namespace,
     * on a key that does not decode, and on a value that does not decode
     * (logged "next : failed to read data from iterator"; the cursor stays).
     */
    bool next(YeltBytes& key, CYeltRecord& record) override;

private:
    std::unique_ptr<CLevelDBIterator> m_cursor;
    YeltIterMode m_mode;
};

#endif // YELT_STORAGE_TXDB_COINS_H
