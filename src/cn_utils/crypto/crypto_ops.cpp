/*
 * Arithmetic for the Ed25519 curve: the field modulo p = 2^255 - 19, points in several coordinate
 * forms, and scalars modulo the group order l. Field elements are ten signed limbs; multiplication
 * and squaring carry them back to size, while additions leave them uncarried. Point additions and
 * doublings yield the completed form, which is converted to projective for a further doubling or
 * to extended for a further addition. Functions with vartime in the name branch on their input;
 * the other multiplications use masked table selection. Scalar functions split 32 or 64 bytes into
 * 21-bit limbs and fold them modulo l.
 */
#include <cn_utils/crypto/crypto_ops.h>

#include <cn_utils/crypto/crypto_ops_tables.h>
#include <compat/assertions.h>

#include <cstring>

// Shifts: signed right shifts are arithmetic (g++ guarantees it); left shifts
// of possibly negative values are written as multiplications, which are
// defined.

namespace {

// Width of limb i of a field element: 26, 25, 26, 25, ...
constexpr int limb_bits(int i) { return (i & 1) ? 25 : 26; }

// One rounding carry from limb i into limb i + 1 (limb 9 wraps into limb 0
// times 19, as 2^255 = 19 mod p).
inline void carry_step(int64_t h[10], int i)
{
    // Adding half the limb's range before the shift rounds to nearest, so the remainder is signed
    // and at most 2^(w-1) in magnitude. For limb 0, 2^26 + 5 gives c = 1 and leaves 5, while 2^25
    // gives c = 1 and leaves -2^25.
    const int w = limb_bits(i);
    const int64_t c = (h[i] + (int64_t{1} << (w - 1))) >> w;
    h[i] -= c * (int64_t{1} << w);
    if (i == 9) h[0] += 19 * c;
    else h[i + 1] += c;
}

// Rounds a wide limb vector to carried limbs: each within half its width of
// zero, except limbs 1 and 5, which may exceed that by a little. Inputs up to
// 2^62 in magnitude are fine. Two chains (from limbs 0 and 4) run side by
// side to shorten the dependency.
inline void carry_wide(int64_t h[10])
{
    carry_step(h, 0);
    carry_step(h, 4);
    carry_step(h, 1);
    carry_step(h, 5);
    carry_step(h, 2);
    carry_step(h, 6);
    carry_step(h, 3);
    carry_step(h, 7);
    // Limb 4 has just received the carry of limb 3, so it is carried again; likewise limb 0 below,
    // after limb 9 wraps into it. These last carries are what may push limbs 5 and 1 slightly
    // over.
    carry_step(h, 4);
    carry_step(h, 8);
    carry_step(h, 9);
    carry_step(h, 0);
}

inline void store_wide(field_element out, int64_t h[10])
{
    carry_wide(h);
    // The limbs fit 32 bits only after the carry, so the narrowing must come last.
    for (int i = 0; i < 10; ++i) out[i] = static_cast<int32_t>(h[i]);
}

// The weight of limb i times limb j is 2^(ceil(25.5 i) + ceil(25.5 j)), which
// is twice the weight of limb i+j when both are odd; limbs from 10 upward
// wrap to i+j-10 times 19.
void multiply_wide(int64_t acc[10], const field_element f, const field_element g)
{
    // Inputs may be uncarried sums of up to three carried elements: even limbs then stay within 3
    // * 2^25, a product with its factor 19 within 171 * 2^50, and ten of them below 2^61, inside
    // the range carry_wide accepts.
    int64_t F[10], F2[10], G[10], G19[10];
    for (int i = 0; i < 10; ++i) {
        F[i] = f[i];
        F2[i] = 2 * int64_t{f[i]};
        G[i] = g[i];
        G19[i] = 19 * int64_t{g[i]};
        acc[i] = 0;
    }
#pragma GCC unroll 10
    for (int i = 0; i < 10; ++i) {
#pragma GCC unroll 10
        for (int j = 0; j < 10; ++j) {
            // For example f[1]*g[1] weighs 2^52, twice the 2^51 of limb 2, so it is doubled.
            // f[9]*g[9] is doubled and wrapped, entering limb 8 with factor 38.
            const int64_t a = (i & j & 1) ? F2[i] : F[i];
            const int64_t b = (i + j >= 10) ? G19[j] : G[j];
            acc[(i + j) % 10] += a * b;
        }
    }
}

void square_wide(int64_t acc[10], const field_element f)
{
    int64_t F[10], F19[10];
    for (int i = 0; i < 10; ++i) {
        F[i] = f[i];
        F19[i] = 19 * int64_t{f[i]};
        acc[i] = 0;
    }
#pragma GCC unroll 10
    for (int i = 0; i < 10; ++i) {
#pragma GCC unroll 10
        // Starting j at i visits each unordered pair once, so factor makes up the missing half:
        // f[1]*f[9] counts 2 for symmetry, 2 for the odd limbs and 19 for the wrap, 76 in all,
        // into limb 0.
        for (int j = i; j < 10; ++j) {
            const int64_t factor = (i == j ? 1 : 2) * ((i & j & 1) ? 2 : 1);
            const int64_t b = (i + j >= 10) ? F19[j] : F[j];
            acc[(i + j) % 10] += (factor * F[i]) * b;
        }
    }
}

// f^(2^n) for n >= 1.
void fe_square_times(field_element h, const field_element f, int n)
{
    // The first squaring is done outside the loop so that h need not hold anything on entry; n = 3
    // gives f^8.
    fe_square(h, f);
    for (int i = 1; i < n; ++i) fe_square(h, h);
}

// z^(2^250 - 1) and z^11, the common part of the inversion and the square
// root chains.
void fe_pow_2_250_1(field_element out, field_element z11, const field_element z)
{
    field_element z2, z9, t, z_5_0, z_10_0, z_20_0, z_50_0, z_100_0;
    fe_square(z2, z);                  // z^2
    fe_square_times(t, z2, 2);         // z^8
    fe_multiply(z9, t, z);             // z^9
    fe_multiply(z11, z9, z2);          // z^11
    fe_square(t, z11);                 // z^22
    fe_multiply(z_5_0, t, z9);         // z^(2^5 - 1)
    // Squaring k times multiplies the exponent by 2^k, so 2^5 - 1 becomes 2^10 - 2^5, and one
    // multiplication by z^(2^5 - 1) fills the low bits to give 2^10 - 1. The later steps repeat
    // this doubling of the run of ones.
    fe_square_times(t, z_5_0, 5);
    fe_multiply(z_10_0, t, z_5_0);     // z^(2^10 - 1)
    fe_square_times(t, z_10_0, 10);
    fe_multiply(z_20_0, t, z_10_0);    // z^(2^20 - 1)
    fe_square_times(t, z_20_0, 20);
    fe_multiply(t, t, z_20_0);         // z^(2^40 - 1)
    fe_square_times(t, t, 10);
    fe_multiply(z_50_0, t, z_10_0);    // z^(2^50 - 1)
    fe_square_times(t, z_50_0, 50);
    fe_multiply(z_100_0, t, z_50_0);   // z^(2^100 - 1)
    fe_square_times(t, z_100_0, 100);
    fe_multiply(t, t, z_100_0);        // z^(2^200 - 1)
    fe_square_times(t, t, 50);
    fe_multiply(out, t, z_50_0);       // z^(2^250 - 1)
}

// Constant-time flag helpers; both return 0 or 1.
inline unsigned int ct_equal(unsigned int a, unsigned int b)
{
    // Equal inputs give 0 - 1, whose top bit is set, hence 1. For 5 and 3 the XOR is 6, and 5 >>
    // 31 is 0.
    return ((a ^ b) - 1u) >> 31;  // a, b below 2^31
}

inline unsigned int ct_negative(signed char b)
{
    return static_cast<unsigned int>(static_cast<unsigned char>(b)) >> 7;
}

inline unsigned int ct_abs(signed char b, unsigned int negative)
{
    // Two's complement negation by mask: for b = -3 the XOR with all ones gives 2 and adding 1
    // gives 3. With negative = 0 both steps leave b unchanged.
    const unsigned int mask = 0u - negative;
    return ((static_cast<unsigned int>(static_cast<int>(b)) ^ mask) + negative) & 0xffu;
}

// The unchecked moves behind the selects: flag is 0 or 1 by construction in
// every internal caller, and the asserting forms would branch on it.
inline void fe_move(field_element f, const field_element g, unsigned int flag)
{
    // The mask is 0 or all ones, so f is rewritten either way: XOR with 0 keeps it, XOR with f ^ g
    // turns it into g.
    const int32_t mask = -static_cast<int32_t>(flag);
    for (int i = 0; i < 10; ++i) f[i] ^= (f[i] ^ g[i]) & mask;
}

inline void precomputed_move(ge_precomputed* t, const ge_precomputed* u, unsigned int flag)
{
    fe_move(t->yplusx, u->yplusx, flag);
    fe_move(t->yminusx, u->yminusx, flag);
    fe_move(t->xy2d, u->xy2d, flag);
}

inline void cached_move(ge_cached* t, const ge_cached* u, unsigned int flag)
{
    fe_move(t->YplusX, u->YplusX, flag);
    fe_move(t->YminusX, u->YminusX, flag);
    fe_move(t->Z, u->Z, flag);
    fe_move(t->T2d, u->T2d, flag);
}

inline void check_flag(unsigned int b)
{
    // The expression is all ones just for b = 0 (first term) and b = 1 (second term). For b = 2 it
    // is 1 and the assertion fails.
    assert((((b - 1) & ~b) | ((b - 2) & ~(b - 1))) == (unsigned int) -1);
}

// Doubles a projective point n times; the last doubling is left completed.
inline void double_times(ge_completed* r, ge_projective* p, int n)
{
    // n must be at least 1. p is used as working space and ends up holding 2^(n-1) times its old
    // value, so callers pass a point they can lose.
    ge_double_projective(r, p);
    for (int i = 1; i < n; ++i) {
        ge_completed_to_projective(p, r);
        ge_double_projective(r, p);
    }
}

} // namespace

uint64_t load_le24(const unsigned char* in)
{
    return uint64_t{in[0]} | (uint64_t{in[1]} << 8) | (uint64_t{in[2]} << 16);
}

uint64_t load_le32(const unsigned char* in)
{
    return load_le24(in) | (uint64_t{in[3]} << 24);
}

// ---------------------------------------------------------------- field ----

void fe_zero(field_element h) { std::memset(h, 0, sizeof(field_element)); }

void fe_one(field_element h)
{
    fe_zero(h);
    h[0] = 1;
}

// memmove makes copying an element onto itself well defined.
void fe_copy(field_element h, const field_element f) { std::memmove(h, f, sizeof(field_element)); }

void fe_add(field_element h, const field_element f, const field_element g)
{
    // No carry is done here: the magnitudes add up, so a result may go through just a few more
    // additions before a multiplication or squaring brings the limbs back to size.
    for (int i = 0; i < 10; ++i) h[i] = f[i] + g[i];
}

void fe_subtract(field_element h, const field_element f, const field_element g)
{
    for (int i = 0; i < 10; ++i) h[i] = f[i] - g[i];
}

void fe_negate(field_element h, const field_element f)
{
    for (int i = 0; i < 10; ++i) h[i] = -f[i];
}

void fe_multiply(field_element h, const field_element f, const field_element g)
{
    int64_t acc[10];
    multiply_wide(acc, f, g);
    store_wide(h, acc);
}

void fe_square(field_element h, const field_element f)
{
    int64_t acc[10];
    square_wide(acc, f);
    store_wide(h, acc);
}

void fe_double_square(field_element h, const field_element f)
{
    int64_t acc[10];
    square_wide(acc, f);
    // Doubling before the carry lets one carry pass serve both steps and leaves a carried result.
    for (int i = 0; i < 10; ++i) acc[i] *= 2;
    store_wide(h, acc);
}

void fe_reciprocal(field_element out, const field_element z)
{
    // p - 2 = 2^5 (2^250 - 1) + 11
    field_element t, z11;
    fe_pow_2_250_1(t, z11, z);
    // The exponent works out as 32 * (2^250 - 1) + 11 = 2^255 - 21 = p - 2, so Fermat's little
    // theorem gives the inverse. Zero has no inverse and yields 0. out is written last and may be
    // z.
    fe_square_times(t, t, 5);
    fe_multiply(out, t, z11);
}

// Computes r = u v^3 (u v^7)^((p-5)/8), one exponentiation in place of an inversion and a root. v
// r^2 equals u or -u when u/v is a square, otherwise a multiple of u by a root of -1. No status is
// returned, so the caller must test v r^2.
void fe_sqrt_ratio(field_element r, const field_element u, const field_element v)
{
    field_element v3, w, t, z11;
    fe_square(v3, v);
    fe_multiply(v3, v3, v);     // v^3
    fe_square(w, v3);
    fe_multiply(w, w, v);
    fe_multiply(w, w, u);       // u v^7
    // (p - 5) / 8 = 2^252 - 3 = 2^2 (2^250 - 1) + 1
    fe_pow_2_250_1(t, z11, w);
    fe_square_times(t, t, 2);
    fe_multiply(t, t, w);
    fe_multiply(t, t, v3);
    fe_multiply(r, t, u);
}

void fe_select(field_element f, const field_element g, unsigned int flag)
{
    check_flag(flag);
    fe_move(f, g, flag);
}

void fe_from_bytes(field_element h, const unsigned char s[32], bool keep_top_bit)
{
    int64_t v[10];
    v[0] = static_cast<int64_t>(load_le32(s));
    // Each load starts at the byte boundary just above the limb's own position, and the shift
    // makes up the gap: limb 1 weighs 2^26, byte 4 starts at bit 32, hence 6. Loads hold more bits
    // than a limb keeps, and store_wide carries the excess upward.
    v[1] = static_cast<int64_t>(load_le24(s + 4) << 6);
    v[2] = static_cast<int64_t>(load_le24(s + 7) << 5);
    v[3] = static_cast<int64_t>(load_le24(s + 10) << 3);
    v[4] = static_cast<int64_t>(load_le24(s + 13) << 2);
    v[5] = static_cast<int64_t>(load_le32(s + 16));
    v[6] = static_cast<int64_t>(load_le24(s + 20) << 7);
    v[7] = static_cast<int64_t>(load_le24(s + 23) << 5);
    v[8] = static_cast<int64_t>(load_le24(s + 26) << 4);
    // Bit 255 is either dropped or kept; when kept, the carry out of limb 9 turns it into 19.
    // Values of p and above are accepted and reduced.
    const uint64_t top_mask = keep_top_bit ? 0xffffffu : 0x7fffffu;
    v[9] = static_cast<int64_t>((load_le24(s + 29) & top_mask) << 2);
    store_wide(h, v);
}

void fe_to_bytes(unsigned char s[32], const field_element h)
{
    int64_t t[10];
    for (int i = 0; i < 10; ++i) t[i] = h[i];
    // After the carry the value lies within about 2^254 of zero, so the
    // quotient below is -1 or 0 and one correction makes it canonical.
    carry_wide(t);
    // q estimates floor(value / p), and the result is value - q * p, made by adding 19q and then
    // dropping the multiple of 2^255. For the value -1 the loop gives q = -1, limb 0 becomes -20,
    // and the dropped -2^255 leaves 2^255 - 20 = p - 1.
    int64_t q = (19 * t[9] + (int64_t{1} << 24)) >> 25;
    for (int i = 0; i < 10; ++i) q = (t[i] + q) >> limb_bits(i);
    t[0] += 19 * q;
    for (int i = 0; i < 9; ++i) {
        const int w = limb_bits(i);
        // These carries round down, unlike carry_step, because packing needs non-negative limbs.
        const int64_t c = t[i] >> w;
        t[i + 1] += c;
        t[i] -= c * (int64_t{1} << w);
    }
    t[9] -= (t[9] >> 25) * (int64_t{1} << 25);  // the multiple of 2^255 goes

    uint64_t acc = 0;
    int bits = 0;
    int pos = 0;
    for (int i = 0; i < 10; ++i) {
        // acc holds at most 7 leftover bits plus a 26-bit limb here, so nothing is lost from 64
        // bits.
        acc |= static_cast<uint64_t>(t[i]) << bits;
        bits += limb_bits(i);
        while (bits >= 8) {
            s[pos++] = static_cast<unsigned char>(acc);
            acc >>= 8;
            bits -= 8;
        }
    }
    s[pos] = static_cast<unsigned char>(acc);  // pos is 31: the last 7 bits
}

int fe_isnonzero(const field_element f)
{
    unsigned char s[32];
    // One field value has many limb forms, p and 0 among them, so the test runs on the canonical
    // bytes.
    fe_to_bytes(s, f);
    unsigned int bits = 0;
    for (int i = 0; i < 32; ++i) bits |= s[i];
    // bits is at most 255, so bits - 1 has its top bit set only for 0: zero gives 1 - 1 = 0, any
    // other value 1 - 0 = 1.
    return static_cast<int>(1u - ((bits - 1u) >> 31));
}

int fe_is_odd(const field_element f)
{
    unsigned char s[32];
    fe_to_bytes(s, f);
    return s[0] & 1;
}

// --------------------------------------------------------------- points ----

void ge_projective_identity(ge_projective* h)
{
    fe_zero(h->X);
    fe_one(h->Y);
    fe_one(h->Z);
}

void ge_extended_identity(ge_extended* h)
{
    fe_zero(h->X);
    fe_one(h->Y);
    fe_one(h->Z);
    fe_zero(h->T);
}

void ge_precomputed_identity(ge_precomputed* h)
{
    fe_one(h->yplusx);
    fe_one(h->yminusx);
    fe_zero(h->xy2d);
}

void ge_cached_identity(ge_cached* h)
{
    fe_one(h->YplusX);
    fe_one(h->YminusX);
    fe_one(h->Z);
    fe_zero(h->T2d);
}

// Recovers x from y by solving x^2 = (y^2 - 1) / (d y^2 + 1) and picking the root whose parity
// matches the top bit. Returns 0 on success and -1 otherwise, when h may already hold partial
// coordinates. There is no subgroup test, so points of small order decode too.
int ge_frombytes_vartime(ge_extended* h, const unsigned char s[32])
{
    // y must be below p = 2^255 - 19: reject 0x7f ff .. ff with a low byte
    // of 0xed or more.
    bool at_least_p = (s[31] & 0x7f) == 0x7f && s[0] >= 0xed;
    for (int i = 1; i < 31 && at_least_p; ++i) at_least_p = s[i] == 0xff;
    if (at_least_p) return -1;

    field_element u, v, c, t;
    fe_from_bytes(h->Y, s);
    fe_one(h->Z);
    fe_square(u, h->Y);
    fe_multiply(v, u, fe_curve_d);
    fe_subtract(u, u, h->Z);  // y^2 - 1
    fe_add(v, v, h->Z);       // d y^2 + 1
    fe_sqrt_ratio(h->X, u, v);

    fe_square(c, h->X);
    fe_multiply(c, c, v);
    fe_subtract(t, c, u);
    // c is v x^2. If it equals u, x is a root. If it equals -u, multiplying x by the square root
    // of -1 flips the sign of x^2 and makes it one.
    if (fe_isnonzero(t)) {
        fe_add(t, c, u);
        if (fe_isnonzero(t)) return -1;  // u/v is not a square
        fe_multiply(h->X, h->X, fe_sqrt_m1);
    }

    if (fe_is_odd(h->X) != (s[31] >> 7)) {
        if (!fe_isnonzero(h->X)) return -1;  // x = 0 has no odd form
        fe_negate(h->X, h->X);
    }
    // T is x*y directly, because Z is 1.
    fe_multiply(h->T, h->X, h->Y);
    return 0;
}

void ge_projective_to_bytes(unsigned char s[32], const ge_projective* h)
{
    field_element recip, x, y;
    fe_reciprocal(recip, h->Z);
    fe_multiply(x, h->X, recip);
    fe_multiply(y, h->Y, recip);
    fe_to_bytes(s, y);
    // y is below 2^255, so the top bit is free and the XOR simply stores the parity of x there.
    s[31] ^= static_cast<unsigned char>(fe_is_odd(x) << 7);
}

void ge_extended_to_bytes(unsigned char s[32], const ge_extended* h)
{
    ge_projective p;
    ge_extended_to_projective(&p, h);
    ge_projective_to_bytes(s, &p);
}

void ge_extended_to_projective(ge_projective* r, const ge_extended* p)
{
    fe_copy(r->X, p->X);
    fe_copy(r->Y, p->Y);
    fe_copy(r->Z, p->Z);
}

void ge_extended_to_cached(ge_cached* r, const ge_extended* p)
{
    fe_add(r->YplusX, p->Y, p->X);
    fe_subtract(r->YminusX, p->Y, p->X);
    fe_copy(r->Z, p->Z);
    fe_multiply(r->T2d, p->T, fe_curve_2d);
}

// A completed point stands for x = X/Z and y = Y/T, so the common denominator is Z*T. Skipping the
// product X*Y saves a multiplication over the extended form, which is enough when a doubling or an
// encoding follows.
void ge_completed_to_projective(ge_projective* r, const ge_completed* p)
{
    fe_multiply(r->X, p->X, p->T);
    fe_multiply(r->Y, p->Y, p->Z);
    fe_multiply(r->Z, p->Z, p->T);
}

void ge_completed_to_extended(ge_extended* r, const ge_completed* p)
{
    fe_multiply(r->X, p->X, p->T);
    fe_multiply(r->Y, p->Y, p->Z);
    fe_multiply(r->Z, p->Z, p->T);
    // Extended T must satisfy T/Z = x*y, and X*Y over the new Z, which is Z*T, is just that.
    fe_multiply(r->T, p->X, p->Y);
}

namespace {

// The shared body of the four additions: with a = (Y1+X1)*plus,
// b = (Y1-X1)*minus, c = T1*t2d and e = 2*Z1*z2 (or 2*Z1 when z2 is null),
// the sum is (a-b, a+b, e+c, e-c) and the difference (a-b, a+b, e-c, e+c)
// once plus and minus have been swapped.
inline void add_common(ge_completed* r, const ge_extended* p, const field_element plus,
                       const field_element minus, const field_element z2, const field_element t2d,
                       bool subtract)
{
    // The formulas also hold when both points are equal or one is the identity, so callers need no
    // special cases. The sums go into the multiplications uncarried, within the range
    // multiply_wide allows.
    field_element a, b, c, e, sum, diff;
    fe_add(sum, p->Y, p->X);
    fe_subtract(diff, p->Y, p->X);
    fe_multiply(a, sum, plus);
    fe_multiply(b, diff, minus);
    fe_multiply(c, p->T, t2d);
    if (z2) {
        fe_multiply(e, p->Z, z2);
        fe_add(e, e, e);
    } else {
        fe_add(e, p->Z, p->Z);
    }
    fe_subtract(r->X, a, b);
    fe_add(r->Y, a, b);
    if (subtract) {
        fe_subtract(r->Z, e, c);
        fe_add(r->T, e, c);
    } else {
        fe_add(r->Z, e, c);
        fe_subtract(r->T, e, c);
    }
}

} // namespace

void ge_add_cached(ge_completed* r, const ge_extended* p, const ge_cached* q)
{
    add_common(r, p, q->YplusX, q->YminusX, q->Z, q->T2d, false);
}

void ge_sub_cached(ge_completed* r, const ge_extended* p, const ge_cached* q)
{
    // Negating a point flips the sign of x, which swaps Y+X with Y-X and negates T. The swap is
    // done here and the sign of T is handled by the subtract flag.
    add_common(r, p, q->YminusX, q->YplusX, q->Z, q->T2d, true);
}

void ge_add_precomputed(ge_completed* r, const ge_extended* p, const ge_precomputed* q)
{
    add_common(r, p, q->yplusx, q->yminusx, nullptr, q->xy2d, false);
}

void ge_sub_precomputed(ge_completed* r, const ge_extended* p, const ge_precomputed* q)
{
    add_common(r, p, q->yminusx, q->yplusx, nullptr, q->xy2d, true);
}

void ge_double_projective(ge_completed* r, const ge_projective* p)
{
    // T of the input is not needed, which is why a projective point is enough. X comes from
    // (X+Y)^2 - (X^2+Y^2) = 2XY. r->Y must be ready before r->X, and r->Z before r->T, since each
    // is read back.
    field_element xx, yy, w, s;
    fe_square(xx, p->X);
    fe_square(yy, p->Y);
    fe_double_square(w, p->Z);
    fe_add(s, p->X, p->Y);
    fe_square(s, s);
    fe_add(r->Y, yy, xx);
    fe_subtract(r->Z, yy, xx);
    fe_subtract(r->X, s, r->Y);
    fe_subtract(r->T, w, r->Z);
}

void ge_precomputed_select(ge_precomputed* t, const ge_precomputed* u, unsigned int flag)
{
    check_flag(flag);
    precomputed_move(t, u, flag);
}

void ge_cached_select(ge_cached* t, const ge_cached* u, unsigned int flag)
{
    check_flag(flag);
    cached_move(t, u, flag);
}

void ge_base_table_lookup(ge_precomputed* t, int row, signed char b)
{
    const unsigned int negative = ct_negative(b);
    const unsigned int magnitude = ct_abs(b, negative);
    ge_precomputed_identity(t);
    // All eight entries of the row are read whatever b is, so memory access does not depend on the
    // digit. b = 0 matches none and leaves the identity; b = -3 picks entry 2, which holds three
    // times the row's point, and the last move negates it.
    for (unsigned int k = 1; k <= 8; ++k) {
        precomputed_move(t, &ge_base_table[row][k - 1], ct_equal(magnitude, k));
    }
    ge_precomputed minus;
    fe_copy(minus.yplusx, t->yminusx);
    fe_copy(minus.yminusx, t->yplusx);
    fe_negate(minus.xy2d, t->xy2d);
    precomputed_move(t, &minus, negative);
}

void ge_mul_base(ge_extended* h, const unsigned char a[32])
{
    // Radix-16 digits, recentred to -8..8: a = sum e[i] 16^i.
    signed char e[64];
    // The byte 0x1F splits into 15 and 1. Recentring turns 15 into -1 with a carry of 1, and the
    // next digit into 2: -1 + 2 * 16 = 31. The last digit keeps its carry, so a must be below
    // 2^255 for it to stay within the table's 8.
    for (int i = 0; i < 32; ++i) {
        e[2 * i] = static_cast<signed char>(a[i] & 15);
        e[2 * i + 1] = static_cast<signed char>(a[i] >> 4);
    }
    signed char carry = 0;
    for (int i = 0; i < 63; ++i) {
        e[i] = static_cast<signed char>(e[i] + carry);
        carry = static_cast<signed char>((e[i] + 8) >> 4);
        e[i] = static_cast<signed char>(e[i] - carry * 16);
    }
    e[63] = static_cast<signed char>(e[63] + carry);

    // Odd digits first (row i/2 holds multiples of 256^(i/2)), then times 16,
    // then the even digits.
    ge_precomputed t;
    ge_completed r;
    ge_projective s;
    ge_extended_identity(h);
    for (int i = 1; i < 64; i += 2) {
        ge_base_table_lookup(&t, i / 2, e[i]);
        ge_add_precomputed(&r, h, &t);
        ge_completed_to_extended(h, &r);
    }
    ge_extended_to_projective(&s, h);
    // The odd digits were summed at weight 256^(i/2) and lack one factor of 16. Supplying it by
    // four doublings lets the same 32 rows serve both halves, for 64 additions and 4 doublings in
    // all.
    double_times(&r, &s, 4);
    ge_completed_to_extended(h, &r);
    for (int i = 0; i < 64; i += 2) {
        ge_base_table_lookup(&t, i / 2, e[i]);
        ge_add_precomputed(&r, h, &t);
        ge_completed_to_extended(h, &r);
    }
}

namespace {

// The body of ge_mul and ge_mul_extended: leaves the last sum completed.
void mul_completed(ge_completed* out, const unsigned char a[32], const ge_extended* A)
{
    // Radix-16 digits in -8..7 (the top one 0..8): a = sum e[i] 16^i.
    signed char e[64];
    int carry = 0;
    for (int i = 0; i < 31; ++i) {
        carry += a[i];
        // Each byte is turned into two digits at once: 0x1F gives c2 = 2, digits -1 and 2, and no
        // carry. As in ge_mul_base, a must be below 2^255: a top byte of 127 plus a carry gives at
        // most 8, the largest multiple in the table.
        const int c2 = (carry + 8) >> 4;
        e[2 * i] = static_cast<signed char>(carry - 16 * c2);
        carry = (c2 + 8) >> 4;
        e[2 * i + 1] = static_cast<signed char>(c2 - 16 * carry);
    }
    carry += a[31];
    const int c2 = (carry + 8) >> 4;
    e[62] = static_cast<signed char>(carry - 16 * c2);
    e[63] = static_cast<signed char>(c2);

    // multiples[k] = (k+1) A
    ge_cached multiples[8];
    ge_completed c;
    ge_extended u;
    ge_extended_to_cached(&multiples[0], A);
    for (int k = 0; k < 7; ++k) {
        // Adds A to (k+1)A, so the entries are consecutive multiples up to 8A, unlike the odd
        // multiples of ge_cached_table_build.
        ge_add_cached(&c, A, &multiples[k]);
        ge_completed_to_extended(&u, &c);
        ge_extended_to_cached(&multiples[k + 1], &u);
    }

    ge_projective r;
    ge_projective_identity(&r);
    for (int i = 63; i >= 0; --i) {
        // Horner's scheme: r becomes 16 r + e[i] A. The first pass doubles the identity instead of
        // skipping it, so the sequence of operations is the same for each scalar.
        double_times(&c, &r, 4);
        ge_completed_to_extended(&u, &c);

        const unsigned int negative = ct_negative(e[i]);
        const unsigned int magnitude = ct_abs(e[i], negative);
        ge_cached cur;
        ge_cached_identity(&cur);
        for (unsigned int k = 1; k <= 8; ++k) cached_move(&cur, &multiples[k - 1], ct_equal(magnitude, k));
        ge_cached minus;
        fe_copy(minus.YplusX, cur.YminusX);
        fe_copy(minus.YminusX, cur.YplusX);
        fe_copy(minus.Z, cur.Z);
        fe_negate(minus.T2d, cur.T2d);
        // The negated entry is computed for every digit and moved in by mask, so the sign causes
        // no branch.
        cached_move(&cur, &minus, negative);

        ge_add_cached(out, &u, &cur);
        // The last sum stays completed so that ge_mul and ge_mul_extended can each pay for just
        // the conversion they need.
        if (i > 0) ge_completed_to_projective(&r, out);
    }
}

} // namespace

void ge_mul(ge_projective* r, const unsigned char a[32], const ge_extended* A)
{
    ge_completed c;
    mul_completed(&c, a, A);
    ge_completed_to_projective(r, &c);
}

void ge_mul_extended(ge_extended* r, const unsigned char a[32], const ge_extended* A)
{
    ge_completed c;
    mul_completed(&c, a, A);
    ge_completed_to_extended(r, &c);
}

void ge_cached_table_build(ge_cached_table t, const ge_extended* p)
{
    ge_projective pp;
    ge_completed c;
    ge_extended p2, u;
    ge_extended_to_cached(&t[0], p);
    ge_extended_to_projective(&pp, p);
    ge_double_projective(&c, &pp);
    ge_completed_to_extended(&p2, &c);
    for (int k = 0; k < 7; ++k) {
        // Adding 2p each time gives t[k] = (2k+1) p, the odd multiples p to 15p.
        ge_add_cached(&c, &p2, &t[k]);
        ge_completed_to_extended(&u, &c);
        ge_extended_to_cached(&t[k + 1], &u);
    }
}

// Rewrites a as a sum of r[i] * 2^i where each nonzero r[i] is odd and within -15..15, so most
// positions need no addition. 31 becomes -1 at position 0 and 1 at position 5. A carry beyond
// r[255] has nowhere to go, so the scalar must leave room at the top, as values below l do.
void sc_signed_windows(signed char r[256], const unsigned char a[32])
{
    for (int i = 0; i < 256; ++i) r[i] = static_cast<signed char>((a[i >> 3] >> (i & 7)) & 1);
    for (int i = 0; i < 256; ++i) {
        if (!r[i]) continue;
        for (int b = 1; b <= 6 && i + b < 256; ++b) {
            if (!r[i + b]) continue;
            // Positions above i still hold plain bits at this point, so the added amount is a
            // power of two and even, which keeps r[i] odd.
            const int shifted = r[i + b] * (1 << b);
            if (r[i] + shifted <= 15) {
                r[i] = static_cast<signed char>(r[i] + shifted);
                r[i + b] = 0;
            } else if (r[i] - shifted >= -15) {
                // Subtracting the bit instead of adding it leaves the sum short by twice its
                // weight, so 1 is added back at position i + b: the loop clears ones until it can
                // set a zero. For 31, r[0] goes from 15 to -1, position 4 is cleared and position
                // 5 set.
                r[i] = static_cast<signed char>(r[i] - shifted);
                for (int k = i + b; k < 256; ++k) {
                    if (!r[k]) {
                        r[k] = 1;
                        break;
                    }
                    r[k] = 0;
                }
            } else {
                break;
            }
        }
    }
}

namespace {

inline void add_signed(ge_completed* r, const ge_extended* p, const ge_cached* table, signed char d)
{
    // d is odd, so halving it toward zero gives the index: 5 and -5 both use entry 2, which holds
    // 5p. d must not be 0, which would subtract entry 0; the caller tests for that.
    if (d > 0) ge_add_cached(r, p, &table[d / 2]);
    else ge_sub_cached(r, p, &table[(-d) / 2]);
}

inline void add_signed(ge_completed* r, const ge_extended* p, const ge_precomputed* table, signed char d)
{
    if (d > 0) ge_add_precomputed(r, p, &table[d / 2]);
    else ge_sub_precomputed(r, p, &table[(-d) / 2]);
}

// a*A + b*B over odd-multiple tables, left completed in *last. Returns false
// (and leaves *last alone) when both scalars are zero.
template <typename TableB>
bool double_mul_completed(ge_completed* last, const unsigned char a[32], const ge_cached* tableA,
                          const unsigned char b[32], const TableB* tableB)
{
    signed char aw[256], bw[256];
    sc_signed_windows(aw, a);
    sc_signed_windows(bw, b);
    int i = 255;
    while (i >= 0 && !aw[i] && !bw[i]) --i;
    if (i < 0) return false;

    ge_projective r;
    ge_extended u;
    ge_projective_identity(&r);
    for (; i >= 0; --i) {
        // Both scalars share this one doubling per position, which is what makes the joint
        // computation cheaper than two separate multiplications.
        ge_double_projective(last, &r);
        if (aw[i]) {
            // An addition needs the T coordinate, so the completed value is converted to extended
            // just when a digit is nonzero.
            ge_completed_to_extended(&u, last);
            add_signed(last, &u, tableA, aw[i]);
        }
        if (bw[i]) {
            ge_completed_to_extended(&u, last);
            add_signed(last, &u, tableB, bw[i]);
        }
        if (i > 0) ge_completed_to_projective(&r, last);
    }
    return true;
}

} // namespace

void ge_double_mul_base_vartime(ge_projective* r, const unsigned char a[32], const ge_extended* A,
                                const unsigned char b[32])
{
    ge_cached_table tA;
    ge_cached_table_build(tA, A);
    ge_completed c;
    // On false c was not written, so the identity must be set here and not converted from c.
    if (double_mul_completed(&c, a, tA, b, ge_base_odd_multiples)) ge_completed_to_projective(r, &c);
    else ge_projective_identity(r);
}

void ge_double_mul_base_vartime_extended(ge_extended* r, const unsigned char a[32], const ge_extended* A,
                                         const unsigned char b[32])
{
    ge_cached_table tA;
    ge_cached_table_build(tA, A);
    ge_completed c;
    if (double_mul_completed(&c, a, tA, b, ge_base_odd_multiples)) ge_completed_to_extended(r, &c);
    else ge_extended_identity(r);
}

void ge_double_mul_tables_vartime(ge_projective* r, const unsigned char a[32], const ge_cached_table tA,
                                  const unsigned char b[32], const ge_cached_table tB)
{
    ge_completed c;
    if (double_mul_completed(&c, a, tA, b, tB)) ge_completed_to_projective(r, &c);
    else ge_projective_identity(r);
}

void ge_double_mul_tables_vartime_extended(ge_extended* r, const unsigned char a[32], const ge_cached_table tA,
                                           const unsigned char b[32], const ge_cached_table tB)
{
    ge_completed c;
    if (double_mul_completed(&c, a, tA, b, tB)) ge_completed_to_extended(r, &c);
    else ge_extended_identity(r);
}

void ge_double_mul_table_vartime(ge_projective* r, const unsigned char a[32], const ge_extended* A,
                                 const unsigned char b[32], const ge_cached_table tB)
{
    ge_cached_table tA;
    ge_cached_table_build(tA, A);
    ge_double_mul_tables_vartime(r, a, tA, b, tB);
}

void ge_mul_by_cofactor(ge_completed* r, const ge_projective* p)
{
    // double_times overwrites its input, so it works on a copy and p stays as it was.
    ge_projective t = *p;
    double_times(r, &t, 3);
}

void ge_hash_bytes_to_point_vartime(ge_projective* r, const unsigned char s[32])
{
    field_element u, v, w, x, y, z;
    // Keeps bit 255, so all 256 input bits affect the field element u.
    fe_from_bytes(u, s, true);
    fe_double_square(v, u);          // 2u^2
    fe_one(w);
    fe_add(w, v, w);                 // w = 2u^2 + 1
    fe_square(x, w);
    fe_multiply(y, fe_mont_neg_a2, v);
    fe_add(x, x, y);                 // x = w^2 - 2A^2 u^2, never zero
    fe_sqrt_ratio(r->X, w, x);       // x * X^2 is one of w, -w, sqrt(-1) w, -sqrt(-1) w
    fe_square(y, r->X);
    fe_multiply(x, y, x);            // x = X^2 * (w^2 - 2A^2 u^2)

    int sign;
    fe_subtract(y, w, x);
    if (!fe_isnonzero(y)) {
        // w/x is a square: y = (-2Au^2 - w) / (-2Au^2 + w)
        fe_multiply(r->X, r->X, fe_map_r2);
        fe_multiply(r->X, r->X, u);
        fe_multiply(z, fe_mont_neg_a, v);
        sign = 0;
    } else {
        fe_add(y, w, x);
        if (!fe_isnonzero(y)) {
            fe_multiply(r->X, r->X, fe_map_r1);
            fe_multiply(r->X, r->X, u);
            fe_multiply(z, fe_mont_neg_a, v);
            sign = 0;
        } else {
            // w/x is not a square: y = (-A - w) / (-A + w)
            fe_multiply(x, x, fe_sqrt_m1);
            fe_subtract(y, w, x);
            if (!fe_isnonzero(y)) {
                fe_multiply(r->X, r->X, fe_map_r4);
            } else {
                assert((fe_add(y, w, x), !fe_isnonzero(y)));
                fe_multiply(r->X, r->X, fe_map_r3);
            }
            fe_copy(z, fe_mont_neg_a);
            sign = 1;
        }
    }
    // The sign is fixed while r->X still holds the affine x. After the multiplication by Z below,
    // its parity would say nothing about x. For u = 0 the first branch gives x = 0, Z = 1 and Y =
    // -1, the point (0, -1).
    if (fe_is_odd(r->X) != sign) {
        assert(fe_isnonzero(r->X));
        fe_negate(r->X, r->X);
    }
    fe_add(r->Z, z, w);
    fe_subtract(r->Y, z, w);
    fe_multiply(r->X, r->X, r->Z);

    // The point must lie on the curve: d X^2 Y^2 + X^2 Z^2 - Y^2 Z^2 + Z^4 = 0.
    field_element xx, yy, zz, check_v, t;
    fe_square(xx, r->X);
    fe_square(yy, r->Y);
    fe_square(zz, r->Z);
    fe_multiply(check_v, xx, yy);
    fe_multiply(check_v, check_v, fe_curve_d);
    fe_subtract(t, xx, yy);
    fe_multiply(t, t, zz);
    fe_add(check_v, check_v, t);
    fe_square(t, zz);
    fe_add(check_v, check_v, t);
    assert(!fe_isnonzero(check_v));
}

int ge_extended_is_identity(const ge_extended* p)
{
    int32_t bits = 0;
    for (int i = 0; i < 10; ++i) bits |= p->X[i] | p->T[i] | (p->Y[i] ^ p->Z[i]);
    const uint32_t v = static_cast<uint32_t>(bits);
    // v | (0 - v) has its top bit set for any nonzero v: 4 gives 0xFFFFFFFC and a result of 0,
    // while 0 stays 0 and gives 1.
    return static_cast<int>(((v | (0u - v)) >> 31) ^ 1u);
}

// -------------------------------------------------------------- scalars ----
//
// A scalar is worked on as signed 21-bit limbs in 64-bit integers (limb k
// weighs 2^(21k)). Limbs from 12 upward are folded down with
// 2^252 = -(l - 2^252) (mod l), whose signed 21-bit digits are below.

namespace {

// The low 21 bits of l are 1430509; negated and carried up by 2^21 they give the first entry,
// 666643.
constexpr int64_t kFold[6] = {666643, 470296, 654183, -997805, 136657, -683901};
constexpr int64_t kLimbMask = (int64_t{1} << 21) - 1;

// Limb k of an n-byte little-endian value; the last of `count` limbs takes
// every remaining bit.
inline int64_t limb_of(const unsigned char* s, size_t n, int k, int count)
{
    if (k == count - 1) {
        // For 32 bytes the last limb starts at bit 231, which is bit 7 of the final four bytes,
        // and so gets 25 bits. Loading the final four bytes keeps the read inside the array.
        const int bit = 21 * k - 8 * static_cast<int>(n - 4);
        return static_cast<int64_t>(load_le32(s + n - 4) >> bit);
    }
    const int bit = 21 * k;
    // After a shift of at most 7, a 32-bit load still holds 25 valid bits, enough for a 21-bit
    // limb. Limb 1 starts at bit 21: byte 2, shift 5.
    return static_cast<int64_t>(load_le32(s + bit / 8) >> (bit % 8)) & kLimbMask;
}

inline void split12(int64_t out[12], const unsigned char s[32])
{
    for (int k = 0; k < 12; ++k) out[k] = limb_of(s, 32, k, 12);
}

inline void carry_round(int64_t s[], int from, int to)
{
    for (int i = from; i <= to; ++i) {
        // Leaves a limb between -2^20 and 2^20 - 1. Small signed limbs keep the products in fold
        // well inside 64 bits. The step also writes limb to + 1.
        const int64_t c = (s[i] + (int64_t{1} << 20)) >> 21;
        s[i + 1] += c;
        s[i] -= c * (int64_t{1} << 21);
    }
}

inline void carry_floor(int64_t s[], int from, int to)
{
    for (int i = from; i <= to; ++i) {
        // Rounds down, so the limbs passed become 0..2^21 - 1 and any negative sign moves up into
        // limb to + 1.
        const int64_t c = s[i] >> 21;
        s[i + 1] += c;
        s[i] -= c * (int64_t{1} << 21);
    }
}

inline void fold(int64_t s[], int from, int to)
{
    for (int k = from; k >= to; --k) {
        // Limb k weighs 2^252 times limb k - 12, so s[k] times the six digits of the replacement
        // goes into limbs k - 12 to k - 7.
        for (int j = 0; j < 6; ++j) s[k - 12 + j] += s[k] * kFold[j];
        s[k] = 0;
    }
}

// Reduces sum s[k] 2^(21k), k = 0..23, of any sign with |s[k]| below 2^52,
// to the canonical scalar.
void reduce24(unsigned char out[32], int64_t s[24])
{
    static const unsigned char order[32] = {
        0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10};

    carry_round(s, 0, 22);
    fold(s, 23, 18);       // into limbs 6..16
    carry_round(s, 6, 16);
    fold(s, 17, 12);       // into limbs 0..10
    carry_round(s, 0, 11);
    fold(s, 12, 12);
    carry_round(s, 0, 11); // limb 12 is now -1, 0 or 1
    fold(s, 12, 12);
    // The value now lies strictly between -l and l: add l once if negative.
    carry_floor(s, 0, 10);
    int64_t l[12];
    split12(l, order);
    // After the downward carries the lower limbs are non-negative, so the sign of limb 11 is the
    // sign of the whole number. Masking l adds it without a branch: -1 becomes l - 1.
    const int64_t negative = s[11] >> 63;  // 0 or all ones
    for (int k = 0; k < 12; ++k) s[k] += l[k] & negative;
    // Adding l can push limbs past 21 bits again, and packing needs them back in range.
    carry_floor(s, 0, 10);

    uint64_t acc = 0;
    int bits = 0;
    int pos = 0;
    for (int k = 0; k < 12; ++k) {
        acc |= static_cast<uint64_t>(s[k]) << bits;
        bits += 21;
        while (bits >= 8 && pos < 32) {
            out[pos++] = static_cast<unsigned char>(acc);
            acc >>= 8;
            bits -= 8;
        }
    }
    // Twelve limbs count as 252 bits, which is 31 bytes and 4 bits, so the last byte is written
    // here. Bit 252, when set, is an extra bit of limb 11 and is still waiting in acc.
    while (pos < 32) {
        out[pos++] = static_cast<unsigned char>(acc);
        acc >>= 8;
    }
}

// c + sign * a * b into s (sign +1 or -1; c may be null).
void product_reduce(unsigned char s[32], const unsigned char a[32], const unsigned char b[32],
                    const unsigned char* c, int64_t sign)
{
    int64_t al[12], bl[12], acc[24] = {0};
    // The inputs are split before s is written, so s may be any of them. They need not be reduced:
    // limbs are below 2^21 and the top ones below 2^25, so the sums stay under the 2^52 that
    // reduce24 takes.
    split12(al, a);
    split12(bl, b);
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j) acc[i + j] += al[i] * bl[j];
    for (int k = 0; k < 23; ++k) acc[k] *= sign;
    if (c) {
        int64_t cl[12];
        split12(cl, c);
        // c is added after the sign has been applied, so it enters positively in c - a*b as well.
        for (int k = 0; k < 12; ++k) acc[k] += cl[k];
    }
    reduce24(s, acc);
}

} // namespace

void sc_zero(unsigned char s[32]) { std::memset(s, 0, 32); }

void sc_reduce_narrow(unsigned char s[32])
{
    int64_t acc[24] = {0};
    split12(acc, s);
    reduce24(s, acc);
}

void sc_reduce_wide(unsigned char s[64])
{
    int64_t acc[24];
    // Splits all 512 bits into 24 limbs. The result occupies the first 32 bytes of s; the upper
    // half keeps its old contents.
    for (int k = 0; k < 24; ++k) acc[k] = limb_of(s, 64, k, 24);
    reduce24(s, acc);
}

void sc_sum(unsigned char s[32], const unsigned char a[32], const unsigned char b[32])
{
    int64_t al[12], bl[12], acc[24] = {0};
    split12(al, a);
    split12(bl, b);
    for (int k = 0; k < 12; ++k) acc[k] = al[k] + bl[k];
    reduce24(s, acc);
}

void sc_difference(unsigned char s[32], const unsigned char a[32], const unsigned char b[32])
{
    int64_t al[12], bl[12], acc[24] = {0};
    split12(al, a);
    split12(bl, b);
    // Limbs may go negative here; reduce24 accepts either sign, so 0 - 1 gives l - 1.
    for (int k = 0; k < 12; ++k) acc[k] = al[k] - bl[k];
    reduce24(s, acc);
}

void sc_product(unsigned char s[32], const unsigned char a[32], const unsigned char b[32])
{
    product_reduce(s, a, b, nullptr, 1);
}

void sc_add_product(unsigned char s[32], const unsigned char a[32], const unsigned char b[32],
                    const unsigned char c[32])
{
    product_reduce(s, a, b, c, 1);
}

void sc_sub_product(unsigned char s[32], const unsigned char a[32], const unsigned char b[32],
                    const unsigned char c[32])
{
    product_reduce(s, a, b, c, -1);
}

int sc_check(const unsigned char s[32])
{
    // Words of l - 1, least significant first.
    static const uint32_t lm1[8] = {0x5cf5d3ec, 0x5812631a, 0xa2f79cd6, 0x14def9de, 0, 0, 0, 0x10000000};
    int64_t sum = 0;
    for (int i = 0; i < 8; ++i) {
        const int64_t d = int64_t{lm1[i]} - static_cast<int64_t>(load_le32(s + 4 * i));
        // The sign of each word comparison is weighted by 2^i, so the highest differing word
        // outweighs all lower ones together. For s = l just the lowest word differs, by -1.
        sum += ((d > 0) - (d < 0)) * (int64_t{1} << i);
    }
    // sum lies within -255..255, so the shift gives -1 when s is above l - 1 and 0 otherwise. Zero
    // counts as canonical.
    return static_cast<int>(sum >> 8);
}

int sc_is_nonzero(const unsigned char s[32])
{
    int32_t bits = 0;
    for (int i = 0; i < 32; ++i) bits |= s[i];
    // bits is at most 255: zero gives (-1 >> 8) + 1 = 0, anything else 0 + 1 = 1.
    return ((bits - 1) >> 8) + 1;
}
