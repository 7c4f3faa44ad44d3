// The binary archive of CryptoNote objects: a reader over an input stream
// with a known end, a writer over an output stream, and the primitive
// encodings every CryptoNote blob is made of.
//
// Encodings: unsigned integers as varints (7-bit groups, least significant
// first, 0x80 on every byte but the last); fixed-size values as their bytes;
// byte lists and lists of 32-byte values as a varint count, then the items.
//
// Failure: every operation returns false on failure and also leaves the
// stream's fail state set, so a caller may check either. Readers stop at
// the first failure and leave their object partly filled; writers leave
// what they wrote in the stream, so callers write into a scratch stream.
// Counts are checked against the remaining input before anything is
// allocated.
//
// Thread-safety: a reader or writer and its stream belong to one thread.
#ifndef YELT_CN_UTILS_COMMON_BINARY_ARCHIVE_H
#define YELT_CN_UTILS_COMMON_BINARY_ARCHIVE_H

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>
#include <type_traits>
#include <vector>

/** An input stream over caller-owned memory (no copy); the bytes must outlive it. */
class BlobInputStream : public std::istream
{
public:
    BlobInputStream(const void* data, size_t size);
    explicit BlobInputStream(const std::string& blob) : BlobInputStream(blob.data(), blob.size()) {}
    explicit BlobInputStream(const std::vector<uint8_t>& blob) : BlobInputStream(blob.data(), blob.size()) {}
    // The stream would outlive a temporary's bytes.
    explicit BlobInputStream(std::string&&) = delete;
    explicit BlobInputStream(std::vector<uint8_t>&&) = delete;

private:
    class Buffer : public std::streambuf
    {
    public:
        Buffer(const char* data, size_t size);

    protected:
        pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
        pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;
    };
    Buffer buffer_;
};

class BinaryArchiveReader
{
public:
    /** Records the stream's end position; the read position stays where it is. */
    explicit BinaryArchiveReader(std::istream& stream);

    std::istream& stream() { return stream_; }
    bool good() const { return stream_.good(); }

    /**
     * Reads a varint into a field of 8, 32 or 64 bits. A form with a final
     * zero group (80 00) is accepted with the value gathered so far. Fails,
     * marking the stream, when the input ends inside the varint or a group
     * carries bits above the field's width.
     */
    [[nodiscard]] bool read_varint(uint64_t& value);
    [[nodiscard]] bool read_varint(uint32_t& value);
    [[nodiscard]] bool read_varint(uint8_t& value);

    /** One byte; fails at the end of input. */
    [[nodiscard]] bool read_byte(uint8_t& value);
    /** 4 bytes little-endian. */
    [[nodiscard]] bool read_uint32_le(uint32_t& value);
    /** Exactly n bytes into out; a short read fails. */
    [[nodiscard]] bool read_bytes(void* out, size_t n);

    /** Marks the stream failed (a refused value) and returns false. */
    bool fail();

    /** Bytes between the read position and the recorded end; 0 when the stream is not good. */
    uint64_t remaining() const;

private:
    template <typename T>
    bool read_varint_field(T& value);

    std::istream& stream_;
    std::streamoff eof_pos_;
};

class BinaryArchiveWriter
{
public:
    explicit BinaryArchiveWriter(std::ostream& stream) : stream_(stream) {}

    std::ostream& stream() { return stream_; }
    bool good() const { return stream_.good(); }

    /** The shortest varint form; a refused byte marks the stream failed and ends the value. */
    bool write_varint(uint64_t value);
    bool write_byte(uint8_t value);
    bool write_uint32_le(uint32_t value);
    bool write_bytes(const void* data, size_t n);

    /** Marks the stream failed (a refused shape) and returns false. */
    bool fail();

private:
    std::ostream& stream_;
};

/** The reader's remaining bytes: end position minus read position, 0 when the stream is not good. */
uint64_t RemainingBytes(const BinaryArchiveReader& reader);

/**
 * True when the stream is good and the next read would meet the end. The
 * stream's state is the same afterwards. Top-level parsers apply it so
 * that trailing bytes fail a parse.
 */
bool StreamFullyConsumed(std::istream& stream);

/** Byte list: varint length, then the bytes. */
[[nodiscard]] bool ReadByteVector(BinaryArchiveReader& reader, std::vector<uint8_t>& bytes);
bool WriteByteVector(BinaryArchiveWriter& writer, const std::vector<uint8_t>& bytes);
/** The same layout into a byte string. */
[[nodiscard]] bool ReadBlobString(BinaryArchiveReader& reader, std::string& bytes);
bool WriteBlobString(BinaryArchiveWriter& writer, const std::string& bytes);

/** List of varints: varint count, then one varint per value. */
[[nodiscard]] bool ReadVarintList(BinaryArchiveReader& reader, std::vector<uint64_t>& values);
bool WriteVarintList(BinaryArchiveWriter& writer, const std::vector<uint64_t>& values);

/** List of 32-byte values (hashes, keys): varint count, then the values as stored. */
template <typename T>
[[nodiscard]] bool ReadKeyList(BinaryArchiveReader& reader, std::vector<T>& list)
{
    static_assert(sizeof(T) == 32 && std::is_trivially_copyable<T>::value, "32-byte plain values only");
    list.clear();
    uint64_t count = 0;
    if (!reader.read_varint(count)) return false;
    if (count > RemainingBytes(reader) / 32) return reader.fail();
    list.resize(static_cast<size_t>(count));
    return count == 0 || reader.read_bytes(list.data(), static_cast<size_t>(count) * 32);
}

template <typename T>
bool WriteKeyList(BinaryArchiveWriter& writer, const std::vector<T>& list)
{
    static_assert(sizeof(T) == 32 && std::is_trivially_copyable<T>::value, "32-byte plain values only");
    if (!writer.write_varint(list.size())) return false;
    return list.empty() || writer.write_bytes(list.data(), list.size() * 32);
}

/** A fixed-size plain value (key, hash, signature) as its bytes. */
template <typename T>
[[nodiscard]] bool ReadPod(BinaryArchiveReader& reader, T& value)
{
    static_assert(std::is_trivially_copyable<T>::value, "plain values only");
    return reader.read_bytes(&value, sizeof(T));
}

template <typename T>
bool WritePod(BinaryArchiveWriter& writer, const T& value)
{
    static_assert(std::is_trivially_copyable<T>::value, "plain values only");
    return writer.write_bytes(&value, sizeof(T));
}

#endif // YELT_CN_UTILS_COMMON_BINARY_ARCHIVE_H
