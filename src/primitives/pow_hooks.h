// Entry points of the proof-of-work hash that higher layers fill in: the
// CryptoNight slow hash and the RandomX slow hash (from the proof-of-work
// code) and the seed-block lookup (from the chain state, which takes its own
// chain-state lock inside it). The header code calls them through here and
// never includes those layers.
//
// While a hook is missing, or the lookup knows no seed block, the header's
// proof-of-work hash is 32 bytes of 0xff, which no target accepts.
//
// Thread-safety: hooks may be set and called from any thread; each call runs
// on a copy taken under an internal lock, so a hook must be safe to call
// from several threads at once.
#ifndef YELT_PRIMITIVES_POW_HOOKS_H
#define YELT_PRIMITIVES_POW_HOOKS_H

#include <util/uint256.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

/**
 * Writes the CryptoNight hash of [data, data + length) for `variant` to out32.
 * `prehashed` is always 0 from the header code; `height` feeds the random
 * code of variant 4.
 */
using CryptoNightHashFn = std::function<void(const void* data, size_t length, unsigned char* out32, int variant,
                                             int prehashed, uint64_t height)>;

/**
 * Writes the RandomX hash of [data, data + length) under the key seedHash32
 * to out32. The header code passes minerThreads 0, and altChain 1 when the
 * lookup found the seed block off the active chain (else 0).
 */
using RandomXHashFn =
    std::function<void(uint64_t mainHeight, uint64_t seedHeight, const unsigned char* seedHash32, const void* data,
                       size_t length, unsigned char* out32, uint32_t minerThreads, int altChain)>;

/**
 * A header's seed block: its id, and whether it is not the active chain's
 * block at its height. Such a header is hashed as an alternative chain, so
 * the caches keyed for the active chain keep their keys (re-keying one costs
 * a 256 MiB fill, and again to key it back). Made from an id alone it
 * counts as the active chain's.
 */
struct RandomXSeedBlock {
    uint256 id;
    bool alternative = false;
    // The height the active chain works at (its tip's height + 1), when the
    // lookup knows it. The RandomX service keeps the slot of that height's
    // seed epoch for it, so no header of another epoch can re-key it; without
    // it the header's own height stands in.
    std::optional<uint64_t> activeHeight;

    RandomXSeedBlock(const uint256& seedId, bool offActiveChain = false) : id(seedId), alternative(offActiveChain) {}
};

/**
 * The seed block at seedHeight for a header whose parent is parentHash: the
 * parent's own ancestor at that height, or nullopt when the parent is
 * unknown or lies below it. Keying by the parent's branch (not whichever
 * block was first seen at that height) keeps a stale fork or a cheap fake
 * header from changing the key of valid headers.
 */
using SeedBlockLookupFn =
    std::function<std::optional<RandomXSeedBlock>(uint64_t seedHeight, const uint256& parentHash)>;

/** Install or, with an empty function, remove a hook. */
void SetCryptoNightHashHook(CryptoNightHashFn fn);
void SetRandomXHashHook(RandomXHashFn fn);
void SetSeedBlockLookupHook(SeedBlockLookupFn fn);

/** Copies of the installed hooks (empty when none is installed). */
CryptoNightHashFn GetCryptoNightHashHook();
RandomXHashFn GetRandomXHashHook();
SeedBlockLookupFn GetSeedBlockLookupHook();

/** RandomX seed height of a block height: 0 up to 2112, else (height - 65) with its low 11 bits cleared. */
uint64_t GetRandomXSeedHeight(uint64_t height);

#endif // YELT_PRIMITIVES_POW_HOOKS_H
