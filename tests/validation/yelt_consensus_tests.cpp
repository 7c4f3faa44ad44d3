/*
 * Runs transactions through the key-value consensus rules against a small fixed set of coins and
 * checks the verdict, the score and the logged reason. A synthetic regtest chain supplies two
 * parent entries, one before and one after the "nsfix" deployment takes effect, and the parent
 * passed to the check decides which rules apply. The main table places cases on both sides of each
 * limit. The remaining tests cover log filtering, independence from the active tip and escaping of
 * raw bytes.
 */
#include "yelt_test_util.h"

#include "consensus/block_tree_fixture.h"

#include <consensus/chainparams.h>
#include <consensus/versionbits.h>
#include <validation/yelt_consensus.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace coins_test;
using namespace yelt_vtest;

namespace {

constexpr int32_t V = YELT_TX_VERSION;
constexpr CAmount MIN = MIN_YELT_OUTPUT_AMOUNT;

// Entries where "nsfix" is not yet active for the next block, and where it is:
// regtest counts signals from genesis in windows of 144 (threshold 108).
class NsfixChain
{
public:
    // Builds 432 entries at heights 0 to 431, all signalling. after is the last entry of the third
    // window, so the next block, 432, opens the fourth. before is at height 144, where the
    // deployment has only had one full window behind it.
    NsfixChain()
    {
        // The version-bits marker in the top bits together with deployment bit 3.
        const int32_t signal = 0x20000000 | (1 << 3);
        CBlockIndex* tip = tree.Add(nullptr, 1600000000, yelt_test::BlockTree::DEFAULT_BITS, signal);
        for (int i = 1; i < 3 * 144; ++i) {
            tip = tree.Add(tip, tip->nTime + 120, yelt_test::BlockTree::DEFAULT_BITS, signal);
            if (i == 144) before = tip;
        }
        after = tip;
    }
    // The process's deployment cache is keyed by entry address.
    ~NsfixChain()
    {
        // The cache is cleared while the entries still exist, since tree is destroyed after this
        // body. States left behind could otherwise be returned for a later chain whose entries
        // land on the same addresses.
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        ClearDeploymentCaches(gVersionBitsCache);
    }
    yelt_test::BlockTree tree;
    // Both point into tree and are valid only as long as it is.
    const CBlockIndex* before = nullptr;
    const CBlockIndex* after = nullptr;
};

// Coins for every kind of input the rules distinguish: a plain one, then a registration, a put and
// a delete in ns, and a put in another namespace. Each transaction names the one it spends by its
// outpoint.
struct Fixture {
    MemoryView view;
    YeltBytes ns = NamespaceId(0x11);
    YeltBytes other = NamespaceId(0x22);
    COutPoint plain{Hash(1), 0}, reg{Hash(2), 0}, put{Hash(3), 0}, del{Hash(4), 0}, foreign{Hash(5), 0};

    Fixture()
    {
        view.coins[plain] = CUnspentCoin(CTxOut(10 * COIN, Anyone()), 1, false);
        view.coins[reg] = CUnspentCoin(CTxOut(MIN, Register(ns, "name")), 1, false);
        view.coins[put] = CUnspentCoin(CTxOut(MIN, Put(ns, B("k"), B("v"))), 1, false);
        view.coins[del] = CUnspentCoin(CTxOut(MIN, Delete(ns, B("k"))), 1, false);
        view.coins[foreign] = CUnspentCoin(CTxOut(MIN, Put(other, B("k"), B("v"))), 1, false);
    }
    // Computes the id that a registration spending this outpoint has to use once nsfix is active.
    // It depends on the outpoint's hash and index, so another input gives another id.
    YeltBytes Derived(const COutPoint& from) const
    {
        return DeriveNamespaceId(from.hash, from.n, GetGlobalChainParams().AddressPrefix(PREFIX_NAMESPACE_ID), true);
    }
};

} // namespace

TEST(YeltConsensus, RulesAtTheirLimits)
{
    NsfixChain chain;
    // The table is worthless if the two parents do not fall on different sides of the activation,
    // so this stops the test at once.
    ASSERT_FALSE(IsNsfixActiveAfter(chain.before, GetGlobalChainParams().GetConsensus()));
    ASSERT_TRUE(IsNsfixActiveAfter(chain.after, GetGlobalChainParams().GetConsensus()));
    Fixture f;
    const COutPoint missing(Hash(9), 0);
    const YeltBytes good = f.Derived(f.plain);
    // Each pair is the longest accepted length and one byte more: 255 and 256 for keys, 3072 and
    // 3073 for values and display names.
    const YeltBytes k255(255, 'k'), k256(256, 'k');
    const YeltBytes v3072(3072, 'v'), v3073(3073, 'v');
    const std::string n3072(3072, 'n'), n3073(3073, 'n');

    // nsfix picks the parent entry handed to the check, and log and score matter only for rows
    // that are refused.
    struct Row {
        const char* name;
        CTransaction tx;
        bool nsfix;
        bool ok;
        std::string log;  // part of the refusal's log line
        int score;
    };
    const std::vector<Row> rows = {
        {"plain tx", MakeTx(1, {f.plain}, {{Anyone(), 5}}), false, true, "", 0},
        {"kv version without kv output", MakeTx(V, {f.plain}, {{Anyone(), 5}}), false, false, "has no yelt outputs", 100},
        {"kv version without outputs", MakeTx(V, {f.plain}, {}), false, false, "has no yelt outputs", 100},
        {"other version spending a token", MakeTx(1, {f.put}, {{Put(f.ns, B("k"), B("v")), MIN}}), false, false,
         "has yelt inputs", 100},
        {"other version with a kv output", MakeTx(1, {f.plain}, {{Register(good, "x"), MIN}}), false, false,
         "at height 77 has yelt outputs", 100},
        {"two kv inputs", MakeTx(V, {f.put, f.reg}, {{Put(f.ns, B("k"), B("v")), MIN}}), false, false,
         "multiple name inputs", 100},
        {"two kv outputs", MakeTx(V, {f.plain}, {{Register(good, "a"), MIN}, {Register(good, "b"), MIN}}), false, false,
         "multiple name outputs", 100},
        {"missing input coin", MakeTx(V, {missing}, {{Register(good, "a"), MIN}}), false, false,
         "failed to fetch input coin", 0},
        {"amount at the floor", MakeTx(V, {f.plain}, {{Register(good, "a"), MIN}}), false, true, "", 0},
        {"amount below the floor", MakeTx(V, {f.plain}, {{Register(good, "a"), MIN - 1}}), false, false, "greedy name",
         100},
        {"display name 3072", MakeTx(V, {f.plain}, {{Register(good, n3072), MIN}}), true, true, "", 0},
        {"display name 3073", MakeTx(V, {f.plain}, {{Register(good, n3073), MIN}}), true, false,
         "display name value too long", 100},
        {"foreign id before nsfix", MakeTx(V, {f.plain}, {{Register(f.other, "a"), MIN}}), false, true, "", 0},
        {"foreign id with nsfix", MakeTx(V, {f.plain}, {{Register(f.other, "a"), MIN}}), true, false,
         "not derived from its input", 100},
        {"derived id with nsfix", MakeTx(V, {f.plain}, {{Register(good, "a"), MIN}}), true, true, "", 0},
        {"put spending the registration", MakeTx(V, {f.reg, f.plain}, {{Put(f.ns, k255, v3072), MIN}}), false, true, "",
         0},
        {"put spending a put", MakeTx(V, {f.put}, {{Put(f.ns, B("k"), B("w")), MIN}}), false, true, "", 0},
        {"delete spending a delete", MakeTx(V, {f.del}, {{Delete(f.ns, k255), MIN}}), false, true, "", 0},
        {"update without token", MakeTx(V, {f.plain}, {{Put(f.ns, B("k"), B("v")), MIN}}), false, false,
         "update without previous yelt input", 100},
        {"key 256", MakeTx(V, {f.put}, {{Put(f.ns, k256, B("v")), MIN}}), false, false, "key too long", 100},
        {"delete key 256", MakeTx(V, {f.put}, {{Delete(f.ns, k256), MIN}}), false, false, "key too long", 100},
        {"value 3073", MakeTx(V, {f.put}, {{Put(f.ns, B("k"), v3073), MIN}}), false, false, "value too long", 100},
        {"delete in another namespace", MakeTx(V, {f.foreign}, {{Delete(f.ns, B("k")), MIN}}), false, false,
         "YELT_PUT namespace mismatch", 100},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CValidationState state;
        LogCatcher log;
        // The height is 77 for every row and one row looks for it in the log text. Activation does
        // not follow from it but from the parent entry.
        const bool ok = CheckYeltTransaction(r.tx, 77, f.view, state, r.nsfix ? chain.after : chain.before);
        const std::string text = log.Take();
        EXPECT_EQ(ok, r.ok);
        if (r.ok) {
            EXPECT_TRUE(state.IsValid());
            // An accepted transaction must leave no log output at all.
            EXPECT_EQ(text, "");
            continue;
        }
        // Starts at a value no row expects, so a score that was never filled in cannot pass for
        // the 0 of the missing coin.
        int score = -1;
        EXPECT_TRUE(state.IsInvalid(score));
        EXPECT_EQ(score, r.score);
        // The reject reason is the same for every refusal, so the log text is what proves that the
        // intended rule fired and not an earlier one.
        EXPECT_EQ(state.GetRejectReason(), "bad-txns-yelt");
        EXPECT_EQ(state.GetRejectCode(), REJECT_CODE_INVALID);
        EXPECT_NE(text.find("ERROR: CheckYeltTransaction"), std::string::npos) << text;
        EXPECT_NE(text.find(r.log), std::string::npos) << text;
    }
}

TEST(YeltConsensus, RefusalsLogOnlyUnderTheirCategory)
{
    Fixture f;
    NsfixChain chain;
    const CTransaction tx = MakeTx(V, {f.plain}, {{Anyone(), 5}});
    // The mask and the console switch are process-wide, so both are saved here and restored at the
    // end.
    const uint32_t mask = g_logCategoryMask.load();
    g_logCategoryMask = 0;
    const bool console = g_logToConsole;
    // With console output on and the mask empty, silence can come only from the category filter.
    g_logToConsole = true;
    testing::internal::CaptureStdout();
    CValidationState state;
    EXPECT_FALSE(CheckYeltTransaction(tx, 1, f.view, state, chain.before));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    g_logToConsole = console;
    g_logCategoryMask = mask;
}

TEST(YeltConsensus, NsfixFollowsTheGivenParentNotTheTip)
{
    // Verification and replay connect blocks below the tip: the rule of the
    // block's own height applies, whatever the active tip is.
    NsfixChain chain;
    Fixture f;
    // The tip is set to the opposite side of the activation from the parent given to the check, so
    // a rule that consulted the tip would give the wrong answer both times.
    chainActive.AssignTip(const_cast<CBlockIndex*>(chain.after));
    // Its id is not derived from the input it spends, so it is acceptable only before nsfix.
    const CTransaction legacy = MakeTx(V, {f.plain}, {{Register(f.other, "old"), MIN}});
    CValidationState state;
    EXPECT_TRUE(CheckYeltTransaction(legacy, 200, f.view, state, chain.before));
    chainActive.AssignTip(const_cast<CBlockIndex*>(chain.before));
    EXPECT_FALSE(CheckYeltTransaction(legacy, 500, f.view, state, chain.after));
    // The entries belong to the local chain, so the global must let go of them before they are
    // destroyed.
    chainActive.AssignTip(nullptr);
}

TEST(YeltConsensus, LogBytesAreEscaped)
{
    // Printable characters, the space included, pass through unchanged.
    EXPECT_EQ(EscapeLogBytes(B("plain key")), "plain key");
    // The backslash is escaped too, as \x5c. Otherwise a key holding the literal characters \x0a
    // would look the same in the log as one holding a newline.
    EXPECT_EQ(EscapeLogBytes(YeltBytes{'a', '\n', 0x00, 0xff, '\\', 'z'}), "a\\x0a\\x00\\xff\\x5cz");
}
