// The ChaCha stream cipher of the CryptoNote key code: a 32-byte key, an
// 8-byte vector and a 64-bit block counter starting at 0 (Bernstein's
// original layout), with 8 or 20 rounds. The CryptoNote key code uses 20
// rounds to make the key stream that masks keys held in memory.
//
// Thread-safety: pure functions over caller memory.
#ifndef YELT_CN_UTILS_CRYPTO_CHACHA_H
#define YELT_CN_UTILS_CRYPTO_CHACHA_H

#include <cstddef>
#include <cstdint>

constexpr size_t CHACHA_KEY_SIZE = 32;
constexpr size_t CHACHA_IV_SIZE = 8;

/**
 * out = data XOR the key stream of `rounds` rounds (an even count) for key
 * and iv. A final partial block uses only as many key-stream bytes as
 * remain. out may be data itself; a length of 0 does nothing. Pass zero
 * bytes to obtain the key stream.
 */
void chacha_stream(int rounds, const void* data, size_t length, const uint8_t key[CHACHA_KEY_SIZE],
                   const uint8_t iv[CHACHA_IV_SIZE], void* out);
void chacha8_stream(const void* data, size_t length, const uint8_t key[CHACHA_KEY_SIZE],
                    const uint8_t iv[CHACHA_IV_SIZE], void* out);
void chacha20_stream(const void* data, size_t length, const uint8_t key[CHACHA_KEY_SIZE],
                     const uint8_t iv[CHACHA_IV_SIZE], void* out);

#endif // YELT_CN_UTILS_CRYPTO_CHACHA_H
