// BLAKE-256 (14 rounds, 32-bit words, 64-byte blocks, zero salt), the final
// SHA-3 round version, with its BLAKE-224 sibling and HMAC forms of both.
// CryptoNight uses BLAKE-256 as one of its four final hashes, and the
// variant-4 program generator uses it to stretch its seed.
//
// Thread-safety: every function works only on caller memory. A context is
// used by one thread at a time.
#ifndef YELT_CN_UTILS_CRYPTO_BLAKE256_H
#define YELT_CN_UTILS_CRYPTO_BLAKE256_H

#include <cstddef>
#include <cstdint>

struct blake256_state {
    uint32_t h[8];       // chaining value
    uint64_t t;          // message bits in the blocks compressed so far
    uint8_t buf[64];     // bytes of the block being filled
    size_t buflen;       // bytes held in buf (0..63)
    int digest_words;    // 8 for BLAKE-256, 7 for BLAKE-224
};

struct hmac_blake256_state {
    blake256_state inner;
    blake256_state outer;
};

void blake256_init(blake256_state* S);
void blake224_init(blake256_state* S);
/** Absorbs [data, data + len); any number of calls before the final one. */
void blake256_update(blake256_state* S, const uint8_t* data, size_t len);
/**
 * Pads and writes the digest: 32 bytes for a context made by blake256_init,
 * 28 for one made by blake224_init. The context must be initialised again
 * before reuse.
 */
void blake256_final(blake256_state* S, uint8_t* digest);

/** One-shot BLAKE-256 of `len` bytes into out32. */
void Blake256Hash(uint8_t* out32, const uint8_t* data, size_t len);
/** One-shot BLAKE-224 of `len` bytes into out28. */
void Blake224Hash(uint8_t* out28, const uint8_t* data, size_t len);

/** HMAC over BLAKE-256 / BLAKE-224 (64-byte block; longer keys are hashed first). */
void hmac_blake256_init(hmac_blake256_state* S, const uint8_t* key, size_t keylen);
void hmac_blake224_init(hmac_blake256_state* S, const uint8_t* key, size_t keylen);
void hmac_blake256_update(hmac_blake256_state* S, const uint8_t* data, size_t len);
/** Writes 32 or 28 bytes, as the kind the context was made for. */
void hmac_blake256_final(hmac_blake256_state* S, uint8_t* digest);
void hmac_blake256_hash(uint8_t* out32, const uint8_t* key, size_t keylen, const uint8_t* data, size_t len);
void hmac_blake224_hash(uint8_t* out28, const uint8_t* key, size_t keylen, const uint8_t* data, size_t len);

/** The CryptoNight final-hash entry: BLAKE-256 of [data, data + length) into out32. */
void ExtraHashBlake(const void* data, size_t length, uint8_t* out32);

#endif // YELT_CN_UTILS_CRYPTO_BLAKE256_H
