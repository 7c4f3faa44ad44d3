/*
 * Sets up a test chain with one HD wallet that follows it, and runs wallet commands through a
 * command table. SetUp opens the wallet database, creates and fills the wallet, then connects it
 * to the validation signals; TearDown takes this apart, detaching the wallet before destroying it.
 * The mining helpers extend the tip and then call Sync, so that the wallet has caught up before a
 * test reads it. The pool, the settings and the list of loaded wallets are process-wide, so what a
 * test changes there must be put back for the next.
 */
#include "rpcwallet/rpcwallet_fixture.h"

#include <consensus/address_text.h>
#include <consensus/tx_verify.h>
#include <consensus/validation.h>
#include <miner/miner.h>
#include <net/connman.h>
#include <policy/txfee_limit.h>
#include <policy/txmempool.h>
#include <rpcwallet/wallet_commands.h>
#include <script/standard.h>
#include <util/args.h>
#include <validation/activation.h>
#include <validation/admission.h>
#include <validation/chainpool.h>
#include <validation/chainstate.h>
#include <wallet/options.h>
#include <wallet/storage/db.h>
#include <wallet/walletdb.h>

#include <algorithm>

namespace rpcwallet_test {

namespace {

// The pool outlives a test, so leftover entries, pending operations or fee deltas would leak into
// the next one. SetUp and TearDown both call this.
void ClearPool()
{
    std::lock_guard<std::recursive_mutex> lock(mempool.poolLock);
    mempool.PendingYeltOps().Clear();
    mempool.Clear();
    mempool.feeDeltas.clear();
}

} // namespace

// The order matters: the database environment opens before the file, and the wallet has its keys
// and chain position before it hears of blocks or is listed for commands.
void RpcWalletTest::SetUp()
{
    ActivateFixture::SetUp();
    // Small pools keep key derivation out of the way.
    const char* argv[] = {"yelt_rpcwallet_tests", "-keypool=5"};
    g_argStore.ParseCommandLine(2, argv);
    nMaxTipAge = int64_t{1} << 40; // the test chain is old; the node is not catching up
    nMinimumChainWork = arith_uint256();
    // The result of the download check is latched, so it is reset only after the two limits above
    // have changed.
    TEST_ResetInitialDownloadLatch();
    // Warmup ends once per process, so a later test finds it already over and must not end it
    // again.
    if (GetRPCWarmupState(nullptr)) EndRPCWarmup();
    SetFormatAddressHook(FormatAddressForSelectedNetwork);
    GlobalAdmissionSettings() = AdmissionSettings{};
    GlobalAdmissionSettings().requireStandard = false;
    ClearPool();
    m_savedSettings = g_walletSettings;
    g_walletSettings.addressType = DEFAULT_ADDRESS_TYPE;
    g_maxTxFee = DEFAULT_MAX_TX_FEE;
    InstallPoolChainHooks(mempool);
    AccessMainSignals().AttachToMempool(mempool);

    ASSERT_TRUE(g_walletDbEnv.Open(boost::filesystem::path(m_walletDir.path().string()), true));
    auto file = std::make_unique<CWalletDBFile>(&g_walletDbEnv, "wallet.dat");
    {
        // Opening with "cr+" creates the file; the handle closes with this scope, before the
        // wallet takes ownership of the file object.
        CWalletDB create(*file, "cr+");
    }
    m_wallet = std::make_unique<CWallet>(std::move(file));
    {
        CWallet& w = *m_wallet;
        std::lock_guard<WalletStateMutex> lock(w.cs_walletState);
        w.nWalletFeatureMaxVersion = CLIENT_VERSION_NUMBER;
        // The version comes first so that receiving and change keys are split, then the master
        // key, and last the pool, whose keys derive from it.
        ASSERT_TRUE(w.RaiseMinimumVersion(FEATURE_HD_SPLIT, nullptr, false));
        ASSERT_TRUE(w.InstallHDMasterKey(w.GenerateNewHDMasterKey()));
        ASSERT_TRUE(w.TopUpKeyPool(5));
        w.fBroadcastEnabled = true;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        // Marks the new wallet as up to date with the present tip, so only later blocks need to
        // reach it.
        m_wallet->pindexLastProcessed = chainActive.Tip();
    }
    ConnectValidationListener(m_wallet.get());
    g_loadedWallets = {m_wallet.get()};
    // A connection manager without peers: commits are relayed to nobody.
    g_connman = std::make_unique<CConnman>(1, 2);
    RegisterWalletRpcTables(m_table);
}

void RpcWalletTest::TearDown()
{
    // Pending notifications are delivered while the wallet still exists; only after that is it
    // disconnected and destroyed.
    Sync();
    g_connman.reset();
    g_loadedWallets.clear();
    DisconnectValidationListener(m_wallet.get());
    AccessMainSignals().DetachFromMempool(mempool);
    ClearPool();
    SetChainPoolHooks(ChainPoolHooks{});
    SetConnectedBlockPoolHook({});
    mempool.SetChainHooks(PoolChainHooks{});
    // The wallet owns its database file, so it goes before the environment that the file belongs
    // to is shut down.
    m_wallet.reset();
    g_walletDbEnv.EnvShutdown();
    ReleaseAllDirectoryLocks();
    GlobalAdmissionSettings() = AdmissionSettings{};
    g_walletSettings = m_savedSettings;
    g_maxTxFee = DEFAULT_MAX_TX_FEE;
    // Parsing a command line without options drops the small key pool setting again.
    const char* argv[] = {"yelt_rpcwallet_tests"};
    g_argStore.ParseCommandLine(1, argv);
    ActivateFixture::TearDown();
}

// Sends positional parameters as an array through the table, as a request would arrive; what the
// command throws passes through to the caller.
UniValue RpcWalletTest::Call(const std::string& method, const std::vector<UniValue>& params, const std::string& uri)
{
    JSONRPCRequest request;
    request.method = method;
    request.uri = uri;
    request.params = UniValue(UniValue::VARR);
    for (const UniValue& p : params) request.params.push_back(p);
    return m_table.Execute(request);
}

// Hands the object over as it is, leaving the table to match names to positions.
UniValue RpcWalletTest::CallNamed(const std::string& method, const UniValue& object, const std::string& uri)
{
    JSONRPCRequest request;
    request.method = method;
    request.uri = uri;
    request.params = object;
    return m_table.Execute(request);
}

RpcFailure RpcWalletTest::Fails(const std::string& method, const std::vector<UniValue>& params, const std::string& uri)
{
    return ErrorOf([&] { Call(method, params, uri); });
}

// Takes the key from the pool for good, so repeated calls give different scripts; internal selects
// a change key.
CScript RpcWalletTest::NewScript(bool internal)
{
    CPubKey key;
    EXPECT_TRUE(m_wallet->TakeKeyFromPool(key, internal));
    return BuildDestinationScript(key.GetKeyId());
}

std::string RpcWalletTest::NewAddress()
{
    CPubKey key;
    EXPECT_TRUE(m_wallet->TakeKeyFromPool(key, false));
    return FormatAddress(key.GetKeyId());
}

// Mines n blocks on the tip, one after another, and returns the last, or null when n is 0. The
// wallet is synced once, after the loop.
CBlockIndex* RpcWalletTest::MineTo(const CScript& script, int n)
{
    CBlockIndex* last = nullptr;
    for (int i = 0; i < n; ++i) {
        chain_test::BlockSpec spec;
        spec.coinbaseOutput = script;
        last = Mine(Tip(), spec);
    }
    Sync();
    return last;
}

// Each reward goes to a fresh key, then COINBASE_MATURITY blocks paying a script outside the
// wallet bury them. With a count of 2, the second reward has exactly that many blocks above it and
// the first has one more.
void RpcWalletTest::FundWallet(int count)
{
    for (int i = 0; i < count; ++i) MineTo(NewScript());
    MineTo(CScript() << OP_1, COINBASE_MATURITY);
}

std::vector<uint256> RpcWalletTest::PoolTxids()
{
    std::vector<uint256> ids;
    std::lock_guard<std::recursive_mutex> lock(mempool.poolLock);
    for (const auto& entry : mempool.mapTx) ids.push_back(entry.GetTx().GetHash());
    return ids;
}

CBlockIndex* RpcWalletTest::MinePool()
{
    std::vector<CTransactionHandle> txs;
    {
        std::lock_guard<std::recursive_mutex> lock(mempool.poolLock);
        std::vector<PoolTxIter> entries;
        for (auto it = mempool.mapTx.begin(); it != mempool.mapTx.end(); ++it) entries.push_back(it);
        // A block must list a parent before its child. A child has more ancestors than its parent,
        // so sorting by that count puts a chain of three in spending order.
        std::sort(entries.begin(), entries.end(), CompareEntryByAncestorCount());
        for (const PoolTxIter& it : entries) txs.push_back(it->GetSharedTx());
    }
    // Key-value outputs pay to wrapped witness keys: their spends need the commitment.
    chain_test::BlockSpec spec;
    spec.txs = std::move(txs);
    spec.witnessCommitment = true;
    CBlockIndex* entry = Mine(Tip(), spec);
    Sync();
    return entry;
}

} // namespace rpcwallet_test
