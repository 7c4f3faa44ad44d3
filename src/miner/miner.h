// Block templates for the mining commands: a coinbase paying the caller's
// script the subsidy and the fees, pool transactions chosen as whole
// packages by ancestor fee rate under the weight and signature-operation
// limits, the witness commitment, and a header whose classic fields and the
// CryptoNote fields validation needs are set. Every template is tried
// against the tip before it is handed out. Proof of work is not done here.
//
// Thread-safety: CreateNewBlock takes cs_main and then the pool's lock and
// holds both for the whole build. A builder is used by one thread at a
// time. BumpExtraNonce keeps process-wide state: callers hold cs_main.
#ifndef YELT_MINER_MINER_H
#define YELT_MINER_MINER_H

#include <policy/feerate.h>
#include <policy/txmempool.h>
#include <primitives/block.h>
#include <script/script.h>
#include <util/amount.h>

#include <cstdint>
#include <memory>
#include <vector>

#include <boost/multi_index/identity.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index_container.hpp>

class CBlockIndex;
class CChainParams;
namespace Consensus {
struct Params;
}

/** Default and upper bound of the template weight ("-blockmaxweight"). */
static constexpr uint64_t DEFAULT_BLOCK_MAX_WEIGHT = 5996000;
/** Weight and signature-operation cost kept for the coinbase. */
static constexpr uint64_t COINBASE_RESERVED_WEIGHT = 4000;
static constexpr uint64_t COINBASE_RESERVED_SIGOPS = 400;
/** Default minimum package fee rate, per 1000 bytes ("-blockmintxfee"). */
static constexpr CAmount DEFAULT_BLOCK_MIN_TX_FEE = 1000;

struct BlockTemplate {
    CBlock block;
    /** Per transaction; entry 0 is minus the total fees of the others. */
    std::vector<CAmount> vTxFees;
    /** Per transaction; entry 0 is 4 x the coinbase's legacy count. */
    std::vector<int64_t> vTxSigOpsCost;
    /** The script of the witness commitment output, or empty. */
    std::vector<unsigned char> vchCoinbaseCommitment;
};

struct BlockTemplateOptions {
    uint64_t nBlockMaxWeight = DEFAULT_BLOCK_MAX_WEIGHT;
    CFeeRatePerKB blockMinFeeRate = CFeeRatePerKB(DEFAULT_BLOCK_MIN_TX_FEE);
};

/** A pool entry whose ancestor totals no longer count the ancestors already in the block. */
struct ModifiedEntry {
    explicit ModifiedEntry(PoolTxIter it)
        : entry(it), nSizeWithAncestors(it->GetSizeWithAncestors()),
          nModFeesWithAncestors(it->GetModFeesWithAncestors()),
          nSigOpCostWithAncestors(it->GetSigOpCostWithAncestors())
    {
    }
    PoolTxIter entry;
    uint64_t nSizeWithAncestors;
    CAmount nModFeesWithAncestors;
    int64_t nSigOpCostWithAncestors;
};

/** True when a goes before b: the lower of own and package rate, higher first; smaller id on ties. */
struct CompareByAncestorFeeRate {
    bool operator()(const ModifiedEntry& a, const ModifiedEntry& b) const;
};

/** Fewer in-pool ancestors first (parents before children); smaller id on ties. */
struct CompareEntryByAncestorCount {
    bool operator()(const PoolTxIter& a, const PoolTxIter& b) const;
};

/** Orders handles by the address of the entry they denote. */
struct EntryAddressLess {
    bool operator()(const PoolTxIter& a, const PoolTxIter& b) const { return &*a < &*b; }
};

struct modified_by_handle {};
struct modified_by_score {};

using ModifiedEntrySet = boost::multi_index_container<
    ModifiedEntry,
    boost::multi_index::indexed_by<
        boost::multi_index::ordered_unique<boost::multi_index::tag<modified_by_handle>,
                                           boost::multi_index::member<ModifiedEntry, PoolTxIter, &ModifiedEntry::entry>,
                                           EntryAddressLess>,
        boost::multi_index::ordered_non_unique<boost::multi_index::tag<modified_by_score>,
                                               boost::multi_index::identity<ModifiedEntry>,
                                               CompareByAncestorFeeRate>>>;

/** Transaction count and block weight after selection in the last build (under cs_main). */
extern uint64_t LastTemplateTxCount;
extern uint64_t LastTemplateWeight;
/** Appended to the coinbase signature script by BumpExtraNonce; nothing fills it. */
extern CScript CoinbaseFlagsScript;

class BlockTemplateAssembler
{
public:
    /** Options from "-blockmaxweight" and "-blockmintxfee". */
    BlockTemplateAssembler(const CChainParams& params, CMemPool& pool);
    BlockTemplateAssembler(const CChainParams& params, CMemPool& pool, const BlockTemplateOptions& options);

    /**
     * A new template on the active tip paying payoutScript. Throws
     * std::runtime_error when the finished block fails the trial connection.
     */
    std::unique_ptr<BlockTemplate> CreateNewBlock(const CScript& payoutScript, bool mineWitnessTx = true);

    uint64_t MaxBlockWeight() const { return nBlockMaxWeight; }
    const CFeeRatePerKB& MinFeeRate() const { return blockMinFeeRate; }

private:
    void ResetCounters();

    // Package selection.
    void AddPackages(int& packagesSelected, int& descendantsUpdated);
    int RefreshDescendantPackages(const EntrySet& added, ModifiedEntrySet& modified);
    bool ShouldSkipPoolEntry(PoolTxIter it, const ModifiedEntrySet& modified, const EntrySet& failed) const;
    bool PackageFits(uint64_t packageSize, int64_t packageSigOpCost) const;
    bool PackageTxsEligible(const EntrySet& package) const;
    void DropIncluded(EntrySet& entries) const;
    void OrderPackage(const EntrySet& package, std::vector<PoolTxIter>& out) const;
    void AppendEntry(PoolTxIter it);

    std::unique_ptr<BlockTemplate> pblocktemplate;
    CBlock* pblock = nullptr;
    bool fIncludeWitness = false;
    uint32_t nBlockMaxWeight;
    CFeeRatePerKB blockMinFeeRate;
    uint64_t nBlockWeight = 0;
    uint64_t nBlockTx = 0;
    uint64_t nBlockSigOpsCost = 0;
    CAmount nFees = 0;
    EntrySet inBlock;
    int32_t nHeight = 0;
    int64_t nLockTimeCutoff = 0;
    const CChainParams& chainparams;
    CMemPool& mempool;
};

/**
 * Moves the header's time to max(median time past of previous + 1, adjusted
 * time) when that is later; with minimum-difficulty blocks also resets the
 * bits. Returns how far the time moved. REQUIRES: previous is not null.
 */
int64_t RefreshBlockTime(CBlockHeader& header, const Consensus::Params& params, const CBlockIndex* previous);

/**
 * Advances extraNonce (back to 1 after a new previous block), rewrites the
 * coinbase signature script as height, extra nonce and CoinbaseFlagsScript,
 * and recomputes the merkle root. The CryptoNote link is left for the
 * caller. Caller holds cs_main.
 */
void BumpExtraNonce(CBlock& block, const CBlockIndex* previous, uint32_t& extraNonce);

#endif // YELT_MINER_MINER_H
