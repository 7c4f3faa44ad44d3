// Helpers of the wallet command tests: the error a call throws, and the
// names of the commands this build registers.
#ifndef YELT_TESTS_RPCWALLET_RPCWALLET_TEST_UTIL_H
#define YELT_TESTS_RPCWALLET_RPCWALLET_TEST_UTIL_H

#include <univalue.h>

#include <exception>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace rpcwallet_test {

/** A call's failure: the JSON-RPC code, or 0 for a plain error (help texts, the JSON reader). */
struct RpcFailure {
    int code = 1; // 1: the call did not fail
    std::string message;
};

inline RpcFailure ErrorOf(const std::function<void()>& call)
{
    RpcFailure failure;
    try {
        call();
    } catch (const UniValue& error) {
        failure.code = error["code"].get_int();
        failure.message = error["message"].get_str();
    } catch (const std::exception& e) {
        failure.code = 0;
        failure.message = e.what();
    }
    return failure;
}

/** The wallet and key-value wallet commands that are built and registered; one line per command unit. */
inline const char* const BUILT_COMMANDS[] = {
    "sendfrom", "sendmany", "sendtoaddress", "transfer",                   // payments
    "yelt_create", "ovc_create", "ovr_create",                             // namespace creation
    "yelt_list_all", "yelt_put", "yelt_pending",                           // keys
    "encryptwallet", "walletlock", "walletpassphrasechange", "walletpassphrase", "removedamagedkeys", // encryption
    "gettransaction", "listsinceblock", "listtransactions",                // history
    "addmultisigaddress", "addwitnessaddress", "getaccountaddress", "getaddressesbyaccount",
    "getnewaddress", "getrawchangeaddress", "setaccount", "signmessage",   // addresses
    "getbalance", "getunconfirmedbalance", "getwalletinfo", "listunspent", "listwallets", // balances
    // imports, the dump file, pruned funds, received amounts, accounts and locks
    "abortrescan", "dumpprivkey", "dumpwallet", "getaccount", "getreceivedbyaccount", "getreceivedbyaddress",
    "importaddress", "importmulti", "importprivkey", "importprunedfunds", "importpubkey", "importwallet",
    "listaccounts", "listaddressgroupings", "listlockunspent", "listreceivedbyaccount", "listreceivedbyaddress",
    "lockunspent", "move", "removeprunedfunds", "settxfee",
    "bumpfee",                                                             // fee bumping
    "fundrawtransaction",                                                  // funding
    "generate", "abandontransaction", "rescanblockchain", "resendwallettransactions", "keypoolrefill",
    "backupwallet",                                                        // maintenance
    "yelt_add_node", "yelt_del_node",                                      // nodes
    "ovc_add_res", "ovc_del_res", "ovr_add_res", "ovr_del_res",            // resources
    "yelt_add_ovc", "yelt_del_ovc", "ovc_add_ovr", "ovc_del_ovr",          // links
};

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

} // namespace rpcwallet_test

#endif // YELT_TESTS_RPCWALLET_RPCWALLET_TEST_UTIL_H
