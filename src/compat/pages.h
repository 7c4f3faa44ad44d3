// Page mappings: huge pages, ordinary pages and protection changes.
//
// Mappings are anonymous and private. A mapping remembers its own length, so
// it is released by its start address alone. Functions return false / null
// on failure and leave errno set for the caller's message (see
// compat::LastErrorText). All functions may be called from any thread.
#ifndef YELT_COMPAT_PAGES_H
#define YELT_COMPAT_PAGES_H

#include <cstddef>
#include <string>

namespace compat {

// Default huge-page size in bytes, or 0 when the system has none.
[[nodiscard]] size_t HugePageSize();

// Maps `bytes` (a multiple of HugePageSize()) of read-write memory: explicit
// huge pages when the system has them reserved, otherwise ordinary pages
// advised for transparent huge pages. Returns null on failure (errno set).
[[nodiscard]] void* MapHugePages(size_t bytes);

// Maps `bytes` of read-write, zero-filled ordinary pages. Null on failure.
[[nodiscard]] void* MapPages(size_t bytes);

// Protection of the pages covering [ptr, ptr + bytes). Read-execute ranges
// are never writable. Return false on failure (errno set).
[[nodiscard]] bool ProtectReadWrite(void* ptr, size_t bytes);
[[nodiscard]] bool ProtectReadExecute(void* ptr, size_t bytes);

// Unmaps a mapping made by MapHugePages or MapPages, given its start address.
// Null is ignored. Returns false when ptr is not such a mapping's start.
[[nodiscard]] bool UnmapPages(void* ptr);

// The system's message for the calling thread's errno.
std::string LastErrorText();

} // namespace compat

#endif // YELT_COMPAT_PAGES_H
