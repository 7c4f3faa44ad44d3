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

// Peers asked to announce blocks as compact blocks, at most.
static constexpr size_t MAX_HIGH_BANDWIDTH_PEERS = 3;
// Blocks whose origin is remembered, at most; far more than can be under
// validation at once (16 in flight per peer).
static constexpr size_t MAX_BLOCK_ORIGINS = 4096;

/**
 * Block id -> (sending peer, punish an invalid block). An entry lives
 * until validation reports on its block, its processing ends without a
 * report, or its peer leaves; past MAX_BLOCK_ORIGINS the oldest goes.
 */
class CBlockOriginMap
{
public:
    struct Origin {
        NodeId peer;
        bool punish;
    };

    explicit CBlockOriginMap(size_t limit = MAX_BLOCK_ORIGINS) : m_limit(limit) {}

    /** Records hash as coming from peer unless an entry exists; false when one did. */
    bool Insert(const uint256& hash, NodeId peer, bool punish);
    std::optional<Origin> Find(const uint256& hash) const;
    /** Forgets hash; returns the entry it had. */
    std::optional<Origin> Erase(const uint256& hash);
    /** Forgets every block of peer (it disconnected). */
    void ErasePeer(NodeId peer);
    size_t Size() const { return m_byHash.size(); }

private:
    struct Entry {
        Origin origin;
        uint64_t seq;
    };
    size_t m_limit;
    uint64_t m_nextSeq = 0;
    std::map<uint256, Entry> m_byHash;
    std::map<uint64_t, uint256> m_bySeq; // insertion order
};

/** The high-bandwidth announcers, oldest first. */
class CHighBandwidthPeers
{
public:
    struct Change {
        bool added = false;               // id joined the list
        std::optional<NodeId> demoted;    // the oldest, pushed out to make room
    };

    /** Moves id to the back when listed (no change); else appends it, pushing out the oldest when full. */
    Change Select(NodeId id);
    /** Whether id is listed. */
    bool Contains(NodeId id) const;
    const std::list<NodeId>& Ids() const { return m_ids; }

private:
    std::list<NodeId> m_ids;
};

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
