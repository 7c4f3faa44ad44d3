// Display records of wallet transactions: one wallet transaction becomes
// zero or more rows of the history (one per own output for money in, one
// per outside output for money out, or one for the whole transaction),
// each with a display state that is refreshed only when read and stale.
//
// Decomposition and state updates read the wallet and the chain: the
// caller holds cs_main, then the wallet's lock. The records themselves are
// plain values used on the GUI thread.
#ifndef YELT_QT_WALLET_TRANSACTIONRECORD_H
#define YELT_QT_WALLET_TRANSACTIONRECORD_H

#include <util/amount.h>
#include <util/uint256.h>

#include <QList>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class CWallet;
class CWalletTx;

// The cached display state of a record.
struct TxEntryState {
    enum Code {
        Settled = 0,
        LockedUntilTime = 1,
        LockedUntilHeight = 2,
        NotInBlock = 3,
        PartlyConfirmed = 4,
        InConflict = 5,
        AbandonedByWallet = 6,
        MaturingCoinbase = 7,
        OrphanedCoinbase = 8,
    };

    // Trusted and, for a coinbase, mature.
    bool countsTowardBalance = false;
    // Sorts confirmed before unconfirmed, then ordinary before coinbase,
    // then by time received and output index.
    std::string orderKey;
    int blocksUntilMature = 0;
    Code code = NotInBlock;
    // Depth in the active chain; negative when in conflict with it.
    int64_t confirmations = 0;
    // Blocks still to go for a height lock, the lock time for a time lock.
    int64_t openUntil = 0;
    // Chain height at the last refresh; -1 before the first.
    int heightSeen = -1;
    // The wallet reported a change of the transaction.
    bool refreshRequested = false;
};

// What decomposition reads from a wallet transaction (readWalletTx).
struct TxDecompositionInput {
    struct Output {
        CAmount value = 0;
        unsigned ownership = 0;      // the wallet's ownership bits of the output
        bool hasDestination = false; // a single destination could be extracted
        std::string address;         // its address text
        bool destinationOwned = false;
    };
    uint256 hash;
    int64_t time = 0;
    CAmount credit = 0;
    CAmount debit = 0;
    CAmount change = 0;
    // Sum of every output value, key-value outputs included.
    CAmount valueOut = 0;
    bool coinbase = false;
    std::vector<unsigned> inputOwnership;
    std::vector<Output> outputs;
    std::string noteFrom;
    std::string noteTo;
};

// What a state refresh reads from a wallet transaction and the chain
// (readStateInput).
struct TxStateInput {
    int blockHeight = 2147483647; // of the transaction's block; INT_MAX when unknown
    bool coinbase = false;
    uint32_t timeReceived = 0;
    bool trusted = false;
    int blocksToMaturity = 0;
    int depth = 0;
    int chainHeight = -1;
    bool finalForNextBlock = true;
    uint32_t lockTime = 0;
    bool abandoned = false;
};

class TxListEntry
{
public:
    enum Kind {
        Unclassified = 0,
        Mined = 1,
        SentToAddress = 2,
        SentToScript = 3,
        ReceivedOnAddress = 4,
        ReceivedOther = 5,
        SelfPayment = 6,
    };

    // Confirmations after which an ordinary transaction is settled.
    static constexpr int TargetConfirmations = 6;

    uint256 txHash;
    int64_t timestamp = 0;
    Kind kind = Unclassified;
    std::string counterparty;
    CAmount debitAmount = 0;  // 0 or negative
    CAmount creditAmount = 0; // 0 or positive
    int voutIndex = 0;
    TxEntryState state;
    bool involvesWatchOnly = false;

    CAmount netAmount() const { return creditAmount + debitAmount; }

    // The records of a wallet transaction, in output order. Caller holds
    // cs_main and the wallet's lock.
    static QList<TxListEntry> fromWalletTx(const CWallet* wallet, const CWalletTx& wtx);
    // Every transaction is listed.
    static bool shouldList(const CWalletTx& wtx);

    // The pieces of fromWalletTx: what it reads, and the split itself.
    static TxDecompositionInput readWalletTx(const CWallet* wallet, const CWalletTx& wtx);
    static QList<TxListEntry> decompose(const TxDecompositionInput& input);

    // Recomputes the state. Caller holds cs_main and the wallet's lock.
    void refreshState(const CWalletTx& wtx);
    static TxStateInput readStateInput(const CWalletTx& wtx);
    void applyState(const TxStateInput& input);

    // The chain height moved since the last refresh, or a change was
    // reported. The first form reads the active chain (caller holds cs_main).
    bool stateIsStale() const;
    bool stateIsStale(int chainHeight) const;

    QString txHashHex() const;
    int indexInTx() const { return voutIndex; }
};

#endif // YELT_QT_WALLET_TRANSACTIONRECORD_H
