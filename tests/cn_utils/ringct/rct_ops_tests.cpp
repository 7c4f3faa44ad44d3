// Ring-ct key operations: group laws on encoded points, double
// multiplications, the generator H, commitments, and the failure messages
// of undecodable operands.
#include <cn_utils/crypto/keccak.h>
#include <cn_utils/ringct/rct_ops.h>
#include <cn_utils/ringct/rct_utils.h>

#include "cn_utils/common/debug_log_capture.h"
#include "common/test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using yelt_test::FromHex;
using yelt_test::ToHex;

rct::key K(const std::string& hex)
{
    const std::vector<uint8_t> v = FromHex(hex);
    if (v.size() != 32) throw std::invalid_argument(hex);
    rct::key k;
    std::memcpy(k.bytes, v.data(), 32);
    return k;
}

std::string Hex(const rct::key& k) { return ToHex(k.bytes, 32); }

rct::key Small(uint64_t v) { return rct::amountToKey(v); }

rct::key ScalarSum(const rct::key& a, const rct::key& b)
{
    rct::key s;
    sc_sum(s.bytes, a.bytes, b.bytes);
    return s;
}

rct::key ScalarDifference(const rct::key& a, const rct::key& b)
{
    rct::key s;
    sc_difference(s.bytes, a.bytes, b.bytes);
    return s;
}

const char* const kOrderHex = "edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010";
// y = p: no point has it.
const char* const kBadHex = "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f";

TEST(RctOpsTest, Generators)
{
    EXPECT_EQ(Hex(rct::G()), "5866666666666666666666666666666666666666666666666666666666666666");
    EXPECT_EQ(Hex(rct::H()), "8b655970153799af2aeadc9ff1add0ea6c7251d54154cfa92c173a0dd39c1f94");
    EXPECT_EQ(Hex(rct::identity()), "0100000000000000000000000000000000000000000000000000000000000000");
    EXPECT_EQ(rct::hashToPointSimple(rct::G()), rct::H());
    rct::key h;
    ge_extended_to_bytes(h.bytes, &rct::H_point());
    EXPECT_EQ(h, rct::H());
}

TEST(RctOpsTest, GroupLawOnEncodings)
{
    const rct::key a = rct::randomSecret(), b = rct::randomSecret();
    const rct::key A = rct::scalarmultBase(a), B = rct::scalarmultBase(b);
    EXPECT_EQ(rct::addKeys(A, B), rct::scalarmultBase(ScalarSum(a, b)));
    rct::key d;
    rct::subKeys(d, A, B);
    EXPECT_EQ(d, rct::scalarmultBase(ScalarDifference(a, b)));
    rct::subKeys(d, A, A);
    EXPECT_EQ(d, rct::identity());
    EXPECT_EQ(rct::addKeys(A, rct::identity()), A);
    rct::key out;
    rct::addKeys(out, A, B);
    EXPECT_EQ(out, rct::addKeys(B, A));

    EXPECT_EQ(rct::scalarmultKey(A, b), rct::scalarmultKey(B, a));
    rct::key aP;
    rct::scalarmultKey(aP, rct::G(), a);
    EXPECT_EQ(aP, A);
    EXPECT_EQ(rct::scalarmult8(A), rct::scalarmultKey(A, Small(8)));
    EXPECT_EQ(rct::scalarmult8(rct::identity()), rct::identity());
    // (0, -1) has order 2: eight times it is the identity.
    EXPECT_EQ(rct::scalarmult8(K("ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f")),
              rct::identity());
}

TEST(RctOpsTest, VectorSums)
{
    EXPECT_EQ(rct::addKeys(rct::keyV{}), rct::identity());
    rct::key s;
    rct::sumPoints(s, rct::keyV{});
    EXPECT_EQ(s, rct::identity());

    const rct::key P = rct::randomPoint();
    EXPECT_EQ(rct::addKeys(rct::keyV{P}), P);
    rct::sumPoints(s, rct::keyV{P});
    EXPECT_EQ(s, P);

    const rct::keyV three = {rct::randomPoint(), rct::randomPoint(), rct::randomPoint()};
    const rct::key want = rct::addKeys(rct::addKeys(three[0], three[1]), three[2]);
    EXPECT_EQ(rct::addKeys(three), want);
    rct::sumPoints(s, three);
    EXPECT_EQ(s, want);
}

TEST(RctOpsTest, DoubleMultiplications)
{
    const rct::key a = rct::randomSecret(), b = rct::randomSecret();
    const rct::key A = rct::randomPoint(), B = rct::randomPoint();
    rct::key got;
    rct::addKeys2(got, a, b, B);
    EXPECT_EQ(got, rct::addKeys(rct::scalarmultBase(a), rct::scalarmultKey(B, b)));

    ge_cached_table tB;
    rct::precomp(tB, B);
    rct::addKeys3(got, a, A, b, tB);
    EXPECT_EQ(got, rct::addKeys(rct::scalarmultKey(A, a), rct::scalarmultKey(B, b)));

    const rct::key zero{};
    rct::addKeys2(got, zero, zero, B);
    EXPECT_EQ(got, rct::identity());
}

TEST(RctOpsTest, AddKeysBaseReducesTheScalar)
{
    const rct::key B = rct::randomPoint();
    rct::key got;
    rct::addKeysBase(got, K(kOrderHex), B);  // l*G = identity
    EXPECT_EQ(got, B);
    const rct::key a = rct::randomSecret();
    rct::addKeysBase(got, a, B);
    EXPECT_EQ(got, rct::addKeys(rct::scalarmultBase(a), B));
}

TEST(RctOpsTest, HashToPointSimpleDecodesTheHash)
{
    // It decodes Keccak(hh) itself; where that is no point it fails, where it is
    // one the result is eight times it.
    int ok = 0, failed = 0;
    for (uint64_t i = 0; i < 32 && (ok == 0 || failed == 0); ++i) {
        const rct::key hh = Small(i);
        rct::key h;
        keccak_fast_hash(hh.bytes, 32, h.bytes);
        ge_extended p;
        if (ge_frombytes_vartime(&p, h.bytes) == 0) {
            ++ok;
            EXPECT_EQ(rct::hashToPointSimple(hh), rct::scalarmult8(h));
        } else {
            ++failed;
            try {
                (void)rct::hashToPointSimple(hh);
                ADD_FAILURE() << "no throw for " << i;
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "ge_frombytes_vartime failed at 447");
            }
        }
    }
    EXPECT_GT(ok, 0);
    EXPECT_GT(failed, 0);
}

TEST(RctOpsTest, UndecodableOperandsThrowTheirSite)
{
    const rct::key bad = K(kBadHex);
    const rct::key good = rct::randomPoint();
    const rct::key s = rct::randomSecret();
    const rct::key before = K("0202020202020202020202020202020202020202020202020202020202020202");
    rct::key out = before;
    ge_cached_table table;
    rct::precomp(table, good);

    struct Case {
        const char* what;
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {"scalarmultKey out", [&] { rct::scalarmultKey(out, bad, s); }, "ge_frombytes_vartime failed at 188"},
        {"scalarmultKey value", [&] { out = rct::scalarmultKey(bad, s); }, "ge_frombytes_vartime failed at 197"},
        {"scalarmult8", [&] { out = rct::scalarmult8(bad); }, "ge_frombytes_vartime failed at 217"},
        {"addKeys both", [&] { rct::addKeys(out, bad, bad); }, "ge_frombytes_vartime failed at 239"},
        {"addKeys B", [&] { rct::addKeys(out, good, bad); }, "ge_frombytes_vartime failed at 239"},
        {"addKeys A", [&] { rct::addKeys(out, bad, good); }, "ge_frombytes_vartime failed at 240"},
        {"addKeys value A", [&] { out = rct::addKeys(bad, good); }, "ge_frombytes_vartime failed at 240"},
        {"addKeys vector first", [&] { out = rct::addKeys(rct::keyV{bad, good}); },
         "ge_frombytes_vartime failed at 259"},
        {"addKeys vector later", [&] { out = rct::addKeys(rct::keyV{good, good, bad}); },
         "ge_frombytes_vartime failed at 262"},
        {"sumPoints", [&] { rct::sumPoints(out, rct::keyV{good, bad}); }, "ge_frombytes_vartime failed at 239"},
        {"addKeys2", [&] { rct::addKeys2(out, s, s, bad); }, "ge_frombytes_vartime failed at 286"},
        {"precomp", [&] { rct::precomp(table, bad); }, "ge_frombytes_vartime failed at 295"},
        {"addKeys3", [&] { rct::addKeys3(out, s, bad, s, table); }, "ge_frombytes_vartime failed at 305"},
        {"subKeys both", [&] { rct::subKeys(out, bad, bad); }, "ge_frombytes_vartime failed at 324"},
        {"subKeys A", [&] { rct::subKeys(out, bad, good); }, "ge_frombytes_vartime failed at 325"},
        {"addKeysBase", [&] { rct::addKeysBase(out, s, bad); }, "ge_frombytes_vartime failed at 239"},
        {"ctKeyPairGen", [&] { (void)rct::ctKeyPairGen(bad); }, "ge_frombytes_vartime failed at 239"},
    };
    for (const Case& c : cases) {
        out = before;
        yelt_test::DebugLogCapture log;
        try {
            c.call();
            ADD_FAILURE() << c.what << ": no throw";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
        EXPECT_EQ(out, before) << c.what << ": output changed";
        EXPECT_EQ(log.Count(std::string("[ringct] warning: ") + c.message), 1u) << c.what << "\n" << log.Text();
    }
}

TEST(RctOpsTest, RandomScalarVectors)
{
    {
        yelt_test::DebugLogCapture log;
        try {
            (void)rct::skvGen(0);
            ADD_FAILURE() << "no throw";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "0 keys requested");
        }
        EXPECT_EQ(log.Count("[ringct] error: 0 keys requested"), 1u) << log.Text();
    }
    const rct::keyV v = rct::skvGen(3);
    ASSERT_EQ(v.size(), 3u);
    for (const rct::key& k : v) EXPECT_EQ(sc_check(k.bytes), 0);
    EXPECT_NE(v[0], v[1]);
    EXPECT_NE(v[1], v[2]);
}

TEST(RctOpsTest, CommitmentsHideAndRevealAmounts)
{
    const rct::key m = rct::randomSecret(), m2 = rct::randomSecret();
    const uint64_t amount = 7000000000ull;

    EXPECT_EQ(rct::unitMaskCommit(0), rct::G());
    EXPECT_EQ(rct::commitAmount(0, m), rct::scalarmultBase(m));
    rct::key c;
    rct::genCommitment(c, m, amount);
    EXPECT_EQ(c, rct::commitAmount(amount, m));
    EXPECT_EQ(rct::unitMaskCommit(amount), rct::commitAmount(amount, Small(1)));

    // Hiding: the same amount under two masks gives unrelated commitments.
    EXPECT_NE(rct::commitAmount(amount, m), rct::commitAmount(amount, m2));
    // Opening: with the mask, C - mask*G is amount*H, and only for that amount.
    rct::key opened;
    rct::subKeys(opened, rct::commitAmount(amount, m), rct::scalarmultBase(m));
    EXPECT_EQ(opened, rct::scalarmultAmountBase(Small(amount)));
    EXPECT_NE(opened, rct::scalarmultAmountBase(Small(amount + 1)));
    // Commitments add: amounts and masks sum.
    EXPECT_EQ(rct::addKeys(rct::commitAmount(amount, m), rct::commitAmount(5, m2)),
              rct::commitAmount(amount + 5, ScalarSum(m, m2)));
}

TEST(RctOpsTest, CommitmentKeyPairs)
{
    const rct::ctKeyPair kp = rct::ctKeyPairGen(uint64_t{42});
    EXPECT_EQ(sc_check(kp.secret.dest.bytes), 0);
    EXPECT_EQ(sc_check(kp.secret.mask.bytes), 0);
    EXPECT_EQ(kp.pub.dest, rct::scalarmultBase(kp.secret.dest));
    EXPECT_EQ(kp.pub.mask, rct::commitAmount(42, kp.secret.mask));

    const rct::key bH = rct::scalarmultAmountBase(Small(9));
    const rct::ctKeyPair kq = rct::ctKeyPairGen(bH);
    EXPECT_EQ(kq.pub.dest, rct::scalarmultBase(kq.secret.dest));
    EXPECT_EQ(kq.pub.mask, rct::commitAmount(9, kq.secret.mask));
}

TEST(RctOpsTest, NarrowReductionInto)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {kOrderHex, "0000000000000000000000000000000000000000000000000000000000000000"},
        {"eed3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010",
         "0100000000000000000000000000000000000000000000000000000000000000"},
        {"ecd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010",
         "ecd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010"},
    };
    for (const Case& c : cases) {
        rct::key in = K(c.in), out;
        sc_reduce_narrow_into(out.bytes, in.bytes);
        EXPECT_EQ(Hex(out), c.out);
        sc_reduce_narrow_into(in.bytes, in.bytes);
        EXPECT_EQ(Hex(in), c.out) << "in place";
    }
}

} // namespace
