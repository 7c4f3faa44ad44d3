/*
 * Checks the fee estimator from its smallest part upwards: the counters of one horizon, then an
 * estimator fed with transactions and blocks, then its estimates, its file and the fee filter
 * quantizer. Estimators get their history in one of two ways, by TrackTx followed by
 * ProcessBlockTxs at the next height, or by reading bytes that Encode makes from a hand-filled
 * FeeFile. The serialized bytes also serve as a fingerprint of the state, so a test can show that
 * an operation changed nothing that is stored. Expected numbers are worked out by hand or from
 * StandardBuckets, apart from the estimator's own code.
 */
#include "fee_file_builder.h"

#include <policy/fee_quantizer.h>
#include <policy/fees.h>
#include <policy/policy.h>
#include <primitives/streams.h>
#include <util/logging.h>
#include <util/serialize.h>
#include <util/version.h>

#include <common/test_util.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using fee_test::Encode;
using fee_test::FeeFile;
using fee_test::HorizonBlock;

// Runs f with every log category on and returns what it logged.
std::string CaptureLog(const std::function<void()>& f)
{
    // The log is read back from stdout, so console logging is switched on for the duration of f.
    // The two globals are put back before returning, since later tests share them. Google Test
    // allows one stdout capture at a time, so f must not call CaptureLog itself.
    testing::internal::CaptureStdout();
    const bool console = g_logToConsole;
    const uint32_t mask = g_logCategoryMask;
    g_logToConsole = true;
    g_logCategoryMask = static_cast<uint32_t>(LogCategory::All);
    f();
    g_logToConsole = console;
    g_logCategoryMask = mask;
    return testing::internal::GetCapturedStdout();
}

// The standard bounds, computed here from their definition.
std::vector<double> StandardBuckets()
{
    std::vector<double> b;
    // Multiplies step by step instead of using a power function, because the result is compared
    // with the estimator's bounds for exact equality of doubles. The loop gives 189 bounds, from
    // 1000 up to the last one not above 1e7, and the 1e99 bound makes 190.
    for (double x = 1000; x <= 1e7; x *= 1.05) b.push_back(x);
    b.push_back(1e99);
    return b;
}

// Maps each upper bound to its index, the form in which CHorizonStats takes its bucket lookup.
// With equal bounds the later index would win, so callers pass strictly rising ones.
std::map<double, uint32_t> MapOf(const std::vector<double>& buckets)
{
    std::map<double, uint32_t> m;
    for (uint32_t i = 0; i < buckets.size(); ++i) m[buckets[i]] = i;
    return m;
}

// Puts n in the first four bytes, so different numbers give different ids. The fixed last byte
// keeps the id non-zero even for n = 0.
uint256 Id(uint32_t n)
{
    uint256 id;
    std::memcpy(id.begin(), &n, sizeof(n));
    id.begin()[31] = 0x5a;
    return id;
}

// A transaction of the given fee rate (pennik per kB) at entry height.
FeeTxSample Tx(uint32_t n, CAmount ratePerK, uint32_t height)
{
    FeeTxSample t;
    t.txid = Id(n);
    t.fee = ratePerK;
    // At a size of 1000 the fee and the rate per 1000 are the same number, so the rate can be
    // given directly as the fee.
    t.vsize = 1000;
    t.height = height;
    return t;
}

// Callers compare these bytes to see whether an estimator's stored state changed. Transactions
// still waiting are not part of them, so tests that care about those check TrackedCount as well.
// EXPECT is used because ASSERT cannot return from a function that has a result.
std::vector<unsigned char> WriteBytes(const CBlockPolicyEstimator& e)
{
    CDataStream s(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    EXPECT_TRUE(e.Write(s));
    return s.Bytes();
}

// Hands back Read's own verdict without checking it, because many callers expect a refusal.
bool ReadBytes(CBlockPolicyEstimator& e, const std::vector<unsigned char>& bytes)
{
    CDataStream s(bytes, SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    return e.Read(s);
}

// ---------------------------------------------------------------------------
// Buckets and the per-horizon counters

TEST(FeeBuckets, StandardBoundsAndLookups)
{
    CBlockPolicyEstimator est;
    const std::vector<double> b = est.Buckets();
    ASSERT_EQ(b.size(), 190u);
    EXPECT_EQ(b, StandardBuckets());
    EXPECT_EQ(b[0], 1000);
    EXPECT_EQ(b[1], 1050);
    EXPECT_EQ(b[2], 1102.5);
    EXPECT_LE(b[188], 1e7);
    EXPECT_GT(b[188] * 1.05, 1e7);
    EXPECT_EQ(b[189], 1e99);

    const auto map = MapOf(b);
    CHorizonStats stats(b, map, 12, 0.962, 1);
    // A rate belongs to the first bucket whose bound is not below it: 1050 sits on bound 1 and
    // stays there, while 1050.5 moves on to bucket 2. Everything above b[188], such as 1e7, lands
    // in the 1e99 bucket.
    const std::pair<double, uint32_t> cases[] = {{0, 0},         {999, 0},   {1000, 0},       {1001, 1},
                                                 {1050, 1},      {1050.5, 2}, {20000000, 189}, {1e7, 189},
                                                 {b[188], 188}, {1e99, 189}};
    for (const auto& c : cases) EXPECT_EQ(stats.AddPending(7, c.first), c.second) << c.first;
}

// Rows are cumulative: row p counts what confirmed within p + 1 periods. A confirmation therefore
// fills its own row and all later ones, and its own row is the block count divided by the scale,
// rounded up, minus one.
TEST(HorizonStats, ConfirmationsFillPeriodsFromTheirOwnOnward)
{
    const std::vector<double> b = StandardBuckets();
    const auto map = MapOf(b);
    struct Case {
        uint32_t periods, scale;
        int32_t blocks;
        int firstRow; // -1: no row
    };
    // With scale 2, 3 blocks round up to 2 periods and start at row 1, as 4 blocks do, while 5
    // blocks need a third period and start at row 2. With scale 24, 25 blocks are already in the
    // second period. One block past the horizon, 13 of 12 or 1009 of 1008, fills no row.
    const Case cases[] = {
        {12, 1, 1, 0}, {12, 1, 12, 11}, {12, 1, 13, -1}, {24, 2, 3, 1}, {24, 2, 4, 1}, {24, 2, 5, 2},
        {42, 24, 24, 0}, {42, 24, 25, 1}, {42, 24, 1008, 41}, {42, 24, 1009, -1},
    };
    for (const Case& c : cases) {
        CHorizonStats s(b, map, c.periods, 0.9, c.scale);
        s.RecordConfirmation(c.blocks, 1500);
        for (uint32_t p = 0; p < c.periods; ++p) {
            const bool in = c.firstRow >= 0 && p >= uint32_t(c.firstRow);
            EXPECT_EQ(s.ConfirmedWithin()[p][9], in ? 1.0 : 0.0) << c.blocks << " blocks, row " << p;
        }
        // The total and the fee sum grow even when the confirmation came too late for any row, so
        // slow confirmations still lower the share that met a target. Bucket 9 is right for 1500
        // because it covers roughly 1477 to 1551.
        EXPECT_EQ(s.ConfirmedCount()[9], 1.0);
        EXPECT_EQ(s.FeeRateSum()[9], 1500.0);
    }
    // Nothing for blocks below 1.
    CHorizonStats s(b, map, 12, 0.9, 1);
    s.RecordConfirmation(0, 1500);
    s.RecordConfirmation(-3, 1500);
    EXPECT_EQ(s.ConfirmedCount()[9], 0.0);
}

// Failures round the other way from confirmations: only completed periods count. The number of
// failed rows is the blocks waited divided by the scale, rounded down and capped at the number of
// periods, and it is zero when the transaction left in a block.
TEST(HorizonStats, FailuresCountWholePeriodsWaited)
{
    const std::vector<double> b = StandardBuckets();
    const auto map = MapOf(b);
    struct Case {
        uint32_t periods, scale, blocksAgo;
        bool inBlock;
        uint32_t failedRows; // rows 0 .. failedRows-1 get a failure
    };
    // 5 blocks at scale 2 are two whole periods, so rows 0 and 1 fail; 23 blocks at scale 24 are
    // none and 24 are one. 30 blocks at scale 1 would be 30 periods but the horizon has only 12
    // rows.
    const Case cases[] = {
        {24, 2, 5, false, 2}, {24, 2, 1, false, 0},  {42, 24, 23, false, 0}, {42, 24, 24, false, 1},
        {24, 2, 5, true, 0},  {12, 1, 30, false, 12}, {24, 2, 30, false, 15}, {42, 24, 30, false, 1},
    };
    for (const Case& c : cases) {
        CHorizonStats s(b, map, c.periods, 0.9, c.scale);
        const uint32_t entry = 100;
        const uint32_t bucket = s.AddPending(entry, 5000);
        // Only the 12-block horizon with 30 blocks waited gets here. After that long the entry is
        // counted among the old ones, so it has to be moved there first for RemovePending to find
        // it.
        if (c.blocksAgo >= s.MaxTarget()) s.RetireHeightSlot(entry); // the ring moved past it
        s.RemovePending(entry, entry + c.blocksAgo, bucket, c.inBlock);
        for (uint32_t p = 0; p < c.periods; ++p)
            EXPECT_EQ(s.FailedAfter()[p][bucket], p < c.failedRows ? 1.0 : 0.0)
                << c.blocksAgo << " blocks, scale " << c.scale << ", row " << p;
        // Wherever the entry was counted, in its height slot or among the old ones, the removal
        // must bring that count back to zero and leave the rest alone.
        for (const auto& slot : s.PendingByHeight()) EXPECT_EQ(slot[bucket], 0);
        EXPECT_EQ(s.PendingOld()[bucket], 0);
    }
}

TEST(HorizonStats, BadRemovalsAreLoggedAndChangeNothing)
{
    const std::vector<double> b = StandardBuckets();
    const auto map = MapOf(b);
    CHorizonStats s(b, map, 24, 0.9, 2);
    // Nothing was added, so the slot for height 10 is already zero. The counts are signed, and the
    // loops below check that a removal without a matching entry does not push one to -1.
    std::string log = CaptureLog([&] { s.RemovePending(10, 12, 3, false); });
    EXPECT_NE(log.find("Blockpolicy error, mempool tx removed from blockIndex=10,bucketIndex=3 already"),
              std::string::npos)
        << log;
    // 190 blocks ago lies beyond the 48 blocks this horizon holds, so the removal looks at the old
    // count rather than at a slot, which is why the message differs.
    log = CaptureLog([&] { s.RemovePending(10, 200, 3, true); });
    EXPECT_NE(log.find("Blockpolicy error, mempool tx removed from >25 blocks,bucketIndex=3 already"),
              std::string::npos)
        << log;
    // The best height, 5, is below the entry height, 10. The removal is turned away before it
    // reaches any counter.
    log = CaptureLog([&] { s.RemovePending(10, 5, 3, false); });
    EXPECT_NE(log.find("blocks ago is negative"), std::string::npos) << log;
    for (const auto& slot : s.PendingByHeight())
        for (int32_t v : slot) EXPECT_EQ(v, 0);
    for (int32_t v : s.PendingOld()) EXPECT_EQ(v, 0);
    // Only the first removal counts a failure: it left unconfirmed after one whole
    // period; the second left in a block and the third was refused.
    EXPECT_EQ(s.FailedAfter()[0][3], 1.0);
    EXPECT_EQ(s.FailedAfter()[1][3], 0.0);

    // Before any block, every removal is 0 blocks ago: the entry's slot goes down, no failure.
    CHorizonStats z(b, map, 24, 0.9, 2);
    const uint32_t bucket = z.AddPending(40, 2000);
    // Taken literally, a best height of 0 would put the entry at minus 40 blocks ago and get the
    // removal refused like the one above, leaving the entry counted for good.
    z.RemovePending(40, 0, bucket, false);
    // The slot of a height is the height modulo the horizon's length in blocks, here 24 periods of
    // 2.
    EXPECT_EQ(z.PendingByHeight()[40 % 48][bucket], 0);
    for (const auto& row : z.FailedAfter()) EXPECT_EQ(row[bucket], 0.0);
}

TEST(HorizonStats, RetiredSlotsMoveToOldAndDecayLeavesPending)
{
    const std::vector<double> b = StandardBuckets();
    const auto map = MapOf(b);
    CHorizonStats s(b, map, 12, 0.5, 1);
    s.AddPending(5, 1000);
    s.AddPending(17, 1000); // same slot (12 slots)
    s.RecordConfirmation(1, 1000);
    // 29 modulo 12 is 5, the slot that heights 5 and 17 share. Both entries must move to the old
    // count before the slot serves the new height, otherwise they would be taken for entries of
    // height 29.
    s.RetireHeightSlot(29);
    EXPECT_EQ(s.PendingOld()[0], 2);
    EXPECT_EQ(s.PendingByHeight()[5][0], 0);
    // Two decays by 0.5 leave a quarter: 1 becomes 0.25 and 1000 becomes 250. The pending counts
    // stand for transactions that are still waiting, so they stay whole and do not fade.
    s.DecayAverages();
    s.DecayAverages();
    EXPECT_EQ(s.ConfirmedCount()[0], 0.25);
    EXPECT_EQ(s.FeeRateSum()[0], 250.0);
    EXPECT_EQ(s.ConfirmedWithin()[3][0], 0.25);
    EXPECT_EQ(s.PendingOld()[0], 2);
}

// Small bucket sets make the walk easy to follow: decay 0.5 doubles the
// sufficient count, so factor 1 needs 2 confirmations per judged range.
class WalkTest : public testing::Test
{
protected:
    // The order of these three members matters: map is built from b, and s from both, and members
    // are initialized in the order they are declared. Rates from just above 2000 up to 3000 fall
    // in bucket 2, and so on.
    std::vector<double> b{1000, 2000, 3000, 4000, 1e99};
    std::map<double, uint32_t> map = MapOf(b);
    CHorizonStats s{b, map, 4, 0.5, 1};

    // Records n transactions of one rate that each took the given number of blocks to confirm.
    void Confirm(int n, int32_t blocks, double rate)
    {
        for (int i = 0; i < n; ++i) s.RecordConfirmation(blocks, rate);
    }
};

// The walk starts at the highest bucket and joins lower ones until a range holds enough
// confirmations to be judged. With none at all it reaches the bottom with a single unfinished
// range, 0 to 1e99, and reports that as the failure.
TEST_F(WalkTest, NoDataGivesNoAnswerAndAFailRangeOverAllBuckets)
{
    // Entered at height 10 and looked at from height 12, these two have waited 2 blocks, past the
    // target of 1, so they appear as still pending.
    s.AddPending(10, 2500);
    s.AddPending(10, 2500);
    EstimateDetail d;
    EXPECT_EQ(s.EstimateForTarget(1, 1.0, 0.85, 12, &d), -1);
    EXPECT_EQ(d.pass.rangeStart, -1);
    EXPECT_EQ(d.pass.rangeEnd, -1);
    EXPECT_EQ(d.pass.confirmedTotal, 0);
    EXPECT_EQ(d.fail.rangeStart, 0);
    EXPECT_EQ(d.fail.rangeEnd, 1e99);
    EXPECT_EQ(d.fail.stillPending, 2);
    EXPECT_EQ(d.decay, 0.5);
    EXPECT_EQ(d.scale, 1u);
}

TEST_F(WalkTest, LowestPassingRangeGivesItsMedianBucketAverage)
{
    Confirm(3, 1, 3500); // bucket 3 passes
    Confirm(2, 1, 2600); // bucket 2 passes, with a different average
    s.RecordConfirmation(1, 2800);
    Confirm(4, 4, 1500); // bucket 1 confirms too slowly for target 1
    EstimateDetail d;
    const double median = s.EstimateForTarget(1, 1.0, 0.85, 20, &d);
    // Buckets 3 and 2 both pass and the walk keeps the lower one. The answer is the average rate
    // inside that bucket, 8000 / 3 or about 2667, not one of its bounds.
    EXPECT_DOUBLE_EQ(median, (2 * 2600.0 + 2800.0) / 3);
    EXPECT_EQ(d.pass.rangeStart, 2000);
    EXPECT_EQ(d.pass.rangeEnd, 3000);
    EXPECT_EQ(d.pass.confirmedInTarget, 3);
    // The range below fails: bucket 1 (and bucket 0 joined to it, still failing).
    EXPECT_EQ(d.fail.rangeStart, 1000);
    EXPECT_EQ(d.fail.rangeEnd, 2000);
    EXPECT_EQ(d.fail.confirmedInTarget, 0);
    EXPECT_EQ(d.fail.confirmedTotal, 4);
}

// A range that fails is not closed: lower buckets keep joining it, and it is judged again with the
// larger totals. This is how a failing bucket 2 ends up inside a passing range.
TEST_F(WalkTest, JoinedLowerBucketsCanPassAgain)
{
    Confirm(2, 1, 3500);            // bucket 3 passes
    Confirm(1, 1, 2500);            // bucket 2: 1 of 3 fast
    Confirm(2, 4, 2500);
    Confirm(10, 1, 900);            // bucket 0 lifts the joined range 2-0 to 11/13
    EstimateDetail d;
    const double median = s.EstimateForTarget(1, 1.0, 0.8, 20, &d);
    // The range holds 13 confirmations, so the middle one is the seventh. Ten of them are in
    // bucket 0, which makes that the median bucket, and its average is 900.
    EXPECT_EQ(median, 900);
    EXPECT_EQ(d.pass.rangeStart, 0);
    EXPECT_EQ(d.pass.rangeEnd, 3000);
    EXPECT_EQ(d.pass.confirmedInTarget, 11);
    EXPECT_EQ(d.fail.rangeStart, -1); // cleared when the joined range passed
    EXPECT_EQ(d.fail.confirmedTotal, 0);

    // Without the lift the range below stays failed, and an unfinished range
    // at the bottom is reported as the fail record.
    CHorizonStats t{b, map, 4, 0.5, 1};
    for (int i = 0; i < 2; ++i) t.RecordConfirmation(1, 3500);
    // One confirmation would be a share of 1.0, but two are needed before a range is judged.
    // Buckets 2 to 0 therefore stay unfinished, and the answer remains the 3500 of bucket 3.
    t.RecordConfirmation(1, 1500);
    EXPECT_EQ(t.EstimateForTarget(1, 1.0, 0.8, 20, &d), 3500);
    EXPECT_EQ(d.fail.rangeStart, 0);
    EXPECT_EQ(d.fail.rangeEnd, 3000);
    EXPECT_EQ(d.fail.confirmedInTarget, 1);
}

TEST_F(WalkTest, PendingAndFailuresLowerTheShare)
{
    Confirm(4, 1, 3500);
    // As many tracked transactions of that bucket have waited past the target.
    for (int i = 0; i < 4; ++i) s.AddPending(15, 3500);
    EstimateDetail d;
    // Height 20: entry 15 is 5 blocks ago; the ring has 4 slots, so move them to old.
    s.RetireHeightSlot(19);
    EXPECT_EQ(s.EstimateForTarget(1, 1.0, 0.5, 20, &d), 3500); // share 0.5 passes 0.5
    EXPECT_EQ(d.pass.stillPending, 4);
    // The share is 4 confirmed out of 4 confirmed plus 4 still waiting, exactly 0.5. A threshold
    // equal to the share passes, and one slightly above it fails the only range with data, so no
    // answer is left.
    EXPECT_EQ(s.EstimateForTarget(1, 1.0, 0.51, 20, &d), -1);
    EXPECT_EQ(d.fail.confirmedInTarget, 4);
    EXPECT_EQ(d.fail.stillPending, 4);
}

// ---------------------------------------------------------------------------
// The estimator learning from pool and blocks

TEST(FeeEstimator, TracksOnlyAtTheBestHeightAndOnce)
{
    // An empty block is enough to set the best height. The entries at heights 9 and 11 are then
    // ignored, since waiting time can only be measured from the current best block.
    CBlockPolicyEstimator est;
    est.ProcessBlockTxs(10, {});
    est.TrackTx(Tx(1, 5000, 9), true);
    est.TrackTx(Tx(2, 5000, 11), true);
    EXPECT_EQ(est.TrackedCount(), 0u);
    // The height is right here, so it is the false flag alone that keeps the transaction out.
    est.TrackTx(Tx(3, 5000, 10), false);
    EXPECT_EQ(est.TrackedCount(), 0u);
    est.TrackTx(Tx(4, 5000, 10), true);
    // The second call uses another rate on purpose. If it were counted, another bucket would gain
    // an entry and the total below would be 2.
    const std::string log = CaptureLog([&] { est.TrackTx(Tx(4, 9000, 10), true); });
    EXPECT_NE(log.find("already being tracked"), std::string::npos) << log;
    EXPECT_EQ(est.TrackedCount(), 1u);
    est.InspectHorizon(FeeEstimateHorizon::Short, [](const CHorizonStats& s) {
        int total = 0;
        for (const auto& slot : s.PendingByHeight())
            for (int32_t v : slot) total += v;
        EXPECT_EQ(total, 1);
    });
    // The return value tells whether the id was tracked, so the second removal of the same id
    // gives false.
    EXPECT_TRUE(est.UntrackTx(Id(4), false));
    EXPECT_FALSE(est.UntrackTx(Id(4), false));
}

TEST(FeeEstimator, OldBlocksChangeNothingAndConfirmationsCount)
{
    CBlockPolicyEstimator est;
    est.ProcessBlockTxs(50, {});
    est.TrackTx(Tx(1, 5000, 50), true);
    const std::vector<unsigned char> before = WriteBytes(est);
    // A height equal to the best one is ignored just like a lower one. The transaction must stay
    // tracked through both calls, or block 51 below would have nothing to count.
    est.ProcessBlockTxs(50, {Tx(1, 5000, 50)});
    est.ProcessBlockTxs(49, {Tx(1, 5000, 50)});
    EXPECT_EQ(WriteBytes(est), before);
    EXPECT_EQ(est.TrackedCount(), 1u);

    // Only the tracked transaction counts, hence 1 of 2. It is also the first confirmation this
    // estimator sees, which is what fixes the first recorded height at 51; the empty block 50 did
    // not.
    std::string log = CaptureLog([&] { est.ProcessBlockTxs(51, {Tx(1, 5000, 50), Tx(2, 7000, 50)}); });
    EXPECT_NE(log.find("Blockpolicy first recorded height 51"), std::string::npos) << log;
    EXPECT_NE(log.find("updated by 1 of 2 block txs, since last block 1 of 1 tracked"), std::string::npos) << log;
    EXPECT_EQ(est.TrackedCount(), 0u);
    est.InspectHorizon(FeeEstimateHorizon::Short, [](const CHorizonStats& s) {
        const uint32_t bucket = 33; // 5000 lies above 1000 * 1.05^32
        EXPECT_EQ(s.ConfirmedWithin()[0][bucket], 1.0); // blocks = 1
        EXPECT_EQ(s.ConfirmedCount()[bucket], 1.0);
    });
}

// The largest target that can be answered is half the blocks of history, taken from the blocks
// seen by this estimator or from the range in a loaded file.
TEST(FeeEstimator, UsableTargetFollowsRecordedAndLoadedSpans)
{
    CBlockPolicyEstimator est;
    est.ProcessBlockTxs(1000, {});
    est.TrackTx(Tx(1, 5000, 1000), true);
    est.ProcessBlockTxs(1001, {Tx(1, 5000, 1000)});
    // Recording began at 1001 with the first counted transaction, and these empty blocks stretch
    // the range to 1101. That makes 100 blocks, so a request for 1008 is cut to 50.
    for (uint32_t h = 1002; h <= 1101; ++h) est.ProcessBlockTxs(h, {});
    SmartFeeInfo info;
    est.SmartFeeEstimate(1008, &info, false);
    EXPECT_EQ(info.usedTarget, 50); // 100 recorded blocks

    // A loaded range of 300 blocks, recent enough.
    FeeFile f = FeeFile::Standard(StandardBuckets());
    f.best = 5000;
    f.first = 4700;
    f.last = 5000;
    CBlockPolicyEstimator loaded;
    // The file covers 4700 to 5000, which is 300 blocks and gives 150.
    ASSERT_TRUE(ReadBytes(loaded, Encode(f)));
    loaded.SmartFeeEstimate(1008, &info, false);
    EXPECT_EQ(info.usedTarget, 150);
    // These blocks are empty, so they start no recorded range of their own and only the loaded one
    // can count. It is still used when the best height is 6048 past its end and is dropped one
    // block later, which leaves 0.
    loaded.ProcessBlockTxs(5000 + 6048, {});
    loaded.SmartFeeEstimate(1008, &info, false);
    EXPECT_EQ(info.usedTarget, 150);
    loaded.ProcessBlockTxs(5000 + 6049, {});
    loaded.SmartFeeEstimate(1008, &info, false);
    EXPECT_EQ(info.usedTarget, 0);
}

TEST(FeeEstimator, FlushCountsWaitingTransactionsAsFailures)
{
    CBlockPolicyEstimator est;
    est.ProcessBlockTxs(100, {});
    est.TrackTx(Tx(1, 5000, 100), true);
    for (uint32_t h = 101; h <= 130; ++h) est.ProcessBlockTxs(h, {});
    // Id(99) was never tracked; flushing an unknown id must do no harm.
    est.FlushTxids({Id(1), Id(99)});
    EXPECT_EQ(est.TrackedCount(), 0u);
    const uint32_t bucket = 33;
    // The transaction waited 30 blocks. That is more than the 12 periods of the short horizon, 15
    // periods of 2 in the medium one, and one whole period of 24 in the long one.
    const std::pair<FeeEstimateHorizon, uint32_t> expected[] = {
        {FeeEstimateHorizon::Short, 12}, {FeeEstimateHorizon::Medium, 15}, {FeeEstimateHorizon::Long, 1}};
    for (const auto& e : expected) {
        est.InspectHorizon(e.first, [&](const CHorizonStats& s) {
            for (uint32_t p = 0; p < s.FailedAfter().size(); ++p)
                EXPECT_EQ(s.FailedAfter()[p][bucket] > 0, p < e.second) << FeeEstimateHorizonName(e.first) << p;
        });
    }
}

// Fast, well paid transactions confirm in the next block; cheap ones never.
TEST(FeeEstimator, EstimatesFindTheRateThatConfirms)
{
    CBlockPolicyEstimator est;
    uint32_t n = 0;
    std::vector<FeeTxSample> waiting;
    est.ProcessBlockTxs(1, {});
    for (uint32_t h = 1; h < 400; ++h) {
        std::vector<FeeTxSample> fast;
        for (int i = 0; i < 10; ++i) {
            FeeTxSample t = Tx(++n, 20000 + 100 * i, h);
            // The transaction enters at height h while h is still the best height; the block at h
            // + 1 comes after. In the other order TrackTx would ignore it and nothing would be
            // learned.
            est.TrackTx(t, true);
            fast.push_back(t);
        }
        FeeTxSample cheap = Tx(++n, 1500, h);
        est.TrackTx(cheap, true);
        est.ProcessBlockTxs(h + 1, fast);
    }
    // The fast rates run from 20000 to 20900, so an answer within 20000 to 21000 shows that the
    // average of their buckets was found and that the cheap transactions at 1500 did not pull it
    // down.
    const CFeeRatePerKB smart = est.SmartFeeEstimate(6, nullptr, false);
    EXPECT_GE(smart.FeePerK(), 20000);
    EXPECT_LE(smart.FeePerK(), 21000);
    EXPECT_EQ(est.SmartFeeEstimate(6, nullptr, true), smart);
    const CFeeRatePerKB basic = est.BasicFeeEstimate(4);
    EXPECT_GE(basic.FeePerK(), 20000);
    EXPECT_LE(basic.FeePerK(), 21000);
    EstimateDetail d;
    EXPECT_GT(est.estimateRawFee(2, 0.95, FeeEstimateHorizon::Short, &d).FeePerK(), 0);
    EXPECT_GT(d.fail.leftUnconfirmed + d.fail.stillPending, 0); // the cheap bucket fails
}

// ---------------------------------------------------------------------------
// Estimate rules

// A file whose medium horizon holds 100 confirmations, all within one
// period, in bucket 0 with the given fee-rate sum; 100 blocks of history.
std::vector<unsigned char> MediumOnlyFile(double feeSum)
{
    FeeFile f = FeeFile::Standard({1000, 2000, 1e99});
    f.best = 101;
    f.first = 1;
    f.last = 101;
    f.medium.count[0] = 100;
    f.medium.feeSum[0] = feeSum;
    // Rows are cumulative, so a confirmation within the first period has to appear in every row.
    // The average rate is feeSum / 100, and this lets callers choose the exact value that is then
    // rounded.
    for (auto& row : f.medium.within) row[0] = 100;
    return Encode(f);
}

TEST(FeeEstimates, RawEstimateRoundsHalvesAway)
{
    // 250 / 100 is 2.5 and must give 3, where rounding halves to even would give 2. 2.49 gives 2.
    const std::pair<double, CAmount> cases[] = {{250, 3}, {249, 2}, {1e6, 10000}};
    for (const auto& c : cases) {
        CBlockPolicyEstimator est;
        ASSERT_TRUE(ReadBytes(est, MediumOnlyFile(c.first)));
        EXPECT_EQ(est.estimateRawFee(2, 0.95, FeeEstimateHorizon::Medium).FeePerK(), c.second) << c.first;
        EXPECT_EQ(est.BasicFeeEstimate(2).FeePerK(), c.second);
    }
}

TEST(FeeEstimates, RawAndBasicLimits)
{
    CBlockPolicyEstimator est;
    ASSERT_TRUE(ReadBytes(est, MediumOnlyFile(250)));
    // Each refused request gives a zero rate: a threshold above 1, a target of 0, or a target
    // beyond the horizon. 48 is the last target the medium horizon takes. The raw estimate accepts
    // target 1, while the basic estimate below gives 0 for it.
    EXPECT_EQ(est.estimateRawFee(2, 1.01, FeeEstimateHorizon::Medium).FeePerK(), 0);
    EXPECT_EQ(est.estimateRawFee(0, 0.95, FeeEstimateHorizon::Medium).FeePerK(), 0);
    EXPECT_EQ(est.estimateRawFee(49, 0.95, FeeEstimateHorizon::Medium).FeePerK(), 0);
    EXPECT_EQ(est.estimateRawFee(48, 0.95, FeeEstimateHorizon::Medium).FeePerK(), 3);
    EXPECT_EQ(est.estimateRawFee(1, 0.95, FeeEstimateHorizon::Medium).FeePerK(), 3);
    EXPECT_EQ(est.estimateRawFee(13, 0.5, FeeEstimateHorizon::Short).FeePerK(), 0);
    EXPECT_EQ(est.BasicFeeEstimate(1).FeePerK(), 0);
    EXPECT_THROW(est.estimateRawFee(2, 0.95, static_cast<FeeEstimateHorizon>(3)), std::out_of_range);

    EXPECT_EQ(est.HighestTargetTracked(FeeEstimateHorizon::Short), 12u);
    EXPECT_EQ(est.HighestTargetTracked(FeeEstimateHorizon::Medium), 48u);
    EXPECT_EQ(est.HighestTargetTracked(FeeEstimateHorizon::Long), 1008u);
    // Caught by hand because EXPECT_THROW checks the type but not the text.
    try {
        est.HighestTargetTracked(static_cast<FeeEstimateHorizon>(3));
        ADD_FAILURE() << "no throw";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "CBlockPolicyEstimator::HighestTargetTracked unknown FeeEstimateHorizon");
    }
}

TEST(FeeEstimates, SmartTargetsAndClamps)
{
    {
        // Without history the usable maximum is 0, so the valid target 6 is cut to 0 and there is
        // no answer.
        CBlockPolicyEstimator fresh;
        SmartFeeInfo info;
        EXPECT_EQ(fresh.SmartFeeEstimate(6, &info, false).FeePerK(), 0);
        EXPECT_EQ(info.requestedTarget, 6);
        EXPECT_EQ(info.usedTarget, 0);
        // Targets outside 1 to 1008 are turned away before any clamping, so both fields of the
        // info report the number exactly as it was asked.
        for (int32_t t : {0, -5, 1009}) {
            SmartFeeInfo i2;
            EXPECT_EQ(fresh.SmartFeeEstimate(t, &i2, true).FeePerK(), 0);
            EXPECT_EQ(i2.requestedTarget, t);
            EXPECT_EQ(i2.usedTarget, t);
        }
    }
    CBlockPolicyEstimator est;
    ASSERT_TRUE(ReadBytes(est, MediumOnlyFile(250))); // usable maximum 50
    SmartFeeInfo info;
    // The file has 100 blocks of history, so 100 is cut to 50 while the requested target is still
    // reported unchanged.
    est.SmartFeeEstimate(100, &info, false);
    EXPECT_EQ(info.requestedTarget, 100);
    EXPECT_EQ(info.usedTarget, 50);
    // Target 1 runs as 2: only the short horizon answers 1, 2 and 4, and it is
    // empty, so the conservative step (medium horizon at 4) gives the answer.
    EXPECT_EQ(est.SmartFeeEstimate(1, &info, false).FeePerK(), 3);
    EXPECT_EQ(info.usedTarget, 2);
    EXPECT_EQ(info.reason, FeeEstimateReason::Conservative);
    EXPECT_EQ(info.detail.scale, 2u);
    // Target 30: the half and full targets come from the medium horizon; the
    // doubled target 60 goes to the long horizon (empty), and the conservative
    // step gives -1 above 48, so neither can raise the answer.
    EXPECT_EQ(est.SmartFeeEstimate(30, &info, true).FeePerK(), 3);
    EXPECT_EQ(info.reason, FeeEstimateReason::HalfTarget); // equal answers keep the first reason
    EXPECT_EQ(est.SmartFeeEstimate(30, &info, false).FeePerK(), 3);
    EXPECT_EQ(info.reason, FeeEstimateReason::HalfTarget);
}

// A file may give the horizons other lengths than the standard ones; the
// estimates must then stay inside each horizon's own range.
TEST(FeeEstimates, UnusualHorizonLengthsFromAFile)
{
    FeeFile f = FeeFile::Standard({1000, 2000, 1e99});
    f.best = 2001;
    f.first = 1;
    f.last = 2001;
    // Each length is allowed by itself, and the reader does not insist that the horizons grow from
    // short to long. Code that picks a horizon by target must therefore check against the loaded
    // lengths, not 12, 48 and 1008.
    f.shortH = HorizonBlock::Zero(3, 12, 0.962, 84); // 1008 blocks
    f.medium = HorizonBlock::Zero(3, 2, 0.9952, 1);  // 2 blocks
    f.longH = HorizonBlock::Zero(3, 3, 0.99931, 1);  // 3 blocks
    f.medium.count[0] = 100;
    f.medium.feeSum[0] = 400000;
    for (auto& row : f.medium.within) row[0] = 100;
    CBlockPolicyEstimator est;
    ASSERT_TRUE(ReadBytes(est, Encode(f)));
    EXPECT_EQ(est.HighestTargetTracked(FeeEstimateHorizon::Short), 1008u);
    EXPECT_EQ(est.HighestTargetTracked(FeeEstimateHorizon::Long), 3u);
    SmartFeeInfo info;
    // The results are not compared here; the calls only have to finish without reaching past the
    // rows of the shorter horizons.
    for (bool cons : {false, true}) {
        for (int32_t t : {1, 2, 3, 4}) est.SmartFeeEstimate(t, &info, cons);
    }
    // Target 1 runs as 2; the conservative step asks the medium horizon for 4,
    // beyond its 2 blocks, so it has no answer there.
    EXPECT_EQ(est.SmartFeeEstimate(1, &info, true).FeePerK(), 0);
    // 400000 / 100 is 4000 for target 2, the last one this horizon covers. Target 3 lies outside
    // it and gives 0.
    EXPECT_EQ(est.estimateRawFee(2, 0.95, FeeEstimateHorizon::Medium).FeePerK(), 4000);
    EXPECT_EQ(est.estimateRawFee(3, 0.95, FeeEstimateHorizon::Medium).FeePerK(), 0);
}

TEST(FeeEstimates, Vocabulary)
{
    EXPECT_EQ(FeeEstimateHorizonName(FeeEstimateHorizon::Short), "short");
    EXPECT_EQ(FeeEstimateHorizonName(FeeEstimateHorizon::Medium), "medium");
    EXPECT_EQ(FeeEstimateHorizonName(FeeEstimateHorizon::Long), "long");
    EXPECT_EQ(FeeEstimateHorizonName(static_cast<FeeEstimateHorizon>(5)), "unknown");
    const std::pair<uint32_t, const char*> reasons[] = {
        {0, "None"},
        {1, "Half Target 60% Threshold"},
        {2, "Target 85% Threshold"},
        {3, "Double Target 95% Threshold"},
        {4, "Conservative Double Target longer horizon"},
        {5, "Mempool Min Fee"},
        {6, "PayTxFee set"},
        {7, "Fallback fee"},
        {8, "Minimum Required Fee"},
        {9, "MaxTxFee limit"},
        {10, "Unknown"},
    };
    for (const auto& r : reasons) EXPECT_EQ(FeeEstimateReasonText(static_cast<FeeEstimateReason>(r.first)), r.second);

    FeeEstimateStyle mode = FeeEstimateStyle::Economical;
    EXPECT_TRUE(ParseFeeEstimateMode("CONSERVATIVE", mode));
    EXPECT_EQ(mode, FeeEstimateStyle::Conservative);
    EXPECT_TRUE(ParseFeeEstimateMode("UNSET", mode));
    EXPECT_EQ(mode, FeeEstimateStyle::Unset);
    EXPECT_TRUE(ParseFeeEstimateMode("ECONOMICAL", mode));
    // Names must match in exact case. A name that is refused leaves the caller's value alone, so
    // the mode set just above is still there at the end.
    EXPECT_FALSE(ParseFeeEstimateMode("conservative", mode));
    EXPECT_FALSE(ParseFeeEstimateMode("", mode));
    EXPECT_EQ(mode, FeeEstimateStyle::Economical);
}

// ---------------------------------------------------------------------------
// The estimates file

TEST(FeeFile, FreshEstimatorWritesTheStandardLayout)
{
    CBlockPolicyEstimator est;
    const std::vector<unsigned char> written = WriteBytes(est);
    // The expected bytes are built apart from the estimator, so a change of layout shows up here
    // even if Read and Write were changed together.
    EXPECT_EQ(written, Encode(FeeFile::Standard(StandardBuckets())));
    CBlockPolicyEstimator back;
    ASSERT_TRUE(ReadBytes(back, written));
    EXPECT_EQ(WriteBytes(back), written);
}

TEST(FeeFile, RoundTripIsBitExactAndKeepsEstimates)
{
    CBlockPolicyEstimator est;
    uint32_t n = 0;
    std::vector<uint256> left;
    est.ProcessBlockTxs(1, {});
    for (uint32_t h = 1; h < 200; ++h) {
        std::vector<FeeTxSample> mined;
        for (int i = 0; i < 8; ++i) {
            FeeTxSample t = Tx(++n, 3000 + 777 * i + h, h);
            est.TrackTx(t, true);
            // Two of the eight stay unmined in two heights out of three, so the low rates collect
            // failures as well as confirmations and every kind of average gets data.
            if (i > 1 || h % 3 == 0) {
                mined.push_back(t);
            } else {
                left.push_back(t.txid);
            }
        }
        est.ProcessBlockTxs(h + 1, mined);
    }
    est.FlushTxids(left); // pending counts are not stored; empty them first
    EXPECT_EQ(est.TrackedCount(), 0u);
    const std::vector<unsigned char> written = WriteBytes(est);
    CBlockPolicyEstimator back;
    ASSERT_TRUE(ReadBytes(back, written));
    EXPECT_EQ(WriteBytes(back), written);
    EXPECT_EQ(back.BestSeenHeight(), 200u);
    // Equal bytes alone would not show that the loaded numbers are used alike, so the answers, the
    // targets and the reasons are compared too.
    for (int32_t t : {2, 3, 6, 12, 24, 48, 100}) {
        for (bool cons : {false, true}) {
            SmartFeeInfo a, b;
            EXPECT_EQ(est.SmartFeeEstimate(t, &a, cons), back.SmartFeeEstimate(t, &b, cons)) << t;
            EXPECT_EQ(a.usedTarget, b.usedTarget);
            EXPECT_EQ(a.reason, b.reason);
        }
    }
    // The loaded copy doubles bit for bit through a real file too.
    yelt_test::TempDir dir;
    ASSERT_TRUE(SaveFeeEstimatesFile(back, dir.path().string()));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "fee_estimates.dat.new"));
    std::ifstream in(dir.path() / "fee_estimates.dat", std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::vector<unsigned char> onDisk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(onDisk, written);
    CBlockPolicyEstimator third;
    EXPECT_TRUE(LoadFeeEstimatesFile(third, dir.path().string()));
    EXPECT_EQ(WriteBytes(third), written);
}

// The file's range of 50 blocks competes with the range recorded since loading, and the longer one
// is written. Recording from 1000 to 1100 gives 100 blocks and wins; 1000 to 1010 gives only 10,
// so the loaded range is kept.
TEST(FeeFile, WrittenHistoryKeepsTheLongerRange)
{
    FeeFile f = FeeFile::Standard(StandardBuckets());
    f.best = 550;
    f.first = 500;
    f.last = 550;
    for (uint32_t recordedTo : {1100u, 1010u}) {
        CBlockPolicyEstimator est;
        ASSERT_TRUE(ReadBytes(est, Encode(f)));
        // Moves the best height to 999 so that the transaction entering there is tracked and
        // confirmed at 1000, which is what starts the recorded range.
        est.ProcessBlockTxs(999, {});
        est.TrackTx(Tx(1, 5000, 999), true);
        est.ProcessBlockTxs(1000, {Tx(1, 5000, 999)});
        est.ProcessBlockTxs(recordedTo, {});
        const std::vector<unsigned char> w = WriteBytes(est);
        uint32_t first, last;
        // The file begins with two version numbers and the best height, four bytes each, so the
        // range's first height is at offset 12 and its last at 16.
        std::memcpy(&first, w.data() + 12, 4);
        std::memcpy(&last, w.data() + 16, 4);
        if (recordedTo == 1100) {
            EXPECT_EQ(first, 1000u);
            EXPECT_EQ(last, 1100u);
        } else {
            EXPECT_EQ(first, 500u);
            EXPECT_EQ(last, 550u);
        }
    }
}

TEST(FeeFile, DamagedFilesAreRejectedWithTheirReason)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> small{1000, 2000, 1e99};
    struct Case {
        const char* name;
        std::function<void(FeeFile&)> damage;
        bool result;
        const char* logged; // expected log text
    };
    // Limits are tried from both sides where they matter: 2 and 1000 buckets pass while 1 and 1001
    // do not, and 42 periods of 24 are exactly 1008 blocks while 43 are 1032. A required version
    // below 149900 is special: Read succeeds but takes nothing from the file.
    const std::vector<Case> cases = {
        {"intact", [](FeeFile&) {}, true, ""},
        {"version 160801", [](FeeFile& f) { f.versionNeeded = 160801; }, false,
         "ERROR: CBlockPolicyEstimator::Read(): up-version (160801) fee estimate file"},
        {"version 149899", [](FeeFile& f) { f.versionNeeded = 149899; }, true,
         "Read: incompatible old fee estimation data (non-fatal). Version: 149899"},
        {"version 149900", [](FeeFile& f) { f.versionNeeded = 149900; f.versionWriter = 1; }, true, ""},
        {"history first above last", [](FeeFile& f) { f.best = 20; f.first = 10; f.last = 5; }, false,
         "Historical block range for estimates is invalid"},
        {"history last above best", [](FeeFile& f) { f.best = 20; f.first = 10; f.last = 21; }, false,
         "Historical block range for estimates is invalid"},
        {"one bucket", [](FeeFile& f) { f = FeeFile::Standard({1e99}); }, false,
         "Must have between 2 and 1000 feerate buckets"},
        {"two buckets", [](FeeFile& f) { f = FeeFile::Standard({5, 1e99}); }, true, ""},
        {"1001 buckets",
         [](FeeFile& f) {
             std::vector<double> b;
             // 1000 rising bounds plus 1e99 are 1001. They are valid in every other way, so only
             // the count can be the reason for the refusal.
             for (int i = 1; i <= 1000; ++i) b.push_back(i);
             b.push_back(1e99);
             f = FeeFile::Standard(b);
         },
         false, "Must have between 2 and 1000 feerate buckets"},
        {"1000 buckets",
         [](FeeFile& f) {
             std::vector<double> b;
             // This loop stops at 999, so with 1e99 there are exactly 1000 bounds, the most that
             // is accepted.
             for (int i = 1; i < 1000; ++i) b.push_back(i);
             b.push_back(1e99);
             f = FeeFile::Standard(b);
         },
         true, ""},
        {"bounds not increasing", [](FeeFile& f) { f = FeeFile::Standard({1000, 1000, 1e99}); }, false,
         "Bucket bounds must be finite and strictly increasing"},
        {"bounds falling", [](FeeFile& f) { f = FeeFile::Standard({2000, 1000, 1e99}); }, false,
         "Bucket bounds must be finite and strictly increasing"},
        {"NaN bound", [nan](FeeFile& f) { f = FeeFile::Standard({1000, nan, 1e99}); }, false,
         "Bucket bounds must be finite and strictly increasing"},
        {"infinite last bound", [inf](FeeFile& f) { f = FeeFile::Standard({1000, 2000, inf}); }, false,
         "Bucket bounds must be finite and strictly increasing"},
        {"last bound not 1e99", [](FeeFile& f) { f = FeeFile::Standard({1000, 2000, 3000}); }, false,
         "The last bucket bound must be 1e99"},
        {"decay 0", [](FeeFile& f) { f.medium.decay = 0; }, false, "Decay must be between 0 and 1 (non-inclusive)"},
        {"decay 1", [](FeeFile& f) { f.shortH.decay = 1; }, false, "Decay must be between 0 and 1 (non-inclusive)"},
        {"decay NaN", [nan](FeeFile& f) { f.longH.decay = nan; }, false,
         "Decay must be between 0 and 1 (non-inclusive)"},
        {"decay negative", [](FeeFile& f) { f.longH.decay = -0.5; }, false,
         "Decay must be between 0 and 1 (non-inclusive)"},
        {"scale 0", [](FeeFile& f) { f.medium.scale = 0; }, false, "Scale must be non-zero"},
        {"43 periods of 24", [](FeeFile& f) { f.longH = HorizonBlock::Zero(f.buckets.size(), 43, 0.99931, 24); },
         false, "Corrupt estimates file.  Must maintain estimates for between 1 and 1008 (one week) confirms"},
        {"0 periods", [](FeeFile& f) { f.shortH = HorizonBlock::Zero(f.buckets.size(), 0, 0.962, 1); }, false,
         "Must maintain estimates for between 1 and 1008"},
        {"huge scale", [](FeeFile& f) { f.shortH = HorizonBlock::Zero(f.buckets.size(), 2, 0.962, 0xffffffffu); },
         false, "Must maintain estimates for between 1 and 1008"},
        {"42 periods of 24", [](FeeFile& f) { f.longH = HorizonBlock::Zero(f.buckets.size(), 42, 0.99931, 24); },
         true, ""},
        {"fee sums short", [](FeeFile& f) { f.medium.feeSum.pop_back(); }, false,
         "Mismatch in feerate average bucket count"},
        {"counts long", [](FeeFile& f) { f.medium.count.push_back(0); }, false, "Mismatch in tx count bucket count"},
        {"confirm row short", [](FeeFile& f) { f.shortH.within[3].pop_back(); }, false,
         "Mismatch in feerate conf average bucket count"},
        {"failure rows fewer", [](FeeFile& f) { f.shortH.failed.pop_back(); }, false,
         "Mismatch in confirms tracked for failures"},
        {"failure row long", [](FeeFile& f) { f.longH.failed[0].push_back(1); }, false,
         "Mismatch in one of failure average bucket counts"},
        {"NaN count", [nan](FeeFile& f) { f.medium.count[1] = nan; }, false, "Averages must be finite"},
        {"infinite fee sum", [inf](FeeFile& f) { f.shortH.feeSum[0] = inf; }, false, "Averages must be finite"},
        {"negative failure", [](FeeFile& f) { f.longH.failed[2][0] = -1; }, false, "not negative"},
        {"NaN confirm", [nan](FeeFile& f) { f.medium.within[0][2] = nan; }, false, "Averages must be finite"},
    };
    // A live estimator whose state must survive every failed read.
    CBlockPolicyEstimator est;
    est.ProcessBlockTxs(7, {});
    est.TrackTx(Tx(1, 4000, 7), true);
    est.ProcessBlockTxs(8, {Tx(1, 4000, 7)});
    const std::vector<unsigned char> state = WriteBytes(est);
    for (const Case& c : cases) {
        FeeFile f = FeeFile::Standard(small);
        c.damage(f);
        // Each case gets its own estimator, because an accepted file replaces the state that the
        // next case would start from.
        CBlockPolicyEstimator probe;
        ASSERT_TRUE(ReadBytes(probe, state));
        bool ok = false;
        const std::string log = CaptureLog([&] { ok = ReadBytes(probe, Encode(f)); });
        EXPECT_EQ(ok, c.result) << c.name << ": " << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << ": " << log;
        // The state must survive a refusal, and also the outdated version, where Read returns true
        // without loading. Reading therefore has to check the whole file before it replaces
        // anything.
        if (!ok || std::string(c.logged).find("incompatible") != std::string::npos) {
            EXPECT_EQ(WriteBytes(probe), state) << c.name;
        }
        if (!c.result) {
            // A file that needs a newer version is not corrupt and has its own error line; the
            // other refusals share the prefix checked here.
            const bool corrupt = std::string(c.logged).find("up-version") == std::string::npos;
            if (corrupt) {
                EXPECT_NE(log.find("CBlockPolicyEstimator::Read(): unable to read policy estimator data (non-fatal): "
                                   "Corrupt estimates file."),
                          std::string::npos)
                    << c.name << ": " << log;
            }
        }
    }
}

TEST(FeeFile, TruncatedFilesLeaveTheEstimatorAsItWas)
{
    FeeFile f = FeeFile::Standard({1000, 2000, 1e99});
    f.best = 30;
    f.first = 3;
    f.last = 30;
    f.medium.count = {4, 5, 6};
    const std::vector<unsigned char> full = Encode(f);
    // The estimator holds other, small statistics, so comparing its state is cheap.
    FeeFile other = FeeFile::Standard({500, 1e99});
    other.best = 3;
    other.longH.count[1] = 2;
    CBlockPolicyEstimator est;
    ASSERT_TRUE(ReadBytes(est, Encode(other)));
    const std::vector<unsigned char> state = WriteBytes(est);
    // Tries every proper prefix, from no bytes to all but the last, so each field is cut at each
    // of its bytes. The same estimator is used throughout, and any partial load would show in the
    // comparison at the end of the round.
    for (size_t cut = 0; cut < full.size(); ++cut) {
        std::vector<unsigned char> part(full.begin(), full.begin() + cut);
        bool ok = true;
        const std::string log = CaptureLog([&] { ok = ReadBytes(est, part); });
        ASSERT_FALSE(ok) << cut;
        ASSERT_NE(log.find("unable to read policy estimator data (non-fatal): CDataStream::read(): end of data"),
                  std::string::npos)
            << cut << ": " << log;
        ASSERT_EQ(WriteBytes(est), state) << cut;
    }
    // After all the failed reads the complete file still loads, so the refusals came from the cuts
    // and not from the content.
    EXPECT_TRUE(ReadBytes(est, full));

    // A file on disk cut short fails the same way, with the file's end-of-file text.
    yelt_test::TempDir dir;
    CBlockPolicyEstimator standard;
    std::vector<unsigned char> big = WriteBytes(standard);
    big.resize(big.size() - 9);
    {
        // The inner block closes the stream, which flushes it, before the file is opened for
        // loading.
        std::ofstream out(dir.path() / "fee_estimates.dat", std::ios::binary);
        out.write(reinterpret_cast<const char*>(big.data()), std::streamsize(big.size()));
    }
    CBlockPolicyEstimator loaded;
    // Gives the estimator a height that differs from a fresh one, so the check at the end can tell
    // that the failed load did not reset it.
    loaded.ProcessBlockTxs(77, {});
    bool ok = true;
    const std::string log = CaptureLog([&] { ok = LoadFeeEstimatesFile(loaded, dir.path().string()); });
    EXPECT_FALSE(ok);
    EXPECT_NE(log.find("CAutoFile::read: end of file"), std::string::npos) << log;
    EXPECT_NE(log.find("starting without fee estimates"), std::string::npos) << log;
    EXPECT_EQ(loaded.BestSeenHeight(), 77u);
}

TEST(FeeFile, HugeCountsFailAtTheEndOfTheData)
{
    fee_test::Bytes b;
    // The same header as in a real file: required version, writer's version, best height, and the
    // first and last height of the history, followed by the number of bucket bounds.
    b.I32(149900);
    b.I32(160800);
    b.U32(0);
    b.U32(0);
    b.U32(0);
    b.Compact(0x02000000); // the largest count the reader takes, with no data behind it
    CBlockPolicyEstimator est;
    // The count itself is accepted, so the read has to stop when the data runs out, and the 190
    // standard buckets must still be in place.
    EXPECT_FALSE(ReadBytes(est, b.out));
    EXPECT_EQ(est.Buckets().size(), 190u);
}

TEST(FeeFile, MissingAndUnwritableFiles)
{
    yelt_test::TempDir dir;
    CBlockPolicyEstimator est;
    EXPECT_FALSE(LoadFeeEstimatesFile(est, dir.path().string()));
    const std::string log =
        CaptureLog([&] { EXPECT_FALSE(SaveFeeEstimatesFile(est, (dir.path() / "no" / "such").string())); });
    EXPECT_NE(log.find("Shutdown: Failed to write fee estimates to"), std::string::npos) << log;

    // With no file behind it, the stream fails on first use. Write and Read must turn that into a
    // false result and not let an exception out.
    CAutoFile nullFile(nullptr, SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    const std::string wlog = CaptureLog([&] { EXPECT_FALSE(est.Write(nullFile)); });
    EXPECT_NE(wlog.find("CBlockPolicyEstimator::Write(): unable to write policy estimator data (non-fatal)"),
              std::string::npos);
    EXPECT_FALSE(est.Read(nullFile));
}

// ---------------------------------------------------------------------------
// The fee filter quantizer

TEST(FeeFilterQuantizer, ValueSet)
{
    CFeeFilterQuantizer q(CFeeRatePerKB(1000));
    const std::set<double>& v = q.Values();
    // The values are 0, then 500, half of the given rate, and steps of 1.1 up to 1e7. Starting
    // from 500 that makes 104 values, and 105 with the zero.
    EXPECT_EQ(v.size(), 105u);
    std::vector<double> first(v.begin(), std::next(v.begin(), 6));
    EXPECT_EQ(first[0], 0);
    EXPECT_EQ(first[1], 500);
    EXPECT_EQ(first[2], 550);
    EXPECT_DOUBLE_EQ(first[3], 605);
    EXPECT_DOUBLE_EQ(first[4], 665.5);
    EXPECT_DOUBLE_EQ(first[5], 732.05);
    EXPECT_LE(*v.rbegin(), 1e7);
    EXPECT_GT(*v.rbegin() * 1.1, 1e7);
    // Half of such small or negative rates would be below 1, so the first step is raised to 1.
    // Multiplying a start of 0 by 1.1 would stay at 0 and the steps would never reach the top.
    for (CAmount rate : {1, 0, -7}) {
        CFeeFilterQuantizer low{CFeeRatePerKB(rate)};
        auto it = low.Values().begin();
        EXPECT_EQ(*it++, 0);
        EXPECT_EQ(*it++, 1);
        EXPECT_DOUBLE_EQ(*it++, 1.1);
        EXPECT_DOUBLE_EQ(*it++, 1.21);
    }
}

TEST(FeeFilterQuantizer, QuantizedValues)
{
    // The deterministic random source makes the counts below the same in every run.
    CFeeFilterQuantizer q(CFeeRatePerKB(1000), CFastRandom::ForTestsDeterministic());
    const double top = *q.Values().rbegin();
    struct Case {
        CAmount in, low, high;
    };
    // An amount goes to the first value not below it or to the one before that, even when it
    // equals a value: 550 gives 500 or 550. The results are whole numbers cut from the stored
    // doubles, so 665.5 appears as 665 and 732.05 as 732.
    const Case cases[] = {{1, 0, 500}, {500, 0, 500}, {550, 500, 550}, {600, 550, 605}, {665, 605, 665},
                          {700, 665, 732}};
    for (const Case& c : cases) {
        int lows = 0, highs = 0;
        for (int i = 0; i < 3000; ++i) {
            const CAmount out = q.Quantize(c.in);
            if (out == c.low) {
                lows++;
            } else {
                EXPECT_EQ(out, c.high) << c.in;
                highs++;
            }
        }
        // Two lows for every high, give or take.
        EXPECT_GT(lows, 1800) << c.in;
        EXPECT_GT(highs, 800) << c.in;
    }
    // Above the largest value there is nothing to round up to, so the result is that value every
    // time.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(q.Quantize(20000000), static_cast<CAmount>(top));

    // Zero and negative amounts give 0 without drawing.
    CFeeFilterQuantizer a(CFeeRatePerKB(1000), CFastRandom::ForTestsDeterministic());
    CFeeFilterQuantizer b(CFeeRatePerKB(1000), CFastRandom::ForTestsDeterministic());
    EXPECT_EQ(a.Quantize(0), 0);
    EXPECT_EQ(a.Quantize(-100), 0);
    // Both quantizers start from the same random state. Had either call above drawn a number, a
    // would be ahead of b and the two series would soon differ.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(a.Quantize(10000 + i), b.Quantize(10000 + i));
}

// ---------------------------------------------------------------------------
// Start values of the relay fee rates

TEST(PolicyFeeRates, StartValues)
{
    // Pins the rates of a default-built PolicySettings, before anything has been assigned to it.
    const PolicySettings fresh;
    EXPECT_EQ(fresh.incrementalRelayFee.FeePerK(), 1000);
    EXPECT_EQ(fresh.dustRelayFee.FeePerK(), 3000);
}

} // namespace
