/*
 * Pins the exact bytes of outgoing network messages. The tests build each message through a maker
 * that carries a protocol version, then compare its command and payload with hand-written hex,
 * computed sizes or a direct stream of the same object. That version becomes the stream's version,
 * so it can select fields, such as the time in an address entry, and carry flags, such as the one
 * that drops witness data. Small local types supply list entries and a probe that makes the stream
 * version visible in the payload.
 */
#include <primitives/net_messages.h>

#include <primitives/block.h>
#include <primitives/block_encodings.h>
#include <primitives/streams.h>
#include <util/version.h>

#include "common/test_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using yelt_test::FromHex;
using yelt_test::ToHex;

// Shared by the tests that need no special version. Tests about the version itself construct their
// own maker.
const CNetMessageMaker kMaker(PEER_PROTOCOL_VERSION);

std::string Payload(const COutgoingNetMessage& msg) { return ToHex(msg.payload); }

// The protocol version 70015 as 4 little-endian bytes.
const std::string kVersionLE = "7f110100";
// Counted in hex digits: 64 zeros stand for 32 zero bytes, the wire form of a zero hash.
const std::string kZero32(64, '0');

TEST(NetMessagesTest, FixedSizePayloads)
{
    // Integers are written low byte first, so 1000, or 0x3e8, becomes e803 and six zero bytes, and
    // -1 becomes eight ff bytes. Strings carry a length byte, as in 02 7478 for "tx", and an empty
    // string is just 00. The literals are split at field borders. A hash made from "ab" starts
    // with ab, since uint256S reads the low byte last and the wire puts it first.
    const struct {
        COutgoingNetMessage msg;
        const char* command;
        std::string payload;
    } cases[] = {
        {MakePingMessage(kMaker, "ping", 0x0102030405060708ULL), "ping", "0807060504030201"},
        {MakePingMessage(kMaker, "pong", 0), "pong", "0000000000000000"},
        {MakeSendCmpctMessage(kMaker, true, 1), "sendcmpct", "01" "0100000000000000"},
        {MakeSendCmpctMessage(kMaker, false, 2), "sendcmpct", "00" "0200000000000000"},
        {MakeFeeFilterMessage(kMaker, 1000), "feefilter", "e803000000000000"},
        {MakeFeeFilterMessage(kMaker, -1), "feefilter", "ffffffffffffffff"},
        {MakeRejectMessage(kMaker, "tx", 0x10, "bad-txns"), "reject", "02" "7478" "10" "08" "6261642d74786e73"},
        {MakeRejectMessage(kMaker, "", 0x42, ""), "reject", "00" "42" "00"},
        {MakeRejectMessageAlt(kMaker, "block", 0x10, "bad-cb", uint256S("ab")), "reject",
         "05" "626c6f636b" "10" "06" "6261642d6362" "ab" + std::string(62, '0')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.msg.command, c.command);
        EXPECT_EQ(Payload(c.msg), c.payload) << c.command;
    }
}

TEST(NetMessagesTest, GetHeaders)
{
    const COutgoingNetMessage empty = MakeGetHeadersMessage(kMaker, CBlockLocator(), uint256());
    EXPECT_EQ(empty.command, "getheaders");
    // 4 bytes of version, 1 byte for a locator count of zero and 32 bytes of stop hash make 37.
    EXPECT_EQ(empty.payload.size(), 37u);
    EXPECT_EQ(Payload(empty), kVersionLE + "00" + kZero32);

    const uint256 a = uint256S("01"), b = uint256S("02"), stop = uint256S("ff");
    // The order is version, hash count, the locator hashes as given, then the stop hash, which is
    // not part of the count.
    const std::string expected = kVersionLE + "02" + "01" + std::string(62, '0') + "02" + std::string(62, '0') +
                                 "ff" + std::string(62, '0');
    const COutgoingNetMessage two = MakeGetHeadersMessage(kMaker, CBlockLocator({a, b}), stop);
    EXPECT_EQ(Payload(two), expected);
    // This form takes the hashes directly instead of a locator object and must give the same
    // bytes.
    const COutgoingNetMessage alt = MakeGetHeadersMessageAlt(kMaker, {a, b}, stop);
    EXPECT_EQ(alt.command, "getheaders");
    EXPECT_EQ(alt.payload, two.payload);

    // The version field is the maker's version.
    EXPECT_EQ(Payload(MakeGetHeadersMessage(CNetMessageMaker(209), CBlockLocator(), uint256())).substr(0, 8),
              "d1000000");
}

TEST(NetMessagesTest, GetBlockTxnWritesGaps)
{
    const uint256 hash = uint256S("abcd");
    // The hash goes out low byte first, so the value 0xabcd starts with cd ab.
    const std::string hash_hex = "cdab" + std::string(60, '0');
    // The first index is written as it is, and a later one as its distance from the previous index
    // minus one. So 0, 1, 5 becomes 0, 0, 3. Values above 252 take an fd prefix and two bytes, low
    // byte first: 0 then 65535 gives a gap of 65534, written fdfeff.
    const struct {
        std::vector<uint16_t> indexes;
        std::string tail;
    } cases[] = {
        {{}, "00"},
        {{0, 1, 5}, "03" "00" "00" "03"},
        {{7}, "01" "07"},
        {{0, 300}, "02" "00" "fd2b01"},       // a gap of 299 takes three bytes
        {{65535}, "01" "fdffff"},
        {{0, 65535}, "02" "00" "fdfeff"},
    };
    for (const auto& c : cases) {
        GetBlockTxnRequest req;
        req.blockhash = hash;
        req.indexes = c.indexes;
        const COutgoingNetMessage msg = MakeGetBlockTxnMessage(kMaker, req);
        EXPECT_EQ(msg.command, "getblocktxn");
        EXPECT_EQ(Payload(msg), hash_hex + c.tail);
    }
}

// Stand-ins for the network layer's inventory entry and peer address, with
// the wire forms that layer gives them.
struct TestInv {
    // Four bytes of type followed by 32 of hash give the 36-byte entry that the size check below
    // counts on.
    uint32_t type;
    uint256 hash;
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, type);
        hash.Serialize(s);
    }
};

struct TestPeerAddress {
    uint32_t time;
    uint64_t services;
    unsigned char ip[16];
    uint16_t port;
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        // The time field exists on the wire only from stream version 31402 on, so an entry is 4 +
        // 8 + 16 + 2 = 30 bytes there and 26 bytes below it.
        if (s.GetVersion() >= 31402) ::Serialize(s, time);
        ::Serialize(s, services);
        ::Serialize(s, ip);
        // The port is split by hand because integers are otherwise written low byte first, while
        // this field needs the high byte first.
        const unsigned char be[2] = {static_cast<unsigned char>(port >> 8), static_cast<unsigned char>(port)};
        ::Serialize(s, be);
    }
};

TEST(NetMessagesTest, InventoryListsAreCountedEntries)
{
    const std::vector<TestInv> three = {{1, uint256S("01")}, {2, uint256S("02")}, {0x40000002, uint256S("03")}};
    for (const char* command : {"inv", "getdata", "notfound"}) {
        const COutgoingNetMessage msg = MakeInvListMessage(kMaker, command, three);
        EXPECT_EQ(msg.command, command);
        // One count byte and three 36-byte entries, 109 bytes in all. The check stops the test
        // before the fixed offsets below could read past a shorter payload.
        ASSERT_EQ(msg.payload.size(), 1u + 3 * 36);
        EXPECT_EQ(msg.payload[0], 3);
        // The third entry starts at 1 + 2 * 36 = 73. The five bytes are its type 0x40000002, low
        // byte first, and the first byte of its hash, 03.
        EXPECT_EQ(ToHex(std::vector<uint8_t>(msg.payload.begin() + 73, msg.payload.begin() + 78)), "0200004003");
    }
    EXPECT_EQ(Payload(MakeInvListMessage(kMaker, "inv", std::vector<TestInv>())), "00");
}

TEST(NetMessagesTest, AddressEntriesFollowTheMakersVersion)
{
    TestPeerAddress addr{0x11223344, 9, {}, 8333};
    // Ten zero bytes and then ff ff form the prefix of an IPv4 address mapped into IPv6.
    addr.ip[10] = addr.ip[11] = 0xff;
    const struct {
        int version;
        size_t entry;
    } cases[] = {{PEER_PROTOCOL_VERSION, 30}, {31402, 30}, {31401, 26}, {209, 26}};
    for (const auto& c : cases) {
        const COutgoingNetMessage msg = MakeAddrMessage(CNetMessageMaker(c.version), std::vector<TestPeerAddress>{addr});
        EXPECT_EQ(msg.command, "addr");
        ASSERT_EQ(msg.payload.size(), 1 + c.entry) << c.version;
        // 8333 is 0x208d, so the last two bytes read 20 8d, in contrast to the integers before
        // them.
        EXPECT_EQ(ToHex(std::vector<uint8_t>(msg.payload.end() - 2, msg.payload.end())), "208d"); // port high byte first
    }
}

// One input with a single three-byte witness item keeps the size difference between the two
// transaction forms easy to count by hand.
CBlock BlockWithWitness()
{
    CBlock block;
    block.nVersion = 4;
    block.nNonce = 77;
    block.cnHeader.major_version = 12;
    block.cnHeader.num_txes = 1;
    CMutableTransaction tx;
    tx.vin.emplace_back(COutPoint(uint256S("aa"), 0));
    tx.vin[0].scriptWitness.stack = {{1, 2, 3}};
    tx.vout.emplace_back(1, CScript());
    block.vtx.push_back(MakeTransactionHandle(tx));
    return block;
}

// Streams the block without going through a message maker, giving the block tests a separate
// result to compare with. Flags travel inside the version argument, so callers OR them in.
std::vector<uint8_t> StreamBytes(const CBlock& block, int version)
{
    CDataStream s(SER_TYPE_NETWORK, version);
    s << block;
    return s.Bytes();
}

TEST(NetMessagesTest, BlockFlagsSelectTheTransactionForm)
{
    const CBlock block = BlockWithWitness();
    // Zero flags leave the maker's version unchanged, which selects the form with witness data.
    const COutgoingNetMessage with = MakeBlockMessage(kMaker, 0, block);
    const COutgoingNetMessage without = MakeBlockMessage(kMaker, TX_NO_WITNESS_FLAG, block);
    EXPECT_EQ(with.command, "block");
    EXPECT_EQ(with.payload, StreamBytes(block, PEER_PROTOCOL_VERSION));
    EXPECT_EQ(without.payload, StreamBytes(block, PEER_PROTOCOL_VERSION | TX_NO_WITNESS_FLAG));
    // Marker and flag (2), item count (1), item length (1) and 3 bytes.
    EXPECT_EQ(with.payload.size() - without.payload.size(), 7u);

    // The CryptoNote part's length sits right after the 112 fixed bytes.
    const std::string blob = GetCryptoNoteHashingBlob(block.cnHeader);
    // Guards the reads below. Adding 1 for the length field assumes a blob of at most 252 bytes,
    // the largest length that fits in a single byte.
    ASSERT_GT(with.payload.size(), CBlockHeader::FIXED_BYTES + 1 + blob.size());
    EXPECT_EQ(with.payload[CBlockHeader::FIXED_BYTES], blob.size());
    EXPECT_EQ(std::string(with.payload.begin() + CBlockHeader::FIXED_BYTES + 1,
                          with.payload.begin() + CBlockHeader::FIXED_BYTES + 1 + blob.size()),
              blob);
}

TEST(NetMessagesTest, HeadersCarryAnEmptyTransactionCount)
{
    CBlock a = BlockWithWitness();
    a.vtx.clear();
    CBlock b = a;
    // The nonce sets the two headers apart without changing their size, so one computed length
    // serves for both.
    b.nNonce = 78;
    const COutgoingNetMessage msg = MakeHeadersMessage(kMaker, {a, b});
    EXPECT_EQ(msg.command, "headers");
    const size_t header = CBlockHeader::FIXED_BYTES + 1 + GetCryptoNoteHashingBlob(a.cnHeader).size();
    // One byte counts the headers, and each header is followed by one byte for its transaction
    // count of zero.
    ASSERT_EQ(msg.payload.size(), 1 + 2 * (header + 1));
    EXPECT_EQ(msg.payload[0], 2);
    // Byte 0 is the header count and the first header fills bytes 1 to header, so its transaction
    // count is at header + 1.
    EXPECT_EQ(msg.payload[header + 1], 0x00);
    EXPECT_EQ(msg.payload.back(), 0x00);
    EXPECT_EQ(Payload(MakeHeadersMessage(kMaker, {})), "00");
}

// A value that writes the stream version it sees.
struct VersionProbe {
    // Fixing the type at int32_t makes the output four bytes wide, so the version can be read
    // straight from the payload.
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, static_cast<int32_t>(s.GetVersion()));
    }
};

TEST(NetMessagesTest, GenericMakerOrsFlagsIntoTheVersion)
{
    const CNetMessageMaker maker(0x100);
    // 0x100 in four bytes, low byte first, is 00010000. With the flag set in the next check, the
    // top byte becomes 40 and the maker's own bits remain.
    EXPECT_EQ(Payload(maker.Make("x", VersionProbe())), "00010000");
    EXPECT_EQ(Payload(maker.Make(TX_NO_WITNESS_FLAG, "x", VersionProbe())), "00010040");
    // Arguments are written in the order given with nothing between them, and the second probe
    // shows that the version holds for the whole message.
    EXPECT_EQ(Payload(maker.Make("x", VersionProbe(), uint8_t(7), VersionProbe())), "00010000" "07" "00010000");
    // With no arguments nothing is written, not even a zero count, so the payload has no bytes.
    EXPECT_TRUE(maker.Make("empty").payload.empty());
}

} // namespace
