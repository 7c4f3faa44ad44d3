/*
 * XORs data with a ChaCha key stream made 64 bytes at a time. chacha_stream lays out constants,
 * key, block counter and vector as sixteen words, then runs the block function and steps the
 * counter until the input is used up; the 8- and 20-round forms just fix the round count. No state
 * survives a call, so each one restarts the stream at block 0.
 */
#include <cn_utils/crypto/chacha.h>

#include <crypto/chacha20.h>
#include <support/cleanse.h>

namespace {

uint32_t LoadLE32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

void chacha_stream(int rounds, const void* data, size_t length, const uint8_t key[CHACHA_KEY_SIZE],
                   const uint8_t iv[CHACHA_IV_SIZE], void* out)
{
    if (length == 0) return;
    static const uint8_t kSigma[16] = {'e', 'x', 'p', 'a', 'n', 'd', ' ', '3', '2', '-', 'b', 'y', 't', 'e', ' ', 'k'};
    uint32_t state[16];
    for (int i = 0; i < 4; ++i) state[i] = LoadLE32(kSigma + 4 * i);
    for (int i = 0; i < 8; ++i) state[4 + i] = LoadLE32(key + 4 * i);
    state[12] = 0; // 64-bit block counter, low word first
    state[13] = 0;
    state[14] = LoadLE32(iv);
    state[15] = LoadLE32(iv + 4);

    const uint8_t* in = static_cast<const uint8_t*>(data);
    uint8_t* dst = static_cast<uint8_t*>(out);
    uint8_t block[64];
    while (length > 0) {
        // The same block function as the node's ChaCha20, at this round count.
        ChaChaBlock(state, rounds, block);
        // The last block may be short: 100 bytes take 64 from block 0 and 36 from block 1.
        const size_t n = length < 64 ? length : 64;
        for (size_t i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>(in[i] ^ block[i]);
        in += n;
        dst += n;
        length -= n;
        // The low word wraps to 0 after 2^32 blocks, and the carry then goes into the high word.
        if (++state[12] == 0) ++state[13];
    }
    // Key-stream bytes and the keyed state are secrets.
    CleanseMemory(block, sizeof(block));
    CleanseMemory(state, sizeof(state));
}

void chacha8_stream(const void* data, size_t length, const uint8_t key[CHACHA_KEY_SIZE],
                    const uint8_t iv[CHACHA_IV_SIZE], void* out)
{
    chacha_stream(8, data, length, key, iv, out);
}

void chacha20_stream(const void* data, size_t length, const uint8_t key[CHACHA_KEY_SIZE],
                     const uint8_t iv[CHACHA_IV_SIZE], void* out)
{
    chacha_stream(20, data, length, key, iv, out);
}
