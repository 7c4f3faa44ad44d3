/*
 * Decides from times passed in by the caller whether the tip is stale and which outbound peer to
 * drop.
 */
#include <peerlogic/relay_stale.h>

#include <limits>

bool TipLooksStale(std::atomic<int64_t>& lastBlockConnected, int64_t now, int64_t targetSpacing,
                   bool blocksInFlight)
{
    if (lastBlockConnected == 0) lastBlockConnected = now;
    // With a spacing of 600 seconds, the last block must be more than 1800 seconds old; exactly
    // 1800 is not stale.
    return lastBlockConnected < now - STALE_TIP_SPACINGS * targetSpacing && !blocksInFlight;
}

NodeId ChooseOutboundToEvict(const std::vector<ExtraOutboundCandidate>& candidates)
{
    NodeId worst = -1;
    int64_t oldest = std::numeric_limits<int64_t>::max();
    for (const ExtraOutboundCandidate& c : candidates) {
        if (c.lastAnnounceTime < oldest || (c.lastAnnounceTime == oldest && c.id > worst)) {
            worst = c.id;
            oldest = c.lastAnnounceTime;
        }
    }
    return worst;
}
