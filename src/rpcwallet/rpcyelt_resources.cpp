// The resources of OVC and OVR lists: ovc_add_res and ovr_add_res write a
// resource under its address (an OVC resource with its public IP, an OVR
// one with an empty value), ovc_del_res and ovr_del_res remove a key.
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

// What tells the two list kinds apart in this family.
struct ListFamily {
    const char* addCommand;
    const char* delCommand;
    const char* addExample;
    const char* delExample;
    const char* invalidId;    // "invalid ovc id"
    const char* wrongKind;    // "This is yelt id, not ovc id"
    const char* addNoCoin;    // "this ovcID can not be updated"
    const char* listName;     // "OVC", in the help texts
    bool ovc;                 // the marker and the IP value
};

const ListFamily OVC_FAMILY{"ovc_add_res", "ovc_del_res", "\"ovc_id\", \"res_address\", \"res_public_ip\"",
                            "\"ovc_id\", \"ovc_address\"", "invalid ovc id", "This is yelt id, not ovc id",
                            "this ovcID can not be updated", "OVC", true};
const ListFamily OVR_FAMILY{"ovr_add_res", "ovr_del_res", "\"ovr_id\", \"res_address\"", "\"ovr_id\", \"ovr_address\"",
                            "invalid ovr id", "This is yelt id, not ovr id", "this ovrID can not be updated", "OVR",
                            false};

bool HasMarker(const ListFamily& family, const YeltBytes& ns)
{
    const YeltNamespaceKind kind = ReadYeltNamespaceKind(ns);
    return family.ovc ? kind.isOvcList : kind.isOvrList;
}

UniValue AddResource(const ListFamily& family, const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    const size_t count = request.params.size();
    const bool countOk = family.ovc ? (count == 3 || count == 4) : (count == 2 || count == 3);
    if (request.helpRequested || !countOk) {
        const std::string name(family.addCommand);
        const std::string idArg = family.ovc ? "ovc_id" : "ovr_id";
        throw std::runtime_error(
            name + " \"" + idArg + "\" \"res_address\"" + (family.ovc ? " \"res_public_ip\"" : "") + "\n\nAdd resources to the specified " +
            family.listName + "." + PassphraseHelpSuffix(wallet) +
            "\n\nArguments:\n"
            "1. \"" + idArg + "\"        (string, required) the id of an " + family.listName + " list this wallet owns\n"
            "2. \"res_address\"   (string, required) the resource's c2pkh address, at most 255 bytes\n" +
            (family.ovc ? "3. \"res_public_ip\" (string, required) the resource's public IPv4 address, as a.b.c.d(:port)*\n" : "") +
            "\nResult:\n"
            "{\"txid\": \"hex\"}   (object) the transaction that writes the resource\n"
            "\nExamples:\n" +
            BuildCliExample(name, family.addExample));
    }
    CheckYeltParamTypes(request.params);
    RequireYeltChainSynced();
    ThrowIfSafeMode();
    const auto withExample = [&](const std::string& message) {
        return WithYeltExample(message, family.addCommand, family.addExample);
    };
    const std::string& idText = request.params[0].get_str();
    const YeltBytes ns = ParseYeltNamespaceId(idText, withExample(family.invalidId));
    const std::string& resAddress = request.params[1].get_str();
    CheckYeltArgLength(resAddress, MAX_YELT_KEY_ARG_BYTES, "the c2pkh is too long");
    YeltBytes value;
    if (family.ovc) {
        // The third parameter of ovr_add_res is accepted and not used.
        const std::string& ip = request.params[2].get_str();
        CheckYeltArgLength(ip, MAX_YELT_VALUE_ARG_BYTES, "the ip is too long");
        if (!IsIpv4AddressText(ip)) throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, withExample("Invalid ip"));
        value = ArgBytes(ip);
    }
    RequireUnlockedWallet(*wallet);
    if (!HasMarker(family, ns)) throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, withExample(family.wrongKind));
    std::optional<std::string> address;
    if (family.ovc && count > 3) address = request.params[3].get_str();
    const YeltBytes key = ArgBytes(resAddress);
    return WriteYeltKeyOperation(*wallet, idText, family.addNoCoin, address,
                                 [&](const CScript& script) { return CYeltScript::BuildPut(script, ns, key, value); });
}

UniValue DeleteResource(const ListFamily& family, const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() != 2) {
        const std::string name(family.delCommand);
        const std::string idArg = family.ovc ? "ovc_id" : "ovr_id";
        const std::string keyArg = family.ovc ? "ovc_address" : "ovr_address";
        throw std::runtime_error(
            name + " \"" + idArg + "\" \"" + keyArg + "\"\n\nRemove resources to the specified " + family.listName +
            " id." + PassphraseHelpSuffix(wallet) +
            "\n\nArguments:\n"
            "1. \"" + idArg + "\"        (string, required) the id of an " + family.listName + " list this wallet owns\n"
            "2. \"" + keyArg + "\"   (string, required) the resource's c2pkh address to remove\n"
            "\nResult:\n"
            "{\"txid\": \"hex\"}   (object) the transaction that removes the resource\n"
            "\nExamples:\n" +
            BuildCliExample(name, family.delExample));
    }
    CheckYeltParamTypes(request.params);
    RequireYeltChainSynced();
    ThrowIfSafeMode();
    const auto withExample = [&](const std::string& message) {
        return WithYeltExample(message, family.delCommand, family.delExample);
    };
    const std::string& idText = request.params[0].get_str();
    const YeltBytes ns = ParseYeltNamespaceId(idText, withExample(family.invalidId));
    const std::string& resAddress = request.params[1].get_str();
    CheckYeltArgLength(resAddress, MAX_YELT_KEY_ARG_BYTES, "the key is too long");
    RefuseRegistrationKeyDelete(resAddress);
    const YeltBytes key = ArgBytes(resAddress);
    if (!YeltKeyExistsForDelete(ns, key)) throw MakeRPCErrorObject(RPC_ERR_VERIFY, "key not found");
    RequireUnlockedWallet(*wallet);
    if (!HasMarker(family, ns)) throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, withExample(family.wrongKind));
    return WriteYeltKeyOperation(*wallet, idText, "this namespace can not be updated", std::nullopt,
                                 [&](const CScript& script) { return CYeltScript::BuildDelete(script, ns, key); });
}

UniValue ovc_add_res(const JSONRPCRequest& request) { return AddResource(OVC_FAMILY, request); }
UniValue ovc_del_res(const JSONRPCRequest& request) { return DeleteResource(OVC_FAMILY, request); }
UniValue ovr_add_res(const JSONRPCRequest& request) { return AddResource(OVR_FAMILY, request); }
UniValue ovr_del_res(const JSONRPCRequest& request) { return DeleteResource(OVR_FAMILY, request); }

const CRPCCommand RESOURCE_ROWS[] = {
    {"netdb", "ovc_add_res", &ovc_add_res, {"ovc_id", "res_address", "res_public_ip"}},
    {"netdb", "ovc_del_res", &ovc_del_res, {"ovc_id", "res_address"}},
    {"netdb", "ovr_add_res", &ovr_add_res, {"ovr_id", "res_address", "res_public_ip"}},
    {"netdb", "ovr_del_res", &ovr_del_res, {"ovr_id", "res_address"}},
};

} // namespace

WalletCommandRows YeltResourceCommandRows() { return WalletCommandRows{RESOURCE_ROWS, std::size(RESOURCE_ROWS)}; }
