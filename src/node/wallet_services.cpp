/*
 * Points the node's hooks at the wallet's functions, so that the code calling a hook need not name
 * the wallet.
 */
#include <node/wallet_services.h>

#include <node/help.h>
#include <node/init.h>
#include <node/params.h>
#include <wallet/lifecycle.h>
#include <wallet/options.h>
#include <rpcwallet/wallet_commands.h>

// The hooks are only stored here and run later: the parameter check passes on the minRelayFeeRate
// held when it is called.
void InstallWalletServices()
{
    g_walletOptionsHelp = &WalletOptionsHelp;
    // "-minrelaytxfee" lives in the node's settings, above the wallet.
    g_walletParameterInteraction = [] { return WalletParameterInteraction(g_nodeOptionSettings.minRelayFeeRate); };
    g_walletDescriptors = &WalletDescriptorsFromOptions;
    g_registerWalletRpcTables = &RegisterWalletRpcTables;
    g_walletHooks.verify = &CheckWalletFiles;
    g_walletHooks.open = &LoadWalletsAtStartup;
    g_walletHooks.start = &StartAllWallets;
    g_walletHooks.flush = &FlushAllWallets;
    g_walletHooks.stop = &StopAllWallets;
    g_walletHooks.close = &CloseAllWallets;
    InstallRequestWallet();
}
