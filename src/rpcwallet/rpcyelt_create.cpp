// Creating namespaces, OVC and OVR lists: yelt_create, ovc_create and
// ovr_create.
#include <rpcwallet/rpcyelt.h>

#include <rpc/argcheck.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <rpcwallet/payments.h>
#include <rpcwallet/wallet_commands.h>
#include <script/base58.h>
#include <util/bytetext.h>
#include <util/logging.h>
#include <util/strformat.h>
#include <wallet/wallet.h>

#include <cassert>
#include <stdexcept>
#include <string>

namespace {

// What sets the three create commands apart.
struct CreateKind {
    const char* command;
    const char* summary;
    const char* argument; // the name of the argument in the help text
    const std::string* placeholder;
    size_t placeholderLength;
    const std::string* listKey; // the kind key the lists write; null for a yelt namespace
    const char* logFormat;
    const char* idField;
};

const CreateKind YELT_KIND{"yelt_create",
                           "Register a yelt with the given display name.",
                           "display_name",
                           &YELT_PLACEHOLDER_ID,
                           YELT_PLACEHOLDER_LENGTH,
                           nullptr,
                           "yelt_create: yeltid=%s, displayName=%s, tx=%s\n",
                           "yeltId"};
const CreateKind OVC_KIND{"ovc_create",
                          "Create an ovc and specify an alias.",
                          "alias",
                          &OVC_PLACEHOLDER_ID,
                          OVC_PLACEHOLDER_LENGTH,
                          &OVC_NAME_KEY,
                          "ovc_create: ovc=%s, displayName=%s, tx=%s\n",
                          "ovcId"};
const CreateKind OVR_KIND{"ovr_create",
                          "Create an ovr and specify an alias.",
                          "alias",
                          &OVR_PLACEHOLDER_ID,
                          OVR_PLACEHOLDER_LENGTH,
                          &OVR_NAME_KEY,
                          "ovr_create: ovr=%s, displayName=%s, tx=%s\n",
                          "ovrId"};

std::string CreateHelp(const CreateKind& kind, const CWallet* wallet)
{
    const std::string arg = kind.argument;
    std::string help = std::string(kind.command) + " \"" + arg + "\"\n\n" + kind.summary + PassphraseHelpSuffix(wallet) +
                       "\n\nArguments:\n"
                       "1. \"" +
                       arg +
                       "\"   (string, required) the name of the new namespace, at most 255 bytes\n"
                       "\nResult:\n"
                       "{\n"
                       "  \"txid\": \"hex\",     (string) the transaction that registers it\n"
                       "  \"" +
                       kind.idField + "\": \"id\"     (string) the new namespace's id\n}\n";
    if (kind.listKey != nullptr) {
        help += "\nA second transaction marks the namespace as a list; \"txid\" is the first one's.\n";
    }
    return help + BuildHelpExamples(kind.command, "\"" + arg + "\"");
}

// Steps 14 to 19 of a list: puts the kind key, spending the registration's
// output, to the same internal key.
void WriteListKey(CWallet& wallet, const CreateKind& kind, const std::string& idText,
                  const std::vector<unsigned char>& id, const CScript& address, const std::string& alias)
{
    WalletCommandLock lock(wallet);
    COutput coin;
    if (!wallet.FindNamespaceCoin(coin, idText)) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "the new namespace's output was not found");
    }
    const CTxIn input(COutPoint(coin.walletTx->GetHash(), static_cast<uint32_t>(coin.outputIndex)), CScript(),
                      CTxIn::SEQUENCE_FINAL);
    const CScript put = CYeltScript::BuildPut(address, id, ArgBytes(*kind.listKey), ArgBytes(alias));
    std::vector<unsigned char> unusedId;
    (void)SendYeltOperation(wallet, put, &input, unusedId);
}

UniValue CreateNamespace(const JSONRPCRequest& request, const CreateKind& kind)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() != 1) throw std::runtime_error(CreateHelp(kind, wallet));
    CheckRPCParamTypes(request.params, {UniValue::VSTR}, false);
    ThrowIfSafeMode();
    const std::string name = ParseYeltCreateName(request.params);
    RequireUnlockedWallet(*wallet);

    CReserveKey reserveKey(wallet);
    CScript address;
    std::vector<unsigned char> id;
    uint256 txid;
    // The key's write and the payment's answer alike when the file could not confirm one.
    WithUnconfirmedPaymentCheck(*wallet, [&] {
        address = ReserveYeltOperationScript(reserveKey);
        // A placeholder of another length would make the wallet core's id replacement a different script.
        assert(kind.placeholder->size() == kind.placeholderLength);
        const CScript registration = CYeltScript::BuildNamespace(address, ArgBytes(*kind.placeholder), ArgBytes(name));
        txid = SendYeltOperation(*wallet, registration, nullptr, id);
    });
    const std::string idText = EncodeBase58WithChecksum(id);
    const std::string txidText = txid.HexText();
    LogMessage(kind.logFormat, idText, EscapeBytesForLog(name), txidText);
    KeepSentOperationKey(*wallet, reserveKey,
                         FormatString("namespace %s was registered by transaction %s", idText, txidText));

    if (kind.listKey != nullptr) {
        // The registration is committed whatever happens next: a failure
        // names what exists, so the caller is not left with nothing.
        const auto what = [&](const std::string& failure) {
            return FormatString("%s (namespace %s was registered by transaction %s, but its key %s was not written)",
                                failure, idText, txidText, *kind.listKey);
        };
        try {
            WriteListKey(*wallet, kind, idText, id, address, name);
        } catch (const UniValue& error) {
            throw MakeRPCErrorObject(error["code"].get_int(), what(error["message"].get_str()));
        } catch (const std::exception& e) {
            throw std::runtime_error(what(e.what()));
        }
    }
    UniValue reply(UniValue::VOBJ);
    reply.pushKV("txid", txidText);
    reply.pushKV(kind.idField, idText);
    return reply;
}

UniValue yelt_create(const JSONRPCRequest& request) { return CreateNamespace(request, YELT_KIND); }
UniValue ovc_create(const JSONRPCRequest& request) { return CreateNamespace(request, OVC_KIND); }
UniValue ovr_create(const JSONRPCRequest& request) { return CreateNamespace(request, OVR_KIND); }

const CRPCCommand CREATE_ROWS[] = {
    {"netdb", "yelt_create", &yelt_create, {"alias"}},
    {"netdb", "ovc_create", &ovc_create, {"alias"}},
    {"netdb", "ovr_create", &ovr_create, {"alias"}},
};

} // namespace

WalletCommandRows YeltCreateCommandRows() { return WalletCommandRows{CREATE_ROWS, std::size(CREATE_ROWS)}; }
