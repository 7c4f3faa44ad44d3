// Process-level services: the system shell (also as a process group of its
// own), the open-file limit and the broken-pipe signal.
#ifndef YELT_COMPAT_PROCESS_H
#define YELT_COMPAT_PROCESS_H

#include <mutex>
#include <string>

namespace compat {

// Runs command through "/bin/sh -c" and waits for it. Returns the exit code
// (0-255) when the shell exited, 128 + the signal number when it was killed
// by a signal, and -1 when it could not be started. Blocks the calling
// thread; thread-safe (uses posix_spawn, no change of signal handlers). The
// command starts with SIGPIPE at its default action, whatever this process
// does with it.
int RunShellCommand(const std::string& command);

// A command run through "/bin/sh -c" as the leader of a process group of
// its own, so that it and every process it starts can be signalled at once.
// Start and Wait belong to one thread; Signal may come from any thread.
class ShellProcessGroup
{
public:
    ShellProcessGroup() = default;
    ShellProcessGroup(const ShellProcessGroup&) = delete;
    ShellProcessGroup& operator=(const ShellProcessGroup&) = delete;

    // Starts command (SIGPIPE at its default action, as RunShellCommand
    // does). False when it could not be started.
    [[nodiscard]] bool Start(const std::string& command);

    // Waits for the shell to end and reaps it; the status as RunShellCommand
    // reports it (-1 when it was never started).
    int Wait();

    // Sends sig to every process of the group, until Wait has reaped the
    // shell (its id cannot be taken by another process before that).
    void Signal(int sig);

private:
    std::mutex m_mutex;
    int m_pid = -1;        // guarded by m_mutex
    bool m_reaped = false; // guarded by m_mutex
};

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
