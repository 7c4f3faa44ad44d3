// Allocators for containers that hold secrets or buffers that must be wiped.
//
// Thread-safety: both allocators are stateless; any thread may allocate and
// release. SecureAllocator draws from the process-wide LockedPool.
#ifndef YELT_SUPPORT_ALLOCATORS_H
#define YELT_SUPPORT_ALLOCATORS_H

#include <support/cleanse.h>
#include <support/lockedpool.h>

#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

/**
 * Allocates from locked pages and wipes on release. A request the pool cannot
 * serve (more than LockedPool::ARENA_BYTES, or no memory) throws
 * std::bad_alloc, so a container never writes through a missing block.
 */
template <typename T>
struct SecureAllocator {
    using value_type = T;

    SecureAllocator() noexcept = default;
    template <typename U>
    SecureAllocator(const SecureAllocator<U>&) noexcept {}

    T* allocate(std::size_t n)
    {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
        void* p = LockedPoolInstance().AllocBlock(n * sizeof(T));
        if (p == nullptr) throw std::bad_alloc();
        return static_cast<T*>(p);
    }

    void deallocate(T* p, std::size_t n)
    {
        if (p == nullptr) return;
        CleanseMemory(p, n * sizeof(T));
        LockedPoolInstance().FreeBlock(p);
    }

    template <typename U>
    bool operator==(const SecureAllocator<U>&) const noexcept { return true; }
    template <typename U>
    bool operator!=(const SecureAllocator<U>&) const noexcept { return false; }
};

/**
 * Ordinary heap memory that is wiped before it is released, for the byte
 * buffers of serialisation streams.
 */
template <typename T>
struct ZeroAfterFreeAllocator {
    using value_type = T;

    ZeroAfterFreeAllocator() noexcept = default;
    template <typename U>
    ZeroAfterFreeAllocator(const ZeroAfterFreeAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }

    void deallocate(T* p, std::size_t n)
    {
        if (p != nullptr) CleanseMemory(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }

    template <typename U>
    bool operator==(const ZeroAfterFreeAllocator<U>&) const noexcept { return true; }
    template <typename U>
    bool operator!=(const ZeroAfterFreeAllocator<U>&) const noexcept { return false; }
};

/** Byte vector and string whose storage lives in locked, wiped memory. */
using SecureBytes = std::vector<unsigned char, SecureAllocator<unsigned char>>;
using SecureString = std::basic_string<char, std::char_traits<char>, SecureAllocator<char>>;

#endif // YELT_SUPPORT_ALLOCATORS_H
