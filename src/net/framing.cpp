/*
 * Turns a peer's received bytes into queued messages and outgoing messages into socket writes. On
 * the way in, ReceiveBytes fills the last record of vRecvMessages, HandOverCompleteMessages moves
 * finished records to vProcessQueue, and PopProcessMessage takes them off; the last two share
 * nProcessQueueBytes and fReceivePaused under cs_processQueue. On the way out, QueuePeerMessage
 * appends header and payload to vSendBuffers and WritePeerSendQueue drains it, keeping nSendSize,
 * nSendOffset and fSendPaused in step under cs_sendBuffers.
 */
#include <net/framing.h>

#include <compat/sockets.h>
#include <consensus/chainparams.h>
#include <crypto/double_sha256.h>
#include <net/netbase.h>
#include <primitives/streams.h>
#include <util/logging.h>
#include <util/serialize.h>
#include <util/strencodings.h>
#include <util/utiltime.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>

// Collects the header across calls: with 10 bytes held and 20 offered, it takes 14 and leaves 6 to
// the caller. The header is parsed only once all 24 bytes are there.
int CReceivedMessage::ReadHeaderBytes(const unsigned char* bytes, uint32_t n)
{
    const uint32_t copy = std::min<uint32_t>(MESSAGE_HEADER_SIZE - nHeaderPos, n);
    std::memcpy(vHeaderBytes + nHeaderPos, bytes, copy);
    nHeaderPos += copy;
    if (nHeaderPos < MESSAGE_HEADER_SIZE) return static_cast<int>(copy);

    try {
        CDataStream s(vHeaderBytes, vHeaderBytes + MESSAGE_HEADER_SIZE, SER_TYPE_NETWORK, INITIAL_PROTOCOL_VERSION);
        s >> header;
    } catch (const std::exception&) {
        return -1;
    }
    if (header.nMessageSize > MAX_SIZE) return -1;
    fInPayload = true;
    return static_cast<int>(copy);
}

int CReceivedMessage::ReadPayloadBytes(const unsigned char* bytes, uint32_t n)
{
    // Stops at the end of this payload, so bytes of a following message stay with the caller.
    const uint32_t copy = std::min<uint32_t>(header.nMessageSize - nPayloadPos, n);
    if (vPayload.size() < static_cast<size_t>(nPayloadPos) + copy) {
        // Grow only a step ahead of the data, never to an announced size at once.
        const uint64_t want = static_cast<uint64_t>(nPayloadPos) + copy + PAYLOAD_GROWTH_STEP;
        // For 1000000 announced bytes arriving in 65536-byte pieces, the first piece sizes the
        // buffer to 327680 and the sixth to 655360. The eleventh sizes it to 983040 but reserves
        // 1000000, not the doubled 1310720.
        const size_t size = static_cast<size_t>(std::min<uint64_t>(header.nMessageSize, want));
        if (size > vPayload.capacity()) {
            // A plain resize may double the allocation past the announced size;
            // double it ourselves (copies stay linear) but stop at that size.
            const uint64_t doubled = 2 * static_cast<uint64_t>(vPayload.capacity());
            const uint64_t capacity = std::min<uint64_t>(header.nMessageSize, std::max<uint64_t>(size, doubled));
            vPayload.reserve(static_cast<size_t>(capacity));
        }
        vPayload.resize(size);
    }
    // Hashing each piece as it arrives leaves GetPayloadHash only the final steps, without a
    // second pass over the payload.
    hashPayloadRunning.Update(bytes, copy);
    std::memcpy(vPayload.data() + nPayloadPos, bytes, copy);
    nPayloadPos += copy;
    return static_cast<int>(copy);
}

namespace {

// What the allocator takes for a request of n bytes: a word of bookkeeping,
// rounded up to 16 bytes.
uint64_t AllocatedBytes(uint64_t n)
{
    // With 8-byte pointers, 24 bytes cost 32 and 25 cost 48; an empty buffer has no allocation and
    // costs nothing.
    return n == 0 ? 0 : (n + sizeof(void*) + 15) & ~uint64_t{15};
}

} // namespace

uint64_t CReceivedMessage::MemoryCost() const
{
    // A list node is the record plus two links.
    return AllocatedBytes(sizeof(CReceivedMessage) + 2 * sizeof(void*)) + AllocatedBytes(vPayload.capacity());
}

const uint256& CReceivedMessage::GetPayloadHash()
{
    assert(complete());
    // A zero hash means not computed yet. The running context is finished and reset once, so later
    // calls must return the stored value.
    if (hashPayload.IsZero()) {
        unsigned char first[CSha256Context::OUTPUT_SIZE];
        hashPayloadRunning.Finish(first);
        hashPayloadRunning.Reset();
        CSha256Context second;
        second.Update(first, sizeof(first)).Finish(hashPayload.begin());
    }
    return hashPayload;
}

// One chunk may end a message, hold several or stop inside one, so the loop runs until all bytes
// are used. For example, 30 bytes starting with an empty message give a 24-byte complete record
// and a new one holding 6 header bytes.
bool CConnNode::ReceiveBytes(const unsigned char* bytes, uint32_t n, bool& complete)
{
    complete = false;
    const int64_t t = CurrentTimeMicros();
    std::lock_guard<std::recursive_mutex> lock(cs_recvCounters);
    nLastRecvTime = t / 1000000;
    nBytesReceived += n;
    while (n > 0) {
        // Only the last record can be incomplete. Replacing a complete one here also guarantees
        // that each read below takes at least one byte, so the loop ends.
        if (vRecvMessages.empty() || vRecvMessages.back().complete()) {
            vRecvMessages.emplace_back(GetGlobalChainParams().MessageStart());
        }
        CReceivedMessage& msg = vRecvMessages.back();
        const int handled = msg.fInPayload ? msg.ReadPayloadBytes(bytes, n) : msg.ReadHeaderBytes(bytes, n);
        if (handled < 0) return false;
        // Checked as soon as the header is parsed, before any payload byte is buffered.
        if (msg.fInPayload && msg.header.nMessageSize > MAX_PEER_MESSAGE_SIZE) {
            LogCategoryMessage(LogCategory::Net, "Oversized message from peer=%i, disconnecting\n", GetId());
            return false;
        }
        bytes += handled;
        n -= static_cast<uint32_t>(handled);
        if (msg.complete()) {
            // A command name that fills its whole field has no terminating null, hence the bounded
            // length.
            const size_t len = strnlen(msg.header.pchCommandName, COMMAND_SIZE);
            auto it = mapRecvBytesPerMsgCmd.find(std::string(msg.header.pchCommandName, len));
            // Unknown commands share one counter, so a peer cannot grow the map by inventing
            // names. That entry must exist beforehand.
            if (it == mapRecvBytesPerMsgCmd.end()) it = mapRecvBytesPerMsgCmd.find(OTHER_COMMAND_KEY);
            assert(it != mapRecvBytesPerMsgCmd.end());
            it->second += msg.header.nMessageSize + MESSAGE_HEADER_SIZE;
            msg.nReceiveTimeUsec = t;
            complete = true;
        }
    }
    return true;
}

bool CConnNode::HandOverCompleteMessages(uint64_t recvFloodLimit)
{
    auto end = vRecvMessages.begin();
    uint64_t bytes = 0;
    while (end != vRecvMessages.end() && end->complete()) {
        // The cost is stored in the record so that PopProcessMessage subtracts exactly what was
        // added here.
        end->nQueuedCost = end->MemoryCost();
        bytes += end->nQueuedCost;
        ++end;
    }
    if (end == vRecvMessages.begin()) return false;
    std::lock_guard<std::recursive_mutex> lock(cs_processQueue);
    // Splicing relinks the list nodes without copying payloads; a partly received last record
    // stays behind.
    vProcessQueue.splice(vProcessQueue.end(), vRecvMessages, vRecvMessages.begin(), end);
    nProcessQueueBytes += bytes;
    fReceivePaused = nProcessQueueBytes > recvFloodLimit;
    return true;
}

bool CConnNode::PopProcessMessage(CReceivedMessage& out, uint64_t recvFloodLimit)
{
    std::lock_guard<std::recursive_mutex> lock(cs_processQueue);
    if (vProcessQueue.empty()) return false;
    out = std::move(vProcessQueue.front());
    vProcessQueue.pop_front();
    nProcessQueueBytes -= out.nQueuedCost;
    // Popping is what lifts the pause, once the total is back at or below the limit.
    fReceivePaused = nProcessQueueBytes > recvFloodLimit;
    return true;
}

std::vector<unsigned char> BuildMessageHeader(const std::string& command, const std::vector<unsigned char>& payload)
{
    CMessageHeader header(GetGlobalChainParams().MessageStart(), command, static_cast<uint32_t>(payload.size()));
    const auto sum = PayloadChecksum(payload.data(), payload.size());
    std::memcpy(header.pchPayloadChecksum, sum.data(), CHECKSUM_SIZE);
    std::vector<unsigned char> out;
    out.reserve(MESSAGE_HEADER_SIZE);
    CByteVectorWriter w(SER_TYPE_NETWORK, INITIAL_PROTOCOL_VERSION, out, 0);
    w << header;
    return out;
}

size_t QueuePeerMessage(CNode& node, COutgoingMessage&& msg, uint64_t sendBufferLimit)
{
    const size_t size = msg.vPayloadBytes.size();
    const size_t total = size + MESSAGE_HEADER_SIZE;
    LogCategoryMessage(LogCategory::Net, "sending %s (%d bytes) peer=%d\n", FilterToSafeChars(msg.strCommand), size,
                       node.GetId());
    // Built before the lock is taken, so the payload is not hashed while cs_sendBuffers is held,
    // and before the payload is moved away.
    std::vector<unsigned char> header = BuildMessageHeader(msg.strCommand, msg.vPayloadBytes);

    size_t sent = 0;
    std::lock_guard<std::recursive_mutex> lock(node.cs_sendBuffers);
    // Must be read before the buffers are added. A queue that already holds data waits for a later
    // WritePeerSendQueue call, and the order of bytes is kept.
    const bool optimistic = node.vSendBuffers.empty();
    node.mapSentBytesPerMsgCmd[msg.strCommand] += total;
    node.nSendSize += total;
    if (node.nSendSize > sendBufferLimit) node.fSendPaused = true;
    node.vSendBuffers.push_back(std::move(header));
    // An empty payload is not queued, because WritePeerSendQueue asserts that every buffer has
    // bytes left to send.
    if (size > 0) node.vSendBuffers.push_back(std::move(msg.vPayloadBytes));
    if (optimistic) sent = WritePeerSendQueue(node, sendBufferLimit);
    return sent;
}

static bool IsIgnoredSocketError(int err)
{
    // These errors leave the connection open and the unsent data queued for another try.
    return err == EINTR || err == EAGAIN || err == EWOULDBLOCK || err == EINPROGRESS || err == EMSGSIZE;
}

size_t WritePeerSendQueue(CNode& node, uint64_t sendBufferLimit)
{
    size_t sent = 0;
    auto it = node.vSendBuffers.begin();
    while (it != node.vSendBuffers.end()) {
        const std::vector<unsigned char>& data = *it;
        assert(data.size() > node.nSendOffset);
        long w;
        {
            std::lock_guard<std::recursive_mutex> lock(node.cs_peerSocket);
            // Without a socket the queue is left as it is.
            if (node.hPeerSocket == INVALID_SOCKET) break;
            w = SendNoSignal(node.hPeerSocket, data.data() + node.nSendOffset, data.size() - node.nSendOffset);
        }
        if (w > 0) {
            node.nLastSendTime = SystemTimeSeconds();
            node.nBytesSent += static_cast<uint64_t>(w);
            node.nSendOffset += static_cast<uint64_t>(w);
            sent += static_cast<size_t>(w);
            if (node.nSendOffset == data.size()) {
                node.nSendOffset = 0;
                // nSendSize falls only when a whole buffer is out. With a 24-byte header and a
                // 100-byte payload queued, sending the header takes it from 124 to 100; sending 60
                // payload bytes then sets nSendOffset to 60 and leaves it at 100.
                node.nSendSize -= data.size();
                node.fSendPaused = node.nSendSize > sendBufferLimit;
                ++it;
                continue;
            }
            // The socket took only part of the buffer, so the next call resumes at nSendOffset.
            break;
        }
        if (w < 0) {
            const int err = LastSocketError();
            if (!IsIgnoredSocketError(err)) {
                // A peer that resets its connection while we write makes it.
                static LogRateLimiter lines;
                LogMessageRateLimited(lines, "socket send error %s\n", SocketErrorText(err));
                node.CloseConnection();
            }
        }
        break;
    }
    if (it == node.vSendBuffers.end()) {
        assert(node.nSendOffset == 0);
        assert(node.nSendSize == 0);
    }
    // Sent buffers are erased together after the loop, which keeps the iterator valid while it
    // runs.
    node.vSendBuffers.erase(node.vSendBuffers.begin(), it);
    return sent;
}
