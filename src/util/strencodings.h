// Conversions between bytes, numbers and text: safe-character filtering,
// hex, base64 and base32, strict and lenient number parsing, fixed-point and
// coin-amount text, host:port splitting, word wrapping and difficulty.
//
// All functions are stateless and may be called from any thread. Text is a
// byte string; white space is the six classic-locale characters
// " \t\n\v\f\r"; a digit is '0'..'9'. Hex output is lower case.
#ifndef YELT_UTIL_STRENCODINGS_H
#define YELT_UTIL_STRENCODINGS_H

#include <util/amount.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Which extra characters FilterToSafeChars keeps beside the alphanumerics.
enum class SafeCharRule : int {
    Default = 0,          // " .,;-_/:?@()"
    UserAgentComment = 1, // " .,;-_?@"
    FileName = 2,         // ".-_"
};

// The allowed characters of each rule, indexed by SafeCharRule.
extern const std::string g_safeCharRules[3];

// The characters of text that the rule allows, in order; nothing is escaped.
// Callers compare the result with the input to detect bad input.
std::string FilterToSafeChars(const std::string& text, SafeCharRule rule = SafeCharRule::Default);

// 0..15 for a hex digit of either case, -1 for any other byte.
int8_t HexDigitValue(char c);

// True when text is non-empty, of even length and only hex digits.
bool IsHexString(const std::string& text);

// True when, after dropping a leading "0x" (only from texts longer than two
// characters), something remains and all of it is hex digits.
bool IsHexNumberText(const std::string& text);

// Lenient hex decoding: white space is skipped between byte pairs; decoding
// stops silently at the first pair that is not two hex digits (a trailing odd
// digit is dropped). Never fails; returns what was decoded.
std::vector<unsigned char> DecodeHexChars(const char* text);
std::vector<unsigned char> DecodeHexString(const std::string& text);

// Strict hex decoding: only hex digits, even length, no white space. Returns
// nothing on any other text; the empty text gives an empty vector. Callers
// needing a fixed size (e.g. 64 digits for a 256-bit hash) check it first.
std::optional<std::vector<unsigned char>> TryDecodeHexString(const std::string& text);

// Lower-case hex of the bytes in [begin, end), two digits per byte; with
// spaces, one space before every byte but the first. Works for any iterator
// over byte values, reverse iterators included.
template <typename It>
std::string HexEncode(It begin, It end, bool spaces = false)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(static_cast<size_t>(end - begin) * 3);
    for (It it = begin; it != end; ++it) {
        const unsigned char byte = static_cast<unsigned char>(*it);
        if (spaces && it != begin) out.push_back(' ');
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 15]);
    }
    return out;
}

// RFC 4648 base64 with '=' fill.
std::string Base64EncodeBytes(const unsigned char* data, size_t len);
std::string Base64EncodeString(const std::string& text);
// Decodes until the first character outside the alphabet and returns those
// bytes. When invalid is given it is set when the text was not well-formed
// (bad length, nonzero leftover bits, missing or misplaced '=').
std::vector<unsigned char> Base64DecodeChars(const char* text, bool* invalid = nullptr);
std::string Base64DecodeString(const std::string& text);

// RFC 4648 base32, written in lower case with '=' fill; decoding accepts
// both cases. Decoding reports as Base64DecodeChars does.
std::string Base32EncodeBytes(const unsigned char* data, size_t len);
std::string Base32EncodeString(const std::string& text);
std::vector<unsigned char> Base32DecodeChars(const char* text, bool* invalid = nullptr);
std::string Base32DecodeString(const std::string& text);

// Appends the 5-bit groups of the bytes in [begin, end) to out, the last
// group filled with zero bits on the right. Always returns true.
template <typename It>
bool BytesToFiveBitGroups(std::vector<unsigned char>& out, It begin, It end)
{
    uint32_t acc = 0;
    int bits = 0;
    for (It it = begin; it != end; ++it) {
        acc = ((acc << 8) | static_cast<unsigned char>(*it)) & 0xfff;
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            out.push_back(static_cast<unsigned char>((acc >> bits) & 31));
        }
    }
    if (bits > 0) out.push_back(static_cast<unsigned char>((acc << (5 - bits)) & 31));
    return true;
}

// False for the empty text, a text starting or ending with white space, or
// one holding a NUL byte.
bool PassesNumberPrechecks(const std::string& text);

// Strict decimal integers: optional sign ('+' only for the unsigned forms),
// digits, nothing else, within the type's range. When out is given it
// receives the converted value even on failure (the nearest limit when out
// of range), so only the return value says whether the text was valid.
[[nodiscard]] bool TryParseInt32(const std::string& text, int32_t* out);
[[nodiscard]] bool TryParseInt64(const std::string& text, int64_t* out);
[[nodiscard]] bool TryParseUInt32(const std::string& text, uint32_t* out);
[[nodiscard]] bool TryParseUInt64(const std::string& text, uint64_t* out);

// Strict double in the classic locale; hex floats ("0x...") are refused.
// out, when given, receives the value read even on failure.
[[nodiscard]] bool TryParseDouble(const std::string& text, double* out);

// Lenient integers: leading white space, optional sign, digits up to the
// first other character; 0 with no digits; saturates at the type's limits.
int64_t CStrToInt64(const char* text);
int64_t StrToInt64(const std::string& text);
int StrToInt(const std::string& text);

// Exact decimal fixed point: reads text (e.g. "-12.5", "1e-8") as an
// integer count of 10^-decimals. Fails when the text is malformed, has
// more precision than decimals allow, or its magnitude exceeds 10^18 - 1.
// out is written only on success.
[[nodiscard]] bool ParseFixedPointText(const std::string& text, int decimals, int64_t* out);

// Decimal text of an integer.
std::string Int64ToText(int64_t value);
std::string IntToText(int value);

// Coin text of an amount: at least two decimals, trailing zeros trimmed
// ("0.00", "12.345", "-0.00000001").
std::string FormatAmount(CAmount amount);

// Reads a non-negative coin text with at most 10 whole digits and 8
// decimals, surrounded by optional white space; the empty text is 0. Makes
// no money-range test. amount is written only on success.
[[nodiscard]] bool ParseAmountChars(const char* text, CAmount& amount);
[[nodiscard]] bool ParseAmount(const std::string& text, CAmount& amount);

// Splits "host:port", "[v6]:port", "[v6]" or a bare host. port is set only
// when a valid port 1..65535 follows the separator; host always receives the
// host text (brackets removed).
void SplitHostAndPort(std::string in, int& port, std::string& host);

// Wraps text at width columns; continuation lines get indent spaces. Words
// longer than the room are never split.
std::string WrapParagraph(const std::string& text, size_t width, size_t indent);

// Difficulty of compact target bits, relative to exponent 0x21 with
// mantissa 0xffff (difficulty 1); a zero mantissa gives infinity.
double CompactBitsToDifficulty(uint32_t bits);
// The same rounded to the nearest whole number, halves away from zero.
uint64_t CompactBitsToWholeDifficulty(uint32_t bits);

#endif
