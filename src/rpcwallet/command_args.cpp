/*
 * Turns the raw JSON parameters of wallet commands into checked argument structs, keys, outpoints
 * and paths. The readers touch no wallet state, apart from the key store that ReadMultisigKeys is
 * given for lookups, and they report bad input by throwing, so a caller gets either a complete
 * result or none. Small local helpers share the handling of optional positions, notes, fee options
 * and running totals between the two send readers.
 */
#include <rpcwallet/command_args.h>

#include <consensus/address_text.h>
#include <policy/fees.h>
#include <rpc/argcheck.h>
#include <rpc/protocol.h>
#include <rpcnode/fees_rpc.h>
#include <rpcnode/misc.h>
#include <rpcwallet/wallet_commands.h>
#include <script/base58.h>
#include <util/strencodings.h>

#include <set>
#include <stdexcept>

namespace {

// Only builds the error object; the caller has to throw it. What is thrown is a UniValue, not a
// std::exception, so a handler for the latter does not catch it.
UniValue Error(int code, const std::string& message) { return MakeRPCErrorObject(code, message); }

// Whether a positional parameter was given (named arguments leave gaps as null).
bool Given(const UniValue& params, size_t index) { return params.size() > index && !params[index].isNull(); }

// An empty string counts as not given, so no blank note is stored. A toIndex of 0 means the
// command has no "to" note; 0 is free for this because the first position holds the destination or
// the account.
void ReadNotes(const UniValue& params, size_t commentIndex, size_t toIndex, std::map<std::string, std::string>& notes)
{
    if (Given(params, commentIndex) && !params[commentIndex].get_str().empty()) {
        notes["comment"] = params[commentIndex].get_str();
    }
    if (toIndex != 0 && Given(params, toIndex) && !params[toIndex].get_str().empty()) {
        notes["to"] = params[toIndex].get_str();
    }
}

// "replaceable", "conf_target" and "estimate_mode" from their positions.
void ReadFeeOptions(const UniValue& params, size_t first, CCoinControlOptions& options)
{
    // The three options sit side by side: with first = 5 they are read from positions 5, 6 and 7.
    // A position left out or null keeps the value that options already has.
    if (Given(params, first)) options.signalReplaceable = params[first].get_bool();
    if (Given(params, first + 1)) options.confirmTarget = ParseConfTarget(params[first + 1]);
    if (Given(params, first + 2) && !ParseFeeEstimateMode(params[first + 2].get_str(), options.feeMode)) {
        throw Error(RPC_ERR_INVALID_PARAMETER, "Invalid estimate_mode parameter");
    }
}

// The total so far plus amount, refused beyond the money range, so no sum of
// amounts that each lie in the range can overflow.
CAmount AddToTotal(CAmount total, CAmount amount)
{
    const CAmount sum = total + amount;
    if (!MoneyRange(sum)) throw Error(RPC_ERR_TYPE, "Amount out of range");
    return sum;
}

// Member types are checked as the JSON reader does; a wrong one is the
// reader's plain error, which importmulti reports as "Missing required fields".
std::vector<std::string> ReadTextArray(const UniValue& request, const char* member)
{
    std::vector<std::string> texts;
    const UniValue& value = request[member];
    // A missing member reads as null and gives an empty list, so the caller need not test for it
    // first.
    if (value.isNull()) return texts;
    for (const UniValue& item : value.get_array().getValues()) texts.push_back(item.get_str());
    return texts;
}

} // namespace

// Positions 0 and 1 are required and are read without the Given test; the later ones are optional.
// The amount must be above zero, so 0 is refused even if the parser accepts it.
SendToAddressArgs ReadSendToAddressArgs(const UniValue& params)
{
    SendToAddressArgs args;
    args.destination = ParseAddress(params[0].get_str());
    if (!IsDestinationValid(args.destination)) throw Error(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Invalid address");
    args.amount = ParseAmountValue(params[1]);
    if (args.amount <= 0) throw Error(RPC_ERR_TYPE, "Invalid amount for send");
    ReadNotes(params, 2, 3, args.notes);
    args.subtractFee = Given(params, 4) && params[4].get_bool();
    ReadFeeOptions(params, 5, args.options);
    return args;
}

SendManyArgs ReadSendManyArgs(const UniValue& params)
{
    SendManyArgs args;
    args.account = ParseAccountName(params[0]);
    const UniValue& amounts = params[1].get_obj();
    args.minDepth = Given(params, 2) ? params[2].get_int() : 1;
    ReadNotes(params, 3, 0, args.notes);
    // Starts as an empty array so that the loop over it below needs no separate case when the
    // parameter is absent.
    UniValue subtractFrom(UniValue::VARR);
    if (Given(params, 4)) subtractFrom = params[4].get_array();
    ReadFeeOptions(params, 5, args.options);

    std::set<CTxDestination> seen;
    const std::vector<std::string>& keys = amounts.getKeys();
    const std::vector<UniValue>& values = amounts.getValues();
    for (size_t i = 0; i < keys.size(); ++i) {
        const std::string& key = keys[i];
        SendManyPayee payee;
        payee.destination = ParseAddress(key);
        if (!IsDestinationValid(payee.destination)) {
            throw Error(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Invalid Yeltcoin address: " + key);
        }
        // Duplicates are found by decoded destination, not by text, so two spellings of one
        // address are refused as well as a repeated key.
        if (!seen.insert(payee.destination).second) {
            throw Error(RPC_ERR_INVALID_PARAMETER, "Invalid parameter, duplicated address: " + key);
        }
        payee.amount = ParseAmountValue(values[i]);
        if (payee.amount <= 0) throw Error(RPC_ERR_TYPE, "Invalid amount for send");
        args.total = AddToTotal(args.total, payee.amount);
        for (size_t j = 0; j < subtractFrom.size(); ++j) {
            // Matching is by the exact text of the key. With payees A and B and a list holding
            // only B, B alone bears the fee; naming B twice changes nothing.
            if (subtractFrom[j].get_str() == key) payee.subtractFee = true;
        }
        payee.script = BuildDestinationScript(payee.destination);
        args.payees.push_back(std::move(payee));
    }
    return args;
}

COutPoint ReadLockUnspentOutput(const UniValue& element)
{
    const UniValue& output = element.get_obj();
    CheckRPCObjectTypes(output, {{"txid", RPCTypeSpec(UniValue::VSTR)}, {"vout", RPCTypeSpec(UniValue::VNUM)}});
    const std::string& txidText = output["txid"].get_str();
    if (!IsHexString(txidText)) throw Error(RPC_ERR_INVALID_PARAMETER, "Invalid parameter, expected hex txid");
    const int vout = output["vout"].get_int();
    // Output indexes start at 0, so only negatives are refused. Without this test the cast below
    // would turn -1 into 4294967295.
    if (vout < 0) throw Error(RPC_ERR_INVALID_PARAMETER, "Invalid parameter, vout must be positive");
    uint256 txid;
    txid.SetHexString(txidText);
    return COutPoint(txid, static_cast<uint32_t>(vout));
}

std::vector<CPubKey> ReadMultisigKeys(const CKeyStore& store, const UniValue& keys)
{
    const UniValue& keyTexts = keys.get_array();
    std::vector<CPubKey> result;
    for (size_t i = 0; i < keyTexts.size(); ++i) {
        const std::string& text = keyTexts[i].get_str();
        // A public key has 33 bytes compressed or 65 uncompressed, hence 66 or 130 hex digits.
        // Other text is taken as an address whose key is looked up in the store.
        const bool hexKey = IsHexString(text) && (text.size() == 66 || text.size() == 130);
        result.push_back(hexKey ? PubKeyFromHex(text) : PubKeyFromAddress(store, text));
    }
    return result;
}

CKey ReadPrivateKey(const std::string& text)
{
    CBase58Secret secret;
    if (!secret.SetString(text)) throw Error(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Invalid private key encoding");
    CKey key = secret.GetKey();
    // Text can decode properly and still hold a number that is no valid key, so this second test
    // has its own message.
    if (!key.IsValid()) throw Error(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Private key outside allowed range");
    return key;
}

MultiImportRequest ReadMultiImportRequest(const UniValue& request)
{
    MultiImportRequest r;
    const UniValue& scriptField = request["scriptPubKey"];
    // The JSON type picks the form: a string is a raw script in hex, an object with "address" is
    // an address, and anything else is refused.
    r.isHexScript = scriptField.isStr();
    if (!r.isHexScript && !(scriptField.isObject() && scriptField.exists("address"))) {
        throw Error(RPC_ERR_INVALID_PARAMETER, "Invalid scriptPubKey");
    }
    r.redeemScriptHex = request.exists("redeemscript") ? request["redeemscript"].get_str() : std::string();
    r.pubkeys = ReadTextArray(request, "pubkeys");
    r.keys = ReadTextArray(request, "keys");
    // The test is for presence, so an explicit null reaches get_bool and raises the reader's type
    // error, unlike the two lists above, where null counts as absent.
    r.internal = request.exists("internal") ? request["internal"].get_bool() : false;
    r.watchOnly = request.exists("watchonly") ? request["watchonly"].get_bool() : false;
    r.label = !r.internal && request.exists("label") ? request["label"].get_str() : std::string();

    if (r.isHexScript) {
        const std::string& hex = scriptField.get_str();
        if (!IsHexString(hex)) throw Error(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Invalid scriptPubKey");
        const std::vector<unsigned char> bytes = DecodeHexString(hex);
        r.script = CScript(bytes.begin(), bytes.end());
    } else {
        r.destination = ParseAddress(scriptField["address"].get_str());
        if (!IsDestinationValid(r.destination)) throw Error(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Invalid address");
        r.script = BuildDestinationScript(r.destination);
    }

    // The conflicts between options are tested after the script is decoded, so bad hex without
    // "internal" is reported as "Invalid scriptPubKey" and not as the missing flag.
    if (r.watchOnly && !r.keys.empty()) {
        throw Error(RPC_ERR_INVALID_PARAMETER, "Incompatibility found between watchonly and keys");
    }
    if (r.internal && request.exists("label")) {
        throw Error(RPC_ERR_INVALID_PARAMETER, "Incompatibility found between internal and label");
    }
    if (!r.internal && r.isHexScript) {
        throw Error(RPC_ERR_INVALID_PARAMETER, "Internal must be set for hex scriptPubKey");
    }
    return r;
}

std::string ReadPathParam(const UniValue& value)
{
    const std::string& path = value.get_str();
    // A std::string can hold a NUL, but C file functions stop at it, so a name such as "a", NUL,
    // "b" would open the file "a".
    if (path.find('\0') != std::string::npos) {
        throw Error(RPC_ERR_INVALID_PARAMETER, "The file name must not contain a NUL character");
    }
    return path;
}
