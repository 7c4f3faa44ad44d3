/*
 * Converts 32-byte keys to and from amounts and bit arrays, derives points and hashes from them,
 * and masks output amounts. Where a function has both forms, the one returning a value calls the
 * one that writes into an out parameter. The typed fastHash overloads all end in the
 * pointer-and-length one, and hashToScalar adds a reduction modulo the group order.
 * hideMaskedAmount and revealMaskedAmount build on these hashes and cancel out only when given the
 * same secret and the same compact flag.
 */
#include <cn_utils/ringct/rct_utils.h>

#include <cn_utils/crypto/constant_time.h>
#include <cn_utils/crypto/crypto.h>
#include <cn_utils/crypto/keccak.h>
#include <cn_utils/ringct/rct_ops.h>
#include <compat/assertions.h>
#include <support/cleanse.h>

#include <cstring>
#include <vector>

namespace rct {

namespace {

// The group order l, little-endian.
const key kOrder = {{0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
                     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10}};

// A 32-byte digest can be at or above the group order; this brings it to its one representative
// below l and leaves the argument untouched.
key reduced(const key& k)
{
    key r;
    sc_reduce_narrow_into(r.bytes, k.bytes);
    return r;
}

key prefixed_hash(const char* prefix, size_t prefix_length, const key& k)
{
    // Room for a prefix of at most 32 bytes plus the key, with no check here. The longest prefix
    // in use takes 15 + 32 = 47 bytes.
    unsigned char buf[64];
    std::memcpy(buf, prefix, prefix_length);
    std::memcpy(buf + prefix_length, k.bytes, 32);
    key h = fastHash(buf, prefix_length + 32);
    CleanseMemory(buf, sizeof buf);  // the key is a shared secret
    return h;
}

} // namespace

// ----------------------------------------------------------- conversions

void amountToKey(key& out, uint64_t amount)
{
    std::memset(out.bytes, 0, 32);
    // The loop stops after the highest nonzero byte, so the memset must come first. 300 (0x012c)
    // writes 0x2c, then 0x01, and ends after two rounds.
    for (int i = 0; amount != 0; ++i, amount >>= 8) out.bytes[i] = static_cast<unsigned char>(amount & 0xff);
}

key amountToKey(uint64_t amount)
{
    key k;
    amountToKey(k, amount);
    return k;
}

uint64_t keyToAmount(const key& k)
{
    uint64_t v = 0;
    // Runs from the most significant byte down: 0x01 and then 0x2c give 1 * 256 + 44 = 300.
    for (int i = 7; i >= 0; --i) v = (v << 8) | k.bytes[i];
    return v;
}

void amountToBits(bitArray64& out, uint64_t amount)
{
    out.fill(0);
    // Amount 5 sets entries 0 and 2; amount 0 writes nothing beyond the fill.
    for (int i = 0; amount != 0; ++i, amount >>= 1) out[i] = static_cast<int32_t>(amount & 1);
}

uint64_t bitsToAmount(const bitArray64& bits)
{
    uint64_t v = 0;
    // Entries must be 0 or 1. A larger one would carry into its neighbours' places instead of
    // failing.
    for (int i = 63; i >= 0; --i) v = 2 * v + static_cast<uint64_t>(bits[i]);
    return v;
}

void keyToBits(bitArray64& out, const key& k)
{
    for (int j = 0; j < 8; ++j)
        for (int b = 0; b < 8; ++b) out[8 * j + b] = (k.bytes[j] >> b) & 1;
}

void bitsToKey(key& out, const bitArray64& bits)
{
    for (int j = 0; j < 8; ++j) {
        unsigned int byte = 0;
        for (int b = 7; b >= 0; --b) byte = 2 * byte + static_cast<unsigned int>(bits[8 * j + b]);
        out.bytes[j] = static_cast<unsigned char>(byte);
    }
    std::memset(out.bytes + 8, 0, 24);
}

// ------------------------------------------------------------------ keys

keyMatrix keyMatrixInit(size_t rows, size_t cols)
{
    // The outer index is the column: keyMatrixInit(2, 3) gives three lists of two keys, addressed
    // as m[column][row].
    return keyMatrix(cols, keyV(rows, key{}));
}

void randomSecret(key& out) { crypto::random_reduced_scalar(out.bytes); }

key randomSecret()
{
    key k;
    randomSecret(k);
    return k;
}

uint64_t randomAmountBelow(uint64_t limit)
{
    assert(limit != 0);
    return keyToAmount(randomSecret()) % limit;
}

void scalarmultBase(key& out, const key& a)
{
    // The reduced scalar is parked in out, and a is not read again. That is what lets both
    // arguments be the same key.
    sc_reduce_narrow_into(out.bytes, a.bytes);
    ge_extended point;
    ge_mul_base(&point, out.bytes);
    ge_extended_to_bytes(out.bytes, &point);
}

key scalarmultBase(const key& a)
{
    key out;
    scalarmultBase(out, a);
    return out;
}

void randomKeyPair(key& secret, key& pub)
{
    // The secret must exist before its point is computed, and the two arguments must be different
    // objects, or the point would overwrite the secret.
    randomSecret(secret);
    scalarmultBase(pub, secret);
}

std::pair<key, key> randomKeyPair()
{
    std::pair<key, key> kp;
    randomKeyPair(kp.first, kp.second);
    return kp;
}

key randomPoint() { return scalarmultBase(randomSecret()); }

key scalarmultAmountBase(const key& a)
{
    ge_projective r;
    ge_mul(&r, a.bytes, &H_point());
    key out;
    ge_projective_to_bytes(out.bytes, &r);
    return out;
}

void addKeys3(key& aAbB, const key& a, const ge_cached_table tableA, const key& b, const ge_cached_table tableB)
{
    ge_projective r;
    ge_double_mul_tables_vartime(&r, a.bytes, tableA, b.bytes, tableB);
    ge_projective_to_bytes(aAbB.bytes, &r);
}

bool decodePointCheckOrder(ge_extended& P, const key& k)
{
    if (ge_frombytes_vartime(&P, k.bytes) != 0) return false;
    ge_projective r;
    // The curve has cofactor 8, so a key can decode and still carry a small-order component.
    // Multiplying by l removes the prime-order part and leaves the identity only when there is no
    // such component. The identity itself therefore passes too.
    ge_mul(&r, kOrder.bytes, &P);
    key encoded;
    ge_projective_to_bytes(encoded.bytes, &r);
    return ConstantTimeEqual32(encoded.bytes, identity().bytes) == 0;
}

bool isInPrimeSubgroup(const key& k)
{
    ge_extended scratch;
    return decodePointCheckOrder(scratch, k);
}

bool keysEqual(const key& a, const key& b) { return std::memcmp(a.bytes, b.bytes, 32) == 0; }

// ---------------------------------------------------------------- hashes

key fastHash(const void* data, size_t length)
{
    key h;
    keccak_fast_hash(data, length, h.bytes);
    return h;
}

key fastHash(const key& k) { return fastHash(k.bytes, 32); }

key fastHash(const unsigned char (&data)[128]) { return fastHash(data, 128); }

key fastHash(const ctKeyV& keys)
{
    // The list is hashed as one run of raw bytes, so padding inside ctKey would enter the digest.
    static_assert(sizeof(ctKey) == 64, "ctKey is its two keys");
    return fastHash(keys.data(), keys.size() * sizeof(ctKey));
}

key fastHash(const keyV& keys) { return fastHash(keys.data(), keys.size() * sizeof(key)); }

key fastHash(const keyBlock64& keys) { return fastHash(keys.data(), sizeof(keyBlock64)); }

key hashToScalar(const void* data, size_t length) { return reduced(fastHash(data, length)); }
key hashToScalar(const key& k) { return reduced(fastHash(k)); }
key hashToScalar(const unsigned char (&data)[128]) { return reduced(fastHash(data)); }
key hashToScalar(const ctKeyV& keys) { return reduced(fastHash(keys)); }
key hashToScalar(const keyV& keys) { return reduced(fastHash(keys)); }
key hashToScalar(const keyBlock64& keys) { return reduced(fastHash(keys)); }

void hashToPointMapped(key& out, const key& k)
{
    const key h = fastHash(k);
    ge_projective point;
    ge_hash_bytes_to_point_vartime(&point, h.bytes);
    ge_completed eightfold;
    // Multiplying by 8 clears any small-order component, so the result lies in the prime-order
    // subgroup.
    ge_mul_by_cofactor(&eightfold, &point);
    ge_extended q;
    ge_completed_to_extended(&q, &eightfold);
    ge_extended_to_bytes(out.bytes, &q);
}

key hashToPointMapped(const key& k)
{
    key out;
    hashToPointMapped(out, k);
    return out;
}

key amountKeyHash(const key& k) { return prefixed_hash("amount", 6, k); }

key commitmentMaskFromSecret(const key& k) { return reduced(prefixed_hash("commitment_mask", 15, k)); }

void hideMaskedAmount(maskedAmount& m, const key& secret, bool compact)
{
    if (compact) {
        // The caller's mask is discarded here. Revealing recomputes it from the secret, so it
        // matches only if the commitment was made with commitmentMaskFromSecret of that secret.
        std::memset(m.mask.bytes, 0, 32);
        const key pad = amountKeyHash(secret);
        // XOR undoes itself: 0x2c ^ 0x5a = 0x76, and 0x76 ^ 0x5a = 0x2c. Bytes 8..31 of the amount
        // stay as they were.
        for (int i = 0; i < 8; ++i) m.amount.bytes[i] ^= pad.bytes[i];
        return;
    }
    key s1 = hashToScalar(secret);
    // Hashing s1 again gives the amount a different pad from the mask, both from one secret.
    key s2 = hashToScalar(s1);
    sc_sum(m.mask.bytes, m.mask.bytes, s1.bytes);
    sc_sum(m.amount.bytes, m.amount.bytes, s2.bytes);
    // Either scalar alone is enough to undo its sum, so neither is left on the stack.
    CleanseMemory(&s1, sizeof s1);
    CleanseMemory(&s2, sizeof s2);
}

void revealMaskedAmount(maskedAmount& m, const key& secret, bool compact)
{
    if (compact) {
        m.mask = commitmentMaskFromSecret(secret);
        const key pad = amountKeyHash(secret);
        for (int i = 0; i < 8; ++i) m.amount.bytes[i] ^= pad.bytes[i];
        return;
    }
    key s1 = hashToScalar(secret);
    key s2 = hashToScalar(s1);
    // Takes away the same s1 and s2 that hiding added. The values come back modulo l, so an input
    // that was not reduced returns in reduced form.
    sc_difference(m.mask.bytes, m.mask.bytes, s1.bytes);
    sc_difference(m.amount.bytes, m.amount.bytes, s2.bytes);
    CleanseMemory(&s1, sizeof s1);
    CleanseMemory(&s2, sizeof s2);
}

} // namespace rct
