// Page-granular memory that the operating system is asked to keep resident
// and out of core dumps, for secret material.
//
// Thread-safety: every function may be called from any thread; the calls
// keep no state of their own.
#ifndef YELT_COMPAT_LOCKEDPAGES_H
#define YELT_COMPAT_LOCKEDPAGES_H

#include <cstddef>

namespace compat {

/** The system page size in bytes (a power of two). */
[[nodiscard]] size_t PageSize();

/**
 * Maps len bytes (the caller rounds to whole pages) of private, zero-filled,
 * readable and writable memory, excluded from core dumps, and tries to lock
 * it into RAM. Returns the start, or null when the mapping fails; locked is
 * set to whether the lock succeeded only when a start is returned.
 */
[[nodiscard]] void* MapLockedPages(size_t len, bool& locked);

/**
 * Unlocks and unmaps a range from MapLockedPages (same start, same length).
 * The caller wipes the range first if it held secrets.
 */
void UnmapLockedPages(void* start, size_t len);

/**
 * Bytes this process may lock (RLIMIT_MEMLOCK); all bits set when there is
 * no limit or the limit cannot be read.
 */
[[nodiscard]] size_t LockedMemoryLimit();

} // namespace compat

#endif // YELT_COMPAT_LOCKEDPAGES_H
