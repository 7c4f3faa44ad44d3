// The software AES of the CryptoNight slow hash: a context that holds one
// AES key with its FIPS-197 expansion, and the two table-driven encryption
// round functions the slow hash runs when hardware AES is absent or switched
// off. A round here is SubBytes, ShiftRows, MixColumns, then AddRoundKey,
// i.e. the same transformation as the AES-NI encryption-round instruction,
// on 16 bytes in memory order (column c is bytes 4c..4c+3).
//
// Thread-safety: a context belongs to its caller; the round functions share
// nothing and may run on any number of threads at once.
#ifndef YELT_CN_UTILS_CRYPTO_OAES_H
#define YELT_CN_UTILS_CRYPTO_OAES_H

#include <cstddef>
#include <cstdint>
#include <memory>

/** Result codes of the AES context operations. */
enum aes_result : int {
    AES_RET_SUCCESS = 0,
    AES_RET_FAIL = 1,   // failure inside the operation
    AES_RET_ARG1 = 2,   // missing or bad first argument ...
    AES_RET_ARG2 = 3,
    AES_RET_ARG3 = 4,
    AES_RET_ARG4 = 5,
    AES_RET_ARG5 = 6,   // ... fifth argument
    AES_RET_NOKEY = 7,
    AES_RET_MEM = 8,
    AES_RET_BUF = 9,
    AES_RET_HEADER = 10,
};

static constexpr uint16_t AES_MODE_ECB = 1;
static constexpr uint16_t AES_MODE_CBC = 2;
static constexpr size_t AES_BLOCK_BYTES = 16;

/** An installed key: the key bytes and its expansion into round keys. */
struct aes_key_record {
    size_t key_length = 0;                 // 16, 24 or 32 bytes
    std::unique_ptr<uint8_t[]> key;
    size_t expanded_length = 0;            // 16 * round_keys bytes
    std::unique_ptr<uint8_t[]> expanded;   // round key i at 16 * i
    size_t round_keys = 0;                 // 11, 13 or 15
    size_t key_words = 0;                  // 4, 6 or 8
};

struct aes_context {
    std::unique_ptr<aes_key_record> key;   // null while no key is installed
    uint16_t mode = AES_MODE_CBC;
    uint8_t iv[AES_BLOCK_BYTES] = {};
};

/**
 * A new context without a key, in CBC mode, with a vector drawn from the
 * kernel's random source. Null when memory or the random source fails.
 * Release it with aes_context_free.
 */
[[nodiscard]] aes_context* aes_context_new();

/**
 * Replaces the installed key by a copy of [key, key + length) and expands it.
 * Returns AES_RET_ARG1 without a context, AES_RET_ARG2 without key bytes,
 * AES_RET_ARG3 unless length is 16, 24 or 32 (the installed key then stays),
 * AES_RET_MEM when memory runs out and AES_RET_FAIL when the expansion
 * fails (the context is then left without a key); AES_RET_SUCCESS otherwise.
 */
[[nodiscard]] int aes_key_import_raw(aes_context* ctx, const uint8_t* key, size_t length);

/**
 * Frees *ctx with its key and sets *ctx to null. Returns AES_RET_ARG1 when
 * ctx itself is null, AES_RET_SUCCESS otherwise (also for *ctx == null).
 */
int aes_context_free(aes_context** ctx);

/** out = one encryption round of in under round_key; in and out may be the same block. */
void soft_aes_round(const uint8_t in[16], uint8_t out[16], const uint8_t round_key[16]);

/**
 * Ten such rounds with round keys 0..9 of expanded_key (160 bytes used): no
 * initial key addition and no shortened last round. in and out may alias.
 */
void soft_aes_ten_rounds(const uint8_t in[16], uint8_t out[16], const uint8_t* expanded_key);

#endif // YELT_CN_UTILS_CRYPTO_OAES_H
