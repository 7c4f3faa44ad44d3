// Plain-buffer helpers of the CryptoNote layer: raw pointers and lengths
// rather than model objects. The block-blob conversion, which needs the
// block model, is BlockBlobToHashingBlob in
// cryptonote_basic/cryptonote_format_utils.h.
//
// Thread-safety: stateless; any thread.
#ifndef YELT_CN_UTILS_COMMON_BUFFER_UTILS_H
#define YELT_CN_UTILS_COMMON_BUFFER_UTILS_H

#include <cstddef>
#include <cstdint>

/**
 * The offset of the first occurrence of the pattern in the buffer. Returns 0
 * when there is none, when either length is 0 or when the pattern is longer
 * than the buffer, so a match at offset 0 cannot be told from no match (the
 * block-template caller treats 0 as failure). Never reads outside either
 * range.
 */
[[nodiscard]] uint64_t FindPatternOffset(const uint8_t* buffer, uint64_t buffer_len, const uint8_t* pattern,
                                         uint64_t pattern_len);

/**
 * True when the first `length` bytes of text decode as CryptoNote address
 * text (cn_base58.h) under any prefix; what they decode to is dropped.
 * A null text is refused.
 */
[[nodiscard]] bool AddressTextDecodes(const char* text, size_t length);

#endif // YELT_CN_UTILS_COMMON_BUFFER_UTILS_H
