/*
 * Builds block templates from the memory pool and keeps their headers and coinbases current.
 * CreateNewBlock resets the per-build counters, lets AddPackages fill the block, then writes the
 * coinbase, because its value depends on the fees collected, and finally the header, before
 * testing the result against the tip. Selection merges two ordered sources: the pool's own
 * ancestor-score index and a side set of entries whose totals shrank because some of their
 * ancestors are already in the block. RefreshBlockTime and BumpExtraNonce work on a finished block
 * without selecting transactions again.
 */
#include <miner/miner.h>

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/pow.h>
#include <consensus/tx_verify.h>
#include <consensus/validation.h>
#include <primitives/merkle.h>
#include <primitives/transaction.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/utiltime.h>
#include <util/version.h>
#include <validation/blockcheck.h>
#include <validation/connect.h>
#include <validation/deployments.h>
#include <validation/headers.h>

#include <algorithm>
#include <cassert>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>

// Both are written before the validity test, so a build that throws still updates them. The count
// leaves out the coinbase while the weight includes its reserve: an empty selection gives 0 and
// 4000.
uint64_t LastTemplateTxCount = 0;
uint64_t LastTemplateWeight = 0;
CScript CoinbaseFlagsScript;

namespace {

/** Bytes stored first, unsigned: the order of EntrySet, not of the hex text. */
bool TxidLess(const PoolTxIter& a, const PoolTxIter& b) { return a->GetTx().GetHash() < b->GetTx().GetHash(); }

// The lower bound matters to AddPackages, which subtracts COINBASE_RESERVED_WEIGHT from the limit
// in unsigned arithmetic. The upper bound makes the narrowing to 32 bits lossless. A negative
// option value arrives here as a huge unsigned number and ends up at the upper bound.
uint32_t ClampWeight(uint64_t weight)
{
    return static_cast<uint32_t>(std::max<uint64_t>(COINBASE_RESERVED_WEIGHT, std::min(weight, DEFAULT_BLOCK_MAX_WEIGHT)));
}

BlockTemplateOptions OptionsFromArgs()
{
    BlockTemplateOptions options;
    options.nBlockMaxWeight = static_cast<uint64_t>(
        g_argStore.GetInt64Arg("-blockmaxweight", static_cast<int64_t>(DEFAULT_BLOCK_MAX_WEIGHT)));
    if (g_argStore.HasArg("-blockmintxfee")) {
        CAmount n = 0;
        // Text that does not parse gives a zero minimum rate, not the default; the default applies
        // only when the option is absent.
        if (!ParseAmount(g_argStore.GetStrArg("-blockmintxfee", ""), n)) n = 0;
        options.blockMinFeeRate = CFeeRatePerKB(n);
    } else {
        options.blockMinFeeRate = CFeeRatePerKB(DEFAULT_BLOCK_MIN_TX_FEE);
    }
    return options;
}

} // namespace

bool CompareByAncestorFeeRate::operator()(const ModifiedEntry& a, const ModifiedEntry& b) const
{
    // Each side scores the lower of its own rate and its package's rate.
    auto score = [](const ModifiedEntry& e, double& fee, double& size) {
        const double ownFee = double(e.entry->GetModifiedFee());
        const double ownSize = double(e.entry->GetTxSize());
        const double f1 = ownFee * double(e.nSizeWithAncestors);
        const double f2 = double(e.nModFeesWithAncestors) * ownSize;
        // Compares the two rates by cross-multiplication, avoiding division. An entry with fee
        // 1000 and size 250 in a package of fees 1500 and size 750 gives 750000 > 375000, so the
        // package rate of 2 is used instead of its own rate of 4.
        if (f1 > f2) {
            fee = double(e.nModFeesWithAncestors);
            size = double(e.nSizeWithAncestors);
        } else {
            fee = ownFee;
            size = ownSize;
        }
    };
    double fa, sa, fb, sb;
    score(a, fa, sa);
    score(b, fb, sb);
    const double left = fa * sb;
    const double right = fb * sa;
    // The tie-break by id gives entries with equal rates a fixed order, so selection between them
    // does not depend on insertion order.
    if (left == right) return TxidLess(a.entry, b.entry);
    return left > right;
}

bool CompareEntryByAncestorCount::operator()(const PoolTxIter& a, const PoolTxIter& b) const
{
    // A child's ancestor set contains its parent and all of the parent's ancestors, so its count
    // is strictly larger. Sorting by count therefore yields a valid block order without walking
    // the dependency graph.
    if (a->GetCountWithAncestors() != b->GetCountWithAncestors()) {
        return a->GetCountWithAncestors() < b->GetCountWithAncestors();
    }
    return TxidLess(a, b);
}

BlockTemplateAssembler::BlockTemplateAssembler(const CChainParams& params, CMemPool& pool)
    : BlockTemplateAssembler(params, pool, OptionsFromArgs())
{
}

BlockTemplateAssembler::BlockTemplateAssembler(const CChainParams& params, CMemPool& pool,
                                               const BlockTemplateOptions& options)
    : nBlockMaxWeight(ClampWeight(options.nBlockMaxWeight)), blockMinFeeRate(options.blockMinFeeRate),
      chainparams(params), mempool(pool)
{
}

void BlockTemplateAssembler::ResetCounters()
{
    inBlock.clear();
    // The counters start at the coinbase's reserve, not at zero, so the limit checks leave room
    // for a coinbase that is only built after selection.
    nBlockWeight = COINBASE_RESERVED_WEIGHT;
    nBlockSigOpsCost = COINBASE_RESERVED_SIGOPS;
    fIncludeWitness = false;
    nBlockTx = 0;
    nFees = 0;
}

std::unique_ptr<BlockTemplate> BlockTemplateAssembler::CreateNewBlock(const CScript& payoutScript, bool mineWitnessTx)
{
    // Taken before the locks are acquired, so the logged package time includes any wait for them.
    const int64_t nTimeStart = CurrentTimeMicros();
    ResetCounters();
    pblocktemplate = std::make_unique<BlockTemplate>();
    pblock = &pblocktemplate->block;
    pblock->ClearAll();

    // Placeholders for the coinbase, filled in below.
    pblock->vtx.emplace_back();
    // Fees and signature-operation costs are indexed in parallel with vtx. Entry 0 must exist
    // before AddPackages appends, or the pool transactions would occupy the coinbase's slot.
    pblocktemplate->vTxFees.push_back(-1);
    pblocktemplate->vTxSigOpsCost.push_back(-1);

    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    std::lock_guard<std::recursive_mutex> poolGuard(mempool.poolLock);

    CBlockIndex* pindexPrev = chainActive.Tip();
    assert(pindexPrev != nullptr && "pindexPrev != nullptr");
    const Consensus::Params& consensus = chainparams.GetConsensus();
    nHeight = pindexPrev->nHeight + 1;

    pblock->nVersion = NextBlockVersion(pindexPrev, consensus);
    if (chainparams.MiningOnDemand()) {
        pblock->nVersion = static_cast<int32_t>(g_argStore.GetInt64Arg("-blockversion", pblock->nVersion));
    }
    pblock->nTime = static_cast<uint32_t>(ChainCheckAdjustedTime());
    // Lock times are judged against the median time past of the tip, not the header's nTime, so
    // later changes to the header time cannot make a chosen transaction non-final.
    nLockTimeCutoff = pindexPrev->MedianPastTime();
    fIncludeWitness = mineWitnessTx && IsSegwitActiveAfter(pindexPrev, consensus);

    int nPackagesSelected = 0;
    int nDescendantsUpdated = 0;
    AddPackages(nPackagesSelected, nDescendantsUpdated);
    const int64_t nTimeSelected = CurrentTimeMicros();

    LastTemplateTxCount = nBlockTx;
    LastTemplateWeight = nBlockWeight;

    CMutableTransaction coinbase;
    coinbase.nVersion = 2;
    coinbase.nLockTime = 0;
    coinbase.vin.resize(1);
    coinbase.vin[0].prevout.SetNull();
    coinbase.vin[0].scriptSig = CScript().PushInt64(nHeight) << OP_ZERO;
    coinbase.vin[0].nSequence = 0xffffffff;
    coinbase.vout.resize(1);
    coinbase.vout[0].scriptPubKey = payoutScript;
    // nFees is complete only after AddPackages, which is why the coinbase is built here and
    // swapped into the placeholder.
    coinbase.vout[0].nValue = nFees + GetBlockSubsidy(nHeight, consensus);
    pblock->vtx[0] = MakeTransactionHandle(std::move(coinbase));
    // The commitment covers the block's transactions, so it comes after selection and after the
    // coinbase is in place to carry it.
    pblocktemplate->vchCoinbaseCommitment = AddCoinbaseWitnessCommitment(*pblock, pindexPrev, consensus);
    pblocktemplate->vTxFees[0] = -nFees;

    // Weight counts the serialization without witness three times and the full one once: 200 bytes
    // stripped and 250 in full give 3 * 200 + 250 = 850. This is measured on the real block,
    // unlike nBlockWeight, which contains the fixed coinbase reserve.
    const uint64_t weight = 3 * pblock->GetSerializeSize(PEER_PROTOCOL_VERSION | TX_NO_WITNESS_FLAG) +
                            pblock->GetSerializeSize(PEER_PROTOCOL_VERSION);
    LogMessage("CreateNewBlock(): block weight: %u txs: %u fees: %ld sigops %d\n", weight, nBlockTx, nFees,
               nBlockSigOpsCost);

    pblock->hashPrevBlock = pindexPrev->GetBlockHash();
    // Runs after hashPrevBlock is set and before the bits are computed, since on
    // minimum-difficulty networks the target depends on the header time.
    RefreshBlockTime(*pblock, consensus, pindexPrev);
    pblock->nBits = GetNextTargetBits(pindexPrev, pblock, consensus);
    // The classic nonce carries the height for the proof-of-work rules.
    pblock->nNonce = static_cast<uint32_t>(nHeight);
    // The switch is inclusive: the block at nRandomXHeight itself already gets version 12.
    pblock->cnHeader.major_version = nHeight < consensus.nRandomXHeight ? 10 : 12;
    // The link is taken after the classic header fields above have been filled in. Code that
    // changes those fields later, as BumpExtraNonce does with the merkle root, has to consider the
    // link again.
    pblock->cnHeader.prev_hash = pblock->GetLinkHash();
    pblocktemplate->vTxSigOpsCost[0] = WITNESS_SCALE_FACTOR * int64_t(CountLegacySigOps(*pblock->vtx[0]));

    CValidationState state;
    if (!TestBlockValidity(state, chainparams, *pblock, pindexPrev, false, false)) {
        throw std::runtime_error(
            FormatString("%s: TestBlockValidity failed: %s", "CreateNewBlock", FormatValidationStateText(state)));
    }
    const int64_t nTimeValidated = CurrentTimeMicros();
    LogCategoryMessage(LogCategory::Bench,
                       "CreateNewBlock() packages: %.2fms (%d packages, %d updated descendants), validity: %.2fms "
                       "(total %.2fms)\n",
                       0.001 * double(nTimeSelected - nTimeStart), nPackagesSelected, nDescendantsUpdated,
                       0.001 * double(nTimeValidated - nTimeSelected), 0.001 * double(nTimeValidated - nTimeStart));

    // Ownership of the template passes to the caller, so the raw pointer into it is cleared; the
    // next build allocates a new one.
    pblock = nullptr;
    return std::move(pblocktemplate);
}

// Subtracts every newly added transaction from the ancestor totals of its descendants still
// outside the block. A child with package size 500 and fees 3000 whose parent has size 250 and fee
// 1000 is left with 250 and 2000. The returned count is of ancestor-descendant pairs, so a child
// of two added parents counts twice.
int BlockTemplateAssembler::RefreshDescendantPackages(const EntrySet& added, ModifiedEntrySet& modified)
{
    int count = 0;
    for (PoolTxIter p : added) {
        EntrySet descendants;
        mempool.CollectDescendants(p, descendants);
        for (PoolTxIter d : descendants) {
            // Members of the added package are in the block already and must not get a record, or
            // they would be offered for selection again.
            if (added.count(d)) continue;
            ++count;
            // Both cases take away the parent's modified fee: the package
            // totals count modified fees, so a prioritised parent's delta
            // must leave with it whichever way its child's record began.
            auto found = modified.get<modified_by_handle>().find(d);
            if (found != modified.get<modified_by_handle>().end()) {
                // The change goes through modify so that the container moves the record to its new
                // place in the score index.
                modified.get<modified_by_handle>().modify(found, [p](ModifiedEntry& e) {
                    e.nSizeWithAncestors -= p->GetTxSize();
                    e.nModFeesWithAncestors -= p->GetModifiedFee();
                    e.nSigOpCostWithAncestors -= p->GetSigOpCost();
                });
            } else {
                // A new record starts from the pool's full totals, which still include p. Further
                // added ancestors of d then find this record and subtract from it.
                ModifiedEntry e(d);
                e.nSizeWithAncestors -= p->GetTxSize();
                e.nModFeesWithAncestors -= p->GetModifiedFee();
                e.nSigOpCostWithAncestors -= p->GetSigOpCost();
                modified.insert(e);
            }
        }
    }
    return count;
}

bool BlockTemplateAssembler::ShouldSkipPoolEntry(PoolTxIter it, const ModifiedEntrySet& modified,
                                                 const EntrySet& failed) const
{
    assert(it != mempool.mapTx.end() && "it != mempool.mapTx.end()");
    // An entry with a modified record is skipped because the pool's totals for it are outdated; it
    // is considered through the modified set instead.
    return modified.get<modified_by_handle>().count(it) != 0 || inBlock.count(it) != 0 || failed.count(it) != 0;
}

bool BlockTemplateAssembler::PackageFits(uint64_t packageSize, int64_t packageSigOpCost) const
{
    // Four times the package size stands in for its weight. Reaching the limit counts as not
    // fitting: with 4000 used and a limit of 5996000, size 1498000 is refused and 1497999 is
    // accepted.
    if (nBlockWeight + WITNESS_SCALE_FACTOR * packageSize >= nBlockMaxWeight) return false;
    if (int64_t(nBlockSigOpsCost) + packageSigOpCost >= MAX_BLOCK_SIGOPS_COST) return false;
    return true;
}

bool BlockTemplateAssembler::PackageTxsEligible(const EntrySet& package) const
{
    // One unsuitable member rejects the whole package, since a descendant cannot be mined without
    // its ancestors.
    for (PoolTxIter it : package) {
        if (!IsTransactionFinal(it->GetTx(), nHeight, nLockTimeCutoff)) return false;
        if (!fIncludeWitness && it->GetTx().HasWitness()) return false;
    }
    return true;
}

void BlockTemplateAssembler::DropIncluded(EntrySet& entries) const
{
    // erase returns the next iterator, so the loop advances by hand only when it keeps the
    // element.
    for (auto it = entries.begin(); it != entries.end();) {
        if (inBlock.count(*it)) {
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
}

void BlockTemplateAssembler::OrderPackage(const EntrySet& package, std::vector<PoolTxIter>& out) const
{
    out.clear();
    out.assign(package.begin(), package.end());
    std::sort(out.begin(), out.end(), CompareEntryByAncestorCount());
}

void BlockTemplateAssembler::AppendEntry(PoolTxIter it)
{
    // Expects pblock to point into the current template and the entry's parents to be appended
    // already. Adding to inBlock is what stops the entry from being chosen again.
    pblock->vtx.push_back(it->GetSharedTx());
    pblocktemplate->vTxFees.push_back(it->GetFee());
    pblocktemplate->vTxSigOpsCost.push_back(it->GetSigOpCost());
    nBlockWeight += it->GetTxWeight();
    ++nBlockTx;
    nBlockSigOpsCost += uint64_t(it->GetSigOpCost());
    // Sums the real fee, not the modified one used for ranking, because the coinbase may only
    // claim what the transactions actually pay.
    nFees += it->GetFee();
    inBlock.insert(it);

    if (g_argStore.GetFlagArg("-printpriority", false)) {
        LogMessage("fee %s txid %s\n", CFeeRatePerKB(it->GetModifiedFee(), it->GetTxSize()).FormatRate(),
                   it->GetTx().GetHash().HexText());
    }
}

void BlockTemplateAssembler::AddPackages(int& packagesSelected, int& descendantsUpdated)
{
    ModifiedEntrySet modified;
    EntrySet failed;
    (void)RefreshDescendantPackages(inBlock, modified);

    const auto& byScore = mempool.mapTx.get<ancestor_score>();
    auto cursor = byScore.begin();
    uint64_t consecutiveFailures = 0;
    constexpr uint64_t NO_LIMIT = std::numeric_limits<uint64_t>::max();

    auto& modifiedByScore = modified.get<modified_by_score>();
    auto& modifiedByHandle = modified.get<modified_by_handle>();

    // Continues until both sources are used up: modified records can remain after the pool cursor
    // has reached its end.
    while (cursor != byScore.end() || !modified.empty()) {
        if (cursor != byScore.end() && ShouldSkipPoolEntry(mempool.mapTx.project<0>(cursor), modified, failed)) {
            ++cursor;
            continue;
        }

        PoolTxIter iter;
        bool fromModified = false;
        if (cursor == byScore.end()) {
            iter = modifiedByScore.begin()->entry;
            fromModified = true;
        } else {
            iter = mempool.mapTx.project<0>(cursor);
            // Takes the better of the two heads. The cursor stays put when the modified record
            // wins, so the pool entry competes again in the next pass.
            if (!modified.empty() && CompareByAncestorFeeRate()(*modifiedByScore.begin(), ModifiedEntry(iter))) {
                iter = modifiedByScore.begin()->entry;
                fromModified = true;
            } else {
                ++cursor;
            }
        }

        assert(!inBlock.count(iter) && "!inBlock.count(iter)");

        uint64_t packageSize = iter->GetSizeWithAncestors();
        CAmount packageFees = iter->GetModFeesWithAncestors();
        int64_t packageSigOpsCost = iter->GetSigOpCostWithAncestors();
        // For a modified record the pool's totals would count ancestors that are already in the
        // block, so the reduced totals replace them.
        if (fromModified) {
            const ModifiedEntry& m = *modifiedByScore.begin();
            packageSize = m.nSizeWithAncestors;
            packageFees = m.nModFeesWithAncestors;
            packageSigOpsCost = m.nSigOpCostWithAncestors;
        }

        // Everything later pays less: the rest would be refused too.
        if (packageFees < blockMinFeeRate.FeeForSize(packageSize)) return;

        if (!PackageFits(packageSize, packageSigOpsCost)) {
            if (fromModified) {
                modifiedByScore.erase(modifiedByScore.begin());
                // Once its record is erased, the entry would no longer be skipped when the pool
                // cursor reaches it, and it would be retried with outdated totals; failed prevents
                // that. A candidate taken from the pool needs no such mark, as the cursor has
                // already moved past it.
                failed.insert(iter);
            }
            ++consecutiveFailures;
            // Near a full block, stop once long runs of packages no longer fit.
            if (consecutiveFailures > 1000 && nBlockWeight > nBlockMaxWeight - COINBASE_RESERVED_WEIGHT) return;
            continue;
        }

        EntrySet ancestors;
        std::string dummy;
        // The limits are lifted because the entries are already in the pool and the full ancestor
        // set is needed. Removing those already in the block and adding iter itself leaves exactly
        // what must be appended.
        mempool.CollectAncestors(*iter, ancestors, NO_LIMIT, NO_LIMIT, NO_LIMIT, NO_LIMIT, dummy, false);
        DropIncluded(ancestors);
        ancestors.insert(iter);

        if (!PackageTxsEligible(ancestors)) {
            if (fromModified) {
                modifiedByScore.erase(modifiedByScore.begin());
                failed.insert(iter);
            }
            continue;
        }

        std::vector<PoolTxIter> ordered;
        OrderPackage(ancestors, ordered);
        for (PoolTxIter entry : ordered) {
            AppendEntry(entry);
            // The entry is now in the block, so its record must go before the next pass, or the
            // loop's assertion that a candidate is not in the block would fail.
            modifiedByHandle.erase(entry);
        }

        consecutiveFailures = 0;
        ++packagesSelected;
        // Runs after the whole package is appended, so that later candidates are ranked without
        // these ancestors.
        descendantsUpdated += RefreshDescendantPackages(ancestors, modified);
    }
}

int64_t RefreshBlockTime(CBlockHeader& header, const Consensus::Params& params, const CBlockIndex* previous)
{
    const int64_t oldTime = header.nTime;
    // Consensus requires a block time strictly later than the median time past, hence the + 1.
    const int64_t newTime = std::max(previous->MedianPastTime() + 1, ChainCheckAdjustedTime());
    if (oldTime < newTime) header.nTime = static_cast<uint32_t>(newTime);
    // Minimum-difficulty networks tie the bits to the time.
    if (params.fAllowMinDifficulty) header.nBits = GetNextTargetBits(previous, &header, params);
    // The difference is returned even when the header was left alone: with an old time of 1000 and
    // a new time of 990 the result is -10 and nTime stays 1000.
    return newTime - oldTime;
}

void BumpExtraNonce(CBlock& block, const CBlockIndex* previous, uint32_t& extraNonce)
{
    // Shared by all calls in the process: the previous hash seen last decides whether the caller's
    // counter restarts at 1 or goes on.
    static uint256 hashPrevBlock;
    if (hashPrevBlock != block.hashPrevBlock) {
        hashPrevBlock = block.hashPrevBlock;
        extraNonce = 1;
    } else {
        ++extraNonce;
    }
    // The block holds a shared transaction, so the coinbase is edited as a mutable copy and then
    // replaced. Outputs, including the payout and any witness commitment, are carried over
    // unchanged.
    CMutableTransaction coinbase(*block.vtx[0]);
    CScript script;
    script.PushInt64(int64_t(previous->nHeight) + 1);
    script.PushData(EncodeScriptNumber(int64_t(extraNonce)));
    script.insert_range(script.end(), CoinbaseFlagsScript.begin(), CoinbaseFlagsScript.end());
    coinbase.vin[0].scriptSig = script;
    // Consensus limits a coinbase signature script to 100 bytes, so whatever CoinbaseFlagsScript
    // holds must fit beside the height and the extra nonce.
    assert(coinbase.vin[0].scriptSig.size() <= 100 && "txCoinbase.vin[0].scriptSig.size() <= 100");
    block.vtx[0] = MakeTransactionHandle(std::move(coinbase));
    // Must come last: the new script changes the coinbase's id, and with it the root.
    block.hashMerkleRoot = ComputeBlockMerkleRoot(block);
}
