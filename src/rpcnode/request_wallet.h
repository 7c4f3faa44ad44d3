// The wallet a request addresses, as the node's own commands see it
// (validateaddress, createmultisig, signrawtransaction): its key store, its
// lock, its encryption state, its labels and its key birth data. The wallet
// layer sits above these commands and installs the picker at start-up;
// without it no wallet is loaded.
//
// Thread-safety: a RequestWallet belongs to one call. The wallet's own lock
// is taken by LockForCall (after cs_main) and held until the object goes.
#ifndef YELT_RPCNODE_REQUEST_WALLET_H
#define YELT_RPCNODE_REQUEST_WALLET_H

#include <script/pubkey.h>
#include <script/script.h>
#include <script/standard.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CKeyStore;
class JSONRPCRequest;

/** A key's or script's birth data as the wallet stores it. */
struct WalletBirthData {
    int64_t birthTime = 0;
    std::string hdKeyPath;
    CKeyID hdMasterKeyId;
};

class RequestWallet
{
public:
    virtual ~RequestWallet() = default;
    virtual const CKeyStore& KeyStore() const = 0;
    /** Takes the wallet's lock until this object goes. Call after cs_main. */
    virtual void LockForCall() = 0;
    virtual bool IsEncrypted() const = 0;
    /** Encrypted and without its master key. */
    virtual bool IsLocked() const = 0;
    /** The label of the destination's address-book entry, when it has one. */
    virtual bool FindLabel(const CTxDestination& destination, std::string& label) const = 0;
    /** The key metadata of the destination's key, else the script metadata of script. */
    virtual bool FindBirthData(const CTxDestination& destination, const CScript& script, WalletBirthData& data) const = 0;
};

/** What the wallet layer installs. */
struct RequestWalletHooks {
    /** The request's wallet, or null; throws -18 for a wallet path naming none that is loaded. */
    std::function<std::unique_ptr<RequestWallet>(const JSONRPCRequest& request)> pick;
    /** How many wallets are loaded. */
    std::function<size_t()> loadedCount;
};
extern RequestWalletHooks g_requestWalletHooks;

/**
 * The request's wallet through the installed picker. Without one, and for a
 * call that came in without credentials (request.unauthenticated), as if no
 * wallet were loaded: -18 "Requested wallet does not exist or is not loaded"
 * for a "/wallet/" path, else null.
 */
std::unique_ptr<RequestWallet> PickRequestWallet(const JSONRPCRequest& request);

/**
 * True for a wallet. Without one, unless avoidError: -32601 "Method not
 * found (wallet method is disabled because no wallet is loaded)" when none
 * is loaded, else -19 "Wallet file not specified (must request wallet RPC
 * through /wallet/<filename> uri-path).".
 */
bool RequireRequestWallet(const RequestWallet* wallet, bool avoidError);
/** As above, counting no wallet loaded for a call without credentials. */
bool RequireRequestWallet(const JSONRPCRequest& request, const RequestWallet* wallet, bool avoidError);

/** Throws the error of a wallet call that addresses no wallet: -32601 with loadedCount 0, else -19 (as above). */
[[noreturn]] void ThrowNoWalletAddressed(size_t loadedCount);

#endif // YELT_RPCNODE_REQUEST_WALLET_H
