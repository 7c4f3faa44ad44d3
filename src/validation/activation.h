// Moving the active chain to the most-work valid block: connecting one
// block at the tip, the activation step that disconnects to the fork and
// connects towards the target, the activation loop with its notifications
// and "-stopatheight", preferring a block among equal-work tips, and the
// entry of a complete block from outside.
//
// Thread-safety: ActivateBestChain, MarkBlockPrecious and ProcessNewBlock
// are called without cs_main; activations are serialised by
// g_chainActivationMutex (taken before cs_main), and cs_main is released
// between steps. ConnectTip and StepTowardsBestChain run under cs_main.
#ifndef YELT_VALIDATION_ACTIVATION_H
#define YELT_VALIDATION_ACTIVATION_H

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <primitives/block.h>
#include <primitives/transaction.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CChainState;
class ConnectTrace;
class DisconnectedTxPool;

/** Held for one whole activation; activations never interleave. */
extern std::mutex g_chainActivationMutex;

/**
 * What the pool does when a block connected: drop the block's transactions
 * and their conflicts at that height, handing each conflict to
 * trace.NotifyEntryRemoved. Installed by the pool; empty without one.
 */
using ConnectedBlockPoolHook =
    std::function<void(const std::vector<CTransactionHandle>& vtx, int height, ConnectTrace& trace)>;
void SetConnectedBlockPoolHook(ConnectedBlockPoolHook hook);

/**
 * Connects pindexNew (whose parent is REQUIRED to be the tip) with pblock,
 * or the block read from disk when pblock is empty: on a scratch view over
 * the tip cache, then into the cache, then the flush policy; key-value
 * events are emitted once the block is in the cache. Records the block in
 * trace. An invalid block is marked failed. Caller holds cs_main.
 */
[[nodiscard]] bool ConnectTip(CChainState& chainstate, CValidationState& state, const CChainParams& params,
                              CBlockIndex* pindexNew, const std::shared_ptr<const CBlock>& pblock,
                              ConnectTrace& trace, DisconnectedTxPool& disconnectPool);

/**
 * One activation step: disconnects down to the fork with target, then
 * connects towards target (32 ancestors collected at a time) until the tip
 * has more work than before. An invalid block sets invalidFound and ends
 * the step with true. False only for a system error. Caller holds cs_main.
 */
[[nodiscard]] bool StepTowardsBestChain(CChainState& chainstate, CValidationState& state,
                                        const CChainParams& params, CBlockIndex* target,
                                        const std::shared_ptr<const CBlock>& pblock, bool& invalidFound,
                                        ConnectTrace& trace);

/**
 * Makes the active chain follow the best valid candidate, one step per
 * cs_main hold, each pass announcing its connected blocks and the new tip.
 * False only for a system error or a failed periodic flush. Without cs_main.
 */
[[nodiscard]] bool ActivateBestChain(CChainState& chainstate, CValidationState& state, const CChainParams& params,
                                     std::shared_ptr<const CBlock> pblock = {});
/** The same on the process's chain state. */
[[nodiscard]] bool ActivateBestChain(CValidationState& state, const CChainParams& params,
                                     std::shared_ptr<const CBlock> pblock = {});

/**
 * Prefers pindex over other tips of the same work (the latest call wins),
 * then activates. A block with less work than the tip changes nothing.
 */
[[nodiscard]] bool MarkBlockPrecious(CChainState& chainstate, CValidationState& state, const CChainParams& params,
                                     CBlockIndex* pindex);
[[nodiscard]] bool MarkBlockPrecious(CValidationState& state, const CChainParams& params, CBlockIndex* pindex);
/** Forgets the precious bookkeeping (unloading, tests). */
void ResetPreciousState();

/**
 * The entry of a complete block from a peer or a mining command: checks it,
 * stores it (even unasked with forceProcessing), then activates. newBlock,
 * when given, tells whether the block was new. False when the block failed
 * its checks or storing, or the activation failed.
 */
[[nodiscard]] bool ProcessNewBlock(const CChainParams& params, const std::shared_ptr<const CBlock>& pblock,
                                   bool forceProcessing, bool* newBlock);

#endif // YELT_VALIDATION_ACTIVATION_H
