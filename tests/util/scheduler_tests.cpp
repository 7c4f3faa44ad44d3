/*
 * Exercises CScheduler, the SingleThreadedSchedulerClient on top of it, and RunNamedThread. Tests
 * of pure ordering queue their tasks, call Stop(true) and then run ServiceQueue on the test
 * thread, so they need no locks. Tests of concurrency use ServiceThreads to service the queue and
 * Waiter to learn when a task has got somewhere. Results are read after the threads are joined or
 * under the Waiter's mutex. The last group runs thread bodies through RunNamedThread and reads the
 * debug log for the lines they leave.
 */
#include <util/scheduler.h>

#include <util/logging.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/thread/thread.hpp>

#include <common/test_util.h>

namespace {

using Clock = std::chrono::system_clock;

// Waits (generously) until pred holds; false if it never did.
class Waiter
{
public:
    // Callers change the watched state under m_mutex first.
    void Notify() { m_cv.notify_all(); }
    // The predicate runs with m_mutex held, so it may read the shared state directly, and the
    // caller must not hold the mutex already. After 60 seconds the result is whatever the
    // predicate says then.
    template <typename Pred>
    bool WaitFor(Pred pred)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(60), pred);
    }
    // Public because tasks lock it themselves around their changes. A change made without it could
    // fall between the predicate check and the wait, and its wakeup would be lost.
    std::mutex m_mutex;

private:
    std::condition_variable m_cv;
};

// Servicing threads that are always stopped and joined.
class ServiceThreads
{
public:
    // Keeps only a reference, so the scheduler must be declared first and outlive this object.
    ServiceThreads(CScheduler& s, int n) : m_s(s)
    {
        for (int i = 0; i < n; ++i) m_threads.emplace_back([&s] { s.ServiceQueue(); });
    }
    ~ServiceThreads() { StopAndJoin(false); }
    // With drain the threads empty the queue before leaving; without it they leave after the task
    // in hand. Clearing the list makes a second call do nothing, so the destructor may follow an
    // explicit call.
    void StopAndJoin(bool drain)
    {
        if (m_threads.empty()) return;
        m_s.Stop(drain);
        for (auto& t : m_threads) t.join();
        m_threads.clear();
    }

private:
    CScheduler& m_s;
    std::vector<boost::thread> m_threads;
};

// A file that can't be opened gives an empty string, so a check that some text is absent means
// little unless another finds text present.
std::string ReadFile(const std::filesystem::path& p)
{
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

TEST(Scheduler, RunsByDueTimeThenInsertionOrder)
{
    CScheduler s;
    std::vector<std::string> ran;
    const auto now = Clock::now();
    const auto t = now - std::chrono::seconds(5);
    s.ScheduleAt([&] { ran.push_back("soon"); }, now + std::chrono::milliseconds(20));
    s.ScheduleAt([&] { ran.push_back("same-1"); }, t);
    s.ScheduleAt([&] { ran.push_back("same-2"); }, t);
    s.ScheduleAt([&] { ran.push_back("older"); }, t - std::chrono::seconds(1));
    s.ScheduleAt([&] { ran.push_back("same-3"); }, t);
    // A negative delay is a due time already past, here about one second ago. It therefore sorts
    // after the tasks due five seconds ago and before "soon", although it was added last.
    s.ScheduleAfter([&] { ran.push_back("past"); }, -1000);

    CScheduler::TimePoint first, last;
    ASSERT_EQ(s.GetQueueInfo(first, last), 6u);
    EXPECT_EQ(first, t - std::chrono::seconds(1));
    EXPECT_EQ(last, now + std::chrono::milliseconds(20));

    s.Stop(true); // drain: every task runs, then ServiceQueue returns
    s.ServiceQueue();
    const std::vector<std::string> expect = {"older", "same-1", "same-2", "same-3", "past", "soon"};
    EXPECT_EQ(ran, expect);
    EXPECT_FALSE(s.AreThreadsServicingQueue());
}

TEST(Scheduler, GetQueueInfoOnEmptyQueueLeavesOutputs)
{
    CScheduler s;
    // A day-old time can't be mistaken for a fresh or default value, so any write to the outputs
    // would show.
    const CScheduler::TimePoint marker = Clock::now() - std::chrono::hours(24);
    CScheduler::TimePoint first = marker, last = marker;
    EXPECT_EQ(s.GetQueueInfo(first, last), 0u);
    EXPECT_EQ(first, marker);
    EXPECT_EQ(last, marker);
}

TEST(Scheduler, DrainRunsEachTaskNoEarlierThanItsDueTime)
{
    CScheduler s;
    std::vector<int> order;
    std::vector<bool> onTime;
    const auto base = Clock::now();
    // Queued from the latest (20 ms) to the earliest (0 ms), so insertion order would give 4, 3,
    // 2, 1, 0 and only sorting by due time passes.
    for (int i = 4; i >= 0; --i) {
        const auto due = base + std::chrono::milliseconds(5 * i);
        // i and due are copied because both are gone by the time the task runs; the vectors
        // outlive the queue and are taken by reference.
        s.ScheduleAt([&, i, due] {
            order.push_back(i);
            onTime.push_back(Clock::now() >= due);
        }, due);
    }
    s.Stop(true);
    s.ServiceQueue();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(onTime, std::vector<bool>(5, true));
}

TEST(Scheduler, EarlierTaskAddedWhileWaitingRunsFirst)
{
    CScheduler s;
    Waiter w;
    bool markerRan = false, lateRan = false, nowRan = false, lateRanBeforeNow = false, lateOnTime = false;
    // One thread only, since a second could pick up the new task and hide a missed wakeup.
    // Declared after the Waiter and the flags, it is joined before they are destroyed.
    ServiceThreads threads(s, 1);

    // Proves the thread is up and servicing before the late task is queued.
    s.ScheduleAfter([&] { std::lock_guard<std::mutex> l(w.m_mutex); markerRan = true; w.Notify(); }, 0);
    ASSERT_TRUE(w.WaitFor([&] { return markerRan; }));
    // The thread now waits for this one; a task due now must overtake it.
    const auto lateDue = Clock::now() + std::chrono::milliseconds(300);
    s.ScheduleAt([&, lateDue] {
        std::lock_guard<std::mutex> l(w.m_mutex);
        lateRan = true;
        lateOnTime = Clock::now() >= lateDue;
        w.Notify();
    }, lateDue);
    s.ScheduleAfter([&] {
        std::lock_guard<std::mutex> l(w.m_mutex);
        nowRan = true;
        // Recorded inside the task, because by the time the test looks both flags are set and
        // their order is lost.
        lateRanBeforeNow = lateRan;
        w.Notify();
    }, 0);
    ASSERT_TRUE(w.WaitFor([&] { return nowRan && lateRan; }));
    EXPECT_FALSE(lateRanBeforeNow);
    EXPECT_TRUE(lateOnTime);
}

TEST(Scheduler, TaskMayRescheduleItself)
{
    CScheduler s;
    int runs = 0;
    // The lambda refers to the named std::function so that it can queue itself again; that
    // variable has to live until the queue is empty. Runs 1 to 4 each queue another and the fifth
    // does not. Stop(true) is already in force, so draining must include tasks added meanwhile.
    std::function<void()> task = [&] {
        if (++runs < 5) s.ScheduleAfter(task, 0);
    };
    s.ScheduleAfter(task, 0);
    s.Stop(true);
    s.ServiceQueue();
    EXPECT_EQ(runs, 5);
}

TEST(Scheduler, RepeatingTaskNeverOverlapsItself)
{
    CScheduler s;
    Waiter w;
    std::vector<std::pair<Clock::time_point, Clock::time_point>> runs;
    std::atomic<int> inside{0};
    bool overlap = false;
    // Three threads are ready, so a run queued before the previous one ended would be picked up
    // and counted as an overlap.
    ServiceThreads threads(s, 3);
    s.ScheduleRepeating([&] {
        if (inside.fetch_add(1) != 0) overlap = true;
        const auto start = Clock::now();
        // At a fixed rate of 2 ms, several runs would fall due during this sleep. The delay must
        // count from the end of a run instead, which the gap check below measures.
        std::this_thread::sleep_for(std::chrono::milliseconds(10)); // longer than the delta
        const auto end = Clock::now();
        inside.fetch_sub(1);
        std::lock_guard<std::mutex> l(w.m_mutex);
        runs.emplace_back(start, end);
        w.Notify();
    }, 2);
    ASSERT_TRUE(w.WaitFor([&] { return runs.size() >= 4; }));
    threads.StopAndJoin(false);
    EXPECT_FALSE(overlap);
    for (size_t i = 1; i < runs.size(); ++i) {
        EXPECT_GE(runs[i].first - runs[i - 1].second, std::chrono::milliseconds(2)) << "run " << i;
    }
    CScheduler::TimePoint a, b;
    // Even the run in progress when Stop came queues its successor, so one entry is left and not
    // zero.
    EXPECT_EQ(s.GetQueueInfo(a, b), 1u) << "the next run stays queued";
}

TEST(Scheduler, StopNowLeavesTheRestQueued)
{
    CScheduler s;
    Waiter w;
    bool started = false, release = false;
    int laterRuns = 0;
    // Occupies the only servicing thread until released, which keeps the three counting tasks
    // waiting behind it.
    s.ScheduleAfter([&] {
        {
            // The inner block gives the mutex up before WaitFor locks it again; std::mutex can't
            // be locked twice by one thread.
            std::lock_guard<std::mutex> l(w.m_mutex);
            started = true;
        }
        w.Notify();
        (void)w.WaitFor([&] { return release; });
    }, 0);
    for (int i = 0; i < 3; ++i) s.ScheduleAfter([&] { ++laterRuns; }, 0);

    ServiceThreads threads(s, 1);
    ASSERT_TRUE(w.WaitFor([&] { return started; }));
    // Must come before the release. In the other order the thread could finish the first task and
    // start the next before it heard of the stop.
    s.Stop(false);
    {
        std::lock_guard<std::mutex> l(w.m_mutex);
        release = true;
    }
    w.Notify();
    threads.StopAndJoin(false);
    EXPECT_EQ(laterRuns, 0);
    CScheduler::TimePoint a, b;
    EXPECT_EQ(s.GetQueueInfo(a, b), 3u);
}

TEST(Scheduler, ThrowingTaskEndsServicingAndKeepsTheRest)
{
    CScheduler s;
    s.ScheduleAfter([] { throw std::runtime_error("task failed"); }, 0);
    s.ScheduleAfter([] {}, 0);
    s.Stop(true);
    EXPECT_THROW(s.ServiceQueue(), std::runtime_error);
    EXPECT_FALSE(s.AreThreadsServicingQueue());
    CScheduler::TimePoint a, b;
    // The failed task had left the queue before it ran, so only the one behind it remains.
    EXPECT_EQ(s.GetQueueInfo(a, b), 1u);

    // A repeating task that throws is not rescheduled.
    CScheduler r;
    // The next run is queued after the task returns, so a throw leaves nothing behind.
    r.ScheduleRepeating([] { throw std::runtime_error("once"); }, 0);
    r.Stop(true);
    EXPECT_THROW(r.ServiceQueue(), std::runtime_error);
    EXPECT_EQ(r.GetQueueInfo(a, b), 0u);
}

TEST(Scheduler, InterruptionEndsTheServicingThread)
{
    CScheduler s;
    boost::thread t([&] { s.ServiceQueue(); });
    Waiter w;
    bool ran = false;
    s.ScheduleAfter([&] { std::lock_guard<std::mutex> l(w.m_mutex); ran = true; w.Notify(); }, 0);
    // Makes sure the thread is inside ServiceQueue before it is interrupted. No Stop is called, so
    // the interruption alone has to end it, or the join would hang.
    ASSERT_TRUE(w.WaitFor([&] { return ran; }));
    t.interrupt();
    t.join();
    EXPECT_FALSE(s.AreThreadsServicingQueue());
}

TEST(SingleThreadedClient, CallbacksFromManyProducersRunOneAtATimeInOrder)
{
    CScheduler s;
    SingleThreadedSchedulerClient client(&s);
    ServiceThreads threads(s, 4);
    constexpr int kProducers = 4, kEach = 250;
    Waiter w;
    // One list per producer, since callbacks of different producers may interleave freely and only
    // the order within each is promised.
    std::vector<std::vector<int>> seen(kProducers);
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    int total = 0;

    std::vector<boost::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i) {
                client.EnqueueCallback([&, p, i] {
                    if (inside.fetch_add(1) != 0) overlap = true;
                    // No lock here on purpose: the client must run callbacks one at a time and
                    // make each one's writes visible to the next, whichever thread runs it.
                    seen[p].push_back(i);
                    inside.fetch_sub(1);
                    std::lock_guard<std::mutex> l(w.m_mutex);
                    ++total;
                    w.Notify();
                });
            }
        });
    }
    // All 1000 callbacks are queued once the producers are joined; the wait that follows is for
    // them to run.
    for (auto& t : producers) t.join();
    ASSERT_TRUE(w.WaitFor([&] { return total == kProducers * kEach; }));
    threads.StopAndJoin(false);
    EXPECT_FALSE(overlap);
    for (int p = 0; p < kProducers; ++p) {
        ASSERT_EQ(seen[p].size(), size_t(kEach));
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[p][i], i) << "producer " << p;
    }
    EXPECT_EQ(client.PendingCallbackCount(), 0u);
}

TEST(SingleThreadedClient, ThrowingCallbackStillLinesUpTheNext)
{
    CScheduler s; // not serviced: the test drains on its own thread
    SingleThreadedSchedulerClient client(&s);
    client.DrainQueue(); // empty: returns at once
    std::vector<std::string> ran;
    client.EnqueueCallback([&] {
        ran.push_back("first");
        throw std::runtime_error("callback failed");
    });
    client.EnqueueCallback([&] { ran.push_back("second"); });
    EXPECT_EQ(client.PendingCallbackCount(), 2u);
    CScheduler::TimePoint a, b;
    const size_t queuedBefore = s.GetQueueInfo(a, b);

    // The exception comes out through DrainQueue after the first callback, leaving the second
    // pending.
    EXPECT_THROW(client.DrainQueue(), std::runtime_error);
    EXPECT_EQ(ran, std::vector<std::string>{"first"});
    EXPECT_EQ(client.PendingCallbackCount(), 1u);
    EXPECT_GT(s.GetQueueInfo(a, b), queuedBefore) << "the next callback was scheduled";

    // The running flag was cleared: the scheduler's own runs finish the job.
    s.Stop(true);
    s.ServiceQueue();
    // Each name appears once, so the failed callback isn't retried, and surplus scheduler entries
    // do no harm.
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(client.PendingCallbackCount(), 0u);
}

TEST(SingleThreadedClientDeathTest, MisuseStops)
{
    // The child starts the test binary afresh instead of continuing from a fork, which matters
    // where threads are involved.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(SingleThreadedSchedulerClient(nullptr).EnqueueCallback([] {}), "m_pscheduler");
    // DrainQueue may only be used while no thread services the scheduler. The loop waits until the
    // thread has registered, since an earlier call would find none and not stop.
    EXPECT_DEATH(
        {
            CScheduler s;
            SingleThreadedSchedulerClient client(&s);
            boost::thread t([&] { s.ServiceQueue(); });
            while (!s.AreThreadsServicingQueue()) boost::this_thread::yield();
            client.DrainQueue();
        },
        "AreThreadsServicingQueue");
}

// Gives each test its own debug log in a temporary directory. TearDown resets the logger before
// the members are destroyed, so the directory is removed only after that.
class NamedThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TEST_ResetDebugLog();
        m_log = m_dir.path() / "debug.log";
        ASSERT_TRUE(OpenDebugLogFile(boost::filesystem::path(m_log.string())));
    }
    void TearDown() override { TEST_ResetDebugLog(); }
    std::string Log() const { return ReadFile(m_log); }

    yelt_test::TempDir m_dir;
    std::filesystem::path m_log;
};

namespace {
void EmptyBody() {}
} // namespace

TEST_F(NamedThreadTest, StartAndExitLines)
{
    boost::thread t([] { RunNamedThread("net", &EmptyBody); });
    t.join();
    // Read after the join, when the thread can write no more lines.
    const std::string log = Log();
    EXPECT_NE(log.find("net thread start\n"), std::string::npos) << log;
    EXPECT_NE(log.find("net thread exit\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("interrupt"), std::string::npos) << log;
}

TEST_F(NamedThreadTest, InterruptedThreadLogsInterruptAndEndsQuietly)
{
    boost::thread t([] {
        RunNamedThread("net", std::function<void()>([] { boost::this_thread::sleep_for(boost::chrono::hours(1)); }));
    });
    // Needs no handshake: Boost keeps the request pending until the thread reaches an interruption
    // point such as the sleep, so the hour never passes.
    t.interrupt();
    t.join();
    const std::string log = Log();
    EXPECT_NE(log.find("net thread start\n"), std::string::npos) << log;
    EXPECT_NE(log.find("net thread interrupt\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("net thread exit"), std::string::npos) << log;
}

TEST_F(NamedThreadTest, ExceptionsAreReportedAndRethrown)
{
    // Called on the test thread, because an exception that left a thread's own function would end
    // the program instead of reaching EXPECT_THROW.
    EXPECT_THROW(RunNamedThread("opencon", std::function<void()>([] { throw std::runtime_error("boom"); })),
                 std::runtime_error);
    // An int isn't derived from std::exception, so this needs a handler for any type, and the int
    // must come out unchanged.
    EXPECT_THROW(RunNamedThread("addcon", std::function<void()>([] { throw 42; })), int);
    // Calling an empty std::function throws, so a missing body is reported like any other failure.
    EXPECT_THROW(RunNamedThread("dnsseed", std::function<void()>()), std::bad_function_call);
    const std::string log = Log();
    EXPECT_NE(log.find("boom"), std::string::npos) << log;
    EXPECT_EQ(log.find("thread exit"), std::string::npos) << log;
}
