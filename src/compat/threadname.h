// Naming the calling thread for debuggers and process listings.
#ifndef YELT_COMPAT_THREADNAME_H
#define YELT_COMPAT_THREADNAME_H

#include <cstddef>
#include <string>

namespace compat {

// Longest thread name the kernel keeps, in bytes (without the terminator).
constexpr size_t MAX_THREAD_NAME_BYTES = 15;

// Sets the calling thread's name. Linux keeps at most 15 bytes, so longer
// names are cut to their first 15 bytes here; logs keep the full name.
void SetThreadName(const std::string& name);

} // namespace compat

#endif
