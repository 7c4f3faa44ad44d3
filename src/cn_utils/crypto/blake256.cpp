/*
 * Computes BLAKE-256 and BLAKE-224 digests, piece by piece or in one call, and HMACs built on
 * either. Init loads the starting chaining value, update gathers input into a 64-byte buffer and
 * compresses each block as it fills, and final pads the remainder and writes the chaining words
 * out big-endian. Both widths share update and final, which tell them apart by digest_words. An
 * HMAC context is two hash contexts that have each absorbed one padded key block, so the calls
 * must run init, any updates, then one final.
 */
#include <cn_utils/crypto/blake256.h>

#include <compat/assertions.h>

#include <cstring>

namespace {

// Row r % 10 is the order in which round r takes the message words. Each row is a permutation of
// 0..15, so a round uses every word once; rounds 10 to 13 reuse rows 0 to 3.
constexpr uint8_t kSigma[10][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4},
    {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13},
    {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11},
    {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5},
    {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
};

// The first digits of pi.
constexpr uint32_t kPi[16] = {
    0x243F6A88, 0x85A308D3, 0x13198A2E, 0x03707344, 0xA4093822, 0x299F31D0, 0x082EFA98, 0xEC4E6C89,
    0x452821E6, 0x38D01377, 0xBE5466CF, 0x34E90C6C, 0xC0AC29B7, 0xC97C50DD, 0x3F84D5B5, 0xB5470917,
};

constexpr uint32_t kIv256[8] = {
    0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A, 0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19,
};
constexpr uint32_t kIv224[8] = {
    0xC1059ED8, 0x367CD507, 0x3070DD17, 0xF70E5939, 0xFFC00B31, 0x68581511, 0x64F98FA7, 0xBEFA4FA4,
};

constexpr int kRounds = 14;
constexpr size_t kBlock = 64;
constexpr size_t kLengthOffset = 56; // the 64-bit message length ends every padded message

// n must lie in 1..31: with n = 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

inline uint32_t LoadBE32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void StoreBE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Compresses one block; `counter` is the number of message bits up to the
// end of this block, or 0 for a block that holds padding only.
void Compress(uint32_t h[8], const uint8_t* block, uint64_t counter)
{
    uint32_t m[16], v[16];
    for (int i = 0; i < 16; ++i) m[i] = LoadBE32(block + 4 * i);
    for (int i = 0; i < 8; ++i) v[i] = h[i];
    for (int i = 0; i < 8; ++i) v[8 + i] = kPi[i]; // the salt is zero
    // Each half of the bit counter goes into two state words, so equal blocks at different
    // positions compress differently.
    const uint32_t lo = uint32_t(counter), hi = uint32_t(counter >> 32);
    v[12] ^= lo;
    v[13] ^= lo;
    v[14] ^= hi;
    v[15] ^= hi;

    for (int r = 0; r < kRounds; ++r) {
        const uint8_t* s = kSigma[r % 10];
        auto g = [&](int a, int b, int c, int d, int i) {
            const uint8_t x = s[2 * i], y = s[2 * i + 1];
            // Message word x is paired with constant y here, and word y with constant x in the
            // second half of the step.
            v[a] += v[b] + (m[x] ^ kPi[y]);
            v[d] = Rotr(v[d] ^ v[a], 16);
            v[c] += v[d];
            v[b] = Rotr(v[b] ^ v[c], 12);
            v[a] += v[b] + (m[y] ^ kPi[x]);
            v[d] = Rotr(v[d] ^ v[a], 8);
            v[c] += v[d];
            v[b] = Rotr(v[b] ^ v[c], 7);
        };
        // The first four calls mix the columns of the 4x4 state, the next four its diagonals, so a
        // change spreads across columns within one round.
        g(0, 4, 8, 12, 0);
        g(1, 5, 9, 13, 1);
        g(2, 6, 10, 14, 2);
        g(3, 7, 11, 15, 3);
        g(0, 5, 10, 15, 4);
        g(1, 6, 11, 12, 5);
        g(2, 7, 8, 13, 6);
        g(3, 4, 9, 14, 7);
    }
    // Folding both halves of v into the old h, instead of replacing it, keeps the compression from
    // being run backwards.
    for (int i = 0; i < 8; ++i) h[i] ^= v[i] ^ v[i + 8];
}

void Init(blake256_state* S, const uint32_t iv[8], int words)
{
    std::memcpy(S->h, iv, sizeof(S->h));
    S->t = 0;
    std::memset(S->buf, 0, sizeof(S->buf));
    S->buflen = 0;
    S->digest_words = words;
}

void HmacInit(hmac_blake256_state* S, const uint8_t* key, size_t keylen, bool is224)
{
    uint8_t k[kBlock] = {0};
    // A key of exactly 64 bytes is used as it stands. A hashed key fills 32 or 28 bytes of k and
    // the rest stays zero, as for a short key.
    if (keylen > kBlock) {
        if (is224) Blake224Hash(k, key, keylen);
        else Blake256Hash(k, key, keylen);
    } else if (keylen > 0) {
        std::memcpy(k, key, keylen);
    }
    uint8_t pad[kBlock];
    for (size_t i = 0; i < kBlock; ++i) pad[i] = uint8_t(k[i] ^ 0x36);
    if (is224) blake224_init(&S->inner);
    else blake256_init(&S->inner);
    // One whole block is compressed immediately, so the context is left with an empty buffer and t
    // = 512.
    blake256_update(&S->inner, pad, kBlock);
    for (size_t i = 0; i < kBlock; ++i) pad[i] = uint8_t(k[i] ^ 0x5c);
    if (is224) blake224_init(&S->outer);
    else blake256_init(&S->outer);
    blake256_update(&S->outer, pad, kBlock);
    std::memset(k, 0, sizeof(k));
    std::memset(pad, 0, sizeof(pad));
}

} // namespace

void blake256_init(blake256_state* S) { Init(S, kIv256, 8); }
void blake224_init(blake256_state* S) { Init(S, kIv224, 7); }

void blake256_update(blake256_state* S, const uint8_t* data, size_t len)
{
    while (len > 0) {
        // Takes the smaller of the free space and the remaining input: with 60 bytes buffered and
        // 10 given, 4 complete the block and 6 start the next. A length of 0 never touches data.
        const size_t take = (kBlock - S->buflen < len) ? kBlock - S->buflen : len;
        std::memcpy(S->buf + S->buflen, data, take);
        S->buflen += take;
        data += take;
        len -= take;
        if (S->buflen == kBlock) {
            // A full block is compressed at once; the padding then always
            // starts a block of its own.
            S->t += 8 * kBlock;
            // t must already include this block, because the counter covers the bits up to the
            // block's end.
            Compress(S->h, S->buf, S->t);
            S->buflen = 0;
        }
    }
}

void blake256_final(blake256_state* S, uint8_t* digest)
{
    assert(S->digest_words == 8 || S->digest_words == 7);
    const uint64_t total_bits = S->t + 8 * uint64_t(S->buflen);
    // BLAKE-256 marks the end of its padding with a one bit right before the
    // length; BLAKE-224 leaves it zero.
    const uint8_t end_mark = S->digest_words == 8 ? 0x01 : 0x00;

    uint8_t block[kBlock];
    std::memcpy(block, S->buf, S->buflen);
    // Update never leaves 64 bytes buffered, so there is room for the 0x80 byte even at buflen 63.
    block[S->buflen] = 0x80;
    std::memset(block + S->buflen + 1, 0, kBlock - S->buflen - 1);
    if (S->buflen >= kLengthOffset) {
        // No room for the length: this block ends the message and the next
        // one carries only padding.
        Compress(S->h, block, total_bits);
        std::memset(block, 0, kBlock);
        block[kLengthOffset - 1] = end_mark;
        for (int i = 0; i < 8; ++i) block[kLengthOffset + i] = uint8_t(total_bits >> (56 - 8 * i));
        Compress(S->h, block, 0);
    } else {
        // OR, not assignment: with 55 bytes buffered, the 0x80 marker sits in this same byte and
        // the two combine to 0x81 for BLAKE-256.
        block[kLengthOffset - 1] |= end_mark;
        for (int i = 0; i < 8; ++i) block[kLengthOffset + i] = uint8_t(total_bits >> (56 - 8 * i));
        // With an empty buffer this block carries no message bits, so its counter is 0 even after
        // earlier full blocks; the length field still holds the true total.
        Compress(S->h, block, S->buflen > 0 ? total_bits : 0);
    }
    for (int i = 0; i < S->digest_words; ++i) StoreBE32(digest + 4 * i, S->h[i]);
    std::memset(block, 0, sizeof(block));
}

void Blake256Hash(uint8_t* out32, const uint8_t* data, size_t len)
{
    blake256_state S;
    blake256_init(&S);
    blake256_update(&S, data, len);
    blake256_final(&S, out32);
}

void Blake224Hash(uint8_t* out28, const uint8_t* data, size_t len)
{
    blake256_state S;
    blake224_init(&S);
    blake256_update(&S, data, len);
    blake256_final(&S, out28);
}

void hmac_blake256_init(hmac_blake256_state* S, const uint8_t* key, size_t keylen) { HmacInit(S, key, keylen, false); }
void hmac_blake224_init(hmac_blake256_state* S, const uint8_t* key, size_t keylen) { HmacInit(S, key, keylen, true); }

void hmac_blake256_update(hmac_blake256_state* S, const uint8_t* data, size_t len)
{
    blake256_update(&S->inner, data, len);
}

void hmac_blake256_final(hmac_blake256_state* S, uint8_t* digest)
{
    uint8_t inner[32];
    // The outer hash must absorb just the bytes the inner one wrote, 32 or 28; the rest of the
    // array is unset for BLAKE-224.
    const size_t inner_len = 4 * size_t(S->inner.digest_words);
    blake256_final(&S->inner, inner);
    blake256_update(&S->outer, inner, inner_len);
    blake256_final(&S->outer, digest);
    std::memset(inner, 0, sizeof(inner));
}

void hmac_blake256_hash(uint8_t* out32, const uint8_t* key, size_t keylen, const uint8_t* data, size_t len)
{
    hmac_blake256_state S;
    hmac_blake256_init(&S, key, keylen);
    hmac_blake256_update(&S, data, len);
    hmac_blake256_final(&S, out32);
}

void hmac_blake224_hash(uint8_t* out28, const uint8_t* key, size_t keylen, const uint8_t* data, size_t len)
{
    hmac_blake256_state S;
    hmac_blake224_init(&S, key, keylen);
    hmac_blake256_update(&S, data, len);
    hmac_blake256_final(&S, out28);
}

void ExtraHashBlake(const void* data, size_t length, uint8_t* out32)
{
    Blake256Hash(out32, static_cast<const uint8_t*>(data), length);
}
