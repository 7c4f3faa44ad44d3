/*
 * Pins the byte layouts and validity rules of the peer protocol: message headers, inventory
 * entries, peer addresses and service flags. Most cases write an object to a stream, compare the
 * hex with a literal and read it back, so a change in either direction shows up. Peer addresses
 * are tried under several stream types and versions, because these decide whether the time field
 * is written. Rejected input is checked through return values, exceptions and captured log lines.
 */
#include <net/netbase.h>
#include <net/protocol.h>

#include <primitives/net_messages.h>
#include <primitives/streams.h>
#include <util/strencodings.h>

#include <gtest/gtest.h>

#include <cstring>

#include "net_test_util.h"

namespace {

const CMessageHeader::StartBytes MAIN_START = {0x88, 0xd3, 0xcf, 0x9b};

// Copies the twelve raw bytes over the name after construction, so a case can hold bytes that a C
// string argument would end before, such as an 'x' behind a NUL.
CMessageHeader HeaderWithCommand(const unsigned char (&cmd)[12], uint32_t size = 0)
{
    CMessageHeader h(MAIN_START, "", size);
    std::memcpy(h.pchCommandName, cmd, 12);
    return h;
}

std::string Hex(const std::vector<unsigned char>& v) { return HexEncode(v.begin(), v.end()); }

} // namespace

TEST(ProtocolTest, EmptyPayloadChecksum)
{
    // The checksum of no data is not zero: it is the first four bytes of the double SHA-256 of the
    // empty string.
    std::array<unsigned char, 4> c = PayloadChecksum(nullptr, 0);
    EXPECT_EQ(HexEncode(c.begin(), c.end()), "5df6e0e2");
}

TEST(ProtocolTest, HeaderValidity)
{
    struct Case {
        const char* name;
        // Shorter initializers leave the rest zero, so {'p','i','n','g'} is a name padded with
        // eight NULs.
        unsigned char cmd[12];
        bool valid;
    };
    const Case cases[] = {
        {"ping", {'p', 'i', 'n', 'g'}, true},
        {"twelve printable", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'}, true},
        {"all nul", {}, true},
        {"space", {'a', ' ', 'b'}, true},
        {"tilde", {'~'}, true},
        {"byte after nul", {'p', 'i', 'n', 'g', 0, 0, 0, 0, 'x', 0, 0, 0}, false},
        {"last byte after nul", {'p', 'i', 'n', 'g', 0, 0, 0, 0, 0, 0, 0, 'x'}, false},
        {"0x7f", {'p', 0x7f}, false},
        {"control", {'p', 0x0a}, false},
        {"high byte", {0x80}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(HeaderWithCommand(c.cmd).IsValid(MAIN_START), c.valid) << c.name;

    const unsigned char ping[12] = {'p', 'i', 'n', 'g'};
    EXPECT_FALSE(HeaderWithCommand(ping).IsValid({0xfa, 0xbf, 0xb5, 0xda}));
    // The size limit is inclusive: 33554432 bytes (32 MiB) pass, one byte more fails and is
    // logged.
    EXPECT_TRUE(HeaderWithCommand(ping, 33554432).IsValid(MAIN_START));
    net_test::LogCapture log;
    EXPECT_FALSE(HeaderWithCommand(ping, 33554433).IsValid(MAIN_START));
    EXPECT_TRUE(log.Has("CMessageHeader::IsValid(): (ping, 33554433 bytes) nMessageSize > MAX_SIZE"));
}

TEST(ProtocolTest, HeaderConstructionAndWireForm)
{
    CMessageHeader recv(MAIN_START);
    // A header made for receiving starts with a size above the limit, so until it is filled it
    // cannot pass for a message with an empty payload.
    EXPECT_EQ(recv.nMessageSize, 0xFFFFFFFFu);
    EXPECT_EQ(recv.GetCommandText(), "");

    // Sixteen letters are cut to the twelve the field holds, which leaves no room for a
    // terminating NUL.
    CMessageHeader cut(MAIN_START, "abcdefghijklmnop", 7);
    EXPECT_EQ(cut.GetCommandText(), "abcdefghijkl");

    CMessageHeader h(MAIN_START, "verack", 0);
    std::array<unsigned char, 4> c = PayloadChecksum(nullptr, 0);
    std::memcpy(h.pchPayloadChecksum, c.data(), 4);
    CDataStream s(SER_TYPE_NETWORK, INITIAL_PROTOCOL_VERSION);
    s << h;
    // 24 bytes on the wire: start bytes 4, NUL-padded name 12, size 4, checksum 4.
    EXPECT_EQ(Hex(s.Bytes()), "88d3cf9b" "76657261636b000000000000" "00000000" "5df6e0e2");
    CMessageHeader back(MAIN_START);
    s >> back;
    EXPECT_EQ(back.GetCommandText(), "verack");
    EXPECT_EQ(back.nMessageSize, 0u);
    EXPECT_TRUE(back.IsValid(MAIN_START));
}

TEST(ProtocolTest, MessageTypeTable)
{
    const std::vector<std::string>& all = GetAllMessageTypes();
    // Besides the count, five positions are pinned, so an insertion or reordering that shifts one
    // of them fails here.
    ASSERT_EQ(all.size(), 26u);
    EXPECT_EQ(all.front(), "version");
    EXPECT_EQ(all[5], "merkleblock");
    EXPECT_EQ(all[12], "mempool");
    EXPECT_EQ(all[19], "reject");
    EXPECT_EQ(all.back(), "blocktxn");
    EXPECT_STREQ(OTHER_COMMAND_KEY, "*other*");
}

TEST(ProtocolTest, InventoryCommandsAndTexts)
{
    uint256 h;
    h.begin()[0] = 0xab;
    const std::string hex = h.HexText();
    struct Case {
        int type;
        const char* text;
    };
    const Case cases[] = {
        {1, "tx"}, {2, "block"}, {3, "merkleblock"}, {4, "cmpctblock"},
        {0x40000001, "witness-tx"}, {0x40000002, "witness-block"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CInv(c.type, h).GetCommand(), c.text);
        EXPECT_EQ(CInv(c.type, h).ToString(), std::string(c.text) + " " + hex);
    }
    // Unlike ToString() below, GetCommand() throws for a type it has no name for.
    EXPECT_THROW(CInv(0, h).GetCommand(), std::out_of_range);
    try {
        CInv(0x40000005, h).GetCommand();
        ADD_FAILURE();
    } catch (const std::out_of_range& e) {
        // 1073741829 is 0x40000005: the text reports the whole value, with the witness bit still
        // in it.
        EXPECT_STREQ(e.what(), "CInv::GetCommand(): type=1073741829 unknown type");
    }
    // Unknown types fall back to eight hex digits here instead of throwing.
    EXPECT_EQ(CInv(5, h).ToString(), "0x00000005 " + hex);
    EXPECT_EQ(CInv(0x40000005, h).ToString(), "0x40000005 " + hex);

    uint256 lo, hi;
    hi.begin()[0] = 1;
    // The type is compared before the hash: type 1 sorts first although its hash is the larger
    // one.
    EXPECT_TRUE(CInv(1, hi) < CInv(2, lo));
    EXPECT_TRUE(CInv(1, lo) < CInv(1, hi));
}

TEST(ProtocolTest, InventoryListMessageBytes)
{
    uint256 h;
    h.begin()[31] = 0x77;
    CNetMessageMaker maker(NODE_PROTOCOL_VERSION);
    COutgoingNetMessage msg = MakeInvListMessage(maker, NetMsgType::GETDATA, std::vector<CInv>{CInv(INV_BLOCK, h)});
    EXPECT_EQ(msg.command, "getdata");
    // One count byte, then a four-byte little-endian type and a 32-byte hash.
    ASSERT_EQ(msg.payload.size(), 1u + 36u);
    EXPECT_EQ(Hex(msg.payload).substr(0, 10), "0102000000");
    CDataStream s(msg.payload, SER_TYPE_NETWORK, NODE_PROTOCOL_VERSION);
    std::vector<CInv> back;
    s >> back;
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], CInv(INV_BLOCK, h));
}

TEST(ProtocolTest, PeerAddressForms)
{
    CPeerAddress a(ParseNumericEndpoint("1.2.3.4", 8365), NODE_NETWORK | NODE_WITNESS_DATA);
    EXPECT_EQ(a.nTimeSeen, 100000000u);
    a.nTimeSeen = 0x01020304;
    // Services 1 + 8 = 9 as eight little-endian bytes, the IPv4 address in its 16-byte mapped
    // form, and port 8365 = 0x20ad in network order: 26 bytes.
    const std::string tail = "0900000000000000" "00000000000000000000ffff01020304" "20ad";
    {
        CDataStream s(SER_TYPE_NETWORK, 31401);
        s << a;
        EXPECT_EQ(s.size(), 26u);
        EXPECT_EQ(Hex(s.Bytes()), tail);
        CPeerAddress back;
        // A value other than the default shows that reading resets the time, rather than leaving
        // it untouched.
        back.nTimeSeen = 5;
        s >> back;
        EXPECT_EQ(back.nTimeSeen, 100000000u); // not on the wire: default
        EXPECT_EQ(back.nServiceFlags, 9u);
        EXPECT_EQ(static_cast<const CNetEndpoint&>(back), static_cast<const CNetEndpoint&>(a));
    }
    {
        CDataStream s(SER_TYPE_NETWORK, 31402);
        s << a;
        EXPECT_EQ(s.size(), 30u);
        EXPECT_EQ(Hex(s.Bytes()), "04030201" + tail);
        CPeerAddress back;
        s >> back;
        EXPECT_EQ(back.nTimeSeen, 0x01020304u);
    }
    {
        // With the hash flag the time is left out even at a version that would otherwise carry it.
        CDataStream s(SER_TYPE_NETWORK | SER_TYPE_HASH, NODE_PROTOCOL_VERSION);
        s << a;
        EXPECT_EQ(s.size(), 26u);
    }
    {
        CDataStream s(SER_TYPE_DISK, 160800);
        s << a;
        // The disk form puts the stream version in front, 160800 = 0x00027420 in little-endian
        // order, and then the time.
        EXPECT_EQ(Hex(s.Bytes()), "20740200" "04030201" + tail);
        CPeerAddress back;
        s >> back;
        EXPECT_EQ(back.nTimeSeen, 0x01020304u);
    }
    // The maker writes the time from version 31402 on.
    std::vector<CPeerAddress> list{a};
    // One count byte and a 26-byte record without time.
    EXPECT_EQ(MakeAddrMessage(CNetMessageMaker(INITIAL_PROTOCOL_VERSION), list).payload.size(), 27u);
    COutgoingNetMessage msg = MakeAddrMessage(CNetMessageMaker(NODE_PROTOCOL_VERSION), list);
    EXPECT_EQ(msg.command, "addr");
    EXPECT_EQ(Hex(msg.payload), "01" "04030201" + tail);
    // A short record fails the read.
    CDataStream shortRec(DecodeHexString("0403020109"), SER_TYPE_NETWORK, NODE_PROTOCOL_VERSION);
    // The five bytes cover the time and just one of the eight service bytes.
    CPeerAddress back;
    EXPECT_THROW(shortRec >> back, StreamFailure);
}

TEST(ProtocolTest, ServiceFlagTexts)
{
    EXPECT_EQ(ServiceFlagNames(NODE_NETWORK | NODE_UTXO_QUERY | NODE_BLOOM_FILTER | NODE_WITNESS_DATA),
              (std::vector<std::string>{"NETWORK", "GETUTXO", "BLOOM", "WITNESS"}));
    // A flag without a text is skipped, not shown as a number.
    EXPECT_TRUE(ServiceFlagNames(NODE_NETWORK_LIMITED).empty());
}
