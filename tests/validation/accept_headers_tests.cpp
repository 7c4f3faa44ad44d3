// Header checks and header acceptance, one by one and in batches.
#include "chain_fixture.h"
#include "pow_probe.h"

#include <consensus/pow.h>
#include <primitives/pow_hooks.h>
#include <validation/chainstate.h>
#include <validation/headers.h>

#include <util/ui_interface.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

using namespace chain_test;

namespace {

class AcceptHeaders : public ChainFixture
{
};

// Starts from a default BlockSpec and lets the callable change it, so a test spells out just the
// fields in which its block differs.
template <typename F>
BlockSpec With(F f)
{
    BlockSpec spec;
    f(spec);
    return spec;
}

TEST_F(AcceptHeaders, FixtureBuildsChainsAndForks)
{
    CBlockIndex* tip = Extend(Genesis(), 20);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->nHeight, 20);
    EXPECT_EQ(Tip(), tip);
    // The parent is two below the tip, at height 18, so three blocks reach 21 and overtake the
    // first branch at 20. That is why the tip moves to the fork and the last common ancestor is at
    // 18.
    CBlockIndex* fork = Extend(tip->pprev->pprev, 3);
    ASSERT_NE(fork, nullptr);
    EXPECT_EQ(fork->nHeight, 21);
    EXPECT_EQ(Tip(), fork);
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    EXPECT_EQ(FindLastCommonAncestor(tip, fork)->nHeight, 18);
    EXPECT_TRUE(fork->IsValidUpTo(BLOCK_VALID_TRANSACTIONS));
    EXPECT_TRUE(fork->nStatus & BLOCK_HAVE_DATA);
    // Heights 0 to 21 make 22 blocks with one transaction apiece, genesis included.
    EXPECT_EQ(fork->nChainTx, 22u);
}

} // namespace

namespace {

// Byte 0 of the result is byte 31 of the input, and so on. PowProbe records seeds in the opposite
// byte order to GetBlockHash(), so expected seeds pass through here before they are compared.
uint256 Reversed(const uint256& id)
{
    uint256 r;
    for (int i = 0; i < 32; ++i) r.begin()[i] = id.begin()[31 - i];
    return r;
}

// The outcome of feeding a list of headers, in a form that outlives the chain it came from.
// Entries are kept as hashes, not pointers, because ResetChain() runs between the two results that
// get compared.
struct BatchResult {
    bool ok = false;
    std::string reason;
    unsigned code = 0;
    int score = 0;
    uint256 firstInvalid;
    uint256 last;
    size_t indexed = 0;

    // Compares every field. A field added to the struct must be added here too, or a difference in
    // it would go unnoticed.
    bool operator==(const BatchResult& o) const
    {
        return ok == o.ok && reason == o.reason && code == o.code && score == o.score &&
               firstInvalid == o.firstInvalid && last == o.last && indexed == o.indexed;
    }
};

// Feeds the same list of headers through AcceptHeaderBatch or through repeated AcceptHeader calls
// and reduces both to a BatchResult, so that the two paths can be compared.
class AcceptHeaderBatches : public ChainFixture
{
protected:
    BatchResult RunBatch(const std::vector<CBlockHeader>& headers)
    {
        BatchResult r;
        CValidationState state;
        const CBlockIndex* last = nullptr;
        CBlockHeader bad;
        r.ok = AcceptHeaderBatch(headers, state, Params(), &last, &bad);
        // The header in bad has a meaning just after a failure. On success a default hash is
        // stored, which is also what RunOneByOne leaves there.
        Fill(r, state, last, r.ok ? uint256() : bad.GetHash());
        return r;
    }
    // Stops at the first refused header, as a batch is expected to. At that point last still names
    // the header accepted before it, or stays null if the very first one was refused.
    BatchResult RunOneByOne(const std::vector<CBlockHeader>& headers)
    {
        BatchResult r;
        CValidationState state;
        const CBlockIndex* last = nullptr;
        uint256 bad;
        r.ok = true;
        for (const CBlockHeader& h : headers) {
            const CBlockIndex* e = AcceptHeader(h, state);
            if (e == nullptr) {
                r.ok = false;
                bad = h.GetHash();
                break;
            }
            last = e;
        }
        Fill(r, state, last, bad);
        return r;
    }
    void Fill(BatchResult& r, const CValidationState& state, const CBlockIndex* last, const uint256& bad)
    {
        r.reason = state.GetRejectReason();
        r.code = state.GetRejectCode();
        (void)state.IsInvalid(r.score);
        r.firstInvalid = bad;
        // The lock covers both the read of the entry and the size of the shared map.
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        r.last = last ? last->GetBlockHash() : uint256();
        // The map size shows how many headers stayed indexed after a failure, which the verdict
        // alone would not reveal.
        r.indexed = mapBlockIndex.size();
    }
};

TEST_F(AcceptHeaders, UnknownParentCostsNoHashAndKnownHeadersAreNotHashedAgain)
{
    PowProbe probe;
    probe.Install();
    // A parent that is described but not indexed: the block built on it claims height 41 and is
    // otherwise well formed.
    ParentInfo nowhere{uint256S("77"), 40, Genesis()->nTime, Genesis()->nBits};
    const CBlock orphan = MakeBlockOn(nowhere, {}, [](uint64_t) { return uint256(); });
    const CBlock child = MakeBlock(Genesis());
    // Counting starts after both blocks are built, so hashes spent on solving them do not disturb
    // the exact counts below.
    probe.hashes = 0;

    CValidationState s1;
    EXPECT_EQ(AcceptHeader(orphan, s1), nullptr);
    EXPECT_EQ(s1.GetRejectReason(), "prev-blk-not-found");
    EXPECT_EQ(probe.hashes.load(), 0);

    CValidationState s2, s3, s4;
    CBlockIndex* e = AcceptHeader(child, s2);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(probe.hashes.load(), 1);
    // A second call with the same header returns the existing entry, and the count stays at 1.
    EXPECT_EQ(AcceptHeader(child, s3), e);
    EXPECT_EQ(probe.hashes.load(), 1);
    // The genesis header is indexed without any check.
    EXPECT_EQ(AcceptHeader(Params().GenesisBlock(), s4), Genesis());
    EXPECT_EQ(probe.hashes.load(), 1);
    InstallCheapPow();
}

TEST_F(AcceptHeaders, FailedAncestorMarksEveryEntryBetween)
{
    CBlockIndex* a = Extend(Genesis(), 5);
    // With a at height 5 these headers take heights 6, 7 and 8, so c is at 8, b at 7 and b->pprev
    // at 6.
    const std::vector<CBlockHeader> more = MakeHeaders(a, 3);
    CValidationState s;
    ASSERT_TRUE(AcceptHeaderBatch(more, s, Params()));
    CBlockIndex* c = LookupBlockIndex(more.back().GetHash());
    CBlockIndex* b = c->pprev;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        a->nStatus |= BLOCK_FAILED_VALID;
        // The failure is set up by hand: the status bit marks the block itself, and the set lists
        // it among the failed blocks.
        g_chainstate.setFailedBlocks.insert(a);
        // Emptied so that the entries found dirty below can only have been queued by the
        // AcceptHeader call under test.
        setDirtyIndexEntries.clear();
    }
    CValidationState s2;
    EXPECT_EQ(AcceptHeader(MakeBlock(c), s2), nullptr);
    EXPECT_EQ(s2.GetRejectReason(), "bad-prevblk");
    int score = 0;
    EXPECT_TRUE(s2.IsInvalid(score));
    EXPECT_EQ(score, 100);
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    for (CBlockIndex* e : {b, c, b->pprev}) {
        EXPECT_TRUE(e->nStatus & BLOCK_FAILED_ANCESTOR);
        EXPECT_EQ(setDirtyIndexEntries.count(e), 1u);
    }
    // The failed block keeps its own BLOCK_FAILED_VALID mark. The ancestor mark belongs to its
    // descendants, so a is neither changed nor queued for writing.
    EXPECT_FALSE(a->nStatus & BLOCK_FAILED_ANCESTOR);
    EXPECT_EQ(setDirtyIndexEntries.count(a), 0u);
}

TEST_F(AcceptHeaderBatches, SameVerdictsAsOneByOne)
{
    SetHeaderHashThreads(4);
    // The headers come from a function, not a ready list, because they must be built after
    // ResetChain() and built again for the second run. One case also has to index some of them
    // beforehand.
    struct Case {
        const char* name;
        std::function<std::vector<CBlockHeader>()> make;
    };
    const std::vector<Case> cases = {
        {"all valid", [&] { return MakeHeaders(Genesis(), 40); }},
        {"bad proof of work in the middle",
         [&] {
             std::vector<CBlockHeader> h = MakeHeaders(Genesis(), 30);
             // Index 17 is height 18, so seventeen good headers precede the bad one and both paths
             // must index exactly those.
             Solve(h[17], uint256(), true);
             return h;
         }},
        {"wrong height word in the middle",
         [&] {
             std::vector<CBlockHeader> h = MakeHeaders(Genesis(), 25);
             BlockSpec spec;
             spec.heightWord = 30;
             std::vector<CBlockHeader> tail;
             // h[9] is at height 10, so its child belongs at height 11, while the height word in
             // the spec says 30.
             ParentInfo p{h[9].GetHash(), 10, h[9].nTime, h[9].nBits};
             h[10] = MakeBlockOn(p, spec, [](uint64_t) { return uint256(); });
             // The headers after index 10 were built on the one just replaced, so they are dropped
             // and the bad header ends the list.
             h.resize(11);
             return h;
         }},
        {"unknown parent first",
         [&] {
             std::vector<CBlockHeader> h = MakeHeaders(Genesis(), 20);
             // Without the header of height 1, the list opens at height 2 with a parent that is
             // not in the index, so the failure comes at once.
             h.erase(h.begin());
             return h;
         }},
        {"known headers first",
         [&] {
             std::vector<CBlockHeader> h = MakeHeaders(Genesis(), 30);
             CValidationState s;
             // Heights 1 to 5 are indexed in advance, so the run meets five known headers before
             // the 25 new ones.
             for (int i = 0; i < 5; ++i) EXPECT_NE(AcceptHeader(h[i], s), nullptr);
             return h;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetChain();
        // Block building depends on m_tag. Saving it here and restoring it before the second run
        // yields identical headers; otherwise the hashes in the two results could not match.
        const uint32_t tag = m_tag;
        const BatchResult batch = RunBatch(c.make());
        ResetChain();
        m_tag = tag; // the same headers again
        const BatchResult single = RunOneByOne(c.make());
        EXPECT_TRUE(batch == single) << batch.reason << " / " << single.reason;
        EXPECT_EQ(batch.ok, std::string(c.name) == "all valid" || std::string(c.name) == "known headers first");
    }
}

TEST_F(AcceptHeaderBatches, HashesOutsideTheChainLockAndStopsWithoutSignal)
{
    SetHeaderHashThreads(3);
    PowProbe probe;
    probe.Install();
    std::vector<CBlockHeader> headers = MakeHeaders(Genesis(), 24);
    int signals = 0;
    const CBlockIndex* signalled = nullptr;
    // The scoped connection ends with the test, so the handler cannot run later with references to
    // these local variables.
    boost::signals2::scoped_connection conn = g_uiSignals.HeaderTipChanged.connect(
        [&](bool, const CBlockIndex* best) {
            ++signals;
            signalled = best;
        });

    probe.probeLock = true;
    probe.hashes = 0;
    CValidationState s1;
    std::vector<CBlockHeader> broken = headers;
    Solve(broken[12], uint256(), true);
    // Breaking the header above may hash as well, so the count is cleared again just before the
    // batch.
    probe.hashes = 0;
    CBlockHeader firstBad;
    EXPECT_FALSE(AcceptHeaderBatch(broken, s1, Params(), nullptr, &firstBad));
    EXPECT_EQ(firstBad.GetHash(), broken[12].GetHash());
    EXPECT_EQ(s1.GetRejectReason(), "high-hash");
    // Twelve good headers come before the bad one, yet a refused batch announces no new header
    // tip.
    EXPECT_EQ(signals, 0);
    // Gives the next check its weight: zero hashes under the lock would prove nothing if no header
    // had been hashed.
    EXPECT_GT(probe.hashes.load(), 0);
    EXPECT_EQ(probe.hashesUnderLock.load(), 0);

    // Forgets headers indexed by the failed batch. Known headers are not hashed again, so without
    // this the count below would fall short of 24.
    ResetChain();
    probe.hashes = 0;
    CValidationState s2;
    const CBlockIndex* last = nullptr;
    ASSERT_TRUE(AcceptHeaderBatch(headers, s2, Params(), &last));
    EXPECT_EQ(probe.hashes.load(), 24);
    EXPECT_EQ(probe.hashesUnderLock.load(), 0);
    EXPECT_EQ(signals, 1);
    EXPECT_EQ(signalled, last);
    EXPECT_EQ(last->nHeight, 24);

    // The probe does see a hash made under the lock: one header alone.
    const CBlock next = MakeBlock(last);
    probe.hashesUnderLock = 0;
    CValidationState s3;
    ASSERT_NE(AcceptHeader(next, s3), nullptr);
    EXPECT_EQ(probe.hashesUnderLock.load(), 1);
    InstallCheapPow();
}

// Two branches forked below a seed height, each past the height whose key
// that seed block is: every header is hashed under its own branch's block.
class AcceptSeedBranches : public AcceptHeaderBatches
{
protected:
    static constexpr int FORK = 2040;
    static constexpr int SEED = 2048;
    static constexpr int KEYED = 2114; // first height keyed by the block at SEED ((h - 65) & ~2047)

    // Builds a common chain up to FORK, then two header branches of equal length from it. Tests
    // that use fork, the tips or the seeds must call this first.
    void BuildBranches()
    {
        UseParams(std::make_unique<LowRandomXParams>(1));
        CValidationState s;
        ASSERT_TRUE(AcceptHeaderBatch(MakeHeaders(Genesis(), FORK), s, Params()));
        fork = LookupBlockIndex(pindexBestKnownHeader->GetBlockHash());
        ASSERT_EQ(fork->nHeight, FORK);
        // 73 headers lead from 2040 to 2113, so a block made on either tip is at height 2114. The
        // seed height for it is (2114 - 65) & ~2047 = 2049 & ~2047 = 2048, which lies past the
        // fork.
        branchB = MakeHeaders(fork, KEYED - 1 - FORK);
        branchA = MakeHeaders(fork, KEYED - 1 - FORK);
        // B first: its seed-height entry is the one the seed list records.
        ASSERT_TRUE(AcceptHeaderBatch(branchB, s, Params())) << FormatValidationStateText(s);
        ASSERT_TRUE(AcceptHeaderBatch(branchA, s, Params())) << FormatValidationStateText(s);
        tipA = LookupBlockIndex(branchA.back().GetHash());
        tipB = LookupBlockIndex(branchB.back().GetHash());
        seedA = tipA->FindAncestor(SEED)->GetBlockHash();
        seedB = tipB->FindAncestor(SEED)->GetBlockHash();
        ASSERT_NE(seedA, seedB);
        // Branch A becomes the active chain while the seed list holds B's entry. A key looked up
        // in that list by height alone would therefore be wrong for A.
        SetTip(tipA);
    }

    CBlockIndex* fork = nullptr;
    CBlockIndex* tipA = nullptr;
    CBlockIndex* tipB = nullptr;
    uint256 seedA, seedB;
    std::vector<CBlockHeader> branchA, branchB;
};

TEST_F(AcceptSeedBranches, EachBranchKeyedByItsOwnSeedBlock)
{
    BuildBranches();
    PowProbe probe;
    probe.Install();
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        EXPECT_EQ(g_chainstate.mapSeedBlocks.Find(SEED), tipB->FindAncestor(SEED));
    }
    const CBlock onA = MakeBlock(tipA);
    const CBlock onB = MakeBlock(tipB);
    // Drops the seeds recorded while the two blocks were being made, leaving one entry per
    // AcceptHeader call, in call order.
    probe.seeds.clear();
    CValidationState sa, sb;
    ASSERT_NE(AcceptHeader(onA, sa), nullptr) << FormatValidationStateText(sa);
    ASSERT_NE(AcceptHeader(onB, sb), nullptr) << FormatValidationStateText(sb);
    ASSERT_EQ(probe.seeds.size(), 2u);
    EXPECT_EQ(probe.seeds[0].first, Reversed(seedA));
    EXPECT_EQ(probe.seeds[0].second, 0); // on the active chain
    EXPECT_EQ(probe.seeds[1].first, Reversed(seedB));
    EXPECT_EQ(probe.seeds[1].second, 1); // a fork: hashed as alternative

    // A header on B solved under A's key fails its proof of work.
    CBlock wrongKey = MakeBlock(tipB, With([](BlockSpec& s) { s.solve = false; }));
    // The block was made unsolved, so the link is filled in here. It must be set before the nonce
    // search, because changing it afterwards would change the hash.
    wrongKey.cnHeader.prev_hash = wrongKey.GetLinkHash();
    // The nonce must also miss under B's key: one that met the target under both keys would be
    // accepted, and the test would fail by chance.
    for (wrongKey.cnHeader.nonce = 0;; ++wrongKey.cnHeader.nonce) {
        if (HashMeetsTarget(PowHash(wrongKey, seedA), wrongKey.nBits, Consensus()) &&
            !HashMeetsTarget(PowHash(wrongKey, seedB), wrongKey.nBits, Consensus()))
            break;
    }
    CValidationState sw;
    EXPECT_EQ(AcceptHeader(wrongKey, sw), nullptr);
    EXPECT_EQ(sw.GetRejectReason(), "high-hash");
    InstallCheapPow();
}

TEST_F(AcceptSeedBranches, BatchKeysHeadersByBlocksOfTheSameBatch)
{
    // The whole of branch A past the fork as one batch: its headers from
    // KEYED on are keyed by A's seed block, itself earlier in the batch.
    UseParams(std::make_unique<LowRandomXParams>(1));
    SetHeaderHashThreads(4);
    CValidationState s;
    ASSERT_TRUE(AcceptHeaderBatch(MakeHeaders(Genesis(), FORK), s, Params()));
    CBlockIndex* base = LookupBlockIndex(pindexBestKnownHeader->GetBlockHash());
    const uint32_t tag = m_tag;
    // 79 headers, heights 2041 to 2119. The block at 2048 is at index 7, so it is not yet indexed
    // when the batch begins.
    const std::vector<CBlockHeader> run = MakeHeaders(base, KEYED + 5 - FORK);
    const BatchResult batch = RunBatch(run);
    EXPECT_TRUE(batch.ok) << batch.reason;

    ResetChain();
    // The base chain has to be rebuilt with the hashes it had the first time, so it starts from
    // tag 0. The saved tag then goes back in for the run on top of it.
    m_tag = 0;
    ASSERT_TRUE(AcceptHeaderBatch(MakeHeaders(Genesis(), FORK), s, Params()));
    base = LookupBlockIndex(pindexBestKnownHeader->GetBlockHash());
    m_tag = tag;
    const BatchResult single = RunOneByOne(MakeHeaders(base, KEYED + 5 - FORK));
    EXPECT_TRUE(batch == single);
}

TEST_F(AcceptSeedBranches, RealRandomXAcrossTheSeedHeight)
{
    BuildBranches();
    // Switched on after the branches exist, so their two thousand and more headers use the cheap
    // hash and just the last few blocks pay for RandomX.
    UseRealPow();
    const CBlock onA = MakeBlock(tipA);
    const CBlock onB = MakeBlock(tipB);
    CValidationState sa, sb;
    EXPECT_NE(AcceptHeader(onA, sa), nullptr) << FormatValidationStateText(sa);
    EXPECT_NE(AcceptHeader(onB, sb), nullptr) << FormatValidationStateText(sb);
    // Under the other branch's key the same header does not verify (a 50 % target still misses sometimes:
    // search a nonce that meets A's key and misses B's).
    CBlock cross = MakeBlock(tipB, With([](BlockSpec& s) { s.solve = false; }));
    cross.cnHeader.prev_hash = cross.GetLinkHash();
    // With about half of all hashes meeting the target, roughly one nonce in four meets it under
    // A's key and misses it under B's, so the search is short.
    for (cross.cnHeader.nonce = 0;; ++cross.cnHeader.nonce) {
        if (HashMeetsTarget(PowHash(cross, seedA), cross.nBits, Consensus()) &&
            !HashMeetsTarget(PowHash(cross, seedB), cross.nBits, Consensus()))
            break;
    }
    CValidationState sc;
    EXPECT_EQ(AcceptHeader(cross, sc), nullptr);
    EXPECT_EQ(sc.GetRejectReason(), "high-hash");
}

TEST_F(AcceptHeaders, RealCryptoNightAndRandomXHeaders)
{
    UseRealPow();
    // CryptoNight below the RandomX height.
    CBlockIndex* tip = Extend(Genesis(), 2);
    ASSERT_NE(tip, nullptr);
    CValidationState s;
    EXPECT_EQ(AcceptHeader(MakeBlock(tip, With([](BlockSpec& b) { b.breakPow = true; })), s), nullptr);
    EXPECT_EQ(s.GetRejectReason(), "high-hash");

    // RandomX (light mode) from height 1, in a batch on two threads.
    ResetChain();
    UseParams(std::make_unique<LowRandomXParams>(1));
    SetHeaderHashThreads(2);
    const std::vector<CBlockHeader> headers = MakeHeaders(Genesis(), PARALLEL_HEADER_BATCH);
    CValidationState s2;
    const CBlockIndex* last = nullptr;
    EXPECT_TRUE(AcceptHeaderBatch(headers, s2, Params(), &last)) << FormatValidationStateText(s2);
    ASSERT_NE(last, nullptr);
    // The first header sits at height 1, so the last height equals the number of headers.
    EXPECT_EQ(last->nHeight, static_cast<int>(PARALLEL_HEADER_BATCH));
    EXPECT_EQ(last->cnHeader.major_version, 12);
}

TEST_F(AcceptHeaders, MajorVersionFollowsTheRandomXHeight)
{
    UseParams(std::make_unique<LowRandomXParams>(5));
    CBlockIndex* tip = Extend(Genesis(), 3); // height 3
    ASSERT_NE(tip, nullptr);
    for (uint8_t major : {10, 11, 12}) {
        for (int extra : {0, 1}) { // heights 4 (below) and 5 (the RandomX height)
            SCOPED_TRACE(testing::Message() << "major " << int(major) << " height " << 4 + extra);
            // For height 5 a fresh block at height 4 is added on the tip and serves as parent; for
            // height 4 the parent is the tip at height 3 itself.
            const CBlockIndex* parent = extra ? Extend(tip, 1) : tip;
            const CBlock b = MakeBlock(parent, With([&](BlockSpec& s) { s.majorVersion = major; }));
            CValidationState st;
            const bool ok = AcceptHeader(b, st) != nullptr;
            // Two of the six combinations pass: version 10 at height 4 and version 12 at height 5.
            // Version 11 is refused at both heights.
            EXPECT_EQ(ok, major == (extra ? 12 : 10)) << FormatValidationStateText(st);
        }
    }
}

} // namespace
