// The transaction table model over a wallet in memory: columns, titles and
// roles, the label and amount looks, the changes the row cache applies
// (and the contradictory ones it refuses), the relay's replay pattern after
// a rescan, the filter proxy, and the details text.
#include "common/qt_test.h"
#include "history_wallet.h"

#include <qt/corvynunits.h>
#include <qt/optionsmodel.h>
#include <qt/wallet/transactiondesc.h>
#include <qt/wallet/transactionfilterproxy.h>
#include <qt/wallet/transactionnotification.h>
#include <qt/wallet/transactiontablemodel.h>
#include <util/logging.h>

#include <QColor>
#include <QIcon>
#include <QTextDocument>
#include <QSignalSpy>
#include <QTextEdit>
#include <QStandardItemModel>
#include <QtTest>

#include <future>
#include <limits>
#include <thread>

using yelt_qttest::TestWallet;

// Records the queued calls the relay posts, in order.
class PostingRecorder : public QObject
{
    Q_OBJECT
public:
    // Holds one string for each slot call, in the order the calls arrive. replayAfterARescan
    // compares the whole list, so the wording here and the wording of its expected list must
    // change together.
    QStringList seen;
public Q_SLOTS:
    void updateTransaction(const QString& hash, int status, bool show)
    {
        // Four hex digits of the hash are kept; the expected strings cut HexText() to the same
        // length with left(4).
        seen << QString("change %1 %2 %3").arg(hash.left(4)).arg(status).arg(show ? "true" : "false");
    }
    void setProcessingQueuedTransactions(bool value) { seen << QString("processing %1").arg(value ? "true" : "false"); }
};

namespace {

// Makes a hash that differs from the others in a single byte. The cast keeps the low eight bits,
// so numbers from 0 to 255 give distinct hashes and 256 would repeat Hash(0); the tests here go up
// to 24.
uint256 Hash(int n)
{
    uint256 h;
    h.begin()[31] = static_cast<unsigned char>(n);
    return h;
}

// Scans from the top and returns the first row of that kind, or -1 if there is none. Rows stand in
// hash order, so a test with several transactions cannot know the row beforehand. The caller must
// check for -1 before it builds an index.
int RowOfKind(QAbstractItemModel& model, int kind)
{
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.index(row, 0).data(TransactionTableModel::EntryKindRole).toInt() == kind) return row;
    return -1;
}

} // namespace

class TransactionTableModelTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyWalletHasTitlesAndTips()
    {
        TestWallet w;
        OptionsModel options;
        TransactionTableModel model(nullptr, w.wallet.get(), &options);
        auto tester = yelt_qttest::TestModel(&model);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 6);
        QCOMPARE(model.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Date"));
        // The display unit is a stored setting, so the expected title is built from the unit in
        // force instead of being written out here.
        QCOMPARE(model.headerData(5, Qt::Horizontal, Qt::DisplayRole).toString(),
                 CorvynUnits::amountColumnTitle(options.displayUnit()));
        QCOMPARE(model.headerData(5, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
        QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString(),
                 QString("Transaction status. Hover over this field to show number of confirmations."));
        // The six columns are sections 0 to 5, so 6 is the first one past the end. A section out
        // of range and a vertical header both have to answer with an invalid QVariant, not with an
        // empty title.
        QVERIFY(!model.headerData(6, Qt::Horizontal, Qt::DisplayRole).isValid());
        QVERIFY(!model.headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
        model.updateConfirmations(); // nothing to announce on no rows
    }

    void unlabelledUnconfirmedIncomingLooksGreyInBrackets()
    {
        TestWallet w;
        CTxDestination own;
        const CScript script = w.newScript(&own);
        // The transaction is in the wallet before the model is built, so the model lists it from
        // the start and no CT_NEW is needed. The time given here comes back as the third part of
        // the sort key checked below.
        const uint256 id = w.add(TestWallet::incoming({{script, COIN}}), 1600000000);
        OptionsModel options;
        TransactionTableModel model(nullptr, w.wallet.get(), &options);
        auto tester = yelt_qttest::TestModel(&model);
        QCOMPARE(model.rowCount(), 1);
        const QString address = QString::fromStdString(TestWallet::address(own));
        const QModelIndex label = model.index(0, TransactionTableModel::LabelColumn);
        // With no label the text begins with the space that would have followed it. The tooltip
        // puts the same text after "Received with ", which is why two spaces stand in a row there.
        QCOMPARE(label.data().toString(), " (" + address + ")");
        QCOMPARE(label.data(Qt::ForegroundRole).value<QColor>(), QColor(128, 128, 128));
        QCOMPARE(label.data(Qt::ToolTipRole).toString(), QString("Unconfirmed\nReceived with  (" + address + ")"));
        const QModelIndex amount = model.index(0, TransactionTableModel::AmountColumn);
        // The brackets and the grey mark an amount that is not confirmed yet. AmountTextRole gives
        // the same number without brackets, and NetAmountRole the raw integer, so a reader of the
        // value has no text to parse.
        QCOMPARE(amount.data().toString(), QString("[1.00000000]"));
        QCOMPARE(amount.data(TransactionTableModel::AmountTextRole).toString(), QString("1.00000000"));
        QCOMPARE(amount.data(Qt::ForegroundRole).value<QColor>(), QColor(128, 128, 128));
        QCOMPARE(amount.data(TransactionTableModel::NetAmountRole).toLongLong(), qint64(COIN));
        QCOMPARE(model.index(0, 0).data(Qt::EditRole).toString(), QString("2147483647-0-1600000000-000"));
        QCOMPARE(model.index(0, 0).data(TransactionTableModel::TxIdTextRole).toString(),
                 QString::fromStdString(id.HexText()));
        QCOMPARE(model.index(0, TransactionTableModel::TypeColumn).data().toString(), QString("Received with"));
        QCOMPARE(model.index(0, 0).data(TransactionTableModel::StateCodeRole).toInt(), int(TxEntryState::NotInBlock));
        QVERIFY(!model.index(0, 0).data(TransactionTableModel::RawTxHexRole).toString().isEmpty());
        QVERIFY(model.index(0, 0).data(TransactionTableModel::SummaryTextRole).toString().contains("(no label) " + address));

        // A label turns the cell to the label and drops the grey of "no label".
        w.setLabel(own, "Savings");
        // The index was taken before the label was set and still reads the new text: the row has
        // not moved, and the test calls no update on the model in between. The label is therefore
        // not fixed at the time the row is made.
        QCOMPARE(label.data().toString(), QString("Savings"));
        QCOMPARE(label.data(TransactionTableModel::AddressLabelRole).toString(), QString("Savings"));
        QVERIFY(model.index(0, 0).data(TransactionTableModel::SummaryTextRole).toString().contains("(Savings) " + address));

        // The tip starts with the state line, which has no markup: Qt shows
        // a label that looks like markup as plain text.
        w.setLabel(own, "<b>Boss</b>");
        QVERIFY(!Qt::mightBeRichText(label.data(Qt::ToolTipRole).toString()));
        w.setLabel(own, "Savings");

        // A unit change renames the amount column and re-reads every amount.
        QSignalSpy header(&model, &QAbstractItemModel::headerDataChanged);
        // Both spies start after the label changes above, so the counts belong to the unit change
        // alone. One dataChanged has to cover the amounts, not one signal for each row.
        QSignalSpy cells(&model, &QAbstractItemModel::dataChanged);
        options.changeDisplayUnit(CorvynUnits::UnitMilli);
        QCOMPARE(header.count(), 1);
        QCOMPARE(cells.count(), 1);
        QCOMPARE(model.headerData(5, Qt::Horizontal, Qt::DisplayRole).toString(),
                 CorvynUnits::amountColumnTitle(CorvynUnits::UnitMilli));
        // One coin is 1000 milli-units, so 1.00000000 becomes 1000.00000: three decimals fewer,
        // and a thin space (U+2009) between the thousands. The brackets stay, as the transaction
        // is still unconfirmed.
        QCOMPARE(amount.data().toString(), QString::fromUtf8("[1\u2009000.00000]"));
        options.changeDisplayUnit(CorvynUnits::UnitCoin); // the setting is stored: put it back
    }

    void stateIcons_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("confirmations");
        QTest::addColumn<int>("toGo");
        QTest::addColumn<QString>("icon");
        // The two coinbase rows sit at the ends of the maturing range, with confirmations and
        // blocks to go adding up to 101. 10 of 101 lies in the first quarter and gets picture 1;
        // 100 of 101 lies in the last and gets picture 4. The confirming rows below use the count
        // itself as the picture number.
        QTest::newRow("coinbase 10 of 101") << int(TxEntryState::MaturingCoinbase) << 10 << 91 << ":/icons/transaction_1";
        QTest::newRow("coinbase 100 of 101") << int(TxEntryState::MaturingCoinbase) << 100 << 1 << ":/icons/transaction_4";
        QTest::newRow("confirming 3") << int(TxEntryState::PartlyConfirmed) << 3 << 0 << ":/icons/transaction_3";
        QTest::newRow("confirming 5") << int(TxEntryState::PartlyConfirmed) << 5 << 0 << ":/icons/transaction_5";
        QTest::newRow("unconfirmed") << int(TxEntryState::NotInBlock) << 0 << 0 << ":/icons/transaction_0";
        QTest::newRow("orphaned") << int(TxEntryState::OrphanedCoinbase) << 0 << 0 << ":/icons/transaction_0";
        QTest::newRow("settled") << int(TxEntryState::Settled) << 6 << 0 << ":/icons/transaction_confirmed";
        QTest::newRow("conflicted") << int(TxEntryState::InConflict) << -1 << 0 << ":/icons/transaction_conflicted";
        QTest::newRow("abandoned") << int(TxEntryState::AbandonedByWallet) << 0 << 0 << ":/icons/transaction_abandoned";
        QTest::newRow("locked") << int(TxEntryState::LockedUntilHeight) << 0 << 0 << "";
    }
    void stateIcons()
    {
        QFETCH(int, code);
        QFETCH(int, confirmations);
        QFETCH(int, toGo);
        QFETCH(QString, icon);
        TxEntryState state;
        // The table carries the code as an int, which Qt's test data takes without a metatype
        // declaration, so it is cast back here. The state is filled by hand, and neither a wallet
        // nor a chain is needed.
        state.code = static_cast<TxEntryState::Code>(code);
        state.confirmations = confirmations;
        state.blocksUntilMature = toGo;
        QCOMPARE(TransactionTableModel::stateIconPath(state), icon);
        // QIcon accepts a path that leads nowhere without complaint, so an equal string proves
        // little. Drawing a pixmap shows whether the picture is really built into the resources.
        if (!icon.isEmpty()) QVERIFY(!QIcon(icon).pixmap(16, 16).isNull()); // the resource exists
    }

    void changesAreAppliedAndContradictionsRefused()
    {
        TestWallet w;
        const CScript a = w.newScript();
        const CScript b = w.newScript();
        const uint256 first = w.add(TestWallet::incoming({{a, COIN}}, 1));
        OptionsModel options;
        TransactionTableModel model(nullptr, w.wallet.get(), &options);
        auto tester = yelt_qttest::TestModel(&model);
        QCOMPARE(model.rowCount(), 1);

        // A transaction with three own outputs: three rows at its place.
        const uint256 second = w.add(TestWallet::incoming({{a, COIN}, {b, 2 * COIN}, {a, 3 * COIN}}, 2));
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        // The wallet already holds the transaction, but the rows come from this call. It is made
        // directly on the model, so no event loop has to run before the count is checked.
        model.updateTransaction(QString::fromStdString(second.HexText()), CT_NEW, true);
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(inserted.count(), 1);
        // The arguments of rowsInserted are parent, first and last. Three rows in one insertion
        // give last - first = 2, whether they land on rows 0 to 2 or 1 to 3.
        QCOMPARE(inserted[0][2].toInt() - inserted[0][1].toInt(), 2);
        // Rows are sorted by transaction hash, and the test does not fix which hash is smaller, so
        // it works out both cases. If second sorts first it fills rows 0 to 2 and first is row 3;
        // otherwise first is row 0 and second fills rows 1 to 3.
        for (int row = 0; row < 4; ++row) {
            const QModelIndex index = model.index(row, 0);
            QVERIFY(index.data(TransactionTableModel::TxIdTextRole).toString() ==
                        QString::fromStdString(second < first ? (row < 3 ? second : first).HexText()
                                                              : (row < 1 ? first : second).HexText()));
        }

        // Again CT_NEW: refused, rows unchanged.
        QTest::ignoreMessage(QtWarningMsg,
                             "TransactionTablePriv::updateWallet: Warning: Got CT_NEW, but transaction is already in model");
        model.updateTransaction(QString::fromStdString(second.HexText()), CT_NEW, true);
        QCOMPARE(model.rowCount(), 4);

        // CT_UPDATED for a transaction no longer listed removes its rows.
        model.updateTransaction(QString::fromStdString(second.HexText()), CT_UPDATED, false);
        // The wallet still holds the transaction; it is the false in the last argument that takes
        // its three rows out, 4 - 3 = 1. That is why the next call, with true, can bring them
        // back.
        QCOMPARE(model.rowCount(), 1);
        // ... and for a listed one without rows brings them back.
        model.updateTransaction(QString::fromStdString(second.HexText()), CT_UPDATED, true);
        QCOMPARE(model.rowCount(), 4);
        // CT_UPDATED otherwise only marks; CT_NEW not to be shown does nothing.
        model.updateTransaction(QString::fromStdString(first.HexText()), CT_UPDATED, true);
        QCOMPARE(model.rowCount(), 4);
        // Hash(9) is in neither the wallet nor the model. With false as the last argument both
        // calls pass without a warning; the same hash sent as CT_NEW with true is looked up in the
        // wallet and warned about below.
        model.updateTransaction(QString::fromStdString(Hash(9).HexText()), CT_NEW, false);
        model.updateTransaction(QString::fromStdString(Hash(9).HexText()), CT_UPDATED, false);
        QCOMPARE(model.rowCount(), 4);

        // ignoreMessage has to stand before the call that warns. It also fails the test if the
        // message does not come, so the refusal is required here and not merely kept out of the
        // output.
        QTest::ignoreMessage(QtWarningMsg,
                             "TransactionTablePriv::updateWallet: Warning: Got CT_NEW, but transaction is not in wallet");
        model.updateTransaction(QString::fromStdString(Hash(9).HexText()), CT_NEW, true);
        QTest::ignoreMessage(QtWarningMsg,
                             "TransactionTablePriv::updateWallet: Warning: Got CT_DELETED, but transaction is not in model");
        model.updateTransaction(QString::fromStdString(Hash(9).HexText()), CT_DELETED, false);
        QCOMPARE(model.rowCount(), 4);
        // Four rows are valid as 0 to 3, so 4 and -1 are the nearest values outside on either
        // side.
        QVERIFY(!model.index(4, 0).isValid());
        QVERIFY(!model.index(-1, 0).isValid());
    }

    // The wallet view answers new rows with the main window's notice: they
    // are announced with cs_main and the wallet's lock free, which another
    // thread can take at that moment.
    void newRowsAreAnnouncedWithoutTheLocks()
    {
        TestWallet w;
        OptionsModel options;
        TransactionTableModel model(nullptr, w.wallet.get(), &options);
        const uint256 id = w.add(TestWallet::incoming({{w.newScript(), COIN}}, 3));
        // Both flags start as false, so an insertion that was never announced fails the checks at
        // the end instead of passing them unnoticed.
        bool chainFree = false;
        bool walletFree = false;
        int announced = 0;
        // The receiver lives in the same thread as the model, so the connection is direct and the
        // lambda runs inside the model's insertion. A queued call would run later and say nothing
        // about the locks at that moment.
        connect(&model, &QAbstractItemModel::rowsInserted, &model, [&] {
            ++announced;
            // This thread may hold both (they are recursive); ask another.
            std::async(std::launch::async, [&] {
                // try_to_lock is needed here: the announcing thread waits for this one, so a
                // blocking lock on a mutex it still held would never return. Both locks are given
                // back when the lambda ends.
                std::unique_lock<std::recursive_mutex> chain(cs_main, std::try_to_lock);
                chainFree = chain.owns_lock();
                std::unique_lock<WalletStateMutex> wallet(w.wallet->cs_walletState, std::try_to_lock);
                walletFree = wallet.owns_lock();
            }).wait();
        });
        model.updateTransaction(QString::fromStdString(id.HexText()), CT_NEW, true);
        QCOMPARE(announced, 1);
        QVERIFY(chainFree);
        QVERIFY(walletFree);
    }

    void aRefreshWhileTheChainIsBusyKeepsTheOldState()
    {
        TestWallet w;
        const uint256 id = w.add(TestWallet::incoming({{w.newScript(), COIN}}));
        OptionsModel options;
        TransactionTableModel model(nullptr, w.wallet.get(), &options);
        // Abandon it behind the model's back, report the change, and hold
        // cs_main on another thread while the row is read.
        {
            // The braces release the wallet's lock again before the model is called.
            std::lock_guard<WalletStateMutex> lock(w.wallet->cs_walletState);
            w.wallet->mapWallet.at(id).hashBlock = hashAbandonMarker;
        }
        // The row exists and stays listed, so this marks it to be read again, and the state is
        // looked up at the next data() call. The lock can therefore be taken after this line and
        // still be in the way of the read.
        model.updateTransaction(QString::fromStdString(id.HexText()), CT_UPDATED, true);
        // held tells the test that cs_main is taken, and release lets the holder go. The holder
        // must be a thread of its own, because cs_main is recursive and a lock held by the test's
        // thread would not stop the model.
        std::promise<void> held, release;
        std::thread holder([&] {
            std::lock_guard<std::recursive_mutex> lock(cs_main);
            held.set_value();
            release.get_future().wait();
        });
        // Without this wait the read below could run before the holder has the lock, and would
        // then already give the new state.
        held.get_future().wait();
        // The read must not wait for cs_main: the lock is released after this line, so a blocking
        // read would hang here. It answers with the state it last knew.
        QCOMPARE(model.index(0, 0).data(TransactionTableModel::StateCodeRole).toInt(), int(TxEntryState::NotInBlock));
        release.set_value();
        holder.join();
        // No second update is sent. The mark has to survive the read that could not get the lock,
        // so that the first read after the release picks up the abandoned state.
        QCOMPARE(model.index(0, 0).data(TransactionTableModel::StateCodeRole).toInt(),
                 int(TxEntryState::AbandonedByWallet));
        QCOMPARE(model.index(0, 0).data(Qt::ToolTipRole).toString().section('\n', 0, 0), QString("Abandoned"));
        QCOMPARE(model.index(0, 4).data(Qt::ForegroundRole).value<QColor>(), QColor(200, 100, 100));
    }

    void replayAfterARescan_data()
    {
        // The two rows stand on either side of the limit of ten. 25 changes are announced as a
        // long replay with "processing true", while 5 are not.
        QTest::addColumn<int>("changes");
        QTest::newRow("25") << 25;
        QTest::newRow("5") << 5;
    }
    void replayAfterARescan()
    {
        QFETCH(int, changes);
        PostingRecorder recorder;
        TxNotificationRelay relay(&recorder);
        relay.progress(0);
        for (int i = 0; i < changes; ++i) relay.relayChange(Hash(i), CT_NEW, true);
        relay.progress(50);
        relay.progress(0); // already holding: no change
        // The relay posts its calls, so an empty list means something only after the event loop
        // has had the chance to deliver them.
        QCoreApplication::processEvents();
        QVERIFY(recorder.seen.isEmpty());
        QCOMPARE(relay.heldCount(), size_t(changes));
        relay.progress(100);
        QCoreApplication::processEvents();
        QStringList expected;
        if (changes > 10) expected << "processing true";
        // With 25 changes, "processing false" stands before each of the last ten, from i = 15 on:
        // 1 + 25 + 10 = 36 entries. With 5 changes there is no "true", and a "false" stands before
        // each change, which makes 10 entries.
        for (int i = 0; i < changes; ++i) {
            if (changes - i <= 10) expected << "processing false";
            expected << QString("change %1 0 true").arg(QString::fromStdString(Hash(i).HexText()).left(4));
        }
        QCOMPARE(recorder.seen, expected);
        if (changes == 25) {
            QCOMPARE(recorder.seen.count("processing false"), 10);
            QCOMPARE(recorder.seen.indexOf("processing false"), 16); // after the true and 15 changes
        }
        QVERIFY(!relay.holding());
        QCOMPARE(relay.heldCount(), size_t(0));

        // Passing again: a change goes at once; a detached relay posts nothing.
        recorder.seen.clear();
        relay.relayChange(Hash(1), CT_UPDATED, false);
        // detach() runs before the event loop does. The single entry counted below shows that the
        // call posted earlier still arrives, and that the change relayed after detaching is
        // dropped.
        relay.detach();
        relay.relayChange(Hash(2), CT_UPDATED, false);
        QCoreApplication::processEvents();
        QCOMPARE(recorder.seen.size(), 1);
    }

    void walletSignalsReachTheModel()
    {
        TestWallet w;
        OptionsModel options;
        TransactionTableModel model(nullptr, w.wallet.get(), &options);
        auto tester = yelt_qttest::TestModel(&model);
        const uint256 id = w.add(TestWallet::incoming({{w.newScript(), COIN}}));
        // These are the wallet's own signals, so the test also covers how the model is connected
        // to them. Progress 0 starts the holding, and the change sent next must wait for the 100.
        w.wallet->ShowProgress("Rescanning...", 0);
        w.wallet->NotifyTransactionChanged(w.wallet.get(), id, CT_NEW);
        QCoreApplication::processEvents();
        // The events have been processed and there is still no row: the change is held. It must
        // not be lost either, as the row has to appear after the 100.
        QCOMPARE(model.rowCount(), 0);
        w.wallet->ShowProgress("Rescanning...", 100);
        QCoreApplication::processEvents();
        QCOMPARE(model.rowCount(), 1);
        QVERIFY(!model.isReplayingQueue());
    }

    void filterProxy()
    {
        TestWallet w;
        CTxDestination labelled;
        const CScript a = w.newScript(&labelled);
        w.setLabel(labelled, "xabcx");
        const CScript b = w.newScript();
        // Twelve receipts with amounts from 0.5 to 6 coins in steps of a half and times from 1000
        // to 1011. The six with odd i go to the labelled address. The counts below all follow from
        // these numbers.
        for (int i = 0; i < 12; ++i) w.add(TestWallet::incoming({{i % 2 ? a : b, (i + 1) * COIN / 2}}, 1000 + i), 1000 + i);
        OptionsModel options;
        TransactionTableModel model(nullptr, w.wallet.get(), &options);
        TransactionFilterProxy proxy;
        proxy.setSourceModel(&model);
        auto tester = yelt_qttest::TestModel(&proxy);
        QCOMPARE(proxy.rowCount(), 12);
        proxy.setSearchText("ABC");
        // The capitals match the small letters inside "xabcx", so the search ignores case and
        // finds parts of a label. That leaves the six labelled receipts.
        QCOMPARE(proxy.rowCount(), 6);
        proxy.setSearchText("");
        proxy.setMinimumAmount(150000000); // 1.5 coins: keeps 1.5 and more
        // 0.5 and 1.0 fall away, and 1.5 itself stays: 12 - 2 = 10. The minimum goes back to 0
        // before the next filter is tried, because the filters add up.
        QCOMPARE(proxy.rowCount(), 10);
        proxy.setMinimumAmount(0);
        proxy.setKindMask(TransactionFilterProxy::kindBit(TxListEntry::SentToAddress));
        QCOMPARE(proxy.rowCount(), 0);
        proxy.setKindMask(TransactionFilterProxy::kindBit(TxListEntry::ReceivedOnAddress) |
                          TransactionFilterProxy::kindBit(TxListEntry::ReceivedOther));
        QCOMPARE(proxy.rowCount(), 12);
        proxy.setWatchOnlyMode(TransactionFilterProxy::WatchOnlyOnly);
        QCOMPARE(proxy.rowCount(), 0);
        proxy.setWatchOnlyMode(TransactionFilterProxy::WatchOnlyExcluded);
        QCOMPARE(proxy.rowCount(), 12);
        proxy.setDateWindow(QDateTime::fromTime_t(1002), QDateTime::fromTime_t(1004)); // both ends inclusive
        // Times 1002, 1003 and 1004 are left. An exclusive end on either side would give two.
        QCOMPARE(proxy.rowCount(), 3);
        // The window has to be opened again first. With three rows left the limit of five would
        // have nothing to cut.
        proxy.setDateWindow(TransactionFilterProxy::EarliestDate, TransactionFilterProxy::LatestDate);
        proxy.setRowLimit(5);
        QCOMPARE(proxy.rowCount(), 5);
    }

    void filterProxyAmountsAndConflicts()
    {
        // Amounts by sign, and conflicted rows, through a plain source.
        QStandardItemModel source;
        auto add = [&](qint64 amount, int code) {
            // The item carries just the roles this test needs, and appendRow hands it over to the
            // source model, so nothing here deletes it.
            auto* item = new QStandardItem;
            item->setData(TxListEntry::ReceivedOnAddress, TransactionTableModel::EntryKindRole);
            item->setData(QDateTime::fromTime_t(5), TransactionTableModel::EntryDateRole);
            item->setData(amount, TransactionTableModel::NetAmountRole);
            item->setData(code, TransactionTableModel::StateCodeRole);
            source.appendRow(item);
        };
        add(-2 * COIN, TxEntryState::Settled);
        add(COIN, TxEntryState::Settled);
        add(-5 * COIN, TxEntryState::InConflict);
        // The smallest qint64 has no positive counterpart, so negating it to get its size would
        // overflow. The row must still count as larger than the minimum.
        add(std::numeric_limits<qint64>::min(), TxEntryState::Settled);
        TransactionFilterProxy proxy;
        proxy.setSourceModel(&source);
        proxy.setMinimumAmount(150000000);
        // The minimum is compared with the size of the amount, not its sign: -2 and -5 coins pass
        // 1.5, as does the smallest qint64, and 1 coin does not. Hiding conflicted rows then
        // removes the -5 and leaves two.
        QCOMPARE(proxy.rowCount(), 3);
        proxy.setShowConflicted(false);
        QCOMPARE(proxy.rowCount(), 2);
        QCOMPARE(proxy.index(0, 0).data(TransactionTableModel::NetAmountRole).toLongLong(), qint64(-2 * COIN));
    }

    void detailsOfAReceiptToALabelledAddress()
    {
        TestWallet w;
        CTxDestination own;
        const CScript script = w.newScript(&own);
        w.setLabel(own, "Rent <b>");
        // The time 0 is what leaves the Date line empty further down. The "message" value and the
        // "Message" pair set below are separate texts and appear in different places of the
        // details.
        const uint256 id = w.add(TestWallet::incoming({{script, 12 * COIN}}), 0, {{"message", "line1\nline2"}});
        {
            // A request that does not parse names no merchant.
            std::lock_guard<WalletStateMutex> lock(w.wallet->cs_walletState);
            w.wallet->mapWallet.at(id).vOrderFormPairs = {{"Message", "thanks <3"}, {"PaymentRequest", "junk"}};
        }
        OptionsModel options;
        TransactionTableModel model(nullptr, w.wallet.get(), &options);
        const QString html = model.index(0, 0).data(TransactionTableModel::DetailsHtmlRole).toString();
        const QString address = QString::fromStdString(TestWallet::address(own));
                QVERIFY(html.startsWith("<html><font face='verdana, arial, helvetica, sans-serif'>"));
        QVERIFY(html.contains("<b>Status:</b> 0/unconfirmed, not in memory pool<br>"));
        QVERIFY(html.contains("<b>Date:</b> <br>"));
        // The label contains markup characters and has to arrive escaped. Otherwise the "<b>" in
        // it would be taken as a tag and turn the rest of the text bold.
        QVERIFY(html.contains("<b>From:</b> unknown<br><b>To:</b> " + address + " (own address, label: Rent &lt;b&gt;)<br>"));
        const QString credit = CorvynUnits::formatAmountHtml(0, 12 * COIN);
        QVERIFY(html.contains("<b>Credit:</b> " + credit + "<br>"));
        QVERIFY(html.contains("<b>Net amount:</b> " + CorvynUnits::formatAmountHtml(0, 12 * COIN, true) + "<br>"));
        QVERIFY(html.contains("<br><b>Message:</b><br>line1<br>\nline2<br>"));
        QVERIFY(html.contains("<b>Transaction ID:</b> " + QString::fromStdString(id.HexText()) + "<br>"));
        QVERIFY(html.contains("<b>Output index:</b> 0<br>"));
        // The order form's message comes last, after the size and the output index, and is escaped
        // as the label is. Matching the end of the text fixes that order too.
        QVERIFY(html.endsWith(" bytes<br><b>Output index:</b> 0<br><br><b>Message:</b><br>thanks &lt;3<br></font></html>"));
        QVERIFY(!html.contains("Merchant"));

        TransactionDescDialog dialog(model.index(0, 0));
        QCOMPARE(dialog.windowTitle(), "Details for " + QString::fromStdString(id.HexText()));
        QVERIFY(dialog.detailText()->toPlainText().contains("own address"));
    }

    void detailsOfASelfPaymentAndAnAbandonedOne()
    {
        TestWallet w;
        const CScript a = w.newScript();
        const uint256 in = w.add(TestWallet::incoming({{a, 10 * COIN}}));
        CTxDestination dest;
        const CScript b = w.newScript(&dest);
        w.setLabel(dest, "Me"); // an address-book destination is not change
        const uint256 self = w.add(TestWallet::spending({COutPoint(in, 0)}, {{b, 9 * COIN}}));
        {
            std::lock_guard<WalletStateMutex> lock(w.wallet->cs_walletState);
            // The mark is set before the model is built, so the first read already finds the
            // transaction abandoned and no update is needed.
            w.wallet->mapWallet.at(self).hashBlock = hashAbandonMarker;
        }
        OptionsModel options;
        TransactionTableModel model(nullptr, w.wallet.get(), &options);
        const int row = RowOfKind(model, TxListEntry::SelfPayment);
        QVERIFY(row >= 0);
        const QString html = model.index(row, 0).data(TransactionTableModel::DetailsHtmlRole).toString();
        QVERIFY(html.contains("0/unconfirmed, not in memory pool, abandoned"));
        // 10 coins go in and 9 come back to the wallet, so the fee is 1. The debit is shown
        // without the fee, 10 - 1 = 9, and the fee has a line of its own; debit and fee are
        // negative.
        QVERIFY(html.contains("<b>Total debit:</b> " + CorvynUnits::formatAmountHtml(0, -9 * COIN)));
        QVERIFY(html.contains("<b>Total credit:</b> " + CorvynUnits::formatAmountHtml(0, 9 * COIN)));
        QVERIFY(html.contains("<b>Transaction fee:</b> " + CorvynUnits::formatAmountHtml(0, -COIN)));
        QVERIFY(!html.contains("Debug information"));

        // With a debug category on, the debug section lists the wallet's parts.
        const uint32_t saved = g_logCategoryMask.exchange(1);
        const QString debug = model.index(row, 0).data(TransactionTableModel::DetailsHtmlRole).toString();
        // The old mask is put back before the checks: a failing QVERIFY returns from the function
        // at once, and the tests after it would then run with the category still on.
        g_logCategoryMask = saved;
        QVERIFY(debug.contains("<hr><br>Debug information<br><br>"));
        QVERIFY(debug.contains("<ul></ul>")); // no coins view: no inputs listed
    }
};

YELT_QT_TEST_MAIN(TransactionTableModelTests)
#include "transactiontablemodel_tests.moc"
