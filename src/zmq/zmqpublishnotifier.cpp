/*
 * Turns each notification into a body and sends it as one multipart message on a socket that
 * several publishers may share. A registry keyed by endpoint text decides whether Initialize binds
 * a new socket or joins an existing one, and whether Shutdown closes it. The Notify methods build
 * their bodies and all end in PublishMessage, which serialises senders with the socket's lock and
 * advances the number after a success. A message cut off midway closes the socket for all its
 * sharers, who learn of it through the shared state. Where both are needed, the registry lock is
 * taken before the send lock.
 */
#include <zmq/zmqpublishnotifier.h>

#include <compat/assertions.h>
#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <primitives/block.h>
#include <primitives/streams.h>
#include <storage/blockstore.h>
#include <util/logging.h>
#include <util/serialize.h>
#include <util/uint256.h>
#include <util/version.h>
#include <zmq/zmqnotificationinterface.h>

#include <atomic>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <univalue.h>

/** One PUB socket and everything that must not interleave on it. */
struct ZmqSharedSocket {
    std::mutex sendLock; // held for a whole message
    void* socket = nullptr; // guarded by sendLock once shared; null once closed
    bool broken = false;    // guarded by sendLock: closed after a partly sent message
};

namespace {

// Every publisher holding a socket, by endpoint text. Entries under one
// text share the socket that the first of them bound.
std::mutex g_publishersMutex;
// The pointers are not owned, so a publisher has to be removed by Shutdown before it is destroyed.
// Keys are compared as text: two spellings of one endpoint are separate entries, and each tries
// its own bind.
std::multimap<std::string, CZMQAbstractPublishNotifier*> g_publishersByAddress; // guarded by g_publishersMutex

std::mutex g_hooksMutex;
std::function<int()> g_serializationFlags; // guarded by g_hooksMutex
ZmqBlockReader g_testBlockReader;          // guarded by g_hooksMutex
std::atomic<ZmqMsgSendFunction> g_msgSend{nullptr};

int SerializationFlags()
{
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    // The source runs with g_hooksMutex held, so it must not install hooks itself. Without a
    // source the result is 0, which adds no flags to the version.
    return g_serializationFlags ? g_serializationFlags() : 0;
}

bool ReadBlockForPublishing(CBlock& block, const CBlockIndex* pindex)
{
    ZmqBlockReader reader;
    {
        std::lock_guard<std::mutex> lock(g_hooksMutex);
        // The reader is copied so that the lock is not held during the read, which may be slow.
        reader = g_testBlockReader;
    }
    if (reader) return reader(block, pindex);
    return ReadBlockFromDisk(block, pindex, GetGlobalChainParams().GetConsensus());
}

void CloseSocket(void* socket)
{
    const int linger = 0;
    // Linger has to be set before the close. With messages still waiting to go out, destroying the
    // context could otherwise block on them.
    zmq_setsockopt(socket, ZMQ_LINGER, &linger, sizeof(linger));
    zmq_close(socket);
}

// The two failures differ in what they leave behind: after NothingSent the socket is still at a
// message boundary and usable by its other sharers, after PartlySent it is not.
enum class SendResult { Sent, NothingSent, PartlySent };

/**
 * Sends the frames as one multipart message. Every frame is made before the
 * first goes out, so running out of memory never cuts a message; only a
 * send failing after the first frame leaves a partial message behind.
 */
SendResult SendMultipart(void* socket, const std::vector<std::pair<const void*, size_t>>& frames)
{
    std::vector<zmq_msg_t> msgs(frames.size());
    size_t made = 0;
    for (; made < frames.size(); ++made) {
        if (zmq_msg_init_size(&msgs[made], frames[made].second) != 0) {
            ReportZmqError("Unable to initialize ZMQ msg");
            // Only the first made entries were initialised, so only those may be closed.
            for (size_t i = 0; i < made; ++i) zmq_msg_close(&msgs[i]);
            return SendResult::NothingSent;
        }
        // An empty frame may come with a null pointer, which memcpy must not be given even for
        // zero bytes.
        if (frames[made].second) std::memcpy(zmq_msg_data(&msgs[made]), frames[made].first, frames[made].second);
    }
    // Loaded once, so a message is sent by one function throughout even if the hook changes
    // meanwhile.
    const ZmqMsgSendFunction send = g_msgSend.load();
    for (size_t i = 0; i < msgs.size(); ++i) {
        // Each frame but the last announces a successor: three frames go out with ZMQ_SNDMORE,
        // ZMQ_SNDMORE and 0.
        const int flags = i + 1 < msgs.size() ? ZMQ_SNDMORE : 0;
        if ((send ? send : zmq_msg_send)(&msgs[i], socket, flags) == -1) {
            ReportZmqError("Unable to send ZMQ msg");
            // A failed send leaves the frame with the caller, so closing starts at i itself, not
            // at the one after it; the frames before i were closed in their own rounds.
            for (size_t j = i; j < msgs.size(); ++j) zmq_msg_close(&msgs[j]);
            return i == 0 ? SendResult::NothingSent : SendResult::PartlySent;
        }
        zmq_msg_close(&msgs[i]); // a sent message is empty; closing it is still required
    }
    return SendResult::Sent;
}

// Hash ids travel reversed, so the 32 bytes read as the usual hex text.
std::vector<unsigned char> ReversedHash(const uint256& hash)
{
    // A reverse iterator made from end() starts at the last byte, so stored bytes 00 01 ... 1f
    // come out as 1f ... 01 00.
    return std::vector<unsigned char>(std::make_reverse_iterator(hash.end()), std::make_reverse_iterator(hash.begin()));
}

} // namespace

bool CZMQAbstractPublishNotifier::Initialize(void* pcontext)
{
    assert(!psocket);
    // Held across lookup, bind and registration, so that two publishers with the same text cannot
    // both miss the entry and bind twice.
    std::lock_guard<std::mutex> lock(g_publishersMutex);
    const auto found = g_publishersByAddress.find(address);
    if (found != g_publishersByAddress.end()) {
        LogCategoryMessage(LogCategory::Zmq, "zmq: Reusing socket for address %s\n", address);
        // Sharing the state object, not just the raw socket, gives both publishers the same send
        // lock and broken flag.
        m_share = found->second->m_share;
        psocket = found->second->psocket;
        // The multimap accepts a further entry under the same text; the number of entries is what
        // Shutdown counts as sharers.
        g_publishersByAddress.emplace(address, this);
        return true;
    }
    void* socket = zmq_socket(pcontext, ZMQ_PUB);
    if (!socket) {
        ReportZmqError("Failed to create socket");
        return false;
    }
    if (zmq_bind(socket, address.c_str()) != 0) {
        // Reported before the socket is closed, because closing may overwrite the errno of the
        // failed bind.
        ReportZmqError("Failed to bind address");
        CloseSocket(socket);
        return false;
    }
    m_share = std::make_shared<ZmqSharedSocket>();
    m_share->socket = socket;
    psocket = socket;
    g_publishersByAddress.emplace(address, this);
    return true;
}

void CZMQAbstractPublishNotifier::Shutdown()
{
    // Makes the call do nothing for a publisher that was not initialised or is already shut down.
    if (!psocket) return;
    std::lock_guard<std::mutex> lock(g_publishersMutex);
    const auto range = g_publishersByAddress.equal_range(address);
    // Counted before this publisher's entry is erased, so 1 means it is the last. Of two sharers,
    // the first to shut down counts 2 and leaves the socket open; the second counts 1 and closes
    // it.
    size_t sharers = 0;
    for (auto it = range.first; it != range.second; ++it) ++sharers;
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == this) {
            g_publishersByAddress.erase(it);
            break;
        }
    }
    if (sharers == 1) {
        LogCategoryMessage(LogCategory::Zmq, "Close socket at address %s\n", address);
        // This lock ends with the block, before m_share is reset below. The reset may destroy the
        // mutex, which must not be locked at that moment.
        std::lock_guard<std::mutex> send(m_share->sendLock);
        // Null here when PublishMessage has already closed the socket after a partial message;
        // closing it again would be an error.
        if (m_share->socket) CloseSocket(m_share->socket);
        m_share->socket = nullptr;
    }
    psocket = nullptr;
    m_share.reset();
}

bool CZMQAbstractPublishNotifier::IsSocketBroken() const
{
    // A publisher without a share has no socket that could be broken.
    if (!m_share) return false;
    std::lock_guard<std::mutex> lock(m_share->sendLock);
    return m_share->broken;
}

bool CZMQAbstractPublishNotifier::PublishMessage(const char* topic, const void* body, size_t size)
{
    assert(psocket && m_share);
    std::lock_guard<std::mutex> lock(m_share->sendLock);
    // Closing a broken socket does not clear the other sharers' psocket, so the flag in the shared
    // state decides, not that pointer.
    if (m_share->broken) {
        LogCategoryMessage(LogCategory::Zmq, "zmq: Error: socket at address %s was closed, %s not sent\n", address,
                           topic);
        return false;
    }
    // Shifting fixes the byte order regardless of the machine: number 258 is sent as 02 01 00 00.
    const unsigned char seq[4] = {static_cast<unsigned char>(sequence), static_cast<unsigned char>(sequence >> 8),
                                  static_cast<unsigned char>(sequence >> 16),
                                  static_cast<unsigned char>(sequence >> 24)};
    // The frames only borrow topic, body and seq; SendMultipart copies them into ZeroMQ messages,
    // so the caller's buffer may go once this returns.
    const SendResult result =
        SendMultipart(m_share->socket, {{topic, std::strlen(topic)}, {body, size}, {seq, sizeof(seq)}});
    if (result == SendResult::PartlySent) {
        // The next message on this socket would join the broken one and
        // every subscriber would misread it: close the socket for all its
        // publishers (linger 0 discards the partial message).
        CloseSocket(m_share->socket);
        m_share->socket = nullptr;
        m_share->broken = true;
        LogCategoryMessage(LogCategory::Zmq,
                           "zmq: Closed socket at address %s after a partly sent %s message; every publisher on it "
                           "stops\n",
                           address, topic);
    }
    // A message of which nothing was sent leaves the socket open and the number unchanged, but the
    // false result still makes Dispatch drop this publisher.
    if (result != SendResult::Sent) return false;
    ++sequence; // wraps after 4294967295
    return true;
}

bool CZMQPublishHashBlockNotifier::NotifyBlock(const CBlockIndex* pindex)
{
    const uint256& hash = pindex->GetBlockHash();
    LogCategoryMessage(LogCategory::Zmq, "zmq: Publish hashblock %s\n", hash.HexText());
    // The vector must live until PublishMessage returns, since only a pointer to its bytes is
    // passed.
    const std::vector<unsigned char> body = ReversedHash(hash);
    return PublishMessage("hashblock", body.data(), body.size());
}

bool CZMQPublishHashTransactionNotifier::NotifyTransaction(const CTransaction& tx)
{
    const uint256& hash = tx.GetHash();
    LogCategoryMessage(LogCategory::Zmq, "zmq: Publish hashtx %s\n", hash.HexText());
    const std::vector<unsigned char> body = ReversedHash(hash);
    return PublishMessage("hashtx", body.data(), body.size());
}

bool CZMQPublishRawBlockNotifier::NotifyBlock(const CBlockIndex* pindex)
{
    LogCategoryMessage(LogCategory::Zmq, "zmq: Publish rawblock %s\n", pindex->GetBlockHash().HexText());
    // The flags are combined into the stream's version, where serialisation code can look them up
    // while the block is written.
    CDataStream ss(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION | SerializationFlags());
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        CBlock block;
        // A failed read counts as a failed publication, so the interface drops this publisher for
        // good, although its socket is intact.
        if (!ReadBlockForPublishing(block, pindex)) {
            ReportZmqError("Can't read block from disk");
            return false;
        }
        ss << block;
    }
    return PublishMessage("rawblock", ss.data(), ss.size());
}

bool CZMQPublishRawTransactionNotifier::NotifyTransaction(const CTransaction& tx)
{
    LogCategoryMessage(LogCategory::Zmq, "zmq: Publish rawtx %s\n", tx.GetHash().HexText());
    // Uses the same flags source as the raw-block publisher, so both serialise transactions by the
    // same choice.
    CDataStream ss(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION | SerializationFlags());
    ss << tx;
    return PublishMessage("rawtx", ss.data(), ss.size());
}

const char* YeltOperationTypeText(int kind)
{
    switch (kind) {
    case YELT_OP_NAMESPACE:
        return "yelt_namespace";
    case YELT_OP_UPDATE:
        return "yelt_update";
    case YELT_OP_DELETE:
        return "yelt_delete";
    }
    // An unlisted kind does not fail: the message is still sent, with "unknown" as its type.
    return "unknown";
}

std::string BuildYeltOperationBody(const uint256& txid, int32_t height, uint32_t time, int kind,
                                   const std::string& nameSpace, const std::string& key, const std::string& value)
{
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("tx", txid.HexText());
    // Widened to a signed 64-bit number, which holds all values of both fields; a time above
    // 2147483647 stays positive.
    obj.pushKV("height", static_cast<int64_t>(height));
    obj.pushKV("timestamp", static_cast<int64_t>(time));
    obj.pushKV("type", YeltOperationTypeText(kind));
    obj.pushKV("namespace", nameSpace);
    // Omitting empty strings means a namespace creation ends after "namespace" and a deletion
    // after "key".
    if (!key.empty()) obj.pushKV("key", key);
    if (!value.empty()) obj.pushKV("value", value);
    return obj.write();
}

bool CZMQPublishYeltNotifier::NotifyYeltOperation(const CTransactionHandle& tx, const CBlockIndex* pindex, int kind,
                                                  const std::string& nameSpace, const std::string& key,
                                                  const std::string& value)
{
    LogCategoryMessage(LogCategory::Zmq, "zmq: Publish yelt height: %d, tx: %s\n", pindex->nHeight,
                       tx->GetHash().HexText());
    // Height and time come from the block index when the queued event is published, not when it
    // was queued.
    const std::string body =
        BuildYeltOperationBody(tx->GetHash(), pindex->nHeight, pindex->nTime, kind, nameSpace, key, value);
    return PublishMessage("yelt", body.data(), body.size());
}

void SetZmqSerializationFlagsSource(std::function<int()> source)
{
    // Waits for a source that is running, so once this returns the previous one is no longer in
    // use by a publisher.
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    g_serializationFlags = std::move(source);
}

void TEST_SetZmqBlockReader(ZmqBlockReader reader)
{
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    g_testBlockReader = std::move(reader);
}

void TEST_SetZmqMsgSend(ZmqMsgSendFunction send)
{
    // Takes effect with the next message to load it; one already being sent keeps its function.
    g_msgSend.store(send);
}
