// Coin selection: the listing of available coins, the knapsack over them
// with its subset search, the selection rows by depth, and the locked
// outpoints.
#include <wallet/coinselection.h>

#include <util/logging.h>
#include <util/strencodings.h>
#include <util/strformat.h>
#include <wallet/coincontrol.h>
#include <wallet/options.h>
#include <wallet/wallettx.h>

#include <policy/fees.h>

#include <algorithm>
#include <stdexcept>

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

int CoinSelectionRandom::ShuffleBelow(int bound)
{
    if (bound <= 1) return 0;
    if (m_seeded) return static_cast<int>(m_seeded->NextBelow(static_cast<uint64_t>(bound)));
    return GetRandomIntBelow(bound);
}

CFastRandom CoinSelectionRandom::SubsetBits()
{
    if (m_seeded) return CFastRandom(m_seeded->NextHash256());
    return CFastRandom();
}

void SearchBestSubset(const std::vector<CSelectedCoin>& values, CAmount totalLower, CAmount target,
                      std::vector<char>& flags, CAmount& best, CoinSelectionRandom& random, SubsetSearchStats* stats)
{
    const size_t n = values.size();
    flags.assign(n, 1);
    best = totalLower;
    CFastRandom bits = random.SubsetBits();
    if (stats != nullptr) ++stats->searches;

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
                const bool take = pass == 0 ? bits.NextBits(1) != 0 : included[i] == 0;
                if (!take) continue;
                total += values[i].Value();
                included[i] = 1;
                if (total >= target) {
                    reached = true;
                    if (total < best) {
                        best = total;
                        flags = included;
                    }
                    // Taken out again: the walk looks for a closer sum with the later values.
                    total -= values[i].Value();
                    included[i] = 0;
                }
            }
        }
    }
}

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

    std::sort(smaller.begin(), smaller.end(),
              [](const CSelectedCoin& a, const CSelectedCoin& b) { return a.Value() > b.Value(); });
    std::vector<char> flags;
    CAmount best = 0;
    SearchBestSubset(smaller, totalLower, target, flags, best, random, stats);
    if (best != target && totalLower >= target + CHANGE_MARGIN) {
        SearchBestSubset(smaller, totalLower, target + CHANGE_MARGIN, flags, best, random, stats);
    }

    // A large coin beats a subset that leaves change too small to keep, or
    // that costs more.
    if (lowestLarger != nullptr &&
        ((best != target && best < target + CHANGE_MARGIN) || lowestLarger->Value() <= best)) {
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
