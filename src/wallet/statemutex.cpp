#include <wallet/statemutex.h>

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
