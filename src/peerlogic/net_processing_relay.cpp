// Transaction relay and orphans, compact blocks, filtered blocks, the
// transaction trickle, the fee filter and the stale-tip check of the
// message processor. The work itself lives in the relay_* units and in
// blockencodings, merkleblock and orphans; this file ties them to the
// processor's state.
#include <peerlogic/net_processing.h>

#include <compat/assertions.h>
#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <peerlogic/blockencodings.h>
#include <peerlogic/merkleblock.h>
#include <peerlogic/orphans.h>
#include <peerlogic/relay_compact.h>
#include <peerlogic/relay_filters.h>
#include <peerlogic/relay_inventory.h>
#include <peerlogic/relay_stale.h>
#include <peerlogic/relay_tx.h>
#include <policy/fee_quantizer.h>
#include <policy/txmempool.h>
#include <primitives/block.h>
#include <primitives/streams.h>
#include <storage/blockstore.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/utiltime.h>
#include <validation/activation.h>
#include <validation/admission.h>
#include <validation/chainstate.h>
#include <validation/deployments.h>
#include <validation/headers.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using LockMain = std::lock_guard<std::recursive_mutex>;

// Peers announcing a version above this one get compact-block announcements.
constexpr int COMPACT_ANNOUNCE_MIN_VERSION_EXCLUSIVE = 70014;
// A compact block is worked on only for a block at most this far above the tip.
constexpr int COMPACT_BLOCK_PROCESS_WINDOW = 2;
// "getblocktxn" is answered from a block at most this far below the tip.
constexpr int MAX_BLOCKTXN_DEPTH = 10;
// A compact block is served for a block at most this far below the tip.
constexpr int MAX_CMPCTBLOCK_DEPTH = 5;

int64_t ExtraTxnOption()
{
    return g_argStore.GetInt64Arg("-blockreconstructionextratxn", DEFAULT_BLOCK_RECONSTRUCTION_EXTRA_TXN);
}

// ProcessTxMessage calls this for every "tx" message, so the argument store and
// g_relayTransactions are read afresh each time and nothing is cached between messages.
TxRelaySettings TxSettingsFromArgs()
{
    TxRelaySettings s;
    s.relayTransactions = g_relayTransactions;
    s.whitelistRelay = g_argStore.GetFlagArg("-whitelistrelay", true);
    s.whitelistForceRelay = g_argStore.GetFlagArg("-whitelistforcerelay", true);
    s.maxOrphans = OrphanLimitFromOption(g_argStore.GetInt64Arg("-maxorphantx", DEFAULT_MAX_ORPHAN_TRANSACTIONS));
    s.extraTxns = ExtraTxnOption();
    return s;
}

// SendFeeFilter builds these settings anew on each call. "-maxmempool" counts units of 1000000
// bytes: the default 300 gives maxPoolBytes = 300000000, and a setting of -5 is clamped to 0
// before the cast to unsigned.
InventorySettings InventorySettingsFromArgs()
{
    InventorySettings s;
    s.feeFilter = g_argStore.GetFlagArg("-feefilter", true);
    s.whitelistForceRelay = g_argStore.GetFlagArg("-whitelistforcerelay", true);
    // A negative size would wrap to a huge limit.
    s.maxPoolBytes = static_cast<uint64_t>(std::max<int64_t>(0, g_argStore.GetInt64Arg("-maxmempool", 300))) * 1000000;
    s.minRelayFeePerK = GlobalAdmissionSettings().minRelayFeeRate.FeePerK();
    return s;
}

// Asks one peer for one item. The type is unsigned because callers combine INV_BLOCK with the bits
// of BlockFetchFlags; CInv takes a signed type, hence the cast.
void SendGetData(CConnman* connman, CNode* pfrom, uint32_t type, const uint256& hash)
{
    std::vector<CInv> inv{CInv(static_cast<int>(type), hash)};
    SendNetMessage(connman, pfrom, MakeInvListMessage(CNetMessageMaker(pfrom->GetSendProtocolVersion()),
                                                      NetMsgType::GETDATA, inv));
}

/** Processes a block rebuilt from a compact block; its origin stays while it waits to be connected. */
void ProcessReconstructedBlock(const CChainParams& params, CNode* pfrom, const std::shared_ptr<const CBlock>& block)
{
    const uint256 hash = block->GetHash();
    {
        // The origin has to be on record before validation starts, so that a verdict reached
        // inside ProcessNewBlock can be tied to this peer. The false means the sender is not
        // punished if the block turns out invalid. The lock ends with this scope, and
        // ProcessNewBlock is entered without it.
        LockMain lock(cs_main);
        RecordBlockOrigin(mapBlockOrigin, hash, pfrom->GetId(), false);
    }
    // ProcessNewBlock reports through this flag whether the block was new. Its return value is
    // dropped on purpose: a refused block still has to reach SettleBlockOrigin below.
    bool fNewBlock = false;
    (void)ProcessNewBlock(params, block, true, &fNewBlock);
    // A block the node already had leaves the peer's time as it was, so repeating old blocks does
    // not make a peer look useful.
    if (fNewBlock) pfrom->nLastNewBlockTime = CurrentTimeSeconds();
    LockMain lock(cs_main);
    SettleBlockOrigin(hash);
}

} // namespace

// The header has just a forward declaration of PartiallyDownloadedBlock. Creating the object here
// gives the shared pointer its deleter, so units that never see the full type can still hold and
// release one.
std::shared_ptr<PartiallyDownloadedBlock> NewPartialBlock(CMemPool* pool)
{
    return std::make_shared<PartiallyDownloadedBlock>(pool);
}

// ---------------------------------------------------------------------------
// Transactions

bool PeerLogicValidation::ProcessTxMessage(CNode* pfrom, CDataStream& vRecv, int64_t nTimeReceived,
                                           const CChainParams& params, std::atomic<bool>& interrupt)
{
    (void)nTimeReceived, (void)params, (void)interrupt;
    // Without a pool there is nothing to check the transaction against, so the payload is left
    // unread and the peer is not scored.
    if (m_mempool == nullptr) {
        LogCategoryMessage(LogCategory::Net, "no pool: transaction from peer=%d ignored\n", pfrom->GetId());
        return true;
    }
    // CTxRelay lives for this one message and reaches the processor through these callbacks. None
    // of them takes cs_main, while HaveInventory and Misbehaving require it, so whoever calls them
    // must already hold it.
    TxRelayServices services;
    services.haveInventory = [this](const CInv& inv) { return HaveInventory(inv); };
    services.misbehaving = [](NodeId id, int howmuch) { Misbehaving(id, howmuch); };
    services.witnessFetchFlag = [this](const CNode& node) { return static_cast<int>(PeerWitnessFetchFlag(&node)); };
    services.relay = [this](const CTransaction& tx) { RelayTransactionToPeers(tx, *pConnman); };
    // pcoinsTip can be null while no chain state is loaded; the consistency check is then skipped.
    services.checkPool = [this] {
        if (pcoinsTip) m_mempool->CheckConsistency(*pcoinsTip);
    };
    // State that outlasts the message is passed in from the globals: the ring of extra
    // transactions, its write position and the reject filter. recentRejects is dereferenced here,
    // so it must have been created before the first "tx" message arrives.
    CTxRelay relay(*m_mempool, vReconstructionExtraTxns, nReconstructionExtraTxnsPos, *recentRejects,
                   TxSettingsFromArgs(), std::move(services));
    return relay.ProcessTransaction(*pfrom, *pConnman, vRecv, CurrentTimeSeconds());
}

// ---------------------------------------------------------------------------
// Compact blocks

bool PeerLogicValidation::ProcessCmpctBlockMessage(CNode* pfrom, CDataStream& vRecv, int64_t nTimeReceived,
                                                   const CChainParams& params, std::atomic<bool>& interrupt)
{
    // The work goes in three stages. The header is checked and accepted first; then, under cs_main
    // and cs_orphans, the method decides how to get the block and notes the result in local
    // variables; last, with both locks released, it acts on them, because validation and message
    // dispatch must not run inside that locked section.
    CBlockHeaderAndShortTxIDs cmpctblock;
    cmpctblock.ReadFromStream(vRecv);
    const NodeId id = pfrom->GetId();
    const Consensus::Params& consensus = params.GetConsensus();
    const uint256 blockHash = cmpctblock.header.GetHash();

    bool newHeader = false;
    {
        LockMain lock(cs_main);
        // A header with an unknown parent cannot be placed in the block index. Outside the initial
        // download the peer is asked for headers starting from our best known header; during it
        // the message is dropped, and in both cases the peer keeps its score.
        if (LookupBlockIndex(cmpctblock.header.hashPrevBlock) == nullptr) {
            // It does not connect: ask for the headers that lead to it.
            if (!InInitialBlockDownload()) {
                SendNetMessage(pConnman, pfrom,
                               MakeGetHeadersMessage(CNetMessageMaker(pfrom->GetSendProtocolVersion()),
                                                     chainActive.BuildLocator(pindexBestKnownHeader), uint256()));
            }
            return true;
        }
        // This has to be asked before AcceptHeaderBatch, which adds the header to the index;
        // afterwards every accepted header would look known. The answer decides below whether the
        // peer earns a new announcement time.
        newHeader = LookupBlockIndex(blockHash) == nullptr;
    }

    const CBlockIndex* pindex = nullptr;
    {
        CValidationState state;
        // Called with cs_main released, which is why the branch below takes the lock again just
        // for Misbehaving.
        if (!AcceptHeaderBatch({cmpctblock.header}, state, params, &pindex)) {
            int score = 0;
            // IsInvalid also fills in the score. An invalid header ends the work in either case,
            // but the peer is punished for a positive score alone; a score of 0 just leaves a line
            // in the net log.
            if (state.IsInvalid(score)) {
                if (score > 0) {
                    // The limiter is a function-local static, so its budget is shared by all peers
                    // rather than kept for each one.
                    static LogRateLimiter invalidHeaderLines;
                    LogMessageRateLimited(invalidHeaderLines, "Peer %d sent us invalid header via cmpctblock\n", id);
                    LockMain lock(cs_main);
                    Misbehaving(id, score);
                } else {
                    LogCategoryMessage(LogCategory::Net, "Peer %d sent us invalid header via cmpctblock\n", id);
                }
                return true;
            }
            // The batch can fail without the header being judged invalid. Work goes on only if the
            // index entry handed back is the one for this very block; with none, or another one,
            // the message is dropped.
            if (pindex == nullptr || pindex->GetBlockHash() != blockHash) return true;
        }
    }
    if (pindex == nullptr) return true;

    // These carry the decision out of the locked section. At most one of them is set:
    // blockTxnPayload when no transaction is missing, reconstructed when the block was rebuilt on
    // the side, fRevertToHeaderProcessing when only the header is used.
    bool fProcessHeader = false;
    bool fRevertToHeaderProcessing = false;
    std::optional<std::vector<unsigned char>> blockTxnPayload;
    std::shared_ptr<CBlock> reconstructed;
    {
        // cs_main comes first and cs_orphans second, the order the whole processor keeps.
        // cs_orphans is needed because InitFromCompactBlock reads vReconstructionExtraTxns, which
        // it guards.
        LockMain lock(cs_main);
        std::lock_guard<std::recursive_mutex> orphanLock(cs_orphans);
        CPeerState* state = FindPeerState(id);
        assert(state != nullptr);
        // Done before the early returns below, so we learn that the peer has this block even when
        // we do not need it.
        RecordPeerBlockAvailability(id, pindex->GetBlockHash());
        const CBlockIndex* tip = chainActive.Tip();
        // Only a header first seen through this message, with more work than our tip, counts as a
        // fresh announcement. EvictExtraOutboundPeers compares these times, so resending a known
        // header must not renew one.
        if (newHeader && tip && pindex->nChainWork > tip->nChainWork) state->m_last_announce_time = CurrentTimeSeconds();

        // Looked up before MarkBlockInFlight can change the map. The iterator is read for the last
        // time in the condition that leads to that call; do not use it afterwards.
        auto inFlight = mapBlocksInFlight.find(pindex->GetBlockHash());
        const bool fAlreadyInFlight = inFlight != mapBlocksInFlight.end();

        if (pindex->nStatus & BLOCK_HAVE_DATA) return true;

        // Here the block's data is not stored. If it has no more work than the tip (equal work
        // included), or nTx shows that its transactions were once received, rebuilding it is not
        // worthwhile. If a request for it is open, the full block is still asked for, so that the
        // request can end.
        if ((tip && pindex->nChainWork <= tip->nChainWork) || pindex->nTx != 0) {
            if (fAlreadyInFlight) {
                SendGetData(pConnman, pfrom, INV_BLOCK | BlockFetchFlags(pfrom), blockHash);
            }
            return true;
        }

        // A block nobody asked for is fetched directly only when the tip allows it. One that is
        // already in flight passes this test whatever the tip looks like.
        if (!fAlreadyInFlight && !TipAllowsDirectFetch(consensus)) return true;
        // Once segwit rules apply to the block, its short ids are of use only if the peer speaks
        // the matching compact-block version; otherwise the message is dropped.
        if (IsSegwitActiveAfter(pindex->pprev, consensus) && !state->fCompactVersionMatch) return true;

        // With the tip at height 100, blocks up to height 102 are rebuilt here, while one at 103
        // goes to the branch that asks for the full block or uses the header alone.
        if (pindex->nHeight <= chainActive.Height() + COMPACT_BLOCK_PROCESS_WINDOW) {
            // The block is rebuilt inside a tracked request if it is not in flight and the peer
            // has a free slot, or if this same peer already holds the request. In the second case
            // no slot is added, so the per-peer limit is not tested again.
            if ((!fAlreadyInFlight && state->nInFlight < MAX_BLOCKS_IN_TRANSIT_PER_PEER) ||
                (fAlreadyInFlight && inFlight->second.first == id)) {
                BlockRequestList::iterator request;
                // A false result is taken to mean that the request existed, with the iterator set
                // to it. A request made for the full block has no partial block yet and gets one
                // here; if it has one, a repeated compact block is ignored rather than restarting
                // the rebuild. For a new request MarkBlockInFlight must have created pPartial, as
                // it is dereferenced next without a test.
                if (!MarkBlockInFlight(id, pindex->GetBlockHash(), pindex, &request)) {
                    if (!request->pPartial) {
                        request->pPartial = NewPartialBlock(m_mempool);
                    } else {
                        LogCategoryMessage(LogCategory::Net, "Peer sent us compact block we were already syncing!\n");
                        return true;
                    }
                }
                PartiallyDownloadedBlock& partial = *request->pPartial;
                const ReconstructStatus status = partial.InitFromCompactBlock(cmpctblock, vReconstructionExtraTxns);
                // MarkBlockReceived ends the request, so the block can be requested again, perhaps
                // from another peer. The request owns the partial block, so the reference to it
                // must not be used after that call.
                if (status == RECONSTRUCT_INVALID) {
                    MarkBlockReceived(pindex->GetBlockHash());
                    Misbehaving(id, COMPACT_MISBEHAVIOUR);
                    static LogRateLimiter invalidCompactLines;
                    LogMessageRateLimited(invalidCompactLines, "Peer %d sent us invalid compact block\n", id);
                    return true;
                }
                // The short ids could not be resolved. The same peer is asked for the full block
                // and the request stays open, so the answer still matches it.
                if (status == RECONSTRUCT_FALLBACK) {
                    SendGetData(pConnman, pfrom, INV_BLOCK | BlockFetchFlags(pfrom), blockHash);
                    return true;
                }
                // Collects the positions the pool and the ring could not fill. For a block of 4
                // transactions with positions 0 and 2 filled, the request carries indexes 1 and 3.
                // An index is sent as 16 bits, so it can be at most 65535.
                GetBlockTxnRequest req;
                req.blockhash = pindex->GetBlockHash();
                for (size_t i = 0; i < CompactTxCount(cmpctblock); ++i) {
                    if (!partial.HasTxAt(i)) req.indexes.push_back(static_cast<uint16_t>(i));
                }
                // Nothing is missing, so an empty "blocktxn" is written as if the peer had sent
                // it, and is dispatched once the locks are gone. A block that needs no round trip
                // is thus finished by the same code as one that does.
                if (req.indexes.empty()) {
                    BlockTxnResponse empty;
                    empty.blockhash = blockHash;
                    std::vector<unsigned char> payload;
                    CByteVectorWriter writer(SER_TYPE_NETWORK, NODE_PROTOCOL_VERSION, payload, 0);
                    writer << empty;
                    blockTxnPayload = std::move(payload);
                } else {
                    SendNetMessage(pConnman, pfrom,
                                   MakeGetBlockTxnMessage(CNetMessageMaker(pfrom->GetSendProtocolVersion()), req));
                }
            } else {
                // In flight from another peer, or this one is busy: try the
                // pool and the ring alone, with no round trip.
                PartiallyDownloadedBlock temp(m_mempool);
                // The temporary partial block belongs to no request, so mapBlocksInFlight and the
                // other peer's download stay untouched. Any result other than OK, even an invalid
                // one, ends the attempt without a score or a request.
                if (temp.InitFromCompactBlock(cmpctblock, vReconstructionExtraTxns) != RECONSTRUCT_OK) return true;
                auto block = std::make_shared<CBlock>();
                // No transactions are supplied, so this works only if the pool and the ring had
                // them all. Otherwise reconstructed stays null and the method returns with nothing
                // done.
                if (temp.ReconstructBlock(*block, {}) == RECONSTRUCT_OK) reconstructed = std::move(block);
            }
        } else {
            // The block is too far above the tip to rebuild. If it is in flight, the full block is
            // asked for; if not, the header is treated as though it had come in a "headers"
            // message, and the usual download takes over.
            if (fAlreadyInFlight) {
                SendGetData(pConnman, pfrom, INV_BLOCK | BlockFetchFlags(pfrom), blockHash);
                return true;
            }
            fRevertToHeaderProcessing = true;
        }
        fProcessHeader = fRevertToHeaderProcessing;
    }

    // The stream must use the same type and version as the writer that made the payload.
    // ProcessMessage leads to ProcessBlockTxnMessage, which takes cs_main itself and validates the
    // block after letting it go.
    if (blockTxnPayload) {
        CDataStream stream(*blockTxnPayload, SER_TYPE_NETWORK, NODE_PROTOCOL_VERSION);
        return ProcessMessage(pfrom, NetMsgType::BLOCKTXN, stream, nTimeReceived, params, pConnman, interrupt);
    }
    // The final false is punishDuplicateInvalid: a peer relaying a compact block is not scored for
    // a header already known to be invalid.
    if (fProcessHeader) return ProcessReceivedHeaders(pfrom, pConnman, {cmpctblock.header}, params, false);
    if (reconstructed) {
        ProcessReconstructedBlock(params, pfrom, reconstructed);
        // Taken again because validation had to run without it. If the block did not get as far as
        // valid transactions, the request is kept and the other peer can still deliver the block.
        LockMain lock(cs_main);
        // The block is valid up to its transactions: the download from the
        // other peer is over.
        if (pindex->IsValidUpTo(BLOCK_VALID_TRANSACTIONS)) MarkBlockReceived(blockHash);
    }
    return true;
}

bool PeerLogicValidation::ProcessBlockTxnMessage(CNode* pfrom, CDataStream& vRecv, const CChainParams& params,
                                                 std::atomic<bool>& interrupt)
{
    (void)interrupt;
    // Finishes what ProcessCmpctBlockMessage began. The message comes either from the peer or from
    // that method itself, which passes an empty one when every transaction was at hand.
    BlockTxnResponse resp;
    resp.ReadFromStream(vRecv);
    const NodeId id = pfrom->GetId();

    auto block = std::make_shared<CBlock>();
    {
        LockMain lock(cs_main);
        // An answer is used only if the block is in flight, the request has a partial block, the
        // request belongs to this peer and the partial block is still initialised. The null test
        // has to come before IsInitialised. Anything else is logged and ignored without a score,
        // as it may just be late.
        const auto it = mapBlocksInFlight.find(resp.blockhash);
        // A partial block already spent by an earlier answer (the whole
        // block was asked for since) cannot take another one.
        if (it == mapBlocksInFlight.end() || !it->second.second->pPartial || it->second.first != id ||
            !it->second.second->pPartial->IsInitialised()) {
            LogCategoryMessage(LogCategory::Net,
                               "Peer %d sent us block transactions for block we weren't expecting\n", id);
            return true;
        }
        // Runs under cs_main because the partial block belongs to the request. The iterator is
        // dead once MarkBlockReceived has removed the request, so the branches below use
        // resp.blockhash instead.
        const ReconstructStatus status = it->second.second->pPartial->ReconstructBlock(*block, resp.txs);
        if (status == RECONSTRUCT_INVALID) {
            MarkBlockReceived(resp.blockhash);
            Misbehaving(id, COMPACT_MISBEHAVIOUR);
            static LogRateLimiter nonMatchingLines;
            LogMessageRateLimited(nonMatchingLines,
                                  "Peer %d sent us invalid compact block/non-matching block transactions\n", id);
            return true;
        }
        if (status == RECONSTRUCT_FALLBACK) {
            // Probably a short-id clash: fetch the whole block; it stays in flight.
            SendGetData(pConnman, pfrom, INV_BLOCK | BlockFetchFlags(pfrom), resp.blockhash);
            return true;
        }
        // A block failing its check goes to validation, which rejects it;
        // the sender is not punished, a short-id clash may be to blame.
        MarkBlockReceived(resp.blockhash);
    }
    // By now the request is closed and cs_main released. ProcessReconstructedBlock takes the lock
    // again for its own short steps.
    ProcessReconstructedBlock(params, pfrom, block);
    return true;
}

bool PeerLogicValidation::ProcessGetBlockTxnMessage(CNode* pfrom, CDataStream& vRecv, const CChainParams& params,
                                                    std::atomic<bool>& interrupt)
{
    (void)interrupt;
    // The answer comes from the cheapest source: the recent block in memory, then a read from disk
    // for a block near the tip. For a deeper one the request is turned into an ordinary block
    // request.
    GetBlockTxnRequest req;
    ReadGetBlockTxnRequest(vRecv, req);
    const NodeId id = pfrom->GetId();
    // Takes cs_main itself because the answer from the cached block is sent without it. The answer
    // from disk is sent with cs_main held, which works because the mutex is recursive.
    const auto punish = [id](int howmuch) {
        LockMain lock(cs_main);
        Misbehaving(id, howmuch);
    };

    std::shared_ptr<const CBlock> cached;
    {
        // Copying the shared pointer keeps the block alive after the lock is dropped, even if
        // NewPoWValidBlock replaces the cache meanwhile. The lock must be gone before cs_main is
        // taken below, since the fixed order is cs_main first, then cs_recentBlock.
        std::lock_guard<std::recursive_mutex> lock(cs_recentBlock);
        if (recentBlockHash == req.blockhash) cached = recentBlock;
    }
    if (cached) {
        bool witness = false;
        {
            LockMain lock(cs_main);
            const CPeerState* state = FindPeerState(id);
            witness = state && state->fCompactWitness;
        }
        (void)SendBlockTxnResponse(*cached, req, *pfrom, *pConnman, witness, punish);
        return true;
    }

    LockMain lock(cs_main);
    const CBlockIndex* pindex = LookupBlockIndex(req.blockhash);
    // A block known by its header alone, or whose data is gone, cannot be answered for. The
    // request is logged and costs the peer nothing.
    if (pindex == nullptr || !(pindex->nStatus & BLOCK_HAVE_DATA)) {
        LogCategoryMessage(LogCategory::Net, "Peer %d sent us a getblocktxn for a block we don't have", id);
        return true;
    }
    const CPeerState* state = FindPeerState(id);
    const bool witness = state && state->fCompactWitness;
    // With the tip at height 200, a block at height 190 is still answered with its transactions,
    // while one at 189 goes to the other path.
    if (pindex->nHeight < chainActive.Height() - MAX_BLOCKTXN_DEPTH) {
        // Too deep for a cheap answer: the whole block, through the data requests.
        LogCategoryMessage(LogCategory::Net, "Peer %d sent us a getblocktxn for a block > %i deep", id,
                           MAX_BLOCKTXN_DEPTH);
        // AnswerGetDataRequests serves this queue later. The witness flag is carried along so that
        // the peer gets the form of the block it would have got in a direct answer.
        pfrom->vPendingGetData.push_back(CInv(witness ? (INV_BLOCK | INV_WITNESS_FLAG) : INV_BLOCK, req.blockhash));
        return true;
    }
    CBlock block;
    if (!ReadBlockFromDisk(block, pindex, params.GetConsensus())) {
        static LogRateLimiter unreadableLines;
        LogMessageRateLimited(unreadableLines, "Cannot read block %s from disk for getblocktxn peer=%d\n",
                              req.blockhash.HexText(), id);
        return true;
    }
    (void)SendBlockTxnResponse(block, req, *pfrom, *pConnman, witness, punish);
    return true;
}

void PeerLogicValidation::NewPoWValidBlock(const CBlockIndex* pindex, const std::shared_ptr<const CBlock>& block)
{
    // Nothing to announce without a parent to connect to or without a coinbase.
    if (pindex->pprev == nullptr || block->vtx.empty()) return;
    // Built before cs_main is taken, so that the work per transaction is not done under the lock.
    // It uses the witness form of the ids, and one shared copy serves the cache and all the peers
    // below.
    auto compact = std::make_shared<const CBlockHeaderAndShortTxIDs>(MakeCompactBlock(*block, true));
    const CNetMessageMaker maker(NODE_PROTOCOL_VERSION);
    const Consensus::Params& consensus = GetGlobalChainParams().GetConsensus();

    LockMain lock(cs_main);
    // Announced heights only go up. After a block at height 500, a rival at 500 or a block at 499
    // is neither announced here nor put in the cache.
    if (pindex->nHeight <= nHighestAnnouncedHeight) return;
    nHighestAnnouncedHeight = pindex->nHeight;
    const bool witness = IsSegwitActiveAfter(pindex->pprev, consensus);
    const uint256 hash = block->GetHash();
    {
        // The four values change together under one lock, so a reader holding it cannot pair the
        // hash of one block with the data of another.
        std::lock_guard<std::recursive_mutex> recent(cs_recentBlock);
        recentBlockHash = hash;
        recentBlock = block;
        recentCompactBlock = compact;
        fRecentCompactBlockWitness = witness;
    }
    pConnman->ForEachPeer([&](CNode* pnode) {
        // A return in this callback skips one peer, not the loop. The bound is exclusive: version
        // 70014 is passed over and 70015 is the first to be served.
        if (pnode->nPeerVersion <= COMPACT_ANNOUNCE_MIN_VERSION_EXCLUSIVE || pnode->fMarkedForDisconnect) return;
        // Brings the peer's record up to date before PeerKnowsHeader is asked below.
        RefreshPeerBestBlock(pnode->GetId());
        CPeerState* state = FindPeerState(pnode->GetId());
        if (state == nullptr) return;
        // The peer must have asked for compact announcements, be able to take witness data if the
        // block needs it, lack this header and know the parent. Without the parent it could not
        // connect the block; our own handler answers that case with "getheaders".
        if (state->fWantsCompactAnnounce && (!witness || state->fCompactWitness) && !PeerKnowsHeader(*state, pindex) &&
            PeerKnowsHeader(*state, pindex->pprev)) {
            LogCategoryMessage(LogCategory::Net, "%s sending header-and-ids %s to peer=%d\n",
                               "PeerLogicValidation::NewPoWValidBlock", hash.HexText(), pnode->GetId());
            SendNetMessage(pConnman, pnode, MakeCompactBlockMessageAlt(maker, 0, compact));
            // A compact block carries the full header, so it counts as the last header sent to
            // this peer.
            state->pindexLastHeaderSent = pindex;
        }
    });
}

void PeerLogicValidation::MaybeSetPeerAsAnnouncingHeaderAndIDs(NodeId id, CConnman* connman)
{
    // An unknown peer, or one without a matching compact-block version, is never put on the list
    // of high-bandwidth peers.
    const CPeerState* state = FindPeerState(id);
    if (state == nullptr || !state->fCompactVersionMatch || !state->fCompactCapable) return;
    // The peer already announces this way, so only its place in the list changes: at the back it
    // is the last in line for being replaced.
    if (std::find(lHighBandwidthPeers.begin(), lHighBandwidthPeers.end(), id) != lHighBandwidthPeers.end()) {
        (void)SelectHighBandwidthPeer(lHighBandwidthPeers, id); // to the back, nothing to send
        return;
    }
    // The selection is made inside the callback, so the list changes only if the connection
    // manager still finds the peer. Otherwise a departed peer could take one of the places.
    connman->ApplyToPeer(id, [&](CNode* pfrom) {
        const uint64_t version = (pfrom->GetServicesToPeer() & NODE_WITNESS_DATA) ? 2 : 1;
        const HighBandwidthChange change = SelectHighBandwidthPeer(lHighBandwidthPeers, id);
        // The list holds at most three, so adding a fourth peer pushes one out, and that one is
        // told to stop with a "sendcmpct" of false. This nests one ApplyToPeer in another, so the
        // connection manager must allow re-entry here.
        if (change.demoted) {
            connman->ApplyToPeer(*change.demoted, [&](CNode* old) {
                SendNetMessage(connman, old,
                               MakeSendCmpctMessage(CNetMessageMaker(old->GetSendProtocolVersion()), false, version));
                return true;
            });
        }
        SendNetMessage(connman, pfrom,
                       MakeSendCmpctMessage(CNetMessageMaker(pfrom->GetSendProtocolVersion()), true, version));
        return true;
    });
}

// A peer asking for a compact block may get the full one: when our tip is not fit for direct
// fetch, or the block lies too deep. With the tip at 200, height 195 is sent as a compact block
// and height 194 in full.
void PeerLogicValidation::ServeCompactBlock(CNode* pfrom, const CBlockIndex* pindex,
                                            const std::shared_ptr<const CBlock>& block,
                                            const Consensus::Params& params)
{
    const CPeerState* state = FindPeerState(pfrom->GetId());
    const bool witness = state && state->fCompactWitness;
    const int flags = witness ? 0 : TX_NO_WITNESS_FLAG;
    const CNetMessageMaker maker(pfrom->GetSendProtocolVersion());
    if (!TipAllowsDirectFetch(params) || pindex->nHeight < chainActive.Height() - MAX_CMPCTBLOCK_DEPTH) {
        SendNetMessage(pConnman, pfrom, MakeBlockMessage(maker, flags, *block));
        return;
    }
    std::shared_ptr<const CBlockHeaderAndShortTxIDs> cached;
    {
        std::lock_guard<std::recursive_mutex> recent(cs_recentBlock);
        // The cached form has witness ids. It suits a witness peer, and others as long as segwit
        // was not active for that block; for the rest a compact block without witness ids is made
        // from the block passed in.
        if (recentBlockHash == pindex->GetBlockHash() && (witness || !fRecentCompactBlockWitness)) {
            cached = recentCompactBlock;
        }
    }
    if (cached) {
        SendNetMessage(pConnman, pfrom, MakeCompactBlockMessageAlt(maker, flags, cached));
    } else if (!block->vtx.empty()) {
        SendNetMessage(pConnman, pfrom, MakeCompactBlockMessage(maker, flags, MakeCompactBlock(*block, witness)));
    }
}

bool PeerLogicValidation::SendCompactAnnouncement(CNode* pto, const CBlockIndex* pindex,
                                                  const Consensus::Params& params)
{
    const uint256 hash = pindex->GetBlockHash();
    LogCategoryMessage(LogCategory::Net, "%s sending header-and-ids %s to peer=%d\n", "SendMessages", hash.HexText(),
                       pto->GetId());
    // A peer without state is treated as one that does not take witness data.
    const CPeerState* state = FindPeerState(pto->GetId());
    const bool witness = state && state->fCompactWitness;
    const int flags = witness ? 0 : TX_NO_WITNESS_FLAG;
    const CNetMessageMaker maker(pto->GetSendProtocolVersion());
    {
        std::lock_guard<std::recursive_mutex> recent(cs_recentBlock);
        // On a hit the disk is not touched. A peer that cannot use the cached witness form gets a
        // compact block made anew from recentBlock. The message is built and sent while
        // cs_recentBlock is held, so the cache cannot change in between.
        if (recentBlockHash == hash && recentBlock) {
            if (witness || !fRecentCompactBlockWitness) {
                SendNetMessage(pConnman, pto, MakeCompactBlockMessageAlt(maker, flags, recentCompactBlock));
            } else {
                SendNetMessage(pConnman, pto, MakeCompactBlockMessage(maker, flags, MakeCompactBlock(*recentBlock, false)));
            }
            return true;
        }
    }
    CBlock block;
    if (!ReadBlockFromDisk(block, pindex, params) || block.vtx.empty()) {
        // Announced by "headers" or "inv" instead; never a block we cannot read.
        LogMessage("Cannot read block %s from disk for a compact announcement to peer=%d\n", hash.HexText(),
                   pto->GetId());
        return false;
    }
    SendNetMessage(pConnman, pto, MakeCompactBlockMessage(maker, flags, MakeCompactBlock(block, witness)));
    return true;
}

// ---------------------------------------------------------------------------
// Bloom filters and filtered blocks

bool PeerLogicValidation::ProcessFilterLoadMessage(CNode* pfrom, CDataStream& vRecv)
{
    const NodeId id = pfrom->GetId();
    // The callback takes cs_main, which comes before any per-peer lock. ProcessFilterLoad must
    // therefore not hold the peer's filter lock when it calls it; the same goes for
    // ProcessFilterAdd below.
    return ProcessFilterLoad(*pfrom, vRecv, [id](int howmuch) {
        LockMain lock(cs_main);
        Misbehaving(id, howmuch);
    });
}

bool PeerLogicValidation::ProcessFilterAddMessage(CNode* pfrom, CDataStream& vRecv)
{
    const NodeId id = pfrom->GetId();
    return ProcessFilterAdd(*pfrom, vRecv, [id](int howmuch) {
        LockMain lock(cs_main);
        Misbehaving(id, howmuch);
    });
}

bool PeerLogicValidation::ProcessFilterClearMessage(CNode* pfrom, CDataStream& vRecv)
{
    (void)vRecv;
    return ProcessFilterClear(*pfrom);
}

// The filtered block is built under the peer's filter lock, since another message could replace
// the filter, and is sent after the lock is released. A peer with no filter loaded, or a block
// without transactions, gets no answer at all.
void PeerLogicValidation::ServeFilteredBlock(CNode* pfrom, const CBlock& block)
{
    std::optional<CMerkleBlockData> filtered;
    {
        std::lock_guard<std::recursive_mutex> lock(pfrom->cs_bloomFilter);
        if (pfrom->pBloomFilter && !block.vtx.empty()) filtered.emplace(block, pfrom->pBloomFilter.get(), nullptr);
    }
    if (!filtered) return;
    const CNetMessageMaker maker(pfrom->GetSendProtocolVersion());
    SendNetMessage(pConnman, pfrom, maker.Make(NetMsgType::MERKLEBLOCK, *filtered));
    // The matched transactions follow, as a light client cannot ask for
    // them separately.
    for (const auto& match : filtered->matchedTxs) {
        // The first member of a match is the transaction's position in the block. Transactions go
        // out without witness data.
        SendNetMessage(pConnman, pfrom, maker.Make(TX_NO_WITNESS_FLAG, NetMsgType::TX, block.vtx[match.first]));
    }
}

// ---------------------------------------------------------------------------
// Transaction trickle and fee filter

void PeerLogicValidation::AddTxInventory(CNode* pto, std::vector<CInv>& vInv, int64_t nNowMicros)
{
    if (m_mempool == nullptr) return;
    const CNetMessageMaker maker(pto->GetSendProtocolVersion());
    // The callback runs whenever the list is full: it sends the batch and empties the vector, so
    // that filling can go on. Without the clear the same entries would be sent twice. What remains
    // in vInv at the end is left to the caller.
    AddTxInventoryTo(*pto, vInv, *m_mempool, mapRecentRelay, vRecentRelayExpiry, nNowMicros,
                     [&](std::vector<CInv>& full) {
                         SendNetMessage(pConnman, pto, MakeInvListMessage(maker, NetMsgType::INV, full));
                         full.clear();
                     });
}

void PeerLogicValidation::SendFeeFilter(CNode* pto, int64_t nNowMicros)
{
    if (m_mempool == nullptr) return;
    // Used by the message-handler thread alone; built the first time a
    // filter is due.
    static CFeeFilterQuantizer quantizer(CFeeRatePerKB(1000));
    // Read again at each call, while the quantizer above is built once and kept for the life of
    // the process.
    const InventorySettings settings = InventorySettingsFromArgs();
    SendFeeFilterStep(*pto, *pConnman, *m_mempool, settings, quantizer, nNowMicros);
}

// ---------------------------------------------------------------------------
// Stale tip and outbound peers

void PeerLogicValidation::CheckStaleTipAndExtraPeers(const Consensus::Params& params)
{
    if (pConnman == nullptr) return;
    const int64_t now = CurrentTimeSeconds();
    // Eviction is tried at each run of the task, the stale test below only when its own time has
    // come. Eviction goes first, so if it clears the wish for another outbound peer, a stale tip
    // can set it again in the same run.
    EvictExtraOutboundPeers(now);
    if (now <= nNextStaleTipCheck) return;
    LockMain lock(cs_main);
    // The test is also told whether any block is in flight, since blocks on their way are a sign
    // that the tip may soon move.
    if (TipLooksStale(nLastBlockConnectedTime, CurrentTimeSeconds(), params.nTargetSpacing,
                      !mapBlocksInFlight.empty())) {
        LogMessage("Potential stale tip detected, will try using extra outbound peer (last tip update: %d seconds "
                   "ago)\n",
                   now - nLastBlockConnectedTime);
        pConnman->SetTryAnotherOutboundPeer(true);
    } else if (pConnman->GetTryAnotherOutboundPeer()) {
        pConnman->SetTryAnotherOutboundPeer(false);
    }
    // Counted from the time read at the start of the run. A run at exactly this second still skips
    // the test, as the comparison above includes equality.
    nNextStaleTipCheck = now + STALE_CHECK_INTERVAL;
}

void PeerLogicValidation::EvictExtraOutboundPeers(int64_t timeInSeconds)
{
    // In the usual case there is no surplus peer, and the method ends without taking cs_main.
    if (pConnman->CountExtraOutbound() <= 0) return;
    LockMain lock(cs_main);
    std::vector<ExtraOutboundCandidate> candidates;
    pConnman->ForEachPeer([&](CNode* pnode) {
        // Peers already marked to go and peers protected by the chain-sync check are left out, so
        // neither can be chosen below.
        if (!IsOutboundEvictionCandidate(pnode) || pnode->fMarkedForDisconnect) return;
        const CPeerState* state = FindPeerState(pnode->GetId());
        if (state == nullptr || state->m_chain_sync.m_protected) return;
        candidates.push_back({pnode->GetId(), state->m_last_announce_time});
    });
    // The result is -1 when no candidate is left.
    const NodeId worst = ChooseOutboundToEvict(candidates);
    if (worst == -1) return;
    // Looked up again for the log line alone; the choice has already been made.
    int64_t oldest = 0;
    for (const ExtraOutboundCandidate& c : candidates) {
        if (c.id == worst) oldest = c.lastAnnounceTime;
    }
    // The scan kept ids rather than pointers, so the peer is looked up again here. The callback's
    // result tells whether it was really marked.
    const bool disconnected = pConnman->ApplyToPeer(worst, [&](CNode* pnode) {
        const CPeerState* state = FindPeerState(worst);
        const int inFlight = state ? state->nInFlight : 0;
        // The chosen peer is spared while its connection is too recent or a block is in flight
        // from it. No second choice is made in this run; the next run of the task starts over.
        if (timeInSeconds - pnode->nConnectedTime > MINIMUM_CONNECT_TIME && inFlight == 0) {
            LogCategoryMessage(LogCategory::Net,
                               "disconnecting extra outbound peer=%d (last block announcement received at time %d)\n",
                               worst, oldest);
            pnode->fMarkedForDisconnect = true;
            return true;
        }
        LogCategoryMessage(LogCategory::Net,
                           "keeping outbound peer=%d chosen for eviction (connect time: %d, blocks_in_flight: %d)\n",
                           worst, pnode->nConnectedTime, inFlight);
        return false;
    });
    // The surplus is gone, so the search for another outbound peer stops; otherwise the place just
    // freed would soon be filled again.
    if (disconnected) pConnman->SetTryAnotherOutboundPeer(false);
}

void PeerLogicValidation::CheckOutboundPeerChain(CNode* pto, int64_t timeInSeconds)
{
    CPeerState* state = FindPeerState(pto->GetId());
    if (state == nullptr || chainActive.Tip() == nullptr) return;
    // The check applies to eviction candidates whose header sync has begun. Before that, our not
    // knowing a good block of theirs says nothing about their chain.
    if (state->m_chain_sync.m_protected || !IsOutboundEvictionCandidate(pto) || !state->fHeaderSyncStarted) return;

    const CBlockIndex* best = state->pindexPeerBest;
    const std::string bestText = best ? best->GetBlockHash().HexText() : "<none>";
    // StepChainSyncCheck keeps the deadline and the benchmark in m_chain_sync and returns what is
    // to be done; this method does the sending and the marking.
    switch (StepChainSyncCheck(state->m_chain_sync, best, chainActive.Tip(), timeInSeconds)) {
    case ChainSyncAction::None:
        break;
    case ChainSyncAction::Disconnect:
        LogMessage("Disconnecting outbound peer %d for old chain, best known block = %s\n", pto->GetId(), bestText);
        // This just marks the peer; the connection itself is closed elsewhere.
        pto->fMarkedForDisconnect = true;
        break;
    case ChainSyncAction::SendGetHeaders: {
        // StepChainSyncCheck must have set the benchmark header before it asks for this action.
        // The locator starts at the benchmark's parent, so a peer on the same chain has at least
        // the benchmark itself to send back, whereas starting at the benchmark could bring an
        // empty answer that proves nothing.
        const CBlockIndex* benchmark = state->m_chain_sync.m_work_header;
        assert(benchmark != nullptr);
        LogCategoryMessage(LogCategory::Net,
                           "sending getheaders to outbound peer=%d to verify chain work (current best known "
                           "block:%s, benchmark blockhash: %s)\n",
                           pto->GetId(), bestText, benchmark->GetBlockHash().HexText());
        SendNetMessage(pConnman, pto,
                       MakeGetHeadersMessage(CNetMessageMaker(pto->GetSendProtocolVersion()),
                                             chainActive.BuildLocator(benchmark->pprev), uint256()));
        break;
    }
    }
}
