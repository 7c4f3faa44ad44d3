// Groestl-256, the final-round (tweaked) version: a 512-bit state and ten
// rounds of each of the permutations P and Q. One of CryptoNight's four
// final hashes.
//
// Thread-safety: works only on caller memory.
#ifndef YELT_CN_UTILS_CRYPTO_GROESTL_H
#define YELT_CN_UTILS_CRYPTO_GROESTL_H

#include <cstddef>
#include <cstdint>

/**
 * Groestl-256 of the first `databitlen` bits of `data` (bits taken from the
 * most significant end of each byte) into out32.
 */
void Groestl256Hash(const uint8_t* data, uint64_t databitlen, uint8_t* out32);

/** The CryptoNight final-hash entry: Groestl-256 of `length` bytes into out32. */
void ExtraHashGroestl(const void* data, size_t length, uint8_t* out32);

#endif // YELT_CN_UTILS_CRYPTO_GROESTL_H
