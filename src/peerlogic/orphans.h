// The orphan pool: transactions from peers whose inputs are not known yet,
// kept for a while so they can be retried when their parents arrive. Its
// containers are the message processor's (mapOrphanPool,
// mapOrphansBySpentOutpoint, nNextOrphanSweep in net_processing.h); the
// index by spent outpoint finds the orphans a new transaction may unlock.
//
// Bounded by count (the caller's limit, "-maxorphantx"), by weight (each
// orphan below MAX_ORPHAN_TX_WEIGHT) and by age (ORPHAN_TX_EXPIRE_TIME).
// RemoveOrphan and RemoveOrphansOfPeer are declared in net_processing.h.
//
// Thread-safety: cs_orphans (recursive) guards everything; the operations
// here take it themselves. Times are node-clock seconds, passed in by the
// caller so tests can drive them.
#ifndef YELT_PEERLOGIC_ORPHANS_H
#define YELT_PEERLOGIC_ORPHANS_H

#include <net/node.h>
#include <primitives/transaction.h>
#include <util/uint256.h>

#include <cstdint>
#include <functional>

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

/**
 * Keeps tx, from peer, until now + ORPHAN_TX_EXPIRE_TIME. False (nothing
 * kept) when it is already kept or weighs MAX_ORPHAN_TX_WEIGHT or more.
 */
bool StoreOrphan(const CTransactionHandle& tx, NodeId peer, int64_t now);

/**
 * Sweeps out expired orphans when a sweep is due, then evicts random
 * orphans until at most maxOrphans remain: the first whose id is not below
 * a draw of draw (RandomHash256 when empty), else the first. Returns the
 * number evicted for the count (expired ones are not counted).
 */
unsigned int TrimOrphanPool(unsigned int maxOrphans, int64_t now, const std::function<uint256()>& draw = {});

#endif // YELT_PEERLOGIC_ORPHANS_H
