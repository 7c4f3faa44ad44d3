// Received peer bytes cut into messages, in chunks of a size the input picks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <consensus/chainparams.h>
#include <net/framing.h>
#include <util/logging.h>

int FuzzConnmanFraming(const uint8_t* data, size_t size)
{
    static const bool selected = [] {
        SelectChainParams("regtest");
        return true;
    }();
    (void)selected;
    if (size == 0) return 0;
    const size_t chunk = 1 + data[0] % 64;
    // A small flood limit for some inputs, so receiving pauses and resumes.
    const uint64_t floodLimit = (data[0] & 0x40) ? 2048 : (1 << 20);
    ++data;
    --size;
    // The start bytes of the network, so most inputs reach the payload path.
    CConnNode node(0, 0, 0, INVALID_SOCKET, CPeerAddress(), 0, 0, CPeerAddress(), "fuzz", true);
    size_t pos = 0;
    while (pos < size) {
        const size_t n = std::min(chunk, size - pos);
        bool complete = false;
        if (!node.ReceiveBytes(data + pos, static_cast<uint32_t>(n), complete)) break;
        pos += n;
        for (const CReceivedMessage& m : node.vRecvMessages) {
            if (m.vPayload.size() > static_cast<size_t>(m.nPayloadPos) + PAYLOAD_GROWTH_STEP) std::abort();
            if (m.fInPayload && m.vPayload.capacity() > m.header.nMessageSize) std::abort();
            if (m.fInPayload && m.header.nMessageSize > MAX_PEER_MESSAGE_SIZE) std::abort();
        }
        node.HandOverCompleteMessages(floodLimit);
        // What the queue counts is at least what its records hold.
        uint64_t held = 0;
        for (const CReceivedMessage& m : node.vProcessQueue) held += m.PayloadSize() + sizeof(CReceivedMessage);
        if (node.nProcessQueueBytes < held) std::abort();
        if (node.fReceivePaused != (node.nProcessQueueBytes > floodLimit)) std::abort();
        CReceivedMessage msg(GetGlobalChainParams().MessageStart());
        while (node.PopProcessMessage(msg, floodLimit)) {
            if (!msg.complete()) std::abort();
            (void)msg.GetPayloadHash();
        }
        if (node.nProcessQueueBytes != 0 || node.fReceivePaused) std::abort();
    }
    return 0;
}
