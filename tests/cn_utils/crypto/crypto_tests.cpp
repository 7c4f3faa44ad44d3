// The CryptoNote key operations, checked against the big-integer model and
// against each other (sender and receiver reach the same one-time key).
#include "ed25519_model.h"

#include <cn_utils/crypto/crypto.h>
#include <cn_utils/crypto/keccak.h>

#include "common/test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ed25519_model;
using yelt_test::FromHex;
using yelt_test::ToHex;

// Little-endian encoding of y = 1 with the x sign bit clear, the neutral point of the curve.
const char* const kIdentityHex = "0100000000000000000000000000000000000000000000000000000000000000";
// The base point: y = 4/5 mod p, little-endian, sign bit clear. Some tests also preload outputs
// with it, so that an unwanted write shows up.
const char* const kBaseHex = "5866666666666666666666666666666666666666666666666666666666666666";

// T needs a data member of at least 32 bytes. The bytes are copied as they stand, so non-canonical
// scalars and undecodable points can be built on purpose.
template <typename T>
T FromHex32(const std::string& hex)
{
    const std::vector<uint8_t> v = FromHex(hex);
    // Keeps the memcpy below from reading past a short vector, and turns a mistyped table entry
    // into a test failure.
    if (v.size() != 32) throw std::invalid_argument(hex);
    T out;
    std::memcpy(out.data, v.data(), 32);
    return out;
}

template <typename T>
std::string Hex(const T& v)
{
    return ToHex(reinterpret_cast<const uint8_t*>(v.data), 32);
}

// Reads the bytes as a little-endian integer without reducing it, so a scalar at or above l stays
// visible as such.
template <typename T>
Num ValueOf(const T& v)
{
    return Num::FromLittleEndian(reinterpret_cast<const uint8_t*>(v.data), 32);
}

// Does not reduce v. Callers pass values below l, since public_key_from_secret refuses larger
// ones.
crypto::secret_key SecretFrom(const Num& v)
{
    crypto::secret_key s;
    const Bytes32 b = v.ToBytes32();
    std::memcpy(s.data, b.data(), 32);
    return s;
}

crypto::public_key PublicFrom(const Point& p)
{
    crypto::public_key k;
    const Bytes32 b = Encode(p);
    std::memcpy(k.data, b.data(), 32);
    return k;
}

class CnKeysTest : public ::testing::Test {
protected:
    CnKeysTest() : rng(yelt_test::RandomSeed()) {}

    // Draws 256 bits and reduces them mod l, so the result can go straight into SecretFrom and
    // public_key_from_secret.
    Num RandomScalar()
    {
        Bytes32 b;
        for (auto& x : b) x = static_cast<uint8_t>(rng());
        return ScalarMod(Num::FromLittleEndian(b.data(), 32));
    }

    std::mt19937 rng;
};

TEST_F(CnKeysTest, FifteenTimesOrderIsTheLargestMultipleBelow2To256)
{
    const Num bound = Num::FromLittleEndian(crypto::kFifteenTimesOrder, 32);
    // Below 15 * l each residue mod l occurs exactly 15 times, so reducing a uniform draw under
    // this bound adds no bias.
    EXPECT_EQ(bound, Num(15) * L());
    EXPECT_TRUE(bound < Num::PowerOfTwo(256));
    // l is slightly above 2^252, so 16 * l already exceeds 2^256 and no larger multiple fits in 32
    // bytes.
    EXPECT_FALSE(bound + L() < Num::PowerOfTwo(256));
    // Pins the byte order as well as the value. The lowest byte of l is ed, and 15 * 0xed = 0xde3
    // leaves e3 with carry 0x0d; the top byte is 15 * 0x10 = 0xf0.
    EXPECT_EQ(ToHex(crypto::kFifteenTimesOrder, 32),
              "e36a67728bce13298f30828c0ba41039010000000000000000000000000000f0");
}

TEST_F(CnKeysTest, RecoveredKeyPairs)
{
    struct Case {
        const char* recovery;
        const char* secret;  // reduced
        const char* pub;
    } cases[] = {
        {"edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010",  // l
         "0000000000000000000000000000000000000000000000000000000000000000", kIdentityHex},
        {"0100000000000000000000000000000000000000000000000000000000000000",
         "0100000000000000000000000000000000000000000000000000000000000000", kBaseHex},
        {"eed3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010",  // l + 1
         "0100000000000000000000000000000000000000000000000000000000000000", kBaseHex},
    };
    for (const Case& c : cases) {
        const crypto::secret_key recovery = FromHex32<crypto::secret_key>(c.recovery);
        crypto::public_key pub;
        crypto::secret_key sec;
        // With the last argument true the pair comes from recovery instead of a random draw. A
        // value of l reduces to zero, which is accepted here and gives the identity as public key.
        const crypto::secret_key source = crypto::generate_key_pair(pub, sec, recovery, true);
        EXPECT_EQ(Hex(source), c.recovery);  // returned as given, not reduced
        EXPECT_EQ(Hex(sec), c.secret);
        EXPECT_EQ(Hex(pub), c.pub);
    }
    // A recovery value above l: the secret is its remainder, the key matches the model.
    crypto::secret_key recovery;
    // 2^256 - 1 lies between 15 * l and 16 * l, so the reduction has to take off 15 multiples; the
    // table cases take off at most one.
    std::memset(recovery.data, 0xff, 32);
    crypto::public_key pub;
    crypto::secret_key sec;
    crypto::generate_key_pair(pub, sec, recovery, true);
    const Num reduced = ScalarMod(ValueOf(recovery));
    EXPECT_EQ(ValueOf(sec), reduced);
    EXPECT_EQ(Hex(pub), ToHex(Encode(Multiply(reduced, Base())).data(), 32));
}

TEST_F(CnKeysTest, FreshKeyPairsAreCanonicalAndConsistent)
{
    std::vector<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        crypto::public_key pub;
        crypto::secret_key sec;
        const crypto::secret_key source = crypto::generate_key_pair(pub, sec);
        EXPECT_EQ(Hex(source), Hex(sec));  // a random source is already reduced
        // sc_check gives 0 for a scalar below l, the form public_key_from_secret needs a few lines
        // down.
        EXPECT_EQ(sc_check(sec.data), 0);
        EXPECT_EQ(sc_is_nonzero(sec.data), 1);
        crypto::public_key again;
        ASSERT_TRUE(crypto::public_key_from_secret(sec, again));
        EXPECT_EQ(pub, again);
        EXPECT_TRUE(crypto::is_valid_public_key(pub));
        seen.push_back(Hex(sec));
    }
    // std::unique drops only neighbouring duplicates, so the secrets must be sorted first. Getting
    // end() back then means all eight differ.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
}

TEST_F(CnKeysTest, RandomScalarsAreReduced)
{
    // Only about one in sixteen raw 256-bit values is below l, so 200 draws would almost surely
    // expose a missing reduction.
    for (int i = 0; i < 200; ++i) {
        unsigned char s[32];
        crypto::random_reduced_scalar(s);
        ASSERT_EQ(sc_check(s), 0);
    }
}

TEST_F(CnKeysTest, RandomDrawsFromManyThreads)
{
    // The generator stops the program on an overlapping draw; the lock
    // must keep these apart.
    std::atomic<int> nonzero{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&nonzero] {
            for (int i = 0; i < 300; ++i) {
                // Zeroed first, so a call that writes nothing is not counted below. Forty random
                // bytes that are all zero are too unlikely to matter.
                unsigned char b[40] = {0};
                crypto::random_bytes_locked(sizeof b, b);
                int any = 0;
                for (unsigned char x : b) any |= x;
                if (any) nonzero.fetch_add(1);
            }
        });
    }
    // The threads hold a reference to nonzero, so they must finish before it is read or goes out
    // of scope.
    for (auto& th : threads) th.join();
    // 4 threads times 300 draws, each with at least one nonzero byte.
    EXPECT_EQ(nonzero.load(), 1200);
}

TEST_F(CnKeysTest, PublicKeyFromSecretRefusesNonCanonicalScalars)
{
    // The cases sit on both sides of the limit: l is refused and l - 1 accepted. Zero counts as
    // canonical and yields the identity.
    struct Case {
        const char* secret;
        bool ok;
    } cases[] = {
        {"edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010", false},  // l
        {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", false},
        {"ecd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010", true},   // l - 1
        {"0000000000000000000000000000000000000000000000000000000000000000", true},
    };
    for (const Case& c : cases) {
        const crypto::secret_key sec = FromHex32<crypto::secret_key>(c.secret);
        // Preloaded with a value that no accepted case produces. Even l - 1, which gives the
        // negated base point, differs from it in the sign bit: the last byte is e6 instead of 66.
        crypto::public_key pub = FromHex32<crypto::public_key>(kBaseHex);
        EXPECT_EQ(crypto::public_key_from_secret(sec, pub), c.ok) << c.secret;
        if (c.ok) {
            EXPECT_EQ(Hex(pub), ToHex(Encode(Multiply(ValueOf(sec), Base())).data(), 32)) << c.secret;
        } else {
            EXPECT_EQ(Hex(pub), kBaseHex) << "left untouched";
        }
    }
}

TEST_F(CnKeysTest, PublicKeyValidity)
{
    // Valid means that the bytes decode to a curve point, not that the point has prime order: the
    // identity and the order-2 point pass. With p = 2^255 - 19, y = p - 1 is the largest canonical
    // y. The top bit carries the sign of x, which cannot be set when x is 0.
    struct Case {
        const char* key;
        bool valid;
    } cases[] = {
        {kIdentityHex, true},
        {kBaseHex, true},
        {"ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", true},   // order 2
        {"edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", false},  // y = p
        {"0100000000000000000000000000000000000000000000000000000000000080", false},  // x = 0, sign
        {"0200000000000000000000000000000000000000000000000000000000000000", false},  // no x
    };
    for (const Case& c : cases) {
        EXPECT_EQ(crypto::is_valid_public_key(FromHex32<crypto::public_key>(c.key)), c.valid) << c.key;
    }
}

TEST_F(CnKeysTest, DerivationIsSymmetricAndMatchesModel)
{
    for (int i = 0; i < 4; ++i) {
        const Num a = RandomScalar(), r = RandomScalar();
        const crypto::secret_key as = SecretFrom(a), rs = SecretFrom(r);
        crypto::public_key A, R;
        ASSERT_TRUE(crypto::public_key_from_secret(as, A));
        ASSERT_TRUE(crypto::public_key_from_secret(rs, R));
        crypto::key_derivation d1, d2;
        // One side combines A = a * G with r, the other R = r * G with a. Both arrive at 8 * a * r
        // * G.
        ASSERT_TRUE(crypto::generate_key_derivation(A, rs, d1));
        ASSERT_TRUE(crypto::generate_key_derivation(R, as, d2));
        EXPECT_EQ(Hex(d1), Hex(d2));
        EXPECT_EQ(Hex(d1), ToHex(Encode(Multiply(Num(8) * a * r, Base())).data(), 32));
    }
}

TEST_F(CnKeysTest, DerivationWithSmallOrderKeyIsClearedByCofactor)
{
    // 8 * r * (order-2 point) is the identity.
    const crypto::public_key small = FromHex32<crypto::public_key>(
        "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f");
    crypto::key_derivation d;
    // The call succeeds for a small-order key, and the scalar has no influence: with r = 5, 40
    // times an order-2 point is 20 times the identity.
    ASSERT_TRUE(crypto::generate_key_derivation(small, SecretFrom(RandomScalar()), d));
    EXPECT_EQ(Hex(d), kIdentityHex);
}

TEST_F(CnKeysTest, UndecodableKeysGiveFalseAndLeaveOutputs)
{
    const crypto::public_key bad = FromHex32<crypto::public_key>(
        "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f");
    crypto::key_derivation d = FromHex32<crypto::key_derivation>(kBaseHex);
    // The scalar 5 is canonical, so only the undecodable key can cause the refusal.
    EXPECT_FALSE(crypto::generate_key_derivation(bad, SecretFrom(Num(5)), d));
    EXPECT_EQ(Hex(d), kBaseHex);
    crypto::public_key out = FromHex32<crypto::public_key>(kBaseHex);
    // d still holds its preloaded bytes, as just checked, so the key is again the only bad input.
    EXPECT_FALSE(crypto::derive_public_key(d, 0, bad, out));
    EXPECT_EQ(Hex(out), kBaseHex);
}

TEST_F(CnKeysTest, OutputScalarHashesTheIndexAsVarint)
{
    const crypto::key_derivation d = FromHex32<crypto::key_derivation>(
        "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
    // Seven bits per byte, lowest group first, with the high bit set while more follow. For 300
    // the low bits are 0x2c, stored as ac, and 300 >> 7 = 2 ends it. The cases straddle the steps
    // to two and three bytes; the largest index takes ten.
    struct Case {
        uint64_t index;
        const char* varint;
    } cases[] = {
        {0, "00"},
        {1, "01"},
        {127, "7f"},
        {128, "8001"},
        {300, "ac02"},
        {16383, "ff7f"},
        {16384, "808001"},
        {0xffffffffffffffffull, "ffffffffffffffffff01"},
    };
    for (const Case& c : cases) {
        // The hashed message is the 32 derivation bytes directly followed by the varint, with no
        // separator or length.
        std::vector<uint8_t> buf(d.data, d.data + 32);
        const std::vector<uint8_t> v = FromHex(c.varint);
        buf.insert(buf.end(), v.begin(), v.end());
        uint8_t h[32];
        keccak_fast_hash(buf.data(), buf.size(), h);
        crypto::ec_scalar s;
        crypto::derivation_output_scalar(d, c.index, s);
        EXPECT_EQ(ValueOf(s), ScalarMod(Num::FromLittleEndian(h, 32))) << c.index;
    }
}

TEST_F(CnKeysTest, KeccakToScalarOfEmptyInput)
{
    // Keccak-256 of nothing, published (tests/data/keccak256.json).
    const UniValue doc = yelt_test::ReadJsonData("keccak256.json");
    std::string empty_digest;
    for (size_t i = 0; i < doc["vectors"].size(); ++i) {
        const UniValue& v = doc["vectors"][i];
        if (v.exists("digest") && v["message_hex"].get_str().empty()) empty_digest = v["digest"].get_str();
    }
    // Also stops the test when no vector matched, before an empty digest reaches FromHex and
    // h.data() is read for 32 bytes.
    ASSERT_EQ(empty_digest, "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470");
    const std::vector<uint8_t> h = FromHex(empty_digest);
    crypto::ec_scalar s;
    // A null pointer with length 0 must be accepted as the empty message.
    crypto::keccak_to_scalar(nullptr, 0, s);
    EXPECT_EQ(ValueOf(s), ScalarMod(Num::FromLittleEndian(h.data(), 32)));
}

TEST_F(CnKeysTest, SenderAndReceiverReachTheSameOneTimeKey)
{
    // Address (view a, spend b), transaction key r.
    const Num a = RandomScalar(), b = RandomScalar(), r = RandomScalar();
    const crypto::secret_key view = SecretFrom(a), spend = SecretFrom(b), tx = SecretFrom(r);
    crypto::public_key A, B, R;
    ASSERT_TRUE(crypto::public_key_from_secret(view, A));
    ASSERT_TRUE(crypto::public_key_from_secret(spend, B));
    ASSERT_TRUE(crypto::public_key_from_secret(tx, R));
    // Index 200 needs a two-byte varint (c8 01), so both encoding lengths are covered.
    for (uint64_t index : {uint64_t{0}, uint64_t{1}, uint64_t{200}}) {
        crypto::key_derivation sender_d, receiver_d;
        ASSERT_TRUE(crypto::generate_key_derivation(A, tx, sender_d));
        ASSERT_TRUE(crypto::generate_key_derivation(R, view, receiver_d));
        crypto::public_key sender_key, receiver_key;
        // Both sides use only the public spend key B. The secret b is not needed to compute the
        // one-time key, only to own it.
        ASSERT_TRUE(crypto::derive_public_key(sender_d, index, B, sender_key));
        ASSERT_TRUE(crypto::derive_public_key(receiver_d, index, B, receiver_key));
        EXPECT_EQ(sender_key, receiver_key);

        // The receiver's one-time secret Hs(D || i) + b is the key's discrete log.
        crypto::ec_scalar hs;
        crypto::derivation_output_scalar(receiver_d, index, hs);
        // Both terms are below l, but their sum can reach 2 * l - 2, hence the reduction.
        const Num x = ScalarMod(ValueOf(hs) + b);
        EXPECT_EQ(Hex(sender_key), ToHex(Encode(Multiply(x, Base())).data(), 32));
    }
}

TEST_F(CnKeysTest, HashToCurvePointMatchesModel)
{
    for (int i = 0; i < 6; ++i) {
        const crypto::public_key P = PublicFrom(Multiply(RandomScalar(), Base()));
        Bytes32 h;
        keccak_fast_hash(P.data, 32, h.data());
        ge_extended got;
        crypto::hash_to_curve_point(P, got);
        unsigned char enc[32];
        // Extended coordinates are not unique for a point, so the comparison has to go through the
        // encoding.
        ge_extended_to_bytes(enc, &got);
        // The model maps the Keccak digest of the encoded key to a point and multiplies by 8,
        // which moves it into the prime-order subgroup.
        EXPECT_EQ(ToHex(enc, 32), ToHex(Encode(Multiply(Num(8), HashToPoint(h))).data(), 32));
    }
}

TEST_F(CnKeysTest, KeyImagesAreDeterministicAndMatchModel)
{
    const Num x = RandomScalar();
    const crypto::secret_key sec = SecretFrom(x);
    crypto::public_key P;
    ASSERT_TRUE(crypto::public_key_from_secret(sec, P));
    crypto::key_image i1, i2;
    crypto::compute_key_image(P, sec, i1);
    crypto::compute_key_image(P, sec, i2);
    EXPECT_EQ(i1, i2);

    Bytes32 h;
    keccak_fast_hash(P.data, 32, h.data());
    // The factor 8 * x must not be reduced mod l here. HashToPoint may give a point outside the
    // prime-order subgroup, and only a true multiple of 8 clears its small-order part.
    EXPECT_EQ(Hex(i1), ToHex(Encode(Multiply(x * Num(8), HashToPoint(h))).data(), 32));

    // Another key gives another image.
    const crypto::secret_key sec2 = SecretFrom(RandomScalar());
    crypto::public_key P2;
    ASSERT_TRUE(crypto::public_key_from_secret(sec2, P2));
    crypto::key_image i3;
    crypto::compute_key_image(P2, sec2, i3);
    EXPECT_NE(i1, i3);
}

} // namespace
