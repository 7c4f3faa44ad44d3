// The key stream behind the in-memory encryption of account keys. It is a
// light mask for keys held in memory, not protection for keys at rest: one
// slow hash of the base key is all that stands between a base key and the
// stream. Only account_keys.cpp and its tests include this header.
//
// Thread-safety: pure functions.
#ifndef YELT_CN_UTILS_DEVICE_ACCOUNT_KEYS_INTERNAL_H
#define YELT_CN_UTILS_DEVICE_ACCOUNT_KEYS_INTERNAL_H

#include <cn_utils/common/wipeable_string.h>
#include <cn_utils/crypto/chacha.h>

#include <cstddef>
#include <cstdint>

namespace cryptonote {
namespace detail {

/**
 * Appended to the base key before hashing, so the stream key differs from
 * anything else derived from the same base key. Fixed for the life of any
 * data masked with it.
 */
constexpr uint8_t KEY_STREAM_SEPARATOR = 0xb6;

/**
 * `length` bytes of ChaCha20 key stream: the key is the CryptoNight slow
 * hash (variant 0, one pass) of the 32-byte base key followed by
 * KEY_STREAM_SEPARATOR, the IV is iv.
 */
cnsupport::wipeable_string GetKeyStream(const uint8_t base_key32[32], const uint8_t iv[CHACHA_IV_SIZE],
                                        size_t length);

/** Copies 32 key bytes. */
void CopyKey32(void* destination, const void* source);

} // namespace detail
} // namespace cryptonote

#endif // YELT_CN_UTILS_DEVICE_ACCOUNT_KEYS_INTERNAL_H
