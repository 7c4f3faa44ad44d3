// The history page and the overview page on a regtest node with one
// wallet: mined coins as "Mined" and immature, then available; a received
// payment in the history and the overview; the date presets under a fixed
// day; the CSV export with and without watch-only addresses; copying the
// summary with Ctrl+C; external links limited to the configured hosts;
// the overview's five rows, their amount looks and its balance labels.
#include "common/qt_test.h"
#include "common/wallet_node.h"

#include <qt/corvynunits.h>
#include <qt/guiutil.h>
#include <qt/optionsmodel.h>
#include <qt/platformtheme.h>
#include <qt/wallet/overviewpage.h>
#include <qt/wallet/transactiondesc.h>
#include <qt/wallet/transactionfilterproxy.h>
#include <qt/wallet/transactiontablemodel.h>
#include <qt/wallet/transactionview.h>
#include <qt/wallet/walletmodel.h>
#include <ui_overviewpage.h>

#include <consensus/address_text.h>
#include <rpcwallet/payments.h>
#include <script/standard.h>
#include <wallet/coincontrol.h>
#include <wallet/options.h>
#include <wallet/wallet.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QStandardItemModel>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QListView>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <QTextEdit>
#include <QTest>
#include <QTranslator>
#include <QUrl>

#include <memory>

#include <univalue.h>

// Runs the wallet's history and overview widgets against a real regtest node and reads the results
// back through model roles, labels, the exported file and the clipboard. HistoryNode puts coins
// into the wallet, either mined in a block or added unconfirmed; a wallet model then turns them
// into rows that the pages filter and format. Rows present when the model is made can be read at
// once, while later ones arrive through queued notifications, so those tests process events or
// poll. Settings such as the fixed day, the link opener, the locale and the display unit outlive a
// single page and have to be put back after use.
Q_DECLARE_METATYPE(CAmount)

namespace {

// The node with the block helpers the history tests need.
class HistoryNode : public yelt_qttest::WalletNode
{
public:
    using ActivateFixture::MineTxs;
    using ActivateFixture::Out;
    using ActivateFixture::Read;
    using ChainFixture::Tip;

    // A payment of value to script from a mature anyone-can-spend coinbase, mined.
    void receive(const CScript& script, CAmount value)
    {
        // The next block whose coinbase anyone can spend.
        const CScript anyone = CScript() << OP_1;
        while (Read(chainActive.AtHeight(m_nextCoin)).vtx[0]->vout[0].scriptPubKey != anyone) ++m_nextCoin;
        // The coin found above has to be mature already, so the chain must be deep enough before a
        // call. Coinbases paid to the wallet are passed over, as their script is not OP_1.
        CMutableTransaction mtx;
        // The increment steps past the coin being spent, so a second call does not spend it again.
        // The input needs no signature, since OP_1 alone satisfies the output.
        mtx.vin.emplace_back(Out(chainActive.AtHeight(m_nextCoin++), 0, 0));
        mtx.vout.emplace_back(value, script);
        MineTxs(Tip(), {MakeTransactionHandle(std::move(mtx))});
        // Brings the wallet up to the block just mined before the caller looks at its rows.
        SyncWallet();
    }

    // A payment of value into the wallet, unconfirmed, as the wallet takes
    // one from the network: its row reaches an open history at once.
    void receiveUnconfirmed(CAmount value)
    {
        CMutableTransaction mtx;
        // A made-up outpoint that is not the wallet's, so the whole value counts as received.
        // Neither the pool nor the chain sees this transaction; it goes straight into the wallet.
        mtx.vin.emplace_back(COutPoint(uint256S("77"), 0));
        mtx.vout.emplace_back(value, NewScript());
        CWalletTx wtx(&wallet(), MakeTransactionHandle(std::move(mtx)));
        // A fixed time keeps the row the same from run to run.
        wtx.nReceivedTime = 1600000000;
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        // QVERIFY leaves just this helper when it fails, and the test goes on; Qt Test still
        // records the failure.
        QVERIFY(wallet().AddToWallet(wtx, false));
    }

private:
    // Starts above the genesis block at height 0. The count belongs to one node, and a new node is
    // made for each test.
    int m_nextCoin = 1;
};

// Gives the first row of that kind in the model's order, or -1 if there is none.
int FindRow(QAbstractItemModel& model, int kind)
{
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.index(row, 0).data(TransactionTableModel::EntryKindRole).toInt() == kind) return row;
    return -1;
}

// A file that cannot be opened gives an empty list, the same as an empty file. Skipping empty
// parts drops the piece after the last newline, so the size is the number of written lines.
QStringList ReadLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Types typed into the minimum-amount field of a history of m that shows
// its three rows: the field then holds taken and the table shows rows.
void TypeMinAmount(WalletModel& m, const QString& typed, const QString& taken, int rows)
{
    TransactionView view(nullptr);
    view.attachWalletModel(&m);
    view.show();
    // Key presses are sent to a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Waits for all three rows before typing; otherwise a low count below could mean rows still on
    // their way and not the filter at work.
    QTRY_COMPARE(view.table()->model()->rowCount(), 3);
    QLineEdit* field = nullptr;
    for (QLineEdit* edit : view.findChildren<QLineEdit*>()) {
        // Matched by the English placeholder, so this helper works without a translation
        // installed, whatever the number locale is.
        if (edit->placeholderText() == QStringLiteral("Min amount")) field = edit;
    }
    QVERIFY(field);
    // Sent one character at a time, so a refused character drops out and the rest still goes in:
    // "12.5" under a German locale leaves "125".
    QTest::keyClicks(field, typed);
    QCOMPARE(field->text(), taken);
    QTRY_COMPARE(view.table()->model()->rowCount(), rows);
}

} // namespace

// Holds what one test needs. The node starts in init, but the model is made by the test itself,
// because some tests first put rows in the wallet or change a global setting.
class HistoryPagesTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<HistoryNode> node;
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<WalletModel> model;

    // The options come first, as the model is given a pointer to them.
    WalletModel& makeModel()
    {
        options = std::make_unique<OptionsModel>();
        model = std::make_unique<WalletModel>(nullptr, &node->wallet(), options.get());
        return *model;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Registered by name so that the type can travel in queued signals.
        qRegisterMetaType<CAmount>("CAmount");
    }

    void init()
    {
        g_walletSettings.addressType = ADDRESS_TYPE_P2SH_SEGWIT; // as start-up sets it
        node = std::make_unique<HistoryNode>();
        QVERIFY(node->start());
    }

    void cleanup()
    {
        // Taken down against the order of use: the model refers to the options and to the node's
        // wallet. The null check covers an init that failed early.
        model.reset();
        options.reset();
        if (node) node->stop();
        node.reset();
        g_walletSettings = WalletSettings{};
        // The fixed day and the link opener are static, so they would carry over to the next test;
        // the opener also captures that test's locals by reference.
        TransactionView::TEST_setToday(QDate());
        TransactionView::TEST_setUrlOpener(nullptr);
    }

    void minedCoinsMatureAndAReceiptShows()
    {
        const CScript script = node->NewScript();
        // Mined before the model is made, so the coin's row is there from the start with one
        // confirmation.
        node->MineTo(script);
        WalletModel& m = makeModel();
        TransactionTableModel* table = m.transactionTableModel();
        QVERIFY(table);
        auto tester = yelt_qttest::TestModel(table);
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->index(0, TransactionTableModel::TypeColumn).data().toString(), QString("Mined"));
        // Takes the first line of the tooltip; the lines after it are not part of this check.
        QCOMPARE(table->index(0, 0).data(Qt::ToolTipRole).toString().section('\n', 0, 0),
                 QString("Immature (1 confirmations, will be available after 101)"));
        QCOMPARE(table->index(0, 0).data(TransactionTableModel::StateCodeRole).toInt(),
                 int(TxEntryState::MaturingCoinbase));

        // Ten confirmations: the second quarter icon, 10 of 101.
        node->MineTo(CScript() << OP_1, 9);
        // Mining alone is not relied on to refresh the row: the poll makes the model notice the
        // new height before the tooltip is read.
        m.pollBalanceChanged();
        QCOMPARE(table->index(0, 0).data(Qt::ToolTipRole).toString().section('\n', 0, 0),
                 QString("Immature (10 confirmations, will be available after 101)"));
        QVERIFY(table->index(0, 0).data(TransactionTableModel::PlainIconRole).canConvert<QIcon>());

        // 10 and 91 more make 101 confirmations, the depth named in the tooltip, so the coin
        // leaves the maturing state and starts to count.
        node->MineTo(CScript() << OP_1, 91);
        m.pollBalanceChanged();
        QCOMPARE(table->index(0, 0).data(TransactionTableModel::StateCodeRole).toInt(), int(TxEntryState::Settled));
        QVERIFY(table->index(0, 0).data(TransactionTableModel::CountsTowardBalanceRole).toBool());
        QCOMPARE(m.trustedBalance(), node->wallet().GetTrustedBalance());
        // Guards the comparison above, which two zero balances would also pass.
        QVERIFY(m.trustedBalance() > 0);

        // A payment from outside arrives as a new row, received with the address.
        CTxDestination dest;
        const CScript to = node->NewScript();
        QVERIFY(GetDestinationFromScript(to, dest));
        node->receive(to, 7 * COIN);
        // Delivers the queued notification of the new transaction; without it the table could
        // still show one row.
        QCoreApplication::processEvents();
        QCOMPARE(table->rowCount(), 2);
        const int row = FindRow(*table, TxListEntry::ReceivedOnAddress);
        QVERIFY(row >= 0);
        QCOMPARE(table->index(row, 0).data(TransactionTableModel::AddressTextRole).toString(),
                 QString::fromStdString(FormatAddress(dest)));
        QCOMPARE(table->index(row, 0).data(TransactionTableModel::NetAmountRole).toLongLong(), qint64(7 * COIN));

        // ... and in the overview, newest first.
        OverviewPage page(nullptr);
        page.attachWalletModel(&m);
        // Both rows fit, and the 7-coin receipt stands above the older mined coin.
        QCOMPARE(page.filter()->rowCount(), 2);
        QCOMPARE(page.filter()->index(0, 0).data(TransactionTableModel::NetAmountRole).toLongLong(), qint64(7 * COIN));
        QCOMPARE(page.form()->labelBalance->text(),
                 CorvynUnits::formatAmountWithUnit(0, m.trustedBalance(), false, CorvynUnits::GroupAlways));
    }

    void detailsStatusLinesOnAChain()
    {
        // A mined coin at depth 5, then 6: its details and status lines.
        node->MineTo(node->NewScript());
        // One block with the coin and four on top give it depth 5, the last depth still called
        // unconfirmed; the next block below makes it 6.
        node->MineTo(CScript() << OP_1, 4);
        WalletModel& m = makeModel();
        TransactionTableModel* table = m.transactionTableModel();
        QCOMPARE(table->rowCount(), 1);
        const uint256 coinbase = uint256S(table->index(0, 0).data(TransactionTableModel::TxIdTextRole).toString().toStdString());
        // Takes cs_main around the call, since the status depends on the chain's height.
        auto status = [&](const CWalletTx& wtx) {
            std::lock_guard<std::recursive_mutex> lock(cs_main);
            return TransactionDesc::statusText(wtx);
        };
        // The wallet's own entry, kept across the mining below: the same object then reports the
        // new depth.
        const CWalletTx* wtx = node->wallet().LookupWalletTx(coinbase);
        QVERIFY(wtx);
        QCOMPARE(status(*wtx), QString("5/unconfirmed"));
        const QString html = table->index(0, 0).data(TransactionTableModel::DetailsHtmlRole).toString();
        QVERIFY(html.contains("<b>Source:</b> Generated<br>"));
        // 101 blocks to mature less the 5 it has leaves 96. Until then the net amount shows as
        // zero, as checked below.
        QVERIFY(html.contains("(matures in 96 more block(s))"));
        QVERIFY(html.contains("Generated coins must mature 101 blocks before they can be spent."));
        QVERIFY(html.contains("<b>Net amount:</b> " + CorvynUnits::formatAmountHtml(0, 0, true) + "<br>"));
        node->MineTo(CScript() << OP_1);
        QCOMPARE(status(*wtx), QString("6 confirmations"));

        // Lock times: a height below 500000000, a date from it on.
        const int tip = chainActive.Height();
        auto locked = [&](uint32_t lockTime) {
            CMutableTransaction mtx;
            // The sequence number 0 matters: a transaction whose inputs all have the final
            // sequence ignores its lock time, and no "Open" line would appear.
            mtx.vin.emplace_back(COutPoint(uint256S("55"), 0), CScript(), 0);
            mtx.vout.emplace_back(COIN, node->NewScript());
            mtx.nLockTime = lockTime;
            // Built for the status text alone and not added to the wallet, so it does not disturb
            // the table.
            CWalletTx tx(&node->wallet(), MakeTransactionHandle(std::move(mtx)));
            return status(tx);
        };
        // The count is the lock height less the tip: tip + 10 gives 10 more blocks.
        QCOMPARE(locked(tip + 10), QString("Open for %1 more block(s)").arg(10));
        QVERIFY(locked(499999999).startsWith("Open for "));
        // 500000000 is a date (1985), long past by the chain's time: final.
        QVERIFY(locked(500000000).startsWith("0/unconfirmed"));
        // Far in the future and larger than a signed 32-bit number can hold, so this also covers
        // reading the lock time as unsigned.
        QCOMPARE(locked(4000000000u), "Open until " + GUIUtil::formatUnixTime(4000000000u));
    }

    void overviewShowsFiveRowsWithTheirLooks()
    {
        node->FundWallet(7);
        WalletModel& m = makeModel();
        // Seven payments out, unconfirmed: the five newest are listed.
        for (int i = 0; i < 7; ++i) {
            CWalletTx wtx;
            // A failed send throws a UniValue; caught here, its text becomes the test's failure
            // message.
            try {
                SendToDestination(node->wallet(), ParseAddress(yelt_qttest::WalletNode::ForeignAddress(i + 1)), COIN,
                                  false, wtx, CCoinControlOptions());
            } catch (const UniValue& error) {
                QFAIL(error.write().c_str());
            }
        }
        // The model was made before the payments, so their rows come in as queued notifications.
        QCoreApplication::processEvents();
        OverviewPage page(nullptr);
        page.attachWalletModel(&m);
        page.show();
        QCOMPARE(page.filter()->rowCount(), 5);
        QVERIFY(page.form()->listTransactions->minimumHeight() >= 280);
        QModelIndex newest;
        // Looks for the first row with a negative amount and does not rely on row 0, as the
        // funding receipts are in the same history.
        for (int row = 0; row < 5 && !newest.isValid(); ++row) {
            const QModelIndex index = page.filter()->index(row, TransactionTableModel::LabelColumn);
            if (index.data(TransactionTableModel::NetAmountRole).toLongLong() < 0) newest = index;
        }
        QVERIFY(newest.isValid());
        // Asks for the colour and text directly, without painting. Black is the ordinary text
        // colour handed in, so red or grey must come from the row itself.
        const auto look = TxViewDelegate::amountLook(newest, 0, Qt::black);
        // The wallet's own payment in the pool counts already: red, no brackets.
        QCOMPARE(look.color, QColor(255, 0, 0));
        // The amount is one coin plus the fee, so only its start and its unit can be known
        // beforehand.
        QVERIFY2(look.text.startsWith("-1.00") && look.text.endsWith(" YQC"), qPrintable(look.text));

        // An unconfirmed receipt is grey with a plus sign in brackets; a
        // confirmed one plain.
        QStandardItemModel rows;
        // Rows made by hand reach states that the wallet's payments above do not show. The model
        // owns the items once they are appended.
        auto* pending = new QStandardItem;
        pending->setData(qint64(COIN), TransactionTableModel::NetAmountRole);
        pending->setData(false, TransactionTableModel::CountsTowardBalanceRole);
        auto* settled = new QStandardItem;
        settled->setData(qint64(-COIN), TransactionTableModel::NetAmountRole);
        settled->setData(true, TransactionTableModel::CountsTowardBalanceRole);
        auto* pendingOut = new QStandardItem;
        pendingOut->setData(qint64(-COIN), TransactionTableModel::NetAmountRole);
        pendingOut->setData(false, TransactionTableModel::CountsTowardBalanceRole);
        rows.appendRow(pending);
        rows.appendRow(settled);
        rows.appendRow(pendingOut);
        const auto grey = TxViewDelegate::amountLook(rows.index(0, 0), 0, Qt::black);
        QCOMPARE(grey.color, QColor(128, 128, 128));
        QCOMPARE(grey.text, QString("[+1.00000000 YQC]"));
        const auto red = TxViewDelegate::amountLook(rows.index(1, 0), 0, Qt::black);
        QCOMPARE(red.color, QColor(255, 0, 0));
        QCOMPARE(red.text, QString("-1.00000000 YQC"));
        // The two rules are separate: a negative amount is red and one that does not count yet
        // gets brackets. Where both hold, red wins over grey and the brackets stay.
        const auto redPending = TxViewDelegate::amountLook(rows.index(2, 0), 0, Qt::black);
        QCOMPARE(redPending.color, QColor(255, 0, 0));
        QCOMPARE(redPending.text, QString("[-1.00000000 YQC]"));

        // A click on the second row names the table model's row.
        QSignalSpy clicked(&page, &OverviewPage::transactionClicked);
        // A list view gives a rectangle just for the column it displays, so the index has to name
        // that column for the click to land.
        const QRect second = page.form()->listTransactions->visualRect(page.filter()->index(1, 4));
        QTest::mouseClick(page.form()->listTransactions->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(clicked.count(), 1);
        // The signal carries an index of the table model, not of the page's filter, whose row
        // numbers can differ. The matching transaction id shows that it was mapped to the right
        // row.
        const QModelIndex source = clicked[0][0].value<QModelIndex>();
        QCOMPARE(source.model(), static_cast<const QAbstractItemModel*>(m.transactionTableModel()));
        QCOMPARE(source.data(TransactionTableModel::TxIdTextRole), page.filter()->index(1, 0).data(TransactionTableModel::TxIdTextRole));
        page.grab(); // paints the rows
    }

    void overviewBalancesWatchOnlyAndAlerts()
    {
        WalletModel& m = makeModel();
        OverviewPage page(nullptr);
        page.attachWalletModel(&m);
        page.show();
        Ui::OverviewPage* ui = page.form();
        // The first two amounts make the total, 5 + 1 = 6. The last is the immature watch-only
        // amount, which is left out of that total but is enough to show the immature row.
        page.setBalance(5 * COIN, COIN, 0, 0, 0, 2 * COIN);
        QCOMPARE(ui->labelTotal->text(), QString("6.00000000 YQC"));
        QVERIFY(ui->labelImmature->isVisible()); // watch-only immature alone shows the row
        QVERIFY(ui->labelImmatureText->isVisible());
        page.setBalance(5 * COIN, COIN, 0, 0, 0, 0);
        QVERIFY(!ui->labelImmature->isVisible());
        QVERIFY(!ui->labelWatchonly->isVisible()); // no watch-only addresses
        QVERIFY(!ui->lineWatchBalance->isVisible());

        // The unit change has to reach the labels and the row delegate alike. Five coins are 5000
        // of the smaller unit, grouped by a thin space and with five decimals instead of eight.
        options->changeDisplayUnit(CorvynUnits::UnitMilli);
        QCOMPARE(ui->labelBalance->text(), QString::fromUtf8("5\u2009000.00000 mYQC"));
        QCOMPARE(page.delegate()->displayUnit, int(CorvynUnits::UnitMilli));
        // Put back because the unit is a saved setting.
        options->changeDisplayUnit(CorvynUnits::UnitCoin);

        // Shown from the start, until the page is told that the wallet is in sync.
        QVERIFY(ui->labelWalletStatus->isVisible());
        page.setOutOfSyncWarningVisible(false);
        QVERIFY(!ui->labelWalletStatus->isVisible());
        QVERIFY(!ui->labelTransactionsStatus->isVisible());
        QVERIFY(!ui->labelAlerts->isVisible());
    }

    void datePresets_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("preset");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to"); // null: no upper bound
        // Weeks begin on Monday: Sunday, 5 May belongs to the week of 29 April, six days back. The
        // next row has Monday as its own first day.
        QTest::newRow("week on a Sunday") << QDate(2024, 5, 5) << int(TransactionView::ThisWeekPreset)
                                          << QDate(2024, 4, 29) << QDate();
        QTest::newRow("week on a Monday") << QDate(2024, 4, 29) << int(TransactionView::ThisWeekPreset)
                                          << QDate(2024, 4, 29) << QDate();
        // January steps back into the year before. The upper bound is the midnight that begins
        // January, so all of 31 December falls within the range.
        QTest::newRow("last month in January") << QDate(2025, 1, 14) << int(TransactionView::LastMonthPreset)
                                               << QDate(2024, 12, 1) << QDate(2025, 1, 1);
        QTest::newRow("today") << QDate(2025, 1, 14) << int(TransactionView::TodayPreset) << QDate(2025, 1, 14) << QDate();
        QTest::newRow("this month") << QDate(2025, 3, 14) << int(TransactionView::ThisMonthPreset) << QDate(2025, 3, 1)
                                    << QDate();
        QTest::newRow("this year") << QDate(2025, 3, 14) << int(TransactionView::ThisYearPreset) << QDate(2025, 1, 1)
                                   << QDate();
    }
    void datePresets()
    {
        QFETCH(QDate, today);
        QFETCH(int, preset);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        // Fixes the day before the preset is chosen, as the bounds are worked out from it at that
        // moment.
        TransactionView::TEST_setToday(today);
        WalletModel& m = makeModel();
        TransactionView view(nullptr);
        view.attachWalletModel(&m);
        view.chooseDate(preset);
        QCOMPARE(view.filterProxy()->dateFrom(), QDateTime(from, QTime(0, 0)));
        // A null date in the data stands for an open end, which the filter holds as its LatestDate
        // value.
        QCOMPARE(view.filterProxy()->dateTo(),
                 to.isNull() ? TransactionFilterProxy::LatestDate : QDateTime(to, QTime(0, 0)));
    }

    void customRangeTakesTheLastDayWhole()
    {
        TransactionView::TEST_setToday(QDate(2024, 5, 10));
        WalletModel& m = makeModel();
        TransactionView view(nullptr);
        view.attachWalletModel(&m);
        // Chosen first, so that the two date fields set the filter when they change.
        view.chooseDate(TransactionView::CustomRange);
        auto edits = view.findChildren<QDateTimeEdit*>();
        QCOMPARE(edits.size(), 2);
        // The first field is the start and the second the end. With 3 May as the last day, the
        // filter ends at midnight on 4 May, which takes in that whole day.
        edits[0]->setDate(QDate(2024, 5, 1));
        edits[1]->setDate(QDate(2024, 5, 3));
        QCOMPARE(view.filterProxy()->dateFrom(), QDateTime(QDate(2024, 5, 1), QTime(0, 0)));
        QCOMPARE(view.filterProxy()->dateTo(), QDateTime(QDate(2024, 5, 4), QTime(0, 0)));
    }

    void csvExportColumns_data()
    {
        QTest::addColumn<bool>("watchOnly");
        QTest::addColumn<int>("columns");
        QTest::newRow("no watch-only") << false << 7;
        QTest::newRow("watch-only") << true << 8;
    }
    void csvExportColumns()
    {
        QFETCH(bool, watchOnly);
        QFETCH(int, columns);
        node->FundWallet(1);
        if (watchOnly) {
            // The wallet's lock is held for this block alone and let go before the label is set.
            // One watched script is enough to add the eighth column.
            std::lock_guard<WalletStateMutex> lock(node->wallet().cs_walletState);
            QVERIFY(node->wallet().AddWatchOnlyWithTime(BuildDestinationScript(ParseAddress(
                                                            yelt_qttest::WalletNode::ForeignAddress(9))),
                                                        1));
        }
        // A label that a spreadsheet would run is written as text.
        node->wallet().SetAddressBookEntry(ParseAddress(yelt_qttest::WalletNode::ForeignAddress(4)), "=1+1", "send");
        CWalletTx wtx;
        try {
            SendToDestination(node->wallet(), ParseAddress(yelt_qttest::WalletNode::ForeignAddress(4)), COIN, false,
                              wtx, CCoinControlOptions());
        } catch (const UniValue& error) {
            QFAIL(error.write().c_str());
        }
        QCoreApplication::processEvents();
        WalletModel& m = makeModel();
        TransactionView view(nullptr);
        view.attachWalletModel(&m);
        QSignalSpy messages(&view, &TransactionView::message);
        // The column count in the name gives the two data rows separate files, so neither reads
        // the other's export.
        const QString path = yelt_qttest::TempRoot() + QString("/history-%1.csv").arg(columns);
        // Installed before the export, whose file dialog holds up the call until it is answered.
        auto answer = yelt_qttest::AnswerFileDialogTyping(path);
        view.exportClicked();
        QVERIFY(answer->answered());
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages[0][0].toString(), QString("Exporting Successful"));
        const QStringList lines = ReadLines(path);
        // One header line and one line for each row in the table model; the default filter leaves
        // nothing out.
        QCOMPARE(lines.size(), 1 + m.transactionTableModel()->rowCount());
        // Counting commas works on the header because none of its captions contains one.
        QCOMPARE(lines[0].count(',') + 1, columns);
        QVERIFY(lines[0].startsWith("\"Confirmed\","));
        QCOMPARE(lines[0].contains("\"Watch-only\""), watchOnly);
        QVERIFY(lines.join('\n').contains("\"'=1+1\""));
        // The sent amount (one coin and the fee) stays a number.
        QVERIFY(QRegularExpression("\"-1\\.\\d{8}\"").match(lines.join('\n')).hasMatch());
        // A minus sign can also start a formula, but an amount must not get the apostrophe, or a
        // spreadsheet could not add it up.
        QVERIFY(!lines.join('\n').contains("\"'-"));
    }

    void pictures()
    {
        // The pages on a small history; saved as PNGs when
        // YELT_SCREENSHOT_DIR names a folder (scripts/screenshots.sh).
        node->FundWallet(3);
        CTxDestination dest;
        const CScript to = node->NewScript();
        QVERIFY(GetDestinationFromScript(to, dest));
        node->wallet().SetAddressBookEntry(dest, "Savings", "receive");
        node->receive(to, 12 * COIN);
        // Three funding transactions and one receipt make four. Checked here so that the pictures
        // show the history they are meant to.
        QCOMPARE(node->wallet().mapWallet.size(), size_t(4));
        // The first payment goes to this labelled address and the second to the next one, which
        // has no label, so the history shows both looks. The amounts are 1.02345678 and 2.02345678
        // coins.
        node->wallet().SetAddressBookEntry(ParseAddress(yelt_qttest::WalletNode::ForeignAddress(5)), "Rent", "send");
        for (int i = 0; i < 2; ++i) {
            CWalletTx wtx;
            try {
                SendToDestination(node->wallet(), ParseAddress(yelt_qttest::WalletNode::ForeignAddress(5 + i)),
                                  (i + 1) * COIN + 2345678, false, wtx, CCoinControlOptions());
            } catch (const UniValue& error) {
                QFAIL(error.write().c_str());
            }
        }
        QCoreApplication::processEvents();
        WalletModel& m = makeModel();
        m.pollBalanceChanged();

        OverviewPage overview(nullptr);
        overview.attachWalletModel(&m);
        overview.setOutOfSyncWarningVisible(false);
        overview.resize(850, 480);
        overview.show();
        TransactionView history(nullptr);
        history.attachWalletModel(&m);
        history.resize(850, 480);
        history.show();
        QCoreApplication::processEvents();
        const QModelIndex first = history.table()->model()->index(0, 0);
        // The dialog is given the table model's index, so the row in the sorted and filtered view
        // is mapped back first.
        TransactionDescDialog details(history.filterProxy()->mapToSource(first));
        details.show();
        QCoreApplication::processEvents();

        const QImage overviewShot = overview.grab().toImage();
        const QImage historyShot = history.grab().toImage();
        const QImage detailsShot = details.grab().toImage();
        // Checked on every run; writing the files is extra and depends on the variable.
        QVERIFY(!overviewShot.isNull() && !historyShot.isNull() && !detailsShot.isNull());
        QVERIFY(!details.detailText()->toPlainText().isEmpty());
        const QString dir = qEnvironmentVariable("YELT_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QVERIFY(overviewShot.save(dir + "/wallet-overview.png"));
            QVERIFY(historyShot.save(dir + "/wallet-history.png"));
            QVERIFY(detailsShot.save(dir + "/wallet-transaction-details.png"));
        }
    }

    // The type column shows every kind of row whole at its opening width,
    // the longest too, in a window of the history's usual size.
    void typeColumnFitsEveryKind_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"Mined", "Sent to", "Received with", "Received from", "Payment to yourself"})
            QTest::newRow(kind) << QString(kind);
    }

    void typeColumnFitsEveryKind()
    {
        QFETCH(QString, kind);
        WalletModel& m = makeModel();
        // The wallet is empty here, so the width checked is the one the column opens with, not one
        // stretched to fit a row.
        TransactionView view(nullptr);
        view.attachWalletModel(&m);
        view.resize(850, 480);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTableView* table = view.table();
        // The delegate's text margins, as it elides a text that lacks them.
        const int margins = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
        // Measured in the table's own font, so the check follows the platform's font instead of a
        // fixed number of pixels.
        const int needed = table->fontMetrics().horizontalAdvance(kind) + margins;
        const int width = table->columnWidth(TransactionTableModel::TypeColumn);
        QVERIFY2(width >= needed, qPrintable(QString("%1 wide, %2 needs %3").arg(width).arg(kind).arg(needed)));
    }

    // The Amount column shows a large amount whole in a wide window, for a
    // row there when the page opens and one that comes while it is open.
    void amountColumnFitsTheWidestAmount_data()
    {
        QTest::addColumn<bool>("whileOpen");
        QTest::newRow("before the page opens") << false;
        QTest::newRow("while the page is open") << true;
    }

    void amountColumnFitsTheWidestAmount()
    {
        QFETCH(bool, whileOpen);
        // Added before the model in one case, so it is loaded with the history; in the other it
        // comes after the window is up and has to widen the column then.
        if (!whileOpen) node->receiveUnconfirmed(10500 * COIN);
        WalletModel& m = makeModel();
        TransactionView view(nullptr);
        view.attachWalletModel(&m);
        view.resize(1200, 480);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        if (whileOpen) node->receiveUnconfirmed(10500 * COIN);
        QTableView* table = view.table();
        QTRY_COMPARE(table->model()->rowCount(), 1);
        const QString amount = table->model()->index(0, TransactionTableModel::AmountColumn).data().toString();
        // Makes sure the long, grouped form is what gets measured; a shorter text could fit a
        // column that is too narrow.
        QVERIFY2(amount.contains(QStringLiteral("10\u2009500.")), qPrintable(amount));
        // The delegate's text margins, as it elides a text that lacks them.
        const int margins = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
        const int room = table->columnWidth(TransactionTableModel::AmountColumn) - margins;
        // Eliding returns the text unchanged when it fits, so comparing the two shows whether the
        // reader sees the whole amount.
        const QString shown = table->fontMetrics().elidedText(amount, Qt::ElideRight, room);
        QVERIFY2(shown == amount, qPrintable(QString("%1 shows as %2 in %3 pixels").arg(amount, shown).arg(room)));
        // The address column gave the room; the row still fits the window.
        int sum = 0;
        // A wider amount column must not push the row past the header's width, or the table would
        // need to scroll sideways.
        for (int column = 0; column < table->model()->columnCount(); ++column) sum += table->columnWidth(column);
        QVERIFY(sum <= table->horizontalHeader()->width());
    }

    void minAmountFilterReadsTheLocalesSeparator_data()
    {
        QTest::addColumn<bool>("german");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("taken");
        QTest::addColumn<int>("rows");
        // Of 10, 12.5 and 20 coins received.
        QTest::newRow("German comma") << true << "12,5" << "12,5" << 2;
        // Just above 12.5, so the 20-coin row alone is left. The row before it asks for exactly
        // 12.5 and keeps two, which shows that the minimum itself is included.
        QTest::newRow("German comma, more") << true << "12,6" << "12,6" << 1;
        QTest::newRow("English point") << false << "12.5" << "12.5" << 2;
        // A group separator is not taken: the field holds what it can read.
        QTest::newRow("German point") << true << "12.5" << "125" << 0;
        // The comma is refused and the digits stay: 125 coins is more than any of the three, so no
        // row is left.
        QTest::newRow("English comma") << false << "12,5" << "125" << 0;
        // The letter is dropped, which leaves 11; 12.5 and 20 coins pass.
        QTest::newRow("German exponent") << true << "1e1" << "11" << 2;
    }

    // The field takes the decimal separator of its locale and the filter
    // then applies: no text it took shows every row.
    void minAmountFilterReadsTheLocalesSeparator()
    {
        QFETCH(bool, german);
        QFETCH(QString, typed);
        QFETCH(QString, taken);
        QFETCH(int, rows);
        node->receiveUnconfirmed(10 * COIN);
        // 12.5 coins in the smallest unit, written out to keep the amount an integer.
        node->receiveUnconfirmed(1250000000);
        node->receiveUnconfirmed(20 * COIN);
        // A default-constructed QLocale holds the current default, so this keeps the one to go
        // back to.
        const QLocale before;
        // Set before the view is made, as new widgets take the default locale. A failed check in
        // TypeMinAmount returns just from that helper, so the line that restores the locale still
        // runs.
        if (german) QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        TypeMinAmount(makeModel(), typed, taken, rows);
        QLocale::setDefault(before);
    }

    void minAmountFieldRefusesWhatNoAmountHolds_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("taken");
        QTest::addColumn<int>("rows");
        // Of 10, 12.5 and 20 coins received; the amount reader takes 18 digits.
        const int coin = CorvynUnits::UnitCoin;
        const int milli = CorvynUnits::UnitMilli;
        // Ten digits before the point and eight decimals make the 18 that can be read.
        QTest::newRow("the most whole coins") << coin << "9999999999" << "9999999999" << 0;
        QTest::newRow("the most, every decimal") << coin << "9999999999.99999999" << "9999999999.99999999" << 0;
        // The eleventh digit is refused, not the whole number; the ten that stay are still far
        // above 20 coins, so no row is shown.
        QTest::newRow("one digit more") << coin << "10000000000" << "1000000000" << 0;
        QTest::newRow("many digits more") << coin << "123456789012345" << "1234567890" << 0;
        QTest::newRow("a decimal more") << coin << "12.123456789" << "12.12345678" << 2;
        // Ten zeros use up the places before the point, so "12" is refused and ".5" still goes in.
        // Half a coin lets all three rows through.
        QTest::newRow("leading zeros count") << coin << "000000000012.5" << "0000000000.5" << 3;
        // With five decimals in this unit, 13 digits fit before the point; the fourteenth is
        // refused.
        QTest::newRow("in the smaller unit") << milli << "10000000000000" << "1000000000000" << 0;
        // The sixth decimal is dropped. 12500.12345 is 12.50012345 coins, just above the middle
        // payment, so one row is left.
        QTest::newRow("the smaller unit's decimals") << milli << "12500.123456" << "12500.12345" << 1;
    }

    // The minimum-amount field refuses a number no amount can hold, as it
    // refuses other text it cannot read: no text it took shows every row.
    void minAmountFieldRefusesWhatNoAmountHolds()
    {
        QFETCH(int, unit);
        QFETCH(QString, typed);
        QFETCH(QString, taken);
        QFETCH(int, rows);
        node->receiveUnconfirmed(10 * COIN);
        node->receiveUnconfirmed(1250000000);
        node->receiveUnconfirmed(20 * COIN);
        WalletModel& m = makeModel();
        // The unit is a saved setting: the next tests find the coin again.
        struct UnitBack {
            // Restores the unit from its destructor, so this happens even when a failed check
            // returns early. It runs before cleanup deletes the options it points to.
            OptionsModel* options;
            ~UnitBack() { options->setData(options->index(OptionsModel::RowDisplayUnit, 0), int(CorvynUnits::UnitCoin), Qt::EditRole); }
        } back{options.get()};
        // Changed before the view is made, so the field is set up with that unit's decimals.
        QVERIFY(options->setData(options->index(OptionsModel::RowDisplayUnit, 0), unit, Qt::EditRole));
        TypeMinAmount(m, typed, taken, rows);
    }

    void minAmountFieldFitsItsPlaceholder_data()
    {
        QTest::addColumn<bool>("german");
        QTest::addColumn<bool>("extraSpacing");
        QTest::newRow("English") << false << false;
        QTest::newRow("German") << true << false;
        QTest::newRow("German, with the extra spacing") << true << true;
    }

    // The minimum-amount field shows its whole placeholder in the
    // program's own translation, in the room the field gives its text.
    void minAmountFieldFitsItsPlaceholder()
    {
        QFETCH(bool, german);
        QFETCH(bool, extraSpacing);
        QTranslator translation;
        // Loaded for the English rows too, but installed for the German ones alone.
        QVERIFY(translation.load(QStringLiteral("de"), QStringLiteral(":/translations/")));
        if (german) QCoreApplication::installTranslator(&translation);
        {
            // The theme is declared before the view that points to it, so it goes last. The inner
            // scope ends both before the translation is removed.
            const PlatformTheme theme(QStringLiteral("test"), false, false, extraSpacing);
            TransactionView view(&theme);
            view.resize(850, 480);
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            // The field is looked up by the translated text, so a missing translation fails at the
            // search and not at the width.
            const QString placeholder = german ? QStringLiteral("Mindestbetrag") : QStringLiteral("Min amount");
            QLineEdit* field = nullptr;
            for (QLineEdit* edit : view.findChildren<QLineEdit*>()) {
                if (edit->placeholderText() == placeholder) field = edit;
            }
            QVERIFY(field);
            const QString shown = yelt_qttest::ShownInField(field, placeholder);
            QVERIFY2(shown == placeholder, qPrintable(QString("%1 shows as %2").arg(placeholder, shown)));
            // Even where the text would fit in less, the field keeps a least width, which is
            // slightly smaller with the extra spacing.
            QVERIFY(field->width() >= (extraSpacing ? 97 : 100));
        }
        if (german) QCoreApplication::removeTranslator(&translation);
    }

    void copyAndLinks()
    {
        node->FundWallet(1);
        OptionsModel* opts = nullptr;
        WalletModel& m = makeModel();
        opts = options.get();
        // Set before the view is attached, since the menu's link actions come from this list. It
        // mixes an empty entry, a word without a host, a usable link and one with the id in its
        // host.
        opts->setData(opts->index(OptionsModel::RowThirdPartyTxUrls, 0),
                      "  | notahost | https://explorer.example/tx/%s | https://%s.evil.example/", Qt::EditRole);
        TransactionView view(nullptr);
        view.attachWalletModel(&m);
        view.show();
        // The bare word has no host: no action and no separator before the first link.
        const QList<QAction*> actions = view.menu()->actions();
        int first = -1;
        QAction* explorer = nullptr;
        // Notes the position of the first link as well as the action itself, so that the entry
        // just before it can be checked.
        for (int i = 0; i < actions.size(); ++i) {
            if (!actions[i]->text().endsWith("example")) continue;
            if (first < 0) first = i;
            if (actions[i]->text() == "explorer.example") explorer = actions[i];
        }
        QVERIFY(explorer);
        QVERIFY(first > 0 && !actions[first - 1]->isSeparator());
        QCOMPARE(actions[first - 1]->text(), QString("Edit label"));

        view.table()->selectRow(0);
        QTest::keyClick(view.table(), Qt::Key_C, Qt::ControlModifier);
        // Read from the row itself, so the comparison covers which row was copied as well as its
        // text.
        const QString summary = view.table()->model()->index(0, 0).data(TransactionTableModel::SummaryTextRole).toString();
        QCOMPARE(QApplication::clipboard()->text(), summary);

        QList<QUrl> opened;
        // Stands in for the desktop's browser and records the address. Returning true reports the
        // link as opened.
        TransactionView::TEST_setUrlOpener([&](const QUrl& url) {
            opened << url;
            return true;
        });
        // The row selected above supplies the id that replaces %s in the link.
        const QString id = view.table()->model()->index(0, 0).data(TransactionTableModel::TxHashTextRole).toString();
        explorer->trigger();
        // Announced ahead of the call: Qt Test swallows one matching warning and fails the test if
        // it does not come, so both refusals need their own line.
        QTest::ignoreMessage(QtWarningMsg, "TransactionView: refused to open a link outside the configured hosts");
        // This template is in the configured list, yet it is refused, because the id would become
        // part of the host. A true result says just that the slot was called, not that a link was
        // opened.
        QVERIFY(QMetaObject::invokeMethod(&view, "openThirdPartyTxUrl", Q_ARG(QString, "https://%s.evil.example/")));
        QTest::ignoreMessage(QtWarningMsg, "TransactionView: refused to open a link outside the configured hosts");
        // A local file address is turned down in the same way.
        QVERIFY(QMetaObject::invokeMethod(&view, "openThirdPartyTxUrl", Q_ARG(QString, "file:///etc/%s")));
        // The real proof of both refusals: the opener was reached once, by the explorer action.
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0], QUrl("https://explorer.example/tx/" + id));
    }
};

YELT_QT_TEST_MAIN(HistoryPagesTests)
#include "historypages_tests.moc"
