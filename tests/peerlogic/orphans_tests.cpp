/*
 * Drives the orphan pool through storing, removal, expiry and eviction, and reads the globals
 * mapOrphanPool and mapOrphansBySpentOutpoint directly to see that the two stay in step.
 * Transactions are built from small integers, so a test can rebuild an orphan to learn its id
 * again. Time is passed in as a plain number, and the eviction test supplies its own draw to make
 * the victim predictable. The last test covers the extra transaction ring, which is local to it
 * and needs no fixture.
 */
#include <peerlogic/orphans.h>

#include <peerlogic/blockencodings.h>
#include <peerlogic/net_processing.h>
#include <policy/policy.h>
#include <primitives/transaction.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

namespace {

// Writes tag little-endian into the first four bytes, so tag 258 starts 02 01 00 00. The fixed
// last byte keeps the value for tag 0 from being all zeros.
uint256 Hash(uint32_t tag)
{
    uint256 v;
    for (int i = 0; i < 4; ++i) v.begin()[i] = static_cast<unsigned char>(tag >> (8 * i));
    v.begin()[31] = 0x42;
    return v;
}

// A transaction spending the given outpoints, made distinct by salt.
CTransactionHandle Spending(const std::vector<COutPoint>& prevouts, uint32_t salt, size_t scriptBytes = 1)
{
    CMutableTransaction tx;
    for (const COutPoint& p : prevouts) tx.vin.emplace_back(p);
    CScript script;
    // OP_1 is one opcode byte, so scriptBytes is the exact script length.
    for (size_t i = 0; i < scriptBytes; ++i) script << OP_1;
    // The + 1 keeps the amount above zero for salt 0.
    tx.vout.emplace_back(static_cast<CAmount>(salt) + 1, script);
    tx.nLockTime = salt;
    return MakeTransactionHandle(tx);
}

// Gives every salt its own outpoint, so with these orphans the index has as many keys as the pool
// has entries. The same salt rebuilds the same id.
CTransactionHandle Orphan(uint32_t salt) { return Spending({COutPoint(Hash(salt), 0)}, salt); }

// The orphan pool is process state: each test starts and ends empty.
class OrphanPoolTest : public ::testing::Test
{
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear()
    {
        std::lock_guard<std::recursive_mutex> lock(cs_orphans);
        // Index entries are dereferenced to reach the stored orphan, so the index is emptied
        // before the pool it refers to.
        mapOrphansBySpentOutpoint.clear();
        mapOrphanPool.clear();
        // Zero makes a sweep due at the next TrimOrphanPool call; a time left by an earlier test
        // would hold it back.
        nNextOrphanSweep = 0;
    }
    static bool Have(const uint256& id) { return mapOrphanPool.count(id) != 0; }
    static std::vector<COrphanEntry> SpendersOf(const COutPoint& outpoint)
    {
        // Holds copies, which stay usable after the orphan is removed. An outpoint without
        // spenders gives an empty result.
        std::vector<COrphanEntry> out;
        const auto it = mapOrphansBySpentOutpoint.find(outpoint);
        if (it != mapOrphansBySpentOutpoint.end()) {
            for (const auto& entry : it->second) out.push_back(entry->second);
        }
        return out;
    }
};

TEST_F(OrphanPoolTest, StoreIndexAndRemove)
{
    const COutPoint shared(Hash(1), 0);
    const CTransactionHandle a = Spending({shared, COutPoint(Hash(2), 1)}, 10);
    const CTransactionHandle b = Spending({shared}, 11);
    EXPECT_TRUE(StoreOrphan(a, 7, 1000));
    EXPECT_TRUE(StoreOrphan(b, 8, 1000));
    EXPECT_FALSE(StoreOrphan(a, 9, 1000)); // already kept
    EXPECT_EQ(mapOrphanPool.size(), 2u);
    // Three inputs but two keys: both transactions spend the shared outpoint.
    EXPECT_EQ(mapOrphansBySpentOutpoint.size(), 2u);

    const std::vector<COrphanEntry> both = SpendersOf(shared);
    ASSERT_EQ(both.size(), 2u);
    std::set<uint256> ids = {both[0].tx->GetHash(), both[1].tx->GetHash()};
    EXPECT_EQ(ids, (std::set<uint256>{a->GetHash(), b->GetHash()}));
    // Ordered by id.
    EXPECT_LT(both[0].tx->GetHash(), both[1].tx->GetHash());
    EXPECT_EQ(both[0].nExpireTime, 1000 + ORPHAN_TX_EXPIRE_TIME);

    EXPECT_EQ(RemoveOrphan(a->GetHash()), 1);
    EXPECT_EQ(RemoveOrphan(a->GetHash()), 0);
    EXPECT_TRUE(SpendersOf(COutPoint(Hash(2), 1)).empty());
    ASSERT_EQ(SpendersOf(shared).size(), 1u);
    // SpendersOf cannot tell a missing key from an empty set, so the size shows that the key of
    // a's second input is really gone.
    EXPECT_EQ(mapOrphansBySpentOutpoint.size(), 1u);
    EXPECT_EQ(RemoveOrphan(b->GetHash()), 1);
    EXPECT_EQ(mapOrphansBySpentOutpoint.size(), 0u);
    EXPECT_FALSE(Have(b->GetHash()));
}

TEST_F(OrphanPoolTest, HeavyOrphansAreRefused)
{
    // Weight is 4 x the plain size here (no witness): find the script size
    // that crosses the limit and check both sides of it.
    size_t bytes = MAX_ORPHAN_TX_WEIGHT / 4 - 100;
    while (TransactionWeight(*Spending({COutPoint(Hash(1), 0)}, 1, bytes)) < MAX_ORPHAN_TX_WEIGHT) ++bytes;
    // The loop stops at the first size whose weight is not below the limit, so this also pins down
    // that reaching the limit is enough for refusal.
    EXPECT_FALSE(StoreOrphan(Spending({COutPoint(Hash(1), 0)}, 1, bytes), 1, 100));
    // One script byte less is 4 weight units less, which falls below the limit.
    EXPECT_TRUE(StoreOrphan(Spending({COutPoint(Hash(1), 0)}, 1, bytes - 1), 1, 100));
    EXPECT_EQ(mapOrphanPool.size(), 1u);
}

TEST_F(OrphanPoolTest, RemoveOrphansOfPeer)
{
    // Peer 1 gets orphans 1, 4 and 7, which leaves 7 of 10 after its removal.
    for (uint32_t i = 0; i < 10; ++i) ASSERT_TRUE(StoreOrphan(Orphan(i), i % 3, 100));
    RemoveOrphansOfPeer(1);
    // The repeat finds nothing left for the peer and must change nothing.
    RemoveOrphansOfPeer(1);
    EXPECT_EQ(mapOrphanPool.size(), 7u);
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(Have(Orphan(i)->GetHash()), i % 3 != 1) << i;
    EXPECT_EQ(mapOrphansBySpentOutpoint.size(), 7u);
}

TEST_F(OrphanPoolTest, ExpiryAtTheFirstSweepAfterTheLifetime)
{
    const int64_t t = 1'000'000;
    ASSERT_TRUE(StoreOrphan(Orphan(1), 1, t));
    EXPECT_EQ(TrimOrphanPool(100, t), 0u);
    // Next sweep at the orphan's expiry (its expiry is sooner than now + 900).
    EXPECT_EQ(nNextOrphanSweep, t + ORPHAN_TX_EXPIRE_TIME + ORPHAN_TX_EXPIRE_INTERVAL - ORPHAN_TX_EXPIRE_INTERVAL);

    // Stored after the first sweep, this one expires 600 s later than orphan 1 and so must outlive
    // it.
    ASSERT_TRUE(StoreOrphan(Orphan(2), 1, t + 600));
    // One second before the sweep is due. The limit of 100 is far above the pool size, so eviction
    // by count plays no part in this test.
    TrimOrphanPool(100, t + ORPHAN_TX_EXPIRE_TIME - 1); // not due yet
    EXPECT_EQ(mapOrphanPool.size(), 2u);
    // Expired orphans do not count as evicted.
    EXPECT_EQ(TrimOrphanPool(100, t + ORPHAN_TX_EXPIRE_TIME), 0u);
    // An expiry time equal to the current time already counts as expired.
    EXPECT_FALSE(Have(Orphan(1)->GetHash()));
    EXPECT_TRUE(Have(Orphan(2)->GetHash()));
    // The next sweep: 300 s after the earliest remaining expiry.
    EXPECT_EQ(nNextOrphanSweep, t + 600 + ORPHAN_TX_EXPIRE_TIME + ORPHAN_TX_EXPIRE_INTERVAL);
    EXPECT_EQ(mapOrphansBySpentOutpoint.size(), 1u);

    // An empty pool sweeps again a whole lifetime later.
    Clear();
    TrimOrphanPool(100, t);
    EXPECT_EQ(nNextOrphanSweep, t + ORPHAN_TX_EXPIRE_TIME);
}

TEST_F(OrphanPoolTest, EvictionTakesTheFirstIdNotBelowTheDraw)
{
    std::vector<uint256> ids;
    for (uint32_t i = 0; i < 5; ++i) ids.push_back(Orphan(i)->GetHash());
    // Sorted order must match the pool's key order, so that ids[0] is the entry a wrapped search
    // returns to.
    std::sort(ids.begin(), ids.end());

    struct Case {
        const char* name;
        uint256 draw;
        uint256 evicted;
    };
    uint256 top;
    for (size_t i = 0; i < top.size(); ++i) top.begin()[i] = 0xff;
    const Case cases[] = {
        {"zero draw takes the first", uint256(), ids[0]},
        {"exact id", ids[2], ids[2]},
        {"above every id wraps to the first", top, ids[0]},
    };
    for (const Case& c : cases) {
        const uint256 draw = c.draw;
        Clear();
        for (uint32_t i = 0; i < 5; ++i) ASSERT_TRUE(StoreOrphan(Orphan(i), 1, 100));
        // Five orphans against a limit of 4 force one eviction. At time 100, when they were
        // stored, none has expired, so the loss can only come from the draw.
        EXPECT_EQ(TrimOrphanPool(4, 100, [draw] { return draw; }), 1u) << c.name;
        EXPECT_FALSE(Have(c.evicted)) << c.name;
        EXPECT_EQ(mapOrphanPool.size(), 4u) << c.name;
    }
}

TEST_F(OrphanPoolTest, CountLimitAndTheOptionValue)
{
    EXPECT_EQ(OrphanLimitFromOption(DEFAULT_MAX_ORPHAN_TRANSACTIONS), 100u);
    EXPECT_EQ(OrphanLimitFromOption(0), 0u);
    EXPECT_EQ(OrphanLimitFromOption(-5), 0u);
    // Must clamp, not truncate: the low 32 bits of 2^40 are all zero, which would turn a huge
    // limit into no orphans at all.
    EXPECT_EQ(OrphanLimitFromOption(int64_t{1} << 40), std::numeric_limits<unsigned int>::max());

    for (uint32_t i = 0; i < 30; ++i) ASSERT_TRUE(StoreOrphan(Orphan(i), 1, 100));
    // 30 stored less 10 allowed gives 20 evicted. No draw is passed, so only the counts can be
    // checked, not which ids went.
    EXPECT_EQ(TrimOrphanPool(OrphanLimitFromOption(10), 100), 20u);
    EXPECT_EQ(mapOrphanPool.size(), 10u);
    EXPECT_EQ(mapOrphansBySpentOutpoint.size(), 10u);

    // "-maxorphantx=0": each new orphan is stored, then evicted at once.
    Clear();
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(StoreOrphan(Orphan(i), 1, 100));
        EXPECT_EQ(TrimOrphanPool(OrphanLimitFromOption(0), 100), 1u);
        EXPECT_EQ(mapOrphanPool.size(), 0u);
        EXPECT_EQ(mapOrphansBySpentOutpoint.size(), 0u);
    }
}

TEST(ExtraRingTest, KeepsTheNewestAndClampsNegativeSizes)
{
    ExtraTxnRing ring;
    uint64_t pos = 0;
    // Five additions to three places overwrite the two oldest, orphans 0 and 1.
    for (uint32_t i = 0; i < 5; ++i) AddToExtraTxnRing(ring, pos, Orphan(i), 3);
    ASSERT_EQ(ring.size(), 3u);
    std::set<uint256> held;
    for (const auto& e : ring) {
        ASSERT_TRUE(e.second);
        EXPECT_EQ(e.first, e.second->WitnessHash());
        held.insert(e.second->GetHash());
    }
    // Compared as a set, because the position in the ring does not follow age once it has wrapped.
    EXPECT_EQ(held, (std::set<uint256>{Orphan(2)->GetHash(), Orphan(3)->GetHash(), Orphan(4)->GetHash()}));

    // A larger value later does not move writes outside the ring.
    AddToExtraTxnRing(ring, pos, Orphan(7), 1000);
    EXPECT_EQ(ring.size(), 3u);
    EXPECT_LT(pos, 3u);

    // Without a clamp, a negative option converted to an unsigned size would ask for an enormous
    // ring.
    for (int64_t option : {int64_t{0}, int64_t{-1}, -(int64_t{1} << 40)}) {
        ExtraTxnRing off;
        uint64_t at = 0;
        AddToExtraTxnRing(off, at, Orphan(1), option);
        EXPECT_TRUE(off.empty()) << option;
    }
}

} // namespace
