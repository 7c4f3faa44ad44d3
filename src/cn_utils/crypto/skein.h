// Skein-512, version 1.3 (Threefish-512 with 72 rounds and key-schedule
// constant 0x1BD11BDAA9FC1A22) in sequential mode, with its output produced
// in counter mode. CryptoNight uses Skein-512-256 as one of its four final
// hashes.
//
// Thread-safety: works only on caller memory.
#ifndef YELT_CN_UTILS_CRYPTO_SKEIN_H
#define YELT_CN_UTILS_CRYPTO_SKEIN_H

#include <cstddef>
#include <cstdint>

enum SkeinResult { SKEIN_SUCCESS = 0, SKEIN_FAIL = 1, SKEIN_BAD_HASHLEN = 2 };

/**
 * Skein-512 with a hashbitlen-bit output of the first `databitlen` bits of
 * `data` (a partial last byte contributes its most significant bits). Writes
 * ceil(hashbitlen / 8) bytes; bits past hashbitlen in the last byte are zero.
 * Returns SKEIN_BAD_HASHLEN, writing nothing, for a hashbitlen of 0 or above
 * 512: the Skein-1024 form of longer outputs is not built.
 */
[[nodiscard]] int Skein512Hash(int hashbitlen, const uint8_t* data, uint64_t databitlen, uint8_t* out);

/** The CryptoNight final-hash entry: Skein-512-256 of `length` bytes into out32. */
void ExtraHashSkein(const void* data, size_t length, uint8_t* out32);

#endif // YELT_CN_UTILS_CRYPTO_SKEIN_H
