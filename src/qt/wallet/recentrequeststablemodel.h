// The payment requests the user made on the receive page. Each is kept in
// the wallet file as destination data "rr<id>" of its address, so the list
// survives restarts; new requests go on top, removed rows are erased from
// the wallet, and the amount column follows the display unit.
//
// Threads: GUI thread only.
#ifndef YELT_QT_WALLET_RECENTREQUESTSTABLEMODEL_H
#define YELT_QT_WALLET_RECENTREQUESTSTABLEMODEL_H

#include <qt/sendcoinsrecipient.h>

#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>
#include <QStringList>

#include <cstdint>
#include <string>

class CWallet;
class WalletModel;

struct ReceiveRequestRecord {
    int32_t version = 1;
    int64_t id = 0;
    QDateTime date;
    SendCoinsRecipient recipient;

    // The stored form (wallet destination data).
    std::string serialize() const;
    // Reads a stored form; false (and *this unspecified) when it ends
    // before its last field.
    bool deserialize(const std::string& bytes);
};

// Orders requests by one column; descending swaps the operands.
class ReceiveRequestOrder
{
public:
    ReceiveRequestOrder(int column, Qt::SortOrder order) : column(column), order(order) {}
    bool operator()(const ReceiveRequestRecord& left, const ReceiveRequestRecord& right) const;

private:
    int column;
    Qt::SortOrder order;
};

class RecentRequestsTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum RequestColumn { DateColumn = 0, LabelColumn = 1, MessageColumn = 2, AmountColumn = 3, ColumnCount = 4 };

    RecentRequestsTableModel(CWallet* wallet, WalletModel* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void recordRequest(const SendCoinsRecipient& recipient);
    const ReceiveRequestRecord& entryAt(int row) const { return list[row]; }

public Q_SLOTS:
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    void updateDisplayUnit();

private:
    void loadStoredRequest(const std::string& stored);
    void prependEntry(const ReceiveRequestRecord& record);
    QString requestedColumnTitle() const;
    void refreshAmountColumnTitle();

    WalletModel* walletModel;
    QStringList columns;
    QList<ReceiveRequestRecord> list;
    int64_t highestRequestId = 0;
};

#endif // YELT_QT_WALLET_RECENTREQUESTSTABLEMODEL_H
