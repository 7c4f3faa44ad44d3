// The check queue: batch shares, the master running alone, a failure that
// stops a batch, the guard's waits, and the same verdicts with any number
// of workers.
#include <validation/checkqueue.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

// A check that records what it saw; a shared record outlives the queue's copies.
struct Record {
    std::atomic<int> runs{0};
    std::mutex mutex;
    std::vector<size_t> pendingSeen; // the queue's pending count while each check ran
};

class RecordingCheck
{
public:
    RecordingCheck() = default;
    RecordingCheck(Record* record, CCheckQueue<RecordingCheck>* queue, bool result, int id = 0)
        : m_record(record), m_queue(queue), m_result(result), m_id(id)
    {
    }
    bool operator()()
    {
        m_record->runs++;
        if (m_queue) {
            const size_t pending = m_queue->TEST_Pending();
            std::lock_guard<std::mutex> lock(m_record->mutex);
            m_record->pendingSeen.push_back(pending);
        }
        return m_result;
    }
    void swap(RecordingCheck& o) noexcept
    {
        std::swap(m_record, o.m_record);
        std::swap(m_queue, o.m_queue);
        std::swap(m_result, o.m_result);
        std::swap(m_id, o.m_id);
    }
    int Id() const { return m_id; }

private:
    Record* m_record = nullptr;
    CCheckQueue<RecordingCheck>* m_queue = nullptr;
    bool m_result = true;
    int m_id = 0;
};

using Queue = CCheckQueue<RecordingCheck>;

// Runs one round through a guard and returns the verdict.
bool Round(Queue* queue, std::vector<RecordingCheck> checks)
{
    CCheckQueueGuard<RecordingCheck> guard(queue);
    guard.Add(checks);
    return guard.Wait();
}

} // namespace

TEST(CheckQueue, BatchShares)
{
    struct Case {
        size_t pending;
        int active, idle;
        uint32_t expect;
    };
    const Case cases[] = {
        {100, 1, 0, 50}, {50, 1, 0, 25}, {3, 1, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1},
        {1000, 3, 2, 128}, // three inside the loop, two of them still idle: min(128, 1000 / 6)
        {600, 4, 0, 120},  {10000, 1, 0, 128},
    };
    for (const Case& c : cases) EXPECT_EQ(Queue::BatchFor(c.pending, c.active, c.idle, 128), c.expect) << c.pending;
}

TEST(CheckQueue, MasterAloneTakesHalvingBatches)
{
    Queue queue(128);
    Record record;
    std::vector<RecordingCheck> checks;
    for (int i = 0; i < 100; ++i) checks.emplace_back(&record, &queue, true);
    queue.AddChecks(checks);
    EXPECT_EQ(checks.size(), 100u); // the caller keeps as many empty checks
    EXPECT_EQ(queue.TEST_Remaining(), 100u);
    EXPECT_TRUE(queue.WaitForResult());
    EXPECT_EQ(record.runs, 100);
    // Batches of 50, 25, 12, 6, 3, 2, 1 and 1: the pending counts seen while they ran.
    std::map<size_t, int> seen;
    for (size_t p : record.pendingSeen) seen[p]++;
    const std::map<size_t, int> expect = {{50, 50}, {25, 25}, {13, 12}, {7, 6}, {4, 3}, {2, 2}, {1, 1}, {0, 1}};
    EXPECT_EQ(seen, expect);
    EXPECT_EQ(queue.TEST_Remaining(), 0u);
}

TEST(CheckQueue, FailureStopsItsBatchAndTheNextRoundStartsClean)
{
    Queue queue(128);
    Record record;
    std::vector<RecordingCheck> checks;
    // Pushed in order, taken from the back: the first batch (of 8 from 16)
    // runs ids 15..8; id 12 fails, so 11..8 and everything after is skipped.
    for (int i = 0; i < 16; ++i) checks.emplace_back(&record, nullptr, i != 12, i);
    queue.AddChecks(checks);
    EXPECT_FALSE(queue.WaitForResult());
    EXPECT_EQ(record.runs, 4);
    EXPECT_EQ(queue.TEST_Remaining(), 0u);

    std::vector<RecordingCheck> next;
    for (int i = 0; i < 5; ++i) next.emplace_back(&record, nullptr, true, i);
    queue.AddChecks(next);
    EXPECT_TRUE(queue.WaitForResult());
    EXPECT_EQ(record.runs, 9);
}

TEST(CheckQueue, NothingAddedIsTrueAtOnce)
{
    Queue queue(128);
    std::vector<RecordingCheck> none;
    queue.AddChecks(none);
    EXPECT_EQ(queue.TEST_Remaining(), 0u);
    EXPECT_TRUE(queue.WaitForResult());
    EXPECT_TRUE(queue.WaitForResult());
}

TEST(CheckQueue, GuardWithoutQueueIsTrue)
{
    Record record;
    std::vector<RecordingCheck> checks;
    checks.emplace_back(&record, nullptr, false);
    CCheckQueueGuard<RecordingCheck> guard(nullptr);
    guard.Add(checks);
    EXPECT_TRUE(guard.Wait());
    EXPECT_EQ(record.runs, 0);
}

namespace {

// A check that takes a moment, so workers are still busy when the guard goes.
class SlowCheck
{
public:
    SlowCheck() = default;
    explicit SlowCheck(std::atomic<int>* done) : m_done(done) {}
    bool operator()()
    {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        m_done->fetch_add(1);
        return true;
    }
    void swap(SlowCheck& o) noexcept { std::swap(m_done, o.m_done); }

private:
    std::atomic<int>* m_done = nullptr;
};

} // namespace

TEST(CheckQueue, GuardDestroyedWithoutWaitWaitsForEveryCheck)
{
    CCheckQueue<SlowCheck> queue(128);
    queue.StartWorkers(3);
    for (int round = 0; round < 5; ++round) {
        std::atomic<int> done{0};
        {
            CCheckQueueGuard<SlowCheck> guard(&queue);
            std::vector<SlowCheck> checks;
            for (int i = 0; i < 200; ++i) checks.emplace_back(&done);
            guard.Add(checks);
        } // no Wait
        EXPECT_EQ(done.load(), 200) << round;
        EXPECT_EQ(queue.TEST_Remaining(), 0u);
    }
    queue.StopWorkers();
    EXPECT_EQ(queue.WorkerCount(), 0u);
}

TEST(CheckQueue, SameVerdictsWithAnyNumberOfWorkers)
{
    std::mt19937 rng(static_cast<unsigned>(::testing::UnitTest::GetInstance()->random_seed()));
    // Rounds of random sizes; some with a failing check, one with the last added failing first.
    struct RoundSpec {
        std::vector<bool> results;
        bool expect;
    };
    std::vector<RoundSpec> rounds;
    for (int r = 0; r < 40; ++r) {
        const size_t n = std::uniform_int_distribution<size_t>(0, 700)(rng);
        std::vector<bool> results(n, true);
        if (n > 0 && r % 3 == 0) results[std::uniform_int_distribution<size_t>(0, n - 1)(rng)] = false;
        if (n > 0 && r == 7) results.back() = false;
        if (n > 0 && r == 8) results.front() = false;
        const bool expect = std::find(results.begin(), results.end(), false) == results.end();
        rounds.push_back({results, expect});
    }
    for (int workers : {0, 1, 2, 7}) {
        Queue queue(128);
        queue.StartWorkers(workers);
        for (size_t r = 0; r < rounds.size(); ++r) {
            Record record;
            std::vector<RecordingCheck> checks;
            for (bool ok : rounds[r].results) checks.emplace_back(&record, nullptr, ok);
            EXPECT_EQ(Round(&queue, std::move(checks)), rounds[r].expect) << workers << " workers, round " << r;
            if (rounds[r].expect) {
                EXPECT_EQ(record.runs, static_cast<int>(rounds[r].results.size()));
            }
        }
        queue.StopWorkers();
    }
}

TEST(ScriptCheckThreads, CountFromThePar)
{
    struct Case {
        int64_t par;
        int cores;
        int expect;
    };
    const Case cases[] = {
        {0, 8, 8}, {0, 1, 0}, {1, 8, 0}, {2, 1, 2}, {-6, 8, 2}, {-7, 8, 0}, {-100, 8, 0}, {0, 64, 16}, {17, 4, 16},
        {16, 4, 16},
    };
    for (const Case& c : cases) EXPECT_EQ(ScriptCheckThreadCount(c.par, c.cores), c.expect) << c.par << "/" << c.cores;
}

TEST(ScriptCheckThreads, StartAndStopOnTheProcessQueue)
{
    StartScriptCheckThreads(4);
    EXPECT_EQ(nScriptCheckWorkers, 4);
    EXPECT_EQ(GetScriptCheckQueue().WorkerCount(), 3u);
    StartScriptCheckThreads(1);
    EXPECT_EQ(nScriptCheckWorkers, 1);
    EXPECT_EQ(GetScriptCheckQueue().WorkerCount(), 0u);
    StopScriptCheckThreads();
    EXPECT_EQ(nScriptCheckWorkers, 0);
}
