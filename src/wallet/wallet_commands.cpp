/*
 * Picks the loaded wallet a request addresses and hands it to the node's own commands as a
 * RequestWallet. InstallRequestWallet fills the hooks; each pick runs GetWalletForRequest and
 * wraps the result in a CallWallet, which refers to the wallet without owning it. The two Find
 * lookups take cs_walletState for themselves, while LockForCall keeps it until the CallWallet is
 * destroyed.
 */
#include <wallet/wallet_commands.h>

#include <rpc/httpserver.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <rpcnode/request_wallet.h>
#include <script/keystore.h>
#include <wallet/db.h>
#include <wallet/wallet.h>

#include <memory>
#include <mutex>
#include <string>

namespace {

const std::string WALLET_PATH_PREFIX = "/wallet/";

// A wallet held for one call of the node's commands.
class CallWallet final : public RequestWallet
{
public:
    // std::defer_lock ties the lock to the mutex without taking it, so a call that never uses
    // LockForCall holds nothing between lookups.
    explicit CallWallet(CWallet& wallet) : m_wallet(wallet), m_lock(wallet.cs_walletState, std::defer_lock) {}

    const CKeyStore& KeyStore() const override { return m_wallet; }
    void LockForCall() override
    {
        // Calling lock() on a unique_lock that already owns its mutex throws, so this test makes a
        // repeated LockForCall harmless.
        if (!m_lock.owns_lock()) m_lock.lock();
    }
    bool IsEncrypted() const override { return m_wallet.IsEncrypted(); }
    bool IsLocked() const override { return m_wallet.IsKeyStoreLocked(); }

    bool FindLabel(const CTxDestination& destination, std::string& label) const override
    {
        // After LockForCall this thread already holds the mutex, so the lookup relies on
        // WalletStateMutex letting its owner lock it again.
        std::lock_guard<WalletStateMutex> lock(m_wallet.cs_walletState);
        const auto it = m_wallet.mapAddressBook.find(destination);
        if (it == m_wallet.mapAddressBook.end()) return false;
        label = it->second.strLabel;
        return true;
    }

    bool FindBirthData(const CTxDestination& destination, const CScript& script, WalletBirthData& data) const override
    {
        std::lock_guard<WalletStateMutex> lock(m_wallet.cs_walletState);
        const CKeyBirthMetadata* meta = nullptr;
        const CKeyID keyId = KeyIdOfDestination(m_wallet, destination);
        if (!keyId.IsZero()) {
            const auto it = m_wallet.mapKeyBirthMetadata.find(keyId);
            if (it != m_wallet.mapKeyBirthMetadata.end()) meta = &it->second;
        }
        // The key's metadata wins. The script's record is tried only when the destination gave no
        // key id or that key has no record.
        if (meta == nullptr) {
            const auto it = m_wallet.mapScriptBirthMetadata.find(CScriptID(script));
            if (it != m_wallet.mapScriptBirthMetadata.end()) meta = &it->second;
        }
        if (meta == nullptr) return false;
        data.birthTime = meta->nBirthTime;
        data.hdKeyPath = meta->strHdKeyPath;
        data.hdMasterKeyId = meta->hdSeedKeyId;
        return true;
    }

private:
    CWallet& m_wallet;
    std::unique_lock<WalletStateMutex> m_lock;
};

std::string WalletName(const CWallet& wallet)
{
    const std::string& name = wallet.pwalletdbFile->FileName();
    return name.empty() ? "dummy" : name;
}

} // namespace

void RegisterWalletRpcCommands(CRPCCommandTable& table)
{
    // The wallet commands join this table as they are built.
    (void)table;
}

CWallet* GetWalletForRequest(const JSONRPCRequest& request)
{
    if (request.uri.compare(0, WALLET_PATH_PREFIX.size(), WALLET_PATH_PREFIX) == 0) {
        // "/wallet/my%20w" leaves "my%20w" after the prefix and decodes to "my w". A bare
        // "/wallet/" gives an empty name, which matches nothing because WalletName never returns
        // one.
        const std::string name = PercentDecode(request.uri.substr(WALLET_PATH_PREFIX.size()));
        for (CWallet* wallet : g_loadedWallets) {
            if (wallet != nullptr && WalletName(*wallet) == name) return wallet;
        }
        throw MakeRPCErrorObject(RPC_ERR_WALLET_NOT_FOUND, "Requested wallet does not exist or is not loaded");
    }
    if (g_loadedWallets.size() == 1) return g_loadedWallets[0];
    if (request.helpRequested && !g_loadedWallets.empty()) return g_loadedWallets[0];
    return nullptr;
}

void InstallRequestWallet()
{
    g_requestWalletHooks.pick = [](const JSONRPCRequest& request) -> std::unique_ptr<RequestWallet> {
        // A path naming an unknown wallet throws out of this hook; null means only that a request
        // without such a path left no wallet to choose.
        CWallet* wallet = GetWalletForRequest(request);
        if (wallet == nullptr) return nullptr;
        return std::make_unique<CallWallet>(*wallet);
    };
    g_requestWalletHooks.loadedCount = [] { return g_loadedWallets.size(); };
}
