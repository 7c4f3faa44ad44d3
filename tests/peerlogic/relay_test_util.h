// What the relay tests share: peers without a socket, whose sent messages
// stay queued and can be read back.
#ifndef YELT_TESTS_PEERLOGIC_RELAY_TEST_UTIL_H
#define YELT_TESTS_PEERLOGIC_RELAY_TEST_UTIL_H

#include <net/netbase.h>
#include <net/node.h>
#include <net/protocol.h>
#include <primitives/streams.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace relay_test {

struct SentMessage {
    std::string command;
    std::vector<unsigned char> payload;
};

/** A peer record with no socket: whatever is sent to it stays in its send queue. */
inline std::unique_ptr<CNode> MakePeer(NodeId id, bool inbound = false, int version = 70015,
                                       uint64_t servicesToPeer = NODE_NETWORK | NODE_WITNESS_DATA)
{
    auto node = std::make_unique<CNode>(id, servicesToPeer, 100, INVALID_SOCKET,
                                        CPeerAddress(ParseNumericEndpoint("10.0.0.1", 18444), NODE_NETWORK), 42,
                                        7 + id, CPeerAddress(), "", inbound);
    node->nPeerVersion = version;
    node->SetSendProtocolVersion(version);
    node->fHandshakeComplete = true;
    return node;
}

/** Takes the messages queued for the peer, oldest first. */
inline std::vector<SentMessage> TakeSent(CNode& node)
{
    std::lock_guard<std::recursive_mutex> lock(node.cs_sendBuffers);
    std::vector<SentMessage> out;
    auto it = node.vSendBuffers.begin();
    while (it != node.vSendBuffers.end()) {
        const std::vector<unsigned char>& header = *it++;
        SentMessage msg;
        const char* name = reinterpret_cast<const char*>(header.data() + 4);
        msg.command.assign(name, strnlen(name, COMMAND_SIZE));
        const uint32_t size = header[16] | header[17] << 8 | header[18] << 16 | static_cast<uint32_t>(header[19]) << 24;
        if (size > 0) msg.payload = *it++;
        out.push_back(std::move(msg));
    }
    node.vSendBuffers.clear();
    node.nSendSize = 0;
    node.nSendOffset = 0;
    return out;
}

/** The messages of one command. */
inline std::vector<SentMessage> OfCommand(const std::vector<SentMessage>& all, const std::string& command)
{
    std::vector<SentMessage> out;
    for (const SentMessage& m : all) {
        if (m.command == command) out.push_back(m);
    }
    return out;
}

/** The entries of an "inv", "getdata" or "notfound" payload. */
inline std::vector<CInv> InvEntries(const SentMessage& msg)
{
    CDataStream s(msg.payload, SER_TYPE_NETWORK, 70015);
    std::vector<CInv> entries;
    s >> entries;
    return entries;
}

} // namespace relay_test

#endif
