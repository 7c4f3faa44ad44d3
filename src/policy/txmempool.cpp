/*
 * Implements the transaction pool: an indexed set of entries, a graph of parent and child links,
 * an index of spent outpoints, and running totals kept in step with them. Adding links an entry to
 * its parents and passes its size, fee and count to its ancestors. Removal first corrects totals
 * and links for the whole chosen set and only then erases it; expiry, eviction, blocks, conflicts
 * and reorganisations all go through that path. The lock is recursive, so a method holding it can
 * call another that locks.
 */
#include <policy/txmempool.h>

#include <policy/policy.h>
#include <util/hash.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/strencodings.h>
#include <util/utiltime.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <deque>
#include <limits>

namespace {

using PoolLock = std::lock_guard<std::recursive_mutex>;

// Given for all four limits when a caller wants only the ancestor set, so that no limit can cut
// the walk short.
constexpr uint64_t UNLIMITED = std::numeric_limits<uint64_t>::max();

// Heap of a script: inline up to 28 bytes, else its capacity.
uint64_t ScriptHeap(const CScript& script)
{
    return script.size() > 28 ? AllocationEstimate(script.capacity()) : 0;
}

bool IsCoinBaseForm(const CTransaction& tx) { return tx.vin.size() == 1 && tx.vin[0].prevout.IsNull(); }

} // namespace

// Vectors count by capacity, not size, because reserved slots take heap too. The entry stores the
// result when it is built, so adding and removing it move the pool's usage by the same figure.
uint64_t TransactionMemoryEstimate(const CTransaction& tx)
{
    uint64_t total = AllocationEstimate(88) + AllocationEstimate(24);
    total += AllocationEstimate(tx.vin.capacity() * 96) + AllocationEstimate(tx.vout.capacity() * 40);
    for (const CTxIn& in : tx.vin) {
        total += ScriptHeap(in.scriptSig);
        total += AllocationEstimate(in.scriptWitness.stack.capacity() * 24);
        for (const auto& item : in.scriptWitness.stack) total += AllocationEstimate(item.capacity());
    }
    for (const CTxOut& out : tx.vout) total += ScriptHeap(out.scriptPubKey);
    return total;
}

// ---------------------------------------------------------------------------
// Entries.

CMemPoolEntry::CMemPoolEntry(const CTransactionHandle& txIn, CAmount feeIn, int64_t entryTimeIn,
                             uint32_t heightAtEntryIn, bool spendsCoinbaseIn, int64_t sigopCostIn,
                             EntryLockPoints lockPoints)
    : tx(txIn), fee(feeIn), txWeight(uint64_t(TransactionWeight(*txIn))), usageBytes(TransactionMemoryEstimate(*txIn)),
      entryTime(entryTimeIn), heightAtEntry(heightAtEntryIn), spendsCoinbaseOutput(spendsCoinbaseIn),
      entrySigopCost(sigopCostIn), lockPointCache(lockPoints), yeltOp(CScript())
{
    // A new entry is its own package in both directions. These values must be in place before any
    // Adjust call, which requires sizes and counts to stay above zero.
    nCountWithDescendants = 1;
    nSizeWithDescendants = GetTxSize();
    nModFeesWithDescendants = fee;
    nCountWithAncestors = 1;
    nSizeWithAncestors = GetTxSize();
    nModFeesWithAncestors = fee;
    nSigOpCostWithAncestors = entrySigopCost;
    if (tx->nVersion == YELT_TX_VERSION) {
        for (const CTxOut& out : tx->vout) {
            CYeltScript op(out.scriptPubKey);
            if (!op.isYeltOp()) continue;
            // A transaction of the key-value version must carry exactly one operation: a second
            // one stops the program here, and none at all stops it after the loop. Callers must
            // have established this before building an entry.
            assert(!yeltOp.isYeltOp());
            yeltOp = op;
        }
        assert(yeltOp.isYeltOp());
    }
}

// Computed on each call from the current bytes-per-sigop setting. That setting must not change
// while the pool holds entries, or a removal would subtract a different size from the one that was
// added.
uint64_t CMemPoolEntry::GetTxSize() const { return uint64_t(VirtualSizeFromWeight(int64_t(txWeight), entrySigopCost)); }

void CMemPoolEntry::SetFeeDelta(CAmount newDelta)
{
    // Only the difference from the previous delta moves the totals: going from 100 to 250 adds
    // 150, and setting 250 again adds nothing. Relatives are not touched here; the caller must
    // adjust their totals.
    nModFeesWithDescendants += newDelta - prioritisationDelta;
    nModFeesWithAncestors += newDelta - prioritisationDelta;
    prioritisationDelta = newDelta;
}

void CMemPoolEntry::AdjustDescendantTotals(int64_t sizeDiff, CAmount feeDiff, int64_t countDiff)
{
    nSizeWithDescendants += sizeDiff;
    nModFeesWithDescendants += feeDiff;
    nCountWithDescendants += countDiff;
    // The signed cast exposes a total that was lowered too far, which as an unsigned number would
    // look huge instead of negative.
    assert(int64_t(nSizeWithDescendants) > 0);
    assert(int64_t(nCountWithDescendants) > 0);
}

void CMemPoolEntry::AdjustAncestorTotals(int64_t sizeDiff, CAmount feeDiff, int64_t countDiff, int64_t sigOpDiff)
{
    nSizeWithAncestors += sizeDiff;
    nModFeesWithAncestors += feeDiff;
    nCountWithAncestors += countDiff;
    nSigOpCostWithAncestors += sigOpDiff;
    assert(int64_t(nSizeWithAncestors) > 0);
    assert(int64_t(nCountWithAncestors) > 0);
    // Zero is allowed here, unlike for size and count, because a whole package may contain no
    // signature operations.
    assert(int(nSigOpCostWithAncestors) >= 0);
}

// The record shares ownership of the transaction, so it stays usable after the entry has left the
// pool. The rate uses the fee without prioritisation; the delta is reported beside it.
PoolTxInfo MakePoolTxInfo(const CMemPoolEntry& entry)
{
    PoolTxInfo info;
    info.tx = entry.GetSharedTx();
    info.entryTime = entry.GetEntryTime();
    info.feeRate = CFeeRatePerKB(entry.GetFee(), entry.GetTxSize());
    info.prioritisationDelta = entry.GetPrioritisationDelta();
    return info;
}

// Each hasher draws its own random keys, so which ids share a bucket cannot be worked out
// beforehand.
TxidHasherWithSalt::TxidHasherWithSalt()
    : k0(GetRandomBelow(std::numeric_limits<uint64_t>::max())), k1(GetRandomBelow(std::numeric_limits<uint64_t>::max()))
{
}

size_t TxidHasherWithSalt::operator()(const uint256& txid) const { return SipHash24Uint256(k0, k1, txid); }

// ---------------------------------------------------------------------------
// Orderings.

namespace {

// The higher of own and descendant-package rate, as (fee, size).
void DescendantScore(const CMemPoolEntry& e, double& fee, double& size)
{
    // Cross-multiplying compares the two rates without a division. With own fee 10 and size 200 in
    // a package of fee 50 and size 500, 10 x 500 is below 50 x 200, so the pair (50, 500) is used
    // and a well-paying child protects its parent.
    const double own = double(e.GetModifiedFee()) * double(e.GetSizeWithDescendants());
    const double pkg = double(e.GetModFeesWithDescendants()) * double(e.GetTxSize());
    if (own < pkg) {
        fee = double(e.GetModFeesWithDescendants());
        size = double(e.GetSizeWithDescendants());
    } else {
        fee = double(e.GetModifiedFee());
        size = double(e.GetTxSize());
    }
}

// The lower of own and ancestor-package rate, as (fee, size).
void AncestorScore(const CMemPoolEntry& e, double& fee, double& size)
{
    // An entry cannot be mined before its ancestors, so poor ones pull its score down. Fee 100 and
    // size 100 within a package of 120 and 400 gives 40000 against 12000, so (120, 400) is used.
    const double own = double(e.GetModifiedFee()) * double(e.GetSizeWithAncestors());
    const double pkg = double(e.GetModFeesWithAncestors()) * double(e.GetTxSize());
    if (own > pkg) {
        fee = double(e.GetModFeesWithAncestors());
        size = double(e.GetSizeWithAncestors());
    } else {
        fee = double(e.GetModifiedFee());
        size = double(e.GetTxSize());
    }
}

} // namespace

// Puts the lowest rate first, because TrimToSizeLimit evicts from the front of this order. At
// equal rates the entry that arrived later comes first and is evicted first.
bool DescendantScoreOrder::operator()(const CMemPoolEntry& a, const CMemPoolEntry& b) const
{
    double fa, sa, fb, sb;
    DescendantScore(a, fa, sa);
    DescendantScore(b, fb, sb);
    const double left = fa * sb;
    const double right = sa * fb;
    if (left == right) return a.GetEntryTime() > b.GetEntryTime();
    return left < right;
}

// Puts the highest rate first, the opposite of the eviction order. The hash settles ties, so the
// order of arrival has no influence.
bool AncestorScoreOrder::operator()(const CMemPoolEntry& a, const CMemPoolEntry& b) const
{
    double fa, sa, fb, sb;
    AncestorScore(a, fa, sa);
    AncestorScore(b, fb, sb);
    const double left = fa * sb;
    const double right = sa * fb;
    if (left == right) return a.GetTx().GetHash() < b.GetTx().GetHash();
    return left > right;
}

// Compares each entry's own rate with its prioritisation, highest first. Fee 300 at size 200
// against fee 400 at size 400 gives 120000 against 80000, so the first entry leads.
bool ScoreOrder::operator()(const CMemPoolEntry& a, const CMemPoolEntry& b) const
{
    const double left = double(a.GetModifiedFee()) * double(b.GetTxSize());
    const double right = double(b.GetModifiedFee()) * double(a.GetTxSize());
    if (left == right) return b.GetTx().GetHash() < a.GetTx().GetHash();
    return left > right;
}

bool DepthAndScoreOrder::operator()(const CMemPoolEntry& a, const CMemPoolEntry& b) const
{
    // An entry has more in-pool ancestors than any of its parents, so ordering by this count puts
    // parents before children. The fee rate decides only between entries of equal count.
    if (a.GetCountWithAncestors() != b.GetCountWithAncestors()) {
        return a.GetCountWithAncestors() < b.GetCountWithAncestors();
    }
    return ScoreOrder()(a, b);
}

// ---------------------------------------------------------------------------
// The pool: construction, adding and removing.

CMemPool::CMemPool(CPoolFeeTracker* estimator) : feeEstimator(estimator), pendingYeltOps(*this)
{
    // The counters and times get their first values here. A check frequency of 0 then keeps
    // CheckConsistency switched off until it is changed.
    ClearUnlocked();
    checkFrequency = 0;
}

void CMemPool::SetChainHooks(PoolChainHooks hooks)
{
    PoolLock lock(poolLock);
    chainHooks = std::move(hooks);
}

void CMemPool::ClearUnlocked()
{
    // feeDeltas is left alone, so prioritisations survive a clear and apply again if the
    // transaction returns. No removal signal is sent for the dropped entries.
    mapLinks.clear();
    mapTx.clear();
    mapNextTx.clear();
    witnessHashes.clear();
    pendingYeltOps.Clear();
    totalTxSize = 0;
    cachedInnerUsage = 0;
    lastFeeDecayTime = CurrentTimeSeconds();
    blockSeenSinceBump = false;
    rollingMinFeeRate = 0;
    // The counter moves on instead of restarting, so a reader comparing it with a remembered value
    // notices the clear.
    ++updateCounter;
}

void CMemPool::Clear()
{
    PoolLock lock(poolLock);
    ClearUnlocked();
}

// Walks upwards from the parents until none are left. The entry itself is not put in the set, and
// after a failure the set holds only the part visited so far.
bool CMemPool::CollectAncestors(const CMemPoolEntry& entry, EntrySet& ancestors, uint64_t limitAncestorCount,
                                uint64_t limitAncestorSize, uint64_t limitDescendantCount,
                                uint64_t limitDescendantSize, std::string& errText, bool searchForParents) const
{
    PoolLock lock(poolLock);
    EntrySet pending;
    const CTransaction& tx = entry.GetTx();
    // Searching by inputs works for a transaction that is not in the pool yet. Otherwise the
    // recorded links are used, and the entry must already be there.
    if (searchForParents) {
        for (const CTxIn& in : tx.vin) {
            auto piter = mapTx.find(in.prevout.hash);
            if (piter == mapTx.end()) continue;
            pending.insert(piter);
            // The extra 1 is the entry itself: a limit of 25 permits 24 parents.
            if (pending.size() + 1 > limitAncestorCount) {
                errText = FormatString("too many unconfirmed parents [limit: %u]", limitAncestorCount);
                return false;
            }
        }
    } else {
        auto it = mapTx.find(tx.GetHash());
        assert(it != mapTx.end());
        pending = GetMemPoolParents(it);
    }
    uint64_t total = entry.GetTxSize();
    while (!pending.empty()) {
        PoolTxIter s = *pending.begin();
        ancestors.insert(s);
        pending.erase(pending.begin());
        total += s->GetTxSize();
        // Each ancestor would gain this entry as a descendant, so its totals are tested as they
        // would stand after the addition.
        if (s->GetSizeWithDescendants() + entry.GetTxSize() > limitDescendantSize) {
            errText = FormatString("exceeds descendant size limit for tx %s [limit: %u]", s->GetTx().GetHash().HexText(),
                                   limitDescendantSize);
            return false;
        } else if (s->GetCountWithDescendants() + 1 > limitDescendantCount) {
            errText = FormatString("too many descendants for tx %s [limit: %u]", s->GetTx().GetHash().HexText(),
                                   limitDescendantCount);
            return false;
        } else if (total > limitAncestorSize) {
            errText = FormatString("exceeds ancestor size limit [limit: %u]", limitAncestorSize);
            return false;
        }
        for (PoolTxIter p : GetMemPoolParents(s)) {
            // An ancestor can be reached along several paths; skipping the ones already visited
            // keeps its size from being added twice.
            if (ancestors.count(p) == 0) pending.insert(p);
            // Entries visited, entries waiting and the new one are counted together, so an
            // oversized family is refused before it is walked to its end.
            if (pending.size() + ancestors.size() + 1 > limitAncestorCount) {
                errText = FormatString("too many unconfirmed ancestors [limit: %u]", limitAncestorCount);
                return false;
            }
        }
    }
    return true;
}

// The result includes the starting entry. The set may already hold entries from earlier calls,
// which are not expanded again, so callers can gather several families in one set. This needs each
// entry already present to have its descendants there too.
void CMemPool::CollectDescendants(PoolTxIter entry, EntrySet& descendants) const
{
    EntrySet stage;
    if (descendants.count(entry) == 0) stage.insert(entry);
    while (!stage.empty()) {
        PoolTxIter k = *stage.begin();
        descendants.insert(k);
        stage.erase(stage.begin());
        for (PoolTxIter child : GetMemPoolChildren(k)) {
            if (descendants.count(child) == 0) stage.insert(child);
        }
    }
}

// The ancestors argument must be the complete in-pool ancestor set, as CollectAncestors yields it
// under the same lock. It is used unchecked, and a gap would leave wrong totals behind.
bool CMemPool::AddEntry(const uint256& txid, const CMemPoolEntry& entry, EntrySet& ancestors, bool validFeeEstimate)
{
    EntryAdded(entry.GetSharedTx());
    PoolLock lock(poolLock);
    PoolTxIter newit = mapTx.insert(entry).first;
    mapLinks.insert(std::make_pair(newit, EntryLinks()));

    auto delta = feeDeltas.find(txid);
    // A prioritisation can be recorded before the transaction arrives. It must be applied before
    // PropagateToAncestors runs, which hands the modified fee on to the ancestors.
    if (delta != feeDeltas.end() && delta->second != 0) {
        const CAmount d = delta->second;
        mapTx.modify(newit, [d](CMemPoolEntry& e) { e.SetFeeDelta(d); });
    }
    cachedInnerUsage += newit->GetUsageBytes();

    const CTransaction& tx = newit->GetTx();
    std::set<uint256> parentIds;
    for (const CTxIn& in : tx.vin) {
        // Key and value point into the transaction owned by the pool, not into the caller's copy.
        // They are valid as long as the entry is, so RemoveEntry has to drop them first.
        mapNextTx.insert(std::make_pair(&in.prevout, &tx));
        parentIds.insert(in.prevout.hash);
    }
    // Going through a set of ids handles a parent once even when several inputs spend its outputs.
    for (const uint256& pid : parentIds) {
        auto pit = mapTx.find(pid);
        if (pit != mapTx.end()) LinkParent(newit, pit, true);
    }
    // The parent links made above must exist by now, because this call reads them to find the
    // parents that get a child link.
    PropagateToAncestors(true, newit, ancestors);
    SetAncestorTotals(newit, ancestors);

    ++updateCounter;
    totalTxSize += newit->GetTxSize();
    if (feeEstimator) feeEstimator->TrackPoolTx(*newit, validFeeEstimate);

    witnessHashes.emplace_back(tx.WitnessHash(), newit);
    // Remembering the slot lets RemoveEntry find it without a search.
    newit->witnessHashIndex = witnessHashes.size() - 1;
    return true;
}

bool CMemPool::AddEntryCollectingAncestors(const uint256& txid, const CMemPoolEntry& entry, bool validFeeEstimate)
{
    // Held across both steps, so the ancestor set cannot go stale before AddEntry uses it.
    PoolLock lock(poolLock);
    EntrySet ancestors;
    std::string dummy;
    (void)CollectAncestors(entry, ancestors, UNLIMITED, UNLIMITED, UNLIMITED, UNLIMITED, dummy);
    return AddEntry(txid, entry, ancestors, validFeeEstimate);
}

void CMemPool::LinkParent(PoolTxIter entry, PoolTxIter parent, bool add)
{
    EntrySet& parents = mapLinks[entry].parents;
    // The usage moves only if the set really changed, so linking or unlinking twice does no harm
    // and the figure agrees with the recount in CheckConsistency.
    if (add ? parents.insert(parent).second : parents.erase(parent) != 0) {
        if (add) {
            cachedInnerUsage += 64;
        } else {
            cachedInnerUsage -= 64;
        }
    }
}

// The other half of a link. Each half is charged 64, so one parent and child pair costs 128, and
// both halves have to be kept in step.
void CMemPool::LinkChild(PoolTxIter entry, PoolTxIter child, bool add)
{
    EntrySet& children = mapLinks[entry].children;
    if (add ? children.insert(child).second : children.erase(child) != 0) {
        if (add) {
            cachedInnerUsage += 64;
        } else {
            cachedInnerUsage -= 64;
        }
    }
}

void CMemPool::PropagateToAncestors(bool add, PoolTxIter entry, const EntrySet& ancestors)
{
    // Only direct parents gain or lose a child link, while the whole ancestor set gets the new
    // totals. On removal d is -1, so an entry of size 250 and fee 1000 takes 250, 1000 and a count
    // of 1 from each ancestor.
    const EntrySet parents = GetMemPoolParents(entry);
    for (PoolTxIter p : parents) LinkChild(p, entry, add);
    const int64_t d = add ? 1 : -1;
    const int64_t size = d * int64_t(entry->GetTxSize());
    const CAmount fee = d * entry->GetModifiedFee();
    for (PoolTxIter a : ancestors) {
        mapTx.modify(a, [&](CMemPoolEntry& e) { e.AdjustDescendantTotals(size, fee, d); });
    }
}

void CMemPool::SetAncestorTotals(PoolTxIter entry, const EntrySet& ancestors)
{
    int64_t size = 0;
    CAmount fee = 0;
    int64_t sigops = 0;
    for (PoolTxIter a : ancestors) {
        size += int64_t(a->GetTxSize());
        fee += a->GetModifiedFee();
        sigops += a->GetSigOpCost();
    }
    const int64_t count = int64_t(ancestors.size());
    // The sums are added to starting values that cover the entry alone, so this may run only once
    // for an insertion.
    mapTx.modify(entry, [&](CMemPoolEntry& e) { e.AdjustAncestorTotals(size, fee, count, sigops); });
}

void CMemPool::UnlinkFromChildren(PoolTxIter entry)
{
    // Only the children's side is undone. The entry's own child set stays filled, because
    // RemoveEntry uses its size to lower the usage.
    const EntrySet children = GetMemPoolChildren(entry);
    for (PoolTxIter child : children) LinkParent(child, entry, false);
}

void CMemPool::PrepareRemoval(EntrySet& stage, bool updateDescendants)
{
    // Needed when descendants stay in the pool, as after a block. Callers that stage whole
    // families pass false, since no remaining entry then has a staged ancestor.
    if (updateDescendants) {
        for (PoolTxIter r : stage) {
            EntrySet descendants;
            CollectDescendants(r, descendants);
            descendants.erase(r);
            const int64_t size = -int64_t(r->GetTxSize());
            const CAmount fee = -r->GetModifiedFee();
            const int64_t sigops = -r->GetSigOpCost();
            for (PoolTxIter d : descendants) {
                mapTx.modify(d, [&](CMemPoolEntry& e) { e.AdjustAncestorTotals(size, fee, -1, sigops); });
            }
        }
    }
    // This walk follows parent links, and PropagateToAncestors takes away only child links. The
    // parent links therefore go in a separate loop at the end; cutting them earlier would shorten
    // the walks of the remaining staged entries.
    for (PoolTxIter r : stage) {
        EntrySet ancestors;
        std::string dummy;
        (void)CollectAncestors(*r, ancestors, UNLIMITED, UNLIMITED, UNLIMITED, UNLIMITED, dummy, false);
        PropagateToAncestors(false, r, ancestors);
    }
    for (PoolTxIter r : stage) UnlinkFromChildren(r);
}

void CMemPool::RemoveEntry(PoolTxIter entry, MemPoolRemovalReason reason)
{
    // PrepareRemoval must already have dealt with this entry. The pending operations and the
    // signal come first because both read from the entry.
    pendingYeltOps.RemoveForEntry(*entry);
    EntryRemoved(entry->GetSharedTx(), reason);
    // The map's keys point into this transaction, so they have to go while it is still alive.
    for (const CTxIn& in : entry->GetTx().vin) mapNextTx.erase(&in.prevout);

    // The last slot fills the gap and the entry that moved learns its new position: removing slot
    // 1 of 5 moves slot 4 to 1. This avoids shifting the rest but does not keep the order.
    if (witnessHashes.size() > 1) {
        const size_t pos = entry->witnessHashIndex;
        witnessHashes[pos] = std::move(witnessHashes.back());
        witnessHashes[pos].second->witnessHashIndex = pos;
        witnessHashes.pop_back();
        // Capacity counts towards the pool's memory usage, so a vector less than half full gives
        // its spare room back.
        if (witnessHashes.size() * 2 < witnessHashes.capacity()) witnessHashes.shrink_to_fit();
    } else {
        witnessHashes.clear();
    }

    auto links = mapLinks.find(entry);
    assert(links != mapLinks.end());
    totalTxSize -= entry->GetTxSize();
    cachedInnerUsage -= entry->GetUsageBytes();
    // Takes back the charge for this entry's own halves of its links; the relatives' halves were
    // settled when they were unlinked.
    cachedInnerUsage -= 64 * (links->second.parents.size() + links->second.children.size());
    // A copy, because erasing destroys the entry and the estimator needs the id afterwards.
    const uint256 txid = entry->GetTx().GetHash();
    mapLinks.erase(links);
    mapTx.erase(entry);
    ++updateCounter;
    if (feeEstimator) feeEstimator->UntrackTx(txid, false);
}

void CMemPool::RemoveStagedSet(EntrySet& stage, bool updateDescendants, MemPoolRemovalReason reason)
{
    // The whole set is prepared before anything is erased. Mixing the steps would make later walks
    // follow iterators to entries that are gone.
    PrepareRemoval(stage, updateDescendants);
    for (PoolTxIter r : stage) RemoveEntry(r, reason);
}

void CMemPool::RemoveWithDescendants(const CTransaction& tx, MemPoolRemovalReason reason)
{
    PoolLock lock(poolLock);
    EntrySet roots;
    auto it = mapTx.find(tx.GetHash());
    if (it != mapTx.end()) {
        roots.insert(it);
    } else {
        // Even when the transaction is not in the pool, others that spend its outputs may be. They
        // are looked up output by output and become the roots.
        for (uint32_t i = 0; i < tx.vout.size(); ++i) {
            const COutPoint out(tx.GetHash(), i);
            auto next = mapNextTx.find(&out);
            if (next == mapNextTx.end()) continue;
            auto nextit = mapTx.find(next->second->GetHash());
            assert(nextit != mapTx.end());
            roots.insert(nextit);
        }
    }
    EntrySet removal;
    for (PoolTxIter r : roots) CollectDescendants(r, removal);
    // The set holds complete families, so no entry left behind has ancestor totals to correct.
    RemoveStagedSet(removal, false, reason);
}

// The reference leads into mapLinks: it shows later link changes and becomes invalid once the
// entry is removed.
const EntrySet& CMemPool::GetMemPoolParents(PoolTxIter entry) const
{
    assert(entry != mapTx.end());
    auto it = mapLinks.find(entry);
    assert(it != mapLinks.end());
    return it->second.parents;
}

const EntrySet& CMemPool::GetMemPoolChildren(PoolTxIter entry) const
{
    assert(entry != mapTx.end());
    auto it = mapLinks.find(entry);
    assert(it != mapLinks.end());
    return it->second.children;
}

// ---------------------------------------------------------------------------
// Size limit, expiry and the rolling minimum fee.

uint64_t CMemPool::MemoryUsageUnlocked() const
{
    // Estimates the usage without visiting entries: fixed amounts per record plus the running
    // inner usage. Ten entries with 20 inputs and no deltas give 3360 + 1280 + 1600 = 6240 before
    // the last two terms.
    return 336 * uint64_t(mapTx.size()) + 64 * uint64_t(mapNextTx.size()) + 96 * uint64_t(feeDeltas.size()) +
           160 * uint64_t(mapLinks.size()) + AllocationEstimate(witnessHashes.capacity() * 40) + cachedInnerUsage;
}

uint64_t CMemPool::MemoryUsageBytes() const
{
    PoolLock lock(poolLock);
    return MemoryUsageUnlocked();
}

void CMemPool::RaiseRollingMinFee(const CFeeRatePerKB& rate)
{
    if (double(rate.FeePerK()) > rollingMinFeeRate) {
        rollingMinFeeRate = double(rate.FeePerK());
        // Clearing the flag holds the raised rate without decay until RemoveForConnectedBlock sets
        // it again.
        blockSeenSinceBump = false;
    }
}

void CMemPool::TrimToSizeLimit(uint64_t limit, std::vector<COutPoint>* noSpendsRemaining)
{
    PoolLock lock(poolLock);
    unsigned int removed = 0;
    CFeeRatePerKB highest(0);
    // The usage is computed anew each round, so eviction stops as soon as the pool fits or is
    // empty.
    while (!mapTx.empty() && MemoryUsageUnlocked() > limit) {
        auto first = mapTx.get<descendant_score>().begin();
        CFeeRatePerKB rate(first->GetModFeesWithDescendants(), first->GetSizeWithDescendants());
        // The minimum goes one increment above the evicted package, so a transaction of the same
        // rate cannot come straight back. A package at 2000 per kB raises it to 3000 with the
        // default increment.
        rate += GlobalPolicySettings().incrementalRelayFee;
        RaiseRollingMinFee(rate);
        highest = std::max(highest, rate);

        EntrySet stage;
        // The iterator belongs to the score index; project turns it into one of the primary index,
        // which the link sets use.
        CollectDescendants(mapTx.project<0>(first), stage);
        removed += stage.size();
        std::vector<CTransactionHandle> kept;
        if (noSpendsRemaining) {
            // The handles keep the transactions alive past the removal. Their inputs are examined
            // only afterwards, when it is settled which parents are still in the pool.
            for (PoolTxIter s : stage) kept.push_back(s->GetSharedTx());
        }
        RemoveStagedSet(stage, false, MemPoolRemovalReason::SizeLimit);
        if (noSpendsRemaining) {
            for (const CTransactionHandle& tx : kept) {
                for (const CTxIn& in : tx->vin) {
                    // An output of a transaction still in the pool is no coin of the chain, so it
                    // is not reported.
                    if (mapTx.find(in.prevout.hash) == mapTx.end()) noSpendsRemaining->push_back(in.prevout);
                }
            }
        }
    }
    if (highest.FeePerK() > 0) {
        LogCategoryMessage(LogCategory::Mempool, "Removed %u txn, rolling minimum fee bumped to %s\n", removed,
                           highest.FormatRate());
    }
}

int CMemPool::ExpireOlderThan(int64_t cutoff)
{
    PoolLock lock(poolLock);
    EntrySet old;
    const auto& byTime = mapTx.get<entry_time>();
    // The scan stops at the first entry that is not older, relying on the index running from old
    // to new. An entry exactly at the cutoff stays.
    for (auto it = byTime.begin(); it != byTime.end() && it->GetEntryTime() < cutoff; ++it) {
        old.insert(mapTx.project<0>(it));
    }
    EntrySet stage;
    // Descendants go too, however young, because they spend outputs that disappear. They are
    // included in the returned count.
    for (PoolTxIter e : old) CollectDescendants(e, stage);
    RemoveStagedSet(stage, false, MemPoolRemovalReason::Expiry);
    return int(stage.size());
}

CFeeRatePerKB CMemPool::RollingMinFeeRate(uint64_t sizeLimit) const
{
    PoolLock lock(poolLock);
    // Until a block has arrived since the last raise, the rate is returned without decay.
    if (!blockSeenSinceBump || rollingMinFeeRate == 0) return CFeeRatePerKB(CAmount(std::llround(rollingMinFeeRate)));
    const int64_t now = CurrentTimeSeconds();
    const CFeeRatePerKB& incremental = GlobalPolicySettings().incrementalRelayFee;
    // Decay is worked out at most once in about ten seconds; calls in between use the stored rate.
    if (now > lastFeeDecayTime + 10) {
        double halfLife = 43200;
        const uint64_t usage = MemoryUsageUnlocked();
        // An emptier pool forgets faster: the half-life is 12 hours, 6 below half of the limit and
        // 3 below a quarter.
        if (usage < sizeLimit / 4) {
            halfLife = 10800;
        } else if (usage < sizeLimit / 2) {
            halfLife = 21600;
        }
        // Measured from the last decay or block: a rate of 4000 after 10800 seconds with a
        // half-life of 10800 becomes 2000.
        rollingMinFeeRate = rollingMinFeeRate / std::pow(2.0, double(now - lastFeeDecayTime) / halfLife);
        lastFeeDecayTime = now;
        // The exponential would never reach zero, so a rate below half the increment is cut off.
        // With the default 1000, 499 becomes 0, while 700 stays stored and is returned as 1000.
        if (rollingMinFeeRate < double(incremental.FeePerK()) / 2) {
            rollingMinFeeRate = 0;
            return CFeeRatePerKB(0);
        }
    }
    return std::max(CFeeRatePerKB(CAmount(std::llround(rollingMinFeeRate))), incremental);
}

double CMemPool::RollingMinFeeValue() const
{
    PoolLock lock(poolLock);
    // Gives the stored value as it stands, whereas RollingMinFeeRate may decay it first.
    return rollingMinFeeRate;
}

bool CMemPool::BlockSeenSinceBump() const
{
    PoolLock lock(poolLock);
    return blockSeenSinceBump;
}

uint64_t CMemPool::CachedInnerUsage() const
{
    PoolLock lock(poolLock);
    return cachedInnerUsage;
}

// ---------------------------------------------------------------------------
// Queries and prioritisation.

CTransactionHandle CMemPool::FindTx(const uint256& txid) const
{
    PoolLock lock(poolLock);
    auto it = mapTx.find(txid);
    return it == mapTx.end() ? nullptr : it->GetSharedTx();
}

PoolTxInfo CMemPool::EntryInfo(const uint256& txid) const
{
    PoolLock lock(poolLock);
    auto it = mapTx.find(txid);
    // An unknown id yields a default record instead of an error.
    return it == mapTx.end() ? PoolTxInfo() : MakePoolTxInfo(*it);
}

// Takes no lock itself: the caller must hold poolLock for as long as it uses the iterators, since
// a removal would invalidate them.
std::vector<PoolTxIter> CMemPool::EntriesByDepthAndScore() const
{
    std::vector<PoolTxIter> entries;
    entries.reserve(mapTx.size());
    for (auto it = mapTx.begin(); it != mapTx.end(); ++it) entries.push_back(it);
    std::sort(entries.begin(), entries.end(),
              [](PoolTxIter a, PoolTxIter b) { return DepthAndScoreOrder()(*a, *b); });
    return entries;
}

std::vector<PoolTxInfo> CMemPool::SnapshotEntries() const
{
    PoolLock lock(poolLock);
    std::vector<PoolTxInfo> out;
    for (PoolTxIter it : EntriesByDepthAndScore()) out.push_back(MakePoolTxInfo(*it));
    return out;
}

void CMemPool::ListTxids(std::vector<uint256>& out) const
{
    PoolLock lock(poolLock);
    out.clear();
    for (PoolTxIter it : EntriesByDepthAndScore()) out.push_back(it->GetTx().GetHash());
}

bool CMemPool::IsBeforeInDepthAndScore(const uint256& a, const uint256& b) const
{
    PoolLock lock(poolLock);
    auto ia = mapTx.find(a);
    // An id that is not in the pool never comes before another, and one that is comes before any
    // that is not.
    if (ia == mapTx.end()) return false;
    auto ib = mapTx.find(b);
    if (ib == mapTx.end()) return true;
    return DepthAndScoreOrder()(*ia, *ib);
}

bool CMemPool::IsOutpointSpent(const COutPoint& outpoint) const
{
    PoolLock lock(poolLock);
    // The map compares the outpoints behind the pointers, so the address of the caller's own
    // object finds a match.
    return mapNextTx.count(&outpoint) != 0;
}

bool CMemPool::SpendsNoPoolOutputs(const CTransaction& tx) const
{
    for (const CTxIn& in : tx.vin) {
        // Each call locks separately. A caller that needs the answer for one unchanging state of
        // the pool has to hold poolLock around the loop.
        if (Exists(in.prevout.hash)) return false;
    }
    return true;
}

bool CMemPool::IsWithinChainLimit(const uint256& txid, size_t limit) const
{
    PoolLock lock(poolLock);
    auto it = mapTx.find(txid);
    // Both counts include the entry and the comparison is strict, so a limit of 25 accepts at most
    // 24. An id outside the pool passes.
    return it == mapTx.end() || (it->GetCountWithAncestors() < limit && it->GetCountWithDescendants() < limit);
}

bool CMemPool::Exists(const uint256& txid) const
{
    PoolLock lock(poolLock);
    return mapTx.count(txid) != 0;
}

size_t CMemPool::Size() const
{
    PoolLock lock(poolLock);
    return mapTx.size();
}

uint64_t CMemPool::TotalTxSize() const
{
    PoolLock lock(poolLock);
    return totalTxSize;
}

uint32_t CMemPool::UpdateCounter() const
{
    PoolLock lock(poolLock);
    return updateCounter;
}

void CMemPool::BumpUpdateCounter(uint32_t n)
{
    PoolLock lock(poolLock);
    updateCounter += n;
}

void CMemPool::PrioritiseTransaction(const uint256& txid, CAmount delta)
{
    {
        PoolLock lock(poolLock);
        // Creates a zero record for an unknown id, so a transaction can be prioritised before it
        // arrives; AddEntry applies the record then.
        CAmount& recorded = feeDeltas[txid];
        // The recorded delta stays within the money range, so neither it nor
        // a package total built from it can overflow however often a caller
        // prioritises; the packages move by what the record really moved.
        const CAmount before = recorded;
        // The addition is done in 128 bits because in 64 it could overflow before the clamp takes
        // effect.
        const __int128 sum = static_cast<__int128>(before) + delta;
        recorded = static_cast<CAmount>(std::clamp<__int128>(sum, -MAX_AMOUNT, MAX_AMOUNT));
        const CAmount change = recorded - before;
        auto it = mapTx.find(txid);
        if (it != mapTx.end()) {
            const CAmount total = recorded;
            // The entry receives the new total, as SetFeeDelta works out the difference itself,
            // while relatives receive the change. With 100 recorded and 50 added, the entry is set
            // to 150 and its relatives move by 50.
            mapTx.modify(it, [total](CMemPoolEntry& e) { e.SetFeeDelta(total); });
            EntrySet ancestors;
            std::string dummy;
            (void)CollectAncestors(*it, ancestors, UNLIMITED, UNLIMITED, UNLIMITED, UNLIMITED, dummy, false);
            for (PoolTxIter a : ancestors) {
                mapTx.modify(a, [change](CMemPoolEntry& e) { e.AdjustDescendantTotals(0, change, 0); });
            }
            EntrySet descendants;
            CollectDescendants(it, descendants);
            // The collected set includes the entry, whose own totals have already moved.
            descendants.erase(it);
            for (PoolTxIter d : descendants) {
                mapTx.modify(d, [change](CMemPoolEntry& e) { e.AdjustAncestorTotals(0, change, 0, 0); });
            }
            ++updateCounter;
        }
    }
    LogMessage("PrioritiseTransaction: %s feerate += %s\n", txid.HexText(), FormatAmount(delta));
}

void CMemPool::AddRecordedFeeDelta(const uint256& txid, CAmount& amount) const
{
    PoolLock lock(poolLock);
    auto it = feeDeltas.find(txid);
    if (it != feeDeltas.end()) amount += it->second;
}

void CMemPool::ForgetFeeDelta(const uint256& txid)
{
    PoolLock lock(poolLock);
    feeDeltas.erase(txid);
}

bool CMemPool::FindPendingKeyValue(const YeltBytes& ns, const YeltBytes& key, YeltBytes& value,
                                   ScriptOpcode* opcode) const
{
    return pendingYeltOps.FindKeyValue(ns, key, value, opcode);
}

void CMemPool::ListPendingKeyValues(std::vector<PendingKeyValueRecord>& out, const YeltBytes& ns) const
{
    pendingYeltOps.ListKeyValues(out, ns);
}

void CMemPool::ListPendingNamespaces(std::vector<PendingNamespaceRecord>& out) const
{
    pendingYeltOps.ListNamespaces(out);
}

// ---------------------------------------------------------------------------
// Consistency.

// Stops the program with the text of the failed requirement.
#define POOL_REQUIRE(cond)                                                                                             \
    do {                                                                                                               \
        if (!(cond)) PoolRequirementFailed(#cond, __FILE__, __LINE__);                                                 \
    } while (0)

namespace {
[[noreturn]] void PoolRequirementFailed(const char* text, const char* file, int line)
{
    LogMessage("%s:%d: pool consistency requirement failed: %s\n", file, line, text);
    std::fprintf(stderr, "%s:%d: Assertion `%s' failed.\n", file, line, text);
    std::abort();
}
} // namespace

// Checks the transaction against the view and then applies it, so transactions checked later find
// its outputs and can no longer spend the same inputs. Both chain hooks must have been set.
void CMemPool::CheckAndSpendInputs(const CTransaction& tx, CCoinsViewCache& view, int32_t height) const
{
    if (!IsCoinBaseForm(tx)) {
        assert(chainHooks.checkTxInputs);
        const bool fCheckResult = chainHooks.checkTxInputs(tx, view, height);
        POOL_REQUIRE(fCheckResult);
    }
    assert(chainHooks.applyTxToCoins);
    chainHooks.applyTxToCoins(tx, view, 1000000);
}

void CMemPool::CheckConsistency(const CCoinsViewCache& view) const
{
    if (checkFrequency == 0) return;
    // Runs only a random share of the calls: a frequency of 2147483647 checks about every second
    // call.
    if (GetRandomBelow(4294967295ULL) >= checkFrequency) return;
    const CCoinsViewCache* pcoins = &view;
    if (LogCategoryEnabled(LogCategory::Mempool)) {
        unsigned int txCount = 0, inputCount = 0;
        {
            PoolLock lock(poolLock);
            txCount = static_cast<unsigned int>(mapTx.size());
            inputCount = static_cast<unsigned int>(mapNextTx.size());
        }
        LogMessage("Checking mempool with %u transactions and %u inputs\n", txCount, inputCount);
    }

    // The spends are played out in a cache layered over the view, so the caller's coins are left
    // unchanged.
    CCoinsViewCache scratch(const_cast<CCoinsViewCache*>(&view));
    assert(chainHooks.spendHeightOf);
    const int32_t spendHeight = chainHooks.spendHeightOf(scratch);

    PoolLock lock(poolLock);
    uint64_t checkTotal = 0;
    uint64_t innerUsage = 0;
    std::deque<PoolTxIter> waitingOnDependants;
    for (auto it = mapTx.begin(); it != mapTx.end(); ++it) {
        checkTotal += it->GetTxSize();
        auto linksiter = mapLinks.find(it);
        POOL_REQUIRE(linksiter != mapLinks.end());
        const EntryLinks& links = linksiter->second;
        innerUsage += it->GetUsageBytes() + 64 * (links.parents.size() + links.children.size());

        bool dependsOnPool = false;
        EntrySet setParentCheck;
        const CTransaction& tx = it->GetTx();
        for (const CTxIn& txin : tx.vin) {
            auto it2 = mapTx.find(txin.prevout.hash);
            if (it2 != mapTx.end()) {
                const CTransaction& tx2 = it2->GetTx();
                POOL_REQUIRE(tx2.vout.size() > txin.prevout.n && !tx2.vout[txin.prevout.n].IsNull());
                dependsOnPool = true;
                setParentCheck.insert(it2);
            } else {
                POOL_REQUIRE(pcoins->HaveCoin(txin.prevout));
            }
            auto it3 = mapNextTx.find(&txin.prevout);
            POOL_REQUIRE(it3 != mapNextTx.end());
            // The addresses must match, not just the values: a pointer into some other copy would
            // not live as long as the entry.
            POOL_REQUIRE(it3->first == &txin.prevout);
            POOL_REQUIRE(it3->second == &tx);
        }
        POOL_REQUIRE(setParentCheck == GetMemPoolParents(it));

        // The walk starts from the inputs, and the sums are made afresh to be compared with the
        // totals that additions and removals maintained step by step.
        EntrySet ancestors;
        std::string dummy;
        (void)CollectAncestors(*it, ancestors, UNLIMITED, UNLIMITED, UNLIMITED, UNLIMITED, dummy);
        uint64_t nCountCheck = ancestors.size() + 1;
        uint64_t nSizeCheck = it->GetTxSize();
        CAmount nFeesCheck = it->GetModifiedFee();
        int64_t nSigOpCheck = it->GetSigOpCost();
        for (PoolTxIter a : ancestors) {
            nSizeCheck += a->GetTxSize();
            nFeesCheck += a->GetModifiedFee();
            nSigOpCheck += a->GetSigOpCost();
        }
        POOL_REQUIRE(it->GetCountWithAncestors() == nCountCheck);
        POOL_REQUIRE(it->GetSizeWithAncestors() == nSizeCheck);
        POOL_REQUIRE(it->GetSigOpCostWithAncestors() == nSigOpCheck);
        POOL_REQUIRE(it->GetModFeesWithAncestors() == nFeesCheck);

        EntrySet setChildrenCheck;
        uint64_t childSizes = 0;
        const COutPoint start(tx.GetHash(), 0);
        // Outpoints of one transaction lie next to each other in the map, so starting at output 0
        // and going on while the hash matches finds all its spenders.
        for (auto iter = mapNextTx.lower_bound(&start); iter != mapNextTx.end() && iter->first->hash == tx.GetHash();
             ++iter) {
            auto childit = mapTx.find(iter->second->GetHash());
            POOL_REQUIRE(childit != mapTx.end());
            // A child that spends several outputs turns up repeatedly, but its size is added only
            // at the first insertion.
            if (setChildrenCheck.insert(childit).second) childSizes += childit->GetTxSize();
        }
        POOL_REQUIRE(setChildrenCheck == GetMemPoolChildren(it));
        // Only a lower bound, because the stored total also covers descendants beyond the direct
        // children.
        POOL_REQUIRE(it->GetSizeWithDescendants() >= childSizes + it->GetTxSize());

        // An entry with pool parents can be applied only after them, so it waits for the second
        // loop.
        if (dependsOnPool) {
            waitingOnDependants.push_back(it);
        } else {
            CheckAndSpendInputs(tx, scratch, spendHeight);
        }
    }
    size_t stepsSinceLastRemove = 0;
    while (!waitingOnDependants.empty()) {
        PoolTxIter w = waitingOnDependants.front();
        waitingOnDependants.pop_front();
        if (scratch.HasAllInputs(w->GetTx())) {
            CheckAndSpendInputs(w->GetTx(), scratch, spendHeight);
            stepsSinceLastRemove = 0;
        } else {
            waitingOnDependants.push_back(w);
            ++stepsSinceLastRemove;
            // A full round without progress means some input can never become available. With
            // three waiting, the third miss in a row fails here; any success restarts the count.
            POOL_REQUIRE(stepsSinceLastRemove < waitingOnDependants.size());
        }
    }
    for (auto it = mapNextTx.begin(); it != mapNextTx.end(); ++it) {
        auto it2 = mapTx.find(it->second->GetHash());
        POOL_REQUIRE(it2 != mapTx.end());
        const CTransaction& tx = it2->GetTx();
        POOL_REQUIRE(&tx == it->second);
    }
    POOL_REQUIRE(totalTxSize == checkTotal);
    POOL_REQUIRE(innerUsage == cachedInnerUsage);
}

// ---------------------------------------------------------------------------
// Chain events.

void CMemPool::RemoveForConnectedBlock(const std::vector<CTransactionHandle>& txs, uint32_t height)
{
    PoolLock lock(poolLock);
    std::vector<const CMemPoolEntry*> entries;
    for (const CTransactionHandle& tx : txs) {
        auto it = mapTx.find(tx->GetHash());
        if (it != mapTx.end()) entries.push_back(&*it);
    }
    // The estimator receives pointers into the pool, so it must run before the loop below erases
    // those entries.
    if (feeEstimator) feeEstimator->ProcessConnectedBlock(height, entries);
    for (const CTransactionHandle& tx : txs) {
        auto it = mapTx.find(tx->GetHash());
        if (it != mapTx.end()) {
            EntrySet stage;
            stage.insert(it);
            // Only the mined transaction leaves. Its descendants stay, and true makes them lose
            // its share of their ancestor totals.
            RemoveStagedSet(stage, true, MemPoolRemovalReason::Block);
        }
        // Also done for block transactions the pool never had, because it may hold others that
        // spend the same inputs.
        RemoveConflictsOf(*tx);
        ForgetFeeDelta(tx->GetHash());
    }
    // Decay of the minimum fee is allowed from here on and is measured from this moment.
    lastFeeDecayTime = CurrentTimeSeconds();
    blockSeenSinceBump = true;
}

void CMemPool::RemoveConflictsOf(const CTransaction& tx)
{
    PoolLock lock(poolLock);
    for (const CTxIn& in : tx.vin) {
        auto it = mapNextTx.find(&in.prevout);
        if (it == mapNextTx.end()) continue;
        const CTransaction& conflict = *it->second;
        // The spender found may be the block's transaction itself, which does not conflict with
        // itself.
        if (conflict.GetHash() == tx.GetHash()) continue;
        // The removal frees the pool's copy: hold a handle while it runs.
        const CTransactionHandle hold = mapTx.find(conflict.GetHash())->GetSharedTx();
        ForgetFeeDelta(hold->GetHash());
        RemoveWithDescendants(*hold, MemPoolRemovalReason::Conflict);
    }
    pendingYeltOps.RemoveConflicts(tx);
}

// Brings an entry's descendant totals up to date and adds the entry to the ancestor totals of
// those descendants. The child links must be complete, and the cache keeps the result for entries
// handled later.
void CMemPool::AddDescendantTotals(PoolTxIter entry, std::map<PoolTxIter, EntrySet, EntryIdLess>& cache,
                                   const std::set<uint256>& excluded)
{
    EntrySet stage = GetMemPoolChildren(entry);
    EntrySet found;
    while (!stage.empty()) {
        PoolTxIter k = *stage.begin();
        found.insert(k);
        stage.erase(stage.begin());
        for (PoolTxIter g : GetMemPoolChildren(k)) {
            auto cached = cache.find(g);
            // A cached entry was handled earlier, so its stored descendants are merged without
            // walking them again. It is itself one of the excluded ids and is rightly not added to
            // the count.
            if (cached != cache.end()) {
                found.insert(cached->second.begin(), cached->second.end());
            } else if (found.count(g) == 0) {
                stage.insert(g);
            }
        }
    }
    int64_t size = 0;
    CAmount fee = 0;
    int64_t count = 0;
    const int64_t entrySize = int64_t(entry->GetTxSize());
    const CAmount entryFee = entry->GetModifiedFee();
    const int64_t entrySigops = entry->GetSigOpCost();
    for (PoolTxIter m : found) {
        // The listed transactions already counted one another when AddEntry inserted them; only
        // their relation to older pool entries is missing.
        if (excluded.count(m->GetTx().GetHash())) continue;
        size += int64_t(m->GetTxSize());
        fee += m->GetModifiedFee();
        ++count;
        cache[entry].insert(m);
        mapTx.modify(m, [&](CMemPoolEntry& e) { e.AdjustAncestorTotals(entrySize, entryFee, 1, entrySigops); });
    }
    mapTx.modify(entry, [&](CMemPoolEntry& e) { e.AdjustDescendantTotals(size, fee, count); });
}

// AddEntry looks for parents but not for children, so a transaction returned to the pool after a
// disconnect is not linked to entries that already spend it. This call adds those links and
// totals.
void CMemPool::RelinkAfterDisconnect(const std::vector<uint256>& txids)
{
    PoolLock lock(poolLock);
    std::map<PoolTxIter, EntrySet, EntryIdLess> cache;
    const std::set<uint256> excluded(txids.begin(), txids.end());
    // The list is expected to have parents before children. Walking it backwards finishes the
    // descendants first, so their cached sets are ready for their ancestors.
    for (auto id = txids.rbegin(); id != txids.rend(); ++id) {
        auto it = mapTx.find(*id);
        if (it == mapTx.end()) continue;
        EntrySet children;
        const COutPoint start(*id, 0);
        for (auto iter = mapNextTx.lower_bound(&start); iter != mapNextTx.end() && iter->first->hash == *id; ++iter) {
            auto childIter = mapTx.find(iter->second->GetHash());
            assert(childIter != mapTx.end());
            // A child from the same list got its links when it was added, so only older entries
            // are linked here.
            if (children.insert(childIter).second && excluded.count(childIter->GetTx().GetHash()) == 0) {
                LinkChild(it, childIter, true);
                LinkParent(childIter, it, true);
            }
        }
        AddDescendantTotals(it, cache, excluded);
    }
}

void CMemPool::RemoveInvalidAfterReorg(const CCoinsViewCache& view, uint32_t poolHeight, int flags)
{
    PoolLock lock(poolLock);
    assert(chainHooks.checkTxFinalForNextBlock && chainHooks.lockPointsStillValid && chainHooks.checkSequenceLocks);
    EntrySet removal;
    for (auto it = mapTx.begin(); it != mapTx.end(); ++it) {
        const CTransaction& tx = it->GetTx();
        // A working copy: if the old lock points no longer hold, whatever checkSequenceLocks
        // leaves in it is written back to the entry below.
        EntryLockPoints lp = it->GetLockPoints();
        const bool validLP = chainHooks.lockPointsStillValid(lp);
        if (!chainHooks.checkTxFinalForNextBlock(tx, flags) || !chainHooks.checkSequenceLocks(tx, flags, lp, validLP)) {
            removal.insert(it);
        } else if (it->SpendsCoinbaseOutput()) {
            for (const CTxIn& in : tx.vin) {
                // An output of a pool transaction is no coinbase output and has no maturity to
                // check.
                if (mapTx.count(in.prevout.hash)) continue;
                const CUnspentCoin& coin = view.CoinOrEmpty(in.prevout);
                if (checkFrequency != 0) assert(!coin.IsSpent());
                // A coinbase coin needs a depth of 100: created at height 500, it fails at pool
                // height 599 and passes at 600. The signed casts keep a coin above the pool height
                // from appearing extremely deep.
                if (coin.IsSpent() ||
                    (coin.IsCoinBase() && int32_t(poolHeight) - int32_t(coin.nHeight) < 100)) {
                    removal.insert(it);
                    break;
                }
            }
        }
        if (!validLP) mapTx.modify(it, [&lp](CMemPoolEntry& e) { e.SetLockPoints(lp); });
    }
    EntrySet full;
    // Whatever spends an invalid entry is invalid as well, so whole families are staged and no
    // totals remain to be corrected.
    for (PoolTxIter r : removal) CollectDescendants(r, full);
    RemoveStagedSet(full, false, MemPoolRemovalReason::Reorg);
}

// ---------------------------------------------------------------------------
// The pool's coins view.

bool CCoinsViewMemPool::LookupCoin(const COutPoint& outpoint, CUnspentCoin& coin) const
{
    // The pool is asked before the base view. An output is returned even if another pool
    // transaction already spends it, so callers must test for that separately.
    CTransactionHandle tx = m_pool.FindTx(outpoint.hash);
    if (tx) {
        if (outpoint.n < tx->vout.size()) {
            coin = CUnspentCoin(tx->vout[outpoint.n], POOL_COIN_HEIGHT, false);
            return true;
        }
        // The transaction is known and has no such output, so the base view is not asked.
        return false;
    }
    return base->LookupCoin(outpoint, coin);
}
