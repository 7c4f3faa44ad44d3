/*
 * Implements the wiping string and the wipe function under it. Each string owns one heap buffer,
 * or none while it has never held a byte, and growth goes through a fresh zeroed buffer that takes
 * over the content before release_buffer wipes and frees the old one. Shrinking wipes the dropped
 * tail in place. Editing, parsing and splitting are built on these steps, so their intermediate
 * bytes are wiped as well.
 */
#include <cn_utils/common/wipeable_string.h>

#include <cn_utils/common/cn_log.h>
#include <support/cleanse.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <stdexcept>

void* cn_memwipe(void* ptr, size_t n)
{
    if (n != 0) CleanseMemory(ptr, n);
    return ptr;
}

namespace cnsupport {

namespace {

std::atomic<wipeable_string::release_observer> g_release_observer{nullptr};

// Returns 0 to 15, or -1 for a character that is not a hex digit. Capitals are folded first: 'F'
// becomes 'f' and gives 15, 'G' becomes 'g' and gives -1.
int HexValue(char c)
{
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

void wipeable_string::TEST_set_release_observer(release_observer observer)
{
    g_release_observer.store(observer);
}

void wipeable_string::release_buffer() noexcept
{
    if (buffer_ == nullptr) return;
    // Wipes the full capacity, not just size_, and must come before the observer call and
    // delete[], since the observer is there to see the zeroed bytes.
    cn_memwipe(buffer_, capacity_);
    if (release_observer obs = g_release_observer.load()) obs(buffer_, capacity_);
    delete[] buffer_;
    buffer_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

wipeable_string::wipeable_string(const wipeable_string& other)
{
    // The members start out null and zero, so append allocates exactly other.size_ bytes, or
    // nothing for an empty source.
    append(other.buffer_, other.size_);
}

wipeable_string::wipeable_string(wipeable_string&& other) noexcept
    : buffer_(other.buffer_), size_(other.size_), capacity_(other.capacity_)
{
    // The source must forget the buffer, or both destructors would free it.
    other.buffer_ = nullptr;
    other.size_ = 0;
    other.capacity_ = 0;
}

wipeable_string::wipeable_string(const std::string& s)
{
    append(s.data(), s.size());
}

wipeable_string::wipeable_string(std::string&& s)
{
    append(s.data(), s.size());
    if (!s.empty()) cn_memwipe(&s[0], s.size());
    s.clear();
}

wipeable_string::wipeable_string(const char* text)
{
    if (text != nullptr) append(text, std::strlen(text));
}

wipeable_string::wipeable_string(const char* data, size_t len)
{
    append(data, len);
}

wipeable_string::~wipeable_string()
{
    wipe();
    release_buffer();
}

wipeable_string& wipeable_string::operator=(const wipeable_string& other)
{
    if (this == &other) return *this;
    // resize wipes what shrinking drops and any buffer it replaces.
    resize(other.size_);
    if (size_ != 0) std::memcpy(buffer_, other.buffer_, size_);
    return *this;
}

wipeable_string& wipeable_string::operator=(wipeable_string&& other) noexcept
{
    if (this == &other) return *this;
    // The old secret is wiped before its pointer is overwritten; the self-check above keeps this
    // from destroying the very buffer being moved.
    release_buffer();
    buffer_ = other.buffer_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.buffer_ = nullptr;
    other.size_ = 0;
    other.capacity_ = 0;
    return *this;
}

void wipeable_string::wipe()
{
    cn_memwipe(buffer_, size_);
}

void wipeable_string::resize_reserve(size_t n, size_t min_capacity)
{
    const size_t r = min_capacity > n ? min_capacity : n;
    if (r <= capacity_) {
        // Shrinking from 5 to 3 wipes bytes 3 and 4. Growing within the capacity needs no fill,
        // because the spare bytes are already zero.
        if (n < size_) cn_memwipe(buffer_ + n, size_ - n);
        size_ = n;
        return;
    }
    // The value-initialised buffer keeps the invariant that unused bytes are zero.
    char* fresh = new char[r]();
    // The size may shrink even while the buffer grows: with size 5 and capacity 8,
    // resize_reserve(2, 16) copies only 2 bytes.
    if (size_ != 0) std::memcpy(fresh, buffer_, size_ < n ? size_ : n);
    release_buffer();
    buffer_ = fresh;
    capacity_ = r;
    size_ = n;
}

void wipeable_string::push_back(char c)
{
    // Growth is to the exact size, so a push onto a full buffer reallocates; callers that know the
    // final length reserve it first, as parse_hex does.
    resize(size_ + 1);
    buffer_[size_ - 1] = c;
}

char wipeable_string::pop_back()
{
    if (size_ == 0) {
        static const char* const kText = "Popping from an empty string";
        log_record(log_level::error, "default", kText);
        throw std::runtime_error(kText);
    }
    // Read the byte first, because resize zeroes its place.
    const char c = buffer_[size_ - 1];
    resize(size_ - 1);
    return c;
}

void wipeable_string::append(const char* data, size_t len)
{
    // Comparing with the remaining room avoids computing size_ + len, which could wrap. Past this
    // check old + len is representable.
    if (len >= std::numeric_limits<size_t>::max() - size_) {
        static const char* const kText = "Appended data too large";
        log_record(log_level::error, "default", kText);
        throw std::runtime_error(kText);
    }
    // Leaves a string without a buffer as it is and keeps a null data pointer away from memmove
    // and memcpy.
    if (len == 0) return;
    const size_t old = size_;
    if (old + len <= capacity_) {
        // data may lie in this very buffer.
        std::memmove(buffer_ + old, data, len);
        size_ = old + len;
        return;
    }
    // data may lie in the buffer being replaced: copy it before the old
    // buffer is wiped and freed.
    char* fresh = new char[old + len]();
    if (old != 0) std::memcpy(fresh, buffer_, old);
    std::memcpy(fresh + old, data, len);
    release_buffer();
    buffer_ = fresh;
    capacity_ = old + len;
    size_ = old + len;
}

void wipeable_string::append(const char* text)
{
    if (text != nullptr) append(text, std::strlen(text));
}

void wipeable_string::append(const wipeable_string& other)
{
    if (&other == this) {
        // Appending to itself: the source would move under a reallocation.
        wipeable_string copy(other);
        append(copy.buffer_, copy.size_);
        return;
    }
    append(other.buffer_, other.size_);
}

void wipeable_string::append(const std::string& s)
{
    append(s.data(), s.size());
}

void wipeable_string::trim()
{
    size_t begin = 0;
    while (begin < size_ && buffer_[begin] == ' ') ++begin;
    size_t end = size_;
    while (end > begin && buffer_[end - 1] == ' ') --end;
    // For two spaces, "ab" and one space, begin is 2 and end is 4: "ab" moves to the front and
    // resize(2) wipes the leftover originals. With nothing but spaces, begin equals end, the move
    // is skipped and everything is wiped.
    if (begin > 0 && end > begin) std::memmove(buffer_, buffer_ + begin, end - begin);
    resize(end - begin);
}

void wipeable_string::split(std::vector<wipeable_string>& out) const
{
    out.clear();
    bool in_word = false;
    for (size_t i = 0; i < size_; ++i) {
        const char c = buffer_[i];
        if (c == ' ') {
            in_word = false;
            continue;
        }
        if (!in_word) {
            // A word starts only at its first non-space byte, so leading, trailing and repeated
            // spaces produce no empty entries.
            out.emplace_back();
            in_word = true;
        }
        out.back().push_back(c);
    }
}

std::optional<wipeable_string> wipeable_string::parse_hex() const
{
    if (size_ % 2 != 0) return std::nullopt;
    wipeable_string result;
    // Reserving the full length keeps the push_back calls below from reallocating.
    result.reserve(size_ / 2);
    for (size_t i = 0; i < size_; i += 2) {
        const int hi = HexValue(buffer_[i]);
        const int lo = HexValue(buffer_[i + 1]);
        // The part decoded so far is wiped when result is destroyed.
        if (hi < 0 || lo < 0) return std::nullopt;
        // "4a" gives hi 4 and lo 10, hence the byte 74.
        result.push_back(static_cast<char>(hi * 16 + lo));
    }
    return result;
}

bool wipeable_string::operator==(const wipeable_string& other) const noexcept
{
    // The size_ == 0 test keeps memcmp from being handed the null buffers that empty strings may
    // have.
    return size_ == other.size_ && (size_ == 0 || std::memcmp(buffer_, other.buffer_, size_) == 0);
}

} // namespace cnsupport
