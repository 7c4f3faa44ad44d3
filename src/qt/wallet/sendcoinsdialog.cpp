/*
 * Runs the page where the user fills in recipient rows, picks a fee and sends a payment. Row
 * edits, fee controls and coin selection all lead to coinControlUpdateLabels, which copies the
 * page's state into the static coin-control state on CoinControlDialog. A send reads the visible
 * rows, unlocks the wallet, prepares the transaction, asks the user and then commits. The
 * constructor builds the page without a wallet, so the model may be null until attachWalletModel
 * runs, and many methods return early without it. Fee choices are read from QSettings at the start
 * and written back in the destructor.
 */
#include <qt/wallet/sendcoinsdialog.h>

#include "ui_sendcoinsdialog.h"

#include <qt/clientmodel.h>
#include <qt/corvynunits.h>
#include <qt/guiutil.h>
#include <qt/optionsmodel.h>
#include <qt/platformtheme.h>
#include <qt/wallet/addresstablemodel.h>
#include <qt/wallet/coincontroldialog.h>
#include <qt/wallet/sendcoinsentry.h>
#include <qt/wallet/sendconfirmationdialog.h>
#include <qt/wallet/walletmodeltransaction.h>

#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <policy/fees.h>
#include <policy/txfee_limit.h>
#include <policy/txmempool.h>
#include <util/ui_interface.h>
#include <wallet/coincontrol.h>
#include <wallet/fees.h>

#include <QAction>
#include <QCoreApplication>
#include <QMessageBox>
#include <QScrollBar>
#include <QSettings>

#include <algorithm>

// Confirmation targets in blocks. The selector is filled in this order, so an index in the
// selector is also an index here. The values must stay ascending, because confirmTargetIndexFor
// takes the first one that is large enough, and their number must match CHOICE_COUNT.
const int SendCoinsDialog::ConfirmTargetChoices[9] = {2, 4, 6, 12, 24, 48, 144, 504, 1008};

namespace {

constexpr int CHOICE_COUNT = 9;
// These button ids are also the values stored under "nFeeRadio"; renumbering them would make a
// saved choice select the other radio button.
constexpr int SMART_FEE_ID = 0;
constexpr int CUSTOM_FEE_ID = 1;

// Without a theme the plain icon is loaded from its path. With a theme the icon is tinted, or left
// empty when that theme shows no images on buttons.
QIcon ButtonIcon(const PlatformTheme* theme, const char* path)
{
    if (theme && !theme->buttonImages()) return QIcon();
    const QString name = QString::fromLatin1(path);
    return theme ? theme->tintedIcon(name) : QIcon(name);
}

} // namespace

// Clamps instead of failing: an empty selector reports index -1 and gives 2 blocks, while index 20
// gives 1008.
int SendCoinsDialog::confirmTargetAt(int index)
{
    if (index < 0) return ConfirmTargetChoices[0];
    if (index >= CHOICE_COUNT) return ConfirmTargetChoices[CHOICE_COUNT - 1];
    return ConfirmTargetChoices[index];
}

// Rounds a target up to the next choice: 10 finds 12 and returns index 3, and 6 matches exactly at
// index 2. A target beyond the last choice, such as 2000, gets the last index, 8.
int SendCoinsDialog::confirmTargetIndexFor(int target)
{
    for (int i = 0; i < CHOICE_COUNT; ++i) {
        if (ConfirmTargetChoices[i] >= target) return i;
    }
    return CHOICE_COUNT - 1;
}

// Fills in keys that are absent and leaves stored values alone, so the constructor can read them
// without fallbacks of its own.
void SendCoinsDialog::writeSettingDefaults(QSettings& settings)
{
    if (!settings.contains("fFeeSectionMinimized")) settings.setValue("fFeeSectionMinimized", true);
    if (!settings.contains("nFeeRadio")) {
        // With no stored radio choice, a positive stored fee counts as a custom choice: 5000
        // selects the custom button, while 0 or no value selects the smart fee.
        const bool custom = settings.contains("nTransactionFee") && settings.value("nTransactionFee").toLongLong() > 0;
        settings.setValue("nFeeRadio", custom ? CUSTOM_FEE_ID : SMART_FEE_ID);
    }
    if (!settings.contains("nSmartFeeSliderPosition")) settings.setValue("nSmartFeeSliderPosition", 0);
    if (!settings.contains("nTransactionFee")) settings.setValue("nTransactionFee", qint64(0));
    if (!settings.contains("fPayOnlyMinFee")) settings.setValue("fPayOnlyMinFee", false);
}

// Turns a stored slider position into a target in blocks: position 19 becomes 25 - 19 = 6.
// Removing the old key keeps a later start from overwriting the target again; writeSettingDefaults
// then puts back 0, which this method ignores.
void SendCoinsDialog::migrateSliderPosition(QSettings& settings)
{
    const int position = settings.value("nSmartFeeSliderPosition").toInt();
    if (position != 0) {
        settings.setValue("nConfTarget", 25 - position);
        settings.remove("nSmartFeeSliderPosition");
    }
}

SendCoinsDialog::SendCoinsDialog(const PlatformTheme* theme, QWidget* parent)
    : QDialog(parent), ui(new Ui::SendCoinsDialog), theme(theme)
{
    ui->setupUi(this);

    ui->addButton->setIcon(ButtonIcon(theme, ":/icons/add"));
    ui->clearButton->setIcon(ButtonIcon(theme, ":/icons/remove"));
    ui->sendButton->setIcon(ButtonIcon(theme, ":/icons/send"));

    GUIUtil::prepareAddressField(ui->lineEditCoinControlChange, this);

    // The page starts with one row. There is no model yet, so attachWalletModel later hands the
    // wallet to rows that already exist.
    addEntry();

    connect(ui->addButton, &QPushButton::clicked, this, &SendCoinsDialog::addEntry);
    connect(ui->clearButton, &QPushButton::clicked, this, &SendCoinsDialog::clear);
    connect(ui->pushButtonCoinControl, &QPushButton::clicked, this, &SendCoinsDialog::coinControlButtonClicked);
    connect(ui->checkBoxCoinControlChange, &QCheckBox::stateChanged, this, &SendCoinsDialog::coinControlChangeChecked);
    connect(ui->lineEditCoinControlChange, &QLineEdit::textEdited, this, &SendCoinsDialog::coinControlChangeEdited);

    // QT_TR_NOOP marks the texts for translation inside the table; the lookup itself happens in
    // the loop through tr().
    const struct {
        const char* text;
        QLabel* label;
        void (SendCoinsDialog::*slot)();
    } clipboard[] = {
        {QT_TR_NOOP("Copy quantity"), ui->labelCoinControlQuantity, &SendCoinsDialog::coinControlClipboardQuantity},
        {QT_TR_NOOP("Copy amount"), ui->labelCoinControlAmount, &SendCoinsDialog::coinControlClipboardAmount},
        {QT_TR_NOOP("Copy fee"), ui->labelCoinControlFee, &SendCoinsDialog::coinControlClipboardFee},
        {QT_TR_NOOP("Copy after fee"), ui->labelCoinControlAfterFee, &SendCoinsDialog::coinControlClipboardAfterFee},
        {QT_TR_NOOP("Copy bytes"), ui->labelCoinControlBytes, &SendCoinsDialog::coinControlClipboardBytes},
        {QT_TR_NOOP("Copy dust"), ui->labelCoinControlLowOutput, &SendCoinsDialog::coinControlClipboardLowOutput},
        {QT_TR_NOOP("Copy change"), ui->labelCoinControlChange, &SendCoinsDialog::coinControlClipboardChange},
    };
    for (const auto& c : clipboard) {
        QAction* action = new QAction(tr(c.text), this);
        connect(action, &QAction::triggered, this, c.slot);
        c.label->addAction(action);
    }

    QSettings settings;
    writeSettingDefaults(settings);

    ui->groupFee->setId(ui->radioSmartFee, SMART_FEE_ID);
    ui->groupFee->setId(ui->radioCustomFee, CUSTOM_FEE_ID);
    // A stored value outside the two ids is pulled into range, so 7 becomes 1. Otherwise button()
    // would return null for an unknown id and the next line would dereference it.
    const int feeRadio = std::clamp(settings.value("nFeeRadio").toInt(), SMART_FEE_ID, CUSTOM_FEE_ID);
    ui->groupFee->button(feeRadio)->setChecked(true);
    ui->customFee->setValue(settings.value("nTransactionFee").toLongLong());
    // The minimum-fee box is set before its signal is connected in attachWalletModel, so restoring
    // it does not overwrite the custom fee loaded just above.
    ui->checkBoxMinimumFee->setChecked(settings.value("fPayOnlyMinFee").toBool());
    collapseFeeSection(settings.value("fFeeSectionMinimized").toBool());
}

// Saves the fee section from the live widgets, so this must happen before ui is deleted.
SendCoinsDialog::~SendCoinsDialog()
{
    QSettings settings;
    settings.setValue("fFeeSectionMinimized", feeSectionCollapsed);
    settings.setValue("nFeeRadio", ui->groupFee->checkedId());
    // Without a wallet the selector was never filled; keep the stored target.
    if (ui->confTargetSelector->count() > 0) {
        // The target is stored in blocks, not as an index, so it keeps its meaning if the list of
        // choices changes.
        settings.setValue("nConfTarget", confirmTargetAt(ui->confTargetSelector->currentIndex()));
    }
    settings.setValue("nTransactionFee", qint64(ui->customFee->value()));
    settings.setValue("fPayOnlyMinFee", ui->checkBoxMinimumFee->isChecked());
    // The shared coin-control state names this page's wallet's coins; a
    // later page must not start with them.
    CoinControlDialog::sharedOptions().Reset();
    CoinControlDialog::pendingPayAmounts.clear();
    CoinControlDialog::anySubtractFee = false;
    delete ui;
}

// A new block can change the fee estimate, so the estimate is refreshed on each block signal. A
// null client is stored and connects nothing.
void SendCoinsDialog::attachClientModel(ClientModel* client)
{
    clientModel = client;
    if (clientModel) {
        connect(clientModel, &ClientModel::numBlocksChanged, this, &SendCoinsDialog::updateSmartFeeLabel);
    }
}

// Joins the page to its wallet: rows first, then balance, coin control and fee controls. Call it
// once with a real model, since another call would append the targets to the selector again and
// double the connections.
void SendCoinsDialog::attachWalletModel(WalletModel* walletModel)
{
    model = walletModel;
    if (!model || !model->optionsModel()) return;
    OptionsModel* options = model->optionsModel();

    for (int i = 0; i < ui->entries->count(); ++i) {
        if (auto* entry = qobject_cast<SendCoinsEntry*>(ui->entries->itemAt(i)->widget())) {
            entry->attachWalletModel(model);
        }
    }

    setBalance(model->trustedBalance(), model->pendingBalance(), model->maturingBalance(),
               model->watchOnlyTrustedBalance(), model->watchOnlyPendingBalance(),
               model->watchOnlyMaturingBalance());
    connect(model, &WalletModel::balanceChanged, this, &SendCoinsDialog::setBalance);
    connect(options, &OptionsModel::displayUnitChanged, this, &SendCoinsDialog::updateDisplayUnit);
    updateDisplayUnit();

    connect(options, &OptionsModel::displayUnitChanged, this, &SendCoinsDialog::coinControlUpdateLabels);
    connect(options, &OptionsModel::coinControlFeaturesChanged, this, &SendCoinsDialog::coinControlFeatureChanged);
    ui->frameCoinControl->setVisible(options->coinControlFeatures());
    coinControlUpdateLabels();

    // The duration shown is blocks times the target spacing: with a spacing of 150 seconds, 6
    // blocks would be shown as 900 seconds. The selector is filled before its signals are
    // connected, so adding items does not trigger fee updates.
    const int64_t spacing = GetGlobalChainParams().GetConsensus().nTargetSpacing;
    for (const int n : ConfirmTargetChoices) {
        ui->confTargetSelector->addItem(
            tr("%1 (%2 blocks)").arg(GUIUtil::formatDuration(int(n * spacing))).arg(n));
    }

    connect(ui->confTargetSelector, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SendCoinsDialog::updateSmartFeeLabel);
    connect(ui->confTargetSelector, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SendCoinsDialog::coinControlUpdateLabels);
    connect(ui->groupFee, &QButtonGroup::idClicked, this,
            &SendCoinsDialog::updateFeeSectionControls);
    connect(ui->groupFee, &QButtonGroup::idClicked, this,
            &SendCoinsDialog::coinControlUpdateLabels);
    connect(ui->customFee, &CorvynAmountField::valueChanged, this, &SendCoinsDialog::coinControlUpdateLabels);
    // Slots run in the order they were connected. setMinimumFee goes first so that the
    // coin-control update, connected last, already sees the new rate.
    connect(ui->checkBoxMinimumFee, &QCheckBox::stateChanged, this, &SendCoinsDialog::setMinimumFee);
    connect(ui->checkBoxMinimumFee, &QCheckBox::stateChanged, this, &SendCoinsDialog::updateFeeSectionControls);
    connect(ui->checkBoxMinimumFee, &QCheckBox::stateChanged, this, &SendCoinsDialog::coinControlUpdateLabels);

    // The step buttons move the custom rate by the required fee for 1000 bytes.
    ui->customFee->setStepAmount(RequiredFeeForSize(1000));
    updateFeeSectionControls();
    updateMinFeeLabel();
    updateSmartFeeLabel();

    QSettings settings;
    // Must precede the read of "nConfTarget", because the migration may write that key.
    migrateSliderPosition(settings);
    const int stored = settings.value("nConfTarget").toInt();
    // A missing or zero target falls back to the wallet's default. The index signals are connected
    // by now, so a change from the first item refreshes the estimate and the labels; if the index
    // stays 0, the direct calls above have already done so.
    ui->confTargetSelector->setCurrentIndex(
        confirmTargetIndexFor(stored == 0 ? model->defaultConfirmationTarget() : stored));
}

// Reuses a lone untouched row, so that prefilling a fresh page does not leave an empty row above
// the new one. In other cases a row is added and what the user typed stays as it is.
SendCoinsEntry* SendCoinsDialog::rowForPrefill()
{
    if (ui->entries->count() == 1) {
        auto* only = qobject_cast<SendCoinsEntry*>(ui->entries->itemAt(0)->widget());
        if (only && only->isBlank()) return only;
    }
    return addEntry();
}

void SendCoinsDialog::prefillAddress(const QString& address) { rowForPrefill()->prefillAddress(address); }

void SendCoinsDialog::insertRecipient(const SendCoinsRecipient& recipient)
{
    // While a send is in progress the recipient is dropped, so rows do not change behind the
    // unlock prompt or the confirmation.
    if (!acceptingRecipients) return;
    rowForPrefill()->loadRecipient(recipient);
    updateTabsAndLabels();
}

bool SendCoinsDialog::acceptPaymentRequest(const SendCoinsRecipient& recipient)
{
    insertRecipient(recipient);
    return true;
}

// Links the rows in layout order, then the send, clear and add buttons. It returns the last widget
// of the chain so that a caller can continue from there.
QWidget* SendCoinsDialog::chainTabOrder(QWidget* previous)
{
    for (int i = 0; i < ui->entries->count(); ++i) {
        if (auto* entry = qobject_cast<SendCoinsEntry*>(ui->entries->itemAt(i)->widget())) {
            previous = entry->chainTabOrder(previous);
        }
    }
    QWidget::setTabOrder(previous, ui->sendButton);
    QWidget::setTabOrder(ui->sendButton, ui->clearButton);
    QWidget::setTabOrder(ui->clearButton, ui->addButton);
    return ui->addButton;
}

// Brings the page back to one empty row and drops the selected coins. The fee choice is left as it
// is.
void SendCoinsDialog::clear()
{
    CoinControlDialog::sharedOptions().selectedOutpoints.clear();
    // Unchecking a checked box runs coinControlChangeChecked, which also resets the custom change
    // destination. Clearing the text field alone would not, because textEdited fires for typing
    // and not for changes made by code.
    ui->checkBoxCoinControlChange->setChecked(false);
    ui->lineEditCoinControlChange->clear();
    coinControlUpdateLabels();
    // takeAt passes ownership of the layout item to this loop, and deleting the item does not
    // delete its widget. The row is therefore released separately, once control is back in the
    // event loop.
    while (QLayoutItem* item = ui->entries->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    addEntry();
    updateTabsAndLabels();
}

// Replaces the QDialog behaviour of closing: Escape empties the form and the page stays open.
void SendCoinsDialog::reject() { clear(); }

void SendCoinsDialog::accept() { clear(); }

// Appends a row, wires it to this page and scrolls to it. Changes to its amount or its
// subtract-fee choice go to coinControlUpdateLabels, which keeps the shared payment list current.
SendCoinsEntry* SendCoinsDialog::addEntry()
{
    auto* entry = new SendCoinsEntry(theme, this);
    entry->attachWalletModel(model);
    ui->entries->addWidget(entry);
    connect(entry, &SendCoinsEntry::removeEntry, this, &SendCoinsDialog::removeEntry);
    connect(entry, &SendCoinsEntry::useAvailableBalance, this, &SendCoinsDialog::useAvailableBalance);
    connect(entry, &SendCoinsEntry::payAmountChanged, this, &SendCoinsDialog::coinControlUpdateLabels);
    connect(entry, &SendCoinsEntry::subtractFeeFromAmountChanged, this, &SendCoinsDialog::coinControlUpdateLabels);

    entry->clear();
    entry->focusAddress();

    keepOneRecipientWhole();
    ui->scrollAreaWidgetContents->resize(ui->scrollAreaWidgetContents->sizeHint());
    // Lets pending layout events run first, so that the scroll bar's maximum already includes the
    // new row. Other slots may run during this call.
    QCoreApplication::processEvents();
    if (QScrollBar* bar = ui->scrollArea->verticalScrollBar()) bar->setValue(bar->maximum());

    updateTabsAndLabels();
    return entry;
}

void SendCoinsDialog::keepOneRecipientWhole()
{
    // However much room coin control and the open fee section take, the
    // recipients' area holds one whole row (the window grows for it); more
    // rows scroll.
    int row = 0;
    for (int i = 0; i < ui->entries->count(); ++i) {
        QWidget* widget = ui->entries->itemAt(i)->widget();
        if (!widget) continue;
        // Applies the style sheet before measuring, since fonts and padding from it affect the
        // size hint.
        widget->ensurePolished();
        row = std::max(row, widget->sizeHint().height());
    }
    const QMargins margins = ui->scrollAreaWidgetContents->layout()->contentsMargins();
    // The frame is counted twice, for top and bottom: a row of 100 with margins of 5 and 5 and a
    // frame of 1 needs 112 pixels.
    ui->scrollArea->setMinimumHeight(row + margins.top() + margins.bottom() + 2 * ui->scrollArea->frameWidth());
}

void SendCoinsDialog::updateTabsAndLabels()
{
    chainTabOrder(nullptr);
    coinControlUpdateLabels();
}

// Takes six balances to match the balanceChanged signal but shows just the first. That is why
// updateDisplayUnit can pass zeros for the rest.
void SendCoinsDialog::setBalance(const CAmount& balance, const CAmount&, const CAmount&, const CAmount&,
                                 const CAmount&, const CAmount&)
{
    if (model && model->optionsModel()) {
        ui->labelBalance->setText(
            CorvynUnits::formatAmountWithUnit(model->optionsModel()->displayUnit(), balance));
    }
}

// The row itself emits the signal that leads here, so it is hidden now and deleted later. Until
// then it still counts in the layout: a count of 1 means the last row is leaving, and a fresh one
// is added first so that the page is not left without a row.
void SendCoinsDialog::removeEntry(SendCoinsEntry* entry)
{
    entry->hide();
    if (ui->entries->count() == 1) addEntry();
    entry->deleteLater();
    updateTabsAndLabels();
}

// Gives this row whatever the other visible rows leave over: with 10 available and 3 in another
// row, it gets 7. When nothing remains the amount becomes 0 and the subtract-fee choice is not
// touched.
void SendCoinsDialog::useAvailableBalance(SendCoinsEntry* entry)
{
    if (!model) return;
    CCoinControlOptions options;
    // Selected coins limit the balance just when coin control is switched on; otherwise default
    // options are used.
    if (model->optionsModel() && model->optionsModel()->coinControlFeatures()) {
        options = CoinControlDialog::sharedOptions();
    }
    CAmount amount = model->trustedBalance(&options);
    for (int i = 0; i < ui->entries->count(); ++i) {
        auto* other = qobject_cast<SendCoinsEntry*>(ui->entries->itemAt(i)->widget());
        if (other && other != entry && !other->isHidden()) amount -= other->collectRecipient().amount;
    }
    if (amount > 0) {
        // The amount uses up the whole remaining balance, so the fee has to come out of it rather
        // than on top.
        entry->checkSubtractFeeFromAmount();
        entry->presetAmount(amount);
    } else {
        entry->presetAmount(0);
    }
}

void SendCoinsDialog::updateDisplayUnit()
{
    if (!model) return;
    setBalance(model->trustedBalance(), 0, 0, 0, 0, 0);
    if (model->optionsModel()) ui->customFee->selectUnit(model->optionsModel()->displayUnit());
    updateMinFeeLabel();
    updateSmartFeeLabel();
}

void SendCoinsDialog::coinControlFeatureChanged(bool enabled)
{
    ui->frameCoinControl->setVisible(enabled);
    // Switching the feature off drops the coins and change address chosen with it. The update
    // below then puts the fee choice back into the shared options.
    if (!enabled && model) CoinControlDialog::sharedOptions().Reset();
    coinControlUpdateLabels();
}

void SendCoinsDialog::coinControlButtonClicked()
{
    CoinControlDialog dialog(theme);
    dialog.attachWalletModel(model);
    // Blocks until the dialog closes. Its selection lives in the shared options, so the labels are
    // refreshed afterwards.
    dialog.exec();
    coinControlUpdateLabels();
}

void SendCoinsDialog::coinControlChangeChecked(int state)
{
    if (state == Qt::Unchecked) {
        CoinControlDialog::sharedOptions().changeDestination = CNoDestination();
        ui->labelCoinControlChangeLabel->clear();
    } else {
        // The typed text stays in the field while the box is off, so checking it again validates
        // that text anew.
        coinControlChangeEdited(ui->lineEditCoinControlChange->text());
    }
    ui->lineEditCoinControlChange->setEnabled(state == Qt::Checked);
}

// Validates a custom change address as the user types. An address from this wallet is taken at
// once, while a valid one from elsewhere needs an explicit yes.
void SendCoinsDialog::coinControlChangeEdited(const QString& text)
{
    if (!model || !model->addressTableModel()) return;
    CCoinControlOptions& options = CoinControlDialog::sharedOptions();
    // Reset before any check, so that empty, invalid or declined input leaves no earlier address
    // in force. The destination is set again in just the two accepting branches.
    options.changeDestination = CNoDestination();
    ui->labelCoinControlChangeLabel->setStyleSheet(QStringLiteral("QLabel{color:red;}"));

    const CTxDestination destination = ParseAddress(text.toStdString());
    if (text.isEmpty()) {
        ui->labelCoinControlChangeLabel->setText(QString());
    } else if (!IsDestinationValid(destination)) {
        ui->labelCoinControlChangeLabel->setText(tr("Warning: Invalid Yeltcoin address"));
    } else if (!model->canSpendDestination(destination)) {
        ui->labelCoinControlChangeLabel->setText(tr("Warning: Unknown change address"));
        const auto answer = QMessageBox::question(
            this, tr("Confirm custom change address"),
            tr("The address you selected for change is not part of this wallet. Any or all funds in your wallet may "
               "be sent to this address. Are you sure?"),
            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer == QMessageBox::Yes) {
            options.changeDestination = destination;
        } else {
            // Setting the text from code does not emit textEdited, so this does not call the
            // method again.
            ui->lineEditCoinControlChange->setText(QString());
            ui->labelCoinControlChangeLabel->setStyleSheet(QStringLiteral("QLabel{color:black;}"));
            ui->labelCoinControlChangeLabel->setText(QString());
        }
    } else {
        ui->labelCoinControlChangeLabel->setStyleSheet(QStringLiteral("QLabel{color:black;}"));
        const QString label = model->addressTableModel()->labelOf(text);
        ui->labelCoinControlChangeLabel->setText(label.isEmpty() ? tr("(no label)") : label);
        options.changeDestination = destination;
    }
}

// Rebuilds the shared coin-control state from the page: fee choice, amounts and whether some row
// subtracts the fee. The lists are cleared first, so repeated calls do not accumulate amounts. The
// summary is shown when coins were picked by hand; otherwise the "automatically selected" label
// takes its place.
void SendCoinsDialog::coinControlUpdateLabels()
{
    if (!model || !model->optionsModel()) return;
    applyFeeChoice(CoinControlDialog::sharedOptions());
    CoinControlDialog::pendingPayAmounts.clear();
    CoinControlDialog::anySubtractFee = false;
    for (int i = 0; i < ui->entries->count(); ++i) {
        auto* entry = qobject_cast<SendCoinsEntry*>(ui->entries->itemAt(i)->widget());
        // A removed row awaiting deletion is still in the layout and must not count toward the
        // payment.
        if (!entry || entry->isHidden()) continue;
        const SendCoinsRecipient recipient = entry->collectRecipient();
        CoinControlDialog::pendingPayAmounts.append(recipient.amount);
        if (recipient.subtractFeeFromAmount) CoinControlDialog::anySubtractFee = true;
    }
    if (CoinControlDialog::sharedOptions().HasSelection()) {
        CoinControlDialog::refreshSummaryLabels(model, this);
        ui->labelCoinControlAutomaticallySelected->hide();
        ui->widgetCoinControl->show();
    } else {
        ui->labelCoinControlAutomaticallySelected->show();
        ui->widgetCoinControl->hide();
        ui->labelCoinControlInsuffFunds->hide();
    }
}

void SendCoinsDialog::coinControlClipboardQuantity()
{
    GUIUtil::copyTextToClipboard(ui->labelCoinControlQuantity->text());
}
void SendCoinsDialog::coinControlClipboardAmount()
{
    GUIUtil::copyTextToClipboard(CoinControlCopyText(ui->labelCoinControlAmount->text(), true, false));
}
void SendCoinsDialog::coinControlClipboardFee()
{
    GUIUtil::copyTextToClipboard(CoinControlCopyText(ui->labelCoinControlFee->text(), true, true));
}
void SendCoinsDialog::coinControlClipboardAfterFee()
{
    GUIUtil::copyTextToClipboard(CoinControlCopyText(ui->labelCoinControlAfterFee->text(), true, true));
}
void SendCoinsDialog::coinControlClipboardBytes()
{
    GUIUtil::copyTextToClipboard(CoinControlCopyText(ui->labelCoinControlBytes->text(), false, true));
}
void SendCoinsDialog::coinControlClipboardLowOutput()
{
    GUIUtil::copyTextToClipboard(ui->labelCoinControlLowOutput->text());
}
void SendCoinsDialog::coinControlClipboardChange()
{
    GUIUtil::copyTextToClipboard(CoinControlCopyText(ui->labelCoinControlChange->text(), true, true));
}

// Runs when the box is checked and also when it is unchecked, so typing a custom rate starts from
// the required one.
void SendCoinsDialog::setMinimumFee() { ui->customFee->setValue(RequiredFeeForSize(1000)); }

void SendCoinsDialog::updateFeeSectionControls()
{
    const bool smart = ui->radioSmartFee->isChecked();
    const bool custom = ui->radioCustomFee->isChecked();
    for (QWidget* widget : {static_cast<QWidget*>(ui->confTargetSelector), static_cast<QWidget*>(ui->labelSmartFee),
                            static_cast<QWidget*>(ui->labelSmartFee2), static_cast<QWidget*>(ui->labelSmartFee3),
                            static_cast<QWidget*>(ui->labelFeeEstimation)}) {
        widget->setEnabled(smart);
    }
    ui->checkBoxMinimumFee->setEnabled(custom);
    ui->labelMinFeeWarning->setEnabled(custom);
    // The rate can be typed just when the custom fee is chosen and the minimum-fee box is off;
    // with the box on, the field shows the required rate but is locked.
    const bool typed = custom && !ui->checkBoxMinimumFee->isChecked();
    ui->labelCustomPerKilobyte->setEnabled(typed);
    ui->customFee->setFieldEnabled(typed);
}

// The checkbox text contains a formatted amount, so it must be rebuilt when the display unit
// changes.
void SendCoinsDialog::updateMinFeeLabel()
{
    if (!model || !model->optionsModel()) return;
    ui->checkBoxMinimumFee->setText(
        tr("Pay only the required fee of %1")
            .arg(CorvynUnits::formatAmountWithUnit(model->optionsModel()->displayUnit(), RequiredFeeForSize(1000)) +
                 QStringLiteral("/kB")));
}

// Shows the rate for the selected target, computed for 1000 bytes so that the result reads
// directly as an amount per kB.
void SendCoinsDialog::updateSmartFeeLabel()
{
    if (!model || !model->optionsModel()) return;
    CCoinControlOptions options;
    applyFeeChoice(options);
    // A custom rate copied in by applyFeeChoice would otherwise replace the estimate shown here.
    options.feeRate.reset(); // only the target counts here
    SmartFeeInfo info;
    const CAmount fee = GetWalletMinimumFee(1000, options, mempool, g_feeEstimator, &info);
    ui->labelSmartFee->setText(
        CorvynUnits::formatAmountWithUnit(model->optionsModel()->displayUnit(), fee) + QStringLiteral("/kB"));

    if (info.reason == FeeEstimateReason::Fallback) {
        ui->labelSmartFee2->show();
        ui->labelFeeEstimation->setText(QString());
        ui->fallbackFeeWarningLabel->setVisible(true);
        // The page's text colour, not the label's: the label's own is the
        // warning colour of the last refresh once its style sheet is set.
        const int lightness = palette().color(QPalette::WindowText).lightness();
        // The colour follows the text lightness: black text (0) gives 255, 176, 48, and white text
        // (255) gives 204, 91, 30. Integer division keeps all three channels within range.
        const QColor warning(255 - lightness / 5, 176 - lightness / 3, 48 - lightness / 14);
        ui->fallbackFeeWarningLabel->setStyleSheet(QStringLiteral("QLabel { color: ") + warning.name() +
                                                   QStringLiteral("; }"));
        ui->fallbackFeeWarningLabel->setIndent(
            ui->fallbackFeeWarningLabel->fontMetrics().horizontalAdvance(QLatin1Char('x')));
    } else {
        ui->labelSmartFee2->hide();
        // Shows the target reported with the estimate, which need not be the one selected.
        ui->labelFeeEstimation->setText(
            tr("Estimated to begin confirmation within %n block(s).", nullptr, info.usedTarget));
        ui->fallbackFeeWarningLabel->setVisible(false);
    }
    refreshCollapsedFeeLabel();
}

// Writes the fee choice into the given options and leaves their coins and change address alone.
// The rate is cleared for the smart fee, because the shared options may still hold an earlier
// custom rate. The target is set in both cases.
void SendCoinsDialog::applyFeeChoice(CCoinControlOptions& options) const
{
    if (ui->radioCustomFee->isChecked()) {
        options.feeRate = CFeeRatePerKB(ui->customFee->value());
    } else {
        options.feeRate.reset();
    }
    options.confirmTarget = unsigned(confirmTargetAt(ui->confTargetSelector->currentIndex()));
}

// Swaps the one-line summary and the full fee controls. The flag is kept because the destructor
// saves it.
void SendCoinsDialog::collapseFeeSection(bool collapse)
{
    ui->labelFeeMinimized->setVisible(collapse);
    ui->buttonChooseFee->setVisible(collapse);
    ui->buttonMinimizeFee->setVisible(!collapse);
    ui->frameFeeSelection->setVisible(!collapse);
    ui->horizontalLayoutSmartFee->setContentsMargins(0, collapse ? 0 : 6, 0, 0);
    feeSectionCollapsed = collapse;
}

// With the smart fee it copies the text of labelSmartFee, so updateSmartFeeLabel has to set that
// label before calling this.
void SendCoinsDialog::refreshCollapsedFeeLabel()
{
    if (!model || !model->optionsModel()) return;
    if (ui->radioSmartFee->isChecked()) {
        ui->labelFeeMinimized->setText(ui->labelSmartFee->text());
    } else {
        ui->labelFeeMinimized->setText(
            CorvynUnits::formatAmountWithUnit(model->optionsModel()->displayUnit(), ui->customFee->value()) +
            QStringLiteral("/kB"));
    }
}

// No connect call names this slot: Qt links it through setupUi by the pattern
// on_<object>_<signal>. Renaming the button or the method would silently break the link; the same
// holds for the two other slots named this way.
void SendCoinsDialog::on_buttonChooseFee_clicked() { collapseFeeSection(false); }

void SendCoinsDialog::on_buttonMinimizeFee_clicked()
{
    // Edits to the custom rate do not refresh the summary themselves, so it is brought up to date
    // just before it is shown.
    refreshCollapsedFeeLabel();
    collapseFeeSection(true);
}

// Turns a failed prepare or commit into a message signal. The fee text is used for
// OverBalanceWithFee alone, so the commit step can pass an empty string.
void SendCoinsDialog::reportSendStatus(const WalletModel::PaymentResult& result, const QString& feeText)
{
    const int unit = model && model->optionsModel() ? model->optionsModel()->displayUnit() : 0;
    QString text;
    unsigned int style = MSGSTYLE_WARNING;
    switch (result.status) {
    case WalletModel::BadAmount:
        text = tr("The amount to pay must be larger than 0.");
        break;
    case WalletModel::BadAddress:
        text = tr("The recipient address is not valid. Please recheck.");
        break;
    case WalletModel::OverBalance:
        text = tr("The amount exceeds your balance.");
        break;
    case WalletModel::OverBalanceWithFee:
        text = tr("The total exceeds your balance when the %1 transaction fee is included.").arg(feeText);
        break;
    case WalletModel::RepeatedAddress:
        text = tr("Duplicate address found: addresses should only be used once each.");
        break;
    case WalletModel::CreateFailed:
        text = tr("Transaction creation failed!");
        style = MSGSTYLE_ERROR;
        break;
    case WalletModel::CommitFailed:
        text = tr("The transaction was rejected with the following reason: %1").arg(result.commitFailureReason);
        style = MSGSTYLE_ERROR;
        break;
    case WalletModel::FeeTooHigh:
        text = tr("A fee higher than %1 is considered an absurdly high fee.")
                   .arg(CorvynUnits::formatAmountWithUnit(unit, g_maxTxFee.load()));
        break;
    case WalletModel::RequestExpired:
        text = tr("Payment request expired.");
        style = MSGSTYLE_ERROR;
        break;
    default:
        return; // success and the key-value statuses say nothing here
    }
    Q_EMIT message(tr("Send Coins"), text, style);
}

// Builds the HTML question shown before a commit: one line per recipient, the fee if there is one,
// and the total in the chosen unit and then in the others.
QString SendCoinsDialog::confirmationText(PendingWalletTransaction& transaction) const
{
    const int unit = model && model->optionsModel() ? model->optionsModel()->displayUnit() : 0;
    QStringList elements;
    for (const SendCoinsRecipient& recipient : transaction.recipientList()) {
        const QString amount =
            QStringLiteral("<b>") + CorvynUnits::formatAmountHtml(unit, recipient.amount) + QStringLiteral("</b>");
        // Every text from outside is escaped: a request's payee list or a
        // typed address must not add markup to the question.
        const QString address = QStringLiteral("<span style='font-family: monospace;'>") +
                                GUIUtil::escapeHtml(recipient.address) + QStringLiteral("</span>");
        // A request with its required fields names the verified merchant, or the address when
        // there is none. Other recipients appear by label with the address in brackets, or by
        // address alone, so a label does not hide where the money goes.
        if (recipient.paymentRequest.hasRequiredFields()) {
            elements.append(tr("%1 to %2").arg(amount, recipient.verifiedMerchant.isEmpty()
                                                           ? address
                                                           : GUIUtil::escapeHtml(recipient.verifiedMerchant)));
        } else if (recipient.label.isEmpty()) {
            elements.append(tr("%1 to %2").arg(amount, address));
        } else {
            elements.append(tr("%1 to %2").arg(amount, GUIUtil::escapeHtml(recipient.label)) +
                            QStringLiteral(" (%1)").arg(address));
        }
    }

    // This %1 stays open while the rest is appended; the return statement fills it with the
    // recipient lines.
    QString question = tr("Are you sure you want to send?") + QStringLiteral("<br /><br />%1");
    const CAmount fee = transaction.feeAmount();
    if (fee > 0) {
        question += QStringLiteral("<hr /><span style='color:#aa0000;'>");
        question += CorvynUnits::formatAmountHtml(unit, fee);
        question += QStringLiteral("</span> ");
        question += tr("added as transaction fee");
        // The virtual size is shown in units of 1000 bytes, so 226 appears as 0.226 kB.
        question += QStringLiteral(" (") + QString::number(double(transaction.txVirtualSize()) / 1000, 'g', 6) +
                    QStringLiteral(" kB)");
    }
    question += QStringLiteral("<hr />");
    const CAmount total = transaction.recipientsTotal() + fee;
    QStringList alternatives;
    for (const int u : CorvynUnits::allUnits()) {
        if (u != unit) alternatives.append(CorvynUnits::formatAmountHtml(u, total));
    }
    question += tr("Total Amount %1").arg(CorvynUnits::formatAmountHtml(unit, total));
    question += QStringLiteral("<span style='font-size:10pt;font-weight:normal;'><br />(=%1)</span>")
                    .arg(alternatives.join(QStringLiteral(" ") + tr("or") + QStringLiteral("<br />")));
    // The elements go in last, so a "%" in them is never taken for a marker.
    return question.arg(elements.join(QStringLiteral("<br />")));
}

// Carries a payment from the rows to the commit. Each early return leaves the rows as typed, so
// the user can correct them and try again.
void SendCoinsDialog::on_sendButton_clicked()
{
    if (!model || !model->optionsModel()) return;

    QList<SendCoinsRecipient> recipients;
    bool valid = true;
    for (int i = 0; i < ui->entries->count(); ++i) {
        auto* entry = qobject_cast<SendCoinsEntry*>(ui->entries->itemAt(i)->widget());
        // A removed row stays in the layout, hidden, until it is deleted.
        if (!entry || entry->isHidden()) continue;
        // The loop goes on after a bad row, so every visible row is checked in one pass; a single
        // failure still stops the send.
        if (entry->checkInput()) {
            recipients.append(entry->collectRecipient());
        } else {
            valid = false;
        }
    }
    if (!valid || recipients.isEmpty()) return;

    // The unlock request and the confirmation can let other events run, so insertRecipient is
    // blocked from here on. Each exit below must set the flag back to true, or the page would go
    // on dropping recipients.
    acceptingRecipients = false;
    // Held in a local until the method returns, so that it covers both preparing and committing.
    WalletUnlockScope unlock(model->acquireUnlock());
    if (!unlock.isUsable()) {
        acceptingRecipients = true;
        return;
    }

    PendingWalletTransaction transaction(recipients);
    CCoinControlOptions options;
    // The coin selection and change address count just when coin control is enabled. The fee
    // choice applies either way, so it is added afterwards.
    if (model->optionsModel()->coinControlFeatures()) options = CoinControlDialog::sharedOptions();
    applyFeeChoice(options);

    const WalletModel::PaymentResult prepared = model->preparePayment(transaction, options);
    // Reads the fee after preparePayment, because the over-balance message quotes the fee stored
    // in the transaction. On success this call reports nothing.
    reportSendStatus(prepared, CorvynUnits::formatAmountWithUnit(model->optionsModel()->displayUnit(),
                                                                 transaction.feeAmount()));
    if (prepared.status != WalletModel::Success) {
        acceptingRecipients = true;
        return;
    }

    SendConfirmationDialog confirmation(tr("Confirm send coins"), confirmationText(transaction), 3, this);
    // Anything but an explicit yes, including closing the dialog, ends here with nothing
    // committed.
    if (confirmation.exec() != QMessageBox::Yes) {
        acceptingRecipients = true;
        return;
    }

    const WalletModel::PaymentResult committed = model->commitPayment(transaction);
    reportSendStatus(committed, QString());
    // The form is emptied after a successful commit alone; a rejected transaction leaves the rows
    // in place.
    if (committed.status == WalletModel::Success) {
        accept();
        CoinControlDialog::sharedOptions().selectedOutpoints.clear();
        coinControlUpdateLabels();
    }
    acceptingRecipients = true;
}
