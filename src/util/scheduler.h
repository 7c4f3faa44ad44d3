// A queue of tasks ordered by due time, served by the threads that call
// ServiceQueue; a client that runs callbacks one at a time, in order, on a
// scheduler; and the body wrapper of every named node thread.
//
// Thread-safety: any thread may schedule tasks, stop the scheduler or queue
// callbacks. Tasks and callbacks run without any of these locks held, so they
// may schedule more work. The scheduler's lock is never taken while the
// client's lock is held.
#ifndef YELT_UTIL_SCHEDULER_H
#define YELT_UTIL_SCHEDULER_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

class CScheduler
{
public:
    using Function = std::function<void()>;
    using TimePoint = std::chrono::system_clock::time_point;

    CScheduler();
    /** Queued tasks are destroyed unrun. Stops the program if a thread still services the queue. */
    ~CScheduler();
    CScheduler(const CScheduler&) = delete;
    CScheduler& operator=(const CScheduler&) = delete;

    /** Runs f once the system clock reaches due; after any task already queued for the same time. */
    void ScheduleAt(Function f, TimePoint due);
    /** ScheduleAt with now + deltaMillis. */
    void ScheduleAfter(Function f, int64_t deltaMillis);
    /**
     * Runs f every deltaMillis, the first time deltaMillis from now and each
     * next time deltaMillis after the previous run ended. A run that throws
     * is not rescheduled.
     */
    void ScheduleRepeating(Function f, int64_t deltaMillis);

    /**
     * The body of a servicing thread: waits for due tasks and runs them, one
     * at a time, until Stop. Both waits are Boost.Thread interruption points
     * (boost::thread_interrupted leaves this function). An exception from a
     * task ends this call and travels on; the other tasks stay queued.
     */
    void ServiceQueue();

    /**
     * drain true: servicing ends once the queue is empty (every task runs at
     * its time). drain false: servicing ends after the task now running.
     */
    void Stop(bool drain);

    /** Number of queued tasks; when non-zero, first and last get the earliest and latest due time. */
    size_t GetQueueInfo(TimePoint& first, TimePoint& last) const;

    /** Whether any thread is inside ServiceQueue. */
    [[nodiscard]] bool AreThreadsServicingQueue() const;

private:
    bool ShouldStop() const { return fStopNow || (fStopWhenDrained && tasksByDueTime.empty()); }

    std::multimap<TimePoint, Function> tasksByDueTime; // guarded by queueMutex
    boost::condition_variable taskAdded;
    mutable boost::mutex queueMutex;
    int nThreadsServicingQueue = 0; // guarded by queueMutex
    bool fStopNow = false;          // guarded by queueMutex
    bool fStopWhenDrained = false;  // guarded by queueMutex
};

/** Runs f, then (only if it returned) schedules itself on s again after deltaMillis. */
void RunAndReschedule(CScheduler* s, const CScheduler::Function& f, int64_t deltaMillis);

/**
 * Runs queued callbacks on a scheduler strictly one at a time and in the
 * order they were queued, however many threads service the scheduler.
 */
class SingleThreadedSchedulerClient
{
public:
    /** pscheduler is not owned and must outlive the client's queued work. */
    explicit SingleThreadedSchedulerClient(CScheduler* pscheduler) : m_pscheduler(pscheduler) {}

    /** Queues f; stops the program when the client has no scheduler. */
    void EnqueueCallback(std::function<void()> f);

    /**
     * Runs every queued callback on the calling thread until none is left.
     * Only when no thread services the scheduler (otherwise the program stops).
     */
    void DrainQueue();

    [[nodiscard]] size_t PendingCallbackCount() const;

private:
    void ScheduleProcessingIfIdle();
    void RunOneCallback();

    CScheduler* m_pscheduler;
    mutable std::recursive_mutex m_csPending;
    std::list<std::function<void()>> m_pendingCallbacks; // guarded by m_csPending
    bool m_fRunning = false;                             // guarded by m_csPending
};

/**
 * The body wrapper of a named node thread: names the thread "corvyn-<name>",
 * logs "<name> thread start", runs body and logs "<name> thread exit". If
 * body ends with boost::thread_interrupted, logs "<name> thread interrupt"
 * instead; any other exception is reported with PrintExceptionReport. Every
 * exception is rethrown. An empty body is reported as std::bad_function_call.
 */
void RunNamedThread(const char* name, void (*body)());
void RunNamedThread(const char* name, const std::function<void()>& body);

#endif // YELT_UTIL_SCHEDULER_H
