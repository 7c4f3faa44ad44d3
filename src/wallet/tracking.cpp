// Which transactions the wallet keeps and how a kept one changes as the
// pool and the chain move: storing and merging (AddToWallet), the test of
// whether a transaction concerns the wallet, and the chain callbacks.
#include <wallet/wallet.h>

#include <consensus/chain.h>
#include <consensus/validation.h>
#include <crypto/ripemd160.h>
#include <net/timedata.h>
#include <script/keystore.h>
#include <util/args.h>
#include <util/logging.h>
#include <wallet/walletdb.h>
#include <wallet/walletnotify.h>

#include <mutex>

void CScriptKeyCollector::Collect(const CScript& script)
{
    ScriptType type;
    std::vector<CTxDestination> destinations;
    int required = 0;
    if (!GetDestinationsFromScript(script, type, destinations, required)) return;
    for (const CTxDestination& destination : destinations) {
        if (const CKeyID* id = std::get_if<CKeyID>(&destination)) {
            if (m_store.HaveKey(*id)) m_keys.push_back(*id);
        } else if (const CScriptID* sid = std::get_if<CScriptID>(&destination)) {
            CScript redeem;
            if (m_store.FindRedeemScript(*sid, redeem)) Collect(redeem);
        } else if (const WitnessV0ScriptHash* wsh = std::get_if<WitnessV0ScriptHash>(&destination)) {
            // The witness script is stored under the RIPEMD-160 of its SHA-256.
            CScriptID id;
            CRipemd160Context().Update(wsh->begin(), wsh->size()).Finish(id.begin());
            CScript redeem;
            if (m_store.FindRedeemScript(id, redeem)) Collect(redeem);
        } else if (const WitnessV0KeyHash* wkh = std::get_if<WitnessV0KeyHash>(&destination)) {
            const CKeyID id{static_cast<const Blob160&>(*wkh)};
            if (m_store.HaveKey(id)) m_keys.push_back(id);
        }
    }
}

bool CWallet::AddToWallet(const CWalletTx& wtxIn, bool flushOnClose)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    CWalletDB db(*pwalletdbFile, "r+", flushOnClose);

    const uint256 txid = wtxIn.GetHash();
    const auto known = mapWallet.find(txid);
    const bool isNew = known == mapWallet.end();
    // The change is made on a copy, and memory takes it only once its record
    // is in the file: a refused write leaves the wallet as its file, and a
    // repeat of the call writes it again.
    CWalletTx staged = isNew ? wtxIn : known->second;
    staged.BindToWallet(this);

    bool updated = false;
    if (isNew) {
        staged.nReceivedTime = static_cast<uint32_t>(GetNetworkAdjustedTime());
        staged.nOrderPosition = nNextOrderPos;
        staged.nSmartTime = ComputeTimeSmart(staged);
    } else {
        // Only news is merged: a notification without a block never clears
        // the stored block, and the annotations and times stay.
        if (!wtxIn.BlockHashUnset() && wtxIn.hashBlock != staged.hashBlock) {
            staged.hashBlock = wtxIn.hashBlock;
            updated = true;
        }
        if (wtxIn.hashBlock.IsZero() && staged.IsAbandoned()) {
            staged.hashBlock = uint256();
            updated = true;
        }
        if (wtxIn.nBlockPosition != -1 && wtxIn.nBlockPosition != staged.nBlockPosition) {
            staged.nBlockPosition = wtxIn.nBlockPosition;
            updated = true;
        }
        if (wtxIn.fCreatedByWallet != 0 && wtxIn.fCreatedByWallet != staged.fCreatedByWallet) {
            staged.fCreatedByWallet = wtxIn.fCreatedByWallet;
            updated = true;
        }
        if (wtxIn.tx->HasWitness() && !staged.tx->HasWitness()) {
            staged.tx = wtxIn.tx;
            updated = true;
        }
    }

    LogMessage("AddToWallet %s  %s%s\n", txid.HexText(), isNew ? "new" : "", updated ? "update" : "");

    // A counter the file took ahead of a refused record only leaves a gap.
    if (isNew && (!db.StoreOrderPosNext(nNextOrderPos + 1) || !db.StoreTx(staged))) return false;
    if (updated && !db.StoreTx(staged)) return false;

    CWalletTx* wtx;
    if (isNew) {
        wtx = &mapWallet.emplace(txid, std::move(staged)).first->second;
        wtx->BindToWallet(this);
        ++nNextOrderPos;
        wtx->itOrderedEntry = mapOrderedItems.emplace(wtx->nOrderPosition, std::make_pair(wtx, nullptr));
        RecordSpends(txid);
    } else {
        wtx = &known->second;
        if (updated) {
            wtx->hashBlock = staged.hashBlock;
            wtx->nBlockPosition = staged.nBlockPosition;
            wtx->fCreatedByWallet = staged.fCreatedByWallet;
            wtx->tx = staged.tx;
        }
    }

    wtx->InvalidateCaches();
    const ChangeType change = isNew ? CT_NEW : CT_UPDATED;
    cs_walletState.Notify([this, txid, change] { NotifyTransactionChanged(this, txid, change); });

    const std::string command = g_argStore.GetStrArg("-walletnotify", "");
    if (!command.empty()) QueueWalletNotifyCommand(FormatWalletNotifyCommand(command, txid));
    return true;
}

bool CWallet::AddToWalletIfInvolvingMe(const CTransactionHandle& tx, const CBlockIndex* pindex, int position,
                                       bool update)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    const uint256& txid = tx->GetHash();
    if (pindex != nullptr) {
        for (const CTxIn& input : tx->vin) {
            const auto range = mapOutpointSpenders.equal_range(input.prevout);
            for (auto it = range.first; it != range.second; ++it) {
                if (it->second == txid) continue;
                LogMessage("Transaction %s (in block %s) conflicts with wallet transaction %s (both spend %s:%i)\n",
                           txid.HexText(), pindex->GetBlockHash().HexText(), it->second.HexText(),
                           input.prevout.hash.HexText(), input.prevout.n);
                MarkTxConflicted(pindex->GetBlockHash(), it->second);
            }
        }
    }

    const bool known = mapWallet.count(txid) != 0;
    if (known && !update) return false;
    if (!known && !TxHasMineOutput(*tx) && !TxDebitsWallet(*tx)) return false;

    // A payment to a pool key shows that every earlier key of that pool
    // has been handed out (by this wallet or a restored copy of it).
    for (const CTxOut& output : tx->vout) {
        std::vector<CKeyID> keys;
        CScriptKeyCollector(*this, keys).Collect(output.scriptPubKey);
        for (const CKeyID& key : keys) {
            const auto found = m_keypool_index_by_key.find(key);
            if (found == m_keypool_index_by_key.end()) continue;
            LogMessage("%s: Detected a used keypool key, mark all keypool key up to this key as used\n",
                       "AddToWalletIfInvolvingMe");
            MarkPoolKeysUsedUpTo(found->second);
            if (!TopUpKeyPool()) LogMessage("%s: Topping up keypool failed (locked wallet)\n", "AddToWalletIfInvolvingMe");
        }
    }

    CWalletTx wtx(this, tx);
    if (pindex != nullptr) wtx.SetContainingBlock(pindex, position);
    return AddToWallet(wtx, false);
}

void CWallet::SyncWalletTransaction(const CTransactionHandle& tx, const CBlockIndex* pindex, int position)
{
    if (!AddToWalletIfInvolvingMe(tx, pindex, position, true)) return;
    // The outputs it spends are spent now: their available credit changed.
    for (const CTxIn& input : tx->vin) {
        const auto it = mapWallet.find(input.prevout.hash);
        if (it != mapWallet.end()) it->second.InvalidateCaches();
    }
}

void CWallet::TransactionAddedToMempool(const CTransactionHandle& tx)
{
    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    SyncWalletTransaction(tx, nullptr, 0);
    const auto it = mapWallet.find(tx->GetHash());
    if (it != mapWallet.end()) it->second.fIsInMempool = true;
}

void CWallet::BlockConnected(const std::shared_ptr<const CBlock>& block, const CBlockIndex* pindex,
                             const std::vector<CTransactionHandle>& txnConflicted)
{
    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    for (const CTransactionHandle& tx : txnConflicted) {
        SyncWalletTransaction(tx, nullptr, 0);
        MempoolEntryRemoved(tx);
    }
    for (size_t i = 0; i < block->vtx.size(); ++i) {
        SyncWalletTransaction(block->vtx[i], pindex, static_cast<int>(i));
        MempoolEntryRemoved(block->vtx[i]);
    }
    pindexLastProcessed = pindex;
}

void CWallet::BlockDisconnected(const std::shared_ptr<const CBlock>& block)
{
    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    // The stored block stays: the depth is computed against the active
    // chain, where the disconnected block no longer counts.
    for (const CTransactionHandle& tx : block->vtx) SyncWalletTransaction(tx, nullptr, 0);
}
