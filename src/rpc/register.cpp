/*
 * Decides which command names may never be offered to callers without credentials. The name list
 * is the single source: IsWalletRPCCommand searches it, and IsNeverPublicRPCMethod adds `stop` to
 * its answer. The list is kept by hand, so a command added to either wallet table must be added
 * here too, or both tests will let it pass.
 */
#include <rpc/register.h>

#include <iterator>

const char* const WALLET_RPC_COMMAND_NAMES[] = {
    // The wallet table.
    "fundrawtransaction", "resendwallettransactions", "abandontransaction", "abortrescan", "addmultisigaddress",
    "addwitnessaddress", "backupwallet", "bumpfee", "dumpprivkey", "dumpwallet", "encryptwallet",
    "getaccountaddress", "getaccount", "getaddressesbyaccount", "getbalance", "getnewaddress",
    "getrawchangeaddress", "getreceivedbyaccount", "getreceivedbyaddress", "gettransaction",
    "getunconfirmedbalance", "getwalletinfo", "importmulti", "importprivkey", "importwallet", "importaddress",
    "importprunedfunds", "importpubkey", "keypoolrefill", "listaccounts", "listaddressgroupings",
    "listlockunspent", "listreceivedbyaccount", "listreceivedbyaddress", "listsinceblock", "listtransactions",
    "listunspent", "listwallets", "lockunspent", "move", "sendfrom", "sendmany", "sendtoaddress", "setaccount",
    "settxfee", "signmessage", "walletlock", "walletpassphrasechange", "walletpassphrase", "removeprunedfunds",
    "rescanblockchain", "transfer", "generate", "removedamagedkeys",
    // The key-value wallet table.
    "yelt_create", "ovc_create", "yelt_add_node", "yelt_del_node", "yelt_list_all", "yelt_put", "yelt_pending",
    "ovc_add_res", "ovc_del_res", "yelt_add_ovc", "yelt_del_ovc", "ovr_create", "ovr_add_res", "ovr_del_res",
    "ovc_add_ovr", "ovc_del_ovr",
};
// Other units see the array without its length, so the count is taken here, where the initialiser
// is visible.
const size_t WALLET_RPC_COMMAND_COUNT = std::size(WALLET_RPC_COMMAND_NAMES);

bool IsWalletRPCCommand(const std::string& name)
{
    for (const char* wallet : WALLET_RPC_COMMAND_NAMES) {
        // Compares the text, not the pointers, and is case-sensitive.
        if (name == wallet) return true;
    }
    return false;
}

bool IsNeverPublicRPCMethod(const std::string& name)
{
    return name == "stop" || IsWalletRPCCommand(name);
}
