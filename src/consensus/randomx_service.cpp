#include <consensus/randomx_service.h>

#include <cn_utils/randomx/randomx.h>
#include <compat/assertions.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <string>
#include <system_error>
#include <thread>

namespace {

using SeedHash = std::array<unsigned char, 32>;

// No real seed height is 1: a slot or dataset marked with it keys again.
constexpr uint64_t kInvalidSeedHeight = 1;

struct SeedSlot {
    // Guards everything below. Taken exclusively only while the selection
    // lock is held, so what a holder of the selection lock reads under a
    // shared hold stays true until it releases the selection lock.
    std::shared_mutex lock;
    uint64_t seedHeight = 0;
    SeedHash seedHash{};
    randomx::Cache* cache = nullptr; // never freed
    uint64_t keyings = 0;
};

struct ServiceState {
    std::mutex selection;
    SeedSlot slots[2];

    // The mining dataset: rebuilt under the exclusive lock, read by full
    // machines under a shared one.
    std::shared_mutex datasetLock;
    randomx::Dataset* dataset = nullptr;
    bool datasetFilled = false;
    uint64_t datasetSeedHeight = 0;
    SeedHash datasetSeedHash{};
    uint64_t datasetGeneration = 0; // changes with every new dataset object
};

// Created on first use, never destroyed: threads may hash during exit.
ServiceState& State()
{
    static ServiceState* state = new ServiceState();
    return *state;
}

// A verifying thread has only the light machine. A thread that also mines
// gets a second, full-memory one: one machine cannot serve both, since a
// full machine ignores the cache it is given.
struct ThreadMachines {
    randomx_vm* light = nullptr;
    randomx::Cache* lightCache = nullptr; // the cache object `light` reads
    SeedHash lightKey{};                  // the key it took from there
    randomx_vm* full = nullptr;
    uint64_t fullGeneration = 0;

    void Free()
    {
        if (light != nullptr) randomx_vm_delete(light);
        if (full != nullptr) randomx_vm_delete(full);
        light = full = nullptr;
        lightCache = nullptr;
        fullGeneration = 0;
    }
    ~ThreadMachines() { Free(); }
};

thread_local ThreadMachines t_machines;

[[noreturn]] void Fatal(const char* message)
{
    std::fprintf(stderr, "%s\n", message);
    std::fflush(stderr);
    std::abort();
}

SeedHash ToSeedHash(const unsigned char* bytes)
{
    SeedHash h;
    std::memcpy(h.data(), bytes, h.size());
    return h;
}

randomx::Cache* NewCache(uint32_t flags)
{
    randomx::Cache* cache = randomx_cache_new(flags | RANDOMX_FLAG_LARGE_PAGES);
    if (cache == nullptr) cache = randomx_cache_new(flags);
    if (cache == nullptr) Fatal("Couldn't allocate RandomX cache");
    return cache;
}

randomx_vm* NewMachine(uint32_t flags, uint32_t lastResort, randomx::Cache* cache, randomx::Dataset* dataset)
{
    randomx_vm* vm = randomx_vm_new(flags | RANDOMX_FLAG_LARGE_PAGES, cache, dataset);
    if (vm == nullptr) vm = randomx_vm_new(flags, cache, dataset);
    if (vm == nullptr) vm = randomx_vm_new(lastResort, cache, dataset);
    if (vm == nullptr) Fatal("Couldn't allocate RandomX VM");
    return vm;
}

// Fills the whole dataset from the cache with `miners` threads, the calling
// thread taking the first share. REQUIRES: the dataset lock held exclusively.
void InitRandomXDataset(ServiceState& st, randomx::Cache* cache, uint32_t miners, uint64_t seedHeight)
{
    const uint32_t items = randomx_dataset_items();
    if (miners <= 1) {
        randomx_dataset_fill(st.dataset, cache, 0, items);
    } else {
        std::vector<std::pair<uint32_t, uint32_t>> shares;
        std::vector<std::thread> threads;
        try {
            shares = SplitRandomXDatasetItems(items, miners);
        } catch (const std::bad_alloc&) {
            Fatal("Couldn't allocate RandomX mining threadinfo");
        }
        try {
            threads.reserve(shares.size() - 1);
        } catch (const std::bad_alloc&) {
            Fatal("Couldn't allocate RandomX mining threadlist");
        }
        randomx::Dataset* dataset = st.dataset;
        std::vector<size_t> leftOver;
        for (size_t i = 1; i < shares.size(); ++i) {
            try {
                threads.emplace_back([dataset, cache, share = shares[i]] {
                    randomx_dataset_fill(dataset, cache, share.first, share.second);
                });
            } catch (const std::system_error&) {
                leftOver.push_back(i); // no thread to spare: filled here instead
            }
        }
        randomx_dataset_fill(dataset, cache, shares[0].first, shares[0].second);
        for (size_t i : leftOver) randomx_dataset_fill(dataset, cache, shares[i].first, shares[i].second);
        for (std::thread& t : threads) t.join();
    }
    st.datasetSeedHeight = seedHeight;
}

bool DatasetHolds(const ServiceState& st, uint64_t seedHeight, const SeedHash& seedHash)
{
    return st.dataset != nullptr && st.datasetFilled && st.datasetSeedHeight == seedHeight &&
           st.datasetSeedHash == seedHash;
}

// The calling thread's full machine over a dataset holding this seed, with
// `datasetShared` holding the dataset lock; null (and no lock) when no
// dataset can be had. REQUIRES: the slot held and keyed with the seed.
randomx_vm* MiningMachine(ServiceState& st, SeedSlot& slot, uint32_t flags, uint32_t miners, uint64_t seedHeight,
                          const SeedHash& seedHash, std::shared_lock<std::shared_mutex>& datasetShared)
{
    for (;;) {
        {
            std::unique_lock<std::shared_mutex> exclusive(st.datasetLock);
            if (st.dataset == nullptr) {
                st.dataset = randomx_dataset_new(RANDOMX_FLAG_LARGE_PAGES);
                if (st.dataset == nullptr) st.dataset = randomx_dataset_new(RANDOMX_FLAG_DEFAULT);
                if (st.dataset == nullptr) return nullptr;
                st.datasetFilled = false;
                ++st.datasetGeneration;
            }
            if (!DatasetHolds(st, seedHeight, seedHash)) {
                st.datasetFilled = false;
                InitRandomXDataset(st, slot.cache, miners, seedHeight);
                st.datasetSeedHash = seedHash;
                st.datasetFilled = true;
            }
        }
        // Another miner may refill it for its own seed between the two holds.
        datasetShared.lock();
        if (DatasetHolds(st, seedHeight, seedHash)) break;
        datasetShared.unlock();
    }
    ThreadMachines& t = t_machines;
    if (t.full == nullptr) {
        t.full = NewMachine(flags | RANDOMX_FLAG_FULL_MEM, RANDOMX_FLAG_FULL_MEM, slot.cache, st.dataset);
    } else if (t.fullGeneration != st.datasetGeneration) {
        randomx_vm_use_dataset(t.full, st.dataset);
    }
    t.fullGeneration = st.datasetGeneration;
    return t.full;
}

// The calling thread's light machine, reading this slot's cache.
// REQUIRES: the slot held and keyed.
randomx_vm* VerifyingMachine(SeedSlot& slot, uint32_t flags, uint32_t disabled)
{
    ThreadMachines& t = t_machines;
    if (t.light != nullptr && t.lightCache != slot.cache && t.lightKey == slot.seedHash) {
        // The machine would see its own key and keep reading the other
        // slot's cache, which that slot may re-key meanwhile.
        randomx_vm_delete(t.light);
        t.light = nullptr;
    }
    if (t.light == nullptr) {
        if ((flags & RANDOMX_FLAG_JIT) && !(disabled & RANDOMX_FLAG_SECURE)) flags |= RANDOMX_FLAG_SECURE;
        t.light = NewMachine(flags, RANDOMX_FLAG_DEFAULT, slot.cache, nullptr);
    } else {
        randomx_vm_use_cache(t.light, slot.cache);
    }
    t.lightCache = slot.cache;
    t.lightKey = slot.seedHash;
    return t.light;
}

uint32_t ReadDisabledFlags()
{
    return ParseRandomXUmask(std::getenv("VARDEL_RANDOMX_UMASK"));
}

} // namespace

void GetRandomXSeedHeights(uint64_t height, uint64_t& seedHeight, uint64_t& nextSeedHeight)
{
    seedHeight = GetRandomXSeedHeight(height);
    nextSeedHeight = GetRandomXSeedHeight(height + RANDOMX_SEED_LAG);
}

bool IsRandomXSeedHeight(uint64_t height)
{
    return height == GetRandomXSeedHeight(height + RANDOMX_SEED_LAG + 1);
}

uint32_t ParseRandomXUmask(const char* text)
{
    if (text == nullptr) return 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 0);
    if (end == text) return 0;
    // A read beyond 32 bits saturates, as a 32-bit read would, to values
    // that are refused below.
    if (value < 0 || value >= 2147483647LL) return 0;
    return static_cast<uint32_t>(value);
}

uint32_t GetRandomXEnabledFlags()
{
    static const uint32_t flags = static_cast<uint32_t>(randomx_cpu_flags());
    return flags;
}

uint32_t GetRandomXDisabledFlags()
{
    static const uint32_t flags = ReadDisabledFlags();
    return flags;
}

std::vector<std::pair<uint32_t, uint32_t>> SplitRandomXDatasetItems(uint32_t items, uint32_t miners)
{
    if (miners == 0) miners = 1;
    const uint32_t delta = items / miners;
    std::vector<std::pair<uint32_t, uint32_t>> shares;
    shares.reserve(miners);
    for (uint32_t i = 0; i < miners; ++i) {
        const uint32_t first = i * delta;
        const uint32_t count = i + 1 == miners ? items - first : delta;
        shares.emplace_back(first, count);
    }
    return shares;
}

void ComputeRandomXHash(uint64_t mainHeight, uint64_t seedHeight, const unsigned char* seedHash32, const void* data,
                        size_t length, unsigned char* out32, uint32_t miners, bool alternative)
{
    assert(seedHash32 != nullptr && out32 != nullptr);
    ServiceState& st = State();
    const SeedHash seedHash = ToSeedHash(seedHash32);
    const uint64_t mainSeed = GetRandomXSeedHeight(mainHeight);
    // Consecutive epochs use alternate slots, so the previous key stays ready.
    int toggle = (mainSeed & RANDOMX_SEED_EPOCH) ? 1 : 0;
    const uint32_t disabled = GetRandomXDisabledFlags();
    const uint32_t flags = GetRandomXEnabledFlags() & ~disabled;

    std::unique_lock<std::mutex> selection(st.selection);
    if (alternative && mainSeed == seedHeight) {
        std::shared_lock<std::shared_mutex> peek(st.slots[toggle].lock);
        if (st.slots[toggle].cache != nullptr && st.slots[toggle].seedHash == seedHash) alternative = false;
    }
    if (!alternative) {
        if (mainSeed > seedHeight) {
            alternative = true; // an older block of the main chain
        } else if (mainSeed < seedHeight) {
            toggle ^= 1; // a miner ahead of the chain
        }
    }
    if (alternative) toggle ^= 1;
    SeedSlot& slot = st.slots[toggle];

    bool needKey;
    {
        std::shared_lock<std::shared_mutex> peek(slot.lock);
        needKey = slot.cache == nullptr || slot.seedHeight != seedHeight || slot.seedHash != seedHash;
    }
    // Re-keying and alternative hashes hold the slot alone; main-chain
    // hashes of one slot run side by side.
    std::unique_lock<std::shared_mutex> exclusive(slot.lock, std::defer_lock);
    std::shared_lock<std::shared_mutex> shared(slot.lock, std::defer_lock);
    if (needKey || alternative)
        exclusive.lock();
    else
        shared.lock();
    selection.unlock();

    try {
        if (needKey) {
            if (slot.cache == nullptr) slot.cache = NewCache(flags);
            // Until the key is in, the slot claims no seed.
            slot.seedHeight = kInvalidSeedHeight;
            randomx_cache_set_key(slot.cache, seedHash.data(), seedHash.size());
            slot.seedHeight = seedHeight;
            slot.seedHash = seedHash;
            ++slot.keyings;
        }

        std::shared_lock<std::shared_mutex> datasetShared(st.datasetLock, std::defer_lock);
        randomx_vm* vm = nullptr;
        if (miners > 0 && !(disabled & RANDOMX_FLAG_FULL_MEM))
            vm = MiningMachine(st, slot, flags, miners, seedHeight, seedHash, datasetShared);
        if (vm == nullptr) vm = VerifyingMachine(slot, flags, disabled);
        randomx_vm_hash(vm, data, length, out32);
    } catch (const std::exception& e) {
        // Only a failed page-protection change gets here: no hash can be had.
        std::fprintf(stderr, "RandomX hashing failed: %s\n", e.what());
        std::fflush(stderr);
        std::abort();
    }
}

void InvalidateRandomXSeedsFrom(uint64_t splitHeight)
{
    ServiceState& st = State();
    std::lock_guard<std::mutex> selection(st.selection);
    for (SeedSlot& slot : st.slots) {
        std::unique_lock<std::shared_mutex> exclusive(slot.lock);
        if (slot.seedHeight < splitHeight) continue;
        {
            std::unique_lock<std::shared_mutex> datasetExclusive(st.datasetLock);
            if (st.datasetSeedHeight == slot.seedHeight) st.datasetSeedHeight = kInvalidSeedHeight;
        }
        slot.seedHeight = kInvalidSeedHeight;
    }
}

void ReleaseRandomXDataset()
{
    ServiceState& st = State();
    std::unique_lock<std::shared_mutex> exclusive(st.datasetLock);
    if (st.dataset == nullptr) return;
    randomx::Dataset* dataset = st.dataset;
    st.dataset = nullptr;
    st.datasetFilled = false;
    randomx_dataset_delete(dataset);
}

void AllocateRandomXThreadState() {}

void FreeRandomXThreadState()
{
    t_machines.Free();
}

RandomXSlotInfo GetRandomXSlotInfo(int slot)
{
    assert(slot == 0 || slot == 1);
    ServiceState& st = State();
    std::lock_guard<std::mutex> selection(st.selection);
    SeedSlot& s = st.slots[slot];
    std::shared_lock<std::shared_mutex> shared(s.lock);
    RandomXSlotInfo info;
    info.seedHeight = s.seedHeight;
    info.seedHash = s.seedHash;
    info.hasCache = s.cache != nullptr;
    info.keyings = s.keyings;
    return info;
}

void InstallRandomXPowHook()
{
    SetRandomXHashHook([](uint64_t mainHeight, uint64_t seedHeight, const unsigned char* seedHash32, const void* data,
                          size_t length, unsigned char* out32, uint32_t minerThreads, int altChain) {
        ComputeRandomXHash(mainHeight, seedHeight, seedHash32, data, length, out32, minerThreads, altChain != 0);
    });
}
