// What the chain-state code asks of the memory pool when the tip moves:
// counting tip changes for block templates, dropping transactions of
// disconnected blocks, offering them back, and the upkeep after a
// reorganisation. The pool is built apart from the chain state; start-up
// installs these hooks over it. Without a pool every hook is empty and the
// chain state works alone.
//
// Thread-safety: installed before blocks are connected; called under
// cs_main (the pool takes its own lock inside).
#ifndef YELT_VALIDATION_CHAINPOOL_H
#define YELT_VALIDATION_CHAINPOOL_H

#include <primitives/transaction.h>
#include <util/uint256.h>

#include <functional>
#include <vector>

struct ChainPoolHooks {
    /** Raises the pool's transactions-updated counter by n. */
    std::function<void(unsigned int n)> bumpUpdateCounter;
    /** The pool's transaction with that id, or none. */
    std::function<CTransactionHandle(const uint256& txid)> findTx;
    /** Removes the transaction and its pool descendants, reason: reorganisation. */
    std::function<void(const CTransaction& tx)> removeWithDescendantsForReorg;
    /** Pool admission of a transaction of a disconnected block: limits bypassed, no absurd-fee limit. */
    std::function<bool(const CTransactionHandle& tx)> acceptAfterReorg;
    /** Links re-added transactions with their in-pool children. */
    std::function<void(const std::vector<uint256>& txids)> relinkReaddedTxs;
    /** Removes what is no longer final or spends an immature coinbase at nextHeight. */
    std::function<void(int nextHeight, int lockTimeFlags)> removeInvalidAfterReorg;
    /** Expiry and the size limit ("-mempoolexpiry", "-maxmempool"). */
    std::function<void()> enforceLimits;
    /** The pool's sampled consistency check against the tip's coins ("-checkmempool"). */
    std::function<void()> checkConsistency;
};

/** Installs the pool's hooks (empty members stay no-ops). */
void SetChainPoolHooks(ChainPoolHooks hooks);
/** The installed hooks. */
const ChainPoolHooks& GetChainPoolHooks();

#endif // YELT_VALIDATION_CHAINPOOL_H
