// The editor of one address-book entry: creates a sending or receiving
// entry, or changes the label (and, for a sending entry, the address) of an
// existing one, through the address table model. It stays open on a
// refused edit, with a box saying why.
//
// Threads: GUI thread only.
#ifndef YELT_QT_WALLET_EDITADDRESSDIALOG_H
#define YELT_QT_WALLET_EDITADDRESSDIALOG_H

#include <QDialog>
#include <QString>

class AddressTableModel;
class QDataWidgetMapper;

namespace Ui {
class EditAddressDialog;
}

class EditAddressDialog : public QDialog
{
    Q_OBJECT

public:
    enum Task { CreateReceiving = 0, CreateSending = 1, ChangeReceiving = 2, ChangeSending = 3 };

    explicit EditAddressDialog(Task task, QWidget* parent = nullptr);
    ~EditAddressDialog() override;

    void attachAddressModel(AddressTableModel* model);
    void showRow(int row);
    void presetAddress(const QString& address);
    QString savedAddress() const { return m_savedAddress; }

public Q_SLOTS:
    void accept() override;

private:
    bool commitEntry();

    Ui::EditAddressDialog* ui;
    QDataWidgetMapper* m_mapper;
    Task m_task;
    AddressTableModel* m_model = nullptr;
    QString m_savedAddress;
    // The wallet file refused a change of the entry being edited.
    bool m_changeRefused = false;
};

#endif // YELT_QT_WALLET_EDITADDRESSDIALOG_H
