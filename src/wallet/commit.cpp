// The last step of every wallet send (storing the transaction, offering it
// to the node's pool, listing a key-value operation as pending, announcing
// it), and what keeps unconfirmed wallet transactions alive: the timed
// rebroadcast and the resubmission after start-up.
#include <wallet/wallet.h>

#include <compat/assertions.h>
#include <consensus/validation.h>
#include <net/connman.h>
#include <net/node.h>
#include <net/protocol.h>
#include <policy/txfee_limit.h>
#include <policy/txmempool.h>
#include <script/script.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/utiltime.h>
#include <validation/admission.h>
#include <wallet/storage/db.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// Rebroadcast passes come at most this far apart, and only announce
// transactions received this long before the tip that triggered them.
constexpr uint64_t REBROADCAST_SPREAD_SECONDS = 1800;
constexpr int64_t REBROADCAST_MIN_AGE_SECONDS = 300;

const char* const REJECT_TOO_LONG_CHAIN = "too-long-mempool-chain";

/** The one key-value operation of an accepted version-0x7100 transaction. */
CYeltScript TheYeltOperation(const CTransaction& tx)
{
    std::optional<CYeltScript> found;
    for (const CTxOut& output : tx.vout) {
        CYeltScript operation(output.scriptPubKey);
        if (!operation.isYeltOp()) continue;
        assert(!found && "a key-value transaction with one key-value output");
        found = std::move(operation);
    }
    assert(found && "a key-value transaction with one key-value output");
    return *found;
}

} // namespace

bool CWalletTx::SubmitToMempool(CAmount absurdFee, CValidationState& state)
{
    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    if (mempool.Exists(GetHash())) return false;
    fIsInMempool = AcceptToMemoryPool(mempool, state, tx, nullptr, nullptr, false, absurdFee);
    return fIsInMempool;
}

bool CWalletTx::RelayToPeers(CConnman* connman)
{
    assert(pwallet != nullptr && pwallet->GetBroadcastTransactions());
    if (IsCoinBase() || IsAbandoned() || GetChainDepth() != 0) return false;
    if (!InMempool()) {
        CValidationState state;
        if (!SubmitToMempool(g_maxTxFee.load(), state)) return false;
    }
    LogMessage("Relaying wtx %s\n", GetHash().HexText());
    if (connman == nullptr) return false;
    const CInv inv(INV_TX, GetHash());
    connman->ForEachPeer([&inv](CNode* peer) { peer->QueueInventory(inv); });
    return true;
}

bool CWallet::CommitTransaction(CWalletTx& wtxNew, CReserveKey& reservekey, CConnman* connman,
                                CValidationState& state)
{
    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    std::lock_guard<WalletStateMutex> lock(cs_walletState);

    LogMessage("CommitTransaction:\n%s", wtxNew.tx->ToString());
    // A file that refuses the key's leaving the pool refuses the payment's
    // own record next, which stops the send below.
    (void)reservekey.KeepReservedKey();

    const uint256 txid = wtxNew.GetHash();
    bool written = false;
    try {
        written = AddToWallet(wtxNew, true);
    } catch (const std::runtime_error& e) {
        LogMessage("CommitTransaction(): %s\n", e.what());
    }
    if (!written) {
        // A payment the file does not hold would be forgotten at the next
        // start while peers may still mine it: it is not sent at all.
        LogMessage("CommitTransaction(): transaction %s not written to the wallet file; not sent%s\n", txid.HexText(),
                   pwalletdbFile->WriteOutUnconfirmed()
                       ? ", but the file could not confirm its writes, so the next start may find and send it"
                       : "");
        // The wallet file's own error, as any other of its refused writes answers.
        return state.Error(WalletFileWriteFailed(*pwalletdbFile).what());
    }

    for (const CTxIn& input : wtxNew.tx->vin) {
        const auto spent = mapWallet.find(input.prevout.hash);
        if (spent == mapWallet.end()) continue;
        spent->second.BindToWallet(this);
        const uint256 spentId = spent->first;
        cs_walletState.Notify([this, spentId] { NotifyTransactionChanged(this, spentId, CT_UPDATED); });
    }

    // The stored entry, so that the pool flag lands where the wallet reads it.
    CWalletTx& storedTx = mapWallet.at(txid);
    if (!GetBroadcastTransactions()) return true;

    if (storedTx.SubmitToMempool(g_maxTxFee.load(), state)) {
        if (storedTx.tx->nVersion == YELT_TX_VERSION) {
            const CYeltScript operation = TheYeltOperation(*storedTx.tx);
            std::lock_guard<std::recursive_mutex> poolLock(mempool.poolLock);
            mempool.PendingYeltOps().CommitForWallet(txid, operation);
        }
        (void)storedTx.RelayToPeers(connman);
        return true;
    }

    LogMessage("CommitTransaction(): Transaction cannot be broadcast immediately, %s\n", state.GetRejectReason());
    if (storedTx.tx->nVersion == YELT_TX_VERSION && state.GetRejectReason() == REJECT_TOO_LONG_CHAIN) {
        LogMessage("Abandon the too-long-mempool-chain Tx: %s \n", txid.HexText());
        (void)AbandonWalletTx(txid);
        return false;
    }
    return true;
}

std::vector<uint256> CWallet::RelayTxsOlderThan(int64_t time, CConnman* connman)
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    std::vector<CWalletTx*> due;
    for (auto& entry : mapWallet) {
        if (static_cast<int64_t>(entry.second.nReceivedTime) <= time) due.push_back(&entry.second);
    }
    std::stable_sort(due.begin(), due.end(),
                     [](const CWalletTx* a, const CWalletTx* b) { return a->nReceivedTime < b->nReceivedTime; });
    std::vector<uint256> relayed;
    for (CWalletTx* wtx : due) {
        if (wtx->RelayToPeers(connman)) relayed.push_back(wtx->GetHash());
    }
    return relayed;
}

void CWallet::ResendWalletTransactions(int64_t nBestBlockTime, CConnman* connman)
{
    const int64_t now = CurrentTimeSeconds();
    if (now < nNextRebroadcastTime || !GetBroadcastTransactions()) return;
    const bool firstCall = nNextRebroadcastTime == 0;
    nNextRebroadcastTime = now + static_cast<int64_t>(GetRandomBelow(REBROADCAST_SPREAD_SECONDS));
    if (firstCall) return;
    // Nothing new since the last pass: peers that dropped our
    // transactions have had no reason to take them now.
    if (nLastRebroadcastTime > nBestBlockTime) return;
    nLastRebroadcastTime = now;

    const std::vector<uint256> relayed = RelayTxsOlderThan(nBestBlockTime - REBROADCAST_MIN_AGE_SECONDS, connman);
    if (!relayed.empty()) {
        LogMessage("%s: rebroadcast %u unconfirmed transactions\n", "ResendWalletTransactions", relayed.size());
    }
}

void CWallet::ResubmitPendingTxs()
{
    if (!GetBroadcastTransactions()) return;
    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    std::lock_guard<WalletStateMutex> lock(cs_walletState);

    std::map<int64_t, CWalletTx*> pending;
    for (auto& entry : mapWallet) {
        CWalletTx& wtx = entry.second;
        assert(wtx.GetHash() == entry.first);
        if (wtx.IsCoinBase() || wtx.GetChainDepth() != 0 || wtx.IsAbandoned()) continue;
        pending.emplace(wtx.nOrderPosition, &wtx);
    }
    for (auto& entry : pending) {
        CValidationState state;
        (void)entry.second->SubmitToMempool(g_maxTxFee.load(), state);
    }
}
