// Pinning pages that are already mapped (stack, heap, statics) in RAM, for
// registries that count references to pages holding secrets. Unlike
// MapLockedPages (lockedpages.h) nothing is mapped here.
//
// The kernel does not nest these locks: one unpin releases a page however
// many times it was pinned, so callers keep their own counts.
//
// Thread-safety: every function may be called from any thread.
#ifndef YELT_COMPAT_PAGEPIN_H
#define YELT_COMPAT_PAGEPIN_H

#include <cstddef>

namespace compat {

/**
 * Asks the system to keep the pages covering [start, start + len) resident
 * (mlock). Returns false when it refuses (lock limit, no permission); the
 * memory stays usable, just swappable.
 */
[[nodiscard]] bool PinPages(void* start, size_t len);

/** Releases the pin of the pages covering [start, start + len) (munlock). */
void UnpinPages(void* start, size_t len);

} // namespace compat

#endif // YELT_COMPAT_PAGEPIN_H
