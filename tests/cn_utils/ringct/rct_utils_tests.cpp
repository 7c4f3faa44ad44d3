// The ring-ct utilities: conversions, key helpers, hashes, the subgroup
// test and amount hiding.
#include <cn_utils/crypto/crypto.h>
#include <cn_utils/crypto/keccak.h>
#include <cn_utils/ringct/rct_ops.h>
#include <cn_utils/ringct/rct_utils.h>

#include "common/test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using yelt_test::FromHex;
using yelt_test::ToHex;

// Decodes 32 bytes of hex in written order, with no byte swapping. Any other length throws before
// the memcpy, so a mistyped table constant fails the test instead of reading past the vector or
// leaving part of the key unset.
rct::key K(const std::string& hex)
{
    const std::vector<uint8_t> v = FromHex(hex);
    if (v.size() != 32) throw std::invalid_argument(hex);
    rct::key k;
    std::memcpy(k.bytes, v.data(), 32);
    return k;
}

std::string Hex(const rct::key& k) { return ToHex(k.bytes, 32); }

// amountToKey writes the value little-endian into the low bytes, so the result also serves as a
// scalar: Small(2) is the scalar 2.
rct::key Small(uint64_t v) { return rct::amountToKey(v); }

// The group order l, little-endian: the final 0x10 is the most significant byte and the leading ed
// the least, which is why l + 1 starts with ee in the multiplication table below.
const char* const kOrderHex = "edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010";
// Encodes the point (0, -1). Adding it to itself gives the identity, so it has order two and lies
// on the curve but outside the prime-order subgroup.
const char* const kOrderTwoPoint = "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f";
const char* const kEmptyKeccak = "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470";

TEST(RctUtilsTest, AmountKeyAndBitConversions)
{
    // The third row has eight different bytes, so it pins the byte order: 0x0102030405060708 must
    // come out with 08 first. The last row fills all 64 bits and shows that nothing spills into
    // byte 8.
    struct Case {
        uint64_t amount;
        const char* key;
    } cases[] = {
        {0, "0000000000000000000000000000000000000000000000000000000000000000"},
        {1, "0100000000000000000000000000000000000000000000000000000000000000"},
        {0x0102030405060708ull, "0807060504030201000000000000000000000000000000000000000000000000"},
        {0xffffffffffffffffull, "ffffffffffffffff000000000000000000000000000000000000000000000000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hex(rct::amountToKey(c.amount)), c.key);
        rct::key out;
        // The 0xee fill makes a byte that amountToKey forgets to write visible. Over zeroed
        // memory, a version writing only the first eight bytes would pass unnoticed.
        std::memset(out.bytes, 0xee, 32);
        rct::amountToKey(out, c.amount);
        EXPECT_EQ(Hex(out), c.key) << "every byte written";
        EXPECT_EQ(rct::keyToAmount(K(c.key)), c.amount);

        rct::bitArray64 bits;
        // 7 is not a valid bit, so an element that amountToBits skips fails the comparison below.
        bits.fill(7);
        rct::amountToBits(bits, c.amount);
        // Index i holds bit i, least significant first: for amount 1 only bits[0] is 1. ASSERT
        // stops at the first wrong bit, before the conversions back are tried on a bad array.
        for (int i = 0; i < 64; ++i) ASSERT_EQ(bits[i], static_cast<int32_t>((c.amount >> i) & 1)) << i;
        EXPECT_EQ(rct::bitsToAmount(bits), c.amount);
        rct::key back;
        std::memset(back.bytes, 0xee, 32);
        rct::bitsToKey(back, bits);
        EXPECT_EQ(Hex(back), c.key);
    }
    // Bytes above byte 7 play no part in the amount or the bits.
    const rct::key noisy = K("0807060504030201ffffffffffffffffffffffffffffffffffffffffffffffff");
    EXPECT_EQ(rct::keyToAmount(noisy), 0x0102030405060708ull);
    rct::bitArray64 bits;
    rct::keyToBits(bits, noisy);
    EXPECT_EQ(rct::bitsToAmount(bits), 0x0102030405060708ull);
}

TEST(RctUtilsTest, KeyMatrixShape)
{
    // The arguments are rows, then columns, but the outer vector runs over columns. A caller
    // therefore indexes m[column][row], and swapping the two would give two vectors of three keys.
    const rct::keyMatrix m = rct::keyMatrixInit(2, 3);
    ASSERT_EQ(m.size(), 3u);  // columns
    for (const rct::keyV& col : m) {
        ASSERT_EQ(col.size(), 2u);
        for (const rct::key& k : col) EXPECT_EQ(Hex(k), Hex(rct::key{}));
    }
}

TEST(RctUtilsTest, BaseMultiplicationReducesItsScalar)
{
    // Scalars behave modulo l: l acts like 0 and yields the identity, encoded as 01 followed by
    // zeros, while l + 1 acts like 1 and yields the base point.
    struct Case {
        const char* scalar;
        const char* point;
    } cases[] = {
        {"0000000000000000000000000000000000000000000000000000000000000000",
         "0100000000000000000000000000000000000000000000000000000000000000"},
        {"0100000000000000000000000000000000000000000000000000000000000000",
         "5866666666666666666666666666666666666666666666666666666666666666"},
        {kOrderHex, "0100000000000000000000000000000000000000000000000000000000000000"},
        {"eed3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010",  // l + 1
         "5866666666666666666666666666666666666666666666666666666666666666"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hex(rct::scalarmultBase(K(c.scalar))), c.point) << c.scalar;
        rct::key inplace = K(c.scalar);
        // Input and output are the same key here. The scalar has to be consumed before the result
        // is written, or the multiplication would read bytes of its own output.
        rct::scalarmultBase(inplace, inplace);
        EXPECT_EQ(Hex(inplace), c.point) << "aliased " << c.scalar;
    }
    // 2^256 - 1 reduces before multiplying (the multiplication itself needs < 2^255).
    const rct::key big = K("ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff");
    rct::key r;
    sc_reduce_narrow_into(r.bytes, big.bytes);
    EXPECT_EQ(rct::scalarmultBase(big), rct::scalarmultBase(r));
}

TEST(RctUtilsTest, RandomKeysAreCanonicalAndConsistent)
{
    for (int i = 0; i < 5; ++i) {
        const rct::key s = rct::randomSecret();
        // sc_check returns 0 only for a scalar already below l, so this rejects raw random bytes
        // that were not reduced.
        EXPECT_EQ(sc_check(s.bytes), 0);
        const auto kp = rct::randomKeyPair();
        EXPECT_EQ(rct::scalarmultBase(kp.first), kp.second);
        EXPECT_TRUE(rct::isInPrimeSubgroup(rct::randomPoint()));
        EXPECT_LT(rct::randomAmountBelow(10), 10u);
    }
    // The checks in the loop would also pass for a generator that returns one constant, so two
    // draws must differ. A chance collision is about one in 2^252.
    EXPECT_NE(rct::randomSecret(), rct::randomSecret());
}

TEST(RctUtilsTest, AmountBaseMultiplesOfH)
{
    EXPECT_EQ(rct::scalarmultAmountBase(Small(1)), rct::H());
    EXPECT_EQ(rct::scalarmultAmountBase(Small(0)), rct::identity());
    EXPECT_EQ(rct::scalarmultAmountBase(Small(2)), rct::addKeys(rct::H(), rct::H()));
    // 1000 is 0x3e8 and so occupies two scalar bytes. Comparing with the general multiplication
    // checks the amount-base routine beyond the tiny multiples above.
    EXPECT_EQ(rct::scalarmultAmountBase(Small(1000)), rct::scalarmultKey(rct::H(), Small(1000)));
}

TEST(RctUtilsTest, TwoTableDoubleMultiplication)
{
    const rct::key A = rct::randomPoint(), B = rct::randomPoint();
    const rct::key a = rct::randomSecret(), b = rct::randomSecret();
    ge_cached_table tA, tB;
    rct::precomp(tA, A);
    rct::precomp(tB, B);
    rct::key got;
    // Both tables have to be filled by precomp first. Each scalar goes with the table that follows
    // it, giving a*A + b*B, which is compared with two separate multiplications and an addition.
    rct::addKeys3(got, a, tA, b, tB);
    EXPECT_EQ(got, rct::addKeys(rct::scalarmultKey(A, a), rct::scalarmultKey(B, b)));
}

TEST(RctUtilsTest, PrimeSubgroupTest)
{
    const rct::key small = K(kOrderTwoPoint);
    const rct::key P = rct::randomPoint();
    // P + (0, -1) is the telling row: it decodes to a valid curve point, but its order is 2l, so a
    // check that only tests decoding would accept it. The identity counts as a member.
    struct Case {
        rct::key key;
        bool in;
        const char* why;
    } cases[] = {
        {rct::G(), true, "G"},
        {rct::H(), true, "H"},
        {rct::identity(), true, "identity"},
        {P, true, "random multiple of G"},
        {small, false, "(0, -1)"},
        {rct::addKeys(P, small), false, "P + (0, -1)"},
        {K("0000000000000000000000000000000000000000000000000000000000000000"), false, "order 4"},
        {K("edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"), false, "undecodable"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rct::isInPrimeSubgroup(c.key), c.in) << c.why;
        ge_extended e;
        // Both functions must give the same verdict for each row, including the key that does not
        // decode. The point e is only an output here, and nothing reads it after a refusal.
        EXPECT_EQ(rct::decodePointCheckOrder(e, c.key), c.in) << c.why;
    }
}

TEST(RctUtilsTest, KeysEqual)
{
    rct::key a = rct::randomSecret(), b = a;
    EXPECT_TRUE(rct::keysEqual(a, b));
    // Changes a single bit in the last byte, so a comparison that stops short of byte 31 would
    // still report equality.
    b.bytes[31] ^= 1;
    EXPECT_FALSE(rct::keysEqual(a, b));
}

TEST(RctUtilsTest, FastHashOfListsHashesTheirBytes)
{
    EXPECT_EQ(Hex(rct::fastHash(rct::keyV{})), kEmptyKeccak);
    EXPECT_EQ(Hex(rct::fastHash(rct::ctKeyV{})), kEmptyKeccak);
    // A null pointer is accepted together with length 0. Like the empty lists, it hashes zero
    // bytes, so no list length or type marker enters the digest.
    EXPECT_EQ(Hex(rct::fastHash(nullptr, 0)), kEmptyKeccak);

    const rct::key a = rct::randomSecret(), b = rct::randomSecret(), c = rct::randomSecret();
    std::vector<unsigned char> bytes;
    for (const rct::key* k : {&a, &b, &c}) bytes.insert(bytes.end(), k->bytes, k->bytes + 32);
    const rct::key whole = rct::fastHash(bytes.data(), 96);
    EXPECT_EQ(rct::fastHash(rct::keyV{a, b, c}), whole);
    EXPECT_EQ(rct::fastHash(a), rct::fastHash(a.bytes, 32));

    bytes.insert(bytes.end(), a.bytes, a.bytes + 32);  // a b c a
    // Each pair contributes both of its keys, first member first, so {a, b}, {c, a} is hashed as
    // the 128 bytes a b c a.
    EXPECT_EQ(rct::fastHash(rct::ctKeyV{{a, b}, {c, a}}), rct::fastHash(bytes.data(), 128));
    unsigned char block128[128];
    std::memcpy(block128, bytes.data(), 128);
    // This overload takes its length from the array type, so the argument has to be a real
    // 128-byte array. That is why the vector's bytes are copied into one.
    EXPECT_EQ(rct::fastHash(block128), rct::fastHash(bytes.data(), 128));

    rct::keyBlock64 block;
    // The 64 entries hold the values 0 to 63, so reordered or skipped keys change the digest. The
    // block covers 64 * 32 = 2048 bytes.
    for (size_t i = 0; i < block.size(); ++i) block[i] = Small(i);
    EXPECT_EQ(rct::fastHash(block), rct::fastHash(block.data(), 2048));
}

TEST(RctUtilsTest, HashToScalarIsTheReducedHash)
{
    const rct::key k = rct::randomPoint();
    // The expected value is built in two steps, the plain hash and then reduction modulo l. A
    // one-key list must agree with the bare key, as a list adds no prefix.
    rct::key want = rct::fastHash(k);
    sc_reduce_narrow(want.bytes);
    EXPECT_EQ(rct::hashToScalar(k), want);
    EXPECT_EQ(rct::hashToScalar(k.bytes, 32), want);
    EXPECT_EQ(rct::hashToScalar(rct::keyV{k}), want);
    rct::key empty = K(kEmptyKeccak);
    sc_reduce_narrow(empty.bytes);
    EXPECT_EQ(rct::hashToScalar(rct::keyV{}), empty);
}

TEST(RctUtilsTest, MappedHashEqualsKeyImageBase)
{
    for (int i = 0; i < 3; ++i) {
        const rct::key k = rct::randomPoint();
        crypto::public_key pub;
        // The two libraries use different key types, so the same 32 bytes are copied across. The
        // mapped hash must then match the point computed on the crypto side, through both the
        // returning and the output-parameter form.
        std::memcpy(pub.data, k.bytes, 32);
        ge_extended p;
        crypto::hash_to_curve_point(pub, p);
        rct::key want;
        ge_extended_to_bytes(want.bytes, &p);
        EXPECT_EQ(rct::hashToPointMapped(k), want);
        rct::key out;
        rct::hashToPointMapped(out, k);
        EXPECT_EQ(out, want);
        EXPECT_TRUE(rct::isInPrimeSubgroup(out));
    }
}

TEST(RctUtilsTest, DomainSeparatedHashes)
{
    const rct::key s = rct::randomSecret();
    std::vector<unsigned char> buf = {'a', 'm', 'o', 'u', 'n', 't'};
    buf.insert(buf.end(), s.bytes, s.bytes + 32);
    // The prefix goes in as raw characters without a terminating zero: 6 + 32 = 38 bytes here and
    // 15 + 32 = 47 for the mask. This digest stays unreduced, while the mask is a scalar reduced
    // modulo l.
    EXPECT_EQ(rct::amountKeyHash(s), rct::fastHash(buf.data(), 38));

    const std::string prefix = "commitment_mask";
    buf.assign(prefix.begin(), prefix.end());
    buf.insert(buf.end(), s.bytes, s.bytes + 32);
    EXPECT_EQ(rct::commitmentMaskFromSecret(s), rct::hashToScalar(buf.data(), 47));
}

TEST(RctUtilsTest, HiddenAmountsComeBack)
{
    const rct::key secret = rct::randomPoint();
    const rct::key mask = rct::randomSecret();
    const uint64_t amount = 123456789012345ull;

    // Full form: both keys are offset by scalars derived from the secret.
    rct::maskedAmount m{mask, rct::amountToKey(amount), {}};
    rct::hideMaskedAmount(m, secret, false);
    EXPECT_NE(m.mask, mask);
    EXPECT_NE(rct::keyToAmount(m.amount), amount);
    // Revealing works in place on the struct that was just hidden, and undoes the offsets only
    // because the same secret and the same form flag are passed again.
    rct::revealMaskedAmount(m, secret, false);
    EXPECT_EQ(m.mask, mask);
    EXPECT_EQ(rct::keyToAmount(m.amount), amount);
    // keyToAmount reads just the low eight bytes, so the whole key is compared too: the upper 24
    // bytes must return to zero.
    EXPECT_EQ(m.amount, rct::amountToKey(amount));

    // A different secret does not reveal it.
    rct::maskedAmount w{mask, rct::amountToKey(amount), {}};
    rct::hideMaskedAmount(w, secret, false);
    rct::revealMaskedAmount(w, rct::randomPoint(), false);
    EXPECT_NE(rct::keyToAmount(w.amount), amount);

    // Compact form: no mask is carried; it is derived from the secret.
    rct::maskedAmount c{mask, rct::amountToKey(amount), {}};
    rct::hideMaskedAmount(c, secret, true);
    EXPECT_EQ(c.mask, rct::key{});
    EXPECT_NE(rct::keyToAmount(c.amount), amount);
    for (int i = 8; i < 32; ++i) EXPECT_EQ(c.amount.bytes[i], 0) << "upper bytes stay";
    rct::revealMaskedAmount(c, secret, true);
    EXPECT_EQ(rct::keyToAmount(c.amount), amount);
    // The random mask passed in does not survive the compact form. Revealing yields the derived
    // mask instead, so a commitment made with any other mask would not match.
    EXPECT_EQ(c.mask, rct::commitmentMaskFromSecret(secret));
}

} // namespace
