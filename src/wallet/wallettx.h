// A wallet transaction in memory, and its stored form (the value of a "tx"
// record, keyed by the transaction id).
//
// A plain value: the wallet that holds it locks it (cs_walletState).
#ifndef YELT_WALLET_WALLETTX_H
#define YELT_WALLET_WALLETTX_H

#include <primitives/transaction.h>
#include <util/amount.h>
#include <wallet/ownership.h>
#include <util/uint256.h>

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CAccountEntry;
class CBlockIndex;
class CConnman;
class CDataStream;
class CValidationState;
class CWallet;
class CWalletTx;

/**
 * The block hash that marks a transaction the user abandoned: the hash
 * whose text is 63 zeros and a 1 (its first byte is 1, the rest 0).
 */
extern const uint256 hashAbandonMarker;

/** The wallet's ordered history: each position holds a transaction or an accounting entry. */
using OrderedItemMap = std::multimap<int64_t, std::pair<CWalletTx*, CAccountEntry*>>;

class CWalletTx
{
public:
    CTransactionHandle tx;
    /** Null, the abandon marker, the containing block or the block conflicted with. */
    uint256 hashBlock;
    /** Index in hashBlock; -1 when not in a block. */
    int32_t nBlockPosition = -1;
    CWallet* pwallet = nullptr; // not stored
    /** Annotations ("comment", "to", "replaced_by_txid", ...). */
    std::map<std::string, std::string> mapValue;
    std::vector<std::pair<std::string, std::string>> vOrderFormPairs;
    uint32_t fTimeIsTxTime = 0;
    /** Network-adjusted time when the wallet first stored the transaction. */
    uint32_t nReceivedTime = 0;
    /** Stable display and sort time; stored as "timesmart" in mapValue. */
    uint32_t nSmartTime = 0;
    char fCreatedByWallet = 0;
    /** Stored as "fromaccount" in mapValue. */
    std::string strSourceAccount;
    /** Stored as "n" in mapValue; -1 until assigned. */
    int64_t nOrderPosition = -1;
    OrderedItemMap::iterator itOrderedEntry; // not stored

    // Whether each cached amount below is valid; not stored. The amounts are
    // filled by read-only queries under the wallet lock, hence mutable.
    mutable bool fHasDebitCache = false;
    mutable bool fHasCreditCache = false;
    mutable bool fHasImmatureCreditCache = false;
    mutable bool fHasAvailableCreditCache = false;
    mutable bool fHasWatchDebitCache = false;
    mutable bool fHasWatchCreditCache = false;
    mutable bool fHasImmatureWatchCreditCache = false;
    mutable bool fHasAvailableWatchCreditCache = false;
    mutable bool fHasChangeCache = false;
    bool fIsInMempool = false;
    mutable CAmount nCachedDebit = 0;
    mutable CAmount nCachedCredit = 0;
    mutable CAmount nCachedImmatureCredit = 0;
    mutable CAmount nCachedAvailableCredit = 0;
    mutable CAmount nCachedWatchDebit = 0;
    mutable CAmount nCachedWatchCredit = 0;
    mutable CAmount nCachedImmatureWatchCredit = 0;
    mutable CAmount nCachedAvailableWatchCredit = 0;
    mutable CAmount nCachedChange = 0;

    /** A new empty transaction. */
    CWalletTx();
    CWalletTx(CWallet* wallet, CTransactionHandle transaction);

    const uint256& GetHash() const { return tx->GetHash(); }

    /** Clears the nine cache-valid flags; fIsInMempool and the amounts stay. */
    void InvalidateCaches();
    /** The transaction now belongs to wallet; its caches are cleared. */
    void BindToWallet(CWallet* wallet);
    bool InMempool() const { return fIsInMempool; }
    bool IsAbandoned() const { return hashBlock == hashAbandonMarker; }
    /** Neither in a block nor conflicting with one: the hash is null or the abandon marker. */
    bool BlockHashUnset() const { return hashBlock.IsZero() || IsAbandoned(); }
    /** In the block of pindex at position. */
    void SetContainingBlock(const CBlockIndex* pindex, int32_t position);
    /**
     * Confirmations on the active chain: 0 when hashBlock is unset or names
     * a block that is unknown or off the active chain; otherwise the tip's
     * height minus the block's plus 1, negated when nBlockPosition is -1
     * (the block conflicts with the transaction). pindexOut, when given, is
     * set to the block only for a result other than 0. Caller holds cs_main.
     */
    int GetChainDepth(const CBlockIndex** pindexOut = nullptr) const;

    // --- Amounts, maturity and trust (ownership.cpp) ---
    // Each amount is computed once and kept until InvalidateCaches. The
    // caller holds cs_main and the wallet's cs_walletState (depths and spent
    // states are read). The out-of-range errors are std::runtime_error.

    /** A coinbase: one input whose outpoint is null. */
    bool IsCoinBase() const;
    /** For a coinbase, max(0, 101 - depth); 0 for any other transaction. */
    int BlocksToMaturity() const;
    /** The debit for the filter: the spendable part counts key-value inputs, the watch-only part does not. */
    CAmount GetCachedDebit(OwnershipFilter filter) const;
    /** The credit for the filter; 0 for an immature coinbase. */
    CAmount GetCachedCredit(OwnershipFilter filter) const;
    /** Spendable credit of the outputs not spent; 0 without a wallet or for an immature coinbase. */
    CAmount GetAvailableCredit() const;
    CAmount GetAvailableWatchOnlyCredit() const;
    /** Spendable credit of an immature coinbase in the active chain, else 0. */
    CAmount GetImmatureCredit() const;
    CAmount GetImmatureWatchOnlyCredit() const;
    CAmount GetCachedChange() const;
    /**
     * Final for the next block, and confirmed, or unconfirmed in the pool,
     * debiting the wallet, spending only spendable wallet outputs, with
     * "-spendzeroconfchange" on.
     */
    bool IsTrustedForSpending() const;
    /** nSmartTime when set, else nReceivedTime. */
    uint32_t GetDisplayTime() const { return nSmartTime != 0 ? nSmartTime : nReceivedTime; }
    /**
     * The split the listings show: with a debit, the fee (debit less the
     * value out without key-value outputs) and every output that is not
     * change in sent; the outputs passing the filter in received (key-value
     * ones only without a debit). The lists are emptied first.
     */
    void GetAmounts(std::list<CTxOutputEntry>& received, std::list<CTxOutputEntry>& sent, CAmount& fee,
                    std::string& sentAccount, OwnershipFilter filter) const;
    /** The other wallet transactions spending an outpoint this one spends; empty without a wallet. */
    std::set<uint256> ListConflictingTxs() const;

    // --- Submission and announcement (commit.cpp) ---

    /**
     * Offers the transaction to the node's pool with absurdFee as the fee
     * bound; fIsInMempool becomes the result. False at once, state and flag
     * untouched, when the pool holds it already. Takes cs_main.
     */
    bool SubmitToMempool(CAmount absurdFee, CValidationState& state);
    /**
     * Queues the id for announcement at every fully connected peer of
     * connman that does not know it, submitting the transaction first when
     * it is not in the pool. False for a coinbase, an abandoned or a
     * confirmed or conflicted transaction, a refusal, or no connman.
     * REQUIRES: bound to a wallet with broadcasting on. Caller holds
     * cs_main and the wallet's cs_walletState.
     */
    bool RelayToPeers(CConnman* connman);

    /**
     * The record value: the transaction (witness form when it has
     * witnesses), hashBlock, an empty merkle branch, nBlockPosition, an
     * empty legacy list, mapValue with "fromaccount", "n" (unless -1) and
     * "timesmart" (unless 0) added, the order form, fTimeIsTxTime,
     * nReceivedTime, fCreatedByWallet and a 0 spent flag. The object is not
     * changed.
     */
    void Serialize(CDataStream& s) const;
    /**
     * Resets every stored field, reads them, then moves "fromaccount", "n"
     * and "timesmart" out of mapValue and drops "spent". Bytes after the
     * spent flag are left unread. Throws StreamFailure on a value that does
     * not decode; the object is then unspecified.
     */
    void Unserialize(CDataStream& s);
};

#endif // YELT_WALLET_WALLETTX_H
