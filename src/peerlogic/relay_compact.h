// Bookkeeping of compact-block relay: which peer a block came from (to
// punish the sender of an invalid block, or to pick compact-block
// announcers), and the few peers asked to announce new blocks to this node
// as compact blocks ("high-bandwidth" peers).
//
// Thread-safety: none; both are guarded by cs_main.
#ifndef YELT_PEERLOGIC_RELAY_COMPACT_H
#define YELT_PEERLOGIC_RELAY_COMPACT_H

#include <net/node.h>
#include <util/uint256.h>

#include <functional>

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <utility>

// Peers asked to announce blocks as compact blocks, at most.
static constexpr size_t MAX_HIGH_BANDWIDTH_PEERS = 3;
// Blocks whose origin is remembered, at most; far more than can be under
// validation at once (16 in flight per peer).
static constexpr size_t MAX_BLOCK_ORIGINS = 4096;

/** Block id -> (sending peer, punish the sender of an invalid block). */
using BlockOriginMap = std::map<uint256, std::pair<NodeId, bool>>;

/**
 * Records hash as coming from peer unless an entry exists (false then).
 * At MAX_BLOCK_ORIGINS entries the lowest hash makes room first: entries
 * are erased once their block is connected or refused (or at once when
 * it was not stored), so only a flood of stored blocks that never connect
 * can reach the bound.
 */
bool RecordBlockOrigin(BlockOriginMap& map, const uint256& hash, NodeId peer, bool punish,
                       size_t limit = MAX_BLOCK_ORIGINS);
/** Forgets every block of peer (it disconnected). */
void ForgetBlockOriginsOfPeer(BlockOriginMap& map, NodeId peer);

/** What choosing a high-bandwidth peer changed. */
struct HighBandwidthChange {
    bool added = false;            // the peer joined the list
    std::optional<NodeId> demoted; // the oldest, pushed out to make room
};

/**
 * Chooses id as a high-bandwidth peer in peers (oldest first): a listed id
 * moves to the back (no change); else it is appended, pushing out the
 * oldest when MAX_HIGH_BANDWIDTH_PEERS are listed.
 */
HighBandwidthChange SelectHighBandwidthPeer(std::list<NodeId>& peers, NodeId id);

class CBlock;
class CConnman;
struct GetBlockTxnRequest;

// Points for a "getblocktxn" position outside the block, and for a compact
// block or block transactions no valid block can have.
static constexpr int COMPACT_MISBEHAVIOUR = 100;

/**
 * Answers req from block with "blocktxn" (with witness data when witness).
 * A position outside the block costs punish(COMPACT_MISBEHAVIOUR), is
 * logged, and gets no answer; the result is then false.
 */
bool SendBlockTxnResponse(const CBlock& block, const GetBlockTxnRequest& req, CNode& peer, CConnman& connman,
                          bool witness, const std::function<void(int)>& punish);

#endif // YELT_PEERLOGIC_RELAY_COMPACT_H
