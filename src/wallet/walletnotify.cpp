/*
 * Runs shell commands from a bounded queue on worker threads that are started on demand. A push
 * appends a command and wakes the workers; a worker takes the oldest one, starts it in a process
 * group, waits for it with the mutex released, then takes the group out of the running set. Idle
 * means that both the waiting queue and the running set are empty. A stop makes later pushes
 * return without effect until a reset, and the single queue is created at first use.
 */
#include <wallet/walletnotify.h>

#include <compat/process.h>
#include <util/datadir.h>
#include <util/logging.h>

#include <signal.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Of the shutdown's grace, what the running commands get after SIGTERM.
constexpr std::chrono::milliseconds END_AFTER_TERM{500};

class NotifyQueue
{
public:
    // A std::thread destroyed while joinable terminates the program, so the workers are joined
    // here, without any grace for their commands.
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
        // Another worker while every one is busy, up to the bound.
        if (m_idle == 0 && m_workers.size() < WALLET_NOTIFY_CONCURRENCY) {
            try {
                m_workers.emplace_back([this] { Run(); });
            } catch (const std::system_error& e) {
                // With at least one worker alive the command is still queued and waits its turn;
                // only with none would it never run.
                if (m_workers.empty()) {
                    LogMessage("walletnotify: cannot start the command thread (%s), dropped: %s\n", e.what(), command);
                    return;
                }
            }
        }
        m_waiting.push_back(command);
        m_changed.notify_all();
    }

    bool WaitIdle(std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, limit, [this] { return m_waiting.empty() && m_running.empty(); });
    }

    void Stop(std::chrono::milliseconds grace)
    {
        const auto end = std::chrono::steady_clock::now() + grace;
        const auto settled = [this] { return m_waiting.empty() && m_running.empty(); };
        std::vector<std::thread> workers;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // With a grace of 3000 ms this waits up to 2500 ms and leaves 500 ms after SIGTERM;
            // with 200 ms the wait ends at once and all 200 ms follow SIGTERM. Pushes are still
            // accepted during this wait.
            m_changed.wait_until(lock, end - std::min(grace, END_AFTER_TERM), settled);
            m_stopped = true;
            if (!m_waiting.empty()) {
                LogMessage("walletnotify: %u waiting notifications dropped at shutdown\n",
                           static_cast<unsigned>(m_waiting.size()));
                m_waiting.clear();
            }
            // Idle workers must wake to see m_stopped, or the joins below would not return.
            m_changed.notify_all();
            if (!m_running.empty()) {
                LogMessage("walletnotify: ending %u running notification commands at shutdown\n",
                           static_cast<unsigned>(m_running.size()));
                for (const auto& group : m_running) group->Signal(SIGTERM);
                if (!m_changed.wait_until(lock, end, settled)) {
                    for (const auto& group : m_running) group->Signal(SIGKILL);
                }
            }
            // The threads are moved out so that the joins run without the mutex, which a worker
            // needs to finish. A second call finds no threads to join.
            workers = std::move(m_workers);
            m_workers.clear();
        }
        // Each worker ends once its command (ended above) is reaped.
        for (std::thread& worker : workers) {
            if (worker.joinable()) worker.join();
        }
    }

    // After a stop there are no workers and m_idle is back at 0, so the next push starts a fresh
    // thread.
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
            ++m_idle;
            m_changed.wait(lock, [this] { return m_stopped || !m_waiting.empty(); });
            --m_idle;
            // Checked before the queue, so a stop wins over commands still waiting.
            if (m_stopped) return;
            const std::string command = std::move(m_waiting.front());
            m_waiting.pop_front();
            const auto group = std::make_shared<compat::ShellProcessGroup>();
            // Taken from the queue and entered here under one hold of the mutex, so an idle check
            // never misses a command between the two.
            m_running.insert(group);
            lock.unlock();
            const bool started = group->Start(command);
            lock.lock();
            // A stop that came meanwhile did not see the process yet.
            if (m_stopped) group->Signal(SIGKILL);
            lock.unlock();
            // A command that could not be started gets -1 and is logged like a failing one.
            const int status = started ? group->Wait() : -1;
            if (status != 0) LogMessage("runCommand error: system(%s) returned %d\n", command, status);
            lock.lock();
            m_running.erase(group);
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    // Signals new work, finished work and the stop to different kinds of waiters, hence
    // notify_all: a single wakeup could reach one whose condition does not hold.
    std::condition_variable m_changed;
    std::deque<std::string> m_waiting;                                // guarded by m_mutex
    std::set<std::shared_ptr<compat::ShellProcessGroup>> m_running;   // guarded by m_mutex
    size_t m_idle = 0;                                                // guarded by m_mutex
    bool m_stopped = false;                                           // guarded by m_mutex
    std::vector<std::thread> m_workers;                               // guarded by m_mutex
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
    // One pass from left to right: "%%s" gives "%" and the id, and a lone "%" at the end is copied
    // as it is.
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

void StopWalletNotifyCommands(std::chrono::milliseconds grace) { Queue().Stop(grace); }

void TEST_ResetWalletNotify() { Queue().Reset(); }
