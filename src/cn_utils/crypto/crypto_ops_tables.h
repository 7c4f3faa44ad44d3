// The constants of the curve arithmetic and the two fixed-base tables, as
// read-only field elements. Their definitions (crypto_ops_tables.cpp) are
// generated from the definitions below by the generator in
// tests/cn_utils/crypto/crypto_ops_tables_tests.cpp, which also checks on
// every test run that the checked-in values are the generated ones. Every
// limb is the plain binary digit of the canonical value (0 <= limb < 2^26 or
// 2^25), so no entry needs a carry.
//
// Internal to crypto_ops and its tests.
#ifndef YELT_CN_UTILS_CRYPTO_CRYPTO_OPS_TABLES_H
#define YELT_CN_UTILS_CRYPTO_CRYPTO_OPS_TABLES_H

#include <cn_utils/crypto/crypto_ops.h>

extern const field_element fe_curve_d;      // d = -121665/121666
extern const field_element fe_curve_2d;     // 2d
extern const field_element fe_sqrt_m1;      // 2^((p-1)/4), a square root of -1
extern const field_element fe_mont_a;       // A = 486662
extern const field_element fe_mont_neg_a;   // -A
extern const field_element fe_mont_neg_a2;  // -A^2
extern const field_element fe_map_r1;       // a square root of -2A(A+2)
extern const field_element fe_map_r2;       // a square root of 2A(A+2)
extern const field_element fe_map_r3;       // a square root of -sqrt(-1) A(A+2)
extern const field_element fe_map_r4;       // a square root of sqrt(-1) A(A+2)

// [i][j] = (j+1) * 256^i * B in precomputed form (i = 0..31, j = 0..7).
extern const ge_precomputed ge_base_table[32][8];
// [k] = (2k+1) * B, k = 0..7.
extern const ge_precomputed ge_base_odd_multiples[8];

#endif // YELT_CN_UTILS_CRYPTO_CRYPTO_OPS_TABLES_H
