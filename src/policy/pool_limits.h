// Keeping the pool within its age and byte limits after it grew.
//
// Thread-safety: the caller holds cs_main (the coins cache is the chain
// state's); the pool takes its own lock.
#ifndef YELT_POLICY_POOL_LIMITS_H
#define YELT_POLICY_POOL_LIMITS_H

#include <cstdint>

class CCoinsViewCache;
class CMemPool;

/** "-maxmempool" default, in megabytes. */
static constexpr unsigned int DEFAULT_MAX_MEMPOOL_MB = 300;
/** "-mempoolexpiry" default, in hours. */
static constexpr unsigned int DEFAULT_MEMPOOL_EXPIRY_HOURS = 336;

/**
 * Expires entries older than now - ageSeconds (with their descendants),
 * logging "Expired %i transactions from the memory pool" under "mempool"
 * when any; then trims the pool to sizeLimit bytes and drops from
 * coinsCache the unmodified coins that no pool transaction spends any more.
 */
void EnforcePoolLimits(CMemPool& pool, CCoinsViewCache& coinsCache, uint64_t sizeLimit, int64_t ageSeconds);

#endif // YELT_POLICY_POOL_LIMITS_H
