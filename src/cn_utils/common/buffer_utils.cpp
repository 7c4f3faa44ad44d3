/*
 * Finds the first occurrence of a byte pattern by letting memchr jump to each candidate first byte
 * and memcmp confirm the rest.
 */
#include <cn_utils/common/buffer_utils.h>

#include <cstring>

uint64_t FindPatternOffset(const uint8_t* buffer, uint64_t buffer_len, const uint8_t* pattern, uint64_t pattern_len)
{
    if (pattern_len == 0 || buffer_len == 0 || pattern_len > buffer_len) return 0;
    // Candidate starts are those that leave room for the whole pattern.
    const uint64_t last_start = buffer_len - pattern_len;
    uint64_t pos = 0;
    while (pos <= last_start) {
        // With 10 bytes and a 4-byte pattern last_start is 6, so the first scan covers 7 bytes.
        const void* hit = std::memchr(buffer + pos, pattern[0], last_start - pos + 1);
        if (hit == nullptr) return 0;
        pos = static_cast<uint64_t>(static_cast<const uint8_t*>(hit) - buffer);
        if (std::memcmp(buffer + pos, pattern, pattern_len) == 0) return pos;
        ++pos;
    }
    return 0;
}
