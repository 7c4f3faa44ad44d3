/*
 * Answers coin and key-value lookups through a chain of views and holds changes in the cache layer
 * until they are pushed down. A miss in CCoinsViewCache goes to the base through FetchEntry, which
 * keeps what it finds, so even const lookups can grow the map. Inserts and spends are recorded
 * there under the CHANGED and FRESH flags, and FlushToBase hands them to the WriteChanges of the
 * layer below, which merges by those flags. Code that alters an entry's coin must also adjust
 * coinMemoryBytes. Key-value records take a parallel path through yeltCache, where an erased key
 * hides the base's copy.
 */
#include <coins/coins.h>

#include <util/hash.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/ui_interface.h>

#include <atomic>
#include <cassert>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace {

// Largest script InsertCoin keeps; longer ones can never be spent.
constexpr size_t MAX_COIN_SCRIPT_SIZE = 10000;
constexpr unsigned char OP_RETURN_BYTE = 0x6a;

// Heap bytes of one allocation of n bytes (0 for none).
size_t AllocationBytes(size_t n) { return n == 0 ? 0 : ((n + 31) & ~static_cast<size_t>(15)); }

// The empty coin handed out for outpoints a view does not hold.
const CUnspentCoin& EmptyCoin()
{
    // Built on first use and kept until the program ends, so references to it stay valid. Its
    // output is null, so it reads as spent.
    static const CUnspentCoin empty;
    return empty;
}

// _Exit runs no atexit handlers and no static destructors, so no cleanup code gets to write state
// on the way out.
void DefaultCoinReadFailure() { std::_Exit(EXIT_FAILURE); }

// Atomic, so a handler can be installed while another thread is reading coins.
std::atomic<CoinReadFailureFn> g_coinReadFailure{&DefaultCoinReadFailure};

// The null prevout is what marks a coinbase: its single input names no earlier output, so looking
// up a coin for it would be pointless.
bool IsTxCoinbase(const CTransaction& tx) { return tx.vin.size() == 1 && tx.vin[0].prevout.IsNull(); }

} // namespace

// Maximum block weight / (4 * size of an empty output: 8-byte amount, 1-byte script length).
const uint32_t OUTPUTS_PER_BLOCK_LIMIT = 6000000 / (4 * 9);

size_t CUnspentCoin::DynamicMemoryUsage() const
{
    // prevector keeps up to 28 bytes inline; a larger capacity is on the heap.
    const size_t capacity = out.scriptPubKey.capacity();
    // Rounds up to an estimated heap block: a capacity of 35 counts as (35 + 31) & ~15 = 64 bytes,
    // while 28 counts as 0.
    return capacity > 28 ? AllocationBytes(capacity) : 0;
}

// Each new hasher draws its own keys, so iteration order differs between maps and between runs,
// and nothing may depend on it.
OutpointHasherWithSalt::OutpointHasherWithSalt()
    : m_k0(GetRandomBelow(std::numeric_limits<uint64_t>::max())),
      m_k1(GetRandomBelow(std::numeric_limits<uint64_t>::max()))
{
}

size_t OutpointHasherWithSalt::operator()(const COutPoint& out) const
{
    return static_cast<size_t>(SipHash24Uint256Extra(m_k0, m_k1, out.hash, out.n));
}

// ---------------------------------------------------------------------------
// The base view: nothing is there.

bool CCoinsView::LookupCoin(const COutPoint&, CUnspentCoin&) const { return false; }
bool CCoinsView::HaveCoin(const COutPoint& outpoint) const
{
    // Goes through the virtual LookupCoin, so a view that overrides only that one still answers
    // correctly here, at the price of a copied coin.
    CUnspentCoin coin;
    return LookupCoin(outpoint, coin);
}
uint256 CCoinsView::GetBestBlock() const { return uint256(); }
std::vector<uint256> CCoinsView::ListHeadBlocks() const { return {}; }
bool CCoinsView::GetNamespace(const YeltBytes&, CYeltRecord&) const { return false; }
bool CCoinsView::GetYeltKey(const YeltBytes&, const YeltBytes&, CYeltRecord&) const { return false; }
bool CCoinsView::ReservedLookup(uint32_t, CYeltRecord&) const { return false; }
std::unique_ptr<CYeltIterator> CCoinsView::IterateKeys(const YeltBytes&) const
{
    // With NDEBUG the assert vanishes; the abort still ends the process, so no caller receives a
    // null iterator.
    assert(!"this view cannot iterate keys");
    std::abort();
}
std::unique_ptr<CYeltIterator> CCoinsView::IterateAssociations(const YeltBytes&) const
{
    assert(!"this view cannot iterate associations");
    std::abort();
}
bool CCoinsView::WriteChanges(CCachedCoinMap&, const uint256&, const CYeltCache&) { return false; }
std::unique_ptr<CCoinsViewCursor> CCoinsView::OpenCoinCursor() const { return nullptr; }
bool CCoinsView::ValidateYeltDB() const { return true; }
size_t CCoinsView::EstimateStorageBytes() const { return 0; }

// ---------------------------------------------------------------------------
// Forwarding.

bool CCoinsViewBacked::LookupCoin(const COutPoint& outpoint, CUnspentCoin& coin) const
{
    // base is a raw pointer that this class neither checks nor deletes. It must be set and must
    // outlive this view, or be swapped with ReplaceBase in time.
    return base->LookupCoin(outpoint, coin);
}
bool CCoinsViewBacked::HaveCoin(const COutPoint& outpoint) const { return base->HaveCoin(outpoint); }
uint256 CCoinsViewBacked::GetBestBlock() const { return base->GetBestBlock(); }
std::vector<uint256> CCoinsViewBacked::ListHeadBlocks() const { return base->ListHeadBlocks(); }
bool CCoinsViewBacked::GetNamespace(const YeltBytes& ns, CYeltRecord& record) const
{
    return base->GetNamespace(ns, record);
}
bool CCoinsViewBacked::GetYeltKey(const YeltBytes& ns, const YeltBytes& key, CYeltRecord& record) const
{
    return base->GetYeltKey(ns, key, record);
}
bool CCoinsViewBacked::ReservedLookup(uint32_t number, CYeltRecord& object) const
{
    return base->ReservedLookup(number, object);
}
std::unique_ptr<CYeltIterator> CCoinsViewBacked::IterateKeys(const YeltBytes& ns) const
{
    return base->IterateKeys(ns);
}
std::unique_ptr<CYeltIterator> CCoinsViewBacked::IterateAssociations(const YeltBytes& ns) const
{
    return base->IterateAssociations(ns);
}
bool CCoinsViewBacked::WriteChanges(CCachedCoinMap& coins, const uint256& bestBlock, const CYeltCache& yelt)
{
    return base->WriteChanges(coins, bestBlock, yelt);
}
std::unique_ptr<CCoinsViewCursor> CCoinsViewBacked::OpenCoinCursor() const { return base->OpenCoinCursor(); }
bool CCoinsViewBacked::ValidateYeltDB() const { return base->ValidateYeltDB(); }
size_t CCoinsViewBacked::EstimateStorageBytes() const { return base->EstimateStorageBytes(); }

// ---------------------------------------------------------------------------
// The cache.

CCoinsViewCache::CCoinsViewCache(CCoinsView* baseIn) : CCoinsViewBacked(baseIn) {}

// Absence is not remembered: an outpoint the base lacks is asked for again on the next call.
// Adding an entry can rehash the map, which invalidates iterators from earlier calls, while
// references to entries survive.
CCachedCoinMap::iterator CCoinsViewCache::FetchEntry(const COutPoint& outpoint) const
{
    auto it = coinEntries.find(outpoint);
    if (it != coinEntries.end()) return it;
    CUnspentCoin tmp;
    if (!base->LookupCoin(outpoint, tmp)) return coinEntries.end();
    it = coinEntries.emplace(outpoint, CCachedCoin(std::move(tmp))).first;
    // A spent coin from below: the parent holds nothing unspent here.
    if (it->second.coin.IsSpent()) it->second.flags = CCachedCoin::FRESH;
    // Counted once, on loading; a hit returns earlier and leaves the total alone.
    coinMemoryBytes += it->second.coin.DynamicMemoryUsage();
    return it;
}

bool CCoinsViewCache::LookupCoin(const COutPoint& outpoint, CUnspentCoin& coin) const
{
    auto it = FetchEntry(outpoint);
    if (it == coinEntries.end()) return false;
    // The copy happens before the spent test, so coin is overwritten even when a cached spent
    // entry makes the answer false.
    coin = it->second.coin;
    return !coin.IsSpent();
}

bool CCoinsViewCache::HaveCoin(const COutPoint& outpoint) const
{
    auto it = FetchEntry(outpoint);
    return it != coinEntries.end() && !it->second.coin.IsSpent();
}

bool CCoinsViewCache::IsCoinCached(const COutPoint& outpoint) const
{
    auto it = coinEntries.find(outpoint);
    return it != coinEntries.end() && !it->second.coin.IsSpent();
}

uint256 CCoinsViewCache::GetBestBlock() const
{
    // Asked of the base once and then remembered. A zero hash means "not known yet", so it is
    // asked for again on each call until the base has one.
    if (hashBlock.IsZero()) hashBlock = base->GetBestBlock();
    return hashBlock;
}

void CCoinsViewCache::SetBestBlockHash(const uint256& hash) { hashBlock = hash; }

const CUnspentCoin& CCoinsViewCache::CoinOrEmpty(const COutPoint& outpoint) const
{
    auto it = FetchEntry(outpoint);
    if (it == coinEntries.end()) return EmptyCoin();
    // The reference points into the map. It dies when the entry is erased, by spending a FRESH
    // coin, DropCleanEntry or a flush.
    return it->second.coin;
}

void CCoinsViewCache::InsertCoin(const COutPoint& outpoint, CUnspentCoin&& coin, bool possibleOverwrite)
{
    assert(!coin.IsSpent());
    const CScript& script = coin.out.scriptPubKey;
    // These scripts can never be spent, so the coin is dropped without touching any existing
    // entry. A script of exactly 10000 bytes is still kept.
    if ((!script.empty() && script[0] == OP_RETURN_BYTE) || script.size() > MAX_COIN_SCRIPT_SIZE) return;
    // A missing entry starts as a spent coin without flags, and the base is not consulted. A
    // caller that cannot rule out an unspent coin below must pass possibleOverwrite.
    auto [it, inserted] = coinEntries.emplace(std::piecewise_construct, std::forward_as_tuple(outpoint),
                                              std::forward_as_tuple());
    bool fresh = false;
    if (!inserted) coinMemoryBytes -= it->second.coin.DynamicMemoryUsage();
    if (!possibleOverwrite) {
        if (!it->second.coin.IsSpent()) {
            // Leave the accounting as it was before the throw.
            coinMemoryBytes += it->second.coin.DynamicMemoryUsage();
            throw std::logic_error("Adding new coin that replaces non-pruned entry");
        }
        // A spent entry marked CHANGED may hide a coin that is still unspent in the parent.
        // Calling it FRESH would let a later spend erase the entry, the deletion would never reach
        // the parent, and the old coin would reappear.
        fresh = !(it->second.flags & CCachedCoin::CHANGED);
    }
    it->second.coin = std::move(coin);
    // The flags are added to, so a FRESH mark set earlier survives the overwrite.
    it->second.flags |= CCachedCoin::CHANGED | (fresh ? CCachedCoin::FRESH : 0);
    coinMemoryBytes += it->second.coin.DynamicMemoryUsage();
}

bool CCoinsViewCache::MarkCoinSpent(const COutPoint& outpoint, CUnspentCoin* moveOut)
{
    auto it = FetchEntry(outpoint);
    if (it == coinEntries.end()) return false;
    // Must come before the move, which can change the script's capacity and so the number to take
    // away.
    coinMemoryBytes -= it->second.coin.DynamicMemoryUsage();
    if (moveOut != nullptr) *moveOut = std::move(it->second.coin);
    // The parent has no unspent coin here, so there is nothing to tell it and the entry can go.
    // Otherwise a spent entry stays behind to carry the deletion down at the next flush.
    if (it->second.flags & CCachedCoin::FRESH) {
        coinEntries.erase(it);
    } else {
        it->second.flags |= CCachedCoin::CHANGED;
        it->second.coin.Clear();
    }
    return true;
}

void CCoinsViewCache::DropCleanEntry(const COutPoint& outpoint)
{
    auto it = coinEntries.find(outpoint);
    // Without flags the entry equals what the base holds, so it can be loaded again later. A
    // changed one would be lost.
    if (it != coinEntries.end() && it->second.flags == 0) {
        coinMemoryBytes -= it->second.coin.DynamicMemoryUsage();
        coinEntries.erase(it);
    }
}

bool CCoinsViewCache::WriteChanges(CCachedCoinMap& coins, const uint256& bestBlock, const CYeltCache& yelt)
{
    // The erase in the loop header also runs on continue, so unchanged entries are consumed along
    // with the merged ones.
    for (auto child = coins.begin(); child != coins.end(); child = coins.erase(child)) {
        if (!(child->second.flags & CCachedCoin::CHANGED)) continue;
        const bool childFresh = (child->second.flags & CCachedCoin::FRESH) != 0;
        auto mine = coinEntries.find(child->first);
        if (mine == coinEntries.end()) {
            // A fresh child entry that was spent never reached any parent: drop it.
            if (childFresh && child->second.coin.IsSpent()) continue;
            CCachedCoin& entry = coinEntries[child->first];
            entry.coin = std::move(child->second.coin);
            coinMemoryBytes += entry.coin.DynamicMemoryUsage();
            // FRESH is passed on only if the child claimed it. Without that claim, a layer further
            // down may hold the coin unspent, and the entry must survive a spend to delete it
            // there.
            entry.flags = CCachedCoin::CHANGED | (childFresh ? CCachedCoin::FRESH : 0);
            continue;
        }
        // The child claimed its parent had no unspent coin here, yet this cache holds one. Merging
        // would hide a bookkeeping error, so it throws, with the entries before this one already
        // merged and consumed.
        if (childFresh && !mine->second.coin.IsSpent()) {
            throw std::logic_error("FRESH flag misapplied to cache entry for base transaction with spendable outputs");
        }
        if ((mine->second.flags & CCachedCoin::FRESH) && child->second.coin.IsSpent()) {
            // Created and spent above the grandparent: nothing to pass on.
            coinMemoryBytes -= mine->second.coin.DynamicMemoryUsage();
            coinEntries.erase(mine);
        } else {
            coinMemoryBytes -= mine->second.coin.DynamicMemoryUsage();
            mine->second.coin = std::move(child->second.coin);
            coinMemoryBytes += mine->second.coin.DynamicMemoryUsage();
            // FRESH is not copied from the child: this entry's own flag already describes its
            // relation to this cache's base.
            mine->second.flags |= CCachedCoin::CHANGED;
        }
    }
    hashBlock = bestBlock;
    yeltCache.MergeFrom(yelt);
    return true;
}

bool CCoinsViewCache::FlushToBase()
{
    if (hashBlock.IsZero() && coinEntries.empty() && yeltCache.IsEmpty()) return true;
    // The base consumes the map but only reads yeltCache, hence the separate clearing below. That
    // clearing also happens when ok is false, so the changes cannot be retried from here.
    const bool ok = base->WriteChanges(coinEntries, hashBlock, yeltCache);
    coinEntries.clear();
    coinMemoryBytes = 0;
    yeltCache.Clear();
    return ok;
}

size_t CCoinsViewCache::EntryCount() const { return coinEntries.size(); }

size_t CCoinsViewCache::CacheMemoryBytes() const
{
    // With 8-byte pointers, 10 entries in 13 buckets count 1280 + ((104 + 31) & ~15) = 1408 bytes,
    // plus the scripts on the heap.
    return 128 * coinEntries.size() + AllocationBytes(sizeof(void*) * coinEntries.bucket_count()) + coinMemoryBytes;
}

CAmount CCoinsViewCache::SumInputValues(const CTransaction& tx) const
{
    if (IsTxCoinbase(tx)) return 0;
    CAmount sum = 0;
    // A missing input brings in the empty coin's -1, so 50 plus a missing one gives 49 and no
    // error. Check HasAllInputs first when the sum has to be right.
    for (const CTxIn& in : tx.vin) sum += CoinOrEmpty(in.prevout).out.nValue;
    return sum;
}

bool CCoinsViewCache::HasAllInputs(const CTransaction& tx) const
{
    if (IsTxCoinbase(tx)) return true;
    for (const CTxIn& in : tx.vin) {
        // Each coin found here is also loaded into the cache, so a following SumInputValues finds
        // it without asking the base.
        if (!HaveCoin(in.prevout)) return false;
    }
    return true;
}

std::unique_ptr<CCoinsViewCursor> CCoinsViewCache::OpenCoinCursor() const
{
    // Forwarding, as the inherited method does, would list the base's coins without the changes
    // held here.
    throw std::logic_error("CCoinsViewCache cursor iteration not supported.");
}

bool CCoinsViewCache::ReservedLookup(uint32_t number, CYeltRecord& object) const
{
    const bool found = base->ReservedLookup(number, object);
    if (found) yeltCache.ReservedLookupHook(number, object);
    return found;
}

// ---------------------------------------------------------------------------
// Key-value records.

bool CCoinsViewCache::GetYeltKey(const YeltBytes& ns, const YeltBytes& key, CYeltRecord& record) const
{
    // Erasures are tested first because the base may still hold the key until the next flush;
    // falling through would bring the deleted value back.
    if (yeltCache.erasedKeys.count(YeltKeyPair(ns, key)) != 0) return false;
    if (yeltCache.Lookup(ns, key, record)) return true;
    return base->GetYeltKey(ns, key, record);
}

bool CCoinsViewCache::GetNamespace(const YeltBytes& ns, CYeltRecord& record) const
{
    // A namespace lives under its reserved name key, so erasing that key hides the namespace as
    // well.
    if (yeltCache.erasedKeys.count(YeltKeyPair(ns, YeltNameKeyBytes())) != 0) return false;
    if (yeltCache.LookupNamespace(ns, record)) return true;
    return base->GetNamespace(ns, record);
}

void CCoinsViewCache::SetYeltKeyValue(const YeltBytes& ns, const YeltBytes& key, const CYeltRecord& record)
{
    yeltCache.Set(ns, key, record);
    YeltBytes referenced;
    CYeltRecord unused;
    // Only a key that parses as a reference to a namespace this view can find gets an association.
    // The record fetched is ignored; just its existence counts.
    if (ParseNamespaceReferenceKey(key, referenced) && GetNamespace(referenced, unused)) {
        yeltCache.SetAssociation(ns, referenced, record);
    }
}

void CCoinsViewCache::DeleteYeltKey(const YeltBytes& ns, const YeltBytes& key)
{
    CYeltRecord existing;
    // The lookup goes through all layers, so a key held only by the base can be deleted too. The
    // cast to void keeps found in use when NDEBUG removes the assert.
    const bool found = GetYeltKey(ns, key, existing);
    assert(found);
    (void)found;
    yeltCache.Erase(ns, key);
    YeltBytes referenced;
    if (ParseNamespaceReferenceKey(key, referenced) && GetNamespace(referenced, existing)) {
        yeltCache.EraseAssociation(ns, referenced);
    }
}

std::unique_ptr<CYeltIterator> CCoinsViewCache::IterateKeys(const YeltBytes& ns) const
{
    // Lays this cache's changes over the base's iterator, so stacked caches nest. The chain must
    // end in a view that can iterate, since a plain CCoinsView aborts.
    return std::make_unique<CCacheKeyIterator>(yeltCache, base->IterateKeys(ns), YeltIterMode::Keys);
}

std::unique_ptr<CYeltIterator> CCoinsViewCache::IterateAssociations(const YeltBytes& ns) const
{
    return std::make_unique<CCacheKeyIterator>(yeltCache, base->IterateAssociations(ns), YeltIterMode::Associations);
}

// ---------------------------------------------------------------------------
// The error catcher.

void SetCoinReadFailureHandler(CoinReadFailureFn fn) { g_coinReadFailure.store(fn ? fn : &DefaultCoinReadFailure); }

// Catches only std::runtime_error and what derives from it; a std::logic_error passes through to
// the caller.
bool CCoinsViewErrorCatcher::LookupCoin(const COutPoint& outpoint, CUnspentCoin& coin) const
{
    try {
        return CCoinsViewBacked::LookupCoin(outpoint, coin);
    } catch (const std::runtime_error& e) {
        g_uiSignals.MessageBox(TranslateString("Error reading from database, shutting down."), "", 0x10000402);
        LogMessage("Error reading from database: %s\n", e.what());
        // Going on could write a chain state built on a coin we never read;
        // the shutdown sequence would flush it, so end at once.
        g_coinReadFailure.load()();
        // Reached only when an installed handler returns. The caller then sees the coin as absent.
        return false;
    }
}

// ---------------------------------------------------------------------------

void InsertTxCoins(CCoinsViewCache& cache, const CTransaction& tx, int height, bool check)
{
    const bool coinbase = IsTxCoinbase(tx);
    const uint256& txid = tx.GetHash();
    for (size_t i = 0; i < tx.vout.size(); ++i) {
        const COutPoint out(txid, static_cast<uint32_t>(i));
        // With check, the cache is asked whether the coin exists. Without it, only a coinbase may
        // overwrite, since early chains can contain coinbases with identical txids; for other
        // transactions InsertCoin throws on a duplicate it holds.
        const bool overwrite = check ? cache.HaveCoin(out) : coinbase;
        cache.InsertCoin(out, CUnspentCoin(tx.vout[i], static_cast<uint32_t>(height), coinbase), overwrite);
    }
}

const CUnspentCoin& FindUnspentByTxid(const CCoinsViewCache& cache, const uint256& txid)
{
    // The limit is 6000000 / 36 = 166666, so an unknown txid costs that many lookups, each passed
    // on to the base. The index cannot stop at the first gap, because earlier outputs may be spent
    // while later ones are not.
    for (uint32_t n = 0; n < OUTPUTS_PER_BLOCK_LIMIT; ++n) {
        const CUnspentCoin& coin = cache.CoinOrEmpty(COutPoint(txid, n));
        if (!coin.IsSpent()) return coin;
    }
    return EmptyCoin();
}
