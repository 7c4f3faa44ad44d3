// The node's one memory pool and the fee estimator it reports to. Built at
// process start (the estimator first, so the pool can point at it); start-up
// configures them and the command tables, the peer logic and block assembly
// read them.
#ifndef YELT_POLICY_NODE_POOL_H
#define YELT_POLICY_NODE_POOL_H

class CBlockPolicyEstimator;
class CMemPool;

/** The fee estimator that follows the node's pool. */
extern CBlockPolicyEstimator g_feeEstimator;
/** The node's memory pool, bound to g_feeEstimator. */
extern CMemPool mempool;

#endif // YELT_POLICY_NODE_POOL_H
