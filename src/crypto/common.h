// Fixed-width endian reads and writes at any alignment, for the hash code.
// Internal to crypto/: other layers use their own serialisation.
#ifndef YELT_CRYPTO_COMMON_H
#define YELT_CRYPTO_COMMON_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace crypto_internal {

inline uint32_t ReadLE32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint32_t ReadBE32(const unsigned char* p)
{
    return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
}

inline uint64_t ReadBE64(const unsigned char* p)
{
    return uint64_t(ReadBE32(p)) << 32 | ReadBE32(p + 4);
}

inline void WriteLE32(unsigned char* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

inline void WriteBE32(unsigned char* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

inline void WriteLE64(unsigned char* p, uint64_t v)
{
    WriteLE32(p, uint32_t(v));
    WriteLE32(p + 4, uint32_t(v >> 32));
}

inline void WriteBE64(unsigned char* p, uint64_t v)
{
    WriteBE32(p, uint32_t(v >> 32));
    WriteBE32(p + 4, uint32_t(v));
}

/**
 * The buffering shared by the block hashes (block size B). `count` is every
 * byte written so far, so count % B bytes wait in `buf`. transform(p, n) must
 * process the n whole blocks at p; blocks that need no buffering are passed
 * straight from the caller's memory in one call.
 */
template <size_t B, typename TransformFn>
inline void BufferedUpdate(unsigned char* buf, uint64_t& count, const unsigned char* data, size_t len,
                           TransformFn&& transform)
{
    if (len == 0) return;
    size_t fill = count % B;
    if (fill > 0 && fill + len >= B) {
        const size_t take = B - fill;
        std::memcpy(buf + fill, data, take);
        count += take;
        data += take;
        len -= take;
        transform(buf, size_t{1});
        fill = 0;
    }
    if (len >= B) {
        const size_t blocks = len / B;
        transform(data, blocks);
        data += blocks * B;
        len -= blocks * B;
        count += blocks * B;
    }
    if (len > 0) {
        std::memcpy(buf + fill, data, len);
        count += len;
    }
}

} // namespace crypto_internal

#endif // YELT_CRYPTO_COMMON_H
