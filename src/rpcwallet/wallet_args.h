// The argument readers of the balance, unspent-output, history and address
// commands that need no wallet: each reads a call's positional parameters
// in position order and throws the command's errors (JSON-RPC error
// objects; the JSON reader's type errors as std::runtime_error).
//
// Pure functions of their arguments and the selected network; any thread.
#ifndef YELT_RPCWALLET_WALLET_ARGS_H
#define YELT_RPCWALLET_WALLET_ARGS_H

#include <script/standard.h>
#include <util/amount.h>
#include <wallet/addresstype.h>
#include <wallet/ownership.h>

#include <univalue.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

/** getbalance's arguments with an account; none when the trusted balance is asked. */
struct AccountBalanceArgs {
    /** None for "*", every account. */
    std::optional<std::string> account;
    int minDepth = 1;
    OwnershipFilter filter = OWNERSHIP_SPENDABLE;
};

/**
 * Without an account (absent or null) a given minconf, then a given
 * include_watchonly, is refused with -8; the result is then none.
 */
std::optional<AccountBalanceArgs> ReadGetBalanceArgs(const UniValue& params);

/** listunspent's deepest listed output by default. */
static constexpr int UNSPENT_DEFAULT_MAX_DEPTH = 9999999;

/** listunspent's arguments; the amount limits and count only as far as given. */
struct UnspentArgs {
    int minDepth = 1;
    int maxDepth = UNSPENT_DEFAULT_MAX_DEPTH;
    std::set<CTxDestination> destinations;
    bool includeUnsafe = true;
    CAmount minimumAmount = 0;
    CAmount maximumAmount = MAX_AMOUNT;
    /** MAX_AMOUNT: no sum limit. */
    CAmount minimumSumAmount = MAX_AMOUNT;
    /** 0: no count limit (a count of 0 or below given). */
    uint64_t maximumCount = 0;
};

/**
 * -3 for a minconf or maxconf that is no number, addresses that are no
 * array and an include_unsafe that is no boolean, and for a bad amount of
 * query_options; -5 "Invalid Yeltcoin address: <text>"; -8 "Invalid
 * parameter, duplicated address: <text>". Other option keys are ignored.
 */
UnspentArgs ReadListUnspentArgs(const UniValue& params);

/**
 * An address-type argument: "legacy", "p2sh-segwit", "bech32", or "" for
 * def; -5 "Unknown address type '<text>'" otherwise.
 */
AddressType ReadAddressTypeParam(const UniValue& value, AddressType def);

/**
 * The window listtransactions answers from entries listed newest first:
 * positions [begin, end) of that list, given count and skip of at least 0.
 * skip beyond the list gives an empty window.
 */
void HistoryWindowBounds(size_t total, int count, int skip, size_t& begin, size_t& end);

#endif // YELT_RPCWALLET_WALLET_ARGS_H
