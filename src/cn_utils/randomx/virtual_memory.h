// Page-level memory for RandomX: huge pages, pages for generated code and
// protection changes.
//
// Every failure throws std::runtime_error whose text starts with the name of
// the failing step (texts below), followed by ": " and the system's message.
// A range is never writable and executable at the same time: code is written
// into read-write pages and then switched to read-execute.
// All functions may be called from any thread.
#ifndef YELT_CN_UTILS_RANDOMX_VIRTUAL_MEMORY_H
#define YELT_CN_UTILS_RANDOMX_VIRTUAL_MEMORY_H

#include <cstddef>

namespace randomx {

// Read-write memory backed by huge pages, bytes rounded up to whole huge
// pages. Throws "allocLargePagesMemory - Large pages are not supported" when
// the system reports no huge-page size, and "allocLargePagesMemory -
// VirtualAlloc: ..." when the pages cannot be had (none reserved, limits).
void* allocLargePagesMemory(size_t bytes);

// Read-write pages (ordinary page size), zero-filled. Throws
// "allocMemoryPages - VirtualAlloc: ..." on failure. The JIT code buffer
// comes from here.
void* allocMemoryPages(size_t bytes);

// Change the protection of whole pages covering [ptr, ptr + bytes). Throw
// "VirtualProtect: ..." on failure.
void protectPagesReadWrite(void* ptr, size_t bytes);
void protectPagesReadExecute(void* ptr, size_t bytes);

// Releases the whole allocation that starts at ptr (from either function
// above), whatever its size. Null is ignored; errors are ignored.
void releasePages(void* ptr);

} // namespace randomx

#endif // YELT_CN_UTILS_RANDOMX_VIRTUAL_MEMORY_H
