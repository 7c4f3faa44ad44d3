/*
 * Exercises the peer address manager through its public calls and checks the resulting tables,
 * entry fields, random draws and log text. TestAddrMan opens up the protected state and replaces
 * the random source, while the helpers build peers, sources and raw payloads. Tests that need a
 * collision first search for two addresses with the same bucket and slot under the key in use,
 * then feed them in a chosen order. The payload tests either save and reload a manager or write
 * the stream by hand, field by field. Most scenarios end with CheckConsistency() returning 0, so a
 * new operation added to a test should keep that check after it.
 */
#include <net/addrman.h>
#include <net/netbase.h>

#include <primitives/streams.h>
#include <util/utiltime.h>

#include <gtest/gtest.h>

#include <cmath>

#include "net_test_util.h"

namespace {

// Stands in for the present in every test; entry ages are written as offsets from it, so results
// don't depend on the real clock.
constexpr int64_t NOW = 1700000000;

// Gives the tests read access to the tables, indexes and key, and makes the draws repeatable.
// Results that depend on slot positions hold only for the key set here or the one a payload
// brings.
class TestAddrMan : public CAddrMan
{
public:
    // The seed changes the draws but not the bucket key, so two managers with different seeds
    // still map an address to the same bucket and slot.
    explicit TestAddrMan(uint64_t seed = 1) : m_rng(SeedOf(seed)) { bucketKey = SeedOf(0x4b4559); }

    // Records every requested bound before answering, which lets a test check both the odds that
    // were asked for and whether a draw took place.
    int RandomIntBelow(int n) override
    {
        m_calls.push_back(n);
        // The modulo keeps a forced value inside the range: 1 gives 1 for n = 2, but 0 for n = 1.
        // A negative m_forced leaves the choice to the seeded generator.
        if (m_forced >= 0) return m_forced % n;
        return static_cast<int>(m_rng.NextBelow(static_cast<uint64_t>(n)));
    }

    // Looks up by address alone, so an endpoint passed here matches whatever its port. The pointer
    // leads into mapInfo: fetch it again after a call that may remove the entry.
    const CAddrManEntry* Find(const CNetAddress& a) const
    {
        auto it = mapIdByAddr.find(a);
        return it == mapIdByAddr.end() ? nullptr : &mapInfo.at(it->second);
    }
    // Lets a test change an entry's fields in place, for instance to age it, without going through
    // the manager's own update rules.
    CAddrManEntry* FindMutable(const CNetAddress& a)
    {
        auto it = mapIdByAddr.find(a);
        return it == mapIdByAddr.end() ? nullptr : &mapInfo.at(it->second);
    }
    int NewCount() const { return nNew; }
    int TriedCount() const { return nTried; }
    const uint256& Key() const { return bucketKey; }
    int TriedOccupant(int b, int p) const { return vvTried[b][p]; }
    int NewOccupant(int b, int p) const { return vvNew[b][p]; }
    // Throws if the address is unknown, so call it after the entry has been shown to exist.
    int IdOf(const CNetAddress& a) const { return mapIdByAddr.at(a); }

    std::vector<int> m_calls;
    int m_forced = -1;

private:
    static uint256 SeedOf(uint64_t s)
    {
        uint256 k;
        // Puts the number into the first eight bytes, lowest byte first: 0x4b4559 becomes 59 45 4b
        // followed by five zero bytes.
        for (int i = 0; i < 8; ++i) k.begin()[i] = static_cast<unsigned char>(s >> (8 * i));
        return k;
    }
    CFastRandom m_rng;
};

// The default time lies 100 seconds back, recent enough for the entry not to be stale.
CPeerAddress Peer(const std::string& ip, uint16_t port = 8365, uint32_t time = NOW - 100)
{
    CPeerAddress a(ParseNumericEndpoint(ip, port), NODE_NETWORK);
    a.nTimeSeen = time;
    return a;
}

// Serves as an announcing source and also as a plain lookup key for Find and IdOf, where the port
// plays no part.
CNetAddress Source(const std::string& ip) { return ParseNumericEndpoint(ip, 0); }

// A routable IPv4 address per index, spread over many groups.
std::string IpOf(uint32_t i) { return std::to_string(11 + i % 200) + "." + std::to_string((i / 200) % 250) + "." + std::to_string((i / 50000) % 250) + "." + std::to_string(i % 250 + 1); }

std::vector<unsigned char> Save(const CAddrMan& m)
{
    CDataStream s(SER_TYPE_DISK, 160800);
    m.Serialize(s);
    return s.Bytes();
}

void Load(CAddrMan& m, const std::vector<unsigned char>& bytes)
{
    CDataStream s(bytes, SER_TYPE_DISK, 160800);
    m.Unserialize(s);
}

// Fixes the clock before each test and sets it to 0 afterwards, so the chosen time doesn't carry
// over into tests that run later in the same process.
class AddrManTest : public ::testing::Test
{
protected:
    void SetUp() override { SetMockedTime(NOW); }
    void TearDown() override { SetMockedTime(0); }
};

// Header of a payload: format, key size, key, counts, bucket word.
CDataStream Header(uint8_t format, uint8_t keySize, int32_t nNew, int32_t nTried, int32_t word)
{
    // Writes 1 + 1 + 32 + 4 + 4 + 4 = 46 bytes, so the bucket word starts at offset 42. The key is
    // the bytes 0 to 31; a test that predicts slots for such a payload has to build the same key.
    CDataStream s(SER_TYPE_DISK, 160800);
    s << format << keySize;
    for (int i = 0; i < 32; ++i) s << static_cast<uint8_t>(i);
    s << nNew << nTried << word;
    return s;
}

void AppendEntry(CDataStream& s, const CPeerAddress& a, const CNetAddress& source)
{
    CAddrManEntry e(a, source);
    e.Serialize(s);
}

} // namespace

TEST_F(AddrManTest, OneEntryPerAddressWhateverThePort)
{
    TestAddrMan m;
    ASSERT_TRUE(m.AddAddress(Peer("8.8.8.8", 1000), Source("9.9.9.9")));
    EXPECT_FALSE(m.AddAddress(Peer("8.8.8.8", 2000), Source("9.9.9.9")));
    EXPECT_EQ(m.Count(), 1u);
    const CNetEndpoint other = ParseNumericEndpoint("8.8.8.8", 2000);
    // The address is known but with port 1000, so these four calls with port 2000 must leave the
    // entry's fields as they were.
    m.MarkGood(other, NOW);
    m.RecordAttempt(other, true, NOW);
    m.MarkConnected(other, NOW + 5000);
    m.UpdateServices(other, 77);
    const CAddrManEntry* e = m.Find(other);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetPort(), 1000);
    EXPECT_EQ(e->nLastSuccessTime, 0);
    EXPECT_EQ(e->nLastAttemptTime, 0);
    EXPECT_EQ(e->nFailedAttempts, 0);
    EXPECT_EQ(e->nServiceFlags, NODE_NETWORK);
    EXPECT_FALSE(e->fInTried);
    // The same update with the stored port does take effect, which shows that the port was the
    // reason for the earlier refusal.
    m.UpdateServices(ParseNumericEndpoint("8.8.8.8", 1000), 77);
    EXPECT_EQ(m.Find(other)->nServiceFlags, 77u);
    EXPECT_EQ(m.CheckConsistency(), 0);
}

TEST_F(AddrManTest, PenaltyAndUnroutable)
{
    TestAddrMan m;
    // Private and loopback addresses are refused even though the source is routable.
    EXPECT_FALSE(m.AddAddress(Peer("10.0.0.1"), Source("9.9.9.9")));
    EXPECT_FALSE(m.AddAddress(Peer("127.0.0.1"), Source("9.9.9.9")));
    ASSERT_TRUE(m.AddAddress(Peer("8.8.8.8", 1, 5000), Source("8.8.8.8"), 3600)); // self-announced
    EXPECT_EQ(m.Find(Source("8.8.8.8"))->nTimeSeen, 5000u);
    ASSERT_TRUE(m.AddAddress(Peer("8.8.4.4", 1, 5000), Source("9.9.9.9"), 3600));
    // An address announced by someone else has the penalty taken off its time: 5000 - 3600 = 1400.
    EXPECT_EQ(m.Find(Source("8.8.4.4"))->nTimeSeen, 1400u);
    ASSERT_TRUE(m.AddAddress(Peer("8.8.4.5", 1, 5000), Source("9.9.9.9"), 7200));
    // 5000 - 7200 would be negative; the time stops at 0 instead of wrapping round to a huge
    // unsigned value.
    EXPECT_EQ(m.Find(Source("8.8.4.5"))->nTimeSeen, 0u);
    EXPECT_EQ(m.CheckConsistency(), 0);
}

TEST_F(AddrManTest, FurtherReferencesGetHarder)
{
    TestAddrMan m;
    const CPeerAddress a = Peer("8.8.8.8", 1, NOW - 100000);
    ASSERT_TRUE(m.AddAddress(a, Source("20.0.0.1")));
    int refs = m.Find(a)->nRefCount;
    ASSERT_EQ(refs, 1);
    // Re-announce from many sources with ever newer times; the draw asked for
    // is 2^refs and only a 0 wins.
    m.m_forced = 0;
    // Seven new references are needed, but a source can lead to a bucket that already lists the
    // entry, which adds nothing. Hence the spare rounds and the exit on the count.
    for (int i = 0; i < 200 && m.Find(a)->nRefCount < 8; ++i) {
        CPeerAddress again = a;
        again.nTimeSeen = static_cast<uint32_t>(NOW - 99000 + i);
        m.m_calls.clear();
        // Read before the call, because a won draw raises the count and would shift the expected
        // bound.
        const int before = m.Find(a)->nRefCount;
        EXPECT_FALSE(m.AddAddress(again, Source(std::to_string(21 + i % 200) + ".1.0.1")));
        ASSERT_FALSE(m.m_calls.empty());
        // The bound doubles with each reference held: 2 at one reference, 128 at seven.
        EXPECT_EQ(m.m_calls[0], 1 << before);
    }
    EXPECT_EQ(m.Find(a)->nRefCount, 8);
    m.m_calls.clear();
    CPeerAddress last = a;
    last.nTimeSeen = NOW;
    EXPECT_FALSE(m.AddAddress(last, Source("99.1.0.1")));
    EXPECT_TRUE(m.m_calls.empty()); // at 8 references nothing is even drawn
    EXPECT_EQ(m.Find(a)->nRefCount, 8);
    EXPECT_EQ(m.CheckConsistency(), 0);

    // A non-zero draw refuses the reference.
    TestAddrMan n;
    ASSERT_TRUE(n.AddAddress(a, Source("20.0.0.1")));
    // With one reference the bound is 2, and 1 % 2 = 1 loses the draw.
    n.m_forced = 1;
    CPeerAddress newer = a;
    newer.nTimeSeen = NOW;
    EXPECT_FALSE(n.AddAddress(newer, Source("30.0.0.1")));
    EXPECT_EQ(n.Find(a)->nRefCount, 1);
}

TEST_F(AddrManTest, EmptyPicks)
{
    TestAddrMan m;
    CAddrManEntry e = m.PickAddress();
    EXPECT_EQ(static_cast<const CNetEndpoint&>(e), CNetEndpoint());
    EXPECT_EQ(e.nServiceFlags, 0u);
    // This is the time a default-built entry carries, so an empty pick can be told from a real one
    // by its empty endpoint rather than by a zero time.
    EXPECT_EQ(e.nTimeSeen, 100000000u);
    ASSERT_TRUE(m.AddAddress(Peer("8.8.8.8"), Source("9.9.9.9")));
    // Moves the sole entry from the new to the tried table. A pick limited to new entries then
    // comes back empty, while an unrestricted one still finds it.
    m.MarkGood(ParseNumericEndpoint("8.8.8.8", 8365), NOW);
    EXPECT_EQ(m.TriedCount(), 1);
    EXPECT_EQ(m.NewCount(), 0);
    EXPECT_EQ(static_cast<const CNetEndpoint&>(m.PickAddress(true)), CNetEndpoint());
    EXPECT_EQ(static_cast<const CNetEndpoint&>(m.PickAddress(false)), ParseNumericEndpoint("8.8.8.8", 8365));
}

TEST_F(AddrManTest, PickFindsEveryEntryAndPrefersFresh)
{
    TestAddrMan m;
    std::set<CNetEndpoint> added;
    for (uint32_t i = 0; i < 20; ++i) {
        CPeerAddress a = Peer(IpOf(i * 7919));
        // AddAddress also returns true for an address that then loses its slot. The comparison
        // below therefore relies on these 20 addresses not colliding under the fixed key; other
        // multipliers or sources could break it.
        if (m.AddAddress(a, Source("50.0.0." + std::to_string(i + 1)))) added.insert(a);
    }
    std::set<CNetEndpoint> picked;
    // 400 draws over at most 20 entries make it unlikely that one is missed, and comparing whole
    // sets also catches a pick that was never added.
    for (int i = 0; i < 400; ++i) picked.insert(m.PickAddress());
    EXPECT_EQ(picked, added);

    // An entry tried a moment ago weighs a hundredth of the others.
    TestAddrMan w;
    ASSERT_TRUE(w.AddAddress(Peer("8.8.8.8"), Source("9.9.9.9")));
    ASSERT_TRUE(w.AddAddress(Peer("60.1.1.1"), Source("9.9.9.9")));
    w.RecordAttempt(ParseNumericEndpoint("8.8.8.8", 8365), false, NOW);
    int recent = 0;
    for (int i = 0; i < 300; ++i)
        if (w.PickAddress() == ParseNumericEndpoint("8.8.8.8", 8365)) ++recent;
    // Going by the weights 0.01 and 1 alone, about 3 of 300 picks would hit the recent entry. The
    // limit of 30 leaves room for the way slots are drawn.
    EXPECT_LT(recent, 30);
}

TEST_F(AddrManTest, SampleSizes)
{
    TestAddrMan m;
    for (uint32_t i = 0; i < 4; ++i) m.AddAddress(Peer(IpOf(i * 104729)), Source("9.9.9.9"));
    ASSERT_EQ(m.Count(), 4u);
    // Four entries are too few to yield a sample, so the result is empty although every entry is
    // fresh.
    EXPECT_TRUE(m.SampleAddresses().empty());
    TestAddrMan big;
    // Loops on the stored count rather than on i, since an address that loses its slot is not kept
    // and more than 20000 attempts may be needed.
    for (uint32_t i = 0; big.Count() < 20000; ++i)
        big.AddAddress(Peer(IpOf(i)), Source(IpOf(i * 31 + 7)));
    EXPECT_EQ(big.CheckConsistency(), 0);
    std::vector<CPeerAddress> s = big.SampleAddresses();
    EXPECT_EQ(s.size(), 2500u);
    // Copying into a set drops repeats, so equal sizes prove that no endpoint was sampled twice.
    std::set<CNetEndpoint> distinct(s.begin(), s.end());
    EXPECT_EQ(distinct.size(), s.size());
    EXPECT_EQ(big.CheckConsistency(), 0);

    // Stale entries use up a position without being offered.
    TestAddrMan st;
    // 31 days is past the 30-day age limit, which makes all of these entries stale.
    for (uint32_t i = 0; i < 100; ++i) st.AddAddress(Peer(IpOf(i * 7), 8365, NOW - 31 * 24 * 3600), Source("9.9.9.9"));
    EXPECT_TRUE(st.SampleAddresses().empty());
}

TEST_F(AddrManTest, FailuresCountOncePerSuccess)
{
    TestAddrMan m;
    ASSERT_TRUE(m.AddAddress(Peer("8.8.8.8"), Source("9.9.9.9")));
    const CNetEndpoint ep = ParseNumericEndpoint("8.8.8.8", 8365);
    m.RecordAttempt(ep, true, NOW); // after Reset nLastGoodTime is 1: counts
    EXPECT_EQ(m.Find(ep)->nFailedAttempts, 1);
    // No peer has succeeded since the attempt just counted, so this failure isn't added, although
    // the attempt time still moves on.
    m.RecordAttempt(ep, true, NOW + 1);
    EXPECT_EQ(m.Find(ep)->nFailedAttempts, 1);
    EXPECT_EQ(m.Find(ep)->nLastAttemptTime, NOW + 1);
    ASSERT_TRUE(m.AddAddress(Peer("60.0.0.1"), Source("9.9.9.9")));
    // A success with a different peer is enough. The last counted attempt, at NOW, is now older
    // than the last success at NOW + 2, so the next failure counts again.
    m.MarkGood(ParseNumericEndpoint("60.0.0.1", 8365), NOW + 2);
    m.RecordAttempt(ep, true, NOW + 3);
    EXPECT_EQ(m.Find(ep)->nFailedAttempts, 2);
    // The false flag keeps the failure count still even though the attempt itself is recorded.
    m.RecordAttempt(ep, false, NOW + 4);
    EXPECT_EQ(m.Find(ep)->nFailedAttempts, 2);
}

TEST(AddrManEntryTest, StalenessAndWeight)
{
    struct Case {
        const char* name;
        int64_t lastAttempt;
        uint32_t seen;
        int64_t lastSuccess;
        int failures;
        bool stale;
    };
    // Most rows sit on either side of a limit. An attempt within the last 60 seconds overrides
    // even a zero or far future time. Otherwise an entry is stale when seen more than 600 seconds
    // ahead or 2592000 seconds (30 days) back, after 3 failures without any success, or after 10
    // failures when the last success is long past; 8 days is enough for that, 6 is not.
    const Case cases[] = {
        {"fresh", 0, NOW - 100, 0, 0, false},
        {"tried 30 s ago, zero time", NOW - 30, 0, 0, 0, false},
        {"tried 30 s ago, future time", NOW - 30, NOW + 10000, 0, 0, false},
        {"tried 60 s ago", NOW - 60, 0, 0, 0, false},
        {"tried 61 s ago, zero time", NOW - 61, 0, 0, 0, true},
        {"zero time", 0, 0, 0, 0, true},
        {"just in the future", 0, NOW + 600, 0, 0, false},
        {"far future", 0, NOW + 601, 0, 0, true},
        {"30 days", 0, NOW - 2592000, 0, 0, false},
        {"older than 30 days", 0, NOW - 2592001, 0, 0, true},
        {"never worked, 3 failures", 0, NOW - 100, 0, 3, true},
        {"never worked, 2 failures", 0, NOW - 100, 0, 2, false},
        {"worked 8 days ago, 10 failures", 0, NOW - 100, NOW - 8 * 86400, 10, true},
        {"worked 8 days ago, 9 failures", 0, NOW - 100, NOW - 8 * 86400, 9, false},
        {"worked 6 days ago, 10 failures", 0, NOW - 100, NOW - 6 * 86400, 10, false},
    };
    for (const Case& c : cases) {
        // A new entry for each row keeps values from one case out of the next.
        CAddrManEntry e;
        e.nLastAttemptTime = c.lastAttempt;
        e.nTimeSeen = c.seen;
        e.nLastSuccessTime = c.lastSuccess;
        e.nFailedAttempts = c.failures;
        EXPECT_EQ(e.IsStale(NOW), c.stale) << c.name;
    }
    CAddrManEntry e;
    e.nLastAttemptTime = NOW - 10000;
    EXPECT_DOUBLE_EQ(e.SelectionWeight(NOW), 1.0);
    e.nLastAttemptTime = NOW - 599;
    EXPECT_DOUBLE_EQ(e.SelectionWeight(NOW), 0.01);
    e.nLastAttemptTime = NOW + 50; // in the future counts as just now
    EXPECT_DOUBLE_EQ(e.SelectionWeight(NOW), 0.01);
    // Clearing the attempt time removes the 0.01 factor, leaving the failure factor alone: two
    // failures give 0.66 * 0.66 = 0.4356.
    e.nLastAttemptTime = 0;
    e.nFailedAttempts = 2;
    EXPECT_DOUBLE_EQ(e.SelectionWeight(NOW), 0.66 * 0.66);
    e.nFailedAttempts = 20;
    // The exponent stops at 8, so 20 failures weigh the same as 8, about 0.036, and the weight
    // never sinks to nothing.
    EXPECT_DOUBLE_EQ(e.SelectionWeight(NOW), std::pow(0.66, 8));
}

TEST_F(AddrManTest, TriedCollisionPushesTheOldEntryBack)
{
    TestAddrMan m;
    // Find two addresses of different groups that share a tried slot.
    CAddrManEntry probe;
    std::map<std::pair<int, int>, std::string> seen;
    std::string first, second;
    // Remembers the first address seen for each bucket and slot, and stops when another one lands
    // on the same pair. The positions depend on the key, so the search has to use the key of the
    // manager under test.
    for (uint32_t i = 0; second.empty(); ++i) {
        const std::string ip = IpOf(i * 13);
        CAddrManEntry e(Peer(ip), Source("9.9.9.9"));
        const int t = e.TriedBucket(m.Key());
        const std::pair<int, int> slot(t, e.BucketSlot(m.Key(), false, t));
        auto it = seen.find(slot);
        if (it != seen.end()) {
            first = it->second;
            second = ip;
        } else {
            seen[slot] = ip;
        }
    }
    ASSERT_TRUE(m.AddAddress(Peer(first), Source("9.9.9.9")));
    m.MarkGood(ParseNumericEndpoint(first, 8365), NOW);
    ASSERT_TRUE(m.Find(Source(first))->fInTried);
    ASSERT_TRUE(m.AddAddress(Peer(second), Source("9.9.9.9")));
    // The newcomer takes the tried slot at once, and the former holder must go back to the new
    // table instead of being dropped.
    m.MarkGood(ParseNumericEndpoint(second, 8365), NOW);
    EXPECT_TRUE(m.Find(Source(second))->fInTried);
    const CAddrManEntry* old = m.Find(Source(first));
    ASSERT_NE(old, nullptr);
    EXPECT_FALSE(old->fInTried);
    EXPECT_EQ(old->nRefCount, 1);
    // Without a source argument the bucket comes from the entry's own stored source, which is
    // where a displaced entry is expected to land, with a single reference.
    const int u = old->NewBucket(m.Key());
    EXPECT_EQ(m.NewOccupant(u, old->BucketSlot(m.Key(), true, u)), m.IdOf(Source(first)));
    EXPECT_EQ(m.TriedCount(), 1);
    EXPECT_EQ(m.NewCount(), 1);
    EXPECT_EQ(m.CheckConsistency(), 0);
}

TEST_F(AddrManTest, NewAddressLosingItsSlotIsStillCounted)
{
    TestAddrMan m;
    // Two addresses of one group from one source whose new slots collide.
    const CNetAddress src = Source("9.9.9.9");
    std::map<std::pair<int, int>, std::string> seen;
    std::string first, second;
    for (uint32_t i = 1; second.empty(); ++i) {
        // Only the last two numbers vary, so all candidates share the 60.1 prefix: i = 250 gives
        // 60.1.1.1.
        const std::string ip = "60.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
        CAddrManEntry e(Peer(ip), src);
        const int b = e.NewBucket(m.Key(), src);
        const std::pair<int, int> slot(b, e.BucketSlot(m.Key(), true, b));
        auto it = seen.find(slot);
        if (it != seen.end()) {
            first = it->second;
            second = ip;
        } else {
            seen[slot] = ip;
        }
    }
    ASSERT_TRUE(m.AddAddress(Peer(first), src));
    net_test::LogCapture log(static_cast<uint32_t>(LogCategory::AddrMan));
    // The occupant is fresh and keeps the slot. The call still returns true and logs one new
    // address, yet the count stays at 1, so the return value doesn't prove that an address was
    // stored.
    EXPECT_TRUE(m.AddAddress(Peer(second), src));
    EXPECT_TRUE(log.Has("Added 1 addresses from 9.9.9.9: 0 tried, 1 new"));
    EXPECT_EQ(m.Count(), 1u);
    EXPECT_EQ(m.Find(Source(second)), nullptr);
    // A stale occupant gives way.
    m.FindMutable(Source(first))->nTimeSeen = 0;
    EXPECT_TRUE(m.AddAddress(Peer(second), src));
    EXPECT_EQ(m.Find(Source(first)), nullptr);
    EXPECT_NE(m.Find(Source(second)), nullptr);
    EXPECT_EQ(m.CheckConsistency(), 0);
}

TEST_F(AddrManTest, MarkConnectedRefreshesOldTimes)
{
    TestAddrMan m;
    ASSERT_TRUE(m.AddAddress(Peer("8.8.8.8", 8365, NOW - 1000), Source("9.9.9.9")));
    const CNetEndpoint ep = ParseNumericEndpoint("8.8.8.8", 8365);
    // The stored time is replaced when it lags by more than 1200 seconds. Here the gap is exactly
    // 1200 and nothing changes; one second later it does.
    m.MarkConnected(ep, NOW + 200);
    EXPECT_EQ(m.Find(ep)->nTimeSeen, static_cast<uint32_t>(NOW - 1000));
    m.MarkConnected(ep, NOW + 201);
    EXPECT_EQ(m.Find(ep)->nTimeSeen, static_cast<uint32_t>(NOW + 201));
}

// ---------------------------------------------------------------------------
// The address file payload.

TEST_F(AddrManTest, PayloadRoundTripsByteForByte)
{
    TestAddrMan m;
    for (uint32_t i = 0; i < 3000; ++i) m.AddAddress(Peer(IpOf(i * 17), 8365 + i % 3), Source(IpOf(i * 5 + 3)));
    // The port must repeat the 8365 + i % 3 used when adding, because a mismatch would leave the
    // entry untouched and the tried table empty.
    for (uint32_t i = 0; i < 3000; i += 7) m.MarkGood(ParseNumericEndpoint(IpOf(i * 17), 8365 + i % 3), NOW);
    // This is the entry for i = 1, which the loop above skipped. Its failure count is looked up
    // again after the reload.
    m.RecordAttempt(ParseNumericEndpoint(IpOf(17), 8366), true, NOW);
    ASSERT_EQ(m.CheckConsistency(), 0);
    ASSERT_GT(m.TriedCount(), 0);
    const std::vector<unsigned char> bytes = Save(m);
    ASSERT_GE(bytes.size(), 46u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 32);
    EXPECT_TRUE(std::equal(bytes.begin() + 2, bytes.begin() + 34, m.Key().begin()));
    // The four bytes read 0x40000400, lowest byte first: 1024 buckets with bit 30 flipped, as
    // format 1 stores it.
    EXPECT_EQ(bytes[42], 0x00);
    EXPECT_EQ(bytes[43], 0x04);
    EXPECT_EQ(bytes[44], 0x00);
    EXPECT_EQ(bytes[45], 0x40);
    const size_t entries = static_cast<size_t>(m.NewCount() + m.TriedCount());
    // Each entry takes 62 bytes and each of the 1024 bucket lists at least a 4-byte length; the
    // indexes inside the lists make the total larger still.
    EXPECT_GT(bytes.size(), 46 + 62 * entries + 4 * 1024);

    TestAddrMan back(2);
    Load(back, bytes);
    EXPECT_EQ(back.CheckConsistency(), 0);
    EXPECT_EQ(back.Count(), m.Count());
    EXPECT_EQ(back.NewCount(), m.NewCount());
    EXPECT_EQ(back.TriedCount(), m.TriedCount());
    EXPECT_EQ(back.Key(), m.Key());
    // Saving the reloaded manager must give identical bytes, so the order of entries and lists has
    // to survive a load as well.
    EXPECT_EQ(Save(back), bytes);
    const CAddrManEntry* e = back.Find(Source(IpOf(17)));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->nFailedAttempts, 1);
    EXPECT_EQ(e->nLastAttemptTime, 0); // memory only
}

TEST_F(AddrManTest, PayloadRefusals)
{
    struct Case {
        const char* name;
        CDataStream stream;
        const char* error;
    };
    std::vector<Case> cases;
    cases.push_back({"key size", Header(1, 31, 0, 0, 0x40000400), "Incorrect keysize in addrman deserialization"});
    // One above the full table size; FullTablesAreAccepted shows that 65536 new and 16384 tried
    // entries still load.
    cases.push_back({"new count", Header(1, 32, 65537, 0, 0x40000400), "Corrupt CAddrMan serialization, nNew exceeds limit."});
    cases.push_back({"tried count", Header(1, 32, 0, 16385, 0x40000400), "Corrupt CAddrMan serialization, nTried exceeds limit."});
    cases.push_back({"negative new", Header(1, 32, -1, 0, 0x40000400), "Corrupt CAddrMan serialization, negative count."});
    cases.push_back({"negative tried", Header(1, 32, 0, -5, 0x40000400), "Corrupt CAddrMan serialization, negative count."});
    // Promises three entries but ends right after the header.
    cases.push_back({"short", Header(1, 32, 3, 0, 0x40000400), "CDataStream::read(): end of data"});
    {
        CDataStream s = Header(1, 32, 2, 0, 0x40000400);
        AppendEntry(s, Peer("8.8.8.8", 1), Source("9.9.9.9"));
        // Port and source differ from the first record, yet the address is the same, and that
        // alone makes it a duplicate.
        AppendEntry(s, Peer("8.8.8.8", 2), Source("9.9.9.8"));
        cases.push_back({"duplicate new", s, "Corrupt CAddrMan serialization, duplicate address."});
    }
    {
        // The same address may not appear once as new and once as tried either.
        CDataStream s = Header(1, 32, 1, 1, 0x40000400);
        AppendEntry(s, Peer("8.8.8.8", 1), Source("9.9.9.9"));
        AppendEntry(s, Peer("8.8.8.8", 1), Source("9.9.9.9"));
        cases.push_back({"duplicate tried", s, "Corrupt CAddrMan serialization, duplicate address."});
    }
    {
        // A bucket word that promises far more lists than the data holds.
        CDataStream s = Header(1, 32, 0, 0, 0x7fffffff);
        // Flipping bit 30 turns 0x7fffffff into 0x3fffffff, over a billion lists, while ten
        // follow. Reading has to stop at the end of the data.
        for (int i = 0; i < 10; ++i) s << static_cast<int32_t>(0);
        cases.push_back({"huge bucket word", s, "CDataStream::read(): end of data"});
    }
    for (Case& c : cases) {
        TestAddrMan m;
        // Starts with an entry in place so that the zero count below shows a refused load leaves
        // the manager empty, not with its former content.
        ASSERT_TRUE(m.AddAddress(Peer("60.0.0.1"), Source("9.9.9.9")));
        try {
            m.Unserialize(c.stream);
            // Reached when nothing was thrown. It records the failure without leaving the test, so
            // the remaining checks and cases still run.
            ADD_FAILURE() << c.name;
        } catch (const StreamFailure& e) {
            EXPECT_STREQ(e.what(), c.error) << c.name;
        }
        EXPECT_EQ(m.Count(), 0u) << c.name;
        EXPECT_EQ(m.CheckConsistency(), 0) << c.name;
        // The manager works on after a refused file.
        EXPECT_TRUE(m.AddAddress(Peer("60.0.0.2"), Source("9.9.9.9"))) << c.name;
        EXPECT_EQ(m.CheckConsistency(), 0) << c.name;
    }
}

TEST_F(AddrManTest, FullTablesAreAccepted)
{
    // In format 0 the word isn't flipped, so 0 means no bucket lists and the stream can end after
    // the last entry.
    CDataStream s = Header(0, 32, 65536, 16384, 0);
    // IpOf gives a different address for each of these 81920 indexes, so no record is refused as a
    // duplicate.
    for (uint32_t i = 0; i < 65536 + 16384; ++i) AppendEntry(s, Peer(IpOf(i)), Source(IpOf(i + 1)));
    TestAddrMan m;
    net_test::LogCapture log(static_cast<uint32_t>(LogCategory::AddrMan));
    ASSERT_NO_THROW(m.Unserialize(s));
    EXPECT_EQ(m.CheckConsistency(), 0);
    EXPECT_GT(m.NewCount(), 0);
    EXPECT_GT(m.TriedCount(), 0);
    EXPECT_EQ(m.Count(), static_cast<size_t>(m.NewCount() + m.TriedCount()));
    // Full tables would need every entry to hash to a slot of its own; collisions drop some, and
    // the load reports them instead of failing.
    EXPECT_TRUE(log.Has("addrman lost "));
}

TEST_F(AddrManTest, OtherFormatsPlaceEntriesInTheirOwnBuckets)
{
    TestAddrMan src;
    for (uint32_t i = 0; i < 200; ++i) src.AddAddress(Peer(IpOf(i * 3)), Source(IpOf(i * 11 + 1)));
    ASSERT_EQ(src.CheckConsistency(), 0);
    std::vector<unsigned char> bytes = Save(src);
    for (int variant = 0; variant < 2; ++variant) {
        std::vector<unsigned char> b = bytes;
        if (variant == 0) {
            b[0] = 0; // format 0: the word is not flipped, 0x40000400 is no longer 1024
            // Writes 1024 plainly, lowest byte first, so here the format number and not the bucket
            // count differs from a normal file.
            b[42] = 0x00; b[43] = 0x04; b[44] = 0x00; b[45] = 0x00;
        } else {
            b[43] = 0x01; // 0x40000100 gives 256 after the flip
        }
        TestAddrMan m(3);
        net_test::LogCapture log(static_cast<uint32_t>(LogCategory::AddrMan));
        // Variant 1 only reads 256 lists; the rest of the data stays unread.
        CDataStream s(b, SER_TYPE_DISK, 160800);
        m.Unserialize(s);
        EXPECT_EQ(m.CheckConsistency(), 0) << variant;
        // Every kept entry sits in its own-source bucket with one reference.
        size_t kept = 0;
        // Runs through the same IpOf(i * 3) addresses that filled the source manager; those lost
        // to collisions are skipped.
        for (uint32_t i = 0; i < 200; ++i) {
            const CAddrManEntry* e = m.Find(Source(IpOf(i * 3)));
            if (!e) continue;
            ++kept;
            // The saved lists are not used in either variant: references from other sources are
            // gone and one remains, in the bucket of the entry's stored source.
            EXPECT_EQ(e->nRefCount, 1);
            const int ub = e->NewBucket(m.Key());
            EXPECT_EQ(m.NewOccupant(ub, e->BucketSlot(m.Key(), true, ub)), m.IdOf(*e));
        }
        EXPECT_EQ(kept, m.Count());
        // Some loss is expected when entries are placed afresh, but with 200 entries more than 150
        // must survive.
        EXPECT_GT(kept, src.Count() * 3 / 4);
        if (kept < src.Count()) {
            EXPECT_TRUE(log.Has("addrman lost " + std::to_string(src.Count() - kept) + " new and 0 tried"))
                << log.Text();
        }
    }
}

TEST_F(AddrManTest, BucketListReferences)
{
    // One entry listed in 10 buckets (and twice in one): at most 8 references,
    // one per bucket.
    const CPeerAddress a = Peer("8.8.8.8");
    CDataStream s = Header(1, 32, 2, 0, 0x40000400);
    AppendEntry(s, a, Source("9.9.9.9"));
    AppendEntry(s, Peer("60.0.0.1"), Source("9.9.9.9")); // listed nowhere: pruned
    for (int b = 0; b < 1024; ++b) {
        if (b == 0) {
            // Three indexes follow the length: 0 twice, where the repeat must not add a reference,
            // and 7, which is outside the two entries of this payload and must be ignored.
            s << static_cast<int32_t>(3) << static_cast<int32_t>(0) << static_cast<int32_t>(0) << static_cast<int32_t>(7);
        } else if (b < 10) {
            // Together with bucket 0 this offers the entry ten buckets, two more than it may be
            // listed in.
            s << static_cast<int32_t>(1) << static_cast<int32_t>(0);
        } else if (b == 10) {
            // A negative length counts as an empty list, so the next value read is the length for
            // bucket 11.
            s << static_cast<int32_t>(-4); // nothing to read
        } else {
            s << static_cast<int32_t>(0);
        }
    }
    TestAddrMan m;
    net_test::LogCapture log(static_cast<uint32_t>(LogCategory::AddrMan));
    m.Unserialize(s);
    EXPECT_EQ(m.CheckConsistency(), 0);
    ASSERT_EQ(m.Count(), 1u);
    EXPECT_EQ(m.Find(a)->nRefCount, 8);
    // The entry that no list mentions is reported as a lost new address, even though no collision
    // took place.
    EXPECT_TRUE(log.Has("addrman lost 1 new and 0 tried addresses due to collisions"));
}

TEST_F(AddrManTest, TriedRecordsSharingASlotKeepTheFirst)
{
    // The key the file carries decides the slots.
    uint256 key;
    // Must equal the key bytes that Header writes, or the pair found below wouldn't collide after
    // loading.
    for (int i = 0; i < 32; ++i) key.begin()[i] = static_cast<unsigned char>(i);
    std::map<std::pair<int, int>, std::string> seen;
    std::string first, second;
    for (uint32_t i = 0; second.empty(); ++i) {
        const std::string ip = IpOf(i * 13);
        CAddrManEntry e(Peer(ip), Source("9.9.9.9"));
        const int t = e.TriedBucket(key);
        const std::pair<int, int> slot(t, e.BucketSlot(key, false, t));
        auto it = seen.find(slot);
        if (it != seen.end()) {
            first = it->second;
            second = ip;
        } else {
            seen[slot] = ip;
        }
    }
    CDataStream s = Header(1, 32, 0, 2, 0x40000400);
    AppendEntry(s, Peer(first), Source("9.9.9.9"));
    AppendEntry(s, Peer(second), Source("9.9.9.9"));
    // One empty list per bucket; without them the load would run out of data.
    for (int b = 0; b < 1024; ++b) s << static_cast<int32_t>(0);
    TestAddrMan m;
    net_test::LogCapture log(static_cast<uint32_t>(LogCategory::AddrMan));
    m.Unserialize(s);
    EXPECT_EQ(m.CheckConsistency(), 0);
    EXPECT_EQ(m.TriedCount(), 1);
    EXPECT_NE(m.Find(Source(first)), nullptr);
    // On loading, the earlier record keeps the slot and the later one is dropped. This is the
    // reverse of MarkGood, where the newcomer wins and the old entry moves back.
    EXPECT_EQ(m.Find(Source(second)), nullptr);
    EXPECT_TRUE(log.Has("addrman lost 0 new and 1 tried addresses due to collisions"));
}

TEST_F(AddrManTest, RandomOperationsKeepTheTablesConsistent)
{
    // The seed is printed by the checks inside the loop, so a failing run can be repeated.
    const uint32_t seed = yelt_test::RandomSeed();
    // This generator chooses the operations and takes only the lowest byte of the seed, repeated
    // 32 times; the manager's own draws use the whole seed.
    CFastRandom rng(uint256::FromByteVector(std::vector<unsigned char>(32, static_cast<unsigned char>(seed))));
    TestAddrMan m(seed);
    // A small address space so that operations meet the same entries often.
    auto addr = [&](uint64_t r) { return Peer(IpOf(static_cast<uint32_t>(r % 3000) * 37), 8365 + r % 2, NOW - r % 100000); };
    // Since 3000 is even, r % 2 is also the parity of the address index. Each address therefore
    // keeps one port, and the operations reach the stored entry instead of failing on the port.
    for (int step = 0; step < 6000; ++step) {
        const uint64_t r = rng.Next64();
        switch (r % 7) {
        case 0:
        case 1:
            // Address, source and penalty come from differently shifted parts of r. The penalty
            // stays below 7200 seconds, while times reach up to 99999 seconds back.
            m.AddAddress(addr(r >> 8), Source(IpOf(static_cast<uint32_t>(r >> 40) % 400)), static_cast<int64_t>(r >> 50) % 7200);
            break;
        case 2: m.MarkGood(addr(r >> 8), NOW); break;
        // Bit 5 decides whether a failure counts, and the top 12 bits place the attempt up to 4095
        // seconds in the past.
        case 3: m.RecordAttempt(addr(r >> 8), (r >> 5) & 1, NOW - static_cast<int64_t>(r >> 52)); break;
        case 4: m.MarkConnected(addr(r >> 8), NOW); break;
        case 5:
            if (step % 50 == 0) m.SampleAddresses();
            break;
        case 6:
            // Needs both a multiple of 500 and r % 7 == 6, so at most 12 round trips happen in a
            // run, and some runs may have none.
            if (step % 500 == 0) {
                const std::vector<unsigned char> bytes = Save(m);
                TestAddrMan copy(seed + 1);
                Load(copy, bytes);
                ASSERT_EQ(copy.CheckConsistency(), 0) << "seed " << seed << " step " << step;
                ASSERT_EQ(Save(copy), bytes) << "seed " << seed << " step " << step;
            }
            break;
        }
        // Checking every 100 steps narrows a broken table down to the operations since the
        // previous check.
        if (step % 100 == 0) {
            ASSERT_EQ(m.CheckConsistency(), 0) << "seed " << seed << " step " << step;
        }
    }
    EXPECT_GT(m.TriedCount(), 0);
    EXPECT_GT(m.NewCount(), 0);
    EXPECT_EQ(m.CheckConsistency(), 0);
}
