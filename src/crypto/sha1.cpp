/*
 * Hashes 64-byte blocks by expanding each to 80 words and mixing them into a five-word state.
 * Update runs TransformBlock on whole blocks and leaves any remainder in m_buf. Finish passes
 * padding and length through Update, then writes the state big-endian.
 */
#include <crypto/sha1.h>

#include <crypto/common.h>

#include <cstring>

using crypto_internal::ReadBE32;
using crypto_internal::WriteBE32;
using crypto_internal::WriteBE64;

namespace {

constexpr uint32_t INITIAL_STATE[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};

inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void TransformBlock(uint32_t* s, const unsigned char* block)
{
    uint32_t w[80];
    for (int t = 0; t < 16; ++t) w[t] = ReadBE32(block + 4 * t);
    // Word 16, for example, is w[13] ^ w[8] ^ w[2] ^ w[0], rotated left by 1.
    for (int t = 16; t < 80; ++t) w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t a = s[0], b = s[1], c = s[2], d = s[3], e = s[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f, k;
        if (t < 20) {
            // Takes the bit of c where b is 1 and the bit of d where b is 0.
            f = d ^ (b & (c ^ d));
            k = 0x5a827999;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ed9eba1;
        } else if (t < 60) {
            // Bitwise majority of b, c and d.
            f = (b & c) | (d & (b | c));
            k = 0x8f1bbcdc;
        } else {
            f = b ^ c ^ d;
            k = 0xca62c1d6;
        }
        const uint32_t temp = Rotl(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = temp;
    }
    s[0] += a;
    s[1] += b;
    s[2] += c;
    s[3] += d;
    s[4] += e;
}

} // namespace

CSha1Context::CSha1Context() { Reset(); }

CSha1Context& CSha1Context::Reset()
{
    std::memcpy(m_state, INITIAL_STATE, sizeof(m_state));
    std::memset(m_buf, 0, sizeof(m_buf));
    // This empties the buffer: BufferedUpdate derives the fill level from m_count.
    m_count = 0;
    return *this;
}

CSha1Context& CSha1Context::Update(const unsigned char* data, size_t len)
{
    crypto_internal::BufferedUpdate<BLOCK_SIZE>(m_buf, m_count, data, len,
                                                [this](const unsigned char* p, size_t blocks) {
                                                    for (; blocks > 0; --blocks, p += BLOCK_SIZE) {
                                                        TransformBlock(m_state, p);
                                                    }
                                                });
    return *this;
}

void CSha1Context::Finish(unsigned char out[OUTPUT_SIZE])
{
    static const unsigned char PAD[BLOCK_SIZE] = {0x80};
    unsigned char length[8];
    // Must precede the padding, which Update counts too.
    WriteBE64(length, m_count << 3);
    // A count of 55 needs only the 0x80 byte: 1 + 64 % 64 = 1.
    Update(PAD, 1 + ((119 - (m_count % 64)) % 64));
    Update(length, 8);
    for (int i = 0; i < 5; ++i) {
        WriteBE32(out + 4 * i, m_state[i]);
    }
}
