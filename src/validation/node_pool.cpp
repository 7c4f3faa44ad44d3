#include <validation/node_pool.h>

// One unit, so the estimator is built before the pool that points to it.
CBlockPolicyEstimator g_feeEstimator;
CMemPool mempool(&g_feeEstimator);
