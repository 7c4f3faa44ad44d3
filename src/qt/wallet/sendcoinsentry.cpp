/*
 * Runs one recipient row as a stack of three pages: a typed payment, an unauthenticated payment
 * request and an authenticated one. loadRecipient stores the recipient in currentRecipient and
 * picks the page; checkInput and collectRecipient later look at that stored payment request first
 * and read the editable fields just when it lacks its required fields. Every change of the address
 * text also looks up its label in the wallet's address book. Clicks on delete and on the
 * available-balance button are passed on as signals carrying the row itself, so the owner of the
 * rows acts on them. A row without a wallet model never passes checkInput.
 */
#include <qt/wallet/sendcoinsentry.h>

#include "ui_sendcoinsentry.h"

#include <qt/guiutil.h>
#include <qt/optionsmodel.h>
#include <qt/platformtheme.h>
#include <qt/wallet/addressbookpage.h>
#include <qt/wallet/addresstablemodel.h>
#include <qt/wallet/walletmodel.h>

#include <QApplication>
#include <QClipboard>
#include <QTextDocumentFragment>

namespace {

// With a null theme the icon is loaded untinted from the same resource path, so rows can be built
// without a theme.
QIcon ThemeIcon(const PlatformTheme* theme, const char* path)
{
    const QString name = QString::fromLatin1(path);
    return theme ? theme->tintedIcon(name) : QIcon(name);
}

// A request's memo arrives HTML-escaped and its payees joined by "<br />";
// the row shows both as inert plain text.
QString MemoText(const QString& escaped) { return QTextDocumentFragment::fromHtml(escaped).toPlainText(); }
// The parameter is a copy, so replacing in place leaves the caller's string alone. Two payees
// "A<br />B" become A and B on separate lines.
QString PayeeText(QString joined) { return joined.replace(QLatin1String("<br />"), QLatin1String("\n")); }

} // namespace

// The slots named on_payTo_textChanged, on_addressBookButton_clicked and on_pasteButton_clicked
// have no connect call here: setupUi links them by object name, so renaming such a widget or slot
// silently breaks the link. Each page has its own delete button, and the three share one slot.
SendCoinsEntry::SendCoinsEntry(const PlatformTheme* theme, QWidget* parent)
    : QStackedWidget(parent), ui(new Ui::SendCoinsEntry), theme(theme)
{
    ui->setupUi(this);

    ui->addressBookButton->setIcon(ThemeIcon(theme, ":/icons/address-book"));
    ui->pasteButton->setIcon(ThemeIcon(theme, ":/icons/editpaste"));
    ui->deleteButton->setIcon(ThemeIcon(theme, ":/icons/remove"));
    ui->deleteButton_is->setIcon(ThemeIcon(theme, ":/icons/remove"));
    ui->deleteButton_s->setIcon(ThemeIcon(theme, ":/icons/remove"));

    setCurrentWidget(ui->SendCoins);
    if (theme && theme->extraSpacing()) ui->payToLayout->setSpacing(4);
    ui->addAsLabel->setPlaceholderText(tr("Enter a label for this address to add it to your address book"));
    GUIUtil::prepareAddressField(ui->payTo, this);
    ui->payTo_is->setFont(GUIUtil::monospaceFont());
    ui->payTo_is->setTextFormat(Qt::PlainText);

    connect(ui->payAmount, &CorvynAmountField::valueChanged, this, &SendCoinsEntry::payAmountChanged);
    connect(ui->checkboxSubtractFeeFromAmount, &QCheckBox::toggled, this, &SendCoinsEntry::subtractFeeFromAmountChanged);
    connect(ui->deleteButton, &QToolButton::clicked, this, &SendCoinsEntry::deleteClicked);
    connect(ui->deleteButton_is, &QToolButton::clicked, this, &SendCoinsEntry::deleteClicked);
    connect(ui->deleteButton_s, &QToolButton::clicked, this, &SendCoinsEntry::deleteClicked);
    connect(ui->useAvailableBalanceButton, &QPushButton::clicked, this, &SendCoinsEntry::useAvailableBalanceClicked);
}

SendCoinsEntry::~SendCoinsEntry() { delete ui; }

// May be called again with the same model: the unique connection keeps displayUnitChanged from
// being linked twice. The closing clear() empties the fields and, through updateDisplayUnit, puts
// the new model's unit on the three amount fields.
void SendCoinsEntry::attachWalletModel(WalletModel* walletModel)
{
    model = walletModel;
    if (model && model->optionsModel()) {
        connect(model->optionsModel(), &OptionsModel::displayUnitChanged, this, &SendCoinsEntry::updateDisplayUnit,
                Qt::UniqueConnection);
    }
    clear();
}

// Empties the fields of all three pages, whichever one is showing, because isBlank reads the payee
// text of each of them.
void SendCoinsEntry::clear()
{
    ui->payTo->clear();
    ui->addAsLabel->clear();
    ui->payAmount->clearValue();
    ui->checkboxSubtractFeeFromAmount->setCheckState(Qt::Unchecked);
    ui->messageTextLabel->clear();
    ui->messageTextLabel->hide();
    ui->messageLabel->hide();
    ui->payTo_is->clear();
    ui->memoTextLabel_is->clear();
    ui->payAmount_is->clearValue();
    ui->payTo_s->clear();
    ui->memoTextLabel_s->clear();
    ui->payAmount_s->clearValue();
    updateDisplayUnit();
}

void SendCoinsEntry::checkSubtractFeeFromAmount() { ui->checkboxSubtractFeeFromAmount->setChecked(true); }

void SendCoinsEntry::deleteClicked() { Q_EMIT removeEntry(this); }

void SendCoinsEntry::useAvailableBalanceClicked() { Q_EMIT useAvailableBalance(this); }

void SendCoinsEntry::on_payTo_textChanged(const QString& address) { fillLabelFromBook(address); }

// Cancelling the address book leaves the row as it was. A chosen address goes through setText, so
// the label lookup follows as it does for typing.
void SendCoinsEntry::on_addressBookButton_clicked()
{
    if (!model) return;
    AddressBookPage page(theme, AddressBookPage::PickMode, AddressBookPage::SendList, this);
    page.attachAddressModel(model->addressTableModel());
    if (page.exec()) {
        ui->payTo->setText(page.chosenAddress());
        ui->payAmount->setFocus(Qt::OtherFocusReason);
    }
}

void SendCoinsEntry::on_pasteButton_clicked() { ui->payTo->setText(QApplication::clipboard()->text()); }

void SendCoinsEntry::updateDisplayUnit()
{
    if (!model || !model->optionsModel()) return;
    const int unit = model->optionsModel()->displayUnit();
    ui->payAmount->selectUnit(unit);
    ui->payAmount_is->selectUnit(unit);
    ui->payAmount_s->selectUnit(unit);
}

// Does not stop at the first bad field, so that a wrong address and a wrong amount are both marked
// in one pass. A complete payment request skips these checks, since its row has no typed fields to
// judge.
bool SendCoinsEntry::checkInput()
{
    if (!model) return false;
    if (currentRecipient.paymentRequest.hasRequiredFields()) return true;

    bool valid = true;
    if (!model->isValidAddressText(ui->payTo->text())) {
        ui->payTo->setValid(false);
        valid = false;
    }
    if (!ui->payAmount->checkValue()) valid = false;
    // Zero is refused here even if checkValue accepted the text.
    if (ui->payAmount->value() <= 0) {
        ui->payAmount->showValidity(false);
        valid = false;
    }
    // The dust test needs a usable address and a positive amount, so it runs just when the earlier
    // checks have passed.
    if (valid && GUIUtil::isDustAmount(ui->payTo->text(), ui->payAmount->value())) {
        ui->payAmount->showValidity(false);
        valid = false;
    }
    return valid;
}

// Returns the stored request unchanged, or refreshes the stored recipient from the editable page
// first. It does no validation itself; checkInput has to be called for that.
SendCoinsRecipient SendCoinsEntry::collectRecipient()
{
    if (currentRecipient.paymentRequest.hasRequiredFields()) return currentRecipient;
    currentRecipient.address = ui->payTo->text();
    currentRecipient.label = ui->addAsLabel->text();
    currentRecipient.amount = ui->payAmount->value();
    currentRecipient.message = ui->messageTextLabel->text();
    currentRecipient.subtractFeeFromAmount = ui->checkboxSubtractFeeFromAmount->checkState() == Qt::Checked;
    return currentRecipient;
}

// Links the editable page's widgets after previous and returns the last one, the delete button, so
// the caller can chain the next row from it.
QWidget* SendCoinsEntry::chainTabOrder(QWidget* previous)
{
    QWidget::setTabOrder(previous, ui->payTo);
    QWidget::setTabOrder(ui->payTo, ui->addAsLabel);
    QWidget* last = ui->payAmount->chainTabOrder(ui->addAsLabel);
    QWidget::setTabOrder(last, ui->checkboxSubtractFeeFromAmount);
    QWidget::setTabOrder(ui->checkboxSubtractFeeFromAmount, ui->addressBookButton);
    QWidget::setTabOrder(ui->addressBookButton, ui->pasteButton);
    QWidget::setTabOrder(ui->pasteButton, ui->deleteButton);
    return ui->deleteButton;
}

// For a complete payment request, an empty verifiedMerchant selects the unauthenticated page,
// which shows the payee addresses; otherwise the authenticated page shows the merchant's name in
// their place. The amount is made read-only on both.
void SendCoinsEntry::loadRecipient(const SendCoinsRecipient& recipient)
{
    currentRecipient = recipient;
    if (recipient.paymentRequest.hasRequiredFields()) {
        if (recipient.verifiedMerchant.isEmpty()) {
            ui->payTo_is->setText(PayeeText(recipient.address));
            ui->memoTextLabel_is->setText(MemoText(recipient.message));
            ui->payAmount_is->setValue(recipient.amount);
            ui->payAmount_is->setFieldReadOnly(true);
            setCurrentWidget(ui->SendCoins_UnauthenticatedPaymentRequest);
        } else {
            ui->payTo_s->setText(recipient.verifiedMerchant);
            ui->memoTextLabel_s->setText(MemoText(recipient.message));
            ui->payAmount_s->setValue(recipient.amount);
            ui->payAmount_s->setFieldReadOnly(true);
            setCurrentWidget(ui->SendCoins_AuthenticatedPaymentRequest);
        }
        return;
    }
    ui->messageTextLabel->setText(recipient.message);
    ui->messageTextLabel->setVisible(!recipient.message.isEmpty());
    ui->messageLabel->setVisible(!recipient.message.isEmpty());
    // The order of these steps decides the label: the old one is dropped, setting the address may
    // bring in the address book's, and a label given with the recipient overwrites that. Setting
    // the address last would let the book's label win.
    ui->addAsLabel->clear();
    ui->payTo->setText(recipient.address); // may fill the label from the book
    if (!recipient.label.isEmpty()) ui->addAsLabel->setText(recipient.label);
    ui->payAmount->setValue(recipient.amount);
}

void SendCoinsEntry::prefillAddress(const QString& address)
{
    ui->payTo->setText(address);
    ui->payAmount->setFocus(Qt::OtherFocusReason);
}

void SendCoinsEntry::presetAmount(const CAmount& amount) { ui->payAmount->setValue(amount); }

// Each page has its own payee field, and a filled one on any page makes the row count as used. An
// amount or label alone does not.
bool SendCoinsEntry::isBlank() const
{
    return ui->payTo->text().isEmpty() && ui->payTo_is->text().isEmpty() && ui->payTo_s->text().isEmpty();
}

void SendCoinsEntry::focusAddress() { ui->payTo->setFocus(Qt::OtherFocusReason); }

// Without a label in the book the field is left untouched and false is returned, so text the user
// typed there stays. A label that is found replaces it.
bool SendCoinsEntry::fillLabelFromBook(const QString& address)
{
    if (!model || !model->addressTableModel()) return false;
    const QString label = model->addressTableModel()->labelOf(address);
    if (label.isEmpty()) return false;
    ui->addAsLabel->setText(label);
    return true;
}
