// Giving up unconfirmed transactions, the mempool-removal callback, marking
// a transaction replaced, signing a wallet transaction's inputs, and the
// renumbering of the history's order positions.
#include <wallet/wallet.h>

#include <consensus/chain.h>
#include <consensus/validation.h>
#include <signing/sign.h>
#include <util/logging.h>
#include <wallet/walletdb.h>

#include <algorithm>
#include <list>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace {

// The load outcomes this file returns; the numbering is fixed with the type.
constexpr WalletLoadStatus RENUMBER_OK = static_cast<WalletLoadStatus>(0);
constexpr WalletLoadStatus RENUMBER_FAILED = static_cast<WalletLoadStatus>(4);

const int32_t SIGHASH_ALL_TYPE = 1;

} // namespace

bool CWallet::AbandonWalletTx(const uint256& txid, bool* refusedByFile)
{
    if (refusedByFile != nullptr) *refusedByFile = false;
    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    std::lock_guard<WalletStateMutex> lock(cs_walletState);

    const auto root = mapWallet.find(txid);
    if (root == mapWallet.end()) return false;
    if (root->second.GetChainDepth() > 0 || root->second.InMempool()) return false;

    // The walk first only finds what it would abandon, so that a refusal
    // changes nothing. A descendant still in the pool (its removal not yet
    // delivered) refuses the whole walk: abandoning the parent would show
    // coins as spendable that the pool spends. So does a descendant in a
    // block, which a consistent wallet cannot hold.
    std::vector<CWalletTx*> abandon;
    std::set<uint256> pending{txid};
    std::set<uint256> visited;
    while (!pending.empty()) {
        const uint256 now = *pending.begin();
        pending.erase(pending.begin());
        visited.insert(now);
        const auto found = mapWallet.find(now);
        if (found == mapWallet.end()) continue;
        CWalletTx& wtx = found->second;
        const int depth = wtx.GetChainDepth();
        if (depth > 0) {
            LogMessage("AbandonWalletTx: %s spends %s and is in a block; nothing abandoned\n", now.HexText(),
                       txid.HexText());
            return false;
        }
        if (depth < 0 || wtx.IsAbandoned()) continue;
        if (wtx.InMempool()) {
            LogMessage("AbandonWalletTx: %s spends %s and is still in the pool; nothing abandoned\n", now.HexText(),
                       txid.HexText());
            return false;
        }
        abandon.push_back(&wtx);
        for (auto it = mapOutpointSpenders.lower_bound(COutPoint(now, 0));
             it != mapOutpointSpenders.end() && it->first.hash == now; ++it) {
            if (visited.count(it->second) == 0) pending.insert(it->second);
        }
    }

    // Every mark goes in with one commit, and memory takes them only once it
    // is in the file: a refused write abandons nothing, so no coin is freed
    // that the next start would find spent again.
    if (!abandon.empty()) {
        CWalletDB db(*pwalletdbFile, "r+", true);
        // A wallet without a file (the tests') stores nothing and refuses nothing.
        const bool stored = db.Database().HasDatabase();
        bool written = !stored || db.TxnBegin();
        for (const CWalletTx* wtx : abandon) {
            if (!written) break;
            CWalletTx marked = *wtx;
            marked.nBlockPosition = -1;
            marked.hashBlock = hashAbandonMarker;
            written = db.StoreTx(marked);
        }
        if (stored && written) {
            written = db.TxnCommit();
        } else if (stored) {
            (void)db.TxnAbort();
        }
        if (!written) {
            LogMessage("AbandonWalletTx: the wallet file did not take the marks of %s; nothing abandoned\n",
                       txid.HexText());
            if (refusedByFile != nullptr) *refusedByFile = true;
            return false;
        }
    }
    for (CWalletTx* wtx : abandon) {
        wtx->nBlockPosition = -1;
        wtx->hashBlock = hashAbandonMarker;
        wtx->InvalidateCaches();
        const uint256 id = wtx->GetHash();
        cs_walletState.Notify([this, id] { NotifyTransactionChanged(this, id, CT_UPDATED); });
        for (const CTxIn& input : wtx->tx->vin) {
            const auto spent = mapWallet.find(input.prevout.hash);
            if (spent != mapWallet.end()) spent->second.InvalidateCaches();
        }
    }
    return true;
}

bool CWallet::CanAbandonTx(const uint256& txid) const
{
    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    const CWalletTx* wtx = LookupWalletTx(txid);
    return wtx != nullptr && !wtx->IsAbandoned() && wtx->GetChainDepth() <= 0 && !wtx->InMempool();
}

bool CWallet::MarkReplaced(const uint256& originalId, const uint256& replacementId)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    const auto it = mapWallet.find(originalId);
    if (it == mapWallet.end()) return false;
    CWalletTx& wtx = it->second;
    if (wtx.mapValue.count("replaced_by_txid") != 0) return false;
    // Memory takes the mark once the file holds it.
    CWalletTx marked = wtx;
    marked.mapValue["replaced_by_txid"] = replacementId.HexText();

    bool written;
    {
        CWalletDB db(*pwalletdbFile, "r+", true);
        written = db.StoreTx(marked);
    }
    if (!written) {
        LogMessage("%s: Updating walletdb tx %s failed\n", "MarkReplaced", originalId.HexText());
        return false;
    }
    wtx.mapValue = marked.mapValue;
    cs_walletState.Notify([this, originalId] { NotifyTransactionChanged(this, originalId, CT_UPDATED); });
    return true;
}

void CWallet::MempoolEntryRemoved(CTransactionHandle tx)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    const auto it = mapWallet.find(tx->GetHash());
    if (it != mapWallet.end()) it->second.fIsInMempool = false;
}

bool CWallet::SignWalletTx(CMutableTransaction& mtx) const
{
    // Every signature hash is taken over the transaction as given.
    const CTransaction copy(mtx);
    for (uint32_t n = 0; n < mtx.vin.size(); ++n) {
        const COutPoint& prevout = copy.vin[n].prevout;
        const auto it = mapWallet.find(prevout.hash);
        if (it == mapWallet.end() || prevout.n >= it->second.tx->vout.size()) return false;
        const CTxOut& spent = it->second.tx->vout[prevout.n];
        const TransactionSignatureCreator creator(*this, &copy, n, spent.nValue, SIGHASH_ALL_TYPE);
        InputSignatureData data;
        if (!ProduceScriptSignature(creator, spent.scriptPubKey, data)) return false;
        ApplySignatureDataToInput(mtx, n, data);
    }
    return true;
}

WalletLoadStatus CWallet::RenumberTxOrder()
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    CWalletDB db(*pwalletdbFile, "r+", true);

    // Transactions in id order, then the empty account's entries in file
    // order; a stable sort by time keeps that order among equal times.
    std::list<CAccountEntry> entries;
    db.ListAccountCreditDebit("", entries);
    using Item = std::pair<CWalletTx*, CAccountEntry*>;
    std::vector<std::pair<int64_t, Item>> items;
    for (auto& entry : mapWallet) items.emplace_back(entry.second.nReceivedTime, Item(&entry.second, nullptr));
    for (CAccountEntry& entry : entries) items.emplace_back(entry.nEntryTime, Item(nullptr, &entry));
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    const auto store = [&db](const Item& item) {
        if (item.first != nullptr) return db.StoreTx(*item.first);
        return db.StoreAccountEntry(item.second->nEntryNumber, *item.second);
    };

    nNextOrderPos = 0;
    std::vector<int64_t> offsets;
    for (const auto& timed : items) {
        const Item& item = timed.second;
        int64_t& position = item.first != nullptr ? item.first->nOrderPosition : item.second->nOrderPosition;
        if (position == -1) {
            position = nNextOrderPos++;
            offsets.push_back(position);
            if (!store(item)) return RENUMBER_FAILED;
            continue;
        }
        // Every position handed out at or below this one pushes it up by one.
        const int64_t shift = std::count_if(offsets.begin(), offsets.end(), [position](int64_t o) { return o <= position; });
        position += shift;
        nNextOrderPos = std::max(nNextOrderPos, position + 1);
        if (shift != 0 && !store(item)) return RENUMBER_FAILED;
    }
    (void)db.StoreOrderPosNext(nNextOrderPos);
    return RENUMBER_OK;
}

WalletLoadStatus CWallet::RemoveSelectedTxs(std::vector<uint256>& requested, std::vector<uint256>& removed)
{
    WalletLoadStatus result;
    {
        CWalletDB db(*pwalletdbFile, "cr+", true);
        result = db.ZapSelectedTxs(requested, removed);
    }
    for (const uint256& id : removed) {
        const auto it = mapWallet.find(id);
        if (it == mapWallet.end()) continue;
        mapOrderedItems.erase(it->second.itOrderedEntry);
        mapWallet.erase(it);
    }
    if (result == LOAD_NEED_REWRITE) {
        (void)RewriteFileWithoutKeyPool();
        return LOAD_NEED_REWRITE;
    }
    if (result != LOAD_OK) return result;
    InvalidateTxCaches();
    return LOAD_OK;
}
