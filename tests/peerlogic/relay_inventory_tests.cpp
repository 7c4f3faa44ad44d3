/*
 * Checks which transactions are announced to a peer and when, how long relayed ones are
 * remembered, and when a fee filter message goes out. The functions under test take the current
 * time as an argument in microseconds, so schedules are crossed by passing a later value instead
 * of waiting. For announcements, a transaction is put in the pool and in the peer's queue, then
 * one step runs and its ids are collected; the pool and relay memory carry over between steps of
 * the same test. The fee filter tests read the values back from the messages the peer was sent.
 */
#include <peerlogic/relay_inventory.h>

#include <net/connman.h>
#include <policy/fee_quantizer.h>
#include <policy/txmempool.h>
#include <util/utiltime.h>

#include "relay_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

using relay_test::InvEntries;
using relay_test::MakePeer;
using relay_test::OfCommand;
using relay_test::TakeSent;

// In microseconds, so adding 1000000 moves the clock by one second. The LL suffix makes the
// product 64-bit.
constexpr int64_t kNow = 1700000000LL * 1000000;

// Writes the salt into the first four bytes of the spent id, lowest byte first (258 gives 2, 1, 0,
// 0), so different salts give different transactions. The fixed last byte keeps the id nonzero for
// salt 0, which is used below.
CTransactionHandle Spend(uint32_t salt)
{
    CMutableTransaction m;
    uint256 prev;
    for (int i = 0; i < 4; ++i) prev.begin()[i] = static_cast<unsigned char>(salt >> (8 * i));
    prev.begin()[31] = 0x3c;
    m.vin.emplace_back(COutPoint(prev, 0));
    m.vout.emplace_back(1000, CScript() << OP_1);
    return MakeTransactionHandle(std::move(m));
}

class RelayInventoryTest : public ::testing::Test
{
protected:
    // A pool transaction paying fee; returns its id, queued for the peer.
    uint256 Queue(CNode& node, uint32_t salt, CAmount fee)
    {
        const CTransactionHandle tx = Spend(salt);
        EXPECT_TRUE(pool.AddEntryCollectingAncestors(tx->GetHash(),
                                                     CMemPoolEntry(tx, fee, 0, 1, false, 1, EntryLockPoints())));
        node.QueueInventory(CInv(INV_TX, tx->GetHash()));
        return tx->GetHash();
    }

    // One inventory step; the transaction ids it announced, in order.
    std::vector<uint256> Step(CNode& node, int64_t now)
    {
        std::vector<CInv> inv;
        std::vector<uint256> out;
        // Emptying the list matters: ids handed over during the step would otherwise be collected
        // again by the final call, which picks up whatever is left in inv.
        const auto take = [&out](std::vector<CInv>& list) {
            for (const CInv& i : list) {
                EXPECT_EQ(i.type, INV_TX);
                out.push_back(i.hashItem);
            }
            list.clear();
        };
        {
            // The step runs with the queue lock already held by its caller.
            std::lock_guard<std::recursive_mutex> lock(node.cs_invQueues);
            AddTxInventoryTo(node, inv, pool, memory, expiry, now, take);
        }
        take(inv);
        return out;
    }

    CMemPool pool;
    RelayMemoryMap memory;
    RelayExpiryQueue expiry;
};

TEST_F(RelayInventoryTest, TransactionsOnlyWhenTheTrickleIsDue)
{
    auto peer = MakePeer(1, true);
    peer->fRelayTransactions = true;
    peer->nNextInvSendTime = kNow + 1000000; // not due
    const uint256 tx = Queue(*peer, 1, 1000);
    EXPECT_TRUE(Step(*peer, kNow).empty());
    // A step that is not due leaves the id queued, so the announcement is only delayed.
    EXPECT_EQ(peer->setTxInvToSend.count(tx), 1u);
    EXPECT_EQ(peer->nNextInvSendTime, kNow + 1000000);

    // Due: the transaction leaves, and the next trickle is scheduled ahead.
    EXPECT_EQ(Step(*peer, kNow + 2000000), std::vector<uint256>{tx});
    EXPECT_GT(peer->nNextInvSendTime, kNow + 2000000);
    EXPECT_TRUE(peer->setTxInvToSend.empty());
    EXPECT_EQ(memory.count(tx), 1u);
}

TEST_F(RelayInventoryTest, WhitelistedPeerIsServedOnEveryCall)
{
    auto peer = MakePeer(1);
    peer->fRelayTransactions = true;
    peer->fWhitelistedPeer = true;
    // The schedule lies 100 seconds ahead, so only the whitelisting can explain an announcement
    // now.
    peer->nNextInvSendTime = kNow + 100000000;
    const uint256 tx = Queue(*peer, 1, 1000);
    EXPECT_EQ(Step(*peer, kNow), std::vector<uint256>{tx});
    // Its schedule was not due, so it is left alone.
    EXPECT_EQ(peer->nNextInvSendTime, kNow + 100000000);
}

TEST_F(RelayInventoryTest, OneTrickleAnnouncesTheBestThirtyFive)
{
    auto peer = MakePeer(1);
    peer->fRelayTransactions = true;
    std::vector<std::pair<CAmount, uint256>> byFee;
    for (uint32_t i = 0; i < 100; ++i) {
        // 37 and 100 share no factor, so the hundred fees are all different, from 1000 to 1990 in
        // steps of 10, and are not queued in fee order: i = 1 gives 1370, i = 3 gives 1110.
        // Without ties the expected order is unique.
        const CAmount fee = 1000 + ((i * 37) % 100) * 10;
        byFee.emplace_back(fee, Queue(*peer, i, fee));
    }
    // Sorting through reverse iterators puts the highest fee first.
    std::sort(byFee.rbegin(), byFee.rend());

    const std::vector<uint256> announced = Step(*peer, kNow);
    ASSERT_EQ(announced.size(), 35u);
    std::vector<uint256> best;
    for (size_t i = 0; i < 35; ++i) best.push_back(byFee[i].second);
    EXPECT_EQ(announced, best); // in order, best first
    // The other 100 - 35 = 65 stay queued for later trickles.
    EXPECT_EQ(peer->setTxInvToSend.size(), 65u);
    for (const uint256& h : announced) EXPECT_TRUE(peer->filterInvKnown.ContainsHash(h));
}

TEST_F(RelayInventoryTest, FiltersDropWithoutAnnouncing)
{
    auto peer = MakePeer(1);
    peer->fRelayTransactions = true;
    // Transactions are 60 bytes here: fee 60 is 1000 per kB.
    const uint256 cheap = Queue(*peer, 1, 30);
    // 600 for 60 bytes is 10000 per kB, above the filter of 2000 set below, while the 30 paid by
    // cheap is only 500 per kB.
    const uint256 rich = Queue(*peer, 2, 600);
    const uint256 known = Queue(*peer, 3, 600);
    // This id was never put in the pool, so there is nothing to announce for it.
    const uint256 gone = uint256S("dead");
    peer->QueueInventory(CInv(INV_TX, gone));
    peer->filterInvKnown.InsertHash(known);
    {
        std::lock_guard<std::recursive_mutex> lock(peer->cs_feeFilterState);
        peer->nPeerFeeFilter = 2000;
    }
    EXPECT_EQ(Step(*peer, kNow), std::vector<uint256>{rich});
    EXPECT_TRUE(peer->setTxInvToSend.empty());
    // A transaction held back by the fee filter is not put in the relay memory either.
    EXPECT_EQ(memory.count(cheap), 0u);

    // A filter of 0 lets everything through.
    auto open = MakePeer(2);
    open->fRelayTransactions = true;
    open->QueueInventory(CInv(INV_TX, cheap));
    EXPECT_EQ(Step(*open, kNow), std::vector<uint256>{cheap});

    // A peer that wants no transactions has its queue emptied.
    auto quiet = MakePeer(3);
    quiet->QueueInventory(CInv(INV_TX, rich));
    EXPECT_TRUE(Step(*quiet, kNow).empty());
    EXPECT_TRUE(quiet->setTxInvToSend.empty());
}

TEST_F(RelayInventoryTest, MempoolRequestIsAnswered)
{
    // Differs from kNow by 123 seconds on purpose: it shows that the request time is taken from
    // the process clock in seconds, not from the step's argument.
    SetMockedTime(1700000123);
    auto peer = MakePeer(1);
    peer->fRelayTransactions = true;
    peer->fMempoolRequested = true;
    EXPECT_TRUE(Step(*peer, kNow).empty()); // empty pool: nothing to announce
    EXPECT_EQ(peer->nLastMempoolReqTime, 1700000123);
    EXPECT_FALSE(peer->fMempoolRequested);

    const uint256 a = Queue(*peer, 1, 1000);
    const uint256 b = Queue(*peer, 2, 1000);
    // Drops the queued ids, so that only the mempool request can bring them back.
    peer->setTxInvToSend.clear();
    peer->fMempoolRequested = true;
    peer->nNextInvSendTime = kNow + 100000000; // not due: nothing happens yet
    EXPECT_TRUE(Step(*peer, kNow).empty());
    // One microsecond past the schedule. Both fees are equal, so the ids are compared as a set,
    // without relying on their order.
    const std::vector<uint256> got = Step(*peer, kNow + 100000001);
    EXPECT_EQ(std::set<uint256>(got.begin(), got.end()), (std::set<uint256>{a, b}));
    EXPECT_TRUE(peer->filterInvKnown.ContainsHash(a));
    // The mocked time is shared by the whole process and would otherwise carry over into later
    // tests.
    SetMockedTime(0);
}

TEST(RelayMemoryTest, FirstExpiryHolds)
{
    RelayMemoryMap memory;
    RelayExpiryQueue expiry;
    const CTransactionHandle a = Spend(1), b = Spend(2);
    RememberRelayedTx(memory, expiry, a->GetHash(), a, 0);
    // One microsecond before the first entry expires. Had this call renewed it, the pruning at
    // RELAY_MEMORY_USEC + 1 would keep a.
    RememberRelayedTx(memory, expiry, a->GetHash(), a, RELAY_MEMORY_USEC - 1); // does not extend
    RememberRelayedTx(memory, expiry, b->GetHash(), b, RELAY_MEMORY_USEC - 1);
    EXPECT_EQ(memory.count(a->GetHash()), 1u);
    // Pruning runs when something is remembered after a's expiry.
    RememberRelayedTx(memory, expiry, b->GetHash(), b, RELAY_MEMORY_USEC + 1);
    EXPECT_EQ(memory.count(a->GetHash()), 0u);
    EXPECT_EQ(memory.count(b->GetHash()), 1u);
    EXPECT_EQ(memory.size(), 1u);
    // Remembering b twice leaves a single queue entry, in step with the map.
    EXPECT_EQ(expiry.size(), 1u);
}

class FeeFilterTest : public ::testing::Test
{
protected:
    void SetFloor(CMemPool& p, CAmount perK)
    {
        std::lock_guard<std::recursive_mutex> lock(p.poolLock);
        p.RaiseRollingMinFee(CFeeRatePerKB(perK));
    }
    // Taking the sent messages also removes them, so each call returns only the values sent since
    // the previous one.
    std::vector<CAmount> FeeFiltersSent(CNode& node)
    {
        std::vector<CAmount> out;
        for (const auto& msg : OfCommand(TakeSent(node), "feefilter")) {
            CDataStream s(msg.payload, SER_TYPE_NETWORK, 70015);
            int64_t v;
            s >> v;
            out.push_back(v);
        }
        return out;
    }

    CConnman connman{1, 2};
    CMemPool pool;
    InventorySettings settings;
    CFeeFilterQuantizer quantizer{CFeeRatePerKB(1000)};
};

TEST_F(FeeFilterTest, OnlyToPeersThatUnderstandIt)
{
    struct Case {
        int version;
        bool whitelisted;
        bool forceRelay;
        bool sent;
    };
    // 70013 is the lowest version served here. A whitelisted peer is skipped only while forced
    // relay is on; for a peer that is not whitelisted that setting changes nothing.
    const Case cases[] = {
        {70012, false, true, false},
        {70013, false, true, true},
        {70015, true, true, false},
        {70015, true, false, true},
    };
    for (const Case& c : cases) {
        auto peer = MakePeer(1, false, c.version);
        peer->fWhitelistedPeer = c.whitelisted;
        InventorySettings s = settings;
        s.whitelistForceRelay = c.forceRelay;
        SendFeeFilterStep(*peer, connman, pool, s, quantizer, kNow);
        // An empty pool: the relay floor.
        EXPECT_EQ(FeeFiltersSent(*peer), c.sent ? std::vector<CAmount>{1000} : std::vector<CAmount>{}) << c.version;
    }
    auto off = MakePeer(1);
    InventorySettings noFilter = settings;
    noFilter.feeFilter = false;
    SendFeeFilterStep(*off, connman, pool, noFilter, quantizer, kNow);
    EXPECT_TRUE(FeeFiltersSent(*off).empty());
}

TEST_F(FeeFilterTest, SameValueIsNotResentButRearmed)
{
    auto peer = MakePeer(1);
    SendFeeFilterStep(*peer, connman, pool, settings, quantizer, kNow);
    EXPECT_EQ(FeeFiltersSent(*peer), std::vector<CAmount>{1000});
    EXPECT_EQ(peer->nSentFeeFilter, 1000);
    EXPECT_GT(peer->nNextFeeFilterTime, kNow);

    // One microsecond past the scheduled time, so the step is due and the missing message can only
    // be explained by the unchanged value.
    const int64_t later = peer->nNextFeeFilterTime + 1;
    SendFeeFilterStep(*peer, connman, pool, settings, quantizer, later);
    EXPECT_TRUE(FeeFiltersSent(*peer).empty());
    EXPECT_GT(peer->nNextFeeFilterTime, later);

    // A higher floor goes out, rounded to one of the quantizer's two
    // values around it.
    SetFloor(pool, 50000);
    const int64_t third = peer->nNextFeeFilterTime + 1;
    SendFeeFilterStep(*peer, connman, pool, settings, quantizer, third);
    const std::vector<CAmount> sent = FeeFiltersSent(*peer);
    ASSERT_EQ(sent.size(), 1u);
    // The buckets next to it are within a factor of 1.1.
    EXPECT_GT(sent[0], 45000);
    EXPECT_LT(sent[0], 55000);
}

TEST_F(FeeFilterTest, FarMoveBringsTheNextSendForward)
{
    struct Case {
        CAmount floor;
        bool forward;
    };
    // Against the 4000 last sent, 3500 and 5000 are too close to matter, while 2000 and 6000 are
    // far enough off to hurry the next send.
    const Case cases[] = {{2000, true}, {3500, false}, {4000, false}, {5000, false}, {6000, true}};
    for (const Case& c : cases) {
        CMemPool p;
        SetFloor(p, c.floor);
        auto peer = MakePeer(1);
        peer->nSentFeeFilter = 4000;
        // 400 seconds away, which leaves more than the five minutes needed for the time to be
        // brought forward.
        const int64_t next = kNow + 400 * 1000000LL;
        peer->nNextFeeFilterTime = next;
        SendFeeFilterStep(*peer, connman, p, settings, quantizer, kNow);
        EXPECT_TRUE(FeeFiltersSent(*peer).empty()) << c.floor;
        if (c.forward) {
            // Only the range is checked: the new time falls somewhere within the next 300 seconds,
            // and nothing is sent in this call.
            EXPECT_GE(peer->nNextFeeFilterTime, kNow) << c.floor;
            EXPECT_LT(peer->nNextFeeFilterTime, kNow + 300 * 1000000LL) << c.floor;
        } else {
            EXPECT_EQ(peer->nNextFeeFilterTime, next) << c.floor;
        }
    }
    // Less than five minutes left: left as it is.
    CMemPool p;
    SetFloor(p, 2000);
    auto peer = MakePeer(1);
    peer->nSentFeeFilter = 4000;
    // The floor of 2000 did move the time in the table above; here just 200 seconds remain, so it
    // must stay.
    peer->nNextFeeFilterTime = kNow + 200 * 1000000LL;
    SendFeeFilterStep(*peer, connman, p, settings, quantizer, kNow);
    EXPECT_EQ(peer->nNextFeeFilterTime, kNow + 200 * 1000000LL);
}

} // namespace
