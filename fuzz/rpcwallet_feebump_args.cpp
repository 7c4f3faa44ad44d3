// The arguments of bumpfee: the input is the JSON array of a call's
// parameters (the txid text and the options object), read as the command
// reads them before it takes any lock.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <policy/fees.h>
#include <rpcwallet/feebump.h>
#include <util/amount.h>
#include <util/uint256.h>
#include <wallet/coincontrol.h>

#include <univalue.h>

#include <exception>
#include <string>

using namespace yelt_fuzz;

int FuzzRpcWalletFeeBumpArgs(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    UniValue params;
    if (!params.read(std::string(reinterpret_cast<const char*>(data), size)) || !params.isArray()) return 0;

    uint256 txid;
    CCoinControlOptions coinControl;
    CAmount totalFee = -1;
    try {
        ParseFeeBumpArgs(params, txid, coinControl, totalFee);
    } catch (const UniValue& error) {
        // Only the command's own codes: a wrong type or unknown key, a bad value.
        const int code = error["code"].get_int();
        FUZZ_CHECK(code == -3 || code == -8);
        FUZZ_CHECK(!error["message"].get_str().empty());
        return 0;
    } catch (const std::exception&) {
        // The JSON reader's plain errors (a fraction, a number out of range).
        return 0;
    }

    // Accepted: a string and at most an object, read as given.
    FUZZ_CHECK(params.size() >= 1 && params[0].isStr());
    const UniValue options = params.size() > 1 ? params[1] : UniValue(UniValue::VOBJ);
    FUZZ_CHECK(options.isObject());
    FUZZ_CHECK(totalFee >= 0);
    FUZZ_CHECK(totalFee == 0 || !coinControl.confirmTarget);
    if (totalFee > 0) FUZZ_CHECK(options["totalFee"].get_int64() == totalFee);
    if (coinControl.confirmTarget) {
        FUZZ_CHECK(options["totalFee"].isNull());
        FUZZ_CHECK(*coinControl.confirmTarget >= 1);
        FUZZ_CHECK(static_cast<int64_t>(*coinControl.confirmTarget) == options["confTarget"].get_int64());
        FUZZ_CHECK(*coinControl.confirmTarget <= g_feeEstimator.HighestTargetTracked(FeeEstimateHorizon::Long));
    }
    const UniValue& replaceable = options["replaceable"];
    FUZZ_CHECK(coinControl.signalReplaceable == (replaceable.isNull() ? true : replaceable.get_bool()));
    // Nothing else of the coin control is the options' business.
    FUZZ_CHECK(!coinControl.HasSelection() && !coinControl.allowOtherInputs && !coinControl.overrideFeeRate);
    FUZZ_CHECK(!coinControl.feeRate);
    // The txid text, read back, gives the same value.
    uint256 again;
    again.SetHexString(txid.HexText());
    FUZZ_CHECK(again == txid);
    return 0;
}
