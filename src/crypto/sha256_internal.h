// Constants and round helpers shared by the SHA-256 transforms. Internal to crypto/.
#ifndef YELT_CRYPTO_SHA256_INTERNAL_H
#define YELT_CRYPTO_SHA256_INTERNAL_H

#include <cstdint>

namespace sha256_internal {

// First 32 bits of the fractional parts of the square roots of the first 8 primes.
static constexpr uint32_t INITIAL_STATE[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// First 32 bits of the fractional parts of the cube roots of the first 64 primes.
alignas(16) static constexpr uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

static inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
static inline uint32_t BigSigma0(uint32_t x) { return Rotr(x, 2) ^ Rotr(x, 13) ^ Rotr(x, 22); }
static inline uint32_t BigSigma1(uint32_t x) { return Rotr(x, 6) ^ Rotr(x, 11) ^ Rotr(x, 25); }
static inline uint32_t SmallSigma0(uint32_t x) { return Rotr(x, 7) ^ Rotr(x, 18) ^ (x >> 3); }
static inline uint32_t SmallSigma1(uint32_t x) { return Rotr(x, 17) ^ Rotr(x, 19) ^ (x >> 10); }
static inline uint32_t Ch(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
static inline uint32_t Maj(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (z & (x | y)); }

// One round; wk is the round constant plus the schedule word. The caller
// rotates the roles of the eight working variables instead of moving them.
static inline void Round(uint32_t a, uint32_t b, uint32_t c, uint32_t& d, uint32_t e, uint32_t f,
                         uint32_t g, uint32_t& h, uint32_t wk)
{
    const uint32_t t1 = h + BigSigma1(e) + Ch(e, f, g) + wk;
    const uint32_t t2 = BigSigma0(a) + Maj(a, b, c);
    d += t1;
    h = t1 + t2;
}

} // namespace sha256_internal

// Eight rounds starting at round i, with WK(n) giving round n's constant plus
// schedule word; after eight the variables are back in their original roles.
#define YELT_SHA256_ROUNDS8(i, WK)                                        \
    do {                                                                  \
        sha256_internal::Round(a, b, c, d, e, f, g, h, WK((i) + 0));      \
        sha256_internal::Round(h, a, b, c, d, e, f, g, WK((i) + 1));      \
        sha256_internal::Round(g, h, a, b, c, d, e, f, WK((i) + 2));      \
        sha256_internal::Round(f, g, h, a, b, c, d, e, WK((i) + 3));      \
        sha256_internal::Round(e, f, g, h, a, b, c, d, WK((i) + 4));      \
        sha256_internal::Round(d, e, f, g, h, a, b, c, WK((i) + 5));      \
        sha256_internal::Round(c, d, e, f, g, h, a, b, WK((i) + 6));      \
        sha256_internal::Round(b, c, d, e, f, g, h, a, WK((i) + 7));      \
    } while (0)

#endif // YELT_CRYPTO_SHA256_INTERNAL_H
