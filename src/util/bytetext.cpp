#include <util/bytetext.h>

namespace {

const char* const REPLACEMENT_CHARACTER = "\xef\xbf\xbd";

bool IsContinuation(unsigned char c) { return c >= 0x80 && c <= 0xbf; }

// The length of the well-formed sequence a lead byte starts, with the range
// its second byte must fall in; 0 for a byte that starts none.
int SequenceLength(unsigned char lead, unsigned char& low, unsigned char& high)
{
    low = 0x80;
    high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) return 2;
    if (lead == 0xe0) {
        low = 0xa0; // shorter forms are overlong
        return 3;
    }
    if (lead == 0xed) {
        high = 0x9f; // U+D800..U+DFFF are surrogates, not characters
        return 3;
    }
    if (lead >= 0xe1 && lead <= 0xef) return 3;
    if (lead == 0xf0) {
        low = 0x90;
        return 4;
    }
    if (lead >= 0xf1 && lead <= 0xf3) return 4;
    if (lead == 0xf4) {
        high = 0x8f; // nothing above U+10FFFF
        return 4;
    }
    return 0;
}

} // namespace

std::string EscapeBytesForLog(std::string_view bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xf];
        }
    }
    return out;
}

std::string ToValidUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        unsigned char low, high;
        const int length = SequenceLength(lead, low, high);
        // How far the sequence is well formed: a maximal subpart ends at the
        // first byte that cannot continue it, and that byte is looked at
        // again as a new start.
        size_t end = i + 1;
        if (length > 0 && end < bytes.size()) {
            const unsigned char second = static_cast<unsigned char>(bytes[end]);
            if (second >= low && second <= high) {
                ++end;
                while (end < i + static_cast<size_t>(length) && end < bytes.size() &&
                       IsContinuation(static_cast<unsigned char>(bytes[end]))) {
                    ++end;
                }
            }
        }
        if (length > 0 && end == i + static_cast<size_t>(length)) {
            out.append(bytes.substr(i, end - i));
        } else {
            out += REPLACEMENT_CHARACTER;
        }
        i = end;
    }
    return out;
}
