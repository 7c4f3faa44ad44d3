/*
 * Defines the chain-state globals and the shared judgements that read them. InInitialBlockDownload
 * tells whether the node is still catching up, and the fork warnings stay silent until it says no.
 * InvalidChainFound records a bad block and then calls CheckForkWarningConditions, which weighs
 * the recorded forks against the tip and may pass an alert through RunAlertNotify to an external
 * command. The seed lookup hook and the initial-download test take cs_main themselves; the warning
 * functions expect their caller to hold it.
 */
#include <consensus/validation.h>

#include <compat/assertions.h>
#include <consensus/randomx_service.h>
#include <util/args.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/strformat.h>
#include <util/ui_interface.h>
#include <util/utiltime.h>
#include <util/warnings.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <thread>
#include <utility>

std::recursive_mutex cs_main;
CIndexChain chainActive;
CBlockIndex* pindexBestInvalid = nullptr;
CBlockIndex* pindexBestForkTip = nullptr;
CBlockIndex* pindexBestForkBase = nullptr;
std::atomic<bool> fImporting{false};
std::atomic<bool> fReindexing{false};
arith_uint256 nMinimumChainWork;
int64_t nMaxTipAge = DEFAULT_MAX_TIP_AGE;

namespace {

// Only ever goes from false to true (the test hook aside).
std::atomic<bool> latchedOutOfInitialDownload{false};

// Serves the log lines only, where each doubling of the work adds 1.
double Log2Work(const arith_uint256& work) { return std::log(work.AsDouble()) / std::log(2.0); }

// Forks this many blocks behind the tip no longer warn.
constexpr int FORK_WARNING_DEPTH = 72;

} // namespace

std::string FormatValidationStateText(const CValidationState& state)
{
    // The state left by RejectBadHeight reads "bad-height, incorrect block height (code 16)";
    // without a debug message the comma goes too.
    const std::string& debug = state.GetDebugMessage();
    return FormatString("%s%s (code %i)", state.GetRejectReason(), debug.empty() ? "" : ", " + debug,
                        state.GetRejectCode());
}

bool RejectBadHeight(CValidationState& state)
{
    return state.DoS(BAD_HEIGHT_MISBEHAVIOUR, false, REJECT_CODE_INVALID, REJECT_REASON_BAD_HEIGHT, false,
                     "incorrect block height");
}

bool InInitialBlockDownload()
{
    // Read without the lock first: once latched, nothing changes any more.
    if (latchedOutOfInitialDownload.load(std::memory_order_relaxed)) return false;

    std::lock_guard<std::recursive_mutex> lock(cs_main);
    // Another thread may have latched while this one waited for the lock; asking again avoids a
    // second evaluation and a second log line.
    if (latchedOutOfInitialDownload.load(std::memory_order_relaxed)) return false;
    if (fImporting || fReindexing) return true;
    const CBlockIndex* tip = chainActive.Tip();
    // Must come before the two tests below, which read the tip.
    if (tip == nullptr) return true;
    if (tip->nChainWork < nMinimumChainWork) return true;
    if (tip->GetBlockTime() < CurrentTimeSeconds() - nMaxTipAge) return true;
    LogMessage("Leaving InitialBlockDownload (latching to false)\n");
    // The latch keeps a node that has once caught up from falling back, for instance when no block
    // arrives for longer than nMaxTipAge. Relaxed order is enough because the flag publishes no
    // other data.
    latchedOutOfInitialDownload.store(true, std::memory_order_relaxed);
    return false;
}

void TEST_ResetInitialDownloadLatch() { latchedOutOfInitialDownload.store(false); }

double EstimateVerificationProgress(const ChainTxStats& stats, const CBlockIndex* pindex)
{
    if (pindex == nullptr) return 0.0;
    const int64_t now = SystemTimeSeconds();
    double total;
    // The total is extrapolated from whichever is further along, the statistics or the entry. With
    // 1000 transactions in the statistics, taken 2000 seconds ago at a rate of 0.5, the total is
    // 2000, and an entry with 500 yields 0.25.
    if (pindex->nChainTx <= stats.nStatTxCount) {
        total = stats.nStatTxCount + (now - stats.nStatTime) * stats.dStatTxRate;
    } else {
        total = pindex->nChainTx + (now - pindex->GetBlockTime()) * stats.dStatTxRate;
    }
    // A network without statistics (total 0) or a clock behind the
    // statistics would give NaN, infinity or a negative value.
    if (!(total > 0.0)) return 0.0;
    // A block time ahead of the system clock can make total smaller than nChainTx, so the ratio
    // needs the upper bound as well.
    return std::clamp(pindex->nChainTx / total, 0.0, 1.0);
}

void InvalidChainFound(CBlockIndex* pindexNew)
{
    // At equal work the entry found first stays.
    if (pindexBestInvalid == nullptr || pindexNew->nChainWork > pindexBestInvalid->nChainWork) {
        pindexBestInvalid = pindexNew;
    }
    LogMessage("%s: invalid block=%s  height=%d  log2_work=%.8g  date=%s\n", "InvalidChainFound",
               pindexNew->GetBlockHash().HexText(), pindexNew->nHeight, Log2Work(pindexNew->nChainWork),
               FormatDateTime("%Y-%m-%d %H:%M:%S", pindexNew->GetBlockTime()));
    const CBlockIndex* tip = chainActive.Tip();
    assert(tip);
    LogMessage("%s:  current best=%s  height=%d  log2_work=%.8g  date=%s\n", "InvalidChainFound",
               tip->GetBlockHash().HexText(), chainActive.Height(), Log2Work(tip->nChainWork),
               FormatDateTime("%Y-%m-%d %H:%M:%S", tip->GetBlockTime()));
    // Comes last because it reads the pindexBestInvalid updated above.
    CheckForkWarningConditions();
}

void CheckForkWarningConditions()
{
    // Forks are normal while catching up; they are not worth a warning yet.
    if (InInitialBlockDownload()) return;
    const CBlockIndex* tip = chainActive.Tip();
    if (tip == nullptr) return;

    // With the active chain at height 1000, a fork tip at 928 is dropped and one at 929 is kept.
    if (pindexBestForkTip != nullptr && chainActive.Height() - pindexBestForkTip->nHeight >= FORK_WARNING_DEPTH) {
        pindexBestForkTip = nullptr;
    }

    // The margin is six times the work of the tip's own block, so it scales with the current
    // difficulty. A lead of exactly that much does not count yet.
    const bool invalidChainAhead =
        pindexBestInvalid != nullptr &&
        pindexBestInvalid->nChainWork > tip->nChainWork + ComputeBlockWork(*tip) * arith_uint256(6);
    if (pindexBestForkTip != nullptr || invalidChainAhead) {
        // Has to be asked before SetForkWarning(true) below, or a newly seen fork would already
        // look announced.
        if (!HasForkWarning() && pindexBestForkBase != nullptr) {
            RunAlertNotify("'Warning: Large-work fork detected, forking after block " +
                           pindexBestForkBase->GetBlockHash().HexText() + "'");
        }
        if (pindexBestForkTip != nullptr && pindexBestForkBase != nullptr) {
            LogMessage("%s: Warning: Large valid fork found\n  forking the chain at height %d (%s)\n  lasting to "
                       "height %d (%s).\nChain state database corruption likely.\n",
                       "CheckForkWarningConditions", pindexBestForkBase->nHeight,
                       pindexBestForkBase->GetBlockHash().HexText(), pindexBestForkTip->nHeight,
                       pindexBestForkTip->GetBlockHash().HexText());
            SetForkWarning(true);
        } else {
            LogMessage("%s: Warning: Found invalid chain at least ~6 blocks longer than our best chain.\nChain "
                       "state database corruption likely.\n",
                       "CheckForkWarningConditions");
            SetInvalidChainWarning(true);
        }
    } else {
        // Neither condition holds any more, so both warnings are withdrawn, whichever had been
        // set.
        SetForkWarning(false);
        SetInvalidChainWarning(false);
    }
}

std::string FormatAlertCommand(const std::string& command, const std::string& message)
{
    // The filter runs before the quotes are added, since it would strip them as well. The message
    // "don't" becomes 'dont'.
    const std::string safe = "'" + FilterToSafeChars(message) + "'";
    std::string result;
    result.reserve(command.size() + safe.size());
    // Only the command is scanned, never the text already inserted, so a "%s" that came from the
    // message could not be expanded again. A lone "%" at the end is copied as it is, because
    // compare stops at the end of the string.
    for (size_t i = 0; i < command.size();) {
        if (command.compare(i, 2, "%s") == 0) {
            result += safe;
            i += 2;
        } else {
            result += command[i++];
        }
    }
    return result;
}

// The thread's lambda owns the finished command, as a detached thread may outlive this call and
// its locals.
void RunAlertNotify(const std::string& message)
{
    // Sent before the command is looked up, so the UI learns of the warning even when no command
    // is set.
    g_uiSignals.WarningsChanged();
    const std::string command = g_argStore.GetStrArg("-alertnotify", "");
    if (command.empty()) return;
    // The node does not wait for the command; a failure is logged by runCommand.
    std::thread([cmd = FormatAlertCommand(command, message)] { runCommand(cmd); }).detach();
}

// In an ordered set the best candidate is the last element: at equal work, id 9 sorts before id 5.
// An entry's work and sequence id must not change while it sits in such a set, or the set's order
// breaks.
bool CBlockIndexWorkComparator::operator()(const CBlockIndex* a, const CBlockIndex* b) const
{
    if (a->nChainWork > b->nChainWork) return false;
    if (a->nChainWork < b->nChainWork) return true;
    // Earlier arrivals (smaller ids) are preferred, so they sort last.
    if (a->nSequenceId < b->nSequenceId) return false;
    if (a->nSequenceId > b->nSequenceId) return true;
    // Only the same entry compares equal.
    if (a < b) return false;
    if (a > b) return true;
    return false;
}

void InstallRandomXSeedLookupHook(std::function<const CBlockIndex*(const uint256&)> findEntry)
{
    // An empty std::function would throw when called, so it removes the hook instead of being
    // wrapped.
    if (!findEntry) {
        SetSeedBlockLookupHook({});
        return;
    }
    SetSeedBlockLookupHook([findEntry = std::move(findEntry)](uint64_t seedHeight,
                                                               const uint256& parentHash) -> std::optional<RandomXSeedBlock> {
        // Taken when the hook runs, not when it is installed. The mutex is recursive, so a thread
        // already holding it may get here.
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        std::optional<RandomXSeedBlock> seed = FindRandomXSeed(chainActive, findEntry(parentHash), seedHeight);
        // The height the next active block would have: 100 for a tip at 99. It is read under the
        // same lock as the seed, so both describe one state of the chain.
        if (seed) seed->activeHeight = static_cast<uint64_t>(chainActive.Height() + 1);
        return seed;
    });
}
