// A wallet of 1000 confirmed coins on a regtest chain state, for the
// benchmarks that send from it: the coins are outputs of one transaction
// confirmed in the genesis block (for the wallet) and present in the coins
// cache (for the pool), so no blocks need to be mined. The wallet file lies
// in a wallet directory of the benchmark's own.
#ifndef YELT_BENCH_BENCH_SEND_WALLET_H
#define YELT_BENCH_BENCH_SEND_WALLET_H

#include <coins/coins.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <policy/txfee_limit.h>
#include <policy/txmempool.h>
#include <script/script.h>
#include <script/standard.h>
#include <validation/activation.h>
#include <validation/admission.h>
#include <validation/chainpool.h>
#include <validation/chainstate.h>
#include <validation/flush.h>
#include <validation/scriptcheck.h>
#include <validation/yelt_consensus.h>
#include <wallet/coincontrol.h>
#include <wallet/options.h>
#include <wallet/storage/db.h>
#include <wallet/wallet.h>
#include <wallet/walletdb.h>

#include "bench_chain.h"
#include "bench_wallet.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace bench_wallet {

inline constexpr int kCoins = 1000;
inline constexpr int kSends = 200;

/** Empties the node's pool and takes out the hooks that tied it to the chain. */
inline void ClearPoolAndHooks()
{
    {
        std::lock_guard<std::recursive_mutex> lock(mempool.poolLock);
        mempool.PendingYeltOps().Clear();
    }
    mempool.Clear();
    SetChainPoolHooks(ChainPoolHooks{});
    SetPoolMemoryUsageHook({});
    SetConnectedBlockPoolHook({});
    GlobalAdmissionSettings() = AdmissionSettings{};
}

class SendBench
{
public:
    explicit SendBench(bool wrappedCoins = false) : m_chain("wallet-send")
    {
        EnsureKeyContexts();
        (void)SetupScriptExecutionCacheWithSize(32);
        GlobalAdmissionSettings() = AdmissionSettings{};
        InstallPoolChainHooks(mempool);
        m_savedSettings = g_walletSettings;
        g_walletSettings.addressType = ADDRESS_TYPE_P2SH_SEGWIT;
        g_maxTxFee = DEFAULT_MAX_TX_FEE;
        m_dir = std::make_unique<bench_wallet::BenchWalletDir>();
        if (!m_dir->Ok()) return;
        wallet = NewWallet(*m_dir);
        wallet->fBroadcastEnabled = true;
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        std::lock_guard<WalletStateMutex> lock(wallet->cs_walletState);
        if (!InstallHDChain(*wallet)) return;

        CMutableTransaction funding;
        funding.vin.emplace_back(COutPoint(uint256S("5e4d"), 0));
        CPubKey key;
        for (int i = 0; i < kCoins; ++i) {
            if (i % 20 == 0 && !wallet->TakeKeyFromPool(key, false)) return;
            const CScript keyHash = BuildDestinationScript(key.GetKeyId());
            // The wallet learnt the witness script behind the wrapped form with the key.
            const CScript wrapped =
                BuildDestinationScript(CScriptID(BuildDestinationScript(WitnessV0KeyHash(key.GetKeyId()))));
            funding.vout.emplace_back(COIN, wrappedCoins ? wrapped : keyHash);
        }
        const CTransactionHandle tx = MakeTransactionHandle(std::move(funding));
        for (uint32_t i = 0; i < tx->vout.size(); ++i) {
            pcoinsTip->InsertCoin(COutPoint(tx->GetHash(), i), CUnspentCoin(tx->vout[i], 0, false), false);
        }
        CWalletTx wtx(wallet.get(), tx);
        wtx.SetContainingBlock(chainActive.Tip(), 0);
        m_ready = wallet->AddToWallet(wtx, false);
    }

    ~SendBench()
    {
        AccessMainSignals().DrainCallbackQueue();
        wallet.reset();
        m_dir.reset();
        ClearPoolAndHooks();
        g_walletSettings = m_savedSettings;
    }

    bool Ready() const { return m_ready; }

    /** A payment elsewhere, or a registration paying a new wallet key. */
    std::vector<CSendRecipient> Recipients(bool registration)
    {
        if (!registration) {
            CScript elsewhere;
            elsewhere << OP_DUP << OP_HASH160;
            elsewhere.PushData(std::vector<unsigned char>(20, 0x42));
            elsewhere << OP_EQUALVERIFY << OP_CHECKSIG;
            return {{elsewhere, COIN / 10, false}};
        }
        CPubKey key;
        if (!wallet->TakeKeyFromPool(key, false)) std::abort();
        const std::vector<unsigned char> placeholder = {'_', '_', '_', 'D', 'U', 'M', 'M', 'Y', '_',
                                                        'Y', 'E', 'L', 'T', 'I', 'D', '_', '_', '_'};
        return {{CYeltScript::BuildNamespace(BuildDestinationScript(key.GetKeyId()), placeholder, {'b'}),
                 MIN_YELT_OUTPUT_AMOUNT, false}};
    }

    /** Creates (and commits when asked); false on any failure. */
    bool Send(const std::vector<CSendRecipient>& recipients, bool commit)
    {
        CReserveKey reserve(wallet.get());
        CWalletTx wtx;
        std::vector<unsigned char> ns;
        CAmount fee = 0;
        int changePos = -1;
        std::string reason;
        if (!wallet->CreateWalletTransaction(recipients, std::nullopt, ns, wtx, reserve, fee, changePos, reason,
                                             CCoinControlOptions())) {
            return false;
        }
        if (!commit) return true;
        CValidationState state;
        return wallet->CommitTransaction(wtx, reserve, nullptr, state) && mempool.Exists(wtx.GetHash());
    }

    std::unique_ptr<CWallet> wallet;

private:
    BenchChainState m_chain;
    std::unique_ptr<bench_wallet::BenchWalletDir> m_dir;
    WalletSettings m_savedSettings;
    bool m_ready = false;
};

} // namespace bench_wallet

#endif // YELT_BENCH_BENCH_SEND_WALLET_H
