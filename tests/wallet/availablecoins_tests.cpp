// The wallet's available coins and their selection on a wallet following a
// regtest chain and the node's pool: what the listing offers under each
// filter, key-value outputs, locked outpoints, the namespace's output, the
// preset inputs and the depth rows of the selection.
#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <policy/txmempool.h>
#include <script/base58.h>
#include <script/script.h>
#include <script/standard.h>
#include <util/utiltime.h>
#include <validation/admission.h>
#include <validation/yelt_consensus.h>
#include <wallet/coincontrol.h>
#include <wallet/coinselection.h>
#include <wallet/options.h>
#include <wallet/wallet.h>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "wallet/wallet_chain_fixture.h"

namespace {

using wallet_test::WalletChainTest;

// The listing's verdict on one output, without the wallet pointer. The field order matters: tests
// write expectations as bare braces, so {1, true, true, true} reads depth 1, spendable, solvable,
// safe. Equality covers all four fields, which lets a whole map be compared in one check.
struct Listed {
    int depth;
    bool spendable;
    bool solvable;
    bool safe;
    bool operator==(const Listed& o) const
    {
        return depth == o.depth && spendable == o.spendable && solvable == o.solvable && safe == o.safe;
    }
};

// Lets gtest print the flags in words when a map comparison fails, instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Listed& l)
{
    return os << "{depth " << l.depth << ", spendable " << l.spendable << ", solvable " << l.solvable << ", safe "
              << l.safe << "}";
}

// Fixture shared by the tests below. Receive and SpendToChange build coins, List and Select query
// the wallet about them, and TearDown undoes what SetUp attached.
class AvailableCoins : public WalletChainTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the wallet and chain exist for
        // everything done here.
        WalletChainTest::SetUp();
        // Selection asks the node's own pool how long a transaction's
        // chain is, so this test's transactions go there.
        InstallPoolChainHooks(mempool);
        AccessMainSignals().AttachToMempool(mempool);
        // Copied after the base setup, so a test may change the global settings and TearDown puts
        // back exactly what the base fixture had arranged.
        m_savedSettings = g_walletSettings;
    }

    void TearDown() override
    {
        // Teardown starts with Sync and detaches the signals before clearing the pool, so the
        // removals made by Clear are not reported through them. The base teardown comes last
        // because Sync is called on the fixture it takes down.
        Sync();
        AccessMainSignals().DetachFromMempool(mempool);
        mempool.Clear();
        g_walletSettings = m_savedSettings;
        WalletChainTest::TearDown();
    }

    // Puts a transaction through the real admission checks. A refusal is recorded as a non-fatal
    // failure with its reject reason and the test runs on, so a later mismatch may merely follow
    // from this one. Sync comes before the return so that callers can query the wallet straight
    // away.
    bool AcceptToNodePool(const CTransactionHandle& tx)
    {
        CValidationState state;
        bool ok;
        {
            // The lock has a scope of its own, so this function no longer holds cs_main when it
            // calls Sync.
            std::lock_guard<std::recursive_mutex> lock(cs_main);
            ok = AcceptToMemoryPoolAtTime(Params(), mempool, state, tx, nullptr, CurrentTimeSeconds(), nullptr, false,
                                          0);
        }
        EXPECT_TRUE(ok) << state.GetRejectReason();
        Sync();
        return ok;
    }

    /** A payment from someone else of value to a new wallet key: mined, or in the pool. */
    COutPoint Receive(CAmount value, bool confirm, const CScript* script = nullptr)
    {
        // A caller's script replaces the new wallet key; the watch-only tests use this to pay
        // scripts whose keys the wallet lacks.
        const CScript to = script != nullptr ? *script : NewScript();
        // Output 0 pays one coin to OP_1, which is not the wallet's, and output 1 pays the script
        // under test. Listings therefore also show that foreign outputs are left out, and the
        // returned index is 1.
        const CTransactionHandle tx = PayFrom(MatureAnyoneCoin(), {{CScript() << OP_1, COIN}, {to, value}});
        if (confirm) {
            // Each confirmed payment gets a block of its own, so earlier coins sink by one: after
            // two calls the first coin is at depth 2 and the second at depth 1.
            MineWith({tx});
        } else {
            AcceptToNodePool(tx);
        }
        return COutPoint(tx->GetHash(), 1);
    }

    /** The wallet spends in to its own change key (value less 0.001 coin), in the pool; the change. */
    COutPoint SpendToChange(const COutPoint& in, CAmount value)
    {
        // The value passed must be the full amount of the input, as the difference becomes the
        // fee. For a 5 coin input the change is 4.999 coins, at output 0.
        const CTransactionHandle tx = SpendWallet({in}, {{NewScript(true), value - COIN / 1000}});
        EXPECT_NE(tx, nullptr);
        if (tx == nullptr) return COutPoint();
        AcceptToNodePool(tx);
        return COutPoint(tx->GetHash(), 0);
    }

    /** The listing as outpoint -> flags. */
    std::map<COutPoint, Listed> List(bool onlySafe = true, const CCoinControlOptions* control = nullptr,
                                     CAmount minAmount = 1, CAmount maxAmount = MAX_AMOUNT,
                                     CAmount minSum = MAX_AMOUNT, uint64_t maxCount = 0, int minDepth = 0,
                                     int maxDepth = LISTING_MAX_DEPTH,
                                     const std::optional<std::string>& filter = std::nullopt)
    {
        // cs_main is taken before the wallet lock, here and in Select; a test that holds both
        // itself must keep this order. Such tests also call List while holding them, so both locks
        // have to be re-enterable.
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        // Starts with one stale entry on purpose: the call must replace the vector's contents, not
        // append to them, or that entry would reach the loop below.
        std::vector<COutput> coins{COutput{}};
        m_wallet->CollectAvailableCoins(coins, onlySafe, control, minAmount, maxAmount, minSum, maxCount, minDepth,
                                        maxDepth, filter);
        std::map<COutPoint, Listed> out;
        for (const COutput& c : coins) {
            out[COutPoint(c.walletTx->GetHash(), static_cast<uint32_t>(c.outputIndex))] = {c.depth, c.spendable,
                                                                                           c.solvable, c.safe};
        }
        // The map folds duplicates into one key, so a repeated outpoint would go unnoticed without
        // comparing the sizes.
        EXPECT_EQ(out.size(), coins.size()) << "an outpoint listed twice";
        return out;
    }

    // The raw listing with the default bounds. It takes no locks; Select calls it with both
    // already held.
    std::vector<COutput> Coins(bool onlySafe = true, const CCoinControlOptions* control = nullptr)
    {
        std::vector<COutput> coins;
        m_wallet->CollectAvailableCoins(coins, onlySafe, control);
        return coins;
    }

    // Outcome of one selection. The chosen coins and their value are kept even when ok is false,
    // because tests check what a failed selection leaves behind.
    struct Selection {
        bool ok = false;
        std::set<COutPoint> chosen;
        CAmount value = 0;
    };

    Selection Select(CAmount target, const CCoinControlOptions* control = nullptr, bool onlySafe = true)
    {
        // Both locks stay held from the listing to the end of the selection, since the listed
        // entries point into the wallet's transactions and must still match its state when they
        // are used.
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        const std::vector<COutput> coins = Coins(onlySafe, control);
        // A fixed seed, made anew for each call, makes the selection repeatable and independent of
        // earlier calls in the same test.
        CoinSelectionRandom random(uint256S("5e1ec7"));
        std::set<CSelectedCoin> set;
        Selection s;
        s.ok = m_wallet->SelectCoins(coins, target, set, s.value, control, &random);
        for (const CSelectedCoin& c : set) s.chosen.insert(c.spentOutpoint);
        return s;
    }

    // Drops the flags, for checks where only the membership of the listing matters.
    static std::set<COutPoint> Keys(const std::map<COutPoint, Listed>& listed)
    {
        std::set<COutPoint> keys;
        for (const auto& entry : listed) keys.insert(entry.first);
        return keys;
    }

    // Writes a replacement mark straight into the wallet transaction's metadata, without any real
    // replacement. The value is an arbitrary hash; at() throws if the wallet does not know the
    // transaction.
    void SetMark(const uint256& txid, const std::string& key)
    {
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        m_wallet->mapWallet.at(txid).mapValue[key] = uint256S("ab").HexText();
    }

    /** The options of the fixture, with "-walletrejectlongchains" when asked. */
    void SetArgsForChains(bool rejectLongChains)
    {
        // Each call passes the complete option list. LongPoolChainsComeLast depends on a parse
        // without the flag undoing an earlier one: its case {2, 2, false} comes after cases that
        // set the flag and must still succeed.
        std::vector<const char*> argv = {"yelt_wallet_tests", "-keypool=5"};
        if (rejectLongChains) argv.push_back("-walletrejectlongchains");
        g_argStore.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    }

    WalletSettings m_savedSettings;
};

TEST_F(AvailableCoins, ListingFollowsDepthTrustAndSpends)
{
    const COutPoint confirmed = Receive(5 * COIN, true);
    const COutPoint theirsInPool = Receive(2 * COIN, false);

    // Only the wallet's outputs; the unconfirmed payment from others is not safe.
    EXPECT_EQ(List(), (std::map<COutPoint, Listed>{{confirmed, {1, true, true, true}}}));
    EXPECT_EQ(List(false), (std::map<COutPoint, Listed>{{confirmed, {1, true, true, true}},
                                                        {theirsInPool, {0, true, true, false}}}));

    // The wallet spends the confirmed coin: it is spent, and the change of
    // the wallet's own transaction in the pool is safe.
    const COutPoint change = SpendToChange(confirmed, 5 * COIN);
    // Two rules show at once: the spent coin is gone although its spender is unconfirmed, and
    // depth 0 is safe here because the wallet itself funded the transaction.
    EXPECT_EQ(List(), (std::map<COutPoint, Listed>{{change, {0, true, true, true}}}));

    // Depth and amount bounds.
    MineEmpty(2);
    // The values are now 4.999 for the change and 2 for the foreign payment, both still in the
    // pool, and 3 for the fresh coin at depth 1.
    const COutPoint fresh = Receive(3 * COIN, true);
    EXPECT_EQ(Keys(List(false, nullptr, 1, MAX_AMOUNT, MAX_AMOUNT, 0, 1)), (std::set<COutPoint>{fresh}));
    EXPECT_EQ(Keys(List(false, nullptr, 1, MAX_AMOUNT, MAX_AMOUNT, 0, 0, 0)),
              (std::set<COutPoint>{change, theirsInPool}));
    // The coin first received lies four blocks deep by now, but it is spent, so a minimum depth of
    // 2 leaves nothing.
    EXPECT_EQ(Keys(List(false, nullptr, 1, MAX_AMOUNT, MAX_AMOUNT, 0, 2)), std::set<COutPoint>{});
    // Both amount bounds are inclusive: the 3 coin output passes a minimum of exactly 3 coins,
    // drops out at one unit more, and passes a maximum of 3 coins.
    EXPECT_EQ(Keys(List(false, nullptr, 3 * COIN, MAX_AMOUNT)), (std::set<COutPoint>{change, fresh}));
    EXPECT_EQ(Keys(List(false, nullptr, 3 * COIN + 1, MAX_AMOUNT)), (std::set<COutPoint>{change}));
    EXPECT_EQ(Keys(List(false, nullptr, 1, 3 * COIN)), (std::set<COutPoint>{theirsInPool, fresh}));
}

TEST_F(AvailableCoins, CoinbaseIsListedFromDepth101)
{
    const CScript mine = NewScript();
    CBlockIndex* block = MineTo(mine);
    const COutPoint coinbase = Out(block);
    // The coinbase block itself counts as depth 1, so 99 more blocks give 100, one short of being
    // listed, and the next block gives 101.
    MineEmpty(99);
    EXPECT_EQ(Depth(coinbase.hash), 100);
    EXPECT_EQ(List().count(coinbase), 0u);
    MineEmpty(1);
    EXPECT_EQ(List(), (std::map<COutPoint, Listed>{{coinbase, {101, true, true, true}}}));
}

TEST_F(AvailableCoins, ReplacementMarksMakeOnlyUnconfirmedCoinsUnsafe)
{
    const COutPoint confirmed = Receive(5 * COIN, true);
    const COutPoint other = Receive(4 * COIN, true);
    const COutPoint change = SpendToChange(other, 4 * COIN);
    ASSERT_EQ(Keys(List()), (std::set<COutPoint>{confirmed, change}));

    // Each mark is tested alone, which is why both are erased at the end of a pass. The confirmed
    // coin carries the mark as well and stays safe; the pool change drops out of the safe listing
    // but remains in the full one, still spendable.
    for (const char* mark : {"replaced_by_txid", "replaces_txid"}) {
        SetMark(change.hash, mark);
        SetMark(confirmed.hash, mark);
        EXPECT_EQ(List(), (std::map<COutPoint, Listed>{{confirmed, {2, true, true, true}}})) << mark;
        EXPECT_EQ(List(false).at(change), (Listed{0, true, true, false})) << mark;
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        m_wallet->mapWallet.at(change.hash).mapValue.erase(mark);
        m_wallet->mapWallet.at(confirmed.hash).mapValue.erase(mark);
    }
}

TEST_F(AvailableCoins, LockedOutpointsAreNeverListed)
{
    const COutPoint a = Receive(5 * COIN, true);
    const COutPoint b = Receive(6 * COIN, true);
    // Held for the whole test; List and Select lock both again on the same thread.
    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
    m_wallet->LockOutpoint(a);
    EXPECT_TRUE(m_wallet->IsOutpointLocked(a.hash, a.n));
    EXPECT_FALSE(m_wallet->IsOutpointLocked(b.hash, b.n));
    EXPECT_EQ(Keys(List()), (std::set<COutPoint>{b}));
    EXPECT_EQ(m_wallet->SumAvailableCoins(), 6 * COIN);

    // A locked coin named as a preset input is spent all the same.
    CCoinControlOptions control;
    control.allowOtherInputs = true;
    control.selectedOutpoints.insert(a);
    const Selection s = Select(COIN, &control);
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.chosen, (std::set<COutPoint>{a}));

    m_wallet->LockOutpoint(b);
    // Seeded with an unrelated outpoint to show that the locked ones are appended, in outpoint
    // order, and the existing entry is kept. CollectAvailableCoins, by contrast, replaces its
    // vector.
    std::vector<COutPoint> locked{COutPoint(uint256S("01"), 9)};
    m_wallet->ListLockedOutpoints(locked);
    EXPECT_EQ(locked, (std::vector<COutPoint>{COutPoint(uint256S("01"), 9), std::min(a, b), std::max(a, b)}));
    EXPECT_TRUE(List().empty());

    // Only b is still locked after this, so a comes back alone; unlocking everything then restores
    // both.
    m_wallet->UnlockOutpoint(a);
    EXPECT_EQ(Keys(List()), (std::set<COutPoint>{a}));
    m_wallet->UnlockAllOutpoints();
    EXPECT_EQ(Keys(List()), (std::set<COutPoint>{a, b}));
}

TEST_F(AvailableCoins, SumAndCountBoundsAndASelectionEndTheListing)
{
    const COutPoint a = Receive(1 * COIN, true);
    const COutPoint b = Receive(2 * COIN, true);
    const COutPoint c = Receive(3 * COIN, true);
    const std::set<COutPoint> all{a, b, c};
    ASSERT_EQ(Keys(List()), all);

    // The listing is in transaction-id order; the bounds cut it there.
    std::vector<COutPoint> order(all.begin(), all.end());
    // Which payment has the lowest id is not known beforehand, so the bounds are worked out from
    // the value of whichever coin sorts first.
    std::map<COutPoint, CAmount> value{{a, COIN}, {b, 2 * COIN}, {c, 3 * COIN}};
    EXPECT_EQ(Keys(List(true, nullptr, 1, MAX_AMOUNT, MAX_AMOUNT, 1)), (std::set<COutPoint>{order[0]}));
    EXPECT_EQ(Keys(List(true, nullptr, 1, MAX_AMOUNT, MAX_AMOUNT, 2)), (std::set<COutPoint>{order[0], order[1]}));
    // The listing stops once the sum reaches the bound. If the first coin is worth 2 coins, a
    // bound of 2 coins ends after it, while one unit more needs the second coin too.
    EXPECT_EQ(Keys(List(true, nullptr, 1, MAX_AMOUNT, value[order[0]])), (std::set<COutPoint>{order[0]}));
    EXPECT_EQ(Keys(List(true, nullptr, 1, MAX_AMOUNT, value[order[0]] + 1)),
              (std::set<COutPoint>{order[0], order[1]}));

    CCoinControlOptions control;
    // With allowOtherInputs left at its default, a selection restricts the listing to the selected
    // outpoints; setting it brings the others back.
    control.selectedOutpoints.insert(b);
    EXPECT_EQ(Keys(List(true, &control)), (std::set<COutPoint>{b}));
    control.allowOtherInputs = true;
    EXPECT_EQ(Keys(List(true, &control)), all);
}

TEST_F(AvailableCoins, WatchedOutputs)
{
    CKey foreign;
    foreign.GenerateRandom(true);
    // The wallet watches this script without holding its private key. It can still be solved, as
    // the public key is known.
    const CScript payToKey = BuildPubKeyScript(foreign.DerivePubKey());
    // Pushes 2, drops it and pushes 1: it matches no standard form, so the wallet cannot tell how
    // to solve it.
    const CScript unsolvable = CScript() << OP_2 << OP_DROP << OP_1;
    ASSERT_TRUE(m_wallet->AddWatchScript(payToKey));
    ASSERT_TRUE(m_wallet->AddWatchScript(unsolvable));
    const COutPoint solvableCoin = Receive(2 * COIN, true, &payToKey);
    const COutPoint unsolvableCoin = Receive(3 * COIN, true, &unsolvable);

    EXPECT_EQ(List(), (std::map<COutPoint, Listed>{{solvableCoin, {2, false, true, true}},
                                                   {unsolvableCoin, {1, false, false, true}}}));
    CCoinControlOptions control;
    control.allowWatchOnly = true;
    // Allowing watch-only coins turns the solvable one spendable, but not the other. The sums
    // follow the same flag: 0 without the option, then 2 coins, with the unsolvable 3 coins
    // counted in neither.
    EXPECT_EQ(List(true, &control), (std::map<COutPoint, Listed>{{solvableCoin, {2, true, true, true}},
                                                                 {unsolvableCoin, {1, false, false, true}}}));
    EXPECT_EQ(m_wallet->SumAvailableCoins(), 0);
    EXPECT_EQ(m_wallet->SumAvailableCoins(&control), 2 * COIN);
}

// Adds namespace outputs to the fixture, to check how coins carrying key-value data differ from
// plain ones in listing, sum and selection.
class KeyValueCoins : public AvailableCoins
{
protected:
    /** A namespace registration whose output (1000000 pennik) pays script; mined. Its id text. */
    std::string Register(const CScript& script, COutPoint& out)
    {
        const COutPoint in = MatureAnyoneCoin();
        bool nsfix;
        {
            std::lock_guard<std::recursive_mutex> lock(cs_main);
            // Asked of the current tip, before the registration is mined, because the rule that
            // matters is the one for the next block, which will contain it.
            nsfix = IsNsfixActiveAfter(chainActive.Tip(), Consensus());
        }
        // The id is derived from the outpoint being spent, so the transaction must have this same
        // outpoint as its input.
        const std::vector<unsigned char> ns =
            DeriveNamespaceId(in.hash, in.n, Params().AddressPrefix(PREFIX_NAMESPACE_ID), nsfix);
        CMutableTransaction m;
        m.nVersion = YELT_TX_VERSION;
        m.vin.emplace_back(in);
        m.vout.emplace_back(1000000, CYeltScript::BuildNamespace(script, ns, {'n', 's'}));
        const CTransactionHandle tx = MakeTransactionHandle(std::move(m));
        MineWith({tx});
        out = COutPoint(tx->GetHash(), 0);
        return EncodeBase58WithChecksum(ns);
    }
};

TEST_F(KeyValueCoins, ListedButNeverSpentOrCounted)
{
    COutPoint kv;
    // Three blocks follow from here: this registration, the foreign one and the plain payment.
    // That puts kv at depth 3 and the coin at depth 1.
    const std::string ns = Register(NewScript(), kv);
    COutPoint foreignKv;
    const std::string foreignNs = Register(CScript() << OP_1, foreignKv);
    const COutPoint coin = Receive(2 * COIN, true);

    // The wallet owns the key of kv, yet the plain listing reports it as not spendable, which
    // keeps it out of the sum. Naming its namespace as the filter is what turns the flag on.
    EXPECT_EQ(List(), (std::map<COutPoint, Listed>{{kv, {3, false, true, true}}, {coin, {1, true, true, true}}}));
    EXPECT_EQ(m_wallet->SumAvailableCoins(), 2 * COIN);

    // With the namespace as filter: that output alone, with its flags.
    EXPECT_EQ(List(true, nullptr, 1, MAX_AMOUNT, MAX_AMOUNT, 0, 0, LISTING_MAX_DEPTH, ns),
              (std::map<COutPoint, Listed>{{kv, {3, true, true, true}}}));
    EXPECT_TRUE(List(true, nullptr, 1, MAX_AMOUNT, MAX_AMOUNT, 0, 0, LISTING_MAX_DEPTH, foreignNs).empty());
    // An id with its first character cut off matches nothing; it does not fall back to an
    // unfiltered listing.
    EXPECT_TRUE(List(true, nullptr, 1, MAX_AMOUNT, MAX_AMOUNT, 0, 0, LISTING_MAX_DEPTH, ns.substr(1)).empty());

    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
    COutput found;
    ASSERT_TRUE(m_wallet->FindNamespaceCoin(found, ns));
    EXPECT_EQ(COutPoint(found.walletTx->GetHash(), static_cast<uint32_t>(found.outputIndex)), kv);
    EXPECT_FALSE(m_wallet->FindNamespaceCoin(found, foreignNs));
    EXPECT_FALSE(m_wallet->FindNamespaceCoin(found, ""));

    // The search never takes it, even when only it would cover the target.
    EXPECT_EQ(Select(2 * COIN).chosen, (std::set<COutPoint>{coin}));
    const Selection s = Select(2 * COIN + 1);
    EXPECT_FALSE(s.ok);
    EXPECT_TRUE(s.chosen.empty());
    // Named as a preset input it is used.
    CCoinControlOptions control;
    control.allowOtherInputs = true;
    control.selectedOutpoints.insert(kv);
    // The preset brings 1000000 and the search supplies the rest from the 2 coin output, so a
    // target that failed a moment ago by a single unit is now met.
    const Selection preset = Select(2 * COIN + 1, &control);
    EXPECT_TRUE(preset.ok);
    EXPECT_EQ(preset.chosen, (std::set<COutPoint>{kv, coin}));
    EXPECT_EQ(preset.value, 2 * COIN + 1000000);
}

// Unconfirmed change of the wallet's own is used only after the confirmed
// coins fall short, and not at all without "-spendzeroconfchange".
TEST_F(AvailableCoins, UnconfirmedChangeComesAfterConfirmedCoins)
{
    // This coin ends up at depth 2, because the next payment is mined on top of it: too shallow
    // for row 1, deep enough for row 2.
    const COutPoint theirs = Receive(1 * COIN, true);
    const COutPoint toSpend = Receive(4 * COIN, true);
    const COutPoint change = SpendToChange(toSpend, 4 * COIN);
    const CAmount changeValue = 4 * COIN - COIN / 1000;

    // Row 1 wants 6 confirmations of others' coins; row 2 takes one.
    Selection s = Select(COIN / 2);
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.chosen, (std::set<COutPoint>{theirs}));
    // The confirmed coin is worth only 1, so the search moves on to the change, whose 3.999 coins
    // cover the target alone. The next target, 4.999, is exactly the sum of both.
    s = Select(2 * COIN);
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.chosen, (std::set<COutPoint>{change}));
    EXPECT_EQ(s.value, changeValue);
    s = Select(changeValue + COIN);
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.chosen, (std::set<COutPoint>{change, theirs}));

    // Without unconfirmed change 1 coin is left: a target of 2 fails with nothing chosen, while
    // half a coin still succeeds. TearDown restores the setting.
    g_walletSettings.spendZeroConfChange = false;
    s = Select(2 * COIN, nullptr, false);
    EXPECT_FALSE(s.ok);
    EXPECT_TRUE(s.chosen.empty());
    EXPECT_TRUE(Select(COIN / 2, nullptr, false).ok);
}

// A coin at the end of a pool chain of two: rows 3-6 allow chains below
// 2, min(4, limit / 3), limit / 2 and limit (the smaller of the ancestor
// and descendant limits); row 7 any, unless "-walletrejectlongchains".
TEST_F(AvailableCoins, LongPoolChainsComeLast)
{
    const COutPoint start = Receive(4 * COIN, true);
    // Each spend takes the previous change, so the values go 4, 3.999 and 3.998 coins, and the
    // last output sits at the end of a chain of two. The chain is admitted before the limits are
    // lowered below, so they affect the selection alone.
    const COutPoint first = SpendToChange(start, 4 * COIN);
    const COutPoint second = SpendToChange(first, 4 * COIN - COIN / 1000);
    ASSERT_EQ(Keys(List()), (std::set<COutPoint>{second}));

    struct Case {
        uint64_t ancestors;
        uint64_t descendants;
        bool rejectLongChains;
        bool ok;
    };
    // The chain length stays 2 and only the limits vary. Traced for {2, 25, true}: the limit is 2,
    // rows 4 to 6 allow chains below min(4, 0) = 0, 1 and 2, and 2 is not below 2; with row 7 shut
    // off by the option, the selection fails.
    const Case cases[] = {
        {25, 25, false, true},  // row 4: min(4, 8)
        {25, 25, true, true},
        {3, 25, true, true},    // rows 4, 5 allow 1; row 6 allows 3
        {25, 3, true, true},
        {2, 25, true, false},   // no row but the last allows a chain of 2
        {2, 2, false, true},    // row 7
        {1, 1, true, false},
    };
    for (const Case& c : cases) {
        GlobalAdmissionSettings().ancestorCount = c.ancestors;
        GlobalAdmissionSettings().descendantCount = c.descendants;
        SetArgsForChains(c.rejectLongChains);
        const Selection s = Select(COIN);
        EXPECT_EQ(s.ok, c.ok) << c.ancestors << " " << c.descendants << " " << c.rejectLongChains;
        EXPECT_EQ(s.chosen.size(), c.ok ? 1u : 0u);
    }
}

TEST_F(AvailableCoins, PresetInputsAndSelectionsWithoutOtherInputs)
{
    const COutPoint a = Receive(1 * COIN, true);
    const COutPoint b = Receive(2 * COIN, true);
    const COutPoint c = Receive(5 * COIN, true);
    // Puts the coins at depths 9, 8 and 7, enough for the 6 confirmations of row 1, so depth plays
    // no part in these results.
    MineEmpty(6);

    CCoinControlOptions control;
    control.allowOtherInputs = true;
    control.selectedOutpoints.insert(b);
    // The preset covers the target: nothing else.
    Selection s = Select(2 * COIN, &control);
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.chosen, (std::set<COutPoint>{b}));
    EXPECT_EQ(s.value, 2 * COIN);
    // Beyond it: the rest comes from the others, never the preset again.
    s = Select(6 * COIN, &control);
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.chosen, (std::set<COutPoint>{b, c}));
    EXPECT_EQ(s.value, 7 * COIN);
    // All three coins make 8, short of 9. The failed selection still reports the preset b, unlike
    // a failure without presets, which leaves the set empty.
    s = Select(9 * COIN, &control);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.chosen, (std::set<COutPoint>{b}));

    // A preset outpoint the wallet does not hold, or beyond the outputs.
    for (const COutPoint& bad : {COutPoint(uint256S("4242"), 0), COutPoint(b.hash, 2)}) {
        // Works on a copy, so that each bad outpoint is tried by itself and the original options
        // stay usable afterwards.
        CCoinControlOptions wrong = control;
        wrong.selectedOutpoints.insert(bad);
        EXPECT_FALSE(Select(COIN, &wrong).ok) << bad.ToString();
    }

    // No other inputs: exactly the selected coins, false when short.
    control.allowOtherInputs = false;
    control.selectedOutpoints = {a, b};
    // Both coins are spent, 3 in total, though either one would cover half a coin: without other
    // inputs the selection is taken whole, not searched for a smaller fit.
    s = Select(COIN / 2, &control);
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.chosen, (std::set<COutPoint>{a, b}));
    EXPECT_EQ(s.value, 3 * COIN);
    s = Select(4 * COIN, &control);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.chosen, (std::set<COutPoint>{a, b}));

    // A target of 0 needs nothing.
    s = Select(0);
    EXPECT_TRUE(s.ok);
    EXPECT_TRUE(s.chosen.empty());
    EXPECT_EQ(s.value, 0);
}

} // namespace
