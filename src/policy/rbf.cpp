/*
 * Looks for the replacement signal in the transaction itself, which needs no pool, and then in its
 * in-pool ancestors.
 */
#include <policy/rbf.h>

#include <policy/txmempool.h>

#include <limits>
#include <string>

bool TxSignalsOptInReplacement(const CTransaction& tx)
{
    for (const CTxIn& in : tx.vin) {
        if (in.nSequence <= MAX_REPLACEABLE_SEQUENCE) return true;
    }
    return false;
}

ReplaceabilityState GetReplaceabilityState(const CTransaction& tx, const CMemPool& pool)
{
    if (TxSignalsOptInReplacement(tx)) return ReplaceabilityState::Replaceable;
    std::lock_guard<std::recursive_mutex> lock(pool.poolLock);
    auto it = pool.mapTx.find(tx.GetHash());
    if (it == pool.mapTx.end()) return ReplaceabilityState::Unknown;
    const CMemPoolEntry entry = *it;
    EntrySet ancestors;
    std::string errText;
    // With all four limits at the maximum the walk cannot fail on them, so its result is ignored.
    // The final false makes it follow recorded parent links, which requires the entry found above.
    const uint64_t none = std::numeric_limits<uint64_t>::max();
    (void)pool.CollectAncestors(entry, ancestors, none, none, none, none, errText, false);
    for (PoolTxIter a : ancestors) {
        if (TxSignalsOptInReplacement(a->GetTx())) return ReplaceabilityState::Replaceable;
    }
    return ReplaceabilityState::Final;
}
