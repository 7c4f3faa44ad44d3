#include <rpcwallet/rpcyelt.h>

#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <policy/txmempool.h>
#include <rpc/argcheck.h>
#include <rpc/protocol.h>
#include <rpcwallet/payments.h>
#include <rpcwallet/wallet_commands.h>
#include <script/standard.h>
#include <util/text_pattern.h>
#include <validation/chainstate.h>
#include <validation/yelt_consensus.h>
#include <wallet/coincontrol.h>
#include <wallet/storage/db.h>
#include <wallet/wallet.h>

#include <cassert>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

const std::string YELT_NAME_KEY = "_YELT_NAME_";
const std::string OVC_NAME_KEY = "_OVC_NAME_";
const std::string OVR_NAME_KEY = "_OVR_NAME_";
const std::string DEFAULT_LIST_APP = "VLAN";

const std::string YELT_PLACEHOLDER_ID = "___DUMMY_YELTID___";
const std::string OVC_PLACEHOLDER_ID = "___DUMMY_OVCID___";
const std::string OVR_PLACEHOLDER_ID = "___DUMMY_OVRID___";

// The commands stay within the consensus rule of key-value transactions.
static_assert(YELT_OP_AMOUNT >= MIN_YELT_OUTPUT_AMOUNT, "a key-value output below the minimum is refused");
static_assert(MAX_YELT_KEY_ARG_BYTES == MAX_YELT_KEY_BYTES, "the key limit is the consensus one");
static_assert(MAX_YELT_VALUE_ARG_BYTES == MAX_YELT_VALUE_BYTES, "the value limit is the consensus one");

void RegisterYeltRpcCommands(CRPCCommandTable& table)
{
    // Each key-value command unit that is built adds its group here.
    RegisterRowsInTableOrder(table, {
                                        YeltCreateCommandRows(),
                                        YeltKeyCommandRows(),
                                        YeltNodeCommandRows(),
                                        YeltResourceCommandRows(),
                                        YeltLinkCommandRows(),
                                    });
}

bool IsIpv4AddressText(const std::string& text)
{
    static const std::optional<CTextPattern> pattern =
        CTextPattern::Compile("[0-9]{1,3}[.][0-9]{1,3}[.][0-9]{1,3}[.][0-9]{1,3}(:[0-9]+)*", PatternText::Bytes);
    assert(pattern);
    return pattern->MatchesAll(text);
}

YeltBytes ArgBytes(const std::string& text) { return YeltBytes(text.begin(), text.end()); }

void CheckYeltParamTypes(const UniValue& params)
{
    const std::list<UniValue::VType> types(params.size(), UniValue::VSTR);
    CheckRPCParamTypes(params, types, false);
    for (size_t i = 0; i < params.size(); ++i) CheckRPCParamType(params[i], UniValue::VSTR);
}

void RequireYeltChainSynced()
{
    if (InInitialBlockDownload()) {
        throw MakeRPCErrorObject(RPC_ERR_IN_INITIAL_DOWNLOAD, "yeltcoin is downloading blocks...");
    }
}

YeltBytes ParseYeltNamespaceId(const std::string& text, const std::string& message)
{
    YeltBytes id;
    if (!ParseNamespaceId(text, GetGlobalChainParams(), id)) throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, message);
    return id;
}

void CheckYeltArgLength(const std::string& text, size_t limit, const std::string& message)
{
    if (text.size() > limit) throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, message);
}

void RefuseRegistrationKeyDelete(const std::string& key)
{
    if (key == YELT_NAME_KEY) throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "_YELT_NS_ cannot be deleted");
}

YeltPutArgs ParseYeltPutArgs(const UniValue& params)
{
    YeltPutArgs args;
    args.idText = params[0].get_str();
    args.ns = ParseYeltNamespaceId(args.idText, "invalid yelt id");
    const std::string& key = params[1].get_str();
    const std::string& value = params[2].get_str();
    CheckYeltArgLength(key, MAX_YELT_KEY_ARG_BYTES, "the key is too long");
    CheckYeltArgLength(value, MAX_YELT_VALUE_ARG_BYTES, "the value is too long");
    args.key = ArgBytes(key);
    args.value = ArgBytes(value);
    if (params.size() > 3) args.address = params[3].get_str();
    return args;
}

YeltDeleteArgs ParseYeltDeleteArgs(const UniValue& params)
{
    YeltDeleteArgs args;
    args.idText = params[0].get_str();
    args.ns = ParseYeltNamespaceId(args.idText, "invalid namespace id");
    const std::string& key = params[1].get_str();
    CheckYeltArgLength(key, MAX_YELT_KEY_ARG_BYTES, "the key is too long");
    RefuseRegistrationKeyDelete(key);
    args.key = ArgBytes(key);
    return args;
}

std::string ParseYeltCreateName(const UniValue& params)
{
    const std::string& name = params[0].get_str();
    CheckYeltArgLength(name, MAX_YELT_NAME_ARG_BYTES, "the name is too long");
    return name;
}

YeltBytes ParseYeltPendingFilter(const UniValue& params)
{
    if (params.size() == 0) return YeltBytes();
    CheckRPCParamType(params[0], UniValue::VSTR);
    return ParseYeltNamespaceId(params[0].get_str(), "invalid namespace id");
}

bool YeltKeyExistsForDelete(const YeltBytes& ns, const YeltBytes& key)
{
    std::lock_guard<std::recursive_mutex> chainLock(cs_main);
    {
        std::lock_guard<std::recursive_mutex> poolLock(mempool.poolLock);
        YeltBytes value;
        ScriptOpcode opcode = OP_NOP;
        if (mempool.FindPendingKeyValue(ns, key, value, &opcode)) return opcode == OP_YELT_PUT;
    }
    CYeltRecord record;
    return pcoinsTip && pcoinsTip->GetYeltKey(ns, key, record);
}

YeltNamespaceKind ReadYeltNamespaceKind(const CCoinsView& view, const YeltBytes& ns)
{
    // Direct reads of the two markers and at most one step of a key
    // iterator, never a walk: a namespace may hold any number of records,
    // and the caller holds cs_main.
    YeltNamespaceKind kind;
    CYeltRecord record;
    kind.isOvcList = view.GetYeltKey(ns, ArgBytes(OVC_NAME_KEY), record);
    kind.isOvrList = view.GetYeltKey(ns, ArgBytes(OVR_NAME_KEY), record);
    kind.hasRecords = kind.isOvcList || kind.isOvrList;
    if (!kind.hasRecords) {
        // Any record will do: the owner may have deleted the registration
        // record while other keys stay.
        const std::unique_ptr<CYeltIterator> keys = view.IterateKeys(ns);
        YeltBytes key;
        kind.hasRecords = keys && keys->next(key, record);
    }
    return kind;
}

YeltNamespaceKind ReadYeltNamespaceKind(const YeltBytes& ns)
{
    std::lock_guard<std::recursive_mutex> chainLock(cs_main);
    if (!pcoinsTip) return YeltNamespaceKind();
    return ReadYeltNamespaceKind(*pcoinsTip, ns);
}

CTxIn FindYeltNamespaceInput(CWallet& wallet, const std::string& idText, const std::string& message)
{
    COutput coin;
    if (!wallet.FindNamespaceCoin(coin, idText)) throw MakeRPCErrorObject(RPC_ERR_VERIFY, message);
    return CTxIn(COutPoint(coin.walletTx->GetHash(), static_cast<uint32_t>(coin.outputIndex)), CScript(),
                 CTxIn::SEQUENCE_FINAL);
}

CScript WrappedWitnessKeyScript(const CPubKey& pubkey)
{
    const CScript program = BuildDestinationScript(WitnessV0KeyHash(pubkey.GetKeyId()));
    return BuildDestinationScript(CScriptID(program));
}

CScript ReserveYeltOperationScript(CReserveKey& reserveKey)
{
    CPubKey pubkey;
    if (!reserveKey.ObtainReservedKey(pubkey, true)) {
        throw MakeRPCErrorObject(RPC_ERR_KEYPOOL_RAN_OUT, "Error: Keypool ran out, please call keypoolrefill first");
    }
    return WrappedWitnessKeyScript(pubkey);
}

CScript ExplicitYeltOperationScript(const std::string& address)
{
    const CTxDestination destination = ParseAddress(address);
    if (!IsDestinationValid(destination)) throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Invalid address");
    return BuildDestinationScript(destination);
}

uint256 SendYeltOperation(CWallet& wallet, const CScript& operation, const CTxIn* previous,
                          std::vector<unsigned char>& namespaceId)
{
    CCoinControlOptions options;
    CWalletTx wtx;
    std::optional<COutPoint> previousOutpoint;
    if (previous != nullptr) previousOutpoint = previous->prevout;
    SendScriptPayment(wallet, operation, previousOutpoint, namespaceId, YELT_OP_AMOUNT, false, wtx, options);
    return wtx.GetHash();
}

UniValue YeltTxidReply(const uint256& txid)
{
    UniValue reply(UniValue::VOBJ);
    reply.pushKV("txid", txid.HexText());
    return reply;
}

UniValue WriteYeltKeyOperation(CWallet& wallet, const std::string& idText, const std::string& noCoinMessage,
                               const std::optional<std::string>& address,
                               const std::function<CScript(const CScript& addressScript)>& buildOperation)
{
    WalletCommandLock lock(wallet);
    const CTxIn input = FindYeltNamespaceInput(wallet, idText, noCoinMessage);
    CReserveKey reserveKey(&wallet);
    const CScript addressScript = address ? ExplicitYeltOperationScript(*address) : ReserveYeltOperationScript(reserveKey);
    std::vector<unsigned char> unusedId;
    const uint256 txid = SendYeltOperation(wallet, buildOperation(addressScript), &input, unusedId);
    if (!address) KeepSentOperationKey(wallet, reserveKey, "transaction " + txid.HexText() + " was sent");
    return YeltTxidReply(txid);
}

void KeepSentOperationKey(CWallet& wallet, CReserveKey& reserveKey, const std::string& sent)
{
    // Sent already: kept or not, the key is used (see KeepReservedKey).
    if (reserveKey.KeepReservedKey()) return;
    throw MakeRPCErrorObject(RPC_ERR_WALLET,
                             std::string(WalletFileNotWritten(wallet.pwalletdbFile->FileName()).what()) + " (" + sent +
                                 ", but the wallet file still lists its address key as unused, so after a restart "
                                 "the wallet may hand that key out again)");
}

std::string WithYeltExample(const std::string& message, const std::string& command, const std::string& exampleArgs)
{
    return message + "\nExamples:\n" + BuildCliExample(command, exampleArgs);
}
