// Sending from a wallet of 1000 confirmed coins on a regtest chain state:
// creating (selecting, sizing, signing) one payment, from key-hash coins and
// from wrapped witness coins (the default address form, whose ownership
// test looks up each key's public key); and the whole send of
// a payment or of a namespace registration, created, signed and committed
// (the record written, the node's pool admitting it, its operation listed
// as pending). A commit spends a coin, so the commit cases run a fixed
// number of sends.
#include "bench_send_wallet.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using bench_wallet::SendBench;
using bench_wallet::kSends;

void SendCreate(benchmark::State& state, bool wrappedCoins)
{
    SendBench bench(wrappedCoins);
    if (!bench.Ready()) {
        state.SkipWithError("no wallet");
        return;
    }
    const std::vector<CSendRecipient> recipients = bench.Recipients(false);
    for (auto _ : state) {
        if (!bench.Send(recipients, false)) {
            state.SkipWithError("creation failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void WalletSendCreate(benchmark::State& state) { SendCreate(state, false); }
void WalletSendCreateWrapped(benchmark::State& state) { SendCreate(state, true); }

void WalletSendCommit(benchmark::State& state)
{
    const bool registration = state.range(0) != 0;
    SendBench bench;
    if (!bench.Ready()) {
        state.SkipWithError("no wallet");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<CSendRecipient> recipients = bench.Recipients(registration);
        state.ResumeTiming();
        if (!bench.Send(recipients, true)) {
            state.SkipWithError("send failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(registration ? "namespace registration" : "payment");
}

} // namespace

BENCHMARK(WalletSendCreate)->Unit(benchmark::kMillisecond);
BENCHMARK(WalletSendCreateWrapped)->Unit(benchmark::kMillisecond);
BENCHMARK(WalletSendCommit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(kSends);
