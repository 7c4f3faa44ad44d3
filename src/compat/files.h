// File primitives: close-on-exec opening, durable replace, flush to disk,
// length changes and preallocation. Every function is thread-safe as far as
// the C library is; callers serialise access to one file.
#ifndef YELT_COMPAT_FILES_H
#define YELT_COMPAT_FILES_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace compat {

// fopen with the close-on-exec flag added to mode ("r", "wb", "a+", ...).
// Returns nullptr on failure (errno set). The caller owns the stream.
FILE* OpenFileCloexec(const std::string& path, const std::string& mode);

// freopen of stream on path, then marks the new descriptor close-on-exec.
// Returns stream, or nullptr on failure (the stream is then closed, as
// freopen does).
FILE* ReopenFileCloexec(const std::string& path, const std::string& mode, FILE* stream);

// Sets the process's file-creation mask: with privateFiles, 077 (files and
// directories created from now on are for their owner only); without, the
// mask the process started with. Safe to call again; not thread-safe.
void SetPrivateFileCreation(bool privateFiles);

// Creates the file when missing (close-on-exec, mode 0644) without changing
// an existing one. True when the file exists afterwards.
[[nodiscard]] bool TouchFile(const std::string& path);

// rename(2) of src over dst, then fsync of dst's directory so the new name
// survives a crash. True when the rename succeeded (a failing directory sync
// after a done rename still counts as renamed).
[[nodiscard]] bool RenameReplace(const std::string& src, const std::string& dst);

// fflush of the stream, then fdatasync of its descriptor. True when both
// succeeded.
[[nodiscard]] bool FlushToDisk(FILE* stream);

// ftruncate of the stream's file to length bytes. True on success.
[[nodiscard]] bool TruncateFile(FILE* stream, uint64_t length);

// Makes sure the file's storage covers [offset, offset + length): the file is
// extended when shorter and never cut. True on success.
[[nodiscard]] bool AllocateFileRange(FILE* stream, uint64_t offset, uint64_t length);

} // namespace compat

#endif
