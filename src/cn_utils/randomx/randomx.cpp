#include <cn_utils/randomx/randomx.h>

#include <cn_utils/randomx/allocator.h>
#include <cn_utils/randomx/blake2b.h>
#include <compat/assertions.h>
#include <cn_utils/randomx/configuration.h>
#include <cn_utils/randomx/dataset.h>
#include <cn_utils/randomx/jit_compiler_x86.h>
#include <cn_utils/randomx/vm.h>
#include <cn_utils/randomx/vm_compiled.h>
#include <compat/fpu.h>

#include <exception>
#include <new>
#include <string>

namespace {

using VmAllocator = randomx::AlignedAllocator<64>;

template <class Vm>
randomx_vm* constructVm()
{
    void* mem = VmAllocator::allocMemory(sizeof(Vm));
    try {
        return new (mem) Vm();
    } catch (...) {
        VmAllocator::freeMemory(mem, sizeof(Vm));
        throw;
    }
}

template <class Allocator, bool softAes>
randomx_vm* constructInterpreted(bool fullMem)
{
    if (fullMem) return constructVm<randomx::InterpretedVm<Allocator, softAes>>();
    return constructVm<randomx::InterpretedLightVm<Allocator, softAes>>();
}

template <class Allocator, bool softAes, bool secureJit>
randomx_vm* constructCompiled(bool fullMem)
{
    if (fullMem) return constructVm<randomx::CompiledVm<Allocator, softAes, secureJit>>();
    return constructVm<randomx::CompiledLightVm<Allocator, softAes, secureJit>>();
}

template <class Allocator, bool softAes>
randomx_vm* constructKind(uint32_t flags)
{
    const bool fullMem = (flags & RANDOMX_FLAG_FULL_MEM) != 0;
    if (!(flags & RANDOMX_FLAG_JIT)) return constructInterpreted<Allocator, softAes>(fullMem);
    if (flags & RANDOMX_FLAG_SECURE) return constructCompiled<Allocator, softAes, true>(fullMem);
    return constructCompiled<Allocator, softAes, false>(fullMem);
}

randomx_vm* constructForFlags(uint32_t flags)
{
    const bool softAes = (flags & RANDOMX_FLAG_HARD_AES) == 0;
    if (flags & RANDOMX_FLAG_LARGE_PAGES) {
        return softAes ? constructKind<randomx::LargePageAllocator, true>(flags)
                       : constructKind<randomx::LargePageAllocator, false>(flags);
    }
    return softAes ? constructKind<VmAllocator, true>(flags) : constructKind<VmAllocator, false>(flags);
}

std::string keyString(const void* key, size_t keySize)
{
    return keySize == 0 ? std::string() : std::string(static_cast<const char*>(key), keySize);
}

} // namespace

randomx::Cache* randomx_cache_new(uint32_t flags)
{
    // Only the portable Argon2 filler is built.
    if (flags & (RANDOMX_FLAG_ARGON2_SSSE3 | RANDOMX_FLAG_ARGON2_AVX2)) return nullptr;
    randomx::Cache* cache = nullptr;
    try {
        cache = new randomx::Cache();
        const bool largePages = (flags & RANDOMX_FLAG_LARGE_PAGES) != 0;
        cache->dealloc = largePages ? &randomx::deallocCache<randomx::LargePageAllocator>
                                    : &randomx::deallocCache<VmAllocator>;
        if (flags & RANDOMX_FLAG_JIT) {
            cache->jit = new randomx::X86JitCompiler();
            cache->initialize = &randomx::fillCacheFromKeyAndCompile;
            cache->datasetInit = cache->jit->getDatasetInitFunction();
        } else {
            cache->initialize = &randomx::fillCacheFromKey;
            cache->datasetInit = &randomx::fillDatasetRange;
        }
        if (largePages)
            cache->memory = static_cast<uint8_t*>(randomx::LargePageAllocator::allocMemory(randomx::CacheSize));
        else
            cache->memory = static_cast<uint8_t*>(VmAllocator::allocMemory(randomx::CacheSize));
    } catch (const std::exception&) {
        if (cache != nullptr) randomx_cache_delete(cache);
        return nullptr;
    }
    return cache;
}

void randomx_cache_set_key(randomx::Cache* cache, const void* key, size_t keySize)
{
    assert(cache != nullptr);
    assert(keySize == 0 || key != nullptr);
    std::string k = keyString(key, keySize);
    if (k != cache->cacheKey || !cache->isInitialized()) {
        try {
            cache->initialize(cache, key, keySize);
        } catch (...) {
            // Half-written with the new key: it must not pass for the old
            // one, or the next keying with that key would be skipped.
            cache->programs[0].size = 0;
            cache->cacheKey.clear();
            throw;
        }
        cache->cacheKey = std::move(k);
    }
}

void randomx_cache_delete(randomx::Cache* cache)
{
    assert(cache != nullptr);
    if (cache->dealloc != nullptr) cache->dealloc(cache);
    delete cache;
}

randomx::Dataset* randomx_dataset_new(uint32_t flags)
{
    randomx::Dataset* dataset = nullptr;
    try {
        dataset = new randomx::Dataset();
        if (flags & RANDOMX_FLAG_LARGE_PAGES) {
            dataset->dealloc = &randomx::deallocDataset<randomx::LargePageAllocator>;
            dataset->memory = static_cast<uint8_t*>(randomx::LargePageAllocator::allocMemory(randomx::DatasetSize));
        } else {
            dataset->dealloc = &randomx::deallocDataset<VmAllocator>;
            dataset->memory = static_cast<uint8_t*>(VmAllocator::allocMemory(randomx::DatasetSize));
        }
    } catch (const std::exception&) {
        delete dataset;
        return nullptr;
    }
    return dataset;
}

uint32_t randomx_dataset_items()
{
    return randomx::DatasetItemCount;
}

void randomx_dataset_fill(randomx::Dataset* dataset, randomx::Cache* cache, uint32_t startItem, uint32_t itemCount)
{
    using randomx::DatasetItemCount;
    assert(dataset != nullptr);
    assert(cache != nullptr);
    assert(startItem < DatasetItemCount && itemCount <= DatasetItemCount);
    // Summed in 64 bits: the 32-bit sum could wrap past the check.
    assert(uint64_t{startItem} + itemCount <= DatasetItemCount && "startItem + itemCount <= DatasetItemCount");
    // An unkeyed JIT cache has no routine to run yet.
    assert(cache->isInitialized());
    cache->datasetInit(cache, dataset->memory + uint64_t{startItem} * randomx::CacheLineSize, startItem,
                       startItem + itemCount);
}

void* randomx_dataset_memory(randomx::Dataset* dataset)
{
    assert(dataset != nullptr);
    return dataset->memory;
}

void randomx_dataset_delete(randomx::Dataset* dataset)
{
    assert(dataset != nullptr);
    if (dataset->dealloc != nullptr) dataset->dealloc(dataset);
    delete dataset;
}

randomx_vm* randomx_vm_new(uint32_t flags, randomx::Cache* cache, randomx::Dataset* dataset)
{
    assert(cache != nullptr || (flags & RANDOMX_FLAG_FULL_MEM));
    assert(cache == nullptr || cache->isInitialized());
    assert(dataset != nullptr || !(flags & RANDOMX_FLAG_FULL_MEM));
    randomx_vm* vm = nullptr;
    try {
        vm = constructForFlags(flags);
        if (cache != nullptr) {
            vm->attachCache(cache);
            vm->cacheKey = cache->cacheKey;
        }
        if (dataset != nullptr) vm->attachDataset(dataset);
        vm->allocateScratchpad();
    } catch (const std::exception&) {
        if (vm != nullptr) randomx_vm_delete(vm);
        return nullptr;
    }
    return vm;
}

void randomx_vm_use_cache(randomx_vm* machine, randomx::Cache* cache)
{
    assert(machine != nullptr);
    assert(cache != nullptr && cache->isInitialized());
    if (machine->cacheKey != cache->cacheKey) {
        machine->attachCache(cache);
        machine->cacheKey = cache->cacheKey;
    }
}

void randomx_vm_use_dataset(randomx_vm* machine, randomx::Dataset* dataset)
{
    assert(machine != nullptr);
    assert(dataset != nullptr);
    machine->attachDataset(dataset);
}

void randomx_vm_delete(randomx_vm* machine)
{
    assert(machine != nullptr);
    // The block starts at the most-derived object, which constructVm placed there.
    void* block = dynamic_cast<void*>(machine);
    machine->~randomx_vm();
    VmAllocator::freeMemory(block, 0);
}

void randomx_vm_hash(randomx_vm* machine, const void* input, size_t inputSize, void* output)
{
    assert(machine != nullptr);
    assert(inputSize == 0 || input != nullptr);
    assert(output != nullptr);
    // Programs change the rounding mode; the caller's floating-point
    // environment must not depend on what was hashed.
    compat::ScopedMxcsrRestore restoreMxcsr;
    alignas(16) uint8_t seed[64];
    int blakeResult = randomx::blake2bDigest(seed, sizeof(seed), input, inputSize, nullptr, 0);
    assert(blakeResult == 0);
    machine->fillScratchpad(seed);
    machine->ResetRoundingMode();
    for (int chain = 0; chain < RANDOMX_PROGRAM_COUNT - 1; ++chain) {
        machine->runProgram(seed);
        blakeResult = randomx::blake2bDigest(seed, sizeof(seed), &machine->getRegisters(),
                                             sizeof(randomx::VmRegisters), nullptr, 0);
        assert(blakeResult == 0);
    }
    machine->runProgram(seed);
    machine->writeFinalHash(output, randomx::HashSize);
}
