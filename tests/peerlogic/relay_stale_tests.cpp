/*
 * Exercises three peer decisions with literal times and hand-made block indexes, so no connection
 * is needed: whether the tip looks stale, which extra outbound peer to evict, and what a chain
 * sync check does next. The first two run from tables. The third passes one state record through
 * successive calls, because each result depends on the deadline and flags left by the call before.
 */
#include <peerlogic/relay_stale.h>

#include <gtest/gtest.h>

#include <vector>

namespace {


TEST(StaleTipTest, StaleOnlyWithoutBlocksAndWithNothingInFlight)
{
    const int64_t now = 1700000000;
    struct Case {
        int64_t last;
        bool inFlight;
        bool stale;
    };
    // The limit is three times the 120 passed below, and strict: an age of 360 is still fresh, 361
    // is stale.
    const Case cases[] = {
        {now - 361, false, true},
        {now - 361, true, false},
        {now - 360, false, false},
        {now - 10, false, false},
    };
    for (const Case& c : cases) {
        std::atomic<int64_t> last{c.last};
        EXPECT_EQ(TipLooksStale(last, now, 120, c.inFlight), c.stale) << now - c.last;
    }
    // Nothing connected since start: the first test only records the time.
    std::atomic<int64_t> never{0};
    EXPECT_FALSE(TipLooksStale(never, now, 120, false));
    EXPECT_EQ(never, now);
}

TEST(OutboundEvictionTest, LeastRecentAnnouncerLosesTiesToTheHighestId)
{
    struct Case {
        std::vector<ExtraOutboundCandidate> peers;
        NodeId chosen;
    };
    // The second number decides and the lowest loses. In the fourth case 4 and 6 share 500, so the
    // higher id 6 goes, while 9 stays with 700. No candidates gives -1.
    const Case cases[] = {
        {{}, -1},
        {{{4, 0}, {9, 0}, {6, 0}}, 9},
        {{{4, 500}, {9, 700}, {6, 600}}, 4},
        {{{4, 500}, {9, 700}, {6, 500}}, 6},
        {{{12, 100}}, 12},
    };
    for (const Case& c : cases) EXPECT_EQ(ChooseOutboundToEvict(c.peers), c.chosen);
}

// StepChainSyncCheck finds these fields by name, so renaming one can break the build. Zero
// deadline and null header mean no check is running.
struct Check {
    int64_t m_deadline = 0;
    const CBlockIndex* m_work_header = nullptr;
    bool m_getheaders_sent = false;
    bool m_protected = false;
};

TEST(ChainSyncCheckTest, LaggingPeerIsProbedThenDropped)
{
    // Sized once, so the pprev pointers stay valid. Work is 2000 at the tip and 1000 at `behind`.
    std::vector<CBlockIndex> chain(20);
    for (size_t i = 0; i < chain.size(); ++i) {
        chain[i].nHeight = static_cast<int32_t>(i);
        chain[i].nChainWork = arith_uint256(100 * (i + 1));
        if (i > 0) chain[i].pprev = &chain[i - 1];
    }
    const CBlockIndex* tip = &chain[19];
    const CBlockIndex* behind = &chain[9];
    const int64_t t = 1700000000;

    Check check;
    EXPECT_EQ(StepChainSyncCheck(check, behind, tip, t), ChainSyncAction::None);
    EXPECT_EQ(check.m_deadline, t + CHAIN_SYNC_TIMEOUT);
    EXPECT_EQ(check.m_work_header, tip);
    // The deadline second itself still counts as in time.
    EXPECT_EQ(StepChainSyncCheck(check, behind, tip, t + CHAIN_SYNC_TIMEOUT), ChainSyncAction::None);
    EXPECT_EQ(StepChainSyncCheck(check, behind, tip, t + CHAIN_SYNC_TIMEOUT + 1), ChainSyncAction::SendGetHeaders);
    EXPECT_TRUE(check.m_getheaders_sent);
    EXPECT_EQ(check.m_deadline, t + CHAIN_SYNC_TIMEOUT + 1 + HEADERS_RESPONSE_TIME);
    EXPECT_EQ(StepChainSyncCheck(check, behind, tip, t + CHAIN_SYNC_TIMEOUT + 1 + HEADERS_RESPONSE_TIME),
              ChainSyncAction::None);
    EXPECT_EQ(StepChainSyncCheck(check, nullptr, tip, t + CHAIN_SYNC_TIMEOUT + 2 + HEADERS_RESPONSE_TIME),
              ChainSyncAction::Disconnect);

    // Reaching the tip's work ends the check.
    Check caught;
    (void)StepChainSyncCheck(caught, behind, tip, t);
    EXPECT_EQ(StepChainSyncCheck(caught, tip, tip, t + 10), ChainSyncAction::None);
    EXPECT_EQ(caught.m_deadline, 0);
    EXPECT_EQ(caught.m_work_header, nullptr);

    // Reaching the benchmark while the tip moved on restarts it against the new tip.
    Check moving;
    (void)StepChainSyncCheck(moving, behind, &chain[15], t);
    // The peer's 1700 passes the benchmark's 1600 but not the tip's 2000.
    EXPECT_EQ(StepChainSyncCheck(moving, &chain[16], tip, t + 100), ChainSyncAction::None);
    EXPECT_EQ(moving.m_deadline, t + 100 + CHAIN_SYNC_TIMEOUT);
    EXPECT_EQ(moving.m_work_header, tip);
}

} // namespace
