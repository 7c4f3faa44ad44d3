/*
 * Answers wallet queries over RPC: balances, a state summary, the names of the loaded wallets and
 * the unspent outputs. The handlers are local to this unit and are reached through the row table
 * that BalanceCommandRows hands out. A handler that works on one wallet keeps a fixed order: find
 * the wallet, check that it is available, answer help or a wrong argument count, refuse in safe
 * mode, wait for the chain, take the command lock, then read and convert to JSON. The lock lives
 * until the reply is built, so the figures in one reply belong to one wallet state.
 */
#include <rpcwallet/balance_commands.h>

#include <consensus/address_text.h>
#include <primitives/core_io.h>
#include <rpc/argcheck.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <rpcwallet/wallet_args.h>
#include <rpcwallet/wallet_commands.h>
#include <util/strencodings.h>
#include <wallet/options.h>
#include <wallet/wallet.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace {

UniValue getunconfirmedbalance(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    // This check has to come before any use of the wallet pointer. When it returns false the
    // command ends with a null result instead of an error; the help flag is passed along so that
    // the check can treat a help request differently from a real call.
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    // Help travels as a runtime_error carrying the usage text, and a surplus argument gets the
    // same text. The throw comes before the safe mode test and the chain wait, so asking for help
    // neither depends on the node's state nor blocks.
    if (request.helpRequested || request.params.size() > 0) {
        throw std::runtime_error("getunconfirmedbalance\n"
                                 "Returns the server's total unconfirmed balance\n");
    }
    ThrowIfSafeMode();
    // The wait comes before the lock on purpose. Waiting with the lock held would keep cs_main and
    // the wallet's lock from other threads for as long as the wallet lags behind the chain.
    wallet->WaitForChainSync();
    WalletCommandLock lock(*wallet);
    // The same call feeds "unconfirmed_balance" in getwalletinfo, so the two commands agree for
    // the same wallet state.
    return AmountToJson(wallet->GetPendingBalance());
}

UniValue getbalance(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() > 3) {
        throw std::runtime_error(
            "getbalance ( \"account\" minconf include_watchonly )\n"
            "\nIf account is not specified, returns the server's total available balance.\n"
            "The available balance is what the wallet considers currently spendable, and is\n"
            "thus affected by options which limit spendability such as -spendzeroconfchange.\n"
            "If account is specified (DEPRECATED), returns the balance in the account.\n"
            "Note that the account \"\" is not the same as leaving the parameter out.\n"
            "The server total may be different to the balance in the default \"\" account.\n"
            "\nArguments:\n"
            "1. \"account\"         (string, optional) DEPRECATED. This argument will be removed in a later version.\n"
            "                     To use this deprecated argument, specify \"*\" or a named account.\n"
            "                     To obtain the balance of all accounts, use \"*\".\n"
            "2. minconf           (numeric, optional, default=1) DEPRECATED. Only valid when an account is specified.\n"
            "                     Only include transactions confirmed at least this many times.\n"
            "3. include_watchonly (bool, optional, default=false) DEPRECATED. Only valid when an account is specified.\n"
            "                     Also include balance in watch-only addresses (see 'importaddress')\n"
            "\nResult:\n"
            "amount              (numeric) The total amount in YQC received for this account.\n"
            "\nExamples:\n"
            "\nThe total amount in the wallet with 1 or more confirmations\n" +
            BuildCliExample("getbalance", "") + "\nThe total amount in the wallet at least 6 blocks confirmed\n" +
            BuildCliExample("getbalance", "\"*\" 6") + "\nAs a json rpc call\n" +
            BuildCurlExample("getbalance", "\"*\", 6"));
    }
    ThrowIfSafeMode();
    wallet->WaitForChainSync();
    WalletCommandLock lock(*wallet);

    // An empty optional selects the whole-wallet balance; a filled one selects the account path
    // with its own watch-only filter and minimum depth. The two results come from different wallet
    // calculations, so they need not match even when the account arguments look equivalent to the
    // defaults.
    const std::optional<AccountBalanceArgs> args = ReadGetBalanceArgs(request.params);
    if (!args) return AmountToJson(wallet->GetTrustedBalance());
    return AmountToJson(wallet->GetAccountBalance(args->filter, args->minDepth, args->account));
}

// Builds one object from many separate wallet reads under a single lock, so the three balances,
// the transaction count and the pool sizes describe the same moment. Three members are
// conditional, and a client has to test for their presence: "keypoolsize_hd_internal",
// "unlocked_until" and "hdmasterkeyid".
UniValue getwalletinfo(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() != 0) {
        throw std::runtime_error(
            "getwalletinfo\n"
            "Returns an object containing various wallet state info.\n"
            "\nResult:\n"
            "{\n"
            "  \"walletname\": xxxxx,             (string) the wallet name\n"
            "  \"walletversion\": xxxxx,          (numeric) the wallet version\n"
            "  \"balance\": xxxxxxx,              (numeric) the total confirmed balance of the wallet in YQC\n"
            "  \"unconfirmed_balance\": xxx,      (numeric) the total unconfirmed balance of the wallet in YQC\n"
            "  \"immature_balance\": xxxxxx,      (numeric) the total immature balance of the wallet in YQC\n"
            "  \"txcount\": xxxxxxx,              (numeric) the total number of transactions in the wallet\n"
            "  \"keypoololdest\": xxxxxx,         (numeric) the timestamp (seconds since Unix epoch) of the oldest pre-generated key in the key pool\n"
            "  \"keypoolsize\": xxxx,             (numeric) how many new keys are pre-generated (only counts external keys)\n"
            "  \"keypoolsize_hd_internal\": xxxx, (numeric) how many new keys are pre-generated for internal use (used for change outputs, only appears if the wallet is using this feature, otherwise external keys are used)\n"
            "  \"unlocked_until\": ttt,           (numeric) the timestamp in seconds since epoch (midnight Jan 1 1970 GMT) that the wallet is unlocked for transfers, or 0 if the wallet is locked\n"
            "  \"paytxfee\": x.xxxx,              (numeric) the transaction fee configuration, set in YQC/kB\n"
            "  \"hdmasterkeyid\": \"<hash160>\"     (string, optional) the Hash160 of the HD master pubkey\n"
            "}\n" +
            BuildHelpExamples("getwalletinfo", ""));
    }
    ThrowIfSafeMode();
    wallet->WaitForChainSync();
    WalletCommandLock lock(*wallet);

    const bool hd = wallet->HasHDMasterKey();
    // The split needs both an HD master key and the wallet feature. A wallet without a master key
    // therefore reports neither HD member, an HD wallet without the split feature reports only
    // "hdmasterkeyid", and one with the feature reports that and the internal pool size.
    const bool splitChains = hd && wallet->CanSupportFeature(FEATURE_HD_SPLIT);
    UniValue result(UniValue::VOBJ);
    result.pushKV("walletname", WalletName(*wallet));
    result.pushKV("walletversion", wallet->nWalletFeatureVersion);
    result.pushKV("balance", AmountToJson(wallet->GetTrustedBalance()));
    result.pushKV("unconfirmed_balance", AmountToJson(wallet->GetPendingBalance()));
    result.pushKV("immature_balance", AmountToJson(wallet->GetMaturingBalance()));
    // The container size is cast to a fixed-width type so that the JSON number overload chosen
    // does not depend on what size_t is on the platform. The internal pool size below is handled
    // the same way.
    result.pushKV("txcount", static_cast<uint64_t>(wallet->mapWallet.size()));
    result.pushKV("keypoololdest", wallet->OldestKeyPoolTime());
    // This counts the external keys alone. The internal keys used for change are reported
    // separately below, so the two numbers have to be added to get the whole pool of a wallet with
    // split chains.
    result.pushKV("keypoolsize", wallet->CountExternalPoolKeys());
    if (splitChains) result.pushKV("keypoolsize_hd_internal", static_cast<uint64_t>(wallet->setInternalKeyPool.size()));
    // An unencrypted wallet has no "unlocked_until" at all, which lets a client tell it from an
    // encrypted wallet that is locked and reports 0. The stored time is used only while the key
    // store is really unlocked, because it may still hold a later time after the wallet was
    // locked.
    if (wallet->IsEncrypted()) {
        // A wallet locked by any path (the GUI included) is not unlocked until a later time.
        result.pushKV("unlocked_until", wallet->IsKeyStoreLocked() ? int64_t{0} : wallet->nUnlockedUntil);
    }
    // The configured fee is a rate, so it is turned into an amount by asking for the fee of 1000
    // bytes, which gives the per-kB figure that the help text promises.
    result.pushKV("paytxfee", AmountToJson(GetPayTxFee().FeeForSize(1000)));
    if (hd) result.pushKV("hdmasterkeyid", wallet->hdChainState.masterKeyId.HexText());
    return result;
}

// Works on the global wallet list instead of a wallet chosen by the request, so it has no
// availability check, safe mode test or chain wait. With no wallet loaded it returns an empty
// array, not null.
UniValue listwallets(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 0) {
        throw std::runtime_error(
            "listwallets\n"
            "Returns a list of currently loaded wallets.\n"
            "For full information on the wallet, use \"getwalletinfo\"\n"
            "\nResult:\n"
            "[                         (json array of strings)\n"
            "  \"walletname\"            (string) the wallet name\n"
            "   ...\n"
            "]\n" +
            BuildHelpExamples("listwallets", ""));
    }
    UniValue result(UniValue::VARR);
    for (CWallet* wallet : g_loadedWallets) {
        // Null entries are skipped before the lock below, which would otherwise dereference them.
        if (wallet == nullptr) continue;
        // The guard ends with each pass of the loop, so no two wallet locks are held together by
        // this command and no order between them has to be kept. Only the name is read, so cs_main
        // is not needed.
        std::lock_guard<WalletStateMutex> lock(wallet->cs_walletState);
        result.push_back(WalletName(*wallet));
    }
    return result;
}

// Filters in two stages: the wallet applies depth, amount, sum, count and safety limits while it
// collects the coins, and the loop here then applies the address filter and turns each remaining
// coin into a JSON object. No match gives an empty array.
UniValue listunspent(const JSONRPCRequest& request)
{
    CWallet* const wallet = GetWalletForRequest(request);
    if (!CheckWalletAvailable(wallet, request.helpRequested)) return NullUniValue;
    if (request.helpRequested || request.params.size() > 5) {
        throw std::runtime_error(
            "listunspent ( minconf maxconf  [\"addresses\",...] [include_unsafe] [query_options])\n"
            "\nReturns array of unspent transaction outputs\n"
            "with between minconf and maxconf (inclusive) confirmations.\n"
            "Optionally filter to only include txouts paid to specified addresses.\n"
            "\nArguments:\n"
            "1. minconf          (numeric, optional, default=1) The minimum confirmations to filter\n"
            "2. maxconf          (numeric, optional, default=9999999) The maximum confirmations to filter\n"
            "3. \"addresses\"      (string) A json array of yeltcoin addresses to filter\n"
            "    [\n"
            "      \"address\"     (string) yeltcoin address\n"
            "      ,...\n"
            "    ]\n"
            "4. include_unsafe (bool, optional, default=true) Include outputs that are not safe to spend\n"
            "                  See description of \"safe\" attribute below.\n"
            "5. query_options    (json, optional) JSON with query options\n"
            "    {\n"
            "      \"minimumAmount\"    (numeric or string, default=0) Minimum value of each UTXO in YQC\n"
            "      \"maximumAmount\"    (numeric or string, default=unlimited) Maximum value of each UTXO in YQC\n"
            "      \"maximumCount\"     (numeric or string, default=unlimited) Maximum number of UTXOs\n"
            "      \"minimumSumAmount\" (numeric or string, default=unlimited) Minimum sum value of all UTXOs in YQC\n"
            "    }\n"
            "\nResult\n"
            "[                   (array of json object)\n"
            "  {\n"
            "    \"txid\" : \"txid\",          (string) the transaction id \n"
            "    \"vout\" : n,               (numeric) the vout value\n"
            "    \"address\" : \"address\",    (string) the yeltcoin address\n"
            "    \"account\" : \"account\",    (string) DEPRECATED. The associated account, or \"\" for the default account\n"
            "    \"redeemScript\" : n        (string) The redeemScript if scriptPubKey is P2SH\n"
            "    \"scriptPubKey\" : \"key\",   (string) the script key\n"
            "    \"amount\" : x.xxx,         (numeric) the transaction output amount in YQC\n"
            "    \"confirmations\" : n,      (numeric) The number of confirmations\n"
            "    \"spendable\" : xxx,        (bool) Whether we have the private keys to spend this output;\n"
            "                              false for key-value outputs, which only key-value writes spend\n"
            "    \"solvable\" : xxx,         (bool) Whether we know how to spend this output, ignoring the lack of keys\n"
            "    \"safe\" : xxx              (bool) Whether this output is considered safe to spend. Unconfirmed transactions\n"
            "                              from outside keys and unconfirmed replacement transactions are considered unsafe\n"
            "                              and are not eligible for spending by fundrawtransaction and sendtoaddress.\n"
            "  }\n"
            "  ,...\n"
            "]\n"
            "\nExamples\n" +
            BuildCliExample("listunspent", "") +
            BuildCliExample("listunspent", "6 9999999 \"[\\\"address1\\\",\\\"address2\\\"]\"") +
            BuildCurlExample("listunspent", "6, 9999999 \"[\\\"address1\\\",\\\"address2\\\"]\"") +
            BuildCliExample("listunspent", "6 9999999 '[]' true '{ \"minimumAmount\": 0.005 }'") +
            BuildCurlExample("listunspent", "6, 9999999, [] , true, { \"minimumAmount\": 0.005 } "));
    }
    ThrowIfSafeMode();

    // The arguments are read before the wait and the lock, so a malformed request fails at once
    // without holding up other threads.
    const UnspentArgs args = ReadListUnspentArgs(request.params);

    wallet->WaitForChainSync();
    WalletCommandLock lock(*wallet);

    std::vector<COutput> coins;
    // The flag is inverted because the caller's option says "include unsafe" while the wallet is
    // told whether to restrict itself to safe coins. As the count limit acts here, a maximumCount
    // of 2 may pick two coins that pay other addresses; the filter below then drops both and the
    // reply is empty, even if a third coin would have matched.
    wallet->CollectAvailableCoins(coins, !args.includeUnsafe, nullptr, args.minimumAmount, args.maximumAmount,
                                  args.minimumSumAmount, args.maximumCount, args.minDepth, args.maxDepth);
    UniValue result(UniValue::VARR);
    for (const COutput& coin : coins) {
        const CTxOut& output = coin.walletTx->tx->vout[coin.outputIndex];
        CTxDestination destination;
        // A script need not resolve to a destination. Such a coin is still listed when no address
        // filter was given, but without "address", "account" and "redeemScript"; with a filter it
        // is dropped, as it cannot match.
        const bool hasDestination = GetDestinationFromScript(output.scriptPubKey, destination);
        // The count limit applied to the listing already: the address filter comes after it.
        if (!args.destinations.empty() && (!hasDestination || args.destinations.count(destination) == 0)) continue;

        UniValue entry(UniValue::VOBJ);
        entry.pushKV("txid", coin.walletTx->GetHash().HexText());
        entry.pushKV("vout", coin.outputIndex);
        if (hasDestination) {
            entry.pushKV("address", FormatAddress(destination));
            const auto book = wallet->mapAddressBook.find(destination);
            // An address missing from the address book yields no "account" member, whereas one
            // stored with an empty label yields an empty string. Clients can tell the two apart.
            if (book != wallet->mapAddressBook.end()) entry.pushKV("account", book->second.strLabel);
            if (output.scriptPubKey.IsScriptHashOutput(true)) {
                CScript redeemScript;
                // The variant is tested with get_if, which gives null instead of throwing when the
                // destination holds another type. The member is added only if the wallet also
                // knows the script behind the hash, so a script hash output may be listed without
                // it.
                if (const CScriptID* id = std::get_if<CScriptID>(&destination);
                    id != nullptr && wallet->FindRedeemScript(*id, redeemScript)) {
                    entry.pushKV("redeemScript", HexEncode(redeemScript.begin(), redeemScript.end()));
                }
            }
        }
        entry.pushKV("scriptPubKey", HexEncode(output.scriptPubKey.begin(), output.scriptPubKey.end()));
        entry.pushKV("amount", AmountToJson(output.nValue));
        entry.pushKV("confirmations", coin.depth);
        entry.pushKV("spendable", coin.spendable);
        entry.pushKV("solvable", coin.solvable);
        entry.pushKV("safe", coin.safe);
        result.push_back(entry);
    }
    return result;
}

// The names in each row are in positional order, which has to match the index each handler or its
// argument reader uses; swapping two names would send named arguments to the wrong position. A new
// handler becomes callable by adding its row here.
const CRPCCommand BALANCE_ROWS[] = {
    {"wallet", "getbalance", &getbalance, {"account", "minconf", "include_watchonly"}},
    {"wallet", "getunconfirmedbalance", &getunconfirmedbalance, {}},
    {"wallet", "getwalletinfo", &getwalletinfo, {}},
    {"wallet", "listunspent", &listunspent, {"minconf", "maxconf", "addresses", "include_unsafe", "query_options"}},
    {"wallet", "listwallets", &listwallets, {}},
};

} // namespace

// The table has static storage, so the returned rows stay valid after the call, and the count is
// taken from the array itself, so it follows when a row is added.
WalletCommandRows BalanceCommandRows() { return WalletCommandRows{BALANCE_ROWS, std::size(BALANCE_ROWS)}; }
