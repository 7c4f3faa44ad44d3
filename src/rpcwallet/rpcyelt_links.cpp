// List links: yelt_add_ovc and yelt_del_ovc tie an OVC list to a yelt
// namespace, ovc_add_ovr and ovc_del_ovr an OVR list to an OVC list, one
// link per application name. yelt_group_join and yelt_group_leave, which
// no table registers, put and delete a reference to another namespace.
#include <rpcwallet/rpcyelt.h>

#include <coins/coins.h>
#include <rpc/argcheck.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <rpcwallet/wallet_commands.h>
#include <validation/chainstate.h>
#include <wallet/wallet.h>

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

std::string YeltListLinkKey(const std::string& prefix, const std::string& appName)
{
    std::string upper = appName;
    // Byte by byte, ASCII letters only: names that differ only in case name one link.
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return prefix + upper + "_LIST_";
}

namespace {

// What tells the two link kinds apart.
struct LinkFamily {
    const char* addCommand;
    const char* delCommand;
    const char* addExample;
    const char* delExample;
    const char* holderArg;     // "yelt_id"
    const char* linkedArg;     // "ovc_id"
    const char* keyPrefix;     // "_OVC_"
    const char* invalidHolder; // "invalid yelt id"
    const char* invalidLinked; // "invalid OVC ID"
    const char* addWrongKind;  // the linked id lacks its marker
    const char* delWrongKind;  // the changed namespace has the forbidden marker
    bool linksOvc;             // the linked list's marker is "_OVC_NAME_" (else "_OVR_NAME_")
};

const LinkFamily OVC_LINKS{"yelt_add_ovc",          "yelt_del_ovc",          "\"yelt_id\", \"ovc_id\", \"app_name\"",
                           "\"yelt_id\", \"app_name\"", "yelt_id",            "ovc_id",
                           "_OVC_",                 "invalid yelt id",       "invalid OVC ID",
                           "This is yelt id, not ovc id", "This is ovc id, not yelt id", true};
const LinkFamily OVR_LINKS{"ovc_add_ovr",          "ovc_del_ovr",          "\"ovc_id\", \"ovr_id\", \"app_name\"",
                           "\"ovc_id\", \"app_name\"", "ovc_id",            "ovr_id",
                           "_OVR_",                "invalid ovc id",       "invalid OVR ID",
                           "This is yelt id, not ovr id", "This is ovr id, not yelt id", false};

bool HasLinkedMarker(const LinkFamily& family, const YeltNamespaceKind& kind)
{
    return family.linksOvc ? kind.isOvcList : kind.isOvrList;
}

UniValue AddLink(const LinkFamily& family, const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() < 2 || request.params.size() > 3) {
        const std::string holder(family.holderArg);
        const std::string linked(family.linkedArg);
        throw std::runtime_error(
            std::string(family.addCommand) + " \"" + holder + "\" \"" + linked + "\" ( \"app_name\" )\n\n" +
            (family.linksOvc ? "Insert or update ovc in the given yeltid." : "Insert or update ovr in the given ovc id.") +
            PassphraseHelpSuffix(wallet) +
            "\n\nArguments:\n"
            "1. \"" + holder + "\"    (string, required) the namespace that holds the link, owned by this wallet\n"
            "2. \"" + linked + "\"    (string, required) the list linked\n"
            "3. \"app_name\"  (string, optional, default VLAN) the application the link is for (case-insensitive)\n"
            "\nResult:\n"
            "{\"txid\": \"hex\"}   (object) the transaction that writes the link\n"
            "\nExamples:\n" +
            BuildCliExample(family.addCommand, family.addExample));
    }
    CheckYeltParamTypes(request.params);
    RequireYeltChainSynced();
    ThrowIfSafeMode();
    const auto withExample = [&](const std::string& message) {
        return WithYeltExample(message, family.addCommand, family.addExample);
    };
    const std::string appName = request.params.size() > 2 ? request.params[2].get_str() : DEFAULT_LIST_APP;
    const std::string& idText = request.params[0].get_str();
    const YeltBytes ns = ParseYeltNamespaceId(idText, withExample(family.invalidHolder));
    const std::string key = YeltListLinkKey(family.keyPrefix, appName);
    CheckYeltArgLength(key, MAX_YELT_KEY_ARG_BYTES, "the appName is too long");
    const std::string& linkedText = request.params[1].get_str();
    const YeltBytes linked = ParseYeltNamespaceId(linkedText, withExample(family.invalidLinked));
    RequireUnlockedWallet(*wallet);
    const YeltNamespaceKind kind = ReadYeltNamespaceKind(linked);
    if (!HasLinkedMarker(family, kind)) {
        if (kind.hasRecords) throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, withExample(family.addWrongKind));
        throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "The blocks in sync, Please retry later.");
    }
    const YeltBytes keyBytes = ArgBytes(key);
    const YeltBytes value = ArgBytes(linkedText);
    return WriteYeltKeyOperation(*wallet, idText, "Cannot add/edit node. Make sure you own this yelt.", std::nullopt,
                                 [&](const CScript& script) { return CYeltScript::BuildPut(script, ns, keyBytes, value); });
}

UniValue DeleteLink(const LinkFamily& family, const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() < 1 || request.params.size() > 2) {
        const std::string holder(family.holderArg);
        throw std::runtime_error(
            std::string(family.delCommand) + " \"" + holder + "\" ( \"app_name\" )\n\n" +
            (family.linksOvc ? "Remove the specified ovc from the given yelt id."
                             : "Remove the specified ovr from the given ovc id.") +
            PassphraseHelpSuffix(wallet) +
            "\n\nArguments:\n"
            "1. \"" + holder + "\"    (string, required) the namespace that holds the link, owned by this wallet\n"
            "2. \"app_name\"  (string, optional, default VLAN) the application the link is for (case-insensitive)\n"
            "\nResult:\n"
            "{\"txid\": \"hex\"}   (object) the transaction that removes the link\n"
            "\nExamples:\n" +
            BuildCliExample(family.delCommand, family.delExample));
    }
    CheckYeltParamTypes(request.params);
    RequireYeltChainSynced();
    ThrowIfSafeMode();
    const auto withExample = [&](const std::string& message) {
        return WithYeltExample(message, family.delCommand, family.delExample);
    };
    const std::string appName = request.params.size() > 1 ? request.params[1].get_str() : DEFAULT_LIST_APP;
    const std::string& idText = request.params[0].get_str();
    const YeltBytes ns = ParseYeltNamespaceId(idText, withExample(family.invalidHolder));
    const std::string key = YeltListLinkKey(family.keyPrefix, appName);
    CheckYeltArgLength(key, MAX_YELT_KEY_ARG_BYTES, "the key is too long");
    const YeltBytes keyBytes = ArgBytes(key);
    if (!YeltKeyExistsForDelete(ns, keyBytes)) throw MakeRPCErrorObject(RPC_ERR_VERIFY, "key not found");
    RequireUnlockedWallet(*wallet);
    // The changed namespace must not be of the linked kind.
    if (HasLinkedMarker(family, ReadYeltNamespaceKind(ns))) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, withExample(family.delWrongKind));
    }
    return WriteYeltKeyOperation(*wallet, idText, "this namespace can not be updated", std::nullopt,
                                 [&](const CScript& script) { return CYeltScript::BuildDelete(script, ns, keyBytes); });
}

UniValue yelt_add_ovc(const JSONRPCRequest& request) { return AddLink(OVC_LINKS, request); }
UniValue yelt_del_ovc(const JSONRPCRequest& request) { return DeleteLink(OVC_LINKS, request); }
UniValue ovc_add_ovr(const JSONRPCRequest& request) { return AddLink(OVR_LINKS, request); }
UniValue ovc_del_ovr(const JSONRPCRequest& request) { return DeleteLink(OVR_LINKS, request); }

UniValue GroupMembership(const JSONRPCRequest& request, bool join)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    const char* const name = join ? "yelt_group_join" : "yelt_group_leave";
    if (request.helpRequested || request.params.size() != 2) {
        throw std::runtime_error(
            std::string(name) + " \"my_namespace\" \"other_namespace\"\n\n" +
            (join ? "Join the other namespace, so that the data in both namespaces can be combined. See "
                    "yelt_group_leave."
                  : "Leave the other namespace so that the data are not to be combined with it. See "
                    "yelt_group_join.") +
            PassphraseHelpSuffix(wallet) +
            "\n\nArguments:\n"
            "1. \"my_namespace\"      (string, required) the namespace that is changed, owned by this wallet\n"
            "2. \"other_namespace\"   (string, required) the namespace " +
            (join ? "joined" : "left") +
            "\n\nResult:\n"
            "{\"txid\": \"hex\"}   (object) the transaction that writes the reference\n" +
            BuildHelpExamples(name, "\"my_namespace\" \"other_namespace\""));
    }
    CheckYeltParamTypes(request.params);
    ThrowIfSafeMode();
    const std::string& myText = request.params[0].get_str();
    const YeltBytes ns = ParseYeltNamespaceId(myText, "invalid namespace id for my_namespace");
    const std::string& otherText = request.params[1].get_str();
    const YeltBytes other = ParseYeltNamespaceId(otherText, "invalid namespace id for other_namespace");
    {
        std::lock_guard<std::recursive_mutex> chainLock(cs_main);
        CYeltRecord record;
        if (!pcoinsTip || !pcoinsTip->GetNamespace(other, record)) {
            throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "other_namespace does not exist");
        }
    }
    RequireUnlockedWallet(*wallet);
    const YeltBytes key = ArgBytes("_g:" + otherText);
    return WriteYeltKeyOperation(*wallet, myText, "this namespace can not be updated", std::nullopt,
                                 [&](const CScript& script) {
                                     return join ? CYeltScript::BuildPut(script, ns, key, ArgBytes("1"))
                                                 : CYeltScript::BuildDelete(script, ns, key);
                                 });
}

const CRPCCommand LINK_ROWS[] = {
    {"netdb", "yelt_add_ovc", &yelt_add_ovc, {"yelt_id", "ovc_id", "app_name"}},
    {"netdb", "yelt_del_ovc", &yelt_del_ovc, {"yelt_id", "app_name"}},
    {"netdb", "ovc_add_ovr", &ovc_add_ovr, {"ovc_id", "ovr_id", "app_name"}},
    {"netdb", "ovc_del_ovr", &ovc_del_ovr, {"ovc_id", "app_name"}},
};

} // namespace

UniValue yelt_group_join(const JSONRPCRequest& request) { return GroupMembership(request, true); }
UniValue yelt_group_leave(const JSONRPCRequest& request) { return GroupMembership(request, false); }

WalletCommandRows YeltLinkCommandRows() { return WalletCommandRows{LINK_ROWS, std::size(LINK_ROWS)}; }
