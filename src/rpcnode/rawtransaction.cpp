// The raw-transaction table, and the commands that decode, look up, create
// and combine transactions.
#include <rpcnode/rawtransaction.h>
#include <rpcnode/register.h>

#include <coins/coins.h>
#include <consensus/address_text.h>
#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <policy/rbf.h>
#include <policy/txmempool.h>
#include <primitives/core_io.h>
#include <primitives/transaction.h>
#include <rpc/argcheck.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <script/interpreter.h>
#include <script/script.h>
#include <script/standard.h>
#include <signing/sign.h>
#include <util/strformat.h>
#include <validation/chainstate.h>
#include <validation/tip.h>

#include <cstdint>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>

namespace {

using ChainLock = std::lock_guard<std::recursive_mutex>;

const CRPCCommand kRawTransactionRows[] = {
    {"rawtransactions", "getrawtransaction", &getrawtransaction, {"txid", "verbose", "blockhash"}},
    {"rawtransactions", "createrawtransaction", &createrawtransaction, {"inputs", "outputs", "locktime", "replaceable"}},
    {"rawtransactions", "decoderawtransaction", &decoderawtransaction, {"hexstring", "iswitness"}},
    {"rawtransactions", "decodescript", &decodescript, {"hexstring"}},
    {"rawtransactions", "sendrawtransaction", &sendrawtransaction, {"hexstring", "allowhighfees"}},
    {"rawtransactions", "combinerawtransaction", &combinerawtransaction, {"txs"}},
    {"rawtransactions", "signrawtransaction", &signrawtransaction, {"hexstring", "prevtxs", "privkeys", "sighashtype"}},
    {"blockchain", "gettxoutproof", &gettxoutproof, {"txids", "blockhash"}},
    {"blockchain", "verifytxoutproof", &verifytxoutproof, {"proof"}},
};

const std::string TX_JSON_HELP =
    "  \"txid\" : \"id\",        (string) The transaction id (same as provided)\n"
    "  \"hash\" : \"id\",        (string) The transaction hash (differs from txid for witness transactions)\n"
    "  \"size\" : n,             (numeric) The serialized transaction size\n"
    "  \"vsize\" : n,            (numeric) The virtual transaction size (differs from size for witness "
    "transactions)\n"
    "  \"version\" : n,          (numeric) The version\n"
    "  \"locktime\" : ttt,       (numeric) The lock time\n"
    "  \"vin\" : [               (array of json objects)\n"
    "     {\n"
    "       \"txid\": \"id\",    (string) The transaction id\n"
    "       \"vout\": n,         (numeric) The output number\n"
    "       \"scriptSig\": {     (json object) The script\n"
    "         \"asm\": \"asm\",  (string) asm\n"
    "         \"hex\": \"hex\"   (string) hex\n"
    "       },\n"
    "       \"txinwitness\": [\"hex\", ...] (array of string) hex-encoded witness data (if any)\n"
    "       \"sequence\": n      (numeric) The script sequence number\n"
    "     }\n"
    "     ,...\n"
    "  ],\n"
    "  \"vout\" : [              (array of json objects)\n"
    "     {\n"
    "       \"value\" : x.xxx,            (numeric) The value in YQC\n"
    "       \"n\" : n,                    (numeric) index\n"
    "       \"scriptPubKey\" : {          (json object)\n"
    "         \"asm\" : \"asm\",          (string) the asm\n"
    "         \"hex\" : \"hex\",          (string) the hex\n"
    "         \"reqSigs\" : n,            (numeric) The required sigs\n"
    "         \"type\" : \"pubkeyhash\",  (string) The type, eg 'pubkeyhash'\n"
    "         \"addresses\" : [           (json array of string)\n"
    "           \"address\"        (string) yeltcoin address\n"
    "           ,...\n"
    "         ]\n"
    "       }\n"
    "     }\n"
    "     ,...\n"
    "  ],\n";

} // namespace

void RegisterRawTransactionRpcCommands(CRPCCommandTable& table)
{
    RegisterRPCCommandRows(table, kRawTransactionRows, sizeof(kRawTransactionRows) / sizeof(kRawTransactionRows[0]));
}

void TransactionToJsonWithBlock(const CTransaction& tx, const uint256& hashBlock, UniValue& entry)
{
    TransactionToJson(tx, uint256(), entry, true, GetRPCSerializationFlags());
    if (hashBlock.IsZero()) return;
    entry.pushKV("blockhash", hashBlock.HexText());
    const CBlockIndex* index = LookupBlockIndex(hashBlock);
    if (!index) return;
    if (chainActive.Includes(index)) {
        entry.pushKV("confirmations", 1 + chainActive.Height() - index->nHeight);
        entry.pushKV("time", index->GetBlockTime());
        entry.pushKV("blocktime", index->GetBlockTime());
    } else {
        entry.pushKV("confirmations", 0);
    }
}

void FetchSpentCoins(CCoinsViewCache& view, const CMutableTransaction& tx)
{
    // Holds nothing and keeps no state, so one instance serves every call.
    static CCoinsView empty;
    ChainLock lock(cs_main);
    if (!pcoinsTip) return; // no chain state loaded: nothing is known
    std::lock_guard<std::recursive_mutex> poolLock(mempool.poolLock);
    CCoinsViewMemPool poolView(pcoinsTip.get(), mempool);
    view.ReplaceBase(&poolView);
    for (const CTxIn& in : tx.vin) (void)view.CoinOrEmpty(in.prevout);
    view.ReplaceBase(&empty);
}

UniValue getrawtransaction(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() < 1 || request.params.size() > 3) {
        throw std::runtime_error(
            "getrawtransaction \"txid\" ( verbose \"blockhash\" )\n"
            "\nNOTE: By default this function only works for mempool transactions. If the -txindex option is\n"
            "enabled, it also works for blockchain transactions. If the block which contains the transaction\n"
            "is known, its hash can be provided even for nodes without -txindex. Note that if a blockhash is\n"
            "provided, only that block will be searched and if the transaction is in the mempool or other\n"
            "blocks, or if this node does not have the given block available, the transaction will not be found.\n"
            "\nReturn the raw transaction data.\n"
            "\nIf verbose is 'true', returns an Object with information about 'txid'.\n"
            "If verbose is 'false' or omitted, returns a string that is serialized, hex-encoded data for 'txid'.\n"
            "\nArguments:\n"
            "1. \"txid\"      (string, required) The transaction id\n"
            "2. verbose     (bool, optional, default=false) If false, return a string, otherwise return a json "
            "object\n"
            "3. \"blockhash\" (string, optional) The block in which to look for the transaction\n"
            "\nResult (if verbose is not set or set to false):\n"
            "\"data\"      (string) The serialized, hex-encoded data for 'txid'\n"
            "\nResult (if verbose is set to true):\n"
            "{\n"
            "  \"in_active_chain\": b, (bool) Whether specified block is in the active chain or not (only present "
            "with explicit \"blockhash\" argument)\n"
            "  \"hex\" : \"data\",       (string) The serialized, hex-encoded data for 'txid'\n" +
            TX_JSON_HELP +
            "  \"blockhash\" : \"hash\",   (string) the block hash\n"
            "  \"confirmations\" : n,      (numeric) The confirmations\n"
            "  \"time\" : ttt,             (numeric) The transaction time in seconds since epoch (Jan 1 1970 GMT)\n"
            "  \"blocktime\" : ttt         (numeric) The block time in seconds since epoch (Jan 1 1970 GMT)\n"
            "}\n" +
            BuildHelpExamples("getrawtransaction", "\"mytxid\" true", "\"mytxid\", true"));
    }

    ChainLock lock(cs_main);
    const uint256 txid = ParseHashParam(request.params[0], "parameter 1");
    const CChainParams& params = GetGlobalChainParams();
    const CBlock& genesis = params.GenesisBlock();
    // The genesis coinbase was never connected: refuse it by its id as well
    // as by the root, since here the root also commits to hashOVC.
    if (txid == genesis.hashMerkleRoot || (!genesis.vtx.empty() && txid == genesis.vtx[0]->GetHash())) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, "The genesis block coinbase is not considered an "
                                                                 "ordinary transaction and cannot be retrieved");
    }

    bool verbose = false;
    if (request.params.size() > 1 && !request.params[1].isNull()) {
        verbose = request.params[1].isNum() ? (request.params[1].get_int() != 0) : request.params[1].get_bool();
    }

    const CBlockIndex* blockIndex = nullptr;
    bool inActiveChain = true;
    if (request.params.size() > 2 && !request.params[2].isNull()) {
        const uint256 blockhash = ParseHashParam(request.params[2], "parameter 3");
        blockIndex = LookupBlockIndex(blockhash);
        if (!blockIndex) throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Block hash not found");
        inActiveChain = chainActive.Includes(blockIndex);
    }

    CTransactionHandle tx;
    uint256 hashBlock;
    if (!GetTransaction(txid, tx, params.GetConsensus(), hashBlock, true, blockIndex) || !tx) {
        std::string message;
        if (blockIndex) {
            if (!(blockIndex->nStatus & BLOCK_HAVE_DATA)) {
                throw MakeRPCErrorObject(RPC_ERR_MISC, "Block not available");
            }
            message = "No such transaction found in the provided block";
        } else {
            message = fTxIndexEnabled ? "No such mempool or blockchain transaction"
                                      : "No such mempool transaction. Use -txindex to enable blockchain "
                                        "transaction queries";
        }
        throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY,
                                 message + ". Use gettransaction for wallet transactions.");
    }

    if (!verbose) return EncodeTransactionHex(*tx, GetRPCSerializationFlags());

    UniValue result(UniValue::VOBJ);
    if (blockIndex) result.pushKV("in_active_chain", inActiveChain);
    TransactionToJsonWithBlock(*tx, hashBlock, result);
    return result;
}

UniValue decoderawtransaction(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() < 1 || request.params.size() > 2) {
        throw std::runtime_error(
            "decoderawtransaction \"hexstring\" ( iswitness )\n"
            "\nReturn a JSON object representing the serialized, hex-encoded transaction.\n"
            "\nArguments:\n"
            "1. \"hexstring\"      (string, required) The transaction hex string\n"
            "2. iswitness          (boolean, optional) Whether the transaction hex is a serialized witness "
            "transaction\n"
            "                         If iswitness is not present, heuristic tests will be used in decoding\n"
            "\nResult:\n"
            "{\n" +
            TX_JSON_HELP + "}\n" + BuildHelpExamples("decoderawtransaction", "\"hexstring\""));
    }
    ChainLock lock(cs_main);
    CheckRPCParamTypes(request.params, {UniValue::VSTR, UniValue::VBOOL});

    bool tryNoWitness = true;
    bool tryWitness = true;
    if (request.params.size() > 1) {
        tryNoWitness = !request.params[1].get_bool();
        tryWitness = request.params[1].get_bool();
    }
    CMutableTransaction mtx;
    if (!DecodeTransactionHex(mtx, request.params[0].get_str(), tryNoWitness, tryWitness)) {
        throw MakeRPCErrorObject(RPC_ERR_DESERIALIZATION, "TX decode failed");
    }
    UniValue result(UniValue::VOBJ);
    TransactionToJson(CTransaction(std::move(mtx)), uint256(), result, false, 0);
    return result;
}

UniValue decodescript(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 1) {
        throw std::runtime_error(
            "decodescript \"hexstring\"\n"
            "\nDecode a hex-encoded script.\n"
            "\nArguments:\n"
            "1. \"hexstring\"     (string) the hex encoded script\n"
            "\nResult:\n"
            "{\n"
            "  \"asm\":\"asm\",   (string) Script public key\n"
            "  \"type\":\"type\", (string) The output type\n"
            "  \"reqSigs\": n,    (numeric) The required signatures\n"
            "  \"addresses\": [   (json array of string)\n"
            "     \"address\"     (string) yeltcoin address\n"
            "     ,...\n"
            "  ],\n"
            "  \"p2sh\",\"address\" (string) address of P2SH script wrapping this redeem script (not returned if "
            "the script is already a P2SH).\n"
            "}\n" +
            BuildHelpExamples("decodescript", "\"hexstring\""));
    }
    CheckRPCParamTypes(request.params, {UniValue::VSTR});

    CScript script;
    if (!request.params[0].get_str().empty()) {
        const std::vector<unsigned char> bytes = ParseHexParam(request.params[0], "argument");
        script = CScript(bytes.begin(), bytes.end());
    }
    UniValue result(UniValue::VOBJ);
    ScriptPubKeyToJson(script, result, false);
    const UniValue& type = find_value(result, "type");
    if (type.isStr() && type.get_str() != "scripthash") {
        result.pushKV("p2sh", FormatAddressForSelectedNetwork(CScriptID(script)));
    }
    return result;
}

UniValue createrawtransaction(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() < 2 || request.params.size() > 4) {
        throw std::runtime_error(
            "createrawtransaction [{\"txid\":\"id\",\"vout\":n},...] {\"address\":amount,\"data\":\"hex\",...} ( "
            "locktime ) ( replaceable )\n"
            "\nCreate a transaction spending the given inputs and creating new outputs.\n"
            "Outputs can be addresses or data.\n"
            "Returns hex-encoded raw transaction.\n"
            "Note that the transaction's inputs are not signed, and\n"
            "it is not stored in the wallet or transmitted to the network.\n"
            "\nArguments:\n"
            "1. \"inputs\"                (array, required) A json array of json objects\n"
            "     [\n"
            "       {\n"
            "         \"txid\":\"id\",    (string, required) The transaction id\n"
            "         \"vout\":n,         (numeric, required) The output number\n"
            "         \"sequence\":n      (numeric, optional) The sequence number\n"
            "       } \n"
            "       ,...\n"
            "     ]\n"
            "2. \"outputs\"               (object, required) a json object with outputs\n"
            "    {\n"
            "      \"address\": x.xxx,    (numeric or string, required) The key is the yeltcoin address, the "
            "numeric value (can be string) is the YQC amount\n"
            "      \"data\": \"hex\"      (string, required) The key is \"data\", the value is hex encoded data\n"
            "      ,...\n"
            "    }\n"
            "3. locktime                  (numeric, optional, default=0) Raw locktime. Non-0 value also "
            "locktime-activates inputs\n"
            "4. replaceable               (boolean, optional, default=false) Marks this transaction as BIP125 "
            "replaceable.\n"
            "                             Allows this transaction to be replaced by a transaction with higher fees. "
            "If provided, it is an error if explicit sequence numbers are incompatible.\n"
            "\nResult:\n"
            "\"transaction\"              (string) hex string of the transaction\n" +
            BuildHelpExamples("createrawtransaction",
                              "\"[{\\\"txid\\\":\\\"myid\\\",\\\"vout\\\":0}]\" \"{\\\"address\\\":0.01}\"",
                              "[{\"txid\":\"myid\",\"vout\":0}], {\"address\":0.01}"));
    }

    CheckRPCParamTypes(request.params, {UniValue::VARR, UniValue::VOBJ, UniValue::VNUM, UniValue::VBOOL}, true);
    if (request.params[0].isNull() || request.params[1].isNull()) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "Invalid parameter, arguments 1 and 2 must be non-null");
    }
    const UniValue inputs = request.params[0].get_array();
    const UniValue outputs = request.params[1].get_obj();

    CMutableTransaction rawTx; // version 2, lock time 0
    if (request.params.size() > 2 && !request.params[2].isNull()) {
        const int64_t lockTime = request.params[2].get_int64();
        if (lockTime < 0 || lockTime > int64_t{0xffffffff}) {
            throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "Invalid parameter, locktime out of range");
        }
        rawTx.nLockTime = static_cast<uint32_t>(lockTime);
    }
    const bool replaceable = request.params.size() > 3 && request.params[3].isTrue();

    for (size_t idx = 0; idx < inputs.size(); ++idx) {
        const UniValue& input = inputs[idx];
        const UniValue& o = input.get_obj();
        const uint256 txid = ParseHashField(o, "txid");
        const UniValue& voutValue = find_value(o, "vout");
        if (!voutValue.isNum()) throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "Invalid parameter, missing vout key");
        const int nOutput = voutValue.get_int();
        if (nOutput < 0) throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "Invalid parameter, vout must be positive");

        uint32_t sequence = replaceable ? 0xfffffffdu : (rawTx.nLockTime ? 0xfffffffeu : 0xffffffffu);
        const UniValue& sequenceValue = find_value(o, "sequence");
        if (sequenceValue.isNum()) {
            const int64_t seq = sequenceValue.get_int64();
            if (seq < 0 || seq > int64_t{0xffffffff}) {
                throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER,
                                         "Invalid parameter, sequence number is out of range");
            }
            sequence = static_cast<uint32_t>(seq);
        }
        rawTx.vin.emplace_back(COutPoint(txid, static_cast<uint32_t>(nOutput)), CScript(), sequence);
    }

    std::set<CTxDestination> destinations;
    const std::vector<std::string> keys = outputs.getKeys();
    for (size_t i = 0; i < keys.size(); ++i) {
        const std::string& name = keys[i];
        const UniValue& value = outputs[i];
        if (name == "data") {
            const std::vector<unsigned char> data = ParseHexParam(UniValue(value.getValStr()), "Data");
            CScript script;
            script << OP_RETURN;
            script.PushData(data);
            rawTx.vout.emplace_back(0, script);
            continue;
        }
        const CTxDestination destination = ParseAddress(name);
        if (!IsDestinationValid(destination)) {
            throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Invalid yeltcoin address: " + name);
        }
        if (!destinations.insert(destination).second) {
            throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "Invalid parameter, duplicated address: " + name);
        }
        rawTx.vout.emplace_back(ParseAmountValue(value), BuildDestinationScript(destination));
    }

    if (request.params.size() > 3 && !request.params[3].isNull() &&
        TxSignalsOptInReplacement(CTransaction(rawTx)) != replaceable) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER,
                                 "Invalid parameter combination: Sequence number(s) contradict replaceable option");
    }
    return EncodeTransactionHex(CTransaction(rawTx), 0);
}

UniValue combinerawtransaction(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 1) {
        throw std::runtime_error(
            "combinerawtransaction [\"hexstring\",...]\n"
            "\nCombine multiple partially signed transactions into one transaction.\n"
            "The combined transaction may be another partially signed transaction or a \n"
            "fully signed transaction."
            "\nArguments:\n"
            "1. \"txs\"         (string) A json array of hex strings of partially signed transactions\n"
            "    [\n"
            "      \"hexstring\"     (string) A transaction hash\n"
            "      ,...\n"
            "    ]\n"
            "\nResult:\n"
            "\"hex\"            (string) The hex-encoded raw transaction with signature(s)\n" +
            BuildHelpExamples("combinerawtransaction", "'[\"myhex1\",\"myhex2\",\"myhex3\"]'",
                              "[\"myhex1\", \"myhex2\", \"myhex3\"]"));
    }

    const UniValue txs = request.params[0].get_array();
    std::vector<CMutableTransaction> variants(txs.size());
    for (size_t i = 0; i < txs.size(); ++i) {
        if (!DecodeTransactionHex(variants[i], txs[i].get_str(), true, true)) {
            throw MakeRPCErrorObject(RPC_ERR_DESERIALIZATION, FormatString("TX decode failed for tx %d", i));
        }
    }
    if (variants.empty()) throw MakeRPCErrorObject(RPC_ERR_DESERIALIZATION, "Missing transactions");

    CMutableTransaction merged(variants[0]);
    CCoinsView empty;
    CCoinsViewCache view(&empty);
    FetchSpentCoins(view, merged);

    const CTransaction txConst(merged);
    for (uint32_t i = 0; i < merged.vin.size(); ++i) {
        const CUnspentCoin& coin = view.CoinOrEmpty(merged.vin[i].prevout);
        if (coin.IsSpent()) throw MakeRPCErrorObject(RPC_ERR_VERIFY, "Input not found or already spent");
        const CScript& prevPubKey = coin.out.scriptPubKey;
        const CAmount amount = coin.out.nValue;
        const TransactionSignatureChecker checker(&txConst, i, amount);
        InputSignatureData sigdata;
        for (const CMutableTransaction& variant : variants) {
            if (variant.vin.size() > i) {
                sigdata = MergeInputSignatures(prevPubKey, checker, sigdata, SignatureDataFromInput(variant, i));
            }
        }
        ApplySignatureDataToInput(merged, i, sigdata);
    }
    return EncodeTransactionHex(CTransaction(merged), 0);
}
