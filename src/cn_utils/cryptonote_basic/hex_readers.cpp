#include <cn_utils/cryptonote_basic/hex_readers.h>

#include <util/strencodings.h>

#include <cstring>

bool ParseHexHash32(const std::string& text, crypto::hash& out)
{
    // White space around the digits is allowed: it is trimmed before the
    // length is checked.
    static const char* const WHITESPACE = " \t\n\v\f\r";
    const size_t first = text.find_first_not_of(WHITESPACE);
    if (first == std::string::npos) return false;
    const std::string digits = text.substr(first, text.find_last_not_of(WHITESPACE) - first + 1);
    if (digits.size() != 64) return false;
    std::string bytes;
    if (!ParseHexToBinaryString(digits, bytes, false) || bytes.size() != sizeof(out.data)) return false;
    std::memcpy(out.data, bytes.data(), sizeof(out.data));
    return true;
}

bool ParseHexToBinaryString(const std::string& text, std::string& out, bool allow_partial)
{
    out.clear();
    if (text.size() % 2 != 0 && !allow_partial) return false;
    out.reserve((text.size() + 1) / 2);
    size_t i = 0;
    for (; i + 1 < text.size(); i += 2) {
        const int8_t hi = HexDigitValue(text[i]);
        const int8_t lo = HexDigitValue(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<char>((hi << 4) | lo));
    }
    if (i < text.size()) {
        const int8_t last = HexDigitValue(text[i]);
        if (last < 0) return false;
        out.push_back(static_cast<char>(last));
    }
    return true;
}
