// Fuzz target: a sequence of peer messages from one inbound peer, framed as
// the socket would deliver them and run through the message processor's
// dispatch and periodic sending on a regtest chain state (in-memory
// databases). Input: one flag byte (bit 0: complete the handshake first),
// then records of a command index byte, a 2-byte little-endian payload
// length and the payload. No message may crash the node, read out of
// bounds or allocate without a bound. When the process already has a chain
// state (the corpus replay test), that one is used.
#include <coins/coins.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <net/connman.h>
#include <net/framing.h>
#include <peerlogic/net_processing.h>
#include <util/scheduler.h>
#include <validation/chainstate.h>
#include <validation/loadindex.h>
#include <validation/validationinterface.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fuzz/fuzz_chain.h"
#include "fuzz/fuzz_targets.h"

namespace {

struct Processor {
    CScheduler scheduler; // never serviced: the stale-tip task does not run here
    CConnman connman{11, 22};
    PeerLogicValidation logic{&connman, scheduler};
    Processor()
    {
        CConnman::StartOptions options;
        options.nOurServices = NODE_NETWORK | NODE_WITNESS_DATA;
        options.nSendBufferLimit = 1u << 30;
        options.nRecvFloodLimit = 5000000;
        options.pMsgProc = &logic;
        connman.ApplyOptionsForTests(options);
    }
};

const char* const kCommands[] = {
    "version", "verack",    "addr",        "inv",         "getdata",  "merkleblock", "getblocks",
    "getheaders", "tx",     "headers",     "block",       "getaddr",  "mempool",     "ping",
    "pong",    "notfound",  "filterload",  "filteradd",   "filterclear", "reject",   "sendheaders",
    "feefilter", "sendcmpct", "cmpctblock", "getblocktxn", "blocktxn", "alert",      "bogus",
};

void Deliver(CConnNode& peer, const std::string& command, const std::vector<unsigned char>& payload)
{
    std::vector<unsigned char> bytes = BuildMessageHeader(command, payload);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    bool complete = false;
    if (!peer.ReceiveBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), complete)) return;
    peer.HandOverCompleteMessages(5000000);
}

void Drain(Processor& p, CConnNode& peer)
{
    std::atomic<bool> interrupt{false};
    for (int i = 0; i < 64 && p.logic.ProcessMessages(&peer, interrupt); ++i) {
    }
    {
        std::lock_guard<std::recursive_mutex> l(peer.cs_sendMessages);
        p.logic.SendMessages(&peer, interrupt);
    }
    std::lock_guard<std::recursive_mutex> l(peer.cs_sendBuffers);
    peer.vSendBuffers.clear();
    peer.nSendSize = 0;
    peer.nSendOffset = 0;
    peer.fSendPaused = false;
}

std::vector<unsigned char> HandshakeVersion()
{
    std::vector<unsigned char> out;
    CByteVectorWriter w(SER_TYPE_NETWORK, INITIAL_PROTOCOL_VERSION, out, 0);
    const CPeerAddress none;
    w << int32_t(NODE_PROTOCOL_VERSION) << uint64_t(NODE_NETWORK | NODE_WITNESS_DATA) << int64_t(0) << none << none
      << uint64_t(5) << std::string("/fuzz/") << int32_t(0) << static_cast<unsigned char>(1);
    return out;
}

} // namespace

int FuzzPeerMessages(const uint8_t* data, size_t size)
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!pcoinsTip) yelt_fuzz::StandaloneChainSetUp("yelt_fuzz_peer_");
    });
    static Processor* processor = new Processor; // lives until exit, like the chain state
    if (size == 0) return 0;

    static NodeId nextId = 1;
    const NodeId id = nextId++;
    auto peer = std::make_unique<CConnNode>(id, NODE_NETWORK | NODE_WITNESS_DATA, 0, INVALID_SOCKET,
                                            CPeerAddress(), 0, 99, CPeerAddress(), "fuzz", true);
    processor->logic.OnPeerConnected(peer.get());
    if (data[0] & 1) {
        Deliver(*peer, "version", HandshakeVersion());
        Deliver(*peer, "verack", {});
        Drain(*processor, *peer);
    }
    size_t pos = 1;
    while (pos + 3 <= size && !peer->fMarkedForDisconnect) {
        const std::string command = kCommands[data[pos] % (sizeof(kCommands) / sizeof(kCommands[0]))];
        size_t len = data[pos + 1] | (static_cast<size_t>(data[pos + 2]) << 8);
        pos += 3;
        len = std::min(len, size - pos);
        Deliver(*peer, command, std::vector<unsigned char>(data + pos, data + pos + len));
        pos += len;
        Drain(*processor, *peer);
    }
    bool refresh = false;
    processor->logic.OnPeerDisconnected(id, refresh);
    return 0;
}
