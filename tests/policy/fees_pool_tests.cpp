// The estimator fed by a real pool: entries added, mined in a block, and the
// rest flushed at shutdown.
#include "pool_test_util.h"

#include <policy/fees.h>
#include <policy/txmempool.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using pool_test::Add;
using pool_test::MakeTx;

uint32_t BucketOfRate(const std::vector<double>& buckets, double rate)
{
    uint32_t i = 0;
    while (buckets[i] < rate) ++i;
    return i;
}

TEST(FeeEstimatorPool, LearnsFromPoolEntriesAndBlocks)
{
    CBlockPolicyEstimator est;
    CMemPool pool(&est);
    est.ProcessBlockTxs(1, {}); // the pool helpers add entries at height 1

    uint256 funding;
    funding.begin()[0] = 7;
    CTransactionHandle paid = MakeTx({COutPoint(funding, 0)}, {90000});
    CTransactionHandle cheap = MakeTx({COutPoint(funding, 1)}, {90000});
    CTransactionHandle other = MakeTx({COutPoint(funding, 2)}, {90000});
    Add(pool, paid, 60000);
    Add(pool, cheap, 150);
    Add(pool, other, 5000);
    EXPECT_EQ(est.TrackedCount(), 3u);
    const uint64_t vsize = pool_test::Entry(paid, 60000).GetTxSize();

    // The mined entry is confirmed after one block.
    pool.RemoveForConnectedBlock({paid}, 2);
    EXPECT_EQ(est.BestSeenHeight(), 2u);
    EXPECT_EQ(est.TrackedCount(), 2u);
    const std::vector<double> buckets = est.Buckets();
    const uint32_t paidBucket = BucketOfRate(buckets, double(CFeeRatePerKB(60000, vsize).FeePerK()));
    est.InspectHorizon(FeeEstimateHorizon::Short, [&](const CHorizonStats& s) {
        EXPECT_EQ(s.ConfirmedCount()[paidBucket], 1.0);
        EXPECT_EQ(s.ConfirmedWithin()[0][paidBucket], 1.0);
        EXPECT_DOUBLE_EQ(s.FeeRateSum()[paidBucket], double(CFeeRatePerKB(60000, vsize).FeePerK()));
    });

    for (uint32_t h = 3; h <= 5; ++h) pool.RemoveForConnectedBlock({}, h);
    est.FlushPoolTxs(pool);
    EXPECT_EQ(est.TrackedCount(), 0u);
    EXPECT_EQ(pool.Size(), 2u); // the pool itself is untouched
    const uint32_t cheapBucket = BucketOfRate(buckets, double(CFeeRatePerKB(150, vsize).FeePerK()));
    est.InspectHorizon(FeeEstimateHorizon::Short, [&](const CHorizonStats& s) {
        // Four blocks waited: failures in the first four periods of one block.
        for (uint32_t p = 0; p < 12; ++p) EXPECT_EQ(s.FailedAfter()[p][cheapBucket], p < 4 ? 1.0 : 0.0) << p;
    });
}

} // namespace
