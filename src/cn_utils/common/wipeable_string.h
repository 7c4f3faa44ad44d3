// A byte string for secret material (passphrases, seeds, key text) that
// zero-fills every byte it gives up: on shrinking, on reallocation, on
// assignment and on destruction. Also cn_memwipe, the wipe the CryptoNote
// key code uses before releasing secrets.
//
// Invariant: bytes beyond size() inside the buffer are zero or were never
// written, and no buffer is released before its bytes are zero.
//
// Thread-safety: a wipeable_string is a plain value; one thread at a time.
#ifndef YELT_CN_UTILS_COMMON_WIPEABLE_STRING_H
#define YELT_CN_UTILS_COMMON_WIPEABLE_STRING_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

/**
 * Zero-fills [ptr, ptr + n) so that the optimiser cannot drop it, even when
 * the memory is released right after. Nothing happens for n == 0 (ptr may
 * then be null). Returns ptr.
 */
void* cn_memwipe(void* ptr, size_t n);

namespace cnsupport {

class wipeable_string
{
public:
    wipeable_string() = default;
    wipeable_string(const wipeable_string& other); // capacity == other.size()
    wipeable_string(wipeable_string&& other) noexcept;
    explicit wipeable_string(const std::string& s);
    // Copies the bytes, then zero-fills and empties the source.
    explicit wipeable_string(std::string&& s);
    explicit wipeable_string(const char* text); // NUL-terminated; null gives empty
    wipeable_string(const char* data, size_t len);
    ~wipeable_string();

    wipeable_string& operator=(const wipeable_string& other);
    wipeable_string& operator=(wipeable_string&& other) noexcept;

    /** Zero-fills the current bytes; size() stays. */
    void wipe();

    /**
     * Sets the size to n with room for at least max(n, min_capacity) bytes.
     * Bytes dropped by shrinking are zero-filled; bytes added are zero. A new
     * buffer is taken only when the current one is too small; the old one is
     * wiped before release.
     */
    void resize_reserve(size_t n, size_t min_capacity);
    void resize(size_t n) { resize_reserve(n, 0); }
    void reserve(size_t capacity) { resize_reserve(size_, capacity); }
    void clear() { resize(0); }

    void push_back(char c);
    /** Removes and returns the last byte; throws std::runtime_error when empty. */
    char pop_back();

    /**
     * Appends len bytes. Throws std::runtime_error ("Appended data too large")
     * when the size would reach the largest size_t; the string is unchanged.
     */
    void append(const char* data, size_t len);
    void append(const char* text);
    void append(const wipeable_string& other);
    void append(const std::string& s);

    /** Removes leading and trailing 0x20 bytes (tabs and line ends stay). */
    void trim();
    /** Replaces out with the runs of non-space bytes, in order. */
    void split(std::vector<wipeable_string>& out) const;
    /**
     * Decodes hex text (either case, even length); empty optional on any
     * other text. The empty string gives an empty result.
     */
    std::optional<wipeable_string> parse_hex() const;

    const char* data() const noexcept { return buffer_; }
    char* data() noexcept { return buffer_; }
    size_t size() const noexcept { return size_; }
    size_t length() const noexcept { return size_; }
    size_t capacity() const noexcept { return capacity_; }
    bool empty() const noexcept { return size_ == 0; }
    char& operator[](size_t i) { return buffer_[i]; }
    const char& operator[](size_t i) const { return buffer_[i]; }

    bool operator==(const wipeable_string& other) const noexcept;
    bool operator!=(const wipeable_string& other) const noexcept { return !(*this == other); }

    /**
     * Test hook: when set, called with each buffer and its capacity just
     * before the buffer is freed, so a test can check that it was wiped.
     * Not for use outside tests; set it only while no other thread uses
     * wipeable strings.
     */
    using release_observer = void (*)(const char* buffer, size_t capacity);
    static void TEST_set_release_observer(release_observer observer);

private:
    void release_buffer() noexcept; // wipes the whole buffer, then frees it

    char* buffer_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

} // namespace cnsupport

#endif // YELT_CN_UTILS_COMMON_WIPEABLE_STRING_H
