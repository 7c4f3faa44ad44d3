// Announcing transactions to one peer from the periodic sending:
// trickled at random intervals, at most
// INVENTORY_BROADCAST_MAX per trickle, best first by pool order, filtered by
// the peer's Bloom filter and fee filter; the answer to a "mempool"
// request; and the node's own fee floor sent as "feefilter".
//
// Every announced transaction is remembered for RELAY_MEMORY_USEC, so that
// "getdata" requests for it can be served even after it left the pool.
//
// Thread-safety: the steps run on the message-handler thread with cs_main
// held (it guards the relay memory); they take the peer's cs_invQueues,
// cs_feeFilterState and cs_bloomFilter themselves, in that order.
#ifndef YELT_PEERLOGIC_RELAY_INVENTORY_H
#define YELT_PEERLOGIC_RELAY_INVENTORY_H

#include <primitives/transaction.h>
#include <util/amount.h>
#include <util/uint256.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class CConnman;
class CInv;
class CFeeFilterQuantizer;
class CMemPool;
class CNode;

// Entries of one "inv" message at most.
static constexpr size_t MAX_INV_ENTRIES = 50000;
// Transactions announced per trickle.
static constexpr unsigned int INVENTORY_BROADCAST_MAX = 35;
// Mean seconds between trickles to an inbound peer; outbound peers get half.
static constexpr int INVENTORY_BROADCAST_INTERVAL = 5;
// How long an announced transaction stays servable.
static constexpr int64_t RELAY_MEMORY_USEC = 15 * 60 * 1000000LL;
// Peers announcing a version above this one understand "feefilter".
static constexpr int FEEFILTER_MIN_VERSION_EXCLUSIVE = 70012;
// Mean seconds between fee filters, and the window of an early resend.
static constexpr int AVG_FEEFILTER_BROADCAST_INTERVAL = 10 * 60;
static constexpr int MAX_FEEFILTER_CHANGE_DELAY = 5 * 60;

/** Transactions announced lately, by hash, and their expiry queue (µs, ascending). Guarded by cs_main. */
using RelayMemoryMap = std::map<uint256, CTransactionHandle>;
using RelayExpiryQueue = std::deque<std::pair<int64_t, RelayMemoryMap::iterator>>;

/**
 * Drops the entries that expired before nowUsec, then remembers tx until
 * nowUsec + RELAY_MEMORY_USEC; a hash already held keeps its first expiry.
 */
void RememberRelayedTx(RelayMemoryMap& map, RelayExpiryQueue& expiry, const uint256& hash,
                       const CTransactionHandle& tx, int64_t nowUsec);

/** The options the two steps read, taken once at start-up. */
struct InventorySettings {
    bool feeFilter = true;           // "-feefilter"
    bool whitelistForceRelay = true; // "-whitelistforcerelay"
    uint64_t maxPoolBytes = 300 * 1000000ULL; // "-maxmempool" x 1000000
    CAmount minRelayFeePerK = 1000;  // "-minrelaytxfee"
};

/**
 * The transaction part of the inventory step of one SendMessages call for
 * node at nowUsec: when its trickle is due (or the peer is whitelisted), a
 * "mempool" answer and up to INVENTORY_BROADCAST_MAX queued transactions,
 * appended to inv. sendInv is called whenever inv reaches MAX_INV_ENTRIES;
 * it sends and empties the list. Caller holds cs_main and the peer's
 * cs_invQueues.
 */
void AddTxInventoryTo(CNode& node, std::vector<CInv>& inv, const CMemPool& pool, RelayMemoryMap& memory,
                      RelayExpiryQueue& expiry, int64_t nowUsec, const std::function<void(std::vector<CInv>&)>& sendInv);

/**
 * The fee-filter step of one SendMessages call: sends the pool's floor,
 * rounded by quantizer and at least the relay floor, when it is due and
 * differs from the last one sent; brings the next send forward when the
 * floor moved far.
 */
void SendFeeFilterStep(CNode& node, CConnman& connman, const CMemPool& pool, const InventorySettings& settings,
                       CFeeFilterQuantizer& quantizer, int64_t nowUsec);

#endif // YELT_PEERLOGIC_RELAY_INVENTORY_H
