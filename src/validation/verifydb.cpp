/*
 * Rereads blocks from the tip downward with tests that deepen by level, then, at level 4, climbs
 * back up. Both passes share one scratch coins view: the descent disconnects blocks from it,
 * stateTip marks the block the view stands at, and the ascent connects from there to the tip
 * again. Read, check and connect failures return at once, while a disconnect mismatch is
 * remembered and reported after the descent. The ascent therefore starts only from a view that
 * disconnected without mismatch.
 */
#include <validation/verifydb.h>

#include <consensus/chain.h>
#include <consensus/validation.h>
#include <storage/blockstore.h>
#include <storage/undo.h>
#include <util/logging.h>
#include <util/ui_interface.h>
#include <validation/blockcheck.h>
#include <validation/chainstate.h>
#include <validation/connect.h>
#include <validation/disconnect.h>
#include <validation/flush.h>
#include <validation/shutdown.h>
#include <validation/tip.h>
#include <validation/yelt_notifier.h>

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <cassert>
#include <mutex>

namespace {

// Drops the fraction and keeps the result within 1..99: 0 becomes 1, 33.9 becomes 33, 100 becomes
// 99.
int ClampPercent(double percent) { return std::max(1, std::min(99, static_cast<int>(percent))); }

} // namespace

bool VerifyDB(CChainVerifier& /*verifier*/, const CChainParams& params, CCoinsView* coinsview, int checkLevel,
              int checkDepth)
{
    // Held to the end, so chainActive cannot change between the two passes. The mutex is
    // recursive, so callees on this thread may lock it again.
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    // No chain, or only the genesis block: nothing to verify. Past this line the height is at
    // least 1, which keeps checkDepth, a divisor below, above zero.
    if (chainActive.Tip() == nullptr || chainActive.Tip()->pprev == nullptr) return true;

    const int height = chainActive.Height();
    // At height 100, a request of 0 or 500 becomes 100, while 6 stays 6.
    if (checkDepth <= 0 || checkDepth > height) checkDepth = height;
    checkLevel = std::max(0, std::min(4, checkLevel));
    LogMessage("Verifying last %i blocks at level %i\n", checkDepth, checkLevel);

    // This layer takes the changes of both passes and is never flushed here, so they vanish when
    // the function returns.
    CCoinsViewCache coins(coinsview);
    CBlockIndex* stateTip = chainActive.Tip();
    CBlockIndex* failure = nullptr;
    int goodTransactions = 0;
    int reportedTenths = 0;
    const std::string title = TranslateString("Verifying blocks...");
    LogMessage("[0%%]...");

    for (CBlockIndex* pindex = chainActive.Tip(); pindex != nullptr && pindex->pprev != nullptr;
         pindex = pindex->pprev) {
        // Throws if this thread was asked to stop; the lock and the scratch view are released as
        // the stack unwinds.
        boost::this_thread::interruption_point();
        // With level 4 the descent fills only the first half of the bar. Three blocks below the
        // tip at depth 6 gives 50 percent at level 3, but 25 at level 4.
        const int percent = ClampPercent(static_cast<double>(height - pindex->nHeight) / checkDepth *
                                         (checkLevel >= 4 ? 50 : 100));
        // Logs once per ten percent at most: after 27 is logged, nothing more appears until 30 or
        // above. The progress signal is sent for each block regardless.
        if (reportedTenths < percent / 10) {
            LogMessage("[%d%%]...", percent);
            reportedTenths = percent / 10;
        }
        g_uiSignals.ProgressChanged(title, percent, false);
        if (pindex->nHeight < height - checkDepth) break;
        // Pruned block data is expected to be absent, so this ends the descent without an error
        // and the results so far still count.
        if (fPruneMode && !(pindex->nStatus & BLOCK_HAVE_DATA)) {
            LogMessage("VerifyDB(): block verification stopping at height %d (pruning, no data)\n", pindex->nHeight);
            break;
        }

        CBlock block;
        if (!ReadBlockFromDisk(block, pindex, params.GetConsensus())) {
            return ReportError("VerifyDB(): *** ReadBlockFromDisk failed at %d, hash=%s", pindex->nHeight,
                               pindex->GetBlockHash().HexText());
        }
        CValidationState state;
        if (checkLevel >= 1 && !CheckBlock(block, state, params.GetConsensus())) {
            return ReportError("%s: *** found bad block at %d, hash=%s (%s)\n", "VerifyDB", pindex->nHeight,
                               pindex->GetBlockHash().HexText(), FormatValidationStateText(state));
        }
        // A block without recorded undo data is passed over here, not treated as a failure.
        if (checkLevel >= 2 && (pindex->nStatus & BLOCK_HAVE_UNDO_DATA) && pindex->nFile != -1) {
            CBlockUndo undo;
            if (!UndoReadFromDisk(undo, pindex)) {
                return ReportError("VerifyDB(): *** found bad undo data at %d, hash=%s\n", pindex->nHeight,
                                   pindex->GetBlockHash().HexText());
            }
        }
        // Blocks can only be disconnected in an unbroken run from the tip. Once one is passed over
        // because the two caches exceed the budget, stateTip stays on it, no lower block can
        // match, and the rest of the descent makes only the checks of levels 0 to 2.
        if (checkLevel >= 3 && pindex == stateTip &&
            static_cast<int64_t>(coins.CacheMemoryBytes() + pcoinsTip->CacheMemoryBytes()) <= nCoinCacheBudget) {
            assert(coins.GetBestBlock() == pindex->GetBlockHash());
            const DisconnectOutcome res = DisconnectBlock(g_chainstate, block, pindex, coins);
            if (res == DISCONNECT_ERROR) {
                return ReportError("VerifyDB(): *** irrecoverable inconsistency in block data at %d, hash=%s",
                                   pindex->nHeight, pindex->GetBlockHash().HexText());
            }
            stateTip = pindex->pprev;
            if (res == DISCONNECT_MISMATCH) {
                // The walk continues after a mismatch, so failure ends as the lowest mismatching
                // block and the count covers only transactions disconnected below it.
                goodTransactions = 0;
                failure = pindex;
            } else {
                goodTransactions += static_cast<int>(block.vtx.size());
            }
        }
        if (IsShutdownRequested()) return true;
    }
    if (failure != nullptr) {
        // With the tip at 100 and failure at 97, the message names the last 4 blocks.
        return ReportError("VerifyDB(): *** coin database inconsistencies found (last %i blocks, %i good transactions "
                           "before that)\n",
                           height - failure->nHeight + 1, goodTransactions);
    }

    if (checkLevel >= 4) {
        // Verification only: the reconnected blocks raise no key-value events.
        CNullYeltNotifier silent;
        // Starts at the block the scratch view stands at. If nothing was disconnected this is the
        // tip already and the loop does not run.
        CBlockIndex* pindex = stateTip;
        while (pindex != chainActive.Tip()) {
            boost::this_thread::interruption_point();
            // Covers the second half of the bar: at depth 6, starting 6 blocks below the tip gives
            // 50, and the value rises from there.
            g_uiSignals.ProgressChanged(
                title, ClampPercent(100 - static_cast<double>(height - pindex->nHeight) / checkDepth * 50), false);
            // Block entries link downward through pprev, so the next block up is looked up by
            // height in the active chain.
            pindex = chainActive.AtHeight(pindex->nHeight + 1);
            CBlock block;
            if (!ReadBlockFromDisk(block, pindex, params.GetConsensus())) {
                return ReportError("VerifyDB(): *** ReadBlockFromDisk failed at %d, hash=%s", pindex->nHeight,
                                   pindex->GetBlockHash().HexText());
            }
            CValidationState state;
            if (!ConnectBlock(g_chainstate, block, state, pindex, coins, params, silent)) {
                return ReportError("VerifyDB(): *** found unconnectable block at %d, hash=%s", pindex->nHeight,
                                   pindex->GetBlockHash().HexText());
            }
        }
    }

    LogMessage("[DONE].\n");
    // Counts the blocks disconnected, not those read, so levels below 3 report 0 blocks and 0
    // transactions.
    LogMessage("No coin database inconsistencies in last %i blocks (%i transactions)\n", height - stateTip->nHeight,
               goodTransactions);
    return true;
}
