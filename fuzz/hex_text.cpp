// Hex, base64 and base32 texts from users, RPC clients and the miner
// interface, and the hash texts read from them.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <cn_utils/common/wipeable_string.h>
#include <cn_utils/cryptonote_basic/cryptonote_basic_impl.h>
#include <cn_utils/cryptonote_basic/hex_readers.h>
#include <primitives/core_io.h>
#include <util/strencodings.h>
#include <util/uint256.h>

#include <cstring>
#include <exception>
#include <string>

using namespace yelt_fuzz;

namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// What a group read as strtoul reads base 16 may hold: a last hex digit,
// and before it a digit, white space or a sign (a minus only before 0).
void CheckGroups(const std::string& text, const std::string& bytes)
{
    FUZZ_CHECK(bytes.size() == (text.size() + 1) / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const std::string group = text.substr(2 * i, 2);
        const int last = HexDigitValue(group.back());
        FUZZ_CHECK(last >= 0);
        int value = last;
        if (group.size() == 2) {
            const int first = HexDigitValue(group[0]);
            if (first >= 0) {
                value += 16 * first;
            } else {
                FUZZ_CHECK(IsSpace(group[0]) || group[0] == '+' || (group[0] == '-' && last == 0));
            }
        }
        FUZZ_CHECK(static_cast<unsigned char>(bytes[i]) == value);
    }
}

void Hex(const std::string& text)
{
    const std::optional<std::vector<unsigned char>> strict = TryDecodeHexString(text);
    FUZZ_CHECK(strict.has_value() == (text.empty() || IsHexString(text)));
    if (strict) {
        FUZZ_CHECK(HexEncode(strict->begin(), strict->end()) == Lower(text));
        FUZZ_CHECK(DecodeHexString(text) == *strict);
    }
    const std::vector<unsigned char> lenient = DecodeHexString(text);
    FUZZ_CHECK(lenient.size() <= text.size() / 2);
    (void)IsHexNumberText(text);

    std::string binary;
    const bool whole = ParseHexToBinaryString(text, binary);
    if (strict) {
        FUZZ_CHECK(whole);
        FUZZ_CHECK(std::vector<unsigned char>(binary.begin(), binary.end()) == *strict);
    }
    if (whole) CheckGroups(text, binary);
    if (ParseHexToBinaryString(text, binary, true)) CheckGroups(text, binary);

    const std::optional<cnsupport::wipeable_string> wiped = cnsupport::wipeable_string(text).parse_hex();
    FUZZ_CHECK(wiped.has_value() == strict.has_value());
    if (wiped) {
        FUZZ_CHECK(wiped->size() == strict->size());
        FUZZ_CHECK(wiped->empty() || std::memcmp(wiped->data(), strict->data(), wiped->size()) == 0);
    }
}

void Hashes(const std::string& text)
{
    try {
        const uint256 h = ParseHashText(text, "hash");
        FUZZ_CHECK(h.HexText() == Lower(text));
        FUZZ_CHECK(uint256S(text) == h);
    } catch (const std::runtime_error&) {
        FUZZ_CHECK(!(text.size() == 64 && IsHexString(text)));
    }
    crypto::hash cn{};
    if (ParseHexHash32(text, cn)) {
        static const char* const space = " \t\n\v\f\r";
        const size_t first = text.find_first_not_of(space);
        FUZZ_CHECK(first != std::string::npos);
        const std::string digits = text.substr(first, text.find_last_not_of(space) - first + 1);
        FUZZ_CHECK(digits.size() == 64);
        std::string bytes;
        FUZZ_CHECK(ParseHexToBinaryString(digits, bytes));
        FUZZ_CHECK(bytes.size() == 32 && std::memcmp(bytes.data(), cn.data, 32) == 0);
        if (IsHexString(digits)) FUZZ_CHECK(HexEncode(cn.data, cn.data + 32) == Lower(digits));
    }
    (void)uint256S(text);
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Decoding stops at the first character outside the alphabet, and whatever
// follows a complete group or its '=' fill is accepted; so a text read
// without the invalid flag starts with the encoding of what it gave.
void Base64And32(const std::string& text)
{
    bool invalid = false;
    const std::vector<unsigned char> b64 = Base64DecodeChars(text.c_str(), &invalid);
    if (!invalid) FUZZ_CHECK(StartsWith(text, Base64EncodeBytes(b64.data(), b64.size())));
    FUZZ_CHECK(b64.size() <= text.size() * 3 / 4);
    (void)Base64DecodeString(text);
    invalid = false;
    const std::vector<unsigned char> b32 = Base32DecodeChars(text.c_str(), &invalid);
    if (!invalid) FUZZ_CHECK(StartsWith(Lower(text), Base32EncodeBytes(b32.data(), b32.size())));
    FUZZ_CHECK(b32.size() <= text.size() * 5 / 8);
    (void)Base32DecodeString(text);
}

} // namespace

int FuzzHexText(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    const std::string text(reinterpret_cast<const char*>(data), size);
    Hex(text);
    Hashes(text);
    Base64And32(text);
    return 0;
}
