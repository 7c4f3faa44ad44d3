// The node's one memory pool and the fee estimator it feeds. Both exist
// from program load to exit; start-up installs the pool's chain hooks and
// reads the estimates, shutdown writes both files back.
//
// Thread-safety: the pool's poolLock and the estimator's own lock guard them.
#ifndef YELT_VALIDATION_NODE_POOL_H
#define YELT_VALIDATION_NODE_POOL_H

#include <policy/fees.h>
#include <policy/txmempool.h>

/** The node's fee estimator; built before the pool, which keeps a pointer to it. */
extern CBlockPolicyEstimator g_feeEstimator;
/** The node's memory pool, bound to g_feeEstimator. */
extern CMemPool mempool;

#endif // YELT_VALIDATION_NODE_POOL_H
