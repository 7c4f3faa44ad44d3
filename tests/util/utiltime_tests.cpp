#include <util/utiltime.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

namespace {

// Switches the mock time off again whatever a test does.
class MockTimeTest : public ::testing::Test
{
protected:
    void TearDown() override { SetMockedTime(0); }
};

TEST_F(MockTimeTest, MockTimeGovernsOnlyTheRuleClock)
{
    SetMockedTime(1234567);
    EXPECT_EQ(GetMockedTime(), 1234567);
    EXPECT_EQ(CurrentTimeSeconds(), 1234567);

    // The real clocks keep following the system, well past 2020.
    const int64_t year2020 = 1577836800;
    EXPECT_GT(SystemTimeSeconds(), year2020);
    EXPECT_GT(CurrentTimeMillis(), year2020 * 1000);
    EXPECT_GT(CurrentTimeMicros(), year2020 * 1000000);

    SetMockedTime(0);
    EXPECT_EQ(GetMockedTime(), 0);
    const int64_t before = SystemTimeSeconds();
    const int64_t now = CurrentTimeSeconds();
    const int64_t after = SystemTimeSeconds();
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

TEST(UtilTime, ClockResolutionsAgree)
{
    const int64_t u1 = CurrentTimeMicros();
    const int64_t ms = CurrentTimeMillis();
    const int64_t s = SystemTimeSeconds();
    const int64_t u2 = CurrentTimeMicros();
    EXPECT_LE(u1 / 1000, ms);
    EXPECT_LE(ms, u2 / 1000);
    EXPECT_LE(u1 / 1000000, s);
    EXPECT_LE(s, u2 / 1000000);
}

TEST(UtilTime, FormatDateTimeRendersUtc)
{
    struct Case {
        const char* pattern;
        int64_t t;
        const char* expected;
    };
    const Case cases[] = {
        {"%Y-%m-%d %H:%M:%S", 0, "1970-01-01 00:00:00"},
        {"%Y-%m-%d %H:%M:%S", 86400, "1970-01-02 00:00:00"},
        {"%Y-%m-%dT%H:%M:%SZ", 0, "1970-01-01T00:00:00Z"},
        {"%Y-%m-%d %H:%M:%S", 1588334400, "2020-05-01 12:00:00"},
        {"%Y-%m-%d", 951782400, "2000-02-29"},  // leap day
        {"%H:%M:%S", 45296, "12:34:56"},
        // Past the 32-bit limit of 2038.
        {"%Y-%m-%d %H:%M:%S", 2147483648LL, "2038-01-19 03:14:08"},
        {"%Y-%m-%dT%H:%M:%SZ", 4102444800LL, "2100-01-01T00:00:00Z"},
        {"%Y-%m-%d %H:%M:%S", -1, "1969-12-31 23:59:59"},
        {"block %Y", 0, "block 1970"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatDateTime(c.pattern, c.t), c.expected) << c.pattern << " " << c.t;
    }
}

TEST(UtilTime, FormatDateTimeOutsideTheCalendarDoesNotThrow)
{
    // A mock time far in the future reaches the log stamps; it must not throw.
    // Outside the calendar the count of seconds is shown instead.
    const std::pair<int64_t, const char*> cases[] = {
        {253402300799LL, "9999-12-31 23:59:59"},
        {253402300800LL, "253402300800"},
        {-17987443200LL, "1400-01-01 00:00:00"},
        {-17987443201LL, "-17987443201"},
        {100000000000000LL, "100000000000000"},
        {std::numeric_limits<int64_t>::max(), "9223372036854775807"},
        {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
    };
    for (const auto& c : cases) {
        std::string text;
        EXPECT_NO_THROW(text = FormatDateTime("%Y-%m-%d %H:%M:%S", c.first));
        EXPECT_EQ(text, c.second);
    }
}

// Runs body on a boost::thread whose interruption is requested before body
// starts; returns whether body ended with boost::thread_interrupted.
bool RunInterrupted(const std::function<void()>& body, bool* requestSeen)
{
    std::promise<void> interruptRequested;
    std::future<void> ready = interruptRequested.get_future();
    bool interrupted = false;
    boost::thread worker([&] {
        ready.wait();  // not an interruption point
        *requestSeen = boost::this_thread::interruption_requested();
        try {
            body();
        } catch (const boost::thread_interrupted&) {
            interrupted = true;
        }
    });
    worker.interrupt();
    interruptRequested.set_value();
    worker.join();
    return interrupted;
}

TEST(UtilTime, SleepMillisIsAnInterruptionPoint)
{
    bool seen = false;
    EXPECT_TRUE(RunInterrupted([] { SleepMillis(60000); }, &seen));
    EXPECT_TRUE(seen);
}

TEST(UtilTime, SleepMillisWithoutDurationIgnoresInterruption)
{
    bool seen = false;
    bool returned = false;
    EXPECT_FALSE(RunInterrupted(
        [&] {
            SleepMillis(0);
            SleepMillis(-5);
            SleepMillis(std::numeric_limits<int64_t>::min());
            returned = true;
        },
        &seen));
    EXPECT_TRUE(seen);
    EXPECT_TRUE(returned);
}

TEST(UtilTime, SleepMillisSleepsAtLeastTheTime)
{
    const int64_t start = CurrentTimeMicros();
    SleepMillis(20);
    EXPECT_GE(CurrentTimeMicros() - start, 20000);
}

TEST(InterruptFlag, StatesAndImmediateReturns)
{
    CInterruptFlag flag;
    EXPECT_FALSE(flag.IsSet());
    EXPECT_TRUE(flag.SleepMillis(0));
    EXPECT_TRUE(flag.SleepMillis(-10));
    EXPECT_TRUE(flag.SleepMillis(1));

    flag.Raise();
    EXPECT_TRUE(flag.IsSet());
    // While raised every sleep ends at once, also the longest ones.
    EXPECT_FALSE(flag.SleepMinutes(60));
    EXPECT_FALSE(flag.SleepSeconds(std::numeric_limits<int64_t>::max()));
    EXPECT_FALSE(flag.SleepMinutes(std::numeric_limits<int64_t>::max()));
    EXPECT_FALSE(flag.SleepMillis(0));

    flag.Reset();
    EXPECT_FALSE(flag.IsSet());
    EXPECT_TRUE(flag.SleepMillis(0));
    EXPECT_TRUE(flag.SleepMinutes(std::numeric_limits<int64_t>::min()));
}

TEST(InterruptFlag, RaiseWakesEverySleeper)
{
    CInterruptFlag flag;
    constexpr int sleepers = 3;
    std::atomic<int> started{0};
    std::vector<std::future<bool>> results;
    for (int i = 0; i < sleepers; ++i) {
        results.push_back(std::async(std::launch::async, [&] {
            ++started;
            // Returns true only if a whole minute passed unraised.
            return flag.SleepSeconds(60);
        }));
    }
    while (started.load() < sleepers) std::this_thread::yield();
    // Give the sleepers a moment to reach the wait; a Raise before that is
    // caught by the flag test and gives the same answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    flag.Raise();
    for (auto& r : results) EXPECT_FALSE(r.get());
}

} // namespace
