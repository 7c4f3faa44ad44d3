// The coin control dialog: the summary's size and fee estimates, the
// numeric column order, the tree's keys, and the dialog over a regtest
// wallet (list and tree mode, locked coins, select all, sorting, settings,
// the shared selection).
#include "common/qt_test.h"
#include "common/wallet_node.h"

#include <qt/corvynunits.h>
#include <qt/guiutil.h>
#include <qt/optionsmodel.h>
#include <qt/wallet/coincontroldialog.h>
#include <qt/coincontroltreewidget.h>
#include <qt/wallet/walletmodel.h>

#include <consensus/tx_verify.h>
#include <policy/feerate.h>
#include <primitives/transaction.h>
#include <script/key.h>
#include <script/pubkey.h>
#include <script/standard.h>
#include <wallet/coincontrol.h>
#include <wallet/options.h>
#include <util/random.h>
#include <wallet/wallet.h>

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStyle>
#include <QTest>
#include <QTreeWidgetItemIterator>
#include <QTranslator>

// Runs the dialog and its static helpers through the Qt test runner, which calls init before and
// cleanup after each test. Size and fee rows go straight to the static estimate with a fake key
// lookup and a flat fee, so they need no node. Wallet tests call startWallet first, attach the
// model to a dialog, then read widgets found by object name. The selection and the pending pay
// amounts are static in CoinControlDialog and outlive a dialog, so they are reset between tests.
// This metatype lets a vector of inputs be a column of a test table.
Q_DECLARE_METATYPE(std::vector<CoinControlInput>)

namespace {

// The first byte of a public key fixes its length: 0x02 goes with 33 bytes, 0x04 with 65. A size
// other than 33 gets 0x04, so callers pass 33 or 65. The rest is filler, as only the length
// matters to the estimates.
CPubKey KeyOfSize(size_t size)
{
    std::vector<unsigned char> bytes(size, 0x11);
    bytes[0] = size == 33 ? 0x02 : 0x04;
    return CPubKey(bytes);
}

// The seed fills the whole id, so FindKey can tell from its first byte which kind of key to hand
// back.
CScript KeyHashScript(unsigned char seed)
{
    CKeyID id;
    std::fill(id.begin(), id.end(), seed);
    return BuildDestinationScript(id);
}

CScript WitnessScript()
{
    WitnessV0KeyHash id;
    std::fill(id.begin(), id.end(), 7);
    return BuildDestinationScript(id);
}

// FindKey knows no id made of 9s, so this input has to be sized without a key.
CScript ScriptHashScript()
{
    CScriptID id;
    std::fill(id.begin(), id.end(), 9);
    return BuildDestinationScript(id);
}

// Keys by the first byte of their id: 1 compressed, 2 uncompressed,
// anything else unknown.
bool FindKey(const CKeyID& id, CPubKey& key)
{
    // On an unknown id the function returns false and leaves key untouched.
    if (*id.begin() == 1) key = KeyOfSize(33);
    else if (*id.begin() == 2) key = KeyOfSize(65);
    else return false;
    return true;
}

// A flat 10 pennik per byte.
CAmount TenPerByte(unsigned int bytes) { return CAmount(bytes) * 10; }

// Searches the whole widget tree below host by object name and gives null when nothing matches, so
// name has to be spelled as in the dialog.
QLabel* Label(QWidget* host, const char* name) { return host->findChild<QLabel*>(QLatin1String(name)); }

// The node with coins of a chosen size.
class CoinsNode : public yelt_qttest::WalletNode
{
public:
    // count blocks whose coinbase pays reward to script, then the blocks
    // that make them spendable.
    void MineCoins(const CScript& script, int count, CAmount reward)
    {
        // Each block is mined on the tip the previous one left, so the coins sit on one chain at
        // rising heights.
        for (int i = 0; i < count; ++i) {
            chain_test::BlockSpec spec;
            spec.coinbaseOutput = script;
            spec.reward = reward;
            Mine(Tip(), spec);
        }
        // These blocks pay to a bare OP_1 instead of the wallet, so they age the coins above
        // without adding new ones. The last coin ends up with COINBASE_MATURITY blocks on top of
        // it.
        MineTo(CScript() << OP_1, COINBASE_MATURITY);
    }
};

} // namespace

// The private slots are the tests, and a slot ending in _data fills the table for the slot of the
// same name. Tests share the members below, which cleanup empties again.
class CoinControlDialogTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<CoinsNode> node;
    // Declared between node and model because the model is built on raw pointers to the wallet and
    // to these options. Members are destroyed in reverse order, so the model goes first even
    // without cleanup.
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<WalletModel> model;

    // Builds node, options and model in the order they depend on each other. With coins at 0 the
    // wallet stays unfunded and the test mines what it needs.
    void startWallet(int coins)
    {
        // Set before the node starts and hands out addresses, so the funded coins pay to legacy
        // key hashes. The 226 bytes expected in checkingSelectsAndSummarises rest on that.
        g_walletSettings.addressType = ADDRESS_TYPE_LEGACY;
        node = std::make_unique<CoinsNode>();
        QVERIFY(node->start());
        if (coins) node->FundWallet(coins);
        options = std::make_unique<OptionsModel>();
        model = std::make_unique<WalletModel>(nullptr, &node->wallet(), options.get());
    }

    QTreeWidget* tree(CoinControlDialog& dialog) { return dialog.findChild<QTreeWidget*>("treeWidget"); }

    // The output rows of the tree, at any level.
    QList<QTreeWidgetItem*> outputRows(CoinControlDialog& dialog)
    {
        // In tree mode address rows have an empty hash column, so a hash of 64 hex digits marks an
        // output. The iterator goes depth first, which keeps the order seen on screen. The rows
        // still belong to the tree, so fetch them again after a mode switch.
        QList<QTreeWidgetItem*> rows;
        QTreeWidgetItemIterator it(tree(dialog));
        for (; *it; ++it) {
            if ((*it)->text(COLUMN_TXHASH).length() == 64) rows.append(*it);
        }
        return rows;
    }

    // Rebuilds the outpoint from the two hidden columns. Pass output rows only, since an address
    // row has no hash to parse.
    COutPoint outpointOf(QTreeWidgetItem* item)
    {
        return COutPoint(uint256S(item->text(COLUMN_TXHASH).toStdString()), item->text(COLUMN_VOUT_INDEX).toUInt());
    }

    // Which way the sort arrow drawn in a header section points: a downward
    // arrow has more of its ink in its upper half.
    static QString arrowDirection(QHeaderView* header, int section)
    {
        // Renders the header into an image, so the result is what the style really draws and not
        // just the indicator's setting.
        const QImage image = header->grab().toImage();
        const int left = header->sectionViewportPosition(section);
        const int right = left + header->sectionSize(section) - 1;
        // Sampled near the top right corner of the section, a spot taken to be clear of both title
        // and arrow.
        const QRgb background = image.pixel(right - 3, 1);
        // The arrow sits at the section's right end, clear of its title.
        const int from = right - qMin(30, header->sectionSize(section) / 3);
        double ink = 0, weighted = 0;
        int top = image.height(), bottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = from; x < right - 1; ++x) {
                // Positive only where a pixel is darker than the background. Lighter pixels come
                // out negative and are skipped below, along with faint shading under 40.
                const int contrast = qGray(background) - qGray(image.pixel(x, y));
                if (contrast < 40) continue;
                ink += contrast;
                weighted += contrast * y;
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
        }
        // bottom keeps its start value of -1 when no pixel was dark enough, which also avoids
        // dividing by zero ink.
        if (bottom < 0) return QStringLiteral("none");
        // Compares the ink's centre of gravity with the middle of the rows it covers. A downward
        // arrow on rows 4 to 8 with 9, 7, 5, 3 and 1 equally dark pixels has its centre at 130 /
        // 25 = 5.2, above the middle of 6, so it reads as down.
        return weighted / ink < (top + bottom) / 2.0 ? QStringLiteral("down") : QStringLiteral("up");
    }

private Q_SLOTS:
    // A default QSettings takes its place from these two names. Setting them before the first test
    // keeps the clear() in init away from the settings of the program itself.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("Yeltcoin");
        QCoreApplication::setApplicationName("Yeltcoin-Qt-coincontrol-tests");
    }

    // Gives each test default settings and an empty shared selection. Without it a coin checked or
    // a column sorted in one test would turn up in the next dialog.
    void init()
    {
        QSettings().clear();
        CoinControlDialog::sharedOptions().Reset();
        CoinControlDialog::pendingPayAmounts.clear();
        CoinControlDialog::anySubtractFee = false;
    }

    void cleanup()
    {
        // The model goes before the options and the wallet it points to, and the node is stopped
        // before it is destroyed.
        model.reset();
        options.reset();
        // Tests that work without a wallet never call startWallet, so node can be null here.
        if (node) node->stop();
        node.reset();
        // Undoes the address type set in startWallet, which is global.
        g_walletSettings = WalletSettings{};
    }

    // The column names and types have to match the QFETCH and QTEST calls in summaryEstimates, and
    // each row streams its values in the order of the columns. At the flat rate the base fee is
    // ten times the estimated size, so 226 bytes cost 2260.
    void summaryEstimates_data()
    {
        QTest::addColumn<std::vector<CoinControlInput>>("inputs");
        QTest::addColumn<QList<CAmount>>("pay");
        QTest::addColumn<bool>("subtract");
        QTest::addColumn<CAmount>("dustRate");
        QTest::addColumn<unsigned int>("bytes");
        QTest::addColumn<CAmount>("change");
        QTest::addColumn<CAmount>("fee");
        QTest::addColumn<bool>("dust");

        const CAmount coin = 100000000;
        // Seed 1 makes FindKey return a compressed key, which counts as a 148 byte input.
        const std::vector<CoinControlInput> one = {{coin, KeyHashScript(1)}};
        // With no inputs the result is zero throughout, even though a payment is waiting.
        QTest::newRow("nothing selected") << std::vector<CoinControlInput>{} << QList<CAmount>{coin / 2} << false
                                          << CAmount(3000) << 0u << CAmount(0) << CAmount(0) << false;
        // 148 + 2 x 34 + 10 with change kept.
        QTest::newRow("compressed key, change") << one << QList<CAmount>{coin / 2} << false << CAmount(3000) << 226u
                                                << CAmount(coin / 2 - 2260) << CAmount(2260) << false;
        // The change would be 0: its output goes, 34 bytes fewer.
        QTest::newRow("compressed key, no change") << one << QList<CAmount>{coin - 2260} << false << CAmount(3000)
                                                   << 192u << CAmount(0) << CAmount(2260) << false;
        // No amounts on the page: two outputs are counted, change stays 0.
        QTest::newRow("no pay amounts") << one << QList<CAmount>{} << false << CAmount(3000) << 226u << CAmount(0)
                                        << CAmount(2260) << false;
        // An uncompressed key is 65 - 33 = 32 bytes longer, so the input takes 180 and the total
        // 180 + 68 + 10 = 258.
        QTest::newRow("uncompressed key") << std::vector<CoinControlInput>{{coin, KeyHashScript(2)}}
                                          << QList<CAmount>{coin / 2} << false << CAmount(3000) << 258u
                                          << CAmount(coin / 2 - 2580) << CAmount(2580) << false;
        // FindKey fails for seed 3, and the input is then sized like one with a compressed key, at
        // 148 bytes.
        QTest::newRow("unknown key") << std::vector<CoinControlInput>{{coin, KeyHashScript(3)}}
                                     << QList<CAmount>{coin / 2} << false << CAmount(3000) << 226u
                                     << CAmount(coin / 2 - 2260) << CAmount(2260) << false;
        // A script hash gets the same 148 bytes as an unknown key, so the total is again 226.
        QTest::newRow("script hash") << std::vector<CoinControlInput>{{coin, ScriptHashScript()}}
                                     << QList<CAmount>{coin / 2} << false << CAmount(3000) << 226u
                                     << CAmount(coin / 2 - 2260) << CAmount(2260) << false;
        // 67 + 68 + 10 + 2 + one input.
        QTest::newRow("witness") << std::vector<CoinControlInput>{{coin, WitnessScript()}} << QList<CAmount>{coin / 2}
                                 << false << CAmount(3000) << 148u << CAmount(coin / 2 - 1480) << CAmount(1480)
                                 << false;
        // Inputs of 148 and 180, three outputs of 34 (two payees and the change) and 10 make 440.
        // The change is two coins less one coin paid less the fee of 4400.
        QTest::newRow("two inputs, two payees")
            << std::vector<CoinControlInput>{{coin, KeyHashScript(1)}, {coin, KeyHashScript(2)}}
            << QList<CAmount>{coin / 2, coin / 2} << false << CAmount(3000) << 440u
            << CAmount(coin - 4400) << CAmount(4400) << false;
        // A small change that is dust goes to the fee.
        QTest::newRow("dust change to fee") << one << QList<CAmount>{coin - 2260 - 500} << false << CAmount(3000)
                                            << 192u << CAmount(0) << CAmount(2760) << false;
        // At 3000 per kB the dust line of the probe output is 543: 600 stays.
        QTest::newRow("small change kept") << one << QList<CAmount>{coin - 2260 - 600} << false << CAmount(3000)
                                           << 226u << CAmount(600) << CAmount(2260) << false;
        // A change of 1000000 or more is never tested for dust.
        QTest::newRow("large change not tested")
            << one << QList<CAmount>{coin - 2260 - 1000000} << false << CAmount(1000000000) << 226u
            << CAmount(1000000) << CAmount(2260) << true;
        // Subtracting the fee from the whole selection: no change output.
        QTest::newRow("subtract, everything") << one << QList<CAmount>{coin} << true << CAmount(3000) << 192u
                                              << CAmount(0) << CAmount(1920) << false;
        // The payees bear the fee here, so the change is the plain difference of coin and payment,
        // with no 2260 taken off.
        QTest::newRow("subtract, with change") << one << QList<CAmount>{coin / 2} << true << CAmount(3000) << 226u
                                               << CAmount(coin / 2) << CAmount(2260) << false;
        // The amount of 0 still counts as an output: 148 + 3 x 34 + 10 = 260. The amount of 100
        // lies under the dust line of 543 and sets the flag.
        QTest::newRow("dust pay amount") << one << QList<CAmount>{100, 0} << false << CAmount(3000) << 260u
                                         << CAmount(coin - 100 - 2600) << CAmount(2600) << true;
    }

    void summaryEstimates()
    {
        QFETCH(std::vector<CoinControlInput>, inputs);
        QFETCH(QList<CAmount>, pay);
        QFETCH(bool, subtract);
        QFETCH(CAmount, dustRate);
        // The estimate is static and gets its key lookup, fee function and dust rate as arguments,
        // so no dialog or wallet is involved.
        const CoinControlSummary s =
            CoinControlDialog::estimateSummary(inputs, pay, subtract, FindKey, TenPerByte, CFeeRatePerKB(dustRate));
        QTEST(s.bytes, "bytes");
        QTEST(s.change, "change");
        // The fee can exceed ten times the bytes. In the row without change it was worked out for
        // 226 bytes and stays 2260 after the output is dropped and the size falls to 192. In the
        // dust change row the 500 left over is added, giving 2760.
        QTEST(s.fee, "fee");
        // The flag speaks of the pay amounts, not of the change: the dropped change of 500 leaves
        // it off. In the large change row the dust line is 543 x 1000000000 / 3000 = 181000000,
        // above the payment of 98997740, so it is on although the change is kept.
        QTEST(s.dust, "dust");
        QCOMPARE(s.quantity, unsigned(inputs.size()));
        CAmount total = 0;
        for (const auto& input : inputs) total += input.value;
        QCOMPARE(s.amount, total);
        // This is the selection less the fee, with the payments not taken off, and it stops at 0.
        QCOMPARE(s.afterFee, std::max<CAmount>(total - s.fee, 0));
    }

    void numericColumnsSortByValue()
    {
        QTreeWidget widget;
        widget.setColumnCount(8);
        // Chosen so the two orders differ: by value 9, 10, 100, but as text 10, 100, 9.
        const qlonglong values[] = {9, 100, 10};
        for (const qlonglong v : values) {
            auto* item = new CCoinControlWidgetItem(&widget);
            // The label column gets the same text and sort key as the others, so a different order
            // there can only come from the column itself.
            for (int column : {COLUMN_AMOUNT, COLUMN_DATE, COLUMN_CONFIRMATIONS, COLUMN_LABEL}) {
                item->setText(column, QString::number(v));
                item->setData(column, Qt::UserRole, v);
            }
        }
        // The first and last rows are enough to tell the orders apart, since text order would put
        // 10 first and 9 last.
        for (int column : {COLUMN_AMOUNT, COLUMN_DATE, COLUMN_CONFIRMATIONS}) {
            widget.sortItems(column, Qt::AscendingOrder);
            QCOMPARE(widget.topLevelItem(0)->text(column), QStringLiteral("9"));
            QCOMPARE(widget.topLevelItem(2)->text(column), QStringLiteral("100"));
        }
        // The label column keeps the text order.
        widget.sortItems(COLUMN_LABEL, Qt::AscendingOrder);
        QCOMPARE(widget.topLevelItem(0)->text(COLUMN_LABEL), QStringLiteral("10"));
        QCOMPARE(widget.topLevelItem(2)->text(COLUMN_LABEL), QStringLiteral("9"));
    }

    void treeKeys()
    {
        // The tree needs a dialog as its parent, because Escape is expected to close the window
        // around it.
        QDialog dialog;
        auto* widget = new CoinControlTreeWidget(&dialog);
        auto* row = new QTreeWidgetItem(widget);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        // Starts half checked, the state of an address with only some of its coins chosen. The
        // first Space has to complete it, and the second clears it.
        row->setCheckState(0, Qt::PartiallyChecked);
        // Space acts on the current row, so without this the key would have nothing to toggle.
        widget->setCurrentItem(row);
        QTest::keyClick(widget, Qt::Key_Space);
        QCOMPARE(row->checkState(0), Qt::Checked);
        QTest::keyClick(widget, Qt::Key_Space);
        QCOMPARE(row->checkState(0), Qt::Unchecked);
        dialog.show();
        // Set to the opposite of the expected result, so only the key press can turn it into
        // Accepted.
        dialog.setResult(QDialog::Rejected);
        QTest::keyClick(widget, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        // A plain QDialog rejects on Escape. Here the key closes the dialog as accepted, the same
        // result as the OK button.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void copyTexts()
    {
        const QString approx(QChar(0x2248));
        // The first flag cuts the text at the space before the unit, the second drops the leading
        // approximation sign.
        QCOMPARE(CoinControlCopyText(approx + "0.00002260 YQC", true, true), QStringLiteral("0.00002260"));
        QCOMPARE(CoinControlCopyText("1.00000000 YQC", true, false), QStringLiteral("1.00000000"));
        QCOMPARE(CoinControlCopyText(approx + "226", false, true), QStringLiteral("226"));
        // With no space and no sign to find, the text comes back whole, and its first letter is
        // not mistaken for the sign.
        QCOMPARE(CoinControlCopyText("nospace", true, true), QStringLiteral("nospace"));
    }

    // The wallet holds a coin but none is checked, and init has emptied the pay amounts.
    void emptySelectionShowsZeros()
    {
        startWallet(1);
        CoinControlDialog dialog(nullptr);
        dialog.attachWalletModel(model.get());
        QCOMPARE(Label(&dialog, "labelCoinControlQuantity")->text(), QStringLiteral("0"));
        // A plain 0 without the approximation sign that the estimate of a real selection carries.
        QCOMPARE(Label(&dialog, "labelCoinControlBytes")->text(), QStringLiteral("0"));
        QCOMPARE(Label(&dialog, "labelCoinControlFee")->text(), CorvynUnits::formatAmountWithUnit(0, 0));
        QCOMPARE(Label(&dialog, "labelCoinControlLowOutput")->text(), QStringLiteral("no"));
        // Nothing to pay: dust and change are greyed out.
        QVERIFY(!Label(&dialog, "labelCoinControlChange")->isEnabled());
        QVERIFY(!Label(&dialog, "labelCoinControlLowOutputText")->isEnabled());
    }

    void listAndTreeModes()
    {
        startWallet(3);
        CoinControlDialog dialog(nullptr);
        dialog.attachWalletModel(model.get());
        QTreeWidget* t = tree(dialog);
        // List mode by default: three outputs at the top level, each with
        // its address, the hidden id and index, and the sort keys.
        QCOMPARE(t->topLevelItemCount(), 3);
        // Row striping also tells the modes apart, as it is on in the list and off in the tree.
        QVERIFY(t->alternatingRowColors());
        for (QTreeWidgetItem* row : outputRows(dialog)) {
            QVERIFY(!row->text(COLUMN_ADDRESS).isEmpty());
            // The sort key is the amount in the smallest unit. 50 x 100000000 is 5000000000, too
            // big for a 32 bit int, hence the qlonglong.
            QCOMPARE(row->data(COLUMN_AMOUNT, Qt::UserRole).toLongLong(), qlonglong(50) * 100000000);
            QVERIFY(row->data(COLUMN_CONFIRMATIONS, Qt::UserRole).toLongLong() > 0);
            QCOMPARE(row->text(COLUMN_LABEL), QStringLiteral("(no label)"));
        }
        QVERIFY(t->isColumnHidden(COLUMN_TXHASH));
        QVERIFY(t->isColumnHidden(COLUMN_VOUT_INDEX));
        QCOMPARE(t->columnWidth(COLUMN_ADDRESS), 320);
        QCOMPARE(t->headerItem()->text(0), QString());

        // The click switches the mode at once. The tree widget stays the same object, so t remains
        // usable, but its rows have to be read anew.
        dialog.findChild<QRadioButton*>("radioTreeMode")->click();
        QVERIFY(!t->alternatingRowColors());
        int outputs = 0;
        // How the three coins spread over addresses is left open. Each address row is checked
        // against its own child count, and the sum at the end has to come to 3.
        for (int i = 0; i < t->topLevelItemCount(); ++i) {
            QTreeWidgetItem* address = t->topLevelItem(i);
            QCOMPARE(address->text(0), QStringLiteral("(%1)").arg(address->childCount()));
            QVERIFY(address->text(COLUMN_TXHASH).isEmpty());
            // An address row's sort key is the total of its coins, so two coins of 50 give
            // 10000000000.
            QCOMPARE(address->data(COLUMN_AMOUNT, Qt::UserRole).toLongLong(),
                     qlonglong(50) * 100000000 * address->childCount());
            // An output to the row's own address leaves the address blank.
            QVERIFY(address->child(0)->text(COLUMN_ADDRESS).isEmpty());
            outputs += address->childCount();
        }
        QCOMPARE(outputs, 3);
    }

    void checkingSelectsAndSummarises()
    {
        startWallet(2);
        CoinControlDialog dialog(nullptr);
        dialog.attachWalletModel(model.get());
        // Set after the model is attached, so the labels pick it up with the next change of the
        // selection, which is the check below.
        CoinControlDialog::pendingPayAmounts = {100000000};
        QTreeWidgetItem* row = outputRows(dialog).first();
        // Setting the state emits the tree's change signal, and the dialog updates the shared
        // selection and the labels before the call returns.
        row->setCheckState(0, Qt::Checked);
        QVERIFY(CoinControlDialog::sharedOptions().selectedOutpoints.count(outpointOf(row)));
        QCOMPARE(Label(&dialog, "labelCoinControlQuantity")->text(), QStringLiteral("1"));
        // A legacy key of the wallet: compressed, so 148 + 2 x 34 + 10.
        QCOMPARE(Label(&dialog, "labelCoinControlBytes")->text(), QString(QChar(0x2248)) + "226");
        // With an amount to pay the change means something, so its label is no longer greyed out
        // as it is in emptySelectionShowsZeros.
        QVERIFY(Label(&dialog, "labelCoinControlChange")->isEnabled());
        // The caption and the value share one tooltip, so hovering over either explains how far
        // the estimate can be off.
        QCOMPARE(Label(&dialog, "labelCoinControlFeeText")->toolTip(), Label(&dialog, "labelCoinControlFee")->toolTip());
        QVERIFY(Label(&dialog, "labelCoinControlFee")->toolTip().startsWith("Can vary +/- "));

        row->setCheckState(0, Qt::Unchecked);
        QVERIFY(!CoinControlDialog::sharedOptions().HasSelection());

        // The selection outlives the dialog and checks the row of the next one.
        outputRows(dialog).last()->setCheckState(0, Qt::Checked);
        // Kept as a value, because rows of the second dialog are different objects and can be
        // matched only by outpoint.
        const COutPoint chosen = outpointOf(outputRows(dialog).last());
        CoinControlDialog again(nullptr);
        again.attachWalletModel(model.get());
        for (QTreeWidgetItem* r : outputRows(again)) {
            QCOMPARE(r->checkState(0), outpointOf(r) == chosen ? Qt::Checked : Qt::Unchecked);
        }
    }

    void lockedCoinNeverStaysChecked()
    {
        startWallet(2);
        // A coin selected before it was locked is dropped from the selection.
        {
            CoinControlDialog dialog(nullptr);
            dialog.attachWalletModel(model.get());
            QTreeWidgetItem* row = outputRows(dialog).first();
            row->setCheckState(0, Qt::Checked);
            COutPoint outpoint = outpointOf(row);
            // Locked through the model while it is checked, so the shared selection still holds it
            // when this dialog goes away. The next dialog has to drop it on loading the coins.
            model->lockOutpoint(outpoint);
        }
        CoinControlDialog dialog(nullptr);
        dialog.attachWalletModel(model.get());
        QVERIFY(!CoinControlDialog::sharedOptions().HasSelection());
        QLabel* locked = Label(&dialog, "labelLocked");
        // The dialog is never shown in this test, so isVisible() would be false whatever its
        // state. isHidden() reports only whether the label itself was hidden.
        QVERIFY(!locked->isHidden());
        QCOMPARE(locked->text(), QStringLiteral("(1 locked)"));

        QTreeWidgetItem* lockedRow = nullptr;
        for (QTreeWidgetItem* r : outputRows(dialog)) {
            // The locked row is found by asking the model, since its place in the list depends on
            // the sort order.
            if (model->isCoinLocked(outpointOf(r).hash, outpointOf(r).n)) lockedRow = r;
        }
        QVERIFY(lockedRow);
        QVERIFY(lockedRow->isDisabled());
        QVERIFY(!lockedRow->icon(0).isNull());

        // Checking its address row in tree mode leaves it unchecked.
        dialog.findChild<QRadioButton*>("radioTreeMode")->click();
        // Checking an address passes down to its coins. The loop covers both cases, the two coins
        // under one address or under two.
        for (int i = 0; i < tree(dialog)->topLevelItemCount(); ++i) {
            tree(dialog)->topLevelItem(i)->setCheckState(0, Qt::Checked);
        }
        for (QTreeWidgetItem* r : outputRows(dialog)) {
            const COutPoint o = outpointOf(r);
            const bool isLocked = model->isCoinLocked(o.hash, o.n);
            QCOMPARE(r->checkState(0), isLocked ? Qt::Unchecked : Qt::Checked);
            // The check boxes and the shared selection have to agree, so both are compared for
            // each coin.
            QCOMPARE(bool(CoinControlDialog::sharedOptions().selectedOutpoints.count(o)), !isLocked);
        }

        // Select all leaves it out as well, and a second click clears everything.
        dialog.findChild<QRadioButton*>("radioListMode")->click();
        // One button does both jobs: it clears when something is checked and selects when nothing
        // is.
        auto* all = dialog.findChild<QPushButton*>("pushButtonSelectAll");
        all->click(); // some are checked: everything off
        QVERIFY(!CoinControlDialog::sharedOptions().HasSelection());
        all->click();
        // One of the two coins is locked, so selecting everything picks just the other.
        QCOMPARE(CoinControlDialog::sharedOptions().selectedOutpoints.size(), size_t(1));
        QCOMPARE(Label(&dialog, "labelCoinControlQuantity")->text(), QStringLiteral("1"));
    }

    void spentSelectionIsDropped()
    {
        startWallet(1);
        // The wallet holds no output with this made-up hash, so it acts like a coin that has been
        // spent. Attaching the model has to remove it, or the summary would count a coin with no
        // row.
        CoinControlDialog::sharedOptions().selectedOutpoints.insert(COutPoint(uint256S(std::string(64, 'a')), 0));
        CoinControlDialog dialog(nullptr);
        dialog.attachWalletModel(model.get());
        QVERIFY(!CoinControlDialog::sharedOptions().HasSelection());
        QCOMPARE(Label(&dialog, "labelCoinControlQuantity")->text(), QStringLiteral("0"));
    }

    void sortingAndSettings()
    {
        startWallet(1);
        {
            // Sorting and its settings work before a model is attached. The inner scope destroys
            // the dialog, so the settings below are read after it has gone.
            CoinControlDialog dialog(nullptr);
            // init cleared the settings, so these are the defaults: biggest amount first.
            QCOMPARE(dialog.sortColumn(), int(COLUMN_AMOUNT));
            QCOMPARE(dialog.sortOrder(), Qt::DescendingOrder);
            QHeaderView* header = tree(dialog)->header();
            // A new label column sorts ascending, a new date column descending,
            // and the same column twice toggles.
            Q_EMIT header->sectionClicked(COLUMN_LABEL);
            QCOMPARE(dialog.sortColumn(), int(COLUMN_LABEL));
            QCOMPARE(dialog.sortOrder(), Qt::AscendingOrder);
            Q_EMIT header->sectionClicked(COLUMN_LABEL);
            QCOMPARE(dialog.sortOrder(), Qt::DescendingOrder);
            Q_EMIT header->sectionClicked(COLUMN_DATE);
            QCOMPARE(dialog.sortColumn(), int(COLUMN_DATE));
            QCOMPARE(dialog.sortOrder(), Qt::DescendingOrder);
            // The check box column cannot be sorted by. The click changes nothing, and the
            // indicator has to stay on the date.
            Q_EMIT header->sectionClicked(COLUMN_CHECKBOX);
            QCOMPARE(dialog.sortColumn(), int(COLUMN_DATE));
            QCOMPARE(header->sortIndicatorSection(), int(COLUMN_DATE));
            dialog.findChild<QRadioButton*>("radioTreeMode")->click();
        }
        // QSettings objects in one process share their values, so this one sees at once what the
        // dialogs store and they see the keys removed below.
        QSettings settings;
        // false stands for tree mode, which the last click in the block above chose.
        QCOMPARE(settings.value("nCoinControlMode").toBool(), false);
        QCOMPARE(settings.value("nCoinControlSortColumn").toInt(), int(COLUMN_DATE));
        // 1 is the value of Qt::DescendingOrder.
        QCOMPARE(settings.value("nCoinControlSortOrder").toInt(), 1);
        {
            CoinControlDialog dialog(nullptr);
            QVERIFY(dialog.findChild<QRadioButton*>("radioTreeMode")->isChecked());
            QCOMPARE(dialog.sortColumn(), int(COLUMN_DATE));
        }
        // Without the mode key the dialog opens in list mode.
        settings.remove("nCoinControlMode");
        // The date column's key is still stored, yet without the order key the dialog goes back to
        // sorting by amount. The column counts only together with its order.
        settings.remove("nCoinControlSortOrder");
        CoinControlDialog dialog(nullptr);
        QVERIFY(dialog.findChild<QRadioButton*>("radioListMode")->isChecked());
        QCOMPARE(dialog.sortColumn(), int(COLUMN_AMOUNT));
    }

    // The header's arrow points the way the values run down the rows: down
    // while the biggest amount is on top, up once a click turns the order.
    void sortArrowFollowsTheRows_data()
    {
        // The order is kept as an int to match the cast in the test, since QTEST needs the column
        // and the value to have the same type.
        QTest::addColumn<int>("clicks");
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("arrow");
        QTest::newRow("opened, descending") << 0 << int(Qt::DescendingOrder) << "down";
        QTest::newRow("clicked, ascending") << 1 << int(Qt::AscendingOrder) << "up";
        QTest::newRow("clicked twice, descending") << 2 << int(Qt::DescendingOrder) << "down";
    }

    void sortArrowFollowsTheRows()
    {
        QFETCH(int, clicks);
        // No wallet is needed, because the header draws its arrow over an empty tree too.
        CoinControlDialog dialog(nullptr);
        dialog.resize(1000, 400);
        dialog.show();
        // The header has its final section sizes once the window is on screen, and arrowDirection
        // measures in those.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QHeaderView* header = tree(dialog)->header();
        // Emitting the signal stands in for a mouse click, so the test does not depend on where
        // the section lies. An even number of clicks brings back the descending order.
        for (int i = 0; i < clicks; ++i) Q_EMIT header->sectionClicked(COLUMN_AMOUNT);
        QTEST(int(dialog.sortOrder()), "order");
        QTEST(arrowDirection(header, COLUMN_AMOUNT), "arrow");
    }

    void columnsFitTheirTexts_data()
    {
        QTest::addColumn<bool>("german");
        QTest::addColumn<bool>("treeMode");
        QTest::newRow("English") << false << false;
        QTest::newRow("German") << true << false;
        QTest::newRow("German, tree mode") << true << true;
    }

    // In the program's own translation, every column title fits its
    // section with room for the sort arrow, and a coin's whole date and
    // time fit the date column (the widest day of the year too). Whether
    // the dialog opens wide enough to show them all needs a real screen:
    // coincontroldialog_x11_tests.
    void columnsFitTheirTexts()
    {
        QFETCH(bool, german);
        QFETCH(bool, treeMode);
        QTranslator translation;
        // Loaded for the English row as well, so a translation missing from the resources fails
        // there too. Only the German rows install it.
        QVERIFY(translation.load(QStringLiteral("de"), QStringLiteral(":/translations/")));
        // Installed before the dialog exists, because its texts are translated while it is built.
        if (german) QCoreApplication::installTranslator(&translation);
        startWallet(1);
        {
            // The inner scope ends the dialog before the translator is removed, so the removal
            // does not retranslate a live window.
            CoinControlDialog dialog(nullptr);
            dialog.attachWalletModel(model.get());
            if (treeMode) dialog.findChild<QRadioButton*>("radioTreeMode")->click();
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QTreeWidget* t = tree(dialog);
            QHeaderView* header = t->header();
            // Proves the translation took effect. Otherwise the German rows would measure English
            // titles and pass for the wrong reason.
            if (german) QCOMPARE(t->headerItem()->text(COLUMN_LABEL), QStringLiteral("Empfangen mit Bezeichnung"));
            // Relies on the columns from amount to confirmations being consecutive in the enum.
            for (int column = COLUMN_AMOUNT; column <= COLUMN_CONFIRMATIONS; ++column) {
                const QString title = t->headerItem()->text(column);
                const int margins = 2 * t->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
                // Takes the larger of the bare title with its margins and the header's own size
                // hint, which also allows for the sort arrow when the section shows one.
                const int needed = std::max(header->fontMetrics().horizontalAdvance(title) + margins,
                                            header->sectionSizeHint(column));
                const int width = header->sectionSize(column);
                QVERIFY2(width >= needed,
                         qPrintable(QString("%1: %2 wide, needs %3").arg(title).arg(width).arg(needed)));
            }
            QTreeWidgetItem* row = outputRows(dialog).first();
            // The delegate's text margins, as it elides a text that lacks them.
            const int cellMargins = 2 * (t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1);
            // Day, month, hour and minute have two digits each, so the text is as long as the
            // format makes it.
            const QDateTime widest(QDate(2026, 12, 28), QTime(23, 59));
            for (const QString& date : {row->text(COLUMN_DATE), GUIUtil::formatUnixTime(widest.toSecsSinceEpoch())}) {
                // With a focus margin of 2 the cell loses 2 x (2 + 1) = 6 pixels, so a column of
                // 136 leaves 130 for the text.
                const int room = t->columnWidth(COLUMN_DATE) - cellMargins;
                // elidedText returns the text unchanged when it fits and a shortened one
                // otherwise, so comparing the two shows whether the cell cuts it.
                const QString shown = t->fontMetrics().elidedText(date, Qt::ElideRight, room);
                QVERIFY2(shown == date, qPrintable(QString("%1 shows as %2 in %3 pixels").arg(date, shown).arg(room)));
            }
        }
        // The translator is a local object, so it is taken out before it goes out of scope and the
        // next row starts in English.
        if (german) QCoreApplication::removeTranslator(&translation);
    }

    void amountColumnFitsItsAmounts_data()
    {
        QTest::addColumn<bool>("treeMode");
        QTest::newRow("list mode") << false;
        QTest::newRow("tree mode, an address's total") << true;
    }

    // Every amount shows whole: the coins, and in tree mode the total of
    // an address that holds many of them.
    void amountColumnFitsItsAmounts()
    {
        QFETCH(bool, treeMode);
        startWallet(0);
        // NewScript is called once, so the 22 coins share one address. That gives a single address
        // row in tree mode with a total of 22 x 500 = 11000, two digits longer than any one coin.
        node->MineCoins(node->NewScript(), 22, 500 * COIN);
        CoinControlDialog dialog(nullptr);
        dialog.attachWalletModel(model.get());
        if (treeMode) dialog.findChild<QRadioButton*>("radioTreeMode")->click();
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTreeWidget* t = tree(dialog);
        QCOMPARE(t->topLevelItemCount(), treeMode ? 1 : 22);
        // Makes sure the long total is really there, as the fit check below would prove little
        // without it.
        if (treeMode)
            QCOMPARE(t->topLevelItem(0)->text(COLUMN_AMOUNT),
                     CorvynUnits::formatAmount(CorvynUnits::UnitCoin, 22 * 500 * COIN));
        // The delegate's text margins, as it elides a text that lacks them.
        const int cellMargins = 2 * (t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1);
        const int room = t->columnWidth(COLUMN_AMOUNT) - cellMargins;
        // Walks address rows and their children alike. The tree's indentation takes room from the
        // first column only, so the same width holds for both levels.
        for (QTreeWidgetItemIterator it(t); *it; ++it) {
            const QString amount = (*it)->text(COLUMN_AMOUNT);
            const QString shown = t->fontMetrics().elidedText(amount, Qt::ElideRight, room);
            QVERIFY2(shown == amount, qPrintable(QString("%1 shows as %2 in %3 pixels").arg(amount, shown).arg(room)));
        }
    }

    void okAccepts()
    {
        CoinControlDialog dialog(nullptr);
        // Starts from the opposite result, so Accepted can only come from the button. A click
        // through code works without showing the dialog.
        dialog.setResult(QDialog::Rejected);
        dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
};

// The class with Q_OBJECT sits in a source file, so the generated moc code is included below it.
// Without that include the program would not link.
YELT_QT_TEST_MAIN(CoinControlDialogTests)
#include "coincontroldialog_tests.moc"
