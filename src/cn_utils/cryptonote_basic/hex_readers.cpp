#include <cn_utils/cryptonote_basic/hex_readers.h>

#include <util/strencodings.h>

#include <cstring>

bool ParseHexHash32(const std::string& text, crypto::hash& out)
{
    // Trimming white space could only shorten a 64-character text below the
    // 64 digits that 32 bytes need, so no trimmed text can succeed.
    if (text.size() != 64) return false;
    std::string bytes;
    if (!ParseHexToBinaryString(text, bytes, false) || bytes.size() != sizeof(out.data)) return false;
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
