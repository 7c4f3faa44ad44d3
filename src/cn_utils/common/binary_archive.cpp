/*
 * Moves integers, raw bytes and length-prefixed lists between memory and standard streams, with
 * the stream's own state carrying failure from one call to the next. A reader notes where its
 * input ends when it is built, and the list readers compare each count with what is left before
 * that point ahead of allocating. This relies on seekable input, so the in-memory buffer
 * implements both seek operations. Varints are pulled straight from the stream buffer, while
 * fixed-size values go through read_bytes.
 */
#include <cn_utils/common/binary_archive.h>

#include <compat/assertions.h>
#include <util/serialize.h>

#include <limits>

BlobInputStream::Buffer::Buffer(const char* data, size_t size)
{
    char* begin = const_cast<char*>(data); // the get area is never written through
    setg(begin, begin, begin + size);
}

// tellg and relative seekg arrive here, so the reader's end position and remaining() depend on it.
// A refused seek leaves the read position unmoved.
std::streambuf::pos_type BlobInputStream::Buffer::seekoff(off_type off, std::ios_base::seekdir dir,
                                                          std::ios_base::openmode which)
{
    if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
    const off_type size = egptr() - eback();
    off_type base = 0;
    if (dir == std::ios_base::cur) {
        base = gptr() - eback();
    } else if (dir == std::ios_base::end) {
        base = size;
    }
    const off_type target = base + off;
    // The position just past the last byte is valid: with 10 bytes, 10 is accepted and 11 refused.
    if (target < 0 || target > size) return pos_type(off_type(-1));
    setg(eback(), eback() + target, egptr());
    return pos_type(target);
}

// seekg with an absolute position calls this one, which the reader's constructor needs to return
// to its start.
std::streambuf::pos_type BlobInputStream::Buffer::seekpos(pos_type pos, std::ios_base::openmode which)
{
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

BlobInputStream::BlobInputStream(const void* data, size_t size)
    : std::istream(nullptr), buffer_(static_cast<const char*>(data), size)
{
    // The base starts with a null buffer because buffer_ is not constructed yet, which leaves the
    // stream bad. Setting the buffer here also clears that state.
    rdbuf(&buffer_);
}

BinaryArchiveReader::BinaryArchiveReader(std::istream& stream) : stream_(stream), eof_pos_(0)
{
    if (!stream_.good()) return;
    const std::streamoff here = stream_.tellg();
    if (here < 0) {
        // Without a position the end stays 0 and remaining() gives 0, so plain reads may still
        // work but any nonzero list count is refused.
        stream_.clear();
        return;
    }
    eof_pos_ = here;
    stream_.seekg(0, std::ios_base::end);
    const std::streamoff end = stream_.tellg();
    if (end >= here) eof_pos_ = end;
    // A failed seek to the end would leave failbit set and make the seek back do nothing, so the
    // state is cleared first.
    stream_.clear();
    stream_.seekg(here);
}

template <typename T>
bool BinaryArchiveReader::read_varint_field(T& value)
{
    // The width bounds the loop. For 8 bits, FF 01 gives 127 + 128 = 255, while FF 02 is refused
    // because only one bit is left at shift 7. A continuation bit in that last group is refused
    // too, so the shift never reaches the width.
    constexpr int width = static_cast<int>(sizeof(T) * 8);
    value = 0;
    if (!stream_.good()) return false;
    std::streambuf* buf = stream_.rdbuf();
    int shift = 0;
    while (true) {
        // sbumpc bypasses the stream's own bookkeeping, so the end of input must be recorded in
        // its state by hand.
        const int c = buf->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            // Input that ends inside a number is truncated, not a zero.
            stream_.setstate(std::ios_base::eofbit | std::ios_base::failbit);
            return false;
        }
        const unsigned int b = static_cast<unsigned char>(c);
        // A group with bits above the field would silently change the value.
        if (shift + 7 >= width && b >= (1u << (width - shift))) return fail();
        // A final zero group adds nothing: the value so far stands.
        if (b == 0 && shift != 0) return true;
        // AC 02 gives 44, then 44 + (2 << 7) = 300.
        value = static_cast<T>(value | (static_cast<T>(b & 0x7f) << shift));
        if ((b & 0x80) == 0) return true;
        shift += 7;
    }
}

bool BinaryArchiveReader::read_varint(uint64_t& value) { return read_varint_field(value); }
bool BinaryArchiveReader::read_varint(uint32_t& value) { return read_varint_field(value); }
bool BinaryArchiveReader::read_varint(uint8_t& value) { return read_varint_field(value); }

bool BinaryArchiveReader::read_byte(uint8_t& value)
{
    return read_bytes(&value, 1);
}

bool BinaryArchiveReader::read_uint32_le(uint32_t& value)
{
    unsigned char b[4];
    // A failed read leaves zero rather than the caller's old value.
    value = 0;
    if (!read_bytes(b, 4)) return false;
    value = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
            static_cast<uint32_t>(b[3]) << 24;
    return true;
}

bool BinaryArchiveReader::read_bytes(void* out, size_t n)
{
    if (!stream_.good()) return false;
    if (n == 0) return true;
    if (n > static_cast<size_t>(std::numeric_limits<std::streamsize>::max())) return fail();
    stream_.read(static_cast<char*>(out), static_cast<std::streamsize>(n));
    // Reading exactly up to the end keeps the stream good, since eofbit is set only when a read
    // asks for more.
    return stream_.good() && static_cast<size_t>(stream_.gcount()) == n;
}

bool BinaryArchiveReader::fail()
{
    stream_.setstate(std::ios_base::failbit);
    return false;
}

uint64_t BinaryArchiveReader::remaining() const
{
    if (!stream_.good()) return 0;
    assert(stream_.tellg() <= eof_pos_);
    const std::streamoff pos = stream_.tellg();
    if (pos < 0) return 0;
    return static_cast<uint64_t>(eof_pos_ - pos);
}

bool BinaryArchiveWriter::write_varint(uint64_t value)
{
    binary_archive_write_varint(stream_, value);
    return stream_.good();
}

bool BinaryArchiveWriter::write_byte(uint8_t value)
{
    if (!stream_.good()) return false;
    stream_.put(static_cast<char>(value));
    return stream_.good();
}

bool BinaryArchiveWriter::write_uint32_le(uint32_t value)
{
    // Shifts fix the order whatever the host's: 0x01020304 goes out as 04 03 02 01.
    const unsigned char b[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    return write_bytes(b, 4);
}

bool BinaryArchiveWriter::write_bytes(const void* data, size_t n)
{
    if (!stream_.good()) return false;
    if (n == 0) return true;
    stream_.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
    return stream_.good();
}

bool BinaryArchiveWriter::fail()
{
    stream_.setstate(std::ios_base::failbit);
    return false;
}

uint64_t RemainingBytes(const BinaryArchiveReader& reader)
{
    return reader.remaining();
}

bool StreamFullyConsumed(std::istream& stream)
{
    if (!stream.good()) return false;
    std::streambuf* buf = stream.rdbuf();
    // sgetc peeks without advancing or setting eofbit.
    return buf != nullptr && buf->sgetc() == std::char_traits<char>::eof();
}

namespace {

template <typename Bytes>
bool ReadBytesWithLength(BinaryArchiveReader& reader, Bytes& bytes)
{
    bytes.clear();
    uint64_t size = 0;
    if (!reader.read_varint(size)) return false;
    // A length claiming 2^60 bytes with 10 left fails here, before resize. It also makes the
    // narrowing to size_t harmless.
    if (size > RemainingBytes(reader)) return reader.fail();
    bytes.resize(static_cast<size_t>(size));
    // An empty container has no first element to point at, so size 0 must skip the read.
    return size == 0 || reader.read_bytes(&bytes[0], static_cast<size_t>(size));
}

template <typename Bytes>
bool WriteBytesWithLength(BinaryArchiveWriter& writer, const Bytes& bytes)
{
    if (!writer.write_varint(bytes.size())) return false;
    return bytes.empty() || writer.write_bytes(bytes.data(), bytes.size());
}

} // namespace

bool ReadByteVector(BinaryArchiveReader& reader, std::vector<uint8_t>& bytes)
{
    return ReadBytesWithLength(reader, bytes);
}

bool WriteByteVector(BinaryArchiveWriter& writer, const std::vector<uint8_t>& bytes)
{
    return WriteBytesWithLength(writer, bytes);
}

bool ReadBlobString(BinaryArchiveReader& reader, std::string& bytes)
{
    return ReadBytesWithLength(reader, bytes);
}

bool WriteBlobString(BinaryArchiveWriter& writer, const std::string& bytes)
{
    return WriteBytesWithLength(writer, bytes);
}

bool ReadVarintList(BinaryArchiveReader& reader, std::vector<uint64_t>& values)
{
    values.clear();
    uint64_t count = 0;
    if (!reader.read_varint(count)) return false;
    // Every varint takes at least one byte.
    if (count > RemainingBytes(reader)) return reader.fail();
    // The count check limits this to eight bytes of memory per remaining input byte.
    values.reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t v = 0;
        if (!reader.read_varint(v)) return false;
        values.push_back(v);
    }
    return reader.good();
}

bool WriteVarintList(BinaryArchiveWriter& writer, const std::vector<uint64_t>& values)
{
    if (!writer.write_varint(values.size())) return false;
    for (uint64_t v : values) {
        if (!writer.write_varint(v)) return false;
    }
    return true;
}
