// The small ring-ct utilities over 32-byte keys: conversions between
// amounts, keys and bit arrays, random scalars and points, multiplication by
// the base point G and by the second generator H, Keccak hashes of keys and
// key lists (plain, and reduced to scalars), the mapped hash to a point, the
// prime-subgroup test, and the hiding of an output's amount and mask with a
// shared secret.
//
// Scalars: "reduced" means modulo the group order l. scalarmultBase reduces
// its scalar first; scalarmultAmountBase and addKeys3 use theirs as given
// (they must be below 2^255).
//
// Failure: nothing here throws; a key that does not decode makes
// decodePointCheckOrder and isInPrimeSubgroup return false.
//
// Thread-safety: pure functions, apart from the random draws, which go
// through the serialised generator of crypto.h.
#ifndef YELT_CN_UTILS_RINGCT_RCT_UTILS_H
#define YELT_CN_UTILS_RINGCT_RCT_UTILS_H

#include <cn_utils/crypto/crypto_ops.h>
#include <cn_utils/ringct/rct_types.h>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace rct {

// ---- conversions ----
/** The amount's bytes little-endian, then zeros. */
void amountToKey(key& out, uint64_t amount);
key amountToKey(uint64_t amount);
/** Bytes 0..7 as a little-endian amount; bytes 8..31 are ignored. */
uint64_t keyToAmount(const key& k);
void amountToBits(bitArray64& out, uint64_t amount);
uint64_t bitsToAmount(const bitArray64& bits);
/** The 64 bits of bytes 0..7, least significant first. */
void keyToBits(bitArray64& out, const key& k);
/** 8 bytes from the bits, then 24 zero bytes. */
void bitsToKey(key& out, const bitArray64& bits);

// ---- keys ----
/** cols columns of rows zero keys each. */
keyMatrix keyMatrixInit(size_t rows, size_t cols);

/** A random reduced scalar. */
void randomSecret(key& out);
key randomSecret();
/** keyToAmount(randomSecret()) mod limit. REQUIRES limit != 0. */
uint64_t randomAmountBelow(uint64_t limit);

/** out = (a mod l) * G. out may be a. */
void scalarmultBase(key& out, const key& a);
key scalarmultBase(const key& a);

/** A random secret scalar and its public point. */
void randomKeyPair(key& secret, key& pub);
std::pair<key, key> randomKeyPair();  // (secret, public)
key randomPoint();

/** a * H, with a as given (below 2^255). */
key scalarmultAmountBase(const key& a);

/** a*A + b*B from the odd-multiple tables of A and B (variable time). */
void addKeys3(key& aAbB, const key& a, const ge_cached_table tableA, const key& b, const ge_cached_table tableB);

/** True when the key decodes (into P) and l*P is the identity. */
[[nodiscard]] bool decodePointCheckOrder(ge_extended& P, const key& k);
[[nodiscard]] bool isInPrimeSubgroup(const key& k);

/** True when all 32 bytes are equal. */
bool keysEqual(const key& a, const key& b);

// ---- hashes (Keccak fast hash; hashToScalar reduces it) ----
key fastHash(const void* data, size_t length);
key fastHash(const key& k);
key fastHash(const unsigned char (&data)[128]);
key fastHash(const ctKeyV& keys);  // 64 bytes per entry, in order
key fastHash(const keyV& keys);    // 32 bytes per entry, in order
key fastHash(const keyBlock64& keys);
key hashToScalar(const void* data, size_t length);
key hashToScalar(const key& k);
key hashToScalar(const unsigned char (&data)[128]);
key hashToScalar(const ctKeyV& keys);
key hashToScalar(const keyV& keys);
key hashToScalar(const keyBlock64& keys);

/** 8 times the hash-to-point map of the fast hash of k (= crypto::hash_to_curve_point). */
void hashToPointMapped(key& out, const key& k);
key hashToPointMapped(const key& k);

/** Fast hash of "amount" followed by the key (38 bytes). */
key amountKeyHash(const key& k);
/** Fast hash of "commitment_mask" followed by the key (47 bytes), reduced. */
key commitmentMaskFromSecret(const key& k);

/**
 * Hides an output's mask and amount with the shared secret s. compact:
 * mask = 0 and the low 8 amount bytes XOR the low 8 bytes of
 * amountKeyHash(s); otherwise mask += Hs(s) and amount += Hs(Hs(s)) mod l.
 */
void hideMaskedAmount(maskedAmount& m, const key& secret, bool compact);
/**
 * The inverse: compact gives mask = commitmentMaskFromSecret(s) and the low
 * 8 amount bytes back; otherwise both sums are undone.
 */
void revealMaskedAmount(maskedAmount& m, const key& secret, bool compact);

} // namespace rct

#endif // YELT_CN_UTILS_RINGCT_RCT_UTILS_H
