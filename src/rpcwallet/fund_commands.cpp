// fundrawtransaction: wallet inputs, and at most one change output, added
// to a raw transaction so that it pays its outputs and the fee. Nothing is
// signed, stored or sent.
#include <rpcwallet/fund_commands.h>

#include <consensus/address_text.h>
#include <policy/fees.h>
#include <primitives/core_io.h>
#include <rpc/argcheck.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <rpcnode/fees_rpc.h>
#include <rpcwallet/wallet_commands.h>
#include <script/standard.h>
#include <util/strformat.h>
#include <wallet/addresstype.h>
#include <wallet/coincontrol.h>
#include <wallet/wallet.h>

#include <set>
#include <stdexcept>
#include <string>

namespace {

// A member that is absent or null counts as not given.
bool Has(const UniValue& object, const char* key) { return !object[key].isNull(); }

} // namespace

// Reading stops at the first bad member, so when several are wrong the order of the blocks below
// decides which error the client sees. Whatever is not given keeps the default from
// FundRawOptions: change position -1, no locking and an empty subtract list.
FundRawOptions ParseFundRawOptions(const UniValue& params)
{
    FundRawOptions parsed;
    if (params.size() < 2 || params[1].isNull()) return parsed;
    const UniValue& options = params[1];
    // The boolean form has to be handled before the type check below, which demands an object in
    // this place and would refuse it.
    if (options.isBool()) {
        parsed.coinControl.allowWatchOnly = options.get_bool();
        return parsed;
    }
    // The command itself has checked only the first argument. With a boolean or no options this
    // line is not reached, and a third argument of the wrong type is then caught by get_bool in
    // DecodeFundRawTransaction.
    CheckRPCParamTypes(params, {UniValue::VSTR, UniValue::VOBJ, UniValue::VBOOL});
    // The blocks below look up only the names they know, so without this strict check a misspelt
    // member would be ignored in silence.
    CheckRPCObjectTypes(options,
                        {
                            {"changeAddress", UniValue::VSTR},
                            {"changePosition", UniValue::VNUM},
                            {"change_type", UniValue::VSTR},
                            {"includeWatching", UniValue::VBOOL},
                            {"lockUnspents", UniValue::VBOOL},
                            {"reserveChangeKey", UniValue::VBOOL},
                            {"feeRate", RPCTypeSpec(UniValue::VNULL, true)},
                            {"subtractFeeFromOutputs", UniValue::VARR},
                            {"replaceable", UniValue::VBOOL},
                            {"conf_target", UniValue::VNUM},
                            {"estimate_mode", UniValue::VSTR},
                        },
                        true, true);
    CCoinControlOptions& coinControl = parsed.coinControl;
    // ParseAddress reports unreadable text through the destination it returns, so validity is
    // tested before the destination is stored.
    if (Has(options, "changeAddress")) {
        const CTxDestination destination = ParseAddress(options["changeAddress"].get_str());
        if (!IsDestinationValid(destination)) {
            throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, "changeAddress must be a valid yeltcoin address");
        }
        coinControl.changeDestination = destination;
    }
    // Only read here: the range depends on the number of outputs, which is known once the hex is
    // decoded, so CheckFundRawPositions tests it.
    if (Has(options, "changePosition")) parsed.changePosition = options["changePosition"].get_int();
    if (Has(options, "change_type")) {
        // A given address already fixes the type of the change output. Has treats null as not
        // given, so a null changeAddress next to a change_type is accepted.
        if (Has(options, "changeAddress")) {
            throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER,
                                     "Cannot specify both changeAddress and address_type options");
        }
        const std::string& text = options["change_type"].get_str();
        const AddressType type = ParseAddressType(text, coinControl.changeType);
        // ADDRESS_TYPE_NONE is an error only for non-empty text; for an empty string the parser's
        // answer is stored, whatever it is.
        if (!text.empty() && type == ADDRESS_TYPE_NONE) {
            throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, FormatString("Unknown change type '%s'", text));
        }
        coinControl.changeType = type;
    }
    if (Has(options, "includeWatching")) coinControl.allowWatchOnly = options["includeWatching"].get_bool();
    if (Has(options, "lockUnspents")) parsed.lockUnspents = options["lockUnspents"].get_bool();
    // The flag records that a rate was given, which a rate of zero could not show by itself.
    if (Has(options, "feeRate")) {
        coinControl.feeRate = CFeeRatePerKB(ParseAmountValue(options["feeRate"]));
        coinControl.overrideFeeRate = true;
    }
    // The array is taken over unread; CheckFundRawPositions reads its elements one by one.
    if (Has(options, "subtractFeeFromOutputs")) parsed.subtractFeeFromOutputs = options["subtractFeeFromOutputs"].get_array();
    if (Has(options, "replaceable")) coinControl.signalReplaceable = options["replaceable"].get_bool();
    // An explicit rate leaves nothing to estimate, so a target beside it is refused instead of one
    // silently winning over the other.
    if (Has(options, "conf_target")) {
        if (Has(options, "feeRate")) {
            throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "Cannot specify both conf_target and feeRate");
        }
        coinControl.confirmTarget = ParseConfTarget(options["conf_target"]);
    }
    if (Has(options, "estimate_mode")) {
        // The conflict is tested before the mode is parsed, so a feeRate together with an unknown
        // mode reports the conflict, not the mode.
        if (Has(options, "feeRate")) {
            throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "Cannot specify both estimate_mode and feeRate");
        }
        if (!ParseFeeEstimateMode(options["estimate_mode"].get_str(), coinControl.feeMode)) {
            throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "Invalid estimate_mode parameter");
        }
    }
    return parsed;
}

// The hex alone can be ambiguous: a transaction without inputs starts its input list with a zero
// count, the same byte that marks the witness form. Transactions to be funded often have no inputs
// yet, hence the third argument.
CMutableTransaction DecodeFundRawTransaction(const UniValue& params)
{
    // Both readings are allowed unless the caller decides. A given true leaves just the witness
    // reading, a given false just the plain one; null counts as not given.
    bool tryNoWitness = true;
    bool tryWitness = true;
    if (params.size() > 2 && !params[2].isNull()) {
        const bool witness = params[2].get_bool();
        tryNoWitness = !witness;
        tryWitness = witness;
    }
    CMutableTransaction tx;
    if (!DecodeTransactionHex(tx, params[0].get_str(), tryNoWitness, tryWitness)) {
        throw MakeRPCErrorObject(RPC_ERR_DESERIALIZATION, "TX decode failed");
    }
    return tx;
}

// The checks stop at the first failure, in the order output count, change position, then the
// subtract list from its front. The count must be that of the transaction before funding.
std::set<int> CheckFundRawPositions(const FundRawOptions& options, size_t outputCount)
{
    if (outputCount == 0) throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "TX must have at least one output");
    // -1 means that no position was asked for. Change may also go behind the last output, so with
    // 2 outputs 0, 1 and 2 pass and 3 fails. The test for negative values comes before the cast,
    // which would turn them into huge numbers.
    if (options.changePosition != -1 &&
        (options.changePosition < 0 || static_cast<size_t>(options.changePosition) > outputCount)) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "changePosition out of bounds");
    }
    std::set<int> positions;
    for (size_t i = 0; i < options.subtractFeeFromOutputs.size(); ++i) {
        const int position = options.subtractFeeFromOutputs[i].get_int();
        // The set holds only positions that passed every check, so a repeated bad value is
        // reported for what is wrong with it: with 2 outputs, [1, 1] is a duplicate, but [5, 5]
        // fails at its first element as too large.
        if (positions.count(position) != 0) {
            throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER,
                                     FormatString("Invalid parameter, duplicated position: %d", position));
        }
        if (position < 0) {
            throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER,
                                     FormatString("Invalid parameter, negative position: %d", position));
        }
        // Negative values are gone by now, so the cast keeps the number. Unlike the change
        // position, the output count itself is refused: with 2 outputs, position 2 names no
        // existing output that could pay.
        if (static_cast<size_t>(position) >= outputCount) {
            throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER,
                                     FormatString("Invalid parameter, position too large: %d", position));
        }
        positions.insert(position);
    }
    return positions;
}

namespace {

// Options are parsed before the hex and positions are checked last, so a bad option is reported
// ahead of undecodable hex. The transaction lives only in this call; the caller gets the result
// back as hex.
UniValue fundrawtransaction(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() < 1 || request.params.size() > 3) {
        throw std::runtime_error(
            "fundrawtransaction \"hexstring\" ( options iswitness )\n"
            "\nAdd inputs to a transaction until it has enough in value to meet its out value.\n"
            "This will not modify existing inputs, and will add at most one change output to the outputs.\n"
            "No existing outputs will be modified unless \"subtractFeeFromOutputs\" is specified.\n"
            "The inputs added will not be signed; use signrawtransaction for that.\n"
            "\nArguments:\n"
            "1. \"hexstring\"           (string, required) The hex string of the raw transaction\n"
            "2. options                 (object, optional)\n"
            "   {\n"
            "     \"changeAddress\"          (string, optional, default pool address) The address to receive the change\n"
            "     \"changePosition\"         (numeric, optional, default random) The index of the change output\n"
            "     \"change_type\"            (string, optional) The output type of the change: \"legacy\", \"p2sh-segwit\" or \"bech32\"\n"
            "     \"includeWatching\"        (boolean, optional, default false) Also select inputs which are watch only\n"
            "     \"lockUnspents\"           (boolean, optional, default false) Lock selected unspent outputs\n"
            "     \"feeRate\"                (numeric, optional, default not set) Set a specific fee rate in coins/kB\n"
            "     \"subtractFeeFromOutputs\" (array, optional) The zero-based output indexes that pay the fee in equal shares\n"
            "     \"replaceable\"            (boolean, optional) Marks this transaction as BIP125 replaceable\n"
            "     \"conf_target\"            (numeric, optional) Confirmation target (in blocks)\n"
            "     \"estimate_mode\"          (string, optional, default UNSET) \"UNSET\", \"ECONOMICAL\" or \"CONSERVATIVE\"\n"
            "   }\n"
            "   A boolean in place of the object sets only includeWatching.\n"
            "3. iswitness               (boolean, optional) Whether the hex is the serialisation with witness data\n"
            "\nResult:\n"
            "{\n"
            "  \"hex\":       \"value\", (string)  The funded raw transaction (hex)\n"
            "  \"changepos\": n,         (numeric) The position of the added change output, or -1\n"
            "  \"fee\":       n,         (numeric) The fee the funded transaction pays\n"
            "}\n"
            "\nExamples:\n" +
            BuildCliExample("fundrawtransaction", "\"rawtransactionhex\"") +
            BuildCurlExample("fundrawtransaction", "\"rawtransactionhex\""));
    }
    ThrowIfSafeMode();
    // Only the first type is fixed here because the second argument may be a boolean or an object;
    // ParseFundRawOptions sorts that out.
    CheckRPCParamTypes(request.params, {UniValue::VSTR});
    wallet->WaitForChainSync();

    FundRawOptions options = ParseFundRawOptions(request.params);
    CMutableTransaction tx = DecodeFundRawTransaction(request.params);
    const std::set<int> subtract = CheckFundRawPositions(options, tx.vout.size());

    CAmount fee = 0;
    // Passed by reference: it goes in as the requested position and comes back as the one reported
    // in "changepos". The copy leaves the parsed options unchanged.
    int changePosition = options.changePosition;
    std::string failure;
    if (!wallet->FundTransactionInputs(tx, fee, changePosition, failure, options.lockUnspents, subtract,
                                       options.coinControl)) {
        // The wallet's own text becomes the error message, and the local transaction is dropped
        // with whatever was done to it.
        throw MakeRPCErrorObject(RPC_ERR_WALLET, failure);
    }
    UniValue result(UniValue::VOBJ);
    result.pushKV("hex", EncodeTransactionHex(CTransaction(tx)));
    result.pushKV("changepos", changePosition);
    result.pushKV("fee", AmountToJson(fee));
    return result;
}

// The argument names stand in the order of params[0] to params[2], which the code above reads by
// position.
const CRPCCommand FUND_ROWS[] = {
    {"rawtransactions", "fundrawtransaction", &fundrawtransaction, {"hexstring", "options", "iswitness"}},
};

} // namespace

// The array has static storage, so the rows stay valid after the return.
WalletCommandRows FundCommandRows() { return WalletCommandRows{FUND_ROWS, std::size(FUND_ROWS)}; }
