// The records of one key-value namespace as a four-column table (date, key,
// value, block), filtered by the page's kind and tab.
#ifndef YELT_QT_KV_YELTTABLEMODEL_H
#define YELT_QT_KV_YELTTABLEMODEL_H

#include <qt/wallet/walletmodel.h>

#include <QAbstractTableModel>
#include <QStringList>

#include <string>
#include <vector>

class CWallet;

namespace YeltKeys {
// Bookkeeping records, matched exactly.
extern const char* const NamespaceName; // "_YELT_NS_"
extern const char* const DisplayName;   // "_YELT_NAME_"
extern const char* const OvcName;       // "_OVC_NAME_"
extern const char* const OvrName;       // "_OVR_NAME_"
// Markers, matched anywhere in a key.
extern const char* const OvcMarker; // "_OVC_"
extern const char* const OvrMarker; // "_OVR_"

bool IsReserved(const std::string& key);
// Whether a record belongs on the tab of a page of the kind.
bool Admits(int kind, int tab, const std::string& key);
} // namespace YeltKeys

class YeltTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The key and value bytes as they are, for writing a record back.
    enum Role { RawKeyRole = Qt::UserRole, RawValueRole };

    YeltTableModel(CWallet* wallet, WalletModel* parent);
    YeltTableModel(CWallet* wallet, WalletModel* parent, int kind);

    void setRecords(const std::vector<YeltRecordEntry>& records, int tab);
    int recordCount() const { return static_cast<int>(rows.size()); }
    // Announces the new titles to the views at once (a header repaints on
    // the announcement, not on the next resize).
    void setColumnTitles(const QStringList& titles);
    int kindOf() const { return kind; }
    const YeltRecordEntry* recordAt(int row) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

public Q_SLOTS:
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    void updateDisplayUnit();

private:
    int kind;
    WalletModel* walletModel;
    QStringList columnTitles;
    std::vector<YeltRecordEntry> rows;
};

#endif // YELT_QT_KV_YELTTABLEMODEL_H
