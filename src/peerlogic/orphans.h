// The orphan pool: transactions from peers whose inputs are not known yet,
// kept for a while so they can be retried when their parents arrive.
//
// Bounded by count (the caller's limit, "-maxorphantx"), by weight (each
// orphan below MAX_ORPHAN_TX_WEIGHT) and by age (ORPHAN_TX_EXPIRE_TIME).
// An index by spent outpoint finds the orphans a new transaction may
// unlock.
//
// Thread-safety: every member is guarded by cs_orphans, a recursive lock
// that the operations take themselves; the message processor also holds it
// across whole message handlers (after cs_main, before the pool's lock).
// Times are seconds of the node clock, passed in by the caller so tests can
// drive them.
#ifndef YELT_PEERLOGIC_ORPHANS_H
#define YELT_PEERLOGIC_ORPHANS_H

#include <net/node.h>
#include <primitives/transaction.h>
#include <util/uint256.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

// Seconds an orphan is kept.
static constexpr int64_t ORPHAN_TX_EXPIRE_TIME = 20 * 60;
// A sweep for expired orphans runs at most this long after the earliest expiry it saw.
static constexpr int64_t ORPHAN_TX_EXPIRE_INTERVAL = 5 * 60;
// Default of "-maxorphantx".
static constexpr int64_t DEFAULT_MAX_ORPHAN_TRANSACTIONS = 100;
// Orphans of this weight or more are not kept.
static constexpr int64_t MAX_ORPHAN_TX_WEIGHT = 400000;

/** The count limit an "-maxorphantx" value stands for: a negative value counts as 0. */
unsigned int OrphanLimitFromOption(int64_t option);

class COrphanPool
{
public:
    struct Entry {
        CTransactionHandle tx;
        NodeId fromPeer;
        int64_t nExpireTime;
    };
    using EntryIter = std::map<uint256, Entry>::iterator;

    /** draw: the uniform 256-bit source of eviction; RandomHash256 when empty. */
    explicit COrphanPool(std::function<uint256()> draw = {});

    mutable std::recursive_mutex cs_orphans;

    /**
     * Keeps tx, from peer, until now + ORPHAN_TX_EXPIRE_TIME. False (nothing
     * kept) when it is already kept or weighs MAX_ORPHAN_TX_WEIGHT or more.
     */
    bool StoreOrphan(const CTransactionHandle& tx, NodeId peer, int64_t now);

    /** Forgets the orphan with that id; 1 when one was kept, else 0. */
    int RemoveOrphan(const uint256& txid);

    /** Forgets every orphan received from peer; returns how many. */
    int RemoveOrphansOfPeer(NodeId peer);

    /**
     * Sweeps out expired orphans when a sweep is due, then evicts random
     * orphans until at most maxOrphans remain. Returns the number evicted for
     * the count (expired ones are not counted).
     */
    unsigned int TrimOrphanPool(unsigned int maxOrphans, int64_t now);

    /** The orphans spending outpoint, ordered by id; empty when none. */
    std::vector<Entry> OrphansSpending(const COutPoint& outpoint) const;

    bool HaveOrphan(const uint256& txid) const;
    size_t Size() const;
    /** Number of outpoints that some orphan spends. */
    size_t SpentOutpointCount() const;
    int64_t NextSweepTime() const;

private:
    struct IterLess {
        bool operator()(const EntryIter& a, const EntryIter& b) const { return a->first < b->first; }
    };

    std::map<uint256, Entry> mapOrphanPool;
    std::map<COutPoint, std::set<EntryIter, IterLess>> mapOrphansBySpentOutpoint;
    int64_t nNextOrphanSweep = 0;
    std::function<uint256()> m_draw;
};

#endif // YELT_PEERLOGIC_ORPHANS_H
