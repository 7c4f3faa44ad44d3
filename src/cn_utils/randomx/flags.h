// The RandomX flag word and the processor-based recommendation.
//
// The flag word selects implementation variants; it never changes a hash.
// Every function here may be called from any thread.
#ifndef YELT_CN_UTILS_RANDOMX_FLAGS_H
#define YELT_CN_UTILS_RANDOMX_FLAGS_H

#include <cstdint>

enum randomx_flags : uint32_t {
    // Interpreted, light mode, software AES, 64-byte aligned heap memory.
    RANDOMX_FLAG_DEFAULT = 0,
    // Cache, dataset and scratchpad from randomx::LargePageAllocator.
    RANDOMX_FLAG_LARGE_PAGES = 1,
    // Hardware AES generators (not available here: VM creation fails).
    RANDOMX_FLAG_HARD_AES = 2,
    // The VM reads a filled dataset instead of computing items from the cache.
    RANDOMX_FLAG_FULL_MEM = 4,
    // Programs and the dataset routine are compiled to x86-64 code.
    RANDOMX_FLAG_JIT = 8,
    // Compiled code pages are never writable and executable at once.
    RANDOMX_FLAG_SECURE = 16,
    // Vectorised Argon2 segment fillers (not built: cache creation fails).
    RANDOMX_FLAG_ARGON2_SSSE3 = 32,
    RANDOMX_FLAG_ARGON2_AVX2 = 64,
};

// Recommended flag word for this processor: always RANDOMX_FLAG_JIT, plus an
// Argon2 flag only when its vectorised filler is built in (none is, so the
// result is always RANDOMX_FLAG_JIT). Hardware AES, large pages, full memory
// and secure mode are never recommended; callers add those themselves.
[[nodiscard]] randomx_flags randomx_cpu_flags();

#endif // YELT_CN_UTILS_RANDOMX_FLAGS_H
