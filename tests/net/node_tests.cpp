/*
 * Tests one peer's state without a running node: its versions and names, address and inventory
 * queues, statistics, closing, and the spacing of inventory requests. MakeNode gives most tests a
 * node without a socket; only the closing test opens a real loopback connection. Request times
 * also go through mapAlreadyRequested, which is shared by all nodes in the process, so the
 * scheduling tests use hash numbers of their own.
 */
#include <net/netbase.h>
#include <net/node.h>

#include <util/random.h>
#include <util/utiltime.h>

#include <gtest/gtest.h>

#include "net_test_util.h"

namespace {

// The port applies only when the text names none.
CPeerAddress PeerAt(const std::string& text, uint16_t port = 8365)
{
    return CPeerAddress(ParseNumericEndpoint(text, port), NODE_NETWORK);
}

std::unique_ptr<CNode> MakeNode(NodeId id = 7, const std::string& name = "")
{
    return std::unique_ptr<CNode>(
        new CNode(id, NODE_NETWORK, 100, INVALID_SOCKET, PeerAt("1.2.3.4"), 42, 99, CPeerAddress(), name, false));
}

// Writes n low byte first into the first four bytes, so different numbers give different hashes:
// 1000 becomes e8 03 00 00. The fixed last byte keeps even HashN(0) from being the null hash.
uint256 HashN(uint32_t n)
{
    uint256 h;
    for (int i = 0; i < 4; ++i) h.begin()[i] = static_cast<unsigned char>(n >> (8 * i));
    h.begin()[31] = 0xee;
    return h;
}

} // namespace

TEST(LimitedMapTest, EvictsTheSmallestValue)
{
    limitedmap<int, int64_t> m(3);
    m.insert({1, 50});
    m.insert({2, 10});
    m.insert({3, 30});
    m.insert({1, 5}); // existing key: unchanged
    EXPECT_EQ(m.find(1)->second, 50);
    // A fourth key exceeds the limit of 3, and key 2 leaves because its value 10 is the smallest;
    // insertion order plays no part.
    m.insert({4, 40});
    EXPECT_EQ(m.size(), 3u);
    EXPECT_EQ(m.count(2), 0u);
    // Lowering the value of key 3 from 30 to 1 must also move it in the value order, or the next
    // insert would evict key 4 with its 40.
    m.update(m.find(3), 1);
    m.insert({5, 60});
    EXPECT_EQ(m.count(3), 0u); // now the smallest
    EXPECT_EQ(m.count(1) + m.count(4) + m.count(5), 3u);
    m.erase(4);
    // Erasing an absent key does nothing.
    m.erase(99);
    EXPECT_EQ(m.size(), 2u);
    m.insert({6, 0});
    // The map holds keys 1, 5 and 6 by now, so this insert evicts 6 with its value 0.
    m.insert({7, 1});
    EXPECT_EQ(m.count(6), 0u);
}

TEST(NodeTest, ConstructionDefaults)
{
    // Capturing starts before the node exists, as the checks below read the error lines from the
    // log.
    net_test::LogCapture log;
    const int64_t made = SystemTimeSeconds();
    std::unique_ptr<CNode> n = MakeNode();
    EXPECT_EQ(n->GetPeerName(), "1.2.3.4:8365");
    n->SetPeerNameIfEmpty("other");
    EXPECT_EQ(n->GetPeerName(), "1.2.3.4:8365");
    EXPECT_EQ(MakeNode(8, "seed.example.org")->GetPeerName(), "seed.example.org");
    EXPECT_EQ(n->GetRecvProtocolVersion(), 209);
    // Reading the send version before it is set logs an error and falls back to 209. Once set, it
    // stays: the second call is logged and ignored.
    EXPECT_EQ(n->GetSendProtocolVersion(), 209);
    EXPECT_TRUE(log.Has("ERROR: Requesting unset send version for node: 7. Using 209"));
    n->SetSendProtocolVersion(70015);
    n->SetSendProtocolVersion(70001);
    EXPECT_EQ(n->GetSendProtocolVersion(), 70015);
    EXPECT_TRUE(log.Has("ERROR: Send version already set for node: 7. Refusing to change from 70015 to 70001"));
    // One counter per known message type, plus "*other*" for the rest.
    EXPECT_EQ(n->mapRecvBytesPerMsgCmd.size(), GetAllMessageTypes().size() + 1);
    EXPECT_EQ(n->mapRecvBytesPerMsgCmd.count("*other*"), 1u);
    EXPECT_TRUE(n->pBloomFilter->fMatchAll);
    EXPECT_GE(n->nConnectedTime, made);
    EXPECT_LE(n->nConnectedTime, SystemTimeSeconds());

    n->SetLocalAddrSeen(ParseNumericEndpoint("5.6.7.8", 1));
    n->SetLocalAddrSeen(ParseNumericEndpoint("9.9.9.9", 2));
    EXPECT_EQ(n->GetLocalAddrSeen(), ParseNumericEndpoint("5.6.7.8", 1));
    EXPECT_TRUE(log.Has("Refusing to change from 5.6.7.8:1 to 9.9.9.9:2"));
}

// The queue drops invalid addresses and those the peer already knows. Once it holds 1000 entries,
// a new address replaces an existing one instead of growing it.
TEST(NodeTest, AddressQueue)
{
    std::unique_ptr<CNode> n = MakeNode();
    CFastRandom rng = CFastRandom::ForTestsDeterministic();
    n->QueueAddress(PeerAt("0.0.0.0"), rng);
    EXPECT_TRUE(n->vAddrQueue.empty());
    CPeerAddress known = PeerAt("9.9.9.9");
    n->filterAddrKnown.InsertBytes(known.GetKeyBytes());
    n->QueueAddress(known, rng);
    EXPECT_TRUE(n->vAddrQueue.empty());
    // Another port of a known address is another key.
    n->QueueAddress(PeerAt("9.9.9.9", 1), rng);
    EXPECT_EQ(n->vAddrQueue.size(), 1u);
    n->vAddrQueue.clear();

    for (int i = 0; i < 1000; ++i) n->QueueAddress(PeerAt("8.8." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1)), rng);
    ASSERT_EQ(n->vAddrQueue.size(), 1000u);
    std::vector<CPeerAddress> before = n->vAddrQueue;
    CPeerAddress extra = PeerAt("7.7.7.7");
    n->QueueAddress(extra, rng);
    ASSERT_EQ(n->vAddrQueue.size(), 1000u);
    int changed = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        // The casts compare address and port only, leaving out the other fields of a CPeerAddress.
        if (static_cast<const CNetEndpoint&>(n->vAddrQueue[i]) != static_cast<const CNetEndpoint&>(before[i])) {
            ++changed;
            EXPECT_EQ(static_cast<const CNetEndpoint&>(n->vAddrQueue[i]), static_cast<const CNetEndpoint&>(extra));
        }
    }
    EXPECT_EQ(changed, 1);
}

// Transactions go into a set and are skipped when the peer knows them. Blocks go into a vector
// that keeps order and duplicates, and a filtered block enters neither queue.
TEST(NodeTest, InventoryQueues)
{
    std::unique_ptr<CNode> n = MakeNode();
    n->MarkInventoryKnown(CInv(INV_TX, HashN(1)));
    n->QueueInventory(CInv(INV_TX, HashN(1)));
    n->QueueInventory(CInv(INV_TX, HashN(2)));
    n->QueueInventory(CInv(INV_BLOCK, HashN(3)));
    n->QueueInventory(CInv(INV_BLOCK, HashN(3)));
    n->QueueInventory(CInv(INV_FILTERED_BLOCK, HashN(4)));
    EXPECT_EQ(n->setTxInvToSend, (std::set<uint256>{HashN(2)}));
    EXPECT_EQ(n->vBlockInvToSend, (std::vector<uint256>{HashN(3), HashN(3)}));
}

TEST(NodeTest, StatsAndPing)
{
    std::unique_ptr<CNode> n = MakeNode();
    CPeerStats st;
    n->FillStats(st);
    EXPECT_EQ(st.dPingWaitSeconds, 0);
    // Before the first ping the best time is the largest int64 in microseconds, about 9.22e12
    // seconds.
    EXPECT_NEAR(st.dBestPingSeconds, 9.22e12, 0.01e12);
    EXPECT_EQ(st.strPeerName, "1.2.3.4:8365");
    EXPECT_EQ(st.strLocalAddrSeen, "");
    EXPECT_EQ(st.nNodeId, 7);
    // A nonzero nonce marks a ping still waiting for its answer; only then does the wait time run.
    n->nPingNonce = 5;
    n->nPingStartUsec = CurrentTimeMicros() - 2500000;
    n->nLastPingUsec = 125000;
    n->FillStats(st);
    EXPECT_NEAR(st.dPingWaitSeconds, 2.5, 0.5);
    EXPECT_DOUBLE_EQ(st.dPingSeconds, 0.125);
}

TEST(NodeTest, CloseConnectionOnce)
{
    // The server blocks in its read until the client side closes, so the connection stays open for
    // the checks.
    net_test::LoopbackServer server([](int fd) { net_test::ReadN(fd, 1); });
    CNetEndpoint ep = ParseNumericEndpoint("127.0.0.1", server.Port());
    SOCKET s = OpenStreamSocket(ep);
    ASSERT_TRUE(ConnectSocketDirectly(ep, s, 5000));
    CPeerAddress bound = GetSocketBoundAddress(s);
    EXPECT_TRUE(bound.IsHostLocal());
    EXPECT_NE(bound.GetPort(), 0);
    EXPECT_EQ(GetSocketBoundAddress(INVALID_SOCKET).GetPort(), 0);

    net_test::LogCapture log(static_cast<uint32_t>(LogCategory::Net));
    // The node takes over the socket, so the test doesn't close s itself.
    CNode n(3, 0, 0, s, CPeerAddress(ep), 0, 0, bound);
    n.CloseConnection();
    EXPECT_TRUE(n.fMarkedForDisconnect);
    EXPECT_EQ(n.hPeerSocket, INVALID_SOCKET);
    EXPECT_TRUE(log.Has("disconnecting peer=3"));
    const std::string after = log.Text();
    n.CloseConnection();
    // The second call finds no socket and must not log another disconnect.
    EXPECT_EQ(log.Text(), after);
}

TEST(RequestScheduleTest, SpacingBetweenPeers)
{
    std::unique_ptr<CNode> a = MakeNode(1), b = MakeNode(2), c = MakeNode(3);
    // The hash has to be new to the shared map, or the first request would already be pushed into
    // the future.
    const CInv inv(INV_TX, HashN(1000));
    const int64_t before = CurrentTimeMicros();
    a->ScheduleInvRequest(inv);
    a->ScheduleInvRequest(inv);
    b->ScheduleInvRequest(inv);
    c->ScheduleInvRequest(inv);
    const int64_t after = CurrentTimeMicros();
    // The repeated request from the same peer adds no entry and leaves the shared time alone;
    // otherwise the next peer would not land exactly 120 seconds after t.
    ASSERT_EQ(a->mapAskForSchedule.size(), 1u);
    // The schedule is keyed by time in microseconds, so its first entry is the earliest. A new
    // hash is placed one second in the past and is due at once.
    const int64_t t = a->mapAskForSchedule.begin()->first;
    EXPECT_LE(t, after - 1000000 + 10);
    EXPECT_GE(t, before - 1000000);
    EXPECT_EQ(b->mapAskForSchedule.begin()->first, t + 120000000);
    EXPECT_EQ(c->mapAskForSchedule.begin()->first, t + 240000000);
    EXPECT_EQ(mapAlreadyRequested.find(inv.hashItem)->second, t + 240000000);

    // Two new hashes in one go: one microsecond apart at least, in call order.
    std::unique_ptr<CNode> d = MakeNode(4);
    d->ScheduleInvRequest(CInv(INV_TX, HashN(1001)));
    d->ScheduleInvRequest(CInv(INV_TX, HashN(1002)));
    std::vector<int64_t> times;
    for (const auto& e : d->mapAskForSchedule) times.push_back(e.first);
    ASSERT_EQ(times.size(), 2u);
    EXPECT_GE(times[1] - times[0], 1);
    EXPECT_EQ(d->mapAskForSchedule.begin()->second.hashItem, HashN(1001));
}

TEST(RequestScheduleTest, EntryLimitsAndForgetting)
{
    std::unique_ptr<CNode> n = MakeNode(5);
    const uint32_t base = 2000000;
    for (uint32_t i = 0; i < 50000; ++i) n->ScheduleInvRequest(CInv(INV_TX, HashN(base + i)));
    ASSERT_EQ(n->mapAskForSchedule.size(), 50000u);
    // The limit is tested before the insert and only a size above 50000 refuses, so the schedule
    // can reach 50001.
    n->ScheduleInvRequest(CInv(INV_TX, HashN(base + 50000))); // accepted at 50000 entries
    ASSERT_EQ(n->mapAskForSchedule.size(), 50001u);
    n->ScheduleInvRequest(CInv(INV_TX, HashN(base + 50001))); // dropped at 50001
    EXPECT_EQ(n->mapAskForSchedule.size(), 50001u);
    EXPECT_EQ(n->setAskForHashes.count(HashN(base + 50001)), 0u);

    // 50001 hashes were put into the node-wide map: the earliest fell out,
    // so it counts as never requested for the next peer.
    EXPECT_EQ(mapAlreadyRequested.size(), 50000u);
    EXPECT_EQ(mapAlreadyRequested.count(HashN(base)), 0u);
    std::unique_ptr<CNode> m = MakeNode(6);
    const int64_t now = CurrentTimeMicros();
    m->ScheduleInvRequest(CInv(INV_TX, HashN(base)));
    // One minute separates the two cases: a forgotten hash is due at once, a remembered one about
    // two minutes after its last request.
    EXPECT_LT(m->mapAskForSchedule.begin()->first, now + 60000000);
    // That insert pushed out the next earliest (base + 1); base + 100 is still known.
    EXPECT_EQ(mapAlreadyRequested.count(HashN(base + 1)), 0u);
    m->ScheduleInvRequest(CInv(INV_TX, HashN(base + 100)));
    EXPECT_GT(m->mapAskForSchedule.rbegin()->first, now + 60000000);
}

TEST(PoissonTimerTest, MeanAndBounds)
{
    const int64_t now = 1000000000000;
    double sum = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        const int64_t t = PoissonNextSendTime(now, 5);
        ASSERT_GE(t, now);
        sum += static_cast<double>(t - now);
    }
    // The delays are exponential, with a deviation equal to their mean of 5 seconds. Over 20000
    // draws the average strays by about 0.035, so a margin of 0.25 leaves ample room for chance.
    EXPECT_NEAR(sum / n / 1e6, 5.0, 0.25);
}
