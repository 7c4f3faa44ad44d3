// The node's fee estimator and memory pool. Defined in one unit so that the
// estimator is built before the pool that keeps a pointer to it, and
// destroyed after it.
#include <policy/fees.h>
#include <policy/txmempool.h>

CBlockPolicyEstimator g_feeEstimator;
CMemPool mempool(&g_feeEstimator);
