/*
 * Runs a wallet against a test chain and a memory pool, so that tests can mine, spend and then
 * look at what the wallet recorded. Set-up builds the pool first, then the database file and the
 * wallet on it, and registers the wallet as a listener last; tear-down starts by draining and
 * cutting those notifications. The mining and pool helpers call Sync before they return, so wallet
 * state read afterwards already reflects the step. Coinbases from MineEmpty feed a list from which
 * MatureAnyoneCoin hands out spendable outputs.
 */
#include "wallet/wallet_chain_fixture.h"

#include <consensus/tx_verify.h>
#include <consensus/validation.h>
#include <script/standard.h>
#include <util/args.h>
#include <util/utiltime.h>
#include <validation/activation.h>
#include <validation/admission.h>
#include <validation/chainpool.h>
#include <wallet/storage/db.h>
#include <wallet/walletdb.h>

#include "wallet/wallet_test_util.h"

namespace wallet_test {

void WalletChainTest::SetUp()
{
    ActivateFixture::SetUp();
    // Small pools keep key derivation out of the way.
    const char* argv[] = {"yelt_wallet_tests", "-keypool=5"};
    g_argStore.ParseCommandLine(2, argv);
    GlobalAdmissionSettings() = AdmissionSettings{};
    GlobalAdmissionSettings().requireStandard = false;
    m_pool = std::make_unique<CMemPool>();
    InstallPoolChainHooks(*m_pool);
    AccessMainSignals().AttachToMempool(*m_pool);

    ASSERT_TRUE(g_walletDbEnv.Open(boost::filesystem::path(m_walletDir.path().string()), true));
    auto file = std::make_unique<CWalletDBFile>(&g_walletDbEnv, "wallet.dat");
    {
        // Opening with "cr+" creates the file. The handle lives only in this block, so it is gone
        // before the file object moves into the wallet.
        CWalletDB create(*file, "cr+");
    }
    m_wallet = std::make_unique<CWallet>(std::move(file));
    {
        CWallet& w = *m_wallet;
        std::lock_guard<WalletStateMutex> lock(w.cs_walletState);
        w.nWalletFeatureMaxVersion = CLIENT_VERSION_NUMBER;
        ASSERT_TRUE(w.RaiseMinimumVersion(FEATURE_HD_SPLIT, nullptr, false));
        ASSERT_TRUE(w.InstallHDMasterKey(w.GenerateNewHDMasterKey()));
        ASSERT_TRUE(w.TopUpKeyPool(5));
    }
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        // Set before the wallet is registered below, so following starts from the current tip.
        m_wallet->pindexLastProcessed = chainActive.Tip();
    }
    // The signal can fire on the notification thread while the test thread reads the list, hence
    // the lock.
    m_changeConnection = m_wallet->NotifyTransactionChanged.connect([this](CWallet*, const uint256& id, ChangeType c) {
        std::lock_guard<std::mutex> lock(m_changesLock);
        m_changes.push_back({id, c});
    });
    ConnectValidationListener(m_wallet.get());
}

void WalletChainTest::TearDown()
{
    // Queued notifications must be delivered while the wallet and pool they refer to still exist.
    Sync();
    DisconnectValidationListener(m_wallet.get());
    m_changeConnection.disconnect();
    AccessMainSignals().DetachFromMempool(*m_pool);
    SetChainPoolHooks(ChainPoolHooks{});
    SetConnectedBlockPoolHook({});
    // The wallet owns a file object that points at g_walletDbEnv, so it goes before the
    // environment shuts down.
    m_wallet.reset();
    g_walletDbEnv.EnvShutdown();
    ReleaseAllDirectoryLocks();
    m_pool.reset();
    GlobalAdmissionSettings() = AdmissionSettings{};
    const char* argv[] = {"yelt_wallet_tests"};
    g_argStore.ParseCommandLine(1, argv);
    ActivateFixture::TearDown();
}

CScript WalletChainTest::NewScript(bool internal)
{
    CPubKey key;
    EXPECT_TRUE(m_wallet->TakeKeyFromPool(key, internal));
    return BuildDestinationScript(key.GetKeyId());
}

CBlockIndex* WalletChainTest::MineEmpty(int n)
{
    // Stays null when n is 0.
    CBlockIndex* last = nullptr;
    for (int i = 0; i < n; ++i) {
        last = Mine(Tip());
        m_anyoneCoins.push_back(last);
    }
    Sync();
    return last;
}

CBlockIndex* WalletChainTest::MineTo(const CScript& script, CAmount reward)
{
    chain_test::BlockSpec spec;
    spec.coinbaseOutput = script;
    spec.reward = reward;
    CBlockIndex* entry = Mine(Tip(), spec);
    Sync();
    return entry;
}

CBlockIndex* WalletChainTest::MineWith(std::vector<CTransactionHandle> txs)
{
    CBlockIndex* entry = MineTxs(Tip(), std::move(txs));
    Sync();
    return entry;
}

COutPoint WalletChainTest::MatureAnyoneCoin()
{
    // The next block's height minus the coin's must reach the maturity.
    auto oldEnough = [this] {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        // With a maturity of 100, a coin from height 1 qualifies once the tip is at 100, since 100
        // + 1 - 1 = 100. The front entry is the oldest, so checking it is enough.
        return !m_anyoneCoins.empty() && chainActive.Height() + 1 - m_anyoneCoins.front()->nHeight >= COINBASE_MATURITY;
    };
    if (m_anyoneCoins.empty()) MineEmpty(1);
    while (!oldEnough()) MineEmpty(1);
    CBlockIndex* entry = m_anyoneCoins.front();
    // Removed so that no later call returns the same output.
    m_anyoneCoins.erase(m_anyoneCoins.begin());
    return Out(entry);
}

CTransactionHandle WalletChainTest::PayFrom(const COutPoint& in, const std::vector<std::pair<CScript, CAmount>>& outs)
{
    CMutableTransaction m;
    m.nVersion = 2;
    m.vin.emplace_back(in);
    // The pairs hold script then value, but an output takes the value first. Whatever the outputs
    // leave of the input is the fee: 49 paid from 50 leaves 1.
    for (const auto& out : outs) m.vout.emplace_back(out.second, out.first);
    return MakeTransactionHandle(std::move(m));
}

CTransactionHandle WalletChainTest::SpendWallet(const std::vector<COutPoint>& ins,
                                                const std::vector<std::pair<CScript, CAmount>>& outs)
{
    CMutableTransaction m;
    m.nVersion = 2;
    for (const COutPoint& in : ins) m.vin.emplace_back(in);
    for (const auto& out : outs) m.vout.emplace_back(out.second, out.first);
    // cs_main comes before the wallet lock, as in Depth; mixing the orders could deadlock.
    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
    if (!m_wallet->SignWalletTx(m)) return nullptr;
    return MakeTransactionHandle(std::move(m));
}

bool WalletChainTest::AcceptToPool(const CTransactionHandle& tx, std::string* reason)
{
    CValidationState state;
    bool ok;
    {
        // Released before Sync, which waits for callbacks that may need cs_main themselves.
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        ok = AcceptToMemoryPoolAtTime(Params(), *m_pool, state, tx, nullptr, CurrentTimeSeconds(), nullptr, false, 0);
    }
    if (reason != nullptr) *reason = state.GetRejectReason();
    Sync();
    return ok;
}

std::vector<TxChange> WalletChainTest::TakeChanges()
{
    std::lock_guard<std::mutex> lock(m_changesLock);
    // Leaves the list empty, so the next call returns only newer changes.
    return std::exchange(m_changes, {});
}

const CWalletTx& WalletChainTest::WalletTx(const uint256& txid)
{
    const CWalletTx* wtx = m_wallet->LookupWalletTx(txid);
    EXPECT_NE(wtx, nullptr) << txid.HexText();
    // EXPECT_NE does not stop the test, so a missing transaction still needs an object that
    // outlives the call.
    static const CWalletTx empty;
    return wtx != nullptr ? *wtx : empty;
}

size_t WalletChainTest::CountTxRecords()
{
    CDB db(*m_wallet->pwalletdbFile, "r");
    size_t n = 0;
    for (const auto& record : ReadRawRecords(db)) {
        // A key starts with its kind's length, 2, then "tx"; more than 3 bytes means an id
        // follows.
        if (record.first.size() > 3 && record.first.compare(0, 3, std::string("\x02tx", 3)) == 0) ++n;
    }
    return n;
}

int WalletChainTest::Depth(const uint256& txid)
{
    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
    const CWalletTx* wtx = m_wallet->LookupWalletTx(txid);
    // -1000 marks a transaction the wallet does not have, keeping it distinct from depth 0.
    return wtx != nullptr ? wtx->GetChainDepth() : -1000;
}

} // namespace wallet_test
