/*
 * Checks block-wise base-58 text and address text against an independent model. ModelEncode reads
 * each 8-byte block as a big-endian number, and ModelDigits writes it in the width that
 * ModelBlockWidth finds, so library output is compared with digits obtained by subtraction instead
 * of division. The address tests assemble the expected bytes by hand as prefix varint, payload and
 * the first four Keccak bytes, then encode them. The failure tests also require that the outputs
 * are cleared and not left with old contents.
 */
#include <cn_utils/cryptonote_basic/cn_base58.h>

#include <cn_utils/crypto/keccak.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/test_util.h"

namespace {

using namespace cnsupport;

const std::string kAlphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

using u128 = unsigned __int128;

// Needs 128 bits: an 8-byte block takes 11 digits, and 58^11 is a little above 2^64.
u128 Pow58(size_t k)
{
    u128 p = 1;
    for (size_t i = 0; i < k; ++i) p *= 58;
    return p;
}

// Reference model of one block: the number in `width` base-58 digits, most
// significant first, each digit found by comparing with powers of 58.
std::string ModelDigits(u128 n, size_t width)
{
    std::string out;
    for (size_t k = width; k-- > 0;) {
        // For n = 255 and width 2, 58 is taken away 4 times and 23 remains, which gives digits 4
        // and 23, the text "5Q".
        const u128 p = Pow58(k);
        unsigned d = 0;
        while (n >= p) {
            n -= p;
            ++d;
        }
        // at() throws if the number does not fit the width, because the first digit then exceeds
        // 57.
        out += kAlphabet.at(d);
    }
    return out;
}

// Smallest number of base-58 digits that can hold every value of `bytes` bytes.
size_t ModelBlockWidth(size_t bytes)
{
    // One byte needs two digits, since 58 < 256 <= 3364. Zero bytes need none, as 58^0 already
    // equals 2^0.
    size_t k = 0;
    while (Pow58(k) < (static_cast<u128>(1) << (8 * bytes))) ++k;
    return k;
}

std::string ModelEncode(const std::string& data)
{
    std::string out;
    for (size_t pos = 0; pos < data.size(); pos += 8) {
        const size_t n = std::min<size_t>(8, data.size() - pos);
        u128 v = 0;
        // The cast keeps bytes from 0x80 up from being sign-extended, which would set all the
        // higher bits of v.
        for (size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(data[pos + i]);
        out += ModelDigits(v, ModelBlockWidth(n));
    }
    return out;
}

std::string RandomBytes(std::mt19937& rng, size_t n)
{
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xff);
    return s;
}

std::string Keccak4(const std::string& bytes)
{
    uint8_t hash[KECCAK_HASH_BYTES];
    keccak_fast_hash(bytes.data(), bytes.size(), hash);
    return std::string(reinterpret_cast<const char*>(hash), 4);
}

TEST(CnBase58, BlockSizesAreTheShortestThatHoldEveryValue)
{
    const size_t expected[] = {0, 2, 3, 5, 6, 7, 9, 10, 11};
    for (size_t bytes = 0; bytes <= 8; ++bytes) {
        EXPECT_EQ(CN_BASE58_ENCODED_BLOCK_SIZES[bytes], expected[bytes]) << bytes;
        EXPECT_EQ(CN_BASE58_ENCODED_BLOCK_SIZES[bytes], ModelBlockWidth(bytes)) << bytes;
    }
    // -1 marks lengths that no byte count encodes to: 1, 4 and 8, and 12, which is longer than a
    // full block.
    const int decoded[] = {0, -1, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1};
    for (size_t length = 0; length < sizeof(decoded) / sizeof(decoded[0]); ++length) {
        EXPECT_EQ(cn_base58_decoded_block_size(length), decoded[length]) << length;
    }
}

TEST(CnBase58, ZeroBytesAreOnesAndComeBack)
{
    const struct {
        std::string data;
        std::string text;
    } cases[] = {
        {std::string(1, '\0'), "11"},
        {std::string(8, '\0'), "11111111111"},
        {std::string(9, '\0'), "1111111111111"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cn_base58_encode(c.data), c.text);
        std::string back = "junk";
        ASSERT_TRUE(cn_base58_decode(c.text, back)) << c.text;
        EXPECT_EQ(back, c.data);
    }
}

TEST(CnBase58, AgreesWithModelAndRoundTripsAtEveryLength)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    for (size_t n = 0; n <= 80; ++n) {
        for (int rep = 0; rep < 4; ++rep) {
            std::string data = RandomBytes(rng, n);
            if (rep == 1) data.assign(n, '\xff'); // largest value of every block
            const std::string text = cn_base58_encode(data);
            EXPECT_EQ(text, ModelEncode(data)) << "length " << n;
            EXPECT_EQ(text.size(), (n / 8) * 11 + CN_BASE58_ENCODED_BLOCK_SIZES[n % 8]);
            std::string back;
            ASSERT_TRUE(cn_base58_decode(text, back)) << text;
            EXPECT_EQ(back, data);
        }
    }
}

TEST(CnBase58, ImpossibleTextLengthsFail)
{
    for (size_t length = 1; length <= 40; ++length) {
        const size_t rest = length % 11;
        // The text is all zero digits, so only its length can make it fail. Length 12 leaves a
        // last block of 1 and is refused; 13 leaves 2 and gives 9 bytes.
        const bool possible = rest != 1 && rest != 4 && rest != 8;
        std::string out = "x";
        EXPECT_EQ(cn_base58_decode(std::string(length, '1'), out), possible) << length;
        if (!possible) {
            EXPECT_TRUE(out.empty());
        }
    }
}

TEST(CnBase58, BlocksBeyondTheirByteCountFail)
{
    // Per block size: the largest value decodes, the next one fails.
    for (size_t bytes = 1; bytes <= 8; ++bytes) {
        const size_t width = CN_BASE58_ENCODED_BLOCK_SIZES[bytes];
        const u128 limit = static_cast<u128>(1) << (8 * bytes);
        std::string out;
        ASSERT_TRUE(cn_base58_decode(ModelDigits(limit - 1, width), out)) << bytes;
        EXPECT_EQ(out, std::string(bytes, '\xff'));
        // The limit still fits the width, so the decoder must check the value and not just the
        // length: for one byte, 256 is written "5R".
        EXPECT_FALSE(cn_base58_decode(ModelDigits(limit, width), out)) << bytes;
        EXPECT_TRUE(out.empty());
        // The largest text of that width.
        EXPECT_FALSE(cn_base58_decode(std::string(width, 'z'), out)) << bytes;
    }
    // A bad last block fails the whole text, and so does a bad first block.
    std::string out;
    // "zz" is 3363, too large for the single byte that two characters stand for.
    EXPECT_FALSE(cn_base58_decode(std::string(11, '1') + "zz", out));
    EXPECT_FALSE(cn_base58_decode(std::string(11, 'z') + "11", out));
}

TEST(CnBase58, CharactersOutsideTheAlphabetFail)
{
    // The zero character is built with an explicit count, because the literal "\0" would convert
    // to an empty string and the replacement would then only shorten the text.
    const std::string bad[] = {"0", "O", "I", "l", " ", "!", "\x01", "{", "~", std::string(1, '\x7f'),
                               std::string(1, '\x80'), std::string(1, '\xff'), std::string(1, '\0')};
    for (const std::string& c : bad) {
        for (size_t pos : {size_t{0}, size_t{5}, size_t{10}}) {
            // Eleven '2' characters are worth about 2^58.6, which fits 8 bytes, so a refusal comes
            // from the replaced character and not from overflow.
            std::string text(11, '2');
            text.replace(pos, 1, c);
            std::string out;
            EXPECT_FALSE(cn_base58_decode(text, out)) << static_cast<int>(static_cast<unsigned char>(c[0]));
        }
    }
}

TEST(CnBase58, AddressTextIsVarintPayloadAndKeccakChecksum)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    const std::string payload = RandomBytes(rng, 64);
    // The prefix varint written by hand: 7-bit groups, least significant first.
    const struct {
        uint64_t prefix;
        // 0x1234 has the low group 0x34, written b4 with the continuation bit, and then 0x24.
        // UINT64_MAX fills nine groups, 63 bits, and leaves one bit for a tenth byte.
        std::string varint;
    } cases[] = {
        {0, std::string(1, '\0')},
        {0x2a, "\x2a"},
        {0x7f, "\x7f"},
        {0x80, "\x80\x01"},
        {0x1234, "\xb4\x24"},
        {UINT64_MAX, std::string(9, '\xff') + "\x01"},
    };
    for (const auto& c : cases) {
        const std::string body = c.varint + payload;
        const std::string text = cn_base58_encode_address(c.prefix, payload);
        EXPECT_EQ(text, cn_base58_encode(body + Keccak4(body))) << c.prefix;
        // Starts at 1 so that the case with prefix 0 shows the output was really written.
        uint64_t prefix = 1;
        std::string back;
        ASSERT_TRUE(cn_base58_decode_address(text, prefix, back)) << c.prefix;
        EXPECT_EQ(prefix, c.prefix);
        EXPECT_EQ(back, payload);
    }
}

// Worked sizes: 69 bytes give 8 * 11 + 7 = 95 characters, and 77 bytes give 9 * 11 + 7 = 106.
TEST(CnBase58, AddressLengths)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    // One prefix byte, two 32-byte keys and the checksum: 69 bytes, 8 blocks and 5 bytes.
    EXPECT_EQ(cn_base58_encode_address(0x2a, RandomBytes(rng, 64)).size(), 95u);
    // With an 8-byte payment id: 77 bytes.
    EXPECT_EQ(cn_base58_encode_address(0x2a, RandomBytes(rng, 72)).size(), 106u);
}

TEST(CnBase58, AnyChangedCharacterFailsTheAddress)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    const std::string text = cn_base58_encode_address(0x1234, RandomBytes(rng, 64));
    for (size_t pos = 0; pos < text.size(); ++pos) {
        std::string changed = text;
        changed[pos] = changed[pos] == '2' ? '3' : '2';
        uint64_t prefix = 7;
        std::string payload = "x";
        EXPECT_FALSE(cn_base58_decode_address(changed, prefix, payload)) << pos;
        EXPECT_EQ(prefix, 0u);
        EXPECT_TRUE(payload.empty());
    }
}

TEST(CnBase58, MalformedAddressBytes)
{
    // Adds a matching checksum, so that these cases get past the checksum test and are decided by
    // the varint.
    const auto with_check = [](const std::string& body) { return cn_base58_encode(body + Keccak4(body)); };
    const struct {
        const char* what;
        std::string text;
        bool ok;
        uint64_t prefix;
        // Bodies with zero bytes carry an explicit length, or the literal would end at the first
        // zero. In "varint runs to the end", ff 81 gives 127 + 128 = 255 with nothing left for the
        // payload. The tenth varint byte may add only bit 63, so 01 is accepted there and 02 is
        // not.
        std::string payload;
    } cases[] = {
        {"only a checksum", cn_base58_encode(std::string("\x01\x02\x03\x04", 4)), false, 0, ""},
        {"empty text", "", false, 0, ""},
        {"zero byte after a continuation", with_check(std::string("\x80\x00\x41\x42", 4)), false, 0, ""},
        {"zero first byte is the prefix 0", with_check(std::string("\x00\x41", 2)), true, 0, "A"},
        {"varint runs to the end", with_check("\xff\x81"), true, 0xff, ""},
        {"ten-byte varint at the limit", with_check(std::string(9, '\xff') + "\x01" + "P"), true, UINT64_MAX, "P"},
        {"ten-byte varint beyond 64 bits", with_check(std::string(9, '\xff') + "\x02" + "P"), false, 0, ""},
        {"eleven-byte varint", with_check(std::string(10, '\xff') + "\x01"), false, 0, ""},
        {"bad checksum", cn_base58_encode(std::string("\x2a" "payload" "\x00\x00\x00\x00", 12)), false, 0, ""},
        {"undecodable", "0OIl", false, 0, ""},
    };
    for (const auto& c : cases) {
        uint64_t prefix = 99;
        std::string payload = "junk";
        EXPECT_EQ(cn_base58_decode_address(c.text, prefix, payload), c.ok) << c.what;
        EXPECT_EQ(prefix, c.prefix) << c.what;
        EXPECT_EQ(payload, c.payload) << c.what;
    }
}

} // namespace
