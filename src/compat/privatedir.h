// Folders that only the running user can enter: where per-user sockets may
// live without another account reaching or replacing them; and how long
// such a socket's path may be.
#ifndef YELT_COMPAT_PRIVATEDIR_H
#define YELT_COMPAT_PRIVATEDIR_H

#include <cstddef>
#include <string>

namespace compat {

// Whether path names a directory (symbolic links followed) that the
// process's effective user owns and that grants no access to its group or to
// others (mode 0700 or narrower). Thread-safe.
[[nodiscard]] bool IsPrivateDirectory(const std::string& path);

// The longest path (in bytes) a local socket can be bound to or reached at.
size_t LocalSocketPathLimit();

// $XDG_RUNTIME_DIR when it is an absolute path to a private directory
// (IsPrivateDirectory); empty otherwise. Thread-safe.
std::string PrivateRuntimeDirectory();

} // namespace compat

#endif
