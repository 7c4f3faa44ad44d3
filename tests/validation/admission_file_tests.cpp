// The mempool file through admission: writing and reading back, the empty
// file, expiry at its boundary, deltas, and damaged or foreign files.
#include "admission_fixture.h"

#include <consensus/validation.h>
#include <policy/mempool_file.h>
#include <primitives/streams.h>
#include <util/serialize.h>
#include <util/utiltime.h>
#include <util/version.h>
#include <validation/chainstate.h>
#include <validation/mempool_load.h>

#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace admission_test {
namespace {

// The same amount Fund() gives by default, so a transaction with one funded input and an output of
// V - 1000 pays a fee of 1000.
constexpr CAmount V = 10 * COIN;

// Tests the file from both sides: the pool writes it and the bytes are examined, or bytes made by
// Build() are put in its place and loaded into the pool.
class AdmitFile : public AdmissionFixture
{
protected:
    boost::filesystem::path Dir() const { return boost::filesystem::path(NetDir().string()); }
    std::string FilePath() const { return (Dir() / "mempool.dat").string(); }

    // A file that can't be opened reads as an empty vector, not as an error.
    std::vector<unsigned char> FileBytes() const
    {
        std::ifstream f(FilePath(), std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    // Replaces the whole file. The stream closes on return, so a following Load() sees the
    // complete content.
    void PutFile(const std::vector<unsigned char>& bytes) const
    {
        std::ofstream f(FilePath(), std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // One pool entry as the file stores it: the transaction, its entry time in seconds and its fee
    // delta, in that order.
    struct Saved {
        CTransactionHandle tx;
        int64_t time;
        int64_t delta;
    };
    /** A file written by hand: version, entries, then deltas. */
    static std::vector<unsigned char> Build(const std::vector<Saved>& entries,
                                            const std::vector<std::pair<uint256, int64_t>>& deltas,
                                            uint64_t version = 1)
    {
        // The version and the entry count take 8 bytes each, while the delta count is a compact
        // size. Deltas come as a vector of pairs, so a test can repeat an id, which a map could
        // not hold.
        CDataStream s(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        s << version << uint64_t(entries.size());
        for (const Saved& e : entries) {
            e.tx->WriteToStream(s);
            s << e.time << e.delta;
        }
        WriteCompactSize(s, deltas.size());
        for (const auto& [id, d] : deltas) s << id << d;
        return s.Bytes();
    }

    bool Load(MempoolLoadCounts& counts) { return ReadMempoolFile(Params(), *m_pool, Dir(), &counts); }

    // An id without a record gives 0, just like a recorded zero. A test that must tell them apart
    // looks into feeDeltas itself.
    CAmount Delta(const uint256& txid) const
    {
        std::lock_guard<std::recursive_mutex> lock(m_pool->poolLock);
        const auto it = m_pool->feeDeltas.find(txid);
        return it == m_pool->feeDeltas.end() ? 0 : it->second;
    }
};

TEST_F(AdmitFile, RoundTripKeepsEntriesTimesAndDeltas)
{
    const int64_t now = CurrentTimeSeconds();
    const CTransactionHandle parent = MakeTx({{Fund()}, {V - 1000}});
    const CTransactionHandle child = MakeTx({{COutPoint(parent->GetHash(), 0)}, {V - 3000}});
    const CTransactionHandle lone = MakeTx({{Fund()}, {V - 2000}});
    ASSERT_TRUE(Accept(parent));
    // The parent enters at now, the other two a minute later, so the times read back can't all be
    // the time of the load.
    SetMockedTime(now + 60);
    ASSERT_TRUE(Accept(child));
    ASSERT_TRUE(Accept(lone));
    // One delta belongs to a transaction in the pool, the other to an id the pool does not hold;
    // both have to survive the trip.
    m_pool->PrioritiseTransaction(lone->GetHash(), 777);
    const uint256 absent = uint256S("c0ffee");
    m_pool->PrioritiseTransaction(absent, -55);

    ASSERT_TRUE(WriteMempoolFile(*m_pool, Dir()));
    const std::vector<unsigned char> first = FileBytes();
    m_pool->Clear();
    {
        std::lock_guard<std::recursive_mutex> lock(m_pool->poolLock);
        // Emptied by hand as well, so that the deltas checked below can only come from the file.
        m_pool->feeDeltas.clear();
    }

    MempoolLoadCounts counts;
    ASSERT_TRUE(Load(counts));
    // The child spends an output of the parent, so three successes also show that the parent was
    // loaded before it.
    EXPECT_EQ(counts.succeeded, 3);
    EXPECT_EQ(counts.failed + counts.expired + counts.alreadyThere, 0);
    EXPECT_NE(Log().find("Imported mempool transactions from disk: 3 succeeded, 0 failed, 0 expired, 0 already there"),
              std::string::npos);
    EXPECT_EQ(m_pool->EntryInfo(parent->GetHash()).entryTime, now);
    EXPECT_EQ(m_pool->EntryInfo(child->GetHash()).entryTime, now + 60);
    EXPECT_EQ(Delta(lone->GetHash()), 777);
    EXPECT_EQ(Delta(absent), -55);
    // Written again, the pool gives the same bytes.
    ASSERT_TRUE(WriteMempoolFile(*m_pool, Dir()));
    // Equal bytes mean that the order of entries and deltas is reproduced too, not just their
    // content.
    EXPECT_EQ(FileBytes(), first);
}

TEST_F(AdmitFile, EmptyPoolWritesSeventeenBytesAndLoadsNothing)
{
    ASSERT_TRUE(WriteMempoolFile(*m_pool, Dir()));
    const std::vector<unsigned char> bytes = FileBytes();
    // Eight bytes of version, eight of entry count and one for the empty delta list make 17. The
    // version 1 is little-endian, so its one set byte comes first.
    std::vector<unsigned char> expect(17, 0);
    expect[0] = 1;
    EXPECT_EQ(bytes, expect);
    MempoolLoadCounts counts;
    EXPECT_TRUE(Load(counts));
    EXPECT_EQ(m_pool->Size(), 0U);
}

TEST_F(AdmitFile, NoFileIsReportedAndRefused)
{
    MempoolLoadCounts counts;
    EXPECT_FALSE(Load(counts));
    EXPECT_NE(Log().find("Failed to open mempool file from disk. Continuing anyway."), std::string::npos);
}

TEST_F(AdmitFile, OtherVersionReadsNothingAndSaysNothing)
{
    const CTransactionHandle tx = MakeTx({{Fund()}, {V - 1000}});
    // Apart from its version 2 the file is well formed, so nothing but the version can keep the
    // entry and its delta of 5 out.
    PutFile(Build({{tx, CurrentTimeSeconds(), 5}}, {}, 2));
    const std::string before = Log();
    MempoolLoadCounts counts;
    EXPECT_FALSE(Load(counts));
    EXPECT_EQ(Log(), before);
    EXPECT_EQ(m_pool->Size(), 0U);
    EXPECT_EQ(Delta(tx->GetHash()), 0);
}

TEST_F(AdmitFile, TruncatedFileKeepsWhatCameBefore)
{
    const CTransactionHandle a = MakeTx({{Fund()}, {V - 1000}});
    const CTransactionHandle b = MakeTx({{Fund()}, {V - 1000}});
    std::vector<unsigned char> bytes = Build({{a, CurrentTimeSeconds(), 0}, {b, CurrentTimeSeconds(), 0}}, {});
    // After the second transaction come 17 bytes: its time, its delta and the count byte of the
    // empty delta list. Cutting 30 therefore also removes the last 13 bytes of the transaction
    // itself, while the first entry stays whole.
    bytes.resize(bytes.size() - 30); // inside the second entry
    PutFile(bytes);
    MempoolLoadCounts counts;
    EXPECT_FALSE(Load(counts));
    EXPECT_TRUE(m_pool->Exists(a->GetHash()));
    EXPECT_FALSE(m_pool->Exists(b->GetHash()));
    EXPECT_NE(Log().find("Failed to deserialize mempool data on disk: "), std::string::npos);
    EXPECT_NE(Log().find(". Continuing anyway."), std::string::npos);
}

TEST_F(AdmitFile, HugeCountsOnAShortFileFailWithoutAllocating)
{
    CDataStream s(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    // The file claims 2^64 - 1 entries and ends there. The load has to fail on the missing data
    // rather than reserve room for the count.
    s << uint64_t(1) << uint64_t(0xffffffffffffffffULL);
    PutFile(s.Bytes());
    MempoolLoadCounts counts;
    EXPECT_FALSE(Load(counts));
    CDataStream d(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    d << uint64_t(1) << uint64_t(0);
    // The same for the delta list: 33554432 pairs of 40 bytes would take about 1.3 GB, yet none
    // follows.
    WriteCompactSize(d, 0x2000000);
    PutFile(d.Bytes());
    EXPECT_FALSE(Load(counts));
}

TEST_F(AdmitFile, ExpiryBoundaryAndDeltas)
{
    const int64_t now = CurrentTimeSeconds();
    const int64_t expiry = GlobalAdmissionSettings().expirySeconds;
    const CTransactionHandle old = MakeTx({{Fund()}, {V - 1000}});
    const CTransactionHandle young = MakeTx({{Fund()}, {V - 1000}});
    // Spends an output of a made-up id, so its input can't be found.
    const CTransactionHandle orphan = MakeTx({{COutPoint(uint256S("dead"), 0)}, {V}});
    const CTransactionHandle zero = MakeTx({{Fund()}, {V - 1000}});
    const uint256 twice = uint256S("beef");
    // An entry whose age equals the limit has expired; one that is a second younger is still
    // admitted.
    PutFile(Build({{old, now - expiry, 300}, {young, now - expiry + 1, 0}, {orphan, now, 400}, {zero, now, 0}},
                  {{twice, 11}, {twice, 22}}));
    MempoolLoadCounts counts;
    // Expired and refused entries are counted but do not make the load fail; unreadable data does.
    ASSERT_TRUE(Load(counts));
    EXPECT_EQ(counts.expired, 1);   // exactly the expiry age old
    EXPECT_EQ(counts.succeeded, 2); // young and zero
    EXPECT_EQ(counts.failed, 1);    // the orphan: missing inputs are no admission
    EXPECT_FALSE(m_pool->Exists(old->GetHash()));
    EXPECT_TRUE(m_pool->Exists(young->GetHash()));
    // Non-zero deltas count even for entries that expired or failed; zero ones are not recorded.
    EXPECT_EQ(Delta(old->GetHash()), 300);
    EXPECT_EQ(Delta(orphan->GetHash()), 400);
    {
        std::lock_guard<std::recursive_mutex> lock(m_pool->poolLock);
        // Looked up directly, because Delta() would return 0 in either case.
        EXPECT_EQ(m_pool->feeDeltas.count(zero->GetHash()), 0U);
    }
    EXPECT_EQ(Delta(twice), 11); // a repeated id keeps its first value
}

TEST_F(AdmitFile, TransactionAlreadyInThePoolCountsApart)
{
    const CTransactionHandle tx = MakeTx({{Fund()}, {V - 1000}});
    ASSERT_TRUE(Accept(tx));
    // The file repeats a transaction the pool already holds. It is refused as a duplicate but must
    // not show up among the failures.
    PutFile(Build({{tx, CurrentTimeSeconds(), 0}}, {}));
    MempoolLoadCounts counts;
    ASSERT_TRUE(Load(counts));
    EXPECT_EQ(counts.alreadyThere, 1);
    EXPECT_EQ(counts.succeeded + counts.failed, 0);
}

} // namespace
} // namespace admission_test

namespace admission_test {
namespace {

// A registration whose id the first input does not yield is refused with a
// reason, so the load counts it as failed.
TEST_F(AdmitFile, RefusedRegistrationHasAReasonAndCountsAsFailed)
{
    CMutableTransaction m;
    m.SetYeltVersion();
    m.vin.emplace_back(Fund());
    // The right id follows from the first input, so a constant fill of the proper length is well
    // formed but wrong.
    const std::vector<unsigned char> wrongId(YELT_LENGTH, 0x42);
    const std::vector<unsigned char> name{'s', 'h', 'o', 'p'};
    m.vout.emplace_back(2 * COIN, CYeltScript::BuildNamespace(PaddedAnyone(20), wrongId, name));
    // With 2 coins in the registration and 7 here, one coin is left as the fee, so the fee can't
    // be the reason for the refusal.
    m.vout.emplace_back(V - 3 * COIN, PaddedAnyone(20));
    const CTransactionHandle tx = MakeTransactionHandle(m);

    CValidationState state;
    // Starts as true, so the check below shows that admission itself cleared it.
    bool missing = true;
    EXPECT_FALSE(Accept(tx, state, &missing));
    EXPECT_TRUE(state.IsInvalid());
    EXPECT_EQ(state.GetRejectReason(), "bad-yelt-namespace-id");
    EXPECT_FALSE(missing);

    // The refused transaction is not in the pool, so the load has to judge it anew instead of
    // finding a duplicate.
    PutFile(Build({{tx, CurrentTimeSeconds(), 0}}, {}));
    MempoolLoadCounts counts;
    ASSERT_TRUE(Load(counts));
    EXPECT_EQ(counts.failed, 1);
    EXPECT_EQ(counts.succeeded, 0);
}

} // namespace
} // namespace admission_test

namespace admission_test {
namespace {

// Out-of-range deltas are saturated at the money range, as prioritisation
// does, and the load goes on: the entries and deltas after them still load.
TEST_F(AdmitFile, OutOfRangeDeltasSaturateAndTheLoadGoesOn)
{
    // Its input does not exist, so it is never admitted, but its delta is still recorded.
    const CTransactionHandle big = MakeTx({{COutPoint(uint256S("abba"), 0)}, {V}});
    const CTransactionHandle next = MakeTx({{Fund()}, {V - 1000}});
    const uint256 absentHigh = uint256S("a1");
    const uint256 absentLow = uint256S("a2");
    const uint256 after = uint256S("a3");
    const int64_t now = CurrentTimeSeconds();
    // The first id appears twice with MAX_AMOUNT, and its delta must still end at MAX_AMOUNT. The
    // int64_t limits are cut to plus and minus MAX_AMOUNT. The ordinary values 5 and -7 come last
    // in their lists to show that reading continued.
    PutFile(Build({{big, now, MAX_AMOUNT}, {big, now, MAX_AMOUNT}, {next, now, 5}},
                  {{absentHigh, std::numeric_limits<int64_t>::max()},
                   {absentLow, std::numeric_limits<int64_t>::min()},
                   {after, -7}}));
    MempoolLoadCounts counts;
    EXPECT_TRUE(Load(counts));
    // Just the funded transaction gets in; both copies of the other lack their input.
    EXPECT_EQ(counts.succeeded, 1);
    EXPECT_TRUE(m_pool->Exists(next->GetHash()));
    const struct {
        uint256 txid;
        CAmount delta;
    } cases[] = {
        {big->GetHash(), MAX_AMOUNT},
        {next->GetHash(), 5},
        {absentHigh, MAX_AMOUNT},
        {absentLow, -MAX_AMOUNT},
        {after, -7},
    };
    for (const auto& c : cases) EXPECT_EQ(Delta(c.txid), c.delta) << c.txid.HexText();
    EXPECT_EQ(Log().find("Failed to deserialize mempool data on disk"), std::string::npos);
}

} // namespace
} // namespace admission_test
