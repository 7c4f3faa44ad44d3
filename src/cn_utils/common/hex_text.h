// Lower-case hex rendering of byte spans for CryptoNote log messages, error
// texts and key text: two digits per byte, no separators, no prefix.
//
// Thread-safety: stateless; any thread.
#ifndef YELT_CN_UTILS_COMMON_HEX_TEXT_H
#define YELT_CN_UTILS_COMMON_HEX_TEXT_H

#include <cn_utils/common/wipeable_string.h>

#include <cstddef>
#include <iosfwd>
#include <string>
#include <type_traits>
#include <vector>

namespace cnsupport {

extern const char HEX_DIGITS[17]; // "0123456789abcdef"

/** A read-only view of bytes; it does not own them. */
class byte_span
{
public:
    byte_span(const void* data, size_t size) noexcept : data_(static_cast<const unsigned char*>(data)), size_(size) {}
    byte_span(const std::string& s) noexcept : byte_span(s.data(), s.size()) {}
    byte_span(const std::vector<unsigned char>& v) noexcept : byte_span(v.data(), v.size()) {}
    byte_span(const wipeable_string& s) noexcept : byte_span(s.data(), s.size()) {}

    /** The bytes of a plain value (a key, a hash). */
    template <typename T>
    static byte_span of(const T& value) noexcept
    {
        static_assert(std::is_trivially_copyable<T>::value, "only plain values have a byte view");
        return byte_span(&value, sizeof(T));
    }

    const unsigned char* data() const noexcept { return data_; }
    size_t size() const noexcept { return size_; }

private:
    const unsigned char* data_;
    size_t size_;
};

namespace hex_text {

/**
 * The hex text of the bytes (twice as many characters). Throws
 * std::range_error ("hex_view::to_string exceeded maximum size") when the
 * span is longer than half the largest size_t.
 */
std::string to_string(byte_span bytes);
wipeable_string to_wipeable_string(byte_span bytes);

/** Writes the hex through os's buffer; stops at the first refused character. */
void write_to_stream(std::ostream& os, byte_span bytes);

/** Writes '<', the hex, '>': how keys and hashes appear in log records. */
void write_bracketed(std::ostream& os, byte_span bytes);

/** Writes exactly 2 * bytes.size() characters at out, no terminator, no checks. */
void write_to_buffer(char* out, byte_span bytes) noexcept;

} // namespace hex_text
} // namespace cnsupport

#endif // YELT_CN_UTILS_COMMON_HEX_TEXT_H
