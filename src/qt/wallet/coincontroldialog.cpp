/*
 * Lists the wallet's coins, grouped by address or flat, lets the user tick those to spend and
 * estimates the resulting transaction. The ticks are kept in the options of sharedOptions, not in
 * the rows, so they outlast a rebuild and the dialog itself. rebuildTree fills the rows from the
 * wallet model, viewItemChanged carries each tick into the selection, and refreshSummaryLabels
 * prunes the selection, runs estimateSummary and writes the figures. The payment side comes in
 * through two static members that have to be set before a refresh. A disabled tree widget marks a
 * bulk change: viewItemChanged then skips the refresh.
 */
#include <qt/wallet/coincontroldialog.h>

#include "ui_coincontroldialog.h"

#include <qt/corvynunits.h>
#include <qt/guiutil.h>
#include <qt/optionsmodel.h>
#include <qt/platformtheme.h>
#include <qt/wallet/addresstablemodel.h>
#include <qt/wallet/walletmodel.h>

#include <policy/fees.h>
#include <policy/policy.h>
#include <policy/txmempool.h>
#include <script/pubkey.h>
#include <script/standard.h>
#include <wallet/coincontrol.h>
#include <wallet/coinselection.h>
#include <wallet/fees.h>
#include <wallet/wallettx.h>

#include <QAction>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidgetItemIterator>
#include <QSettings>
#include <QStyle>

#include <algorithm>
#include <map>
#include <set>

// One amount per payment output. The sum is what the selected coins must cover, and the count goes
// into the size estimate.
QList<CAmount> CoinControlDialog::pendingPayAmounts;
// When set, the fee comes out of the payments, so estimateSummary does not take it from the
// change.
bool CoinControlDialog::anySubtractFee = false;

namespace {

// The almost-equal sign, put before estimated figures on the labels and taken out again by
// CoinControlCopyText.
const QChar APPROX(0x2248);

// A change of less than this is tested for dust before it is kept.
constexpr CAmount SMALL_CHANGE = 1000000;

// Outputs of the summary are sized as a 24-byte script: the longest of
// the standard destinations.
CTxOut ProbeOutput(CAmount value)
{
    static const unsigned char zeros[24] = {};
    return CTxOut(value, CScript(zeros, zeros + sizeof(zeros)));
}

// Tells the two kinds of row apart: a coin's row holds its transaction id, 32 bytes as 64 hex
// digits, in a hidden column, while an address row leaves that column empty.
bool IsOutputItem(const QTreeWidgetItem* item) { return item->text(COLUMN_TXHASH).length() == 64; }

// The two hidden columns are the row's only link to its coin. Call it for rows that pass
// IsOutputItem; an address row would yield output 0 of no real transaction.
COutPoint OutpointOf(const QTreeWidgetItem* item)
{
    uint256 txid;
    txid.SetHexString(item->text(COLUMN_TXHASH).toStdString());
    return COutPoint(txid, item->text(COLUMN_VOUT_INDEX).toUInt());
}

// Falls back to whole coins when there is no model or it has no options, so the labels can still
// be formatted.
int DisplayUnitOf(WalletModel* model)
{
    return model && model->optionsModel() ? model->optionsModel()->displayUnit() : CorvynUnits::UnitCoin;
}

} // namespace

// As text, 10 would sort before 9, so amounts, dates and confirmations are compared by the raw
// numbers rebuildTree stores under UserRole. A row without such a number, like the date of an
// address row, counts as 0.
bool CCoinControlWidgetItem::operator<(const QTreeWidgetItem& other) const
{
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    if (column == COLUMN_AMOUNT || column == COLUMN_DATE || column == COLUMN_CONFIRMATIONS) {
        return data(column, Qt::UserRole).toLongLong() < other.data(column, Qt::UserRole).toLongLong();
    }
    return QTreeWidgetItem::operator<(other);
}

// With both flags set, a label of ≈0.5 followed by a space and a unit gives 0.5: the cut at the
// first plain space drops the unit, then the sign is removed. Text without a space is kept whole.
QString CoinControlCopyText(const QString& labelText, bool headOnly, bool stripApprox)
{
    QString text = labelText;
    if (headOnly) {
        const int space = text.indexOf(QLatin1Char(' '));
        if (space >= 0) text.truncate(space);
    }
    if (stripApprox) text.remove(APPROX);
    return text;
}

// One object for the process, made on first use. Every caller gets the same selection by
// reference, so a change made through one is seen by all.
CCoinControlOptions& CoinControlDialog::sharedOptions()
{
    static CCoinControlOptions options;
    return options;
}

// Builds the menus, connections, column widths and sort order. The coins come later, with
// attachWalletModel.
CoinControlDialog::CoinControlDialog(const PlatformTheme* theme, QWidget* parent)
    : QDialog(parent), ui(new Ui::CoinControlDialog), theme(theme)
{
    ui->setupUi(this);

    QAction* copyAddressAction = new QAction(tr("Copy address"), this);
    QAction* copyLabelAction = new QAction(tr("Copy label"), this);
    QAction* copyAmountAction = new QAction(tr("Copy amount"), this);
    copyTransactionHashAction = new QAction(tr("Copy transaction ID"), this);
    lockAction = new QAction(tr("Lock unspent"), this);
    unlockAction = new QAction(tr("Unlock unspent"), this);

    contextMenu = new QMenu(this);
    contextMenu->addAction(copyAddressAction);
    contextMenu->addAction(copyLabelAction);
    contextMenu->addAction(copyAmountAction);
    contextMenu->addAction(copyTransactionHashAction);
    contextMenu->addSeparator();
    contextMenu->addAction(lockAction);
    contextMenu->addAction(unlockAction);

    connect(ui->treeWidget, &QWidget::customContextMenuRequested, this, &CoinControlDialog::showMenu);
    connect(copyAddressAction, &QAction::triggered, this, &CoinControlDialog::copyAddress);
    connect(copyLabelAction, &QAction::triggered, this, &CoinControlDialog::copyLabel);
    connect(copyAmountAction, &QAction::triggered, this, &CoinControlDialog::copyAmount);
    connect(copyTransactionHashAction, &QAction::triggered, this, &CoinControlDialog::copyTransactionHash);
    connect(lockAction, &QAction::triggered, this, &CoinControlDialog::lockCoin);
    connect(unlockAction, &QAction::triggered, this, &CoinControlDialog::unlockCoin);

    // Pairs each summary label with the slot that copies it. QT_TR_NOOP only marks the texts for
    // translation; the tr call in the loop below looks them up.
    const struct {
        const char* text;
        QLabel* label;
        void (CoinControlDialog::*slot)();
    } clipboard[] = {
        {QT_TR_NOOP("Copy quantity"), ui->labelCoinControlQuantity, &CoinControlDialog::clipboardQuantity},
        {QT_TR_NOOP("Copy amount"), ui->labelCoinControlAmount, &CoinControlDialog::clipboardAmount},
        {QT_TR_NOOP("Copy fee"), ui->labelCoinControlFee, &CoinControlDialog::clipboardFee},
        {QT_TR_NOOP("Copy after fee"), ui->labelCoinControlAfterFee, &CoinControlDialog::clipboardAfterFee},
        {QT_TR_NOOP("Copy bytes"), ui->labelCoinControlBytes, &CoinControlDialog::clipboardBytes},
        {QT_TR_NOOP("Copy dust"), ui->labelCoinControlLowOutput, &CoinControlDialog::clipboardLowOutput},
        {QT_TR_NOOP("Copy change"), ui->labelCoinControlChange, &CoinControlDialog::clipboardChange},
    };
    for (const auto& c : clipboard) {
        QAction* action = new QAction(tr(c.text), this);
        connect(action, &QAction::triggered, this, c.slot);
        c.label->addAction(action);
    }

    connect(ui->radioTreeMode, &QRadioButton::toggled, this, &CoinControlDialog::radioTreeMode);
    connect(ui->radioListMode, &QRadioButton::toggled, this, &CoinControlDialog::radioListMode);
    // itemChanged fires for changes made by code as well as by clicks, so each setCheckState on a
    // row already in the tree runs viewItemChanged.
    connect(ui->treeWidget, &QTreeWidget::itemChanged, this, &CoinControlDialog::viewItemChanged);
    // Without clickable sections the header sends no sectionClicked, and the user could not change
    // the sort order.
    ui->treeWidget->header()->setSectionsClickable(true);
    connect(ui->treeWidget->header(), &QHeaderView::sectionClicked, this, &CoinControlDialog::headerSectionClicked);
    connect(ui->buttonBox, &QDialogButtonBox::clicked, this, &CoinControlDialog::buttonBoxClicked);
    connect(ui->pushButtonSelectAll, &QPushButton::clicked, this, &CoinControlDialog::buttonSelectAllClicked);

    ui->treeWidget->headerItem()->setText(COLUMN_CHECKBOX, QString());
    // The widths are minimums: a column is as wide as its title needs in
    // the user's font and language, sort arrow included, and the date
    // column as a whole date and time of this locale.
    const int widths[] = {84, 110, 190, 320, 130, 110};
    QHeaderView* header = ui->treeWidget->header();
    int columnsWidth = 0;
    for (int column = 0; column < 6; ++column) {
        // A title that needs 150 pixels widens a 110-pixel column to 150, while one that needs 60
        // leaves it at 110.
        int width = std::max(widths[column], header->sectionSizeHint(column));
        if (column == COLUMN_DATE) width = GUIUtil::dateColumnWidth(ui->treeWidget, width);
        ui->treeWidget->setColumnWidth(column, width);
        // Kept as the width rebuildTree starts from when it measures the amounts it has filled in.
        if (column == COLUMN_AMOUNT) m_amountColumnWidth = width;
        columnsWidth += width;
    }
    // The dialog opens wide enough to show them all, as far as the screen
    // has room.
    const QMargins margins = layout()->contentsMargins();
    // At their minimums the columns add up to 944 pixels. Margins, both frame sides and a vertical
    // scroll bar come on top, so a scroll bar does not cover part of the last column.
    int wanted = columnsWidth + margins.left() + margins.right() + 2 * ui->treeWidget->frameWidth() +
                 style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ui->treeWidget);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        wanted = std::min(wanted, screen->availableGeometry().width());
    }
    // Only widens: a dialog that is already wide enough keeps its size, and the height is never
    // touched.
    if (wanted > width()) resize(wanted, height());
    // The two columns are hidden, not dropped, because IsOutputItem and OutpointOf read them.
    ui->treeWidget->setColumnHidden(COLUMN_TXHASH, true);
    ui->treeWidget->setColumnHidden(COLUMN_VOUT_INDEX, true);

    // Sets the default order, so m_sortColumn and m_sortOrder hold values even when no settings
    // were saved; saved ones replace them below.
    applySort(COLUMN_AMOUNT, Qt::DescendingOrder);

    QSettings settings;
    // The stored value is true for list mode. Only a stored false switches to the tree; without
    // the key the form's own choice stands.
    if (settings.contains("nCoinControlMode") && !settings.value("nCoinControlMode").toBool()) {
        ui->radioTreeMode->click();
    }
    // Both keys are needed, as a column without its direction is no order. 0 is
    // Qt::AscendingOrder, the number the destructor writes for it; any other value sorts
    // descending.
    if (settings.contains("nCoinControlSortColumn") && settings.contains("nCoinControlSortOrder")) {
        applySort(settings.value("nCoinControlSortColumn").toInt(),
                  settings.value("nCoinControlSortOrder").toInt() == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
}

// Saves the view however the dialog was closed. The settings are written before ui is deleted,
// because the mode is read from its radio button.
CoinControlDialog::~CoinControlDialog()
{
    QSettings settings;
    settings.setValue("nCoinControlMode", ui->radioListMode->isChecked());
    settings.setValue("nCoinControlSortColumn", m_sortColumn);
    settings.setValue("nCoinControlSortOrder", int(m_sortOrder));
    delete ui;
}

// Shows nothing until the model has both its options and its address table. The rows come first,
// since filling them already drops locked coins from the selection that the summary then counts.
void CoinControlDialog::attachWalletModel(WalletModel* walletModel)
{
    model = walletModel;
    if (model && model->optionsModel() && model->addressTableModel()) {
        rebuildTree();
        updateLabelLocked();
        refreshSummaryLabels(model, this);
    }
}

// Records the order as well as applying it: rebuildTree repeats it on the new rows and the
// destructor saves it.
void CoinControlDialog::applySort(int column, Qt::SortOrder order)
{
    m_sortColumn = column;
    m_sortOrder = order;
    ui->treeWidget->sortItems(column, order);
    ui->treeWidget->header()->setSortIndicator(column, order);
}

// Just closes the dialog. Ticks went into the shared selection as they were made, so there is
// nothing left to apply here.
void CoinControlDialog::buttonBoxClicked(QAbstractButton* button)
{
    if (ui->buttonBox->buttonRole(button) == QDialogButtonBox::AcceptRole) done(QDialog::Accepted);
}

// Toggles between everything and nothing. One ticked or half-ticked top-level row among many is
// enough to clear them all; only when none is ticked are all of them checked. In tree mode the
// address rows pass the state on to their coins.
void CoinControlDialog::buttonSelectAllClicked()
{
    Qt::CheckState state = Qt::Checked;
    for (int i = 0; i < ui->treeWidget->topLevelItemCount(); ++i) {
        if (ui->treeWidget->topLevelItem(i)->checkState(COLUMN_CHECKBOX) != Qt::Unchecked) {
            state = Qt::Unchecked;
            break;
        }
    }
    // While the tree is disabled, viewItemChanged updates the selection but skips the summary, so
    // a thousand rows cost one refresh at the end instead of a thousand.
    ui->treeWidget->setEnabled(false);
    for (int i = 0; i < ui->treeWidget->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = ui->treeWidget->topLevelItem(i);
        if (item->checkState(COLUMN_CHECKBOX) != state) item->setCheckState(COLUMN_CHECKBOX, state);
    }
    ui->treeWidget->setEnabled(true);
    // Clearing the whole set also drops selected coins that have no row here to untick.
    if (state == Qt::Unchecked) sharedOptions().selectedOutpoints.clear();
    refreshSummaryLabels(model, this);
}

// Remembers the row for the copy and lock slots and enables the actions that fit it. A coin gets
// either lock or unlock depending on its state; an address row gets neither, nor a transaction id
// to copy.
void CoinControlDialog::showMenu(const QPoint& point)
{
    QTreeWidgetItem* item = ui->treeWidget->itemAt(point);
    if (!item) return;
    contextItem = item;
    if (IsOutputItem(item)) {
        copyTransactionHashAction->setEnabled(true);
        const COutPoint outpoint = OutpointOf(item);
        const bool locked = model && model->isCoinLocked(outpoint.hash, outpoint.n);
        lockAction->setEnabled(!locked);
        unlockAction->setEnabled(locked);
    } else {
        copyTransactionHashAction->setEnabled(false);
        lockAction->setEnabled(false);
        unlockAction->setEnabled(false);
    }
    // The chosen action's slot runs while exec is still waiting, so it finds contextItem set to
    // the row clicked. The menu opens at the cursor because point is relative to the tree, not to
    // the screen.
    contextMenu->exec(QCursor::pos());
}

// Takes out plain spaces and thin spaces (U+2009), so an amount shown with grouped digits, such as
// 1 234.5, is copied as 1234.5.
void CoinControlDialog::copyAmount()
{
    if (!contextItem) return;
    QString text = contextItem->text(COLUMN_AMOUNT);
    text.remove(QLatin1Char(' ')).remove(QChar(0x2009));
    GUIUtil::copyTextToClipboard(text);
}

// In tree mode a coin paid to the group's own address has an empty label cell, so the address row
// above supplies the label. A change row carries its own text and is copied as it stands.
void CoinControlDialog::copyLabel()
{
    if (!contextItem) return;
    if (ui->radioTreeMode->isChecked() && contextItem->text(COLUMN_LABEL).isEmpty() && contextItem->parent()) {
        GUIUtil::copyTextToClipboard(contextItem->parent()->text(COLUMN_LABEL));
    } else {
        GUIUtil::copyTextToClipboard(contextItem->text(COLUMN_LABEL));
    }
}

// The same fallback as copyLabel: rebuildTree leaves a coin's address cell empty when it would
// repeat the parent's address.
void CoinControlDialog::copyAddress()
{
    if (!contextItem) return;
    if (ui->radioTreeMode->isChecked() && contextItem->text(COLUMN_ADDRESS).isEmpty() && contextItem->parent()) {
        GUIUtil::copyTextToClipboard(contextItem->parent()->text(COLUMN_ADDRESS));
    } else {
        GUIUtil::copyTextToClipboard(contextItem->text(COLUMN_ADDRESS));
    }
}

void CoinControlDialog::copyTransactionHash()
{
    if (contextItem) GUIUtil::copyTextToClipboard(contextItem->text(COLUMN_TXHASH));
}

void CoinControlDialog::lockCoin()
{
    if (!contextItem || !model) return;
    // Unticking runs viewItemChanged, which takes the coin out of the shared selection and
    // refreshes the summary; without it the selection would still hold a coin that is now locked.
    if (contextItem->checkState(COLUMN_CHECKBOX) == Qt::Checked) contextItem->setCheckState(COLUMN_CHECKBOX, Qt::Unchecked);
    COutPoint outpoint = OutpointOf(contextItem);
    model->lockOutpoint(outpoint);
    // More than looks: viewItemChanged takes a disabled row for a locked coin and refuses a tick
    // on it.
    contextItem->setDisabled(true);
    contextItem->setIcon(COLUMN_CHECKBOX, theme ? theme->tintedIcon(QStringLiteral(":/icons/lock_closed"))
                                                : QIcon(QStringLiteral(":/icons/lock_closed")));
    updateLabelLocked();
}

// Makes the row selectable again but does not restore a tick that lockCoin removed.
void CoinControlDialog::unlockCoin()
{
    if (!contextItem || !model) return;
    COutPoint outpoint = OutpointOf(contextItem);
    model->unlockOutpoint(outpoint);
    contextItem->setDisabled(false);
    contextItem->setIcon(COLUMN_CHECKBOX, QIcon());
    updateLabelLocked();
}

void CoinControlDialog::clipboardQuantity() { GUIUtil::copyTextToClipboard(ui->labelCoinControlQuantity->text()); }
// The sum of the selected coins is exact and its label carries no approximation sign, so only the
// unit is cut off.
void CoinControlDialog::clipboardAmount()
{
    GUIUtil::copyTextToClipboard(CoinControlCopyText(ui->labelCoinControlAmount->text(), true, false));
}
void CoinControlDialog::clipboardFee()
{
    GUIUtil::copyTextToClipboard(CoinControlCopyText(ui->labelCoinControlFee->text(), true, true));
}
void CoinControlDialog::clipboardAfterFee()
{
    GUIUtil::copyTextToClipboard(CoinControlCopyText(ui->labelCoinControlAfterFee->text(), true, true));
}
// The size has no unit to cut off, only the sign to remove.
void CoinControlDialog::clipboardBytes()
{
    GUIUtil::copyTextToClipboard(CoinControlCopyText(ui->labelCoinControlBytes->text(), false, true));
}
void CoinControlDialog::clipboardLowOutput() { GUIUtil::copyTextToClipboard(ui->labelCoinControlLowOutput->text()); }
void CoinControlDialog::clipboardChange()
{
    GUIUtil::copyTextToClipboard(CoinControlCopyText(ui->labelCoinControlChange->text(), true, true));
}

// Switching modes toggles both radio buttons, one on and one off. Testing checked makes only the
// one switched on rebuild the rows.
void CoinControlDialog::radioTreeMode(bool checked)
{
    if (checked && model) rebuildTree();
}

void CoinControlDialog::radioListMode(bool checked)
{
    if (checked && model) rebuildTree();
}

// The one place where a tick becomes part of the selection, whether it came from a click, an
// address row or code. Setting the check state in here calls the method again through itemChanged;
// for a locked coin that second call finds the row unchecked and erases the outpoint.
void CoinControlDialog::viewItemChanged(QTreeWidgetItem* item, int column)
{
    if (column != COLUMN_CHECKBOX) return;
    if (IsOutputItem(item)) {
        const COutPoint outpoint = OutpointOf(item);
        CCoinControlOptions& options = sharedOptions();
        if (item->checkState(COLUMN_CHECKBOX) == Qt::Unchecked) {
            options.selectedOutpoints.erase(outpoint);
        } else if (item->isDisabled()) {
            // A locked coin reached through its address row never stays checked.
            item->setCheckState(COLUMN_CHECKBOX, Qt::Unchecked);
        } else {
            options.selectedOutpoints.insert(outpoint);
        }
        // Those who change many rows disable the tree first and refresh the summary themselves,
        // once.
        if (ui->treeWidget->isEnabled()) refreshSummaryLabels(model, this);
    } else if (item->childCount() > 0 && item->checkState(COLUMN_CHECKBOX) == Qt::PartiallyChecked &&
               item->child(0)->checkState(COLUMN_CHECKBOX) == Qt::PartiallyChecked) {
        // On an auto-tristate row a full check is passed down to the children, which settles the
        // half state on both levels.
        item->setCheckState(COLUMN_CHECKBOX, Qt::Checked);
    }
}

// A click on the current sort column reverses it. Another column starts ascending if it holds text
// and descending otherwise, so the largest amounts or latest dates come first.
void CoinControlDialog::headerSectionClicked(int logicalIndex)
{
    if (logicalIndex == COLUMN_CHECKBOX) {
        // The check box column does not sort, but the click may already have moved the header's
        // arrow there, so the arrow is put back on the column in force.
        ui->treeWidget->header()->setSortIndicator(m_sortColumn, m_sortOrder);
        return;
    }
    if (logicalIndex == m_sortColumn) {
        m_sortOrder = m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else {
        m_sortColumn = logicalIndex;
        m_sortOrder = (logicalIndex == COLUMN_LABEL || logicalIndex == COLUMN_ADDRESS) ? Qt::AscendingOrder
                                                                                       : Qt::DescendingOrder;
    }
    applySort(m_sortColumn, m_sortOrder);
}

// Asks the wallet for its locked coins each time instead of counting rows, so it has to be called
// again after every lock or unlock.
void CoinControlDialog::updateLabelLocked()
{
    if (!model) return;
    std::vector<COutPoint> locked;
    model->lockedOutpoints(locked);
    if (locked.empty()) {
        ui->labelLocked->setVisible(false);
    } else {
        ui->labelLocked->setText(tr("(%1 locked)").arg(locked.size()));
        ui->labelLocked->setVisible(true);
    }
}

// Works only from its arguments; the key lookup and the fee rule come in as functions, so no
// wallet or dialog is needed. It adds up the inputs, estimates the size, takes the fee from that
// size and then splits what is left into change and fee.
CoinControlSummary CoinControlDialog::estimateSummary(const std::vector<CoinControlInput>& inputs,
                                                      const QList<CAmount>& payAmounts, bool subtractFee,
                                                      const std::function<bool(const CKeyID&, CPubKey&)>& findKey,
                                                      const std::function<CAmount(unsigned int)>& feeForBytes,
                                                      const CFeeRatePerKB& dustRate)
{
    CoinControlSummary summary;
    CAmount pay = 0;
    for (const CAmount amount : payAmounts) {
        pay += amount;
        // An amount of 0 does not count as dust. This check runs before the inputs are looked at,
        // so the warning appears even when no coin is selected.
        if (amount > 0 && IsOutputDust(ProbeOutput(amount), dustRate)) summary.dust = true;
    }

    bool witness = false;
    unsigned int inputBytes = 0;
    for (const CoinControlInput& input : inputs) {
        ++summary.quantity;
        summary.amount += input.value;
        int version = 0;
        std::vector<unsigned char> program;
        CTxDestination destination;
        if (input.script.ParseWitnessProgram(version, program)) {
            // 107 / 4 is an integer division giving 26, so a witness input counts 32 + 4 + 1 + 26
            // + 4 = 67 bytes, against 148 for an ordinary one.
            inputBytes += 32 + 4 + 1 + 107 / 4 + 4;
            witness = true;
        } else if (GetDestinationFromScript(input.script, destination) && std::holds_alternative<CKeyID>(destination)) {
            CPubKey pubkey;
            // The script holds only the key's hash, so the wallet is asked for the key itself. An
            // uncompressed key is 32 bytes longer, hence 180 instead of 148. Without a lookup
            // function or a known key, a compressed one is assumed.
            if (findKey && findKey(std::get<CKeyID>(destination), pubkey)) {
                inputBytes += pubkey.IsCompressed() ? 148 : 180;
            } else {
                inputBytes += 148;
            }
        } else {
            inputBytes += 148;
        }
    }
    // With no inputs there is nothing to size, so feeForBytes is not called and the remaining
    // figures keep their initial values.
    if (summary.quantity == 0) return summary;

    // Counts 34 bytes for each payment and one more output for change; without payments two
    // outputs are assumed. Two inputs of 148 and one payment give 296 + 68 + 10 = 374.
    unsigned int bytes = inputBytes + (payAmounts.isEmpty() ? 68 : (payAmounts.size() + 1) * 34) + 10;
    // A single witness input makes every input, ordinary ones included, add a byte: three inputs
    // add 5 in all.
    if (witness) bytes += 2 + summary.quantity;
    // With the fee taken from the payments, equal sums already show that there will be no change,
    // so its 34 bytes go before the fee is worked out: 374 becomes 340.
    if (subtractFee && summary.amount == pay) bytes -= 34;

    // Worked out once, from the size known here. The reductions of bytes further down do not lower
    // it.
    summary.fee = feeForBytes(bytes);
    if (pay > 0) {
        summary.change = summary.amount - pay;
        // With 10 selected, 7 to pay and a fee of 1, the change is 2; if the payments bear the
        // fee, it stays 3.
        if (!subtractFee) summary.change -= summary.fee;
        // Change too small to be worth an output goes to the fee: if 500 is dust, a fee of 2000
        // becomes 2500 and the change 0. Negative change is a shortfall and is left alone.
        if (summary.change > 0 && summary.change < SMALL_CHANGE &&
            IsOutputDust(ProbeOutput(summary.change), dustRate)) {
            summary.fee += summary.change;
            summary.change = 0;
            if (subtractFee) bytes -= 34;
        }
        // The counterpart of the two reductions made for subtractFee. The conditions exclude one
        // another, so the change output's 34 bytes come off at most once.
        if (summary.change == 0 && !subtractFee) bytes -= 34;
    }
    // Held at 0 when the fee exceeds the coins. The change is not held like this, because its
    // negative value is what reports missing funds.
    summary.afterFee = std::max<CAmount>(summary.amount - summary.fee, 0);
    summary.bytes = bytes;
    return summary;
}

// The host can be any dialog that has labels with the expected names, which is why they are looked
// up by name and not through ui. The shared selection is pruned first, even if the host then turns
// out to lack the labels.
void CoinControlDialog::refreshSummaryLabels(WalletModel* model, QDialog* host)
{
    if (!model || !host) return;
    CCoinControlOptions& options = sharedOptions();

    std::vector<COutPoint> selected(options.selectedOutpoints.begin(), options.selectedOutpoints.end());
    std::vector<COutput> outputs;
    model->outputsForOutpoints(selected, outputs);
    // Whatever the wallet no longer offers leaves the selection: a coin
    // spent, locked, conflicted or not this wallet's would only make the
    // next send fail.
    std::set<COutPoint> kept;
    std::vector<CoinControlInput> inputs;
    for (const COutput& output : outputs) {
        const COutPoint outpoint(output.walletTx->GetHash(), output.outputIndex);
        // Guards the access to vout below. The cast turns a negative index into a huge one, so
        // that is skipped as well.
        if (size_t(output.outputIndex) >= output.walletTx->tx->vout.size()) continue;
        if (model->isOutpointSpent(outpoint) || model->isCoinLocked(outpoint.hash, outpoint.n)) continue;
        kept.insert(outpoint);
        const CTxOut& out = output.walletTx->tx->vout[output.outputIndex];
        inputs.push_back({out.nValue, out.scriptPubKey});
    }
    // kept and inputs were filled side by side, so the figures below cover exactly the coins that
    // stay selected.
    options.selectedOutpoints = std::move(kept);

    CAmount pay = 0;
    for (const CAmount amount : pendingPayAmounts) pay += amount;
    // Supplies the wallet's own key lookup and fee rule. The fee function gets the shared options
    // too, so it works with the same settings object as the rest of the dialog.
    const CoinControlSummary s = estimateSummary(
        inputs, pendingPayAmounts, anySubtractFee,
        [model](const CKeyID& id, CPubKey& key) { return model->findPublicKey(id, key); },
        [&options](unsigned int bytes) { return GetWalletMinimumFee(bytes, options, mempool, g_feeEstimator, nullptr); },
        GlobalPolicySettings().dustRelayFee);

    const int unit = DisplayUnitOf(model);
    auto label = [host](const char* name) { return host->findChild<QLabel*>(QLatin1String(name)); };
    QLabel* quantity = label("labelCoinControlQuantity");
    QLabel* amount = label("labelCoinControlAmount");
    QLabel* fee = label("labelCoinControlFee");
    QLabel* afterFee = label("labelCoinControlAfterFee");
    QLabel* bytes = label("labelCoinControlBytes");
    QLabel* lowOutput = label("labelCoinControlLowOutput");
    QLabel* change = label("labelCoinControlChange");
    // findChild gives null for a missing name. These seven are needed together, while the caption
    // labels further down are optional and tested one by one.
    if (!quantity || !amount || !fee || !afterFee || !bytes || !lowOutput || !change) return;

    // Everything that depends on the fee is an estimate and gets the sign. Quantity and amount are
    // exact and go without it.
    const QString approx = s.fee > 0 ? QString(APPROX) : QString();
    quantity->setText(QString::number(s.quantity));
    amount->setText(CorvynUnits::formatAmountWithUnit(unit, s.amount));
    fee->setText(approx + CorvynUnits::formatAmountWithUnit(unit, s.fee));
    afterFee->setText(approx + CorvynUnits::formatAmountWithUnit(unit, s.afterFee));
    bytes->setText(s.bytes > 0 ? QString(APPROX) + QString::number(s.bytes) : QStringLiteral("0"));
    lowOutput->setText(s.dust ? tr("yes") : tr("no"));
    lowOutput->setStyleSheet(s.dust ? QStringLiteral("color:red;") : QString());
    // The change is an estimate only if the fee was taken out of it. When the payments bear the
    // fee it is a plain difference and is shown without the sign.
    change->setText((s.fee > 0 && s.change > 0 && !anySubtractFee ? QString(APPROX) : QString()) +
                    CorvynUnits::formatAmountWithUnit(unit, s.change));

    // Dust and change say nothing without a payment, so both figures and their captions are greyed
    // out.
    const bool paying = pay > 0;
    for (const char* name : {"labelCoinControlLowOutputText", "labelCoinControlChangeText"}) {
        if (QLabel* l = label(name)) l->setEnabled(paying);
    }
    lowOutput->setEnabled(paying);
    change->setEnabled(paying);

    // The test avoids dividing by zero when nothing is selected. A fee of 3740 for 374 bytes shows
    // as 10.
    const double perByte = s.bytes > 0 ? double(s.fee) / s.bytes : 0;
    const QString vary = tr("Can vary +/- %1 pennik(s) per input.").arg(perByte);
    fee->setToolTip(vary);
    afterFee->setToolTip(vary);
    change->setToolTip(vary);
    lowOutput->setToolTip(tr("This label turns red if any recipient receives an amount smaller than the current dust threshold."));
    // Runs after the tooltips above are set, because each caption copies the tooltip its value
    // label has by then.
    const std::pair<const char*, QLabel*> captions[] = {
        {"labelCoinControlFeeText", fee},          {"labelCoinControlAfterFeeText", afterFee},
        {"labelCoinControlBytesText", bytes},      {"labelCoinControlLowOutputText", lowOutput},
        {"labelCoinControlChangeText", change},
    };
    for (const auto& [name, value] : captions) {
        if (QLabel* l = label(name)) l->setToolTip(value->toolTip());
    }

    // Coins worth 10 for a payment of 10 with a fee of 1 leave a change of -1 and show the
    // warning; if the payment bears the fee, the change is 0 and it stays hidden.
    if (QLabel* insufficient = label("labelCoinControlInsuffFunds")) insufficient->setVisible(s.change < 0);
}

// Builds the rows anew from the wallet, for the first display and for every switch of mode. Ticks
// survive because they are read back from the shared selection, not from the old rows.
void CoinControlDialog::rebuildTree()
{
    if (!model || !model->optionsModel() || !model->addressTableModel()) return;
    const bool treeMode = ui->radioTreeMode->isChecked();
    const int unit = model->optionsModel()->displayUnit();
    AddressTableModel* book = model->addressTableModel();
    CCoinControlOptions& options = sharedOptions();
    const QIcon lockIcon = theme ? theme->tintedIcon(QStringLiteral(":/icons/lock_closed"))
                                 : QIcon(QStringLiteral(":/icons/lock_closed"));

    ui->treeWidget->clear();
    // Keeps viewItemChanged from refreshing the summary while rows are being filled and joined;
    // the tree is enabled again as the last step.
    ui->treeWidget->setEnabled(false);
    ui->treeWidget->setAlternatingRowColors(!treeMode);
    const Qt::ItemFlags outputFlags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
    // Auto-tristate makes an address row show whether all, some or none of its coins are ticked,
    // and passes a tick on the row down to them.
    const Qt::ItemFlags addressFlags = outputFlags | Qt::ItemIsAutoTristate;

    std::map<QString, std::vector<COutput>> coins;
    model->coinsByAddress(coins);
    for (const auto& [address, outputs] : coins) {
        QString label = book->labelOf(address);
        if (label.isEmpty()) label = tr("(no label)");

        // Stays null in list mode, so every use of it below has to be under treeMode.
        CCoinControlWidgetItem* addressItem = nullptr;
        if (treeMode) {
            addressItem = new CCoinControlWidgetItem(ui->treeWidget);
            addressItem->setFlags(addressFlags);
            addressItem->setCheckState(COLUMN_CHECKBOX, Qt::Unchecked);
            addressItem->setText(COLUMN_LABEL, label);
            addressItem->setText(COLUMN_ADDRESS, address);
        }

        // The rows are filled before they join the tree: every change to a
        // child of a tristate row would recount all its siblings.
        QList<QTreeWidgetItem*> rows;
        CAmount sum = 0;
        for (const COutput& output : outputs) {
            const CTxOut& out = output.walletTx->tx->vout[output.outputIndex];
            sum += out.nValue;
            // Made without a parent, so nothing owns the row until addChildren or addTopLevelItems
            // hands it to the tree.
            auto* item = new CCoinControlWidgetItem();
            rows.append(item);
            item->setFlags(outputFlags);
            item->setCheckState(COLUMN_CHECKBOX, Qt::Unchecked);

            QString outputAddress;
            CTxDestination destination;
            if (GetDestinationFromScript(out.scriptPubKey, destination)) {
                outputAddress = QString::fromStdString(FormatAddress(destination));
            }
            // Left empty where it would only repeat the address row above; copyAddress relies on
            // that and asks the parent.
            if (!(treeMode && outputAddress == address)) item->setText(COLUMN_ADDRESS, outputAddress);
            // A group can hold coins paid to another address than its own. They are marked as
            // change, with the group's label and address in the tooltip.
            if (outputAddress != address) {
                item->setText(COLUMN_LABEL, tr("(change)"));
                item->setToolTip(COLUMN_LABEL, tr("change from %1 (%2)").arg(label, address));
            } else if (!treeMode) {
                QString own = book->labelOf(outputAddress);
                item->setText(COLUMN_LABEL, own.isEmpty() ? tr("(no label)") : own);
            }

            item->setText(COLUMN_AMOUNT, CorvynUnits::formatAmount(unit, out.nValue));
            // The cell shows formatted text, while operator< sorts by this raw number; date and
            // confirmations are stored the same way.
            item->setData(COLUMN_AMOUNT, Qt::UserRole, QVariant(qlonglong(out.nValue)));
            const qint64 time = output.walletTx->GetDisplayTime();
            item->setText(COLUMN_DATE, GUIUtil::formatUnixTime(time));
            item->setData(COLUMN_DATE, Qt::UserRole, QVariant(qlonglong(time)));
            item->setText(COLUMN_CONFIRMATIONS, QString::number(output.depth));
            item->setData(COLUMN_CONFIRMATIONS, Qt::UserRole, QVariant(qlonglong(output.depth)));

            const uint256& txid = output.walletTx->GetHash();
            item->setText(COLUMN_TXHASH, QString::fromStdString(txid.HexText()));
            item->setText(COLUMN_VOUT_INDEX, QString::number(output.outputIndex));

            const COutPoint outpoint(txid, output.outputIndex);
            if (model->isCoinLocked(txid, output.outputIndex)) {
                // Has to come before the selection is looked up below, otherwise a locked coin
                // that was selected earlier would get its tick back.
                options.selectedOutpoints.erase(outpoint);
                item->setDisabled(true);
                item->setIcon(COLUMN_CHECKBOX, lockIcon);
            }
            // The row is not in the tree yet, so restoring its tick does not set off
            // viewItemChanged.
            if (options.selectedOutpoints.count(outpoint)) item->setCheckState(COLUMN_CHECKBOX, Qt::Checked);
        }
        if (treeMode) {
            addressItem->addChildren(rows);
        } else {
            ui->treeWidget->addTopLevelItems(rows);
        }

        if (treeMode) {
            // The check box column of an address row also shows how many coins it groups, for
            // example (3).
            addressItem->setText(COLUMN_CHECKBOX, QStringLiteral("(") + QString::number(outputs.size()) + QStringLiteral(")"));
            addressItem->setText(COLUMN_AMOUNT, CorvynUnits::formatAmount(unit, sum));
            addressItem->setData(COLUMN_AMOUNT, Qt::UserRole, QVariant(qlonglong(sum)));
        }
    }

    if (treeMode) {
        for (int i = 0; i < ui->treeWidget->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = ui->treeWidget->topLevelItem(i);
            // Opens the addresses that are only partly selected, so the user can see which coins
            // are ticked. Fully ticked or unticked ones stay closed.
            if (item->checkState(COLUMN_CHECKBOX) == Qt::PartiallyChecked) item->setExpanded(true);
        }
    }

    // An address's total in tree mode, or one large coin, is wider than
    // the title the column opened for.
    QStringList amounts;
    // The iterator walks the children as well as the top-level rows, so the coins inside closed
    // addresses are measured too.
    for (QTreeWidgetItemIterator it(ui->treeWidget); *it; ++it) amounts << (*it)->text(COLUMN_AMOUNT);
    ui->treeWidget->setColumnWidth(COLUMN_AMOUNT,
                                   GUIUtil::textColumnWidth(ui->treeWidget, amounts, m_amountColumnWidth));

    // The rows were added in the order of the address map, so the order last chosen has to be
    // applied again after each fill.
    applySort(m_sortColumn, m_sortOrder);
    ui->treeWidget->setEnabled(true);
}
