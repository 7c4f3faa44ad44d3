/*
 * Applies the age limit before the byte limit, so that expired entries make room before any are
 * evicted by fee rate, then drops the coins released by trimming from the cache.
 */
#include <policy/pool_limits.h>

#include <coins/coins.h>
#include <policy/txmempool.h>
#include <util/logging.h>
#include <util/utiltime.h>

#include <vector>

void EnforcePoolLimits(CMemPool& pool, CCoinsViewCache& coinsCache, uint64_t sizeLimit, int64_t ageSeconds)
{
    const int expired = pool.ExpireOlderThan(CurrentTimeSeconds() - ageSeconds);
    if (expired != 0) {
        LogCategoryMessage(LogCategory::Mempool, "Expired %i transactions from the memory pool\n", expired);
    }
    std::vector<COutPoint> released;
    pool.TrimToSizeLimit(sizeLimit, &released);
    for (const COutPoint& outpoint : released) coinsCache.DropCleanEntry(outpoint);
}
