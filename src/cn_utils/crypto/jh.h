// JH, final-round version (42 rounds of E8), for output lengths 224, 256,
// 384 and 512 bits. CryptoNight uses JH-256 as one of its four final hashes.
//
// Thread-safety: works only on caller memory.
#ifndef YELT_CN_UTILS_CRYPTO_JH_H
#define YELT_CN_UTILS_CRYPTO_JH_H

#include <cstddef>
#include <cstdint>

enum JhResult { JH_SUCCESS = 0, JH_FAIL = 1, JH_BAD_HASHLEN = 2 };

/**
 * JH of the first `databitlen` bits of `data` (most significant bit of each
 * byte first). Returns JH_SUCCESS and writes hashbitlen / 8 bytes for
 * hashbitlen 224, 256, 384 or 512; returns JH_BAD_HASHLEN and writes
 * nothing for any other length.
 */
[[nodiscard]] int Jh256Hash(int hashbitlen, const uint8_t* data, uint64_t databitlen, uint8_t* out);

/** The CryptoNight final-hash entry: JH-256 of `length` bytes into out32. */
void ExtraHashJh(const void* data, size_t length, uint8_t* out32);

#endif // YELT_CN_UTILS_CRYPTO_JH_H
