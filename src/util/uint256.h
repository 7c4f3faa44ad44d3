// Opaque fixed-width byte values: block and transaction ids, merkle roots,
// key and script identifiers. They compare, print and parse; they have no
// arithmetic (see arith_uint256.h for that).
//
// Byte 0 is the byte that serialisation and hashing write first. The hex text
// shows the bytes from the last to the first, so byte 0 gives its last two
// digits.
//
// Thread-safety: plain values; concurrent reads are safe, writes need the
// caller's own synchronisation.
#ifndef YELT_UTIL_UINT256_H
#define YELT_UTIL_UINT256_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// A blob of BITS / 8 bytes and nothing else; never allocates.
template <unsigned int BITS>
class FixedBlob
{
    static_assert(BITS % 8 == 0 && BITS > 0, "whole bytes only");

public:
    static constexpr size_t WIDTH = BITS / 8;

    // All bytes zero ("null").
    constexpr FixedBlob() : m_bytes{} {}

    // The bytes of vch, byte 0 first. A vector of any other length than
    // WIDTH is a programming error and stops the program.
    static FixedBlob FromByteVector(const std::vector<unsigned char>& vch);

    // True when every byte is zero.
    [[nodiscard]] bool IsZero() const
    {
        for (unsigned char b : m_bytes) {
            if (b != 0) return false;
        }
        return true;
    }
    void SetZero() { std::memset(m_bytes, 0, sizeof(m_bytes)); }

    // Three-way compare of the raw bytes from byte 0 upward (memory order,
    // not the numeric order of the hex text): <0, 0 or >0.
    int CompareBytes(const FixedBlob& other) const { return std::memcmp(m_bytes, other.m_bytes, sizeof(m_bytes)); }

    friend bool operator==(const FixedBlob& a, const FixedBlob& b) { return a.CompareBytes(b) == 0; }
    friend bool operator!=(const FixedBlob& a, const FixedBlob& b) { return a.CompareBytes(b) != 0; }
    friend bool operator<(const FixedBlob& a, const FixedBlob& b) { return a.CompareBytes(b) < 0; }

    // Lower-case hex, two digits per byte, last byte first (2 * WIDTH digits).
    std::string HexText() const;

    // Bytes 0-7 as a little-endian number; the hash-table key of block ids.
    uint64_t LowWord64() const
    {
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = (v << 8) | m_bytes[i];
        return v;
    }

    unsigned char* begin() { return m_bytes; }
    unsigned char* end() { return m_bytes + WIDTH; }
    const unsigned char* begin() const { return m_bytes; }
    const unsigned char* end() const { return m_bytes + WIDTH; }
    static constexpr size_t size() { return WIDTH; }

    // Raw bytes, byte 0 first, no length prefix. The stream's read() throws
    // on short input; the blob then holds whatever was copied.
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        s.write(reinterpret_cast<const char*>(m_bytes), WIDTH);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        s.read(reinterpret_cast<char*>(m_bytes), WIDTH);
    }

protected:
    unsigned char m_bytes[WIDTH];
};

// 160-bit opaque value: the base of the key and script identifiers.
class Blob160 : public FixedBlob<160>
{
public:
    constexpr Blob160() = default;
    Blob160(const FixedBlob<160>& b) : FixedBlob<160>(b) {}
};

// 256-bit opaque value: hashes and ids.
class uint256 : public FixedBlob<256>
{
public:
    constexpr uint256() = default;
    uint256(const FixedBlob<256>& b) : FixedBlob<256>(b) {}

    // Parses hex text; never fails. Leading white space and an optional
    // "0x"/"0X" are skipped, the longest run of hex digits that follows is
    // read from its end (its last digit is the low nibble of byte 0), and
    // anything after the run is ignored. Surplus leading digits are dropped;
    // text without digits gives zero. psz must be NUL-terminated.
    void SetHexChars(const char* psz);
    void SetHexString(const std::string& str) { SetHexChars(str.c_str()); }
};

// A fresh uint256 parsed by uint256::SetHexChars.
inline uint256 uint256S(const char* psz)
{
    uint256 v;
    v.SetHexChars(psz);
    return v;
}
inline uint256 uint256S(const std::string& str) { return uint256S(str.c_str()); }

extern template class FixedBlob<160>;
extern template class FixedBlob<256>;

#endif
