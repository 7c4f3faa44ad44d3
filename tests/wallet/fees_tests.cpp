// The wallet's fee rules against the node's fee estimator and a pool of the
// test's own: the required fee, the fee aimed for with its reason, and the
// change discard rate.
#include <wallet/coincontrol.h>
#include <wallet/fees.h>
#include <wallet/options.h>

#include <policy/fees.h>
#include <policy/policy.h>
#include <policy/txfee_limit.h>
#include <policy/txmempool.h>
#include <validation/admission.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

// Spreads the low 24 bits of n over the first three bytes, so ids differ for every n below 2^24.
// For n = 300 the bytes are 0x2c, 0x01, 0x00. The fixed byte 30 keeps the id from being all zero,
// even for n = 0.
uint256 TxId(uint32_t n)
{
    uint256 id;
    id.begin()[0] = static_cast<unsigned char>(n);
    id.begin()[1] = static_cast<unsigned char>(n >> 8);
    id.begin()[2] = static_cast<unsigned char>(n >> 16);
    id.begin()[30] = 0xfe;
    return id;
}

/**
 * An estimator that saw 400 blocks, each confirming ten transactions paying
 * from rate to rate + 900 per kB in the next block.
 */
std::unique_ptr<CBlockPolicyEstimator> EstimatorConfirming(CAmount rate)
{
    auto est = std::make_unique<CBlockPolicyEstimator>();
    uint32_t n = 0;
    // An empty block first brings the estimator to height 1, the entry height of the first ten
    // samples.
    est->ProcessBlockTxs(1, {});
    // The passes run from h = 1 to 399 and end with the block at height 400, so 3990 transactions
    // confirm, each under its own id.
    for (uint32_t h = 1; h < 400; ++h) {
        std::vector<FeeTxSample> block;
        for (int i = 0; i < 10; ++i) {
            FeeTxSample t;
            t.txid = TxId(++n);
            // With a size of 1000 the fee equals the rate per kB: for a rate of 20000 the ten
            // samples pay 20000, 20100 and so on up to 20900.
            t.fee = rate + 100 * i;
            t.vsize = 1000;
            t.height = h;
            // Each transaction is tracked at height h before the block at h + 1 that holds it is
            // processed, which makes every one a confirmation after one block.
            est->TrackTx(t, true);
            block.push_back(t);
        }
        est->ProcessBlockTxs(h + 1, block);
    }
    return est;
}

// The fee rules read process-wide settings, which the tests overwrite freely. The fixture saves
// them, starts each test from the defaults, and puts the saved values back, so no test depends on
// what ran before it.
class WalletFees : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // All four values are copied before the first reset below; a reset placed earlier would
        // make TearDown restore defaults instead of the caller's settings.
        m_wallet = g_walletSettings;
        m_admission = GlobalAdmissionSettings();
        m_policy = GlobalPolicySettings();
        m_maxTxFee = g_maxTxFee.load();
        g_walletSettings = WalletSettings();
        GlobalAdmissionSettings() = AdmissionSettings();
        GlobalPolicySettings() = PolicySettings();
        g_maxTxFee = DEFAULT_MAX_TX_FEE;
    }
    void TearDown() override
    {
        // This also runs after a failed ASSERT has ended a test body early, so changed settings do
        // not leak into the next test.
        g_walletSettings = m_wallet;
        GlobalAdmissionSettings() = m_admission;
        GlobalPolicySettings() = m_policy;
        g_maxTxFee = m_maxTxFee;
    }

    // Sets the pool's rolling minimum directly, so a test needs no pool filled to its limit. The
    // pool's lock is held for the change.
    void RaisePoolMinimum(CMemPool& pool, CAmount perKB)
    {
        std::lock_guard<std::recursive_mutex> lock(pool.poolLock);
        pool.RaiseRollingMinFee(CFeeRatePerKB(perKB));
    }

    WalletSettings m_wallet;
    AdmissionSettings m_admission;
    PolicySettings m_policy;
    CAmount m_maxTxFee = 0;
};

// The required fee is size times the higher of the two minimum rates, divided by 1000. Both rates
// are set again for each row, so the order of rows does not matter.
TEST_F(WalletFees, RequiredFeeIsTheHigherOfWalletAndRelayMinimum)
{
    struct Case {
        CAmount walletMin;
        CAmount relayMin;
        uint64_t size;
        CAmount required;
    };
    // One byte at 100000 per kB needs 100000 * 1 / 1000 = 100. Ten bytes at a rate of 1 come to
    // less than one unit, and the result is lifted to 1.
    const Case cases[] = {
        {100000, 1000, 250, 25000}, // the defaults: 250 bytes need 25000
        {100000, 1000, 0, 0},
        {100000, 1000, 1, 100},
        {1000, 100000, 250, 25000},  // a relay floor above the wallet's wins
        {1, 1, 10, 1},               // never 0 for a non-empty size
        {2000, 1000, 1000000, 2000000},
        // A rate at the money range: the fee for its size, not an overflow.
        {MAX_AMOUNT, 1000, 250, MAX_AMOUNT / 4},
    };
    for (const Case& c : cases) {
        g_walletSettings.minTxFee = CFeeRatePerKB(c.walletMin);
        GlobalAdmissionSettings().minRelayFeeRate = CFeeRatePerKB(c.relayMin);
        EXPECT_EQ(RequiredFeeForSize(c.size), c.required) << c.walletMin << " " << c.relayMin << " " << c.size;
    }
}

// Each row: the settings and coin control, the pool minimum, whether the
// estimator has data; the fee and the reason recorded for 250 bytes.
TEST_F(WalletFees, FeeAndReasonForEachRule)
{
    struct Case {
        const char* what;
        std::optional<CAmount> controlRate;
        bool overrideRate;
        // Empty leaves the choice to the wallet's default target. A value also switches off
        // payTxFee, as two pairs of rows show.
        std::optional<unsigned int> target;
        CAmount payTxFee;
        CAmount walletMin;
        CAmount fallback;
        // A rate per kB, while maxTxFee below is a total for the transaction. 0 leaves the new
        // pool's minimum untouched.
        CAmount poolMin;
        CAmount maxTxFee;
        bool estimates; // the estimator knows 20000-20900 per kB confirm at once

        CAmount fee; // ESTIMATED: the estimator's rate
        FeeEstimateReason reason;
    };
    // No real fee is negative, so this marker cannot be mistaken for an expected amount.
    const CAmount ESTIMATED = -1;
    // At 250 bytes a fee is a quarter of its rate: the fallback of 2000000 gives 500000. The rows
    // that expect an estimate lower walletMin to 1000, because at 100000 the required fee of 25000
    // would exceed an estimate of about 5000 and hide it.
    const Case cases[] = {
        {"defaults, no estimate: the fallback rate", {}, false, {}, 0, 100000, 2000000, 0, 10000000, false, 500000,
         FeeEstimateReason::Fallback},
        {"a control rate that overrides is paid exactly, below the floor", 5000, true, {}, 0, 100000, 2000000, 0,
         10000000, false, 1250, FeeEstimateReason::PayTxFee},
        {"a control rate that overrides is paid exactly, above the ceiling", 100000000, true, {}, 0, 100000, 2000000,
         0, 10000000, false, 25000000, FeeEstimateReason::PayTxFee},
        {"a control rate without override is raised to the required fee", 5000, false, {}, 0, 100000, 2000000, 0,
         10000000, false, 25000, FeeEstimateReason::Required},
        {"a control rate without override is cut to the ceiling", 100000000, false, {}, 0, 100000, 2000000, 0,
         10000000, false, 10000000, FeeEstimateReason::MaxTxFee},
        {"a control rate wins over the pay rate", 300000, false, {}, 200000, 100000, 2000000, 0, 10000000, false,
         75000, FeeEstimateReason::PayTxFee},
        {"the pay rate without a target", {}, false, {}, 200000, 100000, 2000000, 0, 10000000, false, 50000,
         FeeEstimateReason::PayTxFee},
        {"a target sets the pay rate aside: the fallback", {}, false, 6, 200000, 100000, 2000000, 0, 10000000, false,
         500000, FeeEstimateReason::Fallback},
        {"a target sets the pay rate aside: the estimate", {}, false, 6, 200000, 1000, 2000000, 0, 10000000, true,
         ESTIMATED, FeeEstimateReason::Conservative},
        {"the estimate for the default target", {}, false, {}, 0, 1000, 2000000, 0, 10000000, true, ESTIMATED,
         FeeEstimateReason::Conservative},
        {"a target beyond the tracked range: the fallback", {}, false, 5000, 0, 1000, 2000000, 0, 10000000, true,
         500000, FeeEstimateReason::Fallback},
        {"the fallback raised to the pool minimum", {}, false, {}, 0, 100000, 2000000, 3000000, 10000000, false,
         750000, FeeEstimateReason::MempoolMin},
        {"the estimate raised to the pool minimum", {}, false, {}, 0, 1000, 2000000, 40000, 10000000, true, 10000,
         FeeEstimateReason::MempoolMin},
        {"a pool minimum below the fallback changes nothing", {}, false, {}, 0, 100000, 2000000, 1000000, 10000000,
         false, 500000, FeeEstimateReason::Fallback},
        {"the pay rate raised to the required fee", {}, false, {}, 1000, 100000, 2000000, 0, 10000000, false, 25000,
         FeeEstimateReason::Required},
        {"no fallback: the required fee", {}, false, {}, 0, 100000, 0, 0, 10000000, false, 25000,
         FeeEstimateReason::Required},
        {"a required fee above the ceiling is cut to it", {}, false, {}, 0, 100000, 0, 0, 10000, false, 10000,
         FeeEstimateReason::MaxTxFee},
        {"a wallet minimum at the money range is cut to the ceiling", {}, false, {}, 0, MAX_AMOUNT, 0, 0, 10000000,
         false, 10000000, FeeEstimateReason::MaxTxFee},
    };
    // The estimators are built once and shared, since the fee call takes them by const reference
    // and the long history need not be replayed for each row.
    const std::unique_ptr<CBlockPolicyEstimator> empty = std::make_unique<CBlockPolicyEstimator>();
    const std::unique_ptr<CBlockPolicyEstimator> full = EstimatorConfirming(20000);
    for (const Case& c : cases) {
        g_walletSettings.payTxFee = CFeeRatePerKB(c.payTxFee);
        g_walletSettings.minTxFee = CFeeRatePerKB(c.walletMin);
        g_walletSettings.fallbackFee = CFeeRatePerKB(c.fallback);
        g_maxTxFee = c.maxTxFee;
        // A new pool for each row keeps a raised minimum from reaching the rows after it.
        CMemPool pool;
        if (c.poolMin != 0) RaisePoolMinimum(pool, c.poolMin);
        CCoinControlOptions control;
        if (c.controlRate) control.feeRate = CFeeRatePerKB(*c.controlRate);
        control.overrideFeeRate = c.overrideRate;
        control.confirmTarget = c.target;

        const CBlockPolicyEstimator& est = c.estimates ? *full : *empty;
        SmartFeeInfo info;
        const CAmount fee = GetWalletMinimumFee(250, control, pool, est, &info);
        if (c.fee == ESTIMATED) {
            // The estimate lies in the bucket of the rates that confirmed.
            EXPECT_GE(fee, 5000) << c.what;
            // The bounds are 250 bytes at 20000 and at 21000 per kB, which leaves a little room
            // above the highest confirmed rate of 20900, or 5225.
            EXPECT_LE(fee, 5250) << c.what;
        } else {
            EXPECT_EQ(fee, c.fee) << c.what;
        }
        // Comparing the texts makes a failure print readable reasons instead of enum numbers.
        EXPECT_EQ(FeeEstimateReasonText(info.reason), FeeEstimateReasonText(c.reason)) << c.what;
        // Without a record the fee is the same.
        EXPECT_EQ(GetWalletMinimumFee(250, control, pool, est, nullptr), fee) << c.what;
    }
}

// The estimate is conservative for that mode, economical for that mode, and
// otherwise conservative unless the transaction signals replaceability. On
// this history only a conservative estimate takes the longer horizon.
TEST_F(WalletFees, EstimateModeFollowsFeeModeThenReplaceability)
{
    struct Case {
        FeeEstimateStyle mode;
        bool replaceable;
        bool conservative;
    };
    const Case cases[] = {
        {FeeEstimateStyle::Unset, false, true},         {FeeEstimateStyle::Unset, true, false},
        {FeeEstimateStyle::Conservative, false, true},  {FeeEstimateStyle::Conservative, true, true},
        {FeeEstimateStyle::Economical, false, false},   {FeeEstimateStyle::Economical, true, false},
    };
    const std::unique_ptr<CBlockPolicyEstimator> full = EstimatorConfirming(20000);
    // At the default minimum of 100000 per kB, 1000 bytes would require 100000, far above the
    // estimate near 20000, and the reason would be Required in every row.
    g_walletSettings.minTxFee = CFeeRatePerKB(1000);
    CMemPool pool;
    for (const Case& c : cases) {
        CCoinControlOptions control;
        control.feeMode = c.mode;
        control.signalReplaceable = c.replaceable;
        SmartFeeInfo info;
        (void)GetWalletMinimumFee(1000, control, pool, *full, &info);
        EXPECT_EQ(info.reason == FeeEstimateReason::Conservative, c.conservative)
            << static_cast<int>(c.mode) << " " << c.replaceable << " " << FeeEstimateReasonText(info.reason);
        // For the economical rows the check above says only what the reason is not; this one also
        // rules out the enumerator with value 0.
        EXPECT_GE(static_cast<uint32_t>(info.reason), 1u);
    }
}

TEST_F(WalletFees, EstimatorFillsTheRecordForTheTargetAsked)
{
    const std::unique_ptr<CBlockPolicyEstimator> full = EstimatorConfirming(20000);
    g_walletSettings.minTxFee = CFeeRatePerKB(1000);
    CMemPool pool;
    CCoinControlOptions control;
    control.confirmTarget = 4;
    SmartFeeInfo info;
    (void)GetWalletMinimumFee(1000, control, pool, *full, &info);
    EXPECT_EQ(info.requestedTarget, 4);
    // The history can answer for the target itself, so the target used is the one asked for.
    EXPECT_EQ(info.usedTarget, 4);
    EXPECT_GE(info.detail.pass.rangeStart, 0);

    // The default target comes from "-txconfirmtarget".
    g_walletSettings.txConfirmTarget = 9;
    // A target in the coin control would win over the setting, so it has to be cleared. The record
    // still holds 4 from the first call, and reading 9 afterwards shows that it was filled anew.
    control.confirmTarget.reset();
    (void)GetWalletMinimumFee(1000, control, pool, *full, &info);
    EXPECT_EQ(info.requestedTarget, 9);
}

// The expected rate is the estimate capped by the discard setting and then raised to dust, in that
// order. With an estimate of 20000, a setting of 1000 and dust of 3000, the cap gives 1000 and the
// floor 3000. Without an estimate the setting takes its place.
TEST_F(WalletFees, DiscardRateBetweenDustAndTheDiscardSetting)
{
    struct Case {
        const char* what;
        std::optional<CAmount> confirming; // rates the estimator saw confirm
        CAmount discard;
        CAmount dust;
        // 0 means that the exact rate is not known beforehand and must equal the estimator's own
        // answer.
        CAmount rate;
    };
    const Case cases[] = {
        {"no estimate: the discard setting", {}, 10000, 3000, 10000},
        {"no estimate, discard below dust: dust", {}, 1000, 3000, 3000},
        {"an estimate above the discard setting: the setting", 20000, 10000, 3000, 10000},
        {"an estimate between dust and the setting: the estimate", 5000, 10000, 3000, 0},
        {"an estimate below dust: dust", 1000, 10000, 3000, 3000},
        {"a setting below dust, an estimate above both: dust", 20000, 1000, 3000, 3000},
    };
    for (const Case& c : cases) {
        g_walletSettings.discardFee = CFeeRatePerKB(c.discard);
        GlobalPolicySettings().dustRelayFee = CFeeRatePerKB(c.dust);
        // Each row needs its own history, so the estimator is built anew; an empty one has no
        // estimate to give.
        const std::unique_ptr<CBlockPolicyEstimator> est =
            c.confirming ? EstimatorConfirming(*c.confirming) : std::make_unique<CBlockPolicyEstimator>();
        const CAmount rate = ChangeDiscardRate(*est).FeePerK();
        if (c.rate == 0) {
            // Asks the estimator directly for the longest target its long horizon tracks, to
            // compare with what ChangeDiscardRate returned.
            const CAmount estimate =
                est->SmartFeeEstimate(static_cast<int32_t>(est->HighestTargetTracked(FeeEstimateHorizon::Long)),
                                      nullptr, false)
                    .FeePerK();
            // Both bounds are strict, so the comparison below cannot pass because the rate was
            // merely capped or raised. Confirmed rates of 5000 to 5900 lie well between 3000 and
            // 10000. A failure here ends the test, with the remaining rows not run.
            ASSERT_GT(estimate, c.dust) << c.what;
            ASSERT_LT(estimate, c.discard) << c.what;
            EXPECT_EQ(rate, estimate) << c.what;
        } else {
            EXPECT_EQ(rate, c.rate) << c.what;
        }
    }
}

} // namespace
