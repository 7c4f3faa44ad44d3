// Transaction relay and orphans, compact blocks, filtered blocks, the
// transaction trickle, the fee filter and the stale-tip check of the
// message processor.
#include <peerlogic/net_processing.h>

#include <consensus/chain.h>
#include <consensus/validation.h>
#include <primitives/block.h>
#include <primitives/streams.h>
#include <storage/blockstore.h>

int RemoveOrphan(const uint256& txid)
{
    // Nothing is stored as an orphan yet.
    (void)txid;
    return 0;
}

void RemoveOrphansOfPeer(NodeId id)
{
    // Nothing is stored as an orphan yet.
    (void)id;
}

std::shared_ptr<PartiallyDownloadedBlock> NewPartialBlock(CMemPool* pool)
{
    // No compact fetch yet: requests carry no partial block.
    (void)pool;
    return nullptr;
}

bool PeerLogicValidation::ProcessTxMessage(CNode* pfrom, CDataStream& vRecv, int64_t nTimeReceived,
                                           const CChainParams& params, std::atomic<bool>& interrupt)
{
    // Transactions are not relayed yet: ignored.
    (void)pfrom, (void)vRecv, (void)nTimeReceived, (void)params, (void)interrupt;
    return true;
}

bool PeerLogicValidation::ProcessCmpctBlockMessage(CNode* pfrom, CDataStream& vRecv, int64_t nTimeReceived,
                                                   const CChainParams& params, std::atomic<bool>& interrupt)
{
    // Compact blocks are not read yet: ignored.
    (void)pfrom, (void)vRecv, (void)nTimeReceived, (void)params, (void)interrupt;
    return true;
}

bool PeerLogicValidation::ProcessGetBlockTxnMessage(CNode* pfrom, CDataStream& vRecv, const CChainParams& params,
                                                    std::atomic<bool>& interrupt)
{
    // Block transaction requests are not answered yet: ignored.
    (void)pfrom, (void)vRecv, (void)params, (void)interrupt;
    return true;
}

bool PeerLogicValidation::ProcessBlockTxnMessage(CNode* pfrom, CDataStream& vRecv, const CChainParams& params,
                                                 std::atomic<bool>& interrupt)
{
    // Block transactions are not read yet: ignored.
    (void)pfrom, (void)vRecv, (void)params, (void)interrupt;
    return true;
}

bool PeerLogicValidation::ProcessFilterLoadMessage(CNode* pfrom, CDataStream& vRecv)
{
    // Bloom filters are not kept yet: ignored.
    (void)pfrom, (void)vRecv;
    return true;
}

bool PeerLogicValidation::ProcessFilterAddMessage(CNode* pfrom, CDataStream& vRecv)
{
    // Bloom filters are not kept yet: ignored.
    (void)pfrom, (void)vRecv;
    return true;
}

bool PeerLogicValidation::ProcessFilterClearMessage(CNode* pfrom, CDataStream& vRecv)
{
    // Bloom filters are not kept yet: ignored.
    (void)pfrom, (void)vRecv;
    return true;
}

void PeerLogicValidation::ServeFilteredBlock(CNode* pfrom, const CBlock& block)
{
    // Filtered blocks are not served yet: ignored.
    (void)pfrom, (void)block;
}

void PeerLogicValidation::ServeCompactBlock(CNode* pfrom, const CBlockIndex* pindex,
                                            const std::shared_ptr<const CBlock>& block,
                                            const Consensus::Params& params)
{
    // No compact form yet: the full block in the peer's witness form, so the peer still gets it.
    (void)pindex, (void)params;
    const CPeerState* state = FindPeerState(pfrom->GetId());
    const int flags = (state && state->fCompactWitness) ? 0 : TX_NO_WITNESS_FLAG;
    SendNetMessage(pConnman, pfrom,
                   MakeBlockMessage(CNetMessageMaker(pfrom->GetSendProtocolVersion()), flags, *block));
}

bool PeerLogicValidation::SendCompactAnnouncement(CNode* pto, const CBlockIndex* pindex,
                                                  const Consensus::Params& params)
{
    // No compact form yet: the caller announces by "headers" or "inv".
    (void)pto, (void)pindex, (void)params;
    return false;
}

void PeerLogicValidation::AddTxInventory(CNode* pto, std::vector<CInv>& vInv, int64_t nNowMicros)
{
    // Transactions are not announced yet: ignored.
    (void)pto, (void)vInv, (void)nNowMicros;
}

void PeerLogicValidation::SendFeeFilter(CNode* pto, int64_t nNowMicros)
{
    // No fee filter is sent yet: ignored.
    (void)pto, (void)nNowMicros;
}

void PeerLogicValidation::CheckStaleTipAndExtraPeers(const Consensus::Params& params)
{
    // No stale-tip test yet: ignored.
    (void)params;
}

void PeerLogicValidation::EvictExtraOutboundPeers(int64_t timeInSeconds)
{
    // No outbound eviction yet: ignored.
    (void)timeInSeconds;
}

void PeerLogicValidation::CheckOutboundPeerChain(CNode* pto, int64_t timeInSeconds)
{
    // No chain-sync check yet: ignored.
    (void)pto, (void)timeInSeconds;
}

void PeerLogicValidation::NewPoWValidBlock(const CBlockIndex* pindex, const std::shared_ptr<const CBlock>& block)
{
    // No early compact announcement yet: ignored.
    (void)pindex, (void)block;
}

void PeerLogicValidation::MaybeSetPeerAsAnnouncingHeaderAndIDs(NodeId id, CConnman* connman)
{
    // No high-bandwidth peers yet: ignored.
    (void)id, (void)connman;
}
