// Putting, deleting and listing keys: yelt_put, yelt_delete, yelt_pending,
// yelt_list_all and its unregistered list twins.
#include <rpcwallet/rpcyelt.h>

#include <consensus/validation.h>
#include <policy/txmempool.h>
#include <rpc/argcheck.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <rpcwallet/wallet_commands.h>
#include <script/base58.h>
#include <util/bytetext.h>
#include <validation/chainstate.h>
#include <wallet/wallet.h>

#include <functional>
#include <map>
#include <optional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::string JsonText(const YeltBytes& bytes)
{
    return ToValidUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// --- yelt_pending ---

UniValue yelt_pending(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() > 1) {
        throw std::runtime_error(
            std::string("yelt_pending ( \"namespace\" )\n"
                        "\nList unconfirmed yelt operations in the mempool.\n"
            "\nArguments:\n"
            "1. \"namespace\"   (string, optional) limit the listed key operations to this namespace id;\n"
            "                 pending registrations are always all listed\n"
            "\nResult:\n"
            "[\n"
            "  {\"op\": \"yelt_namespace\", \"namespace\": \"id\", \"display name\": \"name\", \"txid\": \"hex\"},\n"
            "  {\"op\": \"yelt_put\", \"namespace\": \"id\", \"key\": \"key\", \"value\": \"value\", \"txid\": \"hex\"},\n"
            "  {\"op\": \"yelt_delete\", \"namespace\": \"id\", \"key\": \"key\", \"txid\": \"hex\"},\n"
            "  ...\n"
            "]\n"
                        "\nExamples:\n") +
            BuildCliExample("yelt_pending", "") + BuildCliExample("yelt_pending", "\"namespace\"") +
            BuildCurlExample("yelt_pending", "\"namespace\""));
    }
    ThrowIfSafeMode();
    const YeltBytes ns = ParseYeltPendingFilter(request.params);

    UniValue result(UniValue::VARR);
    std::lock_guard<std::recursive_mutex> poolLock(mempool.poolLock);
    std::vector<PendingNamespaceRecord> registrations;
    mempool.ListPendingNamespaces(registrations);
    for (const PendingNamespaceRecord& r : registrations) {
        UniValue entry(UniValue::VOBJ);
        entry.pushKV("op", "yelt_namespace");
        entry.pushKV("namespace", EncodeBase58WithChecksum(r.namespaceId));
        entry.pushKV("display name", JsonText(r.displayName));
        entry.pushKV("txid", r.txid.HexText());
        result.push_back(entry);
    }
    std::vector<PendingKeyValueRecord> operations;
    mempool.ListPendingKeyValues(operations, ns);
    for (const PendingKeyValueRecord& r : operations) {
        // The opcode, not the value, tells a put from a delete: a put may write an empty value.
        const bool isPut = r.opcode == OP_YELT_PUT;
        UniValue entry(UniValue::VOBJ);
        entry.pushKV("op", isPut ? "yelt_put" : "yelt_delete");
        entry.pushKV("namespace", EncodeBase58WithChecksum(r.namespaceId));
        entry.pushKV("key", JsonText(r.key));
        if (isPut) entry.pushKV("value", JsonText(r.value));
        entry.pushKV("txid", r.txid.HexText());
        result.push_back(entry);
    }
    return result;
}

// --- yelt_list_all and its twins ---

// The wallet's namespaces: those of its confirmed key-value outputs whose
// registration is confirmed, then every pending registration in the pool.
UniValue ListWalletNamespaces(const JSONRPCRequest& request, const char* command, const char* summary,
                              const char* idField)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested) {
        throw std::runtime_error(std::string(command) + "\n\n" + summary +
                                 "\n\nResult:\n"
                                 "[\n"
                                 "  {\"" +
                                 idField +
                                 "\": \"id\", \"displayName\": \"name\"},\n"
                                 "  ...\n"
                                 "]\n" +
                                 BuildHelpExamples(command, ""));
    }
    CheckRPCParamTypes(request.params, {UniValue::VSTR}, false);
    ThrowIfSafeMode();

    std::map<std::string, YeltBytes> confirmed;
    {
        WalletCommandLock lock(*wallet);
        std::vector<COutput> coins;
        wallet->CollectAvailableCoins(coins, false, nullptr, 0, MAX_AMOUNT, MAX_AMOUNT, 0, 1, 99999999);
        for (const COutput& coin : coins) {
            const CYeltScript op(coin.walletTx->tx->vout[coin.outputIndex].scriptPubKey);
            if (!op.isYeltOp()) continue;
            CYeltRecord record;
            if (!pcoinsTip || !pcoinsTip->GetNamespace(op.GetNamespaceArg(), record)) continue;
            confirmed[EncodeBase58WithChecksum(op.GetNamespaceArg())] = record.value;
        }
    }
    UniValue result(UniValue::VARR);
    for (const auto& entry : confirmed) {
        UniValue item(UniValue::VOBJ);
        item.pushKV(idField, entry.first);
        item.pushKV("displayName", JsonText(entry.second));
        result.push_back(item);
    }
    std::lock_guard<std::recursive_mutex> poolLock(mempool.poolLock);
    std::vector<PendingNamespaceRecord> registrations;
    mempool.ListPendingNamespaces(registrations);
    for (const PendingNamespaceRecord& r : registrations) {
        UniValue item(UniValue::VOBJ);
        item.pushKV(idField, EncodeBase58WithChecksum(r.namespaceId));
        item.pushKV("displayName", JsonText(r.displayName));
        result.push_back(item);
    }
    return result;
}

UniValue yelt_list_all(const JSONRPCRequest& request)
{
    return ListWalletNamespaces(request, "yelt_list_all", "List all namespaces.", "yeltId");
}

// --- yelt_put and yelt_delete ---

// Steps 12 to 18 of a put or delete, under one hold of cs_main and the
// wallet lock, so no other write spends the namespace's coin in between.
UniValue WriteKey(CWallet& wallet, const YeltBytes& ns, const std::optional<std::string>& address,
                  const std::function<CScript(const CScript& address)>& buildOperation)
{
    WalletCommandLock lock(wallet);
    const CTxIn input = FindYeltNamespaceInput(wallet, EncodeBase58WithChecksum(ns), "this namespace can not be updated");
    CReserveKey reserveKey(&wallet);
    const CScript addressScript = address ? ExplicitYeltOperationScript(*address) : ReserveYeltOperationScript(reserveKey);
    std::vector<unsigned char> unusedId;
    const uint256 txid = SendYeltOperation(wallet, buildOperation(addressScript), &input, unusedId);
    if (!address) KeepSentOperationKey(wallet, reserveKey, "transaction " + txid.HexText() + " was sent");
    return YeltTxidReply(txid);
}

UniValue yelt_put(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() < 3 || request.params.size() > 4) {
        throw std::runtime_error(
            "yelt_put \"namespace\" \"key\" \"value\" ( \"address\" )\n"
            "\nInsert or update a key value pair in the given yelt id." +
            PassphraseHelpSuffix(wallet) +
            "\n\nArguments:\n"
            "1. \"namespace\"   (string, required) the id of a namespace this wallet owns\n"
            "2. \"key\"         (string, required) the key, at most 255 bytes\n"
            "3. \"value\"       (string, required) the new value, at most 3072 bytes\n"
            "4. \"address\"     (string, optional) pass the namespace to this address instead of keeping it\n"
            "\nResult:\n"
            "{\"txid\": \"hex\"}   (object) the transaction that writes the key\n" +
            BuildHelpExamples("yelt_put", "\"namespace\" \"key\" \"value\"", "\"namespace\", \"key\", \"value\""));
    }
    CheckYeltParamTypes(request.params);
    ThrowIfSafeMode();
    const YeltPutArgs args = ParseYeltPutArgs(request.params);
    RequireUnlockedWallet(*wallet);
    return WriteKey(*wallet, args.ns, args.address, [&](const CScript& address) {
        return CYeltScript::BuildPut(address, args.ns, args.key, args.value);
    });
}

} // namespace

UniValue yelt_delete(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() != 2) {
        throw std::runtime_error(
            "yelt_delete \"namespace\" \"key\"\n"
            "\nRemove the specified key from the given namespace." +
            PassphraseHelpSuffix(wallet) +
            "\n\nArguments:\n"
            "1. \"namespace\"   (string, required) the id of a namespace this wallet owns\n"
            "2. \"key\"         (string, required) the key to delete\n"
            "\nResult:\n"
            "{\"txid\": \"hex\"}   (object) the transaction that deletes the key\n" +
            BuildHelpExamples("yelt_delete", "\"namespace\" \"key\"", "\"namespace\", \"key\""));
    }
    CheckYeltParamTypes(request.params);
    ThrowIfSafeMode();
    const YeltDeleteArgs args = ParseYeltDeleteArgs(request.params);
    if (!YeltKeyExistsForDelete(args.ns, args.key)) throw MakeRPCErrorObject(RPC_ERR_VERIFY, "key not found");
    RequireUnlockedWallet(*wallet);
    return WriteKey(*wallet, args.ns, std::nullopt,
                    [&](const CScript& address) { return CYeltScript::BuildDelete(address, args.ns, args.key); });
}

namespace {

} // namespace

// Reached by no table; kept beside yelt_list_all, which they mirror.
UniValue ovc_list_all(const JSONRPCRequest& request)
{
    return ListWalletNamespaces(request, "ovc_list_all", "List all ovc.", "ovcId");
}

UniValue ovr_list_all(const JSONRPCRequest& request)
{
    return ListWalletNamespaces(request, "ovr_list_all", "List all ovr.", "ovrId");
}

namespace {

const CRPCCommand KEY_ROWS[] = {
    {"yeltcoin", "yelt_list_all", &yelt_list_all, {}},
    {"yeltcoin", "yelt_put", &yelt_put, {"namespace", "key", "value"}},
    {"yeltcoin", "yelt_pending", &yelt_pending, {"namespace"}},
};

} // namespace

WalletCommandRows YeltKeyCommandRows() { return WalletCommandRows{KEY_ROWS, std::size(KEY_ROWS)}; }
