#include <compat/process.h>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace compat {

namespace {

// Starts "/bin/sh -c command"; with ownGroup as the leader of a new process
// group. The child's id, or -1.
pid_t SpawnShell(const std::string& command, bool ownGroup)
{
    // posix_spawn rather than system(): system() changes the process's
    // signal dispositions while it waits, which is unsafe with other threads.
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    // The node ignores SIGPIPE for its sockets; the command gets the default
    // back, so a pipeline in it ends as it would from a terminal.
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) return -1;
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    int rc_spawn = posix_spawnattr_setsigdefault(&attr, &defaults);
    short flags = POSIX_SPAWN_SETSIGDEF;
    if (ownGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        if (rc_spawn == 0) rc_spawn = posix_spawnattr_setpgroup(&attr, 0);
    }
    if (rc_spawn == 0) rc_spawn = posix_spawnattr_setflags(&attr, flags);
    pid_t pid = 0;
    if (rc_spawn == 0) rc_spawn = posix_spawn(&pid, "/bin/sh", nullptr, &attr, const_cast<char* const*>(argv), environ);
    posix_spawnattr_destroy(&attr);
    return rc_spawn == 0 ? pid : -1;
}

int DecodeStatus(int status)
{
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

int RunShellCommand(const std::string& command)
{
    const pid_t pid = SpawnShell(command, false);
    if (pid < 0) return -1;
    int status = 0;
    pid_t rc;
    do {
        rc = ::waitpid(pid, &status, 0);
    } while (rc < 0 && errno == EINTR);
    if (rc != pid) return -1;
    return DecodeStatus(status);
}

bool ShellProcessGroup::Start(const std::string& command)
{
    const pid_t pid = SpawnShell(command, true);
    if (pid < 0) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pid = pid;
    return true;
}

int ShellProcessGroup::Wait()
{
    pid_t pid;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_pid < 0 || m_reaped) return -1;
        pid = m_pid;
    }
    // Waits without reaping, so that Signal never meets a reused id.
    siginfo_t info;
    int rc;
    do {
        rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    } while (rc != 0 && errno == EINTR);
    std::lock_guard<std::mutex> lock(m_mutex);
    int status = 0;
    pid_t reaped;
    do {
        reaped = ::waitpid(pid, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    m_reaped = true;
    return reaped == pid ? DecodeStatus(status) : -1;
}

void ShellProcessGroup::Signal(int sig)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pid > 0 && !m_reaped) (void)::kill(-m_pid, sig);
}

int RaiseFileDescriptorLimit(int wanted)
{
    if (wanted < 0) wanted = 0;
    struct rlimit lim;
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return wanted;
    if (lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < static_cast<rlim_t>(wanted)) {
        rlim_t target = static_cast<rlim_t>(wanted);
        if (lim.rlim_max != RLIM_INFINITY && target > lim.rlim_max) target = lim.rlim_max;
        lim.rlim_cur = target;
        (void)::setrlimit(RLIMIT_NOFILE, &lim);
        if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return wanted;
        if (lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < static_cast<rlim_t>(wanted)) {
            return static_cast<int>(lim.rlim_cur);
        }
    }
    return wanted;
}

bool IgnoreBrokenPipeSignal()
{
    struct sigaction sa;
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    return ::sigaction(SIGPIPE, &sa, nullptr) == 0;
}

} // namespace compat
