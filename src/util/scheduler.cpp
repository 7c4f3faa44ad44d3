/*
 * Runs tasks at their due times on whichever threads call ServiceQueue. Scheduling puts a task
 * into a time-ordered map under queueMutex and wakes a waiting thread, which takes the first entry
 * out and runs it unlocked. SingleThreadedSchedulerClient keeps its own list and submits small
 * tasks that each run at most one callback, with a running flag to keep them from overlapping.
 * RunNamedThread wraps a thread's body with a label, logging and exception reports.
 */
#include <util/scheduler.h>

#include <compat/assertions.h>

#include <util/datadir.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/strformat.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include <boost/chrono/duration.hpp>
#include <boost/thread/exceptions.hpp>
#include <boost/thread/lock_types.hpp>

namespace {

} // namespace

CScheduler::CScheduler() = default;

CScheduler::~CScheduler()
{
    // Stop only asks the threads to leave; they must have returned from ServiceQueue before
    // destruction.
    assert(nThreadsServicingQueue == 0);
}

void CScheduler::ServiceQueue()
{
    boost::unique_lock<boost::mutex> lock(queueMutex);
    ++nThreadsServicingQueue;
    try {
        while (!ShouldStop()) {
            if (tasksByDueTime.empty()) {
                // An idle moment is a cheap source of timing entropy.
                lock.unlock();
                // Sleeps unlocked so that others can schedule meanwhile; the queue may have
                // changed afterwards, hence the fresh checks below.
                SeedAfterShortSleep();
                lock.lock();
            }
            while (!ShouldStop() && tasksByDueTime.empty()) taskAdded.wait(lock);

            // Re-read the first due time after every wake-up, so an earlier
            // task added meanwhile is honoured.
            while (!ShouldStop() && !tasksByDueTime.empty()) {
                const TimePoint due = tasksByDueTime.begin()->first;
                const auto now = std::chrono::system_clock::now();
                if (now >= due) break;
                const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(due - now);
                (void)taskAdded.wait_for(lock, boost::chrono::nanoseconds(wait.count()));
            }
            // Another thread may have taken the last task during the wait.
            if (ShouldStop() || tasksByDueTime.empty()) continue;

            Function f = tasksByDueTime.begin()->second;
            // Removed before unlocking, so no other thread can run the same task.
            tasksByDueTime.erase(tasksByDueTime.begin());
            lock.unlock();
            f();
            lock.lock();
        }
    } catch (...) {
        // A task throws with the lock released, a wait may throw with it held; the count needs the
        // lock either way.
        if (!lock.owns_lock()) lock.lock();
        --nThreadsServicingQueue;
        throw;
    }
    --nThreadsServicingQueue;
    lock.unlock();
    // Passes the stop on: when the last task drains after Stop's own wake-up, other threads may
    // still be asleep. Each one woken here leaves and wakes the next.
    taskAdded.notify_one();
}

void CScheduler::ScheduleAt(Function f, TimePoint due)
{
    {
        boost::lock_guard<boost::mutex> lock(queueMutex);
        tasksByDueTime.emplace(due, std::move(f)); // after equal keys
    }
    taskAdded.notify_one();
}

void CScheduler::ScheduleAfter(Function f, int64_t deltaMillis)
{
    ScheduleAt(std::move(f), std::chrono::system_clock::now() + std::chrono::milliseconds(deltaMillis));
}

void RunAndReschedule(CScheduler* s, const CScheduler::Function& f, int64_t deltaMillis)
{
    f();
    // The lambda copies f because the reference belongs to the task now running. The delay counts
    // from the end of the run: with 1000 ms and a 200 ms run, starts lie about 1200 ms apart.
    s->ScheduleAfter([s, f, deltaMillis] { RunAndReschedule(s, f, deltaMillis); }, deltaMillis);
}

void CScheduler::ScheduleRepeating(Function f, int64_t deltaMillis)
{
    ScheduleAfter([this, f = std::move(f), deltaMillis] { RunAndReschedule(this, f, deltaMillis); }, deltaMillis);
}

void CScheduler::Stop(bool drain)
{
    {
        // Neither flag is cleared again, so a stopped scheduler cannot be restarted.
        boost::lock_guard<boost::mutex> lock(queueMutex);
        if (drain) {
            fStopWhenDrained = true;
        } else {
            fStopNow = true;
        }
    }
    taskAdded.notify_all();
}

size_t CScheduler::GetQueueInfo(TimePoint& first, TimePoint& last) const
{
    boost::lock_guard<boost::mutex> lock(queueMutex);
    // A task being run has already left the map and is not counted.
    const size_t n = tasksByDueTime.size();
    if (n > 0) {
        first = tasksByDueTime.begin()->first;
        last = tasksByDueTime.rbegin()->first;
    }
    return n;
}

bool CScheduler::AreThreadsServicingQueue() const
{
    boost::lock_guard<boost::mutex> lock(queueMutex);
    return nThreadsServicingQueue != 0;
}

void SingleThreadedSchedulerClient::EnqueueCallback(std::function<void()> f)
{
    assert(m_pscheduler);
    {
        std::lock_guard<std::recursive_mutex> lock(m_csPending);
        m_pendingCallbacks.emplace_back(std::move(f));
    }
    ScheduleProcessingIfIdle();
}

void SingleThreadedSchedulerClient::ScheduleProcessingIfIdle()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_csPending);
        if (m_fRunning || m_pendingCallbacks.empty()) return;
    }
    // Several enqueues before the first run each submit a task; RunOneCallback returns at once for
    // those that find nothing to do.
    m_pscheduler->ScheduleAt([this] { RunOneCallback(); }, std::chrono::system_clock::now());
}

void SingleThreadedSchedulerClient::RunOneCallback()
{
    std::function<void()> callback;
    {
        std::lock_guard<std::recursive_mutex> lock(m_csPending);
        // Test and set happen under one lock, so just one thread gets past. A task turned away
        // here loses nothing, as Finish submits another while callbacks remain.
        if (m_fRunning || m_pendingCallbacks.empty()) return;
        m_fRunning = true;
        callback = std::move(m_pendingCallbacks.front());
        m_pendingCallbacks.pop_front();
    }
    // Clear the flag and line up the next callback whether or not this one throws.
    struct Finish {
        SingleThreadedSchedulerClient* self;
        ~Finish()
        {
            {
                std::lock_guard<std::recursive_mutex> lock(self->m_csPending);
                self->m_fRunning = false;
            }
            self->ScheduleProcessingIfIdle();
        }
    } finish{this};
    callback();
}

void SingleThreadedSchedulerClient::DrainQueue()
{
    assert(!m_pscheduler->AreThreadsServicingQueue());
    bool more = true;
    while (more) {
        // Also picks up callbacks that the running ones enqueue.
        RunOneCallback();
        std::lock_guard<std::recursive_mutex> lock(m_csPending);
        more = !m_pendingCallbacks.empty();
    }
}

size_t SingleThreadedSchedulerClient::PendingCallbackCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_csPending);
    return m_pendingCallbacks.size();
}

void RunNamedThread(const char* name, const std::function<void()>& body)
{
    SetThreadLabel(FormatString("corvyn-%s", name));
    try {
        LogMessage("%s thread start\n", name);
        body();
        LogMessage("%s thread exit\n", name);
    } catch (const boost::thread_interrupted&) {
        LogMessage("%s thread interrupt\n", name);
        throw;
    } catch (const std::exception& e) {
        PrintExceptionReport(&e, name);
        throw;
    } catch (...) {
        PrintExceptionReport(nullptr, name);
        throw;
    }
}

void RunNamedThread(const char* name, void (*body)())
{
    // A null pointer becomes an empty function, whose call throws inside the other overload's try
    // block.
    RunNamedThread(name, body ? std::function<void()>(body) : std::function<void()>());
}
