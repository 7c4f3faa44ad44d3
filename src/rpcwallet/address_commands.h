// The address and label commands: getnewaddress, getaccountaddress,
// getrawchangeaddress, getaddressesbyaccount, setaccount,
// addmultisigaddress, addwitnessaddress and signmessage.
//
// Thread-safety: RPC worker threads; every command but addwitnessaddress
// holds cs_main and then the wallet's lock for its whole run.
#ifndef YELT_RPCWALLET_ADDRESS_COMMANDS_H
#define YELT_RPCWALLET_ADDRESS_COMMANDS_H

#include <script/standard.h>

#include <string>

class CWallet;
struct WalletCommandRows;

/**
 * The account's current receiving destination (a fresh one with forceNew,
 * or when the current one was paid); -12 "Error: Keypool ran out, please
 * call keypoolrefill first" when no key can be had.
 */
CTxDestination RequireAccountDestination(CWallet& wallet, const std::string& account, bool forceNew);

/** The rows of the eight commands, in no particular order. */
WalletCommandRows AddressCommandRows();

#endif // YELT_RPCWALLET_ADDRESS_COMMANDS_H
