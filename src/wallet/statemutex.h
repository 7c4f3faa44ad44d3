// The wallet lock: a recursive mutex that holds back the wallet's
// notifications until its holder has let go of it.
//
// A notification raised while the lock is held is queued and runs on the
// same thread right after the outermost unlock, in the order raised. So no
// subscriber ever runs inside the wallet lock (or the key store's lock,
// which is only taken inside it), whatever it calls back into; a subscriber
// may still run under cs_main when its raiser holds that.
//
// Thread-safety: lock, try_lock and unlock from any thread (std::lock_guard
// and std::unique_lock work with it); Notify from any thread.
#ifndef YELT_WALLET_STATEMUTEX_H
#define YELT_WALLET_STATEMUTEX_H

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class WalletStateMutex
{
public:
    WalletStateMutex() = default;
    WalletStateMutex(const WalletStateMutex&) = delete;
    WalletStateMutex& operator=(const WalletStateMutex&) = delete;

    void lock()
    {
        m_mutex.lock();
        Entered();
    }
    [[nodiscard]] bool try_lock()
    {
        if (!m_mutex.try_lock()) return false;
        Entered();
        return true;
    }
    /** The outermost unlock runs the queued notifications once the lock is free. */
    void unlock();

    /** Runs fn now when the lock is free (taking it briefly), else after the outermost unlock. */
    void Notify(std::function<void()> fn);

    /** The calling thread holds the lock. */
    [[nodiscard]] bool HeldByThisThread() const { return m_owner.load() == std::this_thread::get_id(); }

private:
    void Entered()
    {
        if (m_depth++ == 0) m_owner = std::this_thread::get_id();
    }

    std::recursive_mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
    int m_depth = 0;                              // guarded by m_mutex
    std::vector<std::function<void()>> m_pending; // guarded by m_mutex
};

/**
 * Runs notifications on a thread of its own, one after another in the order
 * posted and outside any lock of the poster. For a holder of the wallet lock
 * that must be heard while it works (a long import's progress): Notify would
 * hold its notices back until the lock is let go, and running them in place
 * would run listeners inside the lock. Post never waits for a listener.
 *
 * The thread starts with the first Post. Finish, and the destructor, let it
 * deliver what is queued and join it; as that waits for the listeners, call
 * it where no node or wallet lock is held. A Post after Finish starts a new
 * thread.
 *
 * Thread-safety: Post from any thread; Finish from one thread at a time,
 * never from a notification.
 */
class NotificationRelay
{
public:
    NotificationRelay();
    ~NotificationRelay();
    NotificationRelay(const NotificationRelay&) = delete;
    NotificationRelay& operator=(const NotificationRelay&) = delete;

    void Post(std::function<void()> fn);
    void Finish();

private:
    struct Queue;
    std::unique_ptr<Queue> m_queue;
};

#endif // YELT_WALLET_STATEMUTEX_H
