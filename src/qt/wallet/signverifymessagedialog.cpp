/*
 * Drives a dialog with two tabs, signing at index 0 and verifying at index 1. Signing parses the
 * address, unlocks the wallet, fetches the private key and writes a base64 signature; verifying
 * recovers a public key from the signature and compares its id with the address. Both hash the
 * message through SignedMessageHash, so the text must be identical on both sides, down to spaces
 * and line breaks. Each failed check shows a status text and returns, and an event filter clears
 * that text once the user clicks or focuses a field.
 */
#include <qt/wallet/signverifymessagedialog.h>

#include "ui_signverifymessagedialog.h"
#include <qt/guiutil.h>
#include <qt/platformtheme.h>
#include <qt/wallet/addressbookpage.h>
#include <qt/wallet/walletmodel.h>

#include <consensus/address_text.h>
#include <rpcnode/misc.h>
#include <script/key.h>
#include <script/pubkey.h>
#include <script/standard.h>
#include <util/strencodings.h>

#include <QClipboard>
#include <QGuiApplication>

#include <variant>
#include <vector>

namespace {

const char* const FAILURE_STYLE = "QLabel { color: red; }";
const char* const SUCCESS_STYLE = "QLabel { color: green; }";

// The tags keep a short status on one line. The text is inserted as markup, so it must not carry
// unescaped user input; the callers here pass fixed messages.
QString NoBreak(const QString& text) { return QStringLiteral("<nobr>") + text + QStringLiteral("</nobr>"); }

void ShowStatus(QLabel* label, bool ok, const QString& text)
{
    label->setStyleSheet(QString::fromLatin1(ok ? SUCCESS_STYLE : FAILURE_STYLE));
    label->setText(text);
}

} // namespace

SignVerifyMessageDialog::SignVerifyMessageDialog(const PlatformTheme* theme, QWidget* parent)
    : QDialog(parent), ui(new Ui::SignVerifyMessageDialog), m_theme(theme)
{
    ui->setupUi(this);

    // Without a theme no icons are set here. The table holds plain pointers to the form's buttons
    // and is needed just for this loop.
    if (theme) {
        const struct {
            QPushButton* button;
            const char* icon;
        } icons[] = {
            {ui->addressBookButton_SM, ":/icons/address-book"}, {ui->pasteButton_SM, ":/icons/editpaste"},
            {ui->copySignatureButton_SM, ":/icons/editcopy"},   {ui->signMessageButton_SM, ":/icons/edit"},
            {ui->clearButton_SM, ":/icons/remove"},             {ui->addressBookButton_VM, ":/icons/address-book"},
            {ui->verifyMessageButton_VM, ":/icons/transaction_0"}, {ui->clearButton_VM, ":/icons/remove"},
        };
        for (const auto& entry : icons) entry.button->setIcon(theme->tintedIcon(QString::fromLatin1(entry.icon)));
    }

    ui->signatureOut_SM->setPlaceholderText(tr("Click \"Sign Message\" to generate signature"));
    GUIUtil::prepareAddressField(ui->addressIn_SM, this);
    GUIUtil::prepareAddressField(ui->addressIn_VM, this);
    // A modal window: the main window's Ctrl+Q does not reach here.
    GUIUtil::addQuitShortcut(this);

    // These six fields report their events to eventFilter, which clears the old status. A field
    // added to the form needs the same call to take part.
    ui->addressIn_SM->installEventFilter(this);
    ui->messageIn_SM->installEventFilter(this);
    ui->signatureOut_SM->installEventFilter(this);
    ui->addressIn_VM->installEventFilter(this);
    ui->messageIn_VM->installEventFilter(this);
    ui->signatureIn_VM->installEventFilter(this);

    ui->signatureOut_SM->setFont(GUIUtil::monospaceFont());
    ui->signatureIn_VM->setFont(GUIUtil::monospaceFont());
}

SignVerifyMessageDialog::~SignVerifyMessageDialog() { delete ui; }

void SignVerifyMessageDialog::attachWalletModel(WalletModel* model) { m_model = model; }

// Used by the address book and paste buttons as well as by outside callers. Focus moves to the
// message, the next thing to fill in, and that focus event clears the shown tab's old status
// through the filter.
void SignVerifyMessageDialog::presetSigningAddress(const QString& address)
{
    ui->addressIn_SM->setText(address);
    ui->messageIn_SM->setFocus();
}

void SignVerifyMessageDialog::presetVerifyingAddress(const QString& address)
{
    ui->addressIn_VM->setText(address);
    ui->messageIn_VM->setFocus();
}

// Selects the tab in either case; show just decides whether the window is also made visible, so a
// caller can prepare the dialog first.
void SignVerifyMessageDialog::openSignTab(bool show)
{
    ui->tabWidget->setCurrentIndex(0);
    if (show) this->show();
}

void SignVerifyMessageDialog::openVerifyTab(bool show)
{
    ui->tabWidget->setCurrentIndex(1);
    if (show) this->show();
}

void SignVerifyMessageDialog::on_addressBookButton_SM_clicked()
{
    if (!m_model || !m_model->addressTableModel()) return;
    // Signing needs one of the wallet's own addresses, hence the receive list; the verify tab
    // picks from the send list.
    AddressBookPage page(m_theme, AddressBookPage::PickMode, AddressBookPage::ReceiveList, this);
    page.attachAddressModel(m_model->addressTableModel());
    if (page.exec()) presetSigningAddress(page.chosenAddress());
}

void SignVerifyMessageDialog::on_pasteButton_SM_clicked()
{
    presetSigningAddress(QGuiApplication::clipboard()->text());
}

// The address is checked before the unlock, so that the user is not asked to unlock the wallet for
// an address that cannot sign.
void SignVerifyMessageDialog::on_signMessageButton_SM_clicked()
{
    if (!m_model) return;
    // Cleared before the first check, so that a failed attempt cannot leave the signature of an
    // earlier message beside the new text.
    ui->signatureOut_SM->clear();

    const CTxDestination destination = ParseAddress(ui->addressIn_SM->text().toStdString());
    if (!IsDestinationValid(destination)) {
        ShowStatus(ui->statusLabel_SM, false,
                   tr("The entered address is invalid.") + " " + tr("Please check the address and try again."));
        return;
    }
    // A valid address may still be of another kind, such as a script hash, which names no single
    // key. get_if then gives null. The pointer refers into destination, which must outlive it.
    const CKeyID* keyId = std::get_if<CKeyID>(&destination);
    if (!keyId) {
        ui->addressIn_SM->setValid(false);
        ShowStatus(ui->statusLabel_SM, false,
                   tr("The entered address does not refer to a key.") + " " +
                       tr("Please check the address and try again."));
        return;
    }

    // Kept as a local object so that it lasts through both the key lookup and the signing below;
    // narrowing its scope could end the unlock too early.
    WalletUnlockScope unlock(m_model->acquireUnlock());
    if (!unlock.isUsable()) {
        ShowStatus(ui->statusLabel_SM, false, tr("Wallet unlock was cancelled."));
        return;
    }
    CKey key;
    if (!m_model->findPrivateKey(*keyId, key)) {
        ShowStatus(ui->statusLabel_SM, false, tr("Private key for the entered address is not available."));
        return;
    }

    std::vector<unsigned char> signature;
    if (!key.SignRecoverable(SignedMessageHash(ui->messageIn_SM->document()->toPlainText().toStdString()),
                             signature)) {
        ShowStatus(ui->statusLabel_SM, false, NoBreak(tr("Message signing failed.")));
        return;
    }
    ShowStatus(ui->statusLabel_SM, true, NoBreak(tr("Message signed.")));
    // The 65 signature bytes become 88 base64 characters: 22 groups of four, the last one padded.
    ui->signatureOut_SM->setText(QString::fromStdString(Base64EncodeBytes(signature.data(), signature.size())));
}

void SignVerifyMessageDialog::on_copySignatureButton_SM_clicked()
{
    GUIUtil::copyTextToClipboard(ui->signatureOut_SM->text());
}

void SignVerifyMessageDialog::on_clearButton_SM_clicked()
{
    ui->addressIn_SM->clear();
    ui->messageIn_SM->clear();
    ui->signatureOut_SM->clear();
    ui->statusLabel_SM->clear();
    ui->addressIn_SM->setFocus();
}

void SignVerifyMessageDialog::on_addressBookButton_VM_clicked()
{
    if (!m_model || !m_model->addressTableModel()) return;
    AddressBookPage page(m_theme, AddressBookPage::PickMode, AddressBookPage::SendList, this);
    page.attachAddressModel(m_model->addressTableModel());
    if (page.exec()) presetVerifyingAddress(page.chosenAddress());
}

// Needs no wallet model: the address, message and signature fields hold everything the check uses,
// so addresses of other people can be verified.
void SignVerifyMessageDialog::on_verifyMessageButton_VM_clicked()
{
    const CTxDestination destination = ParseAddress(ui->addressIn_VM->text().toStdString());
    if (!IsDestinationValid(destination)) {
        ShowStatus(ui->statusLabel_VM, false,
                   tr("The entered address is invalid.") + " " + tr("Please check the address and try again."));
        return;
    }
    const CKeyID* keyId = std::get_if<CKeyID>(&destination);
    if (!keyId) {
        ui->addressIn_VM->setValid(false);
        ShowStatus(ui->statusLabel_VM, false,
                   tr("The entered address does not refer to a key.") + " " +
                       tr("Please check the address and try again."));
        return;
    }

    // Text that is not base64 is reported apart from a signature that decodes but does not fit,
    // and the signature field is marked.
    bool invalid = false;
    const std::vector<unsigned char> signature =
        Base64DecodeChars(ui->signatureIn_VM->text().toStdString().c_str(), &invalid);
    if (invalid) {
        ui->signatureIn_VM->setValid(false);
        ShowStatus(ui->statusLabel_VM, false,
                   tr("The signature could not be decoded.") + " " + tr("Please check the signature and try again."));
        return;
    }

    // No public key is entered anywhere. The recoverable signature and the message hash together
    // yield one, and this step fails when they yield none.
    CPubKey pubkey;
    if (!pubkey.RecoverFromCompactSignature(
            SignedMessageHash(ui->messageIn_VM->document()->toPlainText().toStdString()), signature)) {
        ui->signatureIn_VM->setValid(false);
        ShowStatus(ui->statusLabel_VM, false,
                   tr("The signature did not match the message digest.") + " " +
                       tr("Please check the signature and try again."));
        return;
    }
    // Recovery alone proves nothing about the address: a changed message usually still recovers
    // some key, just a different one. Comparing the key's id with the address is what decides the
    // result.
    if (!(pubkey.GetKeyId() == *keyId)) {
        ShowStatus(ui->statusLabel_VM, false, NoBreak(tr("Message verification failed.")));
        return;
    }
    ShowStatus(ui->statusLabel_VM, true, NoBreak(tr("Message verified.")));
}

void SignVerifyMessageDialog::on_clearButton_VM_clicked()
{
    ui->addressIn_VM->clear();
    ui->signatureIn_VM->clear();
    ui->messageIn_VM->clear();
    ui->statusLabel_VM->clear();
    ui->addressIn_VM->setFocus();
}

// Clears the status of the tab in front, so a result is not left standing while the user edits the
// input it was about.
bool SignVerifyMessageDialog::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::FocusIn) {
        if (ui->tabWidget->currentIndex() == 0) {
            ui->statusLabel_SM->clear();
            // Returning true ends the event here, so the field's own click handling does not
            // replace the selection just made. Other events go on to the base class.
            if (object == ui->signatureOut_SM) {
                ui->signatureOut_SM->selectAll();
                return true;
            }
        } else if (ui->tabWidget->currentIndex() == 1) {
            ui->statusLabel_VM->clear();
        }
    }
    return QDialog::eventFilter(object, event);
}
