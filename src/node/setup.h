// Process set-up before the node starts: basics, self tests and the lock
// that keeps a second instance off the data directory.
#ifndef YELT_NODE_SETUP_H
#define YELT_NODE_SETUP_H

#include <string>

#include <boost/filesystem/exception.hpp>
#include <boost/filesystem/path.hpp>

// Prepares networking and installs HandleOutOfMemory; false (with the error
// shown) only when networking could not be prepared.
[[nodiscard]] bool SetupProcessBasics();

// The allocation-failure handler: logs "Error: Out of memory. Terminating."
// and ends the process abnormally. Never returns.
[[noreturn]] void HandleOutOfMemory();

// Picks the hash code, sets up the key contexts, runs the self tests and
// probes the data-directory lock; false with the error shown.
[[nodiscard]] bool RunStartupSanityChecks();

// Gives back the verification context the sanity checks hold (shutdown);
// nothing when none is held.
void ReleaseVerifyContextHandle();

// The elliptic-curve, run-time library and random-source self tests.
[[nodiscard]] bool CheckCryptoSanity();

// Takes the ".lock" of the network's data directory: held for the life of
// the process, or only probed and given back. A directory that cannot hold
// the lock file (read-only, not permitted) is reported with the system's
// reason, not as a second instance.
[[nodiscard]] bool LockDataDir(bool probeOnly);
[[nodiscard]] bool AcquireDataDirLock();

// "Cannot create data directory %s: %s" for a data directory (the default
// one, -datadir or the network's folder in it) that could not be made,
// translated, the usual reasons in the node's own words rather than the
// system's English ones.
std::string DataDirectoryFailureText(const boost::filesystem::filesystem_error& error);

// The network's data directory into dir, created when missing; false with
// DataDirectoryFailureText shown when it cannot be made.
[[nodiscard]] bool NetworkDataDirectory(boost::filesystem::path& dir);

// Files and directories the node creates are its user's alone (mask 077)
// unless "-sysperms" is set, which keeps the mask the process started with.
// Called once the command line is read and again after the configuration
// file, which may set the option.
void ApplyFileCreationMask();

// "Cannot resolve -<option> address: '<address>'", translated.
std::string FormatResolveError(const std::string& option, const std::string& address);

#endif
