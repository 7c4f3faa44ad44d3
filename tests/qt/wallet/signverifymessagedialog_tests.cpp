// The sign and verify message dialog over a regtest wallet: its form, a
// round trip through both tabs, agreement with the node's signmessage and
// verifymessage in both directions, the refusals (no address, a witness
// address, an unknown key, a cancelled unlock, a broken or mismatched
// signature), relocking after signing and the status lines' clearing.
#include "common/qt_test.h"
#include "common/test_util.h"
#include "common/wallet_node.h"

#include "ui_signverifymessagedialog.h"
#include <qt/guiutil.h>
#include <qt/qvalidatedlineedit.h>
#include <qt/wallet/signverifymessagedialog.h>
#include <qt/wallet/walletmodel.h>

#include <rpcnode/register.h>
#include <univalue.h>
#include <wallet/wallet.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <memory>

namespace {

// The wallet node with the node's own message check beside the wallet's commands.
class Node : public yelt_qttest::WalletNode
{
public:
    // The utility commands join m_table after the base start has succeeded. A false result leaves
    // the table without them, and the QVERIFY in init() turns it into a test failure.
    bool start()
    {
        if (!WalletNode::start()) return false;
        RegisterUtilityRpcCommands(m_table);
        return true;
    }
    using RpcWalletTest::Call;
};

// Looks the widget up by object name at any depth below w. The type must match too, but a base
// class is enough, so a QValidatedLineEdit is also found as a QLineEdit. A missing child ends the
// program through qFatal, which is why callers use the result without a null check.
template <typename T>
T* Child(QWidget& w, const char* name)
{
    T* found = w.findChild<T*>(QString::fromLatin1(name));
    if (!found) qFatal("no child %s", name);
    return found;
}

} // namespace

// Tests build their dialogs on the stack, so a dialog attached to the model is destroyed before
// cleanup() resets that model.
class SignVerifyMessageDialogTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<Node> node;
    // Holds a pointer to the wallet inside node, so it has to go before node does. Being declared
    // after node gives that order on destruction as well.
    std::unique_ptr<WalletModel> model;

    // Fills the signing tab and clicks its button as a user would. click() runs the connected
    // slots before it returns, so the caller can read statusLabel_SM and signatureOut_SM straight
    // away.
    void sign(SignVerifyMessageDialog& d, const QString& address, const QString& message)
    {
        Child<QLineEdit>(d, "addressIn_SM")->setText(address);
        Child<QPlainTextEdit>(d, "messageIn_SM")->setPlainText(message);
        Child<QPushButton>(d, "signMessageButton_SM")->click();
    }

    // The counterpart of sign() for the second tab. It works whichever tab is in front, because
    // the fields are set directly and click() needs no visible button.
    void verify(SignVerifyMessageDialog& d, const QString& address, const QString& message, const QString& signature)
    {
        Child<QLineEdit>(d, "addressIn_VM")->setText(address);
        Child<QPlainTextEdit>(d, "messageIn_VM")->setPlainText(message);
        Child<QLineEdit>(d, "signatureIn_VM")->setText(signature);
        Child<QPushButton>(d, "verifyMessageButton_VM")->click();
    }

    // Returns the label's raw string, so markup such as <nobr> is part of what the tests compare.
    static QString Status(SignVerifyMessageDialog& d, const char* name) { return Child<QLabel>(d, name)->text(); }

private Q_SLOTS:
    // Runs once, ahead of the first init(), so the clock is in place before a wallet exists.
    void initTestCase() { TEST_SetCalibrationClock(yelt_test::FloorRoundsClock); }

    // Qt Test calls this before each test function and before each data row, so the four messages
    // of the round trip get four separate wallets and no keys or lock state carry over.
    void init()
    {
        node = std::make_unique<Node>();
        QVERIFY(node->start());
        // Needs a started node, since it takes the address of the node's wallet. When start()
        // fails, QVERIFY leaves init() before this line and model stays null.
        model = std::make_unique<WalletModel>(nullptr, &node->wallet(), nullptr);
    }

    void cleanup()
    {
        // The model goes first because it points into the node's wallet, and the node is stopped
        // before it is destroyed. The null check covers a setup that made no node.
        model.reset();
        if (node) node->stop();
        node.reset();
    }

    // Applies the generated form to a plain QDialog, so the values checked come from the form
    // itself and not from the code of SignVerifyMessageDialog.
    void form()
    {
        QDialog dialog;
        Ui::SignVerifyMessageDialog ui;
        ui.setupUi(&dialog);
        // The dialog is not shown here, so no window manager or layout pass has changed the size
        // the form set.
        QCOMPARE(dialog.size(), QSize(700, 380));
        QVERIFY(dialog.isModal());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Signatures - Sign / Verify a Message"));
        QCOMPARE(ui.tabWidget->currentIndex(), 0);
        QCOMPARE(ui.tabWidget->tabText(0), QStringLiteral("&Sign Message"));
        QCOMPARE(ui.tabWidget->tabText(1), QStringLiteral("&Verify Message"));
        QVERIFY(ui.signatureOut_SM->isReadOnly());
        QVERIFY(ui.signatureOut_SM->font().italic());
        QCOMPARE(ui.addressBookButton_SM->shortcut(), QKeySequence(QStringLiteral("Alt+A")));
        QCOMPARE(ui.pasteButton_SM->shortcut(), QKeySequence(QStringLiteral("Alt+P")));
        QCOMPARE(ui.signMessageButton_SM->text(), QStringLiteral("Sign &Message"));
        QCOMPARE(ui.verifyMessageButton_VM->text(), QStringLiteral("Verify &Message"));
        // Push buttons inside a QDialog are auto-default unless told otherwise, and Enter in a
        // line edit would then click one of them. The loop holds these eight buttons to having
        // that turned off and to having an icon.
        for (QPushButton* b : {ui.addressBookButton_SM, ui.pasteButton_SM, ui.copySignatureButton_SM,
                               ui.signMessageButton_SM, ui.clearButton_SM, ui.addressBookButton_VM,
                               ui.verifyMessageButton_VM, ui.clearButton_VM}) {
            QVERIFY(!b->autoDefault());
            QVERIFY(!b->icon().isNull());
        }
        QVERIFY(ui.statusLabel_SM->font().bold());
        QVERIFY(ui.statusLabel_VM->wordWrap());
        // indexOf counts spacers as well as widgets and gives -1 for a widget outside the layout,
        // so 3 means that three items stand before the status label in its row.
        QCOMPARE(ui.horizontalLayout_3_SM->indexOf(ui.statusLabel_SM), 3);
        QCOMPARE(ui.horizontalLayout_2_VM->indexOf(ui.statusLabel_VM), 3);
        QCOMPARE(ui.addressIn_SM->toolTip(), QStringLiteral("The Yeltcoin address to sign the message with"));
        // The mask drops the horizontal flags, which may be set beside the vertical one.
        QCOMPARE(ui.infoLabel_VM->alignment() & Qt::AlignTop, Qt::AlignTop);
    }

    void roundTripAndAgreementWithTheNode_data()
    {
        QTest::addColumn<QString>("message");
        QTest::newRow("plain") << QStringLiteral("hello");
        // A null QString becomes an empty std::string, so this row signs and verifies a message of
        // zero bytes.
        QTest::newRow("empty") << QString();
        // The final line break has to survive the text field: losing it would change the signed
        // bytes, and the node's check of the original text would fail.
        QTest::newRow("line breaks") << QStringLiteral("two\nlines\n");
        // toStdString() gives UTF-8, so the node gets UTF-8 bytes. The dialog must convert its
        // text the same way, or the two digests would differ for this row alone.
        QTest::newRow("non-ascii") << QStringLiteral("gr\u00fc\u00dfe \u2603");
    }

    void roundTripAndAgreementWithTheNode()
    {
        QFETCH(QString, message);
        const QString address = QString::fromStdString(node->NewAddress());
        SignVerifyMessageDialog d(nullptr);
        d.attachWalletModel(model.get());
        sign(d, address, message);
        QCOMPARE(Status(d, "statusLabel_SM"), QStringLiteral("<nobr>Message signed.</nobr>"));
        QCOMPARE(Child<QLabel>(d, "statusLabel_SM")->styleSheet(), QStringLiteral("QLabel { color: green; }"));
        const QString signature = Child<QLineEdit>(d, "signatureOut_SM")->text();
        // A recoverable compact signature is one header byte followed by two 32-byte numbers, 65
        // bytes in all. In base64 that makes 22 groups of four, 88 characters ending in a single
        // "=".
        QCOMPARE(QByteArray::fromBase64(signature.toLatin1()).size(), 65);

        verify(d, address, message, signature);
        QCOMPARE(Status(d, "statusLabel_VM"), QStringLiteral("<nobr>Message verified.</nobr>"));

        // The node agrees with ours, and we with the node's.
        const std::string msg = message.toStdString();
        // verifymessage takes the signature before the message. get_bool() throws if the reply is
        // not a boolean, so an unexpected kind of reply also fails the test.
        QVERIFY(node->Call("verifymessage", {UniValue(address.toStdString()), UniValue(signature.toStdString()),
                                             UniValue(msg)})
                    .get_bool());
        // The node signs with the same wallet's key. Its signature is not compared with the
        // dialog's text, since the test asks for mutual acceptance and not for identical strings.
        const UniValue nodeSignature =
            node->Call("signmessage", {UniValue(address.toStdString()), UniValue(msg)});
        verify(d, address, message, QString::fromStdString(nodeSignature.get_str()));
        QCOMPARE(Status(d, "statusLabel_VM"), QStringLiteral("<nobr>Message verified.</nobr>"));
    }

    // Runs the cases through one dialog, starting from a single good signature, so that a case
    // differs from a valid input in one respect: the address, the message or the signature.
    void verifyRefusals()
    {
        const QString address = QString::fromStdString(node->NewAddress());
        SignVerifyMessageDialog d(nullptr); // verifying needs no wallet model
        // Signing needs the model, so a second dialog makes the signature and d stays without one.
        SignVerifyMessageDialog signer(nullptr);
        signer.attachWalletModel(model.get());
        sign(signer, address, QStringLiteral("message"));
        const QString good = Child<QLineEdit>(signer, "signatureOut_SM")->text();
        // A valid address from the same wallet but for another key. The signature still decodes
        // and yields a key, and that key does not belong to this address.
        const QString other = QString::fromStdString(node->NewAddress());
        const QString bech32 = QString::fromStdString(
            node->Call("getnewaddress", {UniValue(""), UniValue("bech32")}).get_str());
        QString broken = good;
        // Index 10 is the third character of its group of four (10 % 4 = 2), so the group breaks
        // off after two characters and decoding itself fails. The later case puts the bad
        // character at index 8, a group boundary: 8 characters remain, which decode cleanly to 6
        // bytes instead of 65, and the refusal comes from the next step with a different status.
        broken[10] = QLatin1Char('*');
        const QString again = QStringLiteral("Please check the signature and try again.");
        // Not every refusal marks a field. Text that is no address gets a red status and no mark,
        // while an address without a key and an unusable signature mark their field. A signature
        // that is merely wrong marks nothing.
        struct Case {
            QString address, message, signature, status;
            const char* invalidField; // marked invalid, or null
        } cases[] = {
            {QStringLiteral("not an address"), QStringLiteral("message"), good,
             QStringLiteral("The entered address is invalid. Please check the address and try again."), nullptr},
            {bech32, QStringLiteral("message"), good,
             QStringLiteral("The entered address does not refer to a key. Please check the address and try again."),
             "addressIn_VM"},
            {address, QStringLiteral("message"), broken, "The signature could not be decoded. " + again,
             "signatureIn_VM"},
            // A bad character that starts a group of four ends decoding: too few bytes.
            {address, QStringLiteral("message"), good.left(8) + "*" + good.mid(9),
             "The signature did not match the message digest. " + again, "signatureIn_VM"},
            {other, QStringLiteral("message"), good, QStringLiteral("<nobr>Message verification failed.</nobr>"),
             nullptr},
            {address, QStringLiteral("messagf"), good, QStringLiteral("<nobr>Message verification failed.</nobr>"),
             nullptr},
            // Text after the final "=" that starts outside the alphabet is ignored.
            {address, QStringLiteral("message"), good + QStringLiteral(" trailing"),
             QStringLiteral("<nobr>Message verified.</nobr>"), nullptr},
        };
        for (const Case& c : cases) {
            // Starts the case from an empty tab, so a status or an invalid mark left by the
            // previous one can neither satisfy nor spoil the checks below.
            Child<QPushButton>(d, "clearButton_VM")->click();
            verify(d, c.address, c.message, c.signature);
            QCOMPARE(Status(d, "statusLabel_VM"), c.status);
            // The full stop matters little for the match but the word does: "verification failed."
            // does not contain "verified.", so just the accepted case expects green.
            const bool ok = c.status.contains(QStringLiteral("verified."));
            QCOMPARE(Child<QLabel>(d, "statusLabel_VM")->styleSheet(),
                     ok ? QStringLiteral("QLabel { color: green; }") : QStringLiteral("QLabel { color: red; }"));
            // Both fields are checked, so a mark on the wrong one fails too. The names are
            // compared by content because equal literals need not share an address.
            for (const char* field : {"addressIn_VM", "signatureIn_VM"})
                QCOMPARE(Child<QValidatedLineEdit>(d, field)->isValid(),
                         !(c.invalidField && qstrcmp(c.invalidField, field) == 0));
        }
    }

    // The rows follow the order of the dialog's checks: the text must parse as an address, the
    // address must refer to a key, and the wallet must hold that key.
    void signRefusals()
    {
        SignVerifyMessageDialog d(nullptr);
        d.attachWalletModel(model.get());
        const QString bech32 = QString::fromStdString(
            node->Call("getnewaddress", {UniValue(""), UniValue("bech32")}).get_str());
        // A well-formed address whose private key is not in this wallet. It passes the first two
        // checks and is refused at the third.
        const QString foreign = QString::fromStdString(yelt_qttest::WalletNode::ForeignAddress(7));
        struct Case {
            QString address, status;
            bool addressInvalid;
        } cases[] = {
            {QStringLiteral("garbage"),
             QStringLiteral("The entered address is invalid. Please check the address and try again."), false},
            {bech32,
             QStringLiteral("The entered address does not refer to a key. Please check the address and try again."),
             true},
            {foreign, QStringLiteral("Private key for the entered address is not available."), false},
        };
        for (const Case& c : cases) {
            Child<QPushButton>(d, "clearButton_SM")->click();
            // Planted after the clear click, so the empty field below proves that the refused
            // signing itself removed the old signature.
            Child<QLineEdit>(d, "signatureOut_SM")->setText(QStringLiteral("stale"));
            sign(d, c.address, QStringLiteral("m"));
            QCOMPARE(Status(d, "statusLabel_SM"), c.status);
            QVERIFY(Child<QLineEdit>(d, "signatureOut_SM")->text().isEmpty());
            QCOMPARE(Child<QValidatedLineEdit>(d, "addressIn_SM")->isValid(), !c.addressInvalid);
        }
    }

    // Both halves use the same dialog and address. They differ in whether something answers
    // requireUnlock while the signing click is being handled.
    void lockedWalletCancelledUnlockThenRelockAfterSigning()
    {
        const QString address = QString::fromStdString(node->NewAddress());
        QVERIFY(node->wallet().EncryptWithPassphrase(SecureString("pw")));
        QVERIFY(node->wallet().LockKeyStore());
        SignVerifyMessageDialog d(nullptr);
        d.attachWalletModel(model.get());

        // Nobody answers the unlock request: it is cancelled.
        sign(d, address, QStringLiteral("m"));
        // With no slot connected, the unlock request returns at once and the wallet is still
        // locked, which the dialog reports as a cancellation.
        QCOMPARE(Status(d, "statusLabel_SM"), QStringLiteral("Wallet unlock was cancelled."));
        QCOMPARE(model->encryptionState(), int(WalletModel::EncryptedLocked));

        // An unlock request answered with the passphrase signs, then locks again.
        QMetaObject::Connection c = connect(model.get(), &WalletModel::requireUnlock, this,
                                            [this] { model->changeLockState(false, SecureString("pw")); });
        sign(d, address, QStringLiteral("m"));
        disconnect(c);
        QCOMPARE(Status(d, "statusLabel_SM"), QStringLiteral("<nobr>Message signed.</nobr>"));
        // The handler unlocked the wallet and did not lock it again, so finding it locked here
        // shows that the signing path restored the earlier state.
        QCOMPARE(model->encryptionState(), int(WalletModel::EncryptedLocked));
    }

    // "x" is no valid address, so an empty status shows that signing stops at the missing model
    // before it looks at the address. Verifying has no such need, as verifyRefusals() shows.
    void withoutModelSignAndBookDoNothing()
    {
        SignVerifyMessageDialog d(nullptr);
        sign(d, QStringLiteral("x"), QStringLiteral("m"));
        QVERIFY(Status(d, "statusLabel_SM").isEmpty());
        Child<QPushButton>(d, "addressBookButton_SM")->click();
        Child<QPushButton>(d, "addressBookButton_VM")->click();
        QVERIFY(!QApplication::activeModalWidget());
    }

    // The dialog is modal: the main window's Ctrl+Q cannot reach it, so it
    // quits through the program's quit action itself, from any field.
    void ctrlQQuitsFromTheModalWindow_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("message to sign") << "messageIn_SM";
        QTest::newRow("address to verify") << "addressIn_VM";
    }

    void ctrlQQuitsFromTheModalWindow()
    {
        QFETCH(QString, field);
        // A bare action stands in for the program's own: triggering it is counted by the spy and
        // quits nothing.
        QAction quit(nullptr);
        QSignalSpy quits(&quit, &QAction::triggered);
        GUIUtil::setQuitAction(&quit);
        SignVerifyMessageDialog d(nullptr);
        // A field on the hidden tab cannot take the focus, so its tab is brought forward before
        // the dialog is shown.
        if (field.endsWith("_VM")) d.openVerifyTab(false);
        d.show();
        // show() returns at once, unlike exec(), so the test can wait for activation. The focus
        // and the key press need an active window.
        QVERIFY(QTest::qWaitForWindowActive(&d));
        QVERIFY(d.isModal());
        QWidget* input = d.findChild<QWidget*>(field);
        QVERIFY(input);
        input->setFocus();
        // The key goes to the text field and not to the dialog, which covers a field that might
        // keep the keystroke for itself. The count of 1 below also rules out a double trigger.
        QTest::keyClick(input, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quits.count(), 1);
        // The action is a local variable, so the global pointer to it is dropped before it goes
        // out of scope.
        GUIUtil::setQuitAction(nullptr);
    }

    void presetsTabsAndStatusClearing()
    {
        SignVerifyMessageDialog d(nullptr);
        d.presetSigningAddress(QStringLiteral("abc"));
        QCOMPARE(Child<QLineEdit>(d, "addressIn_SM")->text(), QStringLiteral("abc"));
        // With false the tab is switched without showing the dialog, which the visibility check
        // below confirms.
        d.openVerifyTab(false);
        QCOMPARE(Child<QTabWidget>(d, "tabWidget")->currentIndex(), 1);
        QVERIFY(!d.isVisible());
        d.presetVerifyingAddress(QStringLiteral("def"));
        QCOMPARE(Child<QLineEdit>(d, "addressIn_VM")->text(), QStringLiteral("def"));

        // An invalid address is used to put some status on the label, so that there is something
        // to clear.
        verify(d, QStringLiteral("bad"), QString(), QString());
        QVERIFY(!Status(d, "statusLabel_VM").isEmpty());
        // A plain text edit receives mouse events on its viewport, not on itself. The dialog is
        // hidden and gets no real focus, so the focus event is then delivered by hand.
        QTest::mouseClick(Child<QPlainTextEdit>(d, "messageIn_VM")->viewport(), Qt::LeftButton);
        QFocusEvent focus(QEvent::FocusIn);
        QApplication::sendEvent(Child<QPlainTextEdit>(d, "messageIn_VM"), &focus);
        QVERIFY(Status(d, "statusLabel_VM").isEmpty());

        d.openSignTab(false);
        QCOMPARE(Child<QTabWidget>(d, "tabWidget")->currentIndex(), 0);
        QLineEdit* out = Child<QLineEdit>(d, "signatureOut_SM");
        out->setText(QStringLiteral("abcdef"));
        Child<QLabel>(d, "statusLabel_SM")->setText(QStringLiteral("old"));
        // sendEvent delivers at once and does not take ownership, so the event can live on the
        // stack. One press must do two things: clear the status and select the whole signature,
        // ready for copying.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(out, &press);
        QVERIFY(Status(d, "statusLabel_SM").isEmpty());
        QCOMPARE(out->selectedText(), QStringLiteral("abcdef"));
    }
};

YELT_QT_TEST_MAIN(SignVerifyMessageDialogTests)
#include "signverifymessagedialog_tests.moc"
