/*
 * Turns witness destinations into checksummed base-32 text and back. Formatting visits the
 * destination, puts its version in front of the program regrouped into 5-bit values, and adds six
 * characters computed over the prefix and those values. Parsing goes the other way: characters,
 * case and checksum are verified first, and only then are the values regrouped into bytes and
 * matched to a destination type by version and length. Both directions share one checksum routine
 * and one charset string, from which the reverse table is built on first use.
 */
#include <script/bech32.h>

#include <util/strencodings.h>

#include <algorithm>
#include <cstring>

const char BECH32_CHARSET[33] = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";

namespace {

constexpr size_t kChecksumLength = 6;
constexpr char kSeparator = '1';

// Charset position of each code below 128, either case; -1 otherwise.
struct ReverseCharset {
    signed char value[128];
    ReverseCharset()
    {
        // Filling the bytes with 0xff makes each signed char read as -1.
        std::memset(value, -1, sizeof(value));
        for (int i = 0; i < 32; ++i) {
            const char c = BECH32_CHARSET[i];
            value[static_cast<unsigned char>(c)] = static_cast<signed char>(i);
            // Upper-case letters get the same value, so Bech32Decode can look up its data
            // characters without lowering them.
            if (c >= 'a' && c <= 'z') value[static_cast<unsigned char>(c - 'a' + 'A')] = static_cast<signed char>(i);
        }
    }
};

const ReverseCharset& Reverse()
{
    static const ReverseCharset table;
    return table;
}

// Remainder over GF(32), kept as six 5-bit coefficients in 30 bits. Starting from 1 makes leading
// zeros count: a first value v gives 32 ^ v, whereas from 0 a run of zeros would leave no trace.
uint32_t Bech32Polymod(const std::vector<uint8_t>& values)
{
    static constexpr uint32_t kGenerator[5] = {0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd, 0x2a1462b3};
    uint32_t c = 1;
    for (const uint8_t v : values) {
        // The coefficient about to be shifted out; each of its bits set folds in one generator
        // word.
        const uint32_t top = c >> 25;
        c = ((c & 0x1ffffff) << 5) ^ v;
        for (int bit = 0; bit < 5; ++bit) {
            if ((top >> bit) & 1) c ^= kGenerator[bit];
        }
    }
    return c;
}

// Splits each character into its high 3 and low 5 bits, with a zero between the two halves. "bc"
// (0x62, 0x63) becomes 3, 3, 0, 2, 3.
std::vector<uint8_t> Bech32ExpandHrp(const std::string& hrp)
{
    std::vector<uint8_t> out;
    out.reserve(hrp.size() * 2 + 1);
    for (const char c : hrp) out.push_back(static_cast<uint8_t>(static_cast<unsigned char>(c) >> 5));
    out.push_back(0);
    for (const char c : hrp) out.push_back(static_cast<uint8_t>(static_cast<unsigned char>(c) & 31));
    return out;
}

// 5-bit values back to bytes, oldest bits first. False when 5 or more bits
// are left over or the leftover bits are not zero.
bool FiveBitGroupsToBytes(std::vector<unsigned char>& out, std::vector<uint8_t>::const_iterator begin,
                          std::vector<uint8_t>::const_iterator end)
{
    uint32_t acc = 0;
    int bits = 0;
    for (auto it = begin; it != end; ++it) {
        // At most 7 bits wait here before 5 more arrive, so 12 bits hold all that is still needed.
        acc = ((acc << 5) | *it) & 0xfff;
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<unsigned char>((acc >> bits) & 0xff));
        }
    }
    // 32 bytes are 256 bits and take 52 groups, or 260 bits; the 4 bits left over must be zero.
    return bits < 5 && (acc & ((1U << bits) - 1)) == 0;
}

std::string WitnessText(const std::string& hrp, unsigned int version, const unsigned char* program, size_t len)
{
    // The version takes a 5-bit value of its own and is not regrouped with the program bytes.
    std::vector<uint8_t> values{static_cast<uint8_t>(version)};
    BytesToFiveBitGroups(values, program, program + len);
    return Bech32Encode(hrp, values);
}

struct WitnessTextVisitor {
    const std::string& hrp;

    std::string operator()(const CNoDestination&) const { return std::string(); }
    std::string operator()(const CKeyID&) const { return std::string(); }
    std::string operator()(const CScriptID&) const { return std::string(); }
    std::string operator()(const WitnessV0KeyHash& id) const { return WitnessText(hrp, 0, id.begin(), id.size()); }
    std::string operator()(const WitnessV0ScriptHash& id) const { return WitnessText(hrp, 0, id.begin(), id.size()); }
    std::string operator()(const WitnessUnknown& id) const
    {
        if (id.version < 1 || id.version > 16 || id.length < 2 || id.length > 40) return std::string();
        return WitnessText(hrp, id.version, id.program, id.length);
    }
};

} // namespace

std::string Bech32Encode(const std::string& hrp, const std::vector<uint8_t>& values)
{
    std::vector<uint8_t> input = Bech32ExpandHrp(hrp);
    input.insert(input.end(), values.begin(), values.end());
    // Six zeros hold the checksum's place; the XOR with 1 below makes the finished text give a
    // remainder of 1, which Bech32Decode tests for.
    input.resize(input.size() + kChecksumLength, 0);
    const uint32_t mod = Bech32Polymod(input) ^ 1;

    std::string text;
    text.reserve(hrp.size() + 1 + values.size() + kChecksumLength);
    text = hrp;
    text += kSeparator;
    for (const uint8_t v : values) text += BECH32_CHARSET[v & 31];
    // Highest group first: i = 0 takes bits 25..29, i = 5 takes bits 0..4.
    for (size_t i = 0; i < kChecksumLength; ++i) text += BECH32_CHARSET[(mod >> (5 * (5 - i))) & 31];
    return text;
}

std::pair<std::string, std::vector<uint8_t>> Bech32Decode(const std::string& text)
{
    const std::pair<std::string, std::vector<uint8_t>> failure;
    bool lower = false;
    bool upper = false;
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 33 || c > 126) return failure;
        if (c >= 'a' && c <= 'z') lower = true;
        if (c >= 'A' && c <= 'Z') upper = true;
    }
    if (lower && upper) return failure;

    // The charset has no '1', so the last one must be the separator even when the hrp contains
    // others.
    const size_t pos = text.rfind(kSeparator);
    if (text.size() > MAX_BECH32_TEXT_LENGTH || pos == std::string::npos || pos == 0 ||
        pos + kChecksumLength + 1 > text.size()) {
        return failure;
    }

    std::vector<uint8_t> values;
    values.reserve(text.size() - pos - 1);
    const ReverseCharset& reverse = Reverse();
    for (size_t i = pos + 1; i < text.size(); ++i) {
        const signed char v = reverse.value[static_cast<unsigned char>(text[i])];
        if (v < 0) return failure;
        values.push_back(static_cast<uint8_t>(v));
    }

    std::string hrp = text.substr(0, pos);
    // The checksum depends on case through the expanded hrp, so the hrp is lowered before it is
    // verified.
    for (char& c : hrp) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    std::vector<uint8_t> check = Bech32ExpandHrp(hrp);
    check.insert(check.end(), values.begin(), values.end());
    if (Bech32Polymod(check) != 1) return failure;

    // Cannot underflow: the position check above left at least six values.
    values.resize(values.size() - kChecksumLength);
    return {std::move(hrp), std::move(values)};
}

std::string FormatWitnessAddress(const std::string& hrp, const CTxDestination& destination)
{
    return std::visit(WitnessTextVisitor{hrp}, destination);
}

CTxDestination ParseWitnessAddress(const std::string& hrp, const std::string& text)
{
    const auto decoded = Bech32Decode(text);
    const std::vector<uint8_t>& values = decoded.second;
    // Empty values mean a failed decode or a text holding only a checksum; past this line
    // values[0] exists.
    if (values.empty() || decoded.first != hrp) return CNoDestination();

    const unsigned int version = values[0];
    std::vector<unsigned char> program;
    if (!FiveBitGroupsToBytes(program, values.begin() + 1, values.end())) return CNoDestination();

    if (version == 0) {
        if (program.size() == WitnessV0KeyHash::size()) {
            WitnessV0KeyHash id;
            std::copy(program.begin(), program.end(), id.begin());
            return id;
        }
        if (program.size() == WitnessV0ScriptHash::size()) {
            WitnessV0ScriptHash id;
            std::copy(program.begin(), program.end(), id.begin());
            return id;
        }
        return CNoDestination();
    }
    // A 5-bit value can reach 31, so versions 17..31 are refused here. The upper length limit also
    // bounds the copy below.
    if (version > 16 || program.size() < 2 || program.size() > 40) return CNoDestination();
    WitnessUnknown unknown;
    unknown.version = version;
    unknown.length = static_cast<uint32_t>(program.size());
    std::copy(program.begin(), program.end(), unknown.program);
    return unknown;
}
