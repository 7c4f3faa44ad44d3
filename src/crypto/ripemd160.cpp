/*
 * Hashes 64-byte blocks through two parallel lines of 80 steps, which start from the same state
 * and are merged back into it after each block. Update leaves the buffering to BufferedUpdate,
 * which holds a partial block in m_buf and passes whole ones to TransformBlock. Finish sends its
 * padding and length through Update as well, then writes out the state. Message words, length and
 * digest are all little-endian.
 */
#include <crypto/ripemd160.h>

#include <crypto/common.h>

#include <cstring>

using crypto_internal::ReadLE32;
using crypto_internal::WriteLE32;
using crypto_internal::WriteLE64;

namespace {

constexpr uint32_t INITIAL_STATE[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};

// Per round of 16 steps: the additive constants of the left and right lines.
constexpr uint32_t KL[5] = {0x00000000, 0x5a827999, 0x6ed9eba1, 0x8f1bbcdc, 0xa953fd4e};
constexpr uint32_t KR[5] = {0x50a28be6, 0x5c4dd124, 0x6d703ef3, 0x7a6d76e9, 0x00000000};

// Message word taken at each of the 80 steps.
constexpr uint8_t RL[80] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
    7, 4, 13, 1, 10, 6, 15, 3, 12, 0, 9, 5, 2, 14, 11, 8,
    3, 10, 14, 4, 9, 15, 8, 1, 2, 7, 0, 6, 13, 11, 5, 12,
    1, 9, 11, 10, 0, 8, 12, 4, 13, 3, 7, 15, 14, 5, 6, 2,
    4, 0, 5, 9, 7, 12, 2, 10, 14, 1, 3, 8, 11, 6, 15, 13};
constexpr uint8_t RR[80] = {
    5, 14, 7, 0, 9, 2, 11, 4, 13, 6, 15, 8, 1, 10, 3, 12,
    6, 11, 3, 7, 0, 13, 5, 10, 14, 15, 8, 12, 4, 9, 1, 2,
    15, 5, 1, 3, 7, 14, 6, 9, 11, 8, 12, 2, 10, 0, 4, 13,
    8, 6, 4, 1, 3, 11, 15, 0, 5, 12, 2, 13, 9, 7, 10, 14,
    12, 15, 10, 4, 1, 5, 8, 7, 6, 2, 13, 14, 0, 3, 9, 11};

// Left-rotation amount at each step.
constexpr uint8_t SL[80] = {
    11, 14, 15, 12, 5, 8, 7, 9, 11, 13, 14, 15, 6, 7, 9, 8,
    7, 6, 8, 13, 11, 9, 7, 15, 7, 12, 15, 9, 11, 7, 13, 12,
    11, 13, 6, 7, 14, 9, 13, 15, 14, 8, 13, 6, 5, 12, 7, 5,
    11, 12, 14, 15, 14, 15, 9, 8, 9, 14, 5, 6, 8, 6, 5, 12,
    9, 15, 5, 11, 6, 8, 13, 12, 5, 12, 13, 14, 11, 8, 5, 6};
constexpr uint8_t SR[80] = {
    8, 9, 9, 11, 13, 15, 15, 5, 7, 7, 8, 11, 14, 14, 12, 6,
    9, 13, 15, 7, 12, 8, 9, 11, 7, 7, 12, 7, 6, 15, 13, 11,
    9, 7, 15, 11, 8, 6, 6, 14, 12, 13, 5, 14, 13, 13, 7, 5,
    15, 5, 8, 11, 14, 14, 6, 14, 6, 9, 12, 9, 12, 5, 15, 8,
    8, 5, 12, 9, 12, 5, 14, 6, 8, 13, 6, 5, 15, 13, 11, 11};

// n must be 1 to 31, since a shift by 32 is undefined; the callers pass 5 to 15.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The five boolean functions; the left line uses them in order 0..4, the right in 4..0.
inline uint32_t F(int j, uint32_t x, uint32_t y, uint32_t z)
{
    switch (j) {
    case 0: return x ^ y ^ z;
    case 1: return (x & y) | (~x & z);
    case 2: return (x | ~y) ^ z;
    case 3: return (x & z) | (y & ~z);
    // Serves j == 4, which the right line uses first: 4 - round is 4 for steps 0 to 15.
    default: return x ^ (y | ~z);
    }
}

void TransformBlock(uint32_t* s, const unsigned char* block)
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = ReadLE32(block + 4 * i);

    uint32_t al = s[0], bl = s[1], cl = s[2], dl = s[3], el = s[4];
    uint32_t ar = s[0], br = s[1], cr = s[2], dr = s[3], er = s[4];
    for (int j = 0; j < 80; ++j) {
        const int round = j / 16;
        // t needs all five old words, so it is computed first; the moves below then read each word
        // before overwriting it.
        uint32_t t = Rotl(al + F(round, bl, cl, dl) + x[RL[j]] + KL[round], SL[j]) + el;
        al = el;
        el = dl;
        dl = Rotl(cl, 10);
        cl = bl;
        bl = t;
        t = Rotl(ar + F(4 - round, br, cr, dr) + x[RR[j]] + KR[round], SR[j]) + er;
        ar = er;
        er = dr;
        dr = Rotl(cr, 10);
        cr = br;
        br = t;
    }
    // Each new word sums one input word, one left word and one right word. t holds back the new
    // s[0] because the s[4] line still reads the old one.
    const uint32_t t = s[1] + cl + dr;
    s[1] = s[2] + dl + er;
    s[2] = s[3] + el + ar;
    s[3] = s[4] + al + br;
    s[4] = s[0] + bl + cr;
    s[0] = t;
}

} // namespace

CRipemd160Context::CRipemd160Context() { Reset(); }

CRipemd160Context& CRipemd160Context::Reset()
{
    std::memcpy(m_state, INITIAL_STATE, sizeof(m_state));
    std::memset(m_buf, 0, sizeof(m_buf));
    m_count = 0;
    return *this;
}

CRipemd160Context& CRipemd160Context::Update(const unsigned char* data, size_t len)
{
    crypto_internal::BufferedUpdate<BLOCK_SIZE>(m_buf, m_count, data, len,
                                                [this](const unsigned char* p, size_t blocks) {
                                                    for (; blocks > 0; --blocks, p += BLOCK_SIZE) {
                                                        TransformBlock(m_state, p);
                                                    }
                                                });
    return *this;
}

void CRipemd160Context::Finish(unsigned char out[OUTPUT_SIZE])
{
    static const unsigned char PAD[BLOCK_SIZE] = {0x80};
    unsigned char length[8];
    // Taken before padding, because Update adds the padding bytes to m_count.
    WriteLE64(length, m_count << 3);
    // Pads to 56 bytes modulo 64, leaving 8 for the length. A count of 3 gives 1 + 116 % 64 = 53,
    // and 3 + 53 = 56; a count of 56 gives 64, so the length ends a further block.
    Update(PAD, 1 + ((119 - (m_count % 64)) % 64));
    Update(length, 8);
    for (int i = 0; i < 5; ++i) {
        WriteLE32(out + 4 * i, m_state[i]);
    }
}
