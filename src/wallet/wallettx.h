// A wallet transaction in memory, and its stored form (the value of a "tx"
// record, keyed by the transaction id).
//
// A plain value: the wallet that holds it locks it (cs_walletState).
#ifndef YELT_WALLET_WALLETTX_H
#define YELT_WALLET_WALLETTX_H

#include <primitives/transaction.h>
#include <util/amount.h>
#include <util/uint256.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class CAccountEntry;
class CDataStream;
class CWallet;
class CWalletTx;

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

    // Whether each cached amount below is valid; not stored.
    bool fHasDebitCache = false;
    bool fHasCreditCache = false;
    bool fHasImmatureCreditCache = false;
    bool fHasAvailableCreditCache = false;
    bool fHasWatchDebitCache = false;
    bool fHasWatchCreditCache = false;
    bool fHasImmatureWatchCreditCache = false;
    bool fHasAvailableWatchCreditCache = false;
    bool fHasChangeCache = false;
    bool fIsInMempool = false;
    CAmount nCachedDebit = 0;
    CAmount nCachedCredit = 0;
    CAmount nCachedImmatureCredit = 0;
    CAmount nCachedAvailableCredit = 0;
    CAmount nCachedWatchDebit = 0;
    CAmount nCachedWatchCredit = 0;
    CAmount nCachedImmatureWatchCredit = 0;
    CAmount nCachedAvailableWatchCredit = 0;
    CAmount nCachedChange = 0;

    /** A new empty transaction. */
    CWalletTx();
    CWalletTx(CWallet* wallet, CTransactionHandle transaction);

    const uint256& GetHash() const { return tx->GetHash(); }

    /** Clears the nine cache-valid flags. */
    void InvalidateCaches();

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
