// The stream kinds that the serialisation rules of util/serialize.h run over:
// memory, an owned file, a rewindable file reader, a caller's vector, a
// double-SHA-256 sink, a hashing reader and a size counter.
//
// Every stream carries a SER_TYPE_* type and a version, and reports every
// failure by throwing StreamFailure with a fixed message. None has virtual
// operations.
//
// Thread-safety: no stream locks anything; one thread uses a stream at a time.
#ifndef YELT_PRIMITIVES_STREAMS_H
#define YELT_PRIMITIVES_STREAMS_H

#include <crypto/double_sha256.h>
#include <support/allocators.h>
#include <util/serialize.h>
#include <util/uint256.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace streams_detail {
// Prints the failed condition with the source name "streams" and aborts.
[[noreturn]] void AssertFail(const char* expr);
} // namespace streams_detail

// Storage of a memory stream: wiped before it is released.
using CSerializeData = std::vector<char, ZeroAfterFreeAllocator<char>>;

/**
 * In-memory byte stream. Writes append at the end; reads take bytes from the
 * read position. The stream's content (size(), begin()..end(), str()) is the
 * unread part only. A read or ignore that consumes the last byte empties the
 * vector (capacity kept) and puts the read position back to 0.
 *
 * A failed read or ignore throws StreamFailure and consumes nothing.
 */
class CDataStream
{
public:
    using vector_type = CSerializeData;
    using iterator = vector_type::iterator;
    using const_iterator = vector_type::const_iterator;

    CDataStream(int type, int version) : m_type(type), m_version(version) {}
    CDataStream(const char* first, const char* last, int type, int version)
        : m_data(first, last), m_type(type), m_version(version)
    {
    }
    CDataStream(const unsigned char* first, const unsigned char* last, int type, int version)
        : m_data(reinterpret_cast<const char*>(first), reinterpret_cast<const char*>(last)), m_type(type),
          m_version(version)
    {
    }
    CDataStream(const std::vector<unsigned char>& bytes, int type, int version)
        : CDataStream(bytes.data(), bytes.data() + bytes.size(), type, version)
    {
    }
    CDataStream(const std::vector<char>& bytes, int type, int version)
        : CDataStream(bytes.data(), bytes.data() + bytes.size(), type, version)
    {
    }

    int GetType() const { return m_type; }
    int GetVersion() const { return m_version; }
    void SetType(int type) { m_type = type; }
    void SetVersion(int version) { m_version = version; }

    // The unread bytes.
    std::string str() const { return std::string(begin(), end()); }
    std::vector<unsigned char> Bytes() const { return std::vector<unsigned char>(begin(), end()); }
    const_iterator begin() const { return m_data.begin() + m_readPos; }
    iterator begin() { return m_data.begin() + m_readPos; }
    const_iterator end() const { return m_data.end(); }
    iterator end() { return m_data.end(); }
    size_t size() const { return m_data.size() - m_readPos; }
    bool empty() const { return m_data.size() == m_readPos; }
    // Pointer to the first unread byte (valid until the next change).
    const char* data() const { return m_data.data() + m_readPos; }
    char* data() { return m_data.data() + m_readPos; }
    // i-th unread byte; REQUIRES: i < size().
    const char& operator[](size_t i) const { return m_data[m_readPos + i]; }
    char& operator[](size_t i) { return m_data[m_readPos + i]; }
    // Drops everything, read and unread.
    void clear()
    {
        m_data.clear();
        m_readPos = 0;
    }
    void reserve(size_t n) { m_data.reserve(m_readPos + n); }

    /**
     * Inserts [first, last) before pos (an iterator into this stream). When
     * pos is the read position and the range fits in the consumed area, the
     * bytes go just before the unread data and nothing moves. A reversed
     * range is a programming error and stops the program.
     */
    void insert(iterator pos, const char* first, const char* last);

    /** Appends n bytes. */
    void write(const char* p, size_t n) { m_data.insert(m_data.end(), p, p + n); }
    /** Copies n bytes out; throws "CDataStream::read(): end of data" when fewer remain. */
    void read(char* p, size_t n);
    /** Skips n bytes; a negative n or one past the end throws (nothing consumed). */
    void ignore(int n);

    /** XORs the unread bytes with key, repeated from the first unread byte; an empty key does nothing. */
    void XorWithKey(const std::vector<unsigned char>& key);

    template <typename T>
    CDataStream& operator<<(const T& obj)
    {
        Serialize(*this, obj);
        return *this;
    }
    template <typename T>
    CDataStream& operator>>(T&& obj)
    {
        Unserialize(*this, obj);
        return *this;
    }

private:
    vector_type m_data;
    uint32_t m_readPos = 0;
    int m_type;
    int m_version;
};

/**
 * Serialisation to and from an owned C file. The handle is closed when the
 * object goes away (or by fclose()); release() gives it up without closing.
 * A null handle is allowed; every read, write, << and >> then throws.
 * After a failure the file has consumed or written whatever the C library did.
 */
class CAutoFile
{
public:
    CAutoFile(FILE* file, int type, int version) : m_file(file), m_type(type), m_version(version) {}
    ~CAutoFile() { fclose(); }
    CAutoFile(const CAutoFile&) = delete;
    CAutoFile& operator=(const CAutoFile&) = delete;

    void fclose();
    // Hands the handle to the caller, who must close it; the object becomes null.
    FILE* release()
    {
        FILE* f = m_file;
        m_file = nullptr;
        return f;
    }
    // The handle, still owned by this object (may be null).
    FILE* Get() const { return m_file; }
    bool IsNull() const { return m_file == nullptr; }

    int GetType() const { return m_type; }
    int GetVersion() const { return m_version; }

    /** Exactly n bytes or StreamFailure ("end of file" at the end, "fread failed" otherwise). */
    void read(char* p, size_t n);
    /** All n bytes or StreamFailure ("write failed"). */
    void write(const char* p, size_t n);

    template <typename T>
    CAutoFile& operator<<(const T& obj)
    {
        if (m_file == nullptr) throw StreamFailure("CAutoFile::operator<<: file handle is nullptr");
        Serialize(*this, obj);
        return *this;
    }
    template <typename T>
    CAutoFile& operator>>(T&& obj)
    {
        if (m_file == nullptr) throw StreamFailure("CAutoFile::operator>>: file handle is nullptr");
        Unserialize(*this, obj);
        return *this;
    }

private:
    FILE* m_file;
    int m_type;
    int m_version;
};

/**
 * Rewindable reader over a file, through a ring buffer. Positions count bytes
 * from where the file stood when the reader was built. The last `rewind`
 * bytes behind the read position stay available for re-reading: a fill
 * happens only when every byte read from the file has been handed out and
 * never overwrites them.
 *
 * The file is owned and closed on destruction. Construction throws
 * StreamFailure when rewind is not below the buffer size; the file is then
 * closed already. A null file reads as an empty one.
 */
class CBufferedFile
{
public:
    static constexpr uint64_t NO_LIMIT = std::numeric_limits<uint64_t>::max();

    CBufferedFile(FILE* file, uint64_t bufferSize, uint64_t rewind, int type, int version);
    ~CBufferedFile();
    CBufferedFile(const CBufferedFile&) = delete;
    CBufferedFile& operator=(const CBufferedFile&) = delete;

    int GetType() const { return m_type; }
    int GetVersion() const { return m_version; }

    /**
     * Copies the next n bytes out. Throws, before consuming anything, when
     * the read would cross the read limit or n + rewind exceeds the buffer;
     * a failing fill part-way leaves the read position after what was copied.
     */
    void ReadInto(char* p, size_t n);
    // The framework's name for ReadInto.
    void read(char* p, size_t n) { ReadInto(p, n); }

    uint64_t GetPos() const { return m_readPos; }
    /**
     * Moves the read position to pos. False when pos lies further back than
     * the rewind guarantee (the position then goes as far back as allowed)
     * or beyond what was read from the file (the position then goes there).
     */
    [[nodiscard]] bool SetPos(uint64_t pos);
    /** Limits reads to end before pos; NO_LIMIT removes it. False, and no change, when pos < GetPos(). */
    [[nodiscard]] bool SetLimit(uint64_t pos = NO_LIMIT);
    /** Advances until the next byte read will be ch; throws at the end of the file. */
    void FindByte(char ch);
    /** True when everything read from the file was handed out and the file is at its end. */
    bool eof() const;

    template <typename T>
    CBufferedFile& operator>>(T&& obj)
    {
        Unserialize(*this, obj);
        return *this;
    }

private:
    void Fill();

    FILE* m_src;
    int m_type;
    int m_version;
    uint64_t m_srcPos = 0;
    uint64_t m_readPos = 0;
    uint64_t m_readLimit = NO_LIMIT;
    uint64_t m_rewind;
    std::vector<char> m_buf;
};

/**
 * Serialises into a caller's byte vector from a start position: bytes inside
 * the vector are overwritten, the rest is appended. The vector must outlive
 * the writer. A position beyond the vector's end stops the program.
 */
class CByteVectorWriter
{
public:
    CByteVectorWriter(int type, int version, std::vector<unsigned char>& data, size_t pos)
        : m_type(type), m_version(version), m_data(data), m_pos(pos)
    {
    }

    int GetType() const { return m_type; }
    int GetVersion() const { return m_version; }
    size_t GetPos() const { return m_pos; }

    void write(const char* p, size_t n);

    template <typename T>
    CByteVectorWriter& operator<<(const T& obj)
    {
        Serialize(*this, obj);
        return *this;
    }

private:
    int m_type;
    int m_version;
    std::vector<unsigned char>& m_data;
    size_t m_pos;
};

/**
 * A sink that hashes what it is given: GetHash() is the double SHA-256 of
 * every byte written so far. Nothing is buffered.
 */
class CHashingStream
{
public:
    CHashingStream(int type, int version) : m_type(type), m_version(version) {}

    int GetType() const { return m_type; }
    int GetVersion() const { return m_version; }

    void write(const char* p, size_t n) { m_ctx.Update(reinterpret_cast<const unsigned char*>(p), n); }

    /** Double SHA-256 of everything written; may be called again and writing may go on. */
    uint256 GetHash() const;

    template <typename T>
    CHashingStream& operator<<(const T& obj)
    {
        Serialize(*this, obj);
        return *this;
    }

private:
    CDoubleSHA256 m_ctx;
    int m_type;
    int m_version;
};

/**
 * Reads from a source stream (CAutoFile or CDataStream, which must outlive
 * the reader) and hashes every byte it hands out, so a checksum stored after
 * the data can be compared with GetHash(). Bytes of a failed read are not
 * hashed.
 */
template <typename Source>
class CHashingReader
{
public:
    explicit CHashingReader(Source& source) : m_source(&source) {}

    int GetType() const { return m_source->GetType(); }
    int GetVersion() const { return m_source->GetVersion(); }

    void read(char* p, size_t n)
    {
        m_source->read(p, n);
        m_hash.write(p, n);
    }
    /** Double SHA-256 of every byte read so far. */
    uint256 GetHash() const { return m_hash.GetHash(); }

    template <typename T>
    CHashingReader& operator>>(T&& obj)
    {
        Unserialize(*this, obj);
        return *this;
    }

private:
    Source* m_source;
    CHashingStream m_hash{0, 0};
};

/** Counts the bytes a serialisation would produce, without producing them. */
class CSerializedSizeCounter
{
public:
    explicit CSerializedSizeCounter(int version) : m_version(version) {}

    int GetType() const { return 0; }
    int GetVersion() const { return m_version; }

    void write(const char*, size_t n) { m_size += n; }
    uint64_t size() const { return m_size; }

    template <typename T>
    CSerializedSizeCounter& operator<<(const T& obj)
    {
        Serialize(*this, obj);
        return *this;
    }

private:
    uint64_t m_size = 0;
    int m_version;
};

/** Bytes that serialising obj at this version produces. */
template <typename T>
uint64_t GetSerializedSize(const T& obj, int version)
{
    CSerializedSizeCounter counter(version);
    counter << obj;
    return counter.size();
}

#endif // YELT_PRIMITIVES_STREAMS_H
