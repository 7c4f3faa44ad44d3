// Arithmetic of the Ed25519 curve as the CryptoNote code uses it: the field
// GF(2^255 - 19), points of the twisted Edwards curve -x^2 + y^2 = 1 + d x^2 y^2
// in five coordinate systems, and scalars modulo the group order
// l = 2^252 + 27742317777372353535851937790883648493.
//
// Conventions:
// - Every operation writes its result through its first argument. Field and
//   scalar operations allow outputs to alias inputs.
// - Scalars are 32 little-endian bytes. Scalars are never clamped.
// - Functions named *_vartime may take time that depends on their inputs and
//   are only for public data; all others run in time independent of the
//   values of their inputs (no branch or table index on them).
// - The multiplications (ge_mul_base, ge_mul, ge_mul_extended and the
//   double-scalar forms) require scalars below 2^255; nothing checks it.
//
// Thread-safety: no shared mutable state; the constants and the base tables
// are read-only data (crypto_ops_tables.h).
#ifndef YELT_CN_UTILS_CRYPTO_CRYPTO_OPS_H
#define YELT_CN_UTILS_CRYPTO_CRYPTO_OPS_H

#include <cstdint>

// Ten signed limbs: value = sum f[i] * 2^ceil(25.5 i) (mod p). Even limbs
// hold 26 bits, odd limbs 25 after a carry; sums and differences are left
// uncarried, the multiplications accept them and return carried limbs.
typedef int32_t field_element[10];

struct ge_projective { field_element X, Y, Z; };        // x = X/Z, y = Y/Z
struct ge_extended { field_element X, Y, Z, T; };       // as projective, X*Y = Z*T
struct ge_completed { field_element X, Y, Z, T; };      // x = X/Z, y = Y/T
struct ge_precomputed { field_element yplusx, yminusx, xy2d; };  // affine, for mixed addition
struct ge_cached { field_element YplusX, YminusX, Z, T2d; };    // extended, for addition

// 1P, 3P, 5P, ..., 15P of one point P.
typedef ge_cached ge_cached_table[8];

// ---- loading ----
uint64_t load_le24(const unsigned char* in);
uint64_t load_le32(const unsigned char* in);

// ---- field ----
void fe_zero(field_element h);
void fe_one(field_element h);
void fe_copy(field_element h, const field_element f);
void fe_add(field_element h, const field_element f, const field_element g);
void fe_subtract(field_element h, const field_element f, const field_element g);
void fe_negate(field_element h, const field_element f);
void fe_multiply(field_element h, const field_element f, const field_element g);
void fe_square(field_element h, const field_element f);
void fe_double_square(field_element h, const field_element f);  // 2 f^2
void fe_reciprocal(field_element out, const field_element z);   // z^(p-2)
// u * v^3 * (u * v^7)^((p-5)/8): for the result r, v*r^2 is one of u, -u,
// sqrt(-1)*u, -sqrt(-1)*u; callers test which.
void fe_sqrt_ratio(field_element r, const field_element u, const field_element v);
// f = g when flag is 1, unchanged when 0. A flag other than 0 or 1 stops the
// program (assertion).
void fe_select(field_element f, const field_element g, unsigned int flag);
// Reads 255 bits (bit 255 ignored) or, with keep_top_bit, all 256 bits
// reduced modulo p.
void fe_from_bytes(field_element h, const unsigned char s[32], bool keep_top_bit = false);
void fe_to_bytes(unsigned char s[32], const field_element h);  // canonical, value < p
int fe_isnonzero(const field_element f);  // 1 when f != 0 (mod p), else 0
int fe_is_odd(const field_element f);     // bit 0 of the canonical encoding

// ---- points ----
void ge_projective_identity(ge_projective* h);
void ge_extended_identity(ge_extended* h);
void ge_precomputed_identity(ge_precomputed* h);
void ge_cached_identity(ge_cached* h);

// Decodes the point itself (not its negation). Returns 0 on success, -1 when
// y is not below p, no x exists for y, or x = 0 with the sign bit set; *h is
// then unusable. No subgroup check: small-order points decode.
[[nodiscard]] int ge_frombytes_vartime(ge_extended* h, const unsigned char s[32]);
void ge_projective_to_bytes(unsigned char s[32], const ge_projective* h);
void ge_extended_to_bytes(unsigned char s[32], const ge_extended* h);

void ge_extended_to_projective(ge_projective* r, const ge_extended* p);
void ge_extended_to_cached(ge_cached* r, const ge_extended* p);
void ge_completed_to_projective(ge_projective* r, const ge_completed* p);
void ge_completed_to_extended(ge_extended* r, const ge_completed* p);

void ge_add_cached(ge_completed* r, const ge_extended* p, const ge_cached* q);
void ge_sub_cached(ge_completed* r, const ge_extended* p, const ge_cached* q);
void ge_add_precomputed(ge_completed* r, const ge_extended* p, const ge_precomputed* q);
void ge_sub_precomputed(ge_completed* r, const ge_extended* p, const ge_precomputed* q);
void ge_double_projective(ge_completed* r, const ge_projective* p);

// t = u when flag is 1, unchanged when 0. A flag other than 0 or 1 stops the
// program (assertion).
void ge_precomputed_select(ge_precomputed* t, const ge_precomputed* u, unsigned int flag);
void ge_cached_select(ge_cached* t, const ge_cached* u, unsigned int flag);

// b * 256^row * B for row 0..31 (public) and a signed digit b in -8..8
// (secret: every entry of the row is read).
void ge_base_table_lookup(ge_precomputed* t, int row, signed char b);

void ge_mul_base(ge_extended* h, const unsigned char a[32]);                      // a*B
void ge_mul(ge_projective* r, const unsigned char a[32], const ge_extended* A);    // a*A
void ge_mul_extended(ge_extended* r, const unsigned char a[32], const ge_extended* A);

void ge_cached_table_build(ge_cached_table t, const ge_extended* p);
// Sliding-window recoding: 256 digits, each zero or odd in -15..15, with
// a = sum r[i] 2^i (mod 2^256). Variable time.
void sc_signed_windows(signed char r[256], const unsigned char a[32]);

// a*A + b*B with B the base point.
void ge_double_mul_base_vartime(ge_projective* r, const unsigned char a[32], const ge_extended* A,
                                const unsigned char b[32]);
void ge_double_mul_base_vartime_extended(ge_extended* r, const unsigned char a[32], const ge_extended* A,
                                         const unsigned char b[32]);
// a*A + b*B from odd-multiple tables of A and B.
void ge_double_mul_tables_vartime(ge_projective* r, const unsigned char a[32], const ge_cached_table tA,
                                  const unsigned char b[32], const ge_cached_table tB);
void ge_double_mul_tables_vartime_extended(ge_extended* r, const unsigned char a[32], const ge_cached_table tA,
                                           const unsigned char b[32], const ge_cached_table tB);
// a*A + b*B, building A's table first.
void ge_double_mul_table_vartime(ge_projective* r, const unsigned char a[32], const ge_extended* A,
                                 const unsigned char b[32], const ge_cached_table tB);

void ge_mul_by_cofactor(ge_completed* r, const ge_projective* p);  // 8P
// The CryptoNote map of 32 bytes (normally a Keccak hash) to a curve point;
// defined for every input, all 256 bits count (taken modulo p). Callers
// multiply the result by 8.
void ge_hash_bytes_to_point_vartime(ge_projective* r, const unsigned char s[32]);
// 1 when X and T are zero and Y equals Z limb by limb, else 0.
int ge_extended_is_identity(const ge_extended* p);

// ---- scalars (any 32-byte inputs; canonical outputs) ----
void sc_zero(unsigned char s[32]);
void sc_reduce_narrow(unsigned char s[32]);      // in place, mod l
void sc_reduce_wide(unsigned char s[64]);        // 64-byte value mod l into s[0..31]
void sc_sum(unsigned char s[32], const unsigned char a[32], const unsigned char b[32]);
void sc_difference(unsigned char s[32], const unsigned char a[32], const unsigned char b[32]);
void sc_product(unsigned char s[32], const unsigned char a[32], const unsigned char b[32]);
void sc_add_product(unsigned char s[32], const unsigned char a[32], const unsigned char b[32],
                    const unsigned char c[32]);  // c + a*b
void sc_sub_product(unsigned char s[32], const unsigned char a[32], const unsigned char b[32],
                    const unsigned char c[32]);  // c - a*b
// 0 when s < l, -1 otherwise. Variable time.
[[nodiscard]] int sc_check(const unsigned char s[32]);
[[nodiscard]] int sc_is_nonzero(const unsigned char s[32]);  // 1 when any byte is nonzero

#endif // YELT_CN_UTILS_CRYPTO_CRYPTO_OPS_H
