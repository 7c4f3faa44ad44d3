// A wallet in memory for the history tests: regtest addresses, keys added
// straight to the key store, transactions loaded as from a file. No chain:
// every transaction is unconfirmed unless a test sets its block.
//
// GUI thread only.
#ifndef YELT_TESTS_QT_WALLET_HISTORY_WALLET_H
#define YELT_TESTS_QT_WALLET_HISTORY_WALLET_H

#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <primitives/transaction.h>
#include <script/key.h>
#include <script/pubkey.h>
#include <script/standard.h>
#include <util/random.h>
#include <wallet/wallet.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace yelt_qttest {

// Once per process: what start-up gives the key code.
inline void InitKeyContexts()
{
    static bool done = false;
    if (done) return;
    done = true;
    DetectRdRand();
    CreateSigningContext();
    AcquireSecp256k1VerifyContext();
}

// Once per process: the key contexts, regtest and its address text.
inline void InitWalletEnvironment()
{
    static bool done = false;
    if (done) return;
    done = true;
    InitKeyContexts();
    SelectChainParams("regtest");
    SetFormatAddressHook(&FormatAddressForSelectedNetwork);
}

class TestWallet
{
public:
    TestWallet() : wallet(std::make_unique<CWallet>()) { InitWalletEnvironment(); }

    // A new key of the wallet; its pay-to-key-hash script.
    CScript newScript(CTxDestination* destination = nullptr)
    {
        unsigned char secret[32] = {};
        secret[0] = 1;
        secret[31] = static_cast<unsigned char>(++m_keys);
        secret[30] = static_cast<unsigned char>(m_keys >> 8);
        CKey key;
        key.Set(secret, secret + 32, true);
        const CPubKey pub = key.DerivePubKey();
        {
            std::lock_guard<WalletStateMutex> lock(wallet->cs_walletState);
            wallet->CCryptoKeyStore::AddKeyPubKey(key, pub);
        }
        const CTxDestination dest = pub.GetKeyId();
        if (destination) *destination = dest;
        return BuildDestinationScript(dest);
    }

    // A script of nobody in the wallet.
    static CScript outsideScript(int n, CTxDestination* destination = nullptr)
    {
        CKeyID id;
        id.begin()[0] = 0xab;
        id.begin()[1] = static_cast<unsigned char>(n);
        if (destination) *destination = id;
        return BuildDestinationScript(id);
    }

    static std::string address(const CTxDestination& destination) { return FormatAddress(destination); }

    void setLabel(const CTxDestination& destination, const std::string& label)
    {
        std::lock_guard<WalletStateMutex> lock(wallet->cs_walletState);
        wallet->mapAddressBook[destination].strLabel = label;
    }

    // Loads the transaction into the wallet; its id.
    uint256 add(const CMutableTransaction& mtx, uint32_t received = 1600000000,
                const std::vector<std::pair<std::string, std::string>>& notes = {}, const uint256& block = uint256())
    {
        CWalletTx wtx(nullptr, MakeTransactionHandle(CMutableTransaction(mtx)));
        wtx.nReceivedTime = received;
        wtx.hashBlock = block;
        for (const auto& note : notes) wtx.mapValue[note.first] = note.second;
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        std::lock_guard<WalletStateMutex> lock(wallet->cs_walletState);
        wallet->LoadWalletTx(wtx);
        return wtx.GetHash();
    }

    // A payment into the wallet from outside: one input of nobody's.
    static CMutableTransaction incoming(const std::vector<std::pair<CScript, CAmount>>& outs, int salt = 0)
    {
        CMutableTransaction mtx;
        mtx.vin.emplace_back(COutPoint(uint256S("77"), static_cast<uint32_t>(salt)));
        for (const auto& out : outs) mtx.vout.emplace_back(out.second, out.first);
        return mtx;
    }

    // A transaction spending the given outpoints.
    static CMutableTransaction spending(const std::vector<COutPoint>& ins,
                                        const std::vector<std::pair<CScript, CAmount>>& outs)
    {
        CMutableTransaction mtx;
        for (const auto& in : ins) mtx.vin.emplace_back(in);
        for (const auto& out : outs) mtx.vout.emplace_back(out.second, out.first);
        return mtx;
    }

    const CWalletTx* tx(const uint256& id)
    {
        std::lock_guard<WalletStateMutex> lock(wallet->cs_walletState);
        return wallet->LookupWalletTx(id);
    }

    std::unique_ptr<CWallet> wallet;

private:
    int m_keys = 0;
};

} // namespace yelt_qttest

#endif
