/*
 * Moves the active chain to the candidate with the most work, block by block. ProcessNewBlock
 * checks and stores a block, then calls ActivateBestChain, which picks a target and repeats
 * StepTowardsBestChain until the tip reaches it. A step disconnects to the fork and calls
 * ConnectTip for the blocks above it, and ConnectTip changes the coins through a scratch view
 * before it moves the tip. Connected blocks gather in a ConnectTrace, from which the loop sends
 * its signals. MarkBlockPrecious enters the same loop after reordering equal-work candidates.
 */
#include <validation/activation.h>

#include <coins/coins.h>
#include <storage/blockstore.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/ui_interface.h>
#include <util/utiltime.h>
#include <validation/blockcheck.h>
#include <validation/chainpool.h>
#include <validation/chainstate.h>
#include <validation/connect.h>
#include <validation/disconnect.h>
#include <validation/fatal_error.h>
#include <validation/flush.h>
#include <validation/headers.h>
#include <validation/shutdown.h>
#include <validation/tip.h>
#include <validation/validationinterface.h>
#include <validation/yelt_notifier.h>

#include <boost/thread/thread.hpp>

#include <cassert>
#include <limits>

std::mutex g_chainActivationMutex;

namespace {

// Stays empty until a pool installs it; ConnectTip tests it before the call, so blocks connect
// without a pool too.
ConnectedBlockPoolHook g_connectedBlockPoolHook;

// Microsecond totals of the connect phases, for the bench lines (cs_main).
int64_t g_timeReadFromDisk = 0;
int64_t g_timeConnectTotal = 0;
int64_t g_timeFlush = 0;
int64_t g_timeChainState = 0;
int64_t g_timePostConnect = 0;
int64_t g_timeWholeConnect = 0;

// The next sequence id MarkBlockPrecious hands out. It counts down, so a later call gets a lower
// id than an earlier one and wins among blocks of equal work.
int32_t g_preciousSequenceCounter = -1;
// Tip work at the last precious call that took effect; a tip with more work restarts the counter.
arith_uint256 g_preciousTipWork;

/** Ancestors collected per round of one step. */
constexpr int CONNECT_BATCH = 32;
/** Queued notifications above which an activation waits for the queue first. */
constexpr size_t MAX_PENDING_CALLBACKS = 10;

// Average milliseconds per connected block, from a microsecond total: 3000000 over 1500 blocks
// gives 2.0. Before the first block is counted it returns 0 instead of dividing by zero.
double PerBlockMillis(int64_t totalMicros)
{
    return nBlocksConnectTotal > 0 ? totalMicros * 0.001 / static_cast<double>(nBlocksConnectTotal) : 0.0;
}

} // namespace

void SetConnectedBlockPoolHook(ConnectedBlockPoolHook hook) { g_connectedBlockPoolHook = std::move(hook); }

bool ConnectTip(CChainState& chainstate, CValidationState& state, const CChainParams& params,
                CBlockIndex* pindexNew, const std::shared_ptr<const CBlock>& pblock, ConnectTrace& trace,
                DisconnectedTxPool& disconnectPool)
{
    assert(pindexNew->pprev == chainActive.Tip());
    const int64_t t1 = CurrentTimeMicros();
    std::shared_ptr<const CBlock> blockHandle = pblock;
    // An empty handle means the block has to come from disk. A failed read is a system error, not
    // a verdict on the block, so the block is not marked failed.
    if (!blockHandle) {
        auto read = std::make_shared<CBlock>();
        if (!ReadBlockFromDisk(*read, pindexNew, params.GetConsensus())) {
            AbortOnFatalError("Failed to read block");
            return state.Error("Failed to read block");
        }
        blockHandle = std::move(read);
    }
    const CBlock& block = *blockHandle;

    const int64_t t2 = CurrentTimeMicros();
    g_timeReadFromDisk += t2 - t1;
    LogCategoryMessage(LogCategory::Bench, "  - Load block from disk: %.2fms [%.2fs]\n", (t2 - t1) * 0.001,
                       g_timeReadFromDisk * 0.000001);

    // Key-value events wait until the block is in the tip cache, so no
    // listener hears of a block that failed.
    CBufferingYeltNotifier events(MainSignalsYeltNotifier());
    int64_t t3 = 0;
    {
        // ConnectBlock writes into this view. When it fails, the view is dropped without a flush,
        // so pcoinsTip keeps the state of the parent block.
        CCoinsViewCache scratch(pcoinsTip.get());
        const bool connected = ConnectBlock(chainstate, block, state, pindexNew, scratch, params, events);
        // Sent for accepted and refused blocks alike, hence before the branch on the result.
        AccessMainSignals().BlockChecked(block, state);
        if (!connected) {
            events.Discard();
            // Only a broken rule marks the block. After a system error it stays unmarked and can
            // be tried again.
            if (state.IsInvalid()) InvalidBlockFound(chainstate, pindexNew, state);
            return ReportError("ConnectTip(): ConnectBlock %s failed", pindexNew->GetBlockHash().HexText());
        }
        t3 = CurrentTimeMicros();
        g_timeConnectTotal += t3 - t2;
        LogCategoryMessage(LogCategory::Bench, "  - Connect total: %.2fms [%.2fs (%.2fms/blk)]\n", (t3 - t2) * 0.001,
                           g_timeConnectTotal * 0.000001, PerBlockMillis(g_timeConnectTotal));
        const bool flushed = scratch.FlushToBase();
        assert(flushed);
    }
    events.Emit();

    const int64_t t4 = CurrentTimeMicros();
    g_timeFlush += t4 - t3;
    LogCategoryMessage(LogCategory::Bench, "  - Flush: %.2fms [%.2fs (%.2fms/blk)]\n", (t4 - t3) * 0.001,
                       g_timeFlush * 0.000001, PerBlockMillis(g_timeFlush));

    if (!FlushChainState(params, state, FLUSH_IF_NEEDED)) return false;
    const int64_t t5 = CurrentTimeMicros();
    g_timeChainState += t5 - t4;
    LogCategoryMessage(LogCategory::Bench, "  - Writing chainstate: %.2fms [%.2fs (%.2fms/blk)]\n",
                       (t5 - t4) * 0.001, g_timeChainState * 0.000001, PerBlockMillis(g_timeChainState));

    // Runs before the tip moves. Conflicts dropped from the pool go into the same trace that
    // records the block below.
    if (g_connectedBlockPoolHook) g_connectedBlockPoolHook(block.vtx, pindexNew->nHeight, trace);
    // Transactions set aside by an earlier disconnect and confirmed again by this block need not
    // return to the pool.
    disconnectPool.RemoveForBlock(block.vtx);

    chainActive.AssignTip(pindexNew);
    UpdateTip(pindexNew, params);

    const int64_t t6 = CurrentTimeMicros();
    g_timePostConnect += t6 - t5;
    g_timeWholeConnect += t6 - t1;
    LogCategoryMessage(LogCategory::Bench, "  - Connect postprocess: %.2fms [%.2fs (%.2fms/blk)]\n",
                       (t6 - t5) * 0.001, g_timePostConnect * 0.000001, PerBlockMillis(g_timePostConnect));
    LogCategoryMessage(LogCategory::Bench, "- Connect block: %.2fms [%.2fs (%.2fms/blk)]\n", (t6 - t1) * 0.001,
                       g_timeWholeConnect * 0.000001, PerBlockMillis(g_timeWholeConnect));

    // Comes last because block refers into the handle given away here. The trace keeps the block
    // alive until its BlockConnected signal is sent.
    trace.BlockConnected(pindexNew, std::move(blockHandle));
    return true;
}

namespace {

/** The fork-warning pair after an invalid block was found with forkTip as the new fork's tip. */
void RecordLargeFork(CBlockIndex* forkTip)
{
    CBlockIndex* base = forkTip;
    CBlockIndex* walk = chainActive.Tip();
    // Walks both branches down to their common block. With the active tip at 110, the fork tip at
    // 105 and the split at 100, walk first drops to 105, then both go down in turn until they meet
    // at 100.
    while (base != nullptr && base != walk) {
        while (walk != nullptr && walk->nHeight > base->nHeight) walk = walk->pprev;
        if (base == walk) break;
        base = base->pprev;
    }
    // A fork is recorded only if it is higher than the recorded one, holds more than seven blocks'
    // worth of work at the base's difficulty, and ends fewer than 72 blocks below the active tip.
    // Eight blocks of the base's difficulty pass, seven do not; with the active tip at 110, a fork
    // tip at 39 passes and one at 38 does not.
    if (base != nullptr && (pindexBestForkTip == nullptr || forkTip->nHeight > pindexBestForkTip->nHeight) &&
        forkTip->nChainWork - base->nChainWork > ComputeBlockWork(*base) * 7 &&
        chainActive.Height() - forkTip->nHeight < 72) {
        pindexBestForkTip = forkTip;
        pindexBestForkBase = base;
    }
}

} // namespace

bool StepTowardsBestChain(CChainState& chainstate, CValidationState& state, const CChainParams& params,
                          CBlockIndex* target, const std::shared_ptr<const CBlock>& pblock, bool& invalidFound,
                          ConnectTrace& trace)
{
    const CBlockIndex* oldTip = chainActive.Tip();
    const CBlockIndex* fork = chainActive.FindForkPoint(target);

    DisconnectedTxPool disconnectPool;
    bool disconnected = false;
    // Without a common block fork is null, and the loop runs until no tip is left.
    while (chainActive.Tip() != nullptr && chainActive.Tip() != fork) {
        if (!DisconnectTip(chainstate, state, params, &disconnectPool)) {
            // Blocks may already have been disconnected, so the pool is settled before a system
            // error leaves the step. Both error exits pass false; true is kept for a finished
            // step.
            RefillPoolAfterReorg(disconnectPool, false);
            return false;
        }
        disconnected = true;
    }

    CBlockIndex* lowestOfBatch = nullptr;
    // Without a fork, -1 makes the first batch start at genesis. For a target at height 70 the
    // batches then cover 0 to 31, 32 to 63 and 64 to 70.
    int height = fork ? fork->nHeight : -1;
    bool stop = false;
    std::vector<CBlockIndex*> batch;
    while (!stop && height != target->nHeight) {
        const int targetHeight = std::min(height + CONNECT_BATCH, target->nHeight);
        batch.clear();
        batch.reserve(static_cast<size_t>(targetHeight - height));
        // Parents are reachable only downwards, so the batch is filled from the top and connected
        // in reverse below.
        for (CBlockIndex* walk = target->FindAncestor(targetHeight); walk != nullptr && walk->nHeight != height;
             walk = walk->pprev) {
            batch.push_back(walk);
        }
        height = targetHeight;
        lowestOfBatch = batch.empty() ? nullptr : batch.back();

        for (auto it = batch.rbegin(); it != batch.rend(); ++it) {
            CBlockIndex* entry = *it;
            // The caller's block can only be the target itself; blocks below it pass an empty
            // handle and are read from disk.
            const std::shared_ptr<const CBlock> given = entry == target ? pblock : std::shared_ptr<const CBlock>();
            if (!ConnectTip(chainstate, state, params, entry, given, trace, disconnectPool)) {
                if (state.IsInvalid()) {
                    // If the block's data may have been damaged on the way, the failure says
                    // nothing certain about the chain, so no invalid chain is reported.
                    if (!state.CorruptionPossible()) InvalidChainFound(lowestOfBatch);
                    // The caller's state must carry system errors only; the invalid block is
                    // reported through invalidFound instead.
                    state = CValidationState();
                    invalidFound = true;
                    stop = true;
                    break;
                }
                RefillPoolAfterReorg(disconnectPool, false);
                return false;
            }
            PruneBlockIndexCandidates(chainstate);
            // Stopping at the first gain in work lets the caller release cs_main. With equal work
            // per block, an old tip at 110, a fork at 100 and a target at 130, this step connects
            // 101 to 111 and later passes do the rest.
            if (oldTip == nullptr || chainActive.Tip()->nChainWork > oldTip->nChainWork) {
                stop = true;
                break;
            }
        }
    }

    if (disconnected) {
        RefillPoolAfterReorg(disconnectPool, true);
    } else {
        disconnectPool.Clear();
    }
    // Sampled and off unless "-checkmempool" asks for it.
    if (const ChainPoolHooks& hooks = GetChainPoolHooks(); hooks.checkConsistency) hooks.checkConsistency();

    if (!invalidFound) {
        CheckForkWarningConditions();
    } else {
        if (lowestOfBatch != nullptr) RecordLargeFork(lowestOfBatch);
        CheckForkWarningConditions();
    }
    return true;
}

bool ActivateBestChain(CChainState& chainstate, CValidationState& state, const CChainParams& params,
                       std::shared_ptr<const CBlock> pblock)
{
    std::lock_guard<std::mutex> activation(g_chainActivationMutex);
    const int64_t stopAtHeight = g_argStore.GetInt64Arg("-stopatheight", 0);
    CBlockIndex* target = nullptr;
    CBlockIndex* newTip = nullptr;

    while (true) {
        boost::this_thread::interruption_point();
        // Listeners take cs_main, so the queue is drained without it.
        if (AccessMainSignals().PendingCallbackCount() > MAX_PENDING_CALLBACKS) SyncWithValidationInterfaceQueue();

        {
            std::lock_guard<std::recursive_mutex> lock(cs_main);
            CBlockIndex* startTip = chainActive.Tip();
            bool connectedAny = false;
            // Orders two tips for the loop condition below. If an invalid block ends a
            // reorganisation halfway, the tip may rank below startTip, so the loop goes on under
            // the same cs_main hold until the tip is no worse than at the start.
            const CBlockIndexWorkComparator less;
            do {
                ConnectTrace trace;
                if (target == nullptr) {
                    target = FindMostWorkChain(chainstate);
                    if (target == nullptr) break;
                }
                if (chainActive.Tip() != nullptr && chainActive.Tip() == target) break;

                // The block from outside is used only if it is the target; otherwise the step
                // reads from disk.
                const std::shared_ptr<const CBlock> given =
                    (pblock && pblock->GetHash() == target->GetBlockHash()) ? pblock : std::shared_ptr<const CBlock>();
                bool invalidFound = false;
                if (!StepTowardsBestChain(chainstate, state, params, target, given, invalidFound, trace)) return false;
                connectedAny = true;
                // Forces a new choice of target, now that the failed branch has been dealt with.
                if (invalidFound) target = nullptr;
                newTip = chainActive.Tip();

                for (const PerBlockConnectTrace& done : trace.GetBlocksConnected()) {
                    assert(done.pblock && done.pindex);
                    AccessMainSignals().BlockConnected(done.pblock, done.pindex, done.conflictedTxs);
                }
            } while (chainActive.Tip() == nullptr || (startTip != nullptr && less(chainActive.Tip(), startTip)));

            // Nothing was connected or disconnected, so the index check and the periodic flush are
            // skipped too.
            if (!connectedAny) return true;

            const CBlockIndex* forkPoint = chainActive.FindForkPoint(startTip);
            const bool initialDownload = InInitialBlockDownload();
            // Equality means the new tip already lay on the old chain, so there is no new tip to
            // announce.
            if (forkPoint != newTip) {
                AccessMainSignals().UpdatedBlockTip(newTip, forkPoint, initialDownload);
                g_uiSignals.BlockTipChanged(initialDownload, newTip);
            }
        }

        if (stopAtHeight != 0 && newTip != nullptr && newTip->nHeight >= stopAtHeight) RequestShutdown();
        // A step may stop short of the target once it has gained work, so the loop repeats until
        // they are equal. After an invalid block target is null, which differs from the tip and
        // leads to another pass.
        if (newTip == target || IsShutdownRequested()) break;
    }

    chainstate.CheckBlockIndex(params.GetConsensus());
    return FlushChainState(params, state, FLUSH_PERIODIC);
}

bool ActivateBestChain(CValidationState& state, const CChainParams& params, std::shared_ptr<const CBlock> pblock)
{
    return ActivateBestChain(g_chainstate, state, params, std::move(pblock));
}

bool MarkBlockPrecious(CChainState& chainstate, CValidationState& state, const CChainParams& params,
                       CBlockIndex* pindex)
{
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        CBlockIndex* tip = chainActive.Tip();
        if (tip == nullptr || pindex->nChainWork < tip->nChainWork) return true;
        // Ids from a lower tip no longer compete. Three calls at the same tip work hand out -1, -2
        // and -3; once the tip has gained work, the next call starts at -1 again.
        if (tip->nChainWork > g_preciousTipWork) g_preciousSequenceCounter = -1;
        g_preciousTipWork = tip->nChainWork;

        // The sequence id takes part in the order of this set, so the entry has to leave before
        // its id changes; changing it in place would break the set's ordering.
        chainstate.setBlockIndexCandidates.erase(pindex);
        pindex->nSequenceId = g_preciousSequenceCounter;
        // Stops at the lowest value, as going below it would be signed overflow. Calls after that
        // share the same id.
        if (g_preciousSequenceCounter > std::numeric_limits<int32_t>::min()) --g_preciousSequenceCounter;
        // A failed block, or one whose chain of transactions is incomplete, gets its id but does
        // not become a candidate.
        if ((pindex->nStatus & BLOCK_FAILED_MASK) == 0 && pindex->IsValidUpTo(BLOCK_VALID_TRANSACTIONS) &&
            pindex->nChainTx != 0) {
            chainstate.setBlockIndexCandidates.insert(pindex);
            PruneBlockIndexCandidates(chainstate);
        }
    }
    return ActivateBestChain(chainstate, state, params);
}

bool MarkBlockPrecious(CValidationState& state, const CChainParams& params, CBlockIndex* pindex)
{
    return MarkBlockPrecious(g_chainstate, state, params, pindex);
}

void ResetPreciousState()
{
    g_preciousSequenceCounter = -1;
    g_preciousTipWork = arith_uint256();
}

bool ProcessNewBlock(const CChainParams& params, const std::shared_ptr<const CBlock>& pblock, bool forceProcessing,
                     bool* newBlock)
{
    // Cleared first, so a block refused before AcceptBlock reads as not new.
    if (newBlock != nullptr) *newBlock = false;
    {
        CValidationState state;
        // The header first, at the cost of one hash at most and never under
        // cs_main: a header already in the index was proved when accepted,
        // and a new one is hashed only after its parent and the free checks
        // passed. Genesis is never proved that way: it is checked in full.
        uint256 powHash;
        const HeaderProof proof = ProveBlockHeader(*pblock, state, params, powHash);
        bool ok = proof != HeaderProof::Refused;
        const bool proved = proof == HeaderProof::Known && pblock->GetHash() != params.GetConsensus().hashGenesisBlock;
        // A hash computed above is handed to both later checks, which spares them computing it
        // again. For a known header there is none to pass, and proved tells CheckBlock so.
        const uint256* given = proof == HeaderProof::Hashed ? &powHash : nullptr;
        // Context-free checks need no lock, so several blocks can be checked at once.
        if (ok) ok = CheckBlock(*pblock, state, params.GetConsensus(), true, true, given, proved);
        // A unique_lock, so that the failure path can release cs_main before it reports.
        std::unique_lock<std::recursive_mutex> lock(cs_main);
        if (ok)
            ok = AcceptBlock(g_chainstate, pblock, state, params, nullptr, forceProcessing, nullptr, newBlock, given);
        if (!ok) {
            AccessMainSignals().BlockChecked(*pblock, state);
            lock.unlock();
            return ReportError("%s: AcceptBlock FAILED (%s)", "ProcessNewBlock", state.GetDebugMessage());
        }
    }
    NotifyHeaderTipChange();

    CValidationState state; // carries system errors only
    if (!ActivateBestChain(state, params, pblock)) {
        return ReportError("%s: ActivateBestChain failed", "ProcessNewBlock");
    }
    return true;
}
