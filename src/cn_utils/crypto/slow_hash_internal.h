// The slow hash with its implementation choices made by the caller, for the
// benchmarks and for tests that compare the forms. Not for the node, which
// calls cryptonight_slow_hash.
#ifndef YELT_CN_UTILS_CRYPTO_SLOW_HASH_INTERNAL_H
#define YELT_CN_UTILS_CRYPTO_SLOW_HASH_INTERNAL_H

#include <cstddef>
#include <cstdint>

enum class CnAesForm { Hardware, Software };
enum class CnRandomMathForm { Compiled, Interpreted };

/** Whether the processor offers the AES instructions (CPUID leaf 1, ECX bit 25). */
[[nodiscard]] bool cryptonight_hardware_aes_available();

/** Whether a value of "VARDEL_USE_SOFTWARE_AES" (null when unset) asks for software AES. */
[[nodiscard]] bool cryptonight_software_aes_requested(const char* value);

/**
 * cryptonight_slow_hash with the AES form and, for variant 4, the way the
 * random-math program runs fixed by the caller. Compiled falls back to the
 * interpreter where no executable page can be had. REQUIRES: Hardware only
 * when cryptonight_hardware_aes_available().
 */
void cryptonight_hash_using(const void* data, size_t length, uint8_t* out32, int variant, int prehashed,
                            uint64_t height, CnAesForm aes, CnRandomMathForm math);

#endif // YELT_CN_UTILS_CRYPTO_SLOW_HASH_INTERNAL_H
