// The address table model and its cache over a wallet's address book: the
// kinds from purposes, sorted rows and the notifications that change them,
// the edits with their results, removal, new entries, and refused writes
// that lose nothing.
#include "common/qt_test.h"
#include "common/test_util.h"
#include "common/wallet_node.h"

#include <qt/wallet/addresstablemodel.h>
#include <qt/wallet/walletmodel.h>

#include <consensus/address_text.h>
#include <script/standard.h>
#include <wallet/options.h>
#include <wallet/storage/db.h>
#include <wallet/wallet.h>

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The tests call this again with the same seed to name the same address, so a seed has to give the
// same text each time.
QString Foreign(unsigned char seed) { return QString::fromStdString(yelt_qttest::WalletNode::ForeignAddress(seed)); }

} // namespace

// The tests work in two ways. Some build a bare AddressTableModel and either load the book or call
// updateEntry by hand. The others take the model from a WalletModel, write through the wallet or
// the model, and wait with the QTRY macros until the rows follow. The models hold a pointer to the
// wallet of the node, so they are locals of the test and are gone before cleanup frees the node.
class AddressTableModelTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<yelt_qttest::WalletNode> node;

    CWallet& wallet() { return node->wallet(); }

    // Writes to the wallet, not to a model. A model built afterwards loads the entry, while one
    // that exists already learns of it by notification, so its rows must be waited for.
    void put(const QString& address, const std::string& label, const std::string& purpose)
    {
        QVERIFY(wallet().SetAddressBookEntry(ParseAddress(address.toStdString()), label, purpose));
    }

    // Looks into the wallet's map itself, so it tells what the book holds even while the model's
    // rows lag behind. The map is read under cs_walletState, and the lock is released on return.
    bool inBook(const QString& address)
    {
        std::lock_guard<WalletStateMutex> lock(wallet().cs_walletState);
        return wallet().mapAddressBook.count(ParseAddress(address.toStdString())) != 0;
    }

private Q_SLOTS:
    void init()
    {
        // The settings are global to the process. They are set before the node starts, and cleanup
        // puts the defaults back so that one test's choice does not reach the next.
        g_walletSettings.addressType = ADDRESS_TYPE_P2SH_SEGWIT;
        node = std::make_unique<yelt_qttest::WalletNode>();
        QVERIFY(node->start());
    }

    void cleanup()
    {
        // The node is stopped before it is freed; the check covers a node that was not made.
        if (node) node->stop();
        node.reset();
        g_walletSettings = WalletSettings{};
    }

    // The purposes "send" and "receive" decide the kind alone, which is why their rows pair them
    // with the ownership that would suggest the opposite. With "unknown" or an empty purpose the
    // ownership decides: own is for receiving, other is for sending. Any further text, "Send" with
    // a capital included, gives Unlisted.
    void purposeToKind_data()
    {
        QTest::addColumn<QString>("purpose");
        QTest::addColumn<bool>("isMine");
        QTest::addColumn<int>("kind");
        QTest::newRow("send") << "send" << true << int(AddressTableRow::ForSending);
        QTest::newRow("receive") << "receive" << false << int(AddressTableRow::ForReceiving);
        QTest::newRow("unknown, own") << "unknown" << true << int(AddressTableRow::ForReceiving);
        QTest::newRow("unknown, other") << "unknown" << false << int(AddressTableRow::ForSending);
        QTest::newRow("empty, own") << "" << true << int(AddressTableRow::ForReceiving);
        QTest::newRow("empty, other") << "" << false << int(AddressTableRow::ForSending);
        QTest::newRow("refund") << "refund" << true << int(AddressTableRow::Unlisted);
        QTest::newRow("case counts") << "Send" << false << int(AddressTableRow::Unlisted);
    }

    void purposeToKind()
    {
        // The names and types fetched must match the columns of the data function. The kind
        // travels as int, so the enum is cast on both sides.
        QFETCH(QString, purpose);
        QFETCH(bool, isMine);
        QFETCH(int, kind);
        QCOMPARE(int(AddressPurposeToEntryType(purpose, isMine)), kind);
    }

    void loadsSortedWithKindsAndLabels()
    {
        // An empty book is a valid start: the model has no rows.
        AddressTableModel empty(&wallet(), nullptr);
        QCOMPARE(empty.rowCount(), 0);

        const QString own = QString::fromStdString(node->NewAddress());
        // The purpose "unknown" makes this row's kind depend on the wallet owning the address, and
        // it comes out as receiving. The empty purpose of 0xf0, which the wallet does not own,
        // comes out as sending.
        put(own, "", "unknown");
        put(Foreign(0x30), "", "send");
        put(Foreign(0xf0), "payee", "");
        put(Foreign(0x80), "refunds", "refund");
        // Built after the four writes, so the rows come from loading the book and no event loop
        // has to run.
        AddressTableModel model(&wallet(), nullptr);
        // Kept in a variable so that it lasts through the test; being declared after the model, it
        // goes before the model does.
        auto tester = yelt_qttest::TestModel(&model);
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.columnCount(), 2);
        // The comparison is strict, so it also proves that no address appears twice. Four rows
        // give three comparisons.
        for (int row = 1; row < model.rowCount(); ++row) {
            QVERIFY(model.index(row - 1, 1).data(Qt::EditRole).toString() <
                    model.index(row, 1).data(Qt::EditRole).toString());
        }
        // The own address is new in each run and its place in the order is unknown, so the row is
        // looked up instead of written as a number.
        const QModelIndex ownRow = model.index(model.rowOf(own), 0);
        QCOMPARE(ownRow.data(AddressTableModel::KindRole).toString(), AddressTableModel::ReceiveTag);
        // The placeholder belongs to the display role alone. The edit role gives the empty label,
        // so an editor does not open with "(no label)" as if it were text.
        QCOMPARE(ownRow.data(Qt::DisplayRole).toString(), QStringLiteral("(no label)"));
        QCOMPARE(ownRow.data(Qt::EditRole).toString(), QString());
        // For a receiving row the label may be edited but the address may not, because the address
        // stands for a key of this wallet.
        QVERIFY(!(model.flags(ownRow.sibling(ownRow.row(), 1)) & Qt::ItemIsEditable));
        QVERIFY(model.flags(ownRow) & Qt::ItemIsEditable);
        // An Unlisted row is still in the table, yet it has no tag (an invalid QVariant) and its
        // label cannot be edited.
        const QModelIndex refund = model.index(model.rowOf(Foreign(0x80)), 0);
        QVERIFY(!refund.data(AddressTableModel::KindRole).isValid());
        QVERIFY(!(model.flags(refund) & Qt::ItemIsEditable));
        QCOMPARE(model.index(model.rowOf(Foreign(0xf0)), 0).data(AddressTableModel::KindRole).toString(),
                 AddressTableModel::SendTag);
        QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Label"));
        QCOMPARE(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Address"));
        QVERIFY(!model.headerData(2, Qt::Horizontal, Qt::DisplayRole).isValid());
        QCOMPARE(model.labelOf(Foreign(0xf0)), QStringLiteral("payee"));
        // For an address that is not in the book, labelOf gives an empty string, as it would for
        // an empty label. The -1 from rowOf is what tells the two apart.
        QCOMPARE(model.labelOf(Foreign(0x99)), QString());
        QCOMPARE(model.rowOf(Foreign(0x99)), -1);
    }

    void notificationsEditTheCache()
    {
        // The wallet takes no part in the changes here: updateEntry is called directly, and the
        // short texts need not be valid addresses. The last argument is the status: 0 adds, 1
        // updates and 2 deletes.
        AddressTableModel model(&wallet(), nullptr);
        auto tester = yelt_qttest::TestModel(&model);
        // Upper case sorts before lower case: code units, not the locale.
        model.updateEntry("b", "second", false, "send", 0);
        model.updateEntry("a", "first", false, "send", 0);
        // "Z" is 0x5A, "a" 0x61 and "b" 0x62, so the rows end as Z, a, b although they were added
        // as b, a, Z.
        model.updateEntry("Z", "upper", false, "send", 0);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("Z"));
        QCOMPARE(model.index(1, 1).data().toString(), QStringLiteral("a"));

        // ignoreMessage has to come before the call that warns. It also demands the message: the
        // test fails if the warning does not appear.
        QTest::ignoreMessage(QtWarningMsg,
                             "AddressTablePriv::updateEntry: Warning: Got CT_NEW, but entry is already in model");
        model.updateEntry("a", "again", false, "send", 0);
        // Adding an address twice keeps the first row, so the label stays "first" and not "again".
        QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("first"));

        // The spy starts after the inserts, so its count belongs to this one update. The update
        // keeps the row's place and changes both the label and the kind, from sending to
        // receiving.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.updateEntry("a", "renamed", true, "receive", 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(model.index(1, 1).data().toString(), QStringLiteral("a"));
        QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("renamed"));
        QCOMPARE(model.index(1, 0).data(AddressTableModel::KindRole).toString(), AddressTableModel::ReceiveTag);

        QTest::ignoreMessage(QtWarningMsg,
                             "AddressTablePriv::updateEntry: Warning: Got CT_UPDATED, but entry is not in model");
        model.updateEntry("c", "x", false, "send", 1);
        QTest::ignoreMessage(QtWarningMsg,
                             "AddressTablePriv::updateEntry: Warning: Got CT_DELETED, but entry is not in model");
        model.updateEntry("c", "x", false, "send", 2);
        model.updateEntry("b", "x", false, "send", 7); // unknown status: nothing, not even a warning
        QCOMPARE(model.rowCount(), 3);

        // A deletion finds its row by the address alone; the empty label and purpose do not match
        // what the row holds.
        model.updateEntry("b", "", false, "", 2);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.rowOf("b"), -1);
    }

    void labelAndAddressEdits()
    {
        WalletModel walletModel(nullptr, &wallet(), nullptr);
        AddressTableModel& model = *walletModel.addressTableModel();
        auto tester = yelt_qttest::TestModel(&model);
        const QString from = Foreign(0x11);
        const QString to = Foreign(0x12);
        const QString taken = Foreign(0x13);
        put(from, "old", "send");
        put(taken, "other", "send");
        // The model existed before the two entries were put, so the rows arrive with the
        // notifications. QTRY_COMPARE runs the event loop until they are there.
        QTRY_COMPARE(model.rowCount(), 2);

        QModelIndex label = model.index(model.rowOf(from), AddressTableModel::ColumnLabel);
        // setData returns false for more than failures. editResult says which it was: here the
        // label was the same already.
        QVERIFY(!model.setData(label, "old", Qt::EditRole));
        QCOMPARE(model.editResult(), AddressTableModel::EditUnchanged);
        // A role other than EditRole is turned down with EditOk, so the result of the call before
        // does not linger. False with EditOk means that nothing was tried.
        QVERIFY(!model.setData(label, "new", Qt::DisplayRole));
        QCOMPARE(model.editResult(), AddressTableModel::EditOk);
        QVERIFY(model.setData(label, "new", Qt::EditRole));
        QCOMPARE(model.labelOf(from), QStringLiteral("new"));

        const QModelIndex address = model.index(model.rowOf(from), AddressTableModel::ColumnAddress);
        QVERIFY(!model.setData(address, "nonsense", Qt::EditRole));
        QCOMPARE(model.editResult(), AddressTableModel::EditBadAddress);
        // The address being edited is itself in the book, so the test for no change has to win
        // over the test for a duplicate.
        QVERIFY(!model.setData(address, from, Qt::EditRole));
        QCOMPARE(model.editResult(), AddressTableModel::EditUnchanged);
        QVERIFY(!model.setData(address, taken, Qt::EditRole));
        QCOMPARE(model.editResult(), AddressTableModel::EditDuplicate);
        QVERIFY(!model.setData(QModelIndex(), taken, Qt::EditRole));
        QCOMPARE(model.editResult(), AddressTableModel::EditDuplicate);

        // The label written just before travels with the changed address.
        QVERIFY(model.setData(address, to, Qt::EditRole));
        // Changing the address replaces the entry in the wallet's book. The book and labelOf show
        // it at once, whereas the new row has to be waited for. By the time that row appears the
        // old one must be gone too.
        QVERIFY(!inBook(from));
        QCOMPARE(model.labelOf(to), QStringLiteral("new"));
        QTRY_VERIFY(model.rowOf(to) >= 0);
        QCOMPARE(model.rowOf(from), -1);
        QCOMPARE(model.index(model.rowOf(to), 0).data().toString(), QStringLiteral("new"));
    }

    void removeAndAdd()
    {
        WalletModel walletModel(nullptr, &wallet(), nullptr);
        AddressTableModel& model = *walletModel.addressTableModel();
        auto tester = yelt_qttest::TestModel(&model);
        const QString send = Foreign(0x21);
        const QString own = QString::fromStdString(node->NewAddress());
        put(send, "s", "send");
        put(own, "r", "receive");
        put(Foreign(0x22), "refund", "refund");
        QTRY_COMPARE(model.rowCount(), 3);

        // Three refusals: more than one row at a time, the row of a receiving address, and row 3
        // of a table whose last row is 2. The check after them proves that none touched the book.
        QVERIFY(!model.removeRows(model.rowOf(send), 2));
        QVERIFY(!model.removeRows(model.rowOf(own), 1));
        QVERIFY(!model.removeRows(3, 1));
        QVERIFY(inBook(send) && inBook(own));
        // An Unlisted row cannot be edited but can be removed. The row of send is looked up afresh
        // afterwards, since a removal above it shifts the rows.
        QVERIFY(model.removeRows(model.rowOf(Foreign(0x22)), 1));
        QVERIFY(model.removeRows(model.rowOf(send), 1));
        QVERIFY(!inBook(send));
        QTRY_COMPARE(model.rowCount(), 1);

        // An unknown tag adds nothing, yet the result is EditOk. A caller therefore has to look at
        // the returned address as well as at editResult.
        QCOMPARE(model.addEntry("X", "l", send, ADDRESS_TYPE_LEGACY), QString());
        QCOMPARE(model.editResult(), AddressTableModel::EditOk);
        QCOMPARE(model.addEntry(AddressTableModel::SendTag, "l", "nonsense", ADDRESS_TYPE_LEGACY), QString());
        QCOMPARE(model.editResult(), AddressTableModel::EditBadAddress);
        // own is still in the book and so counts as a duplicate, whereas send was removed above
        // and can be added again.
        QCOMPARE(model.addEntry(AddressTableModel::SendTag, "l", own, ADDRESS_TYPE_LEGACY), QString());
        QCOMPARE(model.editResult(), AddressTableModel::EditDuplicate);
        QCOMPARE(model.addEntry(AddressTableModel::SendTag, "shop", send, ADDRESS_TYPE_LEGACY), send);

        // For receiving, the address argument is empty and the wallet supplies one of the
        // requested type. Spending from it must be possible, which shows that the key is the
        // wallet's own.
        const QString fresh = model.addEntry(AddressTableModel::ReceiveTag, "mine", QString(), ADDRESS_TYPE_BECH32);
        QVERIFY(!fresh.isEmpty());
        QVERIFY(walletModel.isValidAddressText(fresh));
        QVERIFY(walletModel.canSpendDestination(ParseAddress(fresh.toStdString())));
        // The three rows are own, send added again as "shop", and the fresh address.
        QTRY_COMPARE(model.rowCount(), 3);
        QCOMPARE(model.index(model.rowOf(fresh), 0).data(AddressTableModel::KindRole).toString(),
                 AddressTableModel::ReceiveTag);
    }

    void refusedWritesLoseNothing()
    {
        WalletModel walletModel(nullptr, &wallet(), nullptr);
        AddressTableModel& model = *walletModel.addressTableModel();
        const QString from = Foreign(0x41);
        put(from, "kept", "send");
        QTRY_COMPARE(model.rowCount(), 1);

        // The entry is written and its row awaited before the file begins to refuse, so that there
        // is something to lose.
        wallet().pwalletdbFile->RefuseWrites();
        // Changing an address drops one entry and writes another. If the old one went first and
        // the write then failed, the label would be lost with it; so the old entry, its label and
        // the absence of the new one are all checked.
        QVERIFY(!model.setData(model.index(0, AddressTableModel::ColumnAddress), Foreign(0x42), Qt::EditRole));
        QVERIFY(inBook(from));
        QVERIFY(!inBook(Foreign(0x42)));
        QCOMPARE(model.labelOf(from), QStringLiteral("kept"));
        QVERIFY(!model.setData(model.index(0, AddressTableModel::ColumnLabel), "other", Qt::EditRole));
        // A new entry the file refuses is not in the wallet's book either,
        // and the caller learns that the file refused it; a receiving key
        // the file cannot let out of the pool is handed out to no one (the
        // next start would hand it out again). Each says the file's text.
        const QString fileText = QString::fromStdString(WalletFileNotWritten("wallet.dat").what());
        QCOMPARE(model.editFailure(), fileText);
        // Here the address comes back although nothing was stored, while the failed receiving
        // entry below gives an empty string. The returned text alone does not prove success;
        // editResult must be read too.
        QCOMPARE(model.addEntry(AddressTableModel::SendTag, "x", Foreign(0x43), ADDRESS_TYPE_LEGACY), Foreign(0x43));
        QCOMPARE(int(model.editResult()), int(AddressTableModel::EditWriteFailed));
        QCOMPARE(model.editFailure(), fileText);
        QVERIFY(!inBook(Foreign(0x43)));
        // The pattern fixes the start of the warning and leaves the rest of its text open.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^AddressTableModel::addEntry:"));
        QCOMPARE(model.addEntry(AddressTableModel::ReceiveTag, "y", QString(), ADDRESS_TYPE_LEGACY), QString());
        QCOMPARE(int(model.editResult()), int(AddressTableModel::EditWriteFailed));
        QCOMPARE(model.editFailure(), fileText);
        QCOMPARE(model.rowCount(), 1);
        QVERIFY(model.rowOf(from) != -1);
    }

    void lockedWalletAsksForTheUnlock()
    {
        WalletModel walletModel(nullptr, &wallet(), nullptr);
        AddressTableModel& model = *walletModel.addressTableModel();
        TEST_SetCalibrationClock(yelt_test::FloorRoundsClock);
        // The encryption comes before the draining below because it fills the pool anew.
        QVERIFY(wallet().EncryptWithPassphrase(SecureString("pass")));
        QVERIFY(wallet().LockKeyStore());
        CPubKey key;
        // Takes keys until none is left. The locked wallet cannot make new ones, so the loop ends.
        while (wallet().TakeKeyFromPool(key, false)) {
        }

        // Nobody answers this first request. The wallet is still locked when the signal returns,
        // so addEntry gives up after asking once.
        QSignalSpy asked(&walletModel, &WalletModel::requireUnlock);
        QCOMPARE(model.addEntry(AddressTableModel::ReceiveTag, "l", QString(), ADDRESS_TYPE_LEGACY), QString());
        QCOMPARE(model.editResult(), AddressTableModel::EditUnlockFailed);
        QCOMPARE(asked.count(), 1);

        // Sender and receiver live in one thread, so the lambda runs inside the emission and the
        // wallet is open by the time addEntry goes on.
        connect(&walletModel, &WalletModel::requireUnlock, this,
                [&] { walletModel.changeLockState(false, SecureString("pass")); });
        const QString fresh = model.addEntry(AddressTableModel::ReceiveTag, "l", QString(), ADDRESS_TYPE_LEGACY);
        QVERIFY(!fresh.isEmpty());
        // The unlock lasts for the one entry: addEntry leaves the wallet locked again, as it found
        // it.
        QCOMPARE(walletModel.encryptionState(), int(WalletModel::EncryptedLocked));

        // Unlocked, but no key can be made: the file takes no new key.
        while (wallet().TakeKeyFromPool(key, false)) {
        }
        // Refusing starts after the loop, because letting a key out of the pool needs the file as
        // well. The connection made above still answers the request to unlock, so what fails is
        // the write.
        wallet().pwalletdbFile->RefuseWrites();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^AddressTableModel::addEntry:"));
        QCOMPARE(model.addEntry(AddressTableModel::ReceiveTag, "l", QString(), ADDRESS_TYPE_LEGACY), QString());
        QCOMPARE(model.editResult(), AddressTableModel::EditWriteFailed);
        QCOMPARE(model.editFailure(), QString::fromStdString(WalletFileNotWritten("wallet.dat").what()));
        QCOMPARE(walletModel.encryptionState(), int(WalletModel::EncryptedLocked));
    }

    // A locked wallet whose pool holds keys needs no unlock for one: when
    // the file refuses to let it go, the refusal is said and no passphrase
    // is asked for.
    void fullPoolOfALockedWalletAsksNoUnlock()
    {
        WalletModel walletModel(nullptr, &wallet(), nullptr);
        AddressTableModel& model = *walletModel.addressTableModel();
        TEST_SetCalibrationClock(yelt_test::FloorRoundsClock);
        // The encryption fills a new pool.
        QVERIFY(wallet().EncryptWithPassphrase(SecureString("pass")));
        // With the wallet locked, a request to unlock would be the natural answer if the pool were
        // not tried first.
        QVERIFY(wallet().LockKeyStore());
        {
            // The lock covers the count and ends with the block, before the model is called.
            std::lock_guard<WalletStateMutex> lock(wallet().cs_walletState);
            QVERIFY(wallet().CountExternalPoolKeys() > 0);
        }
        // Set after the encryption, which has to reach the file itself.
        wallet().pwalletdbFile->RefuseWrites();

        QSignalSpy asked(&walletModel, &WalletModel::requireUnlock);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^AddressTableModel::addEntry:"));
        QCOMPARE(model.addEntry(AddressTableModel::ReceiveTag, "l", QString(), ADDRESS_TYPE_LEGACY), QString());
        QCOMPARE(model.editResult(), AddressTableModel::EditWriteFailed);
        QCOMPARE(model.editFailure(), QString::fromStdString(WalletFileNotWritten("wallet.dat").what()));
        // No request at all: the refusal by the file is reported as it is, and not mistaken for an
        // empty pool.
        QCOMPARE(asked.count(), 0);
        QCOMPARE(walletModel.encryptionState(), int(WalletModel::EncryptedLocked));
    }
};

YELT_QT_TEST_MAIN(AddressTableModelTests)
#include "addresstablemodel_tests.moc"
