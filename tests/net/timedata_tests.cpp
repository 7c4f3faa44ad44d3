/*
 * Tests the rolling median and the clock offset computed from the times peers report. Samples go
 * in through RecordPeerTimeSample, one per address, and the offset is read back with
 * GetNetworkTimeOffset. The samples, the limit option and the warning text are process-wide, so
 * the fixture resets them around each test and collects the message boxes shown meanwhile.
 */
#include <net/netbase.h>
#include <net/timedata.h>

#include <util/args.h>
#include <util/ui_interface.h>
#include <util/utiltime.h>
#include <util/warnings.h>

#include <gtest/gtest.h>

namespace {

class TimeDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TEST_ResetTimeData();
        g_argStore.OverrideArg("-maxtimeadjustment", "2100");
        // Stands in for the user interface: it keeps the text and style of each box and reports it
        // as handled.
        m_conn = g_uiSignals.MessageBox.connect([this](const std::string& msg, const std::string&, uint32_t style) {
            m_boxes.push_back(msg);
            m_style = style;
            return true;
        });
    }
    void TearDown() override
    {
        // The handler captures this, so it has to be disconnected before the fixture is destroyed.
        m_conn.disconnect();
        g_argStore.OverrideArg("-maxtimeadjustment", "2100");
        TEST_ResetTimeData();
        SetGeneralWarning("");
    }

    // A distinct peer address per call.
    CNetAddress Peer()
    {
        ++m_next;
        return ParseNumericEndpoint("8.8." + std::to_string(m_next / 250) + "." + std::to_string(m_next % 250 + 1), 1);
    }
    void Samples(std::initializer_list<int64_t> values)
    {
        for (int64_t v : values) RecordPeerTimeSample(Peer(), v);
    }

    std::vector<std::string> m_boxes;
    uint32_t m_style = 0;
    int m_next = 0;
    boost::signals2::connection m_conn;
};

} // namespace

TEST(RollingMedianTest, MedianOfRecentValues)
{
    // Holds five values at most; the initial 15 counts as one of them.
    CRollingMedian<int64_t> m(5, 15);
    EXPECT_EQ(m.Median(), 15);
    m.Add(20);
    EXPECT_EQ(m.Median(), 17); // (15 + 20) / 2
    m.Add(30);
    EXPECT_EQ(m.Median(), 20);
    // In order 3, 15, 20, 30: an even count takes the mean of the middle two, rounded toward zero.
    m.Add(3);
    EXPECT_EQ(m.Median(), 17); // (15 + 20) / 2
    m.Add(7);
    EXPECT_EQ(m.Median(), 15);
    m.Add(18); // drops the initial 15
    EXPECT_EQ(m.Count(), 5u);
    EXPECT_EQ(m.Ordered(), (std::vector<int64_t>{3, 7, 18, 20, 30}));
    EXPECT_EQ(m.Median(), 18);
    CRollingMedian<int64_t> neg(4, -3);
    neg.Add(-4);
    EXPECT_EQ(neg.Median(), -3); // -7 / 2 truncates toward zero
}

TEST_F(TimeDataTest, OffsetIsTheMedianFromTheFourthPeer)
{
    // A starting 0 is part of the median, so these make four values. The next sample gives 0, 10,
    // 20, 30, 40 with the middle at 20.
    Samples({10, 20, 30});
    EXPECT_EQ(GetNetworkTimeOffset(), 0);
    Samples({40});
    EXPECT_EQ(GetNetworkTimeOffset(), 20);
    // Only odd counts recompute: a sixth value changes nothing yet.
    Samples({1000});
    EXPECT_EQ(GetNetworkTimeOffset(), 20);
    // Seven values now, 0, 10, 20, 30, 40, 1000, 1000, with 30 in the middle.
    Samples({1000});
    EXPECT_EQ(GetNetworkTimeOffset(), 30);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(TimeDataTest, OneSamplePerAddress)
{
    CNetAddress a = Peer();
    RecordPeerTimeSample(a, 10);
    RecordPeerTimeSample(a, 500);                                             // ignored
    RecordPeerTimeSample(CNetEndpoint(a, 9999), 500);                         // another port: same address
    Samples({20, 30, 40});
    // Four addresses plus the starting 0 give 20; had a 500 been counted, the result would differ.
    EXPECT_EQ(GetNetworkTimeOffset(), 20);
}

TEST_F(TimeDataTest, FarOffsetFallsBackToOwnClockAndWarnsOnce)
{
    // The median 3000 exceeds the limit of 2100 set in SetUp, so the offset falls back to 0.
    Samples({3000, 3000, 3000, 3000});
    EXPECT_EQ(GetNetworkTimeOffset(), 0);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].find("Yeltcoin Core will not work properly"), std::string::npos);
    EXPECT_EQ(m_style, 0x10000401u);
    EXPECT_NE(GetWarnings("statusbar").find("Please check that your computer's date and time"), std::string::npos);
    // The later recomputation, at nine values, must not open a second box.
    Samples({3000, 3000, 3000, 3000});
    EXPECT_EQ(m_boxes.size(), 1u);
}

TEST_F(TimeDataTest, NoWarningWhenSomePeerIsClose)
{
    // One peer within five minutes of our clock is enough to hold back the warning, though the
    // offset is still refused.
    Samples({120, 3000, 3000, 3000});
    EXPECT_EQ(GetNetworkTimeOffset(), 0);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(TimeDataTest, FiveMinuteBoundary)
{
    Samples({300, 3000, 3000, 3000});
    EXPECT_EQ(m_boxes.size(), 1u); // 300 is not within five minutes
    // The reset also forgets that a warning was shown. m_boxes belongs to the fixture and is
    // cleared separately.
    TEST_ResetTimeData();
    m_boxes.clear();
    Samples({299, 3000, 3000, 3000});
    EXPECT_TRUE(m_boxes.empty());
    TEST_ResetTimeData();
    // Closeness is judged by distance, so -299 counts like 299.
    Samples({-299, -3000, -3000, -3000});
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(TimeDataTest, ZeroAndNegativeBounds)
{
    for (const char* bound : {"0", "-5"}) {
        TEST_ResetTimeData();
        g_argStore.OverrideArg("-maxtimeadjustment", bound);
        Samples({10, 10, 10, 10});
        EXPECT_EQ(GetNetworkTimeOffset(), 0) << bound;
    }
    TEST_ResetTimeData();
    g_argStore.OverrideArg("-maxtimeadjustment", "100");
    // The limit is inclusive: an offset of exactly 100 is still applied.
    Samples({100, 100, 100, 100});
    EXPECT_EQ(GetNetworkTimeOffset(), 100);
    // Extreme values are samples like any other.
    TEST_ResetTimeData();
    // INT64_MIN has no positive counterpart in 64 bits, so range checks on the offset must not
    // rely on negating it.
    Samples({INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN});
    EXPECT_EQ(GetNetworkTimeOffset(), 0);
}

TEST_F(TimeDataTest, SamplingStopsAfterTwoHundredAddresses)
{
    for (int i = 0; i < 199; ++i) Samples({5});
    EXPECT_EQ(GetNetworkTimeOffset(), 5);
    // The 200th address is recorded, the rest never are.
    for (int i = 0; i < 300; ++i) Samples({-1000});
    EXPECT_EQ(GetNetworkTimeOffset(), 5);
}

TEST_F(TimeDataTest, AdjustedTimeFollowsMockTime)
{
    Samples({60, 60, 60, 60});
    SetMockedTime(1700000000);
    EXPECT_EQ(GetNetworkAdjustedTime(), 1700000060);
    // Zero returns to the real clock, so later tests do not run at a frozen time.
    SetMockedTime(0);
}
