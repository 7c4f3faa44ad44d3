// The recent requests table over a regtest wallet: the stored form byte
// for byte, a round trip through the wallet and a restart, ids after a
// reload, a record of id 0 and a truncated record left out, the cells in
// both roles, the unit title, sorting, and removal erasing the records.
#include "common/qt_test.h"
#include "common/wallet_node.h"

#include <qt/corvynunits.h>
#include <qt/optionsmodel.h>
#include <qt/wallet/recentrequeststablemodel.h>
#include <qt/wallet/walletmodel.h>

#include <consensus/address_text.h>
#include <util/strencodings.h>
#include <wallet/wallet.h>

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// The tests reach the table through a WalletModel over a real node's wallet, so records go through
// the wallet's storage. The helpers stand above the slots section because QTest runs the private
// slots as tests.
class RecentRequestsTableModelTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<yelt_qttest::WalletNode> node;
    // Declared between the node and the model, as the model points to both the options and the
    // wallet and must be destroyed first.
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<WalletModel> model;

    // Asks the current model on each call. A reference kept from before reopen() dangles, since
    // the table goes with the old wallet model; a test that reopens must call this again.
    RecentRequestsTableModel& requests() { return *model->recentRequestsTableModel(); }

    // A fresh wallet model, as at a restart of the program.
    void reopen()
    {
        // Without the explicit reset the new model would be built while the old one still exists,
        // and two models would be attached to the same wallet for a moment.
        model.reset();
        model = std::make_unique<WalletModel>(nullptr, &node->wallet(), options.get());
    }

    SendCoinsRecipient Request(const QString& label, CAmount amount, const QString& message)
    {
        SendCoinsRecipient r;
        // A new address of this wallet for each request, because a record without a destination is
        // refused, as the last test shows.
        r.address = QString::fromStdString(node->NewAddress());
        r.label = label;
        r.amount = amount;
        r.message = message;
        return r;
    }

    void store(const std::string& address, int64_t id, const std::string& value)
    {
        // Writes past the table model, so a test can store a key and bytes that do not agree, or
        // bytes cut short. The table sees them only after reopen(). A failed QVERIFY returns from
        // this helper alone; the calling test is marked as failed but runs on.
        QVERIFY(model->writeReceiveRequest(address, id, value));
    }

    static ReceiveRequestRecord Record(int64_t id, const QString& address)
    {
        ReceiveRequestRecord rec;
        rec.id = id;
        // The date follows from the id, so records with different ids have different dates: id 40
        // gives 1600000040.
        rec.date = QDateTime::fromSecsSinceEpoch(1600000000 + id);
        rec.recipient.address = address;
        return rec;
    }

private Q_SLOTS:
    // QSignalSpy can store a signal's arguments only if their types are known by name, and
    // headerDataChanged carries a Qt::Orientation.
    void initTestCase() { qRegisterMetaType<Qt::Orientation>("Qt::Orientation"); }

    void init()
    {
        node = std::make_unique<yelt_qttest::WalletNode>();
        QVERIFY(node->start());
        options = std::make_unique<OptionsModel>();
        // A known starting unit: the cell texts are expected in coins, and
        // amountTitleFollowsTheUnit changes the option.
        options->setData(options->index(OptionsModel::RowDisplayUnit), CorvynUnits::UnitCoin, Qt::EditRole);
        model = std::make_unique<WalletModel>(nullptr, &node->wallet(), options.get());
    }

    void cleanup()
    {
        // The model goes first, while the options and the wallet it points to still exist.
        model.reset();
        options.reset();
        if (node) node->stop();
        node.reset();
    }

    void storedFormByteForByte()
    {
        ReceiveRequestRecord rec;
        // The eight bytes all differ, so the expected text shows the byte order:
        // 0x0102030405060708 is stored as 08 07 down to 01, lowest byte first.
        rec.id = 0x0102030405060708;
        // This is second 1600000000, stored in four bytes as 00 10 5e 5f.
        rec.date = QDateTime::fromSecsSinceEpoch(0x5f5e1000);
        rec.recipient.address = QStringLiteral("ab");
        // One character but two bytes in UTF-8, c3 a9. The length in front must therefore be 02,
        // counting bytes and not characters.
        rec.recipient.label = QStringLiteral("\u00e9");
        rec.recipient.amount = 0x11;
        rec.recipient.message = QStringLiteral("m");
        rec.recipient.verifiedMerchant = QStringLiteral("x");
        rec.recipient.subtractFeeFromAmount = true; // not stored
        const std::string bytes = rec.serialize();
        // Wallet files already hold records in this form, so the test compares literal bytes. A
        // round trip alone would still pass if writing and reading changed together.
        QCOMPARE(QByteArray::fromStdString(bytes).toHex(),
                 QByteArray("01000000"                 // record version
                            "0807060504030201"         // id
                            "00105e5f"                 // seconds
                            "01000000"                 // recipient version
                            "026162"                   // address
                            "02c3a9"                   // label, UTF-8
                            "1100000000000000"         // amount
                            "016d"                     // message
                            "00"                       // no payment request
                            "0178"));                  // merchant
        ReceiveRequestRecord back;
        // The full text has 39 bytes, and only that length may be accepted. The loop at the end
        // tries the lengths 0 to 38, and deserialize() has to return false for them without
        // throwing.
        QVERIFY(back.deserialize(bytes));
        QCOMPARE(back.id, rec.id);
        QCOMPARE(back.date, rec.date);
        QCOMPARE(back.recipient.label, rec.recipient.label);
        QCOMPARE(back.recipient.amount, rec.recipient.amount);
        QCOMPARE(back.recipient.verifiedMerchant, rec.recipient.verifiedMerchant);
        // The flag was set before storing and comes back false, so it did not travel with the
        // record.
        QVERIFY(!back.recipient.subtractFeeFromAmount);
        // Every shorter prefix ends early.
        for (size_t n = 0; n < bytes.size(); ++n) QVERIFY(!back.deserialize(bytes.substr(0, n)));
    }

    void requestRoundTripsThroughTheWalletAndARestart()
    {
        // Watches the table's signals and indexes while a row is inserted.
        auto tester = yelt_qttest::TestModel(&requests());
        const SendCoinsRecipient r = Request(QStringLiteral("rent"), 123456789, QStringLiteral("for May"));
        requests().recordRequest(r);
        QCOMPARE(requests().rowCount(), 1);
        // The table stamps the date itself, so the test cannot know it beforehand and notes it for
        // the comparison after the restart.
        const qint64 made = requests().entryAt(0).date.toSecsSinceEpoch();
        // The tester is attached to the table that reopen() is about to destroy, so it has to go
        // first.
        tester.reset();

        reopen();
        QCOMPARE(requests().rowCount(), 1);
        const ReceiveRequestRecord& rec = requests().entryAt(0);
        // Ids start at 1 in an empty wallet, which leaves 0 free to mark a record that is not
        // listed.
        QCOMPARE(rec.id, int64_t(1));
        QCOMPARE(rec.version, 1);
        QCOMPARE(rec.date.toSecsSinceEpoch(), made);
        QCOMPARE(rec.recipient.address, r.address);
        QCOMPARE(rec.recipient.label, r.label);
        QCOMPARE(rec.recipient.amount, r.amount);
        QCOMPARE(rec.recipient.message, r.message);
        QCOMPARE(rec.recipient.version, 1);
    }

    void idsFollowTheHighestStoredAndSkipIdZeroAndTruncatedRecords()
    {
        // One address serves for all records here; they are kept apart by the id in their key.
        const QString address = QString::fromStdString(node->NewAddress());
        for (int64_t id : {1, 2, 5}) store(address.toStdString(), id, Record(id, address).serialize());
        // The key says 9 but the record inside says 0. The next id below is 6 and not 10, so the
        // key does not count towards the highest id.
        store(address.toStdString(), 9, Record(0, address).serialize()); // id 0 inside: not listed
        // A record cut short, under the highest key: left out, logged, no throw.
        const std::string whole = Record(40, address).serialize();
        // The message, the payment request and the merchant are empty and take one length byte
        // each, so cutting three bytes removes exactly these fields and the record ends after the
        // amount.
        store(address.toStdString(), 40, whole.substr(0, whole.size() - 3));
        // Announced before reopen(), because the records are read, and the warning logged, while
        // the new model is built.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("skipped a stored payment request that ends early")));
        reopen();
        // Five records are in the wallet, and only those with the ids 1, 2 and 5 are listed.
        QCOMPARE(requests().rowCount(), 3);
        requests().recordRequest(Request(QString(), 0, QString()));
        QCOMPARE(requests().rowCount(), 4);
        // One more than 5, the highest id among the listed records. The truncated record 40 does
        // not raise it either.
        QCOMPARE(requests().entryAt(0).id, int64_t(6));
    }

    void cellsInDisplayAndEditRoles()
    {
        // A new request goes on top, so this empty one ends up in row 1 and the filled one after
        // it in row 0.
        requests().recordRequest(Request(QString(), 0, QString()));
        requests().recordRequest(Request(QStringLiteral("L"), 1234560000000, QStringLiteral("M")));
        RecentRequestsTableModel& m = requests();
        // The display role replaces empty values by texts in brackets and groups the digits with a
        // thin space, U+2009. The edit role gives the bare value, which is what copying needs:
        // 1234560000000 base units are 12345.60000000 coins there.
        struct Case {
            int row, column, role;
            QString text;
        } cases[] = {
            {1, RecentRequestsTableModel::LabelColumn, Qt::DisplayRole, QStringLiteral("(no label)")},
            {1, RecentRequestsTableModel::MessageColumn, Qt::DisplayRole, QStringLiteral("(no message)")},
            {1, RecentRequestsTableModel::AmountColumn, Qt::DisplayRole, QStringLiteral("(no amount requested)")},
            {1, RecentRequestsTableModel::LabelColumn, Qt::EditRole, QString()},
            {1, RecentRequestsTableModel::MessageColumn, Qt::EditRole, QString()},
            {1, RecentRequestsTableModel::AmountColumn, Qt::EditRole, QStringLiteral("0.00000000")},
            {0, RecentRequestsTableModel::LabelColumn, Qt::DisplayRole, QStringLiteral("L")},
            {0, RecentRequestsTableModel::AmountColumn, Qt::DisplayRole,
             QStringLiteral("12\u2009345.60000000")},
            {0, RecentRequestsTableModel::AmountColumn, Qt::EditRole, QStringLiteral("12345.60000000")},
        };
        for (const Case& c : cases) QCOMPARE(m.index(c.row, c.column).data(c.role).toString(), c.text);
        QCOMPARE(m.index(0, RecentRequestsTableModel::AmountColumn).data(Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignRight | Qt::AlignVCenter));
        QVERIFY(!m.index(0, RecentRequestsTableModel::LabelColumn).data(Qt::TextAlignmentRole).isValid());
        // The edit role serves for reading only; the cells do not carry the editable flag.
        QCOMPARE(m.flags(m.index(0, 0)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    }

    void amountTitleFollowsTheUnit()
    {
        RecentRequestsTableModel& m = requests();
        QCOMPARE(m.headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(),
                 "Requested (" + CorvynUnits::shortUnitName(CorvynUnits::UnitCoin) + ")");
        // Attached after the first title was read and before the unit changes, so the count of 1
        // belongs to that change alone.
        QSignalSpy spy(&m, &QAbstractItemModel::headerDataChanged);
        options->setData(options->index(OptionsModel::RowDisplayUnit), CorvynUnits::UnitMicro, Qt::EditRole);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(m.headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Requested (bits)"));
        // Column 3 is the last one, so 4 lies past the end and must give an invalid value instead
        // of reading outside the titles.
        QVERIFY(!m.headerData(4, Qt::Horizontal, Qt::DisplayRole).isValid());
        QVERIFY(!m.headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
    }

    void sortingByEachColumn()
    {
        RecentRequestsTableModel& m = requests();
        // The three columns put the rows in different orders, so sorting by the wrong one gives
        // another string. The ids follow the order of recording: b is 1, c is 2, a is 3.
        m.recordRequest(Request(QStringLiteral("b"), 30, QStringLiteral("z")));
        m.recordRequest(Request(QStringLiteral("c"), 10, QStringLiteral("x")));
        m.recordRequest(Request(QStringLiteral("a"), 20, QStringLiteral("y")));
        // Joins the labels from top to bottom, so a whole row order is compared as one short
        // string.
        auto labels = [&m] {
            QString s;
            for (int r = 0; r < m.rowCount(); ++r) s += m.entryAt(r).recipient.label;
            return s;
        };
        m.sort(RecentRequestsTableModel::LabelColumn, Qt::AscendingOrder);
        QCOMPARE(labels(), QStringLiteral("abc"));
        m.sort(RecentRequestsTableModel::MessageColumn, Qt::DescendingOrder);
        // The messages descend z, y, x, which belong to b, a and c.
        QCOMPARE(labels(), QStringLiteral("bac"));
        m.sort(RecentRequestsTableModel::AmountColumn);
        // The amounts ascend 10, 20, 30, which belong to c, a and b. The order is left to its
        // default here.
        QCOMPARE(labels(), QStringLiteral("cab"));
        // A column that does not exist falls back to the id: descending 3, 2, 1 gives a, c, b.
        m.sort(99, Qt::DescendingOrder); // by id
        QCOMPARE(labels(), QStringLiteral("acb"));
    }

    void removingRowsErasesTheirRecords()
    {
        RecentRequestsTableModel& m = requests();
        for (int i = 0; i < 3; ++i) m.recordRequest(Request(QString::number(i), 0, QString()));
        // The refused ranges are a count of 0, a negative start, and rows 2 and 3 of a table with
        // three rows. The last must be refused whole, not cut down to the row that exists.
        QVERIFY(!m.removeRows(0, 0));
        QVERIFY(!m.removeRows(-1, 1));
        QVERIFY(!m.removeRows(2, 2));
        // The newest request is on top, so this removes the labels 2 and 1 and leaves 0.
        QVERIFY(m.removeRows(0, 2));
        QCOMPARE(m.rowCount(), 1);
        std::vector<std::string> stored;
        // Asks the wallet and not the table, since a row that vanished only from the list would
        // come back at the next start. The reopen below shows the same from the other side.
        model->readReceiveRequests(stored);
        QCOMPARE(stored.size(), size_t(1));
        reopen();
        QCOMPARE(requests().rowCount(), 1);
        QCOMPARE(requests().entryAt(0).recipient.label, QStringLiteral("0"));
    }

    void aFailedWriteListsNothingButUsesTheId()
    {
        RecentRequestsTableModel& m = requests();
        SendCoinsRecipient bad;
        bad.address = QString(); // no destination: the wallet refuses it
        m.recordRequest(bad);
        QCOMPARE(m.rowCount(), 0);
        m.recordRequest(Request(QString(), 0, QString()));
        // The refused request has used up id 1 although nothing was listed, so the next one gets
        // 2.
        QCOMPARE(m.entryAt(0).id, int64_t(2));
    }
};

YELT_QT_TEST_MAIN(RecentRequestsTableModelTests)
#include "recentrequeststablemodel_tests.moc"
