/*
 * Turns the form into payment requests and manages the list of earlier ones. The receive button
 * gets an address from the address table model, fills a recipient, opens a dialog for it and has
 * the recent requests model record it. The table's buttons, double click and context menu find the
 * selected row and fetch its entry from that same model. Nothing works on a wallet until
 * attachWalletModel has run, so the slots that need the model check for null first.
 */
#include <qt/wallet/receivecoinsdialog.h>

#include "ui_receivecoinsdialog.h"
#include <qt/guiutil.h>
#include <qt/optionsmodel.h>
#include <qt/platformtheme.h>
#include <qt/wallet/addresstablemodel.h>
#include <qt/wallet/receiverequestdialog.h>
#include <qt/wallet/recentrequeststablemodel.h>
#include <qt/wallet/walletmodel.h>

#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>

namespace {

// Output kinds of new receiving keys.
constexpr int OUTPUT_P2SH_SEGWIT = 2;
constexpr int OUTPUT_BECH32 = 3;

} // namespace

// The theme may be null, in which case the buttons get empty icons.
ReceiveCoinsDialog::ReceiveCoinsDialog(const PlatformTheme* theme, QWidget* parent)
    : QDialog(parent), ui(new Ui::ReceiveCoinsDialog), contextMenu(new QMenu(this)), theme(theme)
{
    // Besides building the widgets, setupUi connects slots named on_<object>_<signal>, which is
    // why the receive, show and remove buttons and the double click have no connect call here.
    // Renaming one of those slots or its widget breaks the link without a compile error.
    ui->setupUi(this);

    const bool images = theme && theme->buttonImages();
    ui->clearButton->setIcon(images ? theme->tintedIcon(QStringLiteral(":/icons/remove")) : QIcon());
    ui->receiveButton->setIcon(images ? theme->tintedIcon(QStringLiteral(":/icons/receiving_addresses")) : QIcon());
    ui->showRequestButton->setIcon(images ? theme->tintedIcon(QStringLiteral(":/icons/edit")) : QIcon());
    ui->removeRequestButton->setIcon(images ? theme->tintedIcon(QStringLiteral(":/icons/remove")) : QIcon());

    contextMenu->addAction(tr("Copy URI"), this, &ReceiveCoinsDialog::copyURI);
    contextMenu->addAction(tr("Copy label"), this, &ReceiveCoinsDialog::copyLabel);
    contextMenu->addAction(tr("Copy message"), this, &ReceiveCoinsDialog::copyMessage);
    contextMenu->addAction(tr("Copy amount"), this, &ReceiveCoinsDialog::copyAmount);
    connect(ui->recentRequestsView, &QTableView::customContextMenuRequested, this, &ReceiveCoinsDialog::showMenu);
    connect(ui->clearButton, &QPushButton::clicked, this, &ReceiveCoinsDialog::clear);
}

ReceiveCoinsDialog::~ReceiveCoinsDialog() { delete ui; }

// With a null model, or one without options, only the pointer is stored and the view is left as it
// was.
void ReceiveCoinsDialog::attachWalletModel(WalletModel* walletModel)
{
    model = walletModel;
    if (!model || !model->optionsModel()) return;
    RecentRequestsTableModel* requests = model->recentRequestsTableModel();
    // Newest first. This fits the recent requests model, which puts each new record at row 0.
    requests->sort(RecentRequestsTableModel::DateColumn, Qt::DescendingOrder);
    connect(model->optionsModel(), &OptionsModel::displayUnitChanged, this, &ReceiveCoinsDialog::updateDisplayUnit);
    updateDisplayUnit();

    QTableView* view = ui->recentRequestsView;
    view->verticalHeader()->hide();
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view creates its selection model in setModel, so the selectionChanged connection further
    // down has to come after this line. The column widths too need the model's columns to exist.
    view->setModel(requests);
    view->setAlternatingRowColors(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ContiguousSelection);
    view->setColumnWidth(RecentRequestsTableModel::DateColumn, GUIUtil::dateColumnWidth(view, DATE_COLUMN_WIDTH));
    view->setColumnWidth(RecentRequestsTableModel::LabelColumn, LABEL_COLUMN_WIDTH);
    view->setColumnWidth(RecentRequestsTableModel::AmountColumn, AMOUNT_MINIMUM_COLUMN_WIDTH);
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ReceiveCoinsDialog::recentRequestsView_selectionChanged);
    columnResizingFixer =
        new GUIUtil::TableViewLastColumnResizingFixer(view, AMOUNT_MINIMUM_COLUMN_WIDTH, MINIMUM_COLUMN_WIDTH, this);

    ui->useBech32->setChecked(model->defaultOutputKind() == OUTPUT_BECH32);
}

void ReceiveCoinsDialog::clear()
{
    ui->reqAmount->clearValue();
    ui->reqLabel->setText(QString());
    ui->reqMessage->setText(QString());
    updateDisplayUnit();
}

// QDialog calls this on Escape, and its own version would hide the page. Clearing the form instead
// keeps the page in place.
void ReceiveCoinsDialog::reject() { clear(); }

void ReceiveCoinsDialog::accept() { clear(); }

void ReceiveCoinsDialog::updateDisplayUnit()
{
    if (model && model->optionsModel()) ui->reqAmount->selectUnit(model->optionsModel()->displayUnit());
}

// Callers must have checked that model is set. The dialog deletes itself on close, and show()
// returns at once, so several requests can be open side by side.
void ReceiveCoinsDialog::openRequest(const SendCoinsRecipient& recipient)
{
    auto* dialog = new ReceiveRequestDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->attachOptionsModel(model->optionsModel());
    dialog->showRequest(recipient);
    dialog->show();
}

void ReceiveCoinsDialog::on_receiveButton_clicked()
{
    if (!model || !model->optionsModel() || !model->addressTableModel() || !model->recentRequestsTableModel())
        return;

    // The checkbox wins over the wallet's default. A default of 3 with the box unticked becomes 2,
    // while a default of 1 with the box unticked stays 1.
    int outputType = model->defaultOutputKind();
    if (ui->useBech32->isChecked())
        outputType = OUTPUT_BECH32;
    else if (outputType == OUTPUT_BECH32)
        outputType = OUTPUT_P2SH_SEGWIT;

    AddressTableModel* book = model->addressTableModel();
    const QString address = book->addEntry(AddressTableModel::ReceiveTag, ui->reqLabel->text(), QString(), outputType);
    if (address.isEmpty()) {
        // A request without an address could never be paid: say why, and
        // keep the form for another try.
        QString why = tr("New key generation failed.");
        // The general message stands unless the book gives a more precise reason: a failed unlock
        // has its own text, and a failed write brings the book's.
        if (book->editResult() == AddressTableModel::EditUnlockFailed) why = tr("Could not unlock wallet.");
        if (book->editResult() == AddressTableModel::EditWriteFailed) why = book->editFailure();
        QMessageBox::critical(this, tr("Request payment"), why);
        return;
    }
    if (book->editResult() == AddressTableModel::EditWriteFailed) {
        // The address is the wallet's and can be paid; only its entry is
        // not in the book (nor in the file).
        QMessageBox::critical(this, tr("Request payment"),
                              tr("%1. The address %2 is the wallet's and can be paid, but the address book does not "
                                 "list it.")
                                  .arg(book->editFailure(), address));
    }

    SendCoinsRecipient recipient;
    recipient.address = address;
    recipient.label = ui->reqLabel->text();
    recipient.amount = ui->reqAmount->value();
    recipient.message = ui->reqMessage->text();
    recipient.version = 1;
    // The recipient is a local copy of the fields, so clearing the form changes neither the open
    // dialog nor the record written last.
    openRequest(recipient);
    clear();
    model->recentRequestsTableModel()->recordRequest(recipient);
}

void ReceiveCoinsDialog::on_recentRequestsView_doubleClicked(const QModelIndex& index)
{
    if (!model || !model->recentRequestsTableModel() || !index.isValid()) return;
    openRequest(model->recentRequestsTableModel()->entryAt(index.row()).recipient);
}

// Showing and removing make sense only with a selected row, so both buttons follow the selection.
void ReceiveCoinsDialog::recentRequestsView_selectionChanged(const QItemSelection&, const QItemSelection&)
{
    const bool any = ui->recentRequestsView->selectionModel() &&
                     !ui->recentRequestsView->selectionModel()->selectedRows().isEmpty();
    ui->showRequestButton->setEnabled(any);
    ui->removeRequestButton->setEnabled(any);
}

// Opens one dialog for each selected row, by the same path as a double click.
void ReceiveCoinsDialog::on_showRequestButton_clicked()
{
    if (!model || !model->recentRequestsTableModel() || !ui->recentRequestsView->selectionModel()) return;
    for (const QModelIndex& index : ui->recentRequestsView->selectionModel()->selectedRows())
        on_recentRequestsView_doubleClicked(index);
}

void ReceiveCoinsDialog::on_removeRequestButton_clicked()
{
    if (!model || !model->recentRequestsTableModel() || !ui->recentRequestsView->selectionModel()) return;
    const QModelIndexList selection = ui->recentRequestsView->selectionModel()->selectedRows();
    if (selection.isEmpty()) return;
    // The selection is contiguous: remove from its first row.
    int first = selection.first().row();
    // selectedRows promises no order, so the smallest row is searched for. Rows listed as 4, 2, 3
    // give first = 2 and a count of 3, which removes rows 2 to 4. This relies on the
    // ContiguousSelection mode set in attachWalletModel: with gaps in the selection, unselected
    // rows would go too.
    for (const QModelIndex& index : selection) first = std::min(first, index.row());
    model->recentRequestsTableModel()->removeRows(first, selection.size());
}

// Return in a form field asks for the payment directly and never reaches QDialog, which would
// press its default button. The amount field is also matched through its children, since the focus
// may sit on an inner widget.
void ReceiveCoinsDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return) {
        QWidget* focus = focusWidget();
        if (focus == ui->reqLabel || focus == ui->reqMessage ||
            (focus && (focus == ui->reqAmount || ui->reqAmount->isAncestorOf(focus)))) {
            event->ignore();
            on_receiveButton_clicked();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void ReceiveCoinsDialog::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Resize events can arrive before attachWalletModel has created the fixer, hence the null
    // check. The message column takes up the width that is left.
    if (columnResizingFixer) columnResizingFixer->fitColumnToAvailableWidth(RecentRequestsTableModel::MessageColumn);
}

// Gives the first entry of selectedRows, an index in column 0, or an invalid index when there is
// no model or selection. A valid result therefore also tells the copy methods that model is set.
QModelIndex ReceiveCoinsDialog::firstSelectedRequest()
{
    if (!model || !model->recentRequestsTableModel() || !ui->recentRequestsView->selectionModel())
        return QModelIndex();
    const QModelIndexList selection = ui->recentRequestsView->selectionModel()->selectedRows();
    if (selection.isEmpty()) return QModelIndex();
    return selection.first();
}

// Opens at the mouse cursor and not at the point passed in. Without a selected row there is
// nothing to copy, so no menu appears.
void ReceiveCoinsDialog::showMenu(const QPoint& point)
{
    Q_UNUSED(point);
    if (!firstSelectedRequest().isValid()) return;
    contextMenu->exec(QCursor::pos());
}

void ReceiveCoinsDialog::copyURI()
{
    const QModelIndex index = firstSelectedRequest();
    if (!index.isValid()) return;
    GUIUtil::copyTextToClipboard(
        GUIUtil::formatPaymentURI(model->recentRequestsTableModel()->entryAt(index.row()).recipient));
}

// Moves from column 0 to the wanted column of the same row. EditRole yields the bare value: an
// empty label copies as empty text and not as "(no label)", and an amount comes without digit
// grouping.
void ReceiveCoinsDialog::copyRequestColumn(int column)
{
    const QModelIndex index = firstSelectedRequest();
    if (!index.isValid()) return;
    GUIUtil::copyTextToClipboard(index.sibling(index.row(), column).data(Qt::EditRole).toString());
}

void ReceiveCoinsDialog::copyLabel() { copyRequestColumn(RecentRequestsTableModel::LabelColumn); }
void ReceiveCoinsDialog::copyMessage() { copyRequestColumn(RecentRequestsTableModel::MessageColumn); }
void ReceiveCoinsDialog::copyAmount() { copyRequestColumn(RecentRequestsTableModel::AmountColumn); }
