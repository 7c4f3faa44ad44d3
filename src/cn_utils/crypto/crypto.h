// The CryptoNote key operations: random scalars, key pairs, the public-key
// test, the shared derivation 8*r*A between a transaction key and an
// address key, the one-time output key, and the key image x*Hp(P).
//
// Failure: a public key that does not decode gives false (never an
// exception). A secret scalar that is not canonical (not below l) is
// refused by public_key_from_secret; generate_key_derivation and
// compute_key_image require a canonical secret and stop the program
// (assertion) otherwise: every caller passes keys made by
// generate_key_pair or held by an account.
//
// Secrets: secret scalars pass only through the constant-time
// multiplications; intermediate values derived from them are wiped before
// the stack space is given back.
//
// Thread-safety: any thread may call any function. Random draws are
// serialised by one process-wide lock (the Keccak-state generator is not
// safe for concurrent use); everything else is pure.
#ifndef YELT_CN_UTILS_CRYPTO_CRYPTO_H
#define YELT_CN_UTILS_CRYPTO_CRYPTO_H

#include <cn_utils/crypto/crypto_ops.h>
#include <cn_utils/crypto/crypto_types.h>

#include <cstddef>
#include <cstdint>

namespace crypto {

/** n bytes from the Keccak-state generator, drawn under the random lock. */
void random_bytes_locked(size_t n, void* out);

/**
 * A uniformly drawn scalar below l into 32 bytes: draws until the value is
 * nonzero and below 15*l (the largest multiple of l below 2^256), then
 * reduces it.
 */
void random_reduced_scalar(unsigned char out[32]);
inline void random_reduced_scalar(ec_scalar& out) { random_reduced_scalar(out.data); }

/**
 * A key pair. The source scalar is `recovery` when `recover` is true, else a
 * fresh random scalar; sec is the source reduced modulo l and pub its
 * multiple of the base point. Returns the source, unreduced when it came
 * from `recovery`.
 */
secret_key generate_key_pair(public_key& pub, secret_key& sec, const secret_key& recovery = secret_key(),
                             bool recover = false);

/** True when the 32 bytes decode to a curve point (small-order points included). */
[[nodiscard]] bool is_valid_public_key(const public_key& key);

/** P = s*B; false (P untouched) when s is not below l. */
[[nodiscard]] bool public_key_from_secret(const secret_key& sec, public_key& pub);

/** D = 8*r*A; false (D untouched) when A does not decode. REQUIRES r < l. */
[[nodiscard]] bool generate_key_derivation(const public_key& key1, const secret_key& key2,
                                           key_derivation& derivation);

/** The scalar Hs(D || varint(output_index)) of one output. */
void derivation_output_scalar(const key_derivation& derivation, uint64_t output_index, ec_scalar& res);

/** out = Hs(D || varint(i))*B + base; false (out untouched) when base does not decode. */
[[nodiscard]] bool derive_public_key(const key_derivation& derivation, uint64_t output_index,
                                     const public_key& base, public_key& derived_key);

/** Keccak fast hash of the data, reduced modulo l. */
void keccak_to_scalar(const void* data, size_t length, ec_scalar& res);

/** 8 times the hash-to-point map of the Keccak fast hash of the key's 32 bytes. */
void hash_to_curve_point(const public_key& key, ge_extended& res);

/** I = x*Hp(P). REQUIRES x < l. */
void compute_key_image(const public_key& pub, const secret_key& sec, key_image& image);

/** 15*l, little-endian: the bound of the random scalar draw. */
extern const unsigned char kFifteenTimesOrder[32];

} // namespace crypto

#endif // YELT_CN_UTILS_CRYPTO_CRYPTO_H
