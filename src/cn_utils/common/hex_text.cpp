/*
 * Renders bytes as lower-case hex into a raw buffer, a new string or a stream. The string
 * functions check the size, allocate twice the byte count and let write_to_buffer fill it, while
 * the stream functions send digits straight to the stream buffer and need no temporary copy of the
 * text.
 */
#include <cn_utils/common/hex_text.h>

#include <limits>
#include <ostream>
#include <stdexcept>
#include <streambuf>

namespace cnsupport {

const char HEX_DIGITS[17] = "0123456789abcdef";

namespace hex_text {

namespace {

// Runs before any allocation, because beyond this limit size * 2 would wrap to a small number and
// write_to_buffer would run past the end.
void CheckRenderable(size_t size)
{
    if (size > std::numeric_limits<size_t>::max() / 2) {
        throw std::range_error("hex_view::to_string exceeded maximum size");
    }
}

} // namespace

void write_to_buffer(char* out, byte_span bytes) noexcept
{
    const unsigned char* p = bytes.data();
    // The high half of each byte goes first: 0x3c becomes '3', then 'c'.
    for (size_t i = 0; i < bytes.size(); ++i) {
        *out++ = HEX_DIGITS[p[i] >> 4];
        *out++ = HEX_DIGITS[p[i] & 15];
    }
}

std::string to_string(byte_span bytes)
{
    CheckRenderable(bytes.size());
    std::string out(bytes.size() * 2, '\0');
    if (!out.empty()) write_to_buffer(&out[0], bytes);
    return out;
}

wipeable_string to_wipeable_string(byte_span bytes)
{
    CheckRenderable(bytes.size());
    wipeable_string out;
    out.resize(bytes.size() * 2);
    if (!out.empty()) write_to_buffer(out.data(), bytes);
    return out;
}

void write_to_stream(std::ostream& os, byte_span bytes)
{
    std::streambuf* buf = os.rdbuf();
    if (buf == nullptr) return;
    const unsigned char* p = bytes.data();
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (buf->sputc(HEX_DIGITS[p[i] >> 4]) == std::char_traits<char>::eof()) return;
        if (buf->sputc(HEX_DIGITS[p[i] & 15]) == std::char_traits<char>::eof()) return;
    }
}

void write_bracketed(std::ostream& os, byte_span bytes)
{
    os << '<';
    write_to_stream(os, bytes);
    os << '>';
}

} // namespace hex_text
} // namespace cnsupport
