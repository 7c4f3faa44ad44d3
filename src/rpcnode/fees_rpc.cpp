/*
 * Answers the fee estimate commands from the shared g_feeEstimator. Each command checks its usage
 * and parameter types, settles a target in blocks, asks the estimator for a rate and converts it
 * to an amount per 1000 bytes. A rate of zero means that no estimate was found, and the commands
 * report it differently: estimatefee returns -1, estimatesmartfee an "errors" array, and
 * estimaterawfee an "errors" array within the horizon concerned. The smart and raw commands share
 * ParseConfTarget for their bounds, while estimatefee adjusts its argument itself.
 */
#include <rpcnode/fees_rpc.h>

#include <policy/feerate.h>
#include <policy/fees.h>
#include <primitives/core_io.h>
#include <rpc/argcheck.h>
#include <util/strformat.h>

#include <cmath>
#include <stdexcept>
#include <string>

// Reads a confirmation target and throws unless it lies between 1 and the highest target the long
// horizon tracks, both included. If that highest target is 1008, then 1 and 1008 pass while 0 and
// 1009 are refused. The limit is asked of the estimator on each call, so the error text names the
// bound actually applied. A value that is not an integer already fails in get_int.
unsigned int ParseConfTarget(const UniValue& value)
{
    const int target = value.get_int();
    const unsigned int maxTarget = g_feeEstimator.HighestTargetTracked(FeeEstimateHorizon::Long);
    // The first test is what refuses 0, which the upper bound would let through. It also settles
    // negative values before the cast, which would turn -1 into 4294967295.
    if (target < 1 || static_cast<unsigned int>(target) > maxTarget) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER,
                                 FormatString("Invalid conf_target, must be between %u - %u", 1u, maxTarget));
    }
    return static_cast<unsigned int>(target);
}

UniValue estimatefee(const JSONRPCRequest& request)
{
    // Usage comes before the deprecation check, so the help text can be read even where the
    // command is not enabled.
    if (request.helpRequested || request.params.size() != 1) {
        throw std::runtime_error(
            "estimatefee nblocks\n\nDEPRECATED. Please use estimatesmartfee for more intelligent estimates.\n"
            "Estimates the approximate fee per kilobyte needed for a transaction to begin\n"
            "confirmation within nblocks blocks. Uses virtual transaction size of transaction\n"
            "as defined in BIP 141 (witness data is discounted).\n\nArguments:\n"
            "1. nblocks     (numeric, required)\n\nResult:\n"
            "n              (numeric) estimated fee-per-kilobyte\n\n"
            "A negative value is returned if not enough transactions and blocks\n"
            "have been observed to make an estimate.\n"
            "-1 is always returned for nblocks == 1 as it is impossible to calculate\n"
            "a fee that is high enough to get reliably included in the next block.\n\nExample:\n" +
            BuildCliExample("estimatefee", "6"));
    }
    // Tested before the parameter types: a node that has not enabled the command gives the
    // deprecation error whatever argument was passed.
    if (!IsDeprecatedRPCAllowed("estimatefee")) {
        throw MakeRPCErrorObject(RPC_ERR_METHOD_DEPRECATED,
                                 "estimatefee is deprecated and will be fully removed in v0.17. "
                                 "To use estimatefee in v0.16, restart yeltcoind with -deprecatedrpc=estimatefee.\n"
                                 "Projects should transition to using estimatesmartfee before upgrading to v0.17");
    }
    CheckRPCParamTypes(request.params, {UniValue::VNUM});
    int blocks = request.params[0].get_int();
    // Values below 1 are raised rather than refused, so 0 and -5 both ask for 1 block. No upper
    // bound is applied here; a large target goes to the estimator as it is.
    if (blocks < 1) blocks = 1;
    const CFeeRatePerKB rate = g_feeEstimator.BasicFeeEstimate(blocks);
    // Zero must not reach the caller as an amount, where it would read as "no fee needed"; a
    // negative number cannot be mistaken for a fee.
    if (rate == CFeeRatePerKB(0)) return -1.0;
    // The fee for 1000 bytes is the rate per kilobyte, which AmountToJson then writes in the form
    // used for amounts.
    return AmountToJson(rate.FeeForSize(1000));
}

UniValue estimatesmartfee(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() < 1 || request.params.size() > 2) {
        throw std::runtime_error(
            "estimatesmartfee conf_target (\"estimate_mode\")\n\n"
            "Estimates the approximate fee per kilobyte needed for a transaction to begin\n"
            "confirmation within conf_target blocks if possible and return the number of blocks\n"
            "for which the estimate is valid. Uses virtual transaction size as defined\n"
            "in BIP 141 (witness data is discounted).\n\nArguments:\n"
            "1. conf_target     (numeric) Confirmation target in blocks (1 - 1008)\n"
            "2. \"estimate_mode\" (string, optional, default=CONSERVATIVE) The fee estimate mode.\n"
            "                   Whether to return a more conservative estimate which also satisfies\n"
            "                   a longer history. A conservative estimate potentially returns a\n"
            "                   higher feerate and is more likely to be sufficient for the desired\n"
            "                   target, but is not as responsive to short term drops in the\n"
            "                   prevailing fee market.  Must be one of:\n"
            "       \"UNSET\" (defaults to CONSERVATIVE)\n       \"ECONOMICAL\"\n       \"CONSERVATIVE\"\n\n"
            "Result:\n{\n"
            "  \"feerate\" : x.x,     (numeric, optional) estimate fee rate in YELT/kB\n"
            "  \"errors\": [ str... ] (json array of strings, optional) Errors encountered during processing\n"
            "  \"blocks\" : n         (numeric) block number where estimate was found\n}\n\n"
            "The request target will be clamped between 2 and the highest target\n"
            "fee estimation is able to return based on how long it has been running.\n"
            "An error is returned if not enough transactions and blocks\n"
            "have been observed to make an estimate for any number of blocks.\n\nExample:\n" +
            BuildCliExample("estimatesmartfee", "6"));
    }
    CheckRPCParamTypes(request.params, {UniValue::VNUM, UniValue::VSTR});
    CheckRPCParamType(request.params[0], UniValue::VNUM);
    const unsigned int target = ParseConfTarget(request.params[0]);
    // Only ECONOMICAL clears this. A missing mode, UNSET and CONSERVATIVE all leave it set and so
    // give the same estimate.
    bool conservative = true;
    // Indexing past the end of the parameters yields a null value, so this covers an omitted mode
    // without a separate size test.
    if (!request.params[1].isNull()) {
        FeeEstimateStyle mode = FeeEstimateStyle::Unset;
        // A string that names no mode is an error and does not fall back to the default, so a
        // misspelt "ECONOMICAL" cannot quietly produce a conservative estimate.
        if (!ParseFeeEstimateMode(request.params[1].get_str(), mode)) {
            throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "Invalid estimate_mode parameter");
        }
        if (mode == FeeEstimateStyle::Economical) conservative = false;
    }
    SmartFeeInfo info;
    // The estimator returns the rate and also fills info, which tells the target the answer really
    // applies to.
    const CFeeRatePerKB rate = g_feeEstimator.SmartFeeEstimate(static_cast<int32_t>(target), &info, conservative);
    UniValue result(UniValue::VOBJ);
    // Exactly one of "feerate" and "errors" is written. A missing estimate is thus a normal result
    // and not an RPC error, and callers must look for the key.
    if (rate != CFeeRatePerKB(0)) {
        result.pushKV("feerate", AmountToJson(rate.FeeForSize(1000)));
    } else {
        UniValue errors(UniValue::VARR);
        errors.push_back("Insufficient data or no feerate found");
        result.pushKV("errors", errors);
    }
    // Written in both cases, and taken from the estimator instead of the request: by the help
    // text's lower limit of 2, a request for 1 can come back with 2.
    result.pushKV("blocks", info.usedTarget);
    return result;
}

namespace {

// Rounds to two decimals with halves going away from zero: 3.14159 becomes 314.159, then 314, then
// 3.14, and 0.125 becomes 12.5, then 13, then 0.13.
double RoundTwo(double v) { return std::round(v * 100.0) / 100.0; }

// Renders one range of fee rate buckets for the "pass" and "fail" keys. The bounds are rounded to
// whole numbers, so 1234.5 shows as 1235. The transaction counts keep two decimals, because they
// come from averages that decay per block and are seldom whole.
UniValue RangeJson(const BucketRangeStats& r)
{
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("startrange", std::round(r.rangeStart));
    obj.pushKV("endrange", std::round(r.rangeEnd));
    obj.pushKV("withintarget", RoundTwo(r.confirmedInTarget));
    obj.pushKV("totalconfirmed", RoundTwo(r.confirmedTotal));
    obj.pushKV("inmempool", RoundTwo(r.stillPending));
    obj.pushKV("leftmempool", RoundTwo(r.leftUnconfirmed));
    return obj;
}

} // namespace

UniValue estimaterawfee(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() < 1 || request.params.size() > 2) {
        throw std::runtime_error(
            "estimaterawfee conf_target (threshold)\n\nWARNING: This interface is unstable and may disappear or change!\n\n"
            "WARNING: This is an advanced API call that is tightly coupled to the specific\n"
            "         implementation of fee estimation. The parameters it can be called with\n"
            "         and the results it returns will change if the internal implementation changes.\n\n"
            "Estimates the approximate fee per kilobyte needed for a transaction to begin\n"
            "confirmation within conf_target blocks if possible. Uses virtual transaction size as\n"
            "defined in BIP 141 (witness data is discounted).\n\nArguments:\n"
            "1. conf_target (numeric) Confirmation target in blocks (1 - 1008)\n"
            "2. threshold   (numeric, optional) The proportion of transactions in a given feerate range that must have "
            "been\n               confirmed within conf_target in order to consider those feerates as high enough and "
            "proceed to check\n               lower buckets.  Default: 0.95\n\nResult:\n{\n"
            "  \"short\" : {            (json object, optional) estimate for short time horizon\n"
            "      \"feerate\" : x.x,        (numeric, optional) estimate fee rate in YELT/kB\n"
            "      \"decay\" : x.x,          (numeric) exponential decay (per block) for historical moving average "
            "of confirmation data\n"
            "      \"scale\" : x,            (numeric) The resolution of confirmation targets at this time horizon\n"
            "      \"pass\" : {              (json object, optional) information about the lowest range of feerates "
            "to succeed in meeting the threshold\n"
            "          \"startrange\" : x.x,     (numeric) start of feerate range\n"
            "          \"endrange\" : x.x,       (numeric) end of feerate range\n"
            "          \"withintarget\" : x.x,   (numeric) number of txs over history horizon in the feerate range "
            "that were confirmed within target\n"
            "          \"totalconfirmed\" : x.x, (numeric) number of txs over history horizon in the feerate range "
            "that were confirmed at any point\n"
            "          \"inmempool\" : x.x,      (numeric) current number of txs in mempool in the feerate range "
            "unconfirmed for at least target blocks\n"
            "          \"leftmempool\" : x.x,    (numeric) number of txs over history horizon in the feerate range "
            "that left mempool unconfirmed after target\n      },\n"
            "      \"fail\" : { ... },       (json object, optional) information about the highest range of feerates "
            "to fail to meet the threshold\n"
            "      \"errors\":  [ str... ]   (json array of strings, optional) Errors encountered during processing\n"
            "  },\n  \"medium\" : { ... },    (json object, optional) estimate for medium time horizon\n"
            "  \"long\" : { ... }          (json object) estimate for long time horizon\n}\n\n"
            "Results are returned for any horizon which tracks blocks up to the confirmation target.\n\nExample:\n" +
            BuildCliExample("estimaterawfee", "6 0.9"));
    }
    CheckRPCParamTypes(request.params, {UniValue::VNUM, UniValue::VNUM}, true);
    // Checked by itself as well, since ParseConfTarget needs a number here while the threshold may
    // be left out.
    CheckRPCParamType(request.params[0], UniValue::VNUM);
    const unsigned int target = ParseConfTarget(request.params[0]);
    double threshold = 0.95;
    // An omitted or null threshold keeps the default of 0.95.
    if (!request.params[1].isNull()) threshold = request.params[1].get_real();
    // Written as a negated range so that NaN is refused too: each comparison with NaN is false,
    // and a test for "below 0 or above 1" would let it pass. The value is a proportion, so 0, 0.95
    // and 1 are accepted while 95 is not.
    if (!(threshold >= 0 && threshold <= 1)) throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "Invalid threshold");

    UniValue result(UniValue::VOBJ);
    // The order of this list is the order of the keys in the result.
    for (FeeEstimateHorizon horizon : {FeeEstimateHorizon::Short, FeeEstimateHorizon::Medium, FeeEstimateHorizon::Long}) {
        // A horizon that does not reach the target is left out entirely, with no error entry. If
        // the short horizon tracked 12 blocks, a target of 20 would drop "short". The long horizon
        // stays in, because ParseConfTarget has already bounded the target by it.
        if (g_feeEstimator.HighestTargetTracked(horizon) < target) continue;
        // Declared inside the loop, so each horizon starts from a fresh record and shows nothing
        // left over from the one before.
        EstimateDetail detail;
        const CFeeRatePerKB rate =
            g_feeEstimator.estimateRawFee(static_cast<int32_t>(target), threshold, horizon, &detail);
        UniValue obj(UniValue::VOBJ);
        // With a rate, "pass" is written and "fail" only if some range failed. Without one there
        // is no "pass", and the failing range explains the result.
        if (rate != CFeeRatePerKB(0)) {
            obj.pushKV("feerate", AmountToJson(rate.FeeForSize(1000)));
            obj.pushKV("decay", detail.decay);
            obj.pushKV("scale", static_cast<uint64_t>(detail.scale));
            obj.pushKV("pass", RangeJson(detail.pass));
            // Every bucket passed when no range failed.
            if (detail.fail.rangeStart != -1) obj.pushKV("fail", RangeJson(detail.fail));
        } else {
            obj.pushKV("decay", detail.decay);
            obj.pushKV("scale", static_cast<uint64_t>(detail.scale));
            // Written without the test for -1 used above, so the key is present whenever no rate
            // was found, and the range may then hold that marker as its start.
            obj.pushKV("fail", RangeJson(detail.fail));
            UniValue errors(UniValue::VARR);
            // The error belongs to this horizon's object alone: the loop goes on, and another
            // horizon can still deliver a rate in the same answer.
            errors.push_back("Insufficient data or no feerate found which meets threshold");
            obj.pushKV("errors", errors);
        }
        result.pushKV(FeeEstimateHorizonName(horizon), obj);
    }
    return result;
}
