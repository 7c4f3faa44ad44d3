// A test hook around the installed proof-of-work hooks: counts the hashes
// (CryptoNight and RandomX apart), records the RandomX keys, and can tell
// whether cs_main was held while a hash ran.
#ifndef YELT_TESTS_VALIDATION_POW_PROBE_H
#define YELT_TESTS_VALIDATION_POW_PROBE_H

#include <consensus/chain.h>
#include <primitives/pow_hooks.h>
#include <validation/chainstate.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace chain_test {

// Counts proof-of-work hashes and whether cs_main was held while one ran.
struct PowProbe {
    std::atomic<int> hashes{0};
    std::atomic<int> randomxHashes{0};
    std::atomic<int> hashesUnderLock{0};
    std::mutex seedMutex;
    std::mutex probeMutex;
    std::vector<std::pair<uint256, int>> seeds; // RandomX key (as hashed) and alternative flag
    bool probeLock = false;

    void Install()
    {
        const CryptoNightHashFn cn = GetCryptoNightHashHook();
        const RandomXHashFn rx = GetRandomXHashHook();
        SetCryptoNightHashHook([this, cn](const void* d, size_t n, unsigned char* out, int v, int p, uint64_t h) {
            Count();
            cn(d, n, out, v, p, h);
        });
        SetRandomXHashHook([this, rx](uint64_t mh, uint64_t sh, const unsigned char* seed, const void* d, size_t n,
                                      unsigned char* out, uint32_t m, int alt) {
            Count();
            ++randomxHashes;
            {
                std::lock_guard<std::mutex> lock(seedMutex);
                uint256 s;
                std::copy(seed, seed + 32, s.begin());
                seeds.emplace_back(s, alt);
            }
            rx(mh, sh, seed, d, n, out, m, alt);
        });
    }
    void Count()
    {
        ++hashes;
        if (!probeLock) return;
        // Whether any thread holds cs_main right now: try it from a fresh thread.
        // One probe at a time, or a probe's own brief hold looks like the
        // hashing thread's to a probe running beside it.
        std::lock_guard<std::mutex> probing(probeMutex);
        bool free = false;
        std::thread([&] {
            free = cs_main.try_lock();
            if (free) cs_main.unlock();
        }).join();
        if (!free) ++hashesUnderLock;
    }
};

} // namespace chain_test

#endif
