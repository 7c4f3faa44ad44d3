// Reciprocal used by IMUL_RCP in place of a division.
//
// Pure function, safe on any thread.
#ifndef YELT_CN_UTILS_RANDOMX_RECIPROCAL_H
#define YELT_CN_UTILS_RANDOMX_RECIPROCAL_H

#include <cstdint>

namespace randomx {

// floor(2^(63 + n) / divisor), n = number of significant bits of divisor,
// computed with 64-bit arithmetic only. For divisors that are neither 0 nor
// a power of two (the only ones programs use) the result fits in 64 bits.
// REQUIRES: divisor != 0 (asserted: a zero divisor is a programming error).
uint64_t reciprocalOf(uint64_t divisor);

} // namespace randomx

#endif // YELT_CN_UTILS_RANDOMX_RECIPROCAL_H
