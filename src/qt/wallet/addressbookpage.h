// The dialog of one of the wallet's two address lists, sending or
// receiving: to manage the list (the wallet view keeps one of each) or to
// pick an address and hand it back (the send entry, the message signing).
// It works only through the address table model.
//
// Threads: GUI thread only.
#ifndef YELT_QT_WALLET_ADDRESSBOOKPAGE_H
#define YELT_QT_WALLET_ADDRESSBOOKPAGE_H

#include <QDialog>
#include <QModelIndex>
#include <QString>

class AddressTableModel;
class PlatformTheme;
class QAction;
class QMenu;
class QSortFilterProxyModel;

namespace Ui {
class AddressBookPage;
}

class AddressBookPage : public QDialog
{
    Q_OBJECT

public:
    enum ListKind { SendList = 0, ReceiveList = 1 };
    enum OpenMode { PickMode = 0, ManageMode = 1 };

    AddressBookPage(const PlatformTheme* theme, OpenMode mode, ListKind list, QWidget* parent = nullptr);
    ~AddressBookPage() override;

    void attachAddressModel(AddressTableModel* model);
    QString chosenAddress() const { return m_chosenAddress; }

public Q_SLOTS:
    void done(int retval) override;

private Q_SLOTS:
    void on_deleteAddress_clicked();
    void on_newAddress_clicked();
    void on_copyAddress_clicked();
    void onCopyLabelAction();
    void onEditAction();
    void on_exportButton_clicked();
    void selectionChanged();
    void contextualMenu(const QPoint& point);
    void selectNewAddress(const QModelIndex& parent, int begin, int);

Q_SIGNALS:
    void sendCoins(QString addr);

private:
    Ui::AddressBookPage* ui;
    AddressTableModel* m_model = nullptr;
    OpenMode m_mode;
    ListKind m_list;
    QString m_chosenAddress;
    QSortFilterProxyModel* m_proxy = nullptr;
    QMenu* m_contextMenu = nullptr;
    QAction* m_deleteAction = nullptr;
    QString m_newAddressToSelect;
};

#endif // YELT_QT_WALLET_ADDRESSBOOKPAGE_H
