// A cheap proof of work for tests and benchmarks that need long chains (the
// chain fixtures call it directly; processes with YELT_TEST_CHEAP_POW=1 in
// the environment ask for it): the CryptoNight and RandomX hashes become a
// double SHA-256 of the same input, so mining and checking a block costs
// microseconds. Chains made so are only valid for processes run the same way.
#ifndef YELT_TESTS_COMMON_CHEAP_POW_H
#define YELT_TESTS_COMMON_CHEAP_POW_H

#include <primitives/pow_hooks.h>
#include <util/hash.h>

#include <algorithm>

// Installs the cheap hashes now: a double SHA-256 of the header data with the
// CryptoNight variant or the RandomX seed, so chains stay distinct by both.
inline void InstallCheapProofOfWork()
{
    SetCryptoNightHashHook([](const void* data, size_t length, unsigned char* out32, int variant, int, uint64_t) {
        const auto* p = static_cast<const unsigned char*>(data);
        const unsigned char v = static_cast<unsigned char>(variant);
        const uint256 h = Hash(p, p + length, &v, &v + 1);
        std::copy(h.begin(), h.end(), out32);
    });
    SetRandomXHashHook([](uint64_t, uint64_t, const unsigned char* seed32, const void* data, size_t length,
                          unsigned char* out32, uint32_t, int) {
        const auto* p = static_cast<const unsigned char*>(data);
        const uint256 h = Hash(p, p + length, seed32, seed32 + 32);
        std::copy(h.begin(), h.end(), out32);
    });
}

// When the environment asks for it, keeps the cheap hashes installed
// through the node's start-up (which installs the real ones first thing):
// they are put back at every start-up progress text, before the block
// index is loaded or a peer is heard. Call before the node starts; true
// when the cheap hashes are in use.
bool UseCheapProofOfWorkIfAsked();

#endif
