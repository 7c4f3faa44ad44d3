/*
 * Carries wallet transaction changes to a target object as queued calls, either at once or after a
 * held period. The flag, the held list and the target are read and written under one lock, which
 * also covers the posting, so changes reach the event queue in the order in which they took that
 * lock.
 */
#include <qt/wallet/transactionnotification.h>

#include <QDebug>
#include <QMetaObject>
#include <QObject>
#include <QString>

void TransactionNotification::invoke(QObject* target) const
{
    const QString hash = QString::fromStdString(txHash.HexText());
    qDebug().noquote() << "NotifyTransactionChanged: " + hash + " status= " + QString::number(changeType);
    // The method is found by name at run time, so its name and parameter types must match these
    // arguments exactly; a mismatch still compiles. Being queued, it runs later in the target's
    // thread, not under the relay's lock.
    QMetaObject::invokeMethod(target, "updateTransaction", Qt::QueuedConnection, Q_ARG(QString, hash),
                              Q_ARG(int, changeType), Q_ARG(bool, showTransaction));
}

void TxNotificationRelay::relayChange(const uint256& hash, int changeType, bool showTransaction)
{
    TransactionNotification notification{hash, changeType, showTransaction};
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_holding) {
        m_held.push_back(notification);
        return;
    }
    if (m_target) notification.invoke(m_target);
}

void TxNotificationRelay::progress(int percent)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (percent == 0) {
        m_holding = true;
        return;
    }
    if (percent != 100) return;
    m_holding = false;
    std::vector<TransactionNotification> held;
    // The swap empties the member list, so the next held period starts fresh even when there is no
    // target to replay to.
    held.swap(m_held);
    if (!m_target) return;
    const size_t n = held.size();
    if (n > AnnouncedChanges)
        QMetaObject::invokeMethod(m_target, "setProcessingQueuedTransactions", Qt::QueuedConnection, Q_ARG(bool, true));
    for (size_t i = 0; i < n; ++i) {
        // With 12 held changes, true is posted first, then two changes, then false ahead of each
        // of the last ten. With ten or fewer, true is never posted.
        if (n - i <= AnnouncedChanges)
            QMetaObject::invokeMethod(m_target, "setProcessingQueuedTransactions", Qt::QueuedConnection,
                                      Q_ARG(bool, false));
        held[i].invoke(m_target);
    }
}

void TxNotificationRelay::detach()
{
    // Waits for a posting or replay in progress, so the target is not cleared halfway through one.
    // Calls already queued are not withdrawn.
    std::lock_guard<std::mutex> lock(m_lock);
    m_target = nullptr;
    m_held.clear();
}

bool TxNotificationRelay::holding() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_holding;
}

size_t TxNotificationRelay::heldCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_held.size();
}
