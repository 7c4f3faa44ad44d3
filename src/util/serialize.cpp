#include <util/serialize.h>

#include <istream>
#include <ostream>
#include <sstream>

StreamFailure::StreamFailure(const std::string& msg)
    : std::ios_base::failure(msg, std::io_errc::stream), m_msg(std::make_shared<const std::string>(msg))
{
}

// The library's failure text appends the error category's description; the
// node's messages are compared and logged as they are, so return them bare.
const char* StreamFailure::what() const noexcept
{
    return m_msg->c_str();
}

void binary_archive_write_varint(std::ostream& os, uint64_t v)
{
    while (v >= 0x80) {
        if (!os.good()) return;
        os.put(static_cast<char>((v & 0x7f) | 0x80));
        v >>= 7;
    }
    if (os.good()) os.put(static_cast<char>(v));
}

std::string varint_to_bytes(uint64_t v)
{
    std::ostringstream os;
    binary_archive_write_varint(os, v);
    return os.str();
}

namespace {

template <typename T>
int DecodeVarint(std::istream& is, T& value)
{
    constexpr int bits = static_cast<int>(sizeof(T) * 8);
    value = 0;
    int count = 0;
    int shift = 0;
    while (true) {
        const int c = is.get();
        if (c == std::char_traits<char>::eof()) return count;
        const unsigned int b = static_cast<unsigned char>(c);
        // A group that would carry bits past the top of the field.
        if (shift + 7 >= bits && b >= (1u << (bits - shift))) return -1;
        // A final zero group: the same value has a shorter encoding.
        if (b == 0 && shift != 0) return -2;
        value = static_cast<T>(value | (static_cast<T>(b & 0x7f) << shift));
        ++count;
        if ((b & 0x80) == 0) return count;
        shift += 7;
    }
}

} // namespace

int decode_varint_u8(std::istream& is, uint8_t& value)
{
    return DecodeVarint(is, value);
}

int decode_varint_u64(std::istream& is, uint64_t& value)
{
    return DecodeVarint(is, value);
}
