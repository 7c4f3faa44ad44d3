// Wallet transaction changes on their way to the transaction table model.
//
// The wallet raises its change and progress signals on core threads; the
// relay turns each change into a queued call of the model's
// updateTransaction, or holds the changes while a long operation (a
// rescan) reports progress and replays them in order when it ends, with
// setProcessingQueuedTransactions(true) before all but the last ten.
//
// Thread-safety: every member of the relay may be called from any thread;
// one lock of its own guards the flag, the held changes and the target,
// which detach clears (after it nothing more is posted).
#ifndef YELT_QT_WALLET_TRANSACTIONNOTIFICATION_H
#define YELT_QT_WALLET_TRANSACTIONNOTIFICATION_H

#include <util/uint256.h>

#include <mutex>
#include <vector>

class QObject;

struct TransactionNotification {
    uint256 txHash;
    int changeType = 0; // CT_NEW 0, CT_UPDATED 1, CT_DELETED 2
    bool showTransaction = false;

    // Posts updateTransaction(hash text, change type, showTransaction) to
    // target as a queued call.
    void invoke(QObject* target) const;
};

class TxNotificationRelay
{
public:
    // More held changes than this are replayed as "processing a queue".
    static constexpr size_t AnnouncedChanges = 10;

    explicit TxNotificationRelay(QObject* target) : m_target(target) {}
    TxNotificationRelay(const TxNotificationRelay&) = delete;
    TxNotificationRelay& operator=(const TxNotificationRelay&) = delete;

    // One change: posted at once, or held during progress.
    void relayChange(const uint256& hash, int changeType, bool showTransaction);
    // 0 starts holding, 100 replays and stops; other values do nothing.
    void progress(int percent);
    // No more postings.
    void detach();

    bool holding() const;
    size_t heldCount() const;

private:
    mutable std::mutex m_lock;
    QObject* m_target;
    bool m_holding = false;
    std::vector<TransactionNotification> m_held;
};

#endif // YELT_QT_WALLET_TRANSACTIONNOTIFICATION_H
