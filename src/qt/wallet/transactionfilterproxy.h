// Hides rows of the transaction table model by date window, kind,
// watch-only part, search text, minimum amount and conflict state, and can
// cap the row count it reports. GUI thread only.
#ifndef YELT_QT_WALLET_TRANSACTIONFILTERPROXY_H
#define YELT_QT_WALLET_TRANSACTIONFILTERPROXY_H

#include <util/amount.h>

#include <QDateTime>
#include <QSortFilterProxyModel>

class TransactionFilterProxy : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit TransactionFilterProxy(QObject* parent = nullptr);

    static const QDateTime EarliestDate;
    static const QDateTime LatestDate;
    static constexpr quint32 AllKinds = 0xFFFFFFFF;
    static quint32 kindBit(int kind) { return 1u << (kind % 32); }

    enum WatchOnlyMode { WatchOnlyAny = 0, WatchOnlyOnly = 1, WatchOnlyExcluded = 2 };

    // Both bounds inclusive.
    void setDateWindow(const QDateTime& from, const QDateTime& to);
    void setSearchText(const QString& text);
    void setKindMask(quint32 mask);
    void setMinimumAmount(CAmount minimum);
    void setWatchOnlyMode(WatchOnlyMode mode);
    // -1 for none; the filter is not re-run.
    void setRowLimit(int limit);
    void setShowConflicted(bool show);

    const QDateTime& dateFrom() const { return m_dateFrom; }
    const QDateTime& dateTo() const { return m_dateTo; }
    CAmount minimumAmount() const { return m_minAmount; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QDateTime m_dateFrom;
    QDateTime m_dateTo;
    QString m_searchText;
    quint32 m_kindMask;
    WatchOnlyMode m_watchOnlyMode;
    CAmount m_minAmount;
    int m_rowLimit;
    bool m_showConflicted;
};

#endif // YELT_QT_WALLET_TRANSACTIONFILTERPROXY_H
