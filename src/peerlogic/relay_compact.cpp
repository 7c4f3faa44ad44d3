/*
 * Maintains the block origin map and the high-bandwidth peer list, and answers requests for single
 * transactions of a block. An origin entry keeps its first sender for as long as it exists. The
 * peer list is ordered by latest selection, so its front is the next to be pushed out.
 * SendBlockTxnResponse uses neither record.
 */
#include <peerlogic/relay_compact.h>

#include <net/connman.h>
#include <peerlogic/blockencodings.h>
#include <primitives/block.h>
#include <primitives/net_messages.h>
#include <util/logging.h>

#include <algorithm>

bool RecordBlockOrigin(BlockOriginMap& map, const uint256& hash, NodeId peer, bool punish, size_t limit)
{
    // A limit of 0 has to return here: the loop below would never end its condition and would
    // erase from an empty map.
    if (map.count(hash) || limit == 0) return false;
    while (map.size() >= limit) map.erase(map.begin());
    map.emplace(hash, std::make_pair(peer, punish));
    return true;
}

void ForgetBlockOriginsOfPeer(BlockOriginMap& map, NodeId peer)
{
    for (auto it = map.begin(); it != map.end();) {
        if (it->second.first == peer) {
            it = map.erase(it);
        } else {
            ++it;
        }
    }
}

HighBandwidthChange SelectHighBandwidthPeer(std::list<NodeId>& peers, NodeId id)
{
    HighBandwidthChange change;
    const auto it = std::find(peers.begin(), peers.end(), id);
    if (it != peers.end()) {
        // Relinks the existing node at the back. With 4, 7, 9 listed, choosing 7 gives 4, 9, 7,
        // while choosing 5 demotes 4 and gives 7, 9, 5.
        peers.splice(peers.end(), peers, it);
        return change;
    }
    if (peers.size() >= MAX_HIGH_BANDWIDTH_PEERS) {
        change.demoted = peers.front();
        peers.pop_front();
    }
    peers.push_back(id);
    change.added = true;
    return change;
}

bool SendBlockTxnResponse(const CBlock& block, const GetBlockTxnRequest& req, CNode& peer, CConnman& connman,
                          bool witness, const std::function<void(int)>& punish)
{
    // The whole reply is built before anything is sent, so one bad index discards the transactions
    // gathered so far.
    BlockTxnResponse resp;
    resp.blockhash = req.blockhash;
    resp.txs.reserve(req.indexes.size());
    for (uint16_t index : req.indexes) {
        if (index >= block.vtx.size()) {
            punish(COMPACT_MISBEHAVIOUR);
            // The peer is not banned when local, so it may ask again and again.
            static LogRateLimiter lines;
            LogMessageRateLimited(lines, "Peer %d sent us a getblocktxn with out-of-bounds tx indices\n", peer.GetId());
            return false;
        }
        resp.txs.push_back(block.vtx[index]);
    }
    const CNetMessageMaker maker(peer.GetSendProtocolVersion());
    COutgoingNetMessage msg = maker.Make(witness ? 0 : TX_NO_WITNESS_FLAG, NetMsgType::BLOCKTXN, resp);
    connman.SendPeerMessage(&peer, COutgoingMessage(std::move(msg.command), std::move(msg.payload)));
    return true;
}
