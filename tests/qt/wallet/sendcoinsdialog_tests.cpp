// The send page over a regtest wallet: a whole send through the
// confirmation box, the confirmation-target table and the fee settings with
// their migration, the send-status messages, the escaped confirmation text,
// the fallback-fee warning, the custom change address and the rows.
#include "common/qt_test.h"
#include "common/wallet_node.h"

#include <qt/corvynamountfield.h>
#include <qt/corvynunits.h>
#include <qt/optionsmodel.h>
#include <qt/paymentrequestplus.h>
#include <qt/qvalidatedlineedit.h>
#include <qt/wallet/coincontroldialog.h>
#include <qt/wallet/sendcoinsdialog.h>
#include <qt/wallet/sendcoinsentry.h>
#include <qt/wallet/sendconfirmationdialog.h>
#include <qt/wallet/walletmodel.h>
#include <qt/wallet/walletmodeltransaction.h>

#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <policy/txfee_limit.h>
#include <script/key.h>
#include <script/pubkey.h>
#include <util/random.h>
#include <util/ui_interface.h>
#include <wallet/coincontrol.h>
#include <wallet/options.h>
#include <wallet/wallet.h>

#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QScrollArea>
#include <QFrame>
#include <QTest>
#include <QVBoxLayout>

// Lets a CAmount be stored in a QVariant, which QSignalSpy needs to record signal arguments of
// this type. initTestCase() also registers the name for lookup at run time.
Q_DECLARE_METATYPE(CAmount)

namespace {

// Finds a descendant by object name and aborts the whole test program if there is none, so callers
// use the result without a null check. Names such as "payTo" occur once per recipient row; pass
// the row as parent, not the page, when there can be several.
template <typename T>
T* Child(QObject* parent, const char* name)
{
    T* child = parent->findChild<T*>(QLatin1String(name));
    if (!child) qFatal("no child %s", name);
    return child;
}

// Reads the rows from the layout, so the list follows the order on the page, which findChildren()
// wouldn't promise.
QList<SendCoinsEntry*> Rows(SendCoinsDialog& page)
{
    QList<SendCoinsEntry*> rows;
    auto* entries = Child<QVBoxLayout>(&page, "entries");
    for (int i = 0; i < entries->count(); ++i) {
        auto* row = qobject_cast<SendCoinsEntry*>(entries->itemAt(i)->widget());
        // The cast gives null for layout items that aren't rows. isHidden() is true only for a
        // widget hidden explicitly, so this also works on a page that was never shown, where
        // isVisible() would be false for each row.
        if (row && !row->isHidden()) rows.append(row);
    }
    return rows;
}

} // namespace

// Each test that needs a wallet calls startWallet() and then builds its page as a local. The page
// is therefore destroyed when the test function returns, before cleanup() takes away the model and
// the node under it.
class SendCoinsDialogTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<yelt_qttest::WalletNode> node;
    // Handed to the model as a raw pointer, so it must live longer than the model.
    std::unique_ptr<OptionsModel> options;
    // Refers to both the node's wallet and the options, which is why cleanup() resets it first.
    std::unique_ptr<WalletModel> model;

    // Not a slot, so QtTest doesn't run it as a test. With 0 coins the funding is skipped, which
    // is enough for tests that only look at the page's controls. The address type is set before
    // the node starts; cleanup() restores it.
    void startWallet(int coins)
    {
        g_walletSettings.addressType = ADDRESS_TYPE_LEGACY;
        node = std::make_unique<yelt_qttest::WalletNode>();
        QVERIFY(node->start());
        if (coins) node->FundWallet(coins);
        options = std::make_unique<OptionsModel>();
        model = std::make_unique<WalletModel>(nullptr, &node->wallet(), options.get());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The names select the settings store that init() empties before each test, so they have
        // to be this program's own.
        QCoreApplication::setOrganizationName("Yeltcoin");
        QCoreApplication::setApplicationName("Yeltcoin-Qt-send-tests");
        qRegisterMetaType<CAmount>("CAmount");
        // The page reads the selected network's block spacing, as start-up selects it.
        SelectChainParams("regtest");
    }

    // QtTest runs this before each test function and again for each data row. The page writes
    // settings when it is built and when it is destroyed, and the coin control options are static,
    // so without this one row's leftovers would decide the next row's result.
    void init()
    {
        QSettings().clear();
        CoinControlDialog::sharedOptions().Reset();
    }

    // Runs after a failed test too. The order follows the references: the model uses the options
    // and the wallet, and the node is stopped before it is destroyed.
    void cleanup()
    {
        model.reset();
        options.reset();
        // Some tests build a page without a wallet and never make a node.
        if (node) node->stop();
        node.reset();
        // startWallet() changed this global, so the defaults are put back for the next test.
        g_walletSettings = WalletSettings{};
    }

    // The rows "index 0" to "index 8" cover the whole table; "below" and "above" check that an
    // index outside it is clamped to the nearest end, so -1 gives 2 and 9 gives 1008.
    void confirmTargetTable_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("target");
        const int targets[] = {2, 4, 6, 12, 24, 48, 144, 504, 1008};
        for (int i = 0; i < 9; ++i) QTest::addRow("index %d", i) << i << targets[i];
        QTest::newRow("below") << -1 << 2;
        QTest::newRow("above") << 9 << 1008;
    }

    void confirmTargetTable()
    {
        QFETCH(int, index);
        QFETCH(int, target);
        QCOMPARE(SendCoinsDialog::confirmTargetAt(index), target);
        // The way back is checked only inside the table. A clamped index can't return: -1 gives
        // target 2, and target 2 gives index 0.
        if (index >= 0 && index < 9) QCOMPARE(SendCoinsDialog::confirmTargetIndexFor(target), index);
    }

    // A target that isn't in the table goes to the first entry that is not smaller: 3 becomes 4 at
    // index 1, and 5 becomes 6 at index 2. Above the largest entry, 1008, the last index 8 is
    // used.
    void confirmTargetIndexForOthers()
    {
        QCOMPARE(SendCoinsDialog::confirmTargetIndexFor(0), 0);
        QCOMPARE(SendCoinsDialog::confirmTargetIndexFor(3), 1);
        QCOMPARE(SendCoinsDialog::confirmTargetIndexFor(5), 2);
        QCOMPARE(SendCoinsDialog::confirmTargetIndexFor(1009), 8);
        QCOMPARE(SendCoinsDialog::confirmTargetIndexFor(2000), 8);
    }

    // An invalid QVariant stands for a key that isn't stored, so a missing value and a stored zero
    // are separate cases.
    void feeRadioFromSettings_data()
    {
        QTest::addColumn<QVariant>("feeRadio");
        QTest::addColumn<QVariant>("transactionFee");
        QTest::addColumn<bool>("custom");
        QTest::newRow("fresh") << QVariant() << QVariant() << false;
        // Without a stored radio choice, a fee other than zero selects the custom fee; the next
        // row shows that a stored zero doesn't.
        QTest::newRow("a stored fee, no radio") << QVariant() << QVariant(qint64(5000)) << true;
        QTest::newRow("a zero fee, no radio") << QVariant() << QVariant(qint64(0)) << false;
        // 7 is not the id of the custom button, which is 1, yet it still selects the custom fee.
        QTest::newRow("radio 7") << QVariant(7) << QVariant() << true;
        // A stored radio choice wins over the stored fee: the 5000 alone would select the custom
        // fee, as two rows above.
        QTest::newRow("radio -1") << QVariant(-1) << QVariant(qint64(5000)) << false;
    }

    void feeRadioFromSettings()
    {
        QFETCH(QVariant, feeRadio);
        QFETCH(QVariant, transactionFee);
        QFETCH(bool, custom);
        QSettings settings;
        // The keys must be written before the page is built, because its constructor reads them.
        if (feeRadio.isValid()) settings.setValue("nFeeRadio", feeRadio);
        if (transactionFee.isValid()) settings.setValue("nTransactionFee", transactionFee);
        SendCoinsDialog page(nullptr);
        QCOMPARE(Child<QRadioButton>(&page, "radioCustomFee")->isChecked(), custom);
        QCOMPARE(Child<QRadioButton>(&page, "radioSmartFee")->isChecked(), !custom);
        // The button's id is also the number kept under "nFeeRadio", so a changed id would give
        // stored settings another meaning.
        QCOMPARE(Child<QButtonGroup>(&page, "groupFee")->id(Child<QRadioButton>(&page, "radioCustomFee")), 1);
        // The defaults of the missing keys are written.
        for (const char* key : {"fFeeSectionMinimized", "nFeeRadio", "nSmartFeeSliderPosition", "nTransactionFee",
                                "fPayOnlyMinFee"}) {
            QVERIFY2(settings.contains(key), key);
        }
        // An invalid QVariant converts to 0, so rows without a stored fee expect an empty custom
        // fee of 0.
        QCOMPARE(Child<CorvynAmountField>(&page, "customFee")->value(), transactionFee.toLongLong());
    }

    // Each row stores one key and gives the selector index expected from it. A stored target is
    // rounded up to the table, so 3 selects index 1 (4 blocks), and one beyond the table selects
    // the last index.
    void confTargetFromSettings_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("index");
        QTest::newRow("target 3") << "nConfTarget" << 3 << 1;
        QTest::newRow("target 2000") << "nConfTarget" << 2000 << 8;
        QTest::newRow("target 0: wallet default 6") << "nConfTarget" << 0 << 2;
        // The old slider position counts the other way: the target is 25 minus the position. 25 -
        // 20 = 5, which the table rounds up to 6 at index 2; 25 - 1 = 24 is in the table itself,
        // at index 4.
        QTest::newRow("slider 20 becomes 5") << "nSmartFeeSliderPosition" << 20 << 2;
        QTest::newRow("slider 1 becomes 24") << "nSmartFeeSliderPosition" << 1 << 4;
    }

    void confTargetFromSettings()
    {
        QFETCH(QString, key);
        QFETCH(int, stored);
        QFETCH(int, index);
        startWallet(0);
        QSettings settings;
        settings.setValue(key, stored);
        {
            // The page has a block of its own because the checks after it read what its destructor
            // writes.
            SendCoinsDialog page(nullptr);
            page.attachWalletModel(model.get());
            auto* selector = Child<QComboBox>(&page, "confTargetSelector");
            QCOMPARE(selector->count(), 9);
            QCOMPARE(selector->currentIndex(), index);
            QVERIFY(selector->itemText(0).endsWith(QStringLiteral("(2 blocks)")));
            if (key == "nSmartFeeSliderPosition") {
                // Migration moves the value: the old key goes and the converted target is stored
                // unrounded, so position 20 leaves 5 under "nConfTarget" although the selector
                // shows 6.
                QVERIFY(!settings.contains(key));
                QCOMPARE(settings.value("nConfTarget").toInt(), 25 - stored);
            }
            // Index 6 stands for 144 blocks, the value expected in the settings below. No row
            // starts at this index, so the stored number can only come from this change.
            selector->setCurrentIndex(6);
            Child<QRadioButton>(&page, "radioCustomFee")->click();
            Child<CorvynAmountField>(&page, "customFee")->setValue(12345);
        }
        // The destructor keeps what the page showed.
        QCOMPARE(settings.value("nConfTarget").toInt(), 144);
        // The click on the custom fee button is kept as its group id, 1.
        QCOMPARE(settings.value("nFeeRadio").toInt(), 1);
        QCOMPARE(settings.value("nTransactionFee").toLongLong(), 12345);
        // Only a migrated position is removed; otherwise its default stays.
        QCOMPARE(settings.contains("nSmartFeeSliderPosition"), key != "nSmartFeeSliderPosition");
    }

    // A page that never got a wallet has no target chosen by the user to keep. Its destructor must
    // leave the stored 48 alone and not replace it by the state of a selector that was never set
    // up.
    void pageWithoutWalletKeepsStoredTarget()
    {
        QSettings settings;
        settings.setValue("nConfTarget", 48);
        { SendCoinsDialog page(nullptr); }
        QCOMPARE(settings.value("nConfTarget").toInt(), 48);
    }

    // Statuses are given as numbers, so the table also pins the numeric values of the enum. An
    // empty text means that no message is expected at all.
    void sendStatusMessages_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<uint>("style");
        QTest::newRow("1") << 1 << "The amount to pay must be larger than 0." << uint(MSGSTYLE_WARNING);
        QTest::newRow("2") << 2 << "The recipient address is not valid. Please recheck." << uint(MSGSTYLE_WARNING);
        QTest::newRow("3") << 3 << "The amount exceeds your balance." << uint(MSGSTYLE_WARNING);
        // "FEE" is the text the test hands to reportSendStatus() as the formatted fee, so it shows
        // where the argument ends up.
        QTest::newRow("4") << 4 << "The total exceeds your balance when the FEE transaction fee is included."
                           << uint(MSGSTYLE_WARNING);
        QTest::newRow("5") << 5 << "Duplicate address found: addresses should only be used once each."
                           << uint(MSGSTYLE_WARNING);
        QTest::newRow("6") << 6 << "Transaction creation failed!" << uint(MSGSTYLE_ERROR);
        // Failures in creating or committing the transaction are errors, while input the user can
        // correct, such as a wrong amount or address, is a warning.
        QTest::newRow("7") << 7 << "The transaction was rejected with the following reason: too-long-mempool-chain"
                           << uint(MSGSTYLE_ERROR);
        // The expected text is built from the current fee limit, so the row still holds when that
        // limit changes.
        QTest::newRow("8") << 8
                           << QStringLiteral("A fee higher than %1 is considered an absurdly high fee.")
                                  .arg(CorvynUnits::formatAmountWithUnit(0, g_maxTxFee.load()))
                           << uint(MSGSTYLE_WARNING);
        QTest::newRow("9") << 9 << "Payment request expired." << uint(MSGSTYLE_ERROR);
        QTest::newRow("success") << 0 << QString() << 0u;
        // A status that has no message of its own must stay silent, just like success.
        QTest::newRow("key-value 12") << 12 << QString() << 0u;
    }

    void sendStatusMessages()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        QFETCH(uint, style);
        SendCoinsDialog page(nullptr);
        // Connected before the call, since a spy records only what is emitted after its creation.
        QSignalSpy spy(&page, &SendCoinsDialog::message);
        WalletModel::PaymentResult result;
        result.status = WalletModel::PaymentStatus(status);
        // Set for each row, but only the text expected for status 7 contains it; in the other rows
        // the exact comparison shows that it doesn't leak in.
        result.commitFailureReason = QStringLiteral("too-long-mempool-chain");
        page.reportSendStatus(result, QStringLiteral("FEE"));
        if (text.isEmpty()) {
            QCOMPARE(spy.count(), 0);
            return;
        }
        QCOMPARE(spy.count(), 1);
        // The signal carries title, text and style in this order.
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("Send Coins"));
        QCOMPARE(spy.at(0).at(1).toString(), text);
        QCOMPARE(spy.at(0).at(2).toUInt(), style);
    }

    // The confirmation is rich text, so labels, addresses and merchant names that come from
    // outside must appear as typed and not as markup. The test calls confirmationText() directly,
    // without a box and without a send.
    void confirmationTextEscapes()
    {
        startWallet(0);
        SendCoinsDialog page(nullptr);
        page.attachWalletModel(model.get());
        SendCoinsRecipient labelled;
        labelled.address = QStringLiteral("<i>addr</i>");
        labelled.label = QStringLiteral("<b>boss</b> & co");
        labelled.amount = 150000000;
        SendCoinsRecipient plain;
        // The "%1" checks the order of substitution as well: if this text were put into a template
        // before a later arg() call, that call would replace it.
        plain.address = QStringLiteral("%1<script>");
        plain.amount = 1;
        PendingWalletTransaction transaction({labelled, plain});
        const QString text = page.confirmationText(transaction);
        QVERIFY(!text.contains(QStringLiteral("<b>boss")));
        QVERIFY(!text.contains(QStringLiteral("<i>")));
        QVERIFY(!text.contains(QStringLiteral("<script>")));
        // The plain "&" of the label must turn into "&amp;" exactly once. Escaping twice would
        // change the "&lt;" parts as well and fail here.
        QVERIFY(text.contains(QStringLiteral("&lt;b&gt;boss&lt;/b&gt; &amp; co (<span style='font-family: monospace;'>"
                                             "&lt;i&gt;addr&lt;/i&gt;</span>)")));
        QVERIFY(text.contains(QStringLiteral("%1&lt;script&gt;")));
        QVERIFY(text.startsWith(QStringLiteral("Are you sure you want to send?<br /><br /><b>")));
        // No fee: no fee line, but the total and the other units.
        QVERIFY(!text.contains(QStringLiteral("added as transaction fee")));
        // The total is the sum of both recipients: 150000000 + 1 = 150000001 base units.
        QVERIFY(text.contains(QStringLiteral("Total Amount ") + CorvynUnits::formatAmountHtml(0, 150000001)));
        QVERIFY(text.contains(CorvynUnits::formatAmountHtml(1, 150000001) + QStringLiteral(" or<br />") +
                              CorvynUnits::formatAmountHtml(2, 150000001)));

        // A request shows its merchant (escaped) or, unauthenticated, its payees.
        SendCoinsRecipient request;
        {
            // A small but well-formed payment request: time and the output's script are required
            // fields of the payment protocol, and parse() has to accept the message for the
            // recipient to count as a request.
            payments::PaymentDetails details;
            details.set_time(1);
            payments::Output* out = details.add_outputs();
            out->set_amount(1000);
            out->set_script(std::string(25, '\x76'));
            payments::PaymentRequest message;
            message.set_serialized_payment_details(details.SerializeAsString());
            QVERIFY(request.paymentRequest.parse(message.SerializeAsString()));
        }
        // For a request this field is the text of its payees. The line break in it is escaped as
        // well, as the last check on this request shows.
        request.address = QStringLiteral("<u>a</u><br />b");
        request.amount = 1000;
        // A request is described by its merchant or its payees, so the label must not appear even
        // though it is set.
        request.label = QStringLiteral("never shown");
        request.verifiedMerchant = QStringLiteral("Shop <Ltd>");
        {
            PendingWalletTransaction withMerchant({request});
            const QString shown = page.confirmationText(withMerchant);
            QVERIFY(shown.contains(QStringLiteral(" to Shop &lt;Ltd&gt;")));
            QVERIFY(!shown.contains(QStringLiteral("never shown")));
        }
        // Without a verified merchant the same request counts as unauthenticated, and the text
        // falls back to the payees.
        request.verifiedMerchant.clear();
        {
            PendingWalletTransaction unauthenticated({request});
            QVERIFY(page.confirmationText(unauthenticated)
                        .contains(QStringLiteral("&lt;u&gt;a&lt;/u&gt;&lt;br /&gt;b</span>")));
        }

        // Only the fee changes, so the same transaction now gets the fee line, and its total grows
        // from 150000001 to 150002261.
        transaction.setFeeAmount(2260);
        const QString withFee = page.confirmationText(transaction);
        const QString feeLine = QStringLiteral("<hr /><span style='color:#aa0000;'>") +
                                CorvynUnits::formatAmountHtml(0, 2260) +
                                QStringLiteral("</span> added as transaction fee (") +
                                QString::number(transaction.txVirtualSize() / 1000.0, 'g', 6) + QStringLiteral(" kB)");
        // The size comes from the same transaction object, with at most six significant digits. On
        // failure the whole text is printed, as a bare false would not show which part differs.
        QVERIFY2(withFee.contains(feeLine), qPrintable(withFee));
        QVERIFY(withFee.contains(QStringLiteral("Total Amount ") + CorvynUnits::formatAmountHtml(0, 150000001 + 2260)));
    }

    // Drives the page as a user would, with key presses and clicks, and then checks the node's
    // pool, the balance and the state of the page. It is the one test here that lets a transaction
    // through.
    void sendEndToEnd()
    {
        startWallet(1);
        SendCoinsDialog page(nullptr);
        page.attachWalletModel(model.get());
        QSignalSpy messages(&page, &SendCoinsDialog::message);
        const CAmount before = model->trustedBalance();
        QCOMPARE(Child<QLabel>(&page, "labelBalance")->text(), CorvynUnits::formatAmountWithUnit(0, before));

        SendCoinsEntry* row = Rows(page).first();
        const QString address = QString::fromStdString(yelt_qttest::WalletNode::ForeignAddress(5));
        QTest::keyClicks(Child<QValidatedLineEdit>(row, "payTo"), address);
        // The amount field is a compound widget, so the keys go to the spin box inside it. 1.5 in
        // the default unit is 150000000 base units.
        QTest::keyClicks(Child<CorvynAmountField>(row, "payAmount")->findChild<QAbstractSpinBox*>(), "1.5");

        bool sawCountdown = false;
        // Must exist before the click on the send button: that click doesn't return until the
        // confirmation box is closed, so the answer has to come from inside the box's own event
        // loop.
        yelt_qttest::ModalAnswerer answer([&](QWidget* widget) {
            auto* box = qobject_cast<SendConfirmationDialog*>(widget);
            if (!box) {
                // An unexpected box is closed so that the click can return; the countdown flag
                // then stays false and the test fails instead of hanging.
                widget->close();
                return;
            }
            QAbstractButton* yes = box->button(QMessageBox::Yes);
            // The button has to start out disabled with the full count, so a quick Enter or click
            // can't confirm the send.
            sawCountdown = !yes->isEnabled() && yes->text() == QStringLiteral("Yes (3)");
            while (!yes->isEnabled()) QTest::qWait(50);
            // A click on a disabled button does nothing, so this comes after the wait. qWait()
            // keeps events running meanwhile, which lets the countdown advance.
            yes->click();
        });
        Child<QPushButton>(&page, "sendButton")->click();
        QVERIFY(answer.answered());
        QVERIFY(sawCountdown);
        QCOMPARE(messages.count(), 0);

        // Exactly one transaction in the pool shows that the confirmed send was committed, and not
        // twice.
        QCOMPARE(node->PoolTxids().size(), size_t(1));
        QCoreApplication::processEvents(); // the old row's deferred deletion
        QCOMPARE(Rows(page).size(), 1);
        QVERIFY(Rows(page).first()->isBlank());
        const CAmount after = model->trustedBalance();
        // An inequality, because the fee is taken on top of the 1.5 coins and its size isn't fixed
        // here.
        QVERIFY(after <= before - 150000000);
        QCOMPARE(Child<QLabel>(&page, "labelBalance")->text(), CorvynUnits::formatAmountWithUnit(0, after));
        // A finished send must not leave chosen inputs behind for the next one, as the selection
        // is shared by the process.
        QVERIFY(!CoinControlDialog::sharedOptions().HasSelection());
    }

    // One row has a bad address and the other an amount but no address. The send must end at
    // validation, before the confirmation box and before the pool is touched.
    void invalidRowsSendNothing()
    {
        startWallet(1);
        SendCoinsDialog page(nullptr);
        page.attachWalletModel(model.get());
        page.addEntry();
        QList<SendCoinsEntry*> rows = Rows(page);
        Child<QValidatedLineEdit>(rows[0], "payTo")->setText(QStringLiteral("not an address"));
        Child<CorvynAmountField>(rows[1], "payAmount")->setValue(100000);
        // If a box did open, this closes it so that the click returns, and the check on answered()
        // then reports it.
        yelt_qttest::ModalAnswerer answer([](QWidget* widget) { widget->close(); }, 300);
        Child<QPushButton>(&page, "sendButton")->click();
        QVERIFY(!answer.answered());
        // Both rows are marked, not just the first bad one.
        QVERIFY(!Child<QValidatedLineEdit>(rows[0], "payTo")->isValid());
        QVERIFY(!Child<QValidatedLineEdit>(rows[1], "payTo")->isValid());
        QCOMPARE(Rows(page).size(), 2);
        QVERIFY(node->PoolTxids().empty());
    }

    // Cancel must leave the user's input as it was. The same box is used to check what happens to
    // a payment request that arrives in the middle of a send.
    void cancelledConfirmationKeepsRows()
    {
        startWallet(1);
        SendCoinsDialog page(nullptr);
        page.attachWalletModel(model.get());
        SendCoinsEntry* row = Rows(page).first();
        Child<QValidatedLineEdit>(row, "payTo")->setText(QString::fromStdString(yelt_qttest::WalletNode::ForeignAddress(6)));
        Child<CorvynAmountField>(row, "payAmount")->setValue(100000000);
        // A request handed over while the box is open is dropped, yet accepted.
        bool accepted = false;
        // Filled inside the handler, because the count matters while the box is still open; 1
        // means that no row was added for the late request.
        int rowsDuringSend = 0;
        yelt_qttest::ModalAnswerer answer([&](QWidget* widget) {
            SendCoinsRecipient late;
            late.address = QString::fromStdString(yelt_qttest::WalletNode::ForeignAddress(8));
            late.amount = 5000;
            accepted = page.acceptPaymentRequest(late);
            rowsDuringSend = Rows(page).size();
            // Only after the late request has been handed over is the box cancelled, which ends
            // the send and lets the click below return.
            if (auto* box = qobject_cast<QMessageBox*>(widget)) box->button(QMessageBox::Cancel)->click();
        });
        Child<QPushButton>(&page, "sendButton")->click();
        QVERIFY(answer.answered());
        QVERIFY(accepted);
        QCOMPARE(rowsDuringSend, 1);
        QVERIFY(node->PoolTxids().empty());
        // Compares pointers: the row must be the same widget, not a new one with copied values.
        QCOMPARE(Rows(page).first(), row);
        QVERIFY(!row->isBlank());
    }

    // The labels are checked with isHidden() because the page is never shown, so isVisible() would
    // be false for each of them.
    void fallbackFeeWarning()
    {
        startWallet(0);
        SendCoinsDialog page(nullptr);
        page.attachWalletModel(model.get());
        auto* warning = Child<QLabel>(&page, "fallbackFeeWarningLabel");
        // A fresh regtest chain has no estimates: the fallback rate is used.
        QVERIFY(!warning->isHidden());
        QVERIFY(!Child<QLabel>(&page, "labelSmartFee2")->isHidden());
        // With no estimate there is no number of blocks to promise, so this label stays empty
        // while the rate itself is shown.
        QVERIFY(Child<QLabel>(&page, "labelFeeEstimation")->text().isEmpty());
        // The colour follows the text colour the label had before its style sheet.
        const int l = page.palette().color(QPalette::WindowText).lightness();
        // The warning colour gets darker as the text colour gets lighter. Black text (l = 0) gives
        // 255, 176, 48; white text (l = 255) gives 255 - 51 = 204, 176 - 85 = 91 and 48 - 18 = 30,
        // with integer division.
        const QColor expected(255 - l / 5, 176 - l / 3, 48 - l / 14);
        QCOMPARE(warning->styleSheet(), QStringLiteral("QLabel { color: %1; }").arg(expected.name()));
        QCOMPARE(warning->indent(), warning->fontMetrics().horizontalAdvance(QLatin1Char('x')));
        // Every refresh (each new block) gives the same colour.
        Child<QComboBox>(&page, "confTargetSelector")->setCurrentIndex(5);
        // Each change of the target refreshes the label. A colour computed from the label's
        // already coloured text would drift from one refresh to the next.
        Child<QComboBox>(&page, "confTargetSelector")->setCurrentIndex(3);
        QCOMPARE(warning->styleSheet(), QStringLiteral("QLabel { color: %1; }").arg(expected.name()));
        QVERIFY(Child<QLabel>(&page, "labelSmartFee")->text().endsWith(QStringLiteral("/kB")));
    }

    // Checks which fee controls are enabled together: the target selector belongs to the
    // recommended fee, the custom rate and the minimum-fee box to the custom one.
    void feeSectionControls()
    {
        startWallet(0);
        SendCoinsDialog page(nullptr);
        page.attachWalletModel(model.get());
        auto* minimum = Child<QCheckBox>(&page, "checkBoxMinimumFee");
        QVERIFY(minimum->text().startsWith(QStringLiteral("Pay only the required fee of ")));
        // init() cleared the settings, so the page starts with the recommended fee and its
        // selector is usable.
        QVERIFY(Child<QComboBox>(&page, "confTargetSelector")->isEnabled());
        QVERIFY(!minimum->isEnabled());
        Child<QRadioButton>(&page, "radioCustomFee")->click();
        QVERIFY(!Child<QComboBox>(&page, "confTargetSelector")->isEnabled());
        QVERIFY(minimum->isEnabled());
        QVERIFY(Child<QLabel>(&page, "labelCustomPerKilobyte")->isEnabled());
        // Paying only the required fee takes the custom rate out of the user's hands, so its
        // controls are disabled though the custom fee stays selected.
        minimum->setChecked(true);
        QVERIFY(!Child<QLabel>(&page, "labelCustomPerKilobyte")->isEnabled());
        // With cleared settings the custom fee starts at 0, so a positive value shows that the
        // page filled in the required fee.
        QVERIFY(Child<CorvynAmountField>(&page, "customFee")->value() > 0);

        // The collapsed section shows the chosen rate.
        Child<QPushButton>(&page, "buttonChooseFee")->click();
        // isVisibleTo() tells whether the frame would be visible if the page were, which works
        // without showing the page.
        QVERIFY(Child<QFrame>(&page, "frameFeeSelection")->isVisibleTo(&page));
        Child<QPushButton>(&page, "buttonMinimizeFee")->click();
        QVERIFY(!Child<QFrame>(&page, "frameFeeSelection")->isVisibleTo(&page));
        QCOMPARE(Child<QLabel>(&page, "labelFeeMinimized")->text(),
                 CorvynUnits::formatAmountWithUnit(0, Child<CorvynAmountField>(&page, "customFee")->value()) +
                     QStringLiteral("/kB"));
    }

    // Walks the change address field through invalid, foreign and own addresses and checks after
    // each step both the label and the destination in the shared options, which is what a send
    // would use.
    void customChangeAddress()
    {
        startWallet(0);
        SendCoinsDialog page(nullptr);
        page.attachWalletModel(model.get());
        auto* check = Child<QCheckBox>(&page, "checkBoxCoinControlChange");
        auto* edit = Child<QValidatedLineEdit>(&page, "lineEditCoinControlChange");
        auto* label = Child<QLabel>(&page, "labelCoinControlChangeLabel");
        // A reference to the static options, so it shows each change the page makes without being
        // fetched again.
        CCoinControlOptions& shared = CoinControlDialog::sharedOptions();
        check->setChecked(true);
        QVERIFY(edit->isEnabled());

        // Typed and not set with setText(), because QLineEdit emits textEdited only for input by
        // the user.
        QTest::keyClicks(edit, "x");
        QCOMPARE(label->text(), QStringLiteral("Warning: Invalid Yeltcoin address"));
        QCOMPARE(label->styleSheet(), QStringLiteral("QLabel{color:red;}"));
        // An invalid address must leave no destination set, so an earlier or half-typed one can't
        // receive the change.
        QVERIFY(std::holds_alternative<CNoDestination>(shared.changeDestination));

        // A foreign address: Cancel empties the field.
        const QString foreign = QString::fromStdString(yelt_qttest::WalletNode::ForeignAddress(7));
        yelt_qttest::SeenBox seen;
        {
            auto answer = yelt_qttest::AnswerNextMessageBox(&seen, QMessageBox::Cancel);
            // The address is set without its last character, which is then typed. The page so sees
            // one user edit, with the complete address, and not one for each character.
            edit->setText(foreign.chopped(1));
            QTest::keyClicks(edit, foreign.right(1));
        }
        QVERIFY(seen.seen);
        QCOMPARE(seen.title, QStringLiteral("Confirm custom change address"));
        QVERIFY(edit->text().isEmpty());
        QVERIFY(label->text().isEmpty());
        QCOMPARE(label->styleSheet(), QStringLiteral("QLabel{color:black;}"));
        // Cancel must clear the stored destination as well as the field; otherwise the refused
        // address would still get the change.
        QVERIFY(std::holds_alternative<CNoDestination>(shared.changeDestination));

        // Yes keeps it, with the warning.
        {
            auto answer = yelt_qttest::AnswerNextMessageBox(&seen, QMessageBox::Yes);
            edit->setText(foreign.chopped(1));
            QTest::keyClicks(edit, foreign.right(1));
        }
        QCOMPARE(label->text(), QStringLiteral("Warning: Unknown change address"));
        // The parsed destinations are compared, so this holds for the address itself and not just
        // for its text in the field.
        QVERIFY(shared.changeDestination == ParseAddress(foreign.toStdString()));

        // One of the wallet's own: its label, in black.
        const QString own = QString::fromStdString(node->NewAddress());
        // The wallet knows this address, so no message box is prepared for it and the field takes
        // it directly.
        edit->setText(own.chopped(1));
        QTest::keyClicks(edit, own.right(1));
        QCOMPARE(label->text(), QStringLiteral("(no label)"));
        QCOMPARE(label->styleSheet(), QStringLiteral("QLabel{color:black;}"));
        QVERIFY(shared.changeDestination == ParseAddress(own.toStdString()));

        // Unticking drops the destination at once, so change goes back to the wallet's own choice
        // even though an address had been accepted.
        check->setChecked(false);
        QVERIFY(!edit->isEnabled());
        QVERIFY(std::holds_alternative<CNoDestination>(shared.changeDestination));
        QVERIFY(label->text().isEmpty());
    }

    // The rows' signals are emitted by hand, as the rows' own buttons would do, to test the page's
    // side of removing rows and sharing out the balance.
    void rowsAndBalanceRequests()
    {
        startWallet(1);
        SendCoinsDialog page(nullptr);
        page.attachWalletModel(model.get());
        SendCoinsEntry* only = Rows(page).first();
        // Removing the last row must not leave the page empty; a new blank row takes its place.
        Q_EMIT only->removeEntry(only);
        QCoreApplication::processEvents();
        QCOMPARE(Rows(page).size(), 1);
        QVERIFY(Rows(page).first() != only);

        SendCoinsEntry* first = Rows(page).first();
        SendCoinsEntry* second = page.addEntry();
        // The other row asks for the whole balance: nothing is left.
        Child<CorvynAmountField>(first, "payAmount")->setValue(model->trustedBalance());
        // "Available" means the balance less what the other rows already ask for. The first row
        // takes it all, so the second gets 0, and no fee is to be subtracted from an amount of
        // zero.
        Q_EMIT second->useAvailableBalance(second);
        QCOMPARE(Child<CorvynAmountField>(second, "payAmount")->value(), CAmount(0));
        QVERIFY(!Child<QCheckBox>(second, "checkboxSubtractFeeFromAmount")->isChecked());
        Child<CorvynAmountField>(first, "payAmount")->setValue(100000000);
        Q_EMIT second->useAvailableBalance(second);
        // With the first row lowered to 100000000 (1 coin), the rest goes to the second. The two
        // rows now use up the balance, so the fee has to come out of the amount and the box gets
        // ticked.
        QCOMPARE(Child<CorvynAmountField>(second, "payAmount")->value(), model->trustedBalance() - 100000000);
        QVERIFY(Child<QCheckBox>(second, "checkboxSubtractFeeFromAmount")->isChecked());

        Q_EMIT first->removeEntry(first);
        QCoreApplication::processEvents();
        // Comparing the lists checks that the right row survived, not just that one is left.
        QCOMPARE(Rows(page), QList<SendCoinsEntry*>{second});

        // A prefilled address goes into a blank only row, else a new one.
        page.clear();
        QCoreApplication::processEvents();
        // The text needn't be a valid address here; only the choice of the row is tested.
        page.prefillAddress(QStringLiteral("abc"));
        QCOMPARE(Rows(page).size(), 1);
        // The only row now holds "abc" and is no longer blank, so a second row is added instead of
        // overwriting it.
        page.prefillAddress(QStringLiteral("def"));
        QCOMPARE(Rows(page).size(), 2);
    }

    // The coin control options are static and outlive the page. Its destructor must clear them, or
    // a page opened later would start with inputs and a change address its user never chose.
    void closedPageLeavesNoSelection()
    {
        startWallet(0);
        {
            SendCoinsDialog page(nullptr);
            page.attachWalletModel(model.get());
            // A made-up outpoint is enough, since the test only asks whether a selection remains
            // and never spends it.
            CoinControlDialog::sharedOptions().selectedOutpoints.insert(COutPoint(uint256S(std::string(64, 'c')), 0));
            CoinControlDialog::sharedOptions().changeDestination =
                ParseAddress(yelt_qttest::WalletNode::ForeignAddress(9));
        }
        QVERIFY(!CoinControlDialog::sharedOptions().HasSelection());
        QVERIFY(std::holds_alternative<CNoDestination>(CoinControlDialog::sharedOptions().changeDestination));
        QVERIFY(CoinControlDialog::pendingPayAmounts.isEmpty());
    }

    void coinControlSwitchedOffResets()
    {
        startWallet(0);
        // Switched on before the page gets the model, so the frame's visibility checks the state
        // taken over on attaching; the switch further down checks the reaction to a change.
        options->setData(options->index(OptionsModel::RowCoinControlFeatures), true, Qt::EditRole);
        SendCoinsDialog page(nullptr);
        page.attachWalletModel(model.get());
        QVERIFY(Child<QFrame>(&page, "frameCoinControl")->isVisibleTo(&page));
        QVERIFY(Child<QLabel>(&page, "labelCoinControlAutomaticallySelected")->isVisibleTo(&page));
        CCoinControlOptions& shared = CoinControlDialog::sharedOptions();
        // Put directly into the shared options, as if chosen in the dialog, so there is something
        // for the reset to clear.
        shared.selectedOutpoints.insert(COutPoint(uint256S(std::string(64, 'b')), 1));
        shared.changeDestination = ParseAddress(yelt_qttest::WalletNode::ForeignAddress(3));
        // Hiding the frame alone wouldn't do: inputs and a change address that can no longer be
        // seen would still shape the next send.
        options->setData(options->index(OptionsModel::RowCoinControlFeatures), false, Qt::EditRole);
        QVERIFY(!Child<QFrame>(&page, "frameCoinControl")->isVisibleTo(&page));
        QVERIFY(!shared.HasSelection());
        QVERIFY(std::holds_alternative<CNoDestination>(shared.changeDestination));
        // The fee rate is optional, and unset it leaves the choice to the normal fee settings.
        QVERIFY(!shared.feeRate);
    }

    // Coin control on and the fee section open take much of the page: at
    // the room the main window's default size leaves it, the recipients'
    // area still shows a whole row (the window grows for it).
    void oneRecipientRowIsWholeBesideCoinControlAndFees()
    {
        startWallet(0);
        options->setData(options->index(OptionsModel::RowCoinControlFeatures), true, Qt::EditRole);
        SendCoinsDialog page(nullptr);
        page.attachWalletModel(model.get());
        Child<QPushButton>(&page, "buttonChooseFee")->click();
        page.resize(850, 450);
        page.show();
        // Geometry is reliable only once the window is really on screen, so unlike the other tests
        // this one shows the page and waits for it.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(Child<QFrame>(&page, "frameCoinControl")->isVisible());
        QVERIFY(Child<QFrame>(&page, "frameFeeSelection")->isVisible());
        auto* area = Child<QScrollArea>(&page, "scrollArea");
        SendCoinsEntry* entry = page.findChild<SendCoinsEntry*>();
        QVERIFY(entry);
        // The row's rectangle is mapped into the viewport's coordinates, and the viewport must
        // contain all of it. The check is retried because the layout may need more than one pass
        // to settle.
        QTRY_VERIFY(area->viewport()->rect().contains(QRect(entry->mapTo(area->viewport(), QPoint(0, 0)), entry->size())));
        // A row squeezed flat would also fit into the viewport, so its height must reach the
        // minimum it asks for.
        QVERIFY(entry->height() >= entry->minimumSizeHint().height());
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the moc output has to be included below it
// for the test to link.
YELT_QT_TEST_MAIN(SendCoinsDialogTests)
#include "sendcoinsdialog_tests.moc"
