// Process set-up before the node starts: basics, self tests and the lock
// that keeps a second instance off the data directory.
#ifndef YELT_NODE_SETUP_H
#define YELT_NODE_SETUP_H

#include <string>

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
// the process, or only probed and given back.
[[nodiscard]] bool LockDataDir(bool probeOnly);
[[nodiscard]] bool AcquireDataDirLock();

// "Cannot resolve -<option> address: '<address>'", translated.
std::string FormatResolveError(const std::string& option, const std::string& address);

#endif
