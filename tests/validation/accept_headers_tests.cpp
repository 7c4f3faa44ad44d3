// Header checks and header acceptance, one by one and in batches.
#include "chain_fixture.h"

#include <consensus/pow.h>
#include <primitives/pow_hooks.h>
#include <validation/chainstate.h>
#include <validation/headers.h>

#include <gtest/gtest.h>

#include <mutex>

using namespace chain_test;

namespace {

class AcceptHeaders : public ChainFixture
{
};

TEST_F(AcceptHeaders, FixtureBuildsChainsAndForks)
{
    CBlockIndex* tip = Extend(Genesis(), 20);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->nHeight, 20);
    EXPECT_EQ(Tip(), tip);
    CBlockIndex* fork = Extend(tip->pprev->pprev, 3);
    ASSERT_NE(fork, nullptr);
    EXPECT_EQ(fork->nHeight, 21);
    EXPECT_EQ(Tip(), fork);
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    EXPECT_EQ(FindLastCommonAncestor(tip, fork)->nHeight, 18);
    EXPECT_TRUE(fork->IsValidUpTo(BLOCK_VALID_TRANSACTIONS));
    EXPECT_TRUE(fork->nStatus & BLOCK_HAVE_DATA);
    EXPECT_EQ(fork->nChainTx, 22u);
}

} // namespace
