// Taking blocks off the active chain: reverting one block on a coins view
// with its undo record, disconnecting the tip with the holding pool for its
// transactions, invalidating a block with its descendants, the start-up
// rewind of blocks stored before the witness rules applied to them, and
// returning held transactions to the memory pool.
//
// Thread-safety: everything here runs under cs_main.
#ifndef YELT_VALIDATION_DISCONNECT_H
#define YELT_VALIDATION_DISCONNECT_H

#include <coins/coins.h>
#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <primitives/block.h>
#include <storage/undo.h>
#include <util/hash.h>
#include <util/uint256.h>

#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

class CChainState;

/** Bytes the holding pool may keep before its oldest transactions leave the memory pool. */
static constexpr uint64_t MAX_DISCONNECTED_TX_POOL_BYTES = 20000000;

/** A transaction's heap estimate: its vectors and the scripts that do not fit inline. */
uint64_t DisconnectedTxMemoryEstimate(const CTransaction& tx);

/**
 * Transactions of disconnected blocks, held for re-admission to the pool:
 * unique by id and kept in insertion order. Must be emptied (by
 * RefillPoolAfterReorg) before it is destroyed.
 */
class DisconnectedTxPool
{
public:
    DisconnectedTxPool();
    DisconnectedTxPool(const DisconnectedTxPool&) = delete;
    DisconnectedTxPool& operator=(const DisconnectedTxPool&) = delete;
    ~DisconnectedTxPool();

    /** Appends tx unless its id is held already. */
    void Add(const CTransactionHandle& tx);
    /** 80 bytes per transaction plus the held transactions' estimates (+160 each). */
    uint64_t MemoryEstimate() const { return 80 * m_order.size() + m_innerUsage; }
    size_t Size() const { return m_order.size(); }
    bool Empty() const { return m_order.empty(); }
    /** Drops and returns the earliest inserted. REQUIRES: not empty. */
    CTransactionHandle PopOldest();
    /** Drops the held transactions that a connected block contains. */
    void RemoveForBlock(const std::vector<CTransactionHandle>& vtx);
    /** Oldest first. */
    const std::list<CTransactionHandle>& InOrder() const { return m_order; }
    void Clear();

private:
    struct IdHasher {
        uint64_t k0, k1;
        size_t operator()(const uint256& id) const { return static_cast<size_t>(SipHash24Uint256(k0, k1, id)); }
    };
    std::list<CTransactionHandle> m_order;
    std::unordered_map<uint256, std::list<CTransactionHandle>::iterator, IdHasher> m_byId;
    uint64_t m_innerUsage = 0;
};

/**
 * Reverts block (at pindex) on view with its undo record: outputs spent
 * from the last transaction to the first, spent coins restored, key-value
 * records put back, best block moved to the parent. DISCONNECT_ERROR leaves
 * the view half changed: throw it away.
 */
DisconnectOutcome DisconnectBlock(CChainState& chainstate, const CBlock& block, const CBlockIndex* pindex,
                                  CCoinsViewCache& view);

/**
 * Removes the active tip: reverts it on a throw-away cache over the tip
 * cache and flushes it there only when clean, moves the tip back, and
 * announces the disconnection. The block's transactions go to pool when one
 * is given. False when the block cannot be read (the node halts), does not
 * revert cleanly (nothing written) or the flush fails.
 */
[[nodiscard]] bool DisconnectTip(CChainState& chainstate, CValidationState& state, const CChainParams& params,
                                 DisconnectedTxPool* pool);

/**
 * Disconnects pindex and every active block above it, marks pindex failed
 * and its disconnected descendants failed-ancestor, returns their
 * transactions to the pool and refills the tip candidates. An entry off the
 * active chain is only marked.
 */
[[nodiscard]] bool InvalidateBlock(CChainState& chainstate, CValidationState& state, const CChainParams& params,
                                   CBlockIndex* pindex);

/**
 * Disconnects active blocks stored before the witness rules applied to
 * them, then forgets the data of such entries off the active chain so that
 * they are downloaded again.
 */
[[nodiscard]] bool RewindBlockIndex(CChainState& chainstate, const CChainParams& params);
/** The start-up form: the rewind, then a full flush. */
[[nodiscard]] bool RewindBlockIndexAtStartup(const CChainParams& params);

/**
 * Offers the held transactions back to the pool (most recently inserted
 * first) when addToPool, else removes them and their descendants from it;
 * then the pool's upkeep. Leaves pool empty.
 */
void RefillPoolAfterReorg(DisconnectedTxPool& pool, bool addToPool);

#endif // YELT_VALIDATION_DISCONNECT_H
