#include <peerlogic/relay_compact.h>

#include <net/connman.h>
#include <peerlogic/blockencodings.h>
#include <primitives/block.h>
#include <primitives/net_messages.h>
#include <util/logging.h>

#include <algorithm>

bool CBlockOriginMap::Insert(const uint256& hash, NodeId peer, bool punish)
{
    if (m_byHash.count(hash)) return false;
    if (m_limit == 0) return false;
    while (m_byHash.size() >= m_limit) {
        const auto oldest = m_bySeq.begin();
        m_byHash.erase(oldest->second);
        m_bySeq.erase(oldest);
    }
    const uint64_t seq = m_nextSeq++;
    m_byHash.emplace(hash, Entry{Origin{peer, punish}, seq});
    m_bySeq.emplace(seq, hash);
    return true;
}

std::optional<CBlockOriginMap::Origin> CBlockOriginMap::Find(const uint256& hash) const
{
    const auto it = m_byHash.find(hash);
    if (it == m_byHash.end()) return std::nullopt;
    return it->second.origin;
}

std::optional<CBlockOriginMap::Origin> CBlockOriginMap::Erase(const uint256& hash)
{
    const auto it = m_byHash.find(hash);
    if (it == m_byHash.end()) return std::nullopt;
    const Origin origin = it->second.origin;
    m_bySeq.erase(it->second.seq);
    m_byHash.erase(it);
    return origin;
}

void CBlockOriginMap::ErasePeer(NodeId peer)
{
    for (auto it = m_byHash.begin(); it != m_byHash.end();) {
        if (it->second.origin.peer == peer) {
            m_bySeq.erase(it->second.seq);
            it = m_byHash.erase(it);
        } else {
            ++it;
        }
    }
}

CHighBandwidthPeers::Change CHighBandwidthPeers::Select(NodeId id)
{
    Change change;
    const auto it = std::find(m_ids.begin(), m_ids.end(), id);
    if (it != m_ids.end()) {
        m_ids.splice(m_ids.end(), m_ids, it);
        return change;
    }
    if (m_ids.size() >= MAX_HIGH_BANDWIDTH_PEERS) {
        change.demoted = m_ids.front();
        m_ids.pop_front();
    }
    m_ids.push_back(id);
    change.added = true;
    return change;
}

bool CHighBandwidthPeers::Contains(NodeId id) const
{
    return std::find(m_ids.begin(), m_ids.end(), id) != m_ids.end();
}

bool SendBlockTxnResponse(const CBlock& block, const GetBlockTxnRequest& req, CNode& peer, CConnman& connman,
                          bool witness, const std::function<void(int)>& punish)
{
    BlockTxnResponse resp;
    resp.blockhash = req.blockhash;
    resp.txs.reserve(req.indexes.size());
    for (uint16_t index : req.indexes) {
        if (index >= block.vtx.size()) {
            punish(COMPACT_MISBEHAVIOUR);
            LogMessage("Peer %d sent us a getblocktxn with out-of-bounds tx indices", peer.GetId());
            return false;
        }
        resp.txs.push_back(block.vtx[index]);
    }
    const CNetMessageMaker maker(peer.GetSendProtocolVersion());
    COutgoingNetMessage msg = maker.Make(witness ? 0 : TX_NO_WITNESS_FLAG, NetMsgType::BLOCKTXN, resp);
    connman.SendPeerMessage(&peer, COutgoingMessage(std::move(msg.command), std::move(msg.payload)));
    return true;
}
