#include <cn_utils/randomx/dataset.h>

#include <cn_utils/randomx/allocator.h>
#include <cn_utils/randomx/blake2_generator.h>
#include <cn_utils/randomx/jit_compiler_x86.h>
#include <compat/assertions.h>
#include <cn_utils/randomx/reciprocal.h>

#include <cstring>

namespace randomx {
namespace {

uint64_t load64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void store64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

template <class Allocator>
void deallocCache(Cache* cache)
{
    if (cache->memory != nullptr) {
        Allocator::freeMemory(cache->memory, CacheSize);
        cache->memory = nullptr;
    }
    delete cache->jit;
    cache->jit = nullptr;
}

template <class Allocator>
void deallocDataset(Dataset* dataset)
{
    if (dataset->memory != nullptr) {
        Allocator::freeMemory(dataset->memory, DatasetSize);
        dataset->memory = nullptr;
    }
}

template void deallocCache<AlignedAllocator<64>>(Cache*);
template void deallocCache<LargePageAllocator>(Cache*);
template void deallocDataset<AlignedAllocator<64>>(Dataset*);
template void deallocDataset<LargePageAllocator>(Dataset*);

void fillCacheFromKey(Cache* cache, const void* key, size_t keySize)
{
    assert(cache != nullptr && cache->memory != nullptr);
    assert(keySize == 0 || key != nullptr);

    Argon2Context context;
    context.pwd = static_cast<const uint8_t*>(key);
    context.pwdlen = static_cast<uint32_t>(keySize);
    context.salt = reinterpret_cast<const uint8_t*>(ArgonSalt);
    context.saltlen = static_cast<uint32_t>(ArgonSaltSize);
    context.t_cost = RANDOMX_ARGON_ITERATIONS;
    context.m_cost = RANDOMX_ARGON_MEMORY;
    context.lanes = RANDOMX_ARGON_LANES;
    context.threads = 1;
    context.version = Argon2Version;
    context.outlen = 0;

    const int inputsValid = argon2ValidateInputs(&context);
    assert(inputsValid == ARGON2_OK);

    // The cache memory is the Argon2 memory itself; no tag is computed.
    argon2FillMemory(context, reinterpret_cast<Argon2Block*>(cache->memory),
                     cache->argonImpl ? cache->argonImpl : argon2FillSegmentPortable);

    cache->reciprocalCache.clear();
    Blake2Stream stream(key, keySize, 0);
    for (int i = 0; i < RANDOMX_CACHE_ACCESSES; ++i) {
        SuperscalarCode& program = cache->programs[i];
        generateSuperscalarProgram(program, stream);
        // Precompute IMUL_RCP reciprocals once per cache; the instruction
        // keeps only the index.
        for (uint32_t j = 0; j < program.size; ++j) {
            SuperscalarInstruction& ins = program.instructions[j];
            if (ins.opcode == SS_IMUL_RCP) {
                cache->reciprocalCache.push_back(reciprocalOf(ins.imm32));
                ins.imm32 = static_cast<uint32_t>(cache->reciprocalCache.size() - 1);
            }
        }
    }
}

void fillCacheFromKeyAndCompile(Cache* cache, const void* key, size_t keySize)
{
    assert(cache->jit != nullptr);
    fillCacheFromKey(cache, key, keySize);
    cache->jit->makeWritable();
    cache->jit->emitItemFunction(cache->programs, cache->reciprocalCache);
    cache->jit->emitDatasetFillRoutine();
    cache->jit->makeExecutable();
}

void computeDatasetItem(Cache* cache, uint8_t* out, uint64_t itemNumber)
{
    uint64_t r[8];
    r[0] = (itemNumber + 1) * DatasetItemMultiplier;
    for (int k = 0; k < 7; ++k) r[k + 1] = r[0] ^ DatasetItemXor[k];

    uint64_t registerValue = itemNumber;
    for (int i = 0; i < RANDOMX_CACHE_ACCESSES; ++i) {
        const uint8_t* mix = cache->memory + (registerValue & CacheLineMask) * CacheLineSize;
        __builtin_prefetch(mix, 0, 0);
        const SuperscalarCode& program = cache->programs[i];
        runSuperscalarProgram(r, program, &cache->reciprocalCache);
        for (int k = 0; k < 8; ++k) r[k] ^= load64(mix + 8 * k);
        registerValue = r[program.addressRegister];
    }
    for (int k = 0; k < 8; ++k) store64(out + 8 * k, r[k]);
}

void fillDatasetRange(Cache* cache, uint8_t* out, uint32_t startItem, uint32_t endItem)
{
    for (uint32_t item = startItem; item < endItem; ++item, out += CacheLineSize)
        computeDatasetItem(cache, out, item);
}

} // namespace randomx
