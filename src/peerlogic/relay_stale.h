// Looking after outbound peers: the stale-tip test that lets the
// connection manager open one extra outbound connection, the choice of the
// extra outbound peer to drop, and the per-peer check that an outbound
// peer's chain keeps up with the tip.
//
// Thread-safety: plain functions; the callers hold cs_main.
#ifndef YELT_PEERLOGIC_RELAY_STALE_H
#define YELT_PEERLOGIC_RELAY_STALE_H

#include <consensus/chain.h>
#include <net/node.h>

#include <atomic>
#include <cstdint>
#include <vector>

// Seconds between stale-tip tests.
static constexpr int64_t STALE_CHECK_INTERVAL = 150;
// The tip is stale after this many target spacings without a new block.
static constexpr int64_t STALE_TIP_SPACINGS = 3;
// An extra outbound peer younger than this is kept.
static constexpr int64_t MINIMUM_CONNECT_TIME = 30;
// Seconds an outbound peer has to reach the tip's work, and to answer the probe.
static constexpr int64_t CHAIN_SYNC_TIMEOUT = 20 * 60;
static constexpr int64_t HEADERS_RESPONSE_TIME = 2 * 60;

/**
 * Whether the tip looks stale at now: no block connected for
 * STALE_TIP_SPACINGS target spacings and nothing in flight. A zero
 * lastBlockConnected (none since start) is first set to now.
 */
bool TipLooksStale(std::atomic<int64_t>& lastBlockConnected, int64_t now, int64_t targetSpacing,
                   bool blocksInFlight);

struct ExtraOutboundCandidate {
    NodeId id;
    int64_t lastAnnounceTime; // seconds; 0 = never announced a new block
};

/** The peer that announced a new block least recently; among equals the highest id. -1 when none. */
NodeId ChooseOutboundToEvict(const std::vector<ExtraOutboundCandidate>& candidates);

enum class ChainSyncAction {
    None,
    SendGetHeaders, // probe: "getheaders" from the benchmark header's parent
    Disconnect,
};

/**
 * One step of an outbound peer's chain-sync check at now. Check is the
 * peer's record with m_deadline, m_work_header and m_getheaders_sent.
 * peerBest may be null (unknown), tip is the active tip. On SendGetHeaders
 * the check is marked probed and its deadline moved HEADERS_RESPONSE_TIME
 * on; the caller sends the probe (locator from m_work_header's parent).
 */
template <typename Check>
ChainSyncAction StepChainSyncCheck(Check& check, const CBlockIndex* peerBest, const CBlockIndex* tip, int64_t now)
{
    if (peerBest && tip && peerBest->nChainWork >= tip->nChainWork) {
        if (check.m_deadline != 0) {
            check.m_deadline = 0;
            check.m_work_header = nullptr;
            check.m_getheaders_sent = false;
        }
        return ChainSyncAction::None;
    }
    if (check.m_deadline == 0 ||
        (check.m_work_header && peerBest && peerBest->nChainWork >= check.m_work_header->nChainWork)) {
        // It caught up with the previous benchmark: a fresh period against the current tip.
        check.m_deadline = now + CHAIN_SYNC_TIMEOUT;
        check.m_work_header = tip;
        check.m_getheaders_sent = false;
        return ChainSyncAction::None;
    }
    if (check.m_deadline > 0 && now > check.m_deadline) {
        if (check.m_getheaders_sent) return ChainSyncAction::Disconnect;
        check.m_getheaders_sent = true;
        check.m_deadline = now + HEADERS_RESPONSE_TIME;
        return ChainSyncAction::SendGetHeaders;
    }
    return ChainSyncAction::None;
}

#endif // YELT_PEERLOGIC_RELAY_STALE_H
