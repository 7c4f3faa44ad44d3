#include <cn_utils/cryptonote_basic/hex_readers.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

bool ParseHexHash32(const std::string& text, crypto::hash& out)
{
    // White space around the text is allowed: it is trimmed before the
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

namespace {

// One group of one or two characters, read as strtoul reads base 16: white
// space and a sign may come first, and the group must be taken whole.
bool ReadHexGroup(const char* group, size_t length, unsigned char& byte)
{
    char text[3] = {};
    std::memcpy(text, group, length);
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 16);
    if (end != text + length || value > 0xff) return false;
    byte = static_cast<unsigned char>(value);
    return true;
}

} // namespace

bool ParseHexToBinaryString(const std::string& text, std::string& out, bool allow_partial)
{
    out.clear();
    if (text.size() % 2 != 0 && !allow_partial) return false;
    out.reserve((text.size() + 1) / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        unsigned char byte = 0;
        if (!ReadHexGroup(text.data() + i, std::min<size_t>(2, text.size() - i), byte)) return false;
        out.push_back(static_cast<char>(byte));
    }
    return true;
}
