/*
 * Checks 256-bit unsigned arithmetic against independent references: fixed tables, the compiler's
 * 128-bit integers, and algebraic identities where no wider native type exists. The small helpers
 * build operands, and the tests feed them to the operators, the compact 32-bit encoding, the hex
 * text and the uint256 conversions. Tests share no objects; those that use random operands create
 * their own generator from the seed helper. Results are taken modulo 2^256, so several expected
 * values are zero because the true result has passed bit 255.
 */
#include <util/arith_uint256.h>

#include <util/uint256.h>

#include "common/test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace {

using u128 = unsigned __int128;

// Places the high 64 bits first and ORs in the low 64. The halves cannot overlap, because the
// shift leaves the lower 64 bits zero.
arith_uint256 From128(u128 v)
{
    return (arith_uint256(static_cast<uint64_t>(v >> 64)) << 64) | arith_uint256(static_cast<uint64_t>(v));
}

// The separate look at the upper half catches stray high bits that a shift or OR fault would also
// put into From128's result, where the equality alone would still hold.
bool Equals128(const arith_uint256& a, u128 v)
{
    return a == From128(v) && (a >> 128) == 0;
}

// Draws zero to four 64-bit limbs, then drops up to 63 low bits. Zero limbs gives the value 0, so
// callers must cope with it; two limbs and a shift of 10 give at most 118 bits.
arith_uint256 RandomValue(std::mt19937_64& rng)
{
    arith_uint256 v;
    // Vary the width so that small and full-size values both occur.
    const int limbs = static_cast<int>(rng() % 5);
    for (int i = 0; i < limbs; ++i) v = (v << 64) | arith_uint256(rng());
    return v >> static_cast<unsigned int>(rng() % 64);
}

// Needs n below 256 for a nonzero result, since a shift by the whole width or more gives zero.
arith_uint256 PowerOfTwo(unsigned int n) { return arith_uint256(1) << n; }

} // namespace

// For overflow rows value_hex still matters: it pins the bits left after the excess is cut off.
struct DecodeCase {
    uint32_t compact;
    const char* value_hex;
    bool negative;
    bool overflow;
};

// The top byte is a size in bytes, bit 23 the sign, and the low 23 bits a mantissa scaled by
// 256^(size-3). For 0x05009234 the mantissa 0x9234 moves up two bytes to 0x92340000; for
// 0x01123456 it moves down two bytes and leaves 0x12.
TEST(ArithUint256Test, DecodesCompactWords)
{
    const DecodeCase cases[] = {
        {0x00000000, "0", false, false},
        {0x00123456, "0", false, false},
        {0x01003456, "0", false, false},
        {0x01803456, "0", false, false}, // mantissa shifts to zero: not negative
        {0x01123456, "12", false, false},
        {0x02008000, "80", false, false},
        {0x02123456, "1234", false, false},
        {0x03123456, "123456", false, false},
        {0x04123456, "12345600", false, false},
        {0x04923456, "12345600", true, false},
        {0x05009234, "92340000", false, false},
        {0x1d00ffff, "ffff0000000000000000000000000000000000000000000000000000", false, false},
        {0x20123456, "1234560000000000000000000000000000000000000000000000000000000000", false, false},
        {0x22000001, "0100000000000000000000000000000000000000000000000000000000000000", false, false},
        {0x21010000, "0", false, true}, // 0x10000 << 240 passes bit 255
        {0x2100ffff, "ffff000000000000000000000000000000000000000000000000000000000000", false, false},
        {0x210100ff, "00ff000000000000000000000000000000000000000000000000000000000000", false, true},
        {0x22000100, "0", false, true},
        {0x23000001, "0", false, true},
        {0xff123456, "0", false, true},
    };
    for (const auto& c : cases) {
        // Both flags start as the opposite of what is expected, so a decoder that leaves one
        // unwritten fails on every row.
        bool negative = !c.negative, overflow = !c.overflow;
        arith_uint256 v;
        v.DecodeCompactTarget(c.compact, &negative, &overflow);
        arith_uint256 expected;
        expected.ParseHex(c.value_hex);
        EXPECT_EQ(v.HexText(), expected.HexText()) << std::hex << c.compact;
        EXPECT_EQ(negative, c.negative) << std::hex << c.compact;
        EXPECT_EQ(overflow, c.overflow) << std::hex << c.compact;
        // The flags are optional.
        arith_uint256 w;
        // Leaving the pointers out must not change the decoded value, even for rows that are
        // negative or overflow.
        w.DecodeCompactTarget(c.compact);
        EXPECT_EQ(w, v);
    }
}

// The two expected words differ by the sign bit 0x00800000, except where the value is zero, which
// takes no sign even on request.
struct EncodeCase {
    uint32_t in;       // decoded first
    uint32_t plain;    // re-encoded without sign
    uint32_t signed_;  // re-encoded with sign requested
};

TEST(ArithUint256Test, ReencodesCompactWordsInNormalForm)
{
    // The input words need not be in normal form. 0x22000001 decodes to 2^248, which fills 32
    // bytes, so it comes back with size 0x20 and mantissa 0x010000.
    const EncodeCase cases[] = {
        {0x1d00ffff, 0x1d00ffff, 0x1d80ffff},
        {0x05009234, 0x05009234, 0x05809234},
        {0x01123456, 0x01120000, 0x01920000},
        {0x22000001, 0x20010000, 0x20810000},
        {0x04923456, 0x04123456, 0x04923456},
        {0x02008000, 0x02008000, 0x02808000},
        {0x00000000, 0x00000000, 0x00000000},
        {0x01803456, 0x00000000, 0x00000000},
    };
    for (const auto& c : cases) {
        arith_uint256 v;
        // The decoded number holds a magnitude without the sign. That is why 0x04923456 re-encodes
        // as 0x04123456 unless the sign is asked for again.
        v.DecodeCompactTarget(c.in);
        EXPECT_EQ(v.ToCompactBits(), c.plain) << std::hex << c.in;
        EXPECT_EQ(v.ToCompactBits(true), c.signed_) << std::hex << c.in;
    }
}

TEST(ArithUint256Test, EncodesSmallValues)
{
    EXPECT_EQ(arith_uint256(0x80).ToCompactBits(), 0x02008000u); // sign bit would be set: size grows
    EXPECT_EQ(arith_uint256(0x7f).ToCompactBits(), 0x017f0000u);
    EXPECT_EQ(arith_uint256(0x1234).ToCompactBits(), 0x02123400u);
    EXPECT_EQ(arith_uint256(0x123456).ToCompactBits(), 0x03123456u);
    // Three bytes would give the mantissa 0x800000, whose top bit is the sign. It is moved down a
    // byte to 0x008000 and the size rises from 3 to 4.
    EXPECT_EQ(arith_uint256(0x800000).ToCompactBits(), 0x04008000u);
    EXPECT_EQ(arith_uint256(0).ToCompactBits(true), 0u);
    EXPECT_EQ(PowerOfTwo(255).ToCompactBits(), 0x21008000u);
    // The low bits are cut, not rounded: rounding up would carry past bit 255.
    EXPECT_EQ((~arith_uint256()).ToCompactBits(), 0x2100ffffu);
}

// Normal form is a fixed point: decoding then encoding gives the word back,
// and encoding keeps at least the 16 leading bits of any value.
TEST(ArithUint256Test, CompactRoundTripsOnRandomValues)
{
    std::mt19937_64 rng(yelt_test::RandomSeed());
    for (int round = 0; round < 2000; ++round) {
        const arith_uint256 v = RandomValue(rng);
        const uint32_t c = v.ToCompactBits();
        // Starting from true proves that the decoder clears both flags for a word made by the
        // encoder.
        bool negative = true, overflow = true;
        arith_uint256 d;
        d.DecodeCompactTarget(c, &negative, &overflow);
        ASSERT_FALSE(negative);
        ASSERT_FALSE(overflow);
        ASSERT_LE(d, v);
        const unsigned int bits = v.BitLength();
        if (bits > 16) {
            // Precision is lowest when the leading byte is 0x80 or more, as the mantissa then
            // keeps just 16 bits. For v = 0x80ffff (24 bits) the word is 0x040080ff, which decodes
            // to 0x80ff00; the loss of 0xff is below 2^8.
            ASSERT_LT(v - d, PowerOfTwo(bits - 16)) << v.HexText();
        } else {
            ASSERT_EQ(d, v);
        }
        ASSERT_EQ(d.ToCompactBits(), c);
        arith_uint256 d2;
        // Setting the sign bit on a normal word must report negative unless the mantissa is zero,
        // which here happens for the zero value. The null overflow pointer shows that one flag can
        // be requested without the other.
        d2.DecodeCompactTarget(c | 0x00800000, &negative, nullptr);
        ASSERT_EQ(negative, c != 0 && (c & 0x007fffff) != 0);
    }
}

TEST(ArithUint256Test, ShiftsAgreeWith128BitModel)
{
    std::mt19937_64 rng(yelt_test::RandomSeed());
    for (int round = 0; round < 500; ++round) {
        const u128 x = (static_cast<u128>(rng()) << 64) | rng();
        // Stays below 128 because shifting the 128-bit model type by its full width is undefined
        // in C++.
        const unsigned int n = static_cast<unsigned int>(rng() % 128);
        ASSERT_TRUE(Equals128(From128(x) >> n, x >> n));
        // Shift left into the upper half, then back down.
        ASSERT_EQ((From128(x) << n) >> n, From128(x));
        // The model discards what passes bit 127 while the 256-bit value keeps it, so the upper
        // half is masked off before comparing.
        ASSERT_TRUE(Equals128((From128(x) << n) & From128(~static_cast<u128>(0)), x << n));
    }
}

TEST(ArithUint256Test, ShiftsOfWholeWidthOrMoreGiveZero)
{
    const arith_uint256 all = ~arith_uint256();
    for (unsigned int n : {256u, 257u, 300u, 1000u, 4096u}) {
        EXPECT_EQ(all << n, 0) << n;
        EXPECT_EQ(all >> n, 0) << n;
    }
    // 255 is the largest shift that still leaves a bit, the boundary next to the zero results
    // above.
    EXPECT_EQ(all >> 255, 1);
    EXPECT_EQ(all << 255, PowerOfTwo(255));
    arith_uint256 v = all;
    // The chained call must work on v itself. If ShiftLeft returned a copy, v would end up as the
    // left-shifted value and the comparison would fail.
    v.ShiftLeft(32).ShiftRight(32);
    EXPECT_EQ(v, all >> 32);
}

TEST(ArithUint256Test, ArithmeticAgreesWith128BitModel)
{
    std::mt19937_64 rng(yelt_test::RandomSeed());
    for (int round = 0; round < 500; ++round) {
        // The extra shift varies the width of b and can reduce it to zero, hence the guard before
        // the division below.
        const uint64_t a = rng(), b = rng() >> (rng() % 64);
        const uint32_t m = static_cast<uint32_t>(rng());
        const u128 wide = (static_cast<u128>(rng()) << 64) | rng();
        ASSERT_TRUE(Equals128(arith_uint256(a) * arith_uint256(b), static_cast<u128>(a) * b));
        // One operand is widened before adding so that the model keeps the carry into bit 64; a
        // plain 64-bit sum would lose it.
        ASSERT_TRUE(Equals128(arith_uint256(a) + arith_uint256(b), static_cast<u128>(a) + b));
        arith_uint256 p(a);
        p.MulUint32(m);
        ASSERT_TRUE(Equals128(p, static_cast<u128>(a) * m));
        if (b != 0) {
            ASSERT_TRUE(Equals128(From128(wide) / arith_uint256(b), wide / b));
        }
        ASSERT_EQ(From128(wide).LowWord64(), static_cast<uint64_t>(wide));
    }
}

// Full-width checks: the quotient q of a / b satisfies q*b <= a < q*b + b.
TEST(ArithUint256Test, DivisionIsConsistentWithMultiplication)
{
    std::mt19937_64 rng(yelt_test::RandomSeed());
    for (int round = 0; round < 500; ++round) {
        // ORing in one bit keeps the dividend from being zero, while the divisor is shifted down
        // further so that large quotients occur too.
        const arith_uint256 a = RandomValue(rng) | PowerOfTwo(static_cast<unsigned int>(rng() % 200));
        arith_uint256 b = RandomValue(rng) >> static_cast<unsigned int>(rng() % 200);
        if (b == 0) b = 1;
        const arith_uint256 q = a / b;
        const arith_uint256 r = a - q * b;
        // The two assertions bound the quotient from both sides: one that is too large makes q * b
        // exceed a, and one that is too small leaves a remainder of at least b. For 7 / 2, q = 3
        // gives 6 <= 7 and r = 1 < 2.
        ASSERT_LE(q * b, a);
        ASSERT_LT(r, b) << a.HexText() << " / " << b.HexText();
    }
}

TEST(ArithUint256Test, AdditionAndSubtractionWrapModulo2To256)
{
    std::mt19937_64 rng(yelt_test::RandomSeed());
    const arith_uint256 all = ~arith_uint256();
    EXPECT_EQ(all + 1, 0);
    EXPECT_EQ(arith_uint256(0) - 1, all);
    arith_uint256 v = all;
    ++v;
    EXPECT_EQ(v, 0);
    --v;
    EXPECT_EQ(v, all);
    EXPECT_EQ(-arith_uint256(1), all);
    EXPECT_EQ(-arith_uint256(0), 0);
    for (int round = 0; round < 200; ++round) {
        const arith_uint256 a = RandomValue(rng), b = RandomValue(rng);
        ASSERT_EQ(a + b - b, a);
        // Two's complement identity: ~b + 1 is 2^256 - b, so adding it equals subtracting b even
        // when b is greater than a.
        ASSERT_EQ(a - b, a + ~b + 1);
        ASSERT_EQ(a + (-a), 0);
        ASSERT_EQ((a ^ b) ^ b, a);
        ASSERT_EQ((a & b) | (a & ~b), a);
    }
}

TEST(ArithUint256Test, IncrementCarriesAcrossLimbs)
{
    // With the low 64 bits all set, one increment must clear them and carry into bit 64, and the
    // decrement must borrow it back. The copy taken by the postfix form has to hold the value from
    // before the change.
    arith_uint256 v(0xffffffffffffffffULL);
    arith_uint256 old = v++;
    EXPECT_EQ(old, 0xffffffffffffffffULL);
    EXPECT_EQ(v, PowerOfTwo(64));
    v--;
    EXPECT_EQ(v, 0xffffffffffffffffULL);
}

TEST(ArithUint256Test, MultiplicationEdgeCases)
{
    arith_uint256 top = PowerOfTwo(255);
    // 2^255 * 2 is 2^256, which wraps to zero. The 128 + 127 case below ends on bit 255, the
    // highest that survives.
    top.MulUint32(2);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(PowerOfTwo(255) * arith_uint256(2), 0);
    EXPECT_EQ(PowerOfTwo(128) * PowerOfTwo(127), PowerOfTwo(255));
    // The receiver may be an operand.
    arith_uint256 sq = PowerOfTwo(100) + 3;
    sq *= sq;
    // (2^100 + 3)^2 = 2^200 + 6 * 2^100 + 9, and 6 * 2^100 is written as 3 * 2^101. Overwriting
    // the receiver while it is still being read as an operand would break this.
    EXPECT_EQ(sq, PowerOfTwo(200) + PowerOfTwo(101) * 3 + 9);
}

TEST(ArithUint256Test, DivisionEdgeCases)
{
    EXPECT_EQ(arith_uint256(7) / arith_uint256(2), 3);
    EXPECT_EQ(arith_uint256(7) / arith_uint256(8), 0);
    EXPECT_EQ(PowerOfTwo(200) / PowerOfTwo(201), 0);
    EXPECT_EQ((~arith_uint256()) / arith_uint256(1), ~arith_uint256());
    // The divisor already has its top bit set, so it cannot be shifted up any further for
    // alignment without losing that bit.
    EXPECT_EQ((~arith_uint256()) / PowerOfTwo(255), 1);
    arith_uint256 self = PowerOfTwo(177) + 5;
    // Dividend and divisor are the same object, so the divisor must survive the writing of the
    // quotient.
    self /= self;
    EXPECT_EQ(self, 1);
}

TEST(ArithUint256Test, DivisionByZeroThrowsAndLeavesZero)
{
    // Starts nonzero so that the zero seen after the exception can only come from the failed call.
    arith_uint256 v(12345);
    try {
        v.DivideBy(arith_uint256());
        FAIL() << "no exception";
    } catch (const uint_error& e) {
        EXPECT_STREQ(e.what(), "Division by zero");
    }
    EXPECT_EQ(v, 0);
    // The operator form is matched by the base class, so callers may catch std::runtime_error
    // without knowing the specific type.
    EXPECT_THROW(arith_uint256(1) / arith_uint256(0), std::runtime_error);
}

TEST(ArithUint256Test, BitLengthAndDouble)
{
    EXPECT_EQ(arith_uint256().BitLength(), 0u);
    EXPECT_EQ(arith_uint256(1).BitLength(), 1u);
    EXPECT_EQ(arith_uint256(0x80000000u).BitLength(), 32u);
    EXPECT_EQ(PowerOfTwo(32).BitLength(), 33u);
    EXPECT_EQ(PowerOfTwo(255).BitLength(), 256u);
    EXPECT_EQ(arith_uint256().AsDouble(), 0.0);
    EXPECT_EQ(PowerOfTwo(64).AsDouble(), 18446744073709551616.0);
    EXPECT_EQ(PowerOfTwo(255).AsDouble(), std::ldexp(1.0, 255));
    // A double has 53 significant bits, so 12345 next to 2^200 is far below half a unit in the
    // last place and rounds away.
    EXPECT_EQ((PowerOfTwo(200) + 12345).AsDouble(), std::ldexp(1.0, 200));
}

TEST(ArithUint256Test, ComparesNumerically)
{
    EXPECT_LT(arith_uint256(1).CompareNumeric(PowerOfTwo(200)), 0);
    EXPECT_GT(PowerOfTwo(200).CompareNumeric(arith_uint256(1)), 0);
    EXPECT_EQ(PowerOfTwo(200).CompareNumeric(PowerOfTwo(200)), 0);
    // The low word of the smaller number is the greater one, so the high part has to decide.
    EXPECT_TRUE(PowerOfTwo(64) > arith_uint256(0xffffffffffffffffULL));
    EXPECT_TRUE(arith_uint256(5) >= arith_uint256(5));
    EXPECT_TRUE(arith_uint256(5) <= arith_uint256(6));
    // The low 64 bits of 2^64 are zero; a comparison that ignored the upper words would call it
    // equal to 0.
    EXPECT_TRUE(PowerOfTwo(64).EqualsUint64(0) == false);
    EXPECT_TRUE(arith_uint256(42).EqualsUint64(42));
    EXPECT_TRUE((PowerOfTwo(64) + 42) != 42);
}

// The numeric value of a uint256 is its bytes read little-endian, so numeric
// order and byte order disagree where the high bytes do.
TEST(ArithUint256Test, ConvertsWithUint256Losslessly)
{
    std::vector<unsigned char> raw(32, 0);
    raw[0] = 0x01;
    EXPECT_EQ(ArithFromUint256(uint256::FromByteVector(raw)), 1);
    raw[0] = 0;
    raw[31] = 0x80;
    EXPECT_EQ(ArithFromUint256(uint256::FromByteVector(raw)), PowerOfTwo(255));
    // Byte 4 covers bits 32 to 39, so 0x02 there is bit 33. Likewise 0x80 in byte 31 is bit 255.
    raw[4] = 0x02;
    EXPECT_EQ(ArithFromUint256(uint256::FromByteVector(raw)), PowerOfTwo(255) + PowerOfTwo(33));

    std::mt19937_64 rng(yelt_test::RandomSeed());
    for (int round = 0; round < 100; ++round) {
        for (auto& b : raw) b = static_cast<unsigned char>(rng());
        const uint256 u = uint256::FromByteVector(raw);
        const arith_uint256 a = ArithFromUint256(u);
        ASSERT_EQ(Uint256FromArith(a), u);
        // Both texts start with the most significant digit, so uint256 has to print its last byte
        // first.
        ASSERT_EQ(a.HexText(), u.HexText());
    }
}

TEST(ArithUint256Test, ParsesHexAsANumber)
{
    arith_uint256 v;
    EXPECT_EQ(v.ParseHex("0x1f"), 31);
    // Leading blanks and an upper-case prefix are skipped, and reading stops at the first
    // character that is not a hex digit.
    EXPECT_EQ(v.ParseHexString("  0X100 trailing"), 256);
    // v still holds 256 here, so empty input has to reset the old value.
    EXPECT_EQ(v.ParseHex(""), 0);
    v.ParseHex("8000000000000000000000000000000000000000000000000000000000000000");
    EXPECT_EQ(v, PowerOfTwo(255));
    // The text is padded to a fixed 64 digits: 60 zeros plus the four of 0x1234.
    EXPECT_EQ(arith_uint256(0x1234).HexText(), std::string(60, '0') + "1234");
}
