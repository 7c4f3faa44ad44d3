// The small control messages: compact-block preferences, the fee filter,
// "getaddr", "mempool", "reject", and the sync statistics of the peer list.
#include "peerlogic/peer_test_util.h"

#include <consensus/chain.h>
#include <validation/chainstate.h>

#include <gtest/gtest.h>

using namespace peer_test;

namespace {

class ControlTest : public PeerLogicFixture
{
protected:
    static std::vector<unsigned char> SendCmpct(bool announce, uint64_t version)
    {
        return Payload(NODE_PROTOCOL_VERSION, static_cast<unsigned char>(announce ? 1 : 0), version);
    }
};

TEST_F(ControlTest, SendCmpctFixesTheVersionAndFollowsItsAnnouncements)
{
    struct Step {
        bool announce;
        uint64_t version;
        bool capable, witness, wantsAnnounce, versionMatch;
    };
    struct Row {
        const char* name;
        uint64_t ourServices;
        std::vector<Step> steps;
    };
    const uint64_t withWitness = NODE_NETWORK | NODE_WITNESS_DATA;
    const std::vector<Row> rows = {
        {"version 2 first, then version 1 leaves the announce flag",
         withWitness,
         {{true, 2, true, true, true, true}, {false, 1, true, true, true, true}, {false, 2, true, true, false, true}}},
        {"version 2 without our witness service is ignored; version 1 then locks",
         NODE_NETWORK,
         {{true, 2, false, false, false, false}, {true, 1, true, false, true, true}}},
        {"version 1 to a witness node does not match, a later version 2 does",
         withWitness,
         {{true, 1, true, false, true, false}, {true, 2, true, false, true, true}}},
        {"unknown versions are ignored", withWitness, {{true, 3, false, false, false, false}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PeerOptions o;
        o.ourServices = r.ourServices;
        CConnNode* peer = AddPeer(o);
        for (const Step& s : r.steps) {
            Send(peer, "sendcmpct", SendCmpct(s.announce, s.version));
            std::lock_guard<std::recursive_mutex> l(cs_main);
            const CPeerState& st = State(peer);
            EXPECT_EQ(st.fCompactCapable, s.capable);
            EXPECT_EQ(st.fCompactWitness, s.witness);
            EXPECT_EQ(st.fWantsCompactAnnounce, s.wantsAnnounce);
            EXPECT_EQ(st.fCompactVersionMatch, s.versionMatch);
        }
    }
}

TEST_F(ControlTest, FeeFilterKeepsOnlyAmountsInTheMoneyRange)
{
    CConnNode* peer = AddPeer();
    struct Row {
        CAmount sent;
        CAmount kept;
    };
    const Row rows[] = {{5000, 5000}, {-1, 5000}, {134400000000000001LL, 5000}, {134400000000000000LL, 134400000000000000LL},
                        {0, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.sent);
        Send(peer, "feefilter", Payload(NODE_PROTOCOL_VERSION, r.sent));
        std::lock_guard<std::recursive_mutex> l(peer->cs_feeFilterState);
        EXPECT_EQ(peer->nPeerFeeFilter, r.kept);
    }
}

TEST_F(ControlTest, GetAddrIsAnsweredOncePerInboundPeer)
{
    PeerOptions outbound;
    outbound.inbound = false;
    CConnNode* out = AddPeer(outbound);
    out->vAddrQueue.clear();
    CConnNode* in = AddPeer();
    in->vAddrQueue.push_back(CPeerAddress());
    Send(out, "getaddr");
    EXPECT_NE(Log().find("Ignoring \"getaddr\" from outbound connection"), std::string::npos);
    EXPECT_FALSE(out->fAnsweredGetAddr);
    Send(in, "getaddr");
    EXPECT_TRUE(in->fAnsweredGetAddr);
    EXPECT_TRUE(in->vAddrQueue.empty()) << "the queue is replaced by the sample (empty here)";
    Send(in, "getaddr");
    EXPECT_NE(Log().find("Ignoring repeated \"getaddr\""), std::string::npos);
}

TEST_F(ControlTest, MempoolRequestNeedsTheBloomServiceOrWhitelist)
{
    struct Row {
        const char* name;
        uint64_t ourServices;
        bool whitelisted;
        bool disconnected;
    };
    const Row rows[] = {
        {"no bloom service", NODE_NETWORK | NODE_WITNESS_DATA, false, true},
        {"no bloom service, whitelisted", NODE_NETWORK | NODE_WITNESS_DATA, true, false},
        {"bloom service", NODE_NETWORK | NODE_WITNESS_DATA | NODE_BLOOM_FILTER, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PeerOptions o;
        o.ourServices = r.ourServices;
        o.whitelisted = r.whitelisted;
        o.ip = r.whitelisted ? "9.9.9.8" : "9.9.9.7";
        CConnNode* peer = AddPeer(o);
        Send(peer, "mempool");
        EXPECT_EQ(peer->fMarkedForDisconnect.load(), r.disconnected);
        std::lock_guard<std::recursive_mutex> l(peer->cs_invQueues);
        EXPECT_EQ(peer->fMempoolRequested, !r.disconnected);
    }
}

TEST_F(ControlTest, RejectsAreLoggedSafelyAndNeverAnswered)
{
    CConnNode* peer = AddPeer();
    const uint256 hash = uint256S("0x77");
    Send(peer, "reject",
         Payload(NODE_PROTOCOL_VERSION, std::string("block"), static_cast<unsigned char>(0x10),
                 std::string("bad-blk\x01length"), hash));
    EXPECT_NE(Log().find("Reject block code 16: bad-blklength: hash " + hash.HexText()), std::string::npos);
    // A "tx" reject without its hash does not parse; nothing goes back.
    Send(peer, "reject",
         Payload(NODE_PROTOCOL_VERSION, std::string("tx"), static_cast<unsigned char>(0x10), std::string("secret")));
    EXPECT_NE(Log().find("Unparseable reject message received"), std::string::npos);
    EXPECT_EQ(Log().find("secret"), std::string::npos);
    EXPECT_EQ(Find(TakeSent(peer), "reject"), nullptr);
    EXPECT_EQ(Score(peer), 0);
}

TEST_F(ControlTest, SyncStatsShowBestCommonAndInFlightHeights)
{
    CConnNode* peer = AddPeer();
    CPeerSyncStats none;
    EXPECT_FALSE(GetPeerSyncStats(987654, none));
    Send(peer, "headers", HeadersPayload(MakeHeaders(Genesis(), 30)));
    Tick(peer);
    CPeerSyncStats stats;
    ASSERT_TRUE(GetPeerSyncStats(peer->GetId(), stats));
    EXPECT_EQ(stats.nBanScore, 0);
    EXPECT_EQ(stats.nPeerBestHeight, 30);
    EXPECT_EQ(stats.nCommonAncestorHeight, 0);
    std::vector<int32_t> expected;
    for (int h = 1; h <= MAX_BLOCKS_IN_TRANSIT_PER_PEER; ++h) expected.push_back(h);
    EXPECT_EQ(stats.vInFlightHeights, expected);
}

} // namespace
