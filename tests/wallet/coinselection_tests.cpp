// The knapsack and its subset search over made-up coins, with seeded
// randomness; the selected-coin record and the coin-control defaults.
#include <wallet/coincontrol.h>
#include <wallet/coinselection.h>
#include <wallet/options.h>
#include <wallet/wallettx.h>

#include <policy/fees.h>
#include <util/logging.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/node_files.h"
#include "common/test_util.h"
#include "wallet/wallet_test_util.h"

namespace {

constexpr CAmount CENT = 1000000; // 0.01 coin, the change margin

// The low three bytes of n fill the first three bytes of the id, so ids differ for every n below
// 2^24; 999 gives e7 03 00. Ids compare byte by byte from the front, so they do not sort by n: 256
// (00 01 00) comes before 1 (01 00 00).
uint256 IdOf(uint32_t n)
{
    uint256 id;
    id.begin()[0] = static_cast<unsigned char>(n);
    id.begin()[1] = static_cast<unsigned char>(n >> 8);
    id.begin()[2] = static_cast<unsigned char>(n >> 16);
    id.begin()[31] = 0x5a;
    return id;
}

// The output index is 0 throughout, so n alone tells coins apart. Two coins made with the same n
// count as one member of a set, even when their values differ.
CSelectedCoin Coin(CAmount value, uint32_t n)
{
    return CSelectedCoin(COutPoint(IdOf(n), 0), CTxOut(value, CScript()));
}

/** Coins of these values, numbered from first on. */
std::vector<CSelectedCoin> Coins(const std::vector<CAmount>& values, uint32_t first = 1)
{
    std::vector<CSelectedCoin> coins;
    // The running number keeps coins of equal value apart; without it two coins of 9000000 would
    // collapse into one once chosen into a set.
    for (size_t i = 0; i < values.size(); ++i) coins.push_back(Coin(values[i], first + static_cast<uint32_t>(i)));
    return coins;
}

// Drops the ids and keeps repeats, so a choice can be compared by its amounts alone, whichever of
// several equal coins was picked.
std::multiset<CAmount> ValuesOf(const std::set<CSelectedCoin>& set)
{
    std::multiset<CAmount> values;
    for (const CSelectedCoin& c : set) values.insert(c.Value());
    return values;
}

// Adds the chosen coins up independently, as a check on the total that KnapsackSelect reports.
CAmount Sum(const std::set<CSelectedCoin>& set)
{
    CAmount total = 0;
    for (const CSelectedCoin& c : set) total += c.Value();
    return total;
}

// All 32 bits of n go into the seed, so different numbers give different seeds and a failing run
// can be repeated from its number.
uint256 Seed(uint32_t n)
{
    uint256 seed;
    seed.begin()[0] = static_cast<unsigned char>(n);
    seed.begin()[1] = static_cast<unsigned char>(n >> 8);
    seed.begin()[2] = static_cast<unsigned char>(n >> 16);
    seed.begin()[3] = static_cast<unsigned char>(n >> 24);
    seed.begin()[4] = 0xc5;
    return seed;
}

// The least sum of a subset of values that reaches target (by trying every
// subset); the sum of all when none does.
CAmount BruteForceBest(const std::vector<CAmount>& values, CAmount target)
{
    // Starting from the sum of all gives the answer for an unreachable target and an upper bound
    // for the others.
    CAmount best = 0;
    for (CAmount v : values) best += v;
    const uint32_t n = static_cast<uint32_t>(values.size());
    // Bit i of mask says whether values[i] is in the subset. The work is 2^n times n and the shift
    // is on 32 bits, so n has to stay small; the caller here goes up to 10, which is 1024 masks.
    for (uint32_t mask = 0; mask < (1u << n); ++mask) {
        CAmount total = 0;
        for (uint32_t i = 0; i < n; ++i) {
            if (mask & (1u << i)) total += values[i];
        }
        // With 8, 4, 2, 1 and target 6, best starts at 15, falls to 8 at mask 1 (the 8 alone) and
        // to 6 at mask 6 (4 + 2).
        if (total >= target && total < best) best = total;
    }
    return best;
}

// The Part's cases of the knapsack, each with several seeds: the choice
// must not depend on luck.
TEST(Knapsack, CasesOfTheSearch)
{
    struct Case {
        const char* what;
        std::vector<CAmount> values; // in the order met
        CAmount target;
        bool ok;
        // Amounts, not ids; left empty in the rows where ok is false.
        std::multiset<CAmount> chosen;
    };
    // Each row has one right answer, so every seed must reach it. For 39 cents, 7 + 13 + 19 is the
    // only exact subset of the six coins. In the rows with target 10000000, the change is compared
    // with a margin of 1000000: 6 + 4.5 leaves 0.5 cent and loses to the 50, while 9 + 3 leaves 2
    // cents and beats the 40.
    const Case cases[] = {
        {"a coin worth the target is taken alone, smaller coins before it", {CENT, 2 * CENT, 3 * CENT, 5 * CENT},
         3 * CENT, true, {3 * CENT}},
        {"a coin worth the target beats an exact sum of small ones", {2 * CENT, 3 * CENT, 5 * CENT, 8 * CENT},
         5 * CENT, true, {5 * CENT}},
        {"small coins summing to the target are all taken", {CENT, 2 * CENT, 4 * CENT}, 7 * CENT, true,
         {CENT, 2 * CENT, 4 * CENT}},
        {"only large coins: the smallest", {50 * CENT, 20 * CENT, 90 * CENT}, 5 * CENT, true, {20 * CENT}},
        {"small coins short of the target: the smallest large one", {CENT, CENT, 30 * CENT, 40 * CENT}, 10 * CENT,
         true, {30 * CENT}},
        {"everything short", {CENT, 2 * CENT}, 4 * CENT, false, {}},
        {"nothing to choose from", {}, CENT, false, {}},
        {"an exact subset is found among many", {7 * CENT, 11 * CENT, 13 * CENT, 17 * CENT, 19 * CENT, 23 * CENT},
         39 * CENT, true, {7 * CENT, 13 * CENT, 19 * CENT}},
        // 6 + 4.9 = 10.9 leaves 0.9 cent of change, below the margin: the
        // search with the raised target finds 6 + 5 = 11, change of a margin.
        {"change below the margin: the raised target's subset", {6000000, 5000000, 4900000}, 10000000, true,
         {6000000, 5000000}},
        // The best subset (10.5) leaves too little change: a large coin is better.
        {"subset with change below the margin loses to a large coin", {6000000, 4500000, 50000000}, 10000000, true,
         {50000000}},
        {"the same subset without a large coin", {6000000, 4500000}, 10000000, true, {6000000, 4500000}},
        // The best subset (18) costs more than the large coin (11).
        {"a large coin at most the subset's sum wins", {9000000, 9000000, 11000000}, 10000000, true, {11000000}},
        {"a subset below the large coin wins", {9000000, 3000000, 40000000}, 10000000, true, {9000000, 3000000}},
    };
    for (const Case& c : cases) {
        for (uint32_t seed = 0; seed < 8; ++seed) {
            // A fresh generator for each run makes the result depend on the seed alone, not on the
            // runs before it.
            CoinSelectionRandom random(Seed(seed));
            std::set<CSelectedCoin> set{Coin(1, 999)}; // cleared first
            // A leftover amount that has to be replaced even when the selection fails, where 0 is
            // expected.
            CAmount value = 12345;
            const bool ok = KnapsackSelect(Coins(c.values), c.target, set, value, random);
            EXPECT_EQ(ok, c.ok) << c.what;
            EXPECT_EQ(ValuesOf(set), c.chosen) << c.what << " seed " << seed;
            EXPECT_EQ(value, c.ok ? Sum(set) : 0) << c.what;
        }
    }
}

TEST(Knapsack, AmongEqualLargeCoinsTheFirstMetStays)
{
    // Three coins tie at 30 cents, numbered 3, 9, 1 in the list. The one met first has neither the
    // lowest nor the highest number, so a choice made by id order would show. The 40 in front
    // makes the search replace its first candidate once.
    const std::vector<CSelectedCoin> coins = {Coin(40 * CENT, 7), Coin(30 * CENT, 3), Coin(30 * CENT, 9),
                                              Coin(30 * CENT, 1)};
    CoinSelectionRandom random(Seed(1));
    std::set<CSelectedCoin> set;
    CAmount value = 0;
    ASSERT_TRUE(KnapsackSelect(coins, 10 * CENT, set, value, random));
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set.begin()->spentOutpoint, COutPoint(IdOf(3), 0));
}

TEST(Knapsack, ChosenSubsetIsLoggedUnderItsCategory)
{
    yelt_test::NodeFiles files;
    ASSERT_TRUE(files.OpenLog());
    // The mask is global to the process, so it is put back afterwards for the other tests.
    const uint32_t savedMask = g_logCategoryMask.load();
    CoinSelectionRandom random(Seed(2));
    std::set<CSelectedCoin> set;
    CAmount value = 0;

    // This first run has the category off and must leave no line; the second, with the same coins
    // and seed source, must leave one.
    ASSERT_TRUE(KnapsackSelect(Coins({6000000, 5000000, 4900000}), 10000000, set, value, random));
    g_logCategoryMask |= static_cast<uint32_t>(LogCategory::SelectCoins);
    ASSERT_TRUE(KnapsackSelect(Coins({6000000, 5000000, 4900000}), 10000000, set, value, random));
    g_logCategoryMask = savedMask;
    const std::string log = wallet_test::ReadWholeFile(files.LogPath());
    files.Restore();

    // Amounts are printed in whole coins of 100000000 units, so 6000000 reads 0.06.
    const std::string line = "SelectCoins() best subset: 0.06 0.05 total 0.11\n";
    const size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    // Searching again from one character past the first hit finds a second copy of the line, which
    // could only come from the first run.
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "logged with the category off too";
}

// Against every subset of small sets: the search never claims a sum that
// is short of the target or better than the best there is, its flags add up
// to what it reports, and for sets this small it finds the best.
TEST(SubsetSearch, MatchesBruteForceOnSmallSets)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    for (int trial = 0; trial < 300; ++trial) {
        // At most ten coins, so that trying every subset stays cheap over 300 trials.
        const size_t n = 1 + rng() % 10;
        std::vector<CAmount> values;
        CAmount total = 0;
        for (size_t i = 0; i < n; ++i) {
            values.push_back(1 + static_cast<CAmount>(rng() % 1000));
            total += values.back();
        }
        // Reverse iterators sort from largest to smallest, the order in which every direct call of
        // the search in these tests passes its coins.
        std::sort(values.rbegin(), values.rend());
        // The target lies between 1 and total, so some subset always reaches it. Every value is at
        // least 1, so the divisor is never zero, and total is at most 10000, which fits the cast.
        const CAmount target = 1 + static_cast<CAmount>(rng() % static_cast<uint32_t>(total));
        CoinSelectionRandom random(Seed(static_cast<uint32_t>(trial)));
        std::vector<char> flags;
        // No sum of flagged coins can be -1, so a result that was never written fails the
        // comparison below.
        CAmount best = -1;
        SearchBestSubset(Coins(values), total, target, flags, best, random);

        // This one has to stop the test, since the loop below indexes flags by coin.
        ASSERT_EQ(flags.size(), n);
        CAmount flagged = 0;
        for (size_t i = 0; i < n; ++i) flagged += flags[i] ? values[i] : 0;
        EXPECT_EQ(flagged, best) << "trial " << trial;
        EXPECT_GE(best, target) << "trial " << trial;
        EXPECT_EQ(best, BruteForceBest(values, target)) << "trial " << trial << " n " << n;
    }
}

// No exact sum exists (even values, odd target): the search gives up after
// its round limit, each round at most two passes, however many coins.
TEST(SubsetSearch, WorkIsBoundedWhenNoExactSumExists)
{
    for (size_t n : {size_t(1), size_t(50), size_t(5000)}) {
        std::vector<CAmount> values;
        CAmount total = 0;
        for (size_t i = 0; i < n; ++i) {
            // Values run through the even numbers 2 to 194 and repeat, so every subset has an even
            // sum.
            values.push_back(2 * static_cast<CAmount>(1 + i % 97));
            total += values.back();
        }
        std::sort(values.rbegin(), values.rend());
        CoinSelectionRandom random(Seed(7));
        SubsetSearchStats stats;
        std::vector<char> flags;
        CAmount best = 0;
        // The target is half the total if that is odd, otherwise one more. Fifty coins add up to
        // 2550, half is 1275, and that is the target; for one coin of 2 it is 1. An odd target can
        // never be met exactly, so no early stop cuts the count of rounds short.
        SearchBestSubset(Coins(values), total, total / 2 + 1 - (total / 2) % 2, flags, best, random, &stats);
        EXPECT_EQ(stats.searches, 1u);
        EXPECT_EQ(stats.rounds, static_cast<uint64_t>(SUBSET_SEARCH_ROUNDS)) << n;
        EXPECT_LE(stats.valuesVisited, 2 * stats.rounds * n) << n;
        // Together with the upper bound this puts the average round between one and two full
        // passes over the n coins.
        EXPECT_GE(stats.valuesVisited, stats.rounds * n) << n;
    }
}

TEST(SubsetSearch, StopsOnceTheTargetIsHit)
{
    CoinSelectionRandom random(Seed(3));
    SubsetSearchStats stats;
    std::vector<char> flags;
    CAmount best = 0;
    // All values together are the target: no round at all.
    SearchBestSubset(Coins({5, 3, 2}), 10, 10, flags, best, random, &stats);
    EXPECT_EQ(stats.rounds, 0u);
    EXPECT_EQ(best, 10);
    EXPECT_EQ(flags, std::vector<char>(3, 1));

    // Cleared so that the rounds checked below belong to the second search alone.
    stats = {};
    SearchBestSubset(Coins({8, 4, 2, 1}), 15, 6, flags, best, random, &stats);
    EXPECT_EQ(best, 6);
    EXPECT_LT(stats.rounds, static_cast<uint64_t>(SUBSET_SEARCH_ROUNDS));
    // Flags follow the order of the coins passed in. Only 4 + 2 makes 6 out of 8, 4, 2, 1, so the
    // positions are certain.
    EXPECT_EQ(flags, (std::vector<char>{0, 1, 1, 0}));
}

// Adversarial knapsacks: many coins just below the target and no exact
// sum, so both searches run to their limit; the work stays within two
// searches of the round limit.
TEST(Knapsack, WorkIsBoundedOnAdversarialSets)
{
    struct Case {
        const char* what;
        size_t count;
        CAmount value;
        CAmount target;
    };
    // In the first row 50 coins make 100 cents and 51 make 102, one unit short of a full cent of
    // change over the target. In the second a single coin misses the target by one unit, so two
    // are needed. In the third the coins are even and the target is odd.
    const Case cases[] = {
        {"many equal coins, target between multiples", 3000, 2 * CENT, 101 * CENT + 1},
        {"coins just below the target", 2000, 50 * CENT - 2, 50 * CENT - 1},
        {"dust against a large target", 4000, 2, 3001},
    };
    for (const Case& c : cases) {
        std::vector<CSelectedCoin> coins;
        // Numbering from 1 keeps thousands of equal coins distinct, so the chosen set holds as
        // many members as were picked.
        for (size_t i = 0; i < c.count; ++i) coins.push_back(Coin(c.value, static_cast<uint32_t>(i + 1)));
        CoinSelectionRandom random(Seed(11));
        SubsetSearchStats stats;
        std::set<CSelectedCoin> set;
        CAmount value = 0;
        ASSERT_TRUE(KnapsackSelect(coins, c.target, set, value, random, &stats)) << c.what;
        // Only reaching the target is asked for here, not the best sum; the limit on the work is
        // what matters.
        EXPECT_GE(value, c.target) << c.what;
        EXPECT_EQ(value, Sum(set)) << c.what;
        // One search for the target itself and at most one more for the target raised by the
        // change margin.
        EXPECT_LE(stats.searches, 2u) << c.what;
        EXPECT_LE(stats.rounds, 2u * SUBSET_SEARCH_ROUNDS) << c.what;
        EXPECT_LE(stats.valuesVisited, 2 * stats.rounds * c.count) << c.what;
    }
}

TEST(CoinSelectionRandom, SameSeedSameChoice)
{
    std::vector<CAmount> values;
    // Forty coins from 500000 to 539507, each far below the target, so a choice must combine many
    // of them and has many near-equal combinations to pick from.
    for (int i = 0; i < 40; ++i) values.push_back(CENT / 2 + 1013 * i);
    auto choose = [&](uint32_t seed) {
        CoinSelectionRandom random(Seed(seed));
        std::set<CSelectedCoin> set;
        CAmount value = 0;
        // EXPECT rather than ASSERT, because the fatal form returns without a value and cannot be
        // used in a lambda that returns a set.
        EXPECT_TRUE(KnapsackSelect(Coins(values), 7 * CENT + 17, set, value, random));
        return set;
    };
    EXPECT_EQ(choose(5), choose(5));

    // Built without a seed, so only the range of its numbers can be checked, not the numbers.
    CoinSelectionRandom random;
    for (int bound : {0, 1, 2, 7, 1000}) {
        for (int i = 0; i < 50; ++i) {
            const int j = random.ShuffleBelow(bound);
            EXPECT_GE(j, 0);
            // The result is below the bound, except that a bound of 0 is treated like 1: both must
            // give 0.
            EXPECT_LT(j, std::max(bound, 1));
        }
    }
}

TEST(SelectedCoin, BuiltFromAWalletTransaction)
{
    CMutableTransaction mtx;
    // Two outputs with different values and scripts, so that picking the wrong index would show.
    mtx.vout.emplace_back(5 * CENT, CScript() << OP_1);
    mtx.vout.emplace_back(7 * CENT, CScript() << OP_2);
    CWalletTx wtx(nullptr, std::make_shared<const CTransaction>(mtx));

    const CSelectedCoin coin(&wtx, 1);
    EXPECT_EQ(coin.spentOutpoint, COutPoint(wtx.GetHash(), 1));
    EXPECT_EQ(coin.spentOutput, mtx.vout[1]);

    std::vector<CSelectedCoin> empty(1);
    EXPECT_TRUE(empty[0].spentOutpoint.IsNull());
    EXPECT_TRUE(empty[0].spentOutput.IsNull());

    // Just past the last of the two outputs, a negative index, and the largest int.
    for (int bad : {2, -1, std::numeric_limits<int>::max()}) {
        try {
            CSelectedCoin c(&wtx, bad);
            // Reached only if the constructor did not throw.
            ADD_FAILURE() << bad;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "The output index is out of range");
        }
    }
    try {
        // Index 0 is harmless in itself, so the refusal here is due to the null transaction and
        // has its own exception type.
        CSelectedCoin c(nullptr, 0);
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "walletTx should not be null");
    }
}

TEST(SelectedCoin, OrderIsTheOutpointsBytesThenIndex)
{
    uint256 low;
    uint256 high;
    low.begin()[0] = 0x01;
    low.begin()[31] = 0xff; // the last byte weighs least in this order
    // Read as a little-endian number, low would be the larger because of its final ff; compared
    // from the first byte it is the smaller, 01 against 02.
    high.begin()[0] = 0x02;
    const CTxOut out(CENT, CScript());
    // The lower id carries the higher index, so this also shows that the id decides before the
    // index is looked at.
    EXPECT_LT(CSelectedCoin(COutPoint(low, 5), out), CSelectedCoin(COutPoint(high, 0), out));
    // The index compares as unsigned: as a signed 32-bit number 0x80000000 would be negative and
    // sort before 1.
    EXPECT_LT(CSelectedCoin(COutPoint(low, 1), out), CSelectedCoin(COutPoint(low, 0x80000000), out));

    // One outpoint is one member, whatever the copy of its output says.
    std::set<CSelectedCoin> set{CSelectedCoin(COutPoint(low, 1), out),
                                CSelectedCoin(COutPoint(low, 1), CTxOut(2 * CENT, CScript()))};
    EXPECT_EQ(set.size(), 1u);
}

TEST(COutputText, NamesTransactionIndexDepthAndValue)
{
    CMutableTransaction mtx;
    mtx.vout.emplace_back(CENT, CScript());
    mtx.vout.emplace_back(123456789, CScript());
    CWalletTx wtx(nullptr, std::make_shared<const CTransaction>(mtx));
    COutput out;
    out.walletTx = &wtx;
    out.outputIndex = 1;
    out.depth = 3;
    // The bracketed value is that of output 1, not of output 0, in coins with all eight decimals.
    EXPECT_EQ(out.ToString(), "COutput(" + wtx.GetHash().HexText() + ", 1, 3) [1.23456789]");
}

TEST(CoinControl, ResetTakesTheWalletWideDefaults)
{
    const WalletSettings saved = g_walletSettings;
    g_walletSettings.changeType = ADDRESS_TYPE_BECH32;
    g_walletSettings.walletRbf = true;

    // Construction alone already takes both values from the global settings, without a call to
    // Reset.
    CCoinControlOptions control;
    EXPECT_EQ(control.changeType, ADDRESS_TYPE_BECH32);
    EXPECT_TRUE(control.signalReplaceable);
    control.allowOtherInputs = true;
    control.allowWatchOnly = true;
    control.overrideFeeRate = true;
    control.feeRate = CFeeRatePerKB(5000);
    control.confirmTarget = 3;
    control.feeMode = FeeEstimateStyle::Conservative;
    control.changeDestination = CKeyID();
    control.selectedOutpoints.insert(COutPoint(IdOf(1), 0));
    EXPECT_TRUE(control.HasSelection());

    // The settings go back before Reset, so Reset has to read them anew; values remembered from
    // construction would not do.
    g_walletSettings = saved;
    control.Reset();
    // From here on, each field changed above is checked: two follow the wallet settings, the
    // others return to fixed defaults or to empty.
    EXPECT_EQ(control.changeDestination, CTxDestination(CNoDestination()));
    EXPECT_EQ(control.changeType, saved.changeType);
    EXPECT_FALSE(control.allowOtherInputs);
    EXPECT_FALSE(control.allowWatchOnly);
    EXPECT_FALSE(control.overrideFeeRate);
    EXPECT_FALSE(control.feeRate.has_value());
    EXPECT_FALSE(control.confirmTarget.has_value());
    EXPECT_EQ(control.signalReplaceable, saved.walletRbf);
    EXPECT_EQ(control.feeMode, FeeEstimateStyle::Unset);
    EXPECT_FALSE(control.HasSelection());
}

} // namespace
