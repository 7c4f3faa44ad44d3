/*
 * Shows one kind of row of the address table and passes the user's actions on to the model. The
 * view sits on a sorting and filtering proxy, so its row numbers are not the model's and have to
 * be mapped. Edits, additions and deletions go to the model, and a new address is selected only
 * when the model reports its row as inserted. On closing, done picks up the selected address and
 * does not accept without one. The constructor builds the window; attachAddressModel has to follow
 * before there is anything to list.
 */
#include <qt/wallet/addressbookpage.h>

#include "ui_addressbookpage.h"
#include <qt/csvmodelwriter.h>
#include <qt/guiutil.h>
#include <qt/platformtheme.h>
#include <qt/wallet/addresstablemodel.h>
#include <qt/wallet/editaddressdialog.h>

#include <QCursor>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QSortFilterProxyModel>

AddressBookPage::AddressBookPage(const PlatformTheme* theme, OpenMode mode, ListKind list, QWidget* parent)
    : QDialog(parent), ui(new Ui::AddressBookPage), m_mode(mode), m_list(list)
{
    // The setupUi that uic generates ends with connectSlotsByName, which wires the on_..._clicked
    // slots to the buttons of the same name. Renaming a button or such a slot cuts the link
    // without a compile error.
    ui->setupUi(this);

    if (theme && theme->buttonImages()) {
        ui->newAddress->setIcon(theme->tintedIcon(QStringLiteral(":/icons/add")));
        ui->copyAddress->setIcon(theme->tintedIcon(QStringLiteral(":/icons/editcopy")));
        ui->deleteAddress->setIcon(theme->tintedIcon(QStringLiteral(":/icons/remove")));
        ui->exportButton->setIcon(theme->tintedIcon(QStringLiteral(":/icons/export")));
    } else {
        ui->newAddress->setIcon(QIcon());
        ui->copyAddress->setIcon(QIcon());
        ui->deleteAddress->setIcon(QIcon());
        ui->exportButton->setIcon(QIcon());
    }

    if (mode == PickMode) {
        setWindowTitle(list == SendList ? tr("Choose the address to send coins to")
                                        : tr("Choose the address to receive coins with"));
        connect(ui->tableView, &QTableView::doubleClicked, this, &QDialog::accept);
        // A double click chooses the row here, so it must not open a cell editor as well.
        ui->tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
        ui->tableView->setFocus();
        ui->closeButton->setText(tr("C&hoose"));
        ui->exportButton->hide();
    } else {
        setWindowTitle(list == SendList ? tr("Sending addresses") : tr("Receiving addresses"));
    }

    if (list == SendList) {
        ui->labelExplanation->setText(tr("These are your Yeltcoin addresses for sending payments. Always check the "
                                         "amount and the receiving address before sending coins."));
        ui->deleteAddress->setVisible(true);
    } else {
        ui->labelExplanation->setText(tr("These are your Yeltcoin addresses for receiving payments. It is "
                                         "recommended to use a new receiving address for each transaction."));
        ui->deleteAddress->setVisible(false);
    }

    QAction* copyAddressAction = new QAction(tr("&Copy Address"), this);
    QAction* copyLabelAction = new QAction(tr("Copy &Label"), this);
    QAction* editAction = new QAction(tr("&Edit"), this);
    m_deleteAction = new QAction(ui->deleteAddress->text(), this);

    m_contextMenu = new QMenu(this);
    m_contextMenu->addAction(copyAddressAction);
    m_contextMenu->addAction(copyLabelAction);
    m_contextMenu->addAction(editAction);
    // The action exists for both lists because selectionChanged switches it in either case, but
    // only the sending menu offers it: the model's removeRows refuses receiving entries.
    if (list == SendList) m_contextMenu->addAction(m_deleteAction);
    m_contextMenu->addSeparator();

    connect(copyAddressAction, &QAction::triggered, this, &AddressBookPage::on_copyAddress_clicked);
    connect(copyLabelAction, &QAction::triggered, this, &AddressBookPage::onCopyLabelAction);
    connect(editAction, &QAction::triggered, this, &AddressBookPage::onEditAction);
    connect(m_deleteAction, &QAction::triggered, this, &AddressBookPage::on_deleteAddress_clicked);
    // Qt emits this signal only while the view's context menu policy is CustomContextMenu.
    connect(ui->tableView, &QWidget::customContextMenuRequested, this, &AddressBookPage::contextualMenu);
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::accept);
}

AddressBookPage::~AddressBookPage() { delete ui; }

// Null only clears m_model; the view keeps the proxy it has. Each call with a model makes a new
// proxy and connects again, so make one such call per dialog.
void AddressBookPage::attachAddressModel(AddressTableModel* model)
{
    m_model = model;
    if (!model) return;

    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(model);
    m_proxy->setDynamicSortFilter(true);
    m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_proxy->setFilterRole(AddressTableModel::KindRole);
    // A row of neither kind has no KindRole value, so it matches neither tag and shows in neither
    // list.
    m_proxy->setFilterFixedString(m_list == SendList ? AddressTableModel::SendTag : AddressTableModel::ReceiveTag);

    // setModel comes first: it gives the header the sections that the resize modes need, and it
    // replaces the selection model that is connected below.
    ui->tableView->setModel(m_proxy);
    ui->tableView->sortByColumn(0, Qt::AscendingOrder);
    ui->tableView->horizontalHeader()->setSectionResizeMode(AddressTableModel::ColumnLabel, QHeaderView::Stretch);
    ui->tableView->horizontalHeader()->setSectionResizeMode(AddressTableModel::ColumnAddress,
                                                            QHeaderView::ResizeToContents);

    connect(ui->tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AddressBookPage::selectionChanged);
    // Connected to the source model, hence the mapping in selectNewAddress. The proxy made its own
    // connection in setSourceModel, so it has handled the new row by the time this slot runs.
    connect(model, &QAbstractItemModel::rowsInserted, this, &AddressBookPage::selectNewAddress);
    selectionChanged();
}

void AddressBookPage::on_copyAddress_clicked()
{
    GUIUtil::copySelectedCellToClipboard(ui->tableView, AddressTableModel::ColumnAddress, Qt::EditRole);
}

void AddressBookPage::onCopyLabelAction()
{
    // EditRole yields the stored label; DisplayRole would copy the placeholder for an empty one.
    GUIUtil::copySelectedCellToClipboard(ui->tableView, AddressTableModel::ColumnLabel, Qt::EditRole);
}

void AddressBookPage::onEditAction()
{
    if (!m_model || !ui->tableView->selectionModel()) return;
    const QModelIndexList rows = ui->tableView->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    EditAddressDialog dialog(m_list == SendList ? EditAddressDialog::ChangeSending : EditAddressDialog::ChangeReceiving,
                             this);
    dialog.attachAddressModel(m_model);
    // The dialog wants the model's row: after sorting and filtering, the first row on screen may
    // be row 7 of the model.
    dialog.showRow(m_proxy->mapToSource(rows.first()).row());
    dialog.exec();
}

void AddressBookPage::on_newAddress_clicked()
{
    if (!m_model) return;
    EditAddressDialog dialog(m_list == SendList ? EditAddressDialog::CreateSending : EditAddressDialog::CreateReceiving,
                             this);
    dialog.attachAddressModel(m_model);
    // Only rows inserted after this point can match it in selectNewAddress.
    if (dialog.exec()) m_newAddressToSelect = dialog.savedAddress();
}

void AddressBookPage::on_deleteAddress_clicked()
{
    QTableView* table = ui->tableView;
    if (!table->selectionModel()) return;
    const QModelIndexList indexes = table->selectionModel()->selectedRows();
    // The proxy maps the row and hands it to the model's removeRows. The row leaves the list
    // through the wallet's notification, so success needs nothing more here.
    if (indexes.isEmpty() || table->model()->removeRow(indexes.first().row())) return;
    // The wallet file kept the entry, and the list its row: say why.
    if (m_model && m_model->editResult() == AddressTableModel::EditWriteFailed) {
        QMessageBox::critical(this, windowTitle(), m_model->editFailure(), QMessageBox::Ok, QMessageBox::Ok);
    }
}

void AddressBookPage::selectionChanged()
{
    QTableView* table = ui->tableView;
    if (!table->selectionModel()) return;
    if (table->selectionModel()->hasSelection()) {
        if (m_list == SendList) {
            ui->deleteAddress->setEnabled(true);
            ui->deleteAddress->setVisible(true);
            m_deleteAction->setEnabled(true);
        } else {
            ui->deleteAddress->setEnabled(false);
            ui->deleteAddress->setVisible(false);
            m_deleteAction->setEnabled(false);
        }
        ui->copyAddress->setEnabled(true);
    } else {
        ui->deleteAddress->setEnabled(false);
        ui->copyAddress->setEnabled(false);
    }
}

// Runs on accepting and on cancelling alike, so chosenAddress can be filled after a cancel and
// callers must look at the result. With several rows selected the last one wins. Without an
// address Accepted becomes Rejected, so a caller that gets Accepted has an address to use.
void AddressBookPage::done(int retval)
{
    QTableView* table = ui->tableView;
    if (!table->selectionModel() || !table->model()) return;
    for (const QModelIndex& index : table->selectionModel()->selectedRows(AddressTableModel::ColumnAddress)) {
        m_chosenAddress = table->model()->data(index).toString();
    }
    if (m_chosenAddress.isEmpty()) retval = QDialog::Rejected;
    QDialog::done(retval);
}

void AddressBookPage::on_exportButton_clicked()
{
    if (!m_proxy) return;
    const QString filename = GUIUtil::askSaveFileName(this, tr("Export Address List"), QString(),
                                                      tr("Comma separated file (*.csv)"), nullptr);
    if (filename.isNull()) return;

    CSVModelWriter writer(filename);
    // Taking the proxy, not m_model, limits the file to this dialog's kind of address.
    writer.setSourceModel(m_proxy);
    writer.appendColumn(QStringLiteral("Label"), AddressTableModel::ColumnLabel, Qt::EditRole);
    writer.appendColumn(QStringLiteral("Address"), AddressTableModel::ColumnAddress, Qt::EditRole);
    if (!writer.writeToFile()) {
        QMessageBox::critical(this, tr("Exporting Failed"),
                              tr("There was an error trying to save the address list to %1. Please try again.")
                                  .arg(filename));
    }
}

void AddressBookPage::contextualMenu(const QPoint& point)
{
    const QModelIndex index = ui->tableView->indexAt(point);
    // The actions work on the selection, not on this index, which only keeps the menu from opening
    // over empty space.
    if (index.isValid()) m_contextMenu->popup(QCursor::pos());
}

void AddressBookPage::selectNewAddress(const QModelIndex& parent, int begin, int)
{
    // Only the first inserted row is looked at.
    if (!m_proxy) return;
    // For a row that the filter hides, such as an entry of the other list, the mapped index is
    // invalid.
    const QModelIndex index = m_proxy->mapFromSource(m_model->index(begin, AddressTableModel::ColumnAddress, parent));
    if (index.isValid() && index.data(Qt::EditRole).toString() == m_newAddressToSelect) {
        ui->tableView->setFocus();
        ui->tableView->selectRow(index.row());
        m_newAddressToSelect.clear();
    }
}
