// The message frame: the handshake gates and their reject codes and scores,
// misbehaviour and bans, the frame checks of a received message.
#include "common/test_util.h"
#include "peerlogic/peer_test_util.h"

#include <consensus/validation.h>
#include <validation/chainstate.h>
#include <util/args.h>
#include <util/serialize.h>

#include <gtest/gtest.h>

#include <climits>
#include <optional>

using namespace peer_test;

namespace {

struct RejectSeen {
    std::string command;
    int code = 0;
    std::string reason;
};

std::optional<RejectSeen> ReadReject(const std::vector<SentMessage>& sent)
{
    const SentMessage* m = PeerLogicFixture::Find(sent, "reject");
    if (!m) return std::nullopt;
    CDataStream s = m->Stream(INITIAL_PROTOCOL_VERSION);
    RejectSeen r;
    unsigned char code = 0;
    s >> r.command >> code >> r.reason;
    r.code = code;
    return r;
}

enum class Stage { None, VersionOnly, Full };

struct GateCase {
    const char* name;
    Stage stage;
    bool inbound;
    std::string command;
    std::vector<unsigned char> payload;
    int scoreDelta;
    bool disconnected;
    int rejectCode; // 0: no reject
    const char* rejectReason;
    const char* logLine;
};

class GateTest : public PeerLogicFixture
{
};

TEST_F(GateTest, HandshakeGatesRejectsAndScores)
{
    const std::vector<unsigned char> ping = Payload(NODE_PROTOCOL_VERSION, uint64_t(5));
    const std::vector<unsigned char> full = VersionPayload(NODE_PROTOCOL_VERSION, NODE_NETWORK | NODE_WITNESS_DATA);
    // Version, services, time and the receiver address, then a cut in the sender address.
    std::vector<unsigned char> truncated = Payload(INITIAL_PROTOCOL_VERSION, int32_t(NODE_PROTOCOL_VERSION),
                                                   uint64_t(NODE_NETWORK), int64_t(0), CPeerAddress());
    truncated.insert(truncated.end(), {1, 2, 3});
    const std::vector<GateCase> cases = {
        {"ping before version", Stage::None, true, "ping", ping, 1, false, 0, "", nullptr},
        {"verack before version", Stage::None, true, "verack", {}, 1, false, 0, "", nullptr},
        {"ping between version and verack", Stage::VersionOnly, true, "ping", ping, 1, false, 0, "", nullptr},
        {"second version", Stage::Full, true, "version", full, 1, false, 0x12, "Duplicate version message", nullptr},
        {"obsolete version", Stage::None, true, "version", VersionPayload(70001, NODE_NETWORK | NODE_WITNESS_DATA), 0,
         true, 0x11, "Version must be 70002 or greater", "using obsolete version 70001"},
        {"outbound without witness service", Stage::None, false, "version",
         VersionPayload(NODE_PROTOCOL_VERSION, NODE_NETWORK), 0, true, 0x40, "Expected to offer services 00000009",
         "does not offer the expected services"},
        {"truncated version", Stage::None, true, "version", truncated, MALFORMED_MESSAGE_SCORE, false, 0x01,
         "error parsing message",
         "normally caused by a message being shorter than its stated length"},
        {"inbound without services is accepted", Stage::None, true, "version", VersionPayload(NODE_PROTOCOL_VERSION, 0),
         0, false, 0, "", "receive version message"},
        {"unknown command after the handshake", Stage::Full, true, "bogus", {}, 0, false, 0, "",
         "Unknown command \"bogus\""},
        {"reject before version", Stage::None, true, "reject",
         Payload(NODE_PROTOCOL_VERSION, std::string("tx"), static_cast<unsigned char>(0x10), std::string("bad")), 1,
         false, 0, "", nullptr},
    };
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.name);
        PeerOptions o;
        o.inbound = c.inbound;
        o.handshake = false;
        CConnNode* peer = AddPeer(o);
        if (c.stage != Stage::None) Send(peer, "version", full);
        if (c.stage == Stage::Full) Send(peer, "verack");
        TakeSent(peer);
        const int before = Score(peer);

        Send(peer, c.command, c.payload);
        const std::vector<SentMessage> sent = TakeSent(peer);
        EXPECT_EQ(Score(peer) - before, c.scoreDelta);
        EXPECT_EQ(peer->fMarkedForDisconnect.load(), c.disconnected);
        const std::optional<RejectSeen> reject = ReadReject(sent);
        if (c.rejectCode == 0) {
            EXPECT_FALSE(reject.has_value());
        } else {
            ASSERT_TRUE(reject.has_value());
            EXPECT_EQ(reject->command, "version");
            EXPECT_EQ(reject->code, c.rejectCode);
            EXPECT_EQ(reject->reason, c.rejectReason);
        }
        if (c.logLine) {
            EXPECT_NE(Log().find(c.logLine), std::string::npos) << c.logLine;
        }
    }
}

TEST_F(GateTest, ShortVersionTakesDefaultsAndUserAgentLimit)
{
    // Ends right after the receiver address: the rest takes its defaults.
    PeerOptions o;
    o.handshake = false;
    CConnNode* peer = AddPeer(o);
    Send(peer, "version",
         Payload(INITIAL_PROTOCOL_VERSION, int32_t(NODE_PROTOCOL_VERSION), uint64_t(NODE_NETWORK), int64_t(0),
                 CPeerAddress()));
    EXPECT_EQ(peer->nPeerVersion, NODE_PROTOCOL_VERSION);
    EXPECT_EQ(peer->nPeerStartHeight, -1);
    EXPECT_TRUE(peer->fRelayTransactions);
    EXPECT_NE(Find(TakeSent(peer), "verack"), nullptr);

    for (size_t len : {size_t(256), size_t(257)}) {
        SCOPED_TRACE(len);
        CConnNode* p = AddPeer(o);
        Send(p, "version", VersionPayload(NODE_PROTOCOL_VERSION, NODE_NETWORK, 0, 9, std::string(len, 'a')));
        EXPECT_EQ(p->nPeerVersion != 0, len == 256);
    }
}

TEST_F(GateTest, VerackAnnouncesPreferencesByVersion)
{
    struct Row {
        int version;
        bool sendheaders;
        size_t sendcmpct;
        bool alert;
    };
    for (const Row& r : {Row{70012, true, 0, true}, Row{70013, true, 0, false}, Row{70014, true, 2, false}}) {
        SCOPED_TRACE(r.version);
        PeerOptions o;
        o.handshake = false;
        CConnNode* peer = AddPeer(o);
        Send(peer, "version", VersionPayload(r.version, NODE_NETWORK | NODE_WITNESS_DATA));
        const std::vector<SentMessage> afterVersion = TakeSent(peer);
        EXPECT_EQ(Find(afterVersion, "alert") != nullptr, r.alert);
        if (r.alert) {
            EXPECT_EQ(Find(afterVersion, "alert")->payload.size(), 164u);
        }
        Send(peer, "verack");
        const std::vector<SentMessage> sent = TakeSent(peer);
        EXPECT_EQ(Find(sent, "sendheaders") != nullptr, r.sendheaders);
        ASSERT_EQ(Count(sent, "sendcmpct"), r.sendcmpct);
        if (r.sendcmpct == 2) {
            // Version 2 first: this node offers the witness service.
            for (size_t i = 0, seen = 0; i < sent.size(); ++i) {
                if (sent[i].command != "sendcmpct") continue;
                CDataStream s = sent[i].Stream();
                unsigned char announce = 1;
                uint64_t version = 0;
                s >> announce >> version;
                EXPECT_EQ(announce, 0);
                EXPECT_EQ(version, seen == 0 ? 2u : 1u);
                ++seen;
            }
        }
        EXPECT_TRUE(peer->fHandshakeComplete);
    }
}

TEST_F(GateTest, OutboundSendsVersionFirstAndFeelerCloses)
{
    PeerOptions o;
    o.inbound = false;
    o.handshake = false;
    CConnNode* peer = AddPeer(o);
    const std::vector<SentMessage> sent = TakeSent(peer);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].command, "version");
    CDataStream s = sent[0].Stream(INITIAL_PROTOCOL_VERSION);
    int32_t version = 0;
    s >> version;
    EXPECT_EQ(version, NODE_PROTOCOL_VERSION);

    // Manual and feeler connections need not offer the full services.
    CConnNode* feeler = AddPeer(o);
    feeler->fFeelerConnection = true;
    TakeSent(feeler);
    Send(feeler, "version", VersionPayload(NODE_PROTOCOL_VERSION, NODE_NETWORK));
    EXPECT_TRUE(feeler->fMarkedForDisconnect);
    EXPECT_EQ(ReadReject(TakeSent(feeler)), std::nullopt);
}

TEST_F(GateTest, BanThresholdBansUnlessExempt)
{
    struct Row {
        const char* name;
        const char* ip;
        bool whitelisted;
        bool manual;
        bool disconnected;
        bool banned;
        const char* warning;
    };
    const Row rows[] = {
        {"plain peer", "8.8.4.4", false, false, true, true, nullptr},
        {"local peer", "127.0.0.1", false, false, true, false, "not banning local peer"},
        {"whitelisted peer", "9.9.9.9", true, false, false, false, "not punishing whitelisted peer"},
        {"manual peer", "1.1.1.1", false, true, false, false, "not punishing manually-connected peer"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PeerOptions o;
        o.ip = r.ip;
        o.whitelisted = r.whitelisted;
        o.manual = r.manual;
        CConnNode* peer = AddPeer(o);
        // A filter command to a node without the Bloom service costs 100 points.
        Send(peer, "filterload", {});
        EXPECT_EQ(Score(peer), 100);
        EXPECT_EQ(peer->fMarkedForDisconnect.load(), r.disconnected);
        EXPECT_EQ(m_connman->IsAddressBanned(peer->addrPeer), r.banned);
        if (r.warning) {
            EXPECT_NE(Log().find(r.warning), std::string::npos);
        }
        std::lock_guard<std::recursive_mutex> l(cs_main);
        EXPECT_FALSE(State(peer).fBanPending);
    }
    EXPECT_NE(Log().find("(0 -> 100) BAN THRESHOLD EXCEEDED"), std::string::npos);
}

using yelt_test::CountOf;

// A peer kept from the ban connects again as often as it likes and crosses
// the threshold on every connection: the lines it makes stay bounded.
TEST_F(GateTest, ExemptPeersComingBackWriteBoundedLines)
{
    struct Row {
        const char* name;
        const char* ip;
        bool whitelisted;
        bool manual;
        const char* warning;
    };
    const Row rows[] = {
        {"local peer", "127.0.0.1", false, false, "not banning local peer"},
        {"whitelisted peer", "9.9.9.9", true, false, "not punishing whitelisted peer"},
        {"manual peer", "1.1.1.1", false, true, "not punishing manually-connected peer"},
    };
    const int connections = 40;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        for (int i = 0; i < connections; ++i) {
            PeerOptions o;
            o.ip = r.ip;
            o.whitelisted = r.whitelisted;
            o.manual = r.manual;
            CConnNode* peer = AddPeer(o);
            Send(peer, "filterload", {});
            EXPECT_EQ(Score(peer), 100);
            EXPECT_EQ(peer->fMarkedForDisconnect.load(), !r.whitelisted && !r.manual);
            EXPECT_FALSE(m_connman->IsAddressBanned(peer->addrPeer));
        }
        const size_t written = CountOf(Log(), r.warning);
        EXPECT_GE(written, 1u);
        EXPECT_LE(written, LogRateLimiter::DEFAULT_BURST);
    }
    const size_t crossings = CountOf(Log(), "BAN THRESHOLD EXCEEDED");
    EXPECT_GE(crossings, 1u);
    EXPECT_LE(crossings, LogRateLimiter::DEFAULT_BURST);
}

TEST_F(GateTest, ScoresSaturateAndThresholdIsCrossedOnce)
{
    CConnNode* peer = AddPeer();
    std::lock_guard<std::recursive_mutex> l(cs_main);
    Misbehaving(peer->GetId(), 50);
    EXPECT_FALSE(State(peer).fBanPending);
    Misbehaving(peer->GetId(), 50);
    EXPECT_TRUE(State(peer).fBanPending);
    State(peer).fBanPending = false;
    Misbehaving(peer->GetId(), 10);
    EXPECT_FALSE(State(peer).fBanPending) << "crossing is reported once";
    Misbehaving(peer->GetId(), INT_MAX);
    Misbehaving(peer->GetId(), INT_MAX);
    EXPECT_EQ(State(peer).nBanScore, INT32_MAX);
    Misbehaving(peer->GetId(), 0);
    EXPECT_EQ(State(peer).nBanScore, INT32_MAX);
    // Unknown peers are ignored.
    Misbehaving(987654, 10);

    g_argStore.OverrideArg("-banscore", "1");
    CConnNode* other = AddPeer();
    Misbehaving(other->GetId(), 1);
    EXPECT_TRUE(State(other).fBanPending);
    g_argStore.OverrideArg("-banscore", "100");
}

TEST_F(GateTest, FrameChecksDropBadMessages)
{
    CConnNode* peer = AddPeer();
    // A checksum that does not match drops the message; the next one is processed.
    std::vector<unsigned char> payload = Payload(NODE_PROTOCOL_VERSION, uint64_t(42));
    std::vector<unsigned char> bytes = BuildMessageHeader("ping", payload);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    bytes[20] ^= 0xff;
    DeliverBytes(peer, bytes);
    ProcessOnce(peer);
    EXPECT_EQ(Find(TakeSent(peer), "pong"), nullptr);
    EXPECT_NE(Log().find("CHECKSUM ERROR"), std::string::npos);
    Send(peer, "ping", payload);
    const std::vector<SentMessage> sent = TakeSent(peer);
    const SentMessage* pong = Find(sent, "pong");
    ASSERT_NE(pong, nullptr);
    EXPECT_EQ(pong->payload, payload);
    EXPECT_FALSE(peer->fMarkedForDisconnect);
    EXPECT_EQ(Score(peer), 0);
}

TEST_F(GateTest, ForeignStartBytesDisconnectWithoutAHandler)
{
    CConnNode* peer = AddPeer();
    std::vector<unsigned char> payload = Payload(NODE_PROTOCOL_VERSION, uint64_t(42));
    std::vector<unsigned char> bytes = BuildMessageHeader("ping", payload);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    // Another network's start bytes: the framing takes the record, the processor refuses it.
    bytes[0] ^= 0x55;
    {
        std::lock_guard<std::recursive_mutex> l(peer->cs_processQueue);
        CReceivedMessage foreign(GetGlobalChainParams().MessageStart());
        ASSERT_EQ(foreign.ReadHeaderBytes(bytes.data(), MESSAGE_HEADER_SIZE), static_cast<int>(MESSAGE_HEADER_SIZE));
        ASSERT_EQ(foreign.ReadPayloadBytes(bytes.data() + MESSAGE_HEADER_SIZE, payload.size()),
                  static_cast<int>(payload.size()));
        foreign.nQueuedCost = foreign.MemoryCost();
        peer->nProcessQueueBytes += foreign.nQueuedCost;
        peer->vProcessQueue.push_back(std::move(foreign));
    }
    EXPECT_FALSE(ProcessOnce(peer));
    EXPECT_TRUE(peer->fMarkedForDisconnect);
    EXPECT_EQ(Find(TakeSent(peer), "pong"), nullptr);
    EXPECT_NE(Log().find("INVALID MESSAGESTART ping"), std::string::npos);
}

TEST_F(GateTest, BlocksAndHeadersWaitWhileReindexing)
{
    CConnNode* peer = AddPeer();
    const std::vector<CBlockHeader> headers = MakeHeaders(Genesis(), 1);
    fReindexing = true;
    Send(peer, "headers", HeadersPayload(headers));
    fReindexing = false;
    EXPECT_NE(Log().find("Unknown command \"headers\""), std::string::npos);
    std::lock_guard<std::recursive_mutex> l(cs_main);
    EXPECT_EQ(LookupBlockIndex(headers[0].GetHash()), nullptr);
}

TEST_F(GateTest, MoreWorkFlagFollowsTheQueue)
{
    CConnNode* peer = AddPeer();
    const std::vector<unsigned char> ping = Payload(NODE_PROTOCOL_VERSION, uint64_t(1));
    Deliver(peer, "ping", ping);
    Deliver(peer, "ping", ping);
    EXPECT_TRUE(ProcessOnce(peer));
    EXPECT_FALSE(ProcessOnce(peer));
    EXPECT_FALSE(ProcessOnce(peer));
    EXPECT_EQ(Count(TakeSent(peer), "pong"), 2u);
}

} // namespace
