// Allocators for containers that hold secrets or buffers that must be wiped.
//
// Thread-safety: both allocators are stateless; any thread may allocate and
// release. SecureAllocator draws from the process-wide LockedPool.
#ifndef YELT_SUPPORT_ALLOCATORS_H
#define YELT_SUPPORT_ALLOCATORS_H

#include <support/cleanse.h>
#include <support/lockedpool.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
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

/** Byte vector whose storage lives in locked, wiped memory. */
using SecureBytes = std::vector<unsigned char, SecureAllocator<unsigned char>>;

/**
 * A string for secrets (passphrases). Unlike a standard string it has no
 * inline buffer: every character it ever holds lies in a SecureAllocator
 * block (one block, its terminating NUL included), and every block is wiped
 * when released, whether by growth, destruction or assignment. Characters
 * dropped by clear, erase or a shrinking resize are wiped at once. An empty
 * string that never held a character owns no block.
 *
 * At most max_size() characters (one pool block less its NUL); a longer
 * request throws std::length_error, a pool without room std::bad_alloc.
 */
class SecureString
{
public:
    using value_type = char;
    using size_type = std::size_t;
    using iterator = char*;
    using const_iterator = const char*;
    static constexpr size_type npos = static_cast<size_type>(-1);

    SecureString() noexcept = default;
    SecureString(const char* text) { append(text); } // null: empty
    SecureString(const char* text, size_type n) { append(text, n); }
    SecureString(size_type n, char c) { append(n, c); }
    SecureString(const SecureString& other) { append(other.data(), other.size()); }
    SecureString(SecureString&& other) noexcept { swap(other); }
    ~SecureString() { Release(); }

    SecureString& operator=(const SecureString& other)
    {
        if (this != &other) assign(other.data(), other.size());
        return *this;
    }
    SecureString& operator=(SecureString&& other) noexcept
    {
        if (this != &other) {
            Release();
            swap(other);
        }
        return *this;
    }
    SecureString& operator=(const char* text) { return assign(text); }

    static constexpr size_type max_size() noexcept { return LockedPool::ARENA_BYTES - 1; }
    size_type size() const noexcept { return m_size; }
    size_type length() const noexcept { return m_size; }
    size_type capacity() const noexcept { return m_capacity; }
    bool empty() const noexcept { return m_size == 0; }

    const char* c_str() const noexcept { return m_data != nullptr ? m_data : ""; }
    const char* data() const noexcept { return c_str(); }
    char* data() noexcept { return m_data != nullptr ? m_data : m_empty; }
    char& operator[](size_type i) { return data()[i]; }
    const char& operator[](size_type i) const { return data()[i]; }
    char& back() { return data()[m_size - 1]; }
    const char& back() const { return data()[m_size - 1]; }
    iterator begin() noexcept { return data(); }
    iterator end() noexcept { return data() + m_size; }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + m_size; }

    /** Room for n characters without another block. */
    void reserve(size_type n)
    {
        if (n > m_capacity) Regrow(n, nullptr, 0);
    }

    void resize(size_type n, char c = '\0')
    {
        if (n <= m_size) {
            Drop(n);
            return;
        }
        append(n - m_size, c);
    }

    void clear() noexcept { Drop(0); }

    /** Removes up to n characters from pos (pos past the end: std::out_of_range). */
    SecureString& erase(size_type pos = 0, size_type n = npos)
    {
        if (pos > m_size) throw std::out_of_range("SecureString::erase");
        const size_type count = std::min(n, m_size - pos);
        if (count == 0) return *this;
        std::memmove(m_data + pos, m_data + pos + count, m_size - pos - count);
        Drop(m_size - count);
        return *this;
    }

    /** Appends [text, text + n); text may point into this string. */
    SecureString& append(const char* text, size_type n)
    {
        if (n == 0) return *this;
        if (n > max_size() - m_size) throw std::length_error("SecureString too long");
        const size_type total = m_size + n;
        if (total > m_capacity) {
            // The old block is wiped only after the text is copied: it may lie in it.
            Regrow(std::max(total, std::min(max_size(), 2 * m_capacity)), text, n);
        } else {
            std::memmove(m_data + m_size, text, n);
            m_size = total;
            m_data[m_size] = '\0';
        }
        return *this;
    }
    /** Appends the NUL-terminated text (null: nothing). */
    SecureString& append(const char* text) { return text != nullptr ? append(text, std::strlen(text)) : *this; }
    SecureString& append(const SecureString& other) { return append(other.data(), other.size()); }
    SecureString& append(size_type n, char c)
    {
        if (n == 0) return *this;
        if (n > max_size() - m_size) throw std::length_error("SecureString too long");
        reserve(m_size + n);
        std::memset(m_data + m_size, c, n);
        m_size += n;
        m_data[m_size] = '\0';
        return *this;
    }
    void push_back(char c) { append(&c, 1); }
    void pop_back() { Drop(m_size - 1); }
    SecureString& operator+=(const SecureString& other) { return append(other); }
    SecureString& operator+=(const char* text) { return append(text); }
    SecureString& operator+=(char c)
    {
        push_back(c);
        return *this;
    }

    /** Replaces the contents; text may point into this string. */
    SecureString& assign(const char* text, size_type n)
    {
        if (n > max_size()) throw std::length_error("SecureString too long");
        if (Inside(text)) {
            std::memmove(m_data, text, n);
            Drop(n);
            return *this;
        }
        clear();
        return append(text, n);
    }
    /** Replaces the contents with the NUL-terminated text (null: empty). */
    SecureString& assign(const char* text) { return assign(text, text != nullptr ? std::strlen(text) : 0); }

    void swap(SecureString& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }

    friend bool operator==(const SecureString& a, const SecureString& b)
    {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
    }
    friend bool operator!=(const SecureString& a, const SecureString& b) { return !(a == b); }
    friend bool operator==(const SecureString& a, const char* b)
    {
        const size_type n = b != nullptr ? std::strlen(b) : 0;
        return a.size() == n && (n == 0 || std::memcmp(a.data(), b, n) == 0);
    }
    friend bool operator!=(const SecureString& a, const char* b) { return !(a == b); }

private:
    // Moves the contents to a block for `capacity` characters, then appends
    // [extra, extra + extraLength), then wipes and releases the old block.
    void Regrow(size_type capacity, const char* extra, size_type extraLength)
    {
        if (capacity > max_size()) throw std::length_error("SecureString too long");
        SecureAllocator<char> alloc;
        char* block = alloc.allocate(capacity + 1);
        if (m_size > 0) std::memcpy(block, m_data, m_size);
        if (extraLength > 0) std::memcpy(block + m_size, extra, extraLength);
        const size_type size = m_size + extraLength;
        block[size] = '\0';
        Release();
        m_data = block;
        m_size = size;
        m_capacity = capacity;
    }

    bool Inside(const char* p) const noexcept
    {
        if (m_data == nullptr) return false;
        const std::less_equal<const char*> le;
        return le(m_data, p) && !le(m_data + m_size, p);
    }

    // Shortens to n characters, wiping the ones dropped.
    void Drop(size_type n) noexcept
    {
        if (m_data == nullptr || n >= m_size) return;
        CleanseMemory(m_data + n, m_size - n);
        m_size = n;
        m_data[m_size] = '\0';
    }

    void Release() noexcept
    {
        if (m_data != nullptr) SecureAllocator<char>().deallocate(m_data, m_capacity + 1);
        m_data = nullptr;
        m_size = 0;
        m_capacity = 0;
    }

    char* m_data = nullptr;  // null, or a block of m_capacity + 1 bytes
    size_type m_size = 0;
    size_type m_capacity = 0;
    static inline char m_empty[1] = {'\0'};
};

#endif // YELT_SUPPORT_ALLOCATORS_H
