/*
 * Turns untrusted or human-written text into bytes, integers, amounts and host/port pairs, and
 * formats such values back into text. The encoders and decoders for hex, base64 and base32 share
 * one lookup table object, and the two bit-packed decoders run through the same loop. Integer
 * parsing comes in two kinds: the strict functions read sign and digits into a magnitude, clamp it
 * to the target range and report failure, while the lenient ones skip white space, ignore what
 * follows the digits and saturate silently. Decimal amounts are handled in whole units, without
 * floating point; only double parsing and the difficulty conversions use it.
 */
#include <util/strencodings.h>

#include <util/strformat.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <sstream>

namespace {

// Must stay above g_safeCharRules, which is built from it at static initialisation; within one
// translation unit that runs in order of definition.
const std::string kAlphanumerics = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Takes any char value, negative ones included, and ignores the locale, neither of which holds for
// the standard isspace. NUL is not a space, so skipping loops stop at the terminator.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char kBase32Alphabet[] = "abcdefghijklmnopqrstuvwxyz234567";

// Maps a byte to its digit value, or to -1 when it is outside the alphabet. NUL and '=' stay at -1
// in all three tables, which is what ends the decoding loops at the terminator or at the padding.
struct DecodeTables {
    int8_t hex[256];
    int32_t base64[256];
    int32_t base32[256];
    DecodeTables()
    {
        for (int i = 0; i < 256; ++i) {
            hex[i] = -1;
            base64[i] = -1;
            base32[i] = -1;
        }
        for (int i = 0; i < 10; ++i) hex['0' + i] = static_cast<int8_t>(i);
        for (int i = 0; i < 6; ++i) {
            hex['a' + i] = static_cast<int8_t>(10 + i);
            hex['A' + i] = static_cast<int8_t>(10 + i);
        }
        // Inverts the alphabet string, so encoder and decoder cannot drift apart: 'A' becomes 0
        // and '/' becomes 63. Base64 is case-sensitive, whereas the hex and base32 tables accept
        // both cases.
        for (int i = 0; i < 64; ++i) base64[static_cast<unsigned char>(kBase64Alphabet[i])] = i;
        for (int i = 0; i < 26; ++i) {
            base32['a' + i] = i;
            base32['A' + i] = i;
        }
        for (int i = 0; i < 6; ++i) base32['2' + i] = 26 + i;
    }
};

// The function-local static is built on first use, so lookups also work from static initialisers
// elsewhere, and concurrent first calls are synchronised by the language.
const DecodeTables& Tables()
{
    static const DecodeTables tables;
    return tables;
}

// The cast keeps bytes from 0x80 up from becoming negative indices where char is signed.
int32_t Base64Value(char c) { return Tables().base64[static_cast<unsigned char>(c)]; }
int32_t Base32Value(char c) { return Tables().base32[static_cast<unsigned char>(c)]; }

// True when text[0..n) are all '=' and the character after them is not in
// the alphabet. Stops at the terminating NUL, so nothing past it is read.
bool HasFillThenEnd(const char* text, int n, int32_t (*value)(char))
{
    for (int i = 0; i < n; ++i) {
        if (text[i] != '=') return false;
    }
    return value(text[n]) < 0;
}

// Shared by the base64 and base32 readers: reads characters of bitsPerChar
// bits until one outside the alphabet. With invalid, the text must end on a
// whole group, or on a partial one whose spare bits are zero followed by
// exactly fill[consumed % groupChars] '=' characters and then the end.
std::vector<unsigned char> DecodeBitGroups(const char* text, bool* invalid, int bitsPerChar,
                                           int32_t (*value)(char), const int* fill, size_t groupChars)
{
    if (invalid) *invalid = false;
    std::vector<unsigned char> out;
    if (text == nullptr) return out;
    // An upper bound, since strlen also counts padding and anything after the data: eight base64
    // characters reserve six bytes.
    out.reserve(strlen(text) * static_cast<size_t>(bitsPerChar) / 8);
    const char* p = text;
    uint32_t acc = 0;
    int bits = 0;
    size_t consumed = 0;
    // For "TWE=" the values are 19, 22 and 4. After two characters acc is 1238 with 12 bits, which
    // emits 77 ('M') and keeps 6 in 4 bits; the third makes acc 388 with 10 bits, which emits 97
    // ('a') and keeps 0 in 2 bits. Three characters consumed then call for one '='.
    for (int32_t v; (v = value(*p)) >= 0; ++p, ++consumed) {
        acc = (acc << bitsPerChar) | static_cast<uint32_t>(v);
        bits += bitsPerChar;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<unsigned char>(acc >> bits));
        }
        // Drops the bits already emitted, so at most seven remain and the next shift cannot
        // overflow. At the end acc therefore holds just the spare bits that are tested for zero
        // below.
        acc &= (1u << bits) - 1;
    }
    if (invalid) {
        // A negative entry marks a character count at which no encoding can end: one base64
        // character, for instance, carries 6 bits and cannot complete a byte.
        const int need = fill[consumed % groupChars];
        bool ok;
        if (need < 0) {
            ok = false;
        } else if (need == 0) {
            ok = true;
        } else {
            ok = acc == 0 && HasFillThenEnd(p, need, value);
        }
        *invalid = !ok;
    }
    // The bytes decoded so far are returned even when *invalid was set, so a caller that asks for
    // the flag has to test it before using them.
    return out;
}

// Sign and digits of a strict integer text. magnitude saturates at the
// uint64 maximum (overflow set). complete is true when the whole text was a
// sign followed by at least one digit.
struct DecimalParts {
    bool negative = false;
    bool overflow = false;
    bool complete = false;
    // Held unsigned and apart from the sign so that 2^63, the magnitude of the int64 minimum, can
    // be represented.
    uint64_t magnitude = 0;
};

DecimalParts ReadDecimal(const char* p, bool allow_minus)
{
    DecimalParts parts;
    if (*p == '+') {
        ++p;
    } else if (*p == '-' && allow_minus) {
        parts.negative = true;
        ++p;
    }
    const char* digits = p;
    for (; IsDigit(*p); ++p) {
        const unsigned d = static_cast<unsigned>(*p - '0');
        // Tests before multiplying, as the product would wrap. With magnitude 1844674407370955161
        // a digit 5 still fits and gives the uint64 maximum, while a digit 6 sets overflow. The
        // loop goes on after an overflow so that complete still describes the whole text.
        if (parts.magnitude > (std::numeric_limits<uint64_t>::max() - d) / 10) {
            parts.overflow = true;
            parts.magnitude = std::numeric_limits<uint64_t>::max();
        } else if (!parts.overflow) {
            parts.magnitude = parts.magnitude * 10 + d;
        }
    }
    parts.complete = p != digits && *p == '\0';
    return parts;
}

// Clamps a sign and magnitude into [lo, hi]; in_range tells whether it fit.
int64_t ClampSigned(const DecimalParts& parts, int64_t lo, int64_t hi, bool& in_range)
{
    if (parts.negative) {
        // Computes -lo without overflow: negating the int64 minimum directly is undefined, so it
        // adds one first and restores it in unsigned arithmetic. For the int32 minimum this gives
        // 2147483648. lo must be negative.
        const uint64_t limit = static_cast<uint64_t>(-(lo + 1)) + 1;
        in_range = !parts.overflow && parts.magnitude <= limit;
        if (!in_range) return lo;
        // A magnitude equal to limit returns lo itself, because 2^63 does not fit in int64_t and
        // could not be negated there.
        return parts.magnitude == limit ? lo : -static_cast<int64_t>(parts.magnitude);
    }
    in_range = !parts.overflow && parts.magnitude <= static_cast<uint64_t>(hi);
    return in_range ? static_cast<int64_t>(parts.magnitude) : hi;
}

// Lenient reading shared by CStrToInt64 and StrToInt: skips leading white
// space, reads an optional sign and the digits that follow, saturating.
int64_t LenientToInt(const char* p, int64_t lo, int64_t hi)
{
    // A null pointer reads as 0, as does text without digits. "12abc" reads as 12.
    if (p == nullptr) return 0;
    while (IsSpace(*p)) ++p;
    DecimalParts parts;
    if (*p == '+') {
        ++p;
    } else if (*p == '-') {
        parts.negative = true;
        ++p;
    }
    for (; IsDigit(*p); ++p) {
        const unsigned d = static_cast<unsigned>(*p - '0');
        if (parts.magnitude > (std::numeric_limits<uint64_t>::max() - d) / 10) {
            parts.overflow = true;
            // Stopping early is enough, since ClampSigned looks at the overflow flag and not at
            // the magnitude reached.
            break;
        }
        parts.magnitude = parts.magnitude * 10 + d;
    }
    bool in_range;
    // in_range is dropped, so callers cannot tell a clamped result from an exact one.
    return ClampSigned(parts, lo, hi, in_range);
}

constexpr int64_t kFixedPointBound = 999999999999999999LL; // 10^18 - 1

// Zeros are only counted until a non-zero digit follows, so trailing zeros use up none of the
// mantissa's 18 digits; ParseFixedPointText adds the remaining count to the exponent.
bool ProcessMantissaDigit(char ch, int64_t& mantissa, int64_t& trailing_zeros)
{
    if (ch == '0') {
        ++trailing_zeros;
        return true;
    }
    // Runs once for each pending zero and once for the new digit. The test before each step keeps
    // the mantissa within kFixedPointBound even after the digit is added.
    for (int64_t i = 0; i <= trailing_zeros; ++i) {
        if (mantissa > kFixedPointBound / 10) return false;
        mantissa *= 10;
    }
    mantissa += ch - '0';
    trailing_zeros = 0;
    return true;
}

} // namespace

// Indexed by the numeric value of SafeCharRule, so the order of the entries must follow that
// enumeration.
const std::string g_safeCharRules[3] = {
    kAlphanumerics + " .,;-_/:?@()",
    kAlphanumerics + " .,;-_?@",
    kAlphanumerics + ".-_",
};

// Characters outside the rule are dropped, not replaced: "a<b" becomes "ab".
std::string FilterToSafeChars(const std::string& text, SafeCharRule rule)
{
    const std::string& allowed = g_safeCharRules[static_cast<int>(rule)];
    std::string out;
    for (char c : text) {
        if (allowed.find(c) != std::string::npos) out.push_back(c);
    }
    return out;
}

int8_t HexDigitValue(char c)
{
    return Tables().hex[static_cast<unsigned char>(c)];
}

// Demands whole bytes and no prefix; "0x12" fails on the 'x', and empty text fails too.
bool IsHexString(const std::string& text)
{
    for (char c : text) {
        if (HexDigitValue(c) < 0) return false;
    }
    return !text.empty() && text.size() % 2 == 0;
}

bool IsHexNumberText(const std::string& text)
{
    size_t start = 0;
    // The size test leaves a bare "0x" with start at 0, so it is rejected at its 'x'. An odd
    // number of digits is accepted here, unlike in IsHexString.
    if (text.size() > 2 && text.compare(0, 2, "0x") == 0) start = 2;
    if (start >= text.size()) return false;
    for (size_t i = start; i < text.size(); ++i) {
        if (HexDigitValue(text[i]) < 0) return false;
    }
    return true;
}

// Lenient: white space may stand between pairs but not inside one, and decoding ends quietly at
// the first other character. "12 34 5" gives the bytes 0x12 and 0x34, the lone 5 being dropped.
std::vector<unsigned char> DecodeHexChars(const char* text)
{
    std::vector<unsigned char> out;
    if (text == nullptr) return out;
    const char* p = text;
    while (true) {
        while (IsSpace(*p)) ++p;
        const int8_t hi = HexDigitValue(*p);
        if (hi < 0) break;
        ++p;
        // Read only after a valid high digit, so p is never moved beyond the terminator.
        const int8_t lo = HexDigitValue(*p);
        if (lo < 0) break;
        ++p;
        out.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return out;
}

std::vector<unsigned char> DecodeHexString(const std::string& text)
{
    return DecodeHexChars(text.c_str());
}

// The strict counterpart of DecodeHexString: white space, an odd length or any foreign character,
// an embedded NUL included, gives nullopt. Empty text is valid and gives an empty vector.
std::optional<std::vector<unsigned char>> TryDecodeHexString(const std::string& text)
{
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<unsigned char> out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int8_t hi = HexDigitValue(text[i]);
        const int8_t lo = HexDigitValue(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return out;
}

std::string Base64EncodeBytes(const unsigned char* data, size_t len)
{
    std::string out;
    out.reserve((len + 2) / 3 * 4);
    size_t i = 0;
    // Written as i + 3 <= len because len - 3 would wrap for inputs shorter than three bytes.
    for (; i + 3 <= len; i += 3) {
        const uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
        out.push_back(kBase64Alphabet[(v >> 18) & 63]);
        out.push_back(kBase64Alphabet[(v >> 12) & 63]);
        out.push_back(kBase64Alphabet[(v >> 6) & 63]);
        out.push_back(kBase64Alphabet[v & 63]);
    }
    const size_t left = len - i;
    if (left > 0) {
        // The missing low bytes count as zero. A single 'M' (77) yields the values 19 and 16,
        // hence "TQ==".
        uint32_t v = uint32_t{data[i]} << 16;
        if (left == 2) v |= uint32_t{data[i + 1]} << 8;
        out.push_back(kBase64Alphabet[(v >> 18) & 63]);
        out.push_back(kBase64Alphabet[(v >> 12) & 63]);
        out.push_back(left == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

std::string Base64EncodeString(const std::string& text)
{
    return Base64EncodeBytes(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::vector<unsigned char> Base64DecodeChars(const char* text, bool* invalid)
{
    // Characters of an unfinished four-character group -> '=' fills it needs.
    static constexpr int kFill[4] = {0, -1, 2, 1};
    return DecodeBitGroups(text, invalid, 6, Base64Value, kFill, 4);
}

// Gives no sign of malformed input: the result is whatever precedes the first character outside
// the alphabet.
std::string Base64DecodeString(const std::string& text)
{
    const std::vector<unsigned char> bytes = Base64DecodeChars(text.c_str());
    return std::string(bytes.begin(), bytes.end());
}

std::string Base32EncodeBytes(const unsigned char* data, size_t len)
{
    // Indexed by the bytes in the last five-byte group: one byte takes two characters and so needs
    // six '=' to fill eight.
    static constexpr int kFill[5] = {0, 6, 4, 3, 1};
    std::string out;
    out.reserve((len + 4) / 5 * 8);
    uint64_t acc = 0;
    int bits = 0;
    for (size_t i = 0; i < len; ++i) {
        acc = (acc << 8) | data[i];
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            out.push_back(kBase32Alphabet[(acc >> bits) & 31]);
        }
        acc &= (1u << bits) - 1;
    }
    // Shifts the leftover bits to the top of a five-bit value, with zeros below. For 'f' (102) the
    // loop emits 12 ('m') and leaves 6 in 3 bits; 6 << 2 is 24 ('y'), giving "my======".
    if (bits > 0) out.push_back(kBase32Alphabet[(acc << (5 - bits)) & 31]);
    out.append(static_cast<size_t>(kFill[len % 5]), '=');
    return out;
}

std::string Base32EncodeString(const std::string& text)
{
    return Base32EncodeBytes(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::vector<unsigned char> Base32DecodeChars(const char* text, bool* invalid)
{
    // 1, 3 and 6 characters never end an eight-character group.
    static constexpr int kFill[8] = {0, -1, 6, -1, 4, 3, -1, 1};
    return DecodeBitGroups(text, invalid, 5, Base32Value, kFill, 8);
}

std::string Base32DecodeString(const std::string& text)
{
    const std::vector<unsigned char> bytes = Base32DecodeChars(text.c_str());
    return std::string(bytes.begin(), bytes.end());
}

bool PassesNumberPrechecks(const std::string& text)
{
    if (text.empty()) return false;
    if (IsSpace(text.front()) || IsSpace(text.back())) return false;
    // Refuses an embedded NUL. The integer readers stop at the first NUL and would otherwise
    // accept the text on the strength of its beginning.
    return text.size() == strlen(text.c_str());
}

// Once the prechecks pass, *out is written even when the result is false: "3000000000" stores
// 2147483647 and "12x" stores 12. A failed precheck leaves *out alone. out may be null when only
// the verdict matters.
bool TryParseInt32(const std::string& text, int32_t* out)
{
    if (!PassesNumberPrechecks(text)) return false;
    const DecimalParts parts = ReadDecimal(text.c_str(), true);
    bool in_range;
    const int64_t v = ClampSigned(parts, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), in_range);
    if (out) *out = static_cast<int32_t>(v);
    return parts.complete && in_range;
}

bool TryParseInt64(const std::string& text, int64_t* out)
{
    if (!PassesNumberPrechecks(text)) return false;
    const DecimalParts parts = ReadDecimal(text.c_str(), true);
    bool in_range;
    const int64_t v = ClampSigned(parts, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), in_range);
    if (out) *out = v;
    return parts.complete && in_range;
}

bool TryParseUInt32(const std::string& text, uint32_t* out)
{
    // A leading minus is refused outright, so even "-0" fails; a leading plus is accepted.
    if (!PassesNumberPrechecks(text) || text[0] == '-') return false;
    const DecimalParts parts = ReadDecimal(text.c_str(), false);
    const bool in_range = !parts.overflow && parts.magnitude <= std::numeric_limits<uint32_t>::max();
    if (out) *out = in_range ? static_cast<uint32_t>(parts.magnitude) : std::numeric_limits<uint32_t>::max();
    return parts.complete && in_range;
}

bool TryParseUInt64(const std::string& text, uint64_t* out)
{
    if (!PassesNumberPrechecks(text) || text[0] == '-') return false;
    const DecimalParts parts = ReadDecimal(text.c_str(), false);
    if (out) *out = parts.magnitude; // already saturated at the maximum
    return parts.complete && !parts.overflow;
}

bool TryParseDouble(const std::string& text, double* out)
{
    if (!PassesNumberPrechecks(text)) return false;
    // Keeps hexadecimal floats out, whatever the library's stream extraction would make of them.
    if (text.size() >= 2 && text[0] == '0' && text[1] == 'x') return false;
    std::istringstream in(text);
    // Without this the global locale would decide the decimal point and digit grouping.
    in.imbue(std::locale::classic());
    double value = 0.0;
    in >> value;
    if (out) *out = value;
    // eof is set only if extraction ran to the end of the text, so "1.5x" fails although 1.5 was
    // read and stored.
    return in.eof() && !in.fail();
}

int64_t CStrToInt64(const char* text)
{
    return LenientToInt(text, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
}

int64_t StrToInt64(const std::string& text)
{
    return CStrToInt64(text.c_str());
}

int StrToInt(const std::string& text)
{
    // Clamping to the int limits happens before the cast, so large values saturate instead of
    // being cut to their low bits.
    return static_cast<int>(LenientToInt(text.c_str(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Yields the value times 10^decimals as an exact integer, or false without touching *out. The
// grammar is narrow: an optional '-', no '+', no superfluous leading zeros, and at least one digit
// after a point or an exponent mark.
bool ParseFixedPointText(const std::string& text, int decimals, int64_t* out)
{
    int64_t mantissa = 0;
    int64_t exponent = 0;
    int64_t trailing_zeros = 0;
    int64_t point_offset = 0;
    bool negative = false;
    bool exponent_negative = false;
    const size_t end = text.size();
    size_t i = 0;

    if (i < end && text[i] == '-') {
        negative = true;
        ++i;
    }
    if (i < end && text[i] == '0') {
        ++i; // a single leading zero; "01" fails at the end check
    } else if (i < end && text[i] >= '1' && text[i] <= '9') {
        for (; i < end && IsDigit(text[i]); ++i) {
            if (!ProcessMantissaDigit(text[i], mantissa, trailing_zeros)) return false;
        }
    } else {
        return false;
    }
    if (i < end && text[i] == '.') {
        ++i;
        if (i >= end || !IsDigit(text[i])) return false;
        for (; i < end && IsDigit(text[i]); ++i) {
            if (!ProcessMantissaDigit(text[i], mantissa, trailing_zeros)) return false;
            ++point_offset;
        }
    }
    if (i < end && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < end && text[i] == '+') {
            ++i;
        } else if (i < end && text[i] == '-') {
            exponent_negative = true;
            ++i;
        }
        if (i >= end || !IsDigit(text[i])) return false;
        for (; i < end && IsDigit(text[i]); ++i) {
            // Keeps exponent below 10^18, so neither this step nor the sums that follow can
            // overflow.
            if (exponent > kFixedPointBound / 10) return false;
            exponent = exponent * 10 + (text[i] - '0');
        }
    }
    if (i != end) return false;

    if (exponent_negative) exponent = -exponent;
    // For "1.50" with 8 decimals the mantissa is 15, point_offset 2 and trailing_zeros 1, so the
    // exponent is 0 - 2 + 1 + 8 = 7 and the result 150000000.
    exponent = exponent - point_offset + trailing_zeros + decimals;
    // A negative exponent means the text is finer than decimals allows: "0.001" with 2 decimals
    // gives -1 and is refused, not rounded. From 18 up, even a mantissa of 1 would pass the bound.
    if (exponent < 0 || exponent >= 18) return false;

    if (negative) mantissa = -mantissa;
    for (int64_t k = 0; k < exponent; ++k) {
        if (mantissa > kFixedPointBound / 10 || mantissa < -(kFixedPointBound / 10)) return false;
        mantissa *= 10;
    }
    if (mantissa > kFixedPointBound || mantissa < -kFixedPointBound) return false;
    if (out) *out = mantissa;
    return true;
}

std::string Int64ToText(int64_t value)
{
    return FormatString("%d", value);
}

std::string IntToText(int value)
{
    return FormatString("%d", value);
}

std::string FormatAmount(CAmount amount)
{
    const bool negative = amount < 0;
    // Negates in unsigned arithmetic, which is defined for the int64 minimum too, where -amount
    // would overflow.
    const uint64_t magnitude = negative ? uint64_t{0} - static_cast<uint64_t>(amount) : static_cast<uint64_t>(amount);
    const uint64_t coin = static_cast<uint64_t>(COIN);
    std::string text = FormatString("%d.%08d", magnitude / coin, magnitude % coin);
    // Keep at least two decimals: stop when two places back is the point.
    size_t keep = text.size();
    while (keep > 2 && text[keep - 1] == '0' && IsDigit(text[keep - 3])) --keep;
    // With a COIN of 100000000, an amount of 150000000 is first "1.50000000" and is cut to "1.50"
    // here.
    text.resize(keep);
    if (negative) text.insert(text.begin(), '-');
    return text;
}

// Accepts no sign, since '-' and '+' are not digits, and writes amount only on success. The whole
// part may be missing: ".5" leaves whole empty, which StrToInt64 reads as 0.
bool ParseAmountChars(const char* text, CAmount& amount)
{
    if (text == nullptr) return false;
    const char* p = text;
    while (IsSpace(*p)) ++p;
    std::string whole;
    int64_t units = 0;
    for (; *p; ++p) {
        if (*p == '.') {
            ++p;
            int64_t weight = 10000000;
            // weight falls to zero after eight digits, so a ninth stays unread and fails the white
            // space check below; excess precision is refused, not truncated.
            for (; IsDigit(*p) && weight > 0; ++p, weight /= 10) units += weight * (*p - '0');
            break;
        }
        if (IsSpace(*p)) break;
        if (!IsDigit(*p)) return false;
        whole.push_back(*p);
    }
    for (; *p; ++p) {
        if (!IsSpace(*p)) return false;
    }
    // Ten digits keep the product inside 64 bits; the money range is the caller's test.
    if (whole.size() > 10) return false;
    amount = StrToInt64(whole) * COIN + units;
    return true;
}

bool ParseAmount(const std::string& text, CAmount& amount)
{
    return ParseAmountChars(text.c_str(), amount);
}

// port is assigned only when a valid one is found, so callers can preset a default. in is taken by
// value because the port part is cut off it.
void SplitHostAndPort(std::string in, int& port, std::string& host)
{
    const size_t colon = in.find_last_of(':');
    if (colon != std::string::npos) {
        const bool only_colon = in.find(':') == colon;
        const bool bracketed = colon > 0 && in[0] == '[' && in[colon - 1] == ']';
        // An unbracketed address with several colons, such as "::1", is ambiguous and is kept
        // whole as the host. "[::1]:80" gives host "::1" and port 80.
        if (only_colon || colon == 0 || bracketed) {
            int32_t n = 0;
            // If the part after the colon is no port from 1 to 65535, it stays in the host:
            // "name:99999" comes back unchanged.
            if (TryParseInt32(in.substr(colon + 1), &n) && n >= 1 && n <= 65535) {
                port = n;
                in.resize(colon);
            }
        }
    }
    if (!in.empty() && in.front() == '[' && in.back() == ']') {
        host = in.substr(1, in.size() - 2);
    } else {
        host = in;
    }
}

// Breaks lines at spaces, keeping existing newlines. The indent goes only before continuation
// lines made by wrapping, and used carries its width into the next round.
std::string WrapParagraph(const std::string& text, size_t width, size_t indent)
{
    std::ostringstream out;
    size_t pos = 0;
    size_t used = 0;
    while (pos < text.size()) {
        size_t line_end = text.find('\n', pos);
        const bool has_newline = line_end != std::string::npos;
        if (!has_newline) line_end = text.size();
        const size_t line_len = line_end - pos;
        const size_t room = width > used ? width - used : 0;

        if (line_len <= room) {
            out << text.substr(pos, line_len + (has_newline ? 1 : 0));
            // May land one past the end of the text, which simply ends the loop.
            pos = line_end + 1;
            used = 0;
            continue;
        }

        // Position pos + room is included because a break there leaves exactly room characters.
        // With "aaa bbb ccc", width 7 and indent 2, the space at 7 is chosen, and "ccc" follows on
        // an indented line.
        size_t brk = text.find_last_of(" \n", pos + room);
        // A hit before pos belongs to text already written, so the next word is wider than the
        // room. It is then written unbroken up to the following space or newline, beyond width.
        if (brk == std::string::npos || brk < pos) {
            brk = text.find_first_of("\n ", pos);
            if (brk == std::string::npos) {
                out << text.substr(pos);
                break;
            }
        }
        out << text.substr(pos, brk - pos) << '\n';
        if (text[brk] == '\n') {
            used = 0;
        } else if (indent > 0) {
            out << std::string(indent, ' ');
            used = indent;
        }
        pos = brk + 1;
    }
    return out.str();
}

// The top byte is a base-256 exponent and the low 24 bits the mantissa. Exponent 33 with mantissa
// 65535 is difficulty 1, and each step below it multiplies by 256: 0x1d00ffff has exponent 29 and
// gives 256^4 = 4294967296.
double CompactBitsToDifficulty(uint32_t bits)
{
    int exponent = static_cast<int>((bits >> 24) & 0xff);
    double difficulty = 65535.0 / static_cast<double>(bits & 0x00ffffff);
    for (; exponent < 33; ++exponent) difficulty *= 256.0;
    for (; exponent > 33; --exponent) difficulty *= 0.00390625;
    return difficulty;
}

uint64_t CompactBitsToWholeDifficulty(uint32_t bits)
{
    const double rounded = std::round(CompactBitsToDifficulty(bits));
    // A zero mantissa gives an infinite difficulty, which has no integer
    // form: report 0, the value callers already treat as "no difficulty".
    if (std::isinf(rounded) || std::isnan(rounded)) return 0;
    // A finite value past 64 bits saturates rather than converting out of range.
    if (!(rounded < 18446744073709551616.0)) return std::numeric_limits<uint64_t>::max();
    // Here rounded lies below 2^64, so the conversion is defined. Difficulties under one half have
    // become 0: 0x2200ffff is 1/256 and returns 0.
    return static_cast<uint64_t>(rounded);
}
