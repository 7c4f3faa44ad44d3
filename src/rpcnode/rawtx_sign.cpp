// signrawtransaction: signs what it can with the keys given in the call, or
// else with the addressed wallet's, and reports per input what is still
// missing.
#include <rpcnode/rawtransaction.h>

#include <coins/coins.h>
#include <consensus/address_text.h>
#include <consensus/validation.h>
#include <primitives/core_io.h>
#include <primitives/transaction.h>
#include <rpc/argcheck.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <rpcnode/request_wallet.h>
#include <script/interpreter.h>
#include <script/keystore.h>
#include <script/script.h>
#include <script/script_error.h>
#include <script/standard.h>
#include <signing/sign.h>
#include <util/amount.h>
#include <util/strencodings.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

// Built on first use, kept for the life of the process; exact, case-sensitive names.
const std::map<std::string, int>& SighashTypes()
{
    static const std::map<std::string, int> types = {
        {"ALL", HASHTYPE_ALL},
        {"ALL|ANYONECANPAY", HASHTYPE_ALL | HASHTYPE_ANYONECANPAY},
        {"NONE", HASHTYPE_NONE},
        {"NONE|ANYONECANPAY", HASHTYPE_NONE | HASHTYPE_ANYONECANPAY},
        {"SINGLE", HASHTYPE_SINGLE},
        {"SINGLE|ANYONECANPAY", HASHTYPE_SINGLE | HASHTYPE_ANYONECANPAY},
    };
    return types;
}

void AppendInputErrorToJson(const CTxIn& in, UniValue& errors, const std::string& message)
{
    UniValue entry(UniValue::VOBJ);
    entry.pushKV("txid", in.prevout.hash.HexText());
    entry.pushKV("vout", static_cast<uint64_t>(in.prevout.n));
    UniValue witness(UniValue::VARR);
    for (const std::vector<unsigned char>& item : in.scriptWitness.stack) {
        witness.push_back(HexEncode(item.begin(), item.end()));
    }
    entry.pushKV("witness", witness);
    entry.pushKV("scriptSig", HexEncode(in.scriptSig.begin(), in.scriptSig.end()));
    entry.pushKV("sequence", static_cast<uint64_t>(in.nSequence));
    entry.pushKV("error", message);
    errors.push_back(entry);
}

} // namespace

UniValue signrawtransaction(const JSONRPCRequest& request)
{
    const std::unique_ptr<RequestWallet> wallet = PickRequestWallet(request);
    if (request.helpRequested || request.params.size() < 1 || request.params.size() > 4) {
        throw std::runtime_error(
            "signrawtransaction \"hexstring\" ( [{\"txid\":\"id\",\"vout\":n,\"scriptPubKey\":\"hex\","
            "\"redeemScript\":\"hex\"},...] [\"privatekey1\",...] sighashtype )\n"
            "\nSign inputs for raw transaction (serialized, hex-encoded).\n"
            "The second optional argument (may be null) is an array of previous transaction outputs that\n"
            "this transaction depends on but may not yet be in the block chain.\n"
            "The third optional argument (may be null) is an array of base58-encoded private\n"
            "keys that, if given, will be the only keys used to sign the transaction.\n"
            "\nArguments:\n"
            "1. \"hexstring\"     (string, required) The transaction hex string\n"
            "2. \"prevtxs\"       (string, optional) An json array of previous dependent transaction outputs\n"
            "     [               (json array of json objects, or 'null' if none provided)\n"
            "       {\n"
            "         \"txid\":\"id\",             (string, required) The transaction id\n"
            "         \"vout\":n,                  (numeric, required) The output number\n"
            "         \"scriptPubKey\": \"hex\",   (string, required) script key\n"
            "         \"redeemScript\": \"hex\",   (string, required for P2SH or P2WSH) redeem script\n"
            "         \"amount\": value            (numeric, required) The amount spent\n"
            "       }\n"
            "       ,...\n"
            "    ]\n"
            "3. \"privkeys\"     (string, optional) A json array of base58-encoded private keys for signing\n"
            "    [                  (json array of strings, or 'null' if none provided)\n"
            "      \"privatekey\"   (string) private key in base58-encoding\n"
            "      ,...\n"
            "    ]\n"
            "4. \"sighashtype\"     (string, optional, default=ALL) The signature hash type. Must be one of\n"
            "       \"ALL\"\n"
            "       \"NONE\"\n"
            "       \"SINGLE\"\n"
            "       \"ALL|ANYONECANPAY\"\n"
            "       \"NONE|ANYONECANPAY\"\n"
            "       \"SINGLE|ANYONECANPAY\"\n"
            "\nResult:\n"
            "{\n"
            "  \"hex\" : \"value\",           (string) The hex-encoded raw transaction with signature(s)\n"
            "  \"complete\" : true|false,   (boolean) If the transaction has a complete set of signatures\n"
            "  \"errors\" : [                 (json array of objects) Script verification errors (if there are "
            "any)\n"
            "    {\n"
            "      \"txid\" : \"hash\",           (string) The hash of the referenced, previous transaction\n"
            "      \"vout\" : n,                (numeric) The index of the output to spent and used as input\n"
            "      \"witness\" : [\"hex\", ...],  (array of strings) Witness data (if any)\n"
            "      \"scriptSig\" : \"hex\",       (string) The hex-encoded signature script\n"
            "      \"sequence\" : n,            (numeric) Script sequence number\n"
            "      \"error\" : \"text\"           (string) Verification or signing error related to the input\n"
            "    }\n"
            "    ,...\n"
            "  ]\n"
            "}\n"
            "\nExamples:\n" +
            BuildCliExample("signrawtransaction", "\"myhex\" \"[]\" \"[\\\"privatekey\\\"]\"") +
            BuildCurlExample("signrawtransaction", "\"myhex\", [], [\"privatekey\"]") +
            (wallet && wallet->IsEncrypted() ? "\nRequires wallet passphrase to be set with walletpassphrase call." : ""));
    }

    ThrowIfSafeMode();
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    if (wallet) wallet->LockForCall();
    CheckRPCParamTypes(request.params, {UniValue::VSTR, UniValue::VARR, UniValue::VARR, UniValue::VSTR}, true);

    CMutableTransaction mtx;
    if (!DecodeTransactionHex(mtx, request.params[0].get_str(), true, true)) {
        throw MakeRPCErrorObject(RPC_ERR_DESERIALIZATION, "TX decode failed");
    }

    CCoinsView empty;
    CCoinsViewCache view(&empty);
    FetchSpentCoins(view, mtx);

    // Keys given in the call live only in this store, in locked memory, and
    // are wiped when it goes away at the end of the call.
    CBasicKeyStore keystore;
    const bool givenKeys = request.params.size() > 2 && !request.params[2].isNull();
    if (givenKeys) {
        const UniValue& keys = request.params[2].get_array();
        for (size_t i = 0; i < keys.size(); ++i) {
            CBase58Secret secret;
            if (!secret.SetString(keys[i].get_str())) {
                throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Invalid private key");
            }
            const CKey key = secret.GetKey();
            if (!key.IsValid()) {
                throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Private key outside allowed range");
            }
            (void)keystore.AddPrivateKey(key);
        }
    } else if (wallet && wallet->IsLocked()) {
        throw MakeRPCErrorObject(RPC_ERR_UNLOCK_NEEDED, "Error: Please enter the wallet passphrase with walletpassphrase first.");
    }

    if (request.params.size() > 1 && !request.params[1].isNull()) {
        const UniValue& prevTxs = request.params[1].get_array();
        for (size_t idx = 0; idx < prevTxs.size(); ++idx) {
            const UniValue& p = prevTxs[idx];
            if (!p.isObject()) {
                throw MakeRPCErrorObject(RPC_ERR_DESERIALIZATION,
                                         "expected object with {\"txid'\",\"vout\",\"scriptPubKey\"}");
            }
            const UniValue& prevOut = p.get_obj();
            CheckRPCObjectTypes(prevOut, {{"txid", UniValue::VSTR}, {"vout", UniValue::VNUM},
                                          {"scriptPubKey", UniValue::VSTR}});
            const uint256 txid = ParseHashField(prevOut, "txid");
            const int nOut = find_value(prevOut, "vout").get_int();
            if (nOut < 0) throw MakeRPCErrorObject(RPC_ERR_DESERIALIZATION, "vout must be positive");
            const COutPoint out(txid, static_cast<uint32_t>(nOut));
            const std::vector<unsigned char> pkData = ParseHexField(prevOut, "scriptPubKey");
            const CScript scriptPubKey(pkData.begin(), pkData.end());

            {
                const CUnspentCoin& known = view.CoinOrEmpty(out);
                if (!known.IsSpent() && known.out.scriptPubKey != scriptPubKey) {
                    throw MakeRPCErrorObject(RPC_ERR_DESERIALIZATION,
                                             "Previous output scriptPubKey mismatch:\n" +
                                                 ScriptToAsmText(known.out.scriptPubKey, false) + "\nvs:\n" +
                                                 ScriptToAsmText(scriptPubKey, false));
                }
                CUnspentCoin coin;
                coin.out.scriptPubKey = scriptPubKey;
                coin.out.nValue = MAX_AMOUNT;
                if (prevOut.exists("amount")) coin.out.nValue = ParseAmountValue(find_value(prevOut, "amount"));
                coin.nHeight = 1;
                view.InsertCoin(out, std::move(coin), true);
            }

            // Given keys sign script outputs only with their redeem scripts.
            if (givenKeys && (scriptPubKey.IsScriptHashOutput(true) || scriptPubKey.IsWitnessScriptHashOutput(true))) {
                CheckRPCObjectTypes(prevOut, {{"txid", UniValue::VSTR},
                                              {"vout", UniValue::VNUM},
                                              {"scriptPubKey", UniValue::VSTR},
                                              {"redeemScript", UniValue::VSTR}});
                const std::vector<unsigned char> rsData =
                    ParseHexParam(find_value(prevOut, "redeemScript"), "redeemScript");
                const CScript redeemScript(rsData.begin(), rsData.end());
                (void)keystore.AddCScript(redeemScript);
                (void)keystore.AddCScript(BuildWitnessWrapperScript(redeemScript));
            }
        }
    }

    // Keys given in the call are the only ones used; else the wallet's.
    const CKeyStore& signingStore = givenKeys || !wallet ? static_cast<const CKeyStore&>(keystore) : wallet->KeyStore();

    int hashType = HASHTYPE_ALL;
    if (request.params.size() > 3 && !request.params[3].isNull()) {
        const auto it = SighashTypes().find(request.params[3].get_str());
        if (it == SighashTypes().end()) throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "Invalid sighash param");
        hashType = it->second;
    }
    const bool hashSingle = (hashType & ~HASHTYPE_ANYONECANPAY) == HASHTYPE_SINGLE;

    UniValue errors(UniValue::VARR);
    // Every check below runs against the transaction as it came in.
    const CTransaction txConst(mtx);
    for (uint32_t i = 0; i < mtx.vin.size(); ++i) {
        CTxIn& txin = mtx.vin[i];
        const CUnspentCoin& coin = view.CoinOrEmpty(txin.prevout);
        if (coin.IsSpent()) {
            AppendInputErrorToJson(txin, errors, "Input not found or already spent");
            continue;
        }
        const CScript& prevPubKey = coin.out.scriptPubKey;
        const CAmount amount = coin.out.nValue;

        InputSignatureData sigdata;
        if (!hashSingle || i < mtx.vout.size()) {
            const MutableTransactionSignatureCreator creator(signingStore, &mtx, i, amount, hashType);
            (void)ProduceScriptSignature(creator, prevPubKey, sigdata);
        }
        const TransactionSignatureChecker checker(&txConst, i, amount);
        sigdata = MergeInputSignatures(prevPubKey, checker, sigdata, SignatureDataFromInput(mtx, i));
        ApplySignatureDataToInput(mtx, i, sigdata);

        if (amount == MAX_AMOUNT && !txin.scriptWitness.stack.empty()) {
            throw MakeRPCErrorObject(RPC_ERR_TYPE, "Missing amount for " + coin.out.ToString());
        }
        ScriptErrorCode serror = SE_OK;
        if (!VerifyScript(txin.scriptSig, prevPubKey, &txin.scriptWitness, STANDARD_SCRIPT_VERIFY_FLAGS, checker,
                          &serror)) {
            if (serror == SE_STACK_UNDERFLOW) {
                AppendInputErrorToJson(txin, errors, "Unable to sign input, invalid stack size (possibly missing key)");
            } else {
                AppendInputErrorToJson(txin, errors, DescribeScriptError(serror));
            }
        }
    }

    UniValue result(UniValue::VOBJ);
    result.pushKV("hex", EncodeTransactionHex(CTransaction(mtx), 0));
    result.pushKV("complete", errors.empty());
    if (!errors.empty()) result.pushKV("errors", errors);
    return result;
}
