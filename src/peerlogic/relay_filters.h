// The Bloom-filter commands of light peers: "filterload" installs a
// filter, "filteradd" adds one item to it, "filterclear" goes back to the
// match-all filter. Which peers may send the first two is decided before
// these handlers run (the node must offer the Bloom service).
//
// Thread-safety: message-handler thread. The handlers take the peer's
// cs_bloomFilter; punish is called after it is released (it takes cs_main).
#ifndef YELT_PEERLOGIC_RELAY_FILTERS_H
#define YELT_PEERLOGIC_RELAY_FILTERS_H

#include <cstddef>
#include <functional>

class CDataStream;
class CNode;

// The longest item "filteradd" may carry.
static constexpr size_t MAX_FILTER_ADD_ITEM = 3072;
// Points for an oversized filter or item, or an item without a filter.
static constexpr int FILTER_MISBEHAVIOUR = 100;

/** Adds points to the sending peer's misbehaviour score. */
using PunishPeer = std::function<void(int points)>;

/** "filterload". Returns true; a payload that does not parse throws StreamFailure. */
bool ProcessFilterLoad(CNode& peer, CDataStream& payload, const PunishPeer& punish);
/** "filteradd". Returns true; a payload that does not parse throws StreamFailure. */
bool ProcessFilterAdd(CNode& peer, CDataStream& payload, const PunishPeer& punish);
/** "filterclear". Returns true. */
bool ProcessFilterClear(CNode& peer);

#endif // YELT_PEERLOGIC_RELAY_FILTERS_H
