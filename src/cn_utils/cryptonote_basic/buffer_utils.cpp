#include <cn_utils/cryptonote_basic/buffer_utils.h>

#include <cn_utils/cryptonote_basic/cn_base58.h>

#include <cstring>
#include <string>

uint64_t FindPatternOffset(const uint8_t* buffer, uint64_t buffer_len, const uint8_t* pattern, uint64_t pattern_len)
{
    if (pattern_len == 0 || buffer_len == 0 || pattern_len > buffer_len) return 0;
    // Candidate starts are those that leave room for the whole pattern.
    const uint64_t last_start = buffer_len - pattern_len;
    uint64_t pos = 0;
    while (pos <= last_start) {
        const void* hit = std::memchr(buffer + pos, pattern[0], last_start - pos + 1);
        if (hit == nullptr) return 0;
        pos = static_cast<uint64_t>(static_cast<const uint8_t*>(hit) - buffer);
        if (std::memcmp(buffer + pos, pattern, pattern_len) == 0) return pos;
        ++pos;
    }
    return 0;
}

bool AddressTextDecodes(const char* text, size_t length)
{
    if (text == nullptr) return false;
    uint64_t prefix = 0;
    std::string payload;
    return cnsupport::cn_base58_decode_address(std::string(text, length), prefix, payload);
}
