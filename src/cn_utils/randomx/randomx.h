// RandomX: the whole surface the rest of the node uses. Creates and frees
// caches, datasets and virtual machines, keys a cache, fills dataset item
// ranges and computes the 32-byte RandomX hash of a byte string.
//
// Ownership: every object returned here is owned by the caller and freed
// only by its delete function; nothing is reference-counted. A VM never owns
// its cache or dataset: they must outlive it, or be replaced first.
//
// Failure: constructors return null instead of throwing (allocation failure,
// missing huge pages, unsupported flags). Broken preconditions are caller
// bugs: they print "Assertion failed: <condition>" and stop the program.
//
// Thread-safety: no function takes a lock or starts a thread. A VM is used
// by one thread at a time. A keyed cache may serve many VMs and dataset
// fills at once, but randomx_cache_set_key must not overlap any use of that
// cache. Disjoint item ranges of one dataset may be filled concurrently.
//
// Supported here: software AES only, interpreted or compiled to x86-64
// (RANDOMX_FLAG_JIT), light or full-memory, heap or huge-page memory.
// RANDOMX_FLAG_HARD_AES and the Argon2 flags make the constructors that
// would need them return null. Generated code is never in pages that are
// writable and executable at once, with or without RANDOMX_FLAG_SECURE.
#ifndef YELT_CN_UTILS_RANDOMX_RANDOMX_H
#define YELT_CN_UTILS_RANDOMX_RANDOMX_H

#include <cn_utils/randomx/flags.h>

#include <cstddef>
#include <cstdint>

namespace randomx {
struct Cache;
struct Dataset;
} // namespace randomx
class randomx_vm;

// New, unkeyed cache (256 MiB). Null when the memory cannot be had or the
// flags ask for RANDOMX_FLAG_ARGON2_SSSE3 or RANDOMX_FLAG_ARGON2_AVX2.
// RANDOMX_FLAG_LARGE_PAGES selects huge pages; with RANDOMX_FLAG_JIT every
// keying also compiles the dataset item routine that randomx_dataset_fill
// then runs.
[[nodiscard]] randomx::Cache* randomx_cache_new(uint32_t flags);

// Keys the cache with keySize bytes (any length; key may be null when
// keySize is 0). Keying again with the key in use costs nothing. A JIT
// cache throws std::runtime_error when its code pages cannot be switched;
// the cache is then unkeyed.
// REQUIRES: cache != nullptr, keySize == 0 || key != nullptr.
void randomx_cache_set_key(randomx::Cache* cache, const void* key, size_t keySize);

// REQUIRES: cache != nullptr.
void randomx_cache_delete(randomx::Cache* cache);

// New dataset (randomx_dataset_items() items of 64 bytes, contents
// undefined until filled). Null when the memory cannot be had. Only
// RANDOMX_FLAG_LARGE_PAGES is looked at.
[[nodiscard]] randomx::Dataset* randomx_dataset_new(uint32_t flags);

// Number of 64-byte dataset items (34078719).
[[nodiscard]] uint32_t randomx_dataset_items();

// Computes items startItem .. startItem + itemCount - 1 from a keyed cache
// into the dataset. The dataset keeps no key: the caller records which
// cache filled which range.
// REQUIRES: dataset and cache non-null, startItem < items, itemCount <= items,
// startItem + itemCount <= items, cache keyed.
void randomx_dataset_fill(randomx::Dataset* dataset, randomx::Cache* cache, uint32_t startItem,
                          uint32_t itemCount);

// The dataset's memory (randomx_dataset_items() * 64 bytes), still owned by
// the dataset. REQUIRES: dataset != nullptr.
[[nodiscard]] void* randomx_dataset_memory(randomx::Dataset* dataset);

// REQUIRES: dataset != nullptr.
void randomx_dataset_delete(randomx::Dataset* dataset);

// New VM. Light mode (no RANDOMX_FLAG_FULL_MEM) computes dataset items from
// the cache; full mode reads the dataset. RANDOMX_FLAG_JIT compiles every
// program (and, in light mode, the cache's item routine) into the VM's own
// code pages. Null when the memory cannot be had or the flags ask for
// RANDOMX_FLAG_HARD_AES.
// REQUIRES: cache != nullptr || (flags & RANDOMX_FLAG_FULL_MEM);
// cache == nullptr || cache is keyed;
// dataset != nullptr || !(flags & RANDOMX_FLAG_FULL_MEM).
[[nodiscard]] randomx_vm* randomx_vm_new(uint32_t flags, randomx::Cache* cache, randomx::Dataset* dataset);

// Points a light VM at another cache. Nothing happens when the cache's key
// equals the key the VM last took, even if it is another cache object; a
// compiled light VM recompiles its item routine only when the key differs.
// Throws std::runtime_error when a compiled VM cannot switch page protection.
// REQUIRES: machine != nullptr, cache != nullptr and keyed.
void randomx_vm_use_cache(randomx_vm* machine, randomx::Cache* cache);

// Points a full VM at another dataset. REQUIRES: both non-null.
void randomx_vm_use_dataset(randomx_vm* machine, randomx::Dataset* dataset);

// REQUIRES: machine != nullptr.
void randomx_vm_delete(randomx_vm* machine);

// Writes the 32-byte RandomX hash of input (inputSize bytes; input may be
// null when inputSize is 0) to output. The calling thread's MXCSR is the
// same on return as on entry. A compiled VM throws std::runtime_error when
// it cannot switch page protection (nothing is written to output then).
// REQUIRES: machine != nullptr, inputSize == 0 || input != nullptr,
// output != nullptr.
void randomx_vm_hash(randomx_vm* machine, const void* input, size_t inputSize, void* output);

#endif // YELT_CN_UTILS_RANDOMX_RANDOMX_H
