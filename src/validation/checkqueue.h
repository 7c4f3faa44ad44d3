// The script-check queue: block connection hands it one deferred check per
// input, worker threads take them in batches, and the connecting thread
// joins in as master until every check is done and the combined verdict is
// known. Only the conjunction of the results matters, so the order in which
// checks run does not change the outcome.
//
// A check type T needs default construction (an empty check), a member
// swap(T&) and bool operator()() that runs it.
//
// Thread-safety: one mutex guards the queue's state; checks run outside it.
// A CScriptCheckBatchGuard holds the queue's control lock for the whole of
// one block connection, so two connections never mix their checks.
#ifndef YELT_VALIDATION_CHECKQUEUE_H
#define YELT_VALIDATION_CHECKQUEUE_H

#include <util/datadir.h>
#include <validation/scriptcheck.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

template <typename T>
class CCheckQueue
{
public:
    explicit CCheckQueue(uint32_t batchSize) : m_batchSize(batchSize) {}
    CCheckQueue(const CCheckQueue&) = delete;
    CCheckQueue& operator=(const CCheckQueue&) = delete;
    ~CCheckQueue() { StopWorkers(); }

    /** How many checks one thread takes: max(1, min(batch, pending / (active + idle + 1))). */
    static uint32_t BatchFor(size_t pending, int active, int idle, uint32_t batchSize)
    {
        const size_t share = pending / static_cast<size_t>(active + idle + 1);
        return static_cast<uint32_t>(std::max<size_t>(1, std::min<size_t>(batchSize, share)));
    }

    /** Moves every check of checks into the queue (leaving empty ones behind) and wakes workers. */
    void AddChecks(std::vector<T>& checks)
    {
        if (checks.empty()) return;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (T& check : checks) {
            m_pending.emplace_back();
            check.swap(m_pending.back());
        }
        m_remaining += static_cast<uint32_t>(checks.size());
        if (checks.size() == 1) {
            m_workerCondition.notify_one();
        } else {
            m_workerCondition.notify_all();
        }
    }

    /** Runs checks as master until all added ones are done; true when all passed. Resets the verdict. */
    bool WaitForResult() { return WorkerLoop(true); }

    /**
     * Starts count worker threads (each named "yeltcoin-scriptch"). They run
     * until StopWorkers. REQUIRES: no workers running.
     */
    void StartWorkers(int count)
    {
        std::lock_guard<std::mutex> control(m_threadsMutex);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_interrupted = false;
        }
        for (int i = 0; i < count; ++i) {
            m_threads.emplace_back([this] {
                SetThreadLabel("yeltcoin-scriptch");
                WorkerLoop(false);
            });
        }
    }

    /** Ends the workers waiting for checks and joins them. Call between blocks. */
    void StopWorkers()
    {
        std::lock_guard<std::mutex> control(m_threadsMutex);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_interrupted = true;
            m_workerCondition.notify_all();
        }
        for (std::thread& t : m_threads) t.join();
        m_threads.clear();
    }

    size_t WorkerCount() const
    {
        std::lock_guard<std::mutex> control(m_threadsMutex);
        return m_threads.size();
    }

    /** Checks added and not yet finished (for tests and checks that watch the queue). */
    uint32_t TEST_Remaining() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_remaining;
    }
    size_t TEST_Pending() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pending.size();
    }
    int TEST_Idle() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_idle;
    }

    /** Held by the one block connection that uses the queue. */
    std::mutex& ControlMutex() { return m_controlMutex; }

private:
    // A worker never returns until interrupted; the master returns the verdict.
    bool WorkerLoop(bool master)
    {
        std::condition_variable& cond = master ? m_masterCondition : m_workerCondition;
        std::vector<T> batch;
        batch.reserve(m_batchSize);
        uint32_t taken = 0;
        bool localOk = true;
        while (true) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (taken > 0) {
                    m_allOk = m_allOk && localOk;
                    m_remaining -= taken;
                    if (m_remaining == 0 && !master) m_masterCondition.notify_one();
                } else {
                    ++m_active;
                }
                while (m_pending.empty()) {
                    if (master && m_remaining == 0) {
                        --m_active;
                        const bool result = m_allOk;
                        m_allOk = true;
                        return result;
                    }
                    if (!master && m_interrupted) {
                        --m_active;
                        return false;
                    }
                    ++m_idle;
                    cond.wait(lock);
                    --m_idle;
                }
                taken = BatchFor(m_pending.size(), m_active, m_idle, m_batchSize);
                batch.resize(taken);
                for (uint32_t i = 0; i < taken; ++i) {
                    batch[i].swap(m_pending.back());
                    m_pending.pop_back();
                }
                localOk = m_allOk;
            }
            // Once one check failed, the rest are only counted down.
            for (T& check : batch) {
                if (!localOk) break;
                localOk = check();
            }
            batch.clear();
        }
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_workerCondition;
    std::condition_variable m_masterCondition;
    std::vector<T> m_pending; // a stack: the last added runs first
    int m_idle = 0;
    int m_active = 0;
    bool m_allOk = true;
    uint32_t m_remaining = 0;
    const uint32_t m_batchSize;
    bool m_interrupted = false;

    std::mutex m_controlMutex;
    mutable std::mutex m_threadsMutex;
    std::vector<std::thread> m_threads;
};

/**
 * One block connection's use of a queue. A null queue runs nothing (the
 * checks ran inline). Destroying it without Wait still waits for every
 * check already added, so no check outlives the data it points at.
 */
template <typename T>
class CCheckQueueGuard
{
public:
    explicit CCheckQueueGuard(CCheckQueue<T>* queue) : m_queue(queue)
    {
        if (m_queue) m_queue->ControlMutex().lock();
    }
    CCheckQueueGuard(const CCheckQueueGuard&) = delete;
    CCheckQueueGuard& operator=(const CCheckQueueGuard&) = delete;
    ~CCheckQueueGuard()
    {
        if (!m_queue) return;
        if (!m_done) (void)m_queue->WaitForResult();
        m_queue->ControlMutex().unlock();
    }

    /** True when every added check passed (always true without a queue). */
    [[nodiscard]] bool Wait()
    {
        if (!m_queue) return true;
        const bool ok = m_queue->WaitForResult();
        m_done = true;
        return ok;
    }

    void Add(std::vector<T>& checks)
    {
        if (m_queue) m_queue->AddChecks(checks);
    }

private:
    CCheckQueue<T>* m_queue;
    bool m_done = false;
};

using CScriptCheckQueue = CCheckQueue<CInputScriptCheck>;
using CScriptCheckBatchGuard = CCheckQueueGuard<CInputScriptCheck>;

/** Checks one thread takes at most. */
static constexpr uint32_t SCRIPT_CHECK_BATCH_SIZE = 128;
/** Most script-verification threads, the connecting one included. */
static constexpr int MAX_SCRIPT_CHECK_THREADS = 16;

/** The process's queue (batch size 128). */
CScriptCheckQueue& GetScriptCheckQueue();

/**
 * Script-verification threads, the connecting thread included; 0 runs all
 * scripts inline. Set by StartScriptCheckThreads. Guarded by cs_main.
 */
extern int nScriptCheckWorkers;

/**
 * The thread count of a "-par" value: the core count is added when it is 0
 * or below, below 2 means 0, at most MAX_SCRIPT_CHECK_THREADS.
 */
int ScriptCheckThreadCount(int64_t par, int cores);

/**
 * Sets nScriptCheckWorkers to count and starts count - 1 workers on the
 * process's queue (none for count 0 or 1). Any running workers are stopped
 * first. Start-up and tests, with no block being connected.
 */
void StartScriptCheckThreads(int count);
/** Stops the workers; nScriptCheckWorkers becomes 0. */
void StopScriptCheckThreads();

#endif // YELT_VALIDATION_CHECKQUEUE_H
