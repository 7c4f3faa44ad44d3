#include <cn_utils/randomx/allocator.h>
#include <cn_utils/randomx/virtual_memory.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace randomx {

template <size_t alignment>
void* AlignedAllocator<alignment>::allocMemory(size_t count)
{
    if (count == 0 || count > SIZE_MAX - alignment) throw std::bad_alloc();
    void* base = std::malloc(count + alignment);
    if (base == nullptr) throw std::bad_alloc();
    // Always move up by 1..alignment bytes, so the heap pointer fits before
    // the returned block.
    const uintptr_t raw = reinterpret_cast<uintptr_t>(base);
    const uintptr_t aligned = (raw + alignment) & ~static_cast<uintptr_t>(alignment - 1);
    void* block = reinterpret_cast<void*>(aligned);
    std::memcpy(static_cast<uint8_t*>(block) - sizeof(void*), &base, sizeof(void*));
    return block;
}

template <size_t alignment>
void AlignedAllocator<alignment>::freeMemory(void* ptr, size_t)
{
    if (ptr == nullptr) return;
    void* base;
    std::memcpy(&base, static_cast<uint8_t*>(ptr) - sizeof(void*), sizeof(void*));
    std::free(base);
}

template struct AlignedAllocator<64>;

void* LargePageAllocator::allocMemory(size_t count)
{
    return allocLargePagesMemory(count);
}

void LargePageAllocator::freeMemory(void* ptr, size_t)
{
    releasePages(ptr);
}

} // namespace randomx
