#include <peerlogic/blockencodings.h>

#include <compat/assertions.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <policy/txmempool.h>
#include <primitives/streams.h>
#include <util/hash.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/version.h>
#include <validation/blockcheck.h>
#include <validation/chainstate.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <unordered_map>

CBlockHeaderAndShortTxIDs MakeCompactBlock(const CBlock& block, bool useWitnessHashes)
{
    assert(!block.vtx.empty());
    CBlockHeaderAndShortTxIDs cb;
    cb.nonce = GetRandomBelow(std::numeric_limits<uint64_t>::max());
    cb.header = block;
    cb.prefilledTxs.push_back(PrefilledTx{0, block.vtx[0]});
    cb.FillShortIdKeys();
    cb.shortTxIds.reserve(block.vtx.size() - 1);
    for (size_t i = 1; i < block.vtx.size(); ++i) {
        const CTransaction& tx = *block.vtx[i];
        cb.shortTxIds.push_back(CompactShortId(cb, useWitnessHashes ? tx.WitnessHash() : tx.GetHash()));
    }
    return cb;
}

uint64_t CompactShortId(const CBlockHeaderAndShortTxIDs& cb, const uint256& hash)
{
    return SipHash24Uint256(cb.shortIdKey0, cb.shortIdKey1, hash) & 0xffffffffffffULL;
}

uint64_t CompactBlockComputeSize(const CBlockHeaderAndShortTxIDs& cb, int version)
{
    CSerializedSizeCounter counter(version);
    cb.Serialize(counter);
    return counter.size();
}

void ReadGetBlockTxnRequest(CDataStream& s, GetBlockTxnRequest& req)
{
    req.blockhash.Unserialize(s);
    req.indexes.clear();
    const uint64_t count = ReadCompactSize(s);
    uint64_t i = 0;
    while (i < count) {
        const uint64_t mark = std::min<uint64_t>(count, i + BLOCK_TXN_INDEX_BATCH);
        req.indexes.resize(mark);
        for (; i < mark; ++i) {
            const uint64_t gap = ReadCompactSize(s);
            if (gap > 0xffff) throw StreamFailure("index overflowed 16 bits");
            req.indexes[i] = static_cast<uint16_t>(gap);
        }
    }
    // Gaps back to positions: each is the previous position + 1 + gap.
    uint16_t offset = 0;
    for (uint16_t& index : req.indexes) {
        if (static_cast<uint64_t>(index) + offset > 0xffff) throw StreamFailure("indexes overflowed 16 bits");
        index = static_cast<uint16_t>(index + offset);
        offset = static_cast<uint16_t>(index + 1);
    }
}

void BlockTxnResponse::ReadFromStream(CDataStream& s)
{
    blockhash.Unserialize(s);
    txs.clear();
    const uint64_t count = ReadCompactSize(s);
    uint64_t i = 0;
    while (i < count) {
        const uint64_t mark = std::min<uint64_t>(count, i + BLOCK_TXN_BATCH);
        txs.resize(mark);
        for (; i < mark; ++i) CTransaction::ReadRefFromStream(s, txs[i]);
    }
}

void AddToExtraTxnRing(ExtraTxnRing& ring, uint64_t& pos, const CTransactionHandle& tx, int64_t capacityOption)
{
    if (capacityOption <= 0 || !tx) return;
    if (ring.empty()) ring.resize(static_cast<size_t>(capacityOption));
    // The ring keeps the size it was given first, whatever the option says later.
    if (pos >= ring.size()) pos = 0;
    ring[pos] = {tx->WitnessHash(), tx};
    pos = (pos + 1) % ring.size();
}

namespace {

// Short ids are already salted hashes; the table uses them as they are, so
// the bucket of an id is the id modulo the bucket count.
struct ShortIdIdentity {
    size_t operator()(uint64_t id) const { return static_cast<size_t>(id); }
};

} // namespace

ReconstructStatus PartiallyDownloadedBlock::InitFromCompactBlock(const CBlockHeaderAndShortTxIDs& cb,
                                                                  const ExtraTxnRing& extra)
{
    if (cb.header.nBits == 0 || (cb.shortTxIds.empty() && cb.prefilledTxs.empty())) return RECONSTRUCT_INVALID;
    if (CompactTxCount(cb) > MAX_COMPACT_BLOCK_TXS) return RECONSTRUCT_INVALID;

    assert(header.nBits == 0 && txn_available.empty());
    header = cb.header;
    txn_available.resize(CompactTxCount(cb));

    int64_t last = -1;
    for (size_t i = 0; i < cb.prefilledTxs.size(); ++i) {
        const CTransactionHandle& tx = cb.prefilledTxs[i].tx;
        if (!tx || (tx->vin.empty() && tx->vout.empty())) return RECONSTRUCT_INVALID;
        last += static_cast<int64_t>(cb.prefilledTxs[i].index) + 1;
        if (last > 0xffff) return RECONSTRUCT_INVALID;
        if (static_cast<uint64_t>(last) > cb.shortTxIds.size() + i) return RECONSTRUCT_INVALID;
        txn_available[last] = tx;
    }
    nPrefilled = cb.prefilledTxs.size();

    // Positions are kept in 32 bits: a compact block may stand for more than
    // 65536 transactions, and every position must stay inside the slots.
    std::unordered_map<uint64_t, uint32_t, ShortIdIdentity> idToPos;
    idToPos.max_load_factor(1.0);
    idToPos.reserve(cb.shortTxIds.size());
    uint32_t offset = 0;
    for (size_t j = 0; j < cb.shortTxIds.size(); ++j) {
        while (txn_available[j + offset]) ++offset;
        const uint64_t id = cb.shortTxIds[j];
        idToPos[id] = static_cast<uint32_t>(j + offset);
        // Ids are chosen by the sender; a crowded bucket means someone aimed
        // for collisions, and the scan would slow down for everyone.
        if (idToPos.bucket_size(idToPos.bucket(id)) > MAX_SHORT_ID_BUCKET_ENTRIES) return RECONSTRUCT_FALLBACK;
    }
    if (idToPos.size() != cb.shortTxIds.size()) return RECONSTRUCT_FALLBACK;

    std::vector<bool> have(txn_available.size(), false);
    if (pPool && !cb.shortTxIds.empty()) {
        std::lock_guard<std::recursive_mutex> lock(pPool->poolLock);
        for (const auto& entry : pPool->witnessHashes) {
            const auto it = idToPos.find(CompactShortId(cb, entry.first));
            if (it != idToPos.end()) {
                const uint32_t p = it->second;
                if (!have[p]) {
                    txn_available[p] = entry.second->GetSharedTx();
                    have[p] = true;
                    ++nFromPool;
                } else if (txn_available[p]) {
                    // Two pool transactions share the id: neither is trusted.
                    txn_available[p].reset();
                    --nFromPool;
                }
            }
            if (nFromPool == cb.shortTxIds.size()) break;
        }
    }

    for (const auto& entry : extra) {
        if (nFromPool == cb.shortTxIds.size()) break;
        if (!entry.second) continue;
        const auto it = idToPos.find(CompactShortId(cb, entry.first));
        if (it == idToPos.end()) continue;
        const uint32_t p = it->second;
        if (!have[p]) {
            txn_available[p] = entry.second;
            have[p] = true;
            ++nFromPool;
            ++nFromExtra;
        } else if (txn_available[p] && txn_available[p]->WitnessHash() != entry.first) {
            // The same transaction in both the pool and the ring is no clash.
            txn_available[p].reset();
            --nFromPool;
            --nFromExtra;
        }
    }

    LogCategoryMessage(LogCategory::CmpctBlock,
                       "Initialized PartiallyDownloadedBlock for block %s using a cmpctblock of size %lu\n",
                       cb.header.GetHash().HexText(), CompactBlockComputeSize(cb, PEER_PROTOCOL_VERSION));
    return RECONSTRUCT_OK;
}

bool PartiallyDownloadedBlock::HasTxAt(size_t i) const
{
    assert(header.nBits != 0);
    assert(i < txn_available.size());
    return static_cast<bool>(txn_available[i]);
}

ReconstructStatus PartiallyDownloadedBlock::ReconstructBlock(CBlock& block,
                                                             const std::vector<CTransactionHandle>& missing)
{
    assert(header.nBits != 0);
    const uint256 id = header.GetHash();
    block = CBlock(header);
    block.vtx.resize(txn_available.size());

    size_t m = 0;
    for (size_t i = 0; i < txn_available.size(); ++i) {
        if (txn_available[i]) {
            block.vtx[i] = std::move(txn_available[i]);
        } else {
            if (m == missing.size()) return RECONSTRUCT_INVALID;
            block.vtx[i] = missing[m++];
        }
    }
    header.ClearAll();
    txn_available.clear();
    if (m != missing.size()) return RECONSTRUCT_INVALID;

    // A missing transaction that arrived as nothing cannot be checked.
    for (const CTransactionHandle& tx : block.vtx) {
        if (!tx) return RECONSTRUCT_INVALID;
    }

    // The header was accepted before the block was asked for: its proof of
    // work is not hashed again (the id ties the header to the block).
    const Consensus::Params& consensus = GetGlobalChainParams().GetConsensus();
    bool powProved = false;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        powProved = id != consensus.hashGenesisBlock && LookupBlockIndex(id) != nullptr;
    }
    CValidationState state;
    if (!CheckBlock(block, state, consensus, true, true, nullptr, powProved)) {
        // A short-id collision gives a wrong transaction and so a wrong
        // merkle root; that is no fault of the sender.
        return state.CorruptionPossible() ? RECONSTRUCT_FALLBACK : RECONSTRUCT_CHECK_FAILED;
    }

    LogCategoryMessage(LogCategory::CmpctBlock,
                       "Successfully reconstructed block %s with %lu txn prefilled, %lu txn from mempool (incl at "
                       "least %lu from extra pool) and %lu txn requested\n",
                       id.HexText(), nPrefilled, nFromPool, nFromExtra, missing.size());
    if (missing.size() < 5) {
        for (const CTransactionHandle& tx : missing) {
            LogCategoryMessage(LogCategory::CmpctBlock, "Reconstructed block %s required tx %s\n", id.HexText(),
                               tx->GetHash().HexText());
        }
    }
    return RECONSTRUCT_OK;
}
