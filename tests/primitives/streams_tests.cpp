/*
 * Checks the byte streams against exact bytes, exact error texts and simple models: the in-memory
 * stream first, then the file wrapper, the buffered file, the vector writer, the hashing streams
 * and the size counter. Expected failures run in a lambda handed to FailureText, so one comparison
 * shows both that a call failed and why. Tests that need prepared input write it with plain stdio
 * into a temporary directory, apart from the class being checked. Several tests go on using a
 * stream after a failed call, because the bytes still unread and the position after a failure are
 * part of what they check.
 */
#include <primitives/streams.h>

#include <crypto/sha256.h>
#include <util/uint256.h>

#include "common/test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using yelt_test::FromHex;
using yelt_test::TempDir;
using yelt_test::ToHex;

// The message of the StreamFailure that f throws, or "" when it throws nothing.
std::string FailureText(const std::function<void()>& f)
{
    // Only StreamFailure is caught. Another exception type leaves this function and fails the
    // calling test instead of turning into a text.
    try {
        f();
    } catch (const StreamFailure& e) {
        return e.what();
    }
    return "";
}

// Copies the unread part only, because begin() stands at the read position: after two of four
// bytes have been read, the result holds the other two.
std::vector<uint8_t> Bytes(const CDataStream& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Values wrap at 256, so with start 0 each byte tells its own offset modulo 256. Later tests use
// this to see where a read began: Iota(300)[261] is 5.
std::vector<uint8_t> Iota(size_t n, uint8_t start = 0)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(start + i);
    return v;
}

std::string WriteFile(const TempDir& dir, const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = (dir.path() / name).string();
    FILE* f = std::fopen(path.c_str(), "wb");
    // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns one.
    EXPECT_NE(f, nullptr);
    // An empty vector may have a null data(), so nothing is written for it. The file still exists
    // afterwards, with length zero.
    if (!bytes.empty()) {
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    std::fclose(f);
    return path;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::vector<uint8_t> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr);
    // Must be an int: fgetc returns EOF as a negative value, and a narrower type could confuse it
    // with the byte 0xff and stop too early.
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return out;
}

// ---------------------------------------------------------------------------
// CDataStream

TEST(DataStream, ReadingTheRestEmptiesAndFurtherReadFails)
{
    const auto data = Iota(5);
    CDataStream s(data, SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    char out[5];
    // 2 + 3 takes exactly the five bytes there are. Reaching the end is still a success; only the
    // next request fails.
    s.read(out, 2);
    s.read(out, 3);
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.size(), 0u);
    EXPECT_EQ(FailureText([&] { s.read(out, 1); }), "CDataStream::read(): end of data");
    // Read position is back at 0: new bytes are read from the start of the vector.
    s << uint8_t{0x42};
    uint8_t b = 0;
    s >> b;
    EXPECT_EQ(b, 0x42);
}

TEST(DataStream, FailedReadConsumesNothing)
{
    CDataStream s(Iota(3), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    char out[4];
    // Four bytes are asked for and three exist. The request is refused as a whole instead of
    // handing over the three, which the next check confirms.
    EXPECT_EQ(FailureText([&] { s.read(out, 4); }), "CDataStream::read(): end of data");
    EXPECT_EQ(Bytes(s), Iota(3));
    s.read(out, 0); // no-op
    EXPECT_EQ(s.size(), 3u);
}

TEST(DataStream, IgnoreCases)
{
    // An empty error means the call must succeed; left is the number of unread bytes afterwards,
    // whether it succeeded or not.
    struct Case {
        int n;
        std::string error;
        size_t left;
    };
    const Case cases[] = {
        {-1, "CDataStream::ignore(): nSize negative", 4},
        {5, "CDataStream::ignore(): end of data", 4},
        {4, "", 0},
        {1, "", 3},
        {0, "", 4},
    };
    for (const Case& c : cases) {
        CDataStream s(Iota(4), SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
        EXPECT_EQ(FailureText([&] { s.ignore(c.n); }), c.error) << c.n;
        EXPECT_EQ(s.size(), c.left) << c.n;
        if (c.left > 0) {
            // The stream started as 0, 1, 2, 3, so its first unread byte equals the number of
            // bytes skipped: with 3 left it is 4 - 3 = 1. When nothing is left there is no s[0] to
            // look at.
            EXPECT_EQ(static_cast<uint8_t>(s[0]), 4 - c.left) << c.n;
        }
    }
}

TEST(DataStream, InsertAtReadPositionReusesConsumedSpace)
{
    CDataStream s(Iota(4), SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    char out[2];
    s.read(out, 2);
    // data() points at the first unread byte, here the one with value 2, with two consumed bytes
    // in front of it.
    const char* unreadBefore = s.data();
    const char byte = 0x7f;
    s.insert(s.begin(), &byte, &byte + 1);
    EXPECT_EQ(s.size(), 3u);
    // The new byte went into the slot of the consumed byte 1, so the start of the unread data
    // moved back by one and the bytes 2 and 3 kept their addresses. The pointer taken earlier is
    // usable only because no reallocation takes place.
    EXPECT_EQ(s.data(), unreadBefore - 1); // nothing moved
    EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{0x7f, 2, 3}));
}

TEST(DataStream, InsertLongerThanConsumedOrElsewhereInserts)
{
    CDataStream s(Iota(4), SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    char out[1];
    s.read(out, 1);
    const char two[] = {'\xaa', '\xbb'};
    // Two bytes are to go in but only one consumed byte lies in front, so the spare space is too
    // small and the vector has to grow.
    s.insert(s.begin(), two, two + 2);
    EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{0xaa, 0xbb, 1, 2, 3}));
    // begin() + 3 is the position of the value 2, counted from the read position and not from the
    // start of the storage. Consumed space is no help here, as the insertion is in the middle.
    s.insert(s.begin() + 3, two, two + 1);
    EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{0xaa, 0xbb, 1, 0xaa, 2, 3}));
    s.insert(s.end(), two, two); // empty range
    EXPECT_EQ(s.size(), 6u);
}

TEST(DataStreamDeathTest, ReversedInsertRangeStops)
{
    CDataStream s(Iota(4), SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    const char two[] = {1, 2};
    // gtest runs the statement in a child process and matches the pattern against its error
    // output. Here last - first is -2, so the asserted condition is false.
    EXPECT_DEATH(s.insert(s.begin(), two + 2, two), "last - first > 0");
}

TEST(DataStream, XorWithKeyRepeatsKey)
{
    const auto data = Iota(11, 0x30);
    // The key lengths cover the different paths over 11 bytes of data: no key, a single byte,
    // three bytes that repeat, and twenty bytes of which the last nine are never used.
    const std::vector<std::vector<unsigned char>> keys = {{}, {0xff}, {1, 2, 3}, Iota(20, 0x80)};
    for (const auto& key : keys) {
        CDataStream s(data, SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        s.XorWithKey(key);
        std::vector<uint8_t> expect = data;
        // The key.empty() test keeps the modulo from dividing by zero. For the three-byte key,
        // byte 3 wraps back to key[0]: 0x33 ^ 1 = 0x32.
        for (size_t i = 0; i < expect.size() && !key.empty(); ++i) expect[i] ^= key[i % key.size()];
        EXPECT_EQ(Bytes(s), expect) << key.size();
        // XOR with the same key undoes itself, provided that the second call starts again at
        // key[0] as the first did.
        s.XorWithKey(key);
        EXPECT_EQ(Bytes(s), data);
    }
}

// Random operations against a plain byte queue.
TEST(DataStream, AgreesWithQueueModel)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    CDataStream s(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    std::vector<uint8_t> model;
    for (int step = 0; step < 3000; ++step) {
        // The four operations are append, read, ignore and insert at the front. Sizes of 0 to 39
        // bytes make both empty requests and requests beyond the end come up.
        const int op = rng() % 4;
        const size_t n = rng() % 40;
        if (op == 0) {
            std::vector<char> add(n);
            for (auto& c : add) c = static_cast<char>(rng());
            s.write(add.data(), add.size());
            model.insert(model.end(), add.begin(), add.end());
        } else if (op == 1) {
            std::vector<char> out(n);
            // Requests that are too long are made on purpose. The model is left alone for them, so
            // a stream that consumed part of its data before failing would differ at the end of
            // the step.
            if (n > model.size()) {
                EXPECT_FALSE(FailureText([&] { s.read(out.data(), n); }).empty());
            } else {
                s.read(out.data(), n);
                // The cast is needed where char is signed: the byte 0xff would otherwise be
                // compared as -1 with 255.
                EXPECT_TRUE(std::equal(out.begin(), out.end(), model.begin(),
                                       [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
                model.erase(model.begin(), model.begin() + n);
            }
        } else if (op == 2) {
            if (n > model.size()) {
                EXPECT_FALSE(FailureText([&] { s.ignore(static_cast<int>(n)); }).empty());
            } else {
                s.ignore(static_cast<int>(n));
                model.erase(model.begin(), model.begin() + n);
            }
        } else {
            // At most four bytes, so that the insertion sometimes fits into the consumed space in
            // front and sometimes does not.
            std::vector<char> add(n % 5);
            for (auto& c : add) c = static_cast<char>(rng());
            s.insert(s.begin(), add.data(), add.data() + add.size());
            model.insert(model.begin(), add.begin(), add.end());
        }
        // Stops at the first disagreement, since every later step would start from contents that
        // already differ.
        ASSERT_EQ(Bytes(s), model) << "step " << step;
    }
}

TEST(DataStream, SerialisesRoundTrip)
{
    CDataStream s(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    const std::string text = "yelt";
    const std::vector<uint32_t> numbers = {1, 0xffffffff, 253};
    s << int32_t{-2} << text << numbers;
    // Integers are little-endian at fixed width, so -2 gives feffffff and the element 253 gives
    // fd000000. The string and the vector each carry a count in front, 04 and 03, while the
    // elements themselves have none.
    EXPECT_EQ(ToHex(Bytes(s)), "feffffff" "0479656c74" "03" "01000000" "ffffffff" "fd000000");
    int32_t a = 0;
    std::string t;
    std::vector<uint32_t> v;
    s >> a >> t >> v;
    EXPECT_EQ(a, -2);
    EXPECT_EQ(t, text);
    EXPECT_EQ(v, numbers);
    EXPECT_TRUE(s.empty());
}

// ---------------------------------------------------------------------------
// CAutoFile

TEST(AutoFile, NullHandleFailsEveryOperation)
{
    CAutoFile f(nullptr, SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    EXPECT_TRUE(f.IsNull());
    char buf[4] = {};
    uint32_t v = 0;
    EXPECT_EQ(FailureText([&] { f.read(buf, 4); }), "CAutoFile::read: file handle is nullptr");
    // Even a read of zero bytes fails, so the handle has to be checked before the size.
    EXPECT_EQ(FailureText([&] { f.read(buf, 0); }), "CAutoFile::read: file handle is nullptr");
    EXPECT_EQ(FailureText([&] { f.write(buf, 4); }), "CAutoFile::write: file handle is nullptr");
    // The text names the operator and not write(), which means that the operator checks the handle
    // itself before it passes any data on.
    EXPECT_EQ(FailureText([&] { f << v; }), "CAutoFile::operator<<: file handle is nullptr");
    EXPECT_EQ(FailureText([&] { f >> v; }), "CAutoFile::operator>>: file handle is nullptr");
}

TEST(AutoFile, WritesFixedWidthValuesAndReadsThemBack)
{
    TempDir dir;
    const std::string path = (dir.path() / "values.dat").string();
    uint256 id;
    for (size_t i = 0; i < id.size(); ++i) id.begin()[i] = static_cast<unsigned char>(i);
    {
        // The inner scope ends the CAutoFile before the file is read back, so that buffered bytes
        // have reached the file by then.
        CAutoFile f(std::fopen(path.c_str(), "wb"), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        ASSERT_FALSE(f.IsNull());
        f << id << int32_t{-1} << uint32_t{0x01020304};
    }
    // The uint256 is written as its 32 stored bytes with no length in front. The integers follow
    // in little-endian order, 0x01020304 as 04030201, which makes 40 bytes in all.
    EXPECT_EQ(ToHex(ReadFile(path)), ToHex(Iota(32)) + "ffffffff" "04030201");
    CAutoFile f(std::fopen(path.c_str(), "rb"), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    uint256 id2;
    int32_t a = 0;
    uint32_t b = 0;
    f >> id2 >> a >> b;
    EXPECT_EQ(id2, id);
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, 0x01020304u);
    // The three reads used up all 40 bytes, so one more value meets the end of the file.
    EXPECT_EQ(FailureText([&] { f >> b; }), "CAutoFile::read: end of file");
}

TEST(AutoFile, ShortReadAtEndAndIoErrorsAreTold)
{
    TempDir dir;
    const std::string path = WriteFile(dir, "short.dat", Iota(3));
    char buf[8];
    {
        CAutoFile f(std::fopen(path.c_str(), "rb"), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        // Three bytes exist and four are wanted. A partly filled buffer counts as the end of the
        // file, not as a success.
        EXPECT_EQ(FailureText([&] { f.read(buf, 4); }), "CAutoFile::read: end of file");
    }
    {
        // A write-only handle cannot be read: an error that is not the end.
        CAutoFile f(std::fopen(path.c_str(), "ab"), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        // Append mode opens the file for writing without cutting it to zero length, so the file
        // still has bytes and the failure comes from the handle's mode alone.
        EXPECT_EQ(FailureText([&] { f.read(buf, 1); }), "CAutoFile::read: fread failed");
    }
    {
        CAutoFile f(std::fopen(path.c_str(), "rb"), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        // The opposite case: the handle is open for reading only, so the write cannot go through.
        EXPECT_EQ(FailureText([&] { f.write(buf, 2); }), "CAutoFile::write: write failed");
    }
}

TEST(AutoFile, DoubleTablesRoundTrip)
{
    TempDir dir;
    const std::string path = (dir.path() / "fees.dat").string();
    const std::vector<double> flat = {0.5, -1.25, 1e300};
    // The empty row matters: it still takes one count byte, and must come back as a row instead of
    // vanishing.
    const std::vector<std::vector<double>> table = {{}, {1.0, 2.0}, {3.5}};
    {
        CAutoFile f(std::fopen(path.c_str(), "wb"), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        f << flat << table;
    }
    const auto bytes = ReadFile(path);
    // 1 + 3*8, then 1 + (1) + (1 + 16) + (1 + 8)
    EXPECT_EQ(bytes.size(), 25u + 28u);
    // The count 03 comes first, then 0.5, whose bit pattern 0x3fe0000000000000 is stored with its
    // lowest byte first.
    EXPECT_EQ(ToHex(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 9)), "03000000000000e03f");
    CAutoFile f(std::fopen(path.c_str(), "rb"), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    std::vector<double> flat2;
    std::vector<std::vector<double>> table2;
    f >> flat2 >> table2;
    // Exact comparison of doubles is right here, because their bits are stored and no decimal
    // rounding takes place.
    EXPECT_EQ(flat2, flat);
    EXPECT_EQ(table2, table);
}

TEST(AutoFile, ReleaseHandsOverTheHandle)
{
    TempDir dir;
    const std::string path = WriteFile(dir, "r.dat", Iota(2));
    FILE* raw = std::fopen(path.c_str(), "rb");
    CAutoFile f(raw, SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    EXPECT_EQ(f.Get(), raw);
    // From here on the test owns the handle and has to close it. The wrapper must no longer do so,
    // or the file would be closed twice.
    EXPECT_EQ(f.release(), raw);
    EXPECT_TRUE(f.IsNull());
    EXPECT_EQ(std::fgetc(raw), 0); // still open
    std::fclose(raw);
}

// ---------------------------------------------------------------------------
// CBufferedFile

class BufferedFileTest : public ::testing::Test
{
protected:
    // Writes the bytes to a new file and opens it for reading. m_count gives each call within a
    // test its own name, blk0.dat and then blk1.dat, so that an earlier file still open is not
    // overwritten.
    FILE* Open(const std::vector<uint8_t>& bytes)
    {
        const std::string path = WriteFile(m_dir, "blk" + std::to_string(m_count++) + ".dat", bytes);
        return std::fopen(path.c_str(), "rb");
    }
    // As a member of the fixture the directory outlives the streams, which are local to the test
    // bodies. gtest builds a new fixture for each test, so the directory and the counter start
    // fresh.
    TempDir m_dir;
    int m_count = 0;
};

TEST_F(BufferedFileTest, RewindMustBeBelowBufferSize)
{
    struct Case {
        uint64_t size, rewind;
        bool ok;
    };
    // The rewind distance must be strictly smaller than the buffer: 99 of 100 is accepted and 100
    // of 100 is not. A buffer of 0 fails even with no rewind, since 0 is not below 0.
    const Case cases[] = {{100, 100, false}, {100, 150, false}, {1, 0, true}, {100, 99, true}, {0, 0, false}};
    for (const Case& c : cases) {
        const std::string err = FailureText([&] { CBufferedFile f(Open(Iota(4)), c.size, c.rewind, SER_TYPE_DISK, 0); });
        EXPECT_EQ(err.empty(), c.ok) << c.size << "/" << c.rewind << ": " << err;
    }
}

TEST_F(BufferedFileTest, ReadSizeIsBoundedByBufferMinusRewind)
{
    const auto data = Iota(200);
    CBufferedFile f(Open(data), 100, 20, SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    std::vector<char> out(81);
    // A buffer of 100 that keeps 20 bytes for rewinding can serve at most 80 at once. The request
    // for 81 is refused before the position moves.
    EXPECT_EQ(FailureText([&] { f.ReadInto(out.data(), 81); }), "Read larger than buffer size");
    EXPECT_EQ(f.GetPos(), 0u);
    f.ReadInto(out.data(), 80);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 80), Iota(80));
    EXPECT_EQ(f.GetPos(), 80u);
}

TEST_F(BufferedFileTest, SetPosHonoursTheRewindGuarantee)
{
    // 150 bytes: the second read wraps the ring and reads the file to its end,
    // so the source position equals the read position.
    CBufferedFile f(Open(Iota(150)), 100, 20, SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    std::vector<char> out(80);
    f.ReadInto(out.data(), 80);
    f.ReadInto(out.data(), 70);
    const uint64_t src = f.GetPos();
    ASSERT_EQ(src, 150u);
    // Position 120 lies further back than the 20 bytes kept. The call returns false, yet it still
    // moves to the nearest position it can offer, 150 - 20 = 130.
    EXPECT_FALSE(f.SetPos(src - 30));
    EXPECT_EQ(f.GetPos(), src - 20);
    EXPECT_TRUE(f.SetPos(src - 10));
    EXPECT_EQ(f.GetPos(), src - 10);
    uint8_t b = 0;
    f >> b;
    EXPECT_EQ(b, 140);
    // Position 155 lies beyond what has been read from the file, so the position is clamped
    // forwards to 150 and the call again returns false.
    EXPECT_FALSE(f.SetPos(src + 5));
    EXPECT_EQ(f.GetPos(), src);
    // The 20 bytes behind are still intact after the clamp.
    EXPECT_FALSE(f.SetPos(0));
    // SetPos(0) has clamped to 130 once more, so these 20 bytes are 130 to 149, served from the
    // buffer a second time.
    f.ReadInto(out.data(), 20);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 20), Iota(20, 130));
}

TEST_F(BufferedFileTest, ReadLimitStopsBeforeAnyByteIsTaken)
{
    CBufferedFile f(Open(Iota(50)), 40, 5, SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    char out[10];
    f.ReadInto(out, 10); // fills the buffer well beyond position 10
    ASSERT_TRUE(f.SetLimit(15));
    // Six bytes from position 10 would end at 16, past the limit of 15. The bytes are already in
    // the buffer, so it is the limit alone that stops the read.
    EXPECT_EQ(FailureText([&] { f.ReadInto(out, 6); }), "Read attempted past buffer limit");
    EXPECT_EQ(f.GetPos(), 10u);
    // Ending exactly at the limit is allowed: this takes the bytes 10 to 14 and leaves the
    // position at 15.
    f.ReadInto(out, 5);
    EXPECT_EQ(static_cast<uint8_t>(out[4]), 14);
    // The position is already 15, so a limit of 14 would lie behind it and is refused.
    EXPECT_FALSE(f.SetLimit(14));
    // Without an argument the limit is lifted, and the next read may cross 15.
    ASSERT_TRUE(f.SetLimit());
    f.ReadInto(out, 6);
    EXPECT_EQ(static_cast<uint8_t>(out[5]), 20);
}

TEST_F(BufferedFileTest, FindByteStopsOnTheByte)
{
    std::vector<uint8_t> data = Iota(300);
    CBufferedFile f(Open(data), 64, 8, SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    // Offset 200 is more than three buffers of 64 away, so the search has to refill on its way. It
    // leaves the position on the match, and the next read returns that byte.
    f.FindByte(static_cast<char>(200));
    EXPECT_EQ(f.GetPos(), 200u);
    uint8_t b = 0;
    f >> b;
    EXPECT_EQ(b, 200);
    f.FindByte(static_cast<char>(5)); // 0..255 then 0..43: next 5 is at 261
    EXPECT_EQ(f.GetPos(), 261u);
    // From 261 on, the file holds only the values 5 to 43. The search for 250 therefore runs to
    // the end and fails as a read would.
    EXPECT_EQ(FailureText([&] { f.FindByte(static_cast<char>(250)); }), "CBufferedFile::Fill: end of file");
    EXPECT_TRUE(f.eof());
}

TEST_F(BufferedFileTest, EndOfFileWhileReading)
{
    CBufferedFile f(Open(Iota(10)), 32, 4, SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    char out[12];
    EXPECT_FALSE(f.eof());
    // Twelve bytes are within the limit of 32 - 4 = 28, so the end of the file after ten is what
    // makes this fail.
    EXPECT_EQ(FailureText([&] { f.ReadInto(out, 12); }), "CBufferedFile::Fill: end of file");
    EXPECT_EQ(f.GetPos(), 10u); // the pieces already copied stay consumed
    EXPECT_TRUE(f.eof());
}

TEST_F(BufferedFileTest, NullSourceReadsAsEmpty)
{
    CBufferedFile f(nullptr, 16, 4, SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    char out[1];
    EXPECT_TRUE(f.eof());
    EXPECT_EQ(FailureText([&] { f.ReadInto(out, 1); }), "CBufferedFile::Fill: end of file");
}

// Random reads and rewinds compared with the file's bytes: whatever SetPos
// grants, the bytes served from there are the file's.
TEST_F(BufferedFileTest, AgreesWithFileContents)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    std::vector<uint8_t> data(5000);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    const uint64_t size = 97, rewind = 31;
    CBufferedFile f(Open(data), size, rewind, SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    while (f.GetPos() < data.size()) {
        const uint64_t pos = f.GetPos();
        if (rng() % 4 == 0) {
            // Steps back go up to 49 bytes while only 31 are guaranteed, so both granted and
            // clamped rewinds come up.
            const uint64_t back = rng() % 50;
            const uint64_t target = pos > back ? pos - back : 0;
            const bool ok = f.SetPos(target);
            // The result must tell the truth either way: true exactly when the position is the one
            // asked for. After a clamp the loop simply carries on from where the stream landed.
            EXPECT_EQ(ok, f.GetPos() == target);
            continue;
        }
        // Between 0 and 66 bytes, the most that one read may take, and never more than the file
        // still has, so no read here may fail. The explicit type is for platforms where size_t and
        // uint64_t are different types.
        const size_t n = std::min<uint64_t>(rng() % (size - rewind + 1), data.size() - pos);
        std::vector<char> out(n);
        f.ReadInto(out.data(), n);
        ASSERT_TRUE(std::equal(out.begin(), out.end(), data.begin() + pos,
                               [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }))
            << "at " << pos;
    }
}

// ---------------------------------------------------------------------------
// CByteVectorWriter

TEST(ByteVectorWriter, OverwritesThenAppends)
{
    std::vector<unsigned char> v = {0xa0, 0xa1, 0xa2, 0xa3};
    CByteVectorWriter w(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION, v, 2);
    const char five[] = {1, 2, 3, 4, 5};
    // Writing starts at index 2: the values 1 and 2 replace a2 and a3, and 3, 4 and 5 are
    // appended, so four bytes grow to seven.
    w.write(five, 5);
    EXPECT_EQ(ToHex(v), "a0a10102030405");
    EXPECT_EQ(w.GetPos(), 7u);
    w << uint16_t{0x0b0a};
    EXPECT_EQ(ToHex(v), "a0a101020304050a0b");
}

TEST(ByteVectorWriter, InsideShortWriteLeavesTail)
{
    std::vector<unsigned char> v = {0, 0, 0, 0};
    CByteVectorWriter w(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION, v, 1);
    // The write ends inside the vector, so the size stays 4 and the bytes behind the position keep
    // their values.
    w << uint8_t{0xee};
    EXPECT_EQ(ToHex(v), "00ee0000");
    EXPECT_EQ(w.GetPos(), 2u);
}

TEST(ByteVectorWriterDeathTest, PositionBeyondEndStops)
{
    std::vector<unsigned char> v(2);
    CByteVectorWriter w(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION, v, 3);
    // The check belongs to the write, since a stop in the constructor would have ended the test
    // itself. A position equal to the size passes the condition, and that is how appending works.
    // The parentheses are escaped because the text is a regular expression.
    EXPECT_DEATH(w << uint8_t{1}, "nPos <= vchData.size\\(\\)");
}

// ---------------------------------------------------------------------------
// Hashing streams

uint256 Sha256Twice(const std::vector<uint8_t>& data)
{
    unsigned char first[32];
    // Built from the plain hash context, so that the expected value does not depend on the stream
    // class being checked.
    CSha256Context().Update(data.data(), data.size()).Finish(first);
    uint256 out;
    CSha256Context().Update(first, 32).Finish(out.begin());
    return out;
}

TEST(HashingStream, IsSha256OfThePublishedDigest)
{
    // The vectors give single SHA-256 digests. Hashing the given digest once more yields the
    // double hash that the stream must return.
    const UniValue vectors = yelt_test::ReadJsonData("sha256.json")["vectors"];
    for (size_t i = 0; i < vectors.size(); ++i) {
        const UniValue& v = vectors[i];
        std::vector<uint8_t> msg;
        if (v.exists("message_hex")) {
            msg = FromHex(v["message_hex"].get_str());
        } else {
            msg.assign(std::stoul(v["repeat_count"].getValStr()), FromHex(v["repeat_byte_hex"].get_str())[0]);
        }
        CHashingStream h(SER_TYPE_HASH, PEER_PROTOCOL_VERSION);
        // Uneven pieces, to cross block boundaries.
        for (size_t at = 0; at < msg.size();) {
            // Piece sizes begin 1, 2, 4, 8 and so on up to 128, then turn irregular. The leading 1
            // keeps a piece from being empty, so the loop always moves on.
            const size_t n = std::min<size_t>(msg.size() - at, 1 + at % 131);
            h.write(reinterpret_cast<const char*>(msg.data() + at), n);
            at += n;
        }
        const auto digest = FromHex(v["digest"].get_str());
        uint256 expect;
        CSha256Context().Update(digest.data(), digest.size()).Finish(expect.begin());
        EXPECT_EQ(h.GetHash(), expect) << v["name"].get_str();
        EXPECT_EQ(h.GetHash(), expect) << "repeatable";
    }
}

TEST(HashingStream, WellKnownHeaderGivesItsPublishedHash)
{
    // A well-known 80-byte header and its published block hash (shown in
    // reversed byte order).
    const auto header = FromHex(
        "0100000000000000000000000000000000000000000000000000000000000000000000003ba3edfd7a7b12b27ac72c3e67768f617fc81bc3"
        "888a51323a9fb8aa4b1e5e4a29ab5f49ffff001d1dac2b7c");
    CHashingStream h(SER_TYPE_HASH, PEER_PROTOCOL_VERSION);
    // 80 bytes are more than one 64-byte SHA-256 block, so this single write has to carry over
    // into a second one.
    h.write(reinterpret_cast<const char*>(header.data()), header.size());
    EXPECT_EQ(h.GetHash().HexText(), "000000000019d6689c085ae165831e934ff763ae46a2a6c172b3f1b60a8ce26f");
}

TEST(HashingStream, GoesOnAfterGetHash)
{
    CHashingStream h(SER_TYPE_HASH, 0);
    h << uint32_t{1};
    (void)h.GetHash();
    h << uint32_t{2};
    // The expected message is both integers in a row, so asking for the hash in between must
    // neither finish nor reset the running state.
    EXPECT_EQ(h.GetHash(), Sha256Twice(FromHex("0100000002000000")));
}

TEST(HashingReader, HashesWhatItReadsFromMemoryAndFile)
{
    const auto data = Iota(77, 9);
    CDataStream mem(data, SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    CHashingReader<CDataStream> r(mem);
    EXPECT_EQ(r.GetVersion(), CLIENT_VERSION_NUMBER);
    std::vector<char> out(70);
    r.read(out.data(), 70);
    EXPECT_EQ(r.GetHash(), Sha256Twice(std::vector<uint8_t>(data.begin(), data.begin() + 70)));
    // Seven bytes are left and eight are asked for. The source throws, and the hash must stay as
    // it was, so bytes may be hashed only once they have been read.
    EXPECT_EQ(FailureText([&] { r.read(out.data(), 8); }), "CDataStream::read(): end of data");
    EXPECT_EQ(r.GetHash(), Sha256Twice(std::vector<uint8_t>(data.begin(), data.begin() + 70)));

    TempDir dir;
    const std::string path = WriteFile(dir, "h.dat", data);
    CAutoFile file(std::fopen(path.c_str(), "rb"), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    CHashingReader<CAutoFile> fr(file);
    std::vector<uint8_t> all;
    fr >> all; // first byte 9 is a count of 9 bytes
    EXPECT_EQ(all, std::vector<uint8_t>(data.begin() + 1, data.begin() + 10));
    // The count byte is part of what was read, so ten bytes are hashed: the count and the nine
    // elements.
    EXPECT_EQ(fr.GetHash(), Sha256Twice(std::vector<uint8_t>(data.begin(), data.begin() + 10)));
}

// ---------------------------------------------------------------------------
// CSerializedSizeCounter

TEST(SerializedSizeCounter, MatchesTheBytesOfAMemoryStream)
{
    // The lengths lie on both sides of the points where the count grows: 252 needs one byte, 253
    // and 0xffff need three, and 0x10000 needs five.
    const std::vector<uint64_t> lengths = {0, 1, 252, 253, 0xffff, 0x10000};
    for (uint64_t n : lengths) {
        const std::vector<unsigned char> v(n, 0x11);
        const std::string text(n % 300, 'x');
        CDataStream s(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
        s << v << text << uint64_t{7};
        CSerializedSizeCounter c(PEER_PROTOCOL_VERSION);
        c << v << text << uint64_t{7};
        EXPECT_EQ(c.size(), s.size()) << n;
        EXPECT_EQ(GetSerializedSize(v, PEER_PROTOCOL_VERSION), CompactSizeLength(n) + n);
    }
}

} // namespace
