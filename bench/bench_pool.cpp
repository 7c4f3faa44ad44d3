#include <policy/txmempool.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr uint64_t LIMIT_COUNT = 25;
constexpr uint64_t LIMIT_SIZE = 101000;

CScript BenchPayee(uint32_t tag)
{
    CScript s;
    s << OP_DUP << OP_HASH160;
    std::vector<unsigned char> hash(20);
    for (int i = 0; i < 4; ++i) hash[i] = static_cast<unsigned char>(tag >> (8 * i));
    s.PushData(hash);
    s << OP_EQUALVERIFY << OP_CHECKSIG;
    return s;
}

// Chains of `depth` transactions over `chains` confirmed coins, parents first.
std::vector<CTransactionHandle> BuildChains(size_t chains, size_t depth)
{
    std::vector<CTransactionHandle> txs;
    uint32_t tag = 0;
    for (size_t c = 0; c < chains; ++c) {
        uint256 fund;
        for (int b = 0; b < 8; ++b) fund.begin()[b] = static_cast<unsigned char>(c >> (8 * b));
        fund.begin()[31] = 0xf0;
        COutPoint prev(fund, 0);
        CAmount value = 10000000;
        for (size_t d = 0; d < depth; ++d) {
            CMutableTransaction m;
            m.vin.emplace_back(prev);
            value -= 1000 + CAmount((c * 7 + d * 13) % 5000);
            m.vout.emplace_back(value, BenchPayee(++tag));
            txs.push_back(MakeTransactionHandle(std::move(m)));
            prev = COutPoint(txs.back()->GetHash(), 0);
        }
    }
    return txs;
}

CAmount FeeOf(size_t i) { return 1000 + CAmount((i * 7919) % 20000); }

// Adds as admission does: ancestors collected under the default package limits, then the entry.
void AddAll(CMemPool& pool, const std::vector<CTransactionHandle>& txs)
{
    std::string err;
    for (size_t i = 0; i < txs.size(); ++i) {
        CMemPoolEntry entry(txs[i], FeeOf(i), int64_t(i), 1, false, 4, EntryLockPoints());
        EntrySet ancestors;
        if (pool.CollectAncestors(entry, ancestors, LIMIT_COUNT, LIMIT_SIZE, LIMIT_COUNT, LIMIT_SIZE, err)) {
            pool.AddEntry(txs[i]->GetHash(), entry, ancestors);
        }
    }
}

// Pool additions per second: 200 chains of 10 under the package limits.
void BM_PoolAddChains(benchmark::State& state)
{
    const std::vector<CTransactionHandle> txs = BuildChains(200, 10);
    for (auto _ : state) {
        CMemPool pool;
        AddAll(pool, txs);
        benchmark::DoNotOptimize(pool.Size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(txs.size()));
}
BENCHMARK(BM_PoolAddChains)->Unit(benchmark::kMillisecond);

// Eviction at the byte limit: a full pool trimmed to half its memory, cheapest packages first.
void BM_PoolTrimToHalf(benchmark::State& state)
{
    const std::vector<CTransactionHandle> txs = BuildChains(1000, 4);
    for (auto _ : state) {
        state.PauseTiming();
        CMemPool pool;
        AddAll(pool, txs);
        const uint64_t limit = pool.MemoryUsageBytes() / 2;
        std::vector<COutPoint> released;
        state.ResumeTiming();
        pool.TrimToSizeLimit(limit, &released);
        benchmark::DoNotOptimize(released.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(txs.size() / 2));
}
BENCHMARK(BM_PoolTrimToHalf)->Unit(benchmark::kMillisecond);

// A 10-block reorganisation: 10 blocks of 100 transactions leave the pool as mined, then come back
// in block order, are relinked to the pool children that spent them meanwhile, and the pool is
// re-checked against the shorter chain.
void BM_PoolReaddReorg(benchmark::State& state)
{
    // Chains of 3: the first two of each chain are mined, the third stays as a pool child.
    const std::vector<CTransactionHandle> txs = BuildChains(500, 3);
    std::vector<std::vector<CTransactionHandle>> blocks(10);
    for (size_t c = 0; c < 500; ++c) {
        blocks[c / 50].push_back(txs[c * 3]);
        blocks[c / 50].push_back(txs[c * 3 + 1]);
    }
    PoolChainHooks hooks;
    hooks.checkTxFinalForNextBlock = [](const CTransaction&, int) { return true; };
    hooks.lockPointsStillValid = [](const EntryLockPoints&) { return true; };
    hooks.checkSequenceLocks = [](const CTransaction&, int, EntryLockPoints&, bool) { return true; };
    CCoinsView empty;
    CCoinsViewCache coins(&empty);
    for (auto _ : state) {
        state.PauseTiming();
        CMemPool pool;
        pool.SetChainHooks(hooks);
        AddAll(pool, txs);
        for (size_t b = 0; b < blocks.size(); ++b) pool.RemoveForConnectedBlock(blocks[b], uint32_t(100 + b));
        state.ResumeTiming();
        std::vector<uint256> readded;
        std::string err;
        const uint64_t none = std::numeric_limits<uint64_t>::max();
        for (const auto& block : blocks) {
            for (const CTransactionHandle& tx : block) {
                CMemPoolEntry entry(tx, 1000, 0, 1, false, 4, EntryLockPoints());
                EntrySet ancestors;
                if (!pool.CollectAncestors(entry, ancestors, none, none, none, none, err)) continue;
                pool.AddEntry(tx->GetHash(), entry, ancestors);
                readded.push_back(tx->GetHash());
            }
        }
        pool.RelinkAfterDisconnect(readded);
        pool.RemoveInvalidAfterReorg(coins, 100, POOL_REORG_LOCKTIME_FLAGS);
        benchmark::DoNotOptimize(pool.Size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(BM_PoolReaddReorg)->Unit(benchmark::kMillisecond);

} // namespace
