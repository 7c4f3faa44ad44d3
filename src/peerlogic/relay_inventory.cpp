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

void CTxRelayMemory::Remember(const uint256& hash, const CTransactionHandle& tx, int64_t nowUsec)
{
    while (!m_expiry.empty() && m_expiry.front().first < nowUsec) {
        m_byHash.erase(m_expiry.front().second);
        m_expiry.pop_front();
    }
    const auto inserted = m_byHash.emplace(hash, tx);
    if (inserted.second) m_expiry.emplace_back(nowUsec + RELAY_MEMORY_USEC, inserted.first);
}

CTransactionHandle CTxRelayMemory::Find(const uint256& hash) const
{
    const auto it = m_byHash.find(hash);
    return it == m_byHash.end() ? nullptr : it->second;
}

namespace {

// Collects entries and sends them as "inv" messages of at most MAX_INV_ENTRIES.
class InvSender
{
public:
    InvSender(CNode& node, CConnman& connman, size_t reserve)
        : m_node(node), m_connman(connman), m_maker(node.GetSendProtocolVersion())
    {
        m_entries.reserve(reserve);
    }

    void Add(int type, const uint256& hash)
    {
        m_entries.emplace_back(type, hash);
        if (m_entries.size() == MAX_INV_ENTRIES) Flush();
    }

    void Flush()
    {
        if (m_entries.empty()) return;
        COutgoingNetMessage msg = MakeInvListMessage(m_maker, "inv", m_entries);
        m_connman.SendPeerMessage(&m_node, COutgoingMessage(std::move(msg.command), std::move(msg.payload)));
        m_entries.clear();
    }

private:
    CNode& m_node;
    CConnman& m_connman;
    CNetMessageMaker m_maker;
    std::vector<CInv> m_entries;
};

CAmount PeerFeeFilter(CNode& node)
{
    std::lock_guard<std::recursive_mutex> lock(node.cs_feeFilterState);
    return node.nPeerFeeFilter;
}

} // namespace

void SendInventoryStep(CNode& node, CConnman& connman, const CMemPool& pool, CTxRelayMemory& relayMemory,
                       int64_t nowUsec)
{
    std::unique_lock<std::recursive_mutex> queues(node.cs_invQueues);
    InvSender sender(node, connman, std::max<size_t>(node.vBlockInvToSend.size(), INVENTORY_BROADCAST_MAX));

    for (const uint256& hash : node.vBlockInvToSend) sender.Add(INV_BLOCK, hash);
    node.vBlockInvToSend.clear();

    // Whitelisted peers are served at once; others at random times, so the
    // order of arrival does not tell where a transaction came from.
    bool trickle = node.fWhitelistedPeer;
    if (node.nNextInvSendTime < nowUsec) {
        trickle = true;
        node.nNextInvSendTime = PoissonNextSendTime(nowUsec, node.fInbound ? INVENTORY_BROADCAST_INTERVAL
                                                                           : INVENTORY_BROADCAST_INTERVAL >> 1);
    }

    if (trickle) {
        std::lock_guard<std::recursive_mutex> bloom(node.cs_bloomFilter);
        if (!node.fRelayTransactions) node.setTxInvToSend.clear();
    }

    if (trickle && node.fMempoolRequested) {
        const std::vector<PoolTxInfo> entries = pool.SnapshotEntries();
        node.fMempoolRequested = false;
        const CAmount feeFilter = PeerFeeFilter(node);
        std::lock_guard<std::recursive_mutex> bloom(node.cs_bloomFilter);
        for (const PoolTxInfo& info : entries) {
            const uint256& hash = info.tx->GetHash();
            node.setTxInvToSend.erase(hash);
            if (feeFilter != 0 && info.feeRate.FeePerK() < feeFilter) continue;
            if (node.pBloomFilter && !node.pBloomFilter->MatchTransaction(*info.tx)) continue;
            node.filterInvKnown.InsertHash(hash);
            sender.Add(INV_TX, hash);
        }
        node.nLastMempoolReqTime = CurrentTimeSeconds();
    }

    if (trickle) {
        std::vector<uint256> heap(node.setTxInvToSend.begin(), node.setTxInvToSend.end());
        // A max-heap whose top comes first in the pool's relay order: fewer
        // in-pool ancestors first, so parents go out before their children.
        const auto later = [&pool](const uint256& a, const uint256& b) { return pool.IsBeforeInDepthAndScore(b, a); };
        std::make_heap(heap.begin(), heap.end(), later);
        const CAmount feeFilter = PeerFeeFilter(node);
        std::lock_guard<std::recursive_mutex> bloom(node.cs_bloomFilter);
        unsigned int announced = 0;
        while (!heap.empty() && announced < INVENTORY_BROADCAST_MAX) {
            std::pop_heap(heap.begin(), heap.end(), later);
            const uint256 hash = heap.back();
            heap.pop_back();
            node.setTxInvToSend.erase(hash);
            if (node.filterInvKnown.ContainsHash(hash)) continue;
            const PoolTxInfo info = pool.EntryInfo(hash);
            if (!info.tx) continue;
            if (feeFilter != 0 && info.feeRate.FeePerK() < feeFilter) continue;
            if (node.pBloomFilter && !node.pBloomFilter->MatchTransaction(*info.tx)) continue;
            sender.Add(INV_TX, hash);
            ++announced;
            relayMemory.Remember(hash, info.tx, nowUsec);
            node.filterInvKnown.InsertHash(hash);
        }
    }
    queues.unlock();
    sender.Flush();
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
        node.nNextFeeFilterTime = PoissonNextSendTime(nowUsec, AVG_FEEFILTER_BROADCAST_INTERVAL);
    } else if (nowUsec + MAX_FEEFILTER_CHANGE_DELAY * 1000000LL < node.nNextFeeFilterTime &&
               (current < 3 * node.nSentFeeFilter / 4 || current > 4 * node.nSentFeeFilter / 3)) {
        // The floor moved far: tell the peer soon, at a random moment.
        node.nNextFeeFilterTime = nowUsec + GetRandomIntBelow(MAX_FEEFILTER_CHANGE_DELAY) * 1000000LL;
    }
}
