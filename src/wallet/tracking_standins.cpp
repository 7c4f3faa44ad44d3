/*
 * Sorts wallet transactions and accounting entries into one list by time, then walks it once,
 * filling in missing history positions, raising later ones and writing the changed records; the
 * rescan does nothing.
 */
#include <wallet/tracking_standins.h>

#include <wallet/wallet.h>
#include <wallet/walletdb.h>

#include <algorithm>
#include <list>
#include <utility>
#include <vector>

WalletLoadStatus StandInRenumberTxOrder(CWallet& wallet)
{
    std::lock_guard<WalletStateMutex> lock(wallet.cs_walletState);
    CWalletDB db(*wallet.pwalletdbFile, "r+", true);

    std::list<CAccountEntry> entries;
    db.ListAccountCreditDebit("", entries);
    // Transactions in map order, then the entries; equal times keep that order.
    std::vector<std::pair<int64_t, std::pair<CWalletTx*, CAccountEntry*>>> items;
    for (auto& pair : wallet.mapWallet) {
        items.emplace_back(pair.second.nReceivedTime, std::make_pair(&pair.second, nullptr));
    }
    for (CAccountEntry& entry : entries) items.emplace_back(entry.nEntryTime, std::make_pair(nullptr, &entry));
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    const auto store = [&db](const std::pair<CWalletTx*, CAccountEntry*>& item) {
        if (item.first != nullptr) return db.StoreTx(*item.first);
        return db.StoreAccountEntry(item.second->nEntryNumber, *item.second);
    };

    wallet.nNextOrderPos = 0;
    std::vector<int64_t> offsets;
    for (const auto& timed : items) {
        const auto& item = timed.second;
        // A reference, so a transaction changes in mapWallet itself, while an entry changes only
        // in the local list and the file.
        int64_t& position = item.first != nullptr ? item.first->nOrderPosition : item.second->nOrderPosition;
        if (position == -1) {
            position = wallet.nNextOrderPos++;
            offsets.push_back(position);
            if (!store(item)) return LOAD_FAILED;
            continue;
        }
        // Each position handed out so far at or below this one raises it by one. With 0, -1, 1 in
        // time order, the second item gets 1 and the third moves from 1 to 2.
        const int64_t shift = std::count_if(offsets.begin(), offsets.end(), [position](int64_t o) { return o <= position; });
        position += shift;
        // Stored positions need not rise with time; the maximum keeps the counter from falling
        // back.
        wallet.nNextOrderPos = std::max(wallet.nNextOrderPos, position + 1);
        if (shift != 0 && !store(item)) return LOAD_FAILED;
    }
    (void)db.StoreOrderPosNext(wallet.nNextOrderPos);
    return LOAD_OK;
}

const CBlockIndex* StandInScanChainForWalletTxs(CWallet&, const CBlockIndex*, bool) { return nullptr; }
