#include <cn_utils/crypto/keccak.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int KECCAK_ROUNDS = 24;

// Iota constants, one per round.
constexpr uint64_t kRoundConstants[KECCAK_ROUNDS] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL, 0x8000000080008000ULL,
    0x000000000000808bULL, 0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL,
    0x000000000000008aULL, 0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000aULL,
    0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL, 0x8000000000008003ULL,
    0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800aULL, 0x800000008000000aULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL,
};

// Rho rotation of lane x + 5y.
constexpr unsigned kRotation[25] = {
    0,  1,  62, 28, 27, //
    36, 44, 6,  55, 20, //
    3,  10, 43, 25, 39, //
    41, 45, 15, 21, 8,  //
    18, 2,  61, 56, 14,
};

inline uint64_t Rotl(uint64_t v, unsigned n) { return n == 0 ? v : (v << n) | (v >> (64 - n)); }

inline uint64_t LoadLE64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

inline void StoreLE64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void StateToBytes(const uint64_t state[25], uint8_t* out, size_t n)
{
    uint8_t all[KECCAK_STATE_BYTES];
    for (int i = 0; i < 25; ++i) StoreLE64(all + 8 * i, state[i]);
    std::memcpy(out, all, n);
}

void XorBlock(uint64_t state[25], const uint8_t* block, size_t lanes)
{
    for (size_t i = 0; i < lanes; ++i) state[i] ^= LoadLE64(block + 8 * i);
}

[[noreturn]] void BadKeccakUse()
{
    std::fputs("Bad keccak use\n", stderr);
    std::abort();
}

// Assertions of the tree hash carry the unit's own source name.
[[noreturn]] void TreeHashAssertFail(const char* expr, int line)
{
    std::fprintf(stderr, "Assertion failed: %s (cn_utils/crypto/tree-hash: %d)\n", expr, line);
    std::abort();
}
#define TREE_HASH_CHECK(cond)                                    \
    do {                                                         \
        if (!(cond)) TreeHashAssertFail(#cond, __LINE__);        \
    } while (0)

void HashPair(const uint8_t* left, const uint8_t* right, uint8_t* out)
{
    uint8_t pair[2 * KECCAK_HASH_BYTES];
    std::memcpy(pair, left, KECCAK_HASH_BYTES);
    std::memcpy(pair + KECCAK_HASH_BYTES, right, KECCAK_HASH_BYTES);
    keccak_fast_hash(pair, sizeof(pair), out);
}

} // namespace

void keccak_permute(uint64_t st[25], int rounds)
{
    // The lanes live in a local array with constant indices only, so the
    // compiler can keep them in registers across the steps of a round.
    uint64_t a[25];
    std::memcpy(a, st, sizeof(a));
    for (int round = 0; round < rounds && round < KECCAK_ROUNDS; ++round) {
        // Theta: mix every column's parity into its neighbours.
        const uint64_t c0 = a[0] ^ a[5] ^ a[10] ^ a[15] ^ a[20];
        const uint64_t c1 = a[1] ^ a[6] ^ a[11] ^ a[16] ^ a[21];
        const uint64_t c2 = a[2] ^ a[7] ^ a[12] ^ a[17] ^ a[22];
        const uint64_t c3 = a[3] ^ a[8] ^ a[13] ^ a[18] ^ a[23];
        const uint64_t c4 = a[4] ^ a[9] ^ a[14] ^ a[19] ^ a[24];
        const uint64_t d0 = c4 ^ Rotl(c1, 1);
        const uint64_t d1 = c0 ^ Rotl(c2, 1);
        const uint64_t d2 = c1 ^ Rotl(c3, 1);
        const uint64_t d3 = c2 ^ Rotl(c4, 1);
        const uint64_t d4 = c3 ^ Rotl(c0, 1);
        // Rho and pi: lane (x, y), theta applied, rotated by its offset, moves to (y, 2x + 3y).
        const uint64_t b00 = Rotl(a[0] ^ d0, kRotation[0]);
        const uint64_t b16 = Rotl(a[5] ^ d0, kRotation[5]);
        const uint64_t b07 = Rotl(a[10] ^ d0, kRotation[10]);
        const uint64_t b23 = Rotl(a[15] ^ d0, kRotation[15]);
        const uint64_t b14 = Rotl(a[20] ^ d0, kRotation[20]);
        const uint64_t b10 = Rotl(a[1] ^ d1, kRotation[1]);
        const uint64_t b01 = Rotl(a[6] ^ d1, kRotation[6]);
        const uint64_t b17 = Rotl(a[11] ^ d1, kRotation[11]);
        const uint64_t b08 = Rotl(a[16] ^ d1, kRotation[16]);
        const uint64_t b24 = Rotl(a[21] ^ d1, kRotation[21]);
        const uint64_t b20 = Rotl(a[2] ^ d2, kRotation[2]);
        const uint64_t b11 = Rotl(a[7] ^ d2, kRotation[7]);
        const uint64_t b02 = Rotl(a[12] ^ d2, kRotation[12]);
        const uint64_t b18 = Rotl(a[17] ^ d2, kRotation[17]);
        const uint64_t b09 = Rotl(a[22] ^ d2, kRotation[22]);
        const uint64_t b05 = Rotl(a[3] ^ d3, kRotation[3]);
        const uint64_t b21 = Rotl(a[8] ^ d3, kRotation[8]);
        const uint64_t b12 = Rotl(a[13] ^ d3, kRotation[13]);
        const uint64_t b03 = Rotl(a[18] ^ d3, kRotation[18]);
        const uint64_t b19 = Rotl(a[23] ^ d3, kRotation[23]);
        const uint64_t b15 = Rotl(a[4] ^ d4, kRotation[4]);
        const uint64_t b06 = Rotl(a[9] ^ d4, kRotation[9]);
        const uint64_t b22 = Rotl(a[14] ^ d4, kRotation[14]);
        const uint64_t b13 = Rotl(a[19] ^ d4, kRotation[19]);
        const uint64_t b04 = Rotl(a[24] ^ d4, kRotation[24]);
        // Chi: the only non-linear step, row by row; then iota.
        a[0] = b00 ^ (~b01 & b02);
        a[1] = b01 ^ (~b02 & b03);
        a[2] = b02 ^ (~b03 & b04);
        a[3] = b03 ^ (~b04 & b00);
        a[4] = b04 ^ (~b00 & b01);
        a[5] = b05 ^ (~b06 & b07);
        a[6] = b06 ^ (~b07 & b08);
        a[7] = b07 ^ (~b08 & b09);
        a[8] = b08 ^ (~b09 & b05);
        a[9] = b09 ^ (~b05 & b06);
        a[10] = b10 ^ (~b11 & b12);
        a[11] = b11 ^ (~b12 & b13);
        a[12] = b12 ^ (~b13 & b14);
        a[13] = b13 ^ (~b14 & b10);
        a[14] = b14 ^ (~b10 & b11);
        a[15] = b15 ^ (~b16 & b17);
        a[16] = b16 ^ (~b17 & b18);
        a[17] = b17 ^ (~b18 & b19);
        a[18] = b18 ^ (~b19 & b15);
        a[19] = b19 ^ (~b15 & b16);
        a[20] = b20 ^ (~b21 & b22);
        a[21] = b21 ^ (~b22 & b23);
        a[22] = b22 ^ (~b23 & b24);
        a[23] = b23 ^ (~b24 & b20);
        a[24] = b24 ^ (~b20 & b21);
        a[0] ^= kRoundConstants[round];
    }
    std::memcpy(st, a, sizeof(a));
}

void keccak_state_permute(uint64_t state[25]) { keccak_permute(state, KECCAK_ROUNDS); }

void keccak_sponge(const void* data, size_t length, uint8_t* out, int outlen)
{
    // Only these lengths give a whole number of lanes in the rate and fit
    // the final block's scratch space; all others are caller bugs.
    if (outlen <= 0 || (outlen > 100 && outlen != 200)) BadKeccakUse();
    const size_t rate = outlen == 200 ? KECCAK_FAST_RATE : 200 - 2 * static_cast<size_t>(outlen);
    if (rate == 0 || rate > 142 || outlen % 8 != 0) BadKeccakUse();

    const uint8_t* in = static_cast<const uint8_t*>(data);
    uint64_t state[25] = {};
    const size_t lanes = rate / 8;
    while (length >= rate) {
        XorBlock(state, in, lanes);
        keccak_state_permute(state);
        in += rate;
        length -= rate;
    }
    uint8_t last[144] = {};
    if (length != 0) std::memcpy(last, in, length);
    last[length] = 0x01;
    last[rate - 1] |= 0x80;
    XorBlock(state, last, lanes);
    keccak_state_permute(state);
    StateToBytes(state, out, static_cast<size_t>(outlen));
}

void keccak_full_state(const void* data, size_t length, uint8_t out200[KECCAK_STATE_BYTES])
{
    keccak_sponge(data, length, out200, 200);
}

void keccak_state_from_data(uint8_t state200[KECCAK_STATE_BYTES], const void* data, size_t length)
{
    keccak_full_state(data, length, state200);
}

void keccak_fast_hash(const void* data, size_t length, uint8_t out32[KECCAK_HASH_BYTES])
{
    uint8_t state[KECCAK_STATE_BYTES];
    keccak_full_state(data, length, state);
    std::memcpy(out32, state, KECCAK_HASH_BYTES);
}

void keccak_stream_init(keccak_stream* ctx) { std::memset(ctx, 0, sizeof(*ctx)); }

void keccak_stream_update(keccak_stream* ctx, const void* data, size_t length)
{
    if (ctx->fill & keccak_stream::FINISHED) BadKeccakUse();
    const uint8_t* in = static_cast<const uint8_t*>(data);
    uint8_t* buffer = reinterpret_cast<uint8_t*>(ctx->buffer);
    constexpr size_t lanes = KECCAK_FAST_RATE / 8;

    const size_t old_fill = ctx->fill;
    ctx->fill = (old_fill + length) % KECCAK_FAST_RATE;
    if (old_fill > 0) {
        const size_t take = length < KECCAK_FAST_RATE - old_fill ? length : KECCAK_FAST_RATE - old_fill;
        std::memcpy(buffer + old_fill, in, take);
        if (old_fill + take < KECCAK_FAST_RATE) return;
        XorBlock(ctx->state, buffer, lanes);
        keccak_state_permute(ctx->state);
        in += take;
        length -= take;
    }
    while (length >= KECCAK_FAST_RATE) {
        XorBlock(ctx->state, in, lanes);
        keccak_state_permute(ctx->state);
        in += KECCAK_FAST_RATE;
        length -= KECCAK_FAST_RATE;
    }
    if (length != 0) std::memcpy(buffer, in, length);
}

void keccak_stream_finish(keccak_stream* ctx, uint8_t* out32)
{
    if (!(ctx->fill & keccak_stream::FINISHED)) {
        uint8_t* buffer = reinterpret_cast<uint8_t*>(ctx->buffer);
        std::memset(buffer + ctx->fill, 0, KECCAK_FAST_RATE - ctx->fill);
        buffer[ctx->fill] |= 0x01;
        buffer[KECCAK_FAST_RATE - 1] |= 0x80;
        XorBlock(ctx->state, buffer, KECCAK_FAST_RATE / 8);
        keccak_state_permute(ctx->state);
        ctx->fill = keccak_stream::FINISHED;
    }
    if (out32 != nullptr) StateToBytes(ctx->state, out32, KECCAK_HASH_BYTES);
}

size_t tree_hash_leaf_count(size_t count)
{
    TREE_HASH_CHECK(count >= 3);
    TREE_HASH_CHECK(count <= 0x10000000);
    size_t n = 2;
    while (2 * n < count) n *= 2;
    return n;
}

void tree_hash_root(const uint8_t* hashes, size_t count, uint8_t out32[KECCAK_HASH_BYTES])
{
    TREE_HASH_CHECK(count > 0);
    if (count == 1) {
        std::memcpy(out32, hashes, KECCAK_HASH_BYTES);
        return;
    }
    if (count == 2) {
        HashPair(hashes, hashes + KECCAK_HASH_BYTES, out32);
        return;
    }
    size_t n = tree_hash_leaf_count(count);
    std::vector<uint8_t> scratch(n * KECCAK_HASH_BYTES, 0);
    // The first 2n - count hashes go up unpaired; the rest are paired so
    // that the level above holds exactly n entries.
    const size_t unpaired = 2 * n - count;
    std::memcpy(scratch.data(), hashes, unpaired * KECCAK_HASH_BYTES);
    size_t i = unpaired;
    for (size_t j = unpaired; j < n; ++j, i += 2) {
        HashPair(hashes + i * KECCAK_HASH_BYTES, hashes + (i + 1) * KECCAK_HASH_BYTES,
                 scratch.data() + j * KECCAK_HASH_BYTES);
    }
    TREE_HASH_CHECK(i == count);
    while (n > 2) {
        n /= 2;
        for (size_t j = 0; j < n; ++j) {
            HashPair(scratch.data() + 2 * j * KECCAK_HASH_BYTES, scratch.data() + (2 * j + 1) * KECCAK_HASH_BYTES,
                     scratch.data() + j * KECCAK_HASH_BYTES);
        }
    }
    HashPair(scratch.data(), scratch.data() + KECCAK_HASH_BYTES, out32);
}
