// The validation callbacks, block announcements, pings and address relay.
#include "peerlogic/peer_test_util.h"

#include <consensus/chain.h>
#include <consensus/chain_queries.h>
#include <consensus/validation.h>
#include <net/netbase.h>
#include <validation/chainstate.h>

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>

using namespace peer_test;

namespace {

// Fixture for what the node sends. The tests drive m_logic directly or through Send and Tick, then
// check either the queues kept on the CConnNode or the messages that TakeSent hands over.
class SendTest : public PeerLogicFixture
{
protected:
    // Returns a copy made under cs_invQueues, so the caller can compare hashes after the lock is
    // released.
    static std::vector<uint256> Announced(CConnNode* peer)
    {
        std::lock_guard<std::recursive_mutex> l(peer->cs_invQueues);
        return peer->vHeaderAnnouncements;
    }
    // Decodes a count followed by that many pairs of header and transaction count. The transaction
    // count has to be read even though its value is dropped, or the next header would be decoded
    // from the wrong offset.
    static std::vector<CBlockHeader> ReadHeaders(const SentMessage& m)
    {
        CDataStream s = m.Stream();
        const uint64_t n = ReadCompactSize(s);
        std::vector<CBlockHeader> out(n);
        for (CBlockHeader& h : out) {
            s >> h;
            (void)ReadCompactSize(s);
        }
        return out;
    }
    static CPeerAddress RoutableAddress(int i, uint32_t time)
    {
        CNetAddress ip;
        EXPECT_TRUE(ResolveHostAddress("20." + std::to_string(i / 65536 % 256) + "." + std::to_string(i / 256 % 256) +
                                           "." + std::to_string(i % 256),
                                       ip, false));
        CPeerAddress a(CNetEndpoint(ip, 18444), NODE_NETWORK);
        a.nTimeSeen = time;
        return a;
    }
};

TEST_F(SendTest, VersionTimeAndStartHeightAtTheirLimits)
{
    // Values a peer may put in its "version": the clock offset saturates and
    // the start height rule holds at both ends of the 32-bit range.
    CBlockIndex* tip = Extend(Genesis(), 3);
    LeaveInitialDownload(); // also stops the clock
    // Read after the clock has stopped, so a peer that sends now - 7 ends up with an offset of
    // exactly -7.
    const int64_t now = CurrentTimeSeconds();
    struct Row {
        int64_t time;
        int32_t startHeight;
        int64_t offset;
        bool announced;
    };
    const int64_t kMin64 = std::numeric_limits<int64_t>::min();
    const int64_t kMax64 = std::numeric_limits<int64_t>::max();
    const int32_t kMin32 = std::numeric_limits<int32_t>::min();
    const int32_t kMax32 = std::numeric_limits<int32_t>::max();
    // With the tip at height 3, a peer is told of blocks more than 2000 below its start height
    // excluded: 2003 - 2000 is 3, and 3 is not above 3. For kMin32 + 1999 the same subtraction
    // lands one below the 32-bit range, so it must be done in a wider type. Likewise kMin64 - now
    // does not fit in 64 bits and has to stay at kMin64, while kMax64 - now still fits.
    const std::vector<Row> rows = {
        {kMin64, kMin32, kMin64, true},
        {kMax64, kMax32, kMax64 - now, false},
        {now - 7, kMin32 + 1999, -7, true},
        {now + 9, 2003, 9, false},
    };
    std::vector<CConnNode*> peers;
    for (const Row& r : rows) {
        // The handshake is left out here because the loop sends its own "version" with the values
        // of the row.
        PeerOptions o;
        o.handshake = false;
        o.ip = "8.8.4." + std::to_string(peers.size() + 1);
        CConnNode* peer = AddPeer(o);
        const CPeerAddress none;
        const uint64_t services = NODE_NETWORK | NODE_WITNESS_DATA;
        // The explicit types set the width of each field on the wire, so a plain int in the wrong
        // place would shift all fields after it.
        Send(peer, "version",
             Payload(INITIAL_PROTOCOL_VERSION, int32_t(NODE_PROTOCOL_VERSION), services, r.time, none, none,
                     uint64_t(1000 + peers.size()), std::string("/peer:1/"), r.startHeight,
                     static_cast<unsigned char>(1)));
        Send(peer, "verack");
        ASSERT_TRUE(peer->fHandshakeComplete);
        peers.push_back(peer);
    }
    // The fork point is the parent of the tip, so the block at height 3 is the one candidate for
    // every peer. No Tick follows, which leaves the queues filled for the checks below.
    m_logic->UpdatedBlockTip(tip, tip->pprev, false);
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(peers[i]->nPeerStartHeight.load(), rows[i].startHeight);
        EXPECT_EQ(peers[i]->nPeerTimeOffset.load(), rows[i].offset);
        EXPECT_EQ(Announced(peers[i]).empty(), !rows[i].announced);
    }
}

TEST_F(SendTest, TipUpdatesQueueTheNewestBlocksByStartHeight)
{
    CBlockIndex* tip = Extend(Genesis(), 20);
    CConnNode* anyHeight = AddPeer();
    anyHeight->nPeerStartHeight = -1;
    CConnNode* far = AddPeer();
    far->nPeerStartHeight = 5000; // announcements only above height 3000
    CConnNode* near = AddPeer();
    // Start height 2010 puts the limit at height 10. The eight newest blocks are 13 to 20, all
    // above it, so this peer gets the same number as the one without a limit.
    near->nPeerStartHeight = 2010;

    // A reorganisation deeper than 8 blocks announces only the 8 newest, oldest first.
    m_logic->UpdatedBlockTip(tip, Genesis(), false);
    const std::vector<uint256> queued = Announced(anyHeight);
    ASSERT_EQ(queued.size(), 8u);
    // Index 0 is height 13 and index 7 is height 20, the tip.
    for (size_t i = 0; i < queued.size(); ++i) EXPECT_EQ(queued[i], tip->FindAncestor(13 + i)->GetBlockHash());
    EXPECT_TRUE(Announced(far).empty());
    EXPECT_EQ(Announced(near).size(), 8u);
    EXPECT_EQ(m_connman->GetChainHeight(), 20);

    // During initial download nothing is queued, but the time is kept.
    nLastTipUpdateTime = 0;
    // A new peer is needed because the queues of the others still hold the hashes from the first
    // update.
    CConnNode* fresh = AddPeer();
    // Block 20 lies above the fork point and would be a candidate, so the empty queue comes from
    // the initial download flag. The time was set to 0 before the call, which means a nonzero
    // value must have been written by it.
    m_logic->UpdatedBlockTip(tip, tip->pprev, true);
    EXPECT_TRUE(Announced(fresh).empty());
    EXPECT_NE(nLastTipUpdateTime.load(), 0);

    // A new tip equal to the fork point queues nothing.
    m_logic->UpdatedBlockTip(tip, tip, false);
    EXPECT_TRUE(Announced(fresh).empty());
}

TEST_F(SendTest, AnnouncementsByHeadersOrInventory)
{
    // One block more than the second row needs to go past eight: 13 to 20 are eight blocks, 13 to
    // 21 are nine.
    CBlockIndex* tip = Extend(Genesis(), 21);
    LeaveInitialDownload();
    CConnNode* peer = AddPeer();
    // The peer has to ask for announcements by header, otherwise the first row could not expect
    // "headers".
    Send(peer, "sendheaders");
    // The peer shows it has the chain up to height 12.
    Send(peer, "headers", HeadersPayload({tip->FindAncestor(12)->BuildHeader()}));
    // Discards what the handshake and the two messages above produced, so that the rows see the
    // output of their own Tick.
    TakeSent(peer);

    struct Row {
        const char* name;
        int from;
        int to; // queued heights from..to
        size_t headers; // 0: announced by inv
    };
    const Row rows[] = {
        {"eight blocks of one chain go as headers", 13, 20, 8},
        {"nine blocks revert to one inv", 13, 21, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        {
            std::lock_guard<std::recursive_mutex> l(cs_main);
            // Each row starts from the same knowledge: the peer has the chain up to height 12 and
            // no header has been sent to it. Without the reset, the second row would depend on
            // what the first one sent.
            State(peer).pindexLastHeaderSent = nullptr;
            State(peer).pindexPeerBest = tip->FindAncestor(12);
        }
        {
            std::lock_guard<std::recursive_mutex> l(peer->cs_invQueues);
            // Fills the queue by hand in the order UpdatedBlockTip uses, oldest first. The scope
            // for cs_main has already ended, so the two locks are not nested.
            for (int h = r.from; h <= r.to; ++h) peer->vHeaderAnnouncements.push_back(tip->FindAncestor(h)->GetBlockHash());
        }
        Tick(peer);
        // Kept in a variable because the pointers returned by Find are used further down and refer
        // to its elements.
        const std::vector<SentMessage> sent = TakeSent(peer);
        // The queue is emptied whichever form the announcement takes.
        EXPECT_TRUE(Announced(peer).empty());
        if (r.headers) {
            const SentMessage* headers = Find(sent, "headers");
            ASSERT_NE(headers, nullptr);
            const std::vector<CBlockHeader> got = ReadHeaders(*headers);
            ASSERT_EQ(got.size(), r.headers);
            EXPECT_EQ(got.front().GetHash(), tip->FindAncestor(r.from)->GetBlockHash());
            EXPECT_EQ(Find(sent, "inv"), nullptr);
        } else {
            EXPECT_EQ(Find(sent, "headers"), nullptr);
            const SentMessage* inv = Find(sent, "inv");
            ASSERT_NE(inv, nullptr);
            CDataStream s = inv->Stream();
            std::vector<CInv> entries;
            s >> entries;
            ASSERT_EQ(entries.size(), 1u);
            // The single entry names the newest queued block, height 21 in the second row, and not
            // the first one.
            EXPECT_EQ(entries[0].hashItem, tip->FindAncestor(r.to)->GetBlockHash());
        }
    }

    // Two queued blocks that are not parent and child also revert to inv.
    {
        std::lock_guard<std::recursive_mutex> l(cs_main);
        State(peer).pindexLastHeaderSent = nullptr;
        State(peer).pindexPeerBest = tip->FindAncestor(12);
    }
    {
        std::lock_guard<std::recursive_mutex> l(peer->cs_invQueues);
        // Height 14 is missing between the two, so two headers would not form a chain although the
        // count is well under eight.
        peer->vHeaderAnnouncements = {tip->FindAncestor(13)->GetBlockHash(), tip->FindAncestor(15)->GetBlockHash()};
    }
    Tick(peer);
    const std::vector<SentMessage> sent = TakeSent(peer);
    EXPECT_EQ(Find(sent, "headers"), nullptr);
    EXPECT_NE(Find(sent, "inv"), nullptr);
}

// Follows a verdict from mapBlockOrigin through BlockChecked into the score and the queued rejects
// of the peer that supplied the block, and from there onto the wire with Tick.
TEST_F(SendTest, CheckedBlocksQueueRejectsAndScoreOnlyWhenPunished)
{
    CConnNode* punished = AddPeer();
    CConnNode* compact = AddPeer();
    CBlock block = MakeBlock(Genesis());
    // Both blocks are children of genesis. The different spacing gives this one another hash, so
    // that each has its own entry in mapBlockOrigin.
    CBlock other = MakeBlock(Genesis(), [] {
        chain_test::BlockSpec spec;
        spec.spacing = 200;
        return spec;
    }());
    {
        std::lock_guard<std::recursive_mutex> l(cs_main);
        // The flag next to the peer id says whether a bad block costs that peer points. The same
        // verdict then gives 100 points to one peer and none to the other.
        mapBlockOrigin[block.GetHash()] = {punished->GetId(), true};
        mapBlockOrigin[other.GetHash()] = {compact->GetId(), false};
    }
    CValidationState state;
    // The reason is longer than a reject may carry. The queued copy is cut from 200 characters to
    // 111.
    state.DoS(100, false, REJECT_CODE_INVALID, std::string(200, 'r'));
    m_logic->BlockChecked(block, state);
    m_logic->BlockChecked(other, state);
    EXPECT_EQ(Score(punished), 100);
    EXPECT_EQ(Score(compact), 0);
    {
        std::lock_guard<std::recursive_mutex> l(cs_main);
        // BlockChecked removes the origin it has used, which the last call of this test relies on.
        EXPECT_TRUE(mapBlockOrigin.empty());
        ASSERT_EQ(State(compact).queuedRejects.size(), 1u);
        EXPECT_EQ(State(compact).queuedRejects[0].strReason.size(), 111u);
    }
    // The reject goes out with the next pass.
    Tick(compact);
    const std::vector<SentMessage> sent = TakeSent(compact);
    const SentMessage* reject = Find(sent, "reject");
    ASSERT_NE(reject, nullptr);
    CDataStream s = reject->Stream();
    std::string command, reason;
    unsigned char code = 0;
    uint256 hash;
    s >> command >> code >> reason >> hash;
    EXPECT_EQ(command, "block");
    EXPECT_EQ(code, REJECT_CODE_INVALID);
    EXPECT_EQ(hash, other.GetHash());

    // An internal code queues nothing; a block without an origin changes nothing.
    CValidationState internal;
    // 0x100 does not fit in the single byte that carries the code in a "reject" message.
    internal.DoS(10, false, 0x100, "internal");
    {
        std::lock_guard<std::recursive_mutex> l(cs_main);
        // The origin asks for punishment and the verdict carries 10 points, yet neither a reject
        // nor a score may follow from an internal code.
        mapBlockOrigin[block.GetHash()] = {compact->GetId(), true};
    }
    m_logic->BlockChecked(block, internal);
    // The entry for this block was used up by the earlier call, so there is no peer to hold
    // responsible.
    m_logic->BlockChecked(other, state);
    // Held to the end of the test. The mutex is recursive, so Score may take it again on this
    // thread.
    std::lock_guard<std::recursive_mutex> l(cs_main);
    EXPECT_TRUE(State(compact).queuedRejects.empty());
    EXPECT_EQ(Score(compact), 0);
}

TEST_F(SendTest, PingsByPeerVersionAndPongMatching)
{
    struct Row {
        int version;
        bool nonce;
    };
    for (const Row& r : {Row{60000, false}, Row{60001, true}}) {
        SCOPED_TRACE(r.version);
        PeerOptions o;
        // The handshake runs at 70015, and the older version is written into the field afterwards,
        // so the handshake does not see it.
        o.version = 70015;
        CConnNode* peer = AddPeer(o);
        peer->nPeerVersion = r.version;
        Tick(peer);
        const std::vector<SentMessage> sent = TakeSent(peer);
        const SentMessage* ping = Find(sent, "ping");
        ASSERT_NE(ping, nullptr);
        // Versions above 60000 get an 8-byte nonce, older ones an empty ping that no pong can be
        // matched to.
        EXPECT_EQ(ping->payload.size(), r.nonce ? 8u : 0u);
        EXPECT_EQ(peer->nPingNonce != 0, r.nonce);
        // An old peer is pinged again two minutes later without any answer.
        m_micros += 120000001;
        Tick(peer);
        // The clock is one microsecond past two minutes. The newer peer still owes an answer to
        // its first nonce and gets no second ping; the older one has nothing outstanding.
        EXPECT_EQ(Find(TakeSent(peer), "ping") != nullptr, !r.nonce);
    }

    CConnNode* peer = AddPeer();
    Tick(peer);
    TakeSent(peer);
    const uint64_t nonce = peer->nPingNonce;
    ASSERT_NE(nonce, 0u);
    // A mismatched nonce keeps the ping outstanding; the right one ends it.
    Send(peer, "pong", Payload(NODE_PROTOCOL_VERSION, nonce + 1));
    EXPECT_EQ(peer->nPingNonce, nonce);
    EXPECT_NE(Log().find("Nonce mismatch"), std::string::npos);
    Send(peer, "pong", Payload(NODE_PROTOCOL_VERSION, nonce));
    EXPECT_EQ(peer->nPingNonce, 0u);
    EXPECT_GT(peer->nLastPingUsec, 0);

    // A pong of 7 bytes ends the ping as a short payload.
    peer->fPingRequested = true;
    // The request flag brings a ping at once, although the clock has not moved since the last one.
    Tick(peer);
    TakeSent(peer);
    ASSERT_NE(peer->nPingNonce, 0u);
    // One byte short of a nonce. The node cannot tell which ping is meant, and ends the
    // outstanding one instead of waiting on.
    Send(peer, "pong", std::vector<unsigned char>(7, 1));
    EXPECT_EQ(peer->nPingNonce, 0u);
    EXPECT_NE(Log().find("Short payload"), std::string::npos);
}

TEST_F(SendTest, AddressesAreRelayedStoredAndSentInBatches)
{
    const uint32_t now = static_cast<uint32_t>(CurrentTimeSeconds());
    CConnNode* source = AddPeer();
    std::vector<CConnNode*> others;
    for (int i = 0; i < 4; ++i) {
        PeerOptions o;
        o.ip = "30.0.0." + std::to_string(i + 1);
        others.push_back(AddPeer(o));
    }
    // Counts what is queued at the other four peers; the source is left out.
    auto queuedElsewhere = [&] {
        size_t n = 0;
        for (CConnNode* p : others) n += p->vAddrQueue.size();
        return n;
    };
    // Who got each address: two peers are picked, the sender among the
    // candidates (it knows the address, so nothing is queued to it).
    auto receivers = [&](const CPeerAddress& a) {
        std::vector<NodeId> ids;
        for (CConnNode* p : others) {
            for (const CPeerAddress& q : p->vAddrQueue) {
                // Compares the key bytes alone, so a changed nTimeSeen does not hide a match.
                if (q.GetKeyBytes() == a.GetKeyBytes()) ids.push_back(p->GetId());
            }
        }
        return ids;
    };
    // Ten fresh addresses are relayed, each to two peers; eleven are not.
    std::vector<CPeerAddress> ten;
    for (int i = 0; i < 10; ++i) ten.push_back(RoutableAddress(i, now - 60));
    Send(source, "addr", Payload(NODE_PROTOCOL_VERSION, ten));
    std::vector<std::vector<NodeId>> first;
    for (const CPeerAddress& a : ten) {
        first.push_back(receivers(a));
        // One receiver is seen when the source itself is one of the two picks, two otherwise. With
        // at least one for each address, the total below is at least 10.
        EXPECT_GE(first.back().size(), 1u);
        EXPECT_LE(first.back().size(), 2u);
    }
    EXPECT_GE(queuedElsewhere(), 10u);
    // Emptied by hand so that the next round counts just what the repeated message queues.
    for (CConnNode* p : others) p->vAddrQueue.clear();
    // The choice is stable for the day.
    Send(source, "addr", Payload(NODE_PROTOCOL_VERSION, ten));
    for (size_t i = 0; i < ten.size(); ++i) EXPECT_EQ(receivers(ten[i]), first[i]);
    for (CConnNode* p : others) p->vAddrQueue.clear();
    std::vector<CPeerAddress> eleven;
    // Numbers 100 to 110 do not overlap with the first ten, so the node meets these addresses for
    // the first time.
    for (int i = 100; i < 111; ++i) eleven.push_back(RoutableAddress(i, now - 60));
    Send(source, "addr", Payload(NODE_PROTOCOL_VERSION, eleven));
    EXPECT_EQ(queuedElsewhere(), 0u);
    // Being too many to relay does not keep the eleven from being stored.
    EXPECT_GE(m_connman->CountKnownAddresses(), 11u);

    // More than 1000 cost 20 points.
    std::vector<CPeerAddress> many(1001, RoutableAddress(7, now));
    // The entries are 1001 copies of one address: the limit is on the count, not on distinct
    // addresses.
    Send(source, "addr", Payload(NODE_PROTOCOL_VERSION, many));
    EXPECT_EQ(Score(source), 20);

    // A queue of 2500 goes out as 1000, 1000 and 500; a known one is dropped.
    CConnNode* listener = AddPeer();
    // One more than is to be sent. The last address is entered in the filter of known addresses
    // below, which leaves 2500.
    for (int i = 0; i < 2501; ++i) listener->vAddrQueue.push_back(RoutableAddress(1000 + i, now));
    listener->filterAddrKnown.InsertBytes(listener->vAddrQueue.back().GetKeyBytes());
    Tick(listener);
    std::vector<size_t> sizes;
    for (const SentMessage& m : TakeSent(listener)) {
        if (m.command != "addr") continue;
        CDataStream s = m.Stream();
        // The leading count is all that is needed; the addresses behind it stay unread.
        sizes.push_back(ReadCompactSize(s));
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{1000, 1000, 500}));
    EXPECT_TRUE(listener->vAddrQueue.empty());
}

TEST_F(SendTest, DestructionEndsTheScheduledCheck)
{
    // The repeating check holds only a token: once the processor is gone, a
    // due run does nothing.
    PeerLogicValidation::SetStaleCheckIntervalForTests(2);
    CScheduler scheduler;
    // ServiceQueue runs until the scheduler is stopped, so it needs a thread of its own.
    std::thread service([&] { scheduler.ServiceQueue(); });
    auto logic = std::make_unique<PeerLogicValidation>(m_connman.get(), scheduler);
    const uint64_t start = PeerLogicValidation::StaleChecksRunForTests();
    // Ends as soon as the counter moves. The bound of 5000 sleeps makes a check that never runs
    // fail below instead of hanging the test.
    for (int i = 0; i < 5000 && PeerLogicValidation::StaleChecksRunForTests() == start; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(PeerLogicValidation::StaleChecksRunForTests(), start) << "the check runs while the object lives";
    logic.reset();
    // Read after reset() has returned: a run may still finish before that point, but none may be
    // counted after it.
    const uint64_t after = PeerLogicValidation::StaleChecksRunForTests();
    // Ten intervals of 2 ms, enough for further runs to become due.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(PeerLogicValidation::StaleChecksRunForTests(), after);
    // Must come before join(), which would otherwise wait for a queue that never ends.
    scheduler.Stop(false);
    service.join();
    // The interval is static and outlives this test, so later tests need the normal value back.
    PeerLogicValidation::SetStaleCheckIntervalForTests(STALE_CHECK_INTERVAL_MS);
}

} // namespace
