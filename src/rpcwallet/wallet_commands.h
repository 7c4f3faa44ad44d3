// The frame every wallet command shares: the choice of the wallet a request
// addresses, the availability and unlock guards, the locks a command holds,
// the small argument and reply helpers, and the registration of the wallet
// command table and the key-value wallet command table.
//
// A command runs, in this order: GetWalletForRequest, CheckWalletAvailable
// (null reply on false), its help text when asked or when the parameter
// count is outside its range (thrown as std::runtime_error), for most
// commands ThrowIfSafeMode and CWallet::WaitForChainSync (never under a
// lock), a WalletCommandLock for its whole run, its arguments in position
// order, RequireUnlockedWallet where it uses private keys, then the work.
//
// Thread-safety: RPC worker threads, several at a time. g_loadedWallets is
// read without a lock: it changes only on the core thread before the
// server serves and after it has stopped.
#ifndef YELT_RPCWALLET_WALLET_COMMANDS_H
#define YELT_RPCWALLET_WALLET_COMMANDS_H

#include <script/standard.h>
#include <wallet/wallet.h>

#include <univalue.h>

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

class CAccountEntry;
class CRPCCommandTable;
struct CRPCCommand;
class JSONRPCRequest;

/** The rows one command unit contributes to a table. */
struct WalletCommandRows {
    const CRPCCommand* rows;
    size_t count;
};

/**
 * Adds the rows of the wallet command table that are built, in the table's
 * order; a refused addition is ignored.
 */
void RegisterWalletRpcCommands(CRPCCommandTable& table);

/**
 * The wallet and then the key-value wallet commands, unless
 * "-disablewallet" is set. Installed as the node's g_registerWalletRpcTables.
 */
void RegisterWalletRpcTables(CRPCCommandTable& table);

/**
 * Adds rows to the table ordered by their names' places in the joint list
 * of wallet and key-value wallet command names (rpc/register.h). Every
 * row's name must be in that list (asserted).
 */
void RegisterRowsInTableOrder(CRPCCommandTable& table, const std::vector<WalletCommandRows>& groups);

/** The wallet's name: its database file's name, "dummy" without one. */
std::string WalletName(const CWallet& wallet);

/**
 * The wallet of a "/wallet/<name>" path (percent-decoded, cut at a decoded
 * NUL, compared byte for byte in load order); else the only loaded wallet;
 * else, with the help flag, the first loaded one; else null. Throws -18
 * "Requested wallet does not exist or is not loaded" for a wallet path
 * naming none that is loaded, even with one wallet loaded.
 */
CWallet* GetWalletForRequest(const JSONRPCRequest& request);

/**
 * True with a wallet; false without one when help is asked (the command
 * then answers null). Otherwise throws -32601 "Method not found (wallet
 * method is disabled because no wallet is loaded)" when no wallet is
 * loaded, or -19 "Wallet file not specified (must request wallet RPC
 * through /wallet/<filename> uri-path)." when some are.
 */
[[nodiscard]] bool CheckWalletAvailable(const CWallet* wallet, bool helpRequested);

/** "\nRequires wallet passphrase to be set with walletpassphrase call." for an encrypted wallet, else "". */
std::string PassphraseHelpSuffix(const CWallet* wallet);

/** Throws -13 "Error: Please enter the wallet passphrase with walletpassphrase first." while the wallet is locked. */
void RequireUnlockedWallet(const CWallet& wallet);

/**
 * An account name parameter: a JSON string (a plain error otherwise);
 * "*" is refused with -11 "Invalid account name"; "" is the default account.
 */
std::string ParseAccountName(const UniValue& value);

/** Adds "address" to entry for a valid destination; otherwise leaves entry alone. */
void PushAddressIfValid(UniValue& entry, const CTxDestination& destination);

/**
 * Appends a "move" object ("account", "category", "time", "amount",
 * "otheraccount", "comment") for an entry of the filter's account, or of
 * any account for the filter "*".
 */
void AccountEntryToJson(const CAccountEntry& entry, const std::string& accountFilter, UniValue& result);

/**
 * cs_main and then the wallet's lock, held by a command to its end.
 * Take it after ThrowIfSafeMode and CWallet::WaitForChainSync. A wallet
 * whose unlock time is up is locked as the lock is taken and as it goes;
 * while the node stops after the wallet's encryption failed, taking it
 * throws that reason (ThrowIfEncryptionFailed).
 */
class WalletCommandLock
{
public:
    explicit WalletCommandLock(CWallet& wallet);
    ~WalletCommandLock();
    WalletCommandLock(const WalletCommandLock&) = delete;
    WalletCommandLock& operator=(const WalletCommandLock&) = delete;

private:
    CWallet& m_wallet;
    std::lock_guard<std::recursive_mutex> m_chainLock;
    std::lock_guard<WalletStateMutex> m_walletLock;
};

/** Installs the request's wallet as the node's own commands see it (g_requestWalletHooks). */
void InstallRequestWallet();

#endif // YELT_RPCWALLET_WALLET_COMMANDS_H
