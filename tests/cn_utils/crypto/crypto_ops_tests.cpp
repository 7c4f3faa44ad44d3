// The curve arithmetic against published Ed25519 values and against the
// big-integer model of ed25519_model.h.
#include "ed25519_model.h"

#include <cn_utils/crypto/crypto_ops.h>
#include <cn_utils/crypto/crypto_ops_tables.h>
#include <crypto/sha512.h>

#include "common/test_util.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace ed25519_model;
using yelt_test::FromHex;
using yelt_test::ToHex;

// Hex is in memory order, and these values are little-endian, so the first pair is the lowest
// byte. A literal of the wrong length throws, which fails the test before the copy could read past
// the end.
Bytes32 HexBytes(const std::string& hex)
{
    const std::vector<uint8_t> v = FromHex(hex);
    Bytes32 b{};
    if (v.size() != 32) throw std::invalid_argument("want 32 bytes: " + hex);
    std::memcpy(b.data(), v.data(), 32);
    return b;
}

std::string Hex(const Bytes32& b) { return ToHex(b.data(), b.size()); }

// The tests compare points by their encoding, because the same point has many coordinate forms:
// scaling X, Y and Z together changes the limbs but not the point.
Bytes32 Encoded(const ge_extended& p)
{
    Bytes32 b;
    ge_extended_to_bytes(b.data(), &p);
    return b;
}

Bytes32 Encoded(const ge_projective& p)
{
    Bytes32 b;
    ge_projective_to_bytes(b.data(), &p);
    return b;
}

// A completed point is encoded by way of the projective form, so comparing one also exercises that
// conversion.
Bytes32 Encoded(const ge_completed& c)
{
    ge_projective p;
    ge_completed_to_projective(&p, &c);
    return Encoded(p);
}

// Carries a model point over to the library by encoding it and decoding the bytes. The result
// therefore depends on ge_frombytes_vartime, which the decoding tests check separately.
ge_extended FastPoint(const Point& q)
{
    ge_extended p;
    const Bytes32 e = Encode(q);
    if (ge_frombytes_vartime(&p, e.data()) != 0) throw std::runtime_error("model point does not decode");
    return p;
}

// An encoding is y in little-endian order with the sign of x in the top bit. The identity is (0,
// 1), hence a single 01 followed by zeros.
const char* const kIdentityHex = "0100000000000000000000000000000000000000000000000000000000000000";
const char* const kBaseHex = "5866666666666666666666666666666666666666666666666666666666666666";
// The order l of the base point. The last byte, 0x10 at weight 2^248, is the leading 2^252.
const char* const kOrderHex = "edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010";

// Reads the limbs directly, without the library's encoder, so it can serve as an independent check
// of fe_to_bytes. It accepts limbs that are negative or not carried.
Num ValueOf(const field_element f)
{
    // Bit position of each limb. The limbs are alternately 26 and 25 bits wide, so limb 1 starts
    // at 26 and limb 2 at 51; a limb 1 of -1 stands for -2^26.
    static const int start[10] = {0, 26, 51, 77, 102, 128, 153, 179, 204, 230};
    Num v(0);
    for (int i = 0; i < 10; ++i) {
        // Widened to 64 bits before the negation, since the lowest int32_t has no positive
        // counterpart in 32 bits.
        const Num limb(static_cast<uint64_t>(f[i] < 0 ? -int64_t{f[i]} : f[i]));
        const Num term = limb * Num::PowerOfTwo(start[i]);
        v = f[i] < 0 ? v - term : v + term;
    }
    // The sum may be negative here: limbs {-1} give -1, which becomes p - 1.
    return Mod(v);
}

// The same value as ValueOf, but obtained through fe_to_bytes. Comparing the two checks the
// operation and the encoder together.
Num FastValue(const field_element f)
{
    Bytes32 b;
    fe_to_bytes(b.data(), f);
    return Num::FromLittleEndian(b.data(), 32);
}

// Supplies random bytes, scalars, points and limbs from one generator. GoogleTest builds a new
// fixture for each test, so a test's inputs do not depend on which tests ran before it.
class Ed25519Test : public ::testing::Test {
protected:
    Ed25519Test() : rng(yelt_test::RandomSeed()) {}

    // All 256 bits are random, so the result can exceed p or l and need not decode to a point.
    Bytes32 RandomBytes()
    {
        Bytes32 b;
        for (auto& x : b) x = static_cast<uint8_t>(rng());
        return b;
    }
    // Below 2^255, the limit of the multiplications.
    Bytes32 RandomScalar255()
    {
        Bytes32 b = RandomBytes();
        b[31] &= 0x7f;
        return b;
    }
    // A scalar below l. The temporary byte array lives until the end of the full expression, so
    // the pointer into it stays valid while the number is read.
    Bytes32 RandomReduced()
    {
        return ScalarMod(Num::FromLittleEndian(RandomBytes().data(), 32)).ToBytes32();
    }
    // A point of the whole curve: a random multiple of B, sometimes with a
    // small-order part added (l times a random curve point).
    Point RandomPoint(bool with_torsion)
    {
        Point q = Multiply(Num::FromLittleEndian(RandomReduced().data(), 32), Base());
        if (!with_torsion) return q;
        // About half of all random strings decode, so the loop ends after a few tries. Multiplying
        // by l removes the part of prime order and leaves one of the eight small-order points; in
        // about one case in eight that is the identity and q comes back unchanged.
        for (;;) {
            std::optional<Point> r = Decode(RandomBytes());
            if (r) return Add(q, Multiply(L(), *r));
        }
    }
    // Each limb is drawn from -bound to bound inclusive, whatever its nominal width, so the
    // elements are usually not in carried form.
    void RandomLimbs(field_element f, int32_t bound)
    {
        std::uniform_int_distribution<int32_t> d(-bound, bound);
        for (int i = 0; i < 10; ++i) f[i] = d(rng);
    }

    std::mt19937 rng;
};

// ------------------------------------------------------------ published

TEST_F(Ed25519Test, Rfc8032PublicKeysFromSecretKeys)
{
    const UniValue doc = yelt_test::ReadJsonData("ed25519.json");
    const UniValue& vectors = doc["vectors"];
    // Keeps a short or empty vector list from passing without checking anything.
    ASSERT_GE(vectors.size(), 5u);
    for (size_t i = 0; i < vectors.size(); ++i) {
        const UniValue& v = vectors[i];
        const std::vector<uint8_t> secret = FromHex(v["secret_key"].get_str());
        // RFC 8032 5.1.5: the scalar is the clamped first half of SHA-512(secret).
        unsigned char h[64];
        CSha512Context().Update(secret.data(), secret.size()).Finish(h);
        // Clamping: clearing the low three bits makes the scalar a multiple of 8, clearing bit 255
        // keeps it within the limit of the multiplications, and bit 254 is then set. The scalar is
        // not reduced mod l, so it is also a test of large scalars.
        h[0] &= 248;
        h[31] &= 127;
        h[31] |= 64;
        ge_extended a;
        ge_mul_base(&a, h);
        EXPECT_EQ(Hex(Encoded(a)), v["public_key"].get_str()) << v["name"].get_str();

        ge_extended back;
        // The published key must also survive decoding and encoding unchanged.
        const Bytes32 pub = HexBytes(v["public_key"].get_str());
        ASSERT_EQ(ge_frombytes_vartime(&back, pub.data()), 0) << v["name"].get_str();
        EXPECT_EQ(Encoded(back), pub);
    }
}

TEST_F(Ed25519Test, BaseMultiplesOfSmallScalars)
{
    struct Case {
        const char* scalar;
        const char* point;
    } cases[] = {
        {"0000000000000000000000000000000000000000000000000000000000000000", kIdentityHex},
        {"0100000000000000000000000000000000000000000000000000000000000000", kBaseHex},
        {kOrderHex, kIdentityHex},
    };
    // Both multiplications run on the same scalars: ge_mul_base with its fixed base, ge_mul with
    // the base point decoded from bytes. The scalar l has to come out as the identity, just like
    // 0.
    for (const Case& c : cases) {
        const Bytes32 a = HexBytes(c.scalar);
        ge_extended h;
        ge_mul_base(&h, a.data());
        EXPECT_EQ(Hex(Encoded(h)), c.point) << c.scalar;
        ge_extended base;
        ASSERT_EQ(ge_frombytes_vartime(&base, HexBytes(kBaseHex).data()), 0);
        ge_projective r;
        ge_mul(&r, a.data(), &base);
        EXPECT_EQ(Hex(Encoded(r)), c.point) << c.scalar;
    }
}

// ------------------------------------------------------------- decoding

TEST_F(Ed25519Test, DecodingEdgeCases)
{
    // With x = 0 there is no second root of the other parity, so y = 1 and y = -1 are refused with
    // the sign bit set. At y = 0 the curve equation gives x^2 = -1, which has two nonzero roots,
    // so both signs decode. Values of y from p upwards are refused even though they would reduce
    // to a valid field element.
    struct Case {
        const char* bytes;
        bool ok;
        const char* why;
    } cases[] = {
        {kIdentityHex, true, "identity"},
        {"0100000000000000000000000000000000000000000000000000000000000080", false, "x = 0 with the sign bit"},
        {kBaseHex, true, "base point"},
        {"edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", false, "y = p"},
        {"eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", false, "y = p + 1"},
        {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", false, "y = 2^255 - 1"},
        {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", false, "y = 2^255 - 1, sign"},
        {"ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", true, "y = -1 (order 2)"},
        {"ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", false, "y = -1 with the sign bit"},
        {"0000000000000000000000000000000000000000000000000000000000000000", true, "y = 0 (order 4)"},
        {"0000000000000000000000000000000000000000000000000000000000000080", true, "y = 0, odd x"},
        {"0200000000000000000000000000000000000000000000000000000000000000", false, "y = 2: no x"},
        {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", true, "RFC 8032 TEST 1 key"},
    };
    for (const Case& c : cases) {
        const Bytes32 s = HexBytes(c.bytes);
        ge_extended p;
        const int rc = ge_frombytes_vartime(&p, s.data());
        EXPECT_EQ(rc == 0, c.ok) << c.why;
        // The model decodes the same bytes, so a wrong entry in the table would show up as well.
        EXPECT_EQ(Decode(s).has_value(), c.ok) << c.why << " (model)";
        if (rc == 0) {
            EXPECT_EQ(Encoded(p), s) << c.why;  // every decodable encoding is canonical
        }
    }
}

TEST_F(Ed25519Test, DecodingAgreesWithModelOnRandomBytes)
{
    int decoded = 0;
    for (int i = 0; i < 200; ++i) {
        const Bytes32 s = RandomBytes();
        ge_extended p;
        const bool fast_ok = ge_frombytes_vartime(&p, s.data()) == 0;
        const std::optional<Point> m = Decode(s);
        ASSERT_EQ(fast_ok, m.has_value()) << Hex(s);
        if (!fast_ok) continue;
        ++decoded;
        // The model's coordinates are affine. X and Y matching them directly means the decoded
        // point has Z = 1, and then T must be the plain product XY.
        EXPECT_EQ(ValueOf(p.X), m->x) << Hex(s);
        EXPECT_EQ(ValueOf(p.Y), m->y) << Hex(s);
        EXPECT_EQ(FMul(ValueOf(p.X), ValueOf(p.Y)), ValueOf(p.T)) << Hex(s);
    }
    // About 100 of the 200 strings should decode; 50 lies some seven standard deviations below
    // that, so chance alone will not fail this.
    EXPECT_GT(decoded, 50);  // about half of all y values have an x
}

// ---------------------------------------------------------------- field

TEST_F(Ed25519Test, FieldOperationsAgreeWithModel)
{
    // Inputs as wide as the group formulas make them: sums and differences of
    // up to three carried elements.
    const int32_t bounds[] = {1 << 24, 1 << 25, 3 << 25};
    for (int32_t bound : bounds) {
        for (int i = 0; i < 100; ++i) {
            field_element f, g, h;
            RandomLimbs(f, bound);
            RandomLimbs(g, bound);
            // The expected values come from the limbs of f and g, before any library operation has
            // run on them.
            const Num fv = ValueOf(f), gv = ValueOf(g);

            fe_multiply(h, f, g);
            EXPECT_EQ(FastValue(h), FMul(fv, gv));
            fe_square(h, f);
            EXPECT_EQ(FastValue(h), FMul(fv, fv));
            fe_double_square(h, f);
            EXPECT_EQ(FastValue(h), FMul(Num(2), FMul(fv, fv)));
            // Sums and differences reach limbs of up to 6 * 2^25 at the widest bound, which still
            // fits an int32_t.
            fe_add(h, f, g);
            EXPECT_EQ(FastValue(h), FAdd(fv, gv));
            fe_subtract(h, f, g);
            EXPECT_EQ(FastValue(h), FSub(fv, gv));
            fe_negate(h, f);
            EXPECT_EQ(FastValue(h), FNeg(fv));
            EXPECT_EQ(FastValue(f), fv);  // fe_to_bytes on an uncarried input
            EXPECT_EQ(fe_isnonzero(f), fv.IsZero() ? 0 : 1);
            // Parity is that of the reduced value, not of the lowest limb: -1 has an odd limb but
            // stands for p - 1, which is even.
            EXPECT_EQ(fe_is_odd(f), fv.IsOdd() ? 1 : 0);
            // Zero has no inverse to compare with.
            if (!fv.IsZero()) {
                fe_reciprocal(h, f);
                EXPECT_EQ(FastValue(h), FInv(fv));
            }
        }
    }
}

TEST_F(Ed25519Test, FieldEncodingOfBoundaryValues)
{
    // value -> canonical bytes, for values around 0 and p given as limbs
    struct Case {
        // Limbs left out are zero. Limb 9 has weight 2^230, so 1 << 25 there is 2^255, and with
        // -19 in limb 0 the value is exactly p.
        int32_t limbs[10];
        const char* why;
    } cases[] = {
        {{0}, "zero"},
        {{-1}, "-1 (= p - 1)"},
        {{-19}, "-19"},
        {{-20}, "-20"},
        {{19, 0, 0, 0, 0, 0, 0, 0, 0, 1 << 25}, "2^255 + 19"},
        {{-19, 0, 0, 0, 0, 0, 0, 0, 0, 1 << 25}, "p"},
        {{-18, 0, 0, 0, 0, 0, 0, 0, 0, 1 << 25}, "p + 1"},
        {{-20, 0, 0, 0, 0, 0, 0, 0, 0, 1 << 25}, "p - 1"},
        {{(1 << 26) - 1, (1 << 25) - 1, (1 << 26) - 1, (1 << 25) - 1, (1 << 26) - 1, (1 << 25) - 1, (1 << 26) - 1,
          (1 << 25) - 1, (1 << 26) - 1, (1 << 25) - 1},
         "2^255 - 1"},
        {{-(1 << 26), -(1 << 25), -(1 << 26), -(1 << 25), -(1 << 26), -(1 << 25), -(1 << 26), -(1 << 25), -(1 << 26),
          -(1 << 25)},
         "-(2^255 + 2^230 + ...)"},
    };
    for (const Case& c : cases) {
        // The encoder must give the one representative below p: the limbs of p encode as 0, p + 1
        // as 1, and 2^255 + 19 as 38, because 2^255 = 19 (mod p).
        EXPECT_EQ(FastValue(c.limbs), ValueOf(c.limbs)) << c.why;
    }
}

TEST_F(Ed25519Test, FieldDecodingReducesModP)
{
    // The expected values follow from 2^255 = 19 (mod p). Bit 255 alone is 19 (0x13) when kept and
    // 0 when dropped. All ones is 2^256 - 1 = 38 - 1 = 37 (0x25) when kept, and 2^255 - 1 = 18
    // (0x12) when dropped.
    struct Case {
        const char* bytes;
        const char* value_keep;  // all 256 bits, mod p
        const char* value_drop;  // bit 255 ignored, mod p
    } cases[] = {
        {"edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
         "0000000000000000000000000000000000000000000000000000000000000000",
         "0000000000000000000000000000000000000000000000000000000000000000"},
        {"0000000000000000000000000000000000000000000000000000000000000080",
         "1300000000000000000000000000000000000000000000000000000000000000",
         "0000000000000000000000000000000000000000000000000000000000000000"},
        {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
         "2500000000000000000000000000000000000000000000000000000000000000",
         "1200000000000000000000000000000000000000000000000000000000000000"},
    };
    for (const Case& c : cases) {
        const Bytes32 s = HexBytes(c.bytes);
        field_element f;
        Bytes32 out;
        // The third argument keeps bit 255 as part of the number; without it the bit is ignored,
        // as the call below shows.
        fe_from_bytes(f, s.data(), true);
        fe_to_bytes(out.data(), f);
        EXPECT_EQ(Hex(out), c.value_keep) << c.bytes;
        fe_from_bytes(f, s.data());
        fe_to_bytes(out.data(), f);
        EXPECT_EQ(Hex(out), c.value_drop) << c.bytes;
    }
    for (int i = 0; i < 100; ++i) {
        const Bytes32 s = RandomBytes();
        field_element f;
        fe_from_bytes(f, s.data(), true);
        EXPECT_EQ(FastValue(f), Mod(Num::FromLittleEndian(s.data(), 32)));
    }
}

TEST_F(Ed25519Test, SqrtRatioIsOneOfFourRoots)
{
    // Counts which multiple of u came out as v * r^2: u, -u, sqrt(-1) u or -sqrt(-1) u.
    int hits[4] = {0, 0, 0, 0};
    for (int i = 0; i < 100; ++i) {
        field_element u, v, r;
        RandomLimbs(u, 1 << 25);
        RandomLimbs(v, 1 << 25);
        const Num uv = ValueOf(u), vv = ValueOf(v);
        // The ratio u/v does not exist for v = 0.
        if (vv.IsZero()) continue;
        fe_sqrt_ratio(r, u, v);
        const Num rv = FastValue(r);
        // Multiplying back by v avoids a division in the model: r is right when v * r^2 is one of
        // the four candidates.
        const Num c = FMul(vv, FMul(rv, rv));
        const Num candidates[4] = {uv, FNeg(uv), FMul(SqrtM1(), uv), FNeg(FMul(SqrtM1(), uv))};
        int which = -1;
        // For u = 0 the candidates coincide and the last match is counted; otherwise at most one
        // can match.
        for (int k = 0; k < 4; ++k)
            if (c == candidates[k]) which = k;
        ASSERT_GE(which, 0);
        ++hits[which];
    }
    // A square ratio gives u or -u, any other sqrt(-1) u or -sqrt(-1) u.
    EXPECT_GT(hits[0] + hits[1], 0);
    // Each kind of ratio turns up about half the time, so 100 draws missing one of them is
    // practically impossible. Which of the two signs appears is left open.
    EXPECT_GT(hits[2] + hits[3], 0);
}

TEST_F(Ed25519Test, SelectsCopyOnlyOnOne)
{
    field_element f, g;
    RandomLimbs(f, 1 << 25);
    RandomLimbs(g, 1 << 25);
    field_element h;
    fe_copy(h, f);
    // Flag 0 has to leave the target as it is and flag 1 has to replace all of it. The comparison
    // is on raw limbs, since a select copies and must not change the representation.
    fe_select(h, g, 0);
    EXPECT_EQ(0, std::memcmp(h, f, sizeof h));
    fe_select(h, g, 1);
    EXPECT_EQ(0, std::memcmp(h, g, sizeof h));

    ge_cached a, b;
    ge_cached_identity(&a);
    // The fill gives every field a pattern unlike the identity's, so a field that the select
    // missed would keep its old limbs and be noticed.
    std::memset(&b, 0x5a, sizeof b);
    ge_cached c = a;
    ge_cached_select(&c, &b, 0);
    EXPECT_EQ(0, std::memcmp(&c, &a, sizeof c));
    ge_cached_select(&c, &b, 1);
    EXPECT_EQ(0, std::memcmp(&c, &b, sizeof c));

    ge_precomputed x, y;
    ge_precomputed_identity(&x);
    std::memset(&y, 0xa5, sizeof y);
    ge_precomputed z = x;
    ge_precomputed_select(&z, &y, 0);
    EXPECT_EQ(0, std::memcmp(&z, &x, sizeof z));
    ge_precomputed_select(&z, &y, 1);
    EXPECT_EQ(0, std::memcmp(&z, &y, sizeof z));
}

// --------------------------------------------------------------- points

TEST_F(Ed25519Test, BaseTableLookupGivesSignedMultiples)
{
    // b * 256^row * B for every digit of a few rows.
    for (int row : {0, 1, 17, 31}) {
        // 256^row is 2^(8 * row); row 31 gives 2^248.
        const Point row_base = Multiply(Num::PowerOfTwo(8 * row), Base());
        // Digit 0 is included: its entry has to act as the identity. Negative digits must give the
        // negated point.
        for (int b = -8; b <= 8; ++b) {
            ge_precomputed t;
            ge_base_table_lookup(&t, row, static_cast<signed char>(b));
            ge_extended id;
            // A table entry has no encoder of its own here, so it is added to the identity and the
            // sum is encoded.
            ge_extended_identity(&id);
            ge_completed c;
            ge_add_precomputed(&c, &id, &t);
            const Point m = Multiply(Num(static_cast<uint64_t>(b < 0 ? -b : b)), row_base);
            EXPECT_EQ(Encoded(c), Encode(b < 0 ? Negate(m) : m)) << "row " << row << " digit " << b;
        }
    }
}

TEST_F(Ed25519Test, FixedBaseMultiplicationAgreesWithModel)
{
    // Alternates scalars below l with scalars of up to 255 bits, which must work without being
    // reduced first.
    for (int i = 0; i < 24; ++i) {
        const Bytes32 a = (i % 2) ? RandomScalar255() : RandomReduced();
        ge_extended h;
        ge_mul_base(&h, a.data());
        EXPECT_EQ(Encoded(h), Encode(Multiply(Num::FromLittleEndian(a.data(), 32), Base()))) << Hex(a);
        // An extended point must satisfy XY = ZT. The encoding does not reveal a wrong T, which
        // would only do harm in a later addition.
        EXPECT_EQ(FMul(ValueOf(h.X), ValueOf(h.Y)), FMul(ValueOf(h.Z), ValueOf(h.T))) << Hex(a);
    }
    // Every radix-16 digit at its extremes: 0x88.. gives digits 8 then -8 carries.
    for (const char* hex : {"8888888888888888888888888888888888888888888888888888888888888808",
                            "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
                            "7777777777777777777777777777777777777777777777777777777777777777"}) {
        // In digits from -8 to 8, ff..7f is 8 * 16^63 - 1, so a carry runs from the lowest digit
        // to the highest. The pattern 77.. needs no carry at all.
        const Bytes32 a = HexBytes(hex);
        ge_extended h;
        ge_mul_base(&h, a.data());
        EXPECT_EQ(Encoded(h), Encode(Multiply(Num::FromLittleEndian(a.data(), 32), Base()))) << hex;
    }
}

TEST_F(Ed25519Test, VariableBaseMultiplicationAgreesWithModel)
{
    for (int i = 0; i < 12; ++i) {
        // Every third point may carry a small-order part. For such a point l * q need not be the
        // identity, so a multiplication that reduced its scalar mod l would give a wrong result;
        // rounds 3 and 9 pair these points with 255-bit scalars.
        const Point q = RandomPoint(i % 3 == 0);
        const ge_extended A = FastPoint(q);
        const Bytes32 a = (i % 2) ? RandomScalar255() : RandomReduced();
        const Bytes32 want = Encode(Multiply(Num::FromLittleEndian(a.data(), 32), q));
        ge_projective r;
        // Both output forms are checked against the same expected encoding.
        ge_mul(&r, a.data(), &A);
        EXPECT_EQ(Encoded(r), want);
        ge_extended e;
        ge_mul_extended(&e, a.data(), &A);
        EXPECT_EQ(Encoded(e), want);
    }
    // The largest scalar allowed, 2^255 - 1, on a point that may have a small-order part.
    const Bytes32 top = HexBytes("ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f");
    const Point q = RandomPoint(true);
    const ge_extended A = FastPoint(q);
    ge_projective r;
    ge_mul(&r, top.data(), &A);
    EXPECT_EQ(Encoded(r), Encode(Multiply(Num::FromLittleEndian(top.data(), 32), q)));
}

TEST_F(Ed25519Test, AdditionsAndDoublingAgreeWithModel)
{
    for (int i = 0; i < 10; ++i) {
        const Point p = RandomPoint(i % 2 == 0), q = RandomPoint(i % 3 == 0);
        const ge_extended P = FastPoint(p), Q = FastPoint(q);
        ge_cached qc;
        // The second operand of the general addition and subtraction has to be in cached form; the
        // first stays extended.
        ge_extended_to_cached(&qc, &Q);
        ge_completed c;
        ge_add_cached(&c, &P, &qc);
        EXPECT_EQ(Encoded(c), Encode(Add(p, q)));
        ge_sub_cached(&c, &P, &qc);
        EXPECT_EQ(Encoded(c), Encode(Add(p, Negate(q))));
        ge_extended e;
        // Converts the difference that c still holds, so this has to come before the doubling
        // overwrites c.
        ge_completed_to_extended(&e, &c);
        EXPECT_EQ(Encoded(e), Encode(Add(p, Negate(q))));

        ge_projective pp;
        ge_extended_to_projective(&pp, &P);
        ge_double_projective(&c, &pp);
        EXPECT_EQ(Encoded(c), Encode(Add(p, p)));
        // The cofactor is 8, so this equals three doublings.
        ge_mul_by_cofactor(&c, &pp);
        EXPECT_EQ(Encoded(c), Encode(Multiply(Num(8), p)));
    }
    // Mixed additions with affine table entries: P +- 3B.
    const Point p = RandomPoint(true);
    const ge_extended P = FastPoint(p);
    const Point b3 = Multiply(Num(3), Base());
    ge_completed c;
    // The table holds odd multiples of B, so index 1 is 3B.
    ge_add_precomputed(&c, &P, &ge_base_odd_multiples[1]);
    EXPECT_EQ(Encoded(c), Encode(Add(p, b3)));
    ge_sub_precomputed(&c, &P, &ge_base_odd_multiples[1]);
    EXPECT_EQ(Encoded(c), Encode(Add(p, Negate(b3))));
}

// Entry k must be (2k + 1) Q, which gives Q, 3Q and so on up to 15Q. These are the multiples that
// the odd digits of sc_signed_windows call for, with negative digits handled by subtraction.
TEST_F(Ed25519Test, CachedTableHoldsOddMultiples)
{
    const Point q = RandomPoint(true);
    const ge_extended Q = FastPoint(q);
    ge_cached_table t;
    ge_cached_table_build(t, &Q);
    ge_extended id;
    ge_extended_identity(&id);
    for (int k = 0; k < 8; ++k) {
        ge_completed c;
        ge_add_cached(&c, &id, &t[k]);
        EXPECT_EQ(Encoded(c), Encode(Multiply(Num(2 * k + 1), q))) << k;
    }
}

// Checks the two properties the double multiplications need: each digit is zero or odd and within
// -15..15, and the digits weighted by 2^i add up to the scalar. For example, -1 at position 0 and
// 1 at position 4 stand for 16 - 1 = 15.
TEST_F(Ed25519Test, SignedWindowsRecodeTheScalar)
{
    // 2^255 - 1 is the extreme input: its recoding can carry as far as position 255, the last one
    // in the array. Zero must give only zero digits.
    std::vector<Bytes32> inputs = {HexBytes(kOrderHex),
                                   HexBytes("ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"),
                                   HexBytes("0000000000000000000000000000000000000000000000000000000000000000")};
    for (int i = 0; i < 50; ++i) inputs.push_back(RandomScalar255());
    for (const Bytes32& a : inputs) {
        signed char r[256];
        sc_signed_windows(r, a.data());
        Num pos(0), neg(0);
        for (int i = 0; i < 256; ++i) {
            ASSERT_TRUE(r[i] == 0 || (r[i] % 2 != 0 && r[i] >= -15 && r[i] <= 15)) << int(r[i]);
            // Positive and negative digits are summed apart and subtracted once at the end.
            const Num term = Num(static_cast<uint64_t>(r[i] < 0 ? -r[i] : r[i])) * Num::PowerOfTwo(i);
            if (r[i] > 0) pos = pos + term;
            if (r[i] < 0) neg = neg + term;
        }
        EXPECT_EQ(pos - neg, Num::FromLittleEndian(a.data(), 32)) << Hex(a);
    }
}

TEST_F(Ed25519Test, DoubleMultiplicationsAgreeWithModel)
{
    for (int i = 0; i < 8; ++i) {
        const Point pa = RandomPoint(i % 2 == 0), pb = RandomPoint(i % 3 == 0);
        const ge_extended A = FastPoint(pa), B = FastPoint(pb);
        // Round 3 uses b = 0, so that the sum has to consist of a * A alone.
        const Bytes32 a = RandomReduced(), b = (i == 3) ? Bytes32{} : RandomReduced();
        const Num an = Num::FromLittleEndian(a.data(), 32), bn = Num::FromLittleEndian(b.data(), 32);
        // Two expected sums: the base variants compute a * A + b * (base point), the table
        // variants a * A + b * B with a second point of the test's own.
        const Bytes32 with_base = Encode(Add(Multiply(an, pa), Multiply(bn, Base())));
        const Bytes32 with_b = Encode(Add(Multiply(an, pa), Multiply(bn, pb)));

        ge_projective r;
        ge_extended e;
        ge_double_mul_base_vartime(&r, a.data(), &A, b.data());
        EXPECT_EQ(Encoded(r), with_base);
        ge_double_mul_base_vartime_extended(&e, a.data(), &A, b.data());
        EXPECT_EQ(Encoded(e), with_base);

        // The table variants take tables built beforehand, one per point, and both table calls
        // below reuse them.
        ge_cached_table tA, tB;
        ge_cached_table_build(tA, &A);
        ge_cached_table_build(tB, &B);
        ge_double_mul_tables_vartime(&r, a.data(), tA, b.data(), tB);
        EXPECT_EQ(Encoded(r), with_b);
        ge_double_mul_tables_vartime_extended(&e, a.data(), tA, b.data(), tB);
        EXPECT_EQ(Encoded(e), with_b);
        // The mixed form: the first point is passed as it is, only the second as a table.
        ge_double_mul_table_vartime(&r, a.data(), &A, b.data(), tB);
        EXPECT_EQ(Encoded(r), with_b);
    }
}

// With both scalars zero there is no digit to add, so the result has to come from the starting
// value. A result left unset would fail here.
TEST_F(Ed25519Test, DoubleMultiplicationsByZeroGiveIdentity)
{
    const Bytes32 zero{};
    const ge_extended A = FastPoint(RandomPoint(true));
    ge_cached_table tA;
    ge_cached_table_build(tA, &A);
    ge_projective r;
    ge_extended e;
    ge_double_mul_base_vartime(&r, zero.data(), &A, zero.data());
    EXPECT_EQ(Hex(Encoded(r)), kIdentityHex);
    ge_double_mul_base_vartime_extended(&e, zero.data(), &A, zero.data());
    EXPECT_EQ(Hex(Encoded(e)), kIdentityHex);
    // Also checks the limb comparison on a computed identity, not only on one written by
    // ge_extended_identity.
    EXPECT_EQ(ge_extended_is_identity(&e), 1);
    ge_double_mul_tables_vartime(&r, zero.data(), tA, zero.data(), tA);
    EXPECT_EQ(Hex(Encoded(r)), kIdentityHex);
    ge_double_mul_tables_vartime_extended(&e, zero.data(), tA, zero.data(), tA);
    EXPECT_EQ(Hex(Encoded(e)), kIdentityHex);
    ge_double_mul_table_vartime(&r, zero.data(), &A, zero.data(), tA);
    EXPECT_EQ(Hex(Encoded(r)), kIdentityHex);
}

TEST_F(Ed25519Test, IdentityTestLooksAtLimbs)
{
    ge_extended e;
    ge_extended_identity(&e);
    EXPECT_EQ(ge_extended_is_identity(&e), 1);
    // The base point, and the identity with Y = Z = 2 written differently
    // (the test compares limbs, not values).
    ASSERT_EQ(ge_frombytes_vartime(&e, HexBytes(kBaseHex).data()), 0);
    EXPECT_EQ(ge_extended_is_identity(&e), 0);
    ge_extended_identity(&e);
    // X stays 0, and Y = Z = 2 is again y = 2/2 = 1. With Z = 3 further down, y would be 2/3, a
    // different point.
    e.Y[0] = 2;
    e.Z[0] = 2;
    EXPECT_EQ(ge_extended_is_identity(&e), 1);
    e.Z[0] = 3;
    EXPECT_EQ(ge_extended_is_identity(&e), 0);
}

// ---------------------------------------------------------- hash to point

TEST_F(Ed25519Test, HashToPointOfZeroIsTheOrderTwoPoint)
{
    const Bytes32 zero{};
    ge_projective r;
    ge_hash_bytes_to_point_vartime(&r, zero.data());
    EXPECT_EQ(Hex(Encoded(r)), "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f");  // (0, -1)
    ge_completed c;
    ge_mul_by_cofactor(&c, &r);
    EXPECT_EQ(Hex(Encoded(c)), kIdentityHex);
}

TEST_F(Ed25519Test, HashToPointUsesAll256Bits)
{
    // 2^255 = 19 (mod p)
    const Bytes32 high = HexBytes("0000000000000000000000000000000000000000000000000000000000000080");
    // 19 is 0x13. Dropping bit 255 would turn the first input into zero, whose image is the
    // order-two point, and the two encodings would differ.
    const Bytes32 nineteen = HexBytes("1300000000000000000000000000000000000000000000000000000000000000");
    ge_projective a, b;
    ge_hash_bytes_to_point_vartime(&a, high.data());
    ge_hash_bytes_to_point_vartime(&b, nineteen.data());
    EXPECT_EQ(Encoded(a), Encoded(b));
    EXPECT_EQ(Encoded(a), Encode(HashToPoint(nineteen)));
}

// Random 32-byte strings, many of them above p, go through both the library and the model.
TEST_F(Ed25519Test, HashToPointAgreesWithClosedForm)
{
    for (int i = 0; i < 64; ++i) {
        const Bytes32 s = RandomBytes();
        ge_projective r;
        ge_hash_bytes_to_point_vartime(&r, s.data());
        const Point want = HashToPoint(s);
        // Checks the model's own result first, so a mismatch below is not caused by a reference
        // point off the curve.
        ASSERT_TRUE(OnCurve(want));
        EXPECT_EQ(Encoded(r), Encode(want)) << Hex(s);
    }
}

// --------------------------------------------------------------- scalars

std::vector<Num> EdgeScalars()
{
    const Num l = L();
    return {Num(0),
            Num(1),
            l - Num(1),
            l,
            l + Num(1),
            l + l,
            Num::PowerOfTwo(252),
            Num::PowerOfTwo(253) - Num(1),
            Num(15) * l,
            Num(15) * l - Num(1),
            Num::PowerOfTwo(255),
            Num::PowerOfTwo(256) - Num(1)};
}

TEST_F(Ed25519Test, ScalarChecksAtTheOrder)
{
    // sc_check gives 0 for a value below l and -1 from l upwards. sc_is_nonzero looks at the bytes
    // as they are, so l counts as nonzero although it is 0 mod l.
    struct Case {
        const char* hex;
        int check;
        int nonzero;
    } cases[] = {
        {"0000000000000000000000000000000000000000000000000000000000000000", 0, 0},
        {"0100000000000000000000000000000000000000000000000000000000000000", 0, 1},
        {"ecd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010", 0, 1},  // l - 1
        {kOrderHex, -1, 1},                                                             // l
        {"eed3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010", -1, 1},  // l + 1
        {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff0f", 0, 1},  // 2^252 - 1
        {"0000000000000000000000000000000000000000000000000000000000000010", 0, 1},  // 2^252
        {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", -1, 1},
        {"0000000000000000000000000000000000000000000000000000000000000080", -1, 1},
        {"0000000000000000000000000000000000000000000000000000000000000001", 0, 1},  // 2^248
    };
    for (const Case& c : cases) {
        const Bytes32 s = HexBytes(c.hex);
        EXPECT_EQ(sc_check(s.data()), c.check) << c.hex;
        EXPECT_EQ(sc_is_nonzero(s.data()), c.nonzero) << c.hex;
    }
}

TEST_F(Ed25519Test, ScalarReductionAgreesWithModel)
{
    std::vector<Num> inputs = EdgeScalars();
    for (int i = 0; i < 100; ++i) inputs.push_back(Num::FromLittleEndian(RandomBytes().data(), 32));
    for (const Num& v : inputs) {
        // The reduction overwrites its input, so each value gets its own copy and v remains for
        // the model.
        Bytes32 s = v.ToBytes32();
        sc_reduce_narrow(s.data());
        EXPECT_EQ(s, ScalarMod(v).ToBytes32()) << Hex(v.ToBytes32());
        // The output must itself pass as a canonical scalar.
        EXPECT_EQ(sc_check(s.data()), 0);
    }
    // 64-byte values, including all ones and l^2-ish products.
    std::vector<std::array<uint8_t, 64>> wide;
    std::array<uint8_t, 64> w;
    // All ones is the largest 64-byte value; zero and l^2, which must both reduce to 0, follow.
    w.fill(0xff);
    wide.push_back(w);
    w.fill(0);
    wide.push_back(w);
    (L() * L()).ToLittleEndian(w.data(), 64);
    wide.push_back(w);
    for (int i = 0; i < 50; ++i) {
        for (auto& x : w) x = static_cast<uint8_t>(rng());
        wide.push_back(w);
    }
    // Taken by value, because sc_reduce_wide works in place; the expected result has to be
    // computed before the call.
    for (auto v : wide) {
        const Num want = ScalarMod(Num::FromLittleEndian(v.data(), 64));
        sc_reduce_wide(v.data());
        Bytes32 got;
        // The result is in the first 32 bytes; the upper half is not looked at.
        std::memcpy(got.data(), v.data(), 32);
        EXPECT_EQ(got, want.ToBytes32());
    }
}

// Runs every ordered pair of 12 edge values and 12 random ones through all five operations. The
// operands go in unreduced, up to 2^256 - 1, while the results must be fully reduced.
TEST_F(Ed25519Test, ScalarArithmeticAgreesWithModel)
{
    std::vector<Num> values = EdgeScalars();
    for (int i = 0; i < 12; ++i) values.push_back(Num::FromLittleEndian(RandomBytes().data(), 32));
    for (size_t i = 0; i < values.size(); ++i) {
        for (size_t j = 0; j < values.size(); ++j) {
            const Num& a = values[i];
            const Num& b = values[j];
            // The third operand varies with i and j, which avoids a third loop over the values.
            const Num& c = values[(i + j) % values.size()];
            const Bytes32 ab = a.ToBytes32(), bb = b.ToBytes32(), cb = c.ToBytes32();
            Bytes32 out;
            sc_sum(out.data(), ab.data(), bb.data());
            EXPECT_EQ(out, ScalarMod(a + b).ToBytes32()) << "sum " << i << "," << j;
            sc_difference(out.data(), ab.data(), bb.data());
            // a - b may be negative; the expected scalar is then the representative from 0 to l -
            // 1.
            EXPECT_EQ(out, ScalarMod(a - b).ToBytes32()) << "difference " << i << "," << j;
            sc_product(out.data(), ab.data(), bb.data());
            EXPECT_EQ(out, ScalarMod(a * b).ToBytes32()) << "product " << i << "," << j;
            // The addend is the last argument: the result is c + a * b, and c - a * b for
            // sc_sub_product.
            sc_add_product(out.data(), ab.data(), bb.data(), cb.data());
            EXPECT_EQ(out, ScalarMod(c + a * b).ToBytes32()) << "add_product " << i << "," << j;
            sc_sub_product(out.data(), ab.data(), bb.data(), cb.data());
            EXPECT_EQ(out, ScalarMod(c - a * b).ToBytes32()) << "sub_product " << i << "," << j;
        }
    }
}

// The output may be the same buffer as an input. An operation that wrote part of its result before
// reading all operands would fail here.
TEST_F(Ed25519Test, ScalarOperationsAllowAliasing)
{
    const Bytes32 a = RandomBytes(), b = RandomBytes();
    const Num an = Num::FromLittleEndian(a.data(), 32), bn = Num::FromLittleEndian(b.data(), 32);
    Bytes32 x = a;
    sc_sum(x.data(), x.data(), b.data());
    EXPECT_EQ(x, ScalarMod(an + bn).ToBytes32());
    x = a;
    // Here the output overlaps the second operand, the one being subtracted.
    sc_difference(x.data(), b.data(), x.data());
    EXPECT_EQ(x, ScalarMod(bn - an).ToBytes32());
    x = a;
    // All four arguments are one buffer, so the expected value is a - a * a.
    sc_sub_product(x.data(), x.data(), x.data(), x.data());
    EXPECT_EQ(x, ScalarMod(an - an * an).ToBytes32());
}

TEST_F(Ed25519Test, ScalarEdgeResults)
{
    struct Case {
        const char* what;
        Bytes32 got;
        const char* want;
    };
    const Bytes32 zero{};
    Bytes32 one{};
    one[0] = 1;
    Bytes32 l = HexBytes(kOrderHex);
    Bytes32 l2 = (L() + L()).ToBytes32();
    Bytes32 d;
    // 0 - 1 has to wrap to l - 1, whose lowest byte is ec where that of l is ed.
    sc_difference(d.data(), zero.data(), one.data());
    sc_reduce_narrow(l.data());
    sc_reduce_narrow(l2.data());
    Bytes32 z;
    // Filled with a nonzero pattern first, so a byte that sc_zero left alone would show.
    std::memset(z.data(), 0x77, 32);
    sc_zero(z.data());
    // Case holds copies of the results, so the table can only be filled once all the calls above
    // have run.
    const Case cases[] = {
        {"0 - 1", d, "ecd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010"},
        {"l mod l", l, "0000000000000000000000000000000000000000000000000000000000000000"},
        {"2l mod l", l2, "0000000000000000000000000000000000000000000000000000000000000000"},
        {"sc_zero", z, "0000000000000000000000000000000000000000000000000000000000000000"},
    };
    for (const Case& c : cases) EXPECT_EQ(Hex(c.got), c.want) << c.what;
}

} // namespace
