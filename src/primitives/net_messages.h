// Peer messages before framing: a command and its payload bytes, and the
// maker that serialises values into a payload under the protocol version
// settled with the peer.
//
// Payloads (integers little-endian, counts as compact sizes; "header" is the
// 112 fixed header bytes followed by the CryptoNote part as a string):
//   "getheaders"   version int32 | n | n hashes | stop hash
//   "getblocktxn"  block hash | n | n compact sizes (first, then gaps)
//   "cmpctblock"   the compact-block form of block_encodings.h
//   "block"        header | n | n transactions
//   "reject"       string | code 1 | string
//   "inv", "getdata", "notfound"  n | n entries of type u32, hash (36 bytes)
//   "headers"      n | n entries: header, then 0x00 (no transactions)
//   "addr"         n | n entries: [time u32 from version 31402] services u64,
//                  address 16, port 2 big-endian
//   "sendcmpct"    announce 1 | version 8
//   "feefilter"    fee rate int64
//   "ping", "pong" nonce 8
// Flags (TX_NO_WITNESS_FLAG) are or-ed into the version; they leave witness
// data out of every transaction in the payload.
//
// Thread-safety: the makers are pure functions; use them from any thread.
#ifndef YELT_PRIMITIVES_NET_MESSAGES_H
#define YELT_PRIMITIVES_NET_MESSAGES_H

#include <primitives/streams.h>
#include <util/amount.h>
#include <util/serialize.h>
#include <util/uint256.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CBlock;
class CBlockHeaderAndShortTxIDs;
struct CBlockLocator;
struct GetBlockTxnRequest;

/** A message as built, before the connection manager frames it. */
struct COutgoingNetMessage {
    std::vector<unsigned char> payload;
    std::string command;
};

/** Builds messages whose payloads are serialised under one protocol version. */
class CNetMessageMaker
{
public:
    explicit CNetMessageMaker(int version) : m_version(version) {}

    int GetVersion() const { return m_version; }

    /**
     * A message of the command whose payload is each value serialised in
     * order, in a network stream of version GetVersion() | flags. Fails only
     * when memory runs out.
     */
    template <typename... Args>
    COutgoingNetMessage Make(int flags, std::string command, const Args&... args) const
    {
        COutgoingNetMessage msg;
        msg.command = std::move(command);
        CByteVectorWriter writer(SER_TYPE_NETWORK, m_version | flags, msg.payload, 0);
        (::Serialize(writer, args), ...);
        return msg;
    }

    /** Make with no flags. */
    template <typename... Args>
    COutgoingNetMessage Make(std::string command, const Args&... args) const
    {
        return Make(0, std::move(command), args...);
    }

private:
    int m_version;
};

/** "getheaders": the maker's version, the locator's hashes and the stop hash. */
COutgoingNetMessage MakeGetHeadersMessage(const CNetMessageMaker& maker, const CBlockLocator& locator,
                                          const uint256& hashStop);
/** The same bytes from the locator's hash list alone. */
COutgoingNetMessage MakeGetHeadersMessageAlt(const CNetMessageMaker& maker, const std::vector<uint256>& locatorHashes,
                                             const uint256& hashStop);

/** "getblocktxn" for the request's block and positions. */
COutgoingNetMessage MakeGetBlockTxnMessage(const CNetMessageMaker& maker, const GetBlockTxnRequest& request);

/** "cmpctblock"; flags go into the version (TX_NO_WITNESS_FLAG strips prefilled witnesses). */
COutgoingNetMessage MakeCompactBlockMessage(const CNetMessageMaker& maker, int flags,
                                            const CBlockHeaderAndShortTxIDs& compactBlock);
/** The same from a shared compact block. REQUIRES: compactBlock is not null. */
COutgoingNetMessage MakeCompactBlockMessageAlt(const CNetMessageMaker& maker, int flags,
                                               const std::shared_ptr<const CBlockHeaderAndShortTxIDs>& compactBlock);

/** "block"; flags go into the version. */
COutgoingNetMessage MakeBlockMessage(const CNetMessageMaker& maker, int flags, const CBlock& block);

/** "reject": the rejected command, the one-byte code and the reason. */
COutgoingNetMessage MakeRejectMessage(const CNetMessageMaker& maker, const std::string& rejectedCommand,
                                      unsigned char code, const std::string& reason);
/** "reject" for a block or transaction: the same, then the rejected item's 32-byte hash. */
COutgoingNetMessage MakeRejectMessageAlt(const CNetMessageMaker& maker, const std::string& rejectedCommand,
                                         unsigned char code, const std::string& reason, const uint256& hash);

/** "headers": each block's header followed by its transaction list (empty for header-only blocks). */
COutgoingNetMessage MakeHeadersMessage(const CNetMessageMaker& maker, const std::vector<CBlock>& headers);

/** "sendcmpct": the announce flag as one byte, then the compact-block version. */
COutgoingNetMessage MakeSendCmpctMessage(const CNetMessageMaker& maker, bool announce, uint64_t compactVersion);

/** "feefilter": the fee rate as 8 signed bytes. */
COutgoingNetMessage MakeFeeFilterMessage(const CNetMessageMaker& maker, CAmount feeRate);

/** "ping" or "pong" (command) with the nonce. */
COutgoingNetMessage MakePingMessage(const CNetMessageMaker& maker, std::string command, uint64_t nonce);

/**
 * "inv", "getdata" or "notfound" (command) with a list of inventory entries.
 * The entry type belongs to the network layer, above this library; its own
 * serialiser writes each entry (type u32, hash).
 */
template <typename Inv>
COutgoingNetMessage MakeInvListMessage(const CNetMessageMaker& maker, std::string command,
                                       const std::vector<Inv>& entries)
{
    return maker.Make(std::move(command), entries);
}

/**
 * "addr" with a list of peer addresses. The address type belongs to the
 * network layer; its serialiser reads the writer's version to decide whether
 * the time goes out (from version 31402).
 */
template <typename PeerAddress>
COutgoingNetMessage MakeAddrMessage(const CNetMessageMaker& maker, const std::vector<PeerAddress>& addresses)
{
    return maker.Make("addr", addresses);
}

#endif // YELT_PRIMITIVES_NET_MESSAGES_H
