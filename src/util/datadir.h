// Where the node keeps its files, the directory locks that keep a second
// instance out, small file primitives and a few process helpers.
#ifndef YELT_UTIL_DATADIR_H
#define YELT_UTIL_DATADIR_H

#include <cstdint>
#include <cstdio>
#include <string>

#include <boost/filesystem/path.hpp>

// Last component of the default data directory ($HOME/.yeltcoin).
extern const char* const DEFAULT_DATA_DIR_NAME;

// The default data directory: the user's home folder joined with
// DEFAULT_DATA_DIR_NAME, or that name as a relative path (logged) when no
// home folder is known.
boost::filesystem::path DefaultDataDirectory();

// The base data directory (netSpecific false) or the selected network's
// directory below it (netSpecific true; needs the base chain parameters to be
// selected). Computed from "-datadir" or the default, created with its
// parents on first use (a freshly created one also gets "wallets"), and
// cached. Returns a copy, so a later cache reset never changes what a caller
// holds. An invalid "-datadir" (missing, or not a directory) gives an empty
// path, which is not cached, and nothing is created. Throws
// boost::filesystem::filesystem_error when the directory cannot be created.
// Thread-safe.
boost::filesystem::path DataDirectory(bool netSpecific = true);

// Empties both cached directories, so that the next DataDirectory call reads
// "-datadir" again. Thread-safe.
void ClearDataDirectoryCache();

// "-debuglogfile" (default "debug.log"): used as it is when absolute,
// otherwise inside the network's data directory.
boost::filesystem::path DebugLogFilePath();

// Takes an exclusive lock on dir/lockName (creating the file when missing)
// for the life of the process. True when this process holds it (also when it
// already did) or, with probeOnly, when it could be taken (it is released at
// once). False without a log line when another holder has it; false with an
// "ERROR: " log line when the file cannot be opened or locked, and then, when
// failure is given, the logged text (without "ERROR: ") in *failure, so a
// caller can tell a refused directory from a second instance. Thread-safe.
[[nodiscard]] bool AcquireDirectoryLock(const boost::filesystem::path& dir, const std::string& lockName,
                                        bool probeOnly = false, std::string* failure = nullptr);

// Whether this process holds dir/lockName through AcquireDirectoryLock: a
// look at that lock from elsewhere in the process finds it taken too.
// Thread-safe.
bool HoldsDirectoryLock(const boost::filesystem::path& dir, const std::string& lockName);

// Drops every lock taken by AcquireDirectoryLock. Thread-safe.
void ReleaseAllDirectoryLocks();

// fopen of path with mode ("r", "wb", "a", ...), close-on-exec. Returns the
// owned stream, or nullptr on failure (nothing is logged).
FILE* OpenPathFile(const boost::filesystem::path& path, const char* mode);

// freopen of stream on path with mode, close-on-exec. Returns the stream, or
// nullptr on failure (the old stream is closed then).
FILE* ReopenPathFile(const boost::filesystem::path& path, const char* mode, FILE* stream);

// Moves src over dst in one step, replacing an existing dst, and syncs the
// directory. True when the rename succeeded; the caller logs a failure.
[[nodiscard]] bool ReplaceFileByRename(const boost::filesystem::path& src, const boost::filesystem::path& dst);

// create_directories on path: true when something was created, false when it
// already existed as a directory. Throws boost::filesystem::filesystem_error
// for other failures.
[[nodiscard]] bool MakeDirectories(const boost::filesystem::path& path);

// Flushes the stream and asks the system to put the file's data on disk.
// True when both steps succeeded; the caller reports a failure.
[[nodiscard]] bool FlushFileToDisk(FILE* stream);

// Sets the file's length (used to cut block and undo files back to their
// used size). True on success.
[[nodiscard]] bool SetFileLength(FILE* stream, uint32_t length);

// Reserves storage up to offset + length (computed in 64 bits) ahead of
// writing. The file is extended when shorter, never cut. Failures are not
// reported: a later write still extends the file.
void PreallocateFileRange(FILE* stream, uint32_t offset, uint32_t length);

// Raises the process's open-descriptor limit towards wanted; returns the
// count start-up may rely on (see compat::RaiseFileDescriptorLimit).
int RaiseOpenFileLimit(int wanted);

// Runs a notification command through the system shell and waits for it; an
// empty command does nothing. A non-zero status is logged. Blocks, so
// callers run it on a thread of their own.
void runCommand(const std::string& command);

// Names the calling thread (cut to 15 bytes by the system).
void SetThreadLabel(const std::string& name);

// Physical processor cores, 0 when unknown.
int CountPhysicalCores();

// Seconds since the epoch when the process started.
int64_t StartupTimeSeconds();

// Fixes the path conversion locale once on the main thread, so that worker
// threads never create it concurrently. Call at the very start of main.
void ImbuePathLocale();

// Prepares the process for networking (here: a write to a closed socket
// returns an error instead of raising SIGPIPE). True on success.
[[nodiscard]] bool InitSocketLibrary();

// The developer credit: prefix (a translated year span and a space) followed
// by the client's translated credit line; a single line.
std::string DeveloperCreditText(const std::string& prefix);

#endif
