// The receive page, the request dialog and the QR image label over a
// regtest wallet: the forms, a request made from the form (Return in a
// field too), its QR image read back with zbarimg as the request's URI,
// the escaped HTML, the long-URI text, the refused address of a locked
// wallet, showing and removing selected requests, the copies, and the QR
// label's save and copy with and without an image.
#include "common/qt_test.h"
#include "common/test_util.h"
#include "common/wallet_node.h"

#include "ui_receivecoinsdialog.h"
#include "ui_receiverequestdialog.h"
#include <qt/corvynamountfield.h>
#include <qt/corvynunits.h>
#include <qt/guiutil.h>
#include <qt/optionsmodel.h>
#include <qt/qrimagewidget.h>
#include <qt/wallet/addresstablemodel.h>
#include <qt/wallet/receivecoinsdialog.h>
#include <qt/wallet/receiverequestdialog.h>
#include <qt/wallet/recentrequeststablemodel.h>
#include <qt/wallet/walletmodel.h>

#include <consensus/address_text.h>
#include <wallet/storage/db.h>
#include <wallet/wallet.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>

#include <memory>

namespace {

// What zbarimg reads from the image: the text of its one QR code.
QString DecodeQr(const QImage& image)
{
    // The fixed name means a later call overwrites the picture of an earlier one. Failures come
    // back as text in angle brackets, so the caller's QCOMPARE prints the reason beside the
    // expected URI.
    const QString path = QDir(yelt_qttest::TempRoot()).filePath(QStringLiteral("qr-read.png"));
    if (!image.save(path)) return QStringLiteral("<not saved>");
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), path});
    // waitForFinished also returns false when the program could not be started, so a machine
    // without zbarimg ends here too.
    if (!zbar.waitForFinished(20000)) return QStringLiteral("<zbarimg hung>");
    QString out = QString::fromUtf8(zbar.readAllStandardOutput());
    // With --raw zbarimg ends a code's text with a newline. Only one is cut, so a second code read
    // from the picture stays in the text and the comparison with the URI fails.
    if (out.endsWith(QLatin1Char('\n'))) out.chop(1);
    return out;
}

// Finds a descendant at any depth by type and object name. A wrong name ends the whole test
// program through qFatal, which is why callers use the result without a null check.
template <typename T>
T* Child(QWidget& w, const char* name)
{
    T* found = w.findChild<T*>(QString::fromLatin1(name));
    if (!found) qFatal("no child %s", name);
    return found;
}

// Relies on the page being an ancestor of the dialogs it opens. A dialog closed with
// WA_DeleteOnClose is deleted later, from the event loop, so it can still be in this list right
// after close().
QList<ReceiveRequestDialog*> OpenRequestDialogs(QWidget& page)
{
    return page.findChildren<ReceiveRequestDialog*>();
}

// Asks the page for a request with this label and returns the message box
// the click showed.
yelt_qttest::SeenBox RequestAnsweredByBox(ReceiveCoinsDialog& page, const QString& label)
{
    Child<QLineEdit>(page, "reqLabel")->setText(label);
    yelt_qttest::SeenBox seen;
    // The answerer has to be in place before the click, because a modal box keeps click() from
    // returning until something closes it. It writes through the pointer to seen, so seen is
    // declared first and outlives it. Callers check seen.seen before they trust the other fields.
    auto answer = yelt_qttest::AnswerNextMessageBox(&seen);
    Child<QPushButton>(page, "receiveButton")->click();
    return seen;
}

} // namespace

// Each test gets its own node, options and wallet model from init(). The pages and dialogs are
// locals of the test functions, so they are gone before cleanup() drops the model they point to.
class ReceiveCoinsDialogTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<yelt_qttest::WalletNode> node;
    // The wallet model is given raw pointers to these options and to the node's wallet, so both
    // must outlive it. The declaration order gives that at destruction as well, since members die
    // in reverse.
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<WalletModel> model;

private Q_SLOTS:
    // initTestCase runs once, before the first init(), so the replacement clock is already in
    // force when a test encrypts its wallet.
    void initTestCase() { TEST_SetCalibrationClock(yelt_test::FloorRoundsClock); }

    void init()
    {
        node = std::make_unique<yelt_qttest::WalletNode>();
        QVERIFY(node->start());
        options = std::make_unique<OptionsModel>();
        // The unit is set outright because the tests expect amounts in coins, such as 1.50000000,
        // and requestDialogLooks switches the option to UnitMilli.
        options->setData(options->index(OptionsModel::RowDisplayUnit), CorvynUnits::UnitCoin, Qt::EditRole);
        model = std::make_unique<WalletModel>(nullptr, &node->wallet(), options.get());
    }

    void cleanup()
    {
        // Reverse order of init(): the model goes before the options and the wallet it points to,
        // and the node is stopped before it is destroyed.
        model.reset();
        options.reset();
        if (node) node->stop();
        node.reset();
    }

    void forms()
    {
        // Fills plain dialogs from the generated form classes, without ReceiveCoinsDialog or
        // ReceiveRequestDialog. What is checked here is thus the state the forms themselves give,
        // before any page code has changed it.
        QDialog page;
        Ui::ReceiveCoinsDialog ui;
        ui.setupUi(&page);
        QCOMPARE(page.size(), QSize(776, 396));
        QVERIFY(page.windowTitle().isEmpty());
        // The dialog is never shown, so isVisible() would be false for all its widgets.
        // isVisibleTo() asks whether the box would appear once the page is shown, which tells a
        // hidden widget from one merely not on screen yet.
        QVERIFY(!ui.useBech32->isVisibleTo(&page));
        QVERIFY(!ui.showRequestButton->isEnabled());
        QVERIFY(!ui.removeRequestButton->isEnabled());
        QCOMPARE(ui.receiveButton->text(), QStringLiteral("&Request payment"));
        // The buddies decide which field a label's shortcut key focuses. The casts are needed
        // because QCOMPARE takes two values of the same type and buddy() returns a QWidget
        // pointer.
        QCOMPARE(ui.label_2->buddy(), static_cast<QWidget*>(ui.reqLabel));
        QCOMPARE(ui.label->buddy(), static_cast<QWidget*>(ui.reqAmount));
        QCOMPARE(ui.label_3->buddy(), static_cast<QWidget*>(ui.reqMessage));
        QCOMPARE(ui.recentRequestsView->contextMenuPolicy(), Qt::CustomContextMenu);
        QVERIFY(ui.recentRequestsView->isSortingEnabled());
        QCOMPARE(ui.reqMessage->toolTip(), ui.label_3->toolTip());
        // The layout's third item has a stretch factor of 1, which gives it a share of the extra
        // height when the page grows.
        QCOMPARE(ui.verticalLayout->stretch(2), 1);
        QCOMPARE(ui.gridLayout->itemAtPosition(7, 2)->layout(), static_cast<QLayout*>(ui.horizontalLayout));

        QDialog request;
        Ui::ReceiveRequestDialog rui;
        rui.setupUi(&request);
        QCOMPARE(request.size(), QSize(487, 597));
        QCOMPARE(rui.lblQRCode->minimumSize(), QSize(300, 320));
        QCOMPARE(rui.lblQRCode->toolTip(), QStringLiteral("QR Code"));
        // Either way of keeping the user from typing will do: the read-only property, or
        // interaction flags without TextEditable.
        QVERIFY(rui.outUri->isReadOnly() || !(rui.outUri->textInteractionFlags() & Qt::TextEditable));
        QCOMPARE(rui.btnSaveAs->text(), QStringLiteral("&Save Image..."));
        QCOMPARE(rui.buttonBox->standardButtons(), QDialogButtonBox::Close);
    }

    void requestFromTheFormDecodesToItsUri()
    {
        ReceiveCoinsDialog page(nullptr);
        page.attachWalletModel(model.get());
        // The label mixes a non-ASCII letter, spaces, an ampersand and angle brackets, so that it
        // has to be encoded in the URI and escaped in the HTML. The message below adds quotes and
        // a question mark.
        Child<QLineEdit>(page, "reqLabel")->setText(QStringLiteral("Caf\u00e9 & <bar>"));
        // 150000000 base units at 100000000 to the coin are the 1.50000000 expected in the
        // dialog's text further down.
        Child<CorvynAmountField>(page, "reqAmount")->setValue(150000000);
        Child<QLineEdit>(page, "reqMessage")->setText(QStringLiteral("a \"quoted\" & odd message?"));
        Child<QPushButton>(page, "receiveButton")->click();

        // The form is cleared and the request stored on top.
        QVERIFY(Child<QLineEdit>(page, "reqLabel")->text().isEmpty());
        RecentRequestsTableModel* requests = model->recentRequestsTableModel();
        QCOMPARE(requests->rowCount(), 1);
        // A copy of the stored entry, which serves as the reference for the URI, the QR code and
        // the copied address below. Using the stored entry brings in the address, which the form
        // had no field for.
        const SendCoinsRecipient stored = requests->entryAt(0).recipient;
        QVERIFY(!stored.address.isEmpty());
        QCOMPARE(stored.amount, CAmount(150000000));

        const QList<ReceiveRequestDialog*> dialogs = OpenRequestDialogs(page);
        QCOMPARE(dialogs.size(), 1);
        ReceiveRequestDialog& d = *dialogs.first();
        QVERIFY(d.isVisible());
        // The page does not hand the dialog back to anyone, so it must free itself when the user
        // closes it. In this test it stays open and goes with the page.
        QVERIFY(d.testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(d.windowTitle(), QStringLiteral("Request payment to Caf\u00e9 & <bar>"));

        const QString uri = GUIUtil::formatPaymentURI(stored);
        // The expected URI comes from the program's own formatter, so the encoding is also checked
        // against a literal: the accented e is the two UTF-8 bytes C3 A9, the space is 20, the
        // ampersand 26 and the angle brackets 3C and 3E.
        QVERIFY(uri.contains(QStringLiteral("label=Caf%C3%A9%20%26%20%3Cbar%3E")));
        auto* qr = Child<QRImageWidget>(d, "lblQRCode");
        const QImage image = qr->currentImage();
        QCOMPARE(image.size(), QSize(300, 320));
        // An outside program reads the picture, so this covers the drawn code itself: size,
        // contrast and margins must let a real reader get back exactly the URI.
        QCOMPARE(DecodeQr(image), uri);
        QVERIFY(Child<QPushButton>(d, "btnSaveAs")->isEnabled());

        // The HTML escapes every outside text, the link target included.
        const QString html = Child<QTextEdit>(d, "outUri")->toHtml();
        QVERIFY(!html.contains(QStringLiteral("<bar>")));
        QVERIFY(html.contains(QStringLiteral("&lt;bar&gt;")));
        // A second text widget parses the HTML again and gives the text as a reader sees it. The
        // escapes must turn back into the quotes and the ampersand that were typed.
        QTextEdit probe;
        probe.setHtml(Child<QTextEdit>(d, "outUri")->toHtml());
        QVERIFY(probe.toPlainText().contains(QStringLiteral("Message: a \"quoted\" & odd message?")));
        QVERIFY(probe.toPlainText().contains(QStringLiteral("Amount: 1.50000000")));

        Child<QPushButton>(d, "btnCopyURI")->click();
        QCOMPARE(QApplication::clipboard()->text(), uri);
        // The clipboard still holds the URI from the button before, so a button that did nothing
        // would fail the next comparison.
        Child<QPushButton>(d, "btnCopyAddress")->click();
        QCOMPARE(QApplication::clipboard()->text(), stored.address);
    }

    void requestDialogLooks()
    {
        // The dialog works without the page and the wallet model. It is given only the options
        // model, from which the amount takes its unit, and then a recipient.
        ReceiveRequestDialog d;
        d.attachOptionsModel(options.get());
        SendCoinsRecipient r;
        r.address = QString::fromStdString(node->NewAddress());
        d.showRequest(r);
        // No label: the address in the title; no amount, label or message lines.
        QCOMPARE(d.windowTitle(), "Request payment to " + r.address);
        QTextEdit probe;
        probe.setHtml(Child<QTextEdit>(d, "outUri")->toHtml());
        const QString text = probe.toPlainText();
        QVERIFY(!text.contains(QStringLiteral("Amount:")));
        QVERIFY(!text.contains(QStringLiteral("Label:")));
        QVERIFY(!text.contains(QStringLiteral("Message:")));
        // An address alone is enough for a code, and the code must hold the same URI as the
        // formatter gives for that recipient.
        QCOMPARE(DecodeQr(Child<QRImageWidget>(d, "lblQRCode")->currentImage()), GUIUtil::formatPaymentURI(r));

        // A display unit change redraws the amount.
        r.amount = 1230000;
        d.showRequest(r);
        // Only the option changes here and showRequest() is not called again, so the dialog has to
        // react to the options model by itself. 1230000 base units at 100000 to the milli-coin are
        // 12.3, shown with five decimals as 12.30000.
        options->setData(options->index(OptionsModel::RowDisplayUnit), CorvynUnits::UnitMilli, Qt::EditRole);
        probe.setHtml(Child<QTextEdit>(d, "outUri")->toHtml());
        QVERIFY(probe.toPlainText().contains(QStringLiteral("12.30000")));

        // Too long for a code: a text instead, the HTML all the same.
        r.message = QString(300, QLatin1Char('m'));
        // The same dialog is filled again, now with a message of 300 letters. The code drawn for
        // the earlier request must go, or the dialog would show a picture that belongs to other
        // data.
        d.showRequest(r);
        auto* qr = Child<QRImageWidget>(d, "lblQRCode");
        QCOMPARE(qr->text(), QStringLiteral("Resulting URI too long, try to reduce the text for label / message."));
        // While the label shows a text there is no picture, and the save button has to be off
        // because it would have nothing to write.
        QVERIFY(qr->currentImage().isNull());
        QVERIFY(!Child<QPushButton>(d, "btnSaveAs")->isEnabled());
        QVERIFY(Child<QTextEdit>(d, "outUri")->toPlainText().contains(QStringLiteral("mmmm")));
    }

    void returnInAFieldRequestsElsewhereNot()
    {
        // Inside the view's stack the page is no window of its own.
        QWidget host;
        // The host owns the page and deletes it at the end of the test, hence the bare new.
        auto* pagePtr = new ReceiveCoinsDialog(nullptr, &host);
        // A QDialog is a window even with a parent. Setting the plain widget flags embeds it in
        // the host, and since changing the flags hides a widget, page.show() has to follow.
        pagePtr->setWindowFlags(Qt::Widget);
        ReceiveCoinsDialog& page = *pagePtr;
        page.attachWalletModel(model.get());
        host.show();
        page.show();
        // Keyboard focus needs a window on the screen. Without the wait focusWidget() could still
        // be null when the key is sent to it below.
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        RecentRequestsTableModel* requests = model->recentRequestsTableModel();
        Child<QTableView>(page, "recentRequestsView")->setFocus();
        // With the focus in the table, Return reaches the page but must not submit the form, so
        // the table of requests stays empty.
        QTest::keyClick(&page, Qt::Key_Return);
        QCOMPARE(requests->rowCount(), 0);
        CorvynAmountField* amount = Child<CorvynAmountField>(page, "reqAmount");
        amount->setFocus();
        // The key goes to whichever widget really holds the focus, which for a compound field can
        // be an inner editor. Sending it to the page would not show that Return typed there gets
        // through.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(requests->rowCount(), 1);
        // Escape only clears the form.
        Child<QLineEdit>(page, "reqLabel")->setText(QStringLiteral("x"));
        // A plain QDialog rejects itself on Escape and disappears, which would leave a hole in the
        // stack around it. That is why the test checks that the page is still visible as well as
        // that the field is empty.
        QTest::keyClick(&page, Qt::Key_Escape);
        QVERIFY(Child<QLineEdit>(page, "reqLabel")->text().isEmpty());
        QVERIFY(page.isVisible());
        // The list is a finished copy of pointers, so closing the dialogs does not disturb the
        // loop.
        for (ReceiveRequestDialog* d : OpenRequestDialogs(page)) d->close();
    }

    void lockedWalletGivesNoRequestWithoutAnAddress()
    {
        QVERIFY(node->wallet().EncryptWithPassphrase(SecureString("pw")));
        QVERIFY(node->wallet().LockKeyStore());
        // Use up the key pool, so a new key needs the locked wallet.
        CPubKey key;
        // The call in the condition does the work and the body stays empty: a key is taken per
        // turn until the pool has none left and the call returns false.
        while (node->wallet().TakeKeyFromPool(key, false)) {
        }
        ReceiveCoinsDialog page(nullptr);
        page.attachWalletModel(model.get());
        // Nothing in this test answers a wish to unlock, so the wallet is still locked when the
        // page needs its new key.
        const yelt_qttest::SeenBox seen = RequestAnsweredByBox(page, QStringLiteral("kept"));
        QVERIFY(seen.seen);
        QCOMPARE(seen.text, QStringLiteral("Could not unlock wallet."));
        QCOMPARE(model->recentRequestsTableModel()->rowCount(), 0);
        QVERIFY(OpenRequestDialogs(page).isEmpty());
        // The form is cleared only after a request was made. Here the typed label stays, so the
        // user can unlock the wallet and try again.
        QCOMPARE(Child<QLineEdit>(page, "reqLabel")->text(), QStringLiteral("kept"));
    }

    // The wallet file refuses the new address's entry once the key left the
    // pool for good: the address is the wallet's and the request opens,
    // after a box that says why and that the book, like the file, has no
    // entry.
    void refusedAddressEntryIsSaidAndTheRequestOpens()
    {
        // Full pools, so the writes are the key's leaving the pool and its script.
        QVERIFY(node->wallet().TopUpKeyPool(0));
        // Two writes pass and the third, the address book entry, is refused. The number is tied to
        // the full pool above: a refill during the click would use up the allowed writes and move
        // the failure to an earlier step.
        node->wallet().pwalletdbFile->TEST_FailWritesAfter(2);
        ReceiveCoinsDialog page(nullptr);
        page.attachWalletModel(model.get());
        const yelt_qttest::SeenBox seen = RequestAnsweredByBox(page, QStringLiteral("unsaved"));
        QVERIFY(seen.seen);
        QCOMPARE(seen.icon, QMessageBox::Critical);
        const QList<ReceiveRequestDialog*> dialogs = OpenRequestDialogs(page);
        QCOMPARE(dialogs.size(), 1);
        // The expected text is taken from the exception type itself, so a change of its wording
        // does not break the test.
        const QString fileText = QString::fromStdString(WalletFileNotWritten("wallet.dat").what());
        const QString after = QStringLiteral(" is the wallet's and can be paid, but the address book does not list it.");
        QVERIFY(seen.text.startsWith(fileText + QStringLiteral(". The address ")));
        QVERIFY(seen.text.endsWith(after));
        // Cuts the address out of the middle of the message. 14 is the length of the text ". The
        // address ", counting its two outer characters, the full stop and the last space;
        // chopped() then takes off the known ending.
        const QString shown = seen.text.mid(fileText.size() + 14).chopped(after.size());
        // The two checks belong together: the wallet can spend from the address, yet the address
        // book has no row for it.
        QVERIFY(model->canSpendDestination(ParseAddress(shown.toStdString())));
        QCOMPARE(model->addressTableModel()->rowOf(shown), -1);
        for (ReceiveRequestDialog* d : dialogs) d->close();
    }

    // A key the wallet file cannot let out of the pool is handed out to no
    // one (the next start would hand it out again), and the box says the
    // file's refusal; a locked wallet whose pool holds the key is not asked
    // for its passphrase first.
    void aPoolKeyTheFileKeepsOpensNoRequest_data()
    {
        // The test runs once per row, and init() and cleanup() run around each of them, so the
        // second row starts with a wallet that is not encrypted yet.
        QTest::addColumn<bool>("locked");
        QTest::newRow("plain") << false;
        QTest::newRow("locked, full pool") << true;
    }

    void aPoolKeyTheFileKeepsOpensNoRequest()
    {
        QFETCH(bool, locked);
        if (locked) {
            // The encryption fills a new pool.
            QVERIFY(node->wallet().EncryptWithPassphrase(SecureString("pw")));
            QVERIFY(node->wallet().LockKeyStore());
            // The mutex is held for the count alone. The guard ends with this block, before the
            // click below works on the wallet.
            std::lock_guard<WalletStateMutex> lock(node->wallet().cs_walletState);
            // A precondition of the locked case: with an empty pool the page would need the
            // passphrase for a new key, and the count of unlock requests at the end would no
            // longer tell anything.
            QVERIFY(node->wallet().CountExternalPoolKeys() > 0);
        }
        // This comes after the encryption, which has to write to the same file itself.
        node->wallet().pwalletdbFile->RefuseWrites();
        ReceiveCoinsDialog page(nullptr);
        page.attachWalletModel(model.get());
        // Listens from before the click, so that a passing request to unlock is counted too.
        QSignalSpy asked(model.get(), &WalletModel::requireUnlock);
        // ignoreMessage also demands the message: the test fails if no warning matches. Only the
        // beginning is fixed, so the rest of the line is free to change.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^AddressTableModel::addEntry:"));
        const yelt_qttest::SeenBox seen = RequestAnsweredByBox(page, QStringLiteral("kept"));
        QVERIFY(seen.seen);
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.text, QString::fromStdString(WalletFileNotWritten("wallet.dat").what()));
        QCOMPARE(asked.count(), 0);
        QVERIFY(OpenRequestDialogs(page).isEmpty());
        // Neither a dialog nor a stored request may remain, since both would offer the user an
        // address whose key is still in the pool. The form keeps its text.
        QCOMPARE(model->recentRequestsTableModel()->rowCount(), 0);
        QCOMPARE(Child<QLineEdit>(page, "reqLabel")->text(), QStringLiteral("kept"));
    }

    void showRemoveAndCopyTheSelection()
    {
        RecentRequestsTableModel* requests = model->recentRequestsTableModel();
        // Five requests with the labels 0 to 4. Only the first has the amount 0, which the copy at
        // the end looks for; the largest product is 400000000 and fits an int.
        for (int i = 0; i < 5; ++i) {
            SendCoinsRecipient r;
            r.address = QString::fromStdString(node->NewAddress());
            r.label = QString::number(i);
            r.amount = i == 0 ? 0 : 100000000 * i;
            requests->recordRequest(r);
        }
        ReceiveCoinsDialog page(nullptr);
        page.attachWalletModel(model.get());
        auto* view = Child<QTableView>(page, "recentRequestsView");
        auto* show = Child<QPushButton>(page, "showRequestButton");
        auto* remove = Child<QPushButton>(page, "removeRequestButton");
        QVERIFY(!show->isEnabled());
        QVERIFY(!remove->isEnabled());

        // The Rows flag widens the selection to whole rows, so rows 1 to 3 are selected and rows 0
        // and 4 are left.
        view->selectionModel()->select(QItemSelection(requests->index(1, 0), requests->index(3, 3)),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QVERIFY(show->isEnabled());
        QVERIFY(remove->isEnabled());
        show->click();
        // A dialog opens for each of the three selected rows, not just for the first.
        QCOMPARE(OpenRequestDialogs(page).size(), 3);

        QStringList kept;
        // The labels are read before the removal, because the rows move up afterwards: old row 4
        // becomes row 1. Reading them from the table also spares the test from assuming how the
        // page sorted it.
        for (int r : {0, 4}) kept << requests->entryAt(r).recipient.label;
        remove->click();
        QCOMPARE(requests->rowCount(), 2);
        QCOMPARE(QStringList({requests->entryAt(0).recipient.label, requests->entryAt(1).recipient.label}), kept);

        // Copies of the first selected row take the edit role.
        const int zeroRow = requests->entryAt(0).recipient.amount == 0 ? 0 : 1;
        view->selectionModel()->select(requests->index(zeroRow, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Calls the slot by its name, as the context menu's action has no button to click. The
        // result of invokeMethod is not looked at; the clipboard shows whether the slot ran.
        QMetaObject::invokeMethod(&page, "copyAmount");
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("0.00000000"));
        QMetaObject::invokeMethod(&page, "copyMessage");
        // The message is empty, and the edit role gives that emptiness and no placeholder text.
        // The amount copied before must be gone from the clipboard, which proves that this slot
        // ran.
        QCOMPARE(QApplication::clipboard()->text(), QString());
        QMetaObject::invokeMethod(&page, "copyURI");
        QCOMPARE(QApplication::clipboard()->text(), GUIUtil::formatPaymentURI(requests->entryAt(zeroRow).recipient));
        view->clearSelection();
        QVERIFY(!show->isEnabled());
    }

    void qrLabelSavesAndCopiesOnlyAnImage()
    {
        QRImageWidget label;
        label.setText(QStringLiteral("an error"));
        // Emptied first, so that an image found afterwards could only come from copyImage().
        QApplication::clipboard()->clear();
        label.copyImage();
        QVERIFY(QApplication::clipboard()->image().isNull());
        label.saveImage(); // no dialog comes up
        QVERIFY(!QApplication::activeModalWidget());

        // The sides differ, so swapped width and height would show in the size comparisons.
        QImage image(30, 40, QImage::Format_RGB32);
        image.fill(Qt::red);
        label.setPixmap(QPixmap::fromImage(image));
        QCOMPARE(label.currentImage().size(), QSize(30, 40));
        label.copyImage();
        QCOMPARE(QApplication::clipboard()->image().size(), QSize(30, 40));

        // A name without a suffix is saved as PNG; a cancelled dialog writes nothing.
        const QString base = QDir(yelt_qttest::TempRoot()).filePath(QStringLiteral("qr-saved"));
        // saveImage() waits inside its dialog, so the answerer has to exist before the call. It
        // captures base by reference, which is fine as base lives to the end of the test.
        yelt_qttest::ModalAnswerer typeName([&](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog) return;
            // This is the object name of the input line in Qt's own file dialog. Typing there
            // leaves the name without a suffix, as a user would; selectFile() is the way out when
            // the line is not found.
            if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                field->setText(base);
            else
                dialog->selectFile(base);
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        label.saveImage();
        QVERIFY(typeName.answered());
        // An image that cannot be loaded has the size 0 by 0, so the one comparison covers a
        // missing file, an unreadable one and a wrong picture.
        QImage saved(base + QStringLiteral(".png"));
        QCOMPARE(saved.size(), QSize(30, 40));

        // The file of the first save must go, or the last check would find it and blame the
        // cancelled dialog.
        QFile::remove(base + QStringLiteral(".png"));
        yelt_qttest::ModalAnswerer cancel([](QWidget* w) {
            if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->reject();
        });
        label.saveImage();
        QVERIFY(cancel.answered());
        QVERIFY(!QFile::exists(base + QStringLiteral(".png")));
    }
};

// The class uses Q_OBJECT inside a .cpp file, so moc's output has to be included after it; without
// it the program does not link.
YELT_QT_TEST_MAIN(ReceiveCoinsDialogTests)
#include "receivecoinsdialog_tests.moc"
