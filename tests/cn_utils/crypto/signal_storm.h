// A stream of signals aimed at one thread, for tests that code which runs
// generated machine code survives signal delivery.
#ifndef YELT_TESTS_CN_UTILS_CRYPTO_SIGNAL_STORM_H
#define YELT_TESTS_CN_UTILS_CRYPTO_SIGNAL_STORM_H

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include <pthread.h>
#include <signal.h>
#include <time.h>

// While alive, another thread keeps sending SIGUSR1 and SIGCHLD to the
// thread that made the object, with a handler installed for both.
// On destruction the sender stops, pending signals are drained and the old
// handlers come back.
class SignalStorm
{
public:
    SignalStorm() : m_target(pthread_self())
    {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof(sa));
        sa.sa_handler = &SignalStorm::Handler;
        sa.sa_flags = SA_RESTART;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGUSR1, &sa, &m_old_usr1);
        sigaction(SIGCHLD, &sa, &m_old_chld);
        Counter().store(0);
        m_sender = std::thread([this] {
            while (!m_stop.load()) {
                pthread_kill(m_target, SIGUSR1);
                pthread_kill(m_target, SIGCHLD);
                // Paced, so that the target still gets work done between
                // deliveries; thousands of signals a second still arrive.
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
        });
        // On a loaded machine the sender may start late; the code under test
        // must not finish before the storm has begun.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Counter().load() == 0 && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    ~SignalStorm()
    {
        m_stop = true;
        m_sender.join();
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGUSR1);
        sigaddset(&set, SIGCHLD);
        sigset_t old;
        pthread_sigmask(SIG_BLOCK, &set, &old);
        const timespec zero = {0, 0};
        while (sigtimedwait(&set, nullptr, &zero) > 0) {
        }
        sigaction(SIGUSR1, &m_old_usr1, nullptr);
        sigaction(SIGCHLD, &m_old_chld, nullptr);
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }

    SignalStorm(const SignalStorm&) = delete;
    SignalStorm& operator=(const SignalStorm&) = delete;

    /** Signals handled so far. */
    static int Seen() { return Counter().load(); }

private:
    static std::atomic<int>& Counter()
    {
        static std::atomic<int> seen{0};
        return seen;
    }

    static void Handler(int)
    {
        // The handler's frame lands below the interrupted stack pointer;
        // touching it faults at once if that pointer held program data.
        volatile char frame[512];
        for (size_t i = 0; i < sizeof(frame); i += 64) frame[i] = char(i);
        Counter().fetch_add(1, std::memory_order_relaxed);
    }

    pthread_t m_target;
    std::atomic<bool> m_stop{false};
    std::thread m_sender;
    struct sigaction m_old_usr1, m_old_chld;
};

#endif // YELT_TESTS_CN_UTILS_CRYPTO_SIGNAL_STORM_H
