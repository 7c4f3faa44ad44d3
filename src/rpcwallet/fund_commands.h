// fundrawtransaction and its argument checks, in the order the command
// runs them; each throws the command's JSON-RPC error.
//
// Thread-safety: RPC worker threads; the checks are stateless.
#ifndef YELT_RPCWALLET_FUND_COMMANDS_H
#define YELT_RPCWALLET_FUND_COMMANDS_H

#include <primitives/transaction.h>
#include <wallet/coincontrol.h>

#include <univalue.h>

#include <cstddef>
#include <set>

struct WalletCommandRows;

/** The options of fundrawtransaction once read. */
struct FundRawOptions {
    CCoinControlOptions coinControl;
    int changePosition = -1;
    bool lockUnspents = false;
    UniValue subtractFeeFromOutputs{UniValue::VARR};
};

/**
 * Argument 2: a boolean sets only the watch-only flag; an object is checked
 * strictly and read in its fixed order (-3, -5 and -8 errors, a plain error
 * for a member of the wrong JSON kind).
 */
FundRawOptions ParseFundRawOptions(const UniValue& params);

/** Argument 1 read as argument 3 allows: -22 "TX decode failed". */
CMutableTransaction DecodeFundRawTransaction(const UniValue& params);

/** The output count, change position and subtract positions (-8); the positions as a set. */
std::set<int> CheckFundRawPositions(const FundRawOptions& options, size_t outputCount);

/** The row of fundrawtransaction. */
WalletCommandRows FundCommandRows();

#endif // YELT_RPCWALLET_FUND_COMMANDS_H
