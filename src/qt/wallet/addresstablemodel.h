// The wallet's address book as a two-column table (label, address), one
// row per entry with its kind: an address the user sends to or one of the
// wallet's own. Edits go to the wallet's address book; the rows change only
// when the wallet's notification comes back through updateEntry.
//
// Threads: GUI thread only. Every read and write of the book takes the
// wallet's lock.
#ifndef YELT_QT_WALLET_ADDRESSTABLEMODEL_H
#define YELT_QT_WALLET_ADDRESSTABLEMODEL_H

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>

class AddressTablePriv;
class CWallet;
class WalletModel;

// One cached row.
struct AddressTableRow {
    enum Kind : int { ForSending = 0, ForReceiving = 1, Unlisted = 2 };

    Kind kind = ForSending;
    QString label;
    QString address;
};

// The kind of an address-book entry from its purpose (case-sensitive) and
// whether the wallet owns the destination.
AddressTableRow::Kind AddressPurposeToEntryType(const QString& purpose, bool isMine);

class AddressTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // parent may be null (tests and benchmarks): receiving entries then
    // cannot ask for an unlock.
    AddressTableModel(CWallet* wallet, WalletModel* parent);
    ~AddressTableModel() override;

    enum ColumnIndex { ColumnLabel = 0, ColumnAddress = 1 };

    enum RoleIndex { KindRole = Qt::UserRole };

    enum EditResult {
        EditOk = 0,
        EditUnchanged = 1,
        EditBadAddress = 2,
        EditDuplicate = 3,
        EditUnlockFailed = 4,
        EditNoNewKey = 5,
        // The wallet file refused a write: an entry or a change of one
        // (the book, like the file, is as it was; a new entry still
        // returns its address, and a receiving key stays taken), or a
        // receiving key leaving the pool (no address).
        EditWriteFailed = 6,
    };

    static const QString SendTag;    // "S"
    static const QString ReceiveTag; // "R"

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Adds an entry; its address text, or empty on failure (see editResult).
    // An entry the wallet file refused still returns its address, with
    // EditWriteFailed. outputType only matters for receiving entries.
    QString addEntry(const QString& kindTag, const QString& label, const QString& address, int outputType);
    QString labelOf(const QString& address) const;
    int rowOf(const QString& address) const;
    EditResult editResult() const { return m_editResult; }
    // How many edits of existing entries the wallet file refused so far:
    // an editor that submits several columns compares it before and after.
    int refusedEdits() const { return m_refusedEdits; }
    // With EditWriteFailed: the wallet file's refusal as the user reads it.
    QString editFailure() const { return m_editFailure; }

    // dataChanged over the whole row.
    void signalRowChanged(int row);

    WalletModel* walletModel() const { return m_walletModel; }

public Q_SLOTS:
    // One address-book change of the wallet: status CT_NEW 0, CT_UPDATED 1,
    // CT_DELETED 2.
    void updateEntry(const QString& address, const QString& label, bool isMine, const QString& purpose, int status);

private:
    friend class AddressTablePriv;

    // The node's text of a write its wallet file refused.
    std::string FileRefusalText() const;
    void refusedByFile();

    WalletModel* m_walletModel;
    CWallet* m_wallet;
    std::unique_ptr<AddressTablePriv> m_priv;
    QStringList m_columns;
    EditResult m_editResult = EditOk;
    int m_refusedEdits = 0;
    QString m_editFailure;
};

#endif // YELT_QT_WALLET_ADDRESSTABLEMODEL_H
