// Peer message framing: cutting a peer's byte stream into messages (each a
// 24-byte header and its payload) and turning outgoing messages into queued
// header and payload buffers written to the socket.
#ifndef YELT_NET_FRAMING_H
#define YELT_NET_FRAMING_H

#include <crypto/sha256.h>
#include <net/node.h>
#include <net/protocol.h>
#include <net/slots.h>
#include <util/uint256.h>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

/**
 * Payload buffers grow at most this far ahead of the bytes received (their
 * size; the allocation grows geometrically but never past the announced size).
 */
static constexpr uint32_t PAYLOAD_GROWTH_STEP = 256 * 1024;

class CReceivedMessage
{
public:
    explicit CReceivedMessage(const CMessageHeader::StartBytes& start) : header(start) {}

    bool complete() const { return fInPayload && nPayloadPos == header.nMessageSize; }
    /** Bytes consumed, or -1 for a header that cannot be accepted. */
    int ReadHeaderBytes(const unsigned char* bytes, uint32_t n);
    int ReadPayloadBytes(const unsigned char* bytes, uint32_t n);
    /** Double SHA-256 of the payload; only for a complete record. */
    const uint256& GetPayloadHash();
    /** The payload, exactly as announced (the buffer may be larger only while incomplete). */
    const unsigned char* PayloadData() const { return vPayload.data(); }
    uint32_t PayloadSize() const { return header.nMessageSize; }
    /**
     * Memory this record holds while queued: the list node, the payload
     * buffer and the allocator's rounding. An empty message costs far more
     * than its 24 wire bytes, so the flood limit counts this, not the wire size.
     */
    uint64_t MemoryCost() const;

    CSha256Context hashPayloadRunning;
    uint256 hashPayload;
    bool fInPayload = false;
    unsigned char vHeaderBytes[MESSAGE_HEADER_SIZE] = {};
    CMessageHeader header;
    uint32_t nHeaderPos = 0;
    std::vector<unsigned char> vPayload;
    uint32_t nPayloadPos = 0;
    int64_t nReceiveTimeUsec = 0;
    /** MemoryCost() when the record entered the process queue (cs_processQueue). */
    uint64_t nQueuedCost = 0;
};

struct COutgoingMessage {
    COutgoingMessage() = default;
    COutgoingMessage(std::string command, std::vector<unsigned char> payload)
        : vPayloadBytes(std::move(payload)), strCommand(std::move(command))
    {
    }
    std::vector<unsigned char> vPayloadBytes;
    std::string strCommand;
};

/**
 * A peer record as the connection manager keeps it: the receive queues of
 * the framing and the outbound slot the connection holds.
 */
class CConnNode : public CNode
{
public:
    using CNode::CNode;

    /**
     * Cuts bytes into records (socket thread). False when the data is
     * unacceptable: the caller closes the connection.
     */
    bool ReceiveBytes(const unsigned char* bytes, uint32_t n, bool& complete);
    /**
     * Moves the complete records at the front of the assembly list to the
     * process queue; true when something moved. Pauses receiving above the
     * flood limit.
     */
    bool HandOverCompleteMessages(uint64_t recvFloodLimit);
    /** Takes the first queued complete record (message thread); false when none. */
    bool PopProcessMessage(CReceivedMessage& out, uint64_t recvFloodLimit);

    std::list<CReceivedMessage> vRecvMessages; // socket thread only
    std::list<CReceivedMessage> vProcessQueue; // cs_processQueue
    CSlotGrant outboundSlotGrant;
};

/** The 24-byte header of a message about to be sent. */
std::vector<unsigned char> BuildMessageHeader(const std::string& command, const std::vector<unsigned char>& payload);

/**
 * Queues msg on the peer (the payload is moved) and, when the queue was
 * empty, writes at once. Returns the bytes written now.
 */
size_t QueuePeerMessage(CNode& node, COutgoingMessage&& msg, uint64_t sendBufferLimit);

/** Writes the send queue as far as the socket takes it; the caller holds cs_sendBuffers. */
size_t WritePeerSendQueue(CNode& node, uint64_t sendBufferLimit);

#endif // YELT_NET_FRAMING_H
