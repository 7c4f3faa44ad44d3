// The vocabulary of the peer wire protocol: the 24-byte message header, the
// table of message types, inventory entries, the peer address record with
// its wire and disk forms, the service flags and the protocol versions.
#ifndef YELT_NET_PROTOCOL_H
#define YELT_NET_PROTOCOL_H

#include <net/netaddress.h>
#include <util/serialize.h>
#include <util/uint256.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

static constexpr size_t MESSAGE_HEADER_SIZE = 24;
static constexpr size_t MESSAGE_START_SIZE = 4;
static constexpr size_t COMMAND_SIZE = 12;
static constexpr size_t CHECKSUM_SIZE = 4;
/** Largest payload a peer may actually send; the receiver enforces it. */
static constexpr uint32_t MAX_PEER_MESSAGE_SIZE = 6000000;

static constexpr int INITIAL_PROTOCOL_VERSION = 209;
static constexpr int MIN_PEER_PROTOCOL_VERSION = 70002;
static constexpr int NODE_PROTOCOL_VERSION = 70015;
/** From this stream version on, addresses on the wire carry their time. */
static constexpr int ADDR_TIME_PROTOCOL_VERSION = 31402;

class CMessageHeader
{
public:
    typedef std::array<unsigned char, MESSAGE_START_SIZE> StartBytes;

    /** For receiving: zero command, size 0xFFFFFFFF until the 24 bytes are read. */
    explicit CMessageHeader(const StartBytes& start);
    /** For sending: the command cut to 12 bytes and NUL-padded, checksum zero. */
    CMessageHeader(const StartBytes& start, const std::string& command, uint32_t size);

    std::string GetCommandText() const;
    /** Start bytes match, the command is printable and NUL-padded, the size is within MAX_SIZE. */
    bool IsValid(const StartBytes& expectedStart) const;

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        s.write(reinterpret_cast<const char*>(pchStartBytes), MESSAGE_START_SIZE);
        s.write(pchCommandName, COMMAND_SIZE);
        ::Serialize(s, nMessageSize);
        s.write(reinterpret_cast<const char*>(pchPayloadChecksum), CHECKSUM_SIZE);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        s.read(reinterpret_cast<char*>(pchStartBytes), MESSAGE_START_SIZE);
        s.read(pchCommandName, COMMAND_SIZE);
        ::Unserialize(s, nMessageSize);
        s.read(reinterpret_cast<char*>(pchPayloadChecksum), CHECKSUM_SIZE);
    }

    unsigned char pchStartBytes[MESSAGE_START_SIZE];
    char pchCommandName[COMMAND_SIZE];
    uint32_t nMessageSize;
    unsigned char pchPayloadChecksum[CHECKSUM_SIZE];
};

/** The first four bytes of the double SHA-256 of the payload. */
std::array<unsigned char, CHECKSUM_SIZE> PayloadChecksum(const unsigned char* data, size_t len);

namespace NetMsgType {
extern const char* VERSION;
extern const char* VERACK;
extern const char* ADDR;
extern const char* INV;
extern const char* GETDATA;
extern const char* MERKLEBLOCK;
extern const char* GETBLOCKS;
extern const char* GETHEADERS;
extern const char* TX;
extern const char* HEADERS;
extern const char* BLOCK;
extern const char* GETADDR;
extern const char* MEMPOOL;
extern const char* PING;
extern const char* PONG;
extern const char* NOTFOUND;
extern const char* FILTERLOAD;
extern const char* FILTERADD;
extern const char* FILTERCLEAR;
extern const char* REJECT;
extern const char* SENDHEADERS;
extern const char* FEEFILTER;
extern const char* SENDCMPCT;
extern const char* CMPCTBLOCK;
extern const char* GETBLOCKTXN;
extern const char* BLOCKTXN;
} // namespace NetMsgType

/** Every known message type, in the fixed order of the byte counters. */
const std::vector<std::string>& GetAllMessageTypes();
/** The counter key of every command outside the table. */
extern const char* const OTHER_COMMAND_KEY;

enum ServiceFlags : uint64_t {
    NODE_NONE = 0,
    NODE_NETWORK = 1,
    NODE_UTXO_QUERY = 2,
    NODE_BLOOM_FILTER = 4,
    NODE_WITNESS_DATA = 8,
    NODE_NETWORK_LIMITED = 1024,
};

/** The display names of the set service bits that have one ("NETWORK", "GETUTXO", "BLOOM", "WITNESS"). */
std::vector<std::string> ServiceFlagNames(uint64_t flags);

/** A peer's endpoint with its services and the time it was last seen. */
class CPeerAddress : public CNetEndpoint
{
public:
    static constexpr uint32_t DEFAULT_TIME_SEEN = 100000000;

    CPeerAddress();
    explicit CPeerAddress(const CNetEndpoint& ep, uint64_t services = NODE_NONE);

    void ResetFields();

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        if (s.GetType() & SER_TYPE_DISK) ::Serialize(s, static_cast<int32_t>(s.GetVersion()));
        if ((s.GetType() & SER_TYPE_DISK) ||
            (s.GetVersion() >= ADDR_TIME_PROTOCOL_VERSION && !(s.GetType() & SER_TYPE_HASH)))
            ::Serialize(s, nTimeSeen);
        ::Serialize(s, nServiceFlags);
        CNetEndpoint::Serialize(s);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        ResetFields();
        if (s.GetType() & SER_TYPE_DISK) {
            int32_t version;
            ::Unserialize(s, version);
        }
        if ((s.GetType() & SER_TYPE_DISK) ||
            (s.GetVersion() >= ADDR_TIME_PROTOCOL_VERSION && !(s.GetType() & SER_TYPE_HASH)))
            ::Unserialize(s, nTimeSeen);
        ::Unserialize(s, nServiceFlags);
        CNetEndpoint::Unserialize(s);
    }

    uint64_t nServiceFlags;
    uint32_t nTimeSeen;
};

enum InvType : int32_t {
    INV_UNDEFINED = 0,
    INV_TX = 1,
    INV_BLOCK = 2,
    INV_FILTERED_BLOCK = 3,
    INV_COMPACT_BLOCK = 4,
};
static constexpr int32_t INV_WITNESS_FLAG = 0x40000000;
static constexpr int32_t INV_TYPE_MASK = 0x3fffffff;

/** An inventory entry: 4-byte type, 32-byte hash. */
class CInv
{
public:
    CInv() : type(0) {}
    CInv(int typeIn, const uint256& hashIn) : type(typeIn), hashItem(hashIn) {}

    /** "tx", "block", ..., with "witness-" before it when the flag is set; std::out_of_range otherwise. */
    std::string GetCommand() const;
    std::string ToString() const;

    friend bool operator<(const CInv& a, const CInv& b)
    {
        return a.type < b.type || (a.type == b.type && a.hashItem < b.hashItem);
    }
    friend bool operator==(const CInv& a, const CInv& b) { return a.type == b.type && a.hashItem == b.hashItem; }

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, static_cast<uint32_t>(type));
        ::Serialize(s, hashItem);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        uint32_t t;
        ::Unserialize(s, t);
        type = static_cast<int>(t);
        ::Unserialize(s, hashItem);
    }

    int type;
    uint256 hashItem;
};

#endif // YELT_NET_PROTOCOL_H
