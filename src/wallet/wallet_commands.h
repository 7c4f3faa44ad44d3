// The wallet command unit: its command table and the choice of the wallet
// a request addresses. The node's own commands reach the wallet through the
// same choice (rpcnode/request_wallet.h), installed by InstallRequestWallet.
//
// Thread-safety: reads g_loadedWallets, which changes only on the core
// thread before the server serves and after it stopped.
#ifndef YELT_WALLET_WALLET_COMMANDS_H
#define YELT_WALLET_WALLET_COMMANDS_H

class CRPCCommandTable;
class CWallet;
class JSONRPCRequest;

/** Adds the rows of the wallet command table in row order. */
void RegisterWalletRpcCommands(CRPCCommandTable& table);

/**
 * The wallet of a "/wallet/<name>" path (percent-decoded; a wallet without
 * a file is "dummy"), else the only loaded wallet, else with help the first
 * one, else null. Throws -18 "Requested wallet does not exist or is not
 * loaded" for a path naming none that is loaded.
 */
CWallet* GetWalletForRequest(const JSONRPCRequest& request);

/** Installs the request's wallet as the node's commands see it (g_requestWalletHooks). */
void InstallRequestWallet();

#endif // YELT_WALLET_WALLET_COMMANDS_H
