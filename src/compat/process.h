// Process-level services: the system shell, the open-file limit and the
// broken-pipe signal.
#ifndef YELT_COMPAT_PROCESS_H
#define YELT_COMPAT_PROCESS_H

#include <string>

namespace compat {

// Runs command through "/bin/sh -c" and waits for it. Returns the exit code
// (0-255) when the shell exited, 128 + the signal number when it was killed
// by a signal, and -1 when it could not be started. Blocks the calling
// thread; thread-safe (uses posix_spawn, no change of signal handlers). The
// command starts with SIGPIPE at its default action, whatever this process
// does with it.
int RunShellCommand(const std::string& command);

// Raises the soft limit of open descriptors towards wanted (never above the
// hard limit, never lowers it). Returns the count the caller may count on:
// wanted when the limit was already at least that, otherwise the new soft
// limit.
int RaiseFileDescriptorLimit(int wanted);

// Ignores SIGPIPE so that a write to a closed socket or pipe returns an error
// instead of ending the process. True on success.
[[nodiscard]] bool IgnoreBrokenPipeSignal();

} // namespace compat

#endif
