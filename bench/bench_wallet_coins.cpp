// Coin selection at its worst: n small coins of even values and an odd
// target, so no subset hits the target, both subset searches (the target
// and the target plus the change margin) run all their rounds, each of two
// passes over every coin. With the node's randomness.
#include <wallet/coinselection.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <set>
#include <vector>

namespace {

std::vector<CSelectedCoin> EvenSmallCoins(size_t n)
{
    std::vector<CSelectedCoin> coins;
    coins.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        uint256 id;
        id.begin()[0] = static_cast<unsigned char>(i);
        id.begin()[1] = static_cast<unsigned char>(i >> 8);
        id.begin()[2] = static_cast<unsigned char>(i >> 16);
        // 0.0001 to 0.01 coin, always even.
        coins.emplace_back(COutPoint(id, 0), CTxOut(2 * static_cast<CAmount>(5000 + (i * 7919) % 495000), CScript()));
    }
    return coins;
}

CAmount Total(const std::vector<CSelectedCoin>& coins)
{
    CAmount total = 0;
    for (const CSelectedCoin& c : coins) total += c.Value();
    return total;
}

void WalletCoinsKnapsackWorstCase(benchmark::State& state)
{
    const std::vector<CSelectedCoin> coins = EvenSmallCoins(static_cast<size_t>(state.range(0)));
    // Odd, below half of the total: every coin is small, no sum is exact.
    const CAmount target = (Total(coins) / 2) | 1;
    CoinSelectionRandom random;
    SubsetSearchStats stats;
    for (auto _ : state) {
        std::set<CSelectedCoin> set;
        CAmount value = 0;
        const bool ok = KnapsackSelect(coins, target, set, value, random, &stats);
        benchmark::DoNotOptimize(ok);
        if (!ok || value < target) state.SkipWithError("no selection");
    }
    state.counters["rounds"] = static_cast<double>(stats.rounds) / static_cast<double>(state.iterations());
}
BENCHMARK(WalletCoinsKnapsackWorstCase)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void WalletCoinsSubsetSearchNoExactSum(benchmark::State& state)
{
    const std::vector<CSelectedCoin> coins = EvenSmallCoins(static_cast<size_t>(state.range(0)));
    const CAmount total = Total(coins);
    const CAmount target = (total / 2) | 1;
    CoinSelectionRandom random;
    for (auto _ : state) {
        std::vector<char> flags;
        CAmount best = 0;
        SearchBestSubset(coins, total, target, flags, best, random);
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(WalletCoinsSubsetSearchNoExactSum)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
