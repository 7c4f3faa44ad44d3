/*
 * Keeps unspent coins, Yelt records and the best block in LevelDB, and converts legacy
 * per-transaction coin records into one record per output. A flush first replaces the best block
 * with a pair of head blocks, then writes coins in batches of limited size, and swaps the pair for
 * the new best block in the last batch. An interrupted flush can thus be recognised by the missing
 * best block and continued. Cursors and iterators scan the same key ranges and stop at the first
 * key outside their own.
 */
#include <storage/txdb_coins.h>

#include <coins/coinstore.h>
#include <primitives/compressor.h>
#include <util/args.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/ui_interface.h>

#include <compat/assertions.h>

#include <mutex>
#include <unistd.h>

#include <boost/thread/interruption.hpp>

namespace {

// 16 MiB (16 * 1048576). Upgrade() commits and compacts each time its pending batch grows past
// this, which bounds the memory it holds.
constexpr uint64_t UPGRADE_BATCH_BYTES = 16777216;

// Guards the two function objects below, which are replaced and copied only while it is held.
std::mutex g_hookMutex;
std::function<void(size_t)> g_flushStepHook;
std::function<bool()> g_shutdownQuery;

// The query is copied under the lock but called after its release, so it may be slow or call a
// setter without deadlocking. Without a query the answer is false.
bool ShutdownRequested()
{
    std::function<bool()> query;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        query = g_shutdownQuery;
    }
    return query && query();
}

// Uses the same copy-then-call order as ShutdownRequested(). The argument counts the partial
// batches of the current flush, starting at 1.
void AfterPartialCommit(size_t committed)
{
    std::function<void(size_t)> hook;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = g_flushStepHook;
    }
    if (hook) hook(committed);
}

// The crash simulation's generator, shared by every flush (under cs_main).
CFastRandom& CrashRandom()
{
    // Built on first use; a flush with a crash ratio of 0 never gets as far as calling this
    // function.
    static CFastRandom rng;
    return rng;
}

using YeltDbKey = std::pair<char, std::pair<YeltBytes, YeltBytes>>;

// The namespace precedes the key, which keeps the entries of one namespace together for
// CDbKeyIterator to scan.
YeltDbKey MakeYeltKey(char prefix, const YeltBytes& ns, const YeltBytes& key)
{
    return YeltDbKey(prefix, std::make_pair(ns, key));
}

// A stored coin for the typed reads and writes of the database.
struct StoredCoinRef {
    // Not owned: reads decode straight into the caller's coin, which must outlive this object.
    CUnspentCoin* coin;
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        WriteStoredCoin(s, *coin);
    }
    void Unserialize(CDataStream& s) { ReadStoredCoin(s, *coin); }
};

// A legacy per-transaction record: only the unspent outputs are kept.
struct LegacyCoins {
    bool fCoinBase = false;
    std::vector<CTxOut> vout; // spent outputs are null
    int32_t nHeight = 0;

    void Unserialize(CDataStream& s)
    {
        InstallCoinKeyHooks();
        (void)ReadVarInt<int32_t>(s); // version, ignored
        // Bit 0 marks a coinbase, bits 1 and 2 mark outputs 0 and 1 as unspent, and the remaining
        // bits count the non-zero mask bytes. If outputs 0 and 1 are both spent, the stored count
        // is one too low and is corrected below: code 9 means a coinbase with 9 / 8 + 1 = 2
        // non-zero mask bytes.
        const uint32_t code = ReadVarInt<uint32_t>(s);
        fCoinBase = code & 1;
        std::vector<bool> unspent{(code & 2) != 0, (code & 4) != 0};
        uint32_t maskBytes = code / 8 + ((code & 6) != 0 ? 0 : 1);
        while (maskBytes > 0) {
            unsigned char mask = 0;
            ::Unserialize(s, mask);
            for (int p = 0; p < 8; ++p) unspent.push_back((mask >> p) & 1);
            // Zero bytes add eight spent positions without using up the count. Masks start at
            // output 2, so a first mask of 0x02 marks output 3 as unspent.
            if (mask != 0) --maskBytes;
        }
        // Spent outputs keep their place as null entries, so an index into vout is still the
        // output's number in the transaction.
        vout.assign(unspent.size(), CTxOut());
        for (size_t i = 0; i < unspent.size(); ++i) {
            if (!unspent[i]) continue;
            int64_t amount = 0;
            ReadCompressedOutput(s, amount, vout[i].scriptPubKey);
            vout[i].nValue = amount;
        }
        nHeight = ReadVarInt<int32_t>(s);
    }
};

// Upgrade() drops outputs that fail this test: those whose script starts with byte 0x6a or exceeds
// the size limit. An empty script passes, and the size check keeps script[0] from being read on
// it.
bool Spendable(const CScript& script)
{
    return !(script.size() > 0 && script[0] == 0x6a) && script.size() <= MAX_COMPRESSED_SCRIPT_SIZE;
}

} // namespace

void SetCoinsFlushStepHook(std::function<void(size_t)> hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_flushStepHook = std::move(hook);
}

void SetCoinsShutdownQuery(std::function<bool()> query)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_shutdownQuery = std::move(query);
}

// Only queues operations; the caller commits them. LevelDB applies a batch in order, so a key that
// is both written and erased here ends up erased.
void WriteYeltCacheToBatch(const CYeltCache& cache, CDBWriteBatch& batch)
{
    for (const auto& entry : cache.writtenKeys) {
        batch.Write(MakeYeltKey(DB_YELT_RECORD, entry.first.first, entry.first.second), entry.second);
    }
    for (const auto& entry : cache.writtenAssociations) {
        batch.Write(MakeYeltKey(DB_YELT_ASSOCIATION, entry.first.first, entry.first.second), entry.second);
    }
    for (const auto& pair : cache.erasedKeys) batch.Erase(MakeYeltKey(DB_YELT_RECORD, pair.first, pair.second));
    for (const auto& pair : cache.erasedAssociations) {
        batch.Erase(MakeYeltKey(DB_YELT_ASSOCIATION, pair.first, pair.second));
    }
}

CCoinsViewDB::CCoinsViewDB(size_t cacheBudget, bool inMemory, bool wipe)
    : m_db(DataDirectory() / "chainstate", cacheBudget, inMemory, wipe, /*obfuscate=*/true)
{
}

bool CCoinsViewDB::LookupCoin(const COutPoint& outpoint, CUnspentCoin& coin) const
{
    StoredCoinRef ref{&coin};
    return m_db.ReadRecord(CUnspentCoinKey(outpoint), ref);
}

bool CCoinsViewDB::HaveCoin(const COutPoint& outpoint) const { return m_db.HasKey(CUnspentCoinKey(outpoint)); }

uint256 CCoinsViewDB::GetBestBlock() const
{
    uint256 best;
    // A zero hash means no best block is recorded, as in a new database or after a flush that was
    // cut off between batches. WriteChanges() relies on this to look for the head blocks.
    if (!m_db.ReadRecord(DB_BEST_BLOCK, best)) return uint256();
    return best;
}

std::vector<uint256> CCoinsViewDB::ListHeadBlocks() const
{
    std::vector<uint256> heads;
    if (!m_db.ReadRecord(DB_HEAD_BLOCKS, heads)) return {};
    return heads;
}

bool CCoinsViewDB::GetNamespace(const YeltBytes& ns, CYeltRecord& record) const
{
    // The namespace's own record shares the prefix of ordinary keys and differs only in using the
    // key from YeltNameKeyBytes().
    return m_db.ReadRecord(MakeYeltKey(DB_YELT_RECORD, ns, YeltNameKeyBytes()), record);
}

bool CCoinsViewDB::GetYeltKey(const YeltBytes& ns, const YeltBytes& key, CYeltRecord& record) const
{
    return m_db.ReadRecord(MakeYeltKey(DB_YELT_RECORD, ns, key), record);
}

std::unique_ptr<CYeltIterator> CCoinsViewDB::IterateKeys(const YeltBytes& ns) const
{
    return std::make_unique<CDbKeyIterator>(m_db, ns, YeltIterMode::Keys);
}

std::unique_ptr<CYeltIterator> CCoinsViewDB::IterateAssociations(const YeltBytes& ns) const
{
    return std::make_unique<CDbKeyIterator>(m_db, ns, YeltIterMode::Associations);
}

// Drains the coin map while writing: each entry is removed once handled, whether changed or not,
// so the caller's map is empty afterwards. bestBlock must not be zero, because zero stands for a
// missing best block.
bool CCoinsViewDB::WriteChanges(CCachedCoinMap& coins, const uint256& bestBlock, const CYeltCache& yelt)
{
    const uint64_t batchLimit = static_cast<uint64_t>(g_argStore.GetInt64Arg("-dbbatchsize", DEFAULT_DB_BATCH_SIZE));
    const int64_t crashRatio = g_argStore.GetInt64Arg("-dbcrashratio", DEFAULT_DB_CRASH_RATIO);
    assert(!bestBlock.IsZero());

    uint256 oldTip = GetBestBlock();
    if (oldTip.IsZero()) {
        // A flush was cut off before: continue it, keeping its old head.
        const std::vector<uint256> oldHeads = ListHeadBlocks();
        if (oldHeads.size() == 2) {
            // The pair holds the target tip, then the tip the flush started from. Some coins of
            // the target may already be stored, so only a flush to that same target can complete
            // the work.
            assert(oldHeads[0] == bestBlock);
            oldTip = oldHeads[1];
        }
    }

    CDBWriteBatch batch(m_db);
    // These two operations lead the first batch, so no coin change is stored without them. Moving
    // from tip A to tip B, the database holds heads {B, A} and no best block until the last batch
    // leaves B alone.
    batch.Erase(DB_BEST_BLOCK);
    batch.Write(DB_HEAD_BLOCKS, std::vector<uint256>{bestBlock, oldTip});

    size_t changed = 0;
    size_t total = 0;
    size_t partials = 0;
    for (auto it = coins.begin(); it != coins.end();) {
        // Unchanged entries cause no write; they are only counted in the total and dropped.
        if (it->second.flags & CCachedCoin::CHANGED) {
            const CUnspentCoinKey key(it->first);
            if (it->second.coin.IsSpent()) {
                batch.Erase(key);
            } else {
                batch.Write(key, StoredCoinRef{&it->second.coin});
            }
            ++changed;
        }
        ++total;
        // Destroys the entry, so its key and coin have to be queued before this. The returned
        // iterator replaces the increment missing from the loop header.
        it = coins.erase(it);
        if (batch.SizeEstimate() > batchLimit) {
            LogCategoryMessage(LogCategory::CoinDb, "Writing partial batch of %.2f MiB\n",
                               batch.SizeEstimate() * (1.0 / 1048576.0));
            m_db.CommitBatch(batch, /*sync=*/false);
            batch.Clear();
            ++partials;
            AfterPartialCommit(partials);
            // With a ratio of N, each partial commit ends the process with a chance of 1 in N.
            // Testing for 0 first turns this off and avoids a draw with a zero bound. _exit()
            // skips destructors and exit handlers, as a real crash would.
            if (crashRatio != 0 && CrashRandom().NextBelow(static_cast<uint64_t>(crashRatio)) == 0) {
                LogMessage("Simulating a crash. Goodbye.\n");
                _exit(0);
            }
        }
    }

    // The Yelt changes, the removal of the heads and the new best block share this batch, so the
    // new tip never shows up without them. If no partial batch was needed, the erase below also
    // cancels the head record queued earlier in the same batch.
    WriteYeltCacheToBatch(yelt, batch);
    batch.Erase(DB_HEAD_BLOCKS);
    batch.Write(DB_BEST_BLOCK, bestBlock);

    LogCategoryMessage(LogCategory::CoinDb, "Writing final batch of %.2f MiB\n",
                       batch.SizeEstimate() * (1.0 / 1048576.0));
    const bool ok = m_db.CommitBatch(batch, /*sync=*/false);
    LogCategoryMessage(LogCategory::CoinDb, "Committed %u changed transaction outputs (out of %u) to coin database...\n",
                       static_cast<unsigned int>(changed), static_cast<unsigned int>(total));
    return ok;
}

std::unique_ptr<CCoinsViewCursor> CCoinsViewDB::OpenCoinCursor() const
{
    auto cursor = std::make_unique<CCoinsViewDBCursor>(m_db.NewCursor(), GetBestBlock());
    // The bare prefix sorts before every longer key that starts with it, so this lands on the
    // first coin. The key must be cached after the seek, since Valid() and GetKey() look only at
    // the cached copy.
    cursor->m_iter->SeekToKey(DB_COIN);
    cursor->CacheCurrentKey();
    return cursor;
}

size_t CCoinsViewDB::EstimateStorageBytes() const
{
    // The range from this prefix to the next byte value covers every coin key.
    return static_cast<size_t>(m_db.EstimateRangeSize(DB_COIN, static_cast<char>(DB_COIN + 1)));
}

// Returns true when no legacy records are left to convert, and false on a record that cannot be
// parsed or on shutdown. A stopped run can be repeated, because converted records are gone and the
// scan finds those that remain.
bool CCoinsViewDB::Upgrade()
{
    std::unique_ptr<CLevelDBIterator> cursor = m_db.NewCursor();
    const std::pair<char, uint256> first(DB_LEGACY_COINS, uint256());
    cursor->SeekToKey(first);
    // Catches only a seek that ran off the end of the database. If keys of a later prefix follow,
    // the loop's own prefix test ends the work.
    if (!cursor->IsValid()) return true;

    const std::string title = TranslateString("Upgrading UTXO database");
    LogMessage("Upgrading utxo-set database...\n");
    LogMessage("[0%%]...");
    g_uiSignals.ProgressChanged(title, 0, true);

    CDBWriteBatch batch(m_db);
    std::pair<char, uint256> previousCompacted = first;
    std::pair<char, uint256> key = first;
    size_t count = 0;
    int reportedTenth = 0;
    while (cursor->IsValid()) {
        boost::this_thread::interruption_point();
        if (ShutdownRequested()) break;
        if (!cursor->ReadKey(key) || key.first != DB_LEGACY_COINS) break;

        if (count++ % 256 == 0) {
            // Keys are sorted by txid, so the first two bytes show how far the scan has come: 0x80
            // 0x00 gives 32768, and 32768 * 100 / 65536 + 0.5 is cut to 50 percent.
            const uint32_t high = static_cast<uint32_t>(key.second.begin()[0]) * 256 + key.second.begin()[1];
            const int percent = static_cast<int>(high * 100.0 / 65536.0 + 0.5);
            g_uiSignals.ProgressChanged(title, percent, true);
            if (percent / 10 > reportedTenth) {
                reportedTenth = percent / 10;
                LogMessage("[%d%%]...", percent);
            }
        }

        LegacyCoins legacy;
        if (!cursor->ReadValue(legacy)) return ReportError("%s: cannot parse CCoins record", "Upgrade");

        for (size_t i = 0; i < legacy.vout.size(); ++i) {
            CTxOut& out = legacy.vout[i];
            if (out.IsNull() || !Spendable(out.scriptPubKey)) continue;
            CUnspentCoin coin(std::move(out), static_cast<uint32_t>(legacy.nHeight), legacy.fCoinBase);
            batch.Write(CUnspentCoinKey(COutPoint(key.second, static_cast<uint32_t>(i))), StoredCoinRef{&coin});
        }
        // The size check comes after this erase, so a legacy record is always removed in the same
        // batch that adds its outputs.
        batch.Erase(key);
        if (batch.SizeEstimate() > UPGRADE_BATCH_BYTES) {
            m_db.CommitBatch(batch, /*sync=*/false);
            batch.Clear();
            // Compacts the stretch of legacy keys just erased so that space is reclaimed during
            // the run; the next stretch starts at this key.
            m_db.CompactRangeOfHashKeys(previousCompacted, key);
            previousCompacted = key;
        }
        cursor->Advance();
    }
    // Also runs when shutdown ended the loop, so the records converted so far are kept.
    m_db.CommitBatch(batch, /*sync=*/false);
    m_db.CompactRangeOfHashKeys(first, key);

    const bool cancelled = ShutdownRequested();
    g_uiSignals.ProgressChanged("", 100, false);
    LogMessage("[%s].\n", cancelled ? "CANCELLED" : "DONE");
    return !cancelled;
}

CCoinsViewDBCursor::CCoinsViewDBCursor(std::unique_ptr<CLevelDBIterator> iter, const uint256& bestBlock)
    : CCoinsViewCursor(bestBlock), m_iter(std::move(iter))
{
    m_key.outpoint = COutPoint();
}

void CCoinsViewDBCursor::CacheCurrentKey()
{
    // Decoding into a local keeps a failed read from leaving a half-filled key in m_key. Prefix 0
    // then marks the cursor as finished, whether the database ended, the key did not decode or
    // another prefix began.
    CUnspentCoinKey decoded;
    if (m_iter->IsValid() && m_iter->ReadKey(decoded) && decoded.prefix == DB_COIN) {
        m_key = decoded;
    } else {
        m_key.prefix = 0;
    }
}

bool CCoinsViewDBCursor::GetKey(COutPoint& key) const
{
    if (m_key.prefix != DB_COIN) return false;
    key = m_key.outpoint;
    return true;
}

bool CCoinsViewDBCursor::GetValue(CUnspentCoin& coin) const
{
    StoredCoinRef ref{&coin};
    return m_iter->ReadValue(ref);
}

unsigned int CCoinsViewDBCursor::GetValueSize() const { return static_cast<unsigned int>(m_iter->ValueSize()); }

bool CCoinsViewDBCursor::Valid() const { return m_key.prefix == DB_COIN; }

void CCoinsViewDBCursor::Next()
{
    m_iter->Advance();
    CacheCurrentKey();
}

CDbKeyIterator::CDbKeyIterator(const CLevelDBWrapper& db, const YeltBytes& ns, YeltIterMode mode)
    : CYeltIterator(ns), m_cursor(db.NewCursor()), m_mode(mode)
{
    // Starting from an empty key places the cursor at the first entry of the namespace.
    SeekNamespace(YeltBytes());
}

void CDbKeyIterator::SeekNamespace(const YeltBytes& startKey)
{
    const char prefix = m_mode == YeltIterMode::Keys ? DB_YELT_RECORD : DB_YELT_ASSOCIATION;
    m_cursor->SeekToKey(MakeYeltKey(prefix, GetNamespace(), startKey));
}

bool CDbKeyIterator::next(YeltBytes& key, CYeltRecord& record)
{
    if (!m_cursor->IsValid()) return false;
    YeltDbKey stored;
    if (!m_cursor->ReadKey(stored)) return false;
    const char prefix = m_mode == YeltIterMode::Keys ? DB_YELT_RECORD : DB_YELT_ASSOCIATION;
    // The underlying cursor knows no bounds, so this test is what ends the scan at the edge of the
    // namespace or of the record type.
    if (stored.first != prefix || stored.second.first != GetNamespace()) return false;
    if (!m_cursor->ReadValue(record)) return ReportError("%s : failed to read data from iterator", "next");
    // The key is handed over and the cursor moved only after the value was read, so after a failed
    // read the iterator still stands on the same entry.
    key = std::move(stored.second.second);
    m_cursor->Advance();
    return true;
}
