/*
 * Builds and checks message headers, computes payload checksums and turns wire values into text. A
 * receiver starts with the one-argument constructor, reads the 24 bytes into it and calls IsValid
 * before acting on the command or size. A sender uses the other constructor and fills in the
 * checksum afterwards. The command strings also supply the names of inventory entries.
 */
#include <net/protocol.h>

#include <crypto/double_sha256.h>
#include <util/logging.h>
#include <util/strformat.h>

#include <cstring>
#include <stdexcept>

namespace NetMsgType {
const char* VERSION = "version";
const char* VERACK = "verack";
const char* ADDR = "addr";
const char* INV = "inv";
const char* GETDATA = "getdata";
const char* MERKLEBLOCK = "merkleblock";
const char* GETBLOCKS = "getblocks";
const char* GETHEADERS = "getheaders";
const char* TX = "tx";
const char* HEADERS = "headers";
const char* BLOCK = "block";
const char* GETADDR = "getaddr";
const char* MEMPOOL = "mempool";
const char* PING = "ping";
const char* PONG = "pong";
const char* NOTFOUND = "notfound";
const char* FILTERLOAD = "filterload";
const char* FILTERADD = "filteradd";
const char* FILTERCLEAR = "filterclear";
const char* REJECT = "reject";
const char* SENDHEADERS = "sendheaders";
const char* FEEFILTER = "feefilter";
const char* SENDCMPCT = "sendcmpct";
const char* CMPCTBLOCK = "cmpctblock";
const char* GETBLOCKTXN = "getblocktxn";
const char* BLOCKTXN = "blocktxn";
} // namespace NetMsgType

const char* const OTHER_COMMAND_KEY = "*other*";

const std::vector<std::string>& GetAllMessageTypes()
{
    using namespace NetMsgType;
    // Built once, on the first call. A new message type has to be added here as well as above, or
    // it counts as outside the table.
    static const std::vector<std::string> all = {
        VERSION, VERACK,  ADDR,       INV,       GETDATA,     MERKLEBLOCK, GETBLOCKS, GETHEADERS,  TX,
        HEADERS, BLOCK,   GETADDR,    MEMPOOL,   PING,        PONG,        NOTFOUND,  FILTERLOAD,  FILTERADD,
        FILTERCLEAR, REJECT, SENDHEADERS, FEEFILTER, SENDCMPCT, CMPCTBLOCK, GETBLOCKTXN, BLOCKTXN,
    };
    return all;
}

std::array<unsigned char, CHECKSUM_SIZE> PayloadChecksum(const unsigned char* data, size_t len)
{
    // An empty payload is hashed like any other, so its checksum is 5d f6 e0 e2 and not zero.
    unsigned char h[CDoubleSHA256::OUTPUT_SIZE];
    CDoubleSHA256().Update(data, len).Finalize(h);
    std::array<unsigned char, CHECKSUM_SIZE> out;
    std::memcpy(out.data(), h, CHECKSUM_SIZE);
    return out;
}

// The all-ones size is the largest the field can hold, so a header that was never read into fails
// the size test of IsValid, although its empty command would pass.
CMessageHeader::CMessageHeader(const StartBytes& start) : nMessageSize(0xFFFFFFFF)
{
    std::memcpy(pchStartBytes, start.data(), MESSAGE_START_SIZE);
    std::memset(pchCommandName, 0, COMMAND_SIZE);
    std::memset(pchPayloadChecksum, 0, CHECKSUM_SIZE);
}

CMessageHeader::CMessageHeader(const StartBytes& start, const std::string& command, uint32_t size)
    : nMessageSize(size)
{
    std::memcpy(pchStartBytes, start.data(), MESSAGE_START_SIZE);
    std::memset(pchCommandName, 0, COMMAND_SIZE);
    // "version" fills 7 bytes and leaves 5 zeros; a 12-character command leaves no NUL at all, so
    // the field must not be used as a C string.
    std::memcpy(pchCommandName, command.data(), std::min(command.size(), COMMAND_SIZE));
    std::memset(pchPayloadChecksum, 0, CHECKSUM_SIZE);
}

std::string CMessageHeader::GetCommandText() const
{
    // The bound comes first in the test because a full 12-byte command has no terminator to stop
    // at.
    size_t n = 0;
    while (n < COMMAND_SIZE && pchCommandName[n] != 0) ++n;
    return std::string(pchCommandName, n);
}

bool CMessageHeader::IsValid(const StartBytes& expectedStart) const
{
    if (std::memcmp(pchStartBytes, expectedStart.data(), MESSAGE_START_SIZE) != 0) return false;
    // After the first NUL only NULs may follow: "tx" and ten zeros pass, but "tx", a NUL and an
    // "a" do not. Otherwise different headers could yield the same command text.
    for (size_t i = 0; i < COMMAND_SIZE; ++i) {
        const unsigned char c = static_cast<unsigned char>(pchCommandName[i]);
        if (c == 0) {
            for (size_t j = i + 1; j < COMMAND_SIZE; ++j)
                if (pchCommandName[j] != 0) return false;
            break;
        }
        if (c < 0x20 || c > 0x7E) return false;
    }
    // This is the general serialization bound; the 6000000-byte limit for peers is not tested
    // here. The command has been found printable by now, so it can be logged as it is.
    if (nMessageSize > MAX_SIZE) {
        LogMessage("CMessageHeader::IsValid(): (%s, %u bytes) nMessageSize > MAX_SIZE\n", GetCommandText(), nMessageSize);
        return false;
    }
    return true;
}

std::vector<std::string> ServiceFlagNames(uint64_t flags)
{
    // Bits without a name are dropped silently: 1033 (1024 + 8 + 1) gives "NETWORK" and "WITNESS".
    std::vector<std::string> out;
    if (flags & NODE_NETWORK) out.push_back("NETWORK");
    if (flags & NODE_UTXO_QUERY) out.push_back("GETUTXO");
    if (flags & NODE_BLOOM_FILTER) out.push_back("BLOOM");
    if (flags & NODE_WITNESS_DATA) out.push_back("WITNESS");
    return out;
}

CPeerAddress::CPeerAddress() : nServiceFlags(NODE_NONE), nTimeSeen(DEFAULT_TIME_SEEN) {}

CPeerAddress::CPeerAddress(const CNetEndpoint& ep, uint64_t services)
    : CNetEndpoint(ep), nServiceFlags(services), nTimeSeen(DEFAULT_TIME_SEEN)
{
}

void CPeerAddress::ResetFields()
{
    // The endpoint part is left alone. Unserialize calls this first, so a stream form that carries
    // no time yields the default and not the object's previous value.
    nServiceFlags = NODE_NONE;
    nTimeSeen = DEFAULT_TIME_SEEN;
}

std::string CInv::GetCommand() const
{
    std::string cmd;
    // The flag only adds a prefix and the mask then removes it: 0x40000001 becomes "witness-tx". A
    // masked value of 0 or 5 reaches the default case and throws.
    if (type & INV_WITNESS_FLAG) cmd = "witness-";
    switch (type & INV_TYPE_MASK) {
    case INV_TX: return cmd + NetMsgType::TX;
    case INV_BLOCK: return cmd + NetMsgType::BLOCK;
    case INV_FILTERED_BLOCK: return cmd + NetMsgType::MERKLEBLOCK;
    case INV_COMPACT_BLOCK: return cmd + NetMsgType::CMPCTBLOCK;
    default: throw std::out_of_range(FormatString("CInv::GetCommand(): type=%d unknown type", type));
    }
}

std::string CInv::ToString() const
{
    // Types can come straight from a peer, so an unknown one is printed as a number: type 5 gives
    // "0x00000005" and the hash.
    try {
        return FormatString("%s %s", GetCommand(), hashItem.HexText());
    } catch (const std::out_of_range&) {
        return FormatString("0x%08x %s", type, hashItem.HexText());
    }
}
