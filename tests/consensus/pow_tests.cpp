#include <consensus/pow.h>

#include "block_tree_fixture.h"

#include <consensus/chainparams.h>
#include <util/arith_uint256.h>

#include <gtest/gtest.h>

namespace {

using yelt_test::BlockTree;

// A parent whose own parent is `solveTime` seconds older, both carrying `bits`.
struct TwoBlocks {
    BlockTree tree;
    CBlockIndex* parent;
    TwoBlocks(int64_t solveTime, uint32_t bits)
    {
        CBlockIndex* genesis = tree.Add(nullptr, 1700000000, bits);
        CBlockIndex* first = tree.Add(genesis, 1700000000 + 600, bits);
        parent = tree.Add(first, static_cast<uint32_t>(1700000000 + 600 + solveTime), bits);
    }
};

TEST(Difficulty, RetargetsFromTheLastSolveTime)
{
    const Consensus::Params params = CreateChainParams("main")->GetConsensus();
    // Target 0x0ffff0 * 2^200, so the scaled mantissas below are exact.
    const uint32_t bits = 0x1c0ffff0;
    const struct {
        int64_t solveTime;
        uint32_t expected; // 0x0ffff0 * actual / 120
    } cases[] = {
        {120, 0x1c0ffff0},  // on time: unchanged
        {0, 0x1c0dfff2},    // actual 120 - 15 = 105: 12.5% harder
        {1000, 0x1c17ffe8}, // 120 + 110 = 230, clamped to 180: +50%
        {600, 0x1c17ffe8},  // 120 + 60 = 180 exactly
        {-100, 0x1c0c665a}, // (-100 - 120) / 8 truncates to -27: actual 93
        {-1000, 0x1c0bfff4}, // far below: clamped to 90, -25%
        {-120, 0x1c0bfff4}, // (-240) / 8 = -30: actual 90 exactly
        {127, 0x1c0ffff0},  // 7 / 8 truncates to 0
        {128, 0x1c102212},  // actual 121
    };
    for (const auto& c : cases) {
        TwoBlocks chain(c.solveTime, bits);
        EXPECT_EQ(GetNextTargetBits(chain.parent, nullptr, params), c.expected) << c.solveTime;
        EXPECT_EQ(CalculateNextTargetBits(chain.parent, chain.parent->pprev->GetBlockTime(), params), c.expected)
            << c.solveTime;
    }
}

TEST(Difficulty, BlockAfterGenesisMeasuresFromGenesis)
{
    const Consensus::Params params = CreateChainParams("main")->GetConsensus();
    BlockTree tree;
    CBlockIndex* genesis = tree.Add(nullptr, 1700000000, 0x1c0ffff0);
    // The window of the block after genesis starts and ends at genesis: solve time 0.
    EXPECT_EQ(GetNextTargetBits(genesis, nullptr, params), 0x1c0dfff2u);
}

TEST(Difficulty, NeverEasierThanTheLimit)
{
    const Consensus::Params params = CreateChainParams("test")->GetConsensus();
    // 0x0ffff0 * 2^224 * 1.5 is above 2^244 - 1: the limit's compact form.
    TwoBlocks chain(1000, 0x1f0ffff0);
    const uint32_t limitBits = ArithFromUint256(params.targetLimit).ToCompactBits();
    EXPECT_EQ(limitBits, 0x1f0fffffu);
    EXPECT_EQ(GetNextTargetBits(chain.parent, nullptr, params), limitBits);
}

TEST(Difficulty, NoRetargetingRepeatsTheParentsBits)
{
    const Consensus::Params params = CreateChainParams("regtest")->GetConsensus();
    ASSERT_TRUE(params.fNoRetargeting);
    for (int64_t solve : {0, 1000, -500}) {
        TwoBlocks chain(solve, 0x1e123456);
        EXPECT_EQ(GetNextTargetBits(chain.parent, nullptr, params), 0x1e123456u);
        EXPECT_EQ(CalculateNextTargetBits(chain.parent, 0, params), 0x1e123456u);
    }
}

TEST(DifficultyDeathTest, NullParentStops)
{
    const Consensus::Params params = CreateChainParams("main")->GetConsensus();
    EXPECT_DEATH((void)GetNextTargetBits(nullptr, nullptr, params), "pindexLast != nullptr");
}

TEST(Difficulty, HashAgainstTarget)
{
    const Consensus::Params params = CreateChainParams("main")->GetConsensus();
    const uint32_t bits = 0x1c0ffff0;
    arith_uint256 target;
    target.DecodeCompactTarget(bits);
    const uint256 atTarget = Uint256FromArith(target);
    const uint256 aboveTarget = Uint256FromArith(target + 1);
    const uint256 zero;

    const struct {
        uint256 hash;
        uint32_t bits;
        bool ok;
    } cases[] = {
        {atTarget, bits, true},      // equal passes
        {zero, bits, true},
        {aboveTarget, bits, false},
        {zero, 0x00000000, false},   // zero target
        {zero, 0x03000000, false},   // zero mantissa
        {zero, 0x1c8ffff0, false},   // sign bit with a mantissa: negative
        {zero, 0xff0fffff, false},   // exponent beyond 256 bits
        {zero, 0x1f1fffff, false},   // above the network's limit
        {zero, 0x1f0fffff, true},    // the limit's own compact form
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HashMeetsTarget(c.hash, c.bits, params), c.ok) << std::hex << c.bits << " " << c.hash.HexText();
    }

    // With no limit in the way, an overflowing encoding is still refused,
    // even though its value taken modulo 2^256 (2^248) would fit.
    Consensus::Params unlimited = params;
    unlimited.targetLimit = uint256S("ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff");
    EXPECT_TRUE(HashMeetsTarget(zero, 0x2100ffff, unlimited)); // 0xffff * 2^240 fits
    EXPECT_FALSE(HashMeetsTarget(zero, 0x22000101, unlimited));
}

} // namespace
