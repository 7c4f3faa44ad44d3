// The fixed-size value types of the CryptoNote key and hash code. Each is a
// plain byte array with no invariant of its own: copied by value, laid out
// with no padding (blobs read and write the bytes as stored), value
// initialisation gives all zeros.
//
// secret_key is an ec_scalar registered with the page locker for its whole
// life and zero-filled when destroyed (unregister first, then wipe).
//
// Comparison: == on public values (hashes, public keys, key images,
// signatures) is a plain byte compare; on scalars and key derivations it
// runs in time independent of the bytes, because those hold secrets.
//
// Thread-safety: plain values; no shared state.
#ifndef YELT_CN_UTILS_CRYPTO_CRYPTO_TYPES_H
#define YELT_CN_UTILS_CRYPTO_CRYPTO_TYPES_H

#include <cn_utils/common/mlocker.h>

#include <cstddef>
#include <cstring>

namespace crypto {

/** Keccak-based 32-byte hash: transaction hash, block id, tree root. */
struct hash {
    unsigned char data[32];
};

/** Short 8-byte hash: compact ring-ct amounts, short payment ids. */
struct hash8 {
    unsigned char data[8];
};

/** A scalar modulo the group order, 32 bytes little-endian. */
struct ec_scalar {
    unsigned char data[32];
};

/** A compressed ed25519 point. */
struct public_key {
    unsigned char data[32];
};

/** The shared-secret point 8*r*A of two keys. */
struct key_derivation {
    unsigned char data[32];
};

/** The image x*Hp(P) of a spent output key. */
struct key_image {
    unsigned char data[32];
};

/** One ring-signature element: two 32-byte scalars. */
struct signature {
    ec_scalar c;
    ec_scalar r;
};

using secret_key = cnsupport::mlocked<tools::scrubbed<ec_scalar>>;

static_assert(sizeof(hash) == 32 && sizeof(hash8) == 8, "hash layout");
static_assert(sizeof(ec_scalar) == 32 && sizeof(public_key) == 32, "key layout");
static_assert(sizeof(key_derivation) == 32 && sizeof(key_image) == 32, "key layout");
static_assert(sizeof(signature) == 64 && sizeof(secret_key) == 32, "key layout");

namespace detail {
// Differences are OR-ed over every byte, so no early exit reveals where
// two secret values first differ.
inline bool equal_bytes_consttime(const unsigned char* a, const unsigned char* b, size_t n)
{
    unsigned char diff = 0;
    for (size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
} // namespace detail

inline bool operator==(const hash& a, const hash& b) { return std::memcmp(a.data, b.data, 32) == 0; }
inline bool operator!=(const hash& a, const hash& b) { return !(a == b); }
inline bool operator==(const hash8& a, const hash8& b) { return std::memcmp(a.data, b.data, 8) == 0; }
inline bool operator!=(const hash8& a, const hash8& b) { return !(a == b); }
inline bool operator==(const public_key& a, const public_key& b) { return std::memcmp(a.data, b.data, 32) == 0; }
inline bool operator!=(const public_key& a, const public_key& b) { return !(a == b); }
inline bool operator==(const key_image& a, const key_image& b) { return std::memcmp(a.data, b.data, 32) == 0; }
inline bool operator!=(const key_image& a, const key_image& b) { return !(a == b); }
inline bool operator==(const signature& a, const signature& b)
{
    return std::memcmp(a.c.data, b.c.data, 32) == 0 && std::memcmp(a.r.data, b.r.data, 32) == 0;
}
inline bool operator!=(const signature& a, const signature& b) { return !(a == b); }
inline bool operator==(const ec_scalar& a, const ec_scalar& b) { return detail::equal_bytes_consttime(a.data, b.data, 32); }
inline bool operator!=(const ec_scalar& a, const ec_scalar& b) { return !(a == b); }
inline bool operator==(const key_derivation& a, const key_derivation& b)
{
    return detail::equal_bytes_consttime(a.data, b.data, 32);
}
inline bool operator!=(const key_derivation& a, const key_derivation& b) { return !(a == b); }

} // namespace crypto

#endif // YELT_CN_UTILS_CRYPTO_CRYPTO_TYPES_H
