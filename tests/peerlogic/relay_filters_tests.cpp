/*
 * Exercises the handlers that load, extend and clear a peer's bloom filter, calling them directly
 * on a peer built in memory. Payloads are serialized into a stream first, so size limits are
 * checked on decoded input, and penalties reach a lambda that adds up the points. The add and
 * clear tests load a filter first, because their results depend on what the peer already holds.
 */
#include <peerlogic/relay_filters.h>

#include <net/bloom.h>
#include <primitives/streams.h>

#include "relay_test_util.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using relay_test::MakePeer;

// With all bytes zero the filter holds no item, so a later match in the add test can only come
// from the add itself.
CDataStream FilterPayload(size_t bytes, uint32_t hashFuncs)
{
    CPeerBloomFilter f;
    f.vFilterBytes.assign(bytes, 0);
    f.nHashFuncs = hashFuncs;
    f.nTweak = 3;
    f.nFlags = BLOOM_UPDATE_ALL;
    CDataStream s(SER_TYPE_NETWORK, 70015);
    s << f;
    return s;
}

CDataStream ItemPayload(size_t bytes)
{
    CDataStream s(SER_TYPE_NETWORK, 70015);
    s << std::vector<unsigned char>(bytes, 0xab);
    return s;
}

TEST(FilterCommandsTest, FilterLoadLimits)
{
    struct Case {
        size_t bytes;
        uint32_t funcs;
        int points;
    };
    // 36000 bytes with 50 functions is the largest accepted pair. Each refused case exceeds one
    // limit by one and keeps the other at its maximum.
    const Case cases[] = {{36000, 50, 0}, {36001, 50, 100}, {36000, 51, 100}, {10, 1, 0}};
    for (const Case& c : cases) {
        auto peer = MakePeer(1, true, 70015, NODE_NETWORK | NODE_BLOOM_FILTER);
        int points = 0;
        CDataStream s = FilterPayload(c.bytes, c.funcs);
        EXPECT_TRUE(ProcessFilterLoad(*peer, s, [&](int p) { points += p; }));
        EXPECT_EQ(points, c.points) << c.bytes << " " << c.funcs;
        std::lock_guard<std::recursive_mutex> lock(peer->cs_bloomFilter);
        ASSERT_TRUE(peer->pBloomFilter);
        if (c.points == 0) {
            EXPECT_EQ(peer->pBloomFilter->vFilterBytes.size(), c.bytes);
            EXPECT_TRUE(peer->fRelayTransactions);
        } else {
            // Refused: the match-all filter stays and relay is unchanged.
            EXPECT_TRUE(peer->pBloomFilter->vFilterBytes.empty());
            EXPECT_FALSE(peer->fRelayTransactions);
        }
    }
}

TEST(FilterCommandsTest, FilterAddLimitsAndMissingFilter)
{
    auto peer = MakePeer(1, true, 70015, NODE_NETWORK | NODE_BLOOM_FILTER);
    int points = 0;
    const PunishPeer punish = [&](int p) { points += p; };
    CDataStream load = FilterPayload(1000, 10);
    ASSERT_TRUE(ProcessFilterLoad(*peer, load, punish));

    CDataStream limit = ItemPayload(3072);
    EXPECT_TRUE(ProcessFilterAdd(*peer, limit, punish));
    EXPECT_EQ(points, 0);
    EXPECT_TRUE(peer->pBloomFilter->ContainsBytes(std::vector<unsigned char>(3072, 0xab)));

    // One byte above the accepted 3072 costs 100 points, and the item must not enter the filter.
    CDataStream over = ItemPayload(3073);
    EXPECT_TRUE(ProcessFilterAdd(*peer, over, punish));
    EXPECT_EQ(points, 100);
    EXPECT_FALSE(peer->pBloomFilter->ContainsBytes(std::vector<unsigned char>(3073, 0xab)));

    // With no filter even a 4-byte item is penalised, taking the total from 100 to 200.
    peer->pBloomFilter.reset();
    CDataStream small = ItemPayload(4);
    EXPECT_TRUE(ProcessFilterAdd(*peer, small, punish));
    EXPECT_EQ(points, 200);

    // A truncated item is the dispatcher's business.
    CDataStream cut(SER_TYPE_NETWORK, 70015);
    // The prefix promises 10 bytes but one follows, so reading throws out of the handler.
    WriteCompactSize(cut, 10);
    cut << uint8_t{1};
    EXPECT_THROW(ProcessFilterAdd(*peer, cut, punish), StreamFailure);
}

TEST(FilterCommandsTest, FilterClearResetsOnlyWithTheBloomService)
{
    for (bool bloom : {true, false}) {
        auto peer = MakePeer(1, true, 70015, NODE_NETWORK | (bloom ? uint64_t{NODE_BLOOM_FILTER} : uint64_t{0}));
        int points = 0;
        CDataStream load = FilterPayload(100, 5);
        ASSERT_TRUE(ProcessFilterLoad(*peer, load, [&](int p) { points += p; }));
        // Loading turned relay on; switching it off shows that the clear turns it on again.
        peer->fRelayTransactions = false;
        EXPECT_TRUE(ProcessFilterClear(*peer));
        EXPECT_TRUE(peer->fRelayTransactions);
        EXPECT_EQ(peer->pBloomFilter->vFilterBytes.size(), bloom ? 0u : 100u);
    }
}

} // namespace
