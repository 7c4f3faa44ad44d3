/*
 * Exercises the text helpers: character filtering, hex, Base64 and Base32, number and amount
 * parsing, host and port splitting, line wrapping and difficulty conversion. Most tests walk a
 * table of inputs and compare both the return value and what is left in the output argument.
 * Outputs are preset to a value that differs from the expected one, which shows whether a function
 * wrote to them or left them alone. Lenient and strict variants of the same task are tested with
 * similar inputs to pin down where they differ. Random data is used where an encoder and decoder
 * can check each other, or where a simple model can be built in the test.
 */
#include <util/strencodings.h>

#include <common/test_util.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Takes ints so that expected bytes can be listed without casts. The call's parentheses also keep
// commas inside the braces from being split into separate macro arguments.
Bytes B(std::initializer_list<int> values)
{
    Bytes out;
    for (int v : values) out.push_back(static_cast<unsigned char>(v));
    return out;
}

} // namespace

TEST(StrEncodingsTest, SafeCharFilter)
{
    for (SafeCharRule rule : {SafeCharRule::Default, SafeCharRule::UserAgentComment, SafeCharRule::FileName}) {
        EXPECT_EQ(FilterToSafeChars("a<b>c", rule), "abc");
        // The length of 5 keeps the embedded zero byte in the input. Both it and the non-ASCII
        // byte 0xff must be dropped under all three rules.
        EXPECT_EQ(FilterToSafeChars(std::string("x\0y\xffz", 5), rule), "xyz");
    }
    // The rules differ in punctuation: the default keeps a slash that the other two drop, and a
    // space survives in a user agent comment but not in a file name.
    EXPECT_EQ(FilterToSafeChars("a/b"), "a/b");
    EXPECT_EQ(FilterToSafeChars("a/b", SafeCharRule::UserAgentComment), "ab");
    EXPECT_EQ(FilterToSafeChars("a/b", SafeCharRule::FileName), "ab");
    EXPECT_EQ(FilterToSafeChars("a b", SafeCharRule::UserAgentComment), "a b");
    EXPECT_EQ(FilterToSafeChars("a b", SafeCharRule::FileName), "ab");
    EXPECT_EQ(FilterToSafeChars("w-1_2.dat", SafeCharRule::FileName), "w-1_2.dat");
    EXPECT_EQ(FilterToSafeChars("(x:y?z@w;v,u)"), "(x:y?z@w;v,u)");
    EXPECT_EQ(FilterToSafeChars("(x:y)", SafeCharRule::UserAgentComment), "xy");
}

TEST(StrEncodingsTest, HexDigitValueCoversEveryByte)
{
    // Covers values above 127, which become negative where char is signed. A lookup indexed with
    // the plain char would then reach outside its table.
    for (int c = 0; c < 256; ++c) {
        int want = -1;
        if (c >= '0' && c <= '9') want = c - '0';
        if (c >= 'a' && c <= 'f') want = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') want = c - 'A' + 10;
        EXPECT_EQ(HexDigitValue(static_cast<char>(c)), want) << c;
    }
}

TEST(StrEncodingsTest, HexPredicates)
{
    // Needs a non-empty, even number of digits and nothing else, not even spaces between bytes.
    EXPECT_FALSE(IsHexString(""));
    EXPECT_FALSE(IsHexString("abc"));
    EXPECT_FALSE(IsHexString("0g"));
    EXPECT_FALSE(IsHexString("0a 0b"));
    EXPECT_TRUE(IsHexString("00fFaA"));
    // Here an odd number of digits is fine and one 0x prefix is optional, but at least one digit
    // must follow it.
    EXPECT_FALSE(IsHexNumberText(""));
    EXPECT_FALSE(IsHexNumberText("0x"));
    EXPECT_TRUE(IsHexNumberText("0x1f"));
    EXPECT_TRUE(IsHexNumberText("abc"));
    EXPECT_FALSE(IsHexNumberText("0x1g"));
    EXPECT_FALSE(IsHexNumberText("0xx1"));
}

TEST(StrEncodingsTest, LenientHexDecoding)
{
    // Whitespace is skipped between bytes but not inside one, so "0 a" gives nothing. Decoding
    // stops at the first character that does not fit and keeps the bytes so far: "abc" gives ab
    // and drops the lone digit.
    EXPECT_EQ(DecodeHexString(" 0a 0b"), B({0x0a, 0x0b}));
    EXPECT_EQ(DecodeHexString("0 a"), Bytes{});
    EXPECT_EQ(DecodeHexString("abc"), B({0xab}));
    EXPECT_EQ(DecodeHexString("zz"), Bytes{});
    EXPECT_EQ(DecodeHexString("12 34zz56"), B({0x12, 0x34}));
    EXPECT_EQ(DecodeHexString("\t\nFF\r00"), B({0xff, 0x00}));
    // The literal is split because \034 would be read as a single octal escape. The zero byte ends
    // the decoding, although the string goes on.
    EXPECT_EQ(DecodeHexString(std::string("12\0" "34", 5)), B({0x12}));
    EXPECT_EQ(DecodeHexChars(""), Bytes{});
}

TEST(StrEncodingsTest, StrictHexDecoding)
{
    // An empty string succeeds with an empty vector, which is not the same as the empty optional
    // returned on failure.
    EXPECT_EQ(TryDecodeHexString(""), Bytes{});
    EXPECT_EQ(TryDecodeHexString("00fFaA"), B({0x00, 0xff, 0xaa}));
    EXPECT_FALSE(TryDecodeHexString("abc"));
    EXPECT_FALSE(TryDecodeHexString(" 0a"));
    EXPECT_FALSE(TryDecodeHexString("0a "));
    EXPECT_FALSE(TryDecodeHexString("0x0a"));
    EXPECT_FALSE(TryDecodeHexString(std::string("0a\0" "0b", 5)));
    const std::string hash(64, 'e');
    // Asserts first because the next line dereferences the optional.
    ASSERT_TRUE(TryDecodeHexString(hash));
    EXPECT_EQ(TryDecodeHexString(hash)->size(), 32u);
}

TEST(StrEncodingsTest, HexEncodeRoundTripsAndReverses)
{
    const Bytes data = B({0x01, 0xab});
    EXPECT_EQ(HexEncode(data.begin(), data.end(), true), "01 ab");
    EXPECT_EQ(HexEncode(data.begin(), data.end()), "01ab");
    // Reverse iterators print the bytes last to first, as is usual for hashes stored low byte
    // first.
    EXPECT_EQ(HexEncode(data.rbegin(), data.rend()), "ab01");
    EXPECT_EQ(HexEncode(data.begin(), data.begin()), "");
    // Raw pointers work as iterators too, so callers are not tied to vectors.
    const unsigned char* p = data.data();
    EXPECT_EQ(HexEncode(p, p + data.size(), true), "01 ab");

    std::mt19937 rng(yelt_test::RandomSeed());
    // Holds each byte value once, in random order, so no value can be missed by the round trip.
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<unsigned char>(i);
    std::shuffle(all.begin(), all.end(), rng);
    const std::string hex = HexEncode(all.begin(), all.end());
    EXPECT_EQ(hex, yelt_test::ToHex(all));
    EXPECT_EQ(DecodeHexString(hex), all);
    // The spaced form goes to the lenient decoder alone, as the strict one refuses spaces.
    EXPECT_EQ(DecodeHexString(HexEncode(all.begin(), all.end(), true)), all);
    EXPECT_EQ(TryDecodeHexString(hex), all);
}

// RFC 4648, section 10 (test vectors).
TEST(StrEncodingsTest, Rfc4648Vectors)
{
    // Lengths 0 to 6 reach each possible amount of padding, as Base64 works in groups of three
    // bytes and Base32 in groups of five.
    const char* inputs[] = {"", "f", "fo", "foo", "foob", "fooba", "foobar"};
    const char* base64[] = {"", "Zg==", "Zm8=", "Zm9v", "Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy"};
    const char* base32[] = {"", "MY======", "MZXQ====", "MZXW6===", "MZXW6YQ=", "MZXW6YTB", "MZXW6YTBOI======"};
    for (int i = 0; i < 7; ++i) {
        // The encoder writes Base32 in lower case while the published vectors are in upper case.
        // The decoder is checked with both.
        std::string lower = base32[i];
        // The cast is needed because tolower is undefined for negative values other than EOF.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(Base64EncodeString(inputs[i]), base64[i]);
        EXPECT_EQ(Base32EncodeString(inputs[i]), lower);
        // Starts as true so that the decoder has to clear it; this is repeated before each
        // decoding call that takes the flag.
        bool invalid = true;
        EXPECT_EQ(Base64DecodeString(base64[i]), inputs[i]);
        const Bytes b64 = Base64DecodeChars(base64[i], &invalid);
        EXPECT_EQ(std::string(b64.begin(), b64.end()), inputs[i]);
        EXPECT_FALSE(invalid) << base64[i];
        invalid = true;
        const Bytes b32 = Base32DecodeChars(base32[i], &invalid);
        EXPECT_EQ(std::string(b32.begin(), b32.end()), inputs[i]);
        EXPECT_FALSE(invalid) << base32[i];
        invalid = true;
        const Bytes b32l = Base32DecodeChars(lower.c_str(), &invalid);
        EXPECT_EQ(std::string(b32l.begin(), b32l.end()), inputs[i]);
        EXPECT_FALSE(invalid) << lower;
    }
}

TEST(StrEncodingsTest, Base64DecodeValidity)
{
    struct Row {
        const char* text;
        Bytes bytes;
        bool invalid;
    };
    // QQ is 010000 010000: eight bits make 0x41 and the four left over are zero. QR leaves 0001,
    // so it is flagged although the byte is the same. Missing padding and data after the padding
    // are flagged too, while a space ends the input and whatever follows is ignored. Bytes decoded
    // before a problem are still returned.
    const std::vector<Row> rows = {
        {"QQ==", B({0x41}), false},
        {"QQ", B({0x41}), true},
        {"QR==", B({0x41}), true},
        {"QQ==QQ", B({0x41}), true},
        {"QQ== trailing", B({0x41}), false},
        {"QUI=", B({0x41, 0x42}), false},
        {"QUJ=", B({0x41, 0x42}), true},
        {"QUI", B({0x41, 0x42}), true},
        {"Q", Bytes{}, true},
        {"Q===", Bytes{}, true},
        {"QUJD", B({0x41, 0x42, 0x43}), false},
        {"QUJD=", B({0x41, 0x42, 0x43}), false},
        {"QUJD QUJD", B({0x41, 0x42, 0x43}), false},
        {"QQ=", B({0x41}), true},
        {"", Bytes{}, false},
    };
    for (const Row& r : rows) {
        // The flag starts as the opposite of the expected value, so it must be written for good
        // and bad input alike.
        bool invalid = !r.invalid;
        EXPECT_EQ(Base64DecodeChars(r.text, &invalid), r.bytes) << r.text;
        EXPECT_EQ(invalid, r.invalid) << r.text;
    }
    // The flag argument may be left out.
    EXPECT_EQ(Base64DecodeChars("QQ=="), B({0x41}));
}

TEST(StrEncodingsTest, Base32DecodeValidity)
{
    struct Row {
        const char* text;
        // Here only the number of decoded bytes is compared, not their content.
        size_t bytes;
        bool invalid;
    };
    // MY is 01100 11000: one byte, 0x66, and two zero bits, while MZ leaves 01 and is flagged. A
    // last group of three or six characters is flagged as well, because no whole number of bytes
    // encodes to that many: three give 15 bits, which is one byte with seven bits left over.
    const std::vector<Row> rows = {
        {"MY======", 1, false},   {"my======", 1, false},  {"MZ======", 1, true},  {"MY=====", 1, true},
        {"MY", 1, true},          {"M", 0, true},          {"MZXQ====", 2, false}, {"MZXR====", 2, true},
        {"MZXW6===", 3, false},   {"MZXW7===", 3, true},   {"MZXW6YQ=", 4, false}, {"MZXW6YR=", 4, true},
        {"MZX=====", 1, true},    {"MZXW6Y==", 3, true},   {"MY======MY", 1, true}, {"MY====== x", 1, false},
    };
    for (const Row& r : rows) {
        bool invalid = !r.invalid;
        EXPECT_EQ(Base32DecodeChars(r.text, &invalid).size(), r.bytes) << r.text;
        EXPECT_EQ(invalid, r.invalid) << r.text;
    }
    EXPECT_EQ(Base32DecodeChars("my======"), B({0x66}));
}

TEST(StrEncodingsTest, Base64AndBase32RoundTripEveryLength)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    // Includes the empty input and passes several times through each remainder modulo 3 and modulo
    // 5.
    for (size_t len = 0; len <= 40; ++len) {
        Bytes data(len);
        for (auto& b : data) b = static_cast<unsigned char>(rng());
        const std::string s64 = Base64EncodeBytes(data.data(), data.size());
        const std::string s32 = Base32EncodeBytes(data.data(), data.size());
        // Output is padded to whole groups, so the length rounds up: 4 bytes give (4 + 2) / 3 * 4
        // = 8 Base64 characters, and 6 bytes give (6 + 4) / 5 * 8 = 16 Base32 characters.
        EXPECT_EQ(s64.size(), (len + 2) / 3 * 4);
        EXPECT_EQ(s32.size(), (len + 4) / 5 * 8);
        bool invalid = true;
        EXPECT_EQ(Base64DecodeChars(s64.c_str(), &invalid), data);
        EXPECT_FALSE(invalid);
        invalid = true;
        EXPECT_EQ(Base32DecodeChars(s32.c_str(), &invalid), data);
        EXPECT_FALSE(invalid);
    }
}

TEST(StrEncodingsTest, FiveBitGroupsMatchABitwiseModel)
{
    Bytes out;
    const Bytes ff = B({0xff});
    // Eight one-bits split into 11111 and 111, and the second group is filled with zeros on the
    // right to 11100, hence 31 and 28.
    EXPECT_TRUE(BytesToFiveBitGroups(out, ff.begin(), ff.end()));
    EXPECT_EQ(out, B({31, 28}));
    // Needed because the function appends to its output instead of replacing it.
    out.clear();
    EXPECT_TRUE(BytesToFiveBitGroups(out, ff.begin(), ff.begin()));
    EXPECT_TRUE(out.empty());

    std::mt19937 rng(yelt_test::RandomSeed());
    for (size_t len = 1; len <= 33; ++len) {
        Bytes data(len);
        for (auto& b : data) b = static_cast<unsigned char>(rng());
        // Model: list every bit, pad with zeros to a multiple of 5.
        std::vector<int> bits;
        for (unsigned char b : data) {
            // The highest bit goes first, matching the order in which the groups are cut.
            for (int i = 7; i >= 0; --i) bits.push_back((b >> i) & 1);
        }
        while (bits.size() % 5) bits.push_back(0);
        Bytes want;
        for (size_t i = 0; i < bits.size(); i += 5) {
            // The first bit of a group becomes its highest, worth 16. The padding above guarantees
            // that i + 4 stays inside the list.
            want.push_back(static_cast<unsigned char>(bits[i] << 4 | bits[i + 1] << 3 | bits[i + 2] << 2 | bits[i + 3] << 1 | bits[i + 4]));
        }
        Bytes got = B({7}); // appends, keeping what is there
        EXPECT_TRUE(BytesToFiveBitGroups(got, data.begin(), data.end()));
        // Puts the existing element in front of the model's result as well, so both sides describe
        // the output after appending.
        want.insert(want.begin(), 7);
        EXPECT_EQ(got, want) << len;
    }
}

TEST(StrEncodingsTest, NumberPrechecks)
{
    // Refuses empty text, whitespace at either end and embedded zero bytes. A space in the middle
    // passes and is left for the parser to reject.
    EXPECT_FALSE(PassesNumberPrechecks(""));
    EXPECT_FALSE(PassesNumberPrechecks(" 1"));
    EXPECT_FALSE(PassesNumberPrechecks("1\n"));
    EXPECT_FALSE(PassesNumberPrechecks(std::string("1\0" "2", 3)));
    EXPECT_TRUE(PassesNumberPrechecks("1 2"));
}

TEST(StrEncodingsTest, StrictInt32AndUInt32)
{
    // stored: the value left in the output, which is written even on failure
    // once the prechecks pass (the nearest limit when out of range).
    struct Row {
        const char* text;
        bool ok;
        std::optional<int32_t> stored;
    };
    // The minimum is written as -2147483647 - 1 because 2147483648 does not fit in an int. Parsing
    // is decimal and stops at the first foreign character: "1e3" stores 1 and "0x10" stores 0, and
    // both fail since text remains.
    const std::vector<Row> rows = {
        {"2147483647", true, 2147483647},  {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 2147483647}, {"-2147483649", false, -2147483647 - 1},
        {"+7", true, 7},                    {"-0", true, 0},
        {"007", true, 7},                   {" 7", false, std::nullopt},
        {"7 ", false, std::nullopt},        {"0x10", false, 0},
        {"1e3", false, 1},                  {"", false, std::nullopt},
        {"+", false, 0},                    {"-", false, 0},
        {"99999999999999999999999", false, 2147483647},
    };
    for (const Row& r : rows) {
        // Still 12345 afterwards means the prechecks refused the text before anything was written.
        int32_t v = 12345;
        EXPECT_EQ(TryParseInt32(r.text, &v), r.ok) << r.text;
        EXPECT_EQ(v, r.stored.value_or(12345)) << r.text;
    }
    // A null output asks only whether the text is valid.
    EXPECT_TRUE(TryParseInt32("5", nullptr));
    EXPECT_FALSE(TryParseInt32(std::string("5\0" "0", 3), nullptr));

    uint32_t u = 0;
    EXPECT_TRUE(TryParseUInt32("4294967295", &u));
    EXPECT_EQ(u, 4294967295u);
    EXPECT_FALSE(TryParseUInt32("4294967296", &u));
    EXPECT_EQ(u, 4294967295u);
    // A leading minus is refused even for zero. The C library's unsigned parsers accept one and
    // wrap the result around, so "-1" would otherwise pass as a huge number.
    EXPECT_FALSE(TryParseUInt32("-1", &u));
    EXPECT_FALSE(TryParseUInt32("-0", nullptr));
    EXPECT_TRUE(TryParseUInt32("+7", &u));
    EXPECT_EQ(u, 7u);
}

TEST(StrEncodingsTest, StrictInt64AndUInt64)
{
    int64_t v = 0;
    EXPECT_TRUE(TryParseInt64("9223372036854775807", &v));
    EXPECT_EQ(v, std::numeric_limits<int64_t>::max());
    EXPECT_TRUE(TryParseInt64("-9223372036854775808", &v));
    EXPECT_EQ(v, std::numeric_limits<int64_t>::min());
    // One past the limit fails but leaves the nearest limit in the output, as in the 32-bit case.
    EXPECT_FALSE(TryParseInt64("9223372036854775808", &v));
    EXPECT_EQ(v, std::numeric_limits<int64_t>::max());
    EXPECT_FALSE(TryParseInt64("-9223372036854775809", &v));
    EXPECT_EQ(v, std::numeric_limits<int64_t>::min());
    EXPECT_FALSE(TryParseInt64("12a", &v));
    uint64_t u = 0;
    EXPECT_TRUE(TryParseUInt64("18446744073709551615", &u));
    EXPECT_EQ(u, std::numeric_limits<uint64_t>::max());
    EXPECT_FALSE(TryParseUInt64("18446744073709551616", &u));
    EXPECT_EQ(u, std::numeric_limits<uint64_t>::max());
    EXPECT_FALSE(TryParseUInt64("-1", &u));
    EXPECT_TRUE(TryParseUInt64("0", &u));
    EXPECT_EQ(u, 0u);
}

TEST(StrEncodingsTest, StrictDouble)
{
    double d = 0;
    EXPECT_TRUE(TryParseDouble("1e3", &d));
    EXPECT_EQ(d, 1000.0);
    EXPECT_TRUE(TryParseDouble("-0.5", &d));
    EXPECT_EQ(d, -0.5);
    EXPECT_TRUE(TryParseDouble("7", nullptr));
    // The C library would accept the hexadecimal form and the leading space, so those need a
    // refusal of their own. A comma is not a decimal separator, and an exponent without digits
    // leaves text unread.
    for (const char* bad : {"0x1p3", "1.5 ", " 1.5", "", "1,5", "abc", "1e", "0x"}) {
        EXPECT_FALSE(TryParseDouble(bad, &d)) << bad;
    }
    EXPECT_FALSE(TryParseDouble(std::string("1\0" "5", 3), &d));
}

TEST(StrEncodingsTest, LenientIntegers)
{
    // Skips leading whitespace, reads as many digits as it can and ignores the rest. Text without
    // a number gives 0, so a caller cannot tell it from a real zero, and values out of range stop
    // at the nearest limit.
    EXPECT_EQ(StrToInt64("  -42abc"), -42);
    EXPECT_EQ(StrToInt64("+17"), 17);
    EXPECT_EQ(StrToInt64("abc"), 0);
    EXPECT_EQ(StrToInt64(""), 0);
    EXPECT_EQ(StrToInt64("99999999999999999999"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(StrToInt64("-99999999999999999999"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(StrToInt64("-9223372036854775808"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(CStrToInt64("\t12 34"), 12);
    EXPECT_EQ(StrToInt("1"), 1);
    EXPECT_EQ(StrToInt("-3x"), -3);
    // Limited to the range of int instead of being cut down to its low 32 bits, which would turn
    // 5000000000 into 705032704.
    EXPECT_EQ(StrToInt("5000000000"), std::numeric_limits<int>::max());
    EXPECT_EQ(StrToInt("-5000000000"), std::numeric_limits<int>::min());
    EXPECT_EQ(IntToText(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(Int64ToText(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
}

TEST(StrEncodingsTest, FixedPointTable)
{
    // The stored value is the number times ten to the power of decimals, and it has to come out
    // whole.
    struct Row {
        const char* text;
        int decimals;
        bool ok;
        int64_t value;
    };
    // With 8 decimals, "1.5E+2" is 150 * 10^8 = 15000000000. Trailing zeros do not count as extra
    // precision, but the 1 in "0.0000000010" stands in the ninth place and is refused. The
    // magnitude may reach 10^18 - 1, so "1e18" fails at 0 decimals. The syntax is that of a JSON
    // number: no plus sign or leading zeros, and digits on both sides of the point.
    const std::vector<Row> rows = {
        {"0", 8, true, 0},
        {"1", 8, true, 100000000},
        {"1.00000000", 8, true, 100000000},
        {"0.00000001", 8, true, 1},
        {"1e-8", 8, true, 1},
        {"0.000000001", 8, false, 0},
        {"0.0000000010", 8, false, 0},
        {"0.00000001000000000000", 8, true, 1},
        {"-12.5", 8, true, -1250000000},
        {"1.5E+2", 8, true, 15000000000},
        {"1.5e2", 0, true, 150},
        {"100e-2", 0, true, 1},
        {"-0", 8, true, 0},
        {"-0.0", 8, true, 0},
        {"20999999.9999999", 8, true, 2099999999999990},
        {"1e18", 0, false, 0},
        {"1e17", 0, true, 100000000000000000},
        {"999999999999999999", 0, true, 999999999999999999},
        {"-999999999999999999", 0, true, -999999999999999999},
        {"9999999999999999999", 0, false, 0},
        {"1000000000000000000", 0, false, 0},
        {"10000000000", 8, false, 0},
        {"9999999999.99999999", 8, true, 999999999999999999},
        {"", 8, false, 0},
        {"-", 8, false, 0},
        {".5", 8, false, 0},
        {"1.", 8, false, 0},
        {"01", 8, false, 0},
        {"00", 8, false, 0},
        {"1e", 8, false, 0},
        {"1e+", 8, false, 0},
        {"1.5x", 8, false, 0},
        {" 1", 8, false, 0},
        {"+1", 8, false, 0},
        {"1e99999999999999999999", 8, false, 0},
        {"0e99999999999999999999", 8, false, 0},
    };
    for (const Row& r : rows) {
        // A failed parse must leave the output untouched, unlike the plain integer parsers.
        int64_t v = -777;
        EXPECT_EQ(ParseFixedPointText(r.text, r.decimals, &v), r.ok) << r.text;
        EXPECT_EQ(v, r.ok ? r.value : -777) << r.text;
    }
    EXPECT_TRUE(ParseFixedPointText("1", 8, nullptr));
}

TEST(StrEncodingsTest, FormatAmountTable)
{
    struct Row {
        CAmount amount;
        const char* text;
    };
    // Eight decimals are produced and trailing zeros are then removed, but two always stay:
    // 12.34500000 becomes 12.345 and 1.00000000 becomes 1.00. The lowest amount matters because
    // its magnitude does not fit in the signed type, so simple negation would overflow.
    const std::vector<Row> rows = {
        {0, "0.00"},
        {100000000, "1.00"},
        {50000000, "0.50"},
        {123456789, "1.23456789"},
        {1234500000, "12.345"},
        {-1, "-0.00000001"},
        {1, "0.00000001"},
        {10, "0.0000001"},
        {1000000, "0.01"},
        {-100000000, "-1.00"},
        {MAX_AMOUNT, "1344000000.00"},
        {std::numeric_limits<CAmount>::max(), "92233720368.54775807"},
        {std::numeric_limits<CAmount>::min(), "-92233720368.54775808"},
    };
    for (const Row& r : rows) EXPECT_EQ(FormatAmount(r.amount), r.text) << r.amount;
}

TEST(StrEncodingsTest, ParseAmountTable)
{
    struct Row {
        const char* text;
        bool ok;
        CAmount amount;
    };
    // Blank text and a lone point count as zero, and digits may be missing on one side of the
    // point. Signs, exponents, inner spaces, a ninth decimal and an eleventh whole digit are
    // refused.
    const std::vector<Row> rows = {
        {"", true, 0},
        {"   ", true, 0},
        {".", true, 0},
        {"0", true, 0},
        {"1", true, 100000000},
        {" 2.5 ", true, 250000000},
        {"0.00000001", true, 1},
        {"1.", true, 100000000},
        {".5", true, 50000000},
        {"9999999999.99999999", true, 999999999999999999},
        {"10000000000", false, 0},
        {"1.123456789", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {"1 2", false, 0},
        {"1.2.3", false, 0},
        {"1e3", false, 0},
        {"12a", false, 0},
        {"\t\n7\r", true, 700000000},
    };
    for (const Row& r : rows) {
        // Signs are refused, so no successful parse can produce this starting value.
        CAmount a = -5;
        EXPECT_EQ(ParseAmount(r.text, a), r.ok) << r.text;
        EXPECT_EQ(a, r.ok ? r.amount : -5) << r.text;
    }
}

TEST(StrEncodingsTest, FormatAmountParsesBack)
{
    std::mt19937_64 rng(yelt_test::RandomSeed());
    std::vector<CAmount> amounts = {0, 1, 99999999, 100000000, 100000001, MAX_AMOUNT, 999999999999999999};
    // The modulo keeps random amounts at or below 999999999999999999, the largest that the parser
    // is shown to accept.
    for (int i = 0; i < 200; ++i) amounts.push_back(static_cast<CAmount>(rng() % 1000000000000000000ull));
    for (CAmount a : amounts) {
        CAmount back = -1;
        EXPECT_TRUE(ParseAmount(FormatAmount(a), back)) << a;
        EXPECT_EQ(back, a);
        // Zero is left out because negating it gives the same text without a minus, which parses.
        if (a > 0) {
            EXPECT_FALSE(ParseAmount(FormatAmount(-a), back)) << a;
        }
    }
}

TEST(StrEncodingsTest, SplitHostAndPort)
{
    struct Row {
        const char* in;
        const char* host;
        int port;
    };
    // A port is split off when it lies between 1 and 65535; otherwise the text stays whole as the
    // host, as with "node:0". Several colons without brackets mean an IPv6 address, so the 80 in
    // "fe80::1:80" is part of it. Brackets are removed when they enclose the whole host, but
    // "[::1]:x" keeps them since its ending is not a port.
    const std::vector<Row> rows = {
        {"[::1]:8333", "::1", 8333},
        {"::1", "::1", -1},
        {"node:0", "node:0", -1},
        {"[::1]", "::1", -1},
        {"host:65536", "host:65536", -1},
        {"host:65535", "host", 65535},
        {"host:1", "host", 1},
        {"host:", "host:", -1},
        {"host:+80", "host", 80},
        {"1.2.3.4:80", "1.2.3.4", 80},
        {":80", "", 80},
        {"[::1]:x", "[::1]:x", -1},
        {"fe80::1:80", "fe80::1:80", -1},
        {"", "", -1},
        {"[]", "", -1},
        {"[", "[", -1},
    };
    for (const Row& r : rows) {
        // The port must stay -1 when none is found, so a caller can preset a default. The host is
        // overwritten in each row, even with empty text.
        int port = -1;
        std::string host = "unchanged";
        SplitHostAndPort(r.in, port, host);
        EXPECT_EQ(host, r.host) << r.in;
        EXPECT_EQ(port, r.port) << r.in;
    }
}

TEST(StrEncodingsTest, WrapParagraph)
{
    // Longer than the width of 72, yet returned unbroken: words are not split.
    const std::string word(100, 'w');
    EXPECT_EQ(WrapParagraph(word, 72, 7), word);
    EXPECT_EQ(WrapParagraph("short line", 72, 7), "short line");
    // "aaa bbb" fills the width of 7 exactly and stays together. The indent of 2 goes in front of
    // the continuation line.
    EXPECT_EQ(WrapParagraph("aaa bbb ccc", 7, 2), "aaa bbb\n  ccc");
    EXPECT_EQ(WrapParagraph("aaa bbb ccc ddd", 8, 0), "aaa bbb\nccc ddd");
    // A line break already in the text is kept and its next line gets no indent. Only breaks added
    // by the wrapping are followed by one.
    EXPECT_EQ(WrapParagraph("one\ntwo three", 5, 1), "one\ntwo\n three");
    EXPECT_EQ(WrapParagraph("ab " + word + " cd", 10, 0), "ab\n" + word + "\ncd");
    EXPECT_EQ(WrapParagraph("", 72, 7), "");

    // Every output line fits unless it is a single word, and only breaks
    // and indents are added.
    std::mt19937 rng(yelt_test::RandomSeed());
    std::string text;
    for (int i = 0; i < 300; ++i) {
        text.append(1 + rng() % 12, static_cast<char>('a' + rng() % 26));
        text.push_back(rng() % 15 == 0 ? '\n' : ' ');
    }
    // Drops the final separator so that the text ends with a word.
    text.pop_back();
    const std::string wrapped = WrapParagraph(text, 72, 7);
    std::string words_in, words_out;
    for (char c : text) words_in.push_back(c == '\n' ? ' ' : c);
    size_t start = 0;
    // The last line has no break after it, so end becomes the size and start moves one past it,
    // which ends the loop.
    while (start <= wrapped.size()) {
        size_t end = wrapped.find('\n', start);
        if (end == std::string::npos) end = wrapped.size();
        const std::string line = wrapped.substr(start, end - start);
        // Looks for a space after the first visible character. This skips the indent, so a match
        // means the line holds more than one word and has to fit.
        if (line.find(' ', line.find_first_not_of(' ')) != std::string::npos) {
            EXPECT_LE(line.size(), 72u) << line;
        }
        start = end + 1;
    }
    std::string squeezed;
    for (char c : wrapped) {
        const char d = c == '\n' ? ' ' : c;
        // Turns a break plus its indent back into one space, after which input and output can be
        // compared as plain word sequences.
        if (d == ' ' && !squeezed.empty() && squeezed.back() == ' ') continue;
        squeezed.push_back(d);
    }
    std::string squeezed_in;
    for (char c : words_in) {
        if (c == ' ' && !squeezed_in.empty() && squeezed_in.back() == ' ') continue;
        squeezed_in.push_back(c);
    }
    EXPECT_EQ(squeezed, squeezed_in);
}

TEST(StrEncodingsTest, CompactBitsToDifficulty)
{
    // The top byte is an exponent in bytes and the rest a mantissa, and 0x2100ffff stands for
    // difficulty 1. Lowering the exponent by one makes the target 256 times smaller and the
    // difficulty 256 times larger; four steps give 256^4 = 4294967296.
    EXPECT_EQ(CompactBitsToDifficulty(0x2100ffff), 1.0);
    EXPECT_EQ(CompactBitsToDifficulty(0x2000ffff), 256.0);
    EXPECT_EQ(CompactBitsToDifficulty(0x2200ffff), 0.00390625);
    EXPECT_EQ(CompactBitsToDifficulty(0x1d00ffff), 4294967296.0);
    EXPECT_TRUE(std::isinf(CompactBitsToDifficulty(0x21000000)));
    // Rounds to the nearest whole number: 0xffff / 0x17fff is about 0.667 and becomes 1, while
    // 0xffff / 0x1ffff lies just under 0.5 and becomes 0. The row for 0x1e0fffff is a hair below
    // 1048561, which cutting off the fraction would turn into 1048560.
    EXPECT_EQ(CompactBitsToWholeDifficulty(0x21017fff), 1u);
    EXPECT_EQ(CompactBitsToWholeDifficulty(0x2101ffff), 0u);
    EXPECT_EQ(CompactBitsToWholeDifficulty(0x1e0fffff), 1048561u);
    EXPECT_EQ(CompactBitsToWholeDifficulty(0x2100ffff), 1u);
    // Zero mantissa: infinite difficulty is reported as 0, not converted.
    EXPECT_EQ(CompactBitsToWholeDifficulty(0x21000000), 0u);
    EXPECT_EQ(CompactBitsToWholeDifficulty(0x1d000000), 0u);
}
