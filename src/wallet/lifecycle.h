// The wallet's part of the node's start-up and shutdown: checking the
// wallet directory and files, opening every "-wallet" file (loading it or
// creating a new wallet), starting the wallets once the node runs, and
// flushing, stopping and destroying them at shutdown. The command tables
// are registered by the wallet commands (rpcwallet/wallet_commands.h).
//
// Thread-safety: every function runs on the node's core thread. A wallet
// becomes visible in g_loadedWallets only when its opening is complete;
// from its connection to the validation hub on it receives chain events on
// the scheduler thread, kept apart by its own locks.
#ifndef YELT_WALLET_LIFECYCLE_H
#define YELT_WALLET_LIFECYCLE_H

#include <memory>
#include <string>
#include <vector>

class CScheduler;
class CWallet;
class CWalletTx;

/** The minimum feature version of every new wallet: no default key. */
static constexpr int32_t FEATURE_NO_DEFAULT_KEY = 159900;

/**
 * Checks "-walletdir" and every "-wallet" name, opens the environment,
 * salvages with "-salvagewallet" and verifies each file. False (after
 * showing the error) to end start-up; true at once with "-disablewallet".
 */
[[nodiscard]] bool CheckWalletFiles();

/**
 * Opens every "-wallet" file in order and appends it to g_loadedWallets.
 * False at the first that fails; those opened before stay listed.
 */
[[nodiscard]] bool LoadWalletsAtStartup();

/**
 * Loads (or creates) the wallet of the file name, applies the start-up
 * options, connects it to the validation hub and rescans what it has not
 * seen. Null after showing the error; a wallet that fails after it was
 * connected is disconnected before it is freed. Throws
 * "CreateWalletFromFile: Storing master key failed".
 */
std::unique_ptr<CWallet> CreateWalletFromFile(const std::string& name);

/**
 * Gives each transaction of zapped that the wallet holds again its former
 * wallet metadata (value map, order form, times, from-me flag, source
 * account and position) and writes it back.
 */
void RestoreZappedTxMetadata(CWallet& wallet, const std::vector<CWalletTx>& zapped);

/** AfterLoadStart of each open wallet, in order. */
void StartAllWallets(CScheduler& scheduler);
/** Detaches the files of every open wallet. */
void FlushAllWallets();
/** The same, for shutdown: the environment closes once nothing is in use. */
void StopAllWallets();
/** Destroys every open wallet and empties the list. Only after every validation listener was disconnected. */
void CloseAllWallets();

#endif // YELT_WALLET_LIFECYCLE_H
