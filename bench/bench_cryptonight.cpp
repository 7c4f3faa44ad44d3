// CryptoNight: hashes per second on one thread for the block path's
// variant 4 (CryptonightR) with hardware and software AES, and with the
// portable interpreter that runs the random-math program where no
// executable page can be had; variant 0 for comparison.
#include <cn_utils/crypto/slow_hash_internal.h>

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// A hashing blob's size; the height changes every hash, as on the chain,
// so each hash also generates and compiles its program.
void RunHashes(benchmark::State& state, int variant, CnAesForm aes, CnRandomMathForm math)
{
    if (aes == CnAesForm::Hardware && !cryptonight_hardware_aes_available()) {
        state.SkipWithError("processor without AES instructions");
        return;
    }
    uint8_t blob[76];
    for (size_t i = 0; i < sizeof(blob); ++i) blob[i] = uint8_t(i * 7 + 1);
    uint8_t out[32];
    uint64_t height = 1806260;
    for (auto _ : state) {
        cryptonight_hash_using(blob, sizeof(blob), out, variant, 0, height++, aes, math);
        benchmark::DoNotOptimize(out);
    }
    state.counters["hashes/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_CryptonightRHardwareAes(benchmark::State& state)
{
    RunHashes(state, 4, CnAesForm::Hardware, CnRandomMathForm::Compiled);
}
BENCHMARK(BM_CryptonightRHardwareAes)->Unit(benchmark::kMillisecond);

void BM_CryptonightRSoftwareAes(benchmark::State& state)
{
    RunHashes(state, 4, CnAesForm::Software, CnRandomMathForm::Compiled);
}
BENCHMARK(BM_CryptonightRSoftwareAes)->Unit(benchmark::kMillisecond);

void BM_CryptonightRHardwareAesInterpreted(benchmark::State& state)
{
    RunHashes(state, 4, CnAesForm::Hardware, CnRandomMathForm::Interpreted);
}
BENCHMARK(BM_CryptonightRHardwareAesInterpreted)->Unit(benchmark::kMillisecond);

void BM_CryptonightV0HardwareAes(benchmark::State& state)
{
    RunHashes(state, 0, CnAesForm::Hardware, CnRandomMathForm::Compiled);
}
BENCHMARK(BM_CryptonightV0HardwareAes)->Unit(benchmark::kMillisecond);

} // namespace
