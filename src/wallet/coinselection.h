// Which of the wallet's outputs a send may spend: an entry of the listing of
// available coins (COutput), a chosen input (CSelectedCoin), and the search
// that picks a set of inputs covering a target (the knapsack over the small
// coins with its randomised subset search). The wallet's own operations
// (listing, sums, selection by depth rows, locked outpoints) are members of
// CWallet, declared in wallet.h and written in coinselection.cpp.
//
// Thread-safety: COutput points into a wallet's mapWallet and is used only
// while that wallet's lock is held. The free functions here touch no shared
// state; a CoinSelectionRandom is used by one thread at a time.
#ifndef YELT_WALLET_COINSELECTION_H
#define YELT_WALLET_COINSELECTION_H

#include <primitives/transaction.h>
#include <util/amount.h>
#include <util/random.h>
#include <util/uint256.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

class CWalletTx;

/**
 * A single coin worth at least the target plus this margin is a large coin:
 * it is set apart from the small coins the subset search combines, and is
 * taken alone when no combination of small coins comes close enough.
 */
static constexpr CAmount CHANGE_MARGIN = 1000000;

/** The depth bound the wallet's own listings pass when they want no bound. */
static constexpr int LISTING_MAX_DEPTH = 9999999;

/** Rounds of one subset search at most; each is at most two passes over the small coins. */
static constexpr int SUBSET_SEARCH_ROUNDS = 1000;

/**
 * The creation failure, before translation, of a transaction the pool's
 * ancestor or descendant limits would refuse: the coins that could pay
 * for it sit on unconfirmed chains with no room left.
 */
static constexpr const char* TOO_LONG_POOL_CHAIN_FAILURE = "Transaction has too long of a mempool chain";

/** One entry of the listing of available coins. */
struct COutput {
    /** Not owned; valid while the wallet lock is held and the transaction stays in mapWallet. */
    const CWalletTx* walletTx = nullptr;
    int outputIndex = 0;
    /** Confirmations when listed (0: unconfirmed, in the pool). */
    int depth = 0;
    /** The wallet can sign for the output and may spend it in a send. */
    bool spendable = false;
    /** The wallet knows how to spend it, keys aside. */
    bool solvable = false;
    /** From a transaction the wallet trusts, and not one side of a replacement. */
    bool safe = false;

    /** "COutput(<txid>, <index>, <depth>) [<value as coin text>]". REQUIRES: walletTx set. */
    std::string ToString() const;
};

/** One input chosen for a transaction: the outpoint it spends and a copy of that output. */
class CSelectedCoin
{
public:
    /** The null outpoint and the null output. */
    CSelectedCoin() = default;
    /**
     * Output outputIndex of walletTx. Throws std::invalid_argument ("walletTx
     * should not be null") and std::out_of_range ("The output index is out
     * of range"), for a negative index too.
     */
    CSelectedCoin(const CWalletTx* walletTx, int outputIndex);
    CSelectedCoin(const COutPoint& outpoint, const CTxOut& output) : spentOutpoint(outpoint), spentOutput(output) {}

    CAmount Value() const { return spentOutput.nValue; }

    // Coins are one member of a set when they spend the same outpoint.
    friend bool operator<(const CSelectedCoin& a, const CSelectedCoin& b) { return a.spentOutpoint < b.spentOutpoint; }
    friend bool operator==(const CSelectedCoin& a, const CSelectedCoin& b)
    {
        return a.spentOutpoint == b.spentOutpoint;
    }

    COutPoint spentOutpoint;
    CTxOut spentOutput;
};

/**
 * The randomness of coin selection. The node's form shuffles with
 * GetRandomIntBelow and gives each subset search a fast generator keyed
 * afresh from the node's random source. The seeded form draws both from one fast generator keyed with the
 * seed, so the same seed and the same coins give the same choice: for tests
 * and benchmarks only, since a predictable choice tells an observer which
 * coins a wallet will spend.
 */
class CoinSelectionRandom
{
public:
    CoinSelectionRandom() = default;
    explicit CoinSelectionRandom(const uint256& seed) : m_seeded(CFastRandom(seed)) {}

    /** Uniform in [0, bound); 0 when bound is at most 1. */
    int ShuffleBelow(int bound);
    /** The bit source of one subset search. */
    CFastRandom SubsetBits();

private:
    std::optional<CFastRandom> m_seeded;
};

/** Work counters of selections, for tests of the bounds; they cost two additions per value looked at. */
struct SubsetSearchStats {
    /** Subset searches run. */
    uint64_t searches = 0;
    /** Rounds run, over all searches. */
    uint64_t rounds = 0;
    /** Values looked at, over every pass of every round. */
    uint64_t valuesVisited = 0;
};

/**
 * The randomised search for the subset of values whose sum reaches target
 * with the least excess. Starts from all values (best = totalLower, every
 * flag set); each round draws a random subset walking the values in order
 * (one random bit each), then, unless that reached the target, adds the
 * values left out in order; whenever the sum reaches the target it is
 * remembered when below best and the last value taken out again. At most
 * SUBSET_SEARCH_ROUNDS rounds, and none once best equals the target.
 * totalLower must be the sum of values. flags receives one entry per value.
 */
void SearchBestSubset(const std::vector<CSelectedCoin>& values, CAmount totalLower, CAmount target,
                      std::vector<char>& flags, CAmount& best, CoinSelectionRandom& random,
                      SubsetSearchStats* stats = nullptr);

/**
 * The knapsack over eligible coins in the order given (shuffled by the
 * caller): a coin worth the target alone, else all small coins when they
 * sum to the target, else the smallest large coin when the small ones fall
 * short, else the better of the smallest large coin and the subset search
 * over the small coins (largest first), retried with the target raised by
 * CHANGE_MARGIN when it found no exact sum and the small coins allow it.
 * Clears setOut and valueOut first; on true they hold the choice and its
 * total. False when even all coins fall short. Logs the chosen subset
 * under "selectcoins".
 */
[[nodiscard]] bool KnapsackSelect(const std::vector<CSelectedCoin>& coins, CAmount target,
                                  std::set<CSelectedCoin>& setOut, CAmount& valueOut, CoinSelectionRandom& random,
                                  SubsetSearchStats* stats = nullptr);

#endif // YELT_WALLET_COINSELECTION_H
