/*
 * Connects a message processor to an in-memory connection manager and plays the remote side of its
 * peers. Incoming messages are framed, pushed through the peer's receive path and processed on the
 * calling thread; replies are parsed back out of the peer's send buffers. SetUp must run before
 * peers are added, and a test normally calls AddPeer, then Send or Tick, then TakeSent. The
 * processor reads its microsecond clock from m_micros, so a test moves time by changing that
 * member.
 */
#include "peerlogic/peer_test_util.h"

#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <net/netbase.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/utiltime.h>

#include <cstring>

namespace peer_test {

std::vector<unsigned char> VersionPayload(int version, uint64_t services, int startHeight, uint64_t nonce,
                                          const std::string& userAgent)
{
    const CPeerAddress none;
    // The casts fix the width of each field on the wire, since Payload serialises whatever type it
    // is given. The last byte is the protocol's relay flag, set to 1.
    return Payload(INITIAL_PROTOCOL_VERSION, int32_t(version), services, int64_t(CurrentTimeSeconds()), none, none,
                   nonce, userAgent, int32_t(startHeight), static_cast<unsigned char>(1));
}

void PeerLogicFixture::SetUp()
{
    ChainFixture::SetUp();
    // exchange returns the previous mask, which TearDown puts back so that the setting does not
    // leak into other tests.
    m_oldLogMask = g_logCategoryMask.exchange(static_cast<uint32_t>(LogCategory::Net) |
                                              static_cast<uint32_t>(LogCategory::Mempool));
    TEST_ResetInitialDownloadLatch();
    m_connman = std::make_unique<CConnman>(0x1234, 0x5678);
    m_logic = std::make_unique<PeerLogicValidation>(m_connman.get(), m_scheduler);
    m_logic->SetMicrosClockForTests([this] { return m_micros; });
    CConnman::StartOptions options;
    options.nOurServices = m_ourServices;
    options.nMaxPeers = 125;
    options.nMaxOutboundPeers = 8;
    options.pMsgProc = m_logic.get();
    // A 1 GiB limit keeps queued replies from pausing the peer before a test collects them.
    options.nSendBufferLimit = 1u << 30;
    options.nRecvFloodLimit = 5000000;
    m_connman->ApplyOptionsForTests(options);
    ConnectValidationListener(m_logic.get());
}

void PeerLogicFixture::TearDown()
{
    // Unregistered first, so no chain notification can reach a processor that is being destroyed.
    DisconnectValidationListener(m_logic.get());
    // Peers go first (their states with them), then the processor.
    m_connman.reset();
    m_logic.reset();
    g_logCategoryMask = m_oldLogMask;
    ChainFixture::TearDown();
}

// The node is handed to the connection manager, so callers borrow the pointer and must not delete
// it. With INVALID_SOCKET there is nothing to write to, and replies stay queued for TakeSent.
CConnNode* PeerLogicFixture::AddPeer(const PeerOptions& o)
{
    const NodeId id = m_connman->NewPeerId();
    CNetAddress ip;
    EXPECT_TRUE(ResolveHostAddress(o.ip, ip, false));
    CPeerAddress addr(CNetEndpoint(ip, 18444), NODE_NONE);
    auto* node = new CConnNode(id, o.ourServices ? o.ourServices : m_ourServices, chainActive.Height(), INVALID_SOCKET, addr, 0,
                               1000 + static_cast<uint64_t>(id), CPeerAddress(), "", o.inbound);
    // Set before OnPeerConnected, so the processor sees the final flags from its first look at the
    // node.
    node->fWhitelistedPeer = o.whitelisted;
    node->fManualConnection = o.manual;
    m_connman->AddPeerForTests(node);
    m_logic->OnPeerConnected(node);
    if (o.handshake) {
        // A test may pick a version or services that the node turns away, so a disconnect is
        // accepted as an outcome here.
        EXPECT_TRUE(Send(node, NetMsgType::VERSION, VersionPayload(o.version, o.theirServices, chainActive.Height())) ||
                    node->fMarkedForDisconnect);
        Send(node, NetMsgType::VERACK);
        // Drops the handshake replies, so a test's first TakeSent shows only what came later.
        // Without the handshake, the queue is left as it is.
        TakeSent(node);
    }
    return node;
}

void PeerLogicFixture::DeliverBytes(CConnNode* peer, const std::vector<unsigned char>& bytes)
{
    bool complete = false;
    // The bytes may end in the middle of a message. A failed ASSERT returns from this function
    // only, and the caller carries on.
    ASSERT_TRUE(peer->ReceiveBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), complete));
    peer->HandOverCompleteMessages(5000000);
}

void PeerLogicFixture::Deliver(CConnNode* peer, const std::string& command, const std::vector<unsigned char>& payload)
{
    std::vector<unsigned char> bytes = BuildMessageHeader(command, payload);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    DeliverBytes(peer, bytes);
}

bool PeerLogicFixture::ProcessOnce(CConnNode* peer)
{
    std::atomic<bool> interrupt{false};
    return m_logic->ProcessMessages(peer, interrupt);
}

bool PeerLogicFixture::Send(CConnNode* peer, const std::string& command, const std::vector<unsigned char>& payload)
{
    Deliver(peer, command, payload);
    // The result of the message itself: the handlers' verdict shows in the
    // score and the log; the processing result is the more-work flag.
    const int before = Score(peer);
    // A peer that was already marked is judged by its score alone, because the old mark says
    // nothing about this message.
    const bool disconnectedBefore = peer->fMarkedForDisconnect;
    ProcessOnce(peer);
    return Score(peer) == before && (disconnectedBefore || !peer->fMarkedForDisconnect);
}

void PeerLogicFixture::Tick(CConnNode* peer)
{
    std::atomic<bool> interrupt{false};
    std::lock_guard<std::recursive_mutex> l(peer->cs_sendMessages);
    m_logic->SendMessages(peer, interrupt);
}

// Walks the queue as a header buffer followed by a payload buffer, the latter present only when
// the header's size is not zero: a "verack" takes one buffer, a "ping" two.
std::vector<SentMessage> PeerLogicFixture::TakeSent(CConnNode* peer)
{
    std::vector<SentMessage> out;
    std::lock_guard<std::recursive_mutex> l(peer->cs_sendBuffers);
    auto it = peer->vSendBuffers.begin();
    while (it != peer->vSendBuffers.end()) {
        const std::vector<unsigned char>& header = *it++;
        EXPECT_EQ(header.size(), MESSAGE_HEADER_SIZE);
        SentMessage m;
        const char* cmd = reinterpret_cast<const char*>(header.data() + 4);
        // Short commands are padded with zeros, while one of full length has no terminator, hence
        // the bounded length.
        m.command.assign(cmd, strnlen(cmd, COMMAND_SIZE));
        uint32_t size = 0;
        std::memcpy(&size, header.data() + 16, 4);
        if (size > 0) {
            EXPECT_NE(it, peer->vSendBuffers.end());
            if (it == peer->vSendBuffers.end()) break;
            m.payload = *it++;
            EXPECT_EQ(m.payload.size(), size);
        }
        out.push_back(std::move(m));
    }
    peer->vSendBuffers.clear();
    // The byte count, the offset and the pause flag describe the buffers just cleared, so they
    // must be reset with them or the node would go on treating the peer as backed up.
    peer->nSendSize = 0;
    peer->nSendOffset = 0;
    peer->fSendPaused = false;
    return out;
}

// The pointer refers into sent, so keep that vector in a variable; the result of TakeSent passed
// directly is gone at the end of the statement.
const SentMessage* PeerLogicFixture::Find(const std::vector<SentMessage>& sent, const std::string& command)
{
    for (const SentMessage& m : sent) {
        if (m.command == command) return &m;
    }
    return nullptr;
}

size_t PeerLogicFixture::Count(const std::vector<SentMessage>& sent, const std::string& command)
{
    size_t n = 0;
    for (const SentMessage& m : sent) n += m.command == command ? 1 : 0;
    return n;
}

// Gives -1 when the processor holds no state for the peer, which keeps that case apart from a
// score of 0.
int PeerLogicFixture::Score(CConnNode* peer)
{
    std::lock_guard<std::recursive_mutex> l(cs_main);
    const CPeerState* state = FindPeerState(peer->GetId());
    return state ? state->nBanScore : -1;
}

// The peer must still have a state: the expectation records a failure but does not stop the
// dereference.
CPeerState& PeerLogicFixture::State(CConnNode* peer)
{
    CPeerState* state = FindPeerState(peer->GetId());
    EXPECT_NE(state, nullptr);
    return *state;
}

void PeerLogicFixture::LeaveInitialDownload()
{
    SetMockedTime(Tip()->GetBlockTime() + 60);
    TEST_ResetInitialDownloadLatch();
}

std::vector<unsigned char> PeerLogicFixture::HeadersPayload(const std::vector<CBlockHeader>& headers)
{
    std::vector<CBlock> blocks;
    // MakeHeadersMessage takes blocks, so each header is wrapped in one without transactions.
    for (const CBlockHeader& h : headers) blocks.emplace_back(h);
    return MakeHeadersMessage(CNetMessageMaker(NODE_PROTOCOL_VERSION), blocks).payload;
}

} // namespace peer_test
