/*
 * Keeps each orphan in mapOrphanPool under its id and mirrors it in mapOrphansBySpentOutpoint,
 * which holds an iterator to it under every outpoint it spends. The removals here all go through
 * RemoveOrphan, which undoes both sides under cs_orphans, so the index keeps no iterator to an
 * erased entry. StoreOrphan does not look at the count, so the limit holds only once
 * TrimOrphanPool has run.
 */
#include <peerlogic/orphans.h>

#include <compat/assertions.h>
#include <peerlogic/net_processing.h>
#include <policy/policy.h>
#include <util/logging.h>
#include <util/random.h>

#include <algorithm>
#include <limits>
#include <mutex>

unsigned int OrphanLimitFromOption(int64_t option)
{
    if (option < 0) return 0;
    // Clamping comes before the narrowing cast: with a 32-bit unsigned int, 4294967296 would
    // otherwise wrap to 0 and not become 4294967295.
    return static_cast<unsigned int>(std::min<int64_t>(option, std::numeric_limits<unsigned int>::max()));
}

bool StoreOrphan(const CTransactionHandle& tx, NodeId peer, int64_t now)
{
    std::lock_guard<std::recursive_mutex> lock(cs_orphans);
    const uint256& id = tx->GetHash();
    if (mapOrphanPool.count(id)) return false;

    // A big orphan would let a peer fill memory with transactions that may
    // never become valid; a legitimate one is below the standard size limit.
    const int64_t weight = TransactionWeight(*tx);
    if (weight >= MAX_ORPHAN_TX_WEIGHT) {
        LogCategoryMessage(LogCategory::Mempool, "ignoring large orphan tx (size: %u, hash: %s)\n", weight,
                           id.HexText());
        return false;
    }

    COrphanEntry entry;
    entry.tx = tx;
    entry.fromPeer = peer;
    entry.nExpireTime = now + ORPHAN_TX_EXPIRE_TIME;
    const auto inserted = mapOrphanPool.emplace(id, std::move(entry));
    assert(inserted.second);
    for (const CTxIn& in : tx->vin) mapOrphansBySpentOutpoint[in.prevout].insert(inserted.first);

    LogCategoryMessage(LogCategory::Mempool, "stored orphan tx %s (mapsz %u outsz %u)\n", id.HexText(),
                       mapOrphanPool.size(), mapOrphansBySpentOutpoint.size());
    return true;
}

int RemoveOrphan(const uint256& txid)
{
    std::lock_guard<std::recursive_mutex> lock(cs_orphans);
    const auto it = mapOrphanPool.find(txid);
    if (it == mapOrphanPool.end()) return 0;
    for (const CTxIn& in : it->second.tx->vin) {
        const auto spent = mapOrphansBySpentOutpoint.find(in.prevout);
        // A transaction listing the same outpoint twice gets here: its first pass may already have
        // erased the emptied set.
        if (spent == mapOrphansBySpentOutpoint.end()) continue;
        spent->second.erase(it);
        if (spent->second.empty()) mapOrphansBySpentOutpoint.erase(spent);
    }
    // Erased last, because the loop reads the inputs through it. Callers in this file pass a
    // reference to the entry's own key, so txid must not be read after this.
    mapOrphanPool.erase(it);
    return 1;
}

void RemoveOrphansOfPeer(NodeId id)
{
    std::lock_guard<std::recursive_mutex> lock(cs_orphans);
    int erased = 0;
    for (auto it = mapOrphanPool.begin(); it != mapOrphanPool.end();) {
        // Stepping on first keeps the loop's iterator valid when RemoveOrphan erases current.
        const auto current = it++;
        if (current->second.fromPeer == id) erased += RemoveOrphan(current->first);
    }
    if (erased > 0) LogCategoryMessage(LogCategory::Mempool, "Erased %d orphan tx from peer=%d\n", erased, id);
}

unsigned int TrimOrphanPool(unsigned int maxOrphans, int64_t now, const std::function<uint256()>& draw)
{
    std::lock_guard<std::recursive_mutex> lock(cs_orphans);
    if (now >= nNextOrphanSweep) {
        int expired = 0;
        // Caps the next sweep at now + 1200 seconds when nothing expires sooner. An orphan
        // expiring at now + 100 sets it to now + 400, so expiries close together share one sweep.
        int64_t earliest = now + ORPHAN_TX_EXPIRE_TIME - ORPHAN_TX_EXPIRE_INTERVAL;
        for (auto it = mapOrphanPool.begin(); it != mapOrphanPool.end();) {
            const auto current = it++;
            if (current->second.nExpireTime <= now) {
                expired += RemoveOrphan(current->first);
            } else {
                earliest = std::min(earliest, current->second.nExpireTime);
            }
        }
        nNextOrphanSweep = earliest + ORPHAN_TX_EXPIRE_INTERVAL;
        if (expired > 0) LogCategoryMessage(LogCategory::Mempool, "Erased %d orphan tx due to expiration\n", expired);
    }

    unsigned int evicted = 0;
    while (mapOrphanPool.size() > maxOrphans) {
        auto it = mapOrphanPool.lower_bound(draw ? draw() : RandomHash256());
        // The pool cannot be empty here, even for a limit of 0, since its size exceeds maxOrphans.
        // With ids 10, 20 and 30, a draw of 25 evicts 30 and a draw of 31 wraps round to 10.
        if (it == mapOrphanPool.end()) it = mapOrphanPool.begin();
        evicted += RemoveOrphan(it->first);
    }
    return evicted;
}
