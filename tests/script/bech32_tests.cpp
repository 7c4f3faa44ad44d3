/*
 * Checks bech32 encoding and decoding and the witness addresses built on it, against published
 * BIP-0173 and BIP-0350 vectors and against strings made here. Vector entries are picked by BIP
 * and kind, and results are compared with lower-cased text because the encoder writes lower case.
 * The address tests turn destinations into a plain version and program pair, and a local
 * regrouping into 5-bit values gives the expected data. A refusal appears as an empty pair from
 * the decoder, CNoDestination from the parser and an empty string from the formatter.
 */
#include <script/bech32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "common/test_util.h"

namespace {

using Values = std::vector<uint8_t>;
using yelt_test::FromHex;
using yelt_test::ToHex;

// Changes ASCII letters only and does not depend on the locale, so other bytes in a published
// entry stay as they are.
std::string Lower(std::string s)
{
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// The exact text of a published entry, also where it holds unprintable bytes.
std::string EntryText(const UniValue& v)
{
    if (v["string"].isStr()) return v["string"].get_str();
    const std::vector<uint8_t> bytes = FromHex(v["string_hex"].get_str());
    return std::string(bytes.begin(), bytes.end());
}

std::vector<UniValue> Entries(const std::string& bip, const std::string& kind)
{
    // Static, so the file is read and parsed on the first call and reused by later ones.
    static const UniValue data = yelt_test::ReadJsonData("bech32.json");
    // A BIP and kind that match nothing give an empty list. Callers assert that it is not empty,
    // since their loops would otherwise pass without checking anything.
    std::vector<UniValue> out;
    const UniValue& vectors = data["vectors"];
    for (size_t i = 0; i < vectors.size(); ++i) {
        if (vectors[i]["bip"].get_str() == bip && vectors[i]["kind"].get_str() == kind) out.push_back(vectors[i]);
    }
    return out;
}

// Version and program of a witness output script: OP_0 or OP_1..OP_16, then one push.
void SplitWitnessScript(const std::vector<uint8_t>& script, unsigned& version, std::vector<uint8_t>& program)
{
    // A failed ASSERT returns from this function alone, which is why it is void and reports
    // through references. The caller then goes on with the values it had preset.
    ASSERT_GE(script.size(), 2u);
    // OP_1 is 0x51 and OP_16 is 0x60, so subtracting 0x50 gives 1 to 16. OP_0 is the byte 0 and
    // needs its own branch.
    version = script[0] == 0 ? 0 : script[0] - 0x50;
    // The second byte is a direct push whose opcode is its length, so it must cover exactly the
    // rest of the script.
    ASSERT_EQ(script[1], script.size() - 2);
    program.assign(script.begin() + 2, script.end());
}

// The destination's witness version and program; false for non-witness members.
bool WitnessParts(const CTxDestination& d, unsigned& version, std::vector<uint8_t>& program)
{
    if (const auto* k = std::get_if<WitnessV0KeyHash>(&d)) {
        version = 0;
        program.assign(k->begin(), k->end());
        return true;
    }
    if (const auto* s = std::get_if<WitnessV0ScriptHash>(&d)) {
        version = 0;
        program.assign(s->begin(), s->end());
        return true;
    }
    if (const auto* u = std::get_if<WitnessUnknown>(&d)) {
        version = u->version;
        program.assign(u->program, u->program + u->length);
        return true;
    }
    return false;
}

bool IsNone(const CTxDestination& d) { return std::holds_alternative<CNoDestination>(d); }

WitnessUnknown Unknown(unsigned version, const std::vector<uint8_t>& program)
{
    WitnessUnknown u;
    u.version = version;
    u.length = static_cast<uint32_t>(program.size());
    // The copy stops at 40 bytes while length keeps the full size of the program.
    std::copy(program.begin(), program.begin() + std::min<size_t>(program.size(), 40), u.program);
    return u;
}

// Witness data values: the version, then the program regrouped into 5 bits.
Values WitnessValues(unsigned version, const std::vector<uint8_t>& program)
{
    Values v{static_cast<uint8_t>(version)};
    // Old bits are not masked off but shifted out at the top of acc. At most 4 leftover and 8 new
    // bits are in use, so they do not disturb the values read.
    uint32_t acc = 0;
    int bits = 0;
    for (uint8_t b : program) {
        acc = (acc << 8) | b;
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            v.push_back((acc >> bits) & 31);
        }
    }
    // Leftover bits become the high bits of a last value, padded with zeros. The program 75 1e
    // gives 14, 20, 15 and one spare bit 0, which becomes the value 0.
    if (bits > 0) v.push_back((acc << (5 - bits)) & 31);
    return v;
}

TEST(Bech32, PublishedValidStringsDecodeAndReencode)
{
    const auto entries = Entries("BIP-0173", "valid_bech32");
    ASSERT_FALSE(entries.empty());
    for (const UniValue& v : entries) {
        const std::string text = EntryText(v);
        const auto decoded = Bech32Decode(text);
        // The last '1' is the separator, because the part before it may contain a '1' too.
        EXPECT_EQ(decoded.first, Lower(text.substr(0, text.rfind('1')))) << text;
        EXPECT_EQ(Bech32Encode(decoded.first, decoded.second), Lower(text));
    }
}

TEST(Bech32, PublishedInvalidStringsFail)
{
    const auto entries = Entries("BIP-0173", "invalid_bech32");
    ASSERT_FALSE(entries.empty());
    for (const UniValue& v : entries) {
        const auto decoded = Bech32Decode(EntryText(v));
        EXPECT_TRUE(decoded.first.empty()) << v["reason"].get_str();
        EXPECT_TRUE(decoded.second.empty()) << v["reason"].get_str();
    }
}

// Bech32m checksums leave another constant, so none of those strings is bech32.
TEST(Bech32, Bech32mStringsAreNotBech32)
{
    const auto entries = Entries("BIP-0350", "valid_bech32m");
    ASSERT_FALSE(entries.empty());
    for (const UniValue& v : entries) {
        EXPECT_TRUE(Bech32Decode(EntryText(v)).first.empty()) << EntryText(v);
    }
}

TEST(Bech32, PublishedSegwitAddressesWithTheirOwnHrp)
{
    const auto entries = Entries("BIP-0173", "valid_segwit_addresses");
    ASSERT_FALSE(entries.empty());
    for (const UniValue& v : entries) {
        const std::string address = v["address"].get_str();
        const std::string hrp = Lower(address.substr(0, address.rfind('1')));
        // 99 is no witness version, so a script that could not be split shows up as a mismatch
        // below.
        unsigned want_version = 99;
        std::vector<uint8_t> want_program;
        SplitWitnessScript(FromHex(v["scriptPubKey"].get_str()), want_version, want_program);

        const CTxDestination d = ParseWitnessAddress(hrp, address);
        unsigned version = 99;
        std::vector<uint8_t> program;
        ASSERT_TRUE(WitnessParts(d, version, program)) << address;
        EXPECT_EQ(version, want_version) << address;
        EXPECT_EQ(ToHex(program), ToHex(want_program)) << address;
        EXPECT_EQ(FormatWitnessAddress(hrp, d), Lower(address));
        // The same address under the other network's part is nothing.
        EXPECT_TRUE(IsNone(ParseWitnessAddress(hrp == "bc" ? "tb" : "bc", address)));
    }
}

TEST(Bech32, PublishedInvalidSegwitAddressesFail)
{
    const auto entries = Entries("BIP-0173", "invalid_segwit_addresses");
    ASSERT_FALSE(entries.empty());
    for (const UniValue& v : entries) {
        // Tried under both prefixes, since a refusal under one might only mean that the prefix
        // differs.
        for (const char* hrp : {"bc", "tb"}) {
            EXPECT_TRUE(IsNone(ParseWitnessAddress(hrp, v["address"].get_str())))
                << v["address"].get_str() << ": " << v["reason"].get_str();
        }
    }
}

TEST(Bech32, LengthCaseAndSeparatorLimits)
{
    // An hrp of 83 characters and no data: exactly 90 characters.
    const std::string hrp83(83, 'a');
    // 83 characters, the separator and 6 checksum characters make 90.
    const std::string longest = Bech32Encode(hrp83, {});
    ASSERT_EQ(longest.size(), 90u);
    EXPECT_EQ(Bech32Decode(longest).first, hrp83);
    // The encoder does not apply the length limit, so it can supply the text that the decoder must
    // refuse.
    const std::string too_long = Bech32Encode(hrp83 + "a", {});
    ASSERT_EQ(too_long.size(), 91u);
    EXPECT_TRUE(Bech32Decode(too_long).first.empty());
    // The limit covers the whole text, not just the hrp: 1 + 1 + 83 + 6 = 91.
    EXPECT_TRUE(Bech32Decode(Bech32Encode("a", Values(83, 0))).first.empty());

    const std::string text = Bech32Encode("yqc", WitnessValues(0, std::vector<uint8_t>(20, 0x5a)));
    std::string upper = text;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto decoded = Bech32Decode(upper);
    EXPECT_EQ(decoded.first, "yqc");
    EXPECT_EQ(decoded.second, WitnessValues(0, std::vector<uint8_t>(20, 0x5a)));

    std::string mixed_data = text;
    // This character lies in the checksum. The ASSERT_NE below makes sure it was a letter, because
    // upper-casing a digit would leave the text unmixed.
    char& last_data = mixed_data[text.size() - 2];
    last_data = static_cast<char>(std::toupper(static_cast<unsigned char>(last_data)));
    ASSERT_NE(mixed_data, text);
    std::string mixed_hrp = text;
    mixed_hrp[0] = 'Y';

    // The first three characters of text are the hrp, so substr(3) starts at the separator and
    // find('1') + 1 starts just behind it.
    const std::string failing[] = {
        mixed_data,
        mixed_hrp,
        "1" + text.substr(text.find('1') + 1),     // empty hrp
        text.substr(0, text.find('1') + 6),        // five characters after the separator
        "yqc" + text.substr(text.find('1') + 1),   // no separator
        "y qc" + text.substr(3),                   // a space
        "yqc\x7f" + text.substr(3),                // above '~'
        std::string("yqc\x80") + text.substr(3),
    };
    for (const std::string& t : failing) {
        const auto r = Bech32Decode(t);
        EXPECT_TRUE(r.first.empty() && r.second.empty()) << t;
    }
}

TEST(Bech32, CharactersOutsideTheCharsetAndChangedCharactersFail)
{
    const std::string text = Bech32Encode("tyqc", WitnessValues(0, std::vector<uint8_t>(32, 0x11)));
    const size_t sep = text.rfind('1');
    // The data alphabet leaves out b, i, o and 1. A '1' at this place also becomes the last
    // separator and so moves the split.
    for (const char bad : {'b', 'i', 'o', 'B', 'I', 'O', '1'}) {
        std::string t = text;
        t[sep + 3] = bad;
        EXPECT_TRUE(Bech32Decode(t).first.empty()) << bad;
    }
    // BCH codes catch every single substitution.
    for (size_t pos = sep + 1; pos < text.size(); ++pos) {
        for (const char c : std::string(BECH32_CHARSET)) {
            if (c == text[pos]) continue;
            std::string t = text;
            t[pos] = c;
            EXPECT_TRUE(Bech32Decode(t).first.empty()) << t;
        }
    }
}

TEST(Bech32, EmptyDataIsBech32ButNoAddress)
{
    const std::string text = Bech32Encode("ryqc", {});
    EXPECT_EQ(text.size(), 4u + 1 + 6);
    EXPECT_EQ(text.substr(0, 5), "ryqc1");
    const auto decoded = Bech32Decode(text);
    EXPECT_EQ(decoded.first, "ryqc");
    EXPECT_TRUE(decoded.second.empty());
    // Without data there is no version value to read, so the parser refuses what bech32 itself
    // accepts.
    EXPECT_TRUE(IsNone(ParseWitnessAddress("ryqc", text)));
}

TEST(WitnessAddress, OurPrefixesRoundTrip)
{
    std::vector<uint8_t> p20(20), p32(32), p40(40), p2{0x75, 0x1e};
    // The bytes differ by position, so a lost or swapped byte is noticed. Values above 255 wrap:
    // 20 * 13 = 260 is stored as 4.
    for (size_t i = 0; i < 40; ++i) {
        if (i < 20) p20[i] = static_cast<uint8_t>(i * 7 + 1);
        if (i < 32) p32[i] = static_cast<uint8_t>(255 - i);
        p40[i] = static_cast<uint8_t>(i * 13);
    }
    WitnessV0KeyHash kh;
    std::copy(p20.begin(), p20.end(), kh.begin());
    WitnessV0ScriptHash sh;
    std::copy(p32.begin(), p32.end(), sh.begin());

    const struct {
        CTxDestination d;
        unsigned version;
        std::vector<uint8_t> program;
    } cases[] = {
        {kh, 0, p20},
        {sh, 0, p32},
        {Unknown(1, p40), 1, p40},
        {Unknown(16, p2), 16, p2},
    };
    for (const char* hrp : {"yqc", "tyqc", "ryqc"}) {
        for (const auto& c : cases) {
            const std::string text = FormatWitnessAddress(hrp, c.d);
            EXPECT_EQ(text, Bech32Encode(hrp, WitnessValues(c.version, c.program)));
            // rfind with position 0 can match only at the start, which makes this a prefix test.
            EXPECT_EQ(text.rfind(std::string(hrp) + "1", 0), 0u) << text;
            unsigned version = 99;
            std::vector<uint8_t> program;
            ASSERT_TRUE(WitnessParts(ParseWitnessAddress(hrp, text), version, program)) << text;
            EXPECT_EQ(version, c.version);
            EXPECT_EQ(program, c.program);
            for (const char* other : {"yqc", "tyqc", "ryqc"}) {
                // Converted to a string so that the characters are compared and not two pointers.
                if (std::string(other) != hrp) {
                    EXPECT_TRUE(IsNone(ParseWitnessAddress(other, text)));
                }
            }
        }
    }
}

TEST(WitnessAddress, VersionsAndLengthsOutsideTheRules)
{
    // The texts come from Bech32Encode because the formatter returns nothing for refused programs.
    // A 41-byte program gives 3 + 1 + 1 + 66 + 6 = 77 characters, well below 90, so it is the
    // program length that gets it refused and not the text length.
    const struct {
        unsigned version;
        size_t length;
        bool valid;
    } cases[] = {
        {0, 20, true}, {0, 32, true}, {0, 21, false}, {0, 19, false}, {0, 40, false}, {1, 2, true},
        {1, 40, true}, {1, 1, false}, {1, 41, false}, {16, 32, true}, {17, 32, false}, {31, 20, false},
    };
    for (const auto& c : cases) {
        const std::string text = Bech32Encode("yqc", WitnessValues(c.version, std::vector<uint8_t>(c.length, 0x42)));
        EXPECT_EQ(!IsNone(ParseWitnessAddress("yqc", text)), c.valid) << c.version << "/" << c.length;
    }
    // Formatting refuses what parsing would refuse.
    EXPECT_EQ(FormatWitnessAddress("yqc", Unknown(0, std::vector<uint8_t>(20, 1))), "");
    // In the line above, version 0 in the unknown form is refused even at 20 bytes, a length that
    // version 0 allows.
    EXPECT_EQ(FormatWitnessAddress("yqc", Unknown(17, std::vector<uint8_t>(20, 1))), "");
    EXPECT_EQ(FormatWitnessAddress("yqc", Unknown(1, std::vector<uint8_t>(1, 1))), "");
    WitnessUnknown too_long = Unknown(1, std::vector<uint8_t>(40, 1));
    // Set by hand behind the 40 copied bytes, so the refusal has to come from the length field.
    too_long.length = 41;
    EXPECT_EQ(FormatWitnessAddress("yqc", too_long), "");
    EXPECT_EQ(FormatWitnessAddress("yqc", CNoDestination()), "");
    EXPECT_EQ(FormatWitnessAddress("yqc", CKeyID()), "");
    EXPECT_EQ(FormatWitnessAddress("yqc", CScriptID()), "");
}

TEST(WitnessAddress, PaddingOfTheRegrouping)
{
    // 20 bytes are 160 bits: 32 values exactly. One more value leaves 5 bits over.
    Values v = WitnessValues(0, std::vector<uint8_t>(20, 0xff));
    // The spare value is refused although it is zero: padding may take up to 4 bits, not a whole
    // value.
    v.push_back(0);
    EXPECT_TRUE(IsNone(ParseWitnessAddress("yqc", Bech32Encode("yqc", v))));
    // 32 bytes need 52 values, the last holding 4 padding bits that must be zero.
    Values w = WitnessValues(0, std::vector<uint8_t>(32, 0xff));
    ASSERT_EQ(w.size(), 1u + 52);
    EXPECT_FALSE(IsNone(ParseWitnessAddress("yqc", Bech32Encode("yqc", w))));
    // The last value holds one program bit and 4 padding bits, 10000 in binary, and this turns it
    // into 10001. The text is encoded again with a matching checksum, so the padding alone is what
    // gets it refused.
    w.back() |= 1;
    EXPECT_TRUE(IsNone(ParseWitnessAddress("yqc", Bech32Encode("yqc", w))));
}

} // namespace
