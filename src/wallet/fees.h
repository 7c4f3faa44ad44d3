// What a wallet transaction pays: the least fee the wallet accepts for a
// size, the fee it aims for (and why), and the rate below which change is
// not worth an output.
//
// The reasons written into a SmartFeeInfo are the fee estimator's
// FeeEstimateReason: 1-4 come from the estimator, 5-9 from here.
//
// Thread-safety: no lock of its own. The wallet-wide settings are written
// at start-up (and by the command that sets the pay rate); the pool and the
// estimator lock themselves inside their calls.
#ifndef YELT_WALLET_FEES_H
#define YELT_WALLET_FEES_H

#include <policy/feerate.h>
#include <util/amount.h>

#include <cstdint>

class CBlockPolicyEstimator;
class CCoinControlOptions;
class CMemPool;
struct SmartFeeInfo;

/** The larger of the wallet minimum rate's ("-mintxfee") and the relay floor's fee for size bytes. */
CAmount RequiredFeeForSize(uint64_t size);

/**
 * The fee the wallet aims for at size bytes. In order: the coin control's
 * rate (returned as it is when it overrides), else the pay rate
 * ("-paytxfee") when the coin control names no target, else the smart
 * estimate for the coin control's target or "-txconfirmtarget" (the
 * fallback rate when there is none) raised to the pool's rolling minimum;
 * then raised to RequiredFeeForSize and cut to "-maxtxfee", which wins.
 * feeCalc, when given, receives the estimator's details and the reason of
 * the last rule that set the fee.
 */
CAmount GetWalletMinimumFee(uint64_t size, const CCoinControlOptions& coinControl, const CMemPool& pool,
                            const CBlockPolicyEstimator& estimator, SmartFeeInfo* feeCalc);

/**
 * The rate at which change is discarded into the fee: "-discardfee", or the
 * economical estimate for the longest tracked target when that is lower,
 * but never below the dust relay rate.
 */
CFeeRatePerKB ChangeDiscardRate(const CBlockPolicyEstimator& estimator);

#endif // YELT_WALLET_FEES_H
