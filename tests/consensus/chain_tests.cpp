#include <consensus/chain.h>

#include "block_tree_fixture.h"

#include <consensus/chainparams.h>

#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

using yelt_test::BlockTree;
using yelt_test::WalkBackTo;

std::vector<int> LocatorHeights(const CBlockLocator& locator, const std::vector<const CBlockIndex*>& byId)
{
    std::vector<int> heights;
    for (const uint256& id : locator.vHave) {
        int found = -1;
        for (const CBlockIndex* e : byId) {
            if (e->GetBlockHash() == id) found = e->nHeight;
        }
        heights.push_back(found);
    }
    return heights;
}

std::vector<const CBlockIndex*> Ancestry(const CBlockIndex* tip)
{
    std::vector<const CBlockIndex*> all;
    for (; tip; tip = tip->pprev) all.push_back(tip);
    return all;
}

TEST(BlockIndex, SkipHeights)
{
    const struct {
        int height;
        int skip;
    } cases[] = {{0, 0},   {1, 0},     {2, 0},     {3, 1},     {6, 4},      {7, 1},   {10, 8},
                 {12, 8},  {100, 96},  {101, 65},  {1000, 992}, {1001, 961}, {4, 0},  {5, 1},
                 {8, 0},   {9, 1},     {16, 0},    {17, 1},    {1024, 0},   {1025, 1}};
    for (const auto& c : cases) EXPECT_EQ(SkipHeightFor(c.height), c.skip) << c.height;
}

TEST(BlockIndex, FindAncestorAgreesWithParentWalk)
{
    BlockTree tree;
    const CBlockIndex* tip = tree.Chain(3000);
    // Every entry's skip pointer sits where the rule says, and every lookup
    // from a spread of starting points lands where a plain walk lands.
    for (const CBlockIndex* e = tip; e; e = e->pprev) {
        if (e->pprev) {
            ASSERT_NE(e->pskip, nullptr);
            EXPECT_EQ(e->pskip->nHeight, SkipHeightFor(e->nHeight));
        } else {
            EXPECT_EQ(e->pskip, nullptr);
        }
    }
    for (int from : {0, 1, 2, 7, 64, 101, 1001, 2047, 2048, 2999}) {
        const CBlockIndex* start = WalkBackTo(tip, from);
        for (int h = 0; h <= from; ++h) {
            ASSERT_EQ(start->FindAncestor(h), WalkBackTo(start, h)) << from << " -> " << h;
        }
        EXPECT_EQ(start->FindAncestor(from), start);
        EXPECT_EQ(start->FindAncestor(-1), nullptr);
        EXPECT_EQ(start->FindAncestor(from + 1), nullptr);
    }
}

TEST(BlockIndex, BlockWork)
{
    const struct {
        uint32_t bits;
        const char* work; // hex
    } cases[] = {
        {0x1d00ffff, "100010001"}, // the classic difficulty-1 block: 2^256 / (0xffff * 2^208 + 1)
        {0x207fffff, "2"},
        {0x00000000, "0"},         // zero target
        {0x01fedcba, "0"},         // sign bit with a non-zero mantissa: negative
        {0xff123456, "0"},         // beyond 256 bits
        {0x04000000, "0"},         // zero mantissa
        {0x1f0fffff, "1000"},      // 2^256 / (0x0fffff * 2^224 + 1), just above 2^12
    };
    for (const auto& c : cases) {
        CBlockIndex e;
        e.nBits = c.bits;
        EXPECT_EQ(ComputeBlockWork(e), arith_uint256().ParseHex(c.work)) << std::hex << c.bits;
    }
}

TEST(BlockIndex, ProofEquivalentTime)
{
    const Consensus::Params params = CreateChainParams("main")->GetConsensus();
    BlockTree tree;
    CBlockIndex* genesis = tree.Add(nullptr, 1000);
    CBlockIndex* tip = tree.Extend(genesis, 9);
    // Ten blocks of equal work are nine spacings apart from the first.
    EXPECT_EQ(BlockProofEquivalentTime(*tip, *genesis, *tip, params), 9 * 120);
    EXPECT_EQ(BlockProofEquivalentTime(*genesis, *tip, *tip, params), -9 * 120);
    EXPECT_EQ(BlockProofEquivalentTime(*tip, *tip, *tip, params), 0);

    // A work difference worth more than 2^63 - 1 seconds saturates, both ways.
    CBlockIndex heavy = *tip;
    heavy.nChainWork = arith_uint256(1) << 200;
    EXPECT_EQ(BlockProofEquivalentTime(heavy, *genesis, *tip, params), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(BlockProofEquivalentTime(*genesis, heavy, *tip, params), -std::numeric_limits<int64_t>::max());
}

TEST(BlockIndex, MedianPastTime)
{
    BlockTree tree;
    // Out-of-order times: the median is taken of the sorted last 11.
    const uint32_t times[] = {50, 10, 40, 20, 30, 90, 80, 70, 60, 100, 5, 200};
    CBlockIndex* e = nullptr;
    std::vector<int64_t> medians;
    for (uint32_t t : times) {
        e = tree.Add(e, t);
        medians.push_back(e->MedianPastTime());
    }
    // 1 entry: 50; 2: {10,50} -> 50; 3: {10,40,50} -> 40; ...; 12 entries use the last 11.
    const std::vector<int64_t> expected = {50, 50, 40, 40, 30, 40, 40, 50, 50, 60, 50, 60};
    EXPECT_EQ(medians, expected);
}

TEST(BlockIndex, ValidityLevelsAndFlags)
{
    CBlockIndex e;
    EXPECT_FALSE(e.IsValidUpTo(BLOCK_VALID_LINKED));
    EXPECT_TRUE(e.RaiseValidityTo(BLOCK_VALID_LINKED));
    EXPECT_FALSE(e.RaiseValidityTo(BLOCK_VALID_LINKED)); // already there
    e.nStatus |= BLOCK_HAVE_DATA | BLOCK_WITNESS_VALIDATED;
    EXPECT_TRUE(e.RaiseValidityTo(BLOCK_VALID_TRANSACTIONS));
    EXPECT_EQ(e.nStatus, BLOCK_VALID_TRANSACTIONS | BLOCK_HAVE_DATA | BLOCK_WITNESS_VALIDATED); // flags kept
    EXPECT_TRUE(e.IsValidUpTo()); // default level: transactions
    EXPECT_FALSE(e.IsValidUpTo(BLOCK_VALID_CONNECTED));
    EXPECT_FALSE(e.RaiseValidityTo(BLOCK_VALID_LINKED)); // never lowered
    EXPECT_EQ(e.nStatus & BLOCK_VALID_MASK, BLOCK_VALID_TRANSACTIONS);

    for (uint32_t failure : {BLOCK_FAILED_VALID, BLOCK_FAILED_ANCESTOR}) {
        CBlockIndex failed;
        failed.nStatus = BLOCK_VALID_CONNECTED | failure;
        EXPECT_FALSE(failed.IsValidUpTo(BLOCK_VALID_LINKED));
        failed.nStatus = BLOCK_VALID_LINKED | failure;
        EXPECT_FALSE(failed.RaiseValidityTo(BLOCK_VALID_CONNECTED));
        EXPECT_EQ(failed.nStatus, BLOCK_VALID_LINKED | failure);
    }
}

TEST(BlockIndex, DiskPositionsNeedTheirFlags)
{
    CBlockIndex e;
    e.nFile = 3;
    e.nDataPos = 1000;
    e.nUndoPos = 77;
    EXPECT_TRUE(e.DataPosition().IsNull());
    EXPECT_TRUE(e.UndoPosition().IsNull());
    EXPECT_EQ(e.DataPosition(), CBlockDiskPos(-1, 0));
    e.nStatus = BLOCK_HAVE_DATA;
    EXPECT_EQ(e.DataPosition(), CBlockDiskPos(3, 1000));
    EXPECT_TRUE(e.UndoPosition().IsNull());
    e.nStatus = BLOCK_HAVE_UNDO_DATA;
    EXPECT_TRUE(e.DataPosition().IsNull());
    EXPECT_EQ(e.UndoPosition(), CBlockDiskPos(3, 77));
    EXPECT_EQ(CBlockDiskPos(3, 77).ToString(), "CBlockDiskPos(nFile=3, nPos=77)");
}

TEST(BlockIndex, BuildHeaderRestoresTheHeader)
{
    CBlockHeader header;
    header.nVersion = 0x20000002;
    header.hashMerkleRoot = uint256S("11");
    header.nTime = 1700000000;
    header.nBits = 0x1f0fffff;
    header.nNonce = 1;
    header.hashOVC = uint256S("22");
    header.cnHeader.major_version = 10;
    header.cnHeader.timestamp = 1700000001;
    header.cnHeader.nonce = 99;
    header.cnHeader.merkle_root = uint256S("33");
    header.cnHeader.num_txes = 4;

    BlockTree tree;
    CBlockIndex* parent = tree.Add(nullptr, 1000);
    header.hashPrevBlock = parent->GetBlockHash();
    CBlockIndex e(header);
    e.pprev = parent;
    EXPECT_EQ(e.BuildHeader().GetLinkHash(), header.GetLinkHash());
    const CBlockHeader rebuilt = e.BuildHeader();
    EXPECT_EQ(rebuilt.hashPrevBlock, parent->GetBlockHash());
    EXPECT_EQ(rebuilt.hashOVC, header.hashOVC);
    EXPECT_EQ(GetCryptoNoteHashingBlob(rebuilt.cnHeader), GetCryptoNoteHashingBlob(header.cnHeader));
    EXPECT_TRUE(CBlockIndex(header).BuildHeader().hashPrevBlock.IsZero()); // no parent
}

// Genesis - 1 - ... - 10 (main), with a branch 6' - 7' - 8' off block 5.
struct ForkedTree {
    BlockTree tree;
    CBlockIndex* genesis;
    CBlockIndex* fork; // height 5
    CBlockIndex* mainTip; // height 10
    CBlockIndex* sideTip; // height 8, on the branch
    ForkedTree()
    {
        genesis = tree.Add(nullptr, 1000);
        fork = tree.Extend(genesis, 5);
        mainTip = tree.Extend(fork, 5);
        sideTip = tree.Extend(fork, 3, 7);
    }
};

TEST(IndexChain, AssignTipAndQueries)
{
    ForkedTree t;
    CIndexChain chain;
    EXPECT_EQ(chain.Height(), -1);
    EXPECT_EQ(chain.Tip(), nullptr);
    EXPECT_EQ(chain.Genesis(), nullptr);
    EXPECT_EQ(chain.AtHeight(0), nullptr);

    chain.AssignTip(t.mainTip);
    EXPECT_EQ(chain.Height(), 10);
    EXPECT_EQ(chain.Tip(), t.mainTip);
    EXPECT_EQ(chain.Genesis(), t.genesis);
    for (int h = 0; h <= 10; ++h) EXPECT_EQ(chain.AtHeight(h), WalkBackTo(t.mainTip, h));
    EXPECT_EQ(chain.AtHeight(11), nullptr);
    EXPECT_EQ(chain.AtHeight(-1), nullptr);
    EXPECT_TRUE(chain.Includes(t.fork));
    EXPECT_FALSE(chain.Includes(t.sideTip));
    EXPECT_FALSE(chain.Includes(nullptr));

    // Switching branches keeps the shared slots and drops the surplus ones.
    CBlockIndex* const shared3 = chain.AtHeight(3);
    chain.AssignTip(t.sideTip);
    EXPECT_EQ(chain.Height(), 8);
    EXPECT_EQ(chain.AtHeight(3), shared3);
    for (int h = 0; h <= 8; ++h) EXPECT_EQ(chain.AtHeight(h), WalkBackTo(t.sideTip, h));
    EXPECT_FALSE(chain.Includes(t.mainTip));

    // An ancestor of the tip shortens the chain.
    chain.AssignTip(t.fork);
    EXPECT_EQ(chain.Height(), 5);
    EXPECT_EQ(chain.Tip(), t.fork);

    chain.AssignTip(nullptr);
    EXPECT_EQ(chain.Height(), -1);
}

TEST(IndexChain, ForkPointAndCommonAncestor)
{
    ForkedTree t;
    CIndexChain chain;
    EXPECT_EQ(chain.FindForkPoint(t.mainTip), nullptr); // empty chain
    chain.AssignTip(t.mainTip);

    EXPECT_EQ(chain.FindForkPoint(nullptr), nullptr);
    EXPECT_EQ(chain.FindForkPoint(t.sideTip), t.fork);
    EXPECT_EQ(chain.FindForkPoint(t.sideTip->pprev), t.fork);
    EXPECT_EQ(chain.FindForkPoint(t.mainTip), t.mainTip);
    EXPECT_EQ(chain.FindForkPoint(t.fork), t.fork);

    CIndexChain shortChain;
    shortChain.AssignTip(t.mainTip->FindAncestor(3));
    EXPECT_EQ(shortChain.FindForkPoint(t.sideTip), t.mainTip->FindAncestor(3)); // entry higher than the chain

    EXPECT_EQ(FindLastCommonAncestor(t.mainTip, t.sideTip), t.fork);
    EXPECT_EQ(FindLastCommonAncestor(t.sideTip, t.mainTip), t.fork);
    EXPECT_EQ(FindLastCommonAncestor(t.fork, t.mainTip), t.fork); // entry and its descendant
    EXPECT_EQ(FindLastCommonAncestor(t.mainTip, t.genesis), t.genesis);
    EXPECT_EQ(FindLastCommonAncestor(t.mainTip, t.mainTip), t.mainTip);
}

TEST(IndexChain, LocatorHeights)
{
    BlockTree tree;
    CBlockIndex* tip = tree.Chain(201);
    const std::vector<const CBlockIndex*> all = Ancestry(tip);
    CIndexChain chain;
    chain.AssignTip(tip);

    const struct {
        int from;
        std::vector<int> heights;
    } cases[] = {
        {0, {0}},
        {5, {5, 4, 3, 2, 1, 0}},
        {11, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {12, {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {13, {13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 0}},
        {100, {100, 99, 98, 97, 96, 95, 94, 93, 92, 91, 90, 89, 87, 83, 75, 59, 27, 0}},
        {200, {200, 199, 198, 197, 196, 195, 194, 193, 192, 191, 190, 189, 187, 183, 175, 159, 127, 63, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LocatorHeights(chain.BuildLocator(chain.AtHeight(c.from)), all), c.heights) << c.from;
    }
    // No entry: from the tip; empty chain and no entry: nothing.
    EXPECT_EQ(LocatorHeights(chain.BuildLocator(), all), cases[6].heights);
    EXPECT_TRUE(CIndexChain().BuildLocator().IsNull());

    CIndexChain genesisOnly;
    genesisOnly.AssignTip(chain.Genesis());
    EXPECT_EQ(genesisOnly.BuildLocator().vHave.size(), 1u);
}

TEST(IndexChain, LocatorOfABranchWalksItsOwnAncestors)
{
    ForkedTree t;
    CIndexChain chain;
    chain.AssignTip(t.mainTip);
    const CBlockLocator locator = chain.BuildLocator(t.sideTip);
    std::vector<uint256> expected;
    for (const CBlockIndex* e = t.sideTip; e; e = e->pprev) expected.push_back(e->GetBlockHash());
    EXPECT_EQ(locator.vHave, expected);
}

TEST(IndexChain, FirstWithTimeAtLeast)
{
    BlockTree tree;
    // Times 1000, 1100, 1050 (max stays 1100), 1300, 1200 (max 1300).
    CBlockIndex* e = tree.Add(nullptr, 1000);
    e = tree.Add(e, 1100);
    e = tree.Add(e, 1050);
    e = tree.Add(e, 1300);
    e = tree.Add(e, 1200);
    CIndexChain chain;
    chain.AssignTip(e);
    const struct {
        int64_t time;
        int height; // -1: none
    } cases[] = {{0, 0}, {-5, 0}, {1000, 0}, {1001, 1}, {1100, 1}, {1101, 3}, {1300, 3}, {1301, -1},
                 {int64_t{1} << 40, -1}};
    for (const auto& c : cases) {
        const CBlockIndex* found = chain.FindFirstWithTimeAtLeast(c.time);
        EXPECT_EQ(found, c.height < 0 ? nullptr : chain.AtHeight(c.height)) << c.time;
    }
    EXPECT_EQ(CIndexChain().FindFirstWithTimeAtLeast(0), nullptr);
}

} // namespace
