/*
 * A passphrase dialog that serves four wallet tasks with one form of up to three fields. The
 * constructor shows the fields its task needs, and textChanged keeps OK disabled until those are
 * filled. OK leads to accept, which reads and wipes the fields, calls the wallet model attached
 * beforehand and closes the dialog or leaves it open for another try. Beside that, event and
 * eventFilter watch the key presses and keep m_capsLock, a guess at the Caps Lock state that
 * showCapsWarning puts on the form.
 */
#include <qt/wallet/askpassphrasedialog.h>

#include "ui_askpassphrasedialog.h"
#include <qt/wallet/walletmodel.h>

#include <support/allocators.h>
#include <wallet/storage/db.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include <cstring>

namespace {

// The static inside the function makes one hook for the whole process, empty until set. It is
// returned by reference so that setQuitHook can assign to it and accept can test and call it.
std::function<void()>& QuitHook()
{
    static std::function<void()> hook;
    return hook;
}

// The UTF-8 bytes of a field up to its first zero byte, in locked memory
// reserved to the full size up front.
void ReadField(const QLineEdit* field, SecureString& out)
{
    // The append below then fits without moving the passphrase to another buffer, as long as its
    // UTF-8 text is no longer than 1024 bytes.
    out.reserve(AskPassphraseDialog::MAX_PASSPHRASE_CHARS);
    QByteArray bytes = field->text().toUtf8();
    // Even an empty QByteArray points at a terminating zero, so an empty field appends nothing.
    out.append(bytes.constData(), std::strlen(bytes.constData()));
    // The QByteArray copy is not in locked memory: wipe it now.
    if (!bytes.isEmpty()) std::memset(bytes.data(), 0, bytes.size());
}

} // namespace

// The hook holds for every dialog opened afterwards, until it is replaced. Setting an empty
// function brings the application's quit back, since accept tests the hook before calling it.
void AskPassphraseDialog::setQuitHook(std::function<void()> hook) { QuitHook() = std::move(hook); }

// The task is fixed here, while the model comes separately through attachWalletModel; until then
// accept does nothing.
AskPassphraseDialog::AskPassphraseDialog(Task task, QWidget* parent)
    : QDialog(parent), ui(new Ui::AskPassphraseDialog), m_task(task)
{
    ui->setupUi(this);

    // All three fields are prepared, the hidden ones too, because accept reads and
    // secureClearPassFields wipes all three whatever the task is.
    for (QLineEdit* field : {ui->passEdit1, ui->passEdit2, ui->passEdit3}) {
        field->setMinimumSize(field->sizeHint());
        field->setMaxLength(MAX_PASSPHRASE_CHARS);
        // A line edit consumes the letters typed into it, so they would not reach the dialog's own
        // event handler. The filter sees them first.
        field->installEventFilter(this);
    }

    // Field 1 takes the current passphrase, fields 2 and 3 the new one and its repetition.
    // Encrypting therefore hides field 1, unlocking and decrypting hide 2 and 3, and changing
    // shows them all. textChanged has a matching switch: a field hidden here must not be required
    // there.
    switch (task) {
    case EncryptTask:
        ui->warningLabel->setText(tr("Enter the new passphrase to the wallet.<br/>Please use a passphrase of <b>ten or "
                                     "more random characters</b>, or <b>eight or more words</b>."));
        ui->passLabel1->hide();
        ui->passEdit1->hide();
        setWindowTitle(tr("Encrypt wallet"));
        break;
    case UnlockTask:
        ui->warningLabel->setText(tr("This operation needs your wallet passphrase to unlock the wallet."));
        ui->passLabel2->hide();
        ui->passEdit2->hide();
        ui->passLabel3->hide();
        ui->passEdit3->hide();
        setWindowTitle(tr("Unlock wallet"));
        break;
    case ChangeTask:
        ui->warningLabel->setText(tr("Enter the old passphrase and new passphrase to the wallet."));
        setWindowTitle(tr("Change passphrase"));
        break;
    case DecryptTask:
        ui->warningLabel->setText(tr("This operation needs your wallet passphrase to decrypt the wallet."));
        ui->passLabel2->hide();
        ui->passEdit2->hide();
        ui->passLabel3->hide();
        ui->passEdit3->hide();
        setWindowTitle(tr("Decrypt wallet"));
        break;
    }

    // The signals are not connected yet, so this direct call is what disables OK while the fields
    // are still empty.
    textChanged();
    connect(ui->toggleShowPasswordButton, &QCheckBox::toggled, this, &AskPassphraseDialog::toggleShowPassword);
    connect(ui->passEdit1, &QLineEdit::textChanged, this, &AskPassphraseDialog::textChanged);
    connect(ui->passEdit2, &QLineEdit::textChanged, this, &AskPassphraseDialog::textChanged);
    connect(ui->passEdit3, &QLineEdit::textChanged, this, &AskPassphraseDialog::textChanged);
}

// Wipes what a cancelled dialog still holds, since accept never ran for it. The wipe must come
// before the delete: it reaches the fields through ui, and their textChanged signals use ui as
// well.
AskPassphraseDialog::~AskPassphraseDialog()
{
    secureClearPassFields();
    delete ui;
}

// The dialog keeps the bare pointer and never deletes the model, so the model has to live as long
// as the dialog may call it.
void AskPassphraseDialog::attachWalletModel(WalletModel* model) { m_model = model; }

// Closing is left to the branches: those that return without QDialog::accept or reject leave the
// dialog open, with empty fields and OK disabled, so the user has to type everything again.
void AskPassphraseDialog::accept()
{
    if (!m_model) return;

    SecureString oldPass, newPass1, newPass2;
    ReadField(ui->passEdit1, oldPass);
    ReadField(ui->passEdit2, newPass1);
    ReadField(ui->passEdit3, newPass2);
    // Done before any message box or wallet call, so the typed text is not left in the fields
    // while those run. From here on only the three local strings are used.
    secureClearPassFields();
    // The right passphrase on a damaged wallet file: saying it was wrong
    // would send the user hunting for another one.
    const auto damagedWalletText = [this] {
        return tr("The passphrase is right, but the wallet file is damaged: some of its keys do not decrypt with it, "
                  "so the wallet stays locked. The console command removedamagedkeys with the passphrase removes "
                  "those keys from the wallet file, after a backup of it, and closes the program; after a restart "
                  "the passphrase unlocks the other keys.");
    };
    // Why a passphrase did not open the wallet. Without a master key no
    // passphrase is right or wrong.
    const auto unlockFailedText = [this, &damagedWalletText](bool damaged) {
        // Asked first because it outranks the damaged flag: a count of 12 gives the master key
        // text with 12 in it even when damaged is true. Only a count of 0 goes on to the other two
        // texts.
        if (const unsigned keys = m_model->encryptedKeysWithoutMasterKey()) {
            return tr("The wallet's master key is damaged or missing: the wallet file holds %1 encrypted keys but no "
                      "master key to decrypt them, so no passphrase can unlock the wallet. Restore the wallet file "
                      "from a backup.")
                .arg(keys);
        }
        return damaged ? damagedWalletText() : tr("The passphrase entered for the wallet decryption was incorrect.");
    };

    switch (m_task) {
    case EncryptTask: {
        // OK was enabled by the text of the fields, but ReadField stops at a zero byte, so what
        // was read can be empty although the field was not.
        if (newPass1.empty() || newPass2.empty()) return;
        const QMessageBox::StandardButton answer = QMessageBox::question(
            this, tr("Confirm wallet encryption"),
            tr("Warning: If you encrypt your wallet and lose your passphrase, you will <b>LOSE ALL OF YOUR "
               "YELTCOINS</b>!") +
                "<br><br>" + tr("Are you sure you wish to encrypt your wallet?"),
            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
        // Anything but Yes, closing the box included, ends the whole dialog as rejected. Cancel is
        // the default button, so a stray Enter does not encrypt.
        if (answer != QMessageBox::Yes) {
            reject();
            return;
        }
        // The sizes are compared first, so memcmp never reads past the shorter passphrase: 8
        // against 9 bytes is already a mismatch.
        if (newPass1.size() != newPass2.size() || std::memcmp(newPass1.data(), newPass2.data(), newPass1.size()) != 0) {
            QMessageBox::critical(this, tr("Wallet encryption failed"), tr("The supplied passphrases do not match."));
            return;
        }
        bool encrypted = false;
        try {
            encrypted = m_model->applyEncryption(true, newPass1);
        } catch (const WalletFileError&) {
            // The file may hold the encrypted keys after the restart: "not
            // encrypted" could cost the user the passphrase that opens them.
            QMessageBox::critical(this, tr("Wallet encryption failed"),
                                  tr("The wallet file could not confirm that it took the encrypted keys, so after "
                                     "the restart the wallet may be encrypted with the new passphrase or still "
                                     "unencrypted. The program closes now; after the restart, check whether the "
                                     "wallet is encrypted, and keep the new passphrase."));
            QDialog::accept();
            return;
        }
        if (encrypted) {
            QMessageBox::warning(
                this, tr("Wallet encrypted"),
                "<qt>" +
                    tr("%1 will close now to finish the encryption process. Remember that encrypting your wallet "
                       "cannot fully protect your yeltcoins from being stolen by malware infecting your computer.")
                        .arg(tr("Yeltcoin Core")) +
                    "<br><br><b>" +
                    tr("IMPORTANT: Any previous backups you have made of your wallet file should be replaced with "
                       "the newly generated, encrypted wallet file. For security reasons, previous backups of the "
                       "unencrypted wallet file will become useless as soon as you start using the new, encrypted "
                       "wallet.") +
                    "</b></qt>");
            // Neither way has to end the program on the spot. When the call returns, the dialog is
            // still closed as accepted below.
            if (QuitHook())
                QuitHook()();
            else
                QApplication::quit();
        } else {
            QMessageBox::critical(this, tr("Wallet encryption failed"),
                                  tr("Wallet encryption failed due to an internal error. Your wallet was not "
                                     "encrypted."));
        }
        // Reached after a failed encryption too, so an accepted dialog does not tell the caller
        // that the wallet is now encrypted.
        QDialog::accept();
        return;
    }
    case UnlockTask: {
        // Starts as false, so unless the model reports damage the user is told that the passphrase
        // was incorrect.
        bool damaged = false;
        if (!m_model->changeLockState(false, oldPass, &damaged)) {
            QMessageBox::critical(this, tr("Wallet unlock failed"), unlockFailedText(damaged));
            return;
        }
        QDialog::accept();
        return;
    }
    case DecryptTask:
        if (!m_model->applyEncryption(false, oldPass)) {
            // The wallet cannot be decrypted at all: saying the passphrase
            // was wrong would send the user hunting for another one.
            QMessageBox::critical(this, tr("Wallet decryption failed"),
                                  tr("Decrypting an encrypted wallet is not supported."));
            return;
        }
        QDialog::accept();
        return;
    case ChangeTask: {
        // Tested before the wallet is called, so a typing slip in the new passphrase is reported
        // without trying the old one.
        if (newPass1.size() != newPass2.size() || std::memcmp(newPass1.data(), newPass2.data(), newPass1.size()) != 0) {
            QMessageBox::critical(this, tr("Wallet encryption failed"), tr("The supplied passphrases do not match."));
            return;
        }
        bool damaged = false;
        bool changed = false;
        try {
            // There are three ways out: true means changed, false means the old passphrase did not
            // open the wallet, and an exception means the file failed. Only true closes the
            // dialog.
            changed = m_model->replacePassphrase(oldPass, newPass1, &damaged);
        } catch (const WalletFileError& e) {
            // The old passphrase was right: the file did not take the change.
            QMessageBox::critical(
                this, tr("Wallet encryption failed"),
                e.Unconfirmed()
                    ? tr("The wallet file could not confirm that it took the new passphrase, so after a restart "
                         "either passphrase may be the one that unlocks the wallet. The wallet writes nothing more "
                         "until the program is restarted; after the restart, unlock the wallet with the new "
                         "passphrase, and with the old one if the new one does not unlock it.")
                    : tr("The passphrase was not changed: the wallet file could not be written. The disk may be full "
                         "or not writable; the old passphrase still unlocks the wallet."));
            return;
        }
        if (!changed) {
            QMessageBox::critical(this, tr("Wallet encryption failed"), unlockFailedText(damaged));
            return;
        }
        QMessageBox::information(this, tr("Wallet encrypted"), tr("Wallet passphrase was successfully changed."));
        QDialog::accept();
        return;
    }
    }
}

// Runs on each change of any field, including the wipe in secureClearPassFields. It looks only for
// empty fields; whether the two new passphrases agree is left to accept.
void AskPassphraseDialog::textChanged()
{
    bool filled = false;
    switch (m_task) {
    case EncryptTask:
        filled = !ui->passEdit2->text().isEmpty() && !ui->passEdit3->text().isEmpty();
        break;
    case UnlockTask:
    case DecryptTask:
        filled = !ui->passEdit1->text().isEmpty();
        break;
    case ChangeTask:
        filled = !ui->passEdit1->text().isEmpty() && !ui->passEdit2->text().isEmpty() &&
                 !ui->passEdit3->text().isEmpty();
        break;
    }
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(filled);
}

void AskPassphraseDialog::toggleShowPassword(bool show)
{
    // setDown changes how the button is drawn, not its checked state, so this does not fire
    // toggled again.
    ui->toggleShowPasswordButton->setDown(show);
    const QLineEdit::EchoMode mode = show ? QLineEdit::Normal : QLineEdit::Password;
    ui->passEdit1->setEchoMode(mode);
    ui->passEdit2->setEchoMode(mode);
    ui->passEdit3->setEchoMode(mode);
}

// Both steps make a filled field emit textChanged, so OK ends up disabled after a wipe.
void AskPassphraseDialog::secureClearPassFields()
{
    // Overwrite before clearing, so the old text's buffer holds spaces.
    for (QLineEdit* field : {ui->passEdit1, ui->passEdit2, ui->passEdit3}) {
        field->setText(QString(field->text().size(), QLatin1Char(' ')));
        field->clear();
    }
}

void AskPassphraseDialog::showCapsWarning()
{
    if (m_capsLock)
        ui->capsLabel->setText(tr("Warning: The Caps Lock key is on!"));
    else
        ui->capsLabel->clear();
}

// Flips the guess when the Caps Lock key itself is pressed. The guess starts as false whatever the
// keyboard's state, so it can be the wrong way round until eventFilter sees a letter and sets it
// outright.
bool AskPassphraseDialog::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_CapsLock) m_capsLock = !m_capsLock;
        showCapsWarning();
    }
    return QWidget::event(event);
}

// Works out Caps Lock from the letter a key produced and whether Shift was held. It only watches:
// the event goes on to the base class and the field still gets its key.
bool AskPassphraseDialog::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Keys such as Shift or the arrows carry no text, and at(0) needs at least one character.
        if (!text.isEmpty()) {
            const QChar c = text.at(0);
            const bool shift = key->modifiers() & Qt::ShiftModifier;
            // A without Shift, or a with Shift, means Caps Lock is on; a without Shift, or A with
            // Shift, means it is off. A digit such as 5 matches neither branch and leaves the last
            // guess standing.
            if ((shift && c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                (!shift && c >= QLatin1Char('A') && c <= QLatin1Char('Z'))) {
                m_capsLock = true;
                showCapsWarning();
            } else if ((c.unicode() < 128 && ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                                              (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))) ||
                       (c.unicode() > 127 && c.isLetter())) {
                m_capsLock = false;
                showCapsWarning();
            }
        }
    }
    return QDialog::eventFilter(object, event);
}
