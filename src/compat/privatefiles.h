// Files only their owner may read: the wallet's database files, its logs,
// its backups and what a salvage writes. Each one is created with mode 0600
// whatever the process's umask, every descriptor is close-on-exec, and whole
// files are replaced in one step (a temporary in the same directory, synced,
// renamed over the target, then the directory synced), so a crash leaves the
// old or the new file under the name, never a part of one.
//
// Every function is thread-safe as far as the C library is; callers
// serialise access to one file.
#ifndef YELT_COMPAT_PRIVATEFILES_H
#define YELT_COMPAT_PRIVATEFILES_H

#include <cstddef>
#include <cstdio>
#include <string>

namespace compat {

// open(2) with O_CLOEXEC added. A file this call creates gets mode 0600
// exactly (the mode argument and the umask are ignored); an existing file
// keeps its mode. Returns the descriptor or -1 (errno set). Its signature is
// the one the database library's open hook expects, so it can be installed
// there and every file the library opens is covered.
int OpenPrivateCloexec(const char* path, int flags, ...);

// Opens path for appending (created 0600 when missing), close-on-exec.
// Returns the owned stream or nullptr (errno set).
FILE* OpenPrivateAppend(const std::string& path);

// fsync of the file at path. True on success.
[[nodiscard]] bool SyncPath(const std::string& path);

// fsync of the directory that holds path. True on success.
[[nodiscard]] bool SyncParentDirectory(const std::string& path);

// Whether a and b name the same file (same device and inode, symbolic links
// followed). False when either is missing. *error (when given) receives the
// reason when a exists but cannot be examined; the result is then false.
[[nodiscard]] bool IsSameFile(const std::string& a, const std::string& b, std::string* error = nullptr);

// Whether the existing file at path opens for writing (a read-only mount or
// a missing write permission says no). *error (when given) receives the
// reason when it does not.
[[nodiscard]] bool CanWriteFile(const std::string& path, std::string* error = nullptr);

// Copies src over dst: the bytes go to a new 0600 temporary beside dst,
// which is synced and renamed over dst, then the directory is synced. On
// failure the temporary is removed, dst is as it was, and *error receives
// the system's text. True on success.
[[nodiscard]] bool CopyFileReplacing(const std::string& src, const std::string& dst, std::string* error);

// As CopyFileReplacing, through the fixed temporary tmp (in dst's
// directory) instead of a fresh name, so that a copy a crash cut short is
// removed by the next copy through the same name. Whatever tmp names is
// removed first (a link itself, not its target), and tmp is then created
// exclusively.
[[nodiscard]] bool CopyFileReplacingThrough(const std::string& src, const std::string& dst, const std::string& tmp,
                                            std::string* error);

// Moves src over dst (rename(2)), after syncing src, and syncs the
// directory. Both must lie in one file system. True on success; *error
// (when given) receives the system's text.
[[nodiscard]] bool SyncAndRename(const std::string& src, const std::string& dst, std::string* error = nullptr);

// Gives the file at existing a second name (link(2)) and syncs the
// directory. Fails when newPath exists. True on success; *error (when
// given) receives the system's text.
[[nodiscard]] bool AddFileName(const std::string& existing, const std::string& newPath, std::string* error = nullptr);

// Removes the file at path. True when it is gone afterwards (also when it
// never existed).
[[nodiscard]] bool RemoveFileIfPresent(const std::string& path);

// Heap blocks for a library that may write its buffers to disk as they are:
// every block starts zeroed (so no earlier heap content reaches a file) and
// is wiped before it goes back to the heap. Pages of a large block that
// were never written are neither copied nor wiped (they read as zero), so a
// huge block the library asks for and barely uses costs only what it used.
// Blocks are ordinary malloc blocks: free(3) may release them too.
// FreeWiped of nullptr does nothing.
void* AllocZeroed(size_t size);
void* ReallocZeroed(void* block, size_t size);
void FreeWiped(void* block);

} // namespace compat

#endif
