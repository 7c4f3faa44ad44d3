// Short hashes (SipHash-2-4, MurmurHash3, the BIP32 child hash) and the
// uint256/Blob160-facing forms of double SHA-256 and Hash160.
//
// Thread-safety: every function is pure; a CSipHash24Context is a plain value
// used by one thread at a time.
#ifndef YELT_UTIL_HASH_H
#define YELT_UTIL_HASH_H

#include <util/uint256.h>

#include <cstddef>
#include <cstdint>
#include <vector>

/** Double SHA-256 of [begin, end). */
uint256 Hash(const unsigned char* begin, const unsigned char* end);
/** Double SHA-256 of [b1, e1) followed by [b2, e2): the merkle pair hash. */
uint256 Hash(const unsigned char* b1, const unsigned char* e1, const unsigned char* b2, const unsigned char* e2);
/** Double SHA-256 of a byte container with data() and size() (vector, string, prevector). */
template <typename T>
uint256 Hash(const T& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    return Hash(p, p + bytes.size());
}

/** RIPEMD-160 of SHA-256 of [begin, end). */
Blob160 Hash160(const unsigned char* begin, const unsigned char* end);
template <typename T>
Blob160 Hash160(const T& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    return Hash160(p, p + bytes.size());
}

/**
 * Incremental SipHash-2-4 with the 128-bit key (k0, k1). Finish leaves the
 * context unchanged, so a keyed prefix can be finished many times and
 * writing may go on afterwards.
 */
class CSipHash24Context
{
public:
    CSipHash24Context(uint64_t k0, uint64_t k1);
    /**
     * Absorbs one 8-byte word (little-endian message bytes). Only on a word
     * boundary: after WriteBytes left a partial word it stops the program
     * ("count % 8 == 0").
     */
    CSipHash24Context& WriteU64(uint64_t word);
    CSipHash24Context& WriteBytes(const unsigned char* data, size_t len);
    [[nodiscard]] uint64_t Finish() const;

private:
    uint64_t v0, v1, v2, v3;
    uint64_t tail;  // bytes of the incomplete word, little-endian
    uint64_t count; // bytes absorbed (never wraps in practice); its low 8 bits enter the final word
};

/** SipHash-2-4 of the 32 stored bytes of value. */
uint64_t SipHash24Uint256(uint64_t k0, uint64_t k1, const uint256& value);
/** SipHash-2-4 of the 32 stored bytes of value and the 4 little-endian bytes of extra. */
uint64_t SipHash24Uint256Extra(uint64_t k0, uint64_t k1, const uint256& value, uint32_t extra);

/** MurmurHash3, x86 32-bit form. */
uint32_t MurmurHash3(uint32_t seed, const unsigned char* data, size_t len);
inline uint32_t MurmurHash3(uint32_t seed, const std::vector<unsigned char>& data)
{
    return MurmurHash3(seed, data.data(), data.size());
}

/**
 * BIP32 child derivation step: HMAC-SHA512 keyed with chainCode over header,
 * the 32 data bytes and the child index big-endian (37 bytes). output[0..32)
 * is the key tweak, output[32..64) the child's chain code.
 */
void Bip32ChildHash(const unsigned char chainCode[32], uint32_t child, unsigned char header,
                    const unsigned char data[32], unsigned char output[64]);

#endif // YELT_UTIL_HASH_H
