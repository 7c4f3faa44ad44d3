// The stop signals only call the stop callback: the process goes on.
#include <compat/signals.h>

#include <atomic>
#include <csignal>

#include <gtest/gtest.h>

namespace {

std::atomic<int> g_stops{0};
void CountStop() { g_stops.fetch_add(1); }

class StopSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(StopSignalTest, CallsTheCallbackAndKeepsRunning)
{
    ASSERT_TRUE(compat::InstallStopSignalHandlers(&CountStop));
    const int before = g_stops.load();
    ASSERT_EQ(std::raise(GetParam()), 0);
    // raise() returns only after the handler has run, so the count can be compared without
    // waiting.
    EXPECT_EQ(g_stops.load(), before + 1);
    // A second signal shows that the handler stays installed after its first run.
    ASSERT_EQ(std::raise(GetParam()), 0);
    EXPECT_EQ(g_stops.load(), before + 2);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

TEST(StopSignals, NoCallbackIgnoresTheSignal)
{
    ASSERT_TRUE(compat::InstallStopSignalHandlers(nullptr));
    EXPECT_EQ(std::raise(SIGTERM), 0);
    // Handlers are process-wide: without this the null callback would stay in place for later
    // tests.
    ASSERT_TRUE(compat::InstallStopSignalHandlers(&CountStop));
}

} // namespace
