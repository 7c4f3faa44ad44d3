// The spend index (which wallet transactions spend which outpoint) and the
// conflict marks that follow it from a transaction to those spending it.
#include <wallet/wallet.h>

#include <compat/assertions.h>
#include <consensus/chain.h>
#include <consensus/chain_queries.h>
#include <consensus/tx_verify.h>
#include <consensus/validation.h>
#include <wallet/walletdb.h>

#include <limits>
#include <mutex>
#include <set>

namespace {

// Two versions of one payment: the same transaction once every input's
// signature script is emptied (a re-signed or malleated copy).
uint256 UnsignedId(const CTransaction& tx)
{
    CMutableTransaction copy(tx);
    for (CTxIn& input : copy.vin) input.scriptSig.clear();
    return copy.ComputeHash();
}

} // namespace

void CWallet::RecordSpends(const COutPoint& outpoint, const uint256& spender)
{
    mapOutpointSpenders.emplace(outpoint, spender);
    const auto range = mapOutpointSpenders.equal_range(outpoint);

    // The spender first in the history gives its metadata to the others.
    const CWalletTx* source = nullptr;
    int64_t best = std::numeric_limits<int32_t>::max();
    for (auto it = range.first; it != range.second; ++it) {
        const auto found = mapWallet.find(it->second);
        if (found == mapWallet.end()) continue;
        if (found->second.nOrderPosition < best) {
            best = found->second.nOrderPosition;
            source = &found->second;
        }
    }
    if (source == nullptr) return;
    const uint256 sourceId = UnsignedId(*source->tx);
    for (auto it = range.first; it != range.second; ++it) {
        const auto found = mapWallet.find(it->second);
        if (found == mapWallet.end() || &found->second == source) continue;
        CWalletTx& copy = found->second;
        if (UnsignedId(*copy.tx) != sourceId) continue;
        copy.mapValue = source->mapValue;
        copy.vOrderFormPairs = source->vOrderFormPairs;
        copy.nSmartTime = source->nSmartTime;
        copy.fCreatedByWallet = source->fCreatedByWallet;
        copy.strSourceAccount = source->strSourceAccount;
    }
}

void CWallet::RecordSpends(const uint256& txid)
{
    const auto it = mapWallet.find(txid);
    assert(it != mapWallet.end());
    const CTransaction& tx = *it->second.tx;
    if (IsCoinBaseTx(tx)) return;
    for (const CTxIn& input : tx.vin) RecordSpends(input.prevout, txid);
}

void CWallet::MarkTxConflicted(const uint256& hashBlock, const uint256& txid)
{
    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    std::lock_guard<WalletStateMutex> lock(cs_walletState);

    int conflictDepth = 0;
    const auto block = mapBlockIndex.find(hashBlock);
    if (block != mapBlockIndex.end() && chainActive.Includes(block->second)) {
        conflictDepth = -(chainActive.Height() - block->second->nHeight + 1);
    }
    if (conflictDepth >= 0) return;

    CWalletDB db(*pwalletdbFile, "r+", false);
    std::set<uint256> pending{txid};
    std::set<uint256> visited;
    while (!pending.empty()) {
        const uint256 now = *pending.begin();
        pending.erase(pending.begin());
        visited.insert(now);
        const auto found = mapWallet.find(now);
        if (found == mapWallet.end()) continue;
        CWalletTx& wtx = found->second;
        // Only a block deeper than what the transaction has now moves it,
        // and only then are its spenders looked at.
        if (conflictDepth >= wtx.GetChainDepth()) continue;
        wtx.nBlockPosition = -1;
        wtx.hashBlock = hashBlock;
        wtx.InvalidateCaches();
        (void)db.StoreTx(wtx);
        for (auto it = mapOutpointSpenders.lower_bound(COutPoint(now, 0));
             it != mapOutpointSpenders.end() && it->first.hash == now; ++it) {
            if (visited.count(it->second) == 0) pending.insert(it->second);
        }
        for (const CTxIn& input : wtx.tx->vin) {
            const auto spent = mapWallet.find(input.prevout.hash);
            if (spent != mapWallet.end()) spent->second.InvalidateCaches();
        }
    }
}
