// The read-only state commands: getunconfirmedbalance, getbalance,
// getwalletinfo, listwallets and listunspent.
//
// Thread-safety: RPC worker threads; all but listwallets wait for the
// wallet to catch up with the chain, then hold cs_main and the wallet's
// lock while they read. listwallets takes each wallet's lock in turn.
#ifndef YELT_RPCWALLET_BALANCE_COMMANDS_H
#define YELT_RPCWALLET_BALANCE_COMMANDS_H

struct WalletCommandRows;

/** The rows of the five commands, in no particular order. */
WalletCommandRows BalanceCommandRows();

#endif // YELT_RPCWALLET_BALANCE_COMMANDS_H
