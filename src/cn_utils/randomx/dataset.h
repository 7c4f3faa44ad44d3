// The RandomX cache (a key expanded by Argon2d, plus eight superscalar
// programs) and the dataset items computed from it.
//
// Thread-safety: initialising a cache writes all of it and must not overlap
// any other use of that cache. Once initialised, a cache is only read:
// any number of threads may compute items or fill disjoint dataset ranges
// from it at once.
#ifndef YELT_CN_UTILS_RANDOMX_DATASET_H
#define YELT_CN_UTILS_RANDOMX_DATASET_H

#include <cn_utils/randomx/argon2d.h>
#include <cn_utils/randomx/configuration.h>
#include <cn_utils/randomx/superscalar.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace randomx {

class X86JitCompiler;
struct Cache;
struct Dataset;

using CacheDeallocator = void (*)(Cache* cache);
using CacheInitializer = void (*)(Cache* cache, const void* key, size_t keySize);
using DatasetInitializer = void (*)(Cache* cache, uint8_t* out, uint32_t startItem, uint32_t endItem);
using DatasetDeallocator = void (*)(Dataset* dataset);

// Field order as the interface expects. A new cache has no memory, all
// program sizes 0, an empty reciprocal list and an empty key. The object
// does not free anything itself: its owner calls `dealloc`.
struct Cache {
    uint8_t* memory = nullptr;           // CacheSize bytes, 64-byte aligned
    CacheDeallocator dealloc = nullptr;  // frees `memory` with its allocator
    // Code generator of a cache made with RANDOMX_FLAG_JIT (owned; deleted
    // by `dealloc`), else null.
    X86JitCompiler* jit = nullptr;
    CacheInitializer initialize = nullptr;   // fillCacheFromKey(AndCompile)
    DatasetInitializer datasetInit = nullptr; // fillDatasetRange, or the compiled routine
    SuperscalarCode programs[RANDOMX_CACHE_ACCESSES];
    std::vector<uint64_t> reciprocalCache;
    std::string cacheKey;                // key of the last initialisation
    Argon2SegmentFiller argonImpl = argon2FillSegmentPortable;

    bool isInitialized() const { return programs[0].size != 0; }
};

// A filled dataset: DatasetItemCount items of 64 bytes. The dataset keeps no
// key; its owner records which cache filled it.
struct Dataset {
    uint8_t* memory = nullptr;
    DatasetDeallocator dealloc = nullptr;
};

// Deallocators for each allocator (AlignedAllocator<64>, LargePageAllocator).
// They free the memory when non-null, then delete the code generator if
// there is one, and leave the object itself alone.
template <class Allocator>
void deallocCache(Cache* cache);
template <class Allocator>
void deallocDataset(Dataset* dataset);

// Expands a key of any length (including 0; key may be null then) into the
// cache: Argon2d over cache->memory with the parameter-set salt, then the
// eight programs and their reciprocal list. Does not touch cacheKey (the
// interface stores it). REQUIRES: cache->memory holds CacheSize bytes.
void fillCacheFromKey(Cache* cache, const void* key, size_t keySize);

// fillCacheFromKey, then compiles the item function and the dataset fill
// routine into cache->jit (switched to read-write and back to
// read-execute). REQUIRES: cache->jit != nullptr. Throws std::runtime_error
// when a protection change fails.
void fillCacheFromKeyAndCompile(Cache* cache, const void* key, size_t keySize);

// Writes dataset item `itemNumber` (64 bytes) into out.
// REQUIRES: cache initialised.
void computeDatasetItem(Cache* cache, uint8_t* out, uint64_t itemNumber);

// Writes items startItem .. endItem - 1 to consecutive 64-byte slots at out
// (nothing when startItem >= endItem). REQUIRES: cache initialised.
void fillDatasetRange(Cache* cache, uint8_t* out, uint32_t startItem, uint32_t endItem);

} // namespace randomx

#endif // YELT_CN_UTILS_RANDOMX_DATASET_H
