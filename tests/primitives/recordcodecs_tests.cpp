/*
 * Checks record readers and writers against bytes put together by hand, separately computed double
 * SHA-256 values and exact failure texts. Expected records are built as hex; Stream turns such hex
 * into a readable stream and Hex turns a written stream back for comparison. FailureText reports a
 * stream error as a string, so a test can go on to look at what the target holds after a failed
 * read. TestSubnet, TestBan and TestTx are small record types for the templates under test. Hammer
 * finishes with cut, altered and random input, comparing two reads through the hex each lambda
 * returns.
 */
#include <primitives/recordcodecs.h>

#include <crypto/sha256.h>

#include "common/test_util.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <tuple>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using yelt_test::FromHex;
using yelt_test::TempDir;
using yelt_test::ToHex;

// An empty result means nothing was thrown, so success and failure fit the same comparison. Only
// StreamFailure is caught; any other exception escapes and fails the test.
std::string FailureText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const StreamFailure& e) {
        return e.what();
    }
    return "";
}

// Compact-size-prefixed text, written out by hand for expected bytes.
std::string TextHex(const std::string& t)
{
    // The length goes into a single byte, which is a valid compact size only up to 252; longer
    // text would need a prefixed form. TextHex("abc") gives 03616263.
    std::vector<uint8_t> v{static_cast<uint8_t>(t.size())};
    v.insert(v.end(), t.begin(), t.end());
    return ToHex(v);
}

CDataStream Stream(const std::string& hex) { return CDataStream(FromHex(hex), SER_TYPE_DISK, CLIENT_VERSION_NUMBER); }

std::string Hex(const CDataStream& s) { return ToHex(s.Bytes()); }

// Hashes the data, then the 32-byte digest, without going through the hashing streams, so it can
// serve as an independent expected value for their GetHash.
uint256 Sha256Twice(const std::vector<uint8_t>& data)
{
    unsigned char first[32];
    CSha256Context().Update(data.data(), data.size()).Finish(first);
    uint256 out;
    CSha256Context().Update(first, 32).Finish(out.begin());
    return out;
}

std::string WriteFile(const TempDir& dir, const std::string& name, const std::vector<uint8_t>& bytes)
{
    // The returned path is valid only while the caller's TempDir lives, so the directory must be
    // declared before any file opened from it.
    const std::string path = (dir.path() / name).string();
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    // An empty vector may have a null data pointer, so the write is skipped and an empty file is
    // left.
    if (!bytes.empty()) {
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    std::fclose(f);
    return path;
}

// The ban list's key and value, in the layout the file uses.
struct TestSubnet {
    // With the mask and the flag byte an address makes a 33-byte key. The arrays have a fixed size
    // and carry no count.
    std::array<unsigned char, 16> addr{};
    std::array<unsigned char, 16> mask{};
    bool valid = false;
    // The leading :: is required: inside the struct the member of the same name hides the free
    // function. The read method must keep the same field order, or the bytes land in the wrong
    // fields.
    template <typename S>
    void Serialize(S& s) const
    {
        ::Serialize(s, addr);
        ::Serialize(s, mask);
        ::Serialize(s, valid);
    }
    template <typename S>
    void Unserialize(S& s)
    {
        ::Unserialize(s, addr);
        ::Unserialize(s, mask);
        ::Unserialize(s, valid);
    }
    // Orders by address first, and this order decides how a map of bans is laid out in the file.
    bool operator<(const TestSubnet& o) const { return std::tie(addr, mask, valid) < std::tie(o.addr, o.mask, o.valid); }
};
// Four bytes of version, two times of eight bytes and one byte of reason make 21 bytes per record.
struct TestBan {
    int32_t version = 1;
    int64_t created = 0;
    int64_t until = 0;
    uint8_t reason = 0;
    template <typename S>
    void Serialize(S& s) const
    {
        ::Serialize(s, version);
        ::Serialize(s, created);
        ::Serialize(s, until);
        ::Serialize(s, reason);
    }
    template <typename S>
    void Unserialize(S& s)
    {
        ::Unserialize(s, version);
        ::Unserialize(s, created);
        ::Unserialize(s, until);
        ::Unserialize(s, reason);
    }
};
using TestBanMap = std::map<TestSubnet, TestBan>;

// A transaction stand-in: any record with its own byte form will do.
struct TestTx {
    // A vector is written with its count in front, so a payload of ab becomes 01ab in the expected
    // bytes.
    std::vector<unsigned char> payload;
    template <typename S>
    void Serialize(S& s) const
    {
        ::Serialize(s, payload);
    }
    template <typename S>
    void Unserialize(S& s)
    {
        ::Unserialize(s, payload);
    }
};

// ---------------------------------------------------------------------------
// Strings and string maps

TEST(RecordCodecs, ReadStringReplacesTheTarget)
{
    // Three strings lie in one stream and each read starts where the last one ended. The third
    // announces five characters but only two follow, so it must fail.
    CDataStream s = Stream(TextHex("abc") + "00" + "05" "6162");
    std::string t = "old contents";
    ReadString(s, t);
    EXPECT_EQ(t, "abc");
    // A zero-length string must clear the target, which still holds abc from the read before.
    ReadString(s, t);
    EXPECT_EQ(t, "");
    EXPECT_EQ(FailureText([&] { ReadString(s, t); }), "CDataStream::read(): end of data");
}

TEST(RecordCodecs, StringMapCases)
{
    struct Case {
        std::string hex;
        StringMap expect;
        std::string error;
    };
    // The third case announces two pairs but ends after the key k2, so only the complete first
    // pair is kept. fd0100 spells the value 1 in three bytes where one would do, and fe00000004
    // announces 0x04000000 entries, which is refused before anything is read.
    const Case cases[] = {
        // A repeated key keeps the first value; three entries counted, two held.
        {"03" + TextHex("b") + TextHex("1") + TextHex("a") + TextHex("2") + TextHex("b") + TextHex("3"),
         {{"a", "2"}, {"b", "1"}},
         ""},
        {"00", {}, ""},
        {"02" + TextHex("k") + TextHex("v") + TextHex("k2"), {{"k", "v"}}, "CDataStream::read(): end of data"},
        {"fd0100", {}, "non-canonical ReadCompactSize()"},
        {"fe00000004", {}, "ReadCompactSize(): size too large"},
    };
    for (const Case& c : cases) {
        CDataStream s = Stream(c.hex);
        // The old entry must be gone in every case, even when the count itself is refused, so the
        // map has to be cleared before the count is read.
        StringMap m = {{"stale", "entry"}};
        EXPECT_EQ(FailureText([&] { ReadStringMap(s, m); }), c.error) << c.hex;
        EXPECT_EQ(m, c.expect) << c.hex;
    }
}

// ---------------------------------------------------------------------------
// VarInt writers

TEST(RecordCodecs, VarIntTable)
{
    struct Case {
        uint64_t value;
        std::string hex;
    };
    // Each byte holds seven bits, and one is added for every continuation byte, so no value has
    // two encodings. ff7f is (127 + 1) * 128 + 127 = 16511, and the next value needs a third byte:
    // 808000 is ((0 + 1) * 128 + 0 + 1) * 128 = 16512.
    const Case cases[] = {{0, "00"}, {127, "7f"}, {128, "8000"}, {16511, "ff7f"}, {16512, "808000"}};
    for (const Case& c : cases) {
        CDataStream a(SER_TYPE_DISK, 0), b(SER_TYPE_DISK, 0), d(SER_TYPE_DISK, 0);
        // The same value goes through three integer types and must give the same bytes; the
        // largest is 16512, so the casts lose nothing.
        WriteVarInt(a, static_cast<int32_t>(c.value));
        WriteVarInt(b, static_cast<uint32_t>(c.value));
        WriteVarInt(d, c.value);
        EXPECT_EQ(Hex(a), c.hex);
        EXPECT_EQ(Hex(b), c.hex);
        EXPECT_EQ(Hex(d), c.hex);
        // The hashing stream keeps no bytes to compare, so its hash is checked against that of the
        // expected encoding.
        CHashingStream h(SER_TYPE_HASH, 0);
        WriteVarInt(h, static_cast<int32_t>(c.value));
        EXPECT_EQ(h.GetHash(), Sha256Twice(FromHex(c.hex))) << c.value;
    }
}

// ---------------------------------------------------------------------------
// Ban map

std::vector<uint8_t> BanFileBytes(const TestBanMap& m)
{
    CDataStream s(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    s << m;
    return s.Bytes();
}

TestBanMap SampleBans()
{
    TestBanMap m;
    for (int i = 0; i < 3; ++i) {
        TestSubnet net;
        // Only the last address byte differs, so the entries sort in the order of i and the last
        // one in the map has i = 2.
        net.addr[15] = static_cast<unsigned char>(i + 1);
        net.mask.fill(0xff);
        net.valid = true;
        TestBan ban;
        ban.created = 1000 + i;
        ban.until = 2000 + i;
        ban.reason = static_cast<uint8_t>(i);
        m[net] = ban;
    }
    return m;
}

TEST(RecordCodecs, BanMapReadsAndHashesEveryByte)
{
    TempDir dir;
    const auto bytes = BanFileBytes(SampleBans());
    // 1 + 3 * (33 + 21)
    ASSERT_EQ(bytes.size(), 1u + 3 * 54);
    CAutoFile file(std::fopen(WriteFile(dir, "banlist.dat", bytes).c_str(), "rb"), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    // The wrapper hashes what is read through it, so the ban map has to be read from r and not
    // from the file directly.
    CHashingReader<CAutoFile> r(file);
    TestBanMap m;
    ReadBanMap(r, m);
    ASSERT_EQ(m.size(), 3u);
    // The last entry was made with i = 2, so its end time is 2000 + 2.
    EXPECT_EQ(m.rbegin()->second.until, 2002);
    // The hash equals that of the whole file only if the count and all entries passed through the
    // reader once and in order.
    EXPECT_EQ(r.GetHash(), Sha256Twice(bytes));
}

TEST(RecordCodecs, BanMapCutInsideAnEntry)
{
    TempDir dir;
    const auto full = BanFileBytes(SampleBans());
    // Count, one whole entry, then the next entry's subnet without its record.
    const std::vector<uint8_t> cut(full.begin(), full.begin() + 1 + 54 + 33);
    CAutoFile file(std::fopen(WriteFile(dir, "banlist.dat", cut).c_str(), "rb"), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    CHashingReader<CAutoFile> r(file);
    TestBanMap m;
    EXPECT_EQ(FailureText([&] { ReadBanMap(r, m); }), "CAutoFile::read: end of file");
    // The second subnet was read in full, but an entry is stored only once its record has been
    // read too, so just the first one is present.
    EXPECT_EQ(m.size(), 1u);
    // All 88 bytes were read before the failure, so the lone subnet counts towards the hash
    // although it never reached the map.
    EXPECT_EQ(r.GetHash(), Sha256Twice(cut));
}

// ---------------------------------------------------------------------------
// Fee deltas

TEST(RecordCodecs, FeeDeltaMapFromFile)
{
    TempDir dir;
    uint256 a, b;
    a.begin()[0] = 1;
    b.begin()[0] = 2;
    const std::string entryA = ToHex(a.begin(), 32) + "f6ffffffffffffff"; // -10
    const std::string entryB = ToHex(b.begin(), 32) + "e803000000000000"; // 1000
    // A second value for the key a. The first one read is kept, so the expected map still holds
    // -10 and not 1.
    const std::string entryA2 = ToHex(a.begin(), 32) + "0100000000000000";
    {
        const std::string path = WriteFile(dir, "mempool1.dat", FromHex("03" + entryB + entryA + entryA2));
        CAutoFile f(std::fopen(path.c_str(), "rb"), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        // The entry under the zero key must disappear, which shows that the reader replaces the
        // map and does not merge into it.
        std::map<uint256, CAmount> m = {{uint256(), 5}};
        ReadFeeDeltaMap(f, m);
        EXPECT_EQ(m, (std::map<uint256, CAmount>{{a, -10}, {b, 1000}}));
    }
    {
        // Seventy hex digits are 35 bytes: the 32-byte key and three of the eight value bytes. The
        // cut therefore falls inside a value, and only the entry for a survives.
        const std::string path = WriteFile(dir, "mempool2.dat", FromHex("02" + entryA + entryB.substr(0, 70)));
        CAutoFile f(std::fopen(path.c_str(), "rb"), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        std::map<uint256, CAmount> m;
        EXPECT_EQ(FailureText([&] { ReadFeeDeltaMap(f, m); }), "CAutoFile::read: end of file");
        EXPECT_EQ(m.size(), 1u);
    }
    // A file without a handle must fail with its own message instead of looking like an empty
    // file.
    CAutoFile none(nullptr, SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    std::map<uint256, CAmount> m;
    EXPECT_EQ(FailureText([&] { ReadFeeDeltaMap(none, m); }), "CAutoFile::read: file handle is nullptr");
}

// ---------------------------------------------------------------------------
// Wallet "tx" record

WalletTxRecordFields SampleWalletTx()
{
    WalletTxRecordFields f;
    f.hashBlock.begin()[0] = 0x11;
    f.nIndex = 3;
    // The "spent" entry is there to be dropped: it is still written out, but it must not remain in
    // the map afterwards.
    f.mapValue = {{"comment", "hi"}, {"spent", "stale"}};
    f.vOrderForm = {{"a", "b"}};
    f.fTimeReceivedIsTxTime = 1;
    f.nTimeReceived = 0x10;
    f.fFromMe = true;
    f.strFromAccount = "";
    f.nOrderPos = 5;
    f.nTimeSmart = 7;
    return f;
}

TEST(RecordCodecs, WalletTxRecordBytes)
{
    WalletTxRecordFields f = SampleWalletTx();
    CDataStream s(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    WriteWalletTxRecord(s, TestTx{{0xab}}, f);
    // In order: the payload, the block hash, an empty hash list, index 3, an empty list of earlier
    // records, then the map. Its count is 05 because the two entries of the sample are joined by
    // fromaccount, n and timesmart, all in key order. The order form, the two 32-bit time fields
    // and the from-me byte follow, and the closing 00 comes from no field of f.
    const std::string expect = "01ab" + ToHex(f.hashBlock.begin(), 32) + "00" "03000000" "00" "05" + TextHex("comment") +
                               TextHex("hi") + TextHex("fromaccount") + TextHex("") + TextHex("n") + TextHex("5") +
                               TextHex("spent") + TextHex("stale") + TextHex("timesmart") + TextHex("7") + "01" +
                               TextHex("a") + TextHex("b") + "01000000" "10000000" "01" "00";
    EXPECT_EQ(Hex(s), expect);
    // The temporary entries, and the obsolete "spent", are gone from memory.
    EXPECT_EQ(f.mapValue, (StringMap{{"comment", "hi"}}));

    TestTx tx;
    WalletTxRecordFields back;
    // The stored account is empty, so the old text shows whether the reader really overwrites the
    // field.
    back.strFromAccount = "old";
    ReadWalletTxRecord(s, tx, back);
    // The reader must take the closing byte as well, or it would be left for whatever comes next
    // in the stream.
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(tx.payload, std::vector<unsigned char>{0xab});
    EXPECT_EQ(back.hashBlock, f.hashBlock);
    EXPECT_EQ(back.nIndex, 3);
    EXPECT_EQ(back.mapValue, (StringMap{{"comment", "hi"}}));
    EXPECT_EQ(back.vOrderForm, f.vOrderForm);
    EXPECT_EQ(back.fTimeReceivedIsTxTime, 1u);
    EXPECT_EQ(back.nTimeReceived, 0x10u);
    EXPECT_TRUE(back.fFromMe);
    EXPECT_EQ(back.strFromAccount, "");
    EXPECT_EQ(back.nOrderPos, 5);
    EXPECT_EQ(back.nTimeSmart, 7u);
}

TEST(RecordCodecs, WalletTxTemporaryValuesWhenRead)
{
    struct Case {
        StringMap map;
        std::string account;
        int64_t orderPos;
        uint32_t timeSmart;
    };
    // Without an "n" entry the order position is -1, and without "timesmart" the time is 0. The
    // first case is 2^32 + 1, which keeps only its low 32 bits and so becomes 1.
    const Case cases[] = {
        {{{"timesmart", "4294967297"}}, "", -1, 1},
        {{{"fromaccount", "savings"}, {"n", "-7"}}, "savings", -7, 0},
        {{{"n", "12"}, {"timesmart", "1500000000"}}, "", 12, 1500000000},
        {{}, "", -1, 0},
    };
    for (const Case& c : cases) {
        // Written by hand: the writer would add its own entries.
        CDataStream s(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        // The last two bytes are 0 for from-me and 1 for the byte after it. They differ on
        // purpose, so that reading them in the wrong order makes the from-me check below fail.
        s << TestTx{} << uint256() << std::vector<uint256>() << int32_t{-1} << uint8_t{0} << c.map
          << std::vector<std::pair<std::string, std::string>>() << uint32_t{0} << uint32_t{0} << uint8_t{0}
          << uint8_t{1};
        TestTx tx;
        WalletTxRecordFields f;
        ReadWalletTxRecord(s, tx, f);
        EXPECT_EQ(f.strFromAccount, c.account);
        EXPECT_EQ(f.nOrderPos, c.orderPos);
        EXPECT_EQ(f.nTimeSmart, c.timeSmart);
        // The entries that only carry fields must be taken out of the map once their values have
        // been moved into the struct.
        EXPECT_TRUE(f.mapValue.empty());
        EXPECT_FALSE(f.fFromMe);
    }
}

TEST(RecordCodecs, WalletTxObsoleteListIsReadAndDropped)
{
    CDataStream s(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    uint256 h;
    h.begin()[31] = 9;
    // Two hashes in the list and one nested record below give both obsolete parts real content to
    // be skipped, where the other tests leave them empty.
    s << TestTx{{1, 2}} << h << std::vector<uint256>{h, h} << int32_t{4};
    // One earlier record of the same shape.
    s << uint8_t{1} << TestTx{{3}} << h << std::vector<uint256>{h} << int32_t{0};
    s << StringMap{{"x", "y"}} << std::vector<std::pair<std::string, std::string>>() << uint32_t{0} << uint32_t{9}
      << uint8_t{0} << uint8_t{0};
    TestTx tx;
    WalletTxRecordFields f;
    ReadWalletTxRecord(s, tx, f);
    // Nothing is left over only if the nested record was read to its exact length; an error there
    // would shift the map and every field after it.
    EXPECT_TRUE(s.empty());
    // The nested record has payload 3 and index 0, so these values show that it did not overwrite
    // the outer ones.
    EXPECT_EQ(tx.payload, (std::vector<unsigned char>{1, 2}));
    EXPECT_EQ(f.hashBlock, h);
    EXPECT_EQ(f.nIndex, 4);
    EXPECT_EQ(f.mapValue, (StringMap{{"x", "y"}}));
    EXPECT_EQ(f.nTimeReceived, 9u);
}

// ---------------------------------------------------------------------------
// Accounting entry

TEST(RecordCodecs, AccountEntryBytesAndRoundTrip)
{
    AccountEntryFields e;
    e.nCreditDebit = -5;
    e.nTime = 0x0102;
    e.strOtherAccount = "bob";
    e.strComment = "rent";
    e.mapValue = {{"k", "v"}};
    e.nOrderPos = 2;
    e.extraBytes = {'\x01', '\x02'};
    CDataStream s(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    WriteAccountEntry(s, e);
    // The comment field carries more than its text: a zero byte ends "rent", then come the map,
    // with the order position added as n, and the extra bytes. That is 4 + 1 + 1 + 4 + 4 + 2 = 16
    // bytes, the length byte 10 in the full record below.
    const std::string comment = "72656e74" "00" "02" + TextHex("k") + TextHex("v") + TextHex("n") + TextHex("2") + "0102";
    ASSERT_EQ(comment.size() / 2, 16u);
    // The stream's version comes first, then -5 and the time as eight little-endian bytes each.
    const std::string expect = "20740200" "fbffffffffffffff" "0201000000000000" + TextHex("bob") + "10" + comment;
    EXPECT_EQ(Hex(s), expect);
    // Packing the map into the comment must not show in the caller's struct: the text and the map
    // are as they were before the write.
    EXPECT_EQ(e.strComment, "rent");
    EXPECT_EQ(e.mapValue, (StringMap{{"k", "v"}}));

    AccountEntryFields back;
    ReadAccountEntry(s, back);
    EXPECT_EQ(back.nCreditDebit, -5);
    EXPECT_EQ(back.nTime, 0x0102);
    EXPECT_EQ(back.strOtherAccount, "bob");
    EXPECT_EQ(back.strComment, "rent");
    // The n entry has gone into nOrderPos and must not turn up among the map's own entries.
    EXPECT_EQ(back.mapValue, (StringMap{{"k", "v"}}));
    EXPECT_EQ(back.nOrderPos, 2);
    EXPECT_EQ(back.extraBytes, e.extraBytes);
}

TEST(RecordCodecs, AccountEntryPlainCommentAndHashingStream)
{
    AccountEntryFields e;
    e.strComment = "plain";
    CHashingStream h(SER_TYPE_HASH, CLIENT_VERSION_NUMBER);
    WriteAccountEntry(h, e);
    // No version for hashing streams, and no tail without map or extra bytes.
    EXPECT_EQ(h.GetHash(), Sha256Twice(FromHex("0000000000000000" "0000000000000000" "00" + TextHex("plain"))));
}

TEST(RecordCodecs, AccountEntryTextLimit)
{
    CDataStream s(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    // The text is one character over the limit and sits in the other-account field; the accepted
    // one below has exactly 65536 and sits in the comment, so both fields and both sides of the
    // limit are covered.
    s << int32_t{1} << int64_t{0} << int64_t{0} << std::string(65537, 'x') << std::string();
    AccountEntryFields e;
    EXPECT_EQ(FailureText([&] { ReadAccountEntry(s, e); }), "String length limit exceeded");
    CDataStream ok(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    ok << int32_t{1} << int64_t{0} << int64_t{0} << std::string() << std::string(65536, 'y');
    ReadAccountEntry(ok, e);
    EXPECT_EQ(e.strComment.size(), 65536u);
}

// ---------------------------------------------------------------------------
// Hostile input. Every reader gets random bytes and every prefix of valid
// records: it throws StreamFailure or accepts, never crashes, and what it
// accepts reads the same again after being written back.

template <typename Read, typename Write>
void Hammer(std::mt19937& rng, const std::vector<uint8_t>& valid, Read read, Write write)
{
    // Input that is refused ends the check at once. For accepted input, read returns the record
    // rewritten as hex, and reading that again must give the same string; the second read is
    // outside the try block, so a refusal there fails the test.
    auto check = [&](const std::vector<uint8_t>& input) {
        CDataStream s(input, SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        std::string first;
        try {
            first = read(s);
        } catch (const StreamFailure&) {
            return;
        }
        CDataStream again = Stream(write(first));
        EXPECT_EQ(read(again), first);
    };
    // The full length is left out because every shorter prefix has to throw. A record passed as
    // valid must therefore not be complete at any earlier byte.
    for (size_t n = 0; n < valid.size(); ++n) {
        CDataStream s(std::vector<uint8_t>(valid.begin(), valid.begin() + n), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        EXPECT_THROW(read(s), StreamFailure) << "prefix " << n;
    }
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> input = valid;
        // Changes one to three bytes, though a drawn byte may equal the old one. Some inputs
        // therefore stay valid and reach the second read.
        for (int flips = 1 + rng() % 3; flips > 0 && !input.empty(); --flips) input[rng() % input.size()] = rng();
        check(input);
        std::vector<uint8_t> noise(rng() % 64);
        for (auto& b : noise) b = static_cast<uint8_t>(rng());
        check(noise);
    }
}

// Readers give back the bytes of what they read (written canonically), so
// two reads can be compared as text.
template <typename T>
std::string Canonical(const T& v)
{
    CDataStream s(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    s << v;
    return Hex(s);
}

TEST(RecordCodecs, HostileInputNeverCrashes)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    // The lambdas already return hex, which is what Stream expects, so this write step passes the
    // string on unchanged.
    const auto fromHex = [](const std::string& h) { return h; };

    Hammer(rng, FromHex(TextHex("hello")),
           [](CDataStream& s) {
               std::string t;
               ReadString(s, t);
               return Canonical(t);
           },
           fromHex);
    Hammer(rng, FromHex(Canonical(StringMap{{"a", "1"}, {"bb", "22"}})),
           [](CDataStream& s) {
               StringMap m;
               ReadStringMap(s, m);
               return Canonical(m);
           },
           fromHex);
    Hammer(rng, FromHex(Canonical(SampleBans())),
           [](CDataStream& s) {
               CHashingReader<CDataStream> r(s);
               TestBanMap m;
               // Calls the ordered-map template directly so that the ban reader's logic runs over
               // a memory stream here; the file-backed path has its own tests above.
               recordcodecs_detail::ReadOrderedMap(r, m);
               return Canonical(m);
           },
           fromHex);
    {
        WalletTxRecordFields f = SampleWalletTx();
        CDataStream s(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        WriteWalletTxRecord(s, TestTx{{1, 2, 3}}, f);
        Hammer(rng, s.Bytes(),
               [](CDataStream& in) {
                   TestTx tx;
                   WalletTxRecordFields g;
                   ReadWalletTxRecord(in, tx, g);
                   CDataStream out(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
                   // Rewriting with the real writer adds the temporary entries and leaves out what
                   // the reader dropped, so damaged input becomes a regular record before it is
                   // compared.
                   WriteWalletTxRecord(out, tx, g);
                   return Hex(out);
               },
               fromHex);
    }
    {
        AccountEntryFields e;
        e.strComment = "c";
        e.mapValue = {{"m", "v"}};
        e.nOrderPos = 1;
        CDataStream s(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        WriteAccountEntry(s, e);
        Hammer(rng, s.Bytes(),
               [](CDataStream& in) {
                   AccountEntryFields g;
                   ReadAccountEntry(in, g);
                   CDataStream out(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
                   // The extra bytes after the map are written back too, so altered input that
                   // ends up in them is compared and not lost.
                   WriteAccountEntry(out, g);
                   return Hex(out);
               },
               fromHex);
    }
}

// What the writer produced, the reader reads back to the same bytes.
TEST(RecordCodecs, WrittenRecordsRewriteIdentically)
{
    WalletTxRecordFields f = SampleWalletTx();
    // If it stayed, the first writing would contain the entry and the second would not, and the
    // two could never match.
    f.mapValue.erase("spent"); // dropped on reading by design
    CDataStream s(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    WriteWalletTxRecord(s, TestTx{{7}}, f);
    const std::string first = Hex(s);
    TestTx tx;
    WalletTxRecordFields g;
    ReadWalletTxRecord(s, tx, g);
    CDataStream again(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    // Uses a new stream because reading has consumed the first one; its bytes were saved as hex
    // beforehand.
    WriteWalletTxRecord(again, tx, g);
    EXPECT_EQ(Hex(again), first);
}

} // namespace
