// The socket-owning publishers of the ZeroMQ notifications and their
// message framing: every publication is one three-frame message (topic,
// body, the publisher's sequence number as 4 bytes little-endian) on a PUB
// socket. Publishers configured with the same endpoint text share one
// socket; each counts its own messages from 0.
//
// Thread-safety: publishers that share a socket may be notified from
// different threads; a send holds the socket's own lock for the whole
// message, so frames of two messages never interleave. One publisher is
// initialised and shut down by its owner while no other thread notifies it.
#ifndef YELT_ZMQ_ZMQPUBLISHNOTIFIER_H
#define YELT_ZMQ_ZMQPUBLISHNOTIFIER_H

#include <zmq/zmqabstractnotifier.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <zmq.h>

class CBlock;
class uint256;
struct ZmqSharedSocket;

class CZMQAbstractPublishNotifier : public CZMQAbstractNotifier
{
public:
    /**
     * Binds a new PUB socket to the address, or shares the socket of a
     * publisher already bound to the same endpoint text ("Reusing socket").
     * False, with no socket left open, when the socket cannot be made or
     * bound.
     */
    [[nodiscard]] bool Initialize(void* pcontext) override;
    /** Gives up this publisher's share of its socket; the last sharer closes it (linger 0). */
    void Shutdown() override;

    /**
     * Sends topic, body and the sequence number as one message; true when
     * the whole message was handed to ZeroMQ, and only then does the number
     * advance. All frames are made before the first is sent. Should a send
     * fail after the first frame went out, the shared socket is closed at
     * once (so the half message never reaches a subscriber) and every
     * publisher on it fails from then on (IsSocketBroken).
     */
    [[nodiscard]] bool PublishMessage(const char* topic, const void* body, size_t size);

    /** True once the socket was closed after a partly sent message. */
    [[nodiscard]] bool IsSocketBroken() const;
    /** The number the next message will carry. */
    uint32_t GetSequence() const { return sequence; }

private:
    uint32_t sequence = 0;                  // guarded by the socket's lock
    std::shared_ptr<ZmqSharedSocket> m_share; // null while no socket is held
};

class CZMQPublishHashBlockNotifier : public CZMQAbstractPublishNotifier
{
public:
    /** Topic "hashblock": the block id, bytes reversed so the body reads as its hex text. */
    [[nodiscard]] bool NotifyBlock(const CBlockIndex* pindex) override;
};

class CZMQPublishHashTransactionNotifier : public CZMQAbstractPublishNotifier
{
public:
    /** Topic "hashtx": the transaction id (without witness), reversed likewise. */
    [[nodiscard]] bool NotifyTransaction(const CTransaction& tx) override;
};

class CZMQPublishRawBlockNotifier : public CZMQAbstractPublishNotifier
{
public:
    /**
     * Topic "rawblock": the block read from the block files (under cs_main,
     * released before the send), in network serialisation. False when the
     * block cannot be read.
     */
    [[nodiscard]] bool NotifyBlock(const CBlockIndex* pindex) override;
};

class CZMQPublishRawTransactionNotifier : public CZMQAbstractPublishNotifier
{
public:
    /** Topic "rawtx": the transaction in network serialisation. */
    [[nodiscard]] bool NotifyTransaction(const CTransaction& tx) override;
};

class CZMQPublishYeltNotifier : public CZMQAbstractPublishNotifier
{
public:
    /** Topic "yelt": one JSON object per key-value operation (BuildYeltOperationBody). */
    [[nodiscard]] bool NotifyYeltOperation(const CTransactionHandle& tx, const CBlockIndex* pindex, int kind,
                                           const std::string& nameSpace, const std::string& key,
                                           const std::string& value) override;
};

/** "yelt_namespace", "yelt_update", "yelt_delete", or "unknown" for another kind. */
const char* YeltOperationTypeText(int kind);

/**
 * The compact JSON body of a "yelt" message: "tx", "height", "timestamp",
 * "type", "namespace", then "key" and "value" only when not empty. Strings
 * are written byte for byte with JSON escapes for quote, backslash and the
 * control bytes; bytes from 0x80 up pass unchanged.
 */
std::string BuildYeltOperationBody(const uint256& txid, int32_t height, uint32_t time, int kind,
                                   const std::string& nameSpace, const std::string& key, const std::string& value);

/**
 * Where the raw-block publisher gets its serialisation flags: a source the
 * RPC layer installs at start-up (its -rpcserialversion choice); without
 * one, witness data is included.
 */
void SetZmqSerializationFlagsSource(std::function<int()> source);

/** Test hook: reads blocks for the raw-block publisher in place of the block files; empty restores them. */
using ZmqBlockReader = std::function<bool(CBlock& block, const CBlockIndex* pindex)>;
void TEST_SetZmqBlockReader(ZmqBlockReader reader);

/** Test hook: sends frames in place of zmq_msg_send; null restores it. */
using ZmqMsgSendFunction = int (*)(zmq_msg_t* msg, void* socket, int flags);
void TEST_SetZmqMsgSend(ZmqMsgSendFunction send);

#endif // YELT_ZMQ_ZMQPUBLISHNOTIFIER_H
