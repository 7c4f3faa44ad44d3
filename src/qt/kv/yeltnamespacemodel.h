// The wallet's own namespaces of one kind: id and display name.
#ifndef YELT_QT_KV_YELTNAMESPACEMODEL_H
#define YELT_QT_KV_YELTNAMESPACEMODEL_H

#include <qt/wallet/walletmodel.h>

#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

class CWallet;

// A flat table over its own list of entries. The views keep row numbers, so a change to the rows
// has to be announced through the base class's begin and end calls, on the GUI thread.
class YeltNamespaceModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    YeltNamespaceModel(CWallet* wallet, WalletModel* parent, int kind);

    void setNamespaces(const std::vector<YeltNamespaceEntry>& entries);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The range is count rows from row on; Qt's remove announcement takes an inclusive last row,
    // row + count - 1.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

public Q_SLOTS:
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    int kind;
    WalletModel* walletModel;
    QStringList columnTitles;
    // One element per table row, held here by value, so the vector given to setNamespaces need not
    // outlive the call.
    std::vector<YeltNamespaceEntry> rows;
};

#endif // YELT_QT_KV_YELTNAMESPACEMODEL_H
