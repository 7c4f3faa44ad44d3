/*
 * Replaces, extends or resets a peer's pBloomFilter under its cs_bloomFilter. Payloads are parsed
 * before the lock is taken and before the peer is touched, so a parse failure leaves its state as
 * it was. Loading and clearing also set fRelayTransactions, which AddTxInventoryTo reads to decide
 * whether queued transactions are kept.
 */
#include <peerlogic/relay_filters.h>

#include <net/bloom.h>
#include <net/node.h>
#include <net/protocol.h>
#include <primitives/streams.h>

#include <memory>
#include <mutex>
#include <vector>

bool ProcessFilterLoad(CNode& peer, CDataStream& payload, const PunishPeer& punish)
{
    CPeerBloomFilter filter;
    payload >> filter;
    if (!filter.HasValidSize()) {
        // The peer's current filter stays.
        punish(FILTER_MISBEHAVIOUR);
        return true;
    }
    std::lock_guard<std::recursive_mutex> lock(peer.cs_bloomFilter);
    peer.pBloomFilter = std::make_unique<CPeerBloomFilter>(filter);
    peer.pBloomFilter->RecomputeShortcuts();
    peer.fRelayTransactions = true;
    return true;
}

bool ProcessFilterAdd(CNode& peer, CDataStream& payload, const PunishPeer& punish)
{
    std::vector<unsigned char> item;
    payload >> item;
    // Carries the verdict out of the locked scope, so that punish runs without the lock.
    bool bad = false;
    if (item.size() > MAX_FILTER_ADD_ITEM) {
        bad = true;
    } else {
        std::lock_guard<std::recursive_mutex> lock(peer.cs_bloomFilter);
        if (peer.pBloomFilter) {
            peer.pBloomFilter->InsertBytes(item);
        } else {
            bad = true;
        }
    }
    if (bad) punish(FILTER_MISBEHAVIOUR);
    return true;
}

bool ProcessFilterClear(CNode& peer)
{
    std::lock_guard<std::recursive_mutex> lock(peer.cs_bloomFilter);
    // Without the Bloom service the filter is left alone, but relaying is still switched on.
    if (peer.GetServicesToPeer() & NODE_BLOOM_FILTER) peer.pBloomFilter = std::make_unique<CPeerBloomFilter>();
    peer.fRelayTransactions = true;
    return true;
}
