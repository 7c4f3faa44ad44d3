// Received amounts and the account model (getreceivedbyaddress,
// getreceivedbyaccount, listreceivedbyaddress, listreceivedbyaccount,
// listaccounts, getaccount, listaddressgroupings, move), and the fee rate
// and output locks (settxfee, lockunspent, listlockunspent).
#ifndef YELT_RPCWALLET_RECEIVED_COMMANDS_H
#define YELT_RPCWALLET_RECEIVED_COMMANDS_H

#include <univalue.h>

class CWallet;
struct WalletCommandRows;

/**
 * The body of listreceivedbyaddress (byAccounts false) and
 * listreceivedbyaccount: params are the command's positional arguments
 * ("minconf", "include_empty", "include_watchonly"). Only destinations in
 * the address book are listed. Caller holds cs_main and the wallet's lock.
 */
UniValue ListReceivedTotals(CWallet& wallet, const UniValue& params, bool byAccounts);

/** getaccount, getreceivedbyaccount, getreceivedbyaddress, listaccounts, listaddressgroupings, listreceivedby*, move. */
WalletCommandRows ReceivedCommandRows();
/** listlockunspent, lockunspent, settxfee. */
WalletCommandRows LockCommandRows();

#endif // YELT_RPCWALLET_RECEIVED_COMMANDS_H
