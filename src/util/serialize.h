// The byte encoding of every value the node stores, sends or hashes.
//
// A stream is any object with
//     void write(const char* p, size_t n);   // append n bytes
//     void read(char* p, size_t n);          // take exactly n bytes or throw
//     int GetType() const;                   // SER_TYPE_* bit set
//     int GetVersion() const;                // protocol or client version
// Serialize(s, v) writes v and Unserialize(s, v) reads it back. Records
// define member templates `void Serialize(Stream&) const` and
// `void Unserialize(Stream&)` and are picked up by the same calls; nested
// values see the same stream, so its type and version reach every level.
//
// Every read failure throws StreamFailure. A failed read leaves the target
// partly filled; callers discard it. The stream position is wherever the
// failed read left it.
//
// Beside this scheme, and unrelated to it, sit the varints of the CryptoNote
// archive format (least significant group first, no offset) at the end of
// this header. Never mix the two.
#ifndef YELT_UTIL_SERIALIZE_H
#define YELT_UTIL_SERIALIZE_H

#include <compat/assertions.h>
#include <util/prevector.h>
#include <util/version.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ios>
#include <iosfwd>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// Stream purpose bits.
static constexpr int SER_TYPE_NETWORK = 1;
static constexpr int SER_TYPE_DISK = 2;
static constexpr int SER_TYPE_HASH = 4;

// The largest count or length a compact size may carry when read.
static constexpr uint64_t MAX_SIZE = 0x02000000;

// The most memory a vector read reserves ahead of the data it has read, so a
// hostile count costs one batch, not the claimed size.
static constexpr size_t MAX_VECTOR_BATCH_BYTES = 5000000;

// The one exception of every serialisation and stream failure. what() is
// exactly the message text; code() is std::io_errc::stream.
class StreamFailure : public std::ios_base::failure
{
public:
    explicit StreamFailure(const std::string& msg);
    const char* what() const noexcept override;

private:
    std::shared_ptr<const std::string> m_msg; // shared: copying must not throw
};

// Marker for constructors that build an object straight from a stream, used
// when reading shared handles to immutable records.
struct DeserializeTag {
};
inline constexpr DeserializeTag DESERIALIZE{};

// ---------------------------------------------------------------------------
// Fixed-width little-endian primitives.

template <typename Stream>
inline void SerWriteU8(Stream& s, uint8_t v)
{
    s.write(reinterpret_cast<const char*>(&v), 1);
}
template <typename Stream>
inline void SerWriteLE16(Stream& s, uint16_t v)
{
    unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    s.write(reinterpret_cast<const char*>(b), 2);
}
template <typename Stream>
inline void SerWriteLE32(Stream& s, uint32_t v)
{
    unsigned char b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    s.write(reinterpret_cast<const char*>(b), 4);
}
template <typename Stream>
inline void SerWriteLE64(Stream& s, uint64_t v)
{
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    s.write(reinterpret_cast<const char*>(b), 8);
}
template <typename Stream>
inline uint8_t SerReadU8(Stream& s)
{
    unsigned char b;
    s.read(reinterpret_cast<char*>(&b), 1);
    return b;
}
template <typename Stream>
inline uint16_t SerReadLE16(Stream& s)
{
    unsigned char b[2];
    s.read(reinterpret_cast<char*>(b), 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
template <typename Stream>
inline uint32_t SerReadLE32(Stream& s)
{
    unsigned char b[4];
    s.read(reinterpret_cast<char*>(b), 4);
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | b[i];
    return v;
}
template <typename Stream>
inline uint64_t SerReadLE64(Stream& s)
{
    unsigned char b[8];
    s.read(reinterpret_cast<char*>(b), 8);
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
    return v;
}

// ---------------------------------------------------------------------------
// Compact size: 1, 3, 5 or 9 bytes (prefix 0xfd, 0xfe, 0xff).

// Encoded length of n: 1 below 253, 3 up to 0xffff, 5 up to 0xffffffff, else 9.
constexpr unsigned int CompactSizeLength(uint64_t n)
{
    return n < 253 ? 1 : n <= 0xffff ? 3 : n <= 0xffffffff ? 5 : 9;
}

template <typename Stream>
void WriteCompactSize(Stream& s, uint64_t n)
{
    if (n < 253) {
        SerWriteU8(s, static_cast<uint8_t>(n));
    } else if (n <= 0xffff) {
        SerWriteU8(s, 253);
        SerWriteLE16(s, static_cast<uint16_t>(n));
    } else if (n <= 0xffffffff) {
        SerWriteU8(s, 254);
        SerWriteLE32(s, static_cast<uint32_t>(n));
    } else {
        SerWriteU8(s, 255);
        SerWriteLE64(s, n);
    }
}

// Reads a compact size in its shortest form and at most MAX_SIZE; anything
// else throws ("non-canonical ReadCompactSize()" or
// "ReadCompactSize(): size too large"). Every 0xff form therefore fails.
template <typename Stream>
uint64_t ReadCompactSize(Stream& s)
{
    const uint8_t first = SerReadU8(s);
    uint64_t n;
    if (first < 253) {
        n = first;
    } else if (first == 253) {
        n = SerReadLE16(s);
        if (n < 253) throw StreamFailure("non-canonical ReadCompactSize()");
    } else if (first == 254) {
        n = SerReadLE32(s);
        if (n < 0x10000) throw StreamFailure("non-canonical ReadCompactSize()");
    } else {
        n = SerReadLE64(s);
        if (n < 0x100000000ULL) throw StreamFailure("non-canonical ReadCompactSize()");
    }
    if (n > MAX_SIZE) throw StreamFailure("ReadCompactSize(): size too large");
    return n;
}

// ---------------------------------------------------------------------------
// VarInt: base 128, most significant group first, each continuation adding
// one, so every value has exactly one encoding. Defined for int32_t
// (non-negative values only), uint32_t and uint64_t.

template <typename I>
struct IsVarIntType : std::integral_constant<bool, std::is_same<I, int32_t>::value || std::is_same<I, uint32_t>::value ||
                                                       std::is_same<I, uint64_t>::value> {
};

template <typename Stream, typename I>
void WriteVarInt(Stream& s, I n)
{
    static_assert(IsVarIntType<I>::value, "VarInts are int32_t, uint32_t or uint64_t");
    if constexpr (std::is_signed<I>::value) {
        assert(n >= 0);
    }
    using U = typename std::make_unsigned<I>::type;
    U v = static_cast<U>(n);
    unsigned char groups[(sizeof(U) * 8 + 6) / 7];
    int len = 0;
    groups[len++] = static_cast<unsigned char>(v & 0x7f);
    while (v > 0x7f) {
        v = (v >> 7) - 1;
        groups[len++] = static_cast<unsigned char>((v & 0x7f) | 0x80);
    }
    // Produced from the low end; the byte with the clear top bit goes last.
    while (len > 0) SerWriteU8(s, groups[--len]);
}

// Throws "ReadVarInt(): size too large" when the value does not fit I.
template <typename I, typename Stream>
I ReadVarInt(Stream& s)
{
    static_assert(IsVarIntType<I>::value, "VarInts are int32_t, uint32_t or uint64_t");
    using U = typename std::make_unsigned<I>::type;
    const U max = static_cast<U>(std::numeric_limits<I>::max());
    U n = 0;
    while (true) {
        const uint8_t b = SerReadU8(s);
        if (n > (max >> 7)) throw StreamFailure("ReadVarInt(): size too large");
        n = static_cast<U>((n << 7) | (b & 0x7f));
        if ((b & 0x80) == 0) return static_cast<I>(n);
        if (n == max) throw StreamFailure("ReadVarInt(): size too large");
        ++n;
    }
}

// ---------------------------------------------------------------------------
// Declarations of every overload first, so that the container templates find
// each other whatever the nesting order.

template <typename Stream> void Serialize(Stream& s, char v);
template <typename Stream> void Serialize(Stream& s, int8_t v);
template <typename Stream> void Serialize(Stream& s, uint8_t v);
template <typename Stream> void Serialize(Stream& s, int16_t v);
template <typename Stream> void Serialize(Stream& s, uint16_t v);
template <typename Stream> void Serialize(Stream& s, int32_t v);
template <typename Stream> void Serialize(Stream& s, uint32_t v);
template <typename Stream> void Serialize(Stream& s, int64_t v);
template <typename Stream> void Serialize(Stream& s, uint64_t v);
// Exactly bool: a pointer or number must not convert to it silently.
template <typename Stream, typename B, typename std::enable_if<std::is_same<B, bool>::value, int>::type = 0>
void Serialize(Stream& s, B v);
template <typename Stream> void Serialize(Stream& s, double v);
template <typename Stream> void Unserialize(Stream& s, char& v);
template <typename Stream> void Unserialize(Stream& s, int8_t& v);
template <typename Stream> void Unserialize(Stream& s, uint8_t& v);
template <typename Stream> void Unserialize(Stream& s, int16_t& v);
template <typename Stream> void Unserialize(Stream& s, uint16_t& v);
template <typename Stream> void Unserialize(Stream& s, int32_t& v);
template <typename Stream> void Unserialize(Stream& s, uint32_t& v);
template <typename Stream> void Unserialize(Stream& s, int64_t& v);
template <typename Stream> void Unserialize(Stream& s, uint64_t& v);
template <typename Stream> void Unserialize(Stream& s, bool& v);
template <typename Stream> void Unserialize(Stream& s, double& v);

template <typename Stream, size_t N> void Serialize(Stream& s, const unsigned char (&a)[N]);
template <typename Stream, size_t N> void Serialize(Stream& s, const char (&a)[N]);
template <typename Stream, size_t N> void Serialize(Stream& s, const std::array<unsigned char, N>& a);
template <typename Stream, size_t N> void Unserialize(Stream& s, unsigned char (&a)[N]);
template <typename Stream, size_t N> void Unserialize(Stream& s, char (&a)[N]);
template <typename Stream, size_t N> void Unserialize(Stream& s, std::array<unsigned char, N>& a);

template <typename Stream, typename Tr, typename A> void Serialize(Stream& s, const std::basic_string<char, Tr, A>& str);
template <typename Stream, typename Tr, typename A> void Unserialize(Stream& s, std::basic_string<char, Tr, A>& str);

template <typename Stream, unsigned int N> void Serialize(Stream& s, const prevector<N, unsigned char>& v);
template <typename Stream, unsigned int N> void Unserialize(Stream& s, prevector<N, unsigned char>& v);
template <typename Stream, typename A> void Serialize(Stream& s, const std::vector<unsigned char, A>& v);
template <typename Stream, typename A> void Unserialize(Stream& s, std::vector<unsigned char, A>& v);
template <typename Stream, typename A> void Serialize(Stream& s, const std::vector<char, A>& v);
template <typename Stream, typename A> void Unserialize(Stream& s, std::vector<char, A>& v);
template <typename Stream, typename T, typename A> void Serialize(Stream& s, const std::vector<T, A>& v);
template <typename Stream, typename T, typename A> void Unserialize(Stream& s, std::vector<T, A>& v);

template <typename Stream, typename K, typename V> void Serialize(Stream& s, const std::pair<K, V>& p);
template <typename Stream, typename K, typename V> void Unserialize(Stream& s, std::pair<K, V>& p);
template <typename Stream, typename K, typename V, typename C, typename A>
void Serialize(Stream& s, const std::map<K, V, C, A>& m);
template <typename Stream, typename K, typename V, typename C, typename A>
void Unserialize(Stream& s, std::map<K, V, C, A>& m);
template <typename Stream, typename K, typename C, typename A> void Serialize(Stream& s, const std::set<K, C, A>& m);
template <typename Stream, typename K, typename C, typename A> void Unserialize(Stream& s, std::set<K, C, A>& m);

template <typename Stream, typename T> void Serialize(Stream& s, const std::shared_ptr<const T>& p);
template <typename Stream, typename T> void Unserialize(Stream& s, std::shared_ptr<const T>& p);

// Records with member Serialize / Unserialize.
template <typename Stream, typename T>
auto Serialize(Stream& s, const T& obj) -> decltype(obj.Serialize(s), void())
{
    obj.Serialize(s);
}
template <typename Stream, typename T>
auto Unserialize(Stream& s, T& obj) -> decltype(obj.Unserialize(s), void())
{
    obj.Unserialize(s);
}

// ---------------------------------------------------------------------------
// Integers (two's complement, little-endian), bool, double.

template <typename Stream> inline void Serialize(Stream& s, char v) { SerWriteU8(s, static_cast<uint8_t>(v)); }
template <typename Stream> inline void Serialize(Stream& s, int8_t v) { SerWriteU8(s, static_cast<uint8_t>(v)); }
template <typename Stream> inline void Serialize(Stream& s, uint8_t v) { SerWriteU8(s, v); }
template <typename Stream> inline void Serialize(Stream& s, int16_t v) { SerWriteLE16(s, static_cast<uint16_t>(v)); }
template <typename Stream> inline void Serialize(Stream& s, uint16_t v) { SerWriteLE16(s, v); }
template <typename Stream> inline void Serialize(Stream& s, int32_t v) { SerWriteLE32(s, static_cast<uint32_t>(v)); }
template <typename Stream> inline void Serialize(Stream& s, uint32_t v) { SerWriteLE32(s, v); }
template <typename Stream> inline void Serialize(Stream& s, int64_t v) { SerWriteLE64(s, static_cast<uint64_t>(v)); }
template <typename Stream> inline void Serialize(Stream& s, uint64_t v) { SerWriteLE64(s, v); }
template <typename Stream, typename B, typename std::enable_if<std::is_same<B, bool>::value, int>::type>
inline void Serialize(Stream& s, B v)
{
    SerWriteU8(s, v ? 1 : 0);
}
template <typename Stream> inline void Serialize(Stream& s, double v)
{
    static_assert(sizeof(double) == 8 && std::numeric_limits<double>::is_iec559, "IEEE-754 double");
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    SerWriteLE64(s, bits);
}

template <typename Stream> inline void Unserialize(Stream& s, char& v) { v = static_cast<char>(SerReadU8(s)); }
template <typename Stream> inline void Unserialize(Stream& s, int8_t& v) { v = static_cast<int8_t>(SerReadU8(s)); }
template <typename Stream> inline void Unserialize(Stream& s, uint8_t& v) { v = SerReadU8(s); }
template <typename Stream> inline void Unserialize(Stream& s, int16_t& v) { v = static_cast<int16_t>(SerReadLE16(s)); }
template <typename Stream> inline void Unserialize(Stream& s, uint16_t& v) { v = SerReadLE16(s); }
template <typename Stream> inline void Unserialize(Stream& s, int32_t& v) { v = static_cast<int32_t>(SerReadLE32(s)); }
template <typename Stream> inline void Unserialize(Stream& s, uint32_t& v) { v = SerReadLE32(s); }
template <typename Stream> inline void Unserialize(Stream& s, int64_t& v) { v = static_cast<int64_t>(SerReadLE64(s)); }
template <typename Stream> inline void Unserialize(Stream& s, uint64_t& v) { v = SerReadLE64(s); }
// Any non-zero byte reads as true.
template <typename Stream> inline void Unserialize(Stream& s, bool& v) { v = SerReadU8(s) != 0; }
template <typename Stream> inline void Unserialize(Stream& s, double& v)
{
    const uint64_t bits = SerReadLE64(s);
    std::memcpy(&v, &bits, 8);
}

// ---------------------------------------------------------------------------
// Fixed byte arrays (the message start among them): raw bytes, no prefix.

template <typename Stream, size_t N> void Serialize(Stream& s, const unsigned char (&a)[N])
{
    s.write(reinterpret_cast<const char*>(a), N);
}
template <typename Stream, size_t N> void Serialize(Stream& s, const char (&a)[N]) { s.write(a, N); }
template <typename Stream, size_t N> void Serialize(Stream& s, const std::array<unsigned char, N>& a)
{
    s.write(reinterpret_cast<const char*>(a.data()), N);
}
template <typename Stream, size_t N> void Unserialize(Stream& s, unsigned char (&a)[N])
{
    s.read(reinterpret_cast<char*>(a), N);
}
template <typename Stream, size_t N> void Unserialize(Stream& s, char (&a)[N]) { s.read(a, N); }
template <typename Stream, size_t N> void Unserialize(Stream& s, std::array<unsigned char, N>& a)
{
    s.read(reinterpret_cast<char*>(a.data()), N);
}

// ---------------------------------------------------------------------------
// Strings: compact size of the byte length, then the bytes. Read at once;
// the compact size already bounds it by MAX_SIZE.

template <typename Stream, typename Tr, typename A> void Serialize(Stream& s, const std::basic_string<char, Tr, A>& str)
{
    WriteCompactSize(s, str.size());
    if (!str.empty()) s.write(str.data(), str.size());
}
template <typename Stream, typename Tr, typename A> void Unserialize(Stream& s, std::basic_string<char, Tr, A>& str)
{
    const uint64_t n = ReadCompactSize(s);
    str.resize(n);
    if (n != 0) s.read(&str[0], n);
}

// A string whose length may not exceed limit; a longer one throws
// "String length limit exceeded" before any of its bytes is read.
template <typename Stream>
void ReadLimitedString(Stream& s, std::string& str, size_t limit)
{
    const uint64_t n = ReadCompactSize(s);
    if (n > limit) throw StreamFailure("String length limit exceeded");
    str.resize(n);
    if (n != 0) s.read(&str[0], n);
}

// ---------------------------------------------------------------------------
// Vectors: compact size of the count, then the elements.

namespace ser_detail {

template <typename Stream, typename ByteVec>
void WriteByteVector(Stream& s, const ByteVec& v)
{
    WriteCompactSize(s, v.size());
    if (v.size() != 0) s.write(reinterpret_cast<const char*>(&v[0]), v.size());
}

// Grows the target batch by batch, so a false count fails at the real end
// of the stream after at most one batch of memory.
template <typename Stream, typename ByteVec>
void ReadByteVector(Stream& s, ByteVec& v)
{
    v.clear();
    const uint64_t n = ReadCompactSize(s);
    uint64_t got = 0;
    while (got < n) {
        const uint64_t batch = std::min<uint64_t>(n - got, MAX_VECTOR_BATCH_BYTES);
        v.resize(got + batch);
        s.read(reinterpret_cast<char*>(&v[got]), batch);
        got += batch;
    }
}

} // namespace ser_detail

template <typename Stream, unsigned int N> void Serialize(Stream& s, const prevector<N, unsigned char>& v)
{
    ser_detail::WriteByteVector(s, v);
}
// The script keeps its capacity while it is emptied.
template <typename Stream, unsigned int N> void Unserialize(Stream& s, prevector<N, unsigned char>& v)
{
    ser_detail::ReadByteVector(s, v);
}
template <typename Stream, typename A> void Serialize(Stream& s, const std::vector<unsigned char, A>& v)
{
    ser_detail::WriteByteVector(s, v);
}
template <typename Stream, typename A> void Unserialize(Stream& s, std::vector<unsigned char, A>& v)
{
    ser_detail::ReadByteVector(s, v);
}
template <typename Stream, typename A> void Serialize(Stream& s, const std::vector<char, A>& v)
{
    ser_detail::WriteByteVector(s, v);
}
template <typename Stream, typename A> void Unserialize(Stream& s, std::vector<char, A>& v)
{
    ser_detail::ReadByteVector(s, v);
}

template <typename Stream, typename T, typename A> void Serialize(Stream& s, const std::vector<T, A>& v)
{
    static_assert(!std::is_same<T, bool>::value, "vector<bool> has no encoding");
    WriteCompactSize(s, v.size());
    for (const T& item : v) Serialize(s, item);
}
// Resizes in batches of MAX_VECTOR_BATCH_BYTES worth of elements (new ones
// default-constructed) and reads up to each mark.
template <typename Stream, typename T, typename A> void Unserialize(Stream& s, std::vector<T, A>& v)
{
    static_assert(!std::is_same<T, bool>::value, "vector<bool> has no encoding");
    v.clear();
    const uint64_t n = ReadCompactSize(s);
    const uint64_t per_batch = std::max<uint64_t>(1, MAX_VECTOR_BATCH_BYTES / sizeof(T));
    uint64_t i = 0, mark = 0;
    while (i < n) {
        mark = std::min<uint64_t>(n, mark + per_batch);
        v.resize(mark);
        for (; i < mark; ++i) Unserialize(s, v[i]);
    }
}

// ---------------------------------------------------------------------------
// Pairs, maps and sets. Maps and sets are written in key order and insert
// entries as they are read: of two equal keys the first read wins.

template <typename Stream, typename K, typename V> void Serialize(Stream& s, const std::pair<K, V>& p)
{
    Serialize(s, p.first);
    Serialize(s, p.second);
}
template <typename Stream, typename K, typename V> void Unserialize(Stream& s, std::pair<K, V>& p)
{
    Unserialize(s, p.first);
    Unserialize(s, p.second);
}

template <typename Stream, typename K, typename V, typename C, typename A>
void Serialize(Stream& s, const std::map<K, V, C, A>& m)
{
    WriteCompactSize(s, m.size());
    for (const auto& entry : m) {
        Serialize(s, entry.first);
        Serialize(s, entry.second);
    }
}
template <typename Stream, typename K, typename V, typename C, typename A>
void Unserialize(Stream& s, std::map<K, V, C, A>& m)
{
    m.clear();
    const uint64_t n = ReadCompactSize(s);
    for (uint64_t i = 0; i < n; ++i) {
        std::pair<K, V> entry;
        Unserialize(s, entry.first);
        Unserialize(s, entry.second);
        m.insert(std::move(entry));
    }
}

template <typename Stream, typename K, typename C, typename A> void Serialize(Stream& s, const std::set<K, C, A>& m)
{
    WriteCompactSize(s, m.size());
    for (const K& key : m) Serialize(s, key);
}
template <typename Stream, typename K, typename C, typename A> void Unserialize(Stream& s, std::set<K, C, A>& m)
{
    m.clear();
    const uint64_t n = ReadCompactSize(s);
    for (uint64_t i = 0; i < n; ++i) {
        K key;
        Unserialize(s, key);
        m.insert(std::move(key));
    }
}

// ---------------------------------------------------------------------------
// Shared handles to immutable records (transactions, blocks): the object
// pointed to. Reading builds a fresh object, through a
// T(DeserializeTag, Stream&) constructor when T has one.

template <typename Stream, typename T> void Serialize(Stream& s, const std::shared_ptr<const T>& p)
{
    assert(p != nullptr);
    Serialize(s, *p);
}
template <typename Stream, typename T> void Unserialize(Stream& s, std::shared_ptr<const T>& p)
{
    if constexpr (std::is_constructible<T, DeserializeTag, Stream&>::value) {
        p = std::make_shared<const T>(DESERIALIZE, s);
    } else {
        auto fresh = std::make_shared<T>();
        Unserialize(s, *fresh);
        p = std::move(fresh);
    }
}

// ---------------------------------------------------------------------------
// CryptoNote archive varints: little-endian base 128, least significant group
// first, no offset. Used only by the CryptoNote header part and structures.

// Writes v; stops writing as soon as os has failed.
void binary_archive_write_varint(std::ostream& os, uint64_t v);

// The bytes binary_archive_write_varint writes for v.
std::string varint_to_bytes(uint64_t v);

// Read a varint into an 8-bit or 64-bit field. Returns the number of bytes
// read, -1 when the value overflows the field, or -2 when the encoding ends
// in a zero group (not the shortest form). At the end of input the count so
// far is returned (0 if nothing was read) and the field holds the groups read
// so far, even when the last byte asked for more: the archive reader treats
// that case as a failed read. The field is set to 0 first.
[[nodiscard]] int decode_varint_u8(std::istream& is, uint8_t& value);
[[nodiscard]] int decode_varint_u64(std::istream& is, uint64_t& value);

#endif
