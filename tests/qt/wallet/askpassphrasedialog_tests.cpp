// The passphrase dialog over a regtest wallet: its form, the four tasks'
// looks and OK rules, encrypting (mismatch, cancel, success through the
// quit hook), unlocking with a wrong and a right passphrase, changing the
// passphrase, a damaged wallet's message, a wallet without a master key,
// the refused decryption's message, the field limits, the Caps Lock hint
// and the show-password box.
#include "common/qt_test.h"
#include "common/test_util.h"
#include "common/wallet_node.h"

#include "ui_askpassphrasedialog.h"
#include <qt/wallet/askpassphrasedialog.h>
#include <qt/wallet/walletmodel.h>

#include <wallet/options.h>
#include <wallet/storage/db.h>
#include <wallet/wallet.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

// Answers the message boxes that come up, one after another, with the
// buttons given in order, and records what each showed.
class BoxQueue : public QObject
{
public:
    // Must be built before the call that opens the boxes. That call blocks in the event loop of
    // the box, and the timer keeps firing inside that loop, which is how a box gets its answer
    // while the test itself is waiting.
    explicit BoxQueue(std::vector<QMessageBox::StandardButton> presses) : m_presses(std::move(presses))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }
    // One record for each box answered, in order. Its size is also the index of the next button to
    // press, and the tests read it once accept() has returned.
    std::vector<yelt_qttest::SeenBox> seen;

private:
    // Handles at most one box per tick. The cast gives null when no modal widget is active or when
    // it is something other than a message box. Once the presses are used up, a further box is
    // left alone.
    void poll()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Boxes of static calls may reuse one address: mark the one answered.
        if (!box || !box->isVisible() || box->property("answered").toBool() || seen.size() >= m_presses.size())
            return;
        // Set before the click, so that a tick that finds the same box again does not spend the
        // next press on it. The mark disappears with the box, which a remembered address would not
        // do.
        box->setProperty("answered", true);
        yelt_qttest::SeenBox s;
        s.title = box->windowTitle();
        s.text = box->text();
        s.icon = box->icon();
        s.seen = true;
        seen.push_back(s);
        // The record was added just above, so the index is the size less one: the first box gets
        // m_presses[0]. A box without that button gives null and is rejected instead, so that its
        // loop still ends.
        QAbstractButton* button = box->button(m_presses[seen.size() - 1]);
        if (button)
            button->click();
        else
            box->reject();
    }

    std::vector<QMessageBox::StandardButton> m_presses;
    QTimer m_timer;
};

// The fields are reached by the object names the form gives them. A name that does not exist gives
// null.
QLineEdit* Field(AskPassphraseDialog& d, const char* name) { return d.findChild<QLineEdit*>(QString::fromLatin1(name)); }
QPushButton* OkButton(AskPassphraseDialog& d)
{
    return d.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok);
}

} // namespace

// The tests fill the fields and call accept() directly, which returns once the boxes it opened are
// closed. A BoxQueue made beforehand answers those boxes. Then the tests compare what the boxes
// said, the dialog's result and the state of the wallet. Each test has its own node, wallet and
// model.
class AskPassphraseDialogTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<yelt_qttest::WalletNode> node;
    // Holds a pointer to the wallet inside node. Declared after node, it is destroyed first, and
    // cleanup keeps to the same order.
    std::unique_ptr<WalletModel> model;
    // Counts the calls of the quit hook; init sets it back to zero for each test.
    int quits = 0;

    // Brings a plain wallet to EncryptedLocked, the state from which the tests of unlocking,
    // changing and decrypting start. It works on the wallet directly, without the dialog.
    void encryptAndLock(const char* pass)
    {
        QVERIFY(node->wallet().EncryptWithPassphrase(SecureString(pass)));
        QVERIFY(node->wallet().LockKeyStore());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Done once, before any test encrypts a wallet.
        TEST_SetCalibrationClock(yelt_test::FloorRoundsClock);
        // The hook belongs to the class and not to one dialog, so setting it once serves all
        // tests. It counts here in place of ending the program.
        AskPassphraseDialog::setQuitHook([this] { ++quits; });
    }

    void init()
    {
        node = std::make_unique<yelt_qttest::WalletNode>();
        QVERIFY(node->start());
        model = std::make_unique<WalletModel>(nullptr, &node->wallet(), nullptr);
        quits = 0;
    }

    void cleanup()
    {
        // The order matters: the model points into the node's wallet, so it goes first, then the
        // node is stopped, then freed.
        model.reset();
        if (node) node->stop();
        node.reset();
    }

    void formBeforeTheClassAdjustsIt()
    {
        // A plain QDialog carries the form, so the constructor of AskPassphraseDialog has no part
        // in this. That is why the placeholder text is still there and all three fields are
        // visible whatever the task.
        QDialog dialog;
        Ui::AskPassphraseDialog ui;
        ui.setupUi(&dialog);
        QCOMPARE(dialog.objectName(), QStringLiteral("AskPassphraseDialog"));
        QCOMPARE(dialog.size(), QSize(598, 222));
        QCOMPARE(dialog.minimumWidth(), 550);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Passphrase Dialog"));
        QCOMPARE(ui.warningLabel->text(), QStringLiteral("Placeholder text"));
        QCOMPARE(ui.warningLabel->textFormat(), Qt::RichText);
        QVERIFY(ui.warningLabel->wordWrap());
        QCOMPARE(ui.passLabel1->text(), QStringLiteral("Enter passphrase"));
        QCOMPARE(ui.passLabel2->text(), QStringLiteral("New passphrase"));
        QCOMPARE(ui.passLabel3->text(), QStringLiteral("Repeat new passphrase"));
        for (QLineEdit* field : {ui.passEdit1, ui.passEdit2, ui.passEdit3}) {
            QCOMPARE(field->echoMode(), QLineEdit::Password);
            // The dialog is never shown, so isVisible() would be false for its children.
            // isVisibleTo asks whether the field would appear once the dialog did.
            QVERIFY(field->isVisibleTo(&dialog));
        }
        QCOMPARE(ui.toggleShowPasswordButton->text(), QStringLiteral("Show password"));
        QVERIFY(!ui.toggleShowPasswordButton->isChecked());
        QVERIFY(ui.capsLabel->text().isEmpty());
        QVERIFY(ui.capsLabel->font().bold());
        QCOMPARE(ui.capsLabel->alignment(), Qt::AlignCenter);
        QCOMPARE(ui.verticalLayout->sizeConstraint(), QLayout::SetMinimumSize);
        QCOMPARE(ui.formLayout->sizeConstraint(), QLayout::SetMinimumSize);
        QCOMPARE(ui.buttonBox->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        int row = -1;
        QFormLayout::ItemRole role;
        // Rows count from zero, so 4 is the fifth row, and the hint stands in the column of the
        // fields. The starting -1 would remain if the label were not in this layout.
        ui.formLayout->getWidgetPosition(ui.capsLabel, &row, &role);
        QCOMPARE(row, 4);
        QCOMPARE(role, QFormLayout::FieldRole);
    }

    // The task is a number that the test casts to the enum, so the table also fixes the enum's
    // values from 0 to 3. In shown, a 1 marks a visible field: "011" hides the first and shows the
    // second and third.
    void tasksSetTitleTextFieldsAndOkRule_data()
    {
        QTest::addColumn<int>("task");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("textStart");
        QTest::addColumn<QString>("shown"); // of fields 1, 2, 3
        QTest::newRow("encrypt") << 0 << "Encrypt wallet" << "Enter the new passphrase" << "011";
        QTest::newRow("unlock") << 1 << "Unlock wallet" << "This operation needs your wallet passphrase to unlock"
                                << "100";
        QTest::newRow("change") << 2 << "Change passphrase" << "Enter the old passphrase" << "111";
        QTest::newRow("decrypt") << 3 << "Decrypt wallet" << "This operation needs your wallet passphrase to decrypt"
                                 << "100";
    }

    void tasksSetTitleTextFieldsAndOkRule()
    {
        QFETCH(int, task);
        QFETCH(QString, title);
        QFETCH(QString, textStart);
        QFETCH(QString, shown);
        // No wallet model is attached: title, text, fields and the OK rule follow from the task
        // alone.
        AskPassphraseDialog d(static_cast<AskPassphraseDialog::Task>(task));
        QCOMPARE(d.windowTitle(), title);
        QVERIFY(d.findChild<QLabel*>(QStringLiteral("warningLabel"))->text().startsWith(textStart));
        const char* names[] = {"passEdit1", "passEdit2", "passEdit3"};
        for (int i = 0; i < 3; ++i) QCOMPARE(Field(d, names[i])->isVisibleTo(&d), shown[i] == QLatin1Char('1'));
        QVERIFY(!OkButton(d)->isEnabled());
        // Fill the shown fields one by one: OK only once all are filled.
        int filled = 0;
        // For "011" two fields are needed: OK stays disabled after passEdit2 and becomes enabled
        // with passEdit3. For "100" the first field is enough.
        const int needed = shown.count(QLatin1Char('1'));
        for (int i = 0; i < 3; ++i) {
            // Hidden fields are left empty, which proves that they do not hold OK back.
            if (shown[i] != QLatin1Char('1')) continue;
            Field(d, names[i])->setText(QStringLiteral("x"));
            ++filled;
            QCOMPARE(OkButton(d)->isEnabled(), filled == needed);
        }
    }

    void encryptMismatchAsksFirstThenStaysOpenEmpty()
    {
        AskPassphraseDialog d(AskPassphraseDialog::EncryptTask);
        d.attachWalletModel(model.get());
        Field(d, "passEdit2")->setText(QStringLiteral("one"));
        Field(d, "passEdit3")->setText(QStringLiteral("two"));
        // The first press answers the question and the second closes the error. The question comes
        // up although the passphrases differ, so they are compared after it.
        BoxQueue boxes({QMessageBox::Yes, QMessageBox::Ok});
        d.accept();
        QCOMPARE(boxes.seen.size(), size_t(2));
        QCOMPARE(boxes.seen[0].title, QStringLiteral("Confirm wallet encryption"));
        QVERIFY(boxes.seen[0].text.contains(QStringLiteral("<b>LOSE ALL OF YOUR YELTCOINS</b>")));
        QCOMPARE(boxes.seen[1].title, QStringLiteral("Wallet encryption failed"));
        QCOMPARE(boxes.seen[1].text, QStringLiteral("The supplied passphrases do not match."));
        // QDialog::Rejected is 0 as well, so this says that the dialog was not accepted. The
        // emptied fields and the disabled OK below show what state it was left in.
        QCOMPARE(d.result(), 0);
        QVERIFY(Field(d, "passEdit2")->text().isEmpty());
        QVERIFY(Field(d, "passEdit3")->text().isEmpty());
        QVERIFY(!OkButton(d)->isEnabled());
        QCOMPARE(model->encryptionState(), int(WalletModel::NotEncrypted));
    }

    void encryptCancelledRejectsAndLeavesWalletPlain()
    {
        AskPassphraseDialog d(AskPassphraseDialog::EncryptTask);
        d.attachWalletModel(model.get());
        Field(d, "passEdit2")->setText(QStringLiteral("same"));
        Field(d, "passEdit3")->setText(QStringLiteral("same"));
        // A single press: after the Cancel no second box may follow.
        BoxQueue boxes({QMessageBox::Cancel});
        d.accept();
        QCOMPARE(boxes.seen.size(), size_t(1));
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(model->encryptionState(), int(WalletModel::NotEncrypted));
        QCOMPARE(quits, 0);
    }

    void encryptSuccessWarnsQuitsAndAccepts()
    {
        AskPassphraseDialog d(AskPassphraseDialog::EncryptTask);
        d.attachWalletModel(model.get());
        Field(d, "passEdit2")->setText(QStringLiteral("good pass"));
        Field(d, "passEdit3")->setText(QStringLiteral("good pass"));
        // The Yes agrees to the encryption, and the Ok closes the notice that the program will
        // end.
        BoxQueue boxes({QMessageBox::Yes, QMessageBox::Ok});
        d.accept();
        QCOMPARE(boxes.seen.size(), size_t(2));
        QCOMPARE(boxes.seen[1].title, QStringLiteral("Wallet encrypted"));
        QCOMPARE(boxes.seen[1].icon, QMessageBox::Warning);
        QVERIFY(boxes.seen[1].text.startsWith(QStringLiteral("<qt>Yeltcoin Core will close now")));
        QVERIFY(boxes.seen[1].text.endsWith(QStringLiteral("</b></qt>")));
        // The quit hook has to run exactly once, and the dialog is accepted all the same.
        QCOMPARE(quits, 1);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // Locked or unlocked are both accepted here; what counts is that the wallet is no longer
        // plain.
        QVERIFY(model->encryptionState() != WalletModel::NotEncrypted);
        // The new passphrase is the one typed.
        node->wallet().LockKeyStore();
        // The wallet was locked just before, so that success here depends on the passphrase and
        // not on a wallet that was still open.
        QVERIFY(model->changeLockState(false, SecureString("good pass")));
    }

    void unlockWrongThenRight()
    {
        // Encrypting outside the dialog keeps this test to the unlocking.
        encryptAndLock("secret");
        AskPassphraseDialog d(AskPassphraseDialog::UnlockTask);
        d.attachWalletModel(model.get());
        Field(d, "passEdit1")->setText(QStringLiteral("wrong"));
        // This queue has one press and lives on through the second try. The right passphrase must
        // bring up no box, because nothing would answer it.
        BoxQueue wrong({QMessageBox::Ok});
        d.accept();
        QCOMPARE(wrong.seen.size(), size_t(1));
        QCOMPARE(wrong.seen[0].title, QStringLiteral("Wallet unlock failed"));
        QCOMPARE(wrong.seen[0].text, QStringLiteral("The passphrase entered for the wallet decryption was incorrect."));
        QCOMPARE(wrong.seen[0].icon, QMessageBox::Critical);
        QVERIFY(Field(d, "passEdit1")->text().isEmpty());
        QVERIFY(!OkButton(d)->isEnabled());
        QCOMPARE(d.result(), 0);
        QCOMPARE(model->encryptionState(), int(WalletModel::EncryptedLocked));

        // The same dialog is used again: a failed try clears the field and leaves the dialog ready
        // for the next.
        Field(d, "passEdit1")->setText(QStringLiteral("secret"));
        d.accept();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(model->encryptionState(), int(WalletModel::EncryptedUnlocked));
    }

    // The right passphrase on a wallet one of whose keys no longer
    // decrypts: the dialog says the wallet file is damaged, not that the
    // passphrase was wrong, and the wallet stays locked.
    void unlockOfADamagedWalletSaysSo()
    {
        encryptAndLock("secret");
        CWallet& w = node->wallet();
        {
            // The first key in key-id order, the one every unlock checks.
            std::lock_guard<WalletStateMutex> lock(w.cs_walletState);
            // The id is copied out in the same statement, before the set that ListKeyIds returned
            // by value or reference could change or go.
            const CKeyID first = *w.ListKeyIds().begin();
            CPubKey pubkey;
            QVERIFY(w.FindPubKey(first, pubkey));
            // Replaces the encrypted secret of one key with 48 equal bytes, which are no
            // encryption of it. The master key is left as it was and still opens with the
            // passphrase; that is how the wallet can tell damage from a wrong passphrase.
            QVERIFY(w.LoadCryptedKey(pubkey, std::vector<unsigned char>(48, 0x5a)));
        }
        // Changing the passphrase has to unlock first, so it meets the same damaged key as
        // unlocking does.
        for (const int task : {int(AskPassphraseDialog::UnlockTask), int(AskPassphraseDialog::ChangeTask)}) {
            AskPassphraseDialog d(static_cast<AskPassphraseDialog::Task>(task));
            d.attachWalletModel(model.get());
            Field(d, "passEdit1")->setText(QStringLiteral("secret"));
            // Filled for both tasks so that one body serves them; when unlocking, these two fields
            // are hidden.
            Field(d, "passEdit2")->setText(QStringLiteral("new one"));
            Field(d, "passEdit3")->setText(QStringLiteral("new one"));
            BoxQueue damaged({QMessageBox::Ok});
            d.accept();
            QCOMPARE(damaged.seen.size(), size_t(1));
            // QVERIFY2 prints the text that did appear, which a plain QVERIFY of startsWith would
            // not.
            QVERIFY2(damaged.seen[0].text.startsWith(QStringLiteral("The passphrase is right, but the wallet file is "
                                                                    "damaged")),
                     qPrintable(damaged.seen[0].text));
            QCOMPARE(damaged.seen[0].icon, QMessageBox::Critical);
            // Checked inside the loop, so the second task also starts from a locked wallet.
            QCOMPARE(model->encryptionState(), int(WalletModel::EncryptedLocked));
        }
        // A wrong passphrase is still a wrong passphrase.
        AskPassphraseDialog d(AskPassphraseDialog::UnlockTask);
        d.attachWalletModel(model.get());
        // The keys are still damaged at this point, but a wrong passphrase fails at the master
        // key, before a key is tried.
        Field(d, "passEdit1")->setText(QStringLiteral("wrong"));
        BoxQueue wrong({QMessageBox::Ok});
        d.accept();
        QCOMPARE(wrong.seen.size(), size_t(1));
        QCOMPARE(wrong.seen[0].text, QStringLiteral("The passphrase entered for the wallet decryption was incorrect."));
    }

    // Encrypted keys and no master key (a file an earlier salvage made):
    // no passphrase is right or wrong, and the dialog says what
    // walletpassphrase says, whichever passphrase was typed.
    void unlockWithoutAMasterKeySaysItIsMissing()
    {
        encryptAndLock("secret");
        CWallet& w = node->wallet();
        {
            std::lock_guard<WalletStateMutex> lock(w.cs_walletState);
            // Empties the records held in memory. The encrypted keys stay, so the wallet still
            // counts as encrypted and locked.
            w.mapMasterKeyRecords.clear();
        }
        // The count goes into the expected text, so it is taken from the wallet instead of being
        // written as a number. It must not be zero, or the message would make no sense.
        const size_t keys = w.CountEncryptedKeys();
        QVERIFY(keys > 0);
        const QString missing = QStringLiteral("The wallet's master key is damaged or missing: the wallet file holds "
                                               "%1 encrypted keys but no master key to decrypt them, so no "
                                               "passphrase can unlock the wallet. Restore the wallet file from a "
                                               "backup.")
                                    .arg(keys);
        // Two tasks, each with the right and a wrong passphrase. The title follows the task, while
        // the text is the same in all four cases.
        const struct {
            AskPassphraseDialog::Task task;
            const char* typed;
            const char* title;
        } cases[] = {
            {AskPassphraseDialog::UnlockTask, "secret", "Wallet unlock failed"},
            {AskPassphraseDialog::UnlockTask, "wrong", "Wallet unlock failed"},
            {AskPassphraseDialog::ChangeTask, "secret", "Wallet encryption failed"},
            {AskPassphraseDialog::ChangeTask, "wrong", "Wallet encryption failed"},
        };
        for (const auto& c : cases) {
            AskPassphraseDialog d(c.task);
            d.attachWalletModel(model.get());
            Field(d, "passEdit1")->setText(QString::fromLatin1(c.typed));
            // The two new passphrases agree, so a change cannot stop at a mismatch and has to
            // reach the missing master key.
            Field(d, "passEdit2")->setText(QStringLiteral("new one"));
            Field(d, "passEdit3")->setText(QStringLiteral("new one"));
            BoxQueue boxes({QMessageBox::Ok});
            d.accept();
            QCOMPARE(boxes.seen.size(), size_t(1));
            QCOMPARE(boxes.seen[0].title, QString::fromLatin1(c.title));
            QCOMPARE(boxes.seen[0].text, missing);
            QCOMPARE(boxes.seen[0].icon, QMessageBox::Critical);
            // The dialog is not accepted, whichever passphrase was typed.
            QCOMPARE(d.result(), 0);
            QCOMPARE(model->encryptionState(), int(WalletModel::EncryptedLocked));
        }
    }

    void changePassphrase()
    {
        encryptAndLock("old");
        // One dialog serves the three cases in turn, which also shows that a refused change leaves
        // it usable.
        AskPassphraseDialog d(AskPassphraseDialog::ChangeTask);
        d.attachWalletModel(model.get());
        // The order matters: the accepted case comes last because it replaces "old" by "new". In
        // the first case the old passphrase is right and the new ones differ; in the second the
        // new ones agree and the old one is wrong, so each case has one reason to fail.
        struct Case {
            const char* oldPass;
            const char* new1;
            const char* new2;
            const char* title;
            const char* text;
            bool accepted;
        } cases[] = {
            {"old", "a", "b", "Wallet encryption failed", "The supplied passphrases do not match.", false},
            {"bad", "new", "new", "Wallet encryption failed",
             "The passphrase entered for the wallet decryption was incorrect.", false},
            {"old", "new", "new", "Wallet encrypted", "Wallet passphrase was successfully changed.", true},
        };
        for (const Case& c : cases) {
            // All three fields are filled again for each case, so nothing depends on which of them
            // a failure cleared.
            Field(d, "passEdit1")->setText(QString::fromLatin1(c.oldPass));
            Field(d, "passEdit2")->setText(QString::fromLatin1(c.new1));
            Field(d, "passEdit3")->setText(QString::fromLatin1(c.new2));
            BoxQueue boxes({QMessageBox::Ok});
            d.accept();
            // One box per case, success included: a change is reported but asks no question
            // beforehand.
            QCOMPARE(boxes.seen.size(), size_t(1));
            QCOMPARE(boxes.seen[0].title, QString::fromLatin1(c.title));
            QCOMPARE(boxes.seen[0].text, QString::fromLatin1(c.text));
            QCOMPARE(d.result() == QDialog::Accepted, c.accepted);
        }
        // The old passphrase is tried first, while the wallet is still locked. After the new one
        // had opened it, a refusal of the old would prove less.
        QVERIFY(!model->changeLockState(false, SecureString("old")));
        QVERIFY(model->changeLockState(false, SecureString("new")));
    }

    // The right old passphrase on a file that does not take the change: the
    // box says what the file did, never that the passphrase was wrong.
    void aChangeTheFileRefusedOrCouldNotConfirmIsNotAWrongPassphrase()
    {
        encryptAndLock("old");
        // unconfirmed picks the step that fails: false makes the write itself fail, true the
        // writing out of the log. The unconfirmed case comes second because, as its text says, the
        // wallet then writes nothing more until a restart.
        struct Case {
            bool unconfirmed;
            const char* text;
        } cases[] = {
            {false, "The passphrase was not changed: the wallet file could not be written. The disk may be full or "
                    "not writable; the old passphrase still unlocks the wallet."},
            {true, "The wallet file could not confirm that it took the new passphrase, so after a restart either "
                   "passphrase may be the one that unlocks the wallet. The wallet writes nothing more until the "
                   "program is restarted; after the restart, unlock the wallet with the new passphrase, and with the "
                   "old one if the new one does not unlock it."},
        };
        for (const Case& c : cases) {
            CWalletDBFile& file = *node->wallet().pwalletdbFile;
            if (c.unconfirmed) {
                // With 0 the failure begins at the very next write-out; the -1 further down
                // switches it off again.
                file.TEST_FailLogWriteOutsAfter(0);
            } else {
                file.TEST_FailWritesAfter(0);
            }
            AskPassphraseDialog d(AskPassphraseDialog::ChangeTask);
            d.attachWalletModel(model.get());
            Field(d, "passEdit1")->setText(QStringLiteral("old"));
            Field(d, "passEdit2")->setText(QStringLiteral("new"));
            Field(d, "passEdit3")->setText(QStringLiteral("new"));
            BoxQueue boxes({QMessageBox::Ok});
            d.accept();
            // Both failures are switched off, whichever was set, before the checks and before the
            // next case.
            file.TEST_FailLogWriteOutsAfter(-1);
            file.TEST_FailWritesAfter(-1);
            QCOMPARE(boxes.seen.size(), size_t(1));
            QCOMPARE(boxes.seen[0].title, QStringLiteral("Wallet encryption failed"));
            QCOMPARE(boxes.seen[0].text, QString::fromLatin1(c.text));
            // Neither case is a success, not even the one where the new passphrase may have
            // reached the file.
            QCOMPARE(d.result(), 0);
            // In this run the old passphrase still opens the wallet.
            QVERIFY(model->changeLockState(false, SecureString("old")));
            // Locked again so that the second case starts from the same state as the first.
            QVERIFY(model->changeLockState(true, SecureString()));
        }
    }

    void decryptIsRefusedWithoutBlamingThePassphrase()
    {
        encryptAndLock("secret");
        AskPassphraseDialog d(AskPassphraseDialog::DecryptTask);
        d.attachWalletModel(model.get());
        // The right passphrase is typed on purpose: a message calling it incorrect would be false.
        Field(d, "passEdit1")->setText(QStringLiteral("secret"));
        BoxQueue boxes({QMessageBox::Ok});
        d.accept();
        QCOMPARE(boxes.seen.size(), size_t(1));
        QCOMPARE(boxes.seen[0].title, QStringLiteral("Wallet decryption failed"));
        QVERIFY(!boxes.seen[0].text.contains(QStringLiteral("incorrect")));
        QCOMPARE(d.result(), 0);
        // The refusal leaves the wallet encrypted; whether it is locked is left open here.
        QVERIFY(model->encryptionState() != WalletModel::NotEncrypted);
    }

    void withoutModelOkDoesNothing()
    {
        // No wallet model is attached. accept() must then return before it clears the field or
        // opens a box, and there is no BoxQueue here to answer one.
        AskPassphraseDialog d(AskPassphraseDialog::UnlockTask);
        Field(d, "passEdit1")->setText(QStringLiteral("x"));
        d.accept();
        QCOMPARE(Field(d, "passEdit1")->text(), QStringLiteral("x"));
        QCOMPARE(d.result(), 0);
    }

    void fieldsTakeAtMost1024Characters()
    {
        AskPassphraseDialog d(AskPassphraseDialog::ChangeTask);
        for (const char* name : {"passEdit1", "passEdit2", "passEdit3"}) {
            QLineEdit* field = Field(d, name);
            // Text of exactly the limit must go in uncut. The key typed after it has to be
            // dropped, so the size stays 1024 and does not become 1025.
            field->setText(QString(1024, QLatin1Char('p')));
            QCOMPARE(field->text().size(), 1024);
            QTest::keyClick(field, Qt::Key_Q);
            QCOMPARE(field->text().size(), 1024);
        }
    }

    void capsLockHintFollowsTheLettersTyped()
    {
        AskPassphraseDialog d(AskPassphraseDialog::UnlockTask);
        QLineEdit* field = Field(d, "passEdit1");
        auto* caps = d.findChild<QLabel*>(QStringLiteral("capsLabel"));
        const QString warning = QStringLiteral("Warning: The Caps Lock key is on!");
        // The steps build on one another in one field. The digit and the full stop expect the hint
        // because the step before left it on, so changing the order of the steps changes what they
        // should expect.
        struct Step {
            char key;
            Qt::KeyboardModifiers modifiers;
            bool warned;
        } steps[] = {
            {'a', Qt::ShiftModifier, true},   // lower case with Shift: Caps Lock
            {'1', Qt::NoModifier, true},      // digits leave it
            {'.', Qt::NoModifier, true},      // punctuation too
            {'a', Qt::NoModifier, false},     // plain lower case clears it
            {'A', Qt::NoModifier, true},      // upper case without Shift
            {'A', Qt::ShiftModifier, false},  // upper case with Shift
        };
        for (const Step& s : steps) {
            // The character and the modifiers are sent separately. That allows a lower case letter
            // with Shift held, which a real keyboard gives when Caps Lock is on, without touching
            // the machine's own Caps Lock.
            QTest::keyClick(field, s.key, s.modifiers);
            // Compares with the whole warning, so any other text counts as no hint.
            QCOMPARE(caps->text() == warning, s.warned);
        }
    }

    void showPasswordShowsAllThreeFields()
    {
        // The change task is used because it is the one that shows all three fields.
        AskPassphraseDialog d(AskPassphraseDialog::ChangeTask);
        auto* toggle = d.findChild<QCheckBox*>(QStringLiteral("toggleShowPasswordButton"));
        toggle->setChecked(true);
        for (const char* name : {"passEdit1", "passEdit2", "passEdit3"})
            QCOMPARE(Field(d, name)->echoMode(), QLineEdit::Normal);
        // Unticking must hide the three fields again, so the box works in both directions.
        toggle->setChecked(false);
        for (const char* name : {"passEdit1", "passEdit2", "passEdit3"})
            QCOMPARE(Field(d, name)->echoMode(), QLineEdit::Password);
    }
};

YELT_QT_TEST_MAIN(AskPassphraseDialogTests)
#include "askpassphrasedialog_tests.moc"
