// Fee estimator costs: learning from one block (decay over every average and
// the block's confirmations), the estimates the wallet and RPC ask for, and
// the estimates file.
#include <policy/feerate.h>
#include <policy/fees.h>
#include <primitives/streams.h>
#include <util/serialize.h>
#include <util/version.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

FeeTxSample BenchTx(uint64_t n, uint32_t height)
{
    FeeTxSample t;
    for (int b = 0; b < 8; ++b) t.txid.begin()[b] = static_cast<unsigned char>(n >> (8 * b));
    t.txid.begin()[31] = 0x3c;
    t.fee = static_cast<CAmount>(1000 + (n * 7919) % 200000);
    t.vsize = 250;
    t.height = height;
    return t;
}

// Runs `blocks` blocks of `perBlock` transactions each; most confirm in the
// next block, a few wait for a later one and the cheapest never confirm.
void Train(CBlockPolicyEstimator& est, uint32_t blocks, uint32_t perBlock, uint64_t& n, uint32_t& height)
{
    std::vector<FeeTxSample> late;
    for (uint32_t b = 0; b < blocks; ++b) {
        std::vector<FeeTxSample> mined = late;
        late.clear();
        for (uint32_t i = 0; i < perBlock; ++i) {
            FeeTxSample t = BenchTx(++n, height);
            est.TrackTx(t, true);
            if (i % 10 == 0) {
                late.push_back(t);
            } else if (t.fee > 2000) {
                mined.push_back(t);
            }
        }
        est.ProcessBlockTxs(++height, mined);
    }
}

void BM_FeeEstimatorBlock(benchmark::State& state)
{
    const uint32_t perBlock = static_cast<uint32_t>(state.range(0));
    CBlockPolicyEstimator est;
    uint64_t n = 0;
    uint32_t height = 1;
    est.ProcessBlockTxs(height, {});
    Train(est, 50, perBlock, n, height);
    for (auto _ : state) Train(est, 1, perBlock, n, height);
    state.SetItemsProcessed(state.iterations() * perBlock);
}
BENCHMARK(BM_FeeEstimatorBlock)->Arg(0)->Arg(500)->Arg(3000);

void BM_FeeSmartEstimate(benchmark::State& state)
{
    CBlockPolicyEstimator est;
    uint64_t n = 0;
    uint32_t height = 1;
    est.ProcessBlockTxs(height, {});
    Train(est, 300, 500, n, height);
    const int32_t target = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(est.SmartFeeEstimate(target, nullptr, false));
        benchmark::DoNotOptimize(est.SmartFeeEstimate(target, nullptr, true));
    }
}
BENCHMARK(BM_FeeSmartEstimate)->Arg(2)->Arg(24)->Arg(144);

void BM_FeeEstimatesFileRoundTrip(benchmark::State& state)
{
    CBlockPolicyEstimator est;
    uint64_t n = 0;
    uint32_t height = 1;
    est.ProcessBlockTxs(height, {});
    Train(est, 100, 200, n, height);
    for (auto _ : state) {
        CDataStream s(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        est.Write(s);
        CBlockPolicyEstimator back;
        benchmark::DoNotOptimize(back.Read(s));
    }
}
BENCHMARK(BM_FeeEstimatesFileRoundTrip);

} // namespace

namespace {

// Fee rates of fee and size pairs and fees for sizes, as the pool and the
// block assembler form them; every 16th fee needs more than 64 bits times 1000.
void BM_FeeRateArithmetic(benchmark::State& state)
{
    std::vector<std::pair<CAmount, uint64_t>> cases;
    for (int i = 0; i < 1024; ++i) {
        const CAmount fee = i % 16 == 0 ? CAmount{9300000000000000} + i : CAmount{1000} * (i + 1);
        cases.emplace_back(fee, 150 + static_cast<uint64_t>(i) * 37);
    }
    for (auto _ : state) {
        CAmount sum = 0;
        for (const auto& [fee, size] : cases) sum += CFeeRatePerKB(fee, size).FeeForSize(size / 2 + 1) % 7;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(cases.size()));
}
BENCHMARK(BM_FeeRateArithmetic);

} // namespace
