/*
 * Maps, locks and releases anonymous memory straight through the kernel and records nothing, so
 * the caller must keep each start and length.
 */
#include <compat/lockedpages.h>

#include <cstdint>
#include <limits>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace compat {

size_t PageSize()
{
    long sz = sysconf(_SC_PAGESIZE);
    return sz > 0 ? static_cast<size_t>(sz) : 4096;
}

void* MapLockedPages(size_t len, bool& locked)
{
    void* p = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    // Keep secrets out of core files; failure here is not fatal.
    (void)madvise(p, len, MADV_DONTDUMP);
    // A refused lock still yields usable memory that may be swapped out; only this flag tells the
    // caller.
    locked = mlock(p, len) == 0;
    return p;
}

void UnmapLockedPages(void* start, size_t len)
{
    if (start == nullptr) return;
    (void)munlock(start, len);
    (void)munmap(start, len);
}

size_t LockedMemoryLimit()
{
    struct rlimit rl;
    if (getrlimit(RLIMIT_MEMLOCK, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
        // Matters where size_t is narrower than rlim_t: cast to 32 bits, a 5 GiB limit would wrap
        // to 1 GiB.
        if (rl.rlim_cur > std::numeric_limits<size_t>::max()) return std::numeric_limits<size_t>::max();
        return static_cast<size_t>(rl.rlim_cur);
    }
    return std::numeric_limits<size_t>::max();
}

} // namespace compat
