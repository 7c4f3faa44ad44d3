/*
 * Checks how a soft-fork deployment moves from DEFINED through STARTED and LOCKED_IN to ACTIVE, or
 * to FAILED, on artificial chains. The helpers build a chain whose block versions depend on
 * height, and main-network rules with chosen start and timeout times for the dummy deployment. The
 * tests then ask for the state of the block after a given entry, and compare states, starting
 * heights, window statistics and cache contents with values worked out by hand. A cache belongs to
 * one chain and one set of rules, so tests make a new one whenever either changes.
 */
#include <consensus/versionbits.h>

#include "block_tree_fixture.h"

#include <consensus/chainparams.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/test_util.h"

namespace {

using yelt_test::BlockTree;

// The top three bits are 001, which marks a version as carrying signals, and no deployment bit is
// set.
constexpr int32_t SIGNAL_NONE = 0x20000000;
constexpr Consensus::DeploymentIndex DUMMY = Consensus::DEPLOY_TESTDUMMY; // bit 28

// A chain of `count` blocks, one second apart from time 2000 on, whose
// versions come from `version(height)`. Returns the entries by height.
std::vector<CBlockIndex*> BuildChain(BlockTree& tree, int count, const std::function<int32_t(int)>& version)
{
    std::vector<CBlockIndex*> byHeight;
    CBlockIndex* prev = nullptr;
    for (int h = 0; h < count; ++h) {
        // The steady one-second spacing makes median times easy to work out: from height 10 on,
        // the median of the last eleven blocks is the time of the block five below, 2000 + h - 5.
        prev = tree.Add(prev, 2000 + h, BlockTree::DEFAULT_BITS, version(h));
        byHeight.push_back(prev);
    }
    return byHeight;
}

Consensus::Params MainWithDummy(int64_t start, int64_t timeout)
{
    // A copy, so a test can change the dummy deployment while the window, the threshold and the
    // other deployments stay as on the main network.
    Consensus::Params params = CreateChainParams("main")->GetConsensus();
    params.deployments[DUMMY].nStartTime = start;
    params.deployments[DUMMY].nTimeout = timeout;
    return params;
}

// Main-network windows (2160 blocks, 1620 to lock in): window 0 is DEFINED,
// window 1 STARTED, and `signals` of its blocks signal bit 28.
std::vector<CBlockIndex*> SignallingChain(BlockTree& tree, int signals)
{
    // 0x20000000 with bit 28 added gives 0x30000000; the top three bits are still 001.
    const int32_t signal = SIGNAL_NONE | (1 << 28);
    return BuildChain(tree, 3 * 2160, [&](int h) {
        // The signalling blocks come first in window 1, from height 2160 on. A count above 2160
        // would spill into window 2, so callers stay within one window.
        return (h >= 2160 && h < 2160 + signals) ? signal : SIGNAL_NONE;
    });
}

TEST(VersionBits, LockInNeeds1620Of2160)
{
    // The start time 1000 lies before the first block's time, so the deployment starts at the
    // first window border, and with no timeout it can't fail.
    const Consensus::Params params = MainWithDummy(1000, Consensus::VersionBitsDeployment::NO_TIMEOUT);
    // The heights used below are multiples of 2160, so the test stops here if the main-network
    // window changes.
    ASSERT_EQ(params.nVersionBitsWindow, 2160u);
    ASSERT_EQ(params.nVersionBitsThreshold, 1620u);

    const struct {
        int signals;
        ThresholdState window2;
        ThresholdState window3;
        int since2;
        int since3;
    } cases[] = {
        {1620, ThresholdState::LOCKED_IN, ThresholdState::ACTIVE, 4320, 6480},
        {1619, ThresholdState::STARTED, ThresholdState::STARTED, 2160, 2160},
        {2160, ThresholdState::LOCKED_IN, ThresholdState::ACTIVE, 4320, 6480},
        {0, ThresholdState::STARTED, ThresholdState::STARTED, 2160, 2160},
    };
    for (const auto& c : cases) {
        BlockTree tree;
        const std::vector<CBlockIndex*> chain = SignallingChain(tree, c.signals);
        // A new cache for each row, because its keys are entries of the chain built for that row.
        VersionBitsCache cache;
        // The block after p is in window (p.height + 1) / 2160.
        EXPECT_EQ(GetDeploymentState(nullptr, params, DUMMY, cache), ThresholdState::DEFINED);
        // Entry 2158 asks about block 2159, the last of window 0; entry 2159 asks about block
        // 2160, the first of window 1.
        EXPECT_EQ(GetDeploymentState(chain[2158], params, DUMMY, cache), ThresholdState::DEFINED);
        EXPECT_EQ(GetDeploymentState(chain[2159], params, DUMMY, cache), ThresholdState::STARTED);
        // Block 4319 is still in window 1. Even if the threshold has been met by then, the state
        // changes only at a window border.
        EXPECT_EQ(GetDeploymentState(chain[4318], params, DUMMY, cache), ThresholdState::STARTED);
        EXPECT_EQ(GetDeploymentState(chain[4319], params, DUMMY, cache), c.window2) << c.signals;
        EXPECT_EQ(GetDeploymentState(chain[5000], params, DUMMY, cache), c.window2) << c.signals;
        // Block 6480 was never built. Its state follows from the finished windows before it, so
        // the last entry is enough.
        EXPECT_EQ(GetDeploymentState(chain[6479], params, DUMMY, cache), c.window3) << c.signals;
        // While the state stays STARTED the height remains 2160, where it was first reached, and
        // isn't moved to each new window. A lock-in gives 4320, and becoming active gives 6480.
        EXPECT_EQ(GetDeploymentStateSinceHeight(chain[4319], params, DUMMY, cache), c.since2) << c.signals;
        EXPECT_EQ(GetDeploymentStateSinceHeight(chain[6479], params, DUMMY, cache), c.since3) << c.signals;
        EXPECT_EQ(GetDeploymentStateSinceHeight(chain[100], params, DUMMY, cache), 0); // DEFINED
    }
}

TEST(VersionBits, CachedAnswersMatchFreshOnes)
{
    // The cache keys windows by their last block; asking in any order must
    // give what a fresh computation gives.
    const Consensus::Params params = MainWithDummy(1000, Consensus::VersionBitsDeployment::NO_TIMEOUT);
    BlockTree tree;
    const std::vector<CBlockIndex*> chain = SignallingChain(tree, 1700);
    std::vector<int> heights;
    // A stride of 97 spreads 67 samples across the three windows; the heights added next cover the
    // borders, where an off-by-one would show.
    for (int h = 0; h < static_cast<int>(chain.size()); h += 97) heights.push_back(h);
    for (int h : {2158, 2159, 2160, 4319, 4320, 6479}) heights.push_back(h);
    std::mt19937 rng(yelt_test::RandomSeed());
    std::shuffle(heights.begin(), heights.end(), rng);

    // This cache is kept for all heights. In shuffled order a late window may be asked for first,
    // which makes the lookup walk back and fill in the earlier ones.
    VersionBitsCache shared;
    for (int h : heights) {
        VersionBitsCache fresh;
        EXPECT_EQ(GetDeploymentState(chain[h], params, DUMMY, shared),
                  GetDeploymentState(chain[h], params, DUMMY, fresh))
            << h;
        EXPECT_EQ(GetDeploymentStateSinceHeight(chain[h], params, DUMMY, shared),
                  GetDeploymentStateSinceHeight(chain[h], params, DUMMY, fresh))
            << h;
    }
    // Each deployment has a cache of its own, so questions about the dummy leave the one for
    // segwit empty.
    EXPECT_FALSE(shared.caches[DUMMY].empty());
    EXPECT_TRUE(shared.caches[Consensus::DEPLOY_SEGWIT].empty());
    ClearDeploymentCaches(shared);
    for (const ThresholdConditionCache& c : shared.caches) EXPECT_TRUE(c.empty());
}

TEST(VersionBits, TimeoutAtTheWindowsLastBlockFails)
{
    // Window 1 reaches the threshold, but its last block (4319) has median
    // time past 2000 + 4314 = 6314.
    const struct {
        // The last block of the window decides, and reaching the timeout exactly counts as timed
        // out: 6314 fails even with every block signalling, while 6315 still locks in. For 1500,
        // the median time at the end of window 0 is 4154, past both start and timeout, and the
        // timeout wins.
        int64_t timeout;
        ThresholdState window2;
    } cases[] = {
        {6314, ThresholdState::FAILED},
        {6315, ThresholdState::LOCKED_IN},
        {1500, ThresholdState::FAILED}, // timed out before it could start: DEFINED -> FAILED
    };
    for (const auto& c : cases) {
        const Consensus::Params params = MainWithDummy(1000, c.timeout);
        BlockTree tree;
        const std::vector<CBlockIndex*> chain = SignallingChain(tree, 2160);
        // Confirms the figure the rows are built on: the eleven blocks 4309 to 4319 have block
        // 4314 in the middle.
        ASSERT_EQ(chain[4319]->MedianPastTime(), 6314);
        VersionBitsCache cache;
        EXPECT_EQ(GetDeploymentState(chain[4319], params, DUMMY, cache), c.window2) << c.timeout;
        if (c.window2 == ThresholdState::FAILED) {
            EXPECT_EQ(GetDeploymentState(chain[6479], params, DUMMY, cache), ThresholdState::FAILED); // terminal
        }
    }
}

TEST(VersionBits, AlwaysActiveFromGenesis)
{
    const Consensus::Params params = MainWithDummy(Consensus::VersionBitsDeployment::ALWAYS_ACTIVE,
                                                   Consensus::VersionBitsDeployment::NO_TIMEOUT);
    BlockTree tree;
    // Version 1 signals nothing and 300 blocks don't fill one window, so ACTIVE can only come from
    // the special start time.
    const std::vector<CBlockIndex*> chain = BuildChain(tree, 300, [](int) { return 1; });
    VersionBitsCache cache;
    // The casts give all three list items the same type, which the loop over a braced list needs;
    // a null entry stands for asking about the first block.
    for (const CBlockIndex* p : {static_cast<const CBlockIndex*>(nullptr), static_cast<const CBlockIndex*>(chain[0]),
                                 static_cast<const CBlockIndex*>(chain[299])}) {
        EXPECT_EQ(GetDeploymentState(p, params, DUMMY, cache), ThresholdState::ACTIVE);
        EXPECT_EQ(GetDeploymentStateSinceHeight(p, params, DUMMY, cache), 0);
    }
    EXPECT_TRUE(cache.caches[DUMMY].empty()); // nothing to remember
}

TEST(VersionBits, RegtestDeployments)
{
    const Consensus::Params params = CreateChainParams("regtest")->GetConsensus();
    VersionBitsCache cache;
    for (Consensus::DeploymentIndex d : {Consensus::DEPLOY_TESTDUMMY, Consensus::DEPLOY_CSV, Consensus::DEPLOY_SEGWIT}) {
        EXPECT_EQ(GetDeploymentState(nullptr, params, d, cache), ThresholdState::ACTIVE) << d;
    }
    EXPECT_EQ(GetDeploymentState(nullptr, params, Consensus::DEPLOY_NSFIX, cache), ThresholdState::DEFINED);
}

TEST(VersionBits, WhichVersionsSignal)
{
    const Consensus::Params params = CreateChainParams("main")->GetConsensus();
    const VersionBitsConditionChecker segwit(Consensus::DEPLOY_SEGWIT); // bit 1
    const struct {
        // Unsigned, because 0xa0000002 doesn't fit a positive int32_t; the cast below turns it
        // into the signed version field. A block signals only if its top three bits are exactly
        // 001 and bit 1 is set.
        uint32_t version;
        bool signals;
    } cases[] = {
        {0x20000002, true},
        {0x3fffffff, true},  // top bits 001, every other bit set
        {0x60000002, false}, // top bits 011
        {0xa0000002, false}, // top bits 101
        {0x40000002, false},
        {0x00000002, false}, // a plain old version
        {0x20000000, false},
        {0x20000001, false}, // another deployment's bit
    };
    for (const auto& c : cases) {
        CBlockIndex e;
        e.nVersion = static_cast<int32_t>(c.version);
        EXPECT_EQ(segwit.BlockSignalsCondition(&e, params), c.signals) << std::hex << c.version;
    }
}

TEST(VersionBits, BitMasks)
{
    const Consensus::Params params = CreateChainParams("main")->GetConsensus();
    EXPECT_EQ(GetDeploymentBitMask(params, Consensus::DEPLOY_TESTDUMMY), 1u << 28);
    EXPECT_EQ(GetDeploymentBitMask(params, Consensus::DEPLOY_CSV), 1u << 0);
    EXPECT_EQ(GetDeploymentBitMask(params, Consensus::DEPLOY_SEGWIT), 1u << 1);
    EXPECT_EQ(GetDeploymentBitMask(params, Consensus::DEPLOY_NSFIX), 1u << 3);
    Consensus::Params odd = params;
    // 35 is 100011 in binary and its low five bits are 3. Shifting a 32-bit value by the full 35
    // would be undefined.
    odd.deployments[DUMMY].nBit = 35; // only the low five bits count
    EXPECT_EQ(GetDeploymentBitMask(odd, DUMMY), 1u << 3);
}

TEST(VersionBits, WindowStatistics)
{
    const Consensus::Params params = CreateChainParams("test")->GetConsensus(); // 144 / 108
    const int32_t signal = SIGNAL_NONE | (1 << 28);
    BlockTree tree;
    // Window 1 starts at 144; its first 10 blocks signal.
    const std::vector<CBlockIndex*> chain =
        BuildChain(tree, 300, [&](int h) { return (h >= 144 && h < 154) ? signal : SIGNAL_NONE; });

    // Elapsed is (height + 1) modulo 144, so 155 gives 12 and 143 gives 0. A window can miss 144 -
    // 108 = 36 signals, and lock-in stays possible while elapsed - count is no more than that.
    const struct {
        int height;
        int elapsed;
        int count;
        bool possible;
    } cases[] = {
        {155, 12, 10, true},  // 36 >= 2
        {153, 10, 10, true},
        {143, 0, 0, true},    // a window's last block: a new window follows
        {179, 36, 10, true},  // 36 >= 26
        {189, 46, 10, true},  // 36 >= 36
        {190, 47, 10, false}, // 36 < 37: can no longer lock in
        {100, 101, 0, false},
    };
    for (const auto& c : cases) {
        const DeploymentStatistics s = GetDeploymentStatistics(chain[c.height], params, DUMMY);
        EXPECT_EQ(s.period, 144);
        EXPECT_EQ(s.threshold, 108);
        EXPECT_EQ(s.elapsed, c.elapsed) << c.height;
        EXPECT_EQ(s.count, c.count) << c.height;
        EXPECT_EQ(s.possible, c.possible) << c.height;
    }
    // With no entry the period and threshold are still filled in, but possible is false, unlike at
    // height 143, where elapsed and count are 0 too.
    const DeploymentStatistics none = GetDeploymentStatistics(nullptr, params, DUMMY);
    EXPECT_EQ(none.period, 144);
    EXPECT_EQ(none.threshold, 108);
    EXPECT_EQ(none.elapsed, 0);
    EXPECT_EQ(none.count, 0);
    EXPECT_FALSE(none.possible);
}

TEST(VersionBits, DeploymentTable)
{
    // Listed in the order of the deployment indices. A new deployment needs its name added here,
    // since the loop runs up to the maximum index.
    const char* names[] = {"testdummy", "csv", "segwit", "nsfix"};
    for (int d = 0; d < Consensus::MAX_VERSION_BITS_DEPLOYMENTS; ++d) {
        EXPECT_EQ(std::string(VersionBitsDeploymentTable[d].name), names[d]);
        EXPECT_TRUE(VersionBitsDeploymentTable[d].forcible);
    }
}

} // namespace
