// Every way a header or a block is refused on its way into the block index,
// each produced by a real case: reason, reject code, misbehaviour score,
// the corruption flag, and whether the block's entry is marked failed.
#include "chain_fixture.h"

#include <consensus/validation.h>
#include <validation/blockcheck.h>
#include <validation/chainstate.h>
#include <validation/headers.h>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>

using namespace chain_test;

namespace {

// What one acceptance attempt produced. The hash is kept beside the verdict so that the table loop
// can look for an index entry even when acceptance returned null.
struct Outcome {
    bool accepted = false;
    CValidationState state;
    uint256 id;
};

// One row of the table: the expected verdict and a function that provokes it. The function runs
// inside the loop, after the chain has been reset, so building the table submits nothing.
struct Rejection {
    const char* reason;
    unsigned code;
    int score;
    bool corruption;
    bool markedFailed; // for blocks: the header was indexed and the entry carries BLOCK_FAILED_VALID
    std::function<Outcome()> make;
};

// Builds a default BlockSpec and lets f change the fields a case cares about, so each row spells
// out just its deviation from an acceptable block.
template <typename F>
BlockSpec With(F f)
{
    BlockSpec spec;
    f(spec);
    return spec;
}

class AcceptRejections : public ChainFixture
{
protected:
    Outcome Header(const CBlockHeader& h)
    {
        Outcome o;
        o.id = h.GetHash();
        o.accepted = AcceptHeader(h, o.state) != nullptr;
        return o;
    }
    Outcome Block(const CBlock& b)
    {
        Outcome o;
        o.id = b.GetHash();
        o.accepted = AcceptBlockData(b, o.state) != nullptr;
        return o;
    }
    // Twelve blocks on genesis give the rows a parent at height 12, so a block built on it has
    // height 13, and ancestors 4 and 10 exist for the checkpoint row.
    CBlockIndex* Base() { return Extend(Genesis(), 12); }
    // A header or block on a fresh base, changed by f.
    template <typename F>
    Outcome HeaderWith(F f)
    {
        return Header(MakeBlock(Base(), With(f)));
    }
    template <typename F>
    Outcome BlockWith(F f)
    {
        return Block(MakeBlock(Base(), With(f)));
    }
};

TEST_F(AcceptRejections, EveryReasonCodeAndScore)
{
    // UseParams takes ownership, while this raw pointer stays behind so that rows can alter
    // checkpoints and consensus values. It is valid only as long as these parameters stay
    // installed.
    auto* params = new LowRandomXParams(Consensus().nRandomXHeight);
    UseParams(std::unique_ptr<CChainParams>(params));

    const std::vector<Rejection> table = {
        // Header checks.
        {"incorrect-major-version", 0, 100, false, false, [&] { return HeaderWith([&](BlockSpec& s) {
            s.majorVersion = 11;
        }); }},
        {"high-hash", 0x10, 50, false, false, [&] { return HeaderWith([&](BlockSpec& s) { s.breakPow = true; }); }},
        {"bad-height", 0x10, 100, false, false,
         [&] {
             CBlockIndex* b = Base();
             return Header(MakeBlock(b, With([&](BlockSpec& s) {
                 // The block's real height is 13, while the header claims 14.
                 s.heightWord = static_cast<uint32_t>(b->nHeight + 2);
             })));
         }},
        {"bad-diffbits", 0x10, 100, false, false, [&] { return HeaderWith([&](BlockSpec& s) {
            s.bits = 0x2000ffffu;
        }); }},
        {"bad-fork-prior-to-checkpoint", 0x43, 100, false, false,
         [&] {
             CBlockIndex* b = Base();
             // Pins height 10 to the base chain's own block. The header built on ancestor 4 has
             // height 5, so it forks off below the checkpoint. The entry is erased before
             // returning, because the parameters are shared with the rows that follow.
             params->MutableCheckpoints()[10] = b->FindAncestor(10)->GetBlockHash();
             Outcome o = Header(MakeBlock(b->FindAncestor(4)));
             params->MutableCheckpoints().erase(10);
             return o;
         }},
        {"time-too-old", 0x10, 100, false, false,
         [&] {
             CBlockIndex* b = Base();
             return Header(MakeBlock(b, With([&](BlockSpec& s) {
                 // A time equal to the median is already too old; a header has to be strictly
                 // later.
                 s.time = static_cast<uint32_t>(b->MedianPastTime());
             })));
         }},
        {"time-too-new", 0x10, 100, false, false,
         [&] {
             return Header(
                 MakeBlock(Base(), With([&](BlockSpec& s) {
                     // One second past the limit. BoundariesThatPass covers the limit itself.
                     s.time = static_cast<uint32_t>(ChainCheckAdjustedTime() + MAX_FUTURE_BLOCK_TIME + 1);
                 })));
         }},
        {"bad-version(0x00000004)", 0x11, 0, false, false, [&] { return HeaderWith([&](BlockSpec& s) {
            s.version = 4;
        }); }},
        {"duplicate", 0, 0, false, false,
         [&] {
             const CBlock blk = MakeBlock(Base());
             CValidationState first;
             CBlockIndex* e = AcceptHeader(blk, first);
             // Being known is not enough to be refused: a header already indexed can be submitted
             // again. Marking the entry failed by hand is what turns the second submission into a
             // rejection.
             e->nStatus |= BLOCK_FAILED_VALID;
             return Header(blk);
         }},
        {"prev-blk-not-found", 0, 10, false, false,
         [&] {
             // This parent hash belongs to no indexed block. The height, time and bits are there
             // so that a header can be built at all.
             ParentInfo nowhere{uint256S("00000000000000000000000000000000000000000000000000000000000000ab"), 5,
                                Genesis()->nTime, Genesis()->nBits};
             return Header(MakeBlockOn(nowhere, {}, [](uint64_t) { return uint256(); }));
         }},
        {"bad-prevblk", 0x10, 100, false, false,
         [&] {
             CBlockIndex* b = Base();
             b->nStatus |= BLOCK_FAILED_VALID;
             return Header(MakeBlock(b));
         }},
        // Block checks (inside block acceptance).
        {"bad-txnmrklroot", 0x10, 100, true, false,
         [&] {
             // Solving is put off because the merkle root is part of the hashed header. Work done
             // before the root is replaced would be lost, and the header would fail on its proof
             // instead.
             CBlock blk = MakeBlock(Base(), With([&](BlockSpec& s) { s.solve = false; }));
             blk.hashMerkleRoot = uint256S("01");
             Solve(blk, uint256());
             return Block(blk);
         }},
        {"bad-txns-duplicate", 0x10, 100, true, false,
         [&] {
             const CTransactionHandle y = MakeSpend(2);
             // After the coinbase the list is c, x, y, y. An odd last hash is paired with itself,
             // so c, x, y has the same merkle root. The header may therefore belong to a good
             // block, which is why corruption is expected and the entry must not be marked failed.
             return BlockWith([&](BlockSpec& s) { s.txs = {MakeSpend(1), y, y}; });
         }},
        {"bad-blk-length", 0x10, 100, false, true,
         [&] { return BlockWith([&](BlockSpec& s) { s.allTxs = std::vector<CTransactionHandle>{}; }); }},
        {"bad-cb-missing", 0x10, 100, false, true,
         [&] { return BlockWith([&](BlockSpec& s) { s.allTxs = std::vector<CTransactionHandle>{MakeSpend(3)}; }); }},
        {"bad-cb-multiple", 0x10, 100, false, true,
         [&] {
             // Used just as a source of a second coinbase, so its proof of work is not needed.
             CBlock other = MakeBlock(Genesis(), With([&](BlockSpec& s) { s.solve = false; }));
             return BlockWith([&](BlockSpec& s) { s.txs = {other.vtx[0]}; });
         }},
        {"bad-txns-vout-empty", 0x10, 10, false, true,
         [&] {
             CMutableTransaction tx(*MakeSpend(4));
             tx.vout.clear();
             return BlockWith([&](BlockSpec& s) { s.txs = {MakeTransactionHandle(std::move(tx))}; });
         }},
        {"bad-blk-sigops", 0x10, 100, false, true,
         [&] {
             CMutableTransaction tx(*MakeSpend(5));
             // The 20001 added operations exceed the limit of 20000 by themselves, whatever the
             // rest of the block contributes.
             for (int i = 0; i < 20001; ++i) tx.vout[0].scriptPubKey << OP_CHECKSIG;
             return BlockWith([&](BlockSpec& s) { s.txs = {MakeTransactionHandle(std::move(tx))}; });
         }},
        {"bad-txns-nonfinal", 0x10, 10, false, true,
         [&] { return BlockWith([&](BlockSpec& s) { s.txs = {MakeSpend(6, COIN, 1000, 0)}; }); }},
        {"bad-cb-height", 0x10, 100, false, true,
         [&] {
             // Switches the coinbase height check on for this row. The script states 99 while the
             // block has height 13. The high value is put back before returning, so coinbases in
             // later rows are not held to the rule.
             params->MutableConsensus().nBip34Height = 0;
             CScript wrong;
             wrong.PushInt64(99);
             wrong.PushInt64(99);
             Outcome o = BlockWith([&](BlockSpec& s) { s.coinbaseScript = wrong; });
             params->MutableConsensus().nBip34Height = 100000000;
             return o;
         }},
        {"bad-witness-nonce-size", 0x10, 100, true, false,
         [&] {
             return BlockWith([&](BlockSpec& s) {
                 s.witnessCommitment = true;
                 s.coinbaseWitness = std::vector<unsigned char>(31, 0);
             });
         }},
        {"bad-witness-merkle-match", 0x10, 100, true, false,
         [&] {
             return BlockWith([&](BlockSpec& s) {
                 s.witnessCommitment = true;
                 // The length is right this time, so the size check passes and the comparison with
                 // the commitment is what fails.
                 s.coinbaseWitness = std::vector<unsigned char>(32, 1);
             });
         }},
        {"unexpected-witness", 0x10, 100, true, false,
         [&] {
             CMutableTransaction tx(*MakeSpend(7));
             // Witness data without a commitment in the coinbase. The merkle root does not cover
             // witnesses, so they could have been added to a good block on the way; hence the
             // corruption flag.
             tx.vin[0].scriptWitness.stack = {{1, 2, 3}};
             return BlockWith([&](BlockSpec& s) { s.txs = {MakeTransactionHandle(std::move(tx))}; });
         }},
        {"bad-blk-weight", 0x10, 100, false, true,
         [&] {
             CMutableTransaction tx(*MakeSpend(8));
             tx.vin[0].scriptWitness.stack = {std::vector<unsigned char>(6100000, 7)};
             return BlockWith([&](BlockSpec& s) {
                 s.txs = {MakeTransactionHandle(std::move(tx))};
                 // The commitment makes the large witness legitimate. Without it the row would run
                 // into the unexpected-witness rule shown above.
                 s.witnessCommitment = true;
             });
         }},
    };

    for (const Rejection& r : table) {
        SCOPED_TRACE(r.reason);
        // Drops the blocks and failure marks of the previous row. Changes to the parameters are
        // undone by the rows themselves.
        ResetChain();
        const Outcome o = r.make();
        EXPECT_FALSE(o.accepted);
        // No row expects -1, so a score that IsInvalid did not fill in shows up as a mismatch.
        int score = -1;
        EXPECT_TRUE(o.state.IsInvalid(score));
        EXPECT_EQ(o.state.GetRejectReason(), r.reason);
        EXPECT_EQ(o.state.GetRejectCode(), r.code);
        EXPECT_EQ(score, r.score);
        EXPECT_EQ(o.state.CorruptionPossible(), r.corruption);
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        const CBlockIndex* e = LookupBlockIndex(o.id);
        // The duplicate row takes the second branch with a failed entry, which its own function
        // marked; it passes because its corruption flag is false.
        if (r.markedFailed) {
            ASSERT_NE(e, nullptr);
            EXPECT_TRUE(e->nStatus & BLOCK_FAILED_VALID);
            // A block that fails its checks must not have been written to disk, although its
            // header stays indexed.
            EXPECT_FALSE(e->nStatus & BLOCK_HAVE_DATA);
        } else if (e != nullptr) {
            // Only block checks leave an entry behind; a possibly corrupted copy keeps it usable.
            EXPECT_FALSE(e->nStatus & BLOCK_FAILED_VALID && r.corruption);
        }
    }
}

TEST_F(AcceptRejections, BoundariesThatPass)
{
    CBlockIndex* b = Extend(Genesis(), 12);
    CValidationState s1, s2, s3;
    // Exactly the future-time limit is still acceptable.
    EXPECT_NE(AcceptHeader(MakeBlock(b, With([&](BlockSpec& s) {
        s.time = static_cast<uint32_t>(ChainCheckAdjustedTime() + MAX_FUTURE_BLOCK_TIME);
    })), s1),
              nullptr)
        << FormatValidationStateText(s1);
    // 20000 signature operations are allowed.
    CMutableTransaction tx(*MakeSpend(9));
    for (int i = 0; i < 19999; ++i) tx.vout[0].scriptPubKey << OP_CHECKSIG;
    EXPECT_NE(AcceptBlockData(MakeBlock(b, With([&](BlockSpec& s) {
        s.txs = {MakeTransactionHandle(std::move(tx))};
    })), s2), nullptr)
        << FormatValidationStateText(s2);
    // A version-bits version passes whatever the heights.
    EXPECT_NE(AcceptHeader(MakeBlock(b, With([&](BlockSpec& s) { s.version = 0x20000000; })), s3), nullptr);
}

// A block hash does not cover the witness, so a damaged copy and the good block share one index
// entry. If the damaged copy marked that entry failed, the good block would be refused as a
// duplicate of a bad one.
TEST_F(AcceptRejections, CorruptCopyDoesNotBlockTheGoodOne)
{
    CBlockIndex* b = Extend(Genesis(), 3);
    const CBlock good = MakeBlock(b, With([&](BlockSpec& s) { s.witnessCommitment = true; }));
    CBlock bad = good;
    // Edits a copy of the coinbase and swaps it in, which leaves the transaction held by the good
    // block untouched.
    CMutableTransaction cb(*bad.vtx[0]);
    cb.vin[0].scriptWitness.stack = {std::vector<unsigned char>(31, 0)};
    bad.vtx[0] = MakeTransactionHandle(std::move(cb));
    // The rest of the test means something only if both copies really have the same hash.
    ASSERT_EQ(bad.GetHash(), good.GetHash());
    CValidationState s1, s2;
    EXPECT_EQ(AcceptBlockData(bad, s1), nullptr);
    EXPECT_TRUE(s1.CorruptionPossible());
    CBlockIndex* e = AcceptBlockData(good, s2);
    ASSERT_NE(e, nullptr) << FormatValidationStateText(s2);
    EXPECT_TRUE(e->nStatus & BLOCK_HAVE_DATA);
}

} // namespace
