// The Keccak random generator of the CryptoNote key code: one process-wide
// 200-byte Keccak state, seeded once at program start with 32 bytes of
// operating-system randomness and wiped at exit. Each draw permutes the
// state and copies out its first 136 bytes per block; bytes 136..199 never
// leave the generator.
//
// Thread-safety: NOT safe for concurrent callers. The CryptoNote key code
// serialises every draw under its own process-wide lock; the generator only
// detects a breach (an overlapping draw, or one before start-up or after
// exit clean-up), by an assertion that stops the program.
#ifndef YELT_CN_UTILS_CRYPTO_RANDOM_H
#define YELT_CN_UTILS_CRYPTO_RANDOM_H

#include <cstddef>
#include <cstdint>

/** Writes count bytes from the generator; count 0 leaves the state alone. */
void keccak_random_bytes(size_t count, uint8_t* out);

/**
 * Test hook: copies the generator's 200-byte state, so a test can follow
 * the draws. Exposes the generator's future output; tests only. Same
 * locking rule as keccak_random_bytes.
 */
void TEST_keccak_random_state(uint8_t out200[200]);

#endif // YELT_CN_UTILS_CRYPTO_RANDOM_H
