/*
 * Produces a ChaCha20 keystream from a 16-word state of constants, key, 64-bit block counter and
 * 64-bit nonce. LoadKey comes first, since it clears counter and nonce; SetNonce and Seek then set
 * them. Keystream turns the state into 64-byte blocks and advances the counter after each.
 */
#include <crypto/chacha20.h>

#include <crypto/common.h>
#include <support/cleanse.h>

#include <cstring>

using crypto_internal::ReadLE32;
using crypto_internal::WriteLE32;

namespace {

inline uint32_t Rotl(uint32_t v, int c) { return (v << c) | (v >> (32 - c)); }

inline void QuarterRound(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d)
{
    a += b; d = Rotl(d ^ a, 16);
    c += d; b = Rotl(b ^ c, 12);
    a += b; d = Rotl(d ^ a, 8);
    c += d; b = Rotl(b ^ c, 7);
}

const unsigned char SIGMA[] = "expand 32-byte k";
const unsigned char TAU[] = "expand 16-byte k";

} // namespace

// Each pass does two rounds, columns then diagonals, so an odd rounds value loses its last round.
// Adding the input back keeps the mixing from being run backwards.
void ChaChaBlock(const uint32_t in[16], int rounds, unsigned char out[64])
{
    uint32_t x[16];
    std::memcpy(x, in, sizeof(x));
    for (int i = 0; i < rounds / 2; ++i) {
        QuarterRound(x[0], x[4], x[8], x[12]);
        QuarterRound(x[1], x[5], x[9], x[13]);
        QuarterRound(x[2], x[6], x[10], x[14]);
        QuarterRound(x[3], x[7], x[11], x[15]);
        QuarterRound(x[0], x[5], x[10], x[15]);
        QuarterRound(x[1], x[6], x[11], x[12]);
        QuarterRound(x[2], x[7], x[8], x[13]);
        QuarterRound(x[3], x[4], x[9], x[14]);
    }
    for (int i = 0; i < 16; ++i) WriteLE32(out + 4 * i, x[i] + in[i]);
    CleanseMemory(x, sizeof(x));
}

namespace {

void Block(const uint32_t in[16], unsigned char out[64]) { ChaChaBlock(in, 20, out); }

} // namespace

CChaCha20Stream::CChaCha20Stream()
{
    std::memset(m_input, 0, sizeof(m_input));
}

CChaCha20Stream::CChaCha20Stream(const unsigned char* key, size_t keylen) : CChaCha20Stream()
{
    LoadKey(key, keylen);
}

CChaCha20Stream::~CChaCha20Stream()
{
    CleanseMemory(m_input, sizeof(m_input));
}

// A keylen other than 32 is handled as 16: the same 16 key bytes fill both key halves, with TAU as
// constants.
void CChaCha20Stream::LoadKey(const unsigned char* key, size_t keylen)
{
    const unsigned char* constants = keylen == 32 ? SIGMA : TAU;
    const unsigned char* second = keylen == 32 ? key + 16 : key;
    for (int i = 0; i < 4; ++i) {
        m_input[i] = ReadLE32(constants + 4 * i);
        m_input[4 + i] = ReadLE32(key + 4 * i);
        m_input[8 + i] = ReadLE32(second + 4 * i);
    }
    m_input[12] = m_input[13] = m_input[14] = m_input[15] = 0;
}

void CChaCha20Stream::SetNonce(uint64_t nonce)
{
    m_input[14] = static_cast<uint32_t>(nonce);
    m_input[15] = static_cast<uint32_t>(nonce >> 32);
}

// pos counts 64-byte blocks, so Seek(2) continues at byte 128.
void CChaCha20Stream::Seek(uint64_t pos)
{
    m_input[12] = static_cast<uint32_t>(pos);
    m_input[13] = static_cast<uint32_t>(pos >> 32);
}

// The rest of a partial block is dropped: from counter 0, two calls for 10 bytes give keystream
// bytes 0-9 and 64-73.
void CChaCha20Stream::Keystream(unsigned char* out, size_t len)
{
    while (len > 0) {
        if (len >= 64) {
            Block(m_input, out);
            out += 64;
            len -= 64;
        } else {
            unsigned char tmp[64];
            Block(m_input, tmp);
            std::memcpy(out, tmp, len);
            CleanseMemory(tmp, sizeof(tmp));
            len = 0;
        }
        // Words 12 and 13 form one 64-bit counter, so a wrap of the low word carries.
        if (++m_input[12] == 0) ++m_input[13];
    }
}
