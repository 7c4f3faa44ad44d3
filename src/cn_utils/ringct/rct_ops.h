// Ring-ct operations on points held as 32-byte encodings: sums and
// differences, scalar multiples, double scalar multiplications, the cofactor
// multiple, a hash to a point, random scalar vectors and the Pedersen
// commitments mask*G + amount*H.
//
// Failure: a point operand that does not decode ends the operation with a
// warning record in "ringct" and std::runtime_error, both with the text
// "ge_frombytes_vartime failed at <n>" (n names the operand, see the .cpp);
// the output is then unchanged. skvGen(0) fails with "0 keys requested".
// Scalars are used as given (none is reduced or checked) except where the
// base-point multiplication scalarmultBase is named, which reduces first;
// the multiplications need scalars below 2^255.
//
// Thread-safety: no state; G, H and the identity are read-only. Random
// scalars come from the serialised generator of crypto.h.
#ifndef YELT_CN_UTILS_RINGCT_RCT_OPS_H
#define YELT_CN_UTILS_RINGCT_RCT_OPS_H

#include <cn_utils/crypto/crypto_ops.h>
#include <cn_utils/ringct/rct_types.h>

#include <cstddef>
#include <cstdint>

/** out = in mod l. Reads all of in before writing, so out may be in. */
void sc_reduce_narrow_into(unsigned char out[32], const unsigned char in[32]);

namespace rct {

/** The base point G (0x58 then thirty-one 0x66). */
const key& G();
/** The commitment generator H = 8 * (the point encoded by Keccak-256(G)). */
const key& H();
/** H decoded once, for amount multiples without decoding. */
const ge_extended& H_point();
/** The identity (0x01 then 31 zero bytes). */
const key& identity();

void scalarmultKey(key& aP, const key& P, const key& a);  // a*P
key scalarmultKey(const key& P, const key& a);
/** aGbB = a*G + b*B (variable time). */
void addKeys2(key& aGbB, const key& a, const key& b, const key& B);
/** The odd-multiple table B, 3B, ..., 15B of B. */
void precomp(ge_cached_table table, const key& B);
/** aAbB = a*A + b*B with B's table from precomp (variable time). */
void addKeys3(key& aAbB, const key& a, const key& A, const key& b, const ge_cached_table tableB);
key scalarmult8(const key& P);
/** 8 times the point whose encoding is Keccak-256 of hh; throws when that hash is no point. */
key hashToPointSimple(const key& hh);
void subKeys(key& AB, const key& A, const key& B);  // A - B
void addKeys(key& AB, const key& A, const key& B);  // A + B
key addKeys(const key& A, const key& B);
/** A[0] + A[1] + ...; the identity for an empty vector. */
key addKeys(const keyV& A);
/** The same sum, re-encoded after every step. */
void sumPoints(key& Sum, const keyV& A);
/** aGB = (a mod l)*G + B. */
void addKeysBase(key& aGB, const key& a, const key& B);

/** n fresh random reduced scalars; n = 0 throws "0 keys requested". */
keyV skvGen(size_t n);

/** mask*G + amount*H. */
key commitAmount(uint64_t amount, const key& mask);
void genCommitment(key& commitment, const key& mask, uint64_t amount);
/** G + amount*H (mask 1). */
key unitMaskCommit(uint64_t amount);

/** A secret (destination, mask) pair and its public counterpart. */
struct ctKeyPair {
    ctKey secret;
    ctKey pub;  // (destination*G, mask*G + amount*H or + bH)
};
ctKeyPair ctKeyPairGen(uint64_t amount);
ctKeyPair ctKeyPairGen(const key& bH);

} // namespace rct

#endif // YELT_CN_UTILS_RINGCT_RCT_OPS_H
