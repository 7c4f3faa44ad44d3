// The node's RandomX proof-of-work service: which block keys a height (the
// seed rule), the seed list the chain state keeps, and ComputeRandomXHash,
// which keeps two keyed caches (the current and the neighbouring seed
// epoch), one machine per hashing thread and, for mining callers, one shared
// dataset.
//
// Thread-safety: ComputeRandomXHash may be called from any thread, with or
// without the chain-state lock; the service never takes that lock. Inside,
// the slot-selection lock is taken first, then one slot's lock (shared while
// main-chain hashes run, exclusive to re-key or for alternative-chain
// hashes), then, for mining callers only, the dataset lock. Each thread keeps
// its own machines; FreeRandomXThreadState or the thread's exit frees them.
// Caches are never freed.
//
// Failure: allocation failures are fatal: the message ("Couldn't allocate
// RandomX cache", "Couldn't allocate RandomX VM", "Couldn't allocate RandomX
// mining threadinfo", "Couldn't allocate RandomX mining threadlist") goes to
// standard error and the process aborts, as does a failure to switch the
// protection of generated code. Huge pages that cannot be had are not an
// error: the next attempt goes without them.
//
// Environment: "VARDEL_RANDOMX_UMASK" (read once) names RandomX flag bits
// the service must not use: 8 gives interpreted machines, 4 no full-memory
// mining, 16 compiled machines without the secure flag (which changes
// nothing here: generated code is never writable while it runs).
#ifndef YELT_CONSENSUS_RANDOMX_SERVICE_H
#define YELT_CONSENSUS_RANDOMX_SERVICE_H

#include <primitives/pow_hooks.h>

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

/** Blocks per seed epoch, and how far the key lags behind the chain. */
inline constexpr uint64_t RANDOMX_SEED_EPOCH = 2048;
inline constexpr uint64_t RANDOMX_SEED_LAG = 64;

/**
 * The seed height of `height` (GetRandomXSeedHeight) and the one a block
 * RANDOMX_SEED_LAG later will use, so miners can prepare the next key.
 */
void GetRandomXSeedHeights(uint64_t height, uint64_t& seedHeight, uint64_t& nextSeedHeight);

/** Whether a block at `height` keys later blocks: 0 and every multiple of 2048. */
[[nodiscard]] bool IsRandomXSeedHeight(uint64_t height);

/**
 * Writes the 32-byte RandomX hash of [data, data + length) to out32, keyed
 * by the 32-byte seedHash32 of the block at seedHeight. mainHeight is the
 * height the caller works at: the header code passes the active chain's
 * (its tip's height + 1), so the slot of the active seed epoch is keyed only
 * with the active chain's seed, and a header of any other epoch or branch,
 * whatever its height, is hashed in the other slot;
 * miners is the number of threads that may fill the shared dataset (0 to
 * verify: light machines, no dataset); alternative marks a chain other than
 * the main one (the header code sets it for a seed block off the active
 * chain). A call whose seed is older than mainHeight's is handled as
 * alternative, so the current epoch's cache stays keyed.
 * REQUIRES: seedHash32 and out32 non-null; data non-null when length > 0.
 */
void ComputeRandomXHash(uint64_t mainHeight, uint64_t seedHeight, const unsigned char* seedHash32, const void* data,
                        size_t length, unsigned char* out32, uint32_t miners, bool alternative);

/**
 * Makes every slot (and the dataset) keyed at a seed height of splitHeight
 * or above key again on its next use, e.g. after a reorganisation replaced
 * that seed block.
 */
void InvalidateRandomXSeedsFrom(uint64_t splitHeight);

/** Frees the shared dataset, if any; a later mining call builds a new one. */
void ReleaseRandomXDataset();

/** Nothing to do: machines are made by the thread's first hash. */
void AllocateRandomXThreadState();

/** Frees the calling thread's machines; its next hash makes new ones. */
void FreeRandomXThreadState();

/** Installs ComputeRandomXHash as the header code's RandomX hook. */
void InstallRandomXPowHook();

/**
 * The flag bits "VARDEL_RANDOMX_UMASK" disables: its value read as a
 * signed 32-bit integer in automatic base (decimal, 0x hexadecimal, leading
 * 0 octal), when at least one character is taken, the value is not
 * negative and not 2147483647 (what an overflowing read gives); else 0.
 * Null (the variable unset) gives 0.
 */
[[nodiscard]] uint32_t ParseRandomXUmask(const char* text);

/** The flags the service uses at most, and those the environment removed (each read once). */
[[nodiscard]] uint32_t GetRandomXEnabledFlags();
[[nodiscard]] uint32_t GetRandomXDisabledFlags();

/** What a key slot (0 or 1) holds, for diagnostics. */
struct RandomXSlotInfo {
    uint64_t seedHeight = 0;
    std::array<unsigned char, 32> seedHash{};
    bool hasCache = false;
    uint64_t keyings = 0;  // times the slot was keyed for another seed
};
[[nodiscard]] RandomXSlotInfo GetRandomXSlotInfo(int slot);

/**
 * The first dataset item and item count of each of `miners` filling threads
 * (at least one): equal shares, the last one taking the remainder.
 */
[[nodiscard]] std::vector<std::pair<uint32_t, uint32_t>> SplitRandomXDatasetItems(uint32_t items, uint32_t miners);

/**
 * The seed list: index entries at seed heights, by height, as the chain
 * state records them while it creates entries. It owns nothing. The first
 * entry recorded for a height stays, whichever branch it is on, so it must
 * not decide which block keys a header: FindRandomXSeedBlock does.
 * Guarded by the chain-state lock of its owner.
 */
template <class Entry>
class CRandomXSeedList
{
public:
    /** Records entry when height is a seed height and none is recorded yet; true when recorded. */
    bool Record(uint64_t height, Entry* entry)
    {
        if (entry == nullptr || !IsRandomXSeedHeight(height)) return false;
        return m_entries.emplace(height, entry).second;
    }
    /** The entry recorded for height, or null. */
    Entry* Find(uint64_t height) const
    {
        const auto it = m_entries.find(height);
        return it == m_entries.end() ? nullptr : it->second;
    }
    void Clear() { m_entries.clear(); }
    size_t Size() const { return m_entries.size(); }

private:
    std::map<uint64_t, Entry*> m_entries;
};

/**
 * The seed block of a header whose parent is `parent`: the parent's own
 * ancestor at seedHeight, so a block on another branch (a stale fork, a fake
 * header) can never key it. Null without a parent or when the parent's
 * chain does not reach seedHeight. Entry provides
 * `const Entry* FindAncestor(int height) const` (null out of range).
 */
template <class Entry>
const Entry* FindRandomXSeedBlock(const Entry* parent, uint64_t seedHeight)
{
    if (parent == nullptr || seedHeight > static_cast<uint64_t>(INT_MAX)) return nullptr;
    return parent->FindAncestor(static_cast<int>(seedHeight));
}

/**
 * What the seed-block lookup hook answers for a header whose parent is
 * `parent`: FindRandomXSeedBlock's entry, marked alternative unless it is
 * the active chain's entry at seedHeight, so a header on a fork across a
 * seed height does not re-key the caches of the active chain. Nullopt
 * without a seed block. Entry also provides `const uint256&
 * GetBlockHash() const`; Chain provides `bool Includes(const Entry*) const`.
 * Caller holds the lock guarding both.
 */
template <class Entry, class Chain>
std::optional<RandomXSeedBlock> FindRandomXSeed(const Chain& active, const Entry* parent, uint64_t seedHeight)
{
    const Entry* seed = FindRandomXSeedBlock(parent, seedHeight);
    if (seed == nullptr) return std::nullopt;
    return RandomXSeedBlock(seed->GetBlockHash(), !active.Includes(seed));
}

#endif // YELT_CONSENSUS_RANDOMX_SERVICE_H
