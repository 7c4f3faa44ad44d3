// The memory pool of unconfirmed transactions: one entry per transaction,
// indexed by id, by descendant-package rate, by entry time and by
// ancestor-package rate, with links between in-pool parents and children,
// package totals kept current as entries come and go, a byte limit with a
// rolling minimum fee, expiry, prioritisation, the pool's coins view, the
// consistency check and the upkeep on chain events.
//
// The pool sits below the chain-state code. What it needs of the chain
// (input checks, applying a transaction to a view, finality and sequence
// locks) comes through PoolChainHooks, which the chain state installs.
//
// Thread-safety: one recursive mutex, poolLock, guards everything, the
// pending key-value operations included. Public operations take it; those
// documented "caller holds poolLock" do not. Lock order: cs_main, then
// poolLock, then the fee estimator's lock; the pool never takes cs_main.
// Both signals run their listeners synchronously; EntryRemoved runs with
// poolLock held.
#ifndef YELT_POLICY_TXMEMPOOL_H
#define YELT_POLICY_TXMEMPOOL_H

#include <coins/coins.h>
#include <policy/feerate.h>
#include <policy/pending_yelt.h>
#include <policy/removal_reason.h>
#include <primitives/transaction.h>
#include <script/script.h>
#include <util/amount.h>
#include <util/uint256.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/identity.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index_container.hpp>
#include <boost/signals2/signal.hpp>

class CBlockIndex;

/** Heap bytes of an allocation of n bytes: 0 for 0, else rounded to 16 plus 16 of overhead. */
constexpr uint64_t AllocationEstimate(uint64_t n) { return n == 0 ? 0 : ((n + 31) / 16) * 16; }

/** The estimated heap use of a transaction and its shared handle. */
uint64_t TransactionMemoryEstimate(const CTransaction& tx);

/** Cached result of a sequence-lock evaluation. */
struct EntryLockPoints {
    int32_t height = 0;
    int64_t time = 0;
    const CBlockIndex* highestInputBlock = nullptr; // not owned
};

class CMemPoolEntry
{
public:
    CMemPoolEntry(const CTransactionHandle& tx, CAmount fee, int64_t entryTime, uint32_t heightAtEntry,
                  bool spendsCoinbaseOutput, int64_t entrySigopCost, EntryLockPoints lockPoints);

    const CTransaction& GetTx() const { return *tx; }
    const CTransactionHandle& GetSharedTx() const { return tx; }
    const CAmount& GetFee() const { return fee; }
    uint64_t GetTxWeight() const { return txWeight; }
    uint64_t GetTxSize() const;
    uint64_t GetUsageBytes() const { return usageBytes; }
    int64_t GetEntryTime() const { return entryTime; }
    uint32_t GetHeightAtEntry() const { return heightAtEntry; }
    bool SpendsCoinbaseOutput() const { return spendsCoinbaseOutput; }
    int64_t GetSigOpCost() const { return entrySigopCost; }
    CAmount GetModifiedFee() const { return fee + prioritisationDelta; }
    CAmount GetPrioritisationDelta() const { return prioritisationDelta; }
    const EntryLockPoints& GetLockPoints() const { return lockPointCache; }
    const CYeltScript& GetYeltOp() const { return yeltOp; }

    uint64_t GetCountWithDescendants() const { return nCountWithDescendants; }
    uint64_t GetSizeWithDescendants() const { return nSizeWithDescendants; }
    CAmount GetModFeesWithDescendants() const { return nModFeesWithDescendants; }
    uint64_t GetCountWithAncestors() const { return nCountWithAncestors; }
    uint64_t GetSizeWithAncestors() const { return nSizeWithAncestors; }
    CAmount GetModFeesWithAncestors() const { return nModFeesWithAncestors; }
    int64_t GetSigOpCostWithAncestors() const { return nSigOpCostWithAncestors; }

    void SetFeeDelta(CAmount newDelta);
    void SetLockPoints(const EntryLockPoints& lockPoints) { lockPointCache = lockPoints; }
    void AdjustDescendantTotals(int64_t sizeDiff, CAmount feeDiff, int64_t countDiff);
    void AdjustAncestorTotals(int64_t sizeDiff, CAmount feeDiff, int64_t countDiff, int64_t sigOpDiff);

    mutable uint64_t witnessHashIndex = 0; // position in the pool's witnessHashes

private:
    CTransactionHandle tx;
    CAmount fee;
    uint64_t txWeight;
    uint64_t usageBytes;
    int64_t entryTime;
    uint32_t heightAtEntry;
    bool spendsCoinbaseOutput;
    int64_t entrySigopCost;
    CAmount prioritisationDelta = 0;
    EntryLockPoints lockPointCache;
    uint64_t nCountWithDescendants;
    uint64_t nSizeWithDescendants;
    CAmount nModFeesWithDescendants;
    uint64_t nCountWithAncestors;
    uint64_t nSizeWithAncestors;
    CAmount nModFeesWithAncestors;
    int64_t nSigOpCostWithAncestors;
    CYeltScript yeltOp;
};

/** The summary of one entry for relay and the mempool file; empty for an unknown id. */
struct PoolTxInfo {
    CTransactionHandle tx;
    int64_t entryTime = 0;
    CFeeRatePerKB feeRate;
    CAmount prioritisationDelta = 0;
};

PoolTxInfo MakePoolTxInfo(const CMemPoolEntry& entry);

/** SipHash-2-4 of an id under two keys drawn when the hasher is made. */
class TxidHasherWithSalt
{
public:
    TxidHasherWithSalt();
    size_t operator()(const uint256& txid) const;

private:
    uint64_t k0;
    uint64_t k1;
};

/** The cheapest of own and descendant-package rate first; later entry first on ties. */
struct DescendantScoreOrder {
    bool operator()(const CMemPoolEntry& a, const CMemPoolEntry& b) const;
};
/** Oldest first. */
struct EntryTimeOrder {
    bool operator()(const CMemPoolEntry& a, const CMemPoolEntry& b) const
    {
        return a.GetEntryTime() < b.GetEntryTime();
    }
};
/** The best of the lower of own and ancestor-package rate first; smaller id on ties. */
struct AncestorScoreOrder {
    bool operator()(const CMemPoolEntry& a, const CMemPoolEntry& b) const;
};
/** Higher own modified rate first; larger id on ties. */
struct ScoreOrder {
    bool operator()(const CMemPoolEntry& a, const CMemPoolEntry& b) const;
};
/** Fewer ancestors first, then ScoreOrder: parents before children. */
struct DepthAndScoreOrder {
    bool operator()(const CMemPoolEntry& a, const CMemPoolEntry& b) const;
};

struct TxidOfEntry {
    using result_type = uint256;
    const uint256& operator()(const CMemPoolEntry& e) const { return e.GetTx().GetHash(); }
};

struct descendant_score {};
struct entry_time {};
struct ancestor_score {};

using PoolEntryContainer = boost::multi_index_container<
    CMemPoolEntry,
    boost::multi_index::indexed_by<
        boost::multi_index::hashed_unique<TxidOfEntry, TxidHasherWithSalt>,
        boost::multi_index::ordered_non_unique<boost::multi_index::tag<descendant_score>,
                                               boost::multi_index::identity<CMemPoolEntry>, DescendantScoreOrder>,
        boost::multi_index::ordered_non_unique<boost::multi_index::tag<entry_time>,
                                               boost::multi_index::identity<CMemPoolEntry>, EntryTimeOrder>,
        boost::multi_index::ordered_non_unique<boost::multi_index::tag<ancestor_score>,
                                               boost::multi_index::identity<CMemPoolEntry>, AncestorScoreOrder>>>;

using PoolTxIter = PoolEntryContainer::nth_index<0>::type::const_iterator;

/** Orders pool entries by the stored bytes of their ids. */
struct EntryIdLess {
    bool operator()(const PoolTxIter& a, const PoolTxIter& b) const
    {
        return a->GetTx().GetHash() < b->GetTx().GetHash();
    }
};
using EntrySet = std::set<PoolTxIter, EntryIdLess>;

struct EntryLinks {
    EntrySet parents;
    EntrySet children;
};

/** Orders outpoints held by pointer by their values. */
struct OutpointPtrLess {
    bool operator()(const COutPoint* a, const COutPoint* b) const { return *a < *b; }
};

/** What the pool tells a fee estimator; the estimator implements it. */
class CPoolFeeTracker
{
public:
    virtual void TrackPoolTx(const CMemPoolEntry& entry, bool validForFeeEstimation) = 0;
    virtual bool UntrackTx(const uint256& txid, bool inBlock) = 0;
    virtual void ProcessConnectedBlock(uint32_t height, const std::vector<const CMemPoolEntry*>& entries) = 0;

protected:
    ~CPoolFeeTracker() = default;
};

/**
 * The chain services the pool uses, installed by the chain state (tests
 * install their own). An unset service is a programming error when needed.
 */
struct PoolChainHooks {
    /** Consensus::CheckTxInputs at spendHeight; true when the inputs are valid. */
    std::function<bool(const CTransaction&, const CCoinsViewCache&, int32_t spendHeight)> checkTxInputs;
    /** Spends tx's inputs in the view and adds its outputs at height. */
    std::function<void(const CTransaction&, CCoinsViewCache&, int32_t height)> applyTxToCoins;
    /** The height of the view's best block + 1. */
    std::function<int32_t(const CCoinsViewCache&)> spendHeightOf;
    /** Whether tx is final for the next block under the lock-time flags. */
    std::function<bool(const CTransaction&, int flags)> checkTxFinalForNextBlock;
    /** Whether cached lock points still hold for the active chain. */
    std::function<bool(const EntryLockPoints&)> lockPointsStillValid;
    /** Whether tx's sequence locks are met by the next block; recomputes lp unless useCached. */
    std::function<bool(const CTransaction&, int flags, EntryLockPoints& lp, bool useCached)> checkSequenceLocks;
};

/** Lock-time flags of the reorganisation re-check: sequence locks and median time past. */
static constexpr int POOL_REORG_LOCKTIME_FLAGS = 3;
/** Height of a coin that a pool transaction creates, as the pool's coins view reports it. */
static constexpr uint32_t POOL_COIN_HEIGHT = 0x7fffffff;

class CMemPool
{
public:
    explicit CMemPool(CPoolFeeTracker* estimator = nullptr);
    CMemPool(const CMemPool&) = delete;
    CMemPool& operator=(const CMemPool&) = delete;

    mutable std::recursive_mutex poolLock;
    PoolEntryContainer mapTx;
    std::vector<std::pair<uint256, PoolTxIter>> witnessHashes;
    std::map<const COutPoint*, const CTransaction*, OutpointPtrLess> mapNextTx;
    std::map<uint256, CAmount> feeDeltas;

    boost::signals2::signal<void(CTransactionHandle)> EntryAdded;
    boost::signals2::signal<void(CTransactionHandle, MemPoolRemovalReason)> EntryRemoved;

    void SetChainHooks(PoolChainHooks hooks);
    /** Probability of a consistency check per call, in units of 1/4294967295. */
    void SetCheckFrequency(uint32_t frequency) { checkFrequency = frequency; }
    uint32_t GetCheckFrequency() const { return checkFrequency; }

    // Adding and removing.
    bool AddEntry(const uint256& txid, const CMemPoolEntry& entry, EntrySet& ancestors,
                  bool validFeeEstimate = true);
    bool AddEntryCollectingAncestors(const uint256& txid, const CMemPoolEntry& entry, bool validFeeEstimate = true);
    bool CollectAncestors(const CMemPoolEntry& entry, EntrySet& ancestors, uint64_t limitAncestorCount,
                          uint64_t limitAncestorSize, uint64_t limitDescendantCount, uint64_t limitDescendantSize,
                          std::string& errText, bool searchForParents = true) const;
    void RemoveWithDescendants(const CTransaction& tx, MemPoolRemovalReason reason);
    void Clear();
    /** Caller holds poolLock. */
    void CollectDescendants(PoolTxIter entry, EntrySet& descendants) const;
    void RemoveStagedSet(EntrySet& stage, bool updateDescendants, MemPoolRemovalReason reason);
    void RemoveEntry(PoolTxIter entry, MemPoolRemovalReason reason);
    const EntrySet& GetMemPoolParents(PoolTxIter entry) const;
    const EntrySet& GetMemPoolChildren(PoolTxIter entry) const;

    // Size limit, expiry and the rolling minimum fee.
    uint64_t MemoryUsageBytes() const;
    void TrimToSizeLimit(uint64_t limit, std::vector<COutPoint>* noSpendsRemaining = nullptr);
    int ExpireOlderThan(int64_t cutoff);
    CFeeRatePerKB RollingMinFeeRate(uint64_t sizeLimit) const;
    /** Caller holds poolLock. */
    void RaiseRollingMinFee(const CFeeRatePerKB& rate);

    // Queries.
    CTransactionHandle FindTx(const uint256& txid) const;
    PoolTxInfo EntryInfo(const uint256& txid) const;
    std::vector<PoolTxInfo> SnapshotEntries() const;
    void ListTxids(std::vector<uint256>& out) const;
    bool IsBeforeInDepthAndScore(const uint256& a, const uint256& b) const;
    bool IsOutpointSpent(const COutPoint& outpoint) const;
    bool SpendsNoPoolOutputs(const CTransaction& tx) const;
    bool IsWithinChainLimit(const uint256& txid, size_t limit) const;
    bool Exists(const uint256& txid) const;
    size_t Size() const;
    uint64_t TotalTxSize() const;
    uint32_t UpdateCounter() const;
    void BumpUpdateCounter(uint32_t n);
    /** Caller holds poolLock. */
    std::vector<PoolTxIter> EntriesByDepthAndScore() const;

    // Prioritisation.
    void PrioritiseTransaction(const uint256& txid, CAmount delta);
    void AddRecordedFeeDelta(const uint256& txid, CAmount& amount) const;
    void ForgetFeeDelta(const uint256& txid);

    // Pending key-value operations; caller holds poolLock.
    CPendingYeltOps& PendingYeltOps() { return pendingYeltOps; }
    bool FindPendingKeyValue(const YeltBytes& ns, const YeltBytes& key, YeltBytes& value,
                             ScriptOpcode* opcode = nullptr) const;
    void ListPendingKeyValues(std::vector<PendingKeyValueRecord>& out, const YeltBytes& ns) const;
    void ListPendingNamespaces(std::vector<PendingNamespaceRecord>& out) const;

    // Consistency.
    void CheckConsistency(const CCoinsViewCache& view) const;

    // Chain events.
    void RemoveForConnectedBlock(const std::vector<CTransactionHandle>& txs, uint32_t height);
    void RemoveConflictsOf(const CTransaction& tx);
    void RelinkAfterDisconnect(const std::vector<uint256>& txids);
    void RemoveInvalidAfterReorg(const CCoinsViewCache& view, uint32_t poolHeight, int flags);

    /** Test and start-up access to the rolling-fee state. */
    double RollingMinFeeValue() const;
    bool BlockSeenSinceBump() const;
    uint64_t CachedInnerUsage() const;

private:
    void ClearUnlocked();
    void PrepareRemoval(EntrySet& stage, bool updateDescendants);
    void PropagateToAncestors(bool add, PoolTxIter entry, const EntrySet& ancestors);
    void SetAncestorTotals(PoolTxIter entry, const EntrySet& ancestors);
    void LinkParent(PoolTxIter entry, PoolTxIter parent, bool add);
    void LinkChild(PoolTxIter entry, PoolTxIter child, bool add);
    void UnlinkFromChildren(PoolTxIter entry);
    void AddDescendantTotals(PoolTxIter entry, std::map<PoolTxIter, EntrySet, EntryIdLess>& cache,
                             const std::set<uint256>& excluded);
    void CheckAndSpendInputs(const CTransaction& tx, CCoinsViewCache& view, int32_t height) const;
    uint64_t MemoryUsageUnlocked() const;

    uint32_t checkFrequency = 0;
    uint32_t updateCounter = 0;
    CPoolFeeTracker* feeEstimator;
    uint64_t totalTxSize = 0;
    uint64_t cachedInnerUsage = 0;
    mutable int64_t lastFeeDecayTime = 0;
    mutable bool blockSeenSinceBump = false;
    mutable double rollingMinFeeRate = 0;
    CPendingYeltOps pendingYeltOps;
    std::map<PoolTxIter, EntryLinks, EntryIdLess> mapLinks;
    PoolChainHooks chainHooks;
};

/** A coins view that also sees the outputs of pool transactions. */
class CCoinsViewMemPool : public CCoinsViewBacked
{
public:
    CCoinsViewMemPool(CCoinsView* base, const CMemPool& pool) : CCoinsViewBacked(base), m_pool(pool) {}
    bool LookupCoin(const COutPoint& outpoint, CUnspentCoin& coin) const override;

private:
    const CMemPool& m_pool;
};

/** The node's one memory pool, built at program start and bound to g_feeEstimator. */
extern CMemPool mempool;

#endif // YELT_POLICY_TXMEMPOOL_H
