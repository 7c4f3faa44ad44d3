// Memory allocators for RandomX buffers (cache, dataset, scratchpad, VMs).
//
// Both allocators are stateless: allocMemory and freeMemory are static and
// may be called from any thread. Memory from one allocator must be returned
// to the same allocator.
#ifndef YELT_CN_UTILS_RANDOMX_ALLOCATOR_H
#define YELT_CN_UTILS_RANDOMX_ALLOCATOR_H

#include <cstddef>

namespace randomx {

// Heap blocks starting on an `alignment` boundary (a power of two, at least
// the size of a pointer). The heap pointer is kept just before the block.
template <size_t alignment>
struct AlignedAllocator {
    static_assert(alignment >= sizeof(void*) && (alignment & (alignment - 1)) == 0,
                  "alignment must be a power of two of at least a pointer's size");

    // Returns count bytes, uninitialised. Throws std::bad_alloc when count is
    // 0 or the heap cannot provide count + alignment bytes.
    static void* allocMemory(size_t count);
    // Returns a block to the heap; a null pointer is ignored, count is unused.
    static void freeMemory(void* ptr, size_t count);
};

extern template struct AlignedAllocator<64>;

// Huge-page backed memory (see allocLargePagesMemory). The block starts on a
// page boundary.
struct LargePageAllocator {
    // Throws std::runtime_error when huge pages are unavailable.
    static void* allocMemory(size_t count);
    // Releases the whole mapping that starts at ptr; count is unused.
    static void freeMemory(void* ptr, size_t count);
};

} // namespace randomx

#endif // YELT_CN_UTILS_RANDOMX_ALLOCATOR_H
