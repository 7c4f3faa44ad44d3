/*
 * Exercises the validation verdict object, the chain warnings, the initial-download test, the
 * progress estimate, the alert command and the ordering of chain candidates. The tests of warnings
 * and initial download depend on process-wide globals, so they run in a fixture that puts those
 * globals into a known state before and after each test. Such a test fixes the clock, builds a
 * small tree of block entries, makes one entry the active tip and then calls the function under
 * test.
 */
#include <consensus/validation.h>

#include "block_tree_fixture.h"

#include <util/args.h>
#include <util/utiltime.h>
#include <util/ui_interface.h>
#include <util/warnings.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using yelt_test::BlockTree;

TEST(ValidationState, VerdictsAndScores)
{
    CValidationState state;
    EXPECT_TRUE(state.IsValid());
    // DoS and Invalid hand back their first or second argument (here false, below true), so a
    // caller can return the verdict in one statement. Reason, code, corruption flag and debug text
    // come from the latest call, which is why "d1" is gone after the second one.
    EXPECT_FALSE(state.DoS(10, false, REJECT_CODE_INVALID, "first", false, "d1"));
    EXPECT_TRUE(state.DoS(5, true, REJECT_CODE_DUPLICATE, "second", true));
    // Starts at a value the scores can't add up to, so the 15 below shows that IsInvalid wrote it.
    int score = -1;
    ASSERT_TRUE(state.IsInvalid(score));
    EXPECT_EQ(score, 15); // scores add up
    EXPECT_EQ(state.GetRejectCode(), REJECT_CODE_DUPLICATE);
    EXPECT_EQ(state.GetRejectReason(), "second");
    EXPECT_TRUE(state.CorruptionPossible());
    EXPECT_EQ(state.GetDebugMessage(), "");

    // Invalid adds nothing to the score, which stays at 15, but it still replaces the corruption
    // flag set by the call before.
    EXPECT_FALSE(state.Invalid(false, REJECT_CODE_NONSTANDARD, "third"));
    ASSERT_TRUE(state.IsInvalid(score));
    EXPECT_EQ(score, 15);
    EXPECT_FALSE(state.CorruptionPossible());

    // An error is sticky: later verdicts overwrite reason and code only.
    CValidationState failed;
    EXPECT_FALSE(failed.Error("disk gone"));
    EXPECT_TRUE(failed.IsError());
    EXPECT_EQ(failed.GetRejectReason(), "disk gone");
    failed.DoS(100, false, REJECT_CODE_INVALID, "bad-blk");
    EXPECT_TRUE(failed.IsError());
    // IsInvalid answers false for an error, even though the verdict just recorded carried a score
    // of 100.
    EXPECT_FALSE(failed.IsInvalid(score));
    EXPECT_EQ(failed.GetRejectReason(), "bad-blk");
    EXPECT_EQ(failed.GetRejectCode(), REJECT_CODE_INVALID);
    failed.DoS(0, false, 0, "later");
    EXPECT_TRUE(failed.IsError());

    // Error after a verdict keeps the verdict's reason.
    CValidationState invalidThenError;
    invalidThenError.DoS(1, false, REJECT_CODE_INVALID, "reason");
    invalidThenError.Error("ignored");
    EXPECT_TRUE(invalidThenError.IsError());
    EXPECT_EQ(invalidThenError.GetRejectReason(), "reason");
}

TEST(ValidationState, RejectCodes)
{
    const unsigned int codes[] = {REJECT_CODE_MALFORMED,   REJECT_CODE_INVALID,          REJECT_CODE_OBSOLETE,
                                  REJECT_CODE_DUPLICATE,   REJECT_CODE_NONSTANDARD,      REJECT_CODE_INSUFFICIENT_FEE,
                                  REJECT_CODE_CHECKPOINT};
    // Written as plain numbers, so that changing a constant fails here. Both arrays are matched by
    // position and must keep the same order and length as the loop bound.
    const unsigned int expected[] = {0x01, 0x10, 0x11, 0x12, 0x40, 0x42, 0x43};
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(codes[i], expected[i]);
}

TEST(ValidationState, TextForm)
{
    // The text is the reason, then a comma and the debug message only if that message isn't empty,
    // then the code in decimal: 0x10 prints as 16. An empty reason still leaves the space before
    // the bracket.
    const struct {
        const char* reason;
        const char* debug;
        unsigned int code;
        const char* text;
    } cases[] = {
        {"bad-txns-vin-empty", "", 16, "bad-txns-vin-empty (code 16)"},
        {"bad-txns-vin-empty", "x", 16, "bad-txns-vin-empty, x (code 16)"},
        {"", "", 0, " (code 0)"},
        {"high-hash", "proof of work failed", 0x10, "high-hash, proof of work failed (code 16)"},
    };
    for (const auto& c : cases) {
        CValidationState state;
        state.Invalid(false, c.code, c.reason, c.debug);
        EXPECT_EQ(FormatValidationStateText(state), c.text);
    }
}

TEST(ValidationState, BadHeight)
{
    CValidationState state;
    EXPECT_FALSE(RejectBadHeight(state));
    int score = 0;
    ASSERT_TRUE(state.IsInvalid(score));
    EXPECT_EQ(score, 100);
    EXPECT_EQ(state.GetRejectCode(), REJECT_CODE_INVALID);
    EXPECT_EQ(state.GetRejectReason(), "bad-height");
    EXPECT_FALSE(state.CorruptionPossible());
}

// Resets every global the chain warnings and the initial-download test read.
class ChainStateGlobals : public ::testing::Test
{
protected:
    // Runs before the test body, so globals changed by an earlier test outside this fixture don't
    // leak in.
    void SetUp() override { Reset(); }
    void TearDown() override
    {
        // TearDown runs while the tree member still exists. Clearing the tip and fork pointers
        // here keeps them from pointing at entries of a tree that is about to be destroyed.
        Reset();
        SetMockedTime(0);
    }
    static void Reset()
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        chainActive.AssignTip(nullptr);
        pindexBestInvalid = nullptr;
        pindexBestForkTip = nullptr;
        pindexBestForkBase = nullptr;
        fImporting = false;
        fReindexing = false;
        nMinimumChainWork = 0;
        nMaxTipAge = DEFAULT_MAX_TIP_AGE;
        SetForkWarning(false);
        SetInvalidChainWarning(false);
        // Once the download test has answered false it keeps doing so for the whole process.
        // Without this reset, the outcome of a test would depend on which tests ran before it.
        TEST_ResetInitialDownloadLatch();
        g_argStore.ParseCommandLine(0, nullptr); // no "-alertnotify"
    }

    BlockTree tree;
};

TEST_F(ChainStateGlobals, InitialDownloadUntilCaughtUpThenLatched)
{
    const int64_t now = 1700000000;
    SetMockedTime(now);
    // Ten blocks have nine gaps of 100 seconds between them: now - 2000 + 900 = now - 1100.
    CBlockIndex* tip = tree.Chain(10, static_cast<uint32_t>(now - 2000), 100); // tip time now - 1100

    EXPECT_TRUE(InInitialBlockDownload()); // no tip

    chainActive.AssignTip(tip);
    // Every row has to expect true. The first false answer latches, and rows after it would no
    // longer test their own condition.
    const struct {
        bool importing;
        bool reindexing;
        arith_uint256 minimumWork;
        int64_t maxTipAge;
        bool initial;
    } cases[] = {
        {true, false, 0, DEFAULT_MAX_TIP_AGE, true},
        {false, true, 0, DEFAULT_MAX_TIP_AGE, true},
        {false, false, tip->nChainWork + 1, DEFAULT_MAX_TIP_AGE, true}, // too little work
        {false, false, 0, 1099, true},                                  // tip older than now - age
    };
    for (const auto& c : cases) {
        fImporting = c.importing;
        fReindexing = c.reindexing;
        nMinimumChainWork = c.minimumWork;
        nMaxTipAge = c.maxTipAge;
        EXPECT_EQ(InInitialBlockDownload(), c.initial);
    }

    // A tip exactly at now - age is recent enough ("older" is strict); then
    // the answer latches.
    fImporting = false;
    fReindexing = false;
    nMinimumChainWork = tip->nChainWork;
    nMaxTipAge = 1100;
    EXPECT_FALSE(InInitialBlockDownload());
    // Importing, a tight age limit and a missing tip would each have given true before the latch;
    // now they are ignored.
    fReindexing = true;
    nMaxTipAge = 1;
    chainActive.AssignTip(nullptr);
    EXPECT_FALSE(InInitialBlockDownload());
}

TEST(VerificationProgress, EstimatesWithinZeroAndOne)
{
    BlockTree tree;
    CBlockIndex* e = tree.Add(nullptr, 1600000000);
    // The expected values hold at whatever time the test runs: either the rate is 0, so elapsed
    // time adds nothing, or the result is clamped to 0 or 1. In the first row 50 of 100
    // transactions give 0.5.
    const struct {
        uint32_t chainTx;
        ChainTxStats stats;
        double expected;
    } cases[] = {
        {50, {1600000000, 100, 0.0}, 0.5},
        {0, {0, 0, 0.0}, 0.0},                  // no statistics: 0, not NaN
        {100, {0, 100, -1e-8}, 1.0},            // total (about 83) below the count: clamped
        {200, {0, 100, 0.0}, 1.0},              // past the statistics, no rate: the entry's own count
        {10, {0, 0, -1.0}, 0.0},                // a negative total: 0
    };
    for (const auto& c : cases) {
        e->nChainTx = c.chainTx;
        const double progress = EstimateVerificationProgress(c.stats, e);
        EXPECT_FALSE(std::isnan(progress));
        EXPECT_DOUBLE_EQ(progress, c.expected) << c.chainTx;
    }
    EXPECT_EQ(EstimateVerificationProgress(ChainTxStats{}, nullptr), 0.0);

    // The main network's statistics put a block at their own count below 1.
    const ChainTxStats main = CreateChainParams("main")->TxStats();
    // The entry sits exactly at the recorded count. Progress still stays below 1, because the
    // transaction rate adds to the estimated total for the time that has passed since.
    e->nChainTx = static_cast<uint32_t>(main.nStatTxCount);
    const double progress = EstimateVerificationProgress(main, e);
    EXPECT_GT(progress, 0.0);
    EXPECT_LT(progress, 1.0);
}

TEST_F(ChainStateGlobals, ForkWarningLastsFor71Blocks)
{
    const int64_t now = 1700000000;
    SetMockedTime(now);
    // Heights run from 0 to 199 and the tip's time is now - 60, recent enough to count as caught
    // up.
    CBlockIndex* tip = tree.Chain(200, static_cast<uint32_t>(now - 200 * 60), 60);
    chainActive.AssignTip(tip);
    // This answer latches as well, so the download test stays false for all the rows below.
    ASSERT_FALSE(InInitialBlockDownload());

    std::lock_guard<std::recursive_mutex> lock(cs_main);
    const struct {
        int depth; // active height - fork tip height
        bool warned;
    } cases[] = {{0, true}, {71, true}, {72, false}, {100, false}};
    for (const auto& c : cases) {
        SetForkWarning(false);
        // Only heights matter here, so both fork entries are taken from the active chain itself.
        // For depth 72 the fork tip is at 199 - 72 = 127 and the base at 117. Both are set again
        // in each row, because the check clears the fork tip once it is too deep.
        pindexBestForkBase = tip->FindAncestor(tip->nHeight - c.depth - 10);
        pindexBestForkTip = tip->FindAncestor(tip->nHeight - c.depth);
        CheckForkWarningConditions();
        EXPECT_EQ(HasForkWarning(), c.warned) << c.depth;
        EXPECT_EQ(pindexBestForkTip != nullptr, c.warned) << c.depth;
    }
}

TEST_F(ChainStateGlobals, InvalidChainWithMuchMoreWorkWarns)
{
    const int64_t now = 1700000000;
    SetMockedTime(now);
    CBlockIndex* genesis = tree.Add(nullptr, static_cast<uint32_t>(now - 100000));
    CBlockIndex* tip = tree.Extend(genesis, 20);
    // A competing branch: 20 blocks keep level with the tip, 27 are 7 ahead.
    CBlockIndex* branch20 = tree.Extend(genesis, 20, 61);
    // The test pins the two sides loosely: equal work doesn't warn and seven blocks more does. The
    // exact limit in between isn't checked.
    CBlockIndex* branch27 = tree.Extend(branch20, 7, 61);
    // Only the tip is moved to the present; its age is what the download test looks at.
    tip->nTime = static_cast<uint32_t>(now);
    chainActive.AssignTip(tip);
    ASSERT_FALSE(InInitialBlockDownload());

    std::lock_guard<std::recursive_mutex> lock(cs_main);
    // With no best invalid block yet, this one is recorded, although its work is too little for a
    // warning.
    InvalidChainFound(branch20);
    EXPECT_EQ(pindexBestInvalid, branch20);
    EXPECT_EQ(GetWarnings("rpc"), "");

    InvalidChainFound(branch27);
    EXPECT_EQ(pindexBestInvalid, branch27);
    EXPECT_NE(GetWarnings("rpc").find("We do not appear to fully agree"), std::string::npos);
    // The invalid-chain warning and the fork warning are separate flags; raising the first leaves
    // the second alone.
    EXPECT_FALSE(HasForkWarning());

    // Less work than the best invalid block: it stays the best.
    InvalidChainFound(branch20);
    EXPECT_EQ(pindexBestInvalid, branch27);
    // The warning remains, since the best invalid block is still the one seven ahead.
    EXPECT_NE(GetWarnings("rpc"), "");
}

TEST(AlertNotify, MessageCannotLeaveItsQuotes)
{
    // Quotes, '#', '$' and backticks are dropped from the message before it is wrapped in single
    // quotes, so the opening quote in the fourth result is the added one. Each "%s" is found as
    // plain text, not as a printf format: in "%%s" the first '%' simply stays.
    const struct {
        const char* command;
        const char* message;
        const char* expected;
    } cases[] = {
        {"echo %s", "it's done", "echo 'its done'"},
        {"a %s b %s", "x", "a 'x' b 'x'"},
        {"log", "anything", "log"},
        {"echo %s", "'; rm -rf / #\"$(x)`y`", "echo '; rm -rf / (x)y'"},
        {"%%s", "m", "%'m'"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatAlertCommand(c.command, c.message), c.expected) << c.message;
}

TEST(AlertNotify, SignalsTheInterface)
{
    int changed = 0;
    auto conn = g_uiSignals.WarningsChanged.connect([&] { ++changed; });
    g_argStore.ParseCommandLine(0, nullptr);
    RunAlertNotify("no command configured");
    // The handler refers to a local variable while the signal object is global, so it must be
    // disconnected before the test returns. The signal is sent even with no command to run.
    conn.disconnect();
    EXPECT_EQ(changed, 1);
}

TEST(WorkComparator, OrdersCandidates)
{
    CBlockIndex entries[4];
    entries[0].nChainWork = 10;
    entries[1].nChainWork = 20;
    entries[2].nChainWork = 20;
    entries[3].nChainWork = 20;
    entries[1].nSequenceId = 5;
    entries[2].nSequenceId = 3; // arrived earlier: preferred, so sorts after [1]
    entries[3].nSequenceId = 3;
    // less(a, b) means that a is the worse candidate, so the best one ends up last in an ordered
    // set. Work decides first, then the sequence id, then the address.
    const CBlockIndexWorkComparator less;
    EXPECT_TRUE(less(&entries[0], &entries[1]));
    EXPECT_FALSE(less(&entries[1], &entries[0]));
    EXPECT_TRUE(less(&entries[1], &entries[2]));
    EXPECT_FALSE(less(&entries[2], &entries[1]));
    // Equal work and sequence: the higher address sorts first.
    EXPECT_TRUE(less(&entries[3], &entries[2]));
    EXPECT_FALSE(less(&entries[2], &entries[3]));
    // An entry must not sort before itself; ordered containers rely on this.
    EXPECT_FALSE(less(&entries[2], &entries[2]));
}

} // namespace
