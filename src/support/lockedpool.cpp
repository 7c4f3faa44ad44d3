/*
 * Carves small blocks out of larger page ranges and keeps the records in maps outside those
 * ranges, so nothing but the caller's data is written into a block. AllocBlock tries the arenas
 * oldest first and calls AddArena only when none has room; FreeBlock finds the owning arena by
 * address. Pages go back only when an arena is destroyed, which wipes and unmaps its whole range.
 * The process-wide instance at the end adds one-time creation, destruction at exit and a single
 * notice about unlocked memory.
 */
#include <support/lockedpool.h>

#include <compat/lockedpages.h>
#include <support/cleanse.h>

#include <atomic>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <stdexcept>

PosixLockedPageAllocator::PosixLockedPageAllocator() : m_pageSize(compat::PageSize()) {}

void* PosixLockedPageAllocator::AllocateLocked(size_t len, bool& locked)
{
    return compat::MapLockedPages(RoundToPages(len), locked);
}

void PosixLockedPageAllocator::FreeLocked(void* start, size_t len)
{
    // The same rounding as in AllocateLocked, so wipe and unmap cover the whole mapping: with
    // 4096-byte pages, 5000 becomes 8192.
    len = RoundToPages(len);
    // The wipe has to come before the unmap, after which the range may no longer be written.
    CleanseMemory(start, len);
    compat::UnmapLockedPages(start, len);
}

size_t PosixLockedPageAllocator::GetLimit()
{
    return compat::LockedMemoryLimit();
}

Arena::Arena(void* start, size_t len, size_t alignment)
    : m_base(static_cast<char*>(start)), m_end(static_cast<char*>(start) + len), m_alignment(alignment)
{
    assert(alignment != 0 && (alignment & (alignment - 1)) == 0);
    if (len > 0) m_freeChunks.emplace(m_base, len);
}

Arena::~Arena() = default;

void* Arena::AllocChunk(size_t size)
{
    // Without this check the rounding below would wrap for a huge size and yield a far too small
    // block.
    if (size > SIZE_MAX - (m_alignment - 1)) return nullptr;
    // With alignment 16, a size of 20 becomes 35 & ~15 = 32. The mask works only for a power of
    // two, hence the assertion in the constructor.
    size = (size + m_alignment - 1) & ~(m_alignment - 1);
    if (size == 0) return nullptr;

    auto it = m_freeChunks.begin();
    while (it != m_freeChunks.end() && it->second < size) ++it;
    if (it == m_freeChunks.end()) return nullptr;

    // Carving from the top keeps the free chunk's key (its start) unchanged.
    it->second -= size;
    char* block = it->first + it->second;
    // Dropping an emptied chunk keeps zero-length entries out of the map. The block address is
    // computed first because erasing invalidates the iterator.
    if (it->second == 0) m_freeChunks.erase(it);
    m_usedChunks.emplace(block, size);
    return block;
}

void Arena::FreeChunk(void* ptr)
{
    if (ptr == nullptr) return;
    // Only the exact start of a block matches. The size comes from the map, so callers need not
    // remember it.
    auto used = m_usedChunks.find(static_cast<char*>(ptr));
    if (used == m_usedChunks.end()) throw std::runtime_error("Arena: invalid or double free");
    char* start = used->first;
    const size_t size = used->second;
    m_usedChunks.erase(used);

    // This is the first free chunk above the block; the entry before it, if there is one, is the
    // only possible lower neighbour.
    auto next = m_freeChunks.upper_bound(start);
    auto merged = m_freeChunks.end();
    if (next != m_freeChunks.begin()) {
        auto prev = std::prev(next);
        if (prev->first + prev->second == start) {
            prev->second += size;
            merged = prev;
        }
    }
    if (merged == m_freeChunks.end()) merged = m_freeChunks.emplace_hint(next, start, size);
    // Here merged is either the extended lower chunk or the new entry, so one test covers both.
    // Freeing [32, 64) between free chunks [0, 32) and [64, 128) leaves a single chunk [0, 128).
    if (next != m_freeChunks.end() && merged->first + merged->second == next->first) {
        merged->second += next->second;
        m_freeChunks.erase(next);
    }
}

Arena::Stats Arena::GetStats() const
{
    Stats r{0, 0, 0, m_usedChunks.size(), m_freeChunks.size()};
    for (const auto& c : m_usedChunks) r.used += c.second;
    for (const auto& c : m_freeChunks) r.free += c.second;
    r.total = r.used + r.free;
    return r;
}

bool Arena::AddressInArena(const void* ptr) const
{
    const char* p = static_cast<const char*>(ptr);
    return p >= m_base && p < m_end;
}

LockedPool::LockedPageArena::LockedPageArena(LockedPageAllocator* allocator, void* base, size_t size, size_t alignment)
    : Arena(base, size, alignment), m_rangeStart(base), m_rangeSize(size), m_allocator(allocator)
{
}

LockedPool::LockedPageArena::~LockedPageArena()
{
    // Needs the allocator alive, which is why the pool clears its arenas before its own members
    // go.
    m_allocator->FreeLocked(m_rangeStart, m_rangeSize);
}

LockedPool::LockedPool(std::unique_ptr<LockedPageAllocator> allocator, LockingFailedCallback lockingFailed)
    : m_allocator(std::move(allocator)), m_lockingFailed(std::move(lockingFailed))
{
}

LockedPool::~LockedPool()
{
    // Arenas hand their ranges back through the allocator, so they go first.
    m_arenas.clear();
}

void* LockedPool::AllocBlock(size_t size)
{
    // Held through AddArena too, so the allocator and the locking-failed callback run under this
    // non-recursive mutex and must not call back into the pool.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (size == 0 || size > ARENA_BYTES) return nullptr;
    for (auto& arena : m_arenas) {
        if (void* p = arena.AllocChunk(size)) return p;
    }
    if (!AddArena(ARENA_BYTES, ARENA_ALIGNMENT)) return nullptr;
    return m_arenas.back().AllocChunk(size);
}

void LockedPool::FreeBlock(void* ptr)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& arena : m_arenas) {
        if (arena.AddressInArena(ptr)) {
            arena.FreeChunk(ptr);
            return;
        }
    }
    throw std::runtime_error("LockedPool: invalid address not pointing to any arena");
}

LockedPoolStats LockedPool::GetStats() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    LockedPoolStats r{0, 0, 0, m_cumulativeLocked, 0, 0};
    for (const auto& arena : m_arenas) {
        const ArenaStats s = arena.GetStats();
        r.used += s.used;
        r.free += s.free;
        r.total += s.total;
        r.chunks_used += s.chunks_used;
        r.chunks_free += s.chunks_free;
    }
    return r;
}

bool LockedPool::AddArena(size_t size, size_t alignment)
{
    if (m_arenas.empty()) {
        // Fit the first arena under the lock limit so it can be locked whole.
        const size_t limit = m_allocator->GetLimit();
        // With a limit of 65536 the first arena gets 65536 bytes instead of 262144. A limit of 0
        // leaves the size alone, and the outcome of the locking attempt then decides.
        if (limit > 0 && limit < size) size = limit;
    }
    bool locked = false;
    void* start = m_allocator->AllocateLocked(size, locked);
    if (start == nullptr) return false;
    if (locked) {
        m_cumulativeLocked += size;
    } else if (m_lockingFailed && !m_lockingFailed()) {
        m_allocator->FreeLocked(start, size);
        return false;
    }
    // The list builds the arena in place, which it must, as an Arena can be neither copied nor
    // moved.
    m_arenas.emplace_back(m_allocator.get(), start, size, alignment);
    return true;
}

namespace {

std::atomic<LockedPoolNoticeHook> g_noticeHook{nullptr};
std::atomic<bool> g_unlockedNoticeGiven{false};

LockedPool* g_lockedPool = nullptr;
std::once_flag g_lockedPoolOnce;

void DestroyLockedPoolInstance()
{
    // The once flag stays spent after this, so the pool is not created again and
    // LockedPoolInstance must not be used any more.
    delete g_lockedPool;
    g_lockedPool = nullptr;
}

void CreateLockedPoolInstance()
{
    g_lockedPool = new LockedPool(std::make_unique<PosixLockedPageAllocator>(), &AcceptUnlockedMemory);
    // Exit handlers and static destructors run in reverse order, so statics constructed after this
    // point are destroyed while the pool still exists.
    std::atexit(&DestroyLockedPoolInstance);
}

} // namespace

void SetLockedPoolNoticeHook(LockedPoolNoticeHook hook)
{
    g_noticeHook.store(hook);
}

bool AcceptUnlockedMemory()
{
    // The exchange lets exactly one caller through, even among threads. The notice counts as given
    // even when no hook is installed, so a hook set later does not receive it.
    if (!g_unlockedNoticeGiven.exchange(true)) {
        if (LockedPoolNoticeHook hook = g_noticeHook.load()) {
            hook("Warning: could not lock memory for secrets (the lockable-memory limit was reached); "
                 "keys may be paged out to disk\n");
        }
    }
    return true;
}

LockedPool& LockedPoolInstance()
{
    std::call_once(g_lockedPoolOnce, &CreateLockedPoolInstance);
    return *g_lockedPool;
}
