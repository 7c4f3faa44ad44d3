/*
 * Checks the bookkeeping behind block relay: who first sent a block, which peers are kept for
 * high-bandwidth relay, and how a "getblocktxn" request is answered. The first two work on plain
 * containers owned by the test. The answer tests build a small block, pass a callback that adds up
 * penalty points, and read the reply from an in-memory peer's send queue.
 */
#include <peerlogic/relay_compact.h>

#include <net/connman.h>
#include <peerlogic/blockencodings.h>
#include <primitives/block.h>

#include "net/net_test_util.h"
#include "relay_test_util.h"

#include <gtest/gtest.h>

#include <list>

namespace {

uint256 Id(uint32_t n)
{
    uint256 v;
    for (int i = 0; i < 4; ++i) v.begin()[i] = static_cast<unsigned char>(n >> (8 * i));
    return v;
}

TEST(BlockOriginMapTest, FirstSenderStaysPeersLeaveAndTheBoundHolds)
{
    BlockOriginMap map;
    EXPECT_TRUE(RecordBlockOrigin(map, Id(1), 7, true));
    // The refused call must leave the stored flag alone too: it stays true although this call
    // passed false.
    EXPECT_FALSE(RecordBlockOrigin(map, Id(1), 8, false)); // the first sender stays
    EXPECT_EQ(map.at(Id(1)), std::make_pair(NodeId{7}, true));

    // Blocks 2 and 4 come from peer 0, blocks 3 and 5 from peer 1. With block 1 from peer 7 that
    // makes five, and forgetting peer 1 leaves three.
    for (uint32_t i = 2; i < 6; ++i) ASSERT_TRUE(RecordBlockOrigin(map, Id(i), i % 2, false));
    ForgetBlockOriginsOfPeer(map, 1);
    EXPECT_EQ(map.size(), 3u);
    for (const auto& entry : map) EXPECT_NE(entry.second.first, 1);

    // Full: room is made, the size never passes the bound.
    BlockOriginMap small;
    for (uint32_t i = 0; i < 10; ++i) ASSERT_TRUE(RecordBlockOrigin(small, Id(i), 1, false, 4));
    EXPECT_EQ(small.size(), 4u);
    // The entry just recorded must survive the making of room. Which older ones go is left open.
    EXPECT_EQ(small.count(Id(9)), 1u);

    BlockOriginMap big;
    // No bound is passed, so this exercises the default one with 500 records too many.
    for (uint32_t i = 0; i < MAX_BLOCK_ORIGINS + 500; ++i) RecordBlockOrigin(big, Id(i), 1, false);
    EXPECT_EQ(big.size(), MAX_BLOCK_ORIGINS);
}

TEST(HighBandwidthPeersTest, FourthPeerDemotesTheOldest)
{
    std::list<NodeId> peers;
    for (NodeId id : {1, 2, 3}) {
        const auto c = SelectHighBandwidthPeer(peers, id);
        EXPECT_TRUE(c.added);
        EXPECT_FALSE(c.demoted);
    }
    // Chosen again: moved to the back, nothing to send.
    auto again = SelectHighBandwidthPeer(peers, 1);
    EXPECT_FALSE(again.added);
    EXPECT_FALSE(again.demoted);
    // The front of the list is the oldest choice. This move is what spares peer 1 below: the
    // fourth peer pushes out 2 instead.
    EXPECT_EQ(peers, (std::list<NodeId>{2, 3, 1}));

    const auto fourth = SelectHighBandwidthPeer(peers, 4);
    EXPECT_TRUE(fourth.added);
    ASSERT_TRUE(fourth.demoted);
    EXPECT_EQ(*fourth.demoted, 2);
    EXPECT_EQ(peers, (std::list<NodeId>{3, 1, 4}));
}

// The witness holds one byte, enough for HasWitness to tell the two encodings apart.
CTransactionHandle WitnessTx(uint32_t n)
{
    CMutableTransaction m;
    m.vin.emplace_back(COutPoint(Id(n + 100), 0));
    m.vin[0].scriptWitness.stack = {{static_cast<unsigned char>(n)}};
    m.vout.emplace_back(1, CScript() << OP_1);
    return MakeTransactionHandle(std::move(m));
}

TEST(BlockTxnAnswerTest, RequestedPositionsOrOutOfRange)
{
    CConnman connman(1, 2);
    CBlock block;
    for (uint32_t i = 0; i < 3; ++i) block.vtx.push_back(WitnessTx(i));
    GetBlockTxnRequest req;
    // The reply must echo this value from the request; it is not the hash of the block built
    // above.
    req.blockhash = Id(9);
    req.indexes = {0, 2};
    for (bool witness : {true, false}) {
        auto peer = relay_test::MakePeer(1);
        int points = 0;
        EXPECT_TRUE(SendBlockTxnResponse(block, req, *peer, connman, witness, [&](int p) { points += p; }));
        EXPECT_EQ(points, 0);
        const auto sent = relay_test::OfCommand(relay_test::TakeSent(*peer), "blocktxn");
        ASSERT_EQ(sent.size(), 1u);
        CDataStream s(sent[0].payload, SER_TYPE_NETWORK, 70015);
        BlockTxnResponse resp;
        resp.ReadFromStream(s);
        EXPECT_EQ(resp.blockhash, Id(9));
        ASSERT_EQ(resp.txs.size(), 2u);
        // GetHash does not cover the witness, so the ids match in both rounds, even when the
        // witness was left out of the reply.
        EXPECT_EQ(resp.txs[0]->GetHash(), block.vtx[0]->GetHash());
        EXPECT_EQ(resp.txs[1]->GetHash(), block.vtx[2]->GetHash());
        EXPECT_EQ(resp.txs[1]->HasWitness(), witness);
    }

    // A position equal to the transaction count: 100 points and no answer.
    req.indexes = {1, 3};
    auto peer = relay_test::MakePeer(2);
    int points = 0;
    EXPECT_FALSE(SendBlockTxnResponse(block, req, *peer, connman, true, [&](int p) { points += p; }));
    EXPECT_EQ(points, 100);
    EXPECT_TRUE(relay_test::TakeSent(*peer).empty());
}

// A peer that is not banned for it (a local one) asks again and again, on
// one connection after another: every request is refused and punished, and
// the lines stay bounded.
TEST(BlockTxnAnswerTest, OutOfRangeRequestsOverAndOverWriteBoundedLines)
{
    net_test::LogCapture log;
    CConnman connman(1, 2);
    CBlock block;
    block.vtx.push_back(WitnessTx(0));
    GetBlockTxnRequest req;
    req.blockhash = Id(9);
    // The block has one transaction, so position 1 is the first one out of range.
    req.indexes = {1};
    // Must stay above DEFAULT_BURST, or the upper bound below would hold without any limiting.
    const int requests = 40;
    for (int i = 0; i < requests; ++i) {
        // A new peer in each round shows that the limit on log lines is not kept per connection.
        auto peer = relay_test::MakePeer(i);
        int points = 0;
        EXPECT_FALSE(SendBlockTxnResponse(block, req, *peer, connman, true, [&](int p) { points += p; }));
        EXPECT_EQ(points, 100);
    }
    const size_t written = yelt_test::CountOf(log.Text(), "sent us a getblocktxn with out-of-bounds tx indices\n");
    // Guards the upper bound: if the wording of the log line changed, a count of zero would
    // otherwise pass.
    EXPECT_GE(written, 1u);
    EXPECT_LE(written, LogRateLimiter::DEFAULT_BURST);
}

} // namespace
