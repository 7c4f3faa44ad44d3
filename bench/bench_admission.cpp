// Pool admission: signed single-input transactions admitted per second with
// fresh signatures and with their scripts already in the caches, admission
// into a full pool that evicts on every insertion, and re-adding the
// transactions of a 10-block reorganisation through the chain's pool hooks.
#include <coins/coins.h>
#include <consensus/chainparams.h>
#include <policy/txmempool.h>
#include <script/interpreter.h>
#include <script/key.h>
#include <script/pubkey.h>
#include <storage/blockstore.h>
#include <storage/txdb_blocktree.h>
#include <storage/txdb_coins.h>
#include <util/args.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/scheduler.h>
#include <util/utiltime.h>
#include <validation/admission.h>
#include <validation/activation.h>
#include <validation/chainpool.h>
#include <validation/chainstate.h>
#include <validation/disconnect.h>
#include <validation/flush.h>
#include <validation/loadindex.h>
#include <validation/scriptcheck.h>
#include <validation/validationinterface.h>

#include "bench_chain.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

namespace {

constexpr int kTxs = 200;
constexpr CAmount kCoin = 100000000;

// A regtest chain state of its own (in-memory databases, genesis as tip)
// with a pool whose chain services are installed.
class AdmissionBench : public BenchChainState
{
public:
    AdmissionBench() : BenchChainState("admit")
    {
        EnsureKeyContexts();
        (void)SetupScriptExecutionCacheWithSize(32);
        GlobalAdmissionSettings() = AdmissionSettings{};
        GlobalAdmissionSettings().requireStandard = false;
        pool = std::make_unique<CMemPool>();
        InstallPoolChainHooks(*pool);
        key.GenerateRandom(true);
        const CPubKey pub = key.DerivePubKey();
        payee.PushData(std::vector<unsigned char>(pub.begin(), pub.end()));
        payee << OP_CHECKSIG;
    }
    ~AdmissionBench()
    {
        SetChainPoolHooks(ChainPoolHooks{});
        SetPoolMemoryUsageHook({});
        SetConnectedBlockPoolHook({});
        pool.reset();
        GlobalAdmissionSettings() = AdmissionSettings{};
    }

    // A confirmed pay-to-public-key coin of value.
    COutPoint Fund(CAmount value)
    {
        uint256 id;
        const uint32_t n = ++m_salt;
        for (int b = 0; b < 4; ++b) id.begin()[b] = static_cast<unsigned char>(n >> (8 * b));
        id.begin()[31] = 0x5e;
        const COutPoint out(id, 0);
        pcoinsTip->InsertCoin(out, CUnspentCoin(CTxOut(value, payee), 1, false), false);
        return out;
    }

    // One signed spend of (coin, value) paying value - fee back to the key.
    CTransactionHandle Spend(const COutPoint& coin, CAmount value, CAmount fee)
    {
        CMutableTransaction m;
        m.vin.emplace_back(coin);
        m.vout.emplace_back(value - fee, payee);
        const CTransaction unsignedTx(m);
        const uint256 h = ComputeSignatureHash(payee, unsignedTx, 0, HASHTYPE_ALL, value, SIGNATURE_VERSION_LEGACY);
        std::vector<unsigned char> sig;
        if (!key.SignDer(h, sig)) std::abort();
        sig.push_back(HASHTYPE_ALL);
        CScript s;
        s.PushData(sig);
        m.vin[0].scriptSig = s;
        return MakeTransactionHandle(std::move(m));
    }

    std::vector<CTransactionHandle> FreshBatch(int n, CAmount feeBase = 1000)
    {
        std::vector<CTransactionHandle> txs;
        for (int i = 0; i < n; ++i) txs.push_back(Spend(Fund(kCoin), kCoin, feeBase + i));
        return txs;
    }

    bool Admit(const CTransactionHandle& tx, bool bypass = false)
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        CValidationState state;
        return AcceptToMemoryPool(*pool, state, tx, nullptr, nullptr, bypass, 0);
    }

    std::unique_ptr<CMemPool> pool;
    CKey key;
    CScript payee;

private:
    uint32_t m_salt = 0;
};

void AdmitFreshSignatures(benchmark::State& state)
{
    AdmissionBench bench;
    for (auto _ : state) {
        state.PauseTiming();
        bench.pool->Clear();
        const std::vector<CTransactionHandle> txs = bench.FreshBatch(kTxs);
        state.ResumeTiming();
        for (const CTransactionHandle& tx : txs) {
            if (!bench.Admit(tx)) std::abort();
        }
        state.PauseTiming();
        AccessMainSignals().DrainCallbackQueue();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kTxs);
}

void AdmitCachedScripts(benchmark::State& state)
{
    AdmissionBench bench;
    const std::vector<CTransactionHandle> txs = bench.FreshBatch(kTxs);
    for (const CTransactionHandle& tx : txs) {
        if (!bench.Admit(tx)) std::abort();
    }
    for (auto _ : state) {
        state.PauseTiming();
        bench.pool->Clear();
        state.ResumeTiming();
        for (const CTransactionHandle& tx : txs) {
            if (!bench.Admit(tx)) std::abort();
        }
        state.PauseTiming();
        AccessMainSignals().DrainCallbackQueue();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kTxs);
}

// A pool at its byte limit: every admission of a better-paying transaction
// evicts the cheapest package.
void AdmitEvictingAtSizeLimit(benchmark::State& state)
{
    AdmissionBench bench;
    std::vector<CTransactionHandle> filler = bench.FreshBatch(kTxs);
    for (const CTransactionHandle& tx : filler) {
        if (!bench.Admit(tx)) std::abort();
    }
    GlobalAdmissionSettings().maxPoolBytes = bench.pool->MemoryUsageBytes();
    // Each newcomer outbids the evicted package plus the incremental relay fee.
    CAmount fee = 1000 + kTxs;
    int64_t admitted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<CTransactionHandle> txs;
        for (int i = 0; i < kTxs; ++i) txs.push_back(bench.Spend(bench.Fund(kCoin), kCoin, fee += 400));
        state.ResumeTiming();
        for (const CTransactionHandle& tx : txs) admitted += bench.Admit(tx) ? 1 : 0;
        state.PauseTiming();
        AccessMainSignals().DrainCallbackQueue();
        state.ResumeTiming();
    }
    if (admitted != static_cast<int64_t>(state.iterations()) * kTxs) std::abort();
    state.SetItemsProcessed(state.iterations() * kTxs);
}

// Ten blocks of 50 transactions each go back into the pool, as after a reorganisation.
void ReaddTenBlocksAfterReorg(benchmark::State& state)
{
    AdmissionBench bench;
    constexpr int kPerBlock = 50;
    std::vector<CTransactionHandle> txs = bench.FreshBatch(10 * kPerBlock);
    for (auto _ : state) {
        state.PauseTiming();
        bench.pool->Clear();
        DisconnectedTxPool disconnected;
        // Disconnection goes from the tip down, each block's transactions last to first.
        for (int b = 9; b >= 0; --b) {
            for (int i = kPerBlock - 1; i >= 0; --i) disconnected.Add(txs[b * kPerBlock + i]);
        }
        state.ResumeTiming();
        {
            std::lock_guard<std::recursive_mutex> lock(cs_main);
            RefillPoolAfterReorg(disconnected, true);
        }
        if (bench.pool->Size() != txs.size()) std::abort();
        state.PauseTiming();
        AccessMainSignals().DrainCallbackQueue();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 10 * kPerBlock);
}

} // namespace

BENCHMARK(AdmitFreshSignatures)->Unit(benchmark::kMillisecond);
BENCHMARK(AdmitCachedScripts)->Unit(benchmark::kMillisecond);
BENCHMARK(AdmitEvictingAtSizeLimit)->Unit(benchmark::kMillisecond);
BENCHMARK(ReaddTenBlocksAfterReorg)->Unit(benchmark::kMillisecond);
