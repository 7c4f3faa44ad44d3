/*
 * Turns the positional JSON parameters of wallet calls into plain structs and values, without
 * looking at a wallet. The two struct readers start from the header's defaults and overwrite a
 * field just when its parameter is given, so an absent and a null parameter mean the same.
 * Parameters are checked in position order, which settles the error that a call with several bad
 * ones gets. The window function at the end is plain arithmetic on list positions and throws
 * nothing.
 */
#include <rpcwallet/wallet_args.h>

#include <consensus/address_text.h>
#include <rpc/argcheck.h>
#include <rpc/protocol.h>
#include <wallet/coinselection.h>

#include <algorithm>
#include <string>

// The two constants are declared apart, so the build stops if one of them is changed alone.
static_assert(UNSPENT_DEFAULT_MAX_DEPTH == LISTING_MAX_DEPTH, "listunspent's default is the listing's deepest");

std::optional<AccountBalanceArgs> ReadGetBalanceArgs(const UniValue& params)
{
    const UniValue& account = params[0];
    const UniValue& minconf = params[1];
    const UniValue& watchOnly = params[2];
    if (account.isNull()) {
        if (!minconf.isNull()) {
            throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER,
                                     "getbalance minconf option is only currently supported if an account is specified");
        }
        if (!watchOnly.isNull()) {
            throw MakeRPCErrorObject(
                RPC_ERR_INVALID_PARAMETER,
                "getbalance include_watchonly option is only currently supported if an account is specified");
        }
        return std::nullopt;
    }
    AccountBalanceArgs args;
    // "*" is no account name here but the choice of all of them.
    const std::string& name = account.get_str();
    if (name != "*") args.account = name;
    if (!minconf.isNull()) args.minDepth = minconf.get_int();
    // An explicit false keeps the spendable-only filter, just like an absent argument.
    if (!watchOnly.isNull() && watchOnly.get_bool()) args.filter = OWNERSHIP_ALL;
    return args;
}

UnspentArgs ReadListUnspentArgs(const UniValue& params)
{
    UnspentArgs args;
    if (!params[0].isNull()) {
        // Checked before get_int so that a wrong type gives the RPC error -3 and not the reader's
        // std::runtime_error.
        CheckRPCParamType(params[0], UniValue::VNUM);
        args.minDepth = params[0].get_int();
    }
    if (!params[1].isNull()) {
        CheckRPCParamType(params[1], UniValue::VNUM);
        args.maxDepth = params[1].get_int();
    }
    if (!params[2].isNull()) {
        CheckRPCParamType(params[2], UniValue::VARR);
        const UniValue& addresses = params[2];
        for (size_t i = 0; i < addresses.size(); ++i) {
            const std::string& text = addresses[i].get_str();
            const CTxDestination destination = ParseAddress(text);
            if (!IsDestinationValid(destination)) {
                throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Invalid Yeltcoin address: " + text);
            }
            // The set compares destinations, not texts, so two spellings of one destination count
            // as a duplicate too.
            if (!args.destinations.insert(destination).second) {
                throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "Invalid parameter, duplicated address: " + text);
            }
        }
    }
    if (!params[3].isNull()) {
        CheckRPCParamType(params[3], UniValue::VBOOL);
        args.includeUnsafe = params[3].get_bool();
    }
    if (!params[4].isNull()) {
        const UniValue& options = params[4].get_obj();
        if (options.exists("minimumAmount")) args.minimumAmount = ParseAmountValue(options["minimumAmount"]);
        if (options.exists("maximumAmount")) args.maximumAmount = ParseAmountValue(options["maximumAmount"]);
        if (options.exists("minimumSumAmount")) args.minimumSumAmount = ParseAmountValue(options["minimumSumAmount"]);
        if (options.exists("maximumCount")) {
            // Clamped before the cast: -1 would otherwise become 18446744073709551615, while 0
            // stands for no limit.
            args.maximumCount = static_cast<uint64_t>(std::max<int64_t>(0, options["maximumCount"].get_int64()));
        }
    }
    return args;
}

AddressType ReadAddressTypeParam(const UniValue& value, AddressType def)
{
    const std::string& text = value.get_str();
    const AddressType type = ParseAddressType(text, def);
    if (type == ADDRESS_TYPE_NONE) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_ADDRESS_OR_KEY, "Unknown address type '" + text + "'");
    }
    return type;
}

void HistoryWindowBounds(size_t total, int count, int skip, size_t& begin, size_t& end)
{
    begin = std::min(static_cast<size_t>(std::max(skip, 0)), total);
    // The count is cut to what is left after begin, so end cannot pass total. With total 10, count
    // 5 and skip 8 the window is [8, 10); with skip 12 it is the empty [10, 10).
    end = begin + std::min(static_cast<size_t>(std::max(count, 0)), total - begin);
}
