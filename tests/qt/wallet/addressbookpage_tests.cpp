// The address book page and the address editor over a wallet: the two
// lists and their modes, picking, the editor's results with their boxes,
// the selection of a new entry and the CSV export.
#include "common/qt_test.h"
#include "common/test_util.h"
#include "common/wallet_node.h"
#include "rpcwallet/reloaded_wallet.h"

#include <qt/platformtheme.h>
#include <qt/wallet/addressbookpage.h>
#include <qt/wallet/addresstablemodel.h>
#include <qt/wallet/editaddressdialog.h>
#include <qt/wallet/walletmodel.h>

#include <consensus/address_text.h>
#include <wallet/options.h>
#include <wallet/storage/db.h>
#include <wallet/wallet.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <memory>

namespace {

// Drives the address book page and its editor through their real widgets, over a wallet on a node
// that is started afresh for each test. Entries go into the wallet directly or through the editor,
// and the table model picks them up a little later, so tests wait for its row count before they
// build on it. Modal dialogs block the test in exec() or click(), so whatever answers them is set
// up beforehand and runs inside their event loop. Tests of a failing wallet file first do their
// own set-up writes, then limit the writes left, and compare the box, the table and the book with
// the entry as it was.
QString Foreign(unsigned char seed) { return QString::fromStdString(yelt_qttest::WalletNode::ForeignAddress(seed)); }

// Finds a child widget by type and object name, at any depth. A missing one ends the whole run
// through qFatal, so callers use the result without a null check; renaming a widget in a form
// therefore shows up here at once.
template <typename T>
T* Child(QWidget* parent, const char* name)
{
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    if (!child) qFatal("no child %s", name);
    return child;
}

// Fills the editor that opens next, presses OK, and when it stays open
// (a refused entry) records the box it shows and, into *kept when given,
// the label and address the editor still holds, then cancels the editor.
std::unique_ptr<yelt_qttest::ModalAnswerer> FillNextEditor(const QString& label, const QString& address,
                                                           yelt_qttest::SeenBox* box, QStringList* kept = nullptr)
{
    // Captured by value, so label and address outlive this call, but box and kept stay pointers
    // into the test: what they point to must live until the editor has closed. Callers hold the
    // returned object while the editor runs.
    return std::make_unique<yelt_qttest::ModalAnswerer>([=](QWidget* widget) {
        auto* editor = qobject_cast<EditAddressDialog*>(widget);
        // Some other modal widget came up first. It is closed so that the test goes on and fails
        // in its checks instead of hanging in exec().
        if (!editor) {
            widget->close();
            return;
        }
        Child<QLineEdit>(editor, "labelEdit")->setText(label);
        auto* addressEdit = Child<QLineEdit>(editor, "addressEdit");
        // The address field is disabled for receiving addresses, which the wallet supplies; the
        // given address is then left unused.
        if (addressEdit->isEnabled()) addressEdit->setText(address);
        // In place before the click, so that a box raised while OK is being handled already finds
        // its answer.
        auto answer = yelt_qttest::AnswerNextMessageBox(box);
        Child<QDialogButtonBox>(editor, "buttonBox")->button(QDialogButtonBox::Ok)->click();
        // An accepted entry has closed the editor by now. If it is still open, the entry was
        // refused, and the box is waited for before anything is read.
        if (editor->isVisible()) {
            QTRY_VERIFY_WITH_TIMEOUT(answer->answered() || !editor->isVisible(), 2000);
            // Read before reject(), while the editor is still open for another try. The reject()
            // then makes the caller's exec() return Rejected, which is the result the tests expect
            // for a refused entry.
            if (kept && editor->isVisible()) *kept = QStringList{Child<QLineEdit>(editor, "labelEdit")->text(), addressEdit->text()};
            editor->reject();
        }
    });
}

} // namespace

// Holds what one test needs: node, wallet model over the node's wallet, and a theme. init() and
// cleanup() rebuild the first two around each test and each data row, so no entry or write limit
// carries over to the next one.
class AddressBookPageTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<yelt_qttest::WalletNode> node;
    std::unique_ptr<WalletModel> model;
    PlatformTheme theme{QStringLiteral("other"), true, false, false};

    CWallet& wallet() { return node->wallet(); }

    // Writes an entry straight into the wallet, past the editor and the model, so the table learns
    // of it only through the wallet's notice. The address is parsed for the current network, so
    // init() must have run.
    void put(const QString& address, const std::string& label, const std::string& purpose)
    {
        QVERIFY(wallet().SetAddressBookEntry(ParseAddress(address.toStdString()), label, purpose));
    }

    AddressTableModel* table() { return model->addressTableModel(); }

private Q_SLOTS:
    // The address type is set before the node and its wallet exist. If the node fails to start,
    // the check returns early and model stays null; QtTest then skips the test but still calls
    // cleanup().
    void init()
    {
        g_walletSettings.addressType = ADDRESS_TYPE_P2SH_SEGWIT;
        node = std::make_unique<yelt_qttest::WalletNode>();
        QVERIFY(node->start());
        model = std::make_unique<WalletModel>(&theme, &node->wallet(), nullptr);
    }

    // Takes things down in the reverse order of init(): the model was built on the node's wallet,
    // so it goes first, then the node is stopped and destroyed. The wallet settings are global and
    // are put back to their defaults for the next test.
    void cleanup()
    {
        model.reset();
        if (node) node->stop();
        node.reset();
        g_walletSettings = WalletSettings{};
    }

    void modesAndListsSetUpThePage()
    {
        AddressBookPage manageSend(&theme, AddressBookPage::ManageMode, AddressBookPage::SendList);
        QCOMPARE(manageSend.windowTitle(), QStringLiteral("Sending addresses"));
        QVERIFY(!Child<QPushButton>(&manageSend, "exportButton")->isHidden());
        QVERIFY(!Child<QPushButton>(&manageSend, "deleteAddress")->isHidden());
        QVERIFY(!Child<QPushButton>(&manageSend, "newAddress")->icon().isNull());
        QVERIFY(Child<QLabel>(&manageSend, "labelExplanation")->text().contains("for sending payments"));
        // A separator counts as an action of the menu, hence five for four kinds of entry named
        // here.
        QCOMPARE(Child<QMenu>(&manageSend, "")->actions().size(), 5); // copy, label, edit, delete, separator

        // A page also has to work without a theme: it is built all the same, and its button for a
        // new address carries no icon.
        AddressBookPage pickReceive(nullptr, AddressBookPage::PickMode, AddressBookPage::ReceiveList);
        QCOMPARE(pickReceive.windowTitle(), QStringLiteral("Choose the address to receive coins with"));
        QVERIFY(Child<QPushButton>(&pickReceive, "exportButton")->isHidden());
        QVERIFY(Child<QPushButton>(&pickReceive, "deleteAddress")->isHidden());
        QCOMPARE(Child<QPushButton>(&pickReceive, "closeButton")->text(), QStringLiteral("C&hoose"));
        QVERIFY(Child<QPushButton>(&pickReceive, "newAddress")->icon().isNull());
        QCOMPARE(Child<QMenu>(&pickReceive, "")->actions().size(), 4); // no delete
        QCOMPARE(Child<QTableView>(&pickReceive, "tableView")->editTriggers(), QAbstractItemView::NoEditTriggers);

        AddressBookPage pickSend(nullptr, AddressBookPage::PickMode, AddressBookPage::SendList);
        QCOMPARE(pickSend.windowTitle(), QStringLiteral("Choose the address to send coins to"));
    }

    // The entry with purpose "refund" is the telling one: the table counts it among its three
    // rows, yet each page shows a single row, so neither list takes it in.
    void eachListShowsItsKindOnly()
    {
        put(Foreign(0x31), "payee", "send");
        put(QString::fromStdString(node->NewAddress()), "mine", "receive");
        put(Foreign(0x32), "refund", "refund");
        QTRY_COMPARE(table()->rowCount(), 3);
        for (AddressBookPage::ListKind list : {AddressBookPage::SendList, AddressBookPage::ReceiveList}) {
            AddressBookPage page(&theme, AddressBookPage::ManageMode, list);
            page.attachAddressModel(table());
            auto* view = Child<QTableView>(&page, "tableView");
            auto tester = yelt_qttest::TestModel(view->model());
            QCOMPARE(view->model()->rowCount(), 1);
            QCOMPARE(view->model()->index(0, 0).data().toString(),
                     list == AddressBookPage::SendList ? QStringLiteral("payee") : QStringLiteral("mine"));
            // Nothing selected: nothing to copy or delete.
            QVERIFY(!Child<QPushButton>(&page, "copyAddress")->isEnabled());
            view->selectRow(0);
            QVERIFY(Child<QPushButton>(&page, "copyAddress")->isEnabled());
            // The same selection allows copying in both lists but deleting only in the sending
            // one.
            QCOMPARE(Child<QPushButton>(&page, "deleteAddress")->isEnabled(), list == AddressBookPage::SendList);
        }
    }

    // Choosing with no row selected must count as a cancel, with an empty address, so that a
    // caller never gets Accepted without an address. With a row selected the same button accepts.
    void pickingHandsTheAddressBack()
    {
        put(Foreign(0x33), "payee", "send");
        QTRY_COMPARE(table()->rowCount(), 1);
        {
            AddressBookPage page(nullptr, AddressBookPage::PickMode, AddressBookPage::SendList);
            page.attachAddressModel(table());
            // exec() blocks, so the click is queued first and runs once its event loop starts.
            // With the page as context, the queued call is dropped if the page is gone by then.
            QTimer::singleShot(0, &page, [&] { Child<QPushButton>(&page, "closeButton")->click(); });
            QCOMPARE(page.exec(), int(QDialog::Rejected));
            QCOMPARE(page.chosenAddress(), QString());
        }
        AddressBookPage page(nullptr, AddressBookPage::PickMode, AddressBookPage::SendList);
        page.attachAddressModel(table());
        Child<QTableView>(&page, "tableView")->selectRow(0);
        QTimer::singleShot(0, &page, [&] { Child<QPushButton>(&page, "closeButton")->click(); });
        QCOMPARE(page.exec(), int(QDialog::Accepted));
        QCOMPARE(page.chosenAddress(), Foreign(0x33));
    }

    void deleteRemovesTheSendingEntry_data()
    {
        // The writes the wallet file still takes: -1 all, 0 none.
        QTest::addColumn<int>("writesLeft");
        QTest::addColumn<bool>("withData");
        QTest::newRow("taken") << -1 << false;
        QTest::newRow("taken, with data") << -1 << true;
        QTest::newRow("file refuses") << 0 << false;
        // With data attached, the entry takes more than one record. The file takes one write and
        // refuses the next, so a delete that stopped halfway would show up as a missing record
        // after the reload.
        QTest::newRow("file refuses the second record") << 1 << true;
    }

    // Delete takes the entry out of the list, the book and the file; one
    // the wallet file refuses is said in its words, and the row, the entry
    // with its label and its data stay, in the file as in memory.
    void deleteRemovesTheSendingEntry()
    {
        QFETCH(int, writesLeft);
        QFETCH(bool, withData);
        const CTxDestination gone = ParseAddress(Foreign(0x34).toStdString());
        put(Foreign(0x34), "gone", "send");
        if (withData) QVERIFY(wallet().AddDestinationData(gone, "rr1", "kept"));
        // A receiving entry the list does not show: the reload read the file.
        const std::string mine = node->NewAddress();
        put(QString::fromStdString(mine), "stays", "receive");
        // The table holds both entries while the page's list shows just the sending one; the row
        // counts checked below differ by one for this reason.
        QTRY_COMPARE(table()->rowCount(), 2);
        AddressBookPage page(&theme, AddressBookPage::ManageMode, AddressBookPage::SendList);
        page.attachAddressModel(table());
        auto* view = Child<QTableView>(&page, "tableView");
        QCOMPARE(view->model()->rowCount(), 1);
        view->selectRow(0);
        // Set only now, after the set-up entries are written; set earlier, the limit would hit
        // those writes instead of the delete's. With -1 neither line applies and the file takes
        // everything.
        if (writesLeft == 0) wallet().pwalletdbFile->RefuseWrites();
        if (writesLeft > 0) wallet().pwalletdbFile->TEST_FailWritesAfter(writesLeft);

        const bool refused = writesLeft >= 0;
        yelt_qttest::SeenBox box;
        {
            // Ready before the click because the box blocks inside it. A delete that succeeds must
            // raise no box, so there the answerer has to stay unused.
            auto answer = yelt_qttest::AnswerNextMessageBox(&box);
            Child<QPushButton>(&page, "deleteAddress")->click();
            QCOMPARE(answer->answered(), refused);
        }
        QCOMPARE(box.seen, refused);
        if (refused) {
            QCOMPARE(int(box.icon), int(QMessageBox::Critical));
            QCOMPARE(box.text, QString::fromStdString(WalletFileNotWritten("wallet.dat").what()));
            QCOMPARE(box.title, page.windowTitle());
        }
        // Every notice the delete raised has reached the list.
        QCoreApplication::sendPostedEvents();
        QTRY_COMPARE(view->model()->rowCount(), refused ? 1 : 0);
        QCOMPARE(table()->rowCount(), refused ? 2 : 1);
        QCOMPARE(rpcwallet_test::BookEntry(wallet(), gone), refused ? std::string("gone/send") : "<none>");

        // A second wallet read back from the same file shows what was really stored. Memory alone
        // could look right while the file had lost the entry, or still held it.
        const std::unique_ptr<CWallet> again = rpcwallet_test::LoadAgain("wallet.dat");
        QCOMPARE(rpcwallet_test::BookEntry(*again, ParseAddress(mine)), std::string("stays/receive"));
        QCOMPARE(rpcwallet_test::BookEntry(*again, gone), refused ? std::string("gone/send") : "<none>");
        std::string value;
        // The data shares the entry's fate: it is still there after a refused delete and gone
        // after one that was taken. Rows without data expect nothing in either case.
        QCOMPARE(again->FindDestinationData(gone, "rr1", &value), refused && withData);
        if (refused && withData) QCOMPARE(value, std::string("kept"));
    }

    void editorResults_data()
    {
        QTest::addColumn<int>("task");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        // The writes the wallet file still takes: -1 all, 0 none.
        QTest::addColumn<int>("writesLeft");
        // NoIcon stands for "no box is expected" in this table.
        QTest::newRow("new sending") << int(EditAddressDialog::CreateSending) << Foreign(0x51)
                                     << int(QMessageBox::NoIcon) << QString() << true << -1;
        QTest::newRow("invalid") << int(EditAddressDialog::CreateSending) << "nonsense" << int(QMessageBox::Warning)
                                 << "The entered address \"nonsense\" is not a valid Yeltcoin address." << false << -1;
        QTest::newRow("duplicate") << int(EditAddressDialog::CreateSending) << Foreign(0x50)
                                   << int(QMessageBox::Warning)
                                   << QString("The entered address \"%1\" is already in the address book.")
                                          .arg(Foreign(0x50))
                                   << false << -1;
        QTest::newRow("new receiving") << int(EditAddressDialog::CreateReceiving) << QString()
                                       << int(QMessageBox::NoIcon) << QString() << true << -1;
        // The wallet file refuses the entry: its text, and the editor stays
        // open with what was typed; the book, like the file, holds no entry.
        const QString refused = QString::fromStdString(WalletFileNotWritten("wallet.dat").what());
        // Refused from the first write on. The row after it lets two writes through, so that the
        // third, the entry itself, is the one that fails.
        QTest::newRow("new sending, file refuses") << int(EditAddressDialog::CreateSending) << Foreign(0x52)
                                                   << int(QMessageBox::Critical) << refused << false << 0;
        // The key left the pool for good and its script was stored; the entry was refused.
        QTest::newRow("new receiving, file refuses") << int(EditAddressDialog::CreateReceiving) << QString()
                                                     << int(QMessageBox::Critical) << refused << false << 2;
        // The file cannot let a key out of the pool: no address is handed
        // out, for the same reason.
        QTest::newRow("new receiving, pool refuses") << int(EditAddressDialog::CreateReceiving) << QString()
                                                     << int(QMessageBox::Critical) << refused << false << 0;
    }

    void editorResults()
    {
        QFETCH(int, task);
        QFETCH(QString, address);
        QFETCH(int, icon);
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(int, writesLeft);
        // This entry makes the "duplicate" row a duplicate, and it is the only one the book may
        // hold after a refused write.
        put(Foreign(0x50), "there", "send");
        QTRY_COMPARE(table()->rowCount(), 1);
        // Full pools: no top-up comes before the new entry's own writes.
        QVERIFY(wallet().TopUpKeyPool(0));
        // Comes after the set-up entry and the pool top-up, so the count covers the editor's
        // writes alone. With a top-up still due, a limit of 2 would be used up by keys and the
        // test would fail at another step than it means to.
        if (writesLeft == 0) wallet().pwalletdbFile->RefuseWrites();
        if (writesLeft > 0) wallet().pwalletdbFile->TEST_FailWritesAfter(writesLeft);

        EditAddressDialog editor(static_cast<EditAddressDialog::Task>(task));
        editor.attachAddressModel(table());
        yelt_qttest::SeenBox box;
        QStringList kept;
        auto fill = FillNextEditor(QStringLiteral("label"), address, &box, &kept);
        const int result = editor.exec();
        QVERIFY(fill->answered());
        QCOMPARE(result == QDialog::Accepted, accepted);
        QCOMPARE(box.seen, icon != QMessageBox::NoIcon);
        if (box.seen) {
            QCOMPARE(int(box.icon), icon);
            QCOMPARE(box.text, text.contains("%1") ? text.arg(editor.savedAddress()) : text);
            QCOMPARE(box.title, editor.windowTitle());
        }
        // Refused: the editor still held what was typed, for another try.
        if (!accepted) QCOMPARE(kept, (QStringList{QStringLiteral("label"), address}));
        if (accepted && writesLeft < 0) {
            QVERIFY(!editor.savedAddress().isEmpty());
            // The label can be read as soon as the editor has closed, whereas the row is waited
            // for, since the table adds it when the wallet's notice arrives.
            QCOMPARE(table()->labelOf(editor.savedAddress()), QStringLiteral("label"));
            QTRY_VERIFY(table()->rowOf(editor.savedAddress()) != -1);
        }
        if (writesLeft >= 0) {
            // mapAddressBook is read directly here, so the wallet's state lock must be held. One
            // entry means that the refused address left nothing behind in memory.
            std::lock_guard<WalletStateMutex> lock(wallet().cs_walletState);
            QCOMPARE(wallet().mapAddressBook.size(), size_t(1));
        }
    }

    void editsOfAnEntry_data()
    {
        // The address's byte: an address needs the network, chosen by init().
        QTest::addColumn<int>("addressByte");
        QTest::addColumn<bool>("fileRefuses");
        QTest::newRow("label") << 0x50 << false;
        QTest::newRow("label, file refuses") << 0x50 << true;
        // Changes address and label together, from 0x50 to 0x53, so a refusal has to leave the old
        // address with its old label.
        QTest::newRow("address, file refuses") << 0x53 << true;
    }

    // An edit the wallet file refuses is said and the editor stays open:
    // the file still holds the entry as it was.
    void editsOfAnEntry()
    {
        QFETCH(int, addressByte);
        QFETCH(bool, fileRefuses);
        const QString address = Foreign(addressByte);
        put(Foreign(0x50), "there", "send");
        QTRY_COMPARE(table()->rowCount(), 1);
        if (fileRefuses) wallet().pwalletdbFile->RefuseWrites();

        EditAddressDialog editor(EditAddressDialog::ChangeSending);
        editor.attachAddressModel(table());
        // Loads the only row into the editor. Without it there would be no entry to change, and
        // the dialog would start with empty fields.
        editor.showRow(0);
        yelt_qttest::SeenBox box;
        QStringList kept;
        auto fill = FillNextEditor(QStringLiteral("label"), address, &box, &kept);
        // A refused edit does not close the editor by itself; Rejected comes from the filler,
        // which cancels it after reading the fields.
        QCOMPARE(editor.exec(), int(fileRefuses ? QDialog::Rejected : QDialog::Accepted));
        QVERIFY(fill->answered());
        QCOMPARE(box.seen, fileRefuses);
        if (fileRefuses) {
            // The book, like the file, holds the entry as it was; the
            // editor stays open with what was typed.
            QCOMPARE(int(box.icon), int(QMessageBox::Critical));
            QCOMPARE(box.text, QString::fromStdString(WalletFileNotWritten("wallet.dat").what()));
            QCOMPARE(kept, (QStringList{QStringLiteral("label"), address}));
            // Looked up under the old address also when the edit tried to replace it, which shows
            // that the entry was neither moved nor relabelled.
            QCOMPARE(table()->labelOf(Foreign(0x50)), QStringLiteral("there"));
        } else {
            QTRY_COMPARE(table()->labelOf(address), QStringLiteral("label"));
        }
    }

    void editorTitlesAndAddressField()
    {
        const std::pair<EditAddressDialog::Task, QString> titles[] = {
            {EditAddressDialog::CreateReceiving, "New receiving address"},
            {EditAddressDialog::CreateSending, "New sending address"},
            {EditAddressDialog::ChangeReceiving, "Edit receiving address"},
            {EditAddressDialog::ChangeSending, "Edit sending address"},
        };
        for (const auto& entry : titles) {
            EditAddressDialog editor(entry.first);
            QCOMPARE(editor.windowTitle(), entry.second);
            // Both receiving tasks lock the address field, since those addresses come from the
            // wallet's own keys and are not typed in; only the label is open to the user.
            const bool receiving =
                entry.first == EditAddressDialog::CreateReceiving || entry.first == EditAddressDialog::ChangeReceiving;
            QCOMPARE(Child<QLineEdit>(&editor, "addressEdit")->isEnabled(), !receiving);
        }
    }

    void editorShowsTheWholePlaceholder_data()
    {
        QTest::addColumn<int>("task");
        QTest::addColumn<bool>("german");
        QTest::newRow("new receiving address") << int(EditAddressDialog::CreateReceiving) << false;
        QTest::newRow("new sending address") << int(EditAddressDialog::CreateSending) << false;
        QTest::newRow("new sending address, German") << int(EditAddressDialog::CreateSending) << true;
        QTest::newRow("edit sending address, German") << int(EditAddressDialog::ChangeSending) << true;
    }

    // The address field's placeholder holds a whole example address; the
    // editor opens wide enough that none of it is cut.
    void editorShowsTheWholePlaceholder()
    {
        QFETCH(int, task);
        QFETCH(bool, german);
        QTranslator translation;
        // Loaded in the English rows too, so a missing translation resource fails each row, but
        // installed only for the German ones. It must be installed before the editor is built,
        // because the dialog takes its texts then.
        QVERIFY(translation.load(QStringLiteral("de"), QStringLiteral(":/translations/")));
        if (german) QCoreApplication::installTranslator(&translation);
        {
            EditAddressDialog editor(static_cast<EditAddressDialog::Task>(task));
            editor.show();
            // The field has its final width only once the window is laid out and on screen;
            // measured earlier, the visible part of the placeholder would mean nothing.
            QVERIFY(QTest::qWaitForWindowExposed(&editor));
            QLineEdit* field = Child<QLineEdit>(&editor, "addressEdit");
            const QString placeholder = field->placeholderText();
            // Makes sure the expected language is in use; otherwise a German row could pass on the
            // English text.
            QVERIFY(placeholder.contains(german ? "Adresse" : "address"));
            const QString shown = yelt_qttest::ShownInField(field, placeholder);
            QVERIFY2(shown == placeholder, qPrintable(QString("%1 shows as %2").arg(placeholder, shown)));
        }
        // The editor is already destroyed at the end of the block above. Should a check return
        // before this line, the QTranslator's destructor takes the translation out of the
        // application.
        if (german) QCoreApplication::removeTranslator(&translation);
    }

    // The two fields are not saved as one: the label is written although the empty address is then
    // refused. So the book has the new label under the old address even though the dialog ends as
    // Rejected.
    void emptiedAddressWritesTheLabelAndWarns()
    {
        put(Foreign(0x52), "before", "send");
        QTRY_COMPARE(table()->rowCount(), 1);
        EditAddressDialog editor(EditAddressDialog::ChangeSending);
        editor.attachAddressModel(table());
        editor.showRow(0);
        QCOMPARE(Child<QLineEdit>(&editor, "labelEdit")->text(), QStringLiteral("before"));
        QCOMPARE(Child<QLineEdit>(&editor, "addressEdit")->text(), Foreign(0x52));
        yelt_qttest::SeenBox box;
        auto fill = FillNextEditor(QStringLiteral("after"), QString(), &box);
        QCOMPARE(editor.exec(), int(QDialog::Rejected));
        QVERIFY(box.seen);
        QCOMPARE(box.text, QStringLiteral("The entered address \"\" is not a valid Yeltcoin address."));
        QCOMPARE(table()->labelOf(Foreign(0x52)), QStringLiteral("after"));
    }

    void newReceivingAddressIsSelectedWhenListed()
    {
        AddressBookPage page(&theme, AddressBookPage::ManageMode, AddressBookPage::ReceiveList);
        page.attachAddressModel(table());
        yelt_qttest::SeenBox box;
        auto fill = FillNextEditor(QStringLiteral("fresh"), QString(), &box);
        // Returns once the editor opened by the click has closed, so the filler must be waiting
        // before it. The new row may reach the list later than that, and the page has to select it
        // when it arrives.
        Child<QPushButton>(&page, "newAddress")->click();
        QVERIFY(fill->answered());
        auto* view = Child<QTableView>(&page, "tableView");
        QTRY_COMPARE(view->model()->rowCount(), 1);
        QVERIFY(view->selectionModel()->isRowSelected(0, QModelIndex()));
        const QString address = view->model()->index(0, 1).data().toString();
        // The wallet's default type: a script-hash address of this network.
        QVERIFY(model->isValidAddressText(address));
        // Valid text alone would also fit someone else's address; this shows that the wallet holds
        // the key for it.
        QVERIFY(model->canSpendDestination(ParseAddress(address.toStdString())));
    }

    void lockedWalletWithoutKeysAsksAndCanBeCancelled()
    {
        TEST_SetCalibrationClock(yelt_test::FloorRoundsClock);
        QVERIFY(wallet().EncryptWithPassphrase(SecureString("pass")));
        QVERIFY(wallet().LockKeyStore());
        CPubKey key;
        // The work is done in the condition: each round takes a key until the pool is empty. Being
        // locked, the wallet cannot refill it, so the loop ends and the editor has to ask for an
        // unlock.
        while (wallet().TakeKeyFromPool(key, false)) {
        }
        EditAddressDialog editor(EditAddressDialog::CreateReceiving);
        editor.attachAddressModel(table());
        yelt_qttest::SeenBox box;
        auto fill = FillNextEditor(QStringLiteral("x"), QString(), &box);
        QCOMPARE(editor.exec(), int(QDialog::Rejected));
        // Nothing in this test answers the request to unlock, so the wallet stays locked as it
        // would after a cancel, and the editor has to say so instead of closing without a word.
        QVERIFY(box.seen);
        QCOMPARE(int(box.icon), int(QMessageBox::Critical));
        QCOMPARE(box.text, QStringLiteral("Could not unlock wallet."));
    }

    void exportWritesOnlyThisList()
    {
        // The quotes in this label, the empty label of the next entry and the receiving entry
        // after it each test one rule of the export: escaping, empty fields, and leaving out the
        // other list.
        put(Foreign(0x61), "say \"hi\"", "send");
        put(Foreign(0x62), "", "send");
        put(QString::fromStdString(node->NewAddress()), "mine", "receive");
        QTRY_COMPARE(table()->rowCount(), 3);
        AddressBookPage page(&theme, AddressBookPage::ManageMode, AddressBookPage::SendList);
        page.attachAddressModel(table());

        const QString path = yelt_qttest::TempRoot() + "/addresses.csv";
        auto answer = std::make_unique<yelt_qttest::ModalAnswerer>([&](QWidget* widget) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            if (!dialog) {
                widget->close();
                return;
            }
            // "fileNameEdit" is the name Qt's own file dialog gives its input line. Typing the
            // path there acts as a user would; selectFile() serves where no such field is found.
            if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) field->setText(path);
            else dialog->selectFile(path);
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        Child<QPushButton>(&page, "exportButton")->click();
        QVERIFY(answer->answered());

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        // The header and two sending entries. The piece after the last line break is empty and was
        // dropped by the split, so it does not count.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("\"Label\",\"Address\""));
        // Sorted by label: the empty one first, exported as empty.
        QCOMPARE(lines[1], QString("\"\",\"%1\"").arg(Foreign(0x62)));
        // CSV doubles each quote inside a field and puts the whole field in quotes, so say "hi"
        // ends in three quotes: two for the label's own, one closing the field.
        QCOMPARE(lines[2], QString("\"say \"\"hi\"\"\",\"%1\"").arg(Foreign(0x61)));
    }
};

YELT_QT_TEST_MAIN(AddressBookPageTests)
#include "addressbookpage_tests.moc"
