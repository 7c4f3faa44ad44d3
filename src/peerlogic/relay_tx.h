// Transactions from peers ("tx"): admission to the pool, relay of what was
// accepted, the orphan pool for transactions whose parents are missing,
// retrying orphans once their parents arrive, remembering rejections, the
// "reject" answer and the peer's punishment.
//
// Thread-safety: ProcessTransaction runs on the message-handler thread. It
// takes cs_main, then cs_orphans (the orphan pool's lock), and holds both to the
// end; admission takes the pool's lock inside. The services it calls run
// under those locks.
#ifndef YELT_PEERLOGIC_RELAY_TX_H
#define YELT_PEERLOGIC_RELAY_TX_H

#include <net/node.h>
#include <primitives/transaction.h>

#include <cstdint>
#include <functional>
#include <list>
#include <utility>
#include <vector>

class CConnman;
class CDataStream;
class CGenerationalBloomFilter;
class CMemPool;
class CValidationState;

// Rejected or replaced transactions smaller than this (heap estimate) are
// offered to compact-block reconstruction.
static constexpr uint64_t MAX_EXTRA_TX_MEMORY = 100000;
// Characters of a reject reason sent in "reject".
static constexpr size_t MAX_REJECT_REASON_CHARS = 111;

/** The options the handler reads, taken once at start-up. */
struct TxRelaySettings {
    bool relayTransactions = true;   // false under "-blocksonly"
    bool whitelistRelay = true;      // "-whitelistrelay"
    bool whitelistForceRelay = true; // "-whitelistforcerelay"
    unsigned int maxOrphans = 100;   // "-maxorphantx", negative as 0
    int64_t extraTxns = 100;         // "-blockreconstructionextratxn", negative as 0
};

/** What the handler needs of the rest of the message processor; haveInventory and misbehaving are required. */
struct TxRelayServices {
    /** Whether the item is known already (pool, chain, orphans, recent rejects). */
    std::function<bool(const CInv&)> haveInventory;
    /** Adds points to a peer's misbehaviour score (cs_main held). */
    std::function<void(NodeId, int)> misbehaving;
    /** INV_WITNESS_FLAG when missing parents are to be fetched with witnesses from the peer, else 0. */
    std::function<int(const CNode&)> witnessFetchFlag;
    /**
     * Pool admission of a transaction from a peer (limits not bypassed, no
     * absurd-fee bound). Empty: AcceptToMemoryPool on the handler's pool.
     */
    std::function<bool(CValidationState&, const CTransactionHandle&, bool* missingInputs,
                       std::list<CTransactionHandle>* replaced)>
        accept;
    /** Announces an accepted transaction. Empty: RelayTransactionToPeers through the handler's connman. */
    std::function<void(const CTransaction&)> relay;
    /** The pool's consistency check against the coins tip; may be empty. */
    std::function<void()> checkPool;
};

/** Queues an announcement of tx on every fully connected peer that does not know it yet. */
void RelayTransactionToPeers(const CTransaction& tx, CConnman& connman);

/** The "tx" handler and what it owns references to. */
class CTxRelay
{
public:
    /** extra and extraPos: the reconstruction ring and its next slot (cs_orphans). */
    CTxRelay(CMemPool& pool, std::vector<std::pair<uint256, CTransactionHandle>>& extra,
             uint64_t& extraPos, CGenerationalBloomFilter& recentRejects, TxRelaySettings settings,
             TxRelayServices services);

    /**
     * Handles a "tx" payload from peer. Returns true (handled or ignored by
     * rule); a payload that does not parse throws StreamFailure, which the
     * dispatcher answers. now: node-clock seconds (orphan expiry, the
     * peer's last-new-transaction time).
     */
    bool ProcessTransaction(CNode& peer, CConnman& connman, CDataStream& payload, int64_t now);

    /** Offers tx to reconstruction (caller holds cs_orphans). */
    void AddExtraTx(const CTransactionHandle& tx);

    const TxRelaySettings& Settings() const { return m_settings; }

private:
    bool Accept(CValidationState& state, const CTransactionHandle& tx, bool* missingInputs,
                std::list<CTransactionHandle>* replaced);
    void Relay(const CTransaction& tx, CConnman& connman);
    void ResolveOrphans(const CTransaction& parent, CConnman& connman, std::list<CTransactionHandle>& replaced);

    CMemPool& m_pool;
    std::vector<std::pair<uint256, CTransactionHandle>>& m_extra;
    uint64_t& m_extraPos;
    CGenerationalBloomFilter& m_recentRejects;
    TxRelaySettings m_settings;
    TxRelayServices m_services;
};

#endif // YELT_PEERLOGIC_RELAY_TX_H
