#include <wallet/statemutex.h>

#include <compat/threadname.h>

#include <condition_variable>
#include <deque>
#include <utility>

void WalletStateMutex::unlock()
{
    if (--m_depth > 0) {
        m_mutex.unlock();
        return;
    }
    m_owner = std::thread::id();
    std::vector<std::function<void()>> pending;
    pending.swap(m_pending);
    m_mutex.unlock();
    for (const std::function<void()>& fn : pending) fn();
}

void WalletStateMutex::Notify(std::function<void()> fn)
{
    lock();
    m_pending.push_back(std::move(fn));
    unlock();
}

struct NotificationRelay::Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> pending; // guarded by mutex
    bool finishing = false;                    // guarded by mutex
    std::thread thread;

    void Run()
    {
        compat::SetThreadName("yeltcoin-wrelay");
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            wake.wait(lock, [this] { return finishing || !pending.empty(); });
            if (pending.empty()) return;
            std::function<void()> fn = std::move(pending.front());
            pending.pop_front();
            lock.unlock();
            fn();
            lock.lock();
        }
    }
};

NotificationRelay::NotificationRelay() : m_queue(std::make_unique<Queue>()) {}

NotificationRelay::~NotificationRelay() { Finish(); }

void NotificationRelay::Post(std::function<void()> fn)
{
    Queue& queue = *m_queue;
    std::lock_guard<std::mutex> lock(queue.mutex);
    queue.pending.push_back(std::move(fn));
    if (!queue.thread.joinable()) {
        Queue* q = &queue;
        queue.thread = std::thread([q] { q->Run(); });
    }
    queue.wake.notify_one();
}

void NotificationRelay::Finish()
{
    Queue& queue = *m_queue;
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        if (!queue.thread.joinable()) return;
        queue.finishing = true;
        thread = std::move(queue.thread);
    }
    queue.wake.notify_one();
    thread.join();
    std::lock_guard<std::mutex> lock(queue.mutex);
    queue.finishing = false;
}
