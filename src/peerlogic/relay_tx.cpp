/*
 * Takes one transaction message from parsing through admission and announcement to what follows
 * from the verdict. ProcessTransaction sends a payload down one of three branches: accepted,
 * parents missing, or refused or already known. Acceptance leads into ResolveOrphans, which works
 * through waiting orphans as a queue and feeds the outputs of newly accepted ones back into it.
 * Accept and Relay choose between an injected service and the default function, so both paths
 * share that choice. Transactions displaced by these admissions gather in one list and go to the
 * reconstruction ring near the end.
 */
#include <peerlogic/relay_tx.h>

#include <consensus/validation.h>
#include <net/bloom.h>
#include <net/connman.h>
#include <net/protocol.h>
#include <peerlogic/blockencodings.h>
#include <peerlogic/net_processing.h>
#include <peerlogic/orphans.h>
#include <policy/txmempool.h>
#include <primitives/net_messages.h>
#include <primitives/streams.h>
#include <util/logging.h>
#include <validation/admission.h>

#include <deque>
#include <mutex>
#include <set>
#include <vector>

void RelayTransactionToPeers(const CTransaction& tx, CConnman& connman)
{
    const CInv inv(INV_TX, tx.GetHash());
    connman.ForEachPeer([&inv](CNode* pnode) { pnode->QueueInventory(inv); });
}

CTxRelay::CTxRelay(CMemPool& pool, std::vector<std::pair<uint256, CTransactionHandle>>& extra,
                   uint64_t& extraPos, CGenerationalBloomFilter& recentRejects, TxRelaySettings settings,
                   TxRelayServices services)
    : m_pool(pool), m_extra(extra), m_extraPos(extraPos), m_recentRejects(recentRejects),
      m_settings(std::move(settings)), m_services(std::move(services))
{
}

void CTxRelay::AddExtraTx(const CTransactionHandle& tx)
{
    AddToExtraTxnRing(m_extra, m_extraPos, tx, m_settings.extraTxns);
}

bool CTxRelay::Accept(CValidationState& state, const CTransactionHandle& tx, bool* missingInputs,
                      std::list<CTransactionHandle>* replaced)
{
    // An injected admission replaces the pool call entirely and reports through the same state,
    // missingInputs and replaced arguments, which the callers read to pick their branch.
    if (m_services.accept) return m_services.accept(state, tx, missingInputs, replaced);
    return AcceptToMemoryPool(m_pool, state, tx, missingInputs, replaced, false, 0);
}

void CTxRelay::Relay(const CTransaction& tx, CConnman& connman)
{
    if (m_services.relay) {
        m_services.relay(tx);
    } else {
        RelayTransactionToPeers(tx, connman);
    }
}

namespace {

void QueueOutputs(const CTransaction& tx, std::deque<COutPoint>& work)
{
    // Each output is a possible parent link: a transaction with two outputs queues (hash, 0) and
    // (hash, 1), and one without outputs queues nothing.
    for (uint32_t i = 0; i < tx.vout.size(); ++i) work.emplace_back(tx.GetHash(), i);
}

} // namespace

// Works breadth first from the parent's outputs. If A was accepted, orphan B spends A and orphan C
// spends B, then A's outputs find B, B's outputs join the queue, and C is tried in the same run.
void CTxRelay::ResolveOrphans(const CTransaction& parent, CConnman& connman, std::list<CTransactionHandle>& replaced)
{
    std::deque<COutPoint> work;
    QueueOutputs(parent, work);
    std::set<NodeId> misbehaving;
    std::vector<uint256> erase;
    while (!work.empty()) {
        const COutPoint outpoint = work.front();
        work.pop_front();
        // The entries are copied out first, so the loop does not walk the index's own set while
        // admission and the services run.
        std::vector<COrphanEntry> spending;
        const auto byPrev = mapOrphansBySpentOutpoint.find(outpoint);
        if (byPrev != mapOrphansBySpentOutpoint.end()) {
            for (const OrphanMap::iterator& it : byPrev->second) spending.push_back(it->second);
        }
        for (const COrphanEntry& orphan : spending) {
            // One punishment per peer and run: its other orphans wait.
            if (misbehaving.count(orphan.fromPeer)) continue;
            const CTransaction& tx = *orphan.tx;
            const uint256& id = tx.GetHash();
            bool missingInputs = false;
            CValidationState state;
            if (Accept(state, orphan.tx, &missingInputs, &replaced)) {
                LogCategoryMessage(LogCategory::Mempool, "   accepted orphan tx %s\n", id.HexText());
                Relay(tx, connman);
                QueueOutputs(tx, work);
                erase.push_back(id);
            } else if (!missingInputs) {
                // A refusal with all inputs present is final, so the orphan goes; the score only
                // decides whether its sender is punished. An orphan still lacking another parent
                // takes neither branch and stays in the pool.
                int score = 0;
                if (state.IsInvalid(score) && score > 0) {
                    m_services.misbehaving(orphan.fromPeer, score);
                    misbehaving.insert(orphan.fromPeer);
                    LogCategoryMessage(LogCategory::Mempool, "   invalid orphan tx %s\n", id.HexText());
                }
                LogCategoryMessage(LogCategory::Mempool, "   removed orphan tx %s\n", id.HexText());
                erase.push_back(id);
                // A witness can be stripped or mangled in transit, so a
                // refused witness transaction may be valid in another form.
                if (!tx.HasWitness() && !state.CorruptionPossible()) m_recentRejects.InsertHash(id);
            }
            if (m_services.checkPool) m_services.checkPool();
        }
    }
    // Removal waits until the queue is empty, so the orphan maps keep these entries while the walk
    // looks them up.
    for (const uint256& id : erase) RemoveOrphan(id);
}

bool CTxRelay::ProcessTransaction(CNode& peer, CConnman& connman, CDataStream& payload, int64_t now)
{
    // Under blocks-only, a transaction is handled only if the peer is whitelisted and
    // whitelistRelay is on. Otherwise the payload is left unread and the message still counts as
    // handled.
    if (!m_settings.relayTransactions && (!peer.fWhitelistedPeer || !m_settings.whitelistRelay)) {
        LogCategoryMessage(LogCategory::Net, "transaction sent in violation of protocol peer=%d\n", peer.GetId());
        return true;
    }

    // Parsing precedes the locks and the bookkeeping, so a payload that throws changes no relay
    // state here.
    CTransactionHandle ptx;
    CTransaction::ReadRefFromStream(payload, ptx);
    const CTransaction& tx = *ptx;
    const uint256& id = tx.GetHash();
    const CInv inv(INV_TX, id);
    peer.MarkInventoryKnown(inv);

    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    std::lock_guard<std::recursive_mutex> orphanLock(cs_orphans);

    peer.setAskForHashes.erase(id);
    mapAlreadyRequested.erase(id);

    std::list<CTransactionHandle> replaced;
    bool missingInputs = false;
    CValidationState state;
    // A transaction already known skips admission: missingInputs stays false and it lands in the
    // last branch, where forced relay for a whitelisted peer can still send it on.
    if (!m_services.haveInventory(inv) && Accept(state, ptx, &missingInputs, &replaced)) {
        if (m_services.checkPool) m_services.checkPool();
        Relay(tx, connman);
        peer.nLastNewTxTime = now;
        LogCategoryMessage(LogCategory::Mempool, "AcceptToMemoryPool: peer=%d: accepted %s (poolsz %u txn, %u kB)\n",
                           peer.GetId(), id.HexText(), m_pool.Size(), m_pool.MemoryUsageBytes() / 1000);
        ResolveOrphans(tx, connman, replaced);
    } else if (missingInputs) {
        // Fetching cannot complete an orphan whose parent was rejected, so it is remembered as
        // rejected itself. Its own children are then dropped by the same test.
        bool rejectedParents = false;
        for (const CTxIn& in : tx.vin) {
            if (m_recentRejects.ContainsHash(in.prevout.hash)) {
                rejectedParents = true;
                break;
            }
        }
        if (rejectedParents) {
            LogCategoryMessage(LogCategory::Mempool, "not keeping orphan with rejected parents %s\n", id.HexText());
            m_recentRejects.InsertHash(id);
        } else {
            int fetchFlag = 0;
            if ((peer.GetServicesToPeer() & NODE_WITNESS_DATA) && m_services.witnessFetchFlag) {
                fetchFlag = m_services.witnessFetchFlag(peer);
            }
            // Every parent is marked known to this peer, but only those not already held are
            // requested from it.
            for (const CTxIn& in : tx.vin) {
                const CInv parent(INV_TX | fetchFlag, in.prevout.hash);
                peer.MarkInventoryKnown(parent);
                if (!m_services.haveInventory(parent)) peer.ScheduleInvRequest(parent);
            }
            if (StoreOrphan(ptx, peer.GetId(), now)) AddExtraTx(ptx);
            const unsigned int evicted = TrimOrphanPool(m_settings.maxOrphans, now);
            if (evicted > 0) LogCategoryMessage(LogCategory::Mempool, "mapOrphan overflow, removed %u tx\n", evicted);
        }
    } else {
        const bool small = TransactionMemoryEstimate(tx) < MAX_EXTRA_TX_MEMORY;
        if (!tx.HasWitness() && !state.CorruptionPossible()) {
            // Not asked for again until the tip moves; a witness transaction
            // is left out, since its witness may have been mangled on the way.
            m_recentRejects.InsertHash(id);
            if (small) AddExtraTx(ptx);
        } else if (tx.HasWitness() && small) {
            AddExtraTx(ptx);
        }

        if (peer.fWhitelistedPeer && m_settings.whitelistForceRelay) {
            int score = 0;
            // Only a refusal that carries a score blocks forced relay; a zero-score refusal or an
            // already known transaction goes out.
            if (!state.IsInvalid(score) || score == 0) {
                LogMessage("Force relaying tx %s from whitelisted peer=%d\n", id.HexText(), peer.GetId());
                Relay(tx, connman);
            } else {
                LogMessage("Not relaying invalid transaction %s from whitelisted peer=%d (%s)\n", id.HexText(),
                           peer.GetId(), FormatValidationStateText(state));
            }
        }
    }

    for (const CTransactionHandle& gone : replaced) AddExtraTx(gone);

    int score = 0;
    if (state.IsInvalid(score)) {
        LogCategoryMessage(LogCategory::MempoolRej, "%s from peer=%d was not accepted: %s\n", id.HexText(),
                           peer.GetId(), FormatValidationStateText(state));
        const unsigned int code = state.GetRejectCode();
        // The code travels as one byte, so a value such as 256 gets no reject message; logging and
        // punishment still happen.
        if (code >= 1 && code <= 255) {
            COutgoingNetMessage msg = MakeRejectMessageAlt(
                CNetMessageMaker(peer.GetSendProtocolVersion()), NetMsgType::TX, static_cast<unsigned char>(code),
                state.GetRejectReason().substr(0, MAX_REJECT_REASON_CHARS), id);
            connman.SendPeerMessage(&peer, COutgoingMessage(std::move(msg.command), std::move(msg.payload)));
        }
        if (score > 0) m_services.misbehaving(peer.GetId(), score);
    }
    return true;
}
