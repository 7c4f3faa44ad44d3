#include <compat/process.h>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace compat {

int RunShellCommand(const std::string& command)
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
    if (rc_spawn == 0) rc_spawn = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    if (rc_spawn == 0) rc_spawn = posix_spawn(&pid, "/bin/sh", nullptr, &attr, const_cast<char* const*>(argv), environ);
    posix_spawnattr_destroy(&attr);
    if (rc_spawn != 0) return -1;
    int status = 0;
    pid_t rc;
    do {
        rc = ::waitpid(pid, &status, 0);
    } while (rc < 0 && errno == EINTR);
    if (rc != pid) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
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
