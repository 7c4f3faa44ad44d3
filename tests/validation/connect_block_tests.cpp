// Connecting blocks on the regtest chain: the coinbase amount, coinbase
// maturity and the signature-operation limit at their boundaries, script
// failures with 0, 1 and several check workers, a failed input leaving no
// trace, the genesis and height-word cases, undo records written once, and
// the trial connection of templates.
#include "conn_test_util.h"
#include "connect_fixture.h"

#include <consensus/tx_verify.h>
#include <crypto/hash160.h>
#include <validation/tx_inputs.h>
#include <storage/blockstore.h>
#include <validation/chainstate.h>
#include <validation/checkqueue.h>
#include <validation/connect.h>
#include <validation/deployments.h>
#include <validation/scriptcheck.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using namespace connect_test;
using namespace conn_test;

namespace {

// Builds blocks on the regtest chain, tries to connect them and checks the verdict, the coins and
// the index afterwards. Grow lengthens the chain until early coinbases can be spent,
// MatureCoinbases collects those outputs, and TryBlock stores one more block on the tip and
// returns the state that connecting it left. Several tests try the refused block first, because a
// refusal leaves the tip and the coins alone and the accepted block can then spend the same
// outputs. The chain, the coins and the check workers are process-wide state shared with the
// fixture.
class ConnectBlocks : public ConnectFixture
{
protected:
    // A chain long enough that the first few coinbases are mature.
    void Grow(int blocks)
    {
        for (int i = 0; i < blocks; ++i) ASSERT_NE(MineAndConnect(), nullptr);
    }
    // The mature coinbase outputs of the active chain, lowest first.
    std::vector<COutPoint> MatureCoinbases()
    {
        std::vector<COutPoint> out;
        const int tip = Tip()->nHeight;
        // After Grow(101) the next block has height 102, so with a maturity of 100 the heights 1
        // and 2 qualify and two outputs come back. A tip below 100 gives an empty list.
        for (int h = 1; h + COINBASE_MATURITY <= tip + 1; ++h) {
            std::lock_guard<std::recursive_mutex> lock(cs_main);
            out.push_back(CoinbaseOut(chainActive.AtHeight(h)));
        }
        return out;
    }
    // Tries a block with txs on the tip; the state of the attempt.
    CValidationState TryBlock(const std::vector<CTransactionHandle>& txs, CAmount reward = 50 * COIN)
    {
        CValidationState state;
        CBlockIndex* entry = Store(Tip(), txs, reward);
        // The result is dropped because callers judge by state. If Store refuses the block, state
        // stays valid, but Store has then already recorded a test failure.
        if (entry != nullptr) (void)ActivateTo(entry, state);
        return state;
    }
};

// Gives an empty string for acceptance, so one table can hold both outcomes. A connection that
// fails without setting a reason would read as empty too.
std::string Reason(const CValidationState& s) { return s.IsValid() ? "" : s.GetRejectReason(); }

} // namespace

TEST(BlockSubsidy, HalvesAtEveryIntervalAndEndsAfterSixtyFour)
{
    Consensus::Params p;
    p.nHalvingInterval = 150;
    struct Case {
        int32_t height;
        CAmount subsidy;
    };
    // The expected values halve by a right shift: height 1500 is 10 intervals, so 500 COIN is
    // shifted by 10. That amount is 50000000000, below 2 to the power 36, so it has reached zero
    // long before 63 halvings. The rows from 64 on matter because C++ does not define shifting a
    // 64-bit value by 64 or more; they pin the answer to zero.
    const Case cases[] = {{0, 500 * COIN},        {149, 500 * COIN},       {150, 250 * COIN},
                          {299, 250 * COIN},      {300, 125 * COIN},       {150 * 10, (500 * COIN) >> 10},
                          {150 * 63, (500 * COIN) >> 63}, {150 * 64 - 1, (500 * COIN) >> 63},
                          {150 * 64, 0},          {150 * 1000, 0},         {0x7fffffff, 0}};
    for (const Case& c : cases) EXPECT_EQ(GetBlockSubsidy(c.height, p), c.subsidy) << c.height;
    p.nHalvingInterval = 1050000;
    EXPECT_EQ(GetBlockSubsidy(1049999, p), 50000000000);
    EXPECT_EQ(GetBlockSubsidy(1050000, p), 25000000000);
}

TEST_F(ConnectBlocks, GenesisMovesOnlyTheBestBlock)
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    const CBlock& genesis = Params().GenesisBlock();
    // The empty base reports a zero best block, so any other value read from view later was put
    // there by ConnectBlock.
    CCoinsView nothing; // best block: none
    CCoinsViewCache view(&nothing);
    CNullYeltNotifier none;
    CValidationState state;
    ASSERT_TRUE(ConnectBlock(g_chainstate, genesis, state, Genesis(), view, Params(), none, true));
    EXPECT_TRUE(view.GetBestBlock().IsZero()); // not even that when only checking
    ASSERT_TRUE(ConnectBlock(g_chainstate, genesis, state, Genesis(), view, Params(), none));
    EXPECT_EQ(view.GetBestBlock(), Genesis()->GetBlockHash());
    // The genesis coinbase output does not become a coin in the view, so nothing built on it can
    // spend that output.
    EXPECT_FALSE(view.HaveCoin(COutPoint(genesis.vtx[0]->GetHash(), 0)));
}

TEST_F(ConnectBlocks, CoinbaseMayClaimSubsidyPlusFeesAndNoMore)
{
    Grow(101);
    const std::vector<COutPoint> coins = MatureCoinbases();
    ASSERT_GE(coins.size(), 2u);
    const CAmount subsidy = GetBlockSubsidy(Tip()->nHeight + 1, Consensus());
    const CAmount fee = 7;
    // Spends a 50 COIN coinbase to 50 COIN minus 7, which leaves a fee of 7.
    const CTransactionHandle pay = SpendAnyone({coins[0]}, {{Anyone(), 50 * COIN - fee}});

    struct Case {
        CAmount reward;
        std::string reason;
    };
    // The refused row has to come first: it leaves the tip and coins[0] alone, so subsidy still
    // fits the next height and pay can be mined again. Swapped, coins[0] would be spent before the
    // other row ran.
    const Case cases[] = {{subsidy + fee + 1, "bad-cb-amount"}, {subsidy + fee, ""}};
    for (const Case& c : cases) {
        const CValidationState state = TryBlock({pay}, c.reward);
        EXPECT_EQ(Reason(state), c.reason) << c.reward;
        if (!c.reason.empty()) {
            int score = 0;
            EXPECT_TRUE(state.IsInvalid(score));
            EXPECT_EQ(score, 100);
        }
    }
    EXPECT_TRUE(pcoinsTip->HaveCoin(COutPoint(pay->GetHash(), 0)));
}

TEST_F(ConnectBlocks, CoinbaseMaturesAfterOneHundredBlocks)
{
    Grow(99);
    // The coinbase of block 1 at spend height 100: depth 99.
    COutPoint first;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        first = CoinbaseOut(chainActive.AtHeight(1));
    }
    const CTransactionHandle spend = SpendAnyone({first}, {{Anyone(), COIN}});
    const CValidationState early = TryBlock({spend});
    EXPECT_EQ(Reason(early), "bad-txns-premature-spend-of-coinbase");
    // Starts at -1 so that the 0 expected below must have been written by IsInvalid: the block is
    // invalid but carries no penalty.
    int score = -1;
    EXPECT_TRUE(early.IsInvalid(score));
    EXPECT_EQ(score, 0);
    // One block later (a plain block first), depth 100 passes.
    ASSERT_NE(MineAndConnect(), nullptr);
    // The same transaction now goes into block 101, and 101 - 1 = 100 reaches the maturity.
    EXPECT_EQ(Reason(TryBlock({spend})), "");
}

namespace {

// Redeem script with k signature operations that never run: OP_ZERO OP_IF
// <k x OP_CHECKSIG> OP_ENDIF OP_1.
CScript CountedRedeem(int k)
{
    CScript s;
    // OP_ZERO keeps the branch from running, yet a count that walks the script still finds all k
    // operations. The final OP_1 leaves true on the stack, so a spender pushes just the redeem
    // script and no signatures.
    s << OP_ZERO << OP_IF;
    for (int i = 0; i < k; ++i) s << OP_CHECKSIG;
    s << OP_ENDIF << OP_1;
    return s;
}

// Locks coins to the hash of redeem. The script needs exactly this three-part shape to be
// recognised as pay-to-script-hash; otherwise the pushed redeem script would be compared by hash
// but neither run nor counted.
CScript ScriptHash(const CScript& redeem)
{
    unsigned char h[20];
    Hash160(redeem.data(), redeem.size(), h);
    CScript s;
    s << OP_HASH160;
    s.PushData(std::vector<unsigned char>(h, h + 20));
    s << OP_EQUAL;
    return s;
}

} // namespace

TEST_F(ConnectBlocks, SignatureOperationCostUpToTheLimit)
{
    // The context-free block check counts only legacy operations; redeem
    // scripts are counted when the block connects. 125 x 160 = 20000, x 4 = 80000.
    Grow(101);
    const std::vector<COutPoint> coins = MatureCoinbases();
    const CScript k160 = CountedRedeem(160), k161 = CountedRedeem(161);
    std::vector<std::pair<CScript, CAmount>> outs;
    // Outputs 0 to 124 carry 160 operations each and output 125 carries 161, so a spender goes one
    // operation over by swapping a single input.
    for (int i = 0; i < 125; ++i) outs.emplace_back(ScriptHash(k160), COIN / 10);
    outs.emplace_back(ScriptHash(k161), COIN / 10);
    const CTransactionHandle fan = SpendAnyone({coins[0]}, outs);
    ASSERT_NE(MineAndConnect({fan}), nullptr);

    auto spend = [&](bool withHeavier) {
        CMutableTransaction m;
        for (uint32_t i = 0; i < 125; ++i) {
            const bool heavier = withHeavier && i == 0;
            // With withHeavier, input 0 takes output 125, which gives 124 x 160 + 161 = 20001
            // operations and a cost of 80004. The redeem script pushed below must match the hash
            // in the chosen output.
            m.vin.emplace_back(COutPoint(fan->GetHash(), heavier ? 125 : i));
            const CScript& redeem = heavier ? k161 : k160;
            m.vin.back().scriptSig.PushData(std::vector<unsigned char>(redeem.begin(), redeem.end()));
        }
        m.vout.emplace_back(125 * (COIN / 10) - 10000, Anyone());
        return MakeTransactionHandle(std::move(m));
    };
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        const unsigned int flags = GetBlockScriptFlags(Tip(), Tip()->nHeight + 1, Consensus());
        // Pins the lighter spend exactly on the limit, so the refusal below is the result of one
        // operation more.
        ASSERT_EQ(ComputeTransactionSigOpCost(*spend(false), *pcoinsTip, flags), MAX_BLOCK_SIGOPS_COST);
    }
    const CValidationState over = TryBlock({spend(true)});
    EXPECT_EQ(Reason(over), "bad-blk-sigops");
    int score = 0;
    EXPECT_TRUE(over.IsInvalid(score));
    EXPECT_EQ(score, 100);
    EXPECT_EQ(Reason(TryBlock({spend(false)})), "");
}

namespace {

// A block that spends n signed inputs; when badLast, the last signature is by another key.
class SignedBlocks : public ConnectBlocks
{
protected:
    // Must run before SpendFan, which reads m_fan. Each coin takes 0.1 COIN from one 50 COIN
    // coinbase, so n can be at most 500; the remainder becomes the fee of m_fan.
    void Prepare(int n)
    {
        Grow(101);
        const std::vector<COutPoint> coins = MatureCoinbases();
        // Fan one mature coinbase out into n coins paid to the key.
        std::vector<std::pair<CScript, CAmount>> outs;
        for (int i = 0; i < n; ++i) outs.emplace_back(PayToKey(m_key), COIN / 10);
        m_fan = SpendAnyone({coins[0]}, outs);
        ASSERT_NE(MineAndConnect({m_fan}), nullptr);
    }
    // Adds the inputs and the output before the first signature, because hash type ALL signs over
    // them and a later change would break it. Filling in the signature scripts one by one is fine,
    // since the legacy hash blanks the scripts of the other inputs.
    CTransactionHandle SpendFan(int n, bool badLast)
    {
        CMutableTransaction m;
        for (int i = 0; i < n; ++i) m.vin.emplace_back(COutPoint(m_fan->GetHash(), static_cast<uint32_t>(i)));
        m.vout.emplace_back(n * (COIN / 10) - 1000, Anyone());
        for (int i = 0; i < n; ++i) {
            // A signature by m_other is well formed but does not match the key in the spent
            // script, so the check ends in a false result and not in an encoding error. With n =
            // 40, inputs 0 to 38 pass and input 39 fails.
            const CKey& key = (badLast && i == n - 1) ? m_other : m_key;
            SignInput(key, m, static_cast<uint32_t>(i), PayToKey(m_key), COIN / 10);
        }
        return MakeTransactionHandle(std::move(m));
    }
    CKey m_key = FixedKey(3);
    CKey m_other = FixedKey(4);
    CTransactionHandle m_fan;
};

} // namespace

TEST_F(SignedBlocks, SameVerdictWithZeroOneAndSeveralWorkers)
{
    const int n = 40;
    Prepare(n);
    const CTransactionHandle good = SpendFan(n, false);
    const CTransactionHandle bad = SpendFan(n, true);
    // The dump flushes the tip cache first, so later comparisons also cover changes that were
    // still held in memory.
    const std::string before = DumpDatabase();
    for (int threads : {0, 2, 5}) { // 0: inline; 2: one worker; 5: four workers
        StartScriptCheckThreads(threads);
        const CValidationState refused = TryBlock({bad});
        int score = 0;
        ASSERT_TRUE(refused.IsInvalid(score)) << threads;
        EXPECT_EQ(score, 100) << threads;
        EXPECT_EQ(refused.GetRejectCode(), REJECT_CODE_INVALID);
        // Inline the input's own error names it; through the queue only the queue's verdict is known.
        EXPECT_EQ(refused.GetRejectReason(), threads == 0 ? "mandatory-script-verify-flag-failed (" +
                                                                 std::string(DescribeScriptError(SE_FALSE_RESULT)) +
                                                                 ")"
                                                           : "block-validation-failed")
            << threads;
        // The failed input left nothing behind.
        EXPECT_EQ(DumpDatabase(), before) << threads;
        EXPECT_FALSE(pcoinsTip->HaveCoin(COutPoint(bad->GetHash(), 0)));
        EXPECT_TRUE(pcoinsTip->HaveCoin(COutPoint(m_fan->GetHash(), static_cast<uint32_t>(n - 1))));
        {
            std::lock_guard<std::recursive_mutex> lock(cs_main);
            // The cache key includes the flags, so they must be those of the height the block was
            // tried at. The refusal left the tip in place, so that is still the tip's height plus
            // one.
            const unsigned int flags = GetBlockScriptFlags(Tip(), Tip()->nHeight + 1, Consensus());
            EXPECT_FALSE(ScriptExecutionCacheContains(ScriptExecutionCacheKey(*bad, flags), false));
        }
    }
    // A refusal after the checks were queued still waits for them before
    // the block's data goes away.
    for (int threads : {0, 2, 5}) {
        StartScriptCheckThreads(threads);
        // The signatures are good and the fee is 1000 units, so the oversized reward is the ground
        // for refusal.
        EXPECT_EQ(TryBlock({good}, 1000 * COIN).GetRejectReason(), "bad-cb-amount") << threads;
        EXPECT_EQ(DumpDatabase(), before) << threads;
    }
    for (int threads : {0, 2, 5}) {
        StartScriptCheckThreads(threads);
        // This before is the tip entry and hides the dump string of the same name. Returning to it
        // at the end of the round restores the fan coins, so good can connect again with the next
        // thread count.
        CBlockIndex* before = Tip();
        CBlockIndex* entry = Store(before, {good});
        ASSERT_TRUE(ActivateTo(entry)) << threads;
        EXPECT_FALSE(pcoinsTip->HaveCoin(COutPoint(m_fan->GetHash(), 0)));
        CValidationState state;
        ASSERT_TRUE(ActivateTo(before, state)); // back, for the next round
    }
    StopScriptCheckThreads();
}

TEST_F(SignedBlocks, TemplateTrialWritesNothingAndCachesOnlyPasses)
{
    const int n = 6;
    Prepare(n);
    const CTransactionHandle good = SpendFan(n, false);
    const CTransactionHandle bad = SpendFan(n, true);
    const std::string before = DumpDatabase();
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    const unsigned int flags = GetBlockScriptFlags(Tip(), Tip()->nHeight + 1, Consensus());
    // Here pass is both the expected verdict and the expected presence in the script cache. The
    // two transactions spend the same coins, which works because a trial does not write its spends
    // to the chain state.
    for (const auto& [tx, pass] : {std::make_pair(bad, false), std::make_pair(good, true)}) {
        chain_test::BlockSpec spec;
        spec.txs = {tx};
        const CBlock block = MakeBlock(Tip(), spec);
        CValidationState state;
        EXPECT_EQ(TestBlockValidity(state, Params(), block, Tip()), pass);
        EXPECT_EQ(ScriptExecutionCacheContains(ScriptExecutionCacheKey(*tx, flags), false), pass);
        EXPECT_EQ(LookupBlockIndex(block.GetHash()), nullptr);
    }
    EXPECT_EQ(DumpDatabase(), before);
}

TEST_F(ConnectBlocks, HeightWordMismatchFailsWithoutAReason)
{
    Grow(1);
    CBlockIndex* entry = Store(Tip());
    ASSERT_NE(entry, nullptr);
    CBlock block = ReadBlock(entry);
    block.nNonce += 1; // the id changes too, so the entry is given without one
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    // Parent and height are set to fit the tip, so the disagreement comes from the changed nonce.
    // The entry lives on the stack, outside the block index.
    CBlockIndex loose(block);
    loose.pprev = Tip();
    loose.nHeight = Tip()->nHeight + 1;
    CCoinsViewCache view(pcoinsTip.get());
    CNullYeltNotifier none;
    CValidationState state;
    // The call fails while state stays valid, so a caller must test the return value too.
    // ActivateTo keeps the two apart: it returns false on such a failure but marks a block failed
    // only when state is invalid.
    EXPECT_FALSE(ConnectBlock(g_chainstate, block, state, &loose, view, Params(), none, true));
    EXPECT_TRUE(state.IsValid());
    EXPECT_NE(Log().find("ConnectBlock: block height mismatch"), std::string::npos);
}

TEST_F(ConnectBlocks, ReconnectingReusesTheUndoRecord)
{
    Grow(3);
    CBlockIndex* top = Tip();
    const uint32_t undoPos = top->nUndoPos;
    ASSERT_TRUE(top->nStatus & BLOCK_HAVE_UNDO_DATA);
    EXPECT_EQ(top->nStatus & BLOCK_VALID_MASK, static_cast<uint32_t>(BLOCK_VALID_CONNECTED));
    // A second undo record for this block would raise the byte count, so comparing it after the
    // round trip shows that nothing was appended.
    const uint32_t revBytes = GetBlockFileStats(static_cast<size_t>(top->nFile)).nRevBytes;
    ASSERT_TRUE(ActivateTo(top->pprev));
    ASSERT_TRUE(ActivateTo(top));
    EXPECT_EQ(top->nUndoPos, undoPos);
    EXPECT_EQ(GetBlockFileStats(static_cast<size_t>(top->nFile)).nRevBytes, revBytes);
}
