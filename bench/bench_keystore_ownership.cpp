// The ownership test of wrapped witness outputs (pay-to-script-hash of a
// version-0 key hash, the wallet's default address form) over a store of
// 1000 compressed keys: each pass classifies the output of every key once.
// The stores: the basic in-memory store, a plain wallet, and an encrypted
// wallet as loading leaves it (locked). And what filling a basic store
// with those 1000 keys costs.
#include <script/key.h>
#include <script/keystore.h>
#include <script/standard.h>
#include <signing/ownership.h>
#include <util/random.h>
#include <wallet/crypter.h>
#include <wallet/wallet.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <utility>
#include <vector>

#include "bench_keys.h"

namespace {

// Prepares one store of freshly generated keys and times ownership checks against it, or times the
// filling of a new store in each pass. MakeStore puts each key into the store and keeps the script
// that pays it, so the timed loop of KeyStoreIsMineWrappedWitness1k only reads the store and its
// script list. Key generation, encryption and script building stay outside the timed loops. The
// curve contexts have to exist before the first key is made, so both setups start with
// EnsureKeyContexts.
constexpr int kKeys = 1000;

// The values double as benchmark arguments, so they share the int64_t type that state.range()
// returns.
enum StoreKind : int64_t { BASIC_STORE = 0, PLAIN_WALLET = 1, LOCKED_WALLET = 2 };

// Nests two hashes: the key id goes into a witness script, and the hash of that script goes into
// the outer one. MakeStore hands the stores keys but no scripts, so a match has to be worked out
// from the key alone.
CScript WrappedWitnessScript(const CPubKey& pubkey)
{
    const CScript witness = BuildDestinationScript(WitnessV0KeyHash(pubkey.GetKeyId()));
    return BuildDestinationScript(CScriptID(witness));
}

// Exactly one of basic and wallet is set. Store() relies on this, since it dereferences wallet
// whenever basic is null.
struct OwnedStore {
    std::unique_ptr<CBasicKeyStore> basic;
    std::unique_ptr<CWallet> wallet;
    std::vector<CScript> scripts;

    const CKeyStore& Store() const
    {
        if (basic) return *basic;
        return *wallet;
    }
};

std::unique_ptr<OwnedStore> MakeStore(StoreKind kind)
{
    EnsureKeyContexts();
    auto out = std::make_unique<OwnedStore>();
    // Used only to encrypt keys for LOCKED_WALLET. The wallet is never given it, which is what
    // leaves those keys locked during the checks.
    SecureBytes master(WALLET_CRYPTO_KEY_SIZE);
    FillStrongRandomBytes(master.data(), master.size());
    if (kind == BASIC_STORE) {
        out->basic = std::make_unique<CBasicKeyStore>();
    } else {
        out->wallet = std::make_unique<CWallet>();
    }
    for (int i = 0; i < kKeys; ++i) {
        CKey key;
        key.GenerateRandom(true);
        const CPubKey pubkey = key.DerivePubKey();
        bool stored = false;
        if (kind == BASIC_STORE) {
            stored = out->basic->AddKeyPubKey(key, pubkey);
        } else if (kind == PLAIN_WALLET) {
            stored = out->wallet->AddKeyPubKey(key, pubkey);
        } else {
            std::vector<unsigned char> crypted;
            // The IV comes from the public key, so nothing but the ciphertext has to be kept
            // beside it. The && loads the key only if encryption succeeded.
            stored = EncryptPrivateKey(master, SecureBytes(key.begin(), key.end()), EncryptedKeyIvSource(pubkey),
                                       crypted) &&
                     out->wallet->LoadCryptedKey(pubkey, crypted);
        }
        // One refused key discards the whole store, so the caller gets either all 1000 keys or
        // null.
        if (!stored) return nullptr;
        out->scripts.push_back(WrappedWitnessScript(pubkey));
    }
    return out;
}

void KeyStoreIsMineWrappedWitness1k(benchmark::State& state)
{
    const auto kind = static_cast<StoreKind>(state.range(0));
    const std::unique_ptr<OwnedStore> owned = MakeStore(kind);
    if (!owned) {
        state.SkipWithError("keys not stored");
        return;
    }
    const CKeyStore& store = owned->Store();
    for (auto _ : state) {
        for (const CScript& script : owned->scripts) {
            const OwnershipType mine = IsMineScript(store, script, SIGNATURE_VERSION_LEGACY);
            if (mine != OWN_SPENDABLE) state.SkipWithError("not owned");
            benchmark::DoNotOptimize(mine);
        }
    }
    // Counts keys rather than passes: 50 passes report 50000 items.
    state.SetItemsProcessed(state.iterations() * kKeys);
    state.SetLabel(kind == BASIC_STORE ? "basic store" : kind == PLAIN_WALLET ? "plain wallet" : "locked wallet");
}
BENCHMARK(KeyStoreIsMineWrappedWitness1k)
    ->ArgName("store")
    ->Arg(BASIC_STORE)
    ->Arg(PLAIN_WALLET)
    ->Arg(LOCKED_WALLET)
    ->Unit(benchmark::kMicrosecond);

void KeyStoreAddKeys1k(benchmark::State& state)
{
    EnsureKeyContexts();
    std::vector<std::pair<CKey, CPubKey>> pairs;
    for (int i = 0; i < kKeys; ++i) {
        CKey key;
        key.GenerateRandom(true);
        pairs.emplace_back(key, key.DerivePubKey());
    }
    for (auto _ : state) {
        // A new store for each pass keeps every add a first insertion. Its destruction at the end
        // of the pass is timed too.
        CBasicKeyStore store;
        for (const auto& pair : pairs) {
            if (!store.AddKeyPubKey(pair.first, pair.second)) state.SkipWithError("key not stored");
        }
        benchmark::DoNotOptimize(store);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(KeyStoreAddKeys1k)->Unit(benchmark::kMicrosecond);

} // namespace
