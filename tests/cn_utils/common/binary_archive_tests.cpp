#include <cn_utils/common/binary_archive.h>

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "common/test_util.h"

namespace {

using yelt_test::FromHex;
using yelt_test::ToHex;

std::string Bytes(const std::string& hex)
{
    const std::vector<uint8_t> v = FromHex(hex);
    return std::string(v.begin(), v.end());
}

std::string HexOf(const std::string& s)
{
    return ToHex(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

template <typename Write>
std::string Written(Write write)
{
    std::ostringstream os;
    BinaryArchiveWriter writer(os);
    EXPECT_TRUE(write(writer));
    return HexOf(os.str());
}

TEST(BinaryArchive, VarintWriterTakesTheShortestForm)
{
    const struct {
        uint64_t value;
        const char* hex;
    } cases[] = {
        {0, "00"},
        {1, "01"},
        {127, "7f"},
        {128, "8001"},
        {200, "c801"},
        {300, "ac02"},
        {10000, "904e"},
        {16383, "ff7f"},
        {16384, "808001"},
        {0xffffffffULL, "ffffffff0f"},
        {~0ULL, "ffffffffffffffffff01"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Written([&](BinaryArchiveWriter& w) { return w.write_varint(c.value); }), c.hex) << c.value;
        // And the reader takes it back, consuming every byte.
        const std::string input = Bytes(c.hex);
        BlobInputStream is(input);
        BinaryArchiveReader reader(is);
        uint64_t v = 1;
        EXPECT_TRUE(reader.read_varint(v));
        EXPECT_EQ(v, c.value);
        EXPECT_TRUE(StreamFullyConsumed(is));
    }
}

struct ReadCase {
    const char* hex;
    int width;        // 8, 32 or 64
    bool ok;          // result of the read
    uint64_t value;   // the field afterwards
    size_t consumed;  // bytes taken from the input
};

TEST(BinaryArchive, VarintReaderCases)
{
    const ReadCase cases[] = {
        {"ac02", 64, true, 300, 2},
        {"c801", 8, true, 200, 2},
        {"ff01", 8, true, 255, 2},
        {"ffffffffffffffffff01", 64, true, ~0ULL, 10},
        {"ffffffff0f", 32, true, 0xffffffffULL, 5},
        // A final zero group is an overlong form of the value gathered so
        // far; both bytes are consumed and the stream stays good.
        {"8000", 64, true, 0, 2},
        {"818000", 64, true, 1, 3},
        // A group with bits above the field is refused (the byte is taken).
        {"8002", 8, false, 0, 2},
        {"ffffffff10", 32, false, 0x0fffffff, 5},
        {"ffffffffffffffffff02", 64, false, 0x7fffffffffffffffULL, 10},
        // Input that ends inside a number is truncated, not a zero.
        {"80", 64, false, 0, 1},
        {"ff", 8, false, 0x7f, 1},
        {"", 64, false, 0, 0},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(std::string(c.hex) + " width " + std::to_string(c.width));
        // Complete numbers get a byte after them, to see what they consume;
        // truncated ones stand at the end of the input.
        const bool truncated = c.consumed == 0 || (Bytes(c.hex).back() & 0x80) != 0;
        const std::string input = Bytes(c.hex) + (truncated ? "" : "\x55");
        BlobInputStream is(input);
        BinaryArchiveReader reader(is);
        uint64_t value = 0;
        bool ok = false;
        if (c.width == 8) {
            uint8_t v = 0;
            ok = reader.read_varint(v);
            value = v;
        } else if (c.width == 32) {
            uint32_t v = 0;
            ok = reader.read_varint(v);
            value = v;
        } else {
            ok = reader.read_varint(value);
        }
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(is.good(), c.ok) << "failure shows in the stream state too";
        if (c.ok) {
            EXPECT_EQ(RemainingBytes(reader), input.size() - c.consumed);
        }
    }
}

TEST(BinaryArchive, TruncatedVarintAtTheVeryEnd)
{
    // A lone 0x80 as the last byte of a blob must not read as a clean 0.
    const std::string input = Bytes("0580");
    BlobInputStream is(input);
    BinaryArchiveReader reader(is);
    uint64_t a = 0, b = 0;
    EXPECT_TRUE(reader.read_varint(a));
    EXPECT_EQ(a, 5u);
    EXPECT_FALSE(reader.read_varint(b));
    EXPECT_FALSE(StreamFullyConsumed(is));
}

TEST(BinaryArchive, RemainingBytesAndEndCheck)
{
    const std::string input = Bytes("0102030405");
    BlobInputStream is(input);
    is.ignore(1); // the recorded end is the stream's, whatever the start
    BinaryArchiveReader reader(is);
    EXPECT_EQ(RemainingBytes(reader), 4u);
    uint8_t b = 0;
    ASSERT_TRUE(reader.read_byte(b));
    EXPECT_EQ(b, 2);
    EXPECT_EQ(RemainingBytes(reader), 3u);
    EXPECT_FALSE(StreamFullyConsumed(is));
    uint8_t rest[3];
    ASSERT_TRUE(reader.read_bytes(rest, 3));
    EXPECT_EQ(RemainingBytes(reader), 0u);
    EXPECT_TRUE(StreamFullyConsumed(is));
    EXPECT_TRUE(is.good()) << "the end check leaves the state alone";
    EXPECT_FALSE(reader.read_byte(b));
    EXPECT_FALSE(StreamFullyConsumed(is)) << "a failed stream is never fully consumed";
    EXPECT_EQ(RemainingBytes(reader), 0u);
}

TEST(BinaryArchive, ListsRefuseCountsBeyondTheInput)
{
    const struct {
        const char* name;
        const char* hex;
        bool ok;
    } cases[] = {
        {"bytes", "03616263", true},
        {"bytes", "04616263", false},
        {"bytes", "ffffffffffffffffff01", false},
        {"varints", "02ac0201", true},
        {"varints", "03ac0201", false},
        {"keys", "00", true},
        {"keys", "01", false}, // one key promised, none there
        {"keys", "e807", false}, // 1000 keys in no bytes: refused before any allocation
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.hex);
        const std::string input = Bytes(c.hex);
        BlobInputStream is(input);
        BinaryArchiveReader reader(is);
        bool ok = false;
        if (std::string(c.name) == "bytes") {
            std::vector<uint8_t> v;
            ok = ReadByteVector(reader, v);
            if (ok) {
                EXPECT_EQ(v, (std::vector<uint8_t>{'a', 'b', 'c'}));
            }
        } else if (std::string(c.name) == "varints") {
            std::vector<uint64_t> v;
            ok = ReadVarintList(reader, v);
            if (ok) {
                EXPECT_EQ(v, (std::vector<uint64_t>{300, 1}));
            }
        } else {
            struct Key32 {
                unsigned char b[32];
            };
            std::vector<Key32> v;
            ok = ReadKeyList(reader, v);
            EXPECT_LE(v.capacity(), 1u);
        }
        EXPECT_EQ(ok, c.ok);
        if (!c.ok) {
            EXPECT_TRUE(is.fail());
        }
        if (c.ok) {
            EXPECT_TRUE(StreamFullyConsumed(is));
        }
    }
}

TEST(BinaryArchive, ByteListRoundTrip)
{
    for (size_t n : {0u, 1u, 127u, 128u, 1000u}) {
        std::vector<uint8_t> bytes(n);
        for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 31);
        std::ostringstream os;
        BinaryArchiveWriter writer(os);
        ASSERT_TRUE(WriteByteVector(writer, bytes));
        const std::string blob = os.str();
        EXPECT_EQ(blob.size(), (n < 128 ? 1 : 2) + n);
        BlobInputStream is(blob);
        BinaryArchiveReader reader(is);
        std::vector<uint8_t> back;
        ASSERT_TRUE(ReadByteVector(reader, back));
        EXPECT_EQ(back, bytes);
        EXPECT_TRUE(StreamFullyConsumed(is));
    }
}

// A sink that accepts a fixed number of bytes, then refuses.
class LimitedBuf : public std::streambuf
{
public:
    explicit LimitedBuf(size_t limit) : limit_(limit) {}
    std::string text;

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()) || text.size() >= limit_) return traits_type::eof();
        text.push_back(traits_type::to_char_type(c));
        return c;
    }

private:
    size_t limit_;
};

TEST(BinaryArchive, RefusedByteMarksTheStreamFailed)
{
    for (size_t limit = 0; limit < 10; ++limit) {
        SCOPED_TRACE(limit);
        LimitedBuf buf(limit);
        std::ostream os(&buf);
        BinaryArchiveWriter writer(os);
        EXPECT_FALSE(writer.write_varint(~0ULL)); // ten bytes
        EXPECT_FALSE(os.good());
        EXPECT_EQ(buf.text.size(), limit);
        // Nothing more goes out once the stream has failed.
        EXPECT_FALSE(writer.write_byte(1));
        EXPECT_FALSE(writer.write_varint(5));
        EXPECT_EQ(buf.text.size(), limit);
    }
}

} // namespace
