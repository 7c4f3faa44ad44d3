/*
 * Checks the base58 text codec, its checksummed form, and the payload class that splits a decoded
 * string into version bytes and data. Random byte strings are encoded, compared with a separate
 * long-division model and decoded back, while tables pin down edge cases of the text. Plain
 * decoding goes through one helper that presets its output with a byte, so a refused text that
 * left old content behind would show. The checksum tests build on known double SHA-256 prefixes
 * and on BIP-32 keys read from a JSON file.
 */
#include <script/base58.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/test_util.h"

namespace {

using Bytes = std::vector<unsigned char>;
using yelt_test::FromHex;
using yelt_test::ToHex;

const std::string kAlphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

// Reference model: schoolbook long division of the big-endian number by 58.
std::string ModelEncode(const Bytes& bytes)
{
    // Leading zero bytes add nothing to the number, so the division cannot see them. They are
    // counted here and put back at the end as one '1' each.
    size_t zeroes = 0;
    while (zeroes < bytes.size() && bytes[zeroes] == 0) ++zeroes;
    std::vector<unsigned> num(bytes.begin() + zeroes, bytes.end());
    std::string digits;
    // One pass divides the whole number by 58 and yields one digit, the least significant first.
    // For bytes 01 00 the first pass sees cur = 1, stores nothing, then sees 256 and stores 4 with
    // rem 24. The second pass turns 4 into an empty quotient with rem 4, so the digits are 4 and
    // 24, the text "5R".
    while (!num.empty()) {
        unsigned rem = 0;
        std::vector<unsigned> quotient;
        for (unsigned b : num) {
            const unsigned cur = rem * 256 + b;
            // Zeros in front of the quotient are dropped, which is what makes num shrink and the
            // outer loop end. Zeros after the first stored digit hold a place and are kept.
            if (!quotient.empty() || cur / 58 != 0) quotient.push_back(cur / 58);
            rem = cur % 58;
        }
        digits.insert(digits.begin(), kAlphabet[rem]);
        num = quotient;
    }
    return std::string(zeroes, '1') + digits;
}

Bytes Decode(const std::string& text, bool* ok)
{
    // Preset with one byte, so an empty result proves that the decoder cleared or replaced the
    // content.
    Bytes out{0xee};
    *ok = DecodeBase58Text(text, out);
    return out;
}

TEST(Base58, EdgeCasesOfTheText)
{
    // Whitespace around the text is accepted, inside it is not. In "1abc" the 1 is a zero byte and
    // abc is 33 * 3364 + 34 * 58 + 35 = 113019, hence 0001b97b.
    const struct {
        std::string text;
        bool ok;
        std::string hex;
    } cases[] = {
        {"112", true, "000001"},
        {"", true, ""},
        {"1", true, "00"},
        {" 1abc ", true, "0001b97b"},
        {"\t\n 2 \r\n", true, "01"},
        {"1a bc", false, ""},
        {"10", false, ""},
        {"1O", false, ""},
        {"1I", false, ""},
        {"1l", false, ""},
        {"1+", false, ""},
        {std::string("\xc3\xa9", 2), false, ""},
    };
    for (const auto& c : cases) {
        bool ok = false;
        const Bytes out = Decode(c.text, &ok);
        EXPECT_EQ(ok, c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(ToHex(out), c.hex) << c.text;
        } else {
            EXPECT_TRUE(out.empty()) << c.text;
        }
    }
    EXPECT_EQ(EncodeBase58Text(FromHex("000001")), "112");
    EXPECT_EQ(EncodeBase58Text(Bytes()), "");
    EXPECT_EQ(EncodeBase58Text(FromHex("00000000")), "1111");
}

TEST(Base58, AgreesWithLongDivisionAndRoundTrips)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    for (size_t n = 0; n <= 120; ++n) {
        Bytes bytes(n);
        for (auto& b : bytes) b = static_cast<unsigned char>(rng());
        // Leading zero bytes of every count up to the whole string.
        const size_t zeroes = n == 0 ? 0 : rng() % (n + 1);
        // The bytes after this run may be zero by chance as well. That is harmless, because the
        // model counts the real run and does not use this variable.
        for (size_t i = 0; i < zeroes; ++i) bytes[i] = 0;
        const std::string text = EncodeBase58Text(bytes);
        ASSERT_EQ(text, ModelEncode(bytes)) << ToHex(bytes);
        // The pointer overload must agree with the vector one, also for n = 0, where data() may be
        // null.
        EXPECT_EQ(EncodeBase58Text(bytes.data(), bytes.data() + bytes.size()), text);
        bool ok = false;
        EXPECT_EQ(Decode(text, &ok), bytes) << text;
        EXPECT_TRUE(ok);
    }
}

TEST(Base58, LongTextIsRefusedBeforeDecoding)
{
    bool ok = false;
    // Each '1' decodes to one zero byte, so a text of exactly the limit shows that the bound is
    // inclusive.
    const std::string longest(MAX_BASE58_TEXT_LENGTH, '1');
    EXPECT_EQ(Decode(longest, &ok), Bytes(MAX_BASE58_TEXT_LENGTH, 0));
    EXPECT_TRUE(ok);

    // Whitespace counts towards the length although it would be trimmed: a space plus the longest
    // text is one character over and fails.
    const std::string cases[] = {
        longest + "1",
        " " + longest,
        longest + "\n",
        std::string(1000000, 'z'),
    };
    for (const std::string& text : cases) {
        EXPECT_TRUE(Decode(text, &ok).empty());
        EXPECT_FALSE(ok) << text.size();
        std::vector<unsigned char> out{1};
        EXPECT_FALSE(DecodeBase58Text(text.c_str(), out));
        EXPECT_TRUE(out.empty());
        EXPECT_FALSE(DecodeBase58WithChecksum(text, out));
    }
    // The longest text the node writes is well inside the limit.
    Bytes ext = FromHex("0488ade4");
    // Decode does not strip a checksum, so the 78 bytes come back as 78 + 4 = 82.
    ext.resize(78, 0xff);
    const std::string xprv = EncodeBase58WithChecksum(ext);
    EXPECT_EQ(xprv.size(), 111u);
    EXPECT_TRUE(Decode(xprv, &ok).size() == 82 && ok);
}

TEST(Base58, NulInsideAStringFails)
{
    bool ok = true;
    // The explicit length keeps the NUL in the string; built from the literal alone, it would end
    // after "1a".
    EXPECT_TRUE(Decode(std::string("1a\0b", 4), &ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Decode(std::string("2\0", 2), &ok).empty());
    EXPECT_FALSE(ok);
    // The NUL-terminated form ends at its terminator.
    std::vector<unsigned char> out;
    EXPECT_TRUE(DecodeBase58Text("2", out));
    EXPECT_EQ(out, Bytes{1});
}

// Extended keys from BIP-32: base58check texts with a known layout.
TEST(Base58Check, PublishedExtendedKeysDecodeAndReencode)
{
    const UniValue data = yelt_test::ReadJsonData("bip32.json");
    const UniValue& vectors = data["vectors"];
    // Entries without chains or without one of the two fields are skipped, so this counter keeps
    // the test from passing with nothing checked.
    size_t seen = 0;
    for (size_t i = 0; i < vectors.size(); ++i) {
        const UniValue& chains = vectors[i]["chains"];
        if (!chains.isArray()) continue;
        for (size_t j = 0; j < chains.size(); ++j) {
            const struct {
                const char* field;
                const char* version;
            } kinds[] = {{"ext_pub", "0488b21e"}, {"ext_prv", "0488ade4"}};
            for (const auto& k : kinds) {
                if (!chains[j][k.field].isStr()) continue;
                const std::string text = chains[j][k.field].get_str();
                std::vector<unsigned char> out;
                ASSERT_TRUE(DecodeBase58WithChecksum(text, out)) << text;
                ASSERT_EQ(out.size(), 78u) << text;
                EXPECT_EQ(ToHex(Bytes(out.begin(), out.begin() + 4)), k.version);
                EXPECT_EQ(EncodeBase58WithChecksum(out), text);

                CBase58Payload payload;
                // The second argument is the number of version bytes: 4 of the 78 go to Version()
                // and 74 stay in Data().
                ASSERT_TRUE(payload.SetString(text, 4));
                EXPECT_EQ(ToHex(payload.Version()), k.version);
                EXPECT_EQ(payload.Data().size(), 74u);
                EXPECT_EQ(payload.ToString(), text);
                ++seen;
            }
        }
    }
    EXPECT_GT(seen, 0u);
}

TEST(Base58Check, AnyChangedCharacterFailsAndClears)
{
    const std::string text = EncodeBase58WithChecksum(FromHex("17" "00112233445566778899aabbccddeeff00112233"));
    for (size_t pos = 0; pos < text.size(); ++pos) {
        std::string changed = text;
        // Both replacements belong to the alphabet, so the text is still base58 and the checksum
        // has to refuse it. A 'z' becomes 'y' so that the character really changes.
        changed[pos] = changed[pos] == 'z' ? 'y' : 'z';
        std::vector<unsigned char> out{9, 9};
        EXPECT_FALSE(DecodeBase58WithChecksum(changed, out)) << pos;
        EXPECT_TRUE(out.empty());
    }
}

TEST(Base58Check, ChecksumIsFirstFourBytesOfDoubleSha256)
{
    // Double SHA-256 of the empty string is 5df6e0e2...; of "abc" 4f8b42c2...
    EXPECT_EQ(EncodeBase58WithChecksum(Bytes()), EncodeBase58Text(FromHex("5df6e0e2")));
    EXPECT_EQ(EncodeBase58WithChecksum(Bytes{'a', 'b', 'c'}), EncodeBase58Text(FromHex("6162634f8b42c2")));

    // Four decoded bytes are the minimum. Exactly four are a checksum over empty data; three
    // cannot hold one.
    const struct {
        std::string text;
        bool ok;
    } cases[] = {
        {EncodeBase58Text(FromHex("5df6e0e2")), true},   // empty data
        {EncodeBase58Text(FromHex("f6e0e2")), false},    // too short for a checksum
        {"", false},
        {EncodeBase58Text(FromHex("5df6e0e3")), false},
        {EncodeBase58Text(FromHex("6162634f8b42c2")), true},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> out{1};
        EXPECT_EQ(DecodeBase58WithChecksum(c.text, out), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_TRUE(out.empty());
        }
    }
}

TEST(Base58Payload, SetStringSplitsVersionAndData)
{
    const std::string text = EncodeBase58WithChecksum(FromHex("0488ade4" "0102"));
    // Six bytes remain once the checksum is gone, so version lengths 0 to 6 can split them and 7
    // asks for too many. The split does not alter the joined bytes, so ToString gives the same
    // text each time.
    const struct {
        unsigned int versionBytes;
        bool ok;
        std::string version;
        std::string data;
    } cases[] = {
        {0, true, "", "0488ade40102"},
        {1, true, "04", "88ade40102"},
        {4, true, "0488ade4", "0102"},
        {6, true, "0488ade40102", ""},
        {7, false, "", ""},
    };
    for (const auto& c : cases) {
        CBase58Payload payload;
        // Filled first, so a refused text must visibly clear both version and data.
        payload.SetPayload({0x55}, "xyz", 3);
        EXPECT_EQ(payload.SetString(text, c.versionBytes), c.ok) << c.versionBytes;
        EXPECT_EQ(ToHex(payload.Version()), c.version);
        EXPECT_EQ(ToHex(Bytes(payload.Data().begin(), payload.Data().end())), c.data);
        if (c.ok) {
            EXPECT_EQ(payload.ToString(), text);
        }
    }
    CBase58Payload payload;
    payload.SetPayload({0x55}, "xyz", 3);
    EXPECT_FALSE(payload.SetString("not base58 0OIl"));
    EXPECT_TRUE(payload.Version().empty());
    EXPECT_TRUE(payload.Data().empty());
}

TEST(Base58Payload, CompareToOrdersVersionThenData)
{
    const auto make = [](const std::string& version, const std::string& data) {
        CBase58Payload p;
        // Kept in a variable because begin and end must come from one object; two calls of FromHex
        // would give iterators into different vectors.
        const Bytes d = FromHex(data);
        p.SetPayloadRange(FromHex(version), d.begin(), d.end());
        return p;
    };
    // Version 1700 without data against version 17 with ffff shows that the parts are compared
    // separately. The longer version is greater, so the result is 1, while the joined bytes 1700
    // and 17ffff would give -1.
    const struct {
        std::string va, da, vb, db;
        int expected;
    } cases[] = {
        {"17", "0102", "17", "0102", 0},
        {"17", "0102", "17", "0103", -1},
        {"17", "0103", "17", "0102", 1},
        {"17", "01", "17", "0100", -1},     // a prefix sorts first
        {"17", "", "17", "00", -1},
        {"16", "ff", "17", "00", -1},      // the version decides first
        {"1700", "", "17", "ffff", 1},
        {"", "", "", "", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(make(c.va, c.da).CompareTo(make(c.vb, c.db)), c.expected) << c.va << "/" << c.da << " vs " << c.vb
                                                                            << "/" << c.db;
    }
    CBase58Payload p;
    // A null pointer is accepted together with length 0.
    p.SetPayload({0x01}, nullptr, 0);
    EXPECT_TRUE(p.Data().empty());
    EXPECT_EQ(p.ToString(), EncodeBase58WithChecksum({0x01}));
}

} // namespace
