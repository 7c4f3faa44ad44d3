/*
 * Routes the three stop signals to one callback kept in a lock-free atomic. Installation stores
 * the callback before it registers the shared handler, so a signal that arrives at once already
 * finds it; a null callback makes the handler do nothing.
 */
#include <compat/signals.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <initializer_list>

namespace compat {

namespace {

std::atomic<void (*)()> g_onStop{nullptr};
static_assert(std::atomic<void (*)()>::is_always_lock_free, "the handler reads the callback without a lock");

void HandleStopSignal(int)
{
    if (void (*onStop)() = g_onStop.load()) onStop();
}

} // namespace

bool InstallStopSignalHandlers(void (*onStop)())
{
    g_onStop.store(onStop);
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = HandleStopSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls go on, so no caller sees a stray EINTR.
    action.sa_flags = SA_RESTART;
    bool ok = true;
    // sigaction stands left of && ok, so a failure for one signal does not skip the next.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) ok = ::sigaction(signal, &action, nullptr) == 0 && ok;
    return ok;
}

} // namespace compat
