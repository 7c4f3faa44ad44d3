// Who sent a block is remembered until validation connects or refuses it,
// so the sender of a block stored ahead of its parent is still punished.
#include "peerlogic/peer_test_util.h"

#include <consensus/chain.h>
#include <script/script.h>
#include <consensus/chain_queries.h>
#include <validation/chainstate.h>

#include <gtest/gtest.h>

using namespace peer_test;

namespace {

class BlockOriginTest : public PeerLogicFixture
{
protected:
    bool OriginKnown(const uint256& hash)
    {
        std::lock_guard<std::recursive_mutex> l(cs_main);
        return mapBlockOrigin.count(hash) != 0;
    }
    bool Stored(const uint256& hash)
    {
        std::lock_guard<std::recursive_mutex> l(cs_main);
        const CBlockIndex* index = LookupBlockIndex(hash);
        return index != nullptr && (index->nStatus & BLOCK_HAVE_DATA) != 0;
    }
};

TEST_F(BlockOriginTest, BlockStoredBeforeItsParentAndRefusedLaterPunishesItsSender)
{
    LeaveInitialDownload();
    CConnNode* sender = AddPeer();
    PeerOptions honest;
    honest.ip = "9.9.9.9";
    CConnNode* other = AddPeer(honest);

    const CBlock parent = MakeBlock(Tip());
    CBlockIndex* parentIndex = nullptr;
    {
        CValidationState state;
        parentIndex = AcceptHeader(parent, state);
        ASSERT_NE(parentIndex, nullptr) << state.GetRejectReason();
    }
    // Valid in itself; only connecting it shows that its transaction spends
    // a coin that does not exist.
    CMutableTransaction spend;
    spend.nVersion = 2;
    spend.vin.emplace_back(COutPoint(uint256S("77"), 0));
    spend.vout.emplace_back(COIN, CScript() << OP_1);
    chain_test::BlockSpec bad;
    bad.txs = {MakeTransactionHandle(CTransaction(spend))};
    const CBlock child = MakeBlock(parentIndex, bad);

    Send(sender, "block", Payload(NODE_PROTOCOL_VERSION, child));
    ASSERT_TRUE(Stored(child.GetHash()));
    EXPECT_EQ(Score(sender), 0);
    EXPECT_TRUE(OriginKnown(child.GetHash())) << "kept while the block waits for its parent";

    Send(other, "block", Payload(NODE_PROTOCOL_VERSION, parent));
    EXPECT_EQ(Tip()->GetBlockHash(), parent.GetHash());
    EXPECT_GE(Score(sender), 100);
    EXPECT_EQ(Score(other), 0);
    EXPECT_FALSE(OriginKnown(child.GetHash()));
    EXPECT_FALSE(OriginKnown(parent.GetHash()));

    // A block already connected, sent again, leaves no entry behind.
    Send(other, "block", Payload(NODE_PROTOCOL_VERSION, parent));
    EXPECT_FALSE(OriginKnown(parent.GetHash()));
    EXPECT_EQ(Score(other), 0);
}

TEST_F(BlockOriginTest, BlockConnectedAtOnceLeavesNoEntry)
{
    LeaveInitialDownload();
    CConnNode* peer = AddPeer();
    const CBlock next = MakeBlock(Tip());
    Send(peer, "block", Payload(NODE_PROTOCOL_VERSION, next));
    EXPECT_EQ(Tip()->GetBlockHash(), next.GetHash());
    EXPECT_FALSE(OriginKnown(next.GetHash()));
    EXPECT_EQ(Score(peer), 0);
}

} // namespace
