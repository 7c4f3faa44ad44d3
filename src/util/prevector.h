// A byte vector that keeps up to N elements inside the object and moves to a
// heap block only beyond that. Scripts use it with N = 28: the common output
// scripts (25, 23 and 22 bytes) then never allocate.
//
// Layout (packed): a 32-bit size word, then either the N inline bytes or the
// heap capacity (32-bit) and the block pointer. A size word of at most N
// means inline mode with that size; N + 1 or more means heap mode with size
// word - (N + 1). Only set_capacity() changes the mode: shrinking the size
// keeps a heap block until a smaller capacity is asked for.
//
// Elements are contiguous in both modes; iterators are plain pointers and
// are invalidated by anything that may change the capacity.
// Positions and ranges given by callers must lie within the vector, and a
// range inserted must not point into the vector itself.
// A failed allocation stops the program.
// Thread-safety: none; one thread at a time, like std::vector.
#ifndef YELT_UTIL_PREVECTOR_H
#define YELT_UTIL_PREVECTOR_H

#include <compat/assertions.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <type_traits>

namespace prevector_detail {
// A block that cannot be had stops the program, naming what was asked for.
[[noreturn]] inline void AllocationFailed(const char* what)
{
    std::fprintf(stderr, "Assertion failed: %s (prevector)\n", what);
    std::abort();
}
} // namespace prevector_detail

#pragma pack(push, 1)
template <unsigned int N, typename T>
class prevector
{
    static_assert(sizeof(T) == 1 && std::is_trivially_copyable<T>::value, "a byte container");
    static_assert(N > 0 && N < 0x7fffffff, "inline size out of range");

public:
    typedef T value_type;
    typedef uint32_t size_type;
    typedef int32_t difference_type;
    typedef T& reference;
    typedef const T& const_reference;
    typedef T* iterator;
    typedef const T* const_iterator;

    prevector() = default;

    // Capacity exactly other.size() (inline when that is at most N).
    prevector(const prevector& other)
    {
        set_capacity(other.size());
        for (const T& v : other) push_back(v);
    }

    template <typename InputIt>
    prevector(InputIt first, InputIt last)
    {
        assign_range(first, last);
    }

    ~prevector()
    {
        if (!is_inline()) std::free(m_union.heap.indirect);
    }

    // Back to inline mode when other has at most N bytes; otherwise the heap
    // block is resized to exactly other.size().
    prevector& operator=(const prevector& other)
    {
        if (&other == this) return *this;
        resize(0);
        set_capacity(other.size());
        for (const T& v : other) push_back(v);
        return *this;
    }

    // Replace the contents with [first, last); capacity exactly its length.
    template <typename InputIt>
    void assign_range(InputIt first, InputIt last)
    {
        resize(0);
        set_capacity(static_cast<size_type>(std::distance(first, last)));
        for (; first != last; ++first) push_back(*first);
    }

    size_type size() const { return is_inline() ? m_size : m_size - (N + 1); }
    [[nodiscard]] bool empty() const { return size() == 0; }
    size_type capacity() const { return is_inline() ? N : m_union.heap.capacity; }

    T* data() { return item_ptr(0); }
    const T* data() const { return item_ptr(0); }
    iterator begin() { return item_ptr(0); }
    iterator end() { return item_ptr(size()); }
    const_iterator begin() const { return item_ptr(0); }
    const_iterator end() const { return item_ptr(size()); }
    T& operator[](size_type pos) { return *item_ptr(pos); }
    const T& operator[](size_type pos) const { return *item_ptr(pos); }

    // Changes the storage to hold exactly n elements (n <= N: inline).
    // REQUIRES: n >= size().
    void set_capacity(size_type n)
    {
        const size_type cur = size();
        // Continuing would copy past the inline area or cut live bytes.
        const size_type new_capacity = n;
        assert(new_capacity >= cur && "new_capacity >= size()");
        if (n <= N) {
            if (!is_inline()) {
                T* block = m_union.heap.indirect;
                std::memcpy(m_union.direct, block, cur);
                std::free(block);
                m_size -= N + 1;
            }
            return;
        }
        if (!is_inline()) {
            void* block = std::realloc(m_union.heap.indirect, n);
            if (block == nullptr) prevector_detail::AllocationFailed("_union.indirect");
            m_union.heap.indirect = static_cast<T*>(block);
            m_union.heap.capacity = n;
        } else {
            void* block = std::malloc(n);
            if (block == nullptr) prevector_detail::AllocationFailed("new_indirect");
            std::memcpy(block, m_union.direct, cur);
            m_union.heap.indirect = static_cast<T*>(block);
            m_union.heap.capacity = n;
            m_size += N + 1;
        }
    }

    void push_back(const T& value)
    {
        const T v = value; // value may live inside the block that moves
        const size_type new_size = size() + 1;
        if (capacity() < new_size) set_capacity(new_size + new_size / 2);
        *item_ptr(new_size - 1) = v;
        set_size(new_size);
    }

    // Inserts one element before pos; returns the position of the new one.
    iterator insert(iterator pos, const T& value)
    {
        const T v = value;
        const size_type at = static_cast<size_type>(pos - begin());
        const size_type new_size = size() + 1;
        if (capacity() < new_size) set_capacity(new_size + new_size / 2);
        T* p = item_ptr(at);
        std::memmove(p + 1, p, size() - at);
        *p = v;
        set_size(new_size);
        return p;
    }

    // Inserts [first, last) before pos.
    template <typename InputIt>
    void insert_range(iterator pos, InputIt first, InputIt last)
    {
        const size_type at = static_cast<size_type>(pos - begin());
        const size_type count = static_cast<size_type>(std::distance(first, last));
        const size_type new_size = size() + count;
        if (capacity() < new_size) set_capacity(new_size + new_size / 2);
        T* p = item_ptr(at);
        std::memmove(p + count, p, size() - at);
        for (; first != last; ++first) *p++ = *first;
        set_size(new_size);
    }

    // New elements are zero. Growing past the capacity sets it to exactly n.
    void resize(size_type n)
    {
        const size_type cur = size();
        if (n < cur) {
            set_size(n);
            return;
        }
        if (n > capacity()) set_capacity(n);
        if (n > cur) std::memset(item_ptr(cur), 0, n - cur);
        set_size(n);
    }

    // Removes [first, last); capacity and mode do not change.
    iterator erase(iterator first, iterator last)
    {
        const size_type from = static_cast<size_type>(first - begin());
        const size_type count = static_cast<size_type>(last - first);
        T* p = item_ptr(from);
        std::memmove(p, p + count, size() - from - count);
        set_size(size() - count);
        return p;
    }

    void clear() { resize(0); }

    // Same size and bytes; mode and capacity do not matter.
    friend bool operator==(const prevector& a, const prevector& b)
    {
        return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.item_ptr(0), b.item_ptr(0), a.size()) == 0);
    }
    friend bool operator!=(const prevector& a, const prevector& b) { return !(a == b); }

    // The raw size word, for tests of the mode encoding.
    size_type TEST_size_word() const { return m_size; }

private:
    bool is_inline() const { return m_size <= N; }

    void set_size(size_type n) { m_size = is_inline() ? n : n + (N + 1); }

    T* item_ptr(size_type pos) { return is_inline() ? reinterpret_cast<T*>(m_union.direct) + pos : m_union.heap.indirect + pos; }
    const T* item_ptr(size_type pos) const
    {
        return is_inline() ? reinterpret_cast<const T*>(m_union.direct) + pos : m_union.heap.indirect + pos;
    }

    size_type m_size = 0;
    union Storage {
        char direct[N];
        struct {
            size_type capacity;
            T* indirect;
        } heap;
    } m_union;
};
#pragma pack(pop)

#endif
