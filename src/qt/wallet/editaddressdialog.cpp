/*
 * Creates or changes one address-book entry through an AddressTableModel. The task given at
 * construction sets the title and whether the address can be typed; attachAddressModel then ties
 * the two fields to the model's label and address columns, and showRow loads an existing row, so
 * it comes after the model is attached. Pressing OK runs accept(), which has commitEntry insert a
 * row for the create tasks or submit the mapper for the change tasks. accept() closes the dialog
 * only when no write was refused and an address is at hand.
 */
#include <qt/wallet/editaddressdialog.h>

#include "ui_editaddressdialog.h"
#include <qt/guiutil.h>
#include <qt/wallet/addresstablemodel.h>
#include <qt/wallet/walletmodel.h>

#include <wallet/options.h>

#include <QDataWidgetMapper>
#include <QMessageBox>

EditAddressDialog::EditAddressDialog(Task task, QWidget* parent)
    : QDialog(parent), ui(new Ui::EditAddressDialog), m_mapper(nullptr), m_task(task)
{
    ui->setupUi(this);
    GUIUtil::prepareAddressField(ui->addressEdit, this);
    // The placeholder holds a whole example address: the dialog opens wide
    // enough to show it.
    ui->addressEdit->setMinimumWidth(GUIUtil::lineEditWidthFor(ui->addressEdit, ui->addressEdit->placeholderText(), 0));

    // Both receiving tasks disable the address field, so the user can edit only the label there.
    switch (task) {
    case CreateReceiving:
        setWindowTitle(tr("New receiving address"));
        ui->addressEdit->setEnabled(false);
        break;
    case CreateSending:
        setWindowTitle(tr("New sending address"));
        break;
    case ChangeReceiving:
        setWindowTitle(tr("Edit receiving address"));
        ui->addressEdit->setEnabled(false);
        break;
    case ChangeSending:
        setWindowTitle(tr("Edit sending address"));
        break;
    }

    m_mapper = new QDataWidgetMapper(this);
    // With manual submission, typed text reaches the model only through submit() in commitEntry.
    // Under the automatic policy a field would write as soon as it lost focus, and cancelling
    // could no longer discard the edit.
    m_mapper->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
}

EditAddressDialog::~EditAddressDialog() { delete ui; }

void EditAddressDialog::attachAddressModel(AddressTableModel* model)
{
    m_model = model;
    if (!model) return;
    // The model is set before the mappings because setting a model on the mapper drops the
    // mappings it had.
    m_mapper->setModel(model);
    m_mapper->addMapping(ui->labelEdit, AddressTableModel::ColumnLabel);
    m_mapper->addMapping(ui->addressEdit, AddressTableModel::ColumnAddress);
}

void EditAddressDialog::showRow(int row) { m_mapper->setCurrentIndex(row); }

// Fills the field directly, not through the mapper, and makes savedAddress() return this address
// before anything is committed.
void EditAddressDialog::presetAddress(const QString& address)
{
    m_savedAddress = address;
    ui->addressEdit->setText(address);
}

bool EditAddressDialog::commitEntry()
{
    if (!m_model) return false;
    switch (m_task) {
    case CreateReceiving:
    case CreateSending: {
        int outputType = static_cast<int>(g_walletSettings.addressType);
        // The wallet's own default address kind wins; the global setting serves only when the
        // table model has no wallet model.
        if (WalletModel* walletModel = m_model->walletModel()) outputType = walletModel->defaultOutputKind();
        m_savedAddress = m_model->addEntry(m_task == CreateSending ? AddressTableModel::SendTag
                                                                   : AddressTableModel::ReceiveTag,
                                           ui->labelEdit->text(), ui->addressEdit->text(), outputType);
        break;
    }
    case ChangeReceiving:
    case ChangeSending:
    {
        // The mapper ignores what setData answers, so a refused write is
        // seen only in the model's count.
        const int refusedBefore = m_model->refusedEdits();
        if (m_mapper->submit()) m_savedAddress = ui->addressEdit->text();
        // Comparing the count before and after isolates this one submit: 3 then 4 sets the flag, 3
        // then 3 clears it from an earlier try.
        m_changeRefused = m_model->refusedEdits() != refusedBefore;
        break;
    }
    }
    return !m_savedAddress.isEmpty();
}

// The base class accept() is what closes the dialog, so every other way out of here leaves it open
// with the typed text in place.
void EditAddressDialog::accept()
{
    if (!m_model) return;
    const bool committed = commitEntry();
    const bool created = m_task == CreateReceiving || m_task == CreateSending;
    // This test precedes the one on committed because submit() can report success although the
    // model refused the write. A create reports the refusal through editResult(), a change through
    // m_changeRefused.
    if ((created && m_model->editResult() == AddressTableModel::EditWriteFailed) || (!created && m_changeRefused)) {
        // The book, like the file, is as it was: say why and keep what the
        // user typed for another try.
        m_savedAddress.clear();
        QMessageBox::critical(this, windowTitle(), m_model->editFailure(), QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    if (committed) {
        QDialog::accept();
        return;
    }
    switch (m_model->editResult()) {
    // These results end without a box; a failed write of a new entry was already reported above.
    case AddressTableModel::EditOk:
    case AddressTableModel::EditUnchanged:
    case AddressTableModel::EditWriteFailed:
        break;
    case AddressTableModel::EditBadAddress:
        QMessageBox::warning(this, windowTitle(),
                             tr("The entered address \"%1\" is not a valid Yeltcoin address.").arg(ui->addressEdit->text()),
                             QMessageBox::Ok, QMessageBox::Ok);
        break;
    case AddressTableModel::EditDuplicate:
        QMessageBox::warning(this, windowTitle(),
                             tr("The entered address \"%1\" is already in the address book.").arg(ui->addressEdit->text()),
                             QMessageBox::Ok, QMessageBox::Ok);
        break;
    case AddressTableModel::EditUnlockFailed:
        QMessageBox::critical(this, windowTitle(), tr("Could not unlock wallet."), QMessageBox::Ok, QMessageBox::Ok);
        break;
    case AddressTableModel::EditNoNewKey:
        QMessageBox::critical(this, windowTitle(), tr("New key generation failed."), QMessageBox::Ok, QMessageBox::Ok);
        break;
    }
}
