// Block acceptance beyond its refusals: what is stored and when, the
// witness commitment helpers, the script flags and the next block version.
#include "chain_fixture.h"

#include <consensus/versionbits.h>
#include <primitives/merkle.h>
#include <script/interpreter.h>
#include <util/hash.h>
#include <validation/blockcheck.h>
#include <validation/chainstate.h>
#include <validation/deployments.h>

#include <gtest/gtest.h>

#include <mutex>

using namespace chain_test;

namespace {

class AcceptBlocks : public ChainFixture
{
};

TEST_F(AcceptBlocks, UnrequestedBlocksThatAddNothingAreNotStored)
{
    CBlockIndex* tip = Extend(Genesis(), 5);
    // Less work than the tip.
    const CBlock stale = MakeBlock(tip->FindAncestor(2));
    CValidationState s;
    bool isNew = true;
    CBlockIndex* e = AcceptBlockData(stale, s, false, &isNew);
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(isNew);
    EXPECT_FALSE(e->nStatus & BLOCK_HAVE_DATA);
    // The same block requested is stored.
    e = AcceptBlockData(stale, s, true, &isNew);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(isNew);
    EXPECT_TRUE(e->nStatus & BLOCK_HAVE_DATA);
    // Known data: accepted again without storing.
    e = AcceptBlockData(stale, s, true, &isNew);
    EXPECT_FALSE(isNew);
}

TEST_F(AcceptBlocks, BadHeightWordIsRefusedBeforeItGetsAnEntry)
{
    CBlockIndex* tip = Extend(Genesis(), 4);
    BlockSpec spec;
    spec.heightWord = 2;
    const CBlock b = MakeBlock(tip, spec);
    CValidationState s;
    EXPECT_EQ(AcceptBlockData(b, s), nullptr);
    int score = 0;
    ASSERT_TRUE(s.IsInvalid(score));
    EXPECT_EQ(score, 100);
    EXPECT_EQ(s.GetRejectReason(), "bad-height");
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    EXPECT_EQ(LookupBlockIndex(b.GetHash()), nullptr);
}

TEST_F(AcceptBlocks, WitnessCommitmentHelpers)
{
    CBlockIndex* tip = Extend(Genesis(), 2);
    CMutableTransaction spend(*MakeSpend(11));
    spend.vin[0].scriptWitness.stack = {{9, 9}};
    BlockSpec spec;
    spec.txs = {MakeTransactionHandle(std::move(spend))};
    spec.solve = false;
    CBlock b = MakeBlock(tip, spec);
    EXPECT_EQ(FindWitnessCommitmentOutput(b), -1);
    const std::vector<unsigned char> script = AddCoinbaseWitnessCommitment(b, tip, Consensus());
    ASSERT_EQ(script.size(), 38u);
    // The commitment written from its definition: double SHA-256 of the witness root and 32 zero bytes.
    const uint256 root = ComputeBlockWitnessMerkleRoot(b);
    const std::vector<unsigned char> zero(32, 0);
    const uint256 expect = Hash(root.begin(), root.end(), zero.data(), zero.data() + 32);
    EXPECT_EQ(std::vector<unsigned char>(script.begin(), script.begin() + 6),
              (std::vector<unsigned char>{0x6a, 0x24, 0xaa, 0x21, 0xa9, 0xed}));
    EXPECT_TRUE(std::equal(expect.begin(), expect.end(), script.begin() + 6));
    EXPECT_EQ(FindWitnessCommitmentOutput(b), 1);
    EXPECT_EQ(b.vtx[0]->vin[0].scriptWitness.stack, (std::vector<std::vector<unsigned char>>{zero}));
    // A second pattern output later in the coinbase is the one that counts.
    CMutableTransaction cb(*b.vtx[0]);
    cb.vout.push_back(cb.vout[1]);
    b.vtx[0] = MakeTransactionHandle(std::move(cb));
    EXPECT_EQ(FindWitnessCommitmentOutput(b), 2);
    // Adding again changes nothing.
    EXPECT_TRUE(AddCoinbaseWitnessCommitment(b, tip, Consensus()).empty());

    b.hashMerkleRoot = ComputeBlockMerkleRoot(b);
    Solve(b, uint256());
    CValidationState s;
    EXPECT_NE(AcceptBlockData(b, s), nullptr) << FormatValidationStateText(s);
}

TEST_F(AcceptBlocks, ScriptFlagsAndNextVersion)
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    const Consensus::Params& c = Consensus();
    // Regtest: csv and segwit always active, DER from 1251, lock-time opcode from 1351.
    const unsigned always = SCRIPT_VERIFY_P2SH | SCRIPT_VERIFY_SEQUENCE_OPCODE | SCRIPT_VERIFY_WITNESS |
                            SCRIPT_VERIFY_EMPTY_DUMMY;
    EXPECT_EQ(GetBlockScriptFlags(Genesis(), 1, c), always);
    EXPECT_EQ(GetBlockScriptFlags(Genesis(), 1251, c), always | SCRIPT_VERIFY_STRICT_DER);
    EXPECT_EQ(GetBlockScriptFlags(Genesis(), 1351, c),
              always | SCRIPT_VERIFY_STRICT_DER | SCRIPT_VERIFY_LOCKTIME_OPCODE);
    // Nothing is being signalled in regtest's first window ("nsfix" waits for a window boundary).
    EXPECT_EQ(GetDeploymentState(Genesis(), c, Consensus::DEPLOY_NSFIX, gVersionBitsCache), ThresholdState::DEFINED);
    EXPECT_EQ(NextBlockVersion(Genesis(), c), 0x20000000);
    EXPECT_TRUE(IsSegwitActiveAfter(Genesis(), c));
}

TEST_F(AcceptBlocks, NextVersionSignalsAStartedDeployment)
{
    CBlockIndex* tip = Extend(Genesis(), 143); // the next block opens the second window
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    EXPECT_EQ(GetDeploymentState(tip, Consensus(), Consensus::DEPLOY_NSFIX, gVersionBitsCache),
              ThresholdState::STARTED);
    EXPECT_EQ(NextBlockVersion(tip, Consensus()), 0x20000008);
}

TEST_F(AcceptBlocks, FinalityForTheNextBlock)
{
    Extend(Genesis(), 3); // next height 4
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    const CTransactionHandle byHeight = MakeSpend(20, COIN, 4, 0);
    const CTransactionHandle nextHeight = MakeSpend(21, COIN, 3, 0);
    EXPECT_FALSE(CheckTxFinalForNextBlock(*byHeight, 0));
    EXPECT_TRUE(CheckTxFinalForNextBlock(*nextHeight, 0));
    // By time: median time past (flag 2) against the adjusted clock; -1 counts as 0.
    const uint32_t mtp = static_cast<uint32_t>(Tip()->MedianPastTime());
    const CTransactionHandle byTime = MakeSpend(22, COIN, mtp + 1, 0);
    EXPECT_FALSE(CheckTxFinalForNextBlock(*byTime, 2));
    EXPECT_TRUE(CheckTxFinalForNextBlock(*byTime, 0));
    EXPECT_TRUE(CheckTxFinalForNextBlock(*byTime, -1));
}

} // namespace
