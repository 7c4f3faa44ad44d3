/*
 * Links RPC requests to the loaded wallets and puts the wallet commands into the node's command
 * table. A request's URI picks a wallet from g_loadedWallets, the guards turn a missing or locked
 * wallet into an RPC error, and WalletCommandLock then holds the chain and wallet locks while the
 * command works. The node's own commands reach the same choice of wallet through the hooks set by
 * InstallRequestWallet, which wrap it in a CallWallet that takes the wallet lock when asked. Both
 * kinds of lock holder relock a wallet whose unlock time is up, on taking the lock and on letting
 * go.
 */
#include <rpcwallet/wallet_commands.h>

#include <consensus/validation.h>
#include <primitives/core_io.h>
#include <rpc/httpserver.h>
#include <rpc/protocol.h>
#include <rpc/register.h>
#include <rpc/server.h>
#include <rpcnode/request_wallet.h>
#include <rpcwallet/address_commands.h>
#include <rpcwallet/balance_commands.h>
#include <rpcwallet/encrypt_commands.h>
#include <rpcwallet/feebump.h>
#include <rpcwallet/fund_commands.h>
#include <rpcwallet/history.h>
#include <rpcwallet/import_commands.h>
#include <rpcwallet/maintenance_commands.h>
#include <rpcwallet/payments.h>
#include <rpcwallet/received_commands.h>
#include <rpcwallet/rpcyelt.h>
#include <script/keystore.h>
#include <util/args.h>
#include <wallet/accounts.h>
#include <wallet/options.h>
#include <wallet/storage/db.h>

#include <algorithm>
#include <cassert>
#include <memory>
#include <string>

namespace {

const std::string WALLET_PATH_PREFIX = "/wallet/";

// A wallet held for one call of the node's commands.
class CallWallet final : public RequestWallet
{
public:
    // The lock is only tied to the mutex here; LockForCall takes it.
    explicit CallWallet(CWallet& wallet) : m_wallet(wallet), m_lock(wallet.cs_walletState, std::defer_lock) {}
    ~CallWallet() override
    {
        // Members are destroyed after this body, so the wallet lock is still held while the relock
        // runs. A call that never locked skips it.
        if (m_lock.owns_lock()) RelockIfDue(m_wallet);
    }
    CallWallet(const CallWallet&) = delete;
    CallWallet& operator=(const CallWallet&) = delete;

    const CKeyStore& KeyStore() const override { return m_wallet; }
    void LockForCall() override
    {
        // A repeated call does nothing; locking a unique_lock that already owns its mutex would
        // throw.
        if (m_lock.owns_lock()) return;
        m_lock.lock();
        // If this throws, m_lock stays owned, and the destructor still relocks and releases.
        ThrowIfEncryptionFailed(m_wallet);
        RelockIfDue(m_wallet);
    }
    bool IsEncrypted() const override { return m_wallet.IsEncrypted(); }
    bool IsLocked() const override { return m_wallet.IsKeyStoreLocked(); }

    bool FindLabel(const CTxDestination& destination, std::string& label) const override
    {
        // Held until the label is copied out, since the iterator points into the shared map. On
        // false the caller's label is left as it was.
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
        // A zero id means that no key belongs to the destination, so the key lookup is skipped.
        if (!keyId.IsZero()) {
            const auto it = m_wallet.mapKeyBirthMetadata.find(keyId);
            if (it != m_wallet.mapKeyBirthMetadata.end()) meta = &it->second;
        }
        // The script's record is the fallback, both for a destination without a key and for a key
        // without a record of its own.
        if (meta == nullptr) {
            const auto it = m_wallet.mapScriptBirthMetadata.find(CScriptID(script));
            if (it != m_wallet.mapScriptBirthMetadata.end()) meta = &it->second;
        }
        if (meta == nullptr) return false;
        // Copied while the lock is held, because meta points into the wallet's maps.
        data.birthTime = meta->nBirthTime;
        data.hdKeyPath = meta->strHdKeyPath;
        data.hdMasterKeyId = meta->hdSeedKeyId;
        return true;
    }

private:
    CWallet& m_wallet;
    std::unique_lock<WalletStateMutex> m_lock;
};

// The place of a name in the joint list of wallet and key-value wallet names.
size_t TableOrderOf(const std::string& name)
{
    for (size_t i = 0; i < WALLET_RPC_COMMAND_COUNT; ++i) {
        if (name == WALLET_RPC_COMMAND_NAMES[i]) return i;
    }
    // One past the last place means that the name is not listed.
    return WALLET_RPC_COMMAND_COUNT;
}

} // namespace

// Collects pointers to the rows with their places and sorts those, so the order of the groups does
// not matter for distinct names: rows with places 7, 2 and 5 are added as 2, 5, 7.
void RegisterRowsInTableOrder(CRPCCommandTable& table, const std::vector<WalletCommandRows>& groups)
{
    std::vector<std::pair<size_t, const CRPCCommand*>> ordered;
    for (const WalletCommandRows& group : groups) {
        for (size_t i = 0; i < group.count; ++i) {
            const size_t place = TableOrderOf(group.rows[i].name);
            // A wallet row outside the list would be callable without credentials.
            assert(place < WALLET_RPC_COMMAND_COUNT);
            ordered.emplace_back(place, &group.rows[i]);
        }
    }
    // Stable, so rows that share a name are offered to the table in group order.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : ordered) (void)table.AddCommand(entry.second->name, entry.second);
}

void RegisterWalletRpcCommands(CRPCCommandTable& table)
{
    // Each command unit that is built adds its group here.
    RegisterRowsInTableOrder(table, {
                                        PaymentCommandRows(),
                                        AddressCommandRows(),
                                        BalanceCommandRows(),
                                        EncryptionCommandRows(),
                                        HistoryCommandRows(),
                                        ImportCommandRows(),
                                        DumpCommandRows(),
                                        PrunedFundsCommandRows(),
                                        ReceivedCommandRows(),
                                        LockCommandRows(),
                                        FeeBumpCommandRows(),
                                        FundCommandRows(),
                                        MaintenanceCommandRows(),
                                    });
}

void RegisterWalletRpcTables(CRPCCommandTable& table)
{
    if (g_argStore.GetFlagArg("-disablewallet", DEFAULT_DISABLE_WALLET)) return;
    RegisterWalletRpcCommands(table);
    RegisterYeltRpcCommands(table);
}

std::string WalletName(const CWallet& wallet)
{
    // The conditional yields a temporary string whose life the const reference extends to the end
    // of the function.
    const std::string& name = wallet.pwalletdbFile ? wallet.pwalletdbFile->FileName() : std::string();
    // A missing database file and an empty file name end up the same, so the result is never
    // empty.
    return name.empty() ? "dummy" : name;
}

CWallet* GetWalletForRequest(const JSONRPCRequest& request)
{
    // compare works on at most the prefix's length and copes with a shorter URI, which simply
    // differs. The substr below therefore starts within the string.
    if (request.uri.compare(0, WALLET_PATH_PREFIX.size(), WALLET_PATH_PREFIX) == 0) {
        std::string name = PercentDecode(request.uri.substr(WALLET_PATH_PREFIX.size()));
        const size_t nul = name.find('\0');
        // A name that decodes to "a", NUL, "b" is looked up as "a".
        if (nul != std::string::npos) name.resize(nul);
        for (CWallet* wallet : g_loadedWallets) {
            if (wallet != nullptr && WalletName(*wallet) == name) return wallet;
        }
        // A wallet path does not fall through to the choices below, so a mistyped name cannot make
        // a command act on another wallet.
        throw MakeRPCErrorObject(RPC_ERR_WALLET_NOT_FOUND, "Requested wallet does not exist or is not loaded");
    }
    if (g_loadedWallets.size() == 1) return g_loadedWallets[0];
    // Help changes nothing, so with several wallets loaded the first one will do.
    if (request.helpRequested && !g_loadedWallets.empty()) return g_loadedWallets[0];
    return nullptr;
}

bool CheckWalletAvailable(const CWallet* wallet, bool helpRequested)
{
    if (wallet != nullptr) return true;
    if (helpRequested) return false;
    // Does not return: the number of loaded wallets decides which of the two errors is thrown.
    ThrowNoWalletAddressed(g_loadedWallets.size());
}

std::string PassphraseHelpSuffix(const CWallet* wallet)
{
    if (wallet != nullptr && wallet->IsEncrypted()) {
        return "\nRequires wallet passphrase to be set with walletpassphrase call.";
    }
    return "";
}

void RequireUnlockedWallet(const CWallet& wallet)
{
    if (wallet.IsKeyStoreLocked()) {
        throw MakeRPCErrorObject(RPC_ERR_UNLOCK_NEEDED,
                                 "Error: Please enter the wallet passphrase with walletpassphrase first.");
    }
}

std::string ParseAccountName(const UniValue& value)
{
    const std::string account = value.get_str();
    // "*" stands for every account in filters such as the one in AccountEntryToJson, so it cannot
    // also name a single one.
    if (account == "*") throw MakeRPCErrorObject(RPC_ERR_INVALID_ACCOUNT_NAME, "Invalid account name");
    return account;
}

void PushAddressIfValid(UniValue& entry, const CTxDestination& destination)
{
    if (IsDestinationValid(destination)) entry.pushKV("address", FormatAddress(destination));
}

void AccountEntryToJson(const CAccountEntry& entry, const std::string& accountFilter, UniValue& result)
{
    if (accountFilter != "*" && entry.strAccountName != accountFilter) return;
    UniValue item(UniValue::VOBJ);
    item.pushKV("account", entry.strAccountName);
    item.pushKV("category", "move");
    item.pushKV("time", entry.nEntryTime);
    item.pushKV("amount", AmountToJson(entry.nAmountDelta));
    item.pushKV("otheraccount", entry.strCounterAccount);
    item.pushKV("comment", entry.strEntryComment);
    result.push_back(item);
}

// The members are initialised in the order of their declaration, cs_main before the wallet's lock;
// reordering them in the class would change the lock order. If the body throws, both locks are
// released but the destructor does not run.
WalletCommandLock::WalletCommandLock(CWallet& wallet)
    : m_wallet(wallet), m_chainLock(cs_main), m_walletLock(wallet.cs_walletState)
{
    ThrowIfEncryptionFailed(m_wallet);
    RelockIfDue(m_wallet);
}

// Also on the way out: a call that ran past the unlock's end leaves the wallet locked.
WalletCommandLock::~WalletCommandLock() { RelockIfDue(m_wallet); }

void InstallRequestWallet()
{
    g_requestWalletHooks.pick = [](const JSONRPCRequest& request) -> std::unique_ptr<RequestWallet> {
        // May throw for an unknown wallet path, whereas a null result means that the request
        // addressed no wallet.
        CWallet* wallet = GetWalletForRequest(request);
        if (wallet == nullptr) return nullptr;
        // Created unlocked; the wallet lock waits for LockForCall.
        return std::make_unique<CallWallet>(*wallet);
    };
    g_requestWalletHooks.loadedCount = [] { return g_loadedWallets.size(); };
}
