// The nodes of a namespace: yelt_add_node writes a node's virtual IP under
// the node's address, yelt_del_node removes a key.
#include <rpcwallet/rpcyelt.h>

#include <rpc/argcheck.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <rpcwallet/wallet_commands.h>
#include <wallet/wallet.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace {

const char* const ADD_NODE_EXAMPLE = "\"yelt_id\", \"node_address\", \"node_ip\"";
const char* const DEL_NODE_EXAMPLE = "\"yelt_id\", \"node_address\"";

std::string AddNodeText(const std::string& message) { return WithYeltExample(message, "yelt_add_node", ADD_NODE_EXAMPLE); }
std::string DelNodeText(const std::string& message) { return WithYeltExample(message, "yelt_del_node", DEL_NODE_EXAMPLE); }

UniValue yelt_add_node(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() < 3 || request.params.size() > 4) {
        throw std::runtime_error(
            "yelt_add_node \"yelt_id\" \"node_address\" \"node_ip\"\n"
            "\nAdd or update nodes to the specified yelt." +
            PassphraseHelpSuffix(wallet) +
            "\n\nArguments:\n"
            "1. \"yelt_id\"        (string, required) the id of a yelt namespace this wallet owns\n"
            "2. \"node_address\"   (string, required) the node's c2pkh address, at most 255 bytes\n"
            "3. \"node_ip\"        (string, required) the node's virtual IPv4 address, as a.b.c.d(:port)*\n"
            "\nResult:\n"
            "{\"txid\": \"hex\"}   (object) the transaction that writes the node\n"
            "\nExamples:\n" +
            BuildCliExample("yelt_add_node", ADD_NODE_EXAMPLE));
    }
    CheckYeltParamTypes(request.params);
    RequireYeltChainSynced();
    ThrowIfSafeMode();
    const std::string& idText = request.params[0].get_str();
    const YeltBytes ns = ParseYeltNamespaceId(idText, AddNodeText("invalid yelt id"));
    const std::string& nodeAddress = request.params[1].get_str();
    const std::string& nodeIp = request.params[2].get_str();
    CheckYeltArgLength(nodeAddress, MAX_YELT_KEY_ARG_BYTES, "the c2pkh is too long");
    CheckYeltArgLength(nodeIp, MAX_YELT_VALUE_ARG_BYTES, "the virtual ip is too long");
    if (!IsIpv4AddressText(nodeIp)) throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, AddNodeText("Invalid virtual ip"));
    RequireUnlockedWallet(*wallet);
    const YeltNamespaceKind kind = ReadYeltNamespaceKind(ns);
    if (kind.isOvcList) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, AddNodeText("This is ovc id, not yelt id"));
    }
    if (!kind.hasRecords) throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "The blocks in sync, Please retry later.");
    std::optional<std::string> address;
    if (request.params.size() > 3) address = request.params[3].get_str();
    const YeltBytes key = ArgBytes(nodeAddress);
    const YeltBytes value = ArgBytes(nodeIp);
    return WriteYeltKeyOperation(*wallet, idText, "this yeltID can not be updated", address,
                                 [&](const CScript& script) { return CYeltScript::BuildPut(script, ns, key, value); });
}

UniValue yelt_del_node(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() != 2) {
        throw std::runtime_error(
            "yelt_del_node \"yelt_id\" \"node_address\"\n"
            "\nRemove the specified node address(c2pkh) from the given yelt id." +
            PassphraseHelpSuffix(wallet) +
            "\n\nArguments:\n"
            "1. \"yelt_id\"        (string, required) the id of a yelt namespace this wallet owns\n"
            "2. \"node_address\"   (string, required) the node's c2pkh address to remove\n"
            "\nResult:\n"
            "{\"txid\": \"hex\"}   (object) the transaction that removes the node\n"
            "\nExamples:\n" +
            BuildCliExample("yelt_del_node", DEL_NODE_EXAMPLE));
    }
    CheckYeltParamTypes(request.params);
    RequireYeltChainSynced();
    ThrowIfSafeMode();
    const std::string& idText = request.params[0].get_str();
    const YeltBytes ns = ParseYeltNamespaceId(idText, DelNodeText("invalid yelt id"));
    const std::string& nodeAddress = request.params[1].get_str();
    CheckYeltArgLength(nodeAddress, MAX_YELT_KEY_ARG_BYTES, "the key is too long");
    RefuseRegistrationKeyDelete(nodeAddress);
    const YeltBytes key = ArgBytes(nodeAddress);
    if (!YeltKeyExistsForDelete(ns, key)) throw MakeRPCErrorObject(RPC_ERR_VERIFY, "key not found");
    RequireUnlockedWallet(*wallet);
    if (ReadYeltNamespaceKind(ns).isOvcList) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, DelNodeText("This is ovc id, not yelt id"));
    }
    return WriteYeltKeyOperation(*wallet, idText, "this namespace can not be updated", std::nullopt,
                                 [&](const CScript& script) { return CYeltScript::BuildDelete(script, ns, key); });
}

const CRPCCommand NODE_ROWS[] = {
    {"netdb", "yelt_add_node", &yelt_add_node, {"yelt_id", "node_address", "node_ip"}},
    {"netdb", "yelt_del_node", &yelt_del_node, {"yelt_id", "node_address"}},
};

} // namespace

WalletCommandRows YeltNodeCommandRows() { return WalletCommandRows{NODE_ROWS, std::size(NODE_ROWS)}; }
