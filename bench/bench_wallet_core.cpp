// The wallet object: creating a new HD wallet (its master key and a pool of
// 1000 external and 1000 internal keys, each derived and written), and
// unlocking an encrypted wallet of 1k and 10k keys the first time (every
// key is decrypted and checked) and again (one key is).
#include <util/random.h>
#include <util/version.h>
#include <wallet/crypter.h>
#include <wallet/wallet.h>
#include <wallet/walletdb.h>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench_keys.h"
#include "bench_wallet.h"

namespace {

using bench_wallet::BenchWalletDir;

void WalletCreateHD(benchmark::State& state)
{
    EnsureKeyContexts();
    BenchWalletDir dir;
    if (!dir.Ok()) {
        state.SkipWithError("no wallet environment");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        const std::unique_ptr<CWallet> made = bench_wallet::NewWallet(dir, "new" + std::to_string(n++) + ".dat");
        CWallet& wallet = *made;
        std::lock_guard<WalletStateMutex> lock(wallet.cs_walletState);
        if (!bench_wallet::InstallHDChain(wallet, 1000) || wallet.setInternalKeyPool.size() != 1000) {
            state.SkipWithError("pool not filled");
        }
    }
}
BENCHMARK(WalletCreateHD)->Unit(benchmark::kMillisecond)->Iterations(3);

// The records an encrypted wallet of n keys loads: its master key (derived
// with the fewest rounds stored, 25000) and every key encrypted under it.
struct EncryptedKeys {
    CMasterKey masterKey;
    std::vector<std::pair<CPubKey, std::vector<unsigned char>>> keys;
};

const SecurePassphrase& BenchPassphrase()
{
    static const SecurePassphrase pass("bench passphrase");
    return pass;
}

const EncryptedKeys& KeysOf(size_t n)
{
    static std::map<size_t, EncryptedKeys> made;
    auto it = made.find(n);
    if (it != made.end()) return it->second;
    EncryptedKeys& out = made[n];
    SecureBytes master(WALLET_CRYPTO_KEY_SIZE);
    FillStrongRandomBytes(master.data(), master.size());
    out.masterKey.vchKeySalt.resize(WALLET_CRYPTO_SALT_SIZE);
    FillStrongRandomBytes(out.masterKey.vchKeySalt.data(), WALLET_CRYPTO_SALT_SIZE);
    CKeyCrypter crypter;
    if (!crypter.DeriveKeyFromPassphrase(BenchPassphrase(), out.masterKey.vchKeySalt,
                                         out.masterKey.nDeriveIterations, 0) ||
        !crypter.EncryptBytes(master, out.masterKey.vchEncryptedKey)) {
        return out;
    }
    for (size_t i = 0; i < n; ++i) {
        CKey key;
        key.GenerateRandom(true);
        const CPubKey pubkey = key.DerivePubKey();
        std::vector<unsigned char> crypted;
        if (!EncryptPrivateKey(master, SecureBytes(key.begin(), key.end()), EncryptedKeyIvSource(pubkey), crypted)) {
            break;
        }
        out.keys.emplace_back(pubkey, std::move(crypted));
    }
    return out;
}

// A wallet holding the keys as loading leaves it: encrypted and locked.
std::unique_ptr<CWallet> LoadedWallet(const EncryptedKeys& keys)
{
    auto wallet = std::make_unique<CWallet>();
    std::lock_guard<WalletStateMutex> lock(wallet->cs_walletState);
    for (const auto& key : keys.keys) (void)wallet->LoadCryptedKey(key.first, key.second);
    wallet->mapMasterKeyRecords[1] = keys.masterKey;
    wallet->nMaxMasterKeyId = 1;
    return wallet;
}

void WalletUnlockFirst(benchmark::State& state)
{
    EnsureKeyContexts();
    const EncryptedKeys& keys = KeysOf(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CWallet> wallet = LoadedWallet(keys);
        state.ResumeTiming();
        if (!wallet->UnlockWithPassphrase(BenchPassphrase())) state.SkipWithError("unlock failed");
        state.PauseTiming();
        wallet.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(WalletUnlockFirst)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void WalletUnlockRepeat(benchmark::State& state)
{
    EnsureKeyContexts();
    const EncryptedKeys& keys = KeysOf(static_cast<size_t>(state.range(0)));
    std::unique_ptr<CWallet> wallet = LoadedWallet(keys);
    if (!wallet->UnlockWithPassphrase(BenchPassphrase())) state.SkipWithError("unlock failed");
    for (auto _ : state) {
        (void)wallet->LockKeyStore();
        if (!wallet->UnlockWithPassphrase(BenchPassphrase())) state.SkipWithError("unlock failed");
    }
}
BENCHMARK(WalletUnlockRepeat)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
