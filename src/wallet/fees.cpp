#include <wallet/fees.h>

#include <policy/fees.h>
#include <policy/policy.h>
#include <policy/txfee_limit.h>
#include <policy/txmempool.h>
#include <validation/admission.h>
#include <wallet/coincontrol.h>
#include <wallet/options.h>

#include <algorithm>
#include <limits>

namespace {

void SetReason(SmartFeeInfo* feeCalc, FeeEstimateReason reason)
{
    if (feeCalc != nullptr) feeCalc->reason = reason;
}

} // namespace

CAmount RequiredFeeForSize(uint64_t size)
{
    return std::max(g_walletSettings.minTxFee.FeeForSize(size),
                    GlobalAdmissionSettings().minRelayFeeRate.FeeForSize(size));
}

CAmount GetWalletMinimumFee(uint64_t size, const CCoinControlOptions& coinControl, const CMemPool& pool,
                            const CBlockPolicyEstimator& estimator, SmartFeeInfo* feeCalc)
{
    CAmount fee = 0;
    if (coinControl.feeRate) {
        fee = coinControl.feeRate->FeeForSize(size);
        SetReason(feeCalc, FeeEstimateReason::PayTxFee);
        if (coinControl.overrideFeeRate) return fee;
    } else if (const CFeeRatePerKB payTxFee = GetPayTxFee(); !coinControl.confirmTarget && payTxFee != CFeeRatePerKB(0)) {
        fee = payTxFee.FeeForSize(size);
        SetReason(feeCalc, FeeEstimateReason::PayTxFee);
    } else {
        const int64_t asked = coinControl.confirmTarget ? static_cast<int64_t>(*coinControl.confirmTarget)
                                                        : static_cast<int64_t>(g_walletSettings.txConfirmTarget);
        // Beyond any tracked range either way, so still "no estimate".
        const int32_t target = static_cast<int32_t>(std::min<int64_t>(asked, std::numeric_limits<int32_t>::max()));
        bool conservative = !coinControl.signalReplaceable;
        if (coinControl.feeMode == FeeEstimateStyle::Conservative) conservative = true;
        if (coinControl.feeMode == FeeEstimateStyle::Economical) conservative = false;

        fee = estimator.SmartFeeEstimate(target, feeCalc, conservative).FeeForSize(size);
        if (fee == 0) {
            fee = g_walletSettings.fallbackFee.FeeForSize(size);
            SetReason(feeCalc, FeeEstimateReason::Fallback);
        }
        const CAmount poolMin = pool.RollingMinFeeRate(GlobalAdmissionSettings().maxPoolBytes).FeeForSize(size);
        if (fee < poolMin) {
            fee = poolMin;
            SetReason(feeCalc, FeeEstimateReason::MempoolMin);
        }
    }

    const CAmount required = RequiredFeeForSize(size);
    if (required > fee) {
        fee = required;
        SetReason(feeCalc, FeeEstimateReason::Required);
    }
    const CAmount ceiling = g_maxTxFee.load();
    if (fee > ceiling) {
        fee = ceiling;
        SetReason(feeCalc, FeeEstimateReason::MaxTxFee);
    }
    return fee;
}

CFeeRatePerKB ChangeDiscardRate(const CBlockPolicyEstimator& estimator)
{
    const uint32_t longest = estimator.HighestTargetTracked(FeeEstimateHorizon::Long);
    const int32_t target = static_cast<int32_t>(std::min<uint32_t>(longest, std::numeric_limits<int32_t>::max()));
    const CFeeRatePerKB estimate = estimator.SmartFeeEstimate(target, nullptr, false);
    CFeeRatePerKB rate = g_walletSettings.discardFee;
    if (estimate != CFeeRatePerKB(0)) rate = std::min(estimate, rate);
    return std::max(rate, GlobalPolicySettings().dustRelayFee);
}
