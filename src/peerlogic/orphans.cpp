#include <peerlogic/orphans.h>

#include <compat/assertions.h>
#include <policy/policy.h>
#include <util/logging.h>
#include <util/random.h>

#include <algorithm>
#include <limits>

unsigned int OrphanLimitFromOption(int64_t option)
{
    if (option < 0) return 0;
    return static_cast<unsigned int>(std::min<int64_t>(option, std::numeric_limits<unsigned int>::max()));
}

COrphanPool::COrphanPool(std::function<uint256()> draw) : m_draw(std::move(draw))
{
    if (!m_draw) m_draw = [] { return RandomHash256(); };
}

bool COrphanPool::StoreOrphan(const CTransactionHandle& tx, NodeId peer, int64_t now)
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

    const auto inserted = mapOrphanPool.emplace(id, Entry{tx, peer, now + ORPHAN_TX_EXPIRE_TIME});
    assert(inserted.second);
    for (const CTxIn& in : tx->vin) mapOrphansBySpentOutpoint[in.prevout].insert(inserted.first);

    LogCategoryMessage(LogCategory::Mempool, "stored orphan tx %s (mapsz %u outsz %u)\n", id.HexText(),
                       mapOrphanPool.size(), mapOrphansBySpentOutpoint.size());
    return true;
}

int COrphanPool::RemoveOrphan(const uint256& txid)
{
    std::lock_guard<std::recursive_mutex> lock(cs_orphans);
    const auto it = mapOrphanPool.find(txid);
    if (it == mapOrphanPool.end()) return 0;
    for (const CTxIn& in : it->second.tx->vin) {
        const auto spent = mapOrphansBySpentOutpoint.find(in.prevout);
        if (spent == mapOrphansBySpentOutpoint.end()) continue;
        spent->second.erase(it);
        if (spent->second.empty()) mapOrphansBySpentOutpoint.erase(spent);
    }
    mapOrphanPool.erase(it);
    return 1;
}

int COrphanPool::RemoveOrphansOfPeer(NodeId peer)
{
    std::lock_guard<std::recursive_mutex> lock(cs_orphans);
    int erased = 0;
    for (auto it = mapOrphanPool.begin(); it != mapOrphanPool.end();) {
        const auto current = it++;
        if (current->second.fromPeer == peer) erased += RemoveOrphan(current->first);
    }
    if (erased > 0) LogCategoryMessage(LogCategory::Mempool, "Erased %d orphan tx from peer=%d\n", erased, peer);
    return erased;
}

unsigned int COrphanPool::TrimOrphanPool(unsigned int maxOrphans, int64_t now)
{
    std::lock_guard<std::recursive_mutex> lock(cs_orphans);
    if (now >= nNextOrphanSweep) {
        int expired = 0;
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
        auto it = mapOrphanPool.lower_bound(m_draw());
        if (it == mapOrphanPool.end()) it = mapOrphanPool.begin();
        evicted += RemoveOrphan(it->first);
    }
    return evicted;
}

std::vector<COrphanPool::Entry> COrphanPool::OrphansSpending(const COutPoint& outpoint) const
{
    std::lock_guard<std::recursive_mutex> lock(cs_orphans);
    std::vector<Entry> out;
    const auto spent = mapOrphansBySpentOutpoint.find(outpoint);
    if (spent == mapOrphansBySpentOutpoint.end()) return out;
    for (const EntryIter& it : spent->second) out.push_back(it->second);
    return out;
}

bool COrphanPool::HaveOrphan(const uint256& txid) const
{
    std::lock_guard<std::recursive_mutex> lock(cs_orphans);
    return mapOrphanPool.count(txid) != 0;
}

size_t COrphanPool::Size() const
{
    std::lock_guard<std::recursive_mutex> lock(cs_orphans);
    return mapOrphanPool.size();
}

size_t COrphanPool::SpentOutpointCount() const
{
    std::lock_guard<std::recursive_mutex> lock(cs_orphans);
    return mapOrphansBySpentOutpoint.size();
}

int64_t COrphanPool::NextSweepTime() const
{
    std::lock_guard<std::recursive_mutex> lock(cs_orphans);
    return nNextOrphanSweep;
}
