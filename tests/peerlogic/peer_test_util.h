// A message processor on a regtest chain with a connection manager that
// runs no threads and peers that live in memory: messages are handed to a
// peer's framing as if its socket had delivered them, and what the node
// sends stays in the peer's send queue, where the test reads it back.
#ifndef YELT_TESTS_PEERLOGIC_PEER_TEST_UTIL_H
#define YELT_TESTS_PEERLOGIC_PEER_TEST_UTIL_H

#include <net/connman.h>
#include <net/framing.h>
#include <peerlogic/net_processing.h>
#include <primitives/streams.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "validation/chain_fixture.h"

namespace peer_test {

/** One message the node sent. */
struct SentMessage {
    std::string command;
    std::vector<unsigned char> payload;

    CDataStream Stream(int version = NODE_PROTOCOL_VERSION) const
    {
        return CDataStream(payload, SER_TYPE_NETWORK, version);
    }
};

/** Payload bytes of values serialised at version (209 for "version"). */
template <typename... Args>
std::vector<unsigned char> Payload(int version, const Args&... args)
{
    std::vector<unsigned char> out;
    CByteVectorWriter w(SER_TYPE_NETWORK, version, out, 0);
    (::Serialize(w, args), ...);
    return out;
}

/** A "version" payload as a peer of the given version and services sends it. */
std::vector<unsigned char> VersionPayload(int version, uint64_t services, int startHeight = 0, uint64_t nonce = 77,
                                          const std::string& userAgent = "/peer:1/");

struct PeerOptions {
    bool inbound = true;
    uint64_t theirServices = NODE_NETWORK | NODE_WITNESS_DATA;
    int version = NODE_PROTOCOL_VERSION;
    std::string ip = "8.8.8.8";
    bool whitelisted = false;
    bool manual = false;
    bool handshake = true;
    /** The services this node offers the peer; 0 for the fixture's. */
    uint64_t ourServices = 0;
};

class PeerLogicFixture : public chain_test::ChainFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** A new peer known to the manager and the processor; with handshake, fully connected. */
    CConnNode* AddPeer(const PeerOptions& options = {});
    /** Hands a framed message to the peer's receive queue. */
    void Deliver(CConnNode* peer, const std::string& command, const std::vector<unsigned char>& payload);
    /** Raw bytes as received from the socket. */
    void DeliverBytes(CConnNode* peer, const std::vector<unsigned char>& bytes);
    /** ProcessMessages once. */
    bool ProcessOnce(CConnNode* peer);
    /** Delivers and processes one message. */
    bool Send(CConnNode* peer, const std::string& command, const std::vector<unsigned char>& payload = {});
    /** SendMessages once. */
    void Tick(CConnNode* peer);
    /** Takes every message the node queued for the peer. */
    std::vector<SentMessage> TakeSent(CConnNode* peer);

public:
    /** The first taken message with the command, or null. */
    static const SentMessage* Find(const std::vector<SentMessage>& sent, const std::string& command);
    static size_t Count(const std::vector<SentMessage>& sent, const std::string& command);

protected:

    int Score(CConnNode* peer);
    CPeerState& State(CConnNode* peer);

    /** The node clock set just after the tip, so the node leaves initial download. */
    void LeaveInitialDownload();

    /** Headers of the indexed chain from after `from` to `to`, as a "headers" payload. */
    static std::vector<unsigned char> HeadersPayload(const std::vector<CBlockHeader>& headers);

    std::unique_ptr<CConnman> m_connman;
    std::unique_ptr<PeerLogicValidation> m_logic;
    int64_t m_micros = 1700000000LL * 1000000;
    uint32_t m_oldLogMask = 0;
    uint64_t m_ourServices = NODE_NETWORK | NODE_WITNESS_DATA;
};

} // namespace peer_test

#endif
