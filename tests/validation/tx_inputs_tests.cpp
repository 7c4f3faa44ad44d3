// Transactions against the coins they spend: the input rules at their
// boundaries, the signature-operation cost that needs the spent scripts,
// and applying a transaction to a view and putting its coins back.
#include "yelt_test_util.h"

#include <crypto/hash160.h>
#include <script/interpreter.h>
#include <validation/tx_inputs.h>
#include <validation/yelt_consensus.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace coins_test;

namespace {

// The bytes go in raw, with no push opcode in front: Bytes(2, 1) is the two-byte script 01 01.
CScript Bytes(size_t n, unsigned char b)
{
    const std::vector<unsigned char> v(n, b);
    return CScript(v.begin(), v.end());
}

// A script with no signature operation and nothing to sign. That suffices here because these tests
// look at amounts, heights and counts and never execute a script.
CScript OneOp()
{
    CScript s;
    s << OP_1;
    return s;
}

// Builds the pay-to-script-hash form: OP_HASH160, a push of the 20-byte hash, OP_EQUAL. The hash
// covers the raw redeem bytes, so a spending input has to push exactly those bytes.
CScript ScriptHashOf(const CScript& redeem)
{
    unsigned char h[HASH160_SIZE];
    Hash160(redeem.data(), redeem.size(), h);
    CScript s;
    s << OP_HASH160;
    s.PushData(std::vector<unsigned char>(h, h + HASH160_SIZE));
    s << OP_EQUAL;
    return s;
}

// Order is kept on both sides: ins[i] becomes vin[i] and outs[i] becomes output i, which the
// callers rely on when they match coins, undo entries and outpoints by index. The inputs stay
// unsigned.
CTransaction Spending(const std::vector<COutPoint>& ins, const std::vector<CAmount>& outs, int32_t version = 2)
{
    CMutableTransaction m;
    m.nVersion = version;
    for (const COutPoint& p : ins) m.vin.emplace_back(p);
    for (CAmount v : outs) m.vout.emplace_back(v, OneOp());
    return CTransaction(m);
}

} // namespace

TEST(TxInputs, RulesAtTheirBoundaries)
{
    struct Case {
        std::string name;
        std::vector<CUnspentCoin> coins; // spent by the transaction, in order
        std::vector<CAmount> outs;
        // Depth is this height minus the coin's own: a coinbase coin from height 10 is refused at
        // 109 (depth 99) and accepted at 110 (depth 100).
        int spendHeight;
        std::string reason; // empty: passes
        // Compared only when the case fails; the fee below is compared only when it passes, so the
        // 0 given there in failing rows is just a filler.
        int score;
        std::string debug;
        CAmount fee;
    };
    // Each limit is met from both sides where possible. MAX_AMOUNT alone passes and leaves a fee
    // of MAX_AMOUNT - 1 after an output of 1, while MAX_AMOUNT + 1 fails. MAX_AMOUNT and 1 as two
    // inputs also fail, though each is in range by itself, so the running total has to be checked
    // as well as the single values.
    const std::vector<Case> cases = {
        {"plain", {CUnspentCoin(CTxOut(5 * COIN, OneOp()), 10, false)}, {4 * COIN}, 11, "", 0, "", COIN},
        {"zero fee", {CUnspentCoin(CTxOut(5, OneOp()), 10, false)}, {5}, 11, "", 0, "", 0},
        {"coinbase at depth 99", {CUnspentCoin(CTxOut(5, OneOp()), 10, true)}, {5}, 109,
         "bad-txns-premature-spend-of-coinbase", 0, "tried to spend coinbase at depth 99", 0},
        {"coinbase at depth 100", {CUnspentCoin(CTxOut(5, OneOp()), 10, true)}, {5}, 110, "", 0, "", 0},
        {"plain coin at depth 0", {CUnspentCoin(CTxOut(5, OneOp()), 10, false)}, {5}, 10, "", 0, "", 0},
        {"one input at the maximum", {CUnspentCoin(CTxOut(MAX_AMOUNT, OneOp()), 1, false)}, {1}, 2, "", 0, "",
         MAX_AMOUNT - 1},
        {"input above the maximum", {CUnspentCoin(CTxOut(MAX_AMOUNT + 1, OneOp()), 1, false)}, {1}, 2,
         "bad-txns-inputvalues-outofrange", 100, "", 0},
        {"inputs sum above the maximum",
         {CUnspentCoin(CTxOut(MAX_AMOUNT, OneOp()), 1, false), CUnspentCoin(CTxOut(1, OneOp()), 1, false)},
         {1},
         2,
         "bad-txns-inputvalues-outofrange",
         100,
         "",
         0},
        {"below out", {CUnspentCoin(CTxOut(COIN, OneOp()), 1, false)}, {COIN + 1}, 2, "bad-txns-in-belowout", 100,
         "value in (1.00) < value out (1.00000001)", 0},
    };
    for (const Case& c : cases) {
        MemoryView base;
        std::vector<COutPoint> ins;
        for (size_t i = 0; i < c.coins.size(); ++i) {
            // Hash and index both change with i, so two coins of one case never land on the same
            // key in the base.
            ins.emplace_back(Hash(static_cast<unsigned char>(i + 1)), static_cast<uint32_t>(i));
            base.coins[ins.back()] = c.coins[i];
        }
        const std::string before = base.Dump();
        CCoinsViewCache cache(&base);
        const CTransaction tx = Spending(ins, c.outs);
        CValidationState state;
        // No case expects a negative fee, so finding -77 afterwards shows the check did not write
        // to it.
        CAmount fee = -77;
        const bool ok = Consensus::CheckTxInputs(tx, state, cache, c.spendHeight, nullptr, fee);
        EXPECT_EQ(ok, c.reason.empty()) << c.name;
        EXPECT_EQ(state.GetRejectReason(), c.reason) << c.name;
        EXPECT_EQ(state.GetDebugMessage(), c.debug) << c.name;
        int score = -1;
        if (!ok) {
            EXPECT_TRUE(state.IsInvalid(score)) << c.name;
            EXPECT_EQ(score, c.score) << c.name;
            EXPECT_EQ(state.GetRejectCode(), REJECT_CODE_INVALID) << c.name;
            EXPECT_EQ(fee, -77) << c.name << ": the fee is left alone on failure";
        } else {
            EXPECT_TRUE(state.IsValid()) << c.name;
            EXPECT_EQ(fee, c.fee) << c.name;
        }
        // The check changes nothing below it.
        (void)cache.FlushToBase();
        // The flush comes first because a change made by the check would otherwise sit in the
        // cache and this comparison could not see it.
        EXPECT_EQ(base.Dump(), before) << c.name;
    }
}

TEST(TxInputs, MissingOrSpentInput)
{
    MemoryView base;
    const COutPoint have(Hash(1), 0), missing(Hash(2), 0);
    base.coins[have] = CUnspentCoin(CTxOut(5, OneOp()), 1, false);
    CCoinsViewCache cache(&base);
    // Spent in the cache above the base: gone as well.
    CCoinsViewCache top(&cache);
    // One of the two inputs exists, so a single absent coin is enough to refuse the whole
    // transaction.
    const CTransaction tx = Spending({have, missing}, {1});
    // The same verdict is expected from a view directly on the base and from one stacked a level
    // higher, which has to look down through the first.
    for (CCoinsViewCache* view : {&cache, &top}) {
        CValidationState state;
        CAmount fee = 3;
        EXPECT_FALSE(Consensus::CheckTxInputs(tx, state, *view, 5, nullptr, fee));
        EXPECT_EQ(state.GetRejectReason(), "bad-txns-inputs-missingorspent");
        EXPECT_EQ(state.GetDebugMessage(), "CheckTxInputs: inputs missing/spent");
        int score = 0;
        EXPECT_TRUE(state.IsInvalid(score));
        EXPECT_EQ(score, 100);
        EXPECT_EQ(fee, 3);
    }
    // The mark is made in the top view and not flushed, so the layers below still hold the coin.
    // The refusal that follows, now with that coin as the sole input, shows that a spent mark
    // hides what lies beneath it.
    ASSERT_TRUE(top.MarkCoinSpent(have));
    CValidationState state;
    CAmount fee = 0;
    EXPECT_FALSE(Consensus::CheckTxInputs(Spending({have}, {1}), state, top, 5, nullptr, fee));
    EXPECT_EQ(state.GetRejectReason(), "bad-txns-inputs-missingorspent");
}

TEST(TxInputs, KeyValueRefusalKeepsTheKeyValueVerdict)
{
    // A put without a token of its namespace.
    MemoryView base;
    // The coin spent here is a plain one, so no input brings anything for namespace 0x33, and its
    // 10 COIN come with an ordinary script.
    const COutPoint in(Hash(1), 0);
    base.coins[in] = CUnspentCoin(CTxOut(10 * COIN, OneOp()), 1, false);
    CCoinsViewCache cache(&base);
    CMutableTransaction m;
    m.nVersion = YELT_TX_VERSION;
    m.vin.emplace_back(in);
    m.vout.emplace_back(MIN_YELT_OUTPUT_AMOUNT, yelt_vtest::Put(NamespaceId(0x33), B("k"), B("v")));
    CValidationState state;
    CAmount fee = 9;
    EXPECT_FALSE(Consensus::CheckTxInputs(CTransaction(m), state, cache, 5, nullptr, fee));
    EXPECT_TRUE(state.IsInvalid());
    // The reason is the key-value one and not a "bad-txns-" string, so the inner verdict reaches
    // the caller without being replaced.
    EXPECT_EQ(state.GetRejectReason(), YELT_REJECT_REASON);
    EXPECT_EQ(state.GetDebugMessage(), "Tx invalid for Yeltcoin");
    EXPECT_EQ(fee, 9);
}

TEST(TxInputs, KeyValueOutputsCountInTheValueOut)
{
    MemoryView base;
    const COutPoint in(Hash(1), 0);
    const YeltBytes ns = NamespaceId(0x44);
    // The spent coin is the registration of the same namespace that the put below writes to. That
    // satisfies the key-value rules and leaves the amounts as the one thing that can fail.
    base.coins[in] = CUnspentCoin(CTxOut(MIN_YELT_OUTPUT_AMOUNT, yelt_vtest::Register(ns, "n")), 1, false);
    CCoinsViewCache cache(&base);
    CMutableTransaction m;
    m.nVersion = YELT_TX_VERSION;
    m.vin.emplace_back(in);
    m.vout.emplace_back(MIN_YELT_OUTPUT_AMOUNT, yelt_vtest::Put(ns, B("k"), B("v")));
    // One unit too much: the outputs add up to MIN_YELT_OUTPUT_AMOUNT + 1 against an input of
    // MIN_YELT_OUTPUT_AMOUNT. Without this output the two sides are equal and the fee is 0.
    m.vout.emplace_back(1, OneOp());
    CValidationState state;
    CAmount fee = 0;
    EXPECT_FALSE(Consensus::CheckTxInputs(CTransaction(m), state, cache, 5, nullptr, fee));
    EXPECT_EQ(state.GetRejectReason(), "bad-txns-in-belowout");
    m.vout.pop_back();
    // A fresh state, since the earlier one already carries a failure.
    CValidationState ok;
    EXPECT_TRUE(Consensus::CheckTxInputs(CTransaction(m), ok, cache, 5, nullptr, fee)) << ok.GetRejectReason();
    EXPECT_EQ(fee, 0);
}

TEST(TxSigOpCost, LegacyRedeemAndWitnessParts)
{
    // Redeem script: 2-of-3 multisig, 3 accurate signature operations.
    CScript redeem;
    redeem << OP_2;
    for (int i = 0; i < 3; ++i) redeem.PushData(std::vector<unsigned char>(33, static_cast<unsigned char>(2 + i)));
    // 0x53 is the opcode for the number 3. An accurate count reads it as the number of keys and
    // arrives at 3, where a legacy count takes a flat 20 for OP_CHECKMULTISIG.
    redeem << static_cast<ScriptOpcode>(0x53) << OP_CHECKMULTISIG;

    MemoryView base;
    // Expected shares of the four inputs: 3 operations from p2sh, 3 from yeltP2sh, 1 from the
    // witness of p2wpkh and none from bare.
    const COutPoint p2sh(Hash(1), 0), yeltP2sh(Hash(2), 0), p2wpkh(Hash(3), 0), bare(Hash(4), 0);
    base.coins[p2sh] = CUnspentCoin(CTxOut(COIN, ScriptHashOf(redeem)), 1, false);
    // The same script hash behind a key-value put: the count has to see past the put to the
    // script-hash part, or the total would be 3 and not 6.
    base.coins[yeltP2sh] = CUnspentCoin(
        CTxOut(COIN, CYeltScript::BuildPut(ScriptHashOf(redeem), NamespaceId(0x55), B("k"), B("v"))), 1, false);
    CScript wpkh;
    wpkh << OP_ZERO;
    wpkh.PushData(std::vector<unsigned char>(20, 7));
    base.coins[p2wpkh] = CUnspentCoin(CTxOut(COIN, wpkh), 1, false);
    CScript checksig;
    checksig << OP_CHECKSIG;
    base.coins[bare] = CUnspentCoin(CTxOut(COIN, checksig), 1, false);
    CCoinsViewCache cache(&base);

    CMutableTransaction m;
    for (const COutPoint& p : {p2sh, yeltP2sh, p2wpkh, bare}) m.vin.emplace_back(p);
    CScript sigScript;
    sigScript << OP_ZERO;
    // The redeem script has to be the last push, because that is where the script-hash count finds
    // it. Signatures are absent, as counting parses scripts without running them.
    sigScript.PushData(std::vector<unsigned char>(redeem.begin(), redeem.end()));
    m.vin[0].scriptSig = sigScript;
    m.vin[1].scriptSig = sigScript;
    m.vin[2].scriptWitness.stack = {std::vector<unsigned char>(72, 1), std::vector<unsigned char>(33, 2)};
    CScript out;
    out << OP_CHECKSIG << OP_CHECKMULTISIG; // 1 + 20 legacy
    m.vout.emplace_back(1, out);
    const CTransaction tx(m);

    // The spent output scripts are not counted by the legacy count.
    EXPECT_EQ(CountLegacySigOps(tx), 21u);
    EXPECT_EQ(CountP2shSigOps(tx, cache), 6u);
    // Legacy and script-hash operations weigh 4 each and a witness operation weighs 1. The three
    // flag sets therefore give 84, then 84 + 24 = 108, then 109; the legacy part is charged even
    // with no flags.
    EXPECT_EQ(ComputeTransactionSigOpCost(tx, cache, 0), 4 * 21);
    EXPECT_EQ(ComputeTransactionSigOpCost(tx, cache, SCRIPT_VERIFY_P2SH), 4 * 21 + 4 * 6);
    EXPECT_EQ(ComputeTransactionSigOpCost(tx, cache, SCRIPT_VERIFY_P2SH | SCRIPT_VERIFY_WITNESS), 4 * 21 + 4 * 6 + 1);

    // A coinbase counts its own scripts only.
    CMutableTransaction cb;
    cb.vin.emplace_back(COutPoint());
    cb.vin[0].scriptSig = sigScript;
    cb.vout.emplace_back(1, out);
    EXPECT_EQ(CountP2shSigOps(CTransaction(cb), cache), 0u);
    // The standard flags change nothing here: the input script holds only pushes, so the cost is
    // the 21 operations of the output times 4, which is 84.
    EXPECT_EQ(ComputeTransactionSigOpCost(CTransaction(cb), cache, STANDARD_SCRIPT_VERIFY_FLAGS),
              4 * static_cast<int64_t>(CountLegacySigOps(CTransaction(cb))));
}

TEST(ApplyTx, SpendsIntoUndoAndRestoresExactly)
{
    MemoryView base;
    const COutPoint a(Hash(1), 0), b(Hash(1), 1), c(Hash(2), 3);
    base.coins[a] = CUnspentCoin(CTxOut(5, OneOp()), 3, true);
    base.coins[b] = CUnspentCoin(CTxOut(6, OneOp()), 3, true);
    base.coins[c] = CUnspentCoin(CTxOut(7, ScriptHashOf(OneOp())), 8, false);
    const std::string before = base.Dump();

    // The inputs are deliberately out of outpoint order, so the checks below can tell undo entries
    // kept in input order from entries sorted by key. Values balance: 7 + 5 + 6 in, 10 + 8 out.
    const CTransaction tx = Spending({c, a, b}, {10, 8});
    {
        CCoinsViewCache cache(&base);
        CTxUndo undo;
        ApplyTxToCoins(tx, cache, undo, 200);
        ASSERT_EQ(undo.vprevout.size(), 3u);
        // The base can still be used for comparison because the spends live in the cache until it
        // is flushed.
        EXPECT_EQ(undo.vprevout[0], base.coins[c]);
        EXPECT_EQ(undo.vprevout[1], base.coins[a]);
        EXPECT_EQ(undo.vprevout[2], base.coins[b]);
        for (const COutPoint& p : {a, b, c}) EXPECT_FALSE(cache.HaveCoin(p));
        const CUnspentCoin& made = cache.CoinOrEmpty(COutPoint(tx.GetHash(), 1));
        EXPECT_EQ(made.out.nValue, 8);
        EXPECT_EQ(made.nHeight, 200u);
        EXPECT_FALSE(made.IsCoinBase());

        // Undo in reverse: drop the outputs, put the coins back.
        for (uint32_t i = 0; i < tx.vout.size(); ++i) ASSERT_TRUE(cache.MarkCoinSpent(COutPoint(tx.GetHash(), i)));
        // The test happens before the decrement, so i takes 2, 1, 0 inside the body and the
        // unsigned counter ends the loop without being used after it wraps. Each undo entry is
        // moved from and must not be read again.
        for (size_t i = tx.vin.size(); i-- > 0;) {
            EXPECT_EQ(RestoreSpentCoin(std::move(undo.vprevout[i]), cache, tx.vin[i].prevout), DISCONNECT_CLEAN);
        }
        ASSERT_TRUE(cache.FlushToBase());
    }
    // Equality of the dumps covers both directions: the three coins are back and the two created
    // outputs left no trace.
    EXPECT_EQ(base.Dump(), before);

    // A coinbase only adds; its undo stays empty.
    CMutableTransaction cb;
    cb.vin.emplace_back(COutPoint());
    cb.vin[0].scriptSig = Bytes(2, 1);
    cb.vout.emplace_back(50, OneOp());
    CCoinsViewCache cache(&base);
    CTxUndo undo;
    ApplyTxToCoins(CTransaction(cb), cache, undo, 9);
    EXPECT_TRUE(undo.vprevout.empty());
    // The created coin has to carry the coinbase flag, since the maturity rule in CheckTxInputs
    // depends on it.
    EXPECT_TRUE(cache.CoinOrEmpty(COutPoint(CTransaction(cb).GetHash(), 0)).IsCoinBase());
}

TEST(ApplyTxDeath, MissingInputStopsTheProgram)
{
    // In this style the child process runs the test binary afresh up to the death statement, which
    // avoids forking while other threads may hold locks.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    MemoryView base;
    CCoinsViewCache cache(&base);
    // A missing coin ends the process and is not reported as a verdict, so callers must establish
    // that the inputs exist before applying a transaction. The string is matched against what the
    // dying process writes to stderr.
    EXPECT_DEATH(ApplyTxToCoinsWithoutUndo(Spending({COutPoint(Hash(9), 0)}, {1}), cache, 5), "is_spent");
}

TEST(TxInputs, OutputsOutOfRangeAreRefusedNotThrown)
{
    // Callers run the context-free check first; one that did not still gets a verdict.
    MemoryView base;
    const COutPoint in(Hash(1), 0);
    base.coins[in] = CUnspentCoin(CTxOut(MAX_AMOUNT, OneOp()), 1, false);
    CCoinsViewCache cache(&base);
    // A single value above the limit, a negative one, and two values that are in range apart but
    // not together. All three get the same reason.
    for (const std::vector<CAmount>& outs :
         {std::vector<CAmount>{MAX_AMOUNT + 1}, std::vector<CAmount>{-1}, std::vector<CAmount>{MAX_AMOUNT, 1}}) {
        CValidationState state;
        CAmount fee = 5;
        EXPECT_FALSE(Consensus::CheckTxInputs(Spending({in}, outs), state, cache, 5, nullptr, fee));
        // The first and third sets also exceed the input of MAX_AMOUNT, yet the reason is not
        // "bad-txns-in-belowout": the range of the outputs is settled before the two sides are
        // compared.
        EXPECT_EQ(state.GetRejectReason(), "bad-txns-txouttotal-toolarge");
        EXPECT_EQ(fee, 5);
    }
}
