/*
 * Checks that ConfigureLogging turns the command line into the four global log switches and then
 * writes its banner, with or without time stamps. The switches are process-wide, so the fixture
 * saves them before each test and puts them back afterwards. The banner tests pass
 * -printtoconsole, since they read the text from captured stdout.
 */
#include <gtest/gtest.h>

#include <node/logsetup.h>
#include <util/clientversion.h>

#include "node_test_util.h"

namespace {

struct Switches {
    bool console, stamps, micros, ips;
};

class LogSetupTest : public ::testing::Test {
protected:
    // The initializers follow the field order of Switches, so reordering the fields would restore
    // the wrong globals.
    void SetUp() override { m_saved = {g_logToConsole, g_logTimestamps, g_logTimeMicros, g_logIpAddresses}; }
    void TearDown() override
    {
        g_logToConsole = m_saved.console;
        g_logTimestamps = m_saved.stamps;
        g_logTimeMicros = m_saved.micros;
        g_logIpAddresses = m_saved.ips;
    }
    Switches m_saved{};
};

TEST_F(LogSetupTest, FlagsFromOptions)
{
    struct Case {
        std::vector<std::string> args;
        Switches expect;
    };
    // A bare -printtoconsole counts as 1, while the value "yes" leaves the switch off.
    const std::vector<Case> cases = {
        {{}, {false, true, false, false}},
        {{"-printtoconsole"}, {true, true, false, false}},
        {{"-printtoconsole=1"}, {true, true, false, false}},
        {{"-printtoconsole=yes"}, {false, true, false, false}},
        {{"-logtimestamps=0", "-logtimemicros"}, {false, false, true, false}},
        {{"-logips", "-nologtimestamps"}, {false, false, false, true}},
    };
    for (const Case& c : cases) {
        node_test::SetArgs(c.args);
        {
            // The banner goes to the console so the test never touches a file.
            node_test::LogCapture log;
            ConfigureLogging();
            // The switches are read while the capture is alive, because its destructor overwrites
            // the console and time stamp switches with the values they had before.
            EXPECT_EQ(g_logTimestamps, c.expect.stamps);
            EXPECT_EQ(g_logTimeMicros, c.expect.micros);
            EXPECT_EQ(g_logIpAddresses, c.expect.ips);
            EXPECT_EQ(g_logToConsole, c.expect.console);
        }
    }
}

TEST_F(LogSetupTest, BannerWithoutStamps)
{
    node_test::SetArgs({"-printtoconsole", "-logtimestamps=0"});
    testing::internal::CaptureStdout();
    ConfigureLogging();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, std::string(20, '\n') + "Yeltcoin Core version " + FullVersionString() + " (release build)\n");
}

TEST_F(LogSetupTest, BannerStampedOnceAtLineStart)
{
    node_test::SetArgs({"-printtoconsole"});
    // A stamp is due only at the start of a line, and earlier output may have ended in the middle
    // of one.
    g_logAtLineStart = true;
    testing::internal::CaptureStdout();
    ConfigureLogging();
    const std::string out = testing::internal::GetCapturedStdout();
    // One stamped line holding only the prefix, nineteen empty ones, then the
    // stamped version line.
    const size_t first = out.find('\n');
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(out[first - 1], ' ');
    // The first of these twenty newlines ends the stamped line, and the other nineteen are the
    // empty lines.
    EXPECT_EQ(out.substr(first, 20), std::string(20, '\n'));
    const std::string rest = out.substr(first + 20);
    EXPECT_NE(rest.find(" Yeltcoin Core version "), std::string::npos);
    EXPECT_NE(rest.front(), 'Y');
}

} // namespace
