// What a hostile header or block can make the node hash: headers refused by
// a check that costs nothing are never hashed and end the connection, a
// failing header in a batch costs about the headers before it, no RandomX
// state is made below the RandomX height, the active seed epoch's RandomX
// slot keeps its key whatever headers arrive, and a block whose header is
// indexed is not hashed again. Costs are counted through the proof-of-work
// hooks, never timed.
#include "activate_fixture.h"
#include "chain_fixture.h"
#include "pow_probe.h"

#include <consensus/pow.h>
#include <consensus/randomx_service.h>
#include <util/utiltime.h>
#include <validation/activation.h>
#include <validation/chainstate.h>
#include <validation/headers.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace chain_test;

namespace {

struct Verdict {
    bool ok = false;
    std::string reason;
    int score = 0;
};

Verdict Judge(bool ok, const CValidationState& state)
{
    Verdict v;
    v.ok = ok;
    v.reason = state.GetRejectReason();
    (void)state.IsInvalid(v.score);
    return v;
}

class HeaderCosts : public ChainFixture
{
protected:
    size_t Indexed()
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        return mapBlockIndex.size();
    }
};

// Each fault is checked before any hash: a batch of 60 such headers costs no
// hash, and the refusal scores enough to end the connection, batch or one
// by one.
TEST_F(HeaderCosts, FreeChecksRefuseBeforeAnyHashAndEndTheConnection)
{
    UseParams(std::make_unique<LowRandomXParams>(8));
    CBlockIndex* tip = Extend(Genesis(), 10); // RandomX heights from 8
    ASSERT_NE(tip, nullptr);
    const int64_t now = CurrentTimeSeconds();
    struct Case {
        const char* name;
        const CBlockIndex* parent;
        std::function<void(BlockSpec&)> fault;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"major version of the CryptoNight heights past the RandomX height", tip,
         [](BlockSpec& s) { s.majorVersion = 10; }, "incorrect-major-version"},
        {"RandomX major version below the RandomX height", tip->pprev->pprev->pprev->pprev,
         [](BlockSpec& s) { s.majorVersion = 12; }, "incorrect-major-version"},
        {"height word past the RandomX height on a low parent", tip->FindAncestor(2),
         [](BlockSpec& s) {
             s.heightWord = 2000;
             s.majorVersion = 12;
         },
         "bad-height"},
        {"height word one short", tip, [&](BlockSpec& s) { s.heightWord = tip->nHeight; }, "bad-height"},
        {"unexpected target", tip, [&](BlockSpec& s) { s.bits = tip->nBits - 1; }, "bad-diffbits"},
        {"time at the median time past", tip, [&](BlockSpec& s) { s.time = tip->MedianPastTime(); }, "time-too-old"},
        {"time too far ahead", tip,
         [&](BlockSpec& s) { s.time = static_cast<uint32_t>(now + MAX_FUTURE_BLOCK_TIME + 60); }, "time-too-new"},
    };
    for (unsigned threads : {1u, 4u}) {
        SetHeaderHashThreads(threads);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << threads << " threads");
            BlockSpec spec;
            c.fault(spec);
            const std::vector<CBlockHeader> headers = MakeHeaders(c.parent, 60, spec);
            PowProbe probe;
            probe.Install();
            const size_t before = Indexed();

            CValidationState batchState;
            const Verdict batch = Judge(AcceptHeaderBatch(headers, batchState, Params()), batchState);
            CValidationState oneState;
            const Verdict one = Judge(AcceptHeader(headers[0], oneState) != nullptr, oneState);

            EXPECT_FALSE(batch.ok);
            EXPECT_EQ(batch.reason, c.reason);
            EXPECT_GE(batch.score, 100);
            EXPECT_EQ(one.reason, batch.reason);
            EXPECT_EQ(one.score, batch.score);
            EXPECT_EQ(probe.hashes.load(), 0);
            EXPECT_EQ(Indexed(), before);
            InstallCheapPow();
        }
    }
}

// A header failing its proof of work at position k costs the k headers
// before it and at most as many again, never a whole round of the threads.
TEST_F(HeaderCosts, FailingHeaderCostsAboutTheHeadersBeforeIt)
{
    for (unsigned threads : {1u, 4u, 15u}) {
        for (int k : {0, 1, 7, 30, 59}) {
            SCOPED_TRACE(testing::Message() << "failing header " << k << ", " << threads << " threads");
            ResetChain();
            SetHeaderHashThreads(threads);
            // 60 linked headers, the k-th with a proof of work that fails.
            const CBlockIndex* genesis = Genesis();
            const uint256 genesisId = genesis->GetBlockHash();
            ParentInfo p{genesisId, 0, genesis->nTime, genesis->nBits};
            std::vector<CBlockHeader> headers;
            for (int i = 0; i < 60; ++i) {
                BlockSpec spec;
                spec.breakPow = i == k;
                headers.push_back(MakeBlockOn(p, spec, [&](uint64_t) { return genesisId; }));
                p = {headers.back().GetHash(), i + 1, headers.back().nTime, headers.back().nBits};
            }
            PowProbe probe;
            probe.Install();
            CValidationState state;
            CBlockHeader firstInvalid;
            EXPECT_FALSE(AcceptHeaderBatch(headers, state, Params(), nullptr, &firstInvalid));
            EXPECT_EQ(state.GetRejectReason(), "high-hash");
            EXPECT_EQ(firstInvalid.GetHash(), headers[k].GetHash());
            EXPECT_LE(probe.hashes.load(), 2 * k + 1);
            if (threads == 1) {
                EXPECT_EQ(probe.hashes.load(), k + 1);
            }
            std::lock_guard<std::recursive_mutex> lock(cs_main);
            EXPECT_EQ(mapBlockIndex.size(), static_cast<size_t>(k) + 1); // genesis and the headers before k
            InstallCheapPow();
        }
    }
}

// A chain that never reaches the RandomX height gets no RandomX hash, by
// header or by block, whatever height word or major version it claims.
TEST_F(HeaderCosts, NoRandomXBelowTheRandomXHeight)
{
    UseParams(std::make_unique<LowRandomXParams>(100));
    CBlockIndex* tip = Extend(Genesis(), 5);
    ASSERT_NE(tip, nullptr);
    BlockSpec claim;
    claim.heightWord = 100;
    claim.majorVersion = 12;
    const std::vector<CBlockHeader> headers = MakeHeaders(tip, 20, claim);
    const auto block = std::make_shared<const CBlock>(MakeBlock(tip, claim));
    PowProbe probe;
    probe.Install();

    CValidationState s1;
    EXPECT_FALSE(AcceptHeaderBatch(headers, s1, Params()));
    EXPECT_EQ(s1.GetRejectReason(), "bad-height");

    EXPECT_FALSE(ProcessNewBlock(Params(), block, true, nullptr));
    EXPECT_NE(Log().find("ProcessNewBlock: AcceptBlock FAILED (incorrect block height)"), std::string::npos);

    EXPECT_EQ(probe.randomxHashes.load(), 0);
    EXPECT_EQ(probe.hashes.load(), 0);
    InstallCheapPow();
}

// The verdicts of batches mixing good headers and free-check failures are
// those of the same headers one by one.
TEST_F(HeaderCosts, FreeCheckFailuresInABatchGiveTheOneByOneVerdict)
{
    SetHeaderHashThreads(4);
    struct Case {
        const char* name;
        int at;
        std::function<void(BlockSpec&, const CBlockHeader& parent)> fault;
    };
    const std::vector<Case> cases = {
        {"too old", 12, [](BlockSpec& s, const CBlockHeader& p) { s.time = p.nTime - 1000; }},
        {"bad bits", 20, [](BlockSpec& s, const CBlockHeader& p) { s.bits = p.nBits - 1; }},
        {"wrong major", 5, [](BlockSpec& s, const CBlockHeader&) { s.majorVersion = 12; }},
        {"old version", 8, [](BlockSpec& s, const CBlockHeader&) { s.version = 4; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Verdict results[2];
        int hashes[2] = {0, 0};
        for (int pass = 0; pass < 2; ++pass) {
            ResetChain();
            m_tag = 1000; // the same headers both times
            std::vector<CBlockHeader> h = MakeHeaders(Genesis(), c.at);
            BlockSpec spec;
            c.fault(spec, h.back());
            ParentInfo p{h.back().GetHash(), c.at, h.back().nTime, h.back().nBits};
            const uint256 genesisId = Genesis()->GetBlockHash();
            h.push_back(MakeBlockOn(p, spec, [&](uint64_t) { return genesisId; }));
            PowProbe probe;
            probe.Install();
            CValidationState state;
            if (pass == 0) {
                results[0] = Judge(AcceptHeaderBatch(h, state, Params()), state);
            } else {
                bool ok = true;
                for (const CBlockHeader& header : h) ok = ok && AcceptHeader(header, state) != nullptr;
                results[1] = Judge(ok, state);
            }
            hashes[pass] = probe.hashes.load();
            InstallCheapPow();
        }
        EXPECT_FALSE(results[0].ok);
        EXPECT_EQ(results[0].reason, results[1].reason);
        EXPECT_EQ(results[0].score, results[1].score);
        EXPECT_EQ(results[0].ok, results[1].ok);
        // One by one, every check comes before the header's own hash.
        EXPECT_EQ(hashes[1], c.at);
        EXPECT_LE(hashes[0], 2 * c.at + 1);
    }
}

// Two batches at once (two peers, or a peer and a compact block) share the
// hashing threads one job at a time and both complete.
TEST_F(HeaderCosts, ConcurrentBatchesShareTheHashingThreads)
{
    SetHeaderHashThreads(4);
    CBlockIndex* base = Extend(Genesis(), 2);
    const std::vector<CBlockHeader> a = MakeHeaders(base, 200);
    const std::vector<CBlockHeader> b = MakeHeaders(base->pprev, 200);
    bool okA = false, okB = false;
    std::thread ta([&] {
        CValidationState s;
        okA = AcceptHeaderBatch(a, s, Params());
    });
    std::thread tb([&] {
        CValidationState s;
        okB = AcceptHeaderBatch(b, s, Params());
    });
    ta.join();
    tb.join();
    EXPECT_TRUE(okA);
    EXPECT_TRUE(okB);
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    EXPECT_NE(LookupBlockIndex(a.back().GetHash()), nullptr);
    EXPECT_NE(LookupBlockIndex(b.back().GetHash()), nullptr);
}

// Headers of other seed epochs, arriving alternately on old parents, are
// hashed in the other slot: the active epoch's cache keeps its key.
TEST_F(HeaderCosts, ActiveSeedEpochKeepsItsRandomXKey)
{
    UseParams(std::make_unique<LowRandomXParams>(1));
    CBlockIndex* tip = Genesis();
    for (int done = 0; done < 4300; done += 2000) {
        const std::vector<CBlockHeader> part = MakeHeaders(tip, std::min(2000, 4300 - done));
        CValidationState s;
        ASSERT_TRUE(AcceptHeaderBatch(part, s, Params())) << FormatValidationStateText(s);
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        tip = LookupBlockIndex(part.back().GetHash());
    }
    ASSERT_EQ(tip->nHeight, 4300);
    SetTip(tip);
    const uint256 activeSeed = tip->FindAncestor(4096)->GetBlockHash(); // keys height 4301
    CBlockIndex* epoch2048 = tip->FindAncestor(2300);                 // keys 2301 with block 2048
    CBlockIndex* epoch0 = tip->FindAncestor(100);                     // keys 101 with genesis

    // Headers on the tip and alternately on parents in two older epochs,
    // made (and cheaply solved) before the real service is installed; they
    // may fail its target, which does not matter here.
    const CBlock onTip = MakeBlock(tip);
    std::vector<CBlockHeader> old;
    for (int round = 0; round < 2; ++round) {
        old.push_back(MakeBlock(epoch0));
        old.push_back(MakeBlock(epoch2048));
    }
    InstallRealPow();
    PowProbe probe;
    probe.Install();
    CValidationState s0;
    (void)AcceptHeaderBatch({onTip}, s0, Params());
    const int activeSlot = (4096 & 2048) ? 1 : 0;
    const RandomXSlotInfo keyed = GetRandomXSlotInfo(activeSlot);
    ASSERT_EQ(keyed.seedHeight, 4096u);
    uint256 held;
    std::copy(keyed.seedHash.begin(), keyed.seedHash.end(), held.begin());
    for (int i = 0; i < 32; ++i) EXPECT_EQ(held.begin()[i], activeSeed.begin()[31 - i]);

    for (const CBlockHeader& h : old) {
        CValidationState s;
        (void)AcceptHeaderBatch({h}, s, Params());
    }
    EXPECT_EQ(probe.randomxHashes.load(), 5);
    const RandomXSlotInfo after = GetRandomXSlotInfo(activeSlot);
    EXPECT_EQ(after.seedHeight, 4096u);
    EXPECT_EQ(after.seedHash, keyed.seedHash);
    EXPECT_EQ(after.keyings, keyed.keyings);
    InstallCheapPow();
}

class BlockCosts : public activate_test::ActivateFixture
{
};

// One hash per block: a block whose header is indexed is not hashed again,
// when it arrives or when it is read back from disk to be connected; a block
// without a known header is hashed once, outside cs_main, and still refused
// when its proof of work fails.
TEST_F(BlockCosts, EachBlockIsHashedOnce)
{
    // Header first, as in a sync: the header was hashed when accepted.
    const int start = H(Tip());
    const CBlock first = MakeBlock(Tip());
    CValidationState hs;
    CBlockIndex* firstEntry = AcceptHeader(first, hs);
    ASSERT_NE(firstEntry, nullptr);
    const CBlock second = MakeBlock(firstEntry);
    CBlock weak = MakeBlock(firstEntry, [] {
        BlockSpec s;
        s.breakPow = true;
        return s;
    }());
    PowProbe probe;
    probe.Install();
    probe.probeLock = true;

    // A child arriving before its parent: hashed once, stored, not connected.
    EXPECT_NE(Submit(second), nullptr);
    EXPECT_EQ(probe.hashes.load(), 1);
    // The parent: no hash; then both connect, the child read back from disk, again without a hash.
    EXPECT_NE(Submit(first), nullptr);
    Sync();
    EXPECT_EQ(H(Tip()), start + 2);
    EXPECT_EQ(probe.hashes.load(), 1);
    EXPECT_EQ(probe.hashesUnderLock.load(), 0);

    // A new block whose proof of work fails: one hash, refused as before.
    probe.hashes = 0;
    EXPECT_EQ(Submit(weak, false), nullptr);
    EXPECT_EQ(probe.hashes.load(), 1);
    EXPECT_EQ(probe.hashesUnderLock.load(), 0);
    EXPECT_NE(Log().find("ProcessNewBlock: AcceptBlock FAILED (proof of work failed)"), std::string::npos);
    InstallCheapPow();
}

} // namespace
