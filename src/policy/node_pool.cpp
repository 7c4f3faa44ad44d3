#include <policy/node_pool.h>

#include <policy/fees.h>
#include <policy/txmempool.h>

// Both live in this one unit so the estimator is constructed before the pool
// that keeps a pointer to it (and destroyed after it).
CBlockPolicyEstimator g_feeEstimator;
CMemPool mempool(&g_feeEstimator);
