#include <consensus/pow.h>

#include <compat/assertions.h>
#include <consensus/chain.h>
#include <util/arith_uint256.h>

uint32_t GetNextTargetBits(const CBlockIndex* pindexLast, const CBlockHeader* /*header*/,
                           const Consensus::Params& params)
{
    assert(pindexLast != nullptr);
    const int64_t interval = params.DifficultyAdjustmentInterval();
    // The window reaches back one interval, one block less when that would
    // step past genesis; with an interval of 1 the block after genesis
    // measures from genesis itself.
    int64_t blocksBack = interval;
    if (pindexLast->nHeight + 1 == interval) blocksBack = interval - 1;
    const CBlockIndex* pindexFirst = pindexLast->FindAncestor(static_cast<int>(pindexLast->nHeight - blocksBack));
    assert(pindexFirst);

    if (params.fNoRetargeting) return pindexLast->nBits;
    return CalculateNextTargetBits(pindexLast, pindexFirst->GetBlockTime(), params);
}

uint32_t CalculateNextTargetBits(const CBlockIndex* pindexLast, int64_t nFirstBlockTime,
                                 const Consensus::Params& params)
{
    if (params.fNoRetargeting) return pindexLast->nBits;

    const int64_t timespan = params.nTargetTimespan;
    // Only an eighth of the deviation counts; C++ division truncates toward
    // zero as the rule demands, also for negative solve times.
    int64_t actual = timespan + (pindexLast->GetBlockTime() - nFirstBlockTime - timespan) / 8;
    const int64_t lowest = timespan - timespan / 4;
    const int64_t highest = timespan + timespan / 2;
    if (actual < lowest) actual = lowest;
    if (actual > highest) actual = highest;

    const arith_uint256 limit = ArithFromUint256(params.targetLimit);
    arith_uint256 target;
    target.DecodeCompactTarget(pindexLast->nBits);
    target.MulUint32(static_cast<uint32_t>(actual));
    target /= arith_uint256(static_cast<uint64_t>(timespan));
    if (target > limit) target = limit;
    return target.ToCompactBits();
}

bool HashMeetsTarget(const uint256& hash, uint32_t nBits, const Consensus::Params& params)
{
    bool negative = false;
    bool overflow = false;
    arith_uint256 target;
    target.DecodeCompactTarget(nBits, &negative, &overflow);
    if (negative || target == 0 || overflow || target > ArithFromUint256(params.targetLimit)) return false;
    return ArithFromUint256(hash) <= target;
}
