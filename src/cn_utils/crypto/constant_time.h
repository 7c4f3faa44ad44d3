// Comparison of 32-byte values whose running time does not depend on where
// (or whether) they differ, for the curve arithmetic's identity test.
//
// Thread-safety: works only on caller memory.
#ifndef YELT_CN_UTILS_CRYPTO_CONSTANT_TIME_H
#define YELT_CN_UTILS_CRYPTO_CONSTANT_TIME_H

#include <cstdint>

/** 0 when the 32 bytes at a and b are all equal, -1 otherwise; no branch, no early exit. */
[[nodiscard]] int ConstantTimeEqual32(const uint8_t* a, const uint8_t* b);

#endif // YELT_CN_UTILS_CRYPTO_CONSTANT_TIME_H
