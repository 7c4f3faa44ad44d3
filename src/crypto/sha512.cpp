/*
 * Computes SHA-512 incrementally. Reset loads the initial chaining values, Update passes input
 * through a one-block buffer and runs TransformBlock on whole blocks, and Finish sends the padding
 * and the message length through Update before writing the state out big-endian. The chaining
 * state, the partial block and the byte count all live in the context, so the digest covers the
 * bytes given since the last Reset however they were split between calls. After Finish the state
 * includes the padding, so the context needs a Reset before the next message.
 */
#include <crypto/sha512.h>

#include <crypto/common.h>

#include <cstring>

using crypto_internal::ReadBE64;
using crypto_internal::WriteBE64;

namespace {

// First 64 bits of the fractional parts of the square roots of the first 8 primes.
constexpr uint64_t INITIAL_STATE[8] = {
    0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL, 0xa54ff53a5f1d36f1ULL,
    0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL, 0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL,
};

// First 64 bits of the fractional parts of the cube roots of the first 80 primes.
constexpr uint64_t K[80] = {
    0x428a2f98d728ae22ULL, 0x7137449123ef65cdULL, 0xb5c0fbcfec4d3b2fULL, 0xe9b5dba58189dbbcULL,
    0x3956c25bf348b538ULL, 0x59f111f1b605d019ULL, 0x923f82a4af194f9bULL, 0xab1c5ed5da6d8118ULL,
    0xd807aa98a3030242ULL, 0x12835b0145706fbeULL, 0x243185be4ee4b28cULL, 0x550c7dc3d5ffb4e2ULL,
    0x72be5d74f27b896fULL, 0x80deb1fe3b1696b1ULL, 0x9bdc06a725c71235ULL, 0xc19bf174cf692694ULL,
    0xe49b69c19ef14ad2ULL, 0xefbe4786384f25e3ULL, 0x0fc19dc68b8cd5b5ULL, 0x240ca1cc77ac9c65ULL,
    0x2de92c6f592b0275ULL, 0x4a7484aa6ea6e483ULL, 0x5cb0a9dcbd41fbd4ULL, 0x76f988da831153b5ULL,
    0x983e5152ee66dfabULL, 0xa831c66d2db43210ULL, 0xb00327c898fb213fULL, 0xbf597fc7beef0ee4ULL,
    0xc6e00bf33da88fc2ULL, 0xd5a79147930aa725ULL, 0x06ca6351e003826fULL, 0x142929670a0e6e70ULL,
    0x27b70a8546d22ffcULL, 0x2e1b21385c26c926ULL, 0x4d2c6dfc5ac42aedULL, 0x53380d139d95b3dfULL,
    0x650a73548baf63deULL, 0x766a0abb3c77b2a8ULL, 0x81c2c92e47edaee6ULL, 0x92722c851482353bULL,
    0xa2bfe8a14cf10364ULL, 0xa81a664bbc423001ULL, 0xc24b8b70d0f89791ULL, 0xc76c51a30654be30ULL,
    0xd192e819d6ef5218ULL, 0xd69906245565a910ULL, 0xf40e35855771202aULL, 0x106aa07032bbd1b8ULL,
    0x19a4c116b8d2d0c8ULL, 0x1e376c085141ab53ULL, 0x2748774cdf8eeb99ULL, 0x34b0bcb5e19b48a8ULL,
    0x391c0cb3c5c95a63ULL, 0x4ed8aa4ae3418acbULL, 0x5b9cca4f7763e373ULL, 0x682e6ff3d6b2b8a3ULL,
    0x748f82ee5defb2fcULL, 0x78a5636f43172f60ULL, 0x84c87814a1f0ab72ULL, 0x8cc702081a6439ecULL,
    0x90befffa23631e28ULL, 0xa4506cebde82bde9ULL, 0xbef9a3f7b2c67915ULL, 0xc67178f2e372532bULL,
    0xca273eceea26619cULL, 0xd186b8c721c0c207ULL, 0xeada7dd6cde0eb1eULL, 0xf57d4f7fee6ed178ULL,
    0x06f067aa72176fbaULL, 0x0a637dc5a2c898a6ULL, 0x113f9804bef90daeULL, 0x1b710b35131c471bULL,
    0x28db77f523047d84ULL, 0x32caab7b40c72493ULL, 0x3c9ebe0a15c9bebcULL, 0x431d67c49c100d4cULL,
    0x4cc5d4becb3e42b6ULL, 0x597f299cfc657e2aULL, 0x5fcb6fab3ad6faecULL, 0x6c44198c4a475817ULL,
};

// Requires n between 1 and 63: with n = 0 the left shift would be by 64 bits, which is undefined
// for a 64-bit type.
inline uint64_t Rotr(uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }
inline uint64_t BigSigma0(uint64_t x) { return Rotr(x, 28) ^ Rotr(x, 34) ^ Rotr(x, 39); }
inline uint64_t BigSigma1(uint64_t x) { return Rotr(x, 14) ^ Rotr(x, 18) ^ Rotr(x, 41); }
inline uint64_t SmallSigma0(uint64_t x) { return Rotr(x, 1) ^ Rotr(x, 8) ^ (x >> 7); }
inline uint64_t SmallSigma1(uint64_t x) { return Rotr(x, 19) ^ Rotr(x, 61) ^ (x >> 6); }
// Takes the bit of y where x is 1 and the bit of z where x is 0. With x=1100, y=1010, z=0110: y^z
// is 1100, masked by x it stays 1100, and xor with z gives 1010.
inline uint64_t Ch(uint64_t x, uint64_t y, uint64_t z) { return z ^ (x & (y ^ z)); }
inline uint64_t Maj(uint64_t x, uint64_t y, uint64_t z) { return (x & y) | (z & (x | y)); }

// Folds one 128-byte block into the eight chaining words at s. The additions rely on unsigned
// 64-bit wraparound, which is the modulo 2^64 arithmetic SHA-512 is defined with.
void TransformBlock(uint64_t* s, const unsigned char* block)
{
    uint64_t w[80];
    for (int t = 0; t < 16; ++t) w[t] = ReadBE64(block + 8 * t);
    for (int t = 16; t < 80; ++t) {
        // Each word depends only on earlier ones, so t must rise: w[16] is built from w[14], w[9],
        // w[1] and w[0].
        w[t] = SmallSigma1(w[t - 2]) + w[t - 7] + SmallSigma0(w[t - 15]) + w[t - 16];
    }
    uint64_t a = s[0], b = s[1], c = s[2], d = s[3], e = s[4], f = s[5], g = s[6], h = s[7];
    for (int t = 0; t < 80; ++t) {
        const uint64_t t1 = h + BigSigma1(e) + Ch(e, f, g) + K[t] + w[t];
        const uint64_t t2 = BigSigma0(a) + Maj(a, b, c);
        // The shift runs from h down to a so that each variable receives its neighbour's old
        // value. t1 and t2 are computed first because they read values that are overwritten here.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Adding the block's starting state back in keeps the compression from being undone by running
    // the rounds in reverse.
    s[0] += a;
    s[1] += b;
    s[2] += c;
    s[3] += d;
    s[4] += e;
    s[5] += f;
    s[6] += g;
    s[7] += h;
}

} // namespace

CSha512Context::CSha512Context() { Reset(); }

CSha512Context& CSha512Context::Reset()
{
    std::memcpy(m_state, INITIAL_STATE, sizeof(m_state));
    std::memset(m_buf, 0, sizeof(m_buf));
    m_count = 0;
    return *this;
}

CSha512Context& CSha512Context::Update(const unsigned char* data, size_t len)
{
    crypto_internal::BufferedUpdate<BLOCK_SIZE>(m_buf, m_count, data, len,
                                                [this](const unsigned char* p, size_t blocks) {
                                                    for (; blocks > 0; --blocks, p += BLOCK_SIZE) {
                                                        TransformBlock(m_state, p);
                                                    }
                                                });
    return *this;
}

void CSha512Context::Finish(unsigned char out[OUTPUT_SIZE])
{
    static const unsigned char PAD[BLOCK_SIZE] = {0x80};
    // A 128-bit length; the count is 64-bit, so the upper half is always zero.
    unsigned char length[16] = {0};
    // The bit length has to be captured before the padding goes through Update, which advances
    // m_count. A 3-byte message stores 24.
    WriteBE64(length + 8, m_count << 3);
    // Pads until 16 bytes remain in a block for the length. A count of 0 gives 112 bytes, 111
    // gives 1, and 112 gives 128, spilling into a further block. Using 239, which is 111 + 128,
    // keeps the subtraction from going below zero.
    Update(PAD, 1 + ((239 - (m_count % 128)) % 128));
    Update(length, 16);
    for (int i = 0; i < 8; ++i) {
        WriteBE64(out + 8 * i, m_state[i]);
    }
}
