// Keccak-f[1600] and the hashes the CryptoNote code builds on it: a one-shot
// sponge with Keccak's own padding (0x01 after the message, 0x80 on the last
// byte of the rate; not the SHA-3 domain bits), the 32-byte fast hash that
// gives block ids, an incremental form of the fast hash, and the tree hash
// that folds a list of 32-byte hashes into one root.
//
// The state is 25 little-endian 64-bit lanes; lane i is bytes 8i..8i+7.
//
// Misuse (an output length outside the accepted set, an update after
// finish) prints "Bad keccak use" to stderr and aborts; a tree hash over
// 0 or more than 0x10000000 hashes fails an assertion. Both are caller bugs.
//
// Thread-safety: every function works only on caller memory; a keccak_stream
// must not be shared between threads without the caller's own lock.
#ifndef YELT_CN_UTILS_CRYPTO_KECCAK_H
#define YELT_CN_UTILS_CRYPTO_KECCAK_H

#include <cstddef>
#include <cstdint>

static constexpr size_t KECCAK_STATE_BYTES = 200;
static constexpr size_t KECCAK_FAST_RATE = 136; // rate of the fast hash and whole-state form
static constexpr size_t KECCAK_HASH_BYTES = 32;

/** Applies `rounds` rounds of Keccak-f[1600] in place; rounds <= 0 does nothing. */
void keccak_permute(uint64_t state[25], int rounds);

/** The full 24-round permutation in place. */
void keccak_state_permute(uint64_t state[25]);

/**
 * Absorbs [data, data + length) and writes `outlen` bytes of the state.
 * outlen must be one of 32, 40, ..., 96 (rate 200 - 2 * outlen) or 200
 * (rate 136, the whole state); anything else aborts with "Bad keccak use".
 */
void keccak_sponge(const void* data, size_t length, uint8_t* out, int outlen);

/** keccak_sponge with outlen 200: the whole state after absorbing at rate 136. */
void keccak_full_state(const void* data, size_t length, uint8_t out200[KECCAK_STATE_BYTES]);

/** The same with the state argument first (the CryptoNight start state). */
void keccak_state_from_data(uint8_t state200[KECCAK_STATE_BYTES], const void* data, size_t length);

/** The CryptoNote fast hash: the first 32 bytes of keccak_full_state, i.e. Keccak-256. */
void keccak_fast_hash(const void* data, size_t length, uint8_t out32[KECCAK_HASH_BYTES]);

/**
 * Incremental fast hash. Use: keccak_stream_init, any number of
 * keccak_stream_update, then keccak_stream_finish (which may be repeated and
 * gives the same digest). An update after finish aborts with "Bad keccak use".
 */
struct keccak_stream {
    uint64_t state[25];
    uint64_t buffer[KECCAK_FAST_RATE / 8];
    size_t fill; // bytes buffered (0..135); FINISHED marks a finalised context
    static constexpr size_t FINISHED = 0x80000000u;
};

void keccak_stream_init(keccak_stream* ctx);
void keccak_stream_update(keccak_stream* ctx, const void* data, size_t length);
/** Pads and permutes on the first call; copies the first 32 state bytes to out32 when it is not null. */
void keccak_stream_finish(keccak_stream* ctx, uint8_t* out32);

/** The largest power of two strictly below count; REQUIRES 3 <= count <= 0x10000000. */
size_t tree_hash_leaf_count(size_t count);

/**
 * The CryptoNote tree root of `count` contiguous 32-byte hashes into out32.
 * REQUIRES 1 <= count <= 0x10000000.
 */
void tree_hash_root(const uint8_t* hashes, size_t count, uint8_t out32[KECCAK_HASH_BYTES]);

#endif // YELT_CN_UTILS_CRYPTO_KECCAK_H
