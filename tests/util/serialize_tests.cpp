/*
 * Checks the byte format of the serializer and of two variable-length integer codings against
 * literal hex strings. Values are written to an in-memory stream, the unread bytes are compared as
 * hex, and reading them back must give the same value. Malformed or truncated input goes through a
 * helper that turns the thrown StreamFailure into text, so a table can name the exact message.
 * Further tests cover how containers grow when a declared count exceeds the data, and how records
 * see the type and version of their stream. The last group covers the CryptoNote varint, which
 * works on standard streams and reports through return codes instead of exceptions.
 */
#include <util/serialize.h>

#include <util/uint256.h>

#include "common/test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <system_error>

namespace {

// A minimal in-memory stream: appends on write, consumes from the front on
// read, and fails like the real streams when the bytes run out.
class MemStream
{
public:
    explicit MemStream(int type = SER_TYPE_NETWORK, int version = PEER_PROTOCOL_VERSION)
        : m_type(type), m_version(version)
    {
    }
    // Delegates first so that type and version take their defaults, then fills the buffer. Callers
    // wrap literals in std::string because the constructor is explicit and takes a string of hex
    // digits, not raw bytes.
    explicit MemStream(const std::string& hex) : MemStream() { m_buf = yelt_test::FromHex(hex); }

    void write(const char* p, size_t n) { m_buf.insert(m_buf.end(), p, p + n); }
    void read(char* p, size_t n)
    {
        // The subtraction cannot wrap because m_pos never passes the end of the buffer. Throwing
        // before the copy means a failed read consumes nothing, so Unread() still gives the count
        // from before the call.
        if (n > m_buf.size() - m_pos) throw StreamFailure("end of data");
        // An empty vector may return a null data pointer, and memcpy must not be given one even
        // for zero bytes.
        if (n != 0) std::memcpy(p, m_buf.data() + m_pos, n);
        m_pos += n;
    }
    int GetType() const { return m_type; }
    int GetVersion() const { return m_version; }

    size_t Unread() const { return m_buf.size() - m_pos; }
    // Shows the bytes not yet read, so after a partial read the hex covers just the remainder. The
    // tests that compare a full encoding call it before reading anything.
    std::string Hex() const { return yelt_test::ToHex(m_buf.data() + m_pos, m_buf.size() - m_pos); }

private:
    std::vector<uint8_t> m_buf;
    // Read offset into m_buf. Consumed bytes are kept, and 0 <= m_pos <= m_buf.size() holds at all
    // times.
    size_t m_pos = 0;
    int m_type;
    int m_version;
};

// Writes to a default stream, so anything that depends on stream type or version is encoded as for
// the network.
template <typename T>
std::string HexOf(const T& v)
{
    MemStream s;
    Serialize(s, v);
    return s.Hex();
}

// T must be default constructible and readable in place. The unread check catches a reader that
// stops early, which comparing the values alone could miss.
template <typename T>
T RoundTrip(const T& v)
{
    MemStream s;
    Serialize(s, v);
    T back{};
    Unserialize(s, back);
    EXPECT_EQ(s.Unread(), 0u);
    return back;
}

// Runs f and returns the StreamFailure text, or "" when nothing was thrown.
template <typename F>
std::string FailureText(F f)
{
    try {
        f();
    } catch (const StreamFailure& e) {
        return e.what();
    }
    // An empty result means f finished normally. Exceptions of another type are not caught here
    // and fail the calling test.
    return "";
}

} // namespace

TEST(SerializeTest, StreamFailureCarriesTheBareTextAndStreamCode)
{
    const StreamFailure e("non-canonical ReadCompactSize()");
    // Standard library implementations commonly append the error code's text to what() of
    // ios_base::failure. The exact comparison makes sure that no such suffix appears.
    EXPECT_STREQ(e.what(), "non-canonical ReadCompactSize()");
    EXPECT_EQ(e.code(), std::make_error_code(std::io_errc::stream));
    // Handlers that catch the standard base class must see the same text, so what() is also called
    // through a base reference.
    const std::ios_base::failure& base = e;
    EXPECT_STREQ(base.what(), "non-canonical ReadCompactSize()");
    const StreamFailure copy = e;
    EXPECT_STREQ(copy.what(), e.what());
}

TEST(SerializeTest, IntegersAreLittleEndianTwosComplement)
{
    EXPECT_EQ(HexOf(int8_t(-1)), "ff");
    EXPECT_EQ(HexOf(uint8_t(0x80)), "80");
    EXPECT_EQ(HexOf(char('a')), "61");
    EXPECT_EQ(HexOf(int16_t(-2)), "feff");
    EXPECT_EQ(HexOf(uint16_t(0x1234)), "3412");
    EXPECT_EQ(HexOf(int32_t(-2)), "feffffff");
    EXPECT_EQ(HexOf(uint32_t(0x01020304)), "04030201");
    // The minimum is 0x8000000000000000, so with the low byte first the single set bit lands in
    // the last byte.
    EXPECT_EQ(HexOf(int64_t(std::numeric_limits<int64_t>::min())), "0000000000000080");
    EXPECT_EQ(HexOf(uint64_t(0x0102030405060708ULL)), "0807060504030201");
    EXPECT_EQ(HexOf(true), "01");
    EXPECT_EQ(HexOf(false), "00");
    // Doubles travel as their IEEE 754 bit pattern, low byte first: 1.0 is 0x3ff0000000000000 and
    // -2.5 is 0xc004000000000000.
    EXPECT_EQ(HexOf(1.0), "000000000000f03f");
    EXPECT_EQ(HexOf(-2.5), "00000000000004c0");

    EXPECT_EQ(RoundTrip(int16_t(-12345)), -12345);
    EXPECT_EQ(RoundTrip(int32_t(std::numeric_limits<int32_t>::min())), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(RoundTrip(uint64_t(0xfedcba9876543210ULL)), 0xfedcba9876543210ULL);
    EXPECT_EQ(RoundTrip(int64_t(-7)), -7);
    EXPECT_EQ(RoundTrip(0.1), 0.1);
    EXPECT_TRUE(std::isinf(RoundTrip(std::numeric_limits<double>::infinity())));
}

TEST(SerializeTest, AnyNonZeroByteReadsAsTrue)
{
    for (const char* hex : {"01", "02", "80", "ff"}) {
        MemStream s{std::string(hex)};
        // The variable starts as the opposite of the expected result, so a reader that leaves it
        // untouched fails the test.
        bool b = false;
        Unserialize(s, b);
        EXPECT_TRUE(b) << hex;
    }
    MemStream s{std::string("00")};
    bool b = true;
    Unserialize(s, b);
    EXPECT_FALSE(b);
}

TEST(SerializeTest, ShortInputFailsWithTheStreamMessage)
{
    // Three bytes cannot fill a four-byte integer, and the stream's own exception must pass
    // through Unserialize unchanged.
    MemStream s{std::string("010203")};
    uint32_t v;
    EXPECT_EQ(FailureText([&] { Unserialize(s, v); }), "end of data");
}

struct CompactCase {
    uint64_t value;
    const char* hex;
};

TEST(SerializeTest, CompactSizeEncodings)
{
    // Values up to 252 take one byte. Above that a marker byte gives the width: fd for two bytes,
    // fe for four, ff for eight, each with the low byte first. For example, 253 becomes fd fd 00
    // and 0x10000 becomes fe 00 00 01 00. The rows sit on both sides of each change of width.
    const CompactCase cases[] = {
        {0, "00"},
        {1, "01"},
        {252, "fc"},
        {253, "fdfd00"},
        {254, "fdfe00"},
        {0xffff, "fdffff"},
        {0x10000, "fe00000100"},
        {0x02000000, "fe00000002"},
        {0xffffffff, "feffffffff"},
        {0x100000000ULL, "ff0000000001000000"},
        {0xffffffffffffffffULL, "ffffffffffffffffff"},
    };
    for (const auto& c : cases) {
        MemStream s;
        WriteCompactSize(s, c.value);
        EXPECT_EQ(s.Hex(), c.hex) << c.value;
        EXPECT_EQ(CompactSizeLength(c.value), s.Unread()) << c.value;
        // The writer accepts the full 64-bit range, but the reader refuses values above MAX_SIZE,
        // so larger rows are checked in the writing direction only.
        if (c.value <= MAX_SIZE) {
            EXPECT_EQ(ReadCompactSize(s), c.value);
            EXPECT_EQ(s.Unread(), 0u);
        }
    }
}

TEST(SerializeTest, CompactSizeRoundTripsAtEveryBoundary)
{
    // The windows run from 0 to 3, 252 to 255, 0xffff to 0x10002 and up to MAX_SIZE itself. The
    // last one starts two below the limit, and the second loop condition cuts it off there.
    for (uint64_t base : {uint64_t(0), uint64_t(252), uint64_t(0xffff), MAX_SIZE - 2}) {
        for (uint64_t n = base; n <= base + 3 && n <= MAX_SIZE; ++n) {
            MemStream s;
            WriteCompactSize(s, n);
            EXPECT_EQ(ReadCompactSize(s), n);
        }
    }
}

struct BadCompactCase {
    const char* hex;
    const char* message;
};

TEST(SerializeTest, CompactSizeRefusesNonCanonicalAndOversizedForms)
{
    // A form is non-canonical when a shorter one could hold the value: fdfc00 carries 252, which
    // fits in one byte, and feffff0000 carries 0xffff, which fits behind fd. The value 0x02000001
    // in fe01000002 is well formed but one past the accepted size. A missing payload byte is
    // reported by the stream instead.
    const BadCompactCase cases[] = {
        {"fdfc00", "non-canonical ReadCompactSize()"},
        {"fd0000", "non-canonical ReadCompactSize()"},
        {"feffff0000", "non-canonical ReadCompactSize()"},
        {"fe00000000", "non-canonical ReadCompactSize()"},
        {"fe01000002", "ReadCompactSize(): size too large"},
        {"feffffffff", "ReadCompactSize(): size too large"},
        // Every 0xff form fails one way or the other.
        {"ff0000000000000000", "non-canonical ReadCompactSize()"},
        {"ffffffffff00000000", "non-canonical ReadCompactSize()"},
        {"ff0000000001000000", "ReadCompactSize(): size too large"},
        {"ffffffffffffffffff", "ReadCompactSize(): size too large"},
        {"fd01", "end of data"},
        {"", "end of data"},
    };
    for (const auto& c : cases) {
        MemStream s{std::string(c.hex)};
        EXPECT_EQ(FailureText([&] { (void)ReadCompactSize(s); }), c.message) << c.hex;
    }
    // The largest accepted size, one below the refused 0x02000001 in the table.
    MemStream ok{std::string("fe00000002")};
    EXPECT_EQ(ReadCompactSize(ok), 0x02000000u);
}

struct VarIntCase {
    uint64_t value;
    const char* hex;
};

TEST(SerializeTest, VarIntEncodings)
{
    // Groups of seven bits are written high group first, with the top bit set on all but the last
    // byte, and one is subtracted at each step to a higher group. For 256 the low group is 0, then
    // (256 >> 7) - 1 = 1, giving 81 00. Without the subtraction, 80 00 would be a second way to
    // write 0; here it means 128.
    const VarIntCase cases[] = {
        {0, "00"},
        {1, "01"},
        {127, "7f"},
        {128, "8000"},
        {255, "807f"},
        {256, "8100"},
        {16383, "fe7f"},
        {16511, "ff7f"},
        {16512, "808000"},
        {65535, "82fe7f"},
        {0xffffffffULL, "8efefefe7f"},
        {0x100000000ULL, "8efefeff00"},
        {0xffffffffffffffffULL, "80fefefefefefefefe7f"},
    };
    for (const auto& c : cases) {
        MemStream s;
        WriteVarInt(s, c.value);
        EXPECT_EQ(s.Hex(), c.hex) << c.value;
        EXPECT_EQ(ReadVarInt<uint64_t>(s), c.value);
        // The coding depends on the value and not on the width of the type, so narrower types must
        // produce the same bytes wherever the value fits.
        if (c.value <= 0xffffffffULL) {
            MemStream s32;
            WriteVarInt(s32, static_cast<uint32_t>(c.value));
            EXPECT_EQ(s32.Hex(), c.hex) << c.value;
            EXPECT_EQ(ReadVarInt<uint32_t>(s32), c.value);
        }
        if (c.value <= 0x7fffffffULL) {
            MemStream si;
            WriteVarInt(si, static_cast<int32_t>(c.value));
            EXPECT_EQ(si.Hex(), c.hex) << c.value;
            EXPECT_EQ(ReadVarInt<int32_t>(si), static_cast<int32_t>(c.value));
        }
    }
}

struct BadVarIntCase {
    const char* hex;
    int width; // 31: signed 32-bit, 32: unsigned 32-bit, 64: unsigned 64-bit
};

TEST(SerializeTest, VarIntRefusesValuesTooLargeForTheType)
{
    const BadVarIntCase cases[] = {
        {"8efefefe7f", 31},           // 2^32 - 1 read as signed
        {"87fefefe7f", 31},           // just past the signed maximum
        {"ffffffff7f", 32},           // would exceed 0xffffffff
        {"8efefeff00", 32},           // 2^32
        {"8efefefeff", 32},           // continuation at the maximum
        {"80fefefefefefefeff00", 64}, // 2^64
        {"80fefefefefefefefeff", 64}, // continuation at the maximum
    };
    for (const auto& c : cases) {
        MemStream s{std::string(c.hex)};
        std::string text;
        // The width picks the instantiation, since the limit comes from the template argument.
        // Each row matches one of the three conditions, so the stream is read once.
        if (c.width == 31) text = FailureText([&] { (void)ReadVarInt<int32_t>(s); });
        if (c.width == 32) text = FailureText([&] { (void)ReadVarInt<uint32_t>(s); });
        if (c.width == 64) text = FailureText([&] { (void)ReadVarInt<uint64_t>(s); });
        EXPECT_EQ(text, "ReadVarInt(): size too large") << c.hex;
    }
    // The largest values of each type are accepted.
    MemStream s{std::string("86fefefe7f")};
    EXPECT_EQ(ReadVarInt<int32_t>(s), std::numeric_limits<int32_t>::max());
    // A continuation byte with nothing behind it is a stream error, not a size error.
    MemStream e{std::string("80")};
    EXPECT_EQ(FailureText([&] { (void)ReadVarInt<uint32_t>(e); }), "end of data");
}

// Every value has exactly one encoding: any byte string that reads as a
// VarInt is re-encoded to the very bytes consumed.
TEST(SerializeTest, VarIntEncodingIsUnique)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    int decoded = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string hex;
        // At most four groups are generated, so the value stays far below 64 bits and the reader
        // has no reason to refuse it.
        const int len = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < len; ++i) {
            unsigned char b = static_cast<unsigned char>(rng());
            // The top bit is cleared on the last byte and set on the others, which makes the
            // random string exactly one complete VarInt.
            if (i == len - 1) b &= 0x7f;
            else b |= 0x80;
            hex += yelt_test::ToHex(&b, 1);
        }
        MemStream s{hex};
        const uint64_t v = ReadVarInt<uint64_t>(s);
        MemStream out;
        WriteVarInt(out, v);
        ASSERT_EQ(out.Hex(), hex);
        ++decoded;
    }
    std::mt19937_64 rng64(yelt_test::RandomSeed());
    for (int round = 0; round < 2000; ++round) {
        // The random shift spreads values over all bit lengths; unshifted 64-bit numbers would
        // nearly all need the longest forms. The modulo keeps the shift below 64, where it is
        // defined.
        const uint64_t v = rng64() >> (rng64() % 64);
        MemStream s;
        WriteVarInt(s, v);
        ASSERT_EQ(ReadVarInt<uint64_t>(s), v);
        ASSERT_EQ(s.Unread(), 0u);
    }
}

// The DeathTest suffix makes googletest run this suite ahead of the ordinary ones, before they can
// leave threads running.
TEST(SerializeDeathTest, NegativeSignedVarIntStopsTheProgram)
{
    // The statement runs in a child process, and the second argument is a pattern looked for in
    // its stderr output. The parent process carries on after the child dies.
    EXPECT_DEATH(
        {
            MemStream s;
            WriteVarInt(s, int32_t(-1));
        },
        "n >= 0");
}

TEST(SerializeTest, StringsAndLimitedStrings)
{
    EXPECT_EQ(HexOf(std::string("abc")), "03616263");
    EXPECT_EQ(HexOf(std::string()), "00");
    // The explicit length keeps the zero byte; built from the literal alone, the string would end
    // after "a".
    const std::string with_nul("a\0b", 3);
    EXPECT_EQ(RoundTrip(with_nul), with_nul);
    const std::string long_text(300, 'x');
    // 300 is 0x012c, past the one-byte range, so the length becomes fd 2c 01.
    EXPECT_EQ(HexOf(long_text).substr(0, 6), "fd2c01");
    EXPECT_EQ(RoundTrip(long_text), long_text);

    const std::string at_limit(65536, 'y');
    MemStream ok;
    Serialize(ok, at_limit);
    std::string got;
    // The limit is inclusive: exactly 65536 characters are accepted.
    ReadLimitedString(ok, got, 65536);
    EXPECT_EQ(got, at_limit);

    MemStream over;
    Serialize(over, std::string(65537, 'z'));
    got = "old";
    EXPECT_EQ(FailureText([&] { ReadLimitedString(over, got, 65536); }), "String length limit exceeded");
    EXPECT_EQ(over.Unread(), 65537u); // only the length was consumed

    // The length says five characters but four follow.
    MemStream short_string{std::string("0561626364")};
    EXPECT_EQ(FailureText([&] { Unserialize(short_string, got); }), "end of data");
}

TEST(SerializeTest, ByteVectorsAndScripts)
{
    const std::vector<unsigned char> bytes{1, 2, 3};
    EXPECT_EQ(HexOf(bytes), "03010203");
    EXPECT_EQ(RoundTrip(bytes), bytes);
    EXPECT_EQ(HexOf(std::vector<char>{'a'}), "0161");

    prevector<28, unsigned char> script;
    // Forty elements exceed the 28 that a prevector of this size holds inline, so the heap form is
    // covered. The count 40 is 0x28 on the wire.
    for (int i = 0; i < 40; ++i) script.push_back(static_cast<unsigned char>(i));
    MemStream s;
    Serialize(s, script);
    EXPECT_EQ(s.Hex().substr(0, 6), "280001");
    prevector<28, unsigned char> back;
    Unserialize(s, back);
    EXPECT_TRUE(back == script);

    // Reading into a script empties it but keeps its heap block.
    prevector<28, unsigned char> target;
    // Growing past 28 elements forces a heap block, whose capacity is then visible after the
    // shorter read.
    target.resize(100);
    MemStream small{std::string("03aabbcc")};
    Unserialize(small, target);
    EXPECT_EQ(target.size(), 3u);
    EXPECT_EQ(target.capacity(), 100u);
    EXPECT_EQ(target[0], 0xaa);
    EXPECT_EQ(target[2], 0xcc);
}

// A count of 0x02000000 bytes with only ten behind it: the read fails at the
// real end, having grown the target by one batch only.
TEST(SerializeTest, HugeByteCountCostsOneBatch)
{
    // Twenty hex digits make ten payload bytes after the five-byte count.
    MemStream s{std::string("fe00000002") + std::string(20, 'a')};
    std::vector<unsigned char> v;
    EXPECT_EQ(FailureText([&] { Unserialize(s, v); }), "end of data");
    // The vector grows before the bytes of a batch are read and is not shrunk when that read
    // fails, so its size shows how much memory the false count could claim.
    EXPECT_EQ(v.size(), MAX_VECTOR_BATCH_BYTES);
}

namespace {

// Large in memory but four bytes in a stream, because the payload is not serialized. A short input
// can therefore promise a lot of memory, and one batch holds few elements.
struct Bulky {
    unsigned char payload[1000] = {};
    uint32_t id = 0;
    // The leading :: is required: inside the class the plain name finds this member and hides the
    // free function.
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, id);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        ::Unserialize(s, id);
    }
};

// An immutable record built straight from a stream.
struct Frozen {
    // A const member rules out filling an existing object, and there is no default constructor, so
    // reading has to go through the DeserializeTag constructor.
    const uint32_t value;
    explicit Frozen(uint32_t v) : value(v) {}
    // The tag tells this constructor apart from ordinary ones. The value is read in the
    // initializer list because a const member cannot be assigned later.
    template <typename Stream>
    Frozen(DeserializeTag, Stream& s) : value(ReadVarInt<uint32_t>(s))
    {
    }
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        WriteVarInt(s, value);
    }
};

// A record whose form depends on the stream, as the accounting entry's does.
struct Versioned {
    int32_t version = 0;
    std::string note;
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        // Writes the stream's version, not the member. A hash stream leaves the field out, so the
        // same record hashes alike under different versions.
        if (!(s.GetType() & SER_TYPE_HASH)) ::Serialize(s, int32_t(s.GetVersion()));
        ::Serialize(s, note);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        // Must mirror the condition in Serialize, or the note would be read from the wrong offset.
        // On a hash stream, version keeps its earlier value.
        if (!(s.GetType() & SER_TYPE_HASH)) ::Unserialize(s, version);
        ::Unserialize(s, note);
    }
};

} // namespace

TEST(SerializeTest, HugeElementCountCostsOneBatch)
{
    MemStream s{std::string("fe40420f00") + "01000000"}; // 10^6 elements promised, one present
    std::vector<Bulky> v;
    EXPECT_EQ(FailureText([&] { Unserialize(s, v); }), "end of data");
    // The first element is read in full and the second hits the end, by which time one batch of
    // elements had been allocated rather than a million.
    EXPECT_EQ(v.size(), MAX_VECTOR_BATCH_BYTES / sizeof(Bulky));
    EXPECT_EQ(v[0].id, 1u);
}

TEST(SerializeTest, VectorsOfRecordsRoundTripAcrossBatches)
{
    // About 12 MB of elements in memory, yet 48003 bytes in the stream: a three-byte count and
    // four bytes for each id.
    std::vector<Bulky> v(12000);
    // Distinct ids reveal elements that are skipped, repeated or shifted where one batch ends and
    // the next begins.
    for (size_t i = 0; i < v.size(); ++i) v[i].id = static_cast<uint32_t>(i * 7);
    const std::vector<Bulky> back = RoundTrip(v);
    ASSERT_EQ(back.size(), v.size());
    for (size_t i = 0; i < v.size(); ++i) ASSERT_EQ(back[i].id, v[i].id);

    const std::vector<std::vector<uint16_t>> nested{{1, 2}, {}, {0xffff}};
    EXPECT_EQ(HexOf(nested), "03" "020100" "0200" "00" "01ffff");
    EXPECT_EQ(RoundTrip(nested), nested);

    MemStream s;
    // Reading replaces the old contents instead of appending to them.
    std::vector<uint32_t> pre{9, 9, 9};
    Serialize(s, std::vector<uint32_t>{5});
    Unserialize(s, pre);
    EXPECT_EQ(pre, std::vector<uint32_t>{5});
}

TEST(SerializeTest, PairsMapsAndSets)
{
    // A pair has no count of its own: the first member is followed directly by the second.
    EXPECT_EQ(HexOf(std::make_pair(uint8_t(1), std::string("a"))), "010161");
    const std::map<std::string, std::string> m{{"b", "2"}, {"a", "1"}};
    EXPECT_EQ(HexOf(m), "02" "0161" "0131" "0162" "0132"); // key order
    EXPECT_EQ(RoundTrip(m), m);
    // Elements are written in set order 1, 7, 300, not in the order listed here.
    const std::set<uint16_t> set{300, 1, 7};
    EXPECT_EQ(HexOf(set), "03" "0100" "0700" "2c01");
    EXPECT_EQ(RoundTrip(set), set);

    // Of two equal keys the first one read wins.
    MemStream dup{std::string("02" "01" "0161" "01" "0162")};
    std::map<uint8_t, std::string> got{{9, "stale"}};
    Unserialize(dup, got);
    EXPECT_EQ(got, (std::map<uint8_t, std::string>{{1, "a"}}));
}

TEST(SerializeTest, FixedValuesHaveNoLengthPrefix)
{
    // The hex text is read as a number with its high digits first, while storage starts at the low
    // byte, so 0x0102 comes out as 02 01 followed by thirty zero bytes.
    const uint256 h = uint256S("0x0102");
    EXPECT_EQ(HexOf(h), "0201" + std::string(60, '0'));
    EXPECT_EQ(RoundTrip(h), h);
    Blob160 b;
    EXPECT_EQ(HexOf(b), std::string(40, '0'));
    const unsigned char start[4] = {0xf9, 0xbe, 0xb4, 0xd9};
    EXPECT_EQ(HexOf(start), "f9beb4d9");
    const std::array<unsigned char, 3> arr{1, 2, 3};
    EXPECT_EQ(HexOf(arr), "010203");
    // The array is padded with zeros to twelve bytes and written whole. Those zeros also terminate
    // the text when it is read back.
    char command[12] = "ping";
    MemStream s;
    Serialize(s, command);
    EXPECT_EQ(s.Unread(), 12u);
    char back[12];
    Unserialize(s, back);
    EXPECT_STREQ(back, "ping");
}

TEST(SerializeTest, SharedHandlesCarryThePointee)
{
    // 300 encodes as 81 2c: the low group is 0x2c and (300 >> 7) - 1 = 1. No pointer marker or
    // count precedes it.
    const std::shared_ptr<const Frozen> p = std::make_shared<const Frozen>(300);
    EXPECT_EQ(HexOf(p), "812c");
    std::shared_ptr<const Frozen> back;
    MemStream s;
    WriteVarInt(s, uint32_t(300));
    Unserialize(s, back);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->value, 300u);

    const std::vector<std::shared_ptr<const Bulky>> list{std::make_shared<const Bulky>()};
    const auto list_back = RoundTrip(list);
    ASSERT_EQ(list_back.size(), 1u);
    ASSERT_TRUE(list_back[0]);
    // Compares addresses: reading must create a new object and not share the original one.
    EXPECT_NE(list_back[0], list[0]);
}

TEST(SerializeTest, NestedRecordsSeeTheStreamTypeAndVersion)
{
    Versioned rec;
    rec.note = "hi";
    // The record sits inside a vector, so the type and version must reach the elements through the
    // container code.
    const std::vector<Versioned> list{rec};

    MemStream disk(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    Serialize(disk, list);
    // The four bytes after the count are 0x00027420, the disk stream's version, although
    // rec.version is 0.
    EXPECT_EQ(disk.Hex(), "01" "20740200" "026869");
    std::vector<Versioned> back;
    Unserialize(disk, back);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].version, CLIENT_VERSION_NUMBER);
    EXPECT_EQ(back[0].note, "hi");

    MemStream hash(SER_TYPE_HASH, PEER_PROTOCOL_VERSION);
    Serialize(hash, list);
    EXPECT_EQ(hash.Hex(), "01" "026869");
}

struct CnCase {
    uint64_t value;
    const char* hex;
};

TEST(CryptoNoteVarintTest, Encodings)
{
    // Here the low group comes first and nothing is subtracted between groups, so 300 is ac 02,
    // unlike the 81 2c of the other coding.
    const CnCase cases[] = {
        {0, "00"},
        {1, "01"},
        {127, "7f"},
        {128, "8001"},
        {255, "ff01"},
        {300, "ac02"},
        {16384, "808001"},
        {0xffffffffffffffffULL, "ffffffffffffffffff01"},
    };
    for (const auto& c : cases) {
        const std::string bytes = varint_to_bytes(c.value);
        EXPECT_EQ(yelt_test::ToHex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), c.hex);
        std::ostringstream os;
        binary_archive_write_varint(os, c.value);
        EXPECT_EQ(os.str(), bytes);
        std::istringstream is(bytes);
        // The odd starting value shows that decoding zero really stores a zero.
        uint64_t v = 12345;
        EXPECT_EQ(decode_varint_u64(is, v), static_cast<int>(bytes.size()));
        EXPECT_EQ(v, c.value);
    }
}

TEST(CryptoNoteVarintTest, WriterStopsOnFailedStream)
{
    std::ostringstream os;
    // With badbit set, output operations on the stream do nothing, so the buffer must stay empty.
    os.setstate(std::ios::badbit);
    binary_archive_write_varint(os, 300);
    EXPECT_EQ(os.str(), "");
}

// A positive result is the number of bytes read, 0 means empty input, -1 a value too large for the
// field and -2 a needless zero group at the end. The value is what remains in the output, on
// failure too.
struct CnReadCase {
    const char* hex;
    int bits;
    int result;
    uint64_t value;
};

TEST(CryptoNoteVarintTest, ReaderResults)
{
    // In ff02 the first byte supplies seven bits, leaving room for one more in an 8-bit field. The
    // group 2 needs two bits, so the result is -1 and the output keeps 0x7f. With 64 bits, nine
    // full groups give 63 bits, and the tenth may add just one.
    const CnReadCase cases[] = {
        {"00", 64, 1, 0},
        {"00", 8, 1, 0},
        {"", 64, 0, 0},
        {"8000", 64, -2, 0},         // final zero group
        {"ff02", 8, -1, 0x7f},       // past 8 bits
        {"ff01", 8, 2, 255},
        {"8001", 8, 2, 128},
        {"ffffffffffffffffff01", 64, 10, 0xffffffffffffffffULL},
        {"ffffffffffffffffff02", 64, -1, 0x7fffffffffffffffULL},
        {"ffffffffffffffffff00", 64, -2, 0x7fffffffffffffffULL},
        {"80", 64, 1, 0},            // input ends mid-varint: count so far
        {"ff", 64, 1, 0x7f},
        {"7fff", 64, 1, 0x7f},       // later bytes are not read
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> raw = yelt_test::FromHex(c.hex);
        std::istringstream is(std::string(raw.begin(), raw.end()));
        if (c.bits == 8) {
            // The starting value 0xaa appears in no expected row, so an output left untouched is
            // noticed.
            uint8_t v = 0xaa;
            EXPECT_EQ(decode_varint_u8(is, v), c.result) << c.hex;
            EXPECT_EQ(v, c.value) << c.hex;
        } else {
            uint64_t v = 0xaa;
            EXPECT_EQ(decode_varint_u64(is, v), c.result) << c.hex;
            EXPECT_EQ(v, c.value) << c.hex;
        }
    }
}

// Every two-byte input against a model of the 8-bit field: accepted exactly
// when the encoding is the shortest form of a value below 256.
TEST(CryptoNoteVarintTest, EightBitReaderMatchesModelExhaustively)
{
    for (unsigned int b0 = 0; b0 < 256; ++b0) {
        for (unsigned int b1 = 0; b1 < 256; ++b1) {
            const char raw[2] = {static_cast<char>(b0), static_cast<char>(b1)};
            std::istringstream is(std::string(raw, 2));
            uint8_t v = 0;
            const int r = decode_varint_u8(is, v);
            int expected;
            // A first byte without the top bit ends the varint, so the second byte must not
            // influence the result.
            if (b0 < 0x80) {
                expected = 1;
            } else {
                const unsigned int value = (b0 & 0x7f) | ((b1 & 0x7f) << 7);
                // Size is tested before the zero group. A second byte of 2 already adds 256, and
                // one with its top bit set promises more bits than fit. That leaves 1 as the sole
                // accepted second byte after a continuation.
                if (b1 >= 0x80 || value > 255) {
                    expected = -1;
                } else if (b1 == 0) {
                    expected = -2;
                } else {
                    expected = 2;
                    ASSERT_EQ(v, value);
                }
            }
            ASSERT_EQ(r, expected) << b0 << " " << b1;
            if (expected == 1) {
                ASSERT_EQ(v, b0);
            }
        }
    }
}

TEST(CryptoNoteVarintTest, RandomValuesRoundTrip)
{
    std::mt19937_64 rng(yelt_test::RandomSeed());
    for (int round = 0; round < 2000; ++round) {
        const uint64_t v = rng() >> (rng() % 64);
        std::istringstream is(varint_to_bytes(v));
        uint64_t back = 0;
        // Zero still takes one byte, so a successful read has a positive count for each value
        // generated here.
        ASSERT_GT(decode_varint_u64(is, back), 0);
        ASSERT_EQ(back, v);
    }
}
