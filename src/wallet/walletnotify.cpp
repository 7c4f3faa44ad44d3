#include <wallet/walletnotify.h>

#include <util/datadir.h>
#include <util/logging.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

class NotifyQueue
{
public:
    ~NotifyQueue() { Stop(std::chrono::milliseconds(0)); }

    void Push(const std::string& command)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_stopped) return;
        if (m_waiting.size() >= WALLET_NOTIFY_QUEUE_LIMIT) {
            LogMessage("walletnotify: %u commands are waiting, dropped: %s\n",
                       static_cast<unsigned>(m_waiting.size()), command);
            return;
        }
        if (!m_worker.joinable()) {
            try {
                m_worker = std::thread([this] { Run(); });
            } catch (const std::system_error& e) {
                LogMessage("walletnotify: cannot start the command thread (%s), dropped: %s\n", e.what(), command);
                return;
            }
        }
        m_waiting.push_back(command);
        m_changed.notify_all();
    }

    bool WaitIdle(std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, limit, [this] { return m_waiting.empty() && !m_running; });
    }

    void Stop(std::chrono::milliseconds limit)
    {
        std::thread worker;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait_for(lock, limit, [this] { return m_waiting.empty() && !m_running; });
            m_stopped = true;
            m_waiting.clear();
            m_changed.notify_all();
            worker = std::move(m_worker);
        }
        // A command already running is waited for: it cannot be interrupted.
        if (worker.joinable()) worker.join();
    }

    void Reset()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = false;
    }

private:
    void Run()
    {
        SetThreadLabel("walletnotify");
        std::unique_lock<std::mutex> lock(m_mutex);
        while (true) {
            m_changed.wait(lock, [this] { return m_stopped || !m_waiting.empty(); });
            if (m_stopped) return;
            const std::string command = std::move(m_waiting.front());
            m_waiting.pop_front();
            m_running = true;
            lock.unlock();
            runCommand(command);
            lock.lock();
            m_running = false;
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_waiting; // guarded by m_mutex
    bool m_running = false;            // guarded by m_mutex
    bool m_stopped = false;            // guarded by m_mutex
    std::thread m_worker;              // guarded by m_mutex
};

NotifyQueue& Queue()
{
    static NotifyQueue queue;
    return queue;
}

} // namespace

std::string FormatWalletNotifyCommand(const std::string& command, const uint256& txid)
{
    const std::string id = txid.HexText();
    std::string out;
    out.reserve(command.size() + id.size());
    for (size_t i = 0; i < command.size(); ++i) {
        if (command[i] == '%' && i + 1 < command.size() && command[i + 1] == 's') {
            out += id;
            ++i;
        } else {
            out += command[i];
        }
    }
    return out;
}

void QueueWalletNotifyCommand(const std::string& command)
{
    if (command.empty()) return;
    Queue().Push(command);
}

bool WaitForWalletNotifyCommands(std::chrono::milliseconds limit) { return Queue().WaitIdle(limit); }

void StopWalletNotifyCommands(std::chrono::milliseconds limit) { Queue().Stop(limit); }

void TEST_ResetWalletNotify() { Queue().Reset(); }
