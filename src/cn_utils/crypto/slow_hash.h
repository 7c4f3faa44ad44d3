// The CryptoNight slow hash: the proof of work of headers whose CryptoNote
// major version is at most 11 (variant major - 6; on the block path that is
// CryptonightR, variant 4), also used by the CryptoNote key code with
// variant 0.
//
// Variants: 0 or less is the first CryptoNight, 1 variant 1, 2 and 3 variant
// 2, 4 or more CryptonightR, whose random-math program depends on the height.
// Hardware AES (AES-NI) is used unless the processor lacks it or the
// environment variable "VARDEL_USE_SOFTWARE_AES" is set to anything other
// than "0" or "no" (read once per process); both give the same hash.
//
// Memory: each thread gets, on its first hash, a 2 MiB scratchpad (huge
// pages where the system allows, else ordinary pages or the heap) and one
// code page for the variant-4 program. They are reused by every later hash
// on that thread and released when the thread ends.
//
// Thread-safety: any number of threads may hash at once. A thread must not
// re-enter the hash (for example from a signal handler) while it is hashing.
#ifndef YELT_CN_UTILS_CRYPTO_SLOW_HASH_H
#define YELT_CN_UTILS_CRYPTO_SLOW_HASH_H

#include <cstddef>
#include <cstdint>

static constexpr size_t CRYPTONIGHT_HASH_BYTES = 32;
static constexpr size_t CRYPTONIGHT_SCRATCHPAD_BYTES = 2097152;

/**
 * Writes the 32-byte hash of [data, data + length) to out32. With prehashed
 * non-zero, data is the 200-byte Keccak state itself (length must be 200)
 * and the first Keccak step is skipped. height matters for variant 4 and
 * above only.
 *
 * Variant 1 needs at least 43 bytes of input: with fewer it writes
 * "Cryptonight variant 1 needs at least 43 bytes of data" to stderr and ends
 * the process with exit status 1 (a caller bug; header blobs are longer).
 */
void cryptonight_slow_hash(const void* data, size_t length, uint8_t* out32, int variant, int prehashed,
                           uint64_t height);

/** Gives the calling thread its scratchpad and code page unless it already has a scratchpad. */
void cryptonight_allocate_thread_state();

/** Releases the calling thread's scratchpad and code page; nothing when it has none. */
void cryptonight_free_thread_state();

#endif // YELT_CN_UTILS_CRYPTO_SLOW_HASH_H
