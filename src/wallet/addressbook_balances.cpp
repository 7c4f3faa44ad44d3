// CWallet: what the address book and the accounts add up to. The balance of
// an account, the groups of addresses that spending together reveals as one
// owner's, the balance of each address, the birth time of every key for the
// key dump, and the coins grouped by the address their change came from.
#include <wallet/wallet.h>

#include <consensus/chain.h>
#include <consensus/chain_queries.h>
#include <consensus/validation.h>
#include <validation/blockcheck.h>
#include <wallet/walletdb.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

/** How far below the tip the reference block of keys never paid lies. */
constexpr int KEY_BIRTH_REFERENCE_DEPTH = 144;
/** How much earlier than its first block a key may have been made, in seconds. */
constexpr int64_t KEY_BIRTH_WINDOW = 7200;

} // namespace

CAmount CWallet::GetAccountBalance(OwnershipFilter filter, int minDepth,
                                   const std::optional<std::string>& account) const
{
    CAmount balance = 0;
    {
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        std::lock_guard<WalletStateMutex> lock(cs_walletState);
        for (const auto& pair : mapWallet) {
            const CWalletTx& wtx = pair.second;
            const int depth = wtx.GetChainDepth();
            if (depth < 0 || !CheckTxFinalForNextBlock(*wtx.tx, -1) || wtx.BlocksToMaturity() > 0) continue;
            // An abandoned transaction sits at depth 0, yet its coins are the
            // wallet's again: its debit would be taken a second time when
            // they are spent (or by the transaction that replaced it).
            if (wtx.IsAbandoned()) continue;

            CAmount debit = wtx.GetCachedDebit(filter);
            const bool outgoing = debit > 0;
            for (const CTxOut& output : wtx.tx->vout) {
                if (outgoing && IsChangeOutput(output)) {
                    debit -= output.nValue;
                } else if (PassesFilter(IsMineOutput(output), filter) && depth >= minDepth &&
                           (!account || *account == AccountLabelOfScript(output.scriptPubKey))) {
                    balance += output.nValue;
                }
            }
            if (outgoing && (!account || *account == wtx.strSourceAccount)) balance -= debit;
        }
    }
    if (account) {
        CWalletDB db(*pwalletdbFile, "r+");
        balance += db.SumAccountEntries(*account);
    }
    return balance;
}

std::set<std::set<CTxDestination>> CWallet::GroupAddressesByOwnership() const
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    std::set<std::set<CTxDestination>> rawGroups;
    for (const auto& pair : mapWallet) {
        const CTransaction& tx = *pair.second.tx;
        if (!tx.vin.empty()) {
            // Inputs signed together, and the change they paid, are one owner's.
            std::set<CTxDestination> group;
            bool spentFromWallet = false;
            for (const CTxIn& input : tx.vin) {
                if (IsMineInput(input) == OWN_NO) continue;
                const CWalletTx& prev = mapWallet.at(input.prevout.hash);
                CTxDestination destination;
                if (!GetDestinationFromScript(prev.tx->vout[input.prevout.n].scriptPubKey, destination)) continue;
                group.insert(destination);
                spentFromWallet = true;
            }
            if (spentFromWallet) {
                for (const CTxOut& output : tx.vout) {
                    CTxDestination destination;
                    if (IsChangeOutput(output) && GetDestinationFromScript(output.scriptPubKey, destination)) {
                        group.insert(destination);
                    }
                }
            }
            if (!group.empty()) rawGroups.insert(std::move(group));
        }
        for (const CTxOut& output : tx.vout) {
            CTxDestination destination;
            if (IsMineOutput(output) != OWN_NO && GetDestinationFromScript(output.scriptPubKey, destination)) {
                rawGroups.insert({destination});
            }
        }
    }

    // Merge every raw group with the merged groups that share a destination.
    std::set<std::shared_ptr<std::set<CTxDestination>>> merged;
    std::map<CTxDestination, std::shared_ptr<std::set<CTxDestination>>> groupOf;
    for (const std::set<CTxDestination>& raw : rawGroups) {
        auto unionGroup = std::make_shared<std::set<CTxDestination>>(raw);
        for (const CTxDestination& destination : raw) {
            const auto found = groupOf.find(destination);
            if (found == groupOf.end() || merged.erase(found->second) == 0) continue;
            unionGroup->insert(found->second->begin(), found->second->end());
        }
        merged.insert(unionGroup);
        for (const CTxDestination& destination : *unionGroup) groupOf[destination] = unionGroup;
    }

    std::set<std::set<CTxDestination>> result;
    for (const auto& group : merged) result.insert(*group);
    return result;
}

std::map<CTxDestination, CAmount> CWallet::GetBalancesByAddress() const
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    std::map<CTxDestination, CAmount> balances;
    for (const auto& pair : mapWallet) {
        const CWalletTx& wtx = pair.second;
        if (!wtx.IsTrustedForSpending() || (wtx.IsCoinBase() && wtx.BlocksToMaturity() > 0)) continue;
        const int depth = wtx.GetChainDepth();
        if (depth < (wtx.GetCachedDebit(OWNERSHIP_ALL) > 0 ? 0 : 1)) continue;
        for (uint32_t i = 0; i < wtx.tx->vout.size(); ++i) {
            const CTxOut& output = wtx.tx->vout[i];
            CTxDestination destination;
            if (IsMineOutput(output) == OWN_NO || !GetDestinationFromScript(output.scriptPubKey, destination)) {
                continue;
            }
            balances[destination] += IsOutputSpent(pair.first, i) ? 0 : output.nValue;
        }
    }
    return balances;
}

void CWallet::CollectKeyBirthTimes(std::map<CTxDestination, int64_t>& birthTimes) const
{
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    birthTimes.clear();
    for (const auto& meta : mapKeyBirthMetadata) {
        if (meta.second.nBirthTime != 0) birthTimes[meta.first] = meta.second.nBirthTime;
    }

    // Keys without a time are dated by the first block that pays them, or
    // by a block a day below the tip; both less the key-time window.
    const CBlockIndex* reference =
        chainActive.AtHeight(std::max(0, chainActive.Height() - KEY_BIRTH_REFERENCE_DEPTH));
    if (reference == nullptr) return;
    std::map<CKeyID, const CBlockIndex*> firstBlock;
    for (const CKeyID& id : ListKeyIds()) {
        if (birthTimes.count(id) == 0) firstBlock[id] = reference;
    }
    if (firstBlock.empty()) return;

    std::vector<CKeyID> paid;
    for (const auto& pair : mapWallet) {
        const CWalletTx& wtx = pair.second;
        const auto block = mapBlockIndex.find(wtx.hashBlock);
        if (block == mapBlockIndex.end() || !chainActive.Includes(block->second)) continue;
        const int height = block->second->nHeight;
        for (const CTxOut& output : wtx.tx->vout) {
            paid.clear();
            CScriptKeyCollector(*this, paid).Collect(output.scriptPubKey);
            for (const CKeyID& id : paid) {
                const auto first = firstBlock.find(id);
                if (first != firstBlock.end() && first->second->nHeight > height) first->second = block->second;
            }
        }
    }
    for (const auto& first : firstBlock) birthTimes[first.first] = first.second->GetBlockTime() - KEY_BIRTH_WINDOW;
}

std::map<CTxDestination, std::vector<COutput>> CWallet::GroupCoinsByAddress() const
{
    std::map<CTxDestination, std::vector<COutput>> grouped;
    // The listing's entries point into mapWallet: the locks are taken before
    // it and held until the grouping is done, so no entry goes in between.
    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    std::vector<COutput> coins;
    CollectAvailableCoins(coins, true, nullptr, 1, MAX_AMOUNT, MAX_AMOUNT, 0, 0, LISTING_MAX_DEPTH);

    CTxDestination destination;
    for (const COutput& coin : coins) {
        if (!coin.spendable) continue;
        const CTxOut origin = FindNonChangeAncestorOutput(*coin.walletTx->tx, coin.outputIndex);
        if (GetDestinationFromScript(origin.scriptPubKey, destination)) grouped[destination].push_back(coin);
    }

    std::vector<COutPoint> locked;
    ListLockedOutpoints(locked);
    for (const COutPoint& outpoint : locked) {
        const auto it = mapWallet.find(outpoint.hash);
        if (it == mapWallet.end()) continue;
        const CWalletTx& wtx = it->second;
        const int depth = wtx.GetChainDepth();
        if (depth < 0 || outpoint.n >= wtx.tx->vout.size()) continue;
        if (IsMineOutput(wtx.tx->vout[outpoint.n]) != OWN_SPENDABLE) continue;
        const CTxOut origin = FindNonChangeAncestorOutput(*wtx.tx, static_cast<int>(outpoint.n));
        if (GetDestinationFromScript(origin.scriptPubKey, destination)) {
            grouped[destination].push_back(COutput{&wtx, static_cast<int>(outpoint.n), depth, true, true, false});
        }
    }
    return grouped;
}

CTxOut CWallet::FindNonChangeAncestorOutput(const CTransaction& tx, int outputIndex) const
{
    if (outputIndex < 0 || static_cast<size_t>(outputIndex) >= tx.vout.size()) return CTxOut();
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    const CTransaction* current = &tx;
    uint32_t n = static_cast<uint32_t>(outputIndex);
    while (IsChangeOutput(current->vout[n]) && !current->vin.empty()) {
        const COutPoint& prevout = current->vin[0].prevout;
        const auto it = mapWallet.find(prevout.hash);
        if (it == mapWallet.end()) break;
        const CTransaction& prev = *it->second.tx;
        if (prevout.n >= prev.vout.size() || IsMineOutput(prev.vout[prevout.n]) == OWN_NO) break;
        current = &prev;
        n = prevout.n;
    }
    return current->vout[n];
}
