// One yelt_put through the command table, from the request to the commit
// (arguments, the namespace coin, creation, signing, the wallet record, the
// pool admitting it and its pending operation), against the number of
// records the namespace already holds in the chain state (1k and 100k).
// Each put spends the one before, so the case runs a fixed number of puts
// with the pool's chain limits lifted.
#include <coins/coins.h>
#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <net/connman.h>
#include <policy/txfee_limit.h>
#include <policy/txmempool.h>
#include <rpc/server.h>
#include <rpcwallet/wallet_commands.h>
#include <script/base58.h>
#include <script/script.h>
#include <script/standard.h>
#include <util/args.h>
#include <validation/activation.h>
#include <validation/admission.h>
#include <validation/chainpool.h>
#include <validation/chainstate.h>
#include <validation/flush.h>
#include <validation/scriptcheck.h>
#include <validation/yelt_consensus.h>
#include <wallet/options.h>
#include <wallet/storage/db.h>
#include <wallet/wallet.h>
#include <wallet/walletdb.h>

#include "bench_chain.h"
#include "bench_rpc_server.h"
#include "bench_send_wallet.h"
#include "bench_wallet.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Each timed pass is one Put, which builds a request, runs it through the command table and looks
// for a txid in the reply. The constructor prepares the pool limits and hooks, the wallet, its
// coins and the namespace records, and last the command table. Ready() turns true only when all of
// that has succeeded, so it must be asked before the first Put. The puts share one wallet and one
// pool, and each leaves its transaction there for the next to build on.
constexpr int kFundingCoins = 400;
// Given to Iterations(), so the library does not pick a count of its own. The last put, n = 99,
// has 99 unconfirmed puts before it.
constexpr int kPuts = 100;

YeltBytes Bytes(const std::string& text) { return YeltBytes(text.begin(), text.end()); }

// It works through process-wide state such as mempool, pcoinsTip, g_loadedWallets and g_connman,
// so two of these must not be alive at once.
class KeyValuePutBench
{
public:
    explicit KeyValuePutBench(int records) : m_chain("rpcwallet-kv")
    {
        EnsureKeyContexts();
        (void)SetupScriptExecutionCacheWithSize(32);
        // Starting from the defaults drops whatever an earlier benchmark set; just the four chain
        // limits are then raised.
        GlobalAdmissionSettings() = AdmissionSettings{};
        GlobalAdmissionSettings().ancestorCount = 100000;
        GlobalAdmissionSettings().descendantCount = 100000;
        GlobalAdmissionSettings().ancestorSize = 1ULL << 40;
        GlobalAdmissionSettings().descendantSize = 1ULL << 40;
        InstallPoolChainHooks(mempool);
        m_savedSettings = g_walletSettings;
        g_walletSettings.addressType = DEFAULT_ADDRESS_TYPE;
        g_maxTxFee = DEFAULT_MAX_TX_FEE;
        m_dir = std::make_unique<bench_wallet::BenchWalletDir>();
        // Returning early still completes the constructor, so the destructor runs and takes out
        // the hooks and settings put in place above. Resetting the pointers that are still null
        // does nothing.
        if (!m_dir->Ok()) return;
        // The wallet asks the same limits of each send as the pool does.
        for (const char* limit : {"-limitancestorcount", "-limitdescendantcount", "-limitancestorsize",
                                  "-limitdescendantsize"}) {
            g_argStore.OverrideArg(limit, "100000000");
        }
        m_wallet = bench_wallet::NewWallet(*m_dir);
        m_wallet->fBroadcastEnabled = true;
        if (!Fill(records)) return;
        g_loadedWallets = {m_wallet.get()};
        g_connman = std::make_unique<CConnman>(1, 2); // no peers: relayed to nobody
        if (!bench_rpc::FillOwnTable(m_table, &RegisterWalletRpcTables)) return;
        // Warmup belongs to the process, while this object is built once for each record count.
        // The second one finds warmup already over and must not end it again.
        if (GetRPCWarmupState(nullptr)) EndRPCWarmup();
        m_ready = true;
    }

    ~KeyValuePutBench()
    {
        // The order matters: the callback queue is drained while the wallet still exists,
        // g_loadedWallets drops its raw pointer before the wallet is freed, and the wallet goes
        // before the directory that holds its file.
        AccessMainSignals().DrainCallbackQueue();
        g_connman.reset();
        g_loadedWallets.clear();
        m_wallet.reset();
        m_dir.reset();
        bench_wallet::ClearPoolAndHooks();
        g_walletSettings = m_savedSettings;
    }

    bool Ready() const { return m_ready; }

    bool Put(int n)
    {
        JSONRPCRequest request;
        request.method = "yelt_put";
        request.uri = "/";
        request.params = UniValue(UniValue::VARR);
        request.params.push_back(m_idText);
        // A new key for each n, which cannot collide with the "stored-" keys that Fill writes, so
        // every put adds a record and none replaces one.
        request.params.push_back("key-" + std::to_string(n));
        request.params.push_back("value of put " + std::to_string(n));
        try {
            // Indexing a reply that has no such field gives a null value, so this yields false
            // without throwing, and failure keeps its earlier text.
            return m_table.Execute(request)["txid"].isStr();
        } catch (const UniValue& error) {
            failure = error.write();
        } catch (const std::exception& e) {
            failure = e.what();
        }
        return false;
    }

    std::string failure;

private:
    // Funding coins and the namespace's registration output, confirmed in
    // the genesis block for the wallet and present in the coins cache for
    // the pool; then the namespace's records, flushed to the database.
    bool Fill(int records)
    {
        // cs_main is taken before the wallet lock, as in SendBench; two threads taking them in
        // opposite orders could deadlock.
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        if (!bench_wallet::InstallHDChain(*m_wallet)) return false;

        YeltBytes ns = GetGlobalChainParams().AddressPrefix(PREFIX_NAMESPACE_ID);
        ns.insert(ns.end(), 20, 0x5a);
        // Put sends this text as its first argument, so it has to encode the same bytes that the
        // records below are stored under.
        m_idText = EncodeBase58WithChecksum(ns);

        CMutableTransaction funding;
        funding.vin.emplace_back(COutPoint(uint256S("6b7a"), 0));
        CPubKey key;
        for (int i = 0; i < kFundingCoins; ++i) {
            // One key serves 20 coins: a new one is taken at i = 0, 20, ... 380, which makes 20
            // keys for the 400 coins. The one at i = 0 sets key before its first use.
            if (i % 20 == 0 && !m_wallet->TakeKeyFromPool(key, false)) return false;
            funding.vout.emplace_back(COIN, BuildDestinationScript(key.GetKeyId()));
        }
        if (!m_wallet->TakeKeyFromPool(key, true)) return false;
        const CScript registration =
            CYeltScript::BuildNamespace(BuildDestinationScript(key.GetKeyId()), ns, Bytes("bench"));
        funding.vout.emplace_back(MIN_YELT_OUTPUT_AMOUNT, registration);
        funding.nVersion = YELT_TX_VERSION;
        const CTransactionHandle tx = MakeTransactionHandle(std::move(funding));
        for (uint32_t i = 0; i < tx->vout.size(); ++i) {
            pcoinsTip->InsertCoin(COutPoint(tx->GetHash(), i), CUnspentCoin(tx->vout[i], 0, false), false);
        }

        // The registration was appended last, after coins 0 to 399, so its index is 400.
        const COutPoint registered(tx->GetHash(), static_cast<uint32_t>(tx->vout.size() - 1));
        pcoinsTip->SetYeltKeyValue(ns, Bytes(YELT_DISPLAY_NAME_KEY),
                                   CYeltRecord(0, registered, CYeltScript(registration)));
        for (int i = 0; i < records; ++i) {
            const CScript put = CYeltScript::BuildPut(BuildDestinationScript(key.GetKeyId()), ns,
                                                      Bytes("stored-" + std::to_string(i)), Bytes("v"));
            // No transaction exists for these records, so they all name the registration output as
            // their origin, while each keeps a put script of its own.
            pcoinsTip->SetYeltKeyValue(ns, Bytes("stored-" + std::to_string(i)),
                                       CYeltRecord(0, registered, CYeltScript(put)));
        }
        if (!pcoinsTip->FlushToBase()) return false;

        CWalletTx wtx(m_wallet.get(), tx);
        // The genesis block does not contain this transaction; naming it here is what makes the
        // wallet take the coins as confirmed.
        wtx.SetContainingBlock(chainActive.Tip(), 0);
        return m_wallet->AddToWallet(wtx, false);
    }

    // Declared before the directory, the wallet and the table, so the chain state is built first
    // and outlives them.
    BenchChainState m_chain;
    std::unique_ptr<bench_wallet::BenchWalletDir> m_dir;
    WalletSettings m_savedSettings;
    std::unique_ptr<CWallet> m_wallet;
    CRPCCommandTable m_table;
    std::string m_idText;
    bool m_ready = false;
};

void RpcWalletKeyValuePut(benchmark::State& state)
{
    KeyValuePutBench bench(static_cast<int>(state.range(0)));
    if (!bench.Ready()) {
        state.SkipWithError("no wallet");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        // SkipWithError does not leave the loop by itself. The return does, as later puts would
        // have to build on the one that failed.
        if (!bench.Put(n++)) {
            state.SkipWithError(("yelt_put failed: " + bench.failure).c_str());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::to_string(state.range(0)) + " records in the namespace");
}

} // namespace

BENCHMARK(RpcWalletKeyValuePut)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(kPuts);
