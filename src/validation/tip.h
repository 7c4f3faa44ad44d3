// Tip update and the chain state's bookkeeping around the block index: the
// work after every tip change (warnings about rules this node does not
// know, the tip log line, waking block-template long polls), the tip
// candidates (pruning, choosing the most-work usable chain), marking a
// block failed and clearing the marks again, the full consistency check of
// the index ("-checkblockindex"), the record of one activation step, the
// lock-point test of the pool, the transaction lookup and the progress
// display of the chain verifier.
//
// Thread-safety: everything runs under cs_main unless marked otherwise;
// the best-block mutex is taken inside cs_main only.
#ifndef YELT_VALIDATION_TIP_H
#define YELT_VALIDATION_TIP_H

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <primitives/block.h>
#include <primitives/transaction.h>
#include <util/uint256.h>
#include <validation/validationinterface.h>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CChainState;

/** The best block's id for long polls, with its mutex and condition (notified on every tip change). */
extern std::mutex g_bestBlockMutex;
extern std::condition_variable g_bestBlockCv;
extern uint256 g_bestBlock;

/** The warning bits 0..28 that the tip update watches. */
static constexpr int VERSIONBITS_WARNING_BITS = 29;
/** Blocks looked at for unexpected versions, and how many of them raise the warning. */
static constexpr int UNEXPECTED_VERSION_WINDOW = 100;
static constexpr int UNEXPECTED_VERSION_WARN_COUNT = 50;

/**
 * After the active chain moved to pindexNew: bumps the pool's counter,
 * wakes the long polls, raises warnings about unknown rules (not during
 * initial download) and logs the tip line.
 */
void UpdateTip(const CBlockIndex* pindexNew, const CChainParams& params);

/** Sets the general warning; the first call of the process also runs the alert command. */
void RaiseWarningOnce(const std::string& text);
/** Test hook: the next warning runs the alert command again. */
void TEST_ResetWarnedFlag();

/** Forgets the warning states of every version bit (they point into the block index). Caller holds cs_main. */
void ClearVersionBitsWarningCaches();
/** Test hook: the number of remembered warning states over all bits. */
size_t TEST_CountWarningCacheEntries();

/** Marks a block whose connection failed, unless corruption could explain the failure. */
void InvalidBlockFound(CChainState& chainstate, CBlockIndex* pindex, const CValidationState& state);

/** Drops the candidates that sort below the active tip. REQUIRES: some candidate is left. */
void PruneBlockIndexCandidates(CChainState& chainstate);

/**
 * The best candidate whose branch down to the active chain has all data and
 * no failed block; candidates that do not qualify are dropped (failed
 * branches marked, branches missing data moved to mapBlocksUnlinked). Null
 * when none is left.
 */
CBlockIndex* FindMostWorkChain(CChainState& chainstate);

/** Clears the failure marks of pindex, its ancestors and descendants, and makes usable ones candidates again. */
bool ResetFailureFlags(CChainState& chainstate, CBlockIndex* pindex);
/** The same on the process's chain state (reconsideration of a block). */
bool ResetFailureFlags(CBlockIndex* pindex);
/** Invalidation on the process's chain state. Takes cs_main. */
[[nodiscard]] bool InvalidateBlock(CValidationState& state, const CChainParams& params, CBlockIndex* pindex);

/** One connected block of an activation step: entry (null while open), block, conflicts removed from the pool. */
struct PerBlockConnectTrace {
    CBlockIndex* pindex = nullptr;
    std::shared_ptr<const CBlock> pblock;
    std::shared_ptr<std::vector<CTransactionHandle>> conflictedTxs =
        std::make_shared<std::vector<CTransactionHandle>>();
};

/**
 * The blocks one activation step connected, with the transactions the pool
 * removed as conflicts while each was connected. The pool's removal signal
 * is forwarded to NotifyEntryRemoved while it exists.
 */
class ConnectTrace
{
public:
    ConnectTrace() : blocksConnected(1) {}
    /** Records a connected block in the open element and opens a new one. */
    void BlockConnected(CBlockIndex* pindex, std::shared_ptr<const CBlock> pblock);
    /** Keeps conflicts (reason CONFLICT) for the open element. REQUIRES: the back element is open. */
    void NotifyEntryRemoved(const CTransactionHandle& tx, MemPoolRemovalReason reason);
    /** The closed elements. */
    std::vector<PerBlockConnectTrace>& GetBlocksConnected();

private:
    std::vector<PerBlockConnectTrace> blocksConnected;
};

/** Cached sequence-lock results of a pool entry. */
struct CSequenceLockPoints {
    int32_t height = 0;
    int64_t time = 0;
    /** The highest block holding one of the confirmed inputs, or null. */
    const CBlockIndex* maxInputBlock = nullptr;
};

/** Whether cached lock points still hold: their highest input block is on the active chain. REQUIRES: lp. */
[[nodiscard]] bool LockPointsStillValid(const CSequenceLockPoints* lp);

/**
 * Looks a transaction up: in the pool, then in the transaction index, then
 * (with allowSlow) in the block holding one of its unspent outputs; with
 * pindex only in that block. blockId is set when a block held it. Takes
 * cs_main.
 */
[[nodiscard]] bool GetTransaction(const uint256& txid, CTransactionHandle& txOut, const Consensus::Params& params,
                                  uint256& blockId, bool allowSlow = false, const CBlockIndex* pindex = nullptr);

/** Brackets a chain verification with the progress display. */
class CChainVerifier
{
public:
    CChainVerifier();
    ~CChainVerifier();
    CChainVerifier(const CChainVerifier&) = delete;
    CChainVerifier& operator=(const CChainVerifier&) = delete;
};

#endif // YELT_VALIDATION_TIP_H
