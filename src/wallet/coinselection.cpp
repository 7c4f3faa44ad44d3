// Coin selection: the listing of available coins, the knapsack over them
// with its subset search, the selection rows by depth, and the locked
// outpoints.
#include <wallet/coinselection.h>

#include <consensus/validation.h>
#include <policy/fees.h>
#include <policy/txmempool.h>
#include <script/base58.h>
#include <script/script.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/strformat.h>
#include <validation/admission.h>
#include <validation/blockcheck.h>
#include <wallet/coincontrol.h>
#include <wallet/options.h>
#include <wallet/wallet.h>
#include <wallet/wallettx.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <utility>

std::string COutput::ToString() const
{
    return FormatString("COutput(%s, %d, %d) [%s]", walletTx->GetHash().HexText(), outputIndex, depth,
                        FormatAmount(walletTx->tx->vout[outputIndex].nValue));
}

CSelectedCoin::CSelectedCoin(const CWalletTx* walletTx, int outputIndex)
{
    if (walletTx == nullptr) throw std::invalid_argument("walletTx should not be null");
    if (outputIndex < 0 || static_cast<size_t>(outputIndex) >= walletTx->tx->vout.size()) {
        throw std::out_of_range("The output index is out of range");
    }
    spentOutpoint = COutPoint(walletTx->GetHash(), static_cast<uint32_t>(outputIndex));
    spentOutput = walletTx->tx->vout[outputIndex];
}

// Change type and replaceability are read from g_walletSettings at the time of the call, so an
// options object built before those settings change keeps the old values.
void CCoinControlOptions::Reset()
{
    changeDestination = CNoDestination();
    changeType = g_walletSettings.changeType;
    allowOtherInputs = false;
    allowWatchOnly = false;
    overrideFeeRate = false;
    feeRate.reset();
    confirmTarget.reset();
    signalReplaceable = g_walletSettings.walletRbf;
    feeMode = FeeEstimateStyle::Unset;
    selectedOutpoints.clear();
}

// Gives 0 to bound - 1. A bound of 1 or less returns 0 without drawing, so a seeded sequence does
// not advance.
int CoinSelectionRandom::ShuffleBelow(int bound)
{
    if (bound <= 1) return 0;
    if (m_seeded) return static_cast<int>(m_seeded->NextBelow(static_cast<uint64_t>(bound)));
    return GetRandomIntBelow(bound);
}

// A seeded run spends one hash of its stream per call, so the two searches KnapsackSelect may make
// get different bits, which repeat with the seed.
CFastRandom CoinSelectionRandom::SubsetBits()
{
    if (m_seeded) return CFastRandom(m_seeded->NextHash256());
    return CFastRandom();
}

// Approximates a subset sum by random trials: it looks for the smallest sum that reaches target
// and leaves the choice in flags and its sum in best. totalLower must be the sum of all values and
// at least target, since the starting answer is to take everything. With values 6, 5, 3 and target
// 8, a draw of 6 and 3 gives 9; a later draw of 5 and 3 gives 8 and ends the rounds.
void SearchBestSubset(const std::vector<CSelectedCoin>& values, CAmount totalLower, CAmount target,
                      std::vector<char>& flags, CAmount& best, CoinSelectionRandom& random, SubsetSearchStats* stats)
{
    const size_t n = values.size();
    flags.assign(n, 1);
    best = totalLower;
    CFastRandom bits = random.SubsetBits();
    if (stats != nullptr) ++stats->searches;

    // The values side by side: the rounds walk them up to 2000 times.
    std::vector<CAmount> amounts(n);
    for (size_t i = 0; i < n; ++i) amounts[i] = values[i].Value();
    // One random bit per value, the lowest of each 64-bit word first.
    uint64_t word = 0;
    int wordBits = 0;

    std::vector<char> included;
    for (int round = 0; round < SUBSET_SEARCH_ROUNDS && best != target; ++round) {
        if (stats != nullptr) ++stats->rounds;
        included.assign(n, 0);
        CAmount total = 0;
        bool reached = false;
        // Pass 0 draws a random subset; pass 1, only when that fell short,
        // fills it up with what it left out.
        for (int pass = 0; pass < 2 && !reached; ++pass) {
            if (stats != nullptr) stats->valuesVisited += n;
            for (size_t i = 0; i < n; ++i) {
                bool take;
                if (pass == 0) {
                    if (wordBits == 0) {
                        word = bits.Next64();
                        wordBits = 64;
                    }
                    take = (word & 1) != 0;
                    word >>= 1;
                    --wordBits;
                } else {
                    // Pass 1 runs only if pass 0 took nothing out again, so a zero here means the
                    // value was not drawn. Adding the rest must reach target if the full sum does.
                    take = included[i] == 0;
                }
                if (!take) continue;
                total += amounts[i];
                included[i] = 1;
                if (total >= target) {
                    reached = true;
                    // Strictly less, so of two equal sums the first found stays. The copy is made
                    // before value i is taken out, which keeps flags and best in step.
                    if (total < best) {
                        best = total;
                        flags = included;
                    }
                    // Taken out again: the walk looks for a closer sum with the later values.
                    total -= amounts[i];
                    included[i] = 0;
                }
            }
        }
    }
}

// Tries in turn a single coin equal to target, all smaller coins if they add up to it, the lowest
// larger coin if they fall short, and else the better of a searched subset and that larger coin.
// On false, setOut is empty and valueOut is 0.
bool KnapsackSelect(const std::vector<CSelectedCoin>& coins, CAmount target, std::set<CSelectedCoin>& setOut,
                    CAmount& valueOut, CoinSelectionRandom& random, SubsetSearchStats* stats)
{
    setOut.clear();
    valueOut = 0;

    const CSelectedCoin* lowestLarger = nullptr;
    std::vector<CSelectedCoin> smaller;
    CAmount totalLower = 0;
    for (const CSelectedCoin& coin : coins) {
        const CAmount v = coin.Value();
        if (v == target) {
            setOut.insert(coin);
            valueOut = v;
            return true;
        }
        // With a margin of 10 and a target of 100, a coin of 105 counts as smaller, as alone it
        // would leave change of only 5; a coin of 110 is a larger one.
        if (v < target + CHANGE_MARGIN) {
            smaller.push_back(coin);
            totalLower += v;
        } else if (lowestLarger == nullptr || v < lowestLarger->Value()) {
            lowestLarger = &coin;
        }
    }

    if (totalLower == target) {
        for (const CSelectedCoin& coin : smaller) setOut.insert(coin);
        valueOut = totalLower;
        return true;
    }
    if (totalLower < target) {
        if (lowestLarger == nullptr) return false;
        setOut.insert(*lowestLarger);
        valueOut = lowestLarger->Value();
        return true;
    }

    // Largest first, so that once a walk reaches target, the values still to come are the small
    // ones that can bring the sum closer.
    std::sort(smaller.begin(), smaller.end(),
              [](const CSelectedCoin& a, const CSelectedCoin& b) { return a.Value() > b.Value(); });
    std::vector<char> flags;
    CAmount best = 0;
    SearchBestSubset(smaller, totalLower, target, flags, best, random, stats);
    // Without an exact sum there will be change, so the second search aims for at least the margin
    // and overwrites flags and best. The smaller coins must reach the raised target together, as
    // the search starts from their total. With margin 10, target 100 and coins 60, 70 and 105, the
    // first search can find 105 and the second 130.
    if (best != target && totalLower >= target + CHANGE_MARGIN) {
        SearchBestSubset(smaller, totalLower, target + CHANGE_MARGIN, flags, best, random, stats);
    }

    // A large coin beats a subset that leaves change too small to keep, or
    // that costs more.
    if (lowestLarger != nullptr &&
        ((best != target && best < target + CHANGE_MARGIN) || lowestLarger->Value() <= best)) {
        // In that example a larger coin of 130 wins the tie against 60 + 70, putting one input in
        // place of two.
        setOut.insert(*lowestLarger);
        valueOut = lowestLarger->Value();
        return true;
    }

    std::string chosen;
    for (size_t i = 0; i < smaller.size(); ++i) {
        if (flags[i] == 0) continue;
        setOut.insert(smaller[i]);
        valueOut += smaller[i].Value();
        if (LogCategoryEnabled(LogCategory::SelectCoins)) chosen += FormatAmount(smaller[i].Value()) + " ";
    }
    LogCategoryMessage(LogCategory::SelectCoins, "SelectCoins() best subset: %stotal %s\n", chosen,
                       FormatAmount(best));
    return true;
}

// Tests whole transactions before walking their outputs. Entries point into mapWallet, so they are
// good only while those transactions stay there, and a caller keeps cs_walletState while using
// them. Amount and depth bounds are inclusive; a minSum of MAX_AMOUNT and a maxCount of 0 switch
// those two limits off.
void CWallet::CollectAvailableCoins(std::vector<COutput>& coins, bool onlySafe, const CCoinControlOptions* coinControl,
                                    CAmount minAmount, CAmount maxAmount, CAmount minSum, uint64_t maxCount,
                                    int minDepth, int maxDepth,
                                    const std::optional<std::string>& namespaceFilter) const
{
    coins.clear();
    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    std::lock_guard<WalletStateMutex> lock(cs_walletState);

    const bool selectedOnly = coinControl != nullptr && coinControl->HasSelection() && !coinControl->allowOtherInputs;
    const bool watchOnlySpendable = coinControl != nullptr && coinControl->allowWatchOnly;
    CAmount total = 0;
    for (const auto& entry : mapWallet) {
        const uint256& txid = entry.first;
        const CWalletTx& wtx = entry.second;
        if (!CheckTxFinalForNextBlock(*wtx.tx, -1)) continue;
        if (wtx.IsCoinBase() && wtx.BlocksToMaturity() > 0) continue;
        const int depth = wtx.GetChainDepth();
        if (depth < 0) continue;
        if (depth == 0 && !wtx.InMempool()) continue;

        bool safe = wtx.IsTrustedForSpending();
        // Either side of a replacement may still lose it.
        if (depth == 0 && (wtx.mapValue.count("replaces_txid") != 0 || wtx.mapValue.count("replaced_by_txid") != 0)) {
            safe = false;
        }
        if (onlySafe && !safe) continue;
        if (depth < minDepth || depth > maxDepth) continue;

        for (size_t i = 0; i < wtx.tx->vout.size(); ++i) {
            const CTxOut& output = wtx.tx->vout[i];
            if (output.nValue < minAmount || output.nValue > maxAmount) continue;
            const COutPoint outpoint(txid, static_cast<uint32_t>(i));
            if (selectedOnly && coinControl->selectedOutpoints.count(outpoint) == 0) continue;
            if (setLockedOutpoints.count(outpoint) != 0) continue;
            if (IsOutputSpent(txid, outpoint.n)) continue;
            const OwnershipType mine = IsMineOutput(output);
            if (mine == OWN_NO) continue;

            // A watch-only output needs both allowWatchOnly and the OWN_WATCH_SOLVABLE bit to
            // count as spendable. Otherwise it is still listed, and the selection skips it by its
            // flag.
            bool spendable = (mine & OWN_SPENDABLE) != 0 || (watchOnlySpendable && (mine & OWN_WATCH_SOLVABLE) != 0);
            const bool solvable = (mine & (OWN_SPENDABLE | OWN_WATCH_SOLVABLE)) != 0;
            const CYeltScript operation(output.scriptPubKey);
            if (operation.isYeltOp()) {
                if (namespaceFilter) {
                    if (EncodeBase58WithChecksum(operation.GetNamespaceArg()) != *namespaceFilter) continue;
                    // A namespace has one current output: the listing is that entry alone.
                    coins.push_back(COutput{&wtx, static_cast<int>(i), depth, spendable, solvable, safe});
                    return;
                }
                // A key-value output carries its namespace, not money to spend.
                spendable = false;
            } else if (namespaceFilter) {
                continue;
            }
            coins.push_back(COutput{&wtx, static_cast<int>(i), depth, spendable, solvable, safe});

            if (minSum != MAX_AMOUNT) {
                total += output.nValue;
                if (total >= minSum) return;
            }
            if (maxCount > 0 && coins.size() >= maxCount) return;
        }
    }
}

CAmount CWallet::SumAvailableCoins(const CCoinControlOptions* coinControl) const
{
    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    std::vector<COutput> coins;
    CollectAvailableCoins(coins, true, coinControl);
    CAmount total = 0;
    for (const COutput& out : coins) {
        if (out.spendable) total += out.walletTx->tx->vout[out.outputIndex].nValue;
    }
    return total;
}

// The filtered listing stops at its first match, so front is the sole entry. The minimum amount of
// 1 passes over zero-value outputs, while a minimum depth of 0 lets an unconfirmed one qualify. On
// false, out is left as it was; on true it may still be unspendable, since watch-only outputs are
// listed too.
bool CWallet::FindNamespaceCoin(COutput& out, const std::string& namespaceId) const
{
    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    std::lock_guard<WalletStateMutex> lock(cs_walletState);
    std::vector<COutput> coins;
    CollectAvailableCoins(coins, true, nullptr, 1, MAX_AMOUNT, MAX_AMOUNT, 0, 0, LISTING_MAX_DEPTH, namespaceId);
    if (coins.empty()) return false;
    out = coins.front();
    return true;
}

// coins comes by value because it is shuffled in place, and the caller's list serves the next row
// as well. A failed call leaves setOut empty and valueOut 0.
bool CWallet::SelectCoinsAtDepth(CAmount target, int confMine, int confTheirs, uint64_t maxAncestors,
                                 std::vector<COutput> coins, std::set<CSelectedCoin>& setOut, CAmount& valueOut,
                                 CoinSelectionRandom* random, SubsetSearchStats* stats) const
{
    setOut.clear();
    valueOut = 0;
    CoinSelectionRandom nodeRandom;
    CoinSelectionRandom& rng = random != nullptr ? *random : nodeRandom;

    // Fisher-Yates shuffle: place k swaps with a place from 0 to k, itself included, so for k = 1
    // the draw is between 0 and 1. The resulting order settles which of several equal coins
    // KnapsackSelect takes.
    for (size_t k = 1; k < coins.size(); ++k) {
        const size_t j = static_cast<size_t>(rng.ShuffleBelow(static_cast<int>(std::min<size_t>(
            k + 1, static_cast<size_t>(std::numeric_limits<int>::max())))));
        if (j != k) std::swap(coins[k], coins[j]);
    }

    std::vector<CSelectedCoin> eligible;
    for (const COutput& out : coins) {
        if (!out.spendable) continue;
        const bool fromMe = out.walletTx->GetCachedDebit(OWNERSHIP_ALL) > 0;
        // With confMine 1 and confTheirs 6, a coin at depth 3 qualifies if its transaction spent
        // the wallet's coins and waits if it did not.
        if (out.depth < (fromMe ? confMine : confTheirs)) continue;
        if (!mempool.IsWithinChainLimit(out.walletTx->GetHash(), maxAncestors)) continue;
        eligible.emplace_back(out.walletTx, out.outputIndex);
    }
    return KnapsackSelect(eligible, target, setOut, valueOut, rng, stats);
}

// Takes no lock though it reads mapWallet, so the caller must hold cs_walletState from the listing
// on. Results are added to setOut and valueOut, which must therefore start empty and at zero.
bool CWallet::SelectCoins(const std::vector<COutput>& available, CAmount target, std::set<CSelectedCoin>& setOut,
                          CAmount& valueOut, const CCoinControlOptions* coinControl, CoinSelectionRandom* random,
                          SubsetSearchStats* stats) const
{
    const bool hasSelection = coinControl != nullptr && coinControl->HasSelection();
    if (hasSelection && !coinControl->allowOtherInputs) {
        // The listing kept only the selected coins: use them all, at any depth.
        for (const COutput& out : available) {
            if (!out.spendable) continue;
            valueOut += out.walletTx->tx->vout[out.outputIndex].nValue;
            setOut.insert(CSelectedCoin(out.walletTx, out.outputIndex));
        }
        return valueOut >= target;
    }

    std::set<CSelectedCoin> preset;
    CAmount presetValue = 0;
    if (coinControl != nullptr) {
        for (const COutPoint& outpoint : coinControl->selectedOutpoints) {
            const auto it = mapWallet.find(outpoint.hash);
            if (it == mapWallet.end()) return false;
            const CTransaction& tx = *it->second.tx;
            if (outpoint.n >= tx.vout.size()) return false;
            presetValue += tx.vout[outpoint.n].nValue;
            preset.insert(CSelectedCoin(outpoint, tx.vout[outpoint.n]));
        }
    }

    std::vector<COutput> coins;
    coins.reserve(available.size());
    for (const COutput& out : available) {
        // A preset input offered to the rows again could have its value counted twice. The empty
        // CTxOut is filler: the lookup relies on coins being ordered by outpoint alone.
        if (hasSelection &&
            preset.count(CSelectedCoin(COutPoint(out.walletTx->GetHash(), static_cast<uint32_t>(out.outputIndex)),
                                       CTxOut())) != 0) {
            continue;
        }
        coins.push_back(out);
    }

    const AdmissionSettings& limits = GlobalAdmissionSettings();
    // The tighter pool limit shapes the rows below. With a maxChain of 25 their ancestor limits
    // climb 2, 4, 12, 25; with 9, integer division gives 2, 3, 4, 9.
    const uint64_t maxChain = std::min(limits.ancestorCount, limits.descendantCount);
    const bool rejectLongChains = g_argStore.GetFlagArg("-walletrejectlongchains", DEFAULT_WALLET_REJECT_LONG_CHAINS);
    const bool spendZeroConf = g_walletSettings.spendZeroConfChange;

    struct Row {
        int confMine;
        int confTheirs;
        uint64_t maxAncestors;
        bool allowed;
    };
    // Confirmed coins first; then unconfirmed change of the wallet's own,
    // on ever longer pool chains.
    const Row rows[] = {
        {1, 6, 0, true},
        {1, 1, 0, true},
        {0, 1, 2, spendZeroConf},
        {0, 1, std::min<uint64_t>(4, maxChain / 3), spendZeroConf},
        {0, 1, maxChain / 2, spendZeroConf},
        {0, 1, maxChain, spendZeroConf},
        {0, 1, std::numeric_limits<uint64_t>::max(), spendZeroConf && !rejectLongChains},
    };

    std::set<CSelectedCoin> chosen;
    CAmount chosenValue = 0;
    // Preset inputs that cover target skip the rows altogether. Otherwise the rows seek only the
    // rest, so target 100 with 30 preset asks for 70, and the first row to succeed ends the
    // search.
    bool ok = target <= presetValue;
    for (const Row& row : rows) {
        if (ok) break;
        if (!row.allowed) continue;
        ok = SelectCoinsAtDepth(target - presetValue, row.confMine, row.confTheirs, row.maxAncestors, coins, chosen,
                                chosenValue, random, stats);
    }

    // On failure too, the preset inputs and their value are handed back; chosen is empty then, as
    // each failed row clears it.
    setOut.insert(chosen.begin(), chosen.end());
    setOut.insert(preset.begin(), preset.end());
    valueOut += chosenValue + presetValue;
    return ok;
}

// Takes effect through CollectAvailableCoins, which leaves a locked outpoint out of its listing.
// These functions take no mutex, so the caller must hold cs_walletState; they change only the set
// and write no record.
void CWallet::LockOutpoint(const COutPoint& outpoint) { setLockedOutpoints.insert(outpoint); }

void CWallet::UnlockOutpoint(const COutPoint& outpoint) { setLockedOutpoints.erase(outpoint); }

void CWallet::UnlockAllOutpoints() { setLockedOutpoints.clear(); }

bool CWallet::IsOutpointLocked(const uint256& txid, uint32_t n) const
{
    return setLockedOutpoints.count(COutPoint(txid, n)) != 0;
}

// Appends without clearing, so a caller that wants the locked outpoints alone passes an empty
// vector, as GroupCoinsByAddress does.
void CWallet::ListLockedOutpoints(std::vector<COutPoint>& outpoints) const
{
    outpoints.insert(outpoints.end(), setLockedOutpoints.begin(), setLockedOutpoints.end());
}
