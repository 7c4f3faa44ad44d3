#include <primitives/pow_hooks.h>

#include <mutex>
#include <utility>

namespace {

struct PowHooks {
    std::mutex mutex;
    CryptoNightHashFn cryptonight;
    RandomXHashFn randomx;
    SeedBlockLookupFn seed_lookup;
};

PowHooks& Hooks()
{
    static PowHooks hooks;
    return hooks;
}

} // namespace

void SetCryptoNightHashHook(CryptoNightHashFn fn)
{
    std::lock_guard<std::mutex> lock(Hooks().mutex);
    Hooks().cryptonight = std::move(fn);
}

void SetRandomXHashHook(RandomXHashFn fn)
{
    std::lock_guard<std::mutex> lock(Hooks().mutex);
    Hooks().randomx = std::move(fn);
}

void SetSeedBlockLookupHook(SeedBlockLookupFn fn)
{
    std::lock_guard<std::mutex> lock(Hooks().mutex);
    Hooks().seed_lookup = std::move(fn);
}

CryptoNightHashFn GetCryptoNightHashHook()
{
    std::lock_guard<std::mutex> lock(Hooks().mutex);
    return Hooks().cryptonight;
}

RandomXHashFn GetRandomXHashHook()
{
    std::lock_guard<std::mutex> lock(Hooks().mutex);
    return Hooks().randomx;
}

SeedBlockLookupFn GetSeedBlockLookupHook()
{
    std::lock_guard<std::mutex> lock(Hooks().mutex);
    return Hooks().seed_lookup;
}

uint64_t GetRandomXSeedHeight(uint64_t height)
{
    // The key changes once per 2048 blocks and lags the chain a little, so a
    // node has the seed block well before it needs the new key.
    if (height <= 2112) return 0;
    return (height - 65) & ~static_cast<uint64_t>(2047);
}
