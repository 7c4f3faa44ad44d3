// Transaction rules without inputs: finality at the lock-time boundaries,
// the context-free checks at their limits, and relative lock times against a
// small block tree.
#include "consensus/block_tree_fixture.h"

#include <consensus/tx_verify.h>
#include <primitives/streams.h>
#include <script/interpreter.h>
#include <script/script.h>
#include <util/amount.h>
#include <util/version.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds the script from raw bytes with no push opcode added, so its length is exactly n. The
// coinbase and size limits below depend on that.
CScript Bytes(size_t n, unsigned char b)
{
    const std::vector<unsigned char> v(n, b);
    return CScript(v.begin(), v.end());
}

// Byte 31 is always 1, so the hash is never zero, not even for tag 0. A spend built from it can't
// be mistaken for one with a null prevout.
COutPoint Prev(unsigned char tag, uint32_t n = 0)
{
    uint256 h;
    h.begin()[0] = tag;
    h.begin()[31] = 1;
    return COutPoint(h, n);
}

// Each value gets its own output with a one-byte script. Values aren't checked here, so negative
// and oversized amounts reach the code under test.
CMutableTransaction Spend(std::vector<COutPoint> ins, std::vector<CAmount> values)
{
    CMutableTransaction m;
    for (const COutPoint& p : ins) m.vin.emplace_back(p);
    CScript out;
    out << OP_1;
    for (CAmount v : values) m.vout.emplace_back(v, out);
    return m;
}

// A single input with a default, null outpoint is what makes this a coinbase. Only the scriptSig
// length varies, as the 2 to 100 byte rule needs.
CMutableTransaction Coinbase(size_t scriptBytes)
{
    CMutableTransaction m;
    m.vin.emplace_back(COutPoint());
    m.vin[0].scriptSig = Bytes(scriptBytes, 0x51);
    CScript out;
    out << OP_1;
    m.vout.emplace_back(50 * COIN, out);
    return m;
}

// The stripped size the way the wire writes it, as an independent measure.
uint64_t WrittenSize(const CTransaction& tx)
{
    // The no-witness flag travels in the stream's version, so the writer leaves witness data out
    // and the count is the stripped size.
    CDataStream s(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION | TX_NO_WITNESS_FLAG);
    tx.WriteToStream(s);
    return s.size();
}

} // namespace

TEST(TxFinality, LockTimeBoundaries)
{
    struct Case {
        uint32_t lockTime;
        int32_t height;
        int64_t time;
        uint32_t sequence;
        bool final;
    };
    // Lock times below 500000000 are compared with the height, the rest with the time, and the
    // lock must be strictly lower. Lock 0 passes even at height 0, where 0 < 0 would fail.
    // Sequence 0xffffffff overrides an unmet lock, but 0xfffffffe doesn't. The last row needs the
    // lock read as unsigned: 4294967295 is below the 64-bit time.
    const Case cases[] = {
        {0, 0, 0, 0, true},
        {499999999, 500000000, 0, 0, true},             // a height lock, below the height
        {499999999, 499999999, 2000000000, 0, false},   // equal to the height: not final
        {499999999, 499999999, 2000000000, CTxIn::SEQUENCE_FINAL, true},
        {500000000, 2000000, 500000001, 0, true},       // a time lock, below the time
        {500000000, 2000000, 500000000, 0, false},      // equal to the time
        {500000000, 2000000, 499999999, CTxIn::SEQUENCE_FINAL, true},
        {100, 101, 0, 0, true},
        {100, 100, 0, 0xfffffffe, false},
        {0xffffffff, 0x7fffffff, 0x7fffffffffffffff, 0, true},
    };
    for (const Case& c : cases) {
        CMutableTransaction m = Spend({Prev(1)}, {1});
        m.nLockTime = c.lockTime;
        m.vin[0].nSequence = c.sequence;
        EXPECT_EQ(IsTransactionFinal(CTransaction(m), c.height, c.time), c.final)
            << "lock " << c.lockTime << " height " << c.height << " time " << c.time;
    }
    // No inputs at all counts as final once the lock time is reached.
    CMutableTransaction none;
    // Lock 10 isn't below height 5, so the result rests on the sequences alone: with no inputs,
    // there is none that isn't final.
    none.nLockTime = 10;
    EXPECT_TRUE(IsTransactionFinal(CTransaction(none), 5, 0));
}

TEST(TxContextFree, RulesInOrderWithReasonsAndScores)
{
    struct Case {
        std::string name;
        CMutableTransaction tx;
        bool dupCheck;
        std::string reason; // empty: passes
        int score;
    };
    CMutableTransaction noIn;
    noIn.vout.emplace_back(1, CScript());
    CMutableTransaction noInNoOut; // inputs are checked first
    CMutableTransaction noOut = Spend({Prev(1)}, {});
    // Outputs are judged in order and the first bad one gives the reason. Here -1 comes before the
    // oversized amount; the next transaction has them the other way round.
    CMutableTransaction negative = Spend({Prev(1)}, {5, -1, MAX_AMOUNT + 1});
    CMutableTransaction tooLarge = Spend({Prev(1)}, {MAX_AMOUNT + 1, -1});
    CMutableTransaction maxOne = Spend({Prev(1)}, {MAX_AMOUNT});
    // Each amount is within range by itself, so only the check on the running total can refuse
    // this one.
    CMutableTransaction maxTwo = Spend({Prev(1)}, {MAX_AMOUNT, 1});
    CMutableTransaction dup = Spend({Prev(1), Prev(2), Prev(1)}, {1});
    // An outpoint is the hash together with the index, so spending outputs 0 and 1 of one
    // transaction is no duplicate.
    CMutableTransaction sameTxOtherIndex = Spend({Prev(1, 0), Prev(1, 1)}, {1});
    CMutableTransaction nullPrev = Spend({Prev(1), COutPoint()}, {1});
    CMutableTransaction dupNull = Spend({COutPoint(), COutPoint()}, {1}); // duplicates come before null
    const std::vector<Case> cases = {
        {"no inputs", noIn, true, "bad-txns-vin-empty", 10},
        {"nothing", noInNoOut, true, "bad-txns-vin-empty", 10},
        {"no outputs", noOut, true, "bad-txns-vout-empty", 10},
        {"negative first", negative, true, "bad-txns-vout-negative", 100},
        {"too large first", tooLarge, true, "bad-txns-vout-toolarge", 100},
        {"one at the maximum", maxOne, true, "", 0},
        {"sum above the maximum", maxTwo, true, "bad-txns-txouttotal-toolarge", 100},
        {"duplicate", dup, true, "bad-txns-inputs-duplicate", 100},
        {"duplicate unchecked", dup, false, "", 0},
        {"same tx other index", sameTxOtherIndex, true, "", 0},
        {"null prevout", nullPrev, true, "bad-txns-prevout-null", 10},
        {"duplicate null", dupNull, true, "bad-txns-inputs-duplicate", 100},
        {"coinbase 1", Coinbase(1), true, "bad-cb-length", 100},
        {"coinbase 2", Coinbase(2), true, "", 0},
        {"coinbase 100", Coinbase(100), true, "", 0},
        {"coinbase 101", Coinbase(101), true, "bad-cb-length", 100},
    };
    for (const Case& c : cases) {
        CValidationState state;
        const bool ok = CheckTransactionContextFree(CTransaction(c.tx), state, c.dupCheck);
        EXPECT_EQ(ok, c.reason.empty()) << c.name;
        EXPECT_EQ(state.GetRejectReason(), c.reason) << c.name;
        // Starts at 0, the score that the passing rows expect.
        int score = 0;
        EXPECT_EQ(state.IsInvalid(score), !c.reason.empty()) << c.name;
        EXPECT_EQ(score, c.score) << c.name;
        if (!ok) {
            EXPECT_EQ(state.GetRejectCode(), REJECT_CODE_INVALID) << c.name;
            EXPECT_EQ(state.GetDebugMessage(), "") << c.name;
        }
    }
}

TEST(TxContextFree, SizeLimitAtOneAndAHalfMillionStrippedBytes)
{
    // One input, one output whose script is sized so the whole is exactly 1500000 bytes.
    CMutableTransaction m = Spend({Prev(1)}, {1});
    // Takes away the one-byte script and its one-byte length, leaving the bytes that don't depend
    // on the script.
    const uint64_t base = WrittenSize(CTransaction(m)) - m.vout[0].scriptPubKey.size() - 1;
    // base + compact length (5 bytes above 0xffff) + script = 1500000
    const size_t scriptBytes = 1500000 - base - 5;
    m.vout[0].scriptPubKey = Bytes(scriptBytes, 0x6a);
    // Confirms the size arithmetic first; otherwise the checks below might not be testing the
    // exact limit.
    ASSERT_EQ(WrittenSize(CTransaction(m)), 1500000u);
    EXPECT_EQ(StrippedTransactionSize(CTransaction(m)), 1500000u);
    CValidationState ok;
    EXPECT_TRUE(CheckTransactionContextFree(CTransaction(m), ok));

    // Witness data does not count.
    m.vin[0].scriptWitness.stack.push_back(std::vector<unsigned char>(1000, 1));
    // The transaction already sits exactly at the limit, so counting any of the 1000 witness bytes
    // would make it fail.
    CValidationState withWitness;
    EXPECT_TRUE(CheckTransactionContextFree(CTransaction(m), withWitness));

    // The length prefix stays at 5 bytes, so one more script byte grows the whole by exactly one.
    m.vout[0].scriptPubKey.push_back(0x6a);
    ASSERT_EQ(WrittenSize(CTransaction(m)), 1500001u);
    CValidationState over;
    EXPECT_FALSE(CheckTransactionContextFree(CTransaction(m), over));
    EXPECT_EQ(over.GetRejectReason(), "bad-txns-oversize");
    int score = 0;
    EXPECT_TRUE(over.IsInvalid(score));
    EXPECT_EQ(score, 100);
}

TEST(TxContextFree, StrippedSizeMatchesTheWireForm)
{
    // 260 inputs need a three-byte count. Among the script lengths, 253 is the first to need a
    // three-byte prefix and 70000 needs five, so each of these compact forms is measured.
    for (size_t ins : {0, 1, 3, 260}) {
        for (size_t scriptLen : {0, 75, 253, 70000}) {
            CMutableTransaction m;
            for (size_t i = 0; i < ins; ++i) {
                m.vin.emplace_back(Prev(static_cast<unsigned char>(i), static_cast<uint32_t>(i)));
                // The remainder keeps 260 inputs from carrying 70000 bytes each: 70000 % 300 gives
                // 100, while 0, 75 and 253 stay as they are.
                m.vin.back().scriptSig = Bytes(scriptLen % 300, 0x01);
            }
            m.vout.emplace_back(7, Bytes(scriptLen, 0x51));
            const CTransaction tx(m);
            EXPECT_EQ(StrippedTransactionSize(tx), WrittenSize(tx)) << ins << " " << scriptLen;
        }
    }
}

// The OP_2 in front of OP_CHECKMULTISIG doesn't lower its count to 2. The input script gives 2,
// the first output 20, and the second 20 + 1.
TEST(TxSigOps, LegacyCountTreatsMultisigAsTwenty)
{
    CMutableTransaction m = Spend({Prev(1)}, {1, 2});
    m.vin[0].scriptSig << OP_CHECKSIG << OP_CHECKSIGVERIFY;
    m.vout[0].scriptPubKey = CScript() << OP_2 << OP_CHECKMULTISIG;
    m.vout[1].scriptPubKey = CScript() << OP_CHECKMULTISIGVERIFY << OP_CHECKSIG;
    EXPECT_EQ(CountLegacySigOps(CTransaction(m)), 2u + 20u + 21u);
}

namespace {

// A chain of 30 blocks, block i at time start + 600 * i.
class SequenceLocks : public ::testing::Test
{
protected:
    // Heights run from 0 to 29, so At() takes a height in that range.
    void SetUp() override { m_tip = m_tree.Chain(30, 1600000000, 600); }
    const CBlockIndex* At(int h) const { return m_tip->FindAncestor(h); }

    yelt_test::BlockTree m_tree;
    CBlockIndex* m_tip = nullptr;
};

// Makes one input per sequence, each with its own outpoint. The heights passed along with the
// transaction must therefore have as many entries as there are sequences.
CTransaction WithSequences(int32_t version, std::vector<uint32_t> sequences)
{
    CMutableTransaction m;
    m.nVersion = version;
    unsigned char tag = 1;
    for (uint32_t seq : sequences) {
        m.vin.emplace_back(Prev(tag++));
        m.vin.back().nSequence = seq;
    }
    m.vout.emplace_back(1, CScript() << OP_1);
    return CTransaction(m);
}

} // namespace

// A pair holds the last height and time at which the transaction is still locked, so -1 means no
// lock. For the negative version, a coin at 10 with a lock of 5 gives 10 + 5 - 1 = 14.
TEST_F(SequenceLocks, VersionOneAndUnflaggedHaveNoLocks)
{
    std::vector<int32_t> heights{10};
    EXPECT_EQ(ComputeSequenceLockPair(WithSequences(1, {5}), LOCKTIME_VERIFY_SEQUENCE, heights, *m_tip),
              std::make_pair(int32_t{-1}, int64_t{-1}));
    EXPECT_EQ(ComputeSequenceLockPair(WithSequences(2, {5}), 0, heights, *m_tip),
              std::make_pair(int32_t{-1}, int64_t{-1}));
    // A negative version is 2 or more as unsigned and follows the rule.
    EXPECT_EQ(ComputeSequenceLockPair(WithSequences(-1, {5}), LOCKTIME_VERIFY_SEQUENCE, heights, *m_tip).first, 14);
    EXPECT_TRUE(CheckSequenceLocksAtBlock(WithSequences(1, {0xffff}), LOCKTIME_VERIFY_SEQUENCE, heights, *At(1)));
}

// The pair's height is 12 + 1 - 1 = 12 and a block must be above it, so 11 and 12 fail while 13
// and 14 pass. With lock 10 it is 21, so block 21 fails and 22 passes.
TEST_F(SequenceLocks, HeightLockOfOneIsSatisfiedFromTheNextBlock)
{
    const int h = 12;
    const CTransaction tx = WithSequences(2, {1});
    for (int blockHeight = h - 1; blockHeight <= h + 2; ++blockHeight) {
        // Made anew for each call, because the computation may write to the heights it is given.
        std::vector<int32_t> heights{h};
        EXPECT_EQ(CheckSequenceLocksAtBlock(tx, LOCKTIME_VERIFY_SEQUENCE, heights, *At(blockHeight)),
                  blockHeight >= h + 1)
            << blockHeight;
    }
    // Lock 10: from h + 10.
    const CTransaction ten = WithSequences(2, {10});
    std::vector<int32_t> heights{h};
    EXPECT_FALSE(CheckSequenceLocksAtBlock(ten, LOCKTIME_VERIFY_SEQUENCE, heights, *At(h + 9)));
    EXPECT_TRUE(CheckSequenceLocksAtBlock(ten, LOCKTIME_VERIFY_SEQUENCE, heights, *At(h + 10)));
}

TEST_F(SequenceLocks, TimeLockCountsFromTheMedianBeforeTheCoin)
{
    const int h = 15;
    // The second input is locked for one time unit of 512 seconds. Less the one second that makes
    // the pair the last locked moment, that gives the 511 below.
    const CTransaction tx = WithSequences(2, {CTxIn::SEQUENCE_FINAL & 0, SEQUENCE_TYPE_FLAG | 1});
    std::vector<int32_t> heights{3, h};
    const auto pair = ComputeSequenceLockPair(tx, LOCKTIME_VERIFY_SEQUENCE, heights, *m_tip);
    // The first input (sequence 0) is a height lock of 0: height 3 - 1.
    EXPECT_EQ(pair.first, 2);
    // Median time past of the block at h - 1, computed here from the times.
    std::vector<int64_t> times;
    // Covers the eleven blocks 4 to 14. The middle one is block 9 at 1600005400, so the lock's
    // time is 1600005911.
    for (int i = std::max(0, h - 1 - 10); i <= h - 1; ++i) times.push_back(At(i)->GetBlockTime());
    std::sort(times.begin(), times.end());
    EXPECT_EQ(pair.second, times[times.size() / 2] + 511);

    // Satisfied once the parent's median time passes it.
    for (int b = 16; b <= 29; ++b) {
        std::vector<int32_t> hs{3, h};
        // Block 16 already passes: the median at its parent, block 15, is block 10's time,
        // 1600006000, which is above 1600005911.
        const bool expect = At(b - 1)->MedianPastTime() > pair.second;
        EXPECT_EQ(CheckSequenceLocksAtBlock(tx, LOCKTIME_VERIFY_SEQUENCE, hs, *At(b)), expect) << b;
    }
}

TEST_F(SequenceLocks, DisabledInputsAreZeroedAndIgnored)
{
    const CTransaction tx = WithSequences(2, {SEQUENCE_DISABLE_FLAG | 0xffff, SEQUENCE_DISABLE_FLAG | SEQUENCE_TYPE_FLAG});
    // Starts from non-zero heights so that the zeroing of disabled inputs shows.
    std::vector<int32_t> heights{20, 25};
    EXPECT_EQ(ComputeSequenceLockPair(tx, LOCKTIME_VERIFY_SEQUENCE, heights, *m_tip),
              std::make_pair(int32_t{-1}, int64_t{-1}));
    EXPECT_EQ(heights, (std::vector<int32_t>{0, 0}));
}

TEST_F(SequenceLocks, PoolHeightDoesNotWrap)
{
    // 0x7fffffff + 0xffff - 1 doesn't fit in 32 signed bits, so the result stays at the maximum.
    // Wrapped to a negative height, the lock would count as met.
    std::vector<int32_t> heights{0x7fffffff};
    const auto pair = ComputeSequenceLockPair(WithSequences(2, {0xffff}), LOCKTIME_VERIFY_SEQUENCE, heights, *m_tip);
    EXPECT_EQ(pair.first, 0x7fffffff);
    EXPECT_FALSE(SequenceLockPairSatisfied(*m_tip, pair));
}

TEST(SequenceLocksDeath, PreconditionsStopTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    yelt_test::BlockTree tree;
    CBlockIndex* genesis = tree.Chain(1);
    // Two heights for a transaction with one input break the rule that the sizes match.
    std::vector<int32_t> wrong{1, 2};
    const CTransaction tx = WithSequences(2, {1});
    EXPECT_DEATH((void)ComputeSequenceLockPair(tx, LOCKTIME_VERIFY_SEQUENCE, wrong, *genesis),
                 "prevHeights.size\\(\\) == tx.vin.size\\(\\)");
    // The time half of the check needs the parent's median time, and genesis has no parent. It
    // stops even for a pair that locks nothing.
    EXPECT_DEATH((void)SequenceLockPairSatisfied(*genesis, {-1, -1}), "block.pprev");
}
