// The wallet storage's part of a clean stop: the flush of every wallet file,
// one write to each (the best block the queued notifications store), and
// the flush that closes the environment, for N wallet files. With changes,
// each file was written since it was last detached; without, none was.
#include <wallet/storage/db.h>

#include <benchmark/benchmark.h>

#include "bench_wallet.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using bench_wallet::BenchWalletDir;

bool WriteOnce(CWalletDBFile& file, int64_t n)
{
    CDB db(file, "cr+");
    return db.Write(std::string("bench"), n);
}

void WalletStop(benchmark::State& state)
{
    const int files = static_cast<int>(state.range(0));
    const bool changed = state.range(1) != 0;
    int64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto dir = std::make_unique<BenchWalletDir>();
        if (!dir->Ok()) {
            state.SkipWithError("no wallet environment");
            break;
        }
        std::vector<std::unique_ptr<CWalletDBFile>> wallets;
        bool ok = true;
        for (int i = 0; i < files; ++i) {
            wallets.push_back(std::make_unique<CWalletDBFile>(dir->Env(), "w" + std::to_string(i) + ".dat"));
            ok = ok && WriteOnce(*wallets.back(), ++n);
        }
        // As the periodic flush leaves them: detached.
        ok = ok && dir->Env()->Flush(false);
        if (changed) {
            for (auto& wallet : wallets) ok = ok && WriteOnce(*wallet, ++n);
        }
        if (!ok) {
            state.SkipWithError("write or flush failed");
            break;
        }
        state.ResumeTiming();

        ok = dir->Env()->Flush(false);
        for (auto& wallet : wallets) ok = WriteOnce(*wallet, ++n) && ok;
        ok = dir->Env()->Flush(true) && ok;

        state.PauseTiming();
        if (!ok) state.SkipWithError("the stop's flush failed");
        wallets.clear();
        dir.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(WalletStop)
    ->ArgNames({"files", "changed"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({20, 0})
    ->Args({20, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
