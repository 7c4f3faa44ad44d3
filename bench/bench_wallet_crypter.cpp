// Wallet key encryption: the SHA-512 passphrase stretching, in rounds per
// second and as the round count one derivation of about 100 ms takes here
// (the count wallet encryption calibrates, never below 25000), with the same
// stretching over OpenSSL's SHA-512 beside it; and a private key encrypted
// and decrypted under a master key.
#include <wallet/crypter.h>

#include <benchmark/benchmark.h>

#include <openssl/sha.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t kRounds = 25000;

void WalletStretchPassphrase(benchmark::State& state)
{
    const SecurePassphrase passphrase("a passphrase of ordinary length");
    const std::vector<unsigned char> salt(8, 0x5a);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        CKeyCrypter crypter;
        const bool ok = crypter.DeriveKeyFromPassphrase(passphrase, salt, kRounds, 0);
        benchmark::DoNotOptimize(ok);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double rounds = static_cast<double>(state.iterations()) * kRounds;
    state.counters["rounds_per_s"] = benchmark::Counter(rounds, benchmark::Counter::kIsRate);
    // Rounds in 100 ms of this machine: the count a new master key gets.
    state.counters["calibrated_rounds"] = std::max<double>(kRounds, rounds / seconds / 10);
}
BENCHMARK(WalletStretchPassphrase)->Unit(benchmark::kMillisecond);

void WalletStretchPassphraseOpenSsl(benchmark::State& state)
{
    const std::vector<unsigned char> input(31 + 8, 0x5a);
    for (auto _ : state) {
        unsigned char digest[64];
        SHA512(input.data(), input.size(), digest);
        for (uint32_t i = 1; i < kRounds; ++i) SHA512(digest, sizeof(digest), digest);
        benchmark::DoNotOptimize(digest);
    }
    const double rounds = static_cast<double>(state.iterations()) * kRounds;
    state.counters["rounds_per_s"] = benchmark::Counter(rounds, benchmark::Counter::kIsRate);
}
BENCHMARK(WalletStretchPassphraseOpenSsl)->Unit(benchmark::kMillisecond);

void WalletEncryptDecryptSecret(benchmark::State& state)
{
    const SecureBytes master(32, 0x42);
    const SecureBytes secret(32, 0x07);
    std::vector<unsigned char> iv(32, 0x11);
    uint256 ivSource;
    std::copy(iv.begin(), iv.end(), ivSource.begin());
    for (auto _ : state) {
        std::vector<unsigned char> cipher;
        const bool ok = EncryptPrivateKey(master, secret, ivSource, cipher);
        CKeyCrypter crypter;
        SecureBytes plain;
        const bool back = crypter.SetCipherKey(master, std::vector<unsigned char>(iv.begin(), iv.begin() + 16)) &&
                          crypter.DecryptBytes(cipher, plain);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(back);
    }
}
BENCHMARK(WalletEncryptDecryptSecret);

} // namespace
