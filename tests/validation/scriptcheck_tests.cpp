// Input script checks: verdicts and their codes, the script execution cache
// (hits, misses under other flags, no entry for a failure) and deferred
// checks handed out instead of run.
#include "conn_test_util.h"
#include "yelt_test_util.h"

#include <consensus/validation.h>
#include <script/script_error.h>
#include <validation/scriptcheck.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using namespace coins_test;
using namespace conn_test;

namespace {

constexpr CAmount AMOUNT = 3 * COIN;

// Two coins paid to one key, and a transaction spending both, signed.
struct SignedSpend {
    CKey key = FixedKey(7);
    MemoryView base;
    COutPoint a{Hash(1), 0}, b{Hash(2), 5};
    CMutableTransaction m;

    SignedSpend()
    {
        base.coins[a] = CUnspentCoin(CTxOut(AMOUNT, PayToKey(key)), 1, false);
        base.coins[b] = CUnspentCoin(CTxOut(AMOUNT, PayToKey(key)), 1, false);
        m.vin.emplace_back(a);
        m.vin.emplace_back(b);
        m.vout.emplace_back(2 * AMOUNT - 1000, PayToKey(key));
        SignInput(key, m, 0, PayToKey(key), AMOUNT);
        SignInput(key, m, 1, PayToKey(key), AMOUNT);
    }
};

bool Check(const CTransaction& tx, CValidationState& state, const CCoinsViewCache& view, uint32_t flags,
           bool cacheFull, std::vector<CInputScriptCheck>* out = nullptr)
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    const PrecomputedTxHashes hashes(tx);
    return CheckInputs(tx, state, view, true, flags, false, cacheFull, hashes, out);
}

class ScriptChecks : public ::testing::Test
{
protected:
    void SetUp() override { SetupScriptExecutionCacheWithSize(2); }
};

} // namespace

TEST_F(ScriptChecks, SignedTransactionPassesUnderStandardFlags)
{
    SignedSpend s;
    CCoinsViewCache view(&s.base);
    CValidationState state;
    EXPECT_TRUE(Check(CTransaction(s.m), state, view, STANDARD_SCRIPT_VERIFY_FLAGS, false));
    EXPECT_TRUE(state.IsValid());
}

TEST_F(ScriptChecks, FailureCodesSeparatePolicyFromConsensus)
{
    struct Case {
        std::string name;
        bool cleanStackOnly; // else a signature over the wrong coin amount... a wrong key
        uint32_t flags;
        unsigned int code;
        int score;
        std::string reason;
    };
    const std::string falseTop = DescribeScriptError(SE_FALSE_RESULT);
    const std::vector<Case> cases = {
        // An extra item below the signature fails only the clean-stack rule.
        {"unclean stack", true, STANDARD_SCRIPT_VERIFY_FLAGS, REJECT_CODE_NONSTANDARD, 0,
         "non-mandatory-script-verify-flag (" + std::string(DescribeScriptError(SE_UNCLEAN_STACK)) + ")"},
        {"unclean stack, block flags", true, SCRIPT_VERIFY_P2SH, 0, 0, ""},
        // A signature by another key fails under every flag set.
        {"wrong key, mandatory only", false, SCRIPT_VERIFY_P2SH, REJECT_CODE_INVALID, 100,
         "mandatory-script-verify-flag-failed (" + falseTop + ")"},
    };
    for (const Case& c : cases) {
        SignedSpend s;
        if (c.cleanStackOnly) {
            CScript sig;
            sig << OP_1;
            sig.PushData(LegacySignature(s.key, s.m, 1, PayToKey(s.key), AMOUNT));
            s.m.vin[1].scriptSig = sig;
        } else {
            SignInput(FixedKey(8), s.m, 1, PayToKey(s.key), AMOUNT);
        }
        CCoinsViewCache view(&s.base);
        CValidationState state;
        const bool ok = Check(CTransaction(s.m), state, view, c.flags, true);
        EXPECT_EQ(ok, c.reason.empty()) << c.name;
        EXPECT_EQ(state.GetRejectReason(), c.reason) << c.name;
        if (!ok) {
            int score = -1;
            EXPECT_TRUE(state.IsInvalid(score)) << c.name;
            EXPECT_EQ(score, c.score) << c.name;
            EXPECT_EQ(state.GetRejectCode(), c.code) << c.name;
            EXPECT_EQ(state.GetDebugMessage(), "") << c.name;
            // A failure is never remembered.
            std::lock_guard<std::recursive_mutex> lock(cs_main);
            EXPECT_FALSE(ScriptExecutionCacheContains(ScriptExecutionCacheKey(CTransaction(s.m), c.flags), false))
                << c.name;
        }
    }

    // A wrong key under the standard flags: still a consensus failure, the
    // reason carrying the first run's error.
    SignedSpend s;
    SignInput(FixedKey(8), s.m, 0, PayToKey(s.key), AMOUNT);
    CCoinsViewCache view(&s.base);
    CValidationState state;
    EXPECT_FALSE(Check(CTransaction(s.m), state, view, STANDARD_SCRIPT_VERIFY_FLAGS, true));
    EXPECT_EQ(state.GetRejectCode(), REJECT_CODE_INVALID);
    EXPECT_EQ(state.GetRejectReason().rfind("mandatory-script-verify-flag-failed (", 0), 0u);
}

TEST_F(ScriptChecks, ExecutionCacheRemembersOnlyFullPassesUnderTheSameFlags)
{
    SignedSpend s;
    const CTransaction tx(s.m);
    const uint32_t flags = STANDARD_SCRIPT_VERIFY_FLAGS | SCRIPT_VERIFY_POOL_MODE;
    {
        CCoinsViewCache view(&s.base);
        CValidationState state;
        ASSERT_TRUE(Check(tx, state, view, flags, true));
    }
    // Same transaction, coins whose scripts would now fail: a hit runs nothing.
    MemoryView failing;
    for (const COutPoint& p : {s.a, s.b}) failing.coins[p] = CUnspentCoin(CTxOut(AMOUNT, CScript() << OP_ZERO), 1, false);
    CCoinsViewCache failingView(&failing);
    CValidationState hit;
    EXPECT_TRUE(Check(tx, hit, failingView, flags, false));
    // The hit released the entry for reuse but it stays findable.
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        EXPECT_TRUE(ScriptExecutionCacheContains(ScriptExecutionCacheKey(tx, flags), false));
    }
    // Without the pool-mode bit the key differs: scripts run and fail.
    CValidationState miss;
    EXPECT_FALSE(Check(tx, miss, failingView, STANDARD_SCRIPT_VERIFY_FLAGS, false));
    EXPECT_EQ(miss.GetRejectCode(), REJECT_CODE_INVALID);

    // The key: 55 bytes hashed, so a different witness gives a different key.
    CMutableTransaction w = s.m;
    w.vin[0].scriptWitness.stack.push_back({1});
    EXPECT_NE(ScriptExecutionCacheKey(CTransaction(w), flags), ScriptExecutionCacheKey(tx, flags));
    EXPECT_NE(ScriptExecutionCacheKey(tx, flags), ScriptExecutionCacheKey(tx, flags ^ 0x80000000));
}

TEST_F(ScriptChecks, PassWithoutCachingLeavesNoEntry)
{
    SignedSpend s;
    const CTransaction tx(s.m);
    CCoinsViewCache view(&s.base);
    CValidationState state;
    ASSERT_TRUE(Check(tx, state, view, SCRIPT_VERIFY_P2SH, false));
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    EXPECT_FALSE(ScriptExecutionCacheContains(ScriptExecutionCacheKey(tx, SCRIPT_VERIFY_P2SH), false));
}

TEST_F(ScriptChecks, DeferredChecksAreHandedOutNotRunNorCached)
{
    SignedSpend s;
    SignInput(FixedKey(8), s.m, 1, PayToKey(s.key), AMOUNT); // input 1 fails when run
    const CTransaction tx(s.m);
    CCoinsViewCache view(&s.base);
    std::vector<CInputScriptCheck> checks;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        const PrecomputedTxHashes hashes(tx);
        CValidationState state;
        ASSERT_TRUE(CheckInputs(tx, state, view, true, SCRIPT_VERIFY_P2SH, false, true, hashes, &checks));
        EXPECT_FALSE(ScriptExecutionCacheContains(ScriptExecutionCacheKey(tx, SCRIPT_VERIFY_P2SH), false));
        ASSERT_EQ(checks.size(), 2u);
        EXPECT_EQ(checks[0].InputIndex(), 0u);
        EXPECT_EQ(checks[1].InputIndex(), 1u);
        EXPECT_EQ(checks[0].GetScriptError(), SE_UNKNOWN); // not run yet
        EXPECT_TRUE(checks[0]());
        EXPECT_EQ(checks[0].GetScriptError(), SE_OK);
        EXPECT_FALSE(checks[1]());
        EXPECT_EQ(checks[1].GetScriptError(), SE_FALSE_RESULT);

        // Without running scripts nothing is handed out.
        std::vector<CInputScriptCheck> none;
        EXPECT_TRUE(CheckInputs(tx, state, view, false, SCRIPT_VERIFY_P2SH, false, true, hashes, &none));
        EXPECT_TRUE(none.empty());
    }
    // Swapping moves every field: the empty check is left behind.
    CInputScriptCheck moved;
    moved.swap(checks[1]);
    EXPECT_EQ(moved.InputIndex(), 1u);
    EXPECT_EQ(checks[1].Transaction(), nullptr);
    EXPECT_EQ(checks[1].GetScriptError(), SE_UNKNOWN);
}

TEST_F(ScriptChecks, CoinbaseRunsNothing)
{
    CMutableTransaction cb;
    cb.vin.emplace_back(COutPoint());
    cb.vin[0].scriptSig = CScript() << OP_ZERO << OP_ZERO;
    cb.vout.emplace_back(1, CScript() << OP_ZERO);
    MemoryView base;
    CCoinsViewCache view(&base);
    CValidationState state;
    std::vector<CInputScriptCheck> checks;
    EXPECT_TRUE(Check(CTransaction(cb), state, view, STANDARD_SCRIPT_VERIFY_FLAGS, true, &checks));
    EXPECT_TRUE(checks.empty());
}

TEST(ScriptExecutionCacheSize, FromTheSharedOption)
{
    struct Case {
        int64_t mib;
        uint32_t slots;
    };
    // Half of the option is this cache's; 1 MiB halves to nothing.
    const Case cases[] = {{-5, 2}, {0, 2}, {1, 2}, {2, 32768}, {3, 32768}, {4, 65536}};
    for (const Case& c : cases) {
        yelt_vtest::LogCatcher log;
        EXPECT_EQ(SetupScriptExecutionCacheWithSize(c.mib), c.slots) << c.mib;
        const std::string text = log.Take();
        EXPECT_NE(text.find("for script execution cache, able to store " + std::to_string(c.slots) + " elements"),
                  std::string::npos)
            << text;
    }
}
