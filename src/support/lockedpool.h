// A pool of small blocks carved from page ranges that the operating system
// is asked to keep resident, for keys, seeds, passphrases and cipher state.
//
// Thread-safety: LockedPool serialises every operation under its own mutex
// and may be used from any thread. Arena is not synchronised; inside the pool
// it is only touched under the pool's mutex. LockedPoolInstance() is safe to
// call concurrently, also for the first time.
#ifndef YELT_SUPPORT_LOCKEDPOOL_H
#define YELT_SUPPORT_LOCKEDPOOL_H

#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

/** Source of whole-page ranges that are locked when the system allows it. */
class LockedPageAllocator
{
public:
    virtual ~LockedPageAllocator() = default;
    /**
     * Returns a zero-filled, writable range of at least len bytes, or null on
     * failure. On success, locked tells whether the range could be locked;
     * on failure it is left unchanged.
     */
    virtual void* AllocateLocked(size_t len, bool& locked) = 0;
    /** Wipes, unlocks and releases a range from AllocateLocked (same start and len). */
    virtual void FreeLocked(void* start, size_t len) = 0;
    /** Bytes the process may lock; all bits set means no limit. */
    virtual size_t GetLimit() = 0;
};

/** The page allocator of this platform: mmap, mlock, MADV_DONTDUMP. */
class PosixLockedPageAllocator final : public LockedPageAllocator
{
public:
    PosixLockedPageAllocator();
    void* AllocateLocked(size_t len, bool& locked) override;
    void FreeLocked(void* start, size_t len) override;
    size_t GetLimit() override;

private:
    size_t RoundToPages(size_t len) const { return (len + m_pageSize - 1) & ~(m_pageSize - 1); }
    size_t m_pageSize;
};

/**
 * First-fit allocator over one contiguous range it does not own. Blocks are
 * carved from the top of the lowest free chunk that fits; freed space is
 * merged with its free neighbours, so no two free chunks touch.
 */
class Arena
{
public:
    struct Stats {
        size_t used;
        size_t free;
        size_t total;
        size_t chunks_used;
        size_t chunks_free;
    };

    /** One free chunk over [start, start + len); alignment is a power of two. */
    Arena(void* start, size_t len, size_t alignment);
    virtual ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    /** A block of size bytes rounded up to the alignment, or null for 0 or when nothing fits. */
    [[nodiscard]] void* AllocChunk(size_t size);
    /**
     * Returns a block from AllocChunk; null does nothing. Anything that is not
     * the start of a handed-out block throws std::runtime_error
     * "Arena: invalid or double free" and changes nothing.
     */
    void FreeChunk(void* ptr);
    [[nodiscard]] Stats GetStats() const;
    /** Whether ptr lies inside this arena's range. */
    [[nodiscard]] bool AddressInArena(const void* ptr) const;

private:
    std::map<char*, size_t> m_freeChunks;
    std::map<char*, size_t> m_usedChunks;
    char* m_base;
    char* m_end;
    size_t m_alignment;
};

using ArenaStats = Arena::Stats;

/** Totals over every arena; locked counts only ranges the system did lock. */
struct LockedPoolStats {
    size_t used;
    size_t free;
    size_t total;
    size_t locked;
    size_t chunks_used;
    size_t chunks_free;
};

class LockedPool
{
public:
    /** Size of each arena, and the largest block. */
    static constexpr size_t ARENA_BYTES = 262144;
    static constexpr size_t ARENA_ALIGNMENT = 16;

    /**
     * Asked when a new range could not be locked: true keeps it and uses it
     * unlocked, false hands it back. With no callback the range is kept.
     */
    using LockingFailedCallback = std::function<bool()>;

    explicit LockedPool(std::unique_ptr<LockedPageAllocator> allocator,
                        LockingFailedCallback lockingFailed = {});
    ~LockedPool();
    LockedPool(const LockedPool&) = delete;
    LockedPool& operator=(const LockedPool&) = delete;

    /**
     * A block of size bytes (rounded up to 16), or null for 0, for more than
     * ARENA_BYTES, or when no arena has room and no new range can be had.
     */
    [[nodiscard]] void* AllocBlock(size_t size);
    /**
     * Returns a block from AllocBlock. An address outside every arena (null
     * included) throws std::runtime_error "LockedPool: invalid address not
     * pointing to any arena"; a bad address inside an arena throws the
     * Arena error. The pool is unchanged when it throws.
     */
    void FreeBlock(void* ptr);
    [[nodiscard]] LockedPoolStats GetStats() const;

private:
    class LockedPageArena final : public Arena
    {
    public:
        LockedPageArena(LockedPageAllocator* allocator, void* base, size_t size, size_t alignment);
        ~LockedPageArena() override;

    private:
        void* m_rangeStart;
        size_t m_rangeSize;
        LockedPageAllocator* m_allocator; // not owned
    };

    // Called with m_mutex held.
    [[nodiscard]] bool AddArena(size_t size, size_t alignment);

    std::unique_ptr<LockedPageAllocator> m_allocator;
    std::list<LockedPageArena> m_arenas; // oldest first; never removed while the pool lives
    LockingFailedCallback m_lockingFailed;
    size_t m_cumulativeLocked = 0;
    mutable std::mutex m_mutex;
};

/**
 * The process-wide pool over PosixLockedPageAllocator, created on first call
 * and destroyed at process exit. Ranges that cannot be locked are used
 * unlocked (AcceptUnlockedMemory).
 */
LockedPool& LockedPoolInstance();

/**
 * The process-wide pool's locking-failure callback: returns true so that an
 * unlockable range is still used. The first time in a process it reports
 * this through the hook below.
 */
bool AcceptUnlockedMemory();

/**
 * Receives the one message AcceptUnlockedMemory gives per process. This
 * layer has no logger of its own, so the logging layer installs one; null
 * (the default) stays silent. Any thread may install it.
 */
using LockedPoolNoticeHook = void (*)(const std::string& message);
void SetLockedPoolNoticeHook(LockedPoolNoticeHook hook);

#endif // YELT_SUPPORT_LOCKEDPOOL_H
