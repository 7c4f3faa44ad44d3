/*
 * Turns a peer's queued transaction hashes into inventory entries and tells peers the pool's fee
 * floor. Hashes wait in setTxInvToSend until a trickle is due; those that pass the peer's filters
 * go into inv and are marked in filterInvKnown. The relay memory is a map plus a queue of
 * iterators into it, so an entry has to leave both together. Both periodic steps are paced by
 * next-time fields on the node, compared with nowUsec.
 */
#include <peerlogic/relay_inventory.h>

#include <net/connman.h>
#include <net/node.h>
#include <net/protocol.h>
#include <policy/fee_quantizer.h>
#include <policy/txmempool.h>
#include <primitives/net_messages.h>
#include <util/random.h>
#include <util/utiltime.h>

#include <algorithm>
#include <mutex>
#include <vector>

void RememberRelayedTx(RelayMemoryMap& map, RelayExpiryQueue& expiry, const uint256& hash,
                       const CTransactionHandle& tx, int64_t nowUsec)
{
    // Stopping at the first unexpired entry is enough because expiries are appended in ascending
    // order, given that nowUsec does not go backwards. An entry expiring exactly at nowUsec stays.
    while (!expiry.empty() && expiry.front().first < nowUsec) {
        map.erase(expiry.front().second);
        expiry.pop_front();
    }
    const auto inserted = map.emplace(hash, tx);
    // Only a new map entry is queued. A second queue item for the same hash would hold an iterator
    // that the first expiry had already invalidated.
    if (inserted.second) expiry.emplace_back(nowUsec + RELAY_MEMORY_USEC, inserted.first);
}

namespace {

// Returns a copy, so cs_feeFilterState is released again before the caller locks cs_bloomFilter.
CAmount PeerFeeFilter(CNode& node)
{
    std::lock_guard<std::recursive_mutex> lock(node.cs_feeFilterState);
    return node.nPeerFeeFilter;
}

} // namespace

void AddTxInventoryTo(CNode& node, std::vector<CInv>& inv, const CMemPool& pool, RelayMemoryMap& memory,
                      RelayExpiryQueue& expiry, int64_t nowUsec, const std::function<void(std::vector<CInv>&)>& sendInv)
{
    const auto add = [&](const uint256& hash) {
        inv.emplace_back(INV_TX, hash);
        // The equality test relies on sendInv emptying the list; if it stayed full, the size would
        // pass the limit and never match again.
        if (inv.size() == MAX_INV_ENTRIES) sendInv(inv);
    };

    // Whitelisted peers are served at once; others at random times, so the
    // order of arrival does not tell where a transaction came from.
    bool trickle = node.fWhitelistedPeer;
    if (node.nNextInvSendTime < nowUsec) {
        trickle = true;
        // The shift is on whole numbers, so the outbound mean is 2 seconds, not 2.5.
        node.nNextInvSendTime = PoissonNextSendTime(nowUsec, node.fInbound ? INVENTORY_BROADCAST_INTERVAL
                                                                           : INVENTORY_BROADCAST_INTERVAL >> 1);
    }
    if (!trickle) return;

    {
        std::lock_guard<std::recursive_mutex> bloom(node.cs_bloomFilter);
        if (!node.fRelayTransactions) node.setTxInvToSend.clear();
    }

    if (node.fMempoolRequested) {
        const std::vector<PoolTxInfo> entries = pool.SnapshotEntries();
        node.fMempoolRequested = false;
        const CAmount feeFilter = PeerFeeFilter(node);
        std::lock_guard<std::recursive_mutex> bloom(node.cs_bloomFilter);
        for (const PoolTxInfo& info : entries) {
            const uint256& hash = info.tx->GetHash();
            // Leaves the queue even if a filter below rejects it, so the trickle further down does
            // not consider it again. This answer is not bounded by INVENTORY_BROADCAST_MAX.
            node.setTxInvToSend.erase(hash);
            if (feeFilter != 0 && info.feeRate.FeePerK() < feeFilter) continue;
            if (node.pBloomFilter && !node.pBloomFilter->MatchTransaction(*info.tx)) continue;
            node.filterInvKnown.InsertHash(hash);
            add(hash);
        }
        node.nLastMempoolReqTime = CurrentTimeSeconds();
    }

    std::vector<uint256> heap(node.setTxInvToSend.begin(), node.setTxInvToSend.end());
    // A max-heap whose top comes first in the pool's relay order: fewer
    // in-pool ancestors first, so parents go out before their children.
    const auto later = [&pool](const uint256& a, const uint256& b) { return pool.IsBeforeInDepthAndScore(b, a); };
    // A heap orders only as many hashes as get popped, which is cheaper than sorting a long queue
    // for a few dozen announcements.
    std::make_heap(heap.begin(), heap.end(), later);
    const CAmount feeFilter = PeerFeeFilter(node);
    std::lock_guard<std::recursive_mutex> bloom(node.cs_bloomFilter);
    unsigned int announced = 0;
    while (!heap.empty() && announced < INVENTORY_BROADCAST_MAX) {
        std::pop_heap(heap.begin(), heap.end(), later);
        const uint256 hash = heap.back();
        heap.pop_back();
        // Dequeued before the tests, so a rejected hash is dropped and does not count as
        // announced. With 100 queued hashes that all pass, 35 go out and 65 wait for the next
        // trickle.
        node.setTxInvToSend.erase(hash);
        if (node.filterInvKnown.ContainsHash(hash)) continue;
        const PoolTxInfo info = pool.EntryInfo(hash);
        // A null tx means the pool no longer has the transaction.
        if (!info.tx) continue;
        if (feeFilter != 0 && info.feeRate.FeePerK() < feeFilter) continue;
        if (node.pBloomFilter && !node.pBloomFilter->MatchTransaction(*info.tx)) continue;
        ++announced;
        // Comes before add, which may send the list at once.
        RememberRelayedTx(memory, expiry, hash, info.tx, nowUsec);
        add(hash);
        node.filterInvKnown.InsertHash(hash);
    }
}

void SendFeeFilterStep(CNode& node, CConnman& connman, const CMemPool& pool, const InventorySettings& settings,
                       CFeeFilterQuantizer& quantizer, int64_t nowUsec)
{
    if (node.nPeerVersion <= FEEFILTER_MIN_VERSION_EXCLUSIVE || !settings.feeFilter) return;
    // A whitelisted peer gets everything relayed anyway.
    if (node.fWhitelistedPeer && settings.whitelistForceRelay) return;

    const CAmount current = pool.RollingMinFeeRate(settings.maxPoolBytes).FeePerK();
    if (node.nNextFeeFilterTime < nowUsec) {
        const CAmount filter = std::max(quantizer.Quantize(current), settings.minRelayFeePerK);
        if (filter != node.nSentFeeFilter) {
            COutgoingNetMessage msg = MakeFeeFilterMessage(CNetMessageMaker(node.GetSendProtocolVersion()), filter);
            connman.SendPeerMessage(&node, COutgoingMessage(std::move(msg.command), std::move(msg.payload)));
            node.nSentFeeFilter = filter;
        }
        // Redrawn even when the filter was unchanged and nothing was sent.
        node.nNextFeeFilterTime = PoissonNextSendTime(nowUsec, AVG_FEEFILTER_BROADCAST_INTERVAL);
    } else if (nowUsec + MAX_FEEFILTER_CHANGE_DELAY * 1000000LL < node.nNextFeeFilterTime &&
               (current < 3 * node.nSentFeeFilter / 4 || current > 4 * node.nSentFeeFilter / 3)) {
        // The floor moved far: tell the peer soon, at a random moment.
        node.nNextFeeFilterTime = nowUsec + GetRandomIntBelow(MAX_FEEFILTER_CHANGE_DELAY) * 1000000LL;
    }
}
