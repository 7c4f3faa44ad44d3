/*
 * Pins down the exact limits of the relay policy: dust thresholds, virtual size, and the
 * standardness of transactions, inputs and witnesses. Small builders make scripts of known length
 * with filler hashes and keys; Tx turns outputs and scriptSigs into a transaction, and
 * SpendFixture pairs a spend with the coins it uses. Many cases sit right at a limit, so one
 * changed byte in a builder shifts the expected figures. Policy settings are global, and the
 * PolicyTest fixture restores them after each test.
 */
#include "coins/coins_test_util.h"

#include <coins/coins.h>
#include <policy/policy.h>
#include <script/script.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using coins_test::MemoryView;

std::vector<unsigned char> Bytes(size_t n, unsigned char fill = 0x11) { return std::vector<unsigned char>(n, fill); }

CScript P2pkh(unsigned char fill = 1)
{
    CScript s;
    s << OP_DUP << OP_HASH160;
    s.PushData(Bytes(20, fill));
    s << OP_EQUALVERIFY << OP_CHECKSIG;
    return s;
}
// The 20 bytes are filler taken from the redeem script's first byte, not a hash of it. That is
// enough here because the policy checks look at the shape of the script and do not compare the
// hash.
CScript P2sh(const CScript& redeem)
{
    CScript s;
    s << OP_HASH160;
    s.PushData(Bytes(20, redeem.empty() ? 0 : redeem[0]));
    s << OP_EQUAL;
    return s;
}
CScript Witness(int version, size_t programBytes)
{
    CScript s;
    s << CScript::SmallIntToOpcode(version);
    s.PushData(Bytes(programBytes));
    return s;
}
CScript Multisig(int m, int n)
{
    CScript s;
    s << CScript::SmallIntToOpcode(m);
    for (int i = 0; i < n; ++i) {
        std::vector<unsigned char> key(33, static_cast<unsigned char>(0x10 + i));
        key[0] = 0x02;
        s.PushData(key);
    }
    s << CScript::SmallIntToOpcode(n) << OP_CHECKMULTISIG;
    return s;
}
// OP_RETURN and pushes, exactly total bytes long.
CScript NullData(size_t total)
{
    CScript s;
    s << OP_RETURN;
    if (total > 1) {
        // A push of up to 75 bytes costs one extra byte, a longer one up to 255 costs two. For
        // total 83 the payload is 82 - 2 = 80, and 1 + 2 + 80 = 83; for total 10 it is 9 - 1 = 8.
        // A total of 78 cannot be made with one push, and the check below would report it.
        const size_t payload = total - 1 - (total - 1 > 76 ? 2 : 1);
        s.PushData(Bytes(payload));
    }
    EXPECT_EQ(s.size(), total);
    return s;
}

CScript LongScript(size_t n)
{
    const std::vector<unsigned char> b(n, OP_NOP);
    return CScript(b.begin(), b.end());
}

CTransaction Tx(const std::vector<CTxOut>& outs, int32_t version = 2, const std::vector<CScript>& sigs = {CScript()})
{
    CMutableTransaction m;
    m.nVersion = version;
    uint32_t n = 0;
    for (const CScript& sig : sigs) {
        m.vin.emplace_back(COutPoint(coins_test::Hash(0x42), n++));
        m.vin.back().scriptSig = sig;
    }
    m.vout = outs;
    return CTransaction(m);
}

// GlobalPolicySettings hands out a reference to shared state, so a change made in one test would
// leak into the next. TearDown also runs after a failed ASSERT, so the saved copy comes back in
// that case too.
class PolicyTest : public ::testing::Test
{
protected:
    void SetUp() override { saved = GlobalPolicySettings(); }
    void TearDown() override { GlobalPolicySettings() = saved; }
    PolicySettings saved;
};

TEST_F(PolicyTest, DustThresholds)
{
    const CFeeRatePerKB rate = GlobalPolicySettings().dustRelayFee;
    struct Case {
        CScript script;
        CAmount threshold;
    };
    // The threshold is 3 * (8 for the amount + 1 for the length + script + cost of spending),
    // where spending costs 148 bytes, or 67 for a witness program. Key hash: 3 * (9 + 25 + 148) =
    // 546. Script hash: 3 * (9 + 23 + 148) = 540. Programs of 20 and 32 bytes: 3 * (9 + 22 + 67) =
    // 294 and 3 * (9 + 34 + 67) = 330.
    const Case cases[] = {
        {P2pkh(), 546},
        {P2sh(P2pkh()), 540},
        {Witness(0, 20), 294},
        {Witness(0, 32), 330},
        {NullData(10), 0},
        {LongScript(10001), 0},
        // A key-value output counts its whole script, operation included.
        // 54 bytes: operation, pushed id, key and value, two drops, then the 25-byte address script;
        // 8 + 1 + 54 + 148 = 211 bytes at 3 per byte.
        {CYeltScript::BuildPut(P2pkh(), coins_test::NamespaceId(3), coins_test::B("k"), coins_test::B("v")), 633},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OutputDustThreshold(CTxOut(1, c.script), rate), c.threshold) << c.script.size();
        if (c.threshold > 0) {
            EXPECT_TRUE(IsOutputDust(CTxOut(c.threshold - 1, c.script), rate));
            EXPECT_FALSE(IsOutputDust(CTxOut(c.threshold, c.script), rate));
        }
    }
}

TEST_F(PolicyTest, VirtualSize)
{
    // The larger of the weight and 20 per sigop is divided by 4, rounding up. (401 + 3) / 4 = 101;
    // 21 sigops give 420, and (420 + 3) / 4 = 105; 20 sigops give 400, a tie with the weight, so
    // 100.
    EXPECT_EQ(VirtualSizeFromWeight(401, 0), 101);
    EXPECT_EQ(VirtualSizeFromWeight(401, 21), 105);
    EXPECT_EQ(VirtualSizeFromWeight(400, 20), 100);
    const CTransaction tx = Tx({CTxOut(1000, P2pkh())});
    const uint64_t plain = tx_detail::TransactionSize(tx, false);
    EXPECT_EQ(TransactionWeight(tx), int64_t(4 * plain));
    EXPECT_EQ(TransactionVirtualSize(tx, 0), int64_t(plain));
    EXPECT_EQ(TransactionVirtualSize(tx, 1000), (1000 * 20 + 3) / 4);

    CMutableTransaction w(tx);
    w.vin[0].scriptWitness.stack = {Bytes(71), Bytes(33)};
    const CTransaction wtx(w);
    // Witness bytes weigh one each: marker, flag, item count, two items with lengths.
    EXPECT_EQ(TransactionWeight(wtx), int64_t(4 * plain + 2 + 1 + 72 + 34));
}

CTxOut Standard(CAmount v = 10000) { return CTxOut(v, P2pkh()); }

TEST_F(PolicyTest, StandardnessReasons)
{
    PolicySettings& settings = GlobalPolicySettings();
    CScript push1650;
    // A push of this length adds three bytes, an opcode and a two-byte length: 1647 + 3 = 1650.
    push1650.PushData(Bytes(1647));
    ASSERT_EQ(push1650.size(), 1650u);
    CScript push1651;
    push1651.PushData(Bytes(1648));
    CScript notPush;
    notPush << OP_1 << OP_DUP;
    CScript yeltSig;
    yeltSig << OP_YELT_PUT;

    struct Case {
        const char* name;
        CTransaction tx;
        std::string reason; // empty: standard
        bool witness = true;
    };
    std::vector<Case> cases;
    cases.push_back({"plain", Tx({Standard()}), ""});
    cases.push_back({"version 1", Tx({Standard()}, 1), ""});
    cases.push_back({"version 3", Tx({Standard()}, 3), "version"});
    cases.push_back({"version 0", Tx({Standard()}, 0), "version"});
    cases.push_back({"key-value version", Tx({Standard()}, YELT_TX_VERSION), ""});
    cases.push_back({"sig 1650", Tx({Standard()}, 2, {push1650}), ""});
    cases.push_back({"sig 1651", Tx({Standard()}, 2, {push1651}), "scriptsig-size"});
    cases.push_back({"sig not push", Tx({Standard()}, 2, {notPush}), "scriptsig-not-pushonly"});
    cases.push_back({"sig key-value op", Tx({Standard()}, 2, {yeltSig}), "scriptsig-not-pushonly"});
    cases.push_back({"1-of-3", Tx({CTxOut(10000, Multisig(1, 3))}), ""});
    cases.push_back({"1-of-4", Tx({CTxOut(10000, Multisig(1, 4))}), "scriptpubkey"});
    cases.push_back({"0-of-2", Tx({CTxOut(10000, Multisig(0, 2))}), "scriptpubkey"});
    cases.push_back({"op_return 83", Tx({Standard(), CTxOut(0, NullData(83))}), ""});
    cases.push_back({"op_return 84", Tx({Standard(), CTxOut(0, NullData(84))}), "scriptpubkey"});
    cases.push_back({"two op_return", Tx({CTxOut(0, NullData(5)), CTxOut(0, NullData(5))}), "multi-op-return"});
    // The dust output stands last, yet dust is the reason given: the count of data outputs is
    // judged only after the outputs have been looked at one by one.
    cases.push_back(
        {"dust beats two op_return", Tx({CTxOut(0, NullData(5)), CTxOut(0, NullData(5)), Standard(545)}), "dust"});
    cases.push_back({"not dust", Tx({Standard(546)}), ""});
    cases.push_back({"witness v1", Tx({CTxOut(10000, Witness(1, 32))}), "scriptpubkey"});
    cases.push_back({"witness v1 off", Tx({CTxOut(10000, Witness(1, 32))}), "scriptpubkey", false});
    cases.push_back({"witness v0 on", Tx({CTxOut(10000, Witness(0, 20))}), ""});
    cases.push_back({"witness v0 off", Tx({CTxOut(10000, Witness(0, 20))}), "scriptpubkey", false});
    cases.push_back({"witness v0 sh off", Tx({CTxOut(10000, Witness(0, 32))}), "scriptpubkey", false});
    cases.push_back({"nonstandard", Tx({CTxOut(10000, CScript() << OP_NOP)}), "scriptpubkey"});
    cases.push_back({"key-value p2pkh",
                     Tx({CTxOut(10000, CYeltScript::BuildPut(P2pkh(), coins_test::NamespaceId(3), coins_test::B("k"),
                                                             coins_test::B("v")))},
                        YELT_TX_VERSION),
                     ""});
    // 546 would be enough for a bare key-hash output, but with the operation in front the
    // threshold is 633.
    cases.push_back({"key-value dust counts the operation",
                     Tx({CTxOut(546, CYeltScript::BuildPut(P2pkh(), coins_test::NamespaceId(3), coins_test::B("k"),
                                                           coins_test::B("v")))},
                        YELT_TX_VERSION),
                     "dust"});
    for (const Case& c : cases) {
        std::string reason = "untouched";
        const bool ok = IsStandardTransaction(c.tx, reason, c.witness);
        if (c.reason.empty()) {
            EXPECT_TRUE(ok) << c.name << ": " << reason;
            EXPECT_EQ(reason, "untouched") << c.name;
        } else {
            EXPECT_FALSE(ok) << c.name;
            EXPECT_EQ(reason, c.reason) << c.name;
        }
    }

    // 1-of-3 passed above with the default setting, so this refusal comes from the switch. It is
    // put back before the next setting is turned off, so each failure has one cause.
    settings.permitBareMultisig = false;
    std::string reason;
    EXPECT_FALSE(IsStandardTransaction(Tx({CTxOut(10000, Multisig(2, 3))}), reason, true));
    EXPECT_EQ(reason, "bare-multisig");
    settings.permitBareMultisig = true;
    settings.acceptDataCarrier = false;
    EXPECT_FALSE(IsStandardTransaction(Tx({Standard(), CTxOut(0, NullData(5))}), reason, true));
    EXPECT_EQ(reason, "scriptpubkey");
}

// A transaction of exactly the given weight, built from a key-hash output and padding inputs.
TEST_F(PolicyTest, WeightBoundIsExact)
{
    // The 60 scriptSigs of 1603 bytes bring the weight near the bound while each stays under the
    // 1650-byte limit, so scriptsig-size cannot be the reason that fires.
    auto weightWith = [&](size_t inputs, size_t lastPush) {
        std::vector<CScript> all(inputs);
        for (auto& s : all) s.PushData(Bytes(1600));
        CScript last;
        last.PushData(Bytes(lastPush));
        all.push_back(last);
        return Tx({Standard()}, 2, all);
    };
    bool sawOk = false, sawOver = false;
    // Without witness data, one more byte in the last push adds 4 to the weight: 1149 gives 4 *
    // 99999 = 399996 and 1150 gives 400000. The two weights tested below are therefore neighbours,
    // one on either side of the bound.
    for (size_t lastPush = 1140; lastPush < 1160; ++lastPush) {
        CTransaction tx = weightWith(60, lastPush);
        const int64_t w = TransactionWeight(tx);
        std::string reason;
        if (w == MAX_STANDARD_WEIGHT - 3 || w == MAX_STANDARD_WEIGHT + 1) {
            const bool ok = IsStandardTransaction(tx, reason, true);
            if (w <= MAX_STANDARD_WEIGHT) {
                EXPECT_TRUE(ok) << reason;
                sawOk = true;
            } else {
                EXPECT_FALSE(ok);
                EXPECT_EQ(reason, "tx-size");
                sawOver = true;
            }
        }
    }
    // If no length hit the two weights, the loop would check nothing and still pass; these flags
    // rule that out.
    EXPECT_TRUE(sawOk);
    EXPECT_TRUE(sawOver);
}

// view keeps a pointer to base, so base must be declared first, and a copy of the fixture would
// still point at the original's base.
struct SpendFixture {
    MemoryView base;
    CCoinsViewCache view{&base};
    CMutableTransaction spend;

    void AddInput(const CScript& prevScript, const CScript& scriptSig, std::vector<std::vector<unsigned char>> witness = {})
    {
        const COutPoint out(coins_test::Hash(0x50), uint32_t(spend.vin.size()));
        view.InsertCoin(out, CUnspentCoin(CTxOut(100000, prevScript), 1, false), false);
        spend.vin.emplace_back(out);
        spend.vin.back().scriptSig = scriptSig;
        spend.vin.back().scriptWitness.stack = std::move(witness);
    }
};

CScript PushOf(const CScript& script)
{
    CScript s;
    s.PushData(std::vector<unsigned char>(script.begin(), script.end()));
    return s;
}

CScript Checksigs(int n)
{
    CScript s;
    for (int i = 0; i < n; ++i) s << OP_CHECKSIG;
    return s;
}

TEST_F(PolicyTest, StandardInputsCountRedeemSigops)
{
    CScript push;
    push.PushData(Bytes(5));
    struct Case {
        CScript redeem;
        bool standard;
    };
    // The limit is 15 sigops in the redeem script. OP_CHECKMULTISIG counts as the number given by
    // the small-integer opcode right before it, so OP_15 passes and OP_16 fails; a data push is no
    // such opcode, and the count then falls back to 20.
    const Case cases[] = {
        {Checksigs(15), true},
        {Checksigs(16), false},
        {CScript() << OP_16 << OP_CHECKMULTISIG, false},
        {CScript() << OP_15 << OP_CHECKMULTISIG, true},
        {CScript(push) << OP_CHECKMULTISIG, false},
    };
    for (const Case& c : cases) {
        SpendFixture f;
        f.AddInput(P2sh(c.redeem), PushOf(c.redeem));
        EXPECT_EQ(HasStandardInputs(CTransaction(f.spend), f.view), c.standard) << c.redeem.size();
        // Behind a key-value operation the output still counts as script-hash.
        SpendFixture g;
        g.AddInput(CYeltScript::BuildDelete(P2sh(c.redeem), coins_test::NamespaceId(4), coins_test::B("k")),
                   PushOf(c.redeem));
        EXPECT_EQ(HasStandardInputs(CTransaction(g.spend), g.view), c.standard);
    }
    SpendFixture empty;
    empty.AddInput(P2sh(Checksigs(1)), CScript());
    EXPECT_FALSE(HasStandardInputs(CTransaction(empty.spend), empty.view));
    SpendFixture nonstd;
    nonstd.AddInput(CScript() << OP_NOP, CScript());
    EXPECT_FALSE(HasStandardInputs(CTransaction(nonstd.spend), nonstd.view));
    SpendFixture plain;
    // Passing with an empty scriptSig shows that signatures are not examined here; for a key hash
    // the type of the spent output decides.
    plain.AddInput(P2pkh(), CScript());
    EXPECT_TRUE(HasStandardInputs(CTransaction(plain.spend), plain.view));
}

TEST_F(PolicyTest, StandardWitnessLimits)
{
    struct Case {
        size_t scriptBytes;
        size_t items;
        size_t itemBytes;
        bool standard;
    };
    // The limits are 3600 script bytes, 100 items and 80 bytes per item. The script itself is the
    // last stack entry and is left out of the item count, so 100 items make a stack of 101.
    const Case cases[] = {
        {3600, 1, 80, true}, {3601, 1, 80, false}, {100, 100, 10, true}, {100, 101, 10, false}, {100, 2, 81, false},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<unsigned char>> stack(c.items, Bytes(c.itemBytes));
        stack.push_back(Bytes(c.scriptBytes, OP_NOP));
        SpendFixture f;
        f.AddInput(Witness(0, 32), CScript(), stack);
        EXPECT_EQ(HasStandardWitness(CTransaction(f.spend), f.view), c.standard) << c.scriptBytes << "/" << c.items;
    }
    // Script-hash wrapping a witness program: the redeem script is the program.
    SpendFixture wrapped;
    wrapped.AddInput(P2sh(Witness(0, 20)), PushOf(Witness(0, 20)), {Bytes(71), Bytes(33)});
    EXPECT_TRUE(HasStandardWitness(CTransaction(wrapped.spend), wrapped.view));
    // A key-value output whose address is a witness program is not looked through.
    SpendFixture yelt;
    // HasStandardInputs, in contrast, does look behind the operation, as
    // StandardInputsCountRedeemSigops shows, so the two checks can judge the same kind of output
    // differently.
    yelt.AddInput(CYeltScript::BuildDelete(Witness(0, 20), coins_test::NamespaceId(4), coins_test::B("k")), CScript(),
                  {Bytes(71), Bytes(33)});
    EXPECT_FALSE(HasStandardWitness(CTransaction(yelt.spend), yelt.view));
    // Witness data on a key-hash output is not standard; no witness data at all is.
    SpendFixture p2pkh;
    p2pkh.AddInput(P2pkh(), CScript(), {Bytes(1)});
    EXPECT_FALSE(HasStandardWitness(CTransaction(p2pkh.spend), p2pkh.view));
    SpendFixture none;
    none.AddInput(P2pkh(), CScript());
    EXPECT_TRUE(HasStandardWitness(CTransaction(none.spend), none.view));
}

} // namespace
