// One recipient row: its checks and the fields they mark, the recipient it
// gives, how it shows a typed, URI or payment-request recipient (memo and
// payee as plain text), and its tab order.
#include "common/qt_test.h"
#include "common/wallet_node.h"

#include <qt/corvynamountfield.h>
#include <qt/optionsmodel.h>
#include <qt/paymentrequestplus.h>
#include <qt/qvalidatedlineedit.h>
#include <qt/guiutil.h>
#include <qt/wallet/addresstablemodel.h>
#include <qt/wallet/sendcoinsentry.h>
#include <qt/wallet/walletmodel.h>

#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <script/key.h>
#include <script/pubkey.h>
#include <script/standard.h>
#include <util/random.h>
#include <wallet/options.h>
#include <wallet/wallet.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// Finds a widget by object name and type at any depth below parent. A missing name and a name
// whose object is of another type both give null, and qFatal() then ends the run, so callers use
// the result without a check.
template <typename T>
T* Child(QObject* parent, const char* name)
{
    T* child = parent->findChild<T*>(QLatin1String(name));
    if (!child) qFatal("no child %s", name);
    return child;
}

// Builds the recipient of a payment request by a round trip: the details are serialized into the
// request, and the request's bytes are parsed into r.paymentRequest. The address is display text
// set apart from the script, so the two do not match. An empty merchant stands for an
// unauthenticated request, a filled one for an authenticated one.
SendCoinsRecipient FromRequest(const CScript& script, uint64_t amount, const QString& memo, const QString& merchant)
{
    payments::PaymentDetails details;
    // BIP70 makes the time a required field of the details, so the message is complete only with
    // it. The value itself is not checked in these tests.
    details.set_time(1);
    payments::Output* out = details.add_outputs();
    out->set_amount(amount);
    // A protobuf bytes field takes a std::string. Building it from the iterator range keeps zero
    // bytes inside the script, which a C string would cut off.
    out->set_script(std::string(script.begin(), script.end()));
    payments::PaymentRequest request;
    request.set_serialized_payment_details(details.SerializeAsString());
    SendCoinsRecipient r;
    if (!r.paymentRequest.parse(request.SerializeAsString())) qFatal("test request does not parse");
    // As the payment server hands them over: the memo escaped, the payees joined.
    r.message = GUIUtil::escapeHtml(memo);
    // Holds both a bold tag and a line break, so a test can tell the two apart: on the
    // unauthenticated page the break has to become a newline while the bold tag stays as literal
    // text.
    r.address = QStringLiteral("<b>first</b><br />second");
    r.amount = CAmount(amount);
    r.verifiedMerchant = merchant;
    return r;
}

} // namespace

// The node, the options and the model are built once and shared by the tests, while each test
// makes its own SendCoinsEntry, so field contents do not carry over. The wallet's address book and
// the clipboard do carry over: the label that loadsPlainRecipients() stores is still there when
// pasteAndBook() runs, as Qt Test runs the slots in the order of their declaration.
class SendCoinsEntryTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<yelt_qttest::WalletNode> node;
    // Declared after the node and before the model, because the model gets raw pointers to these
    // options and to the node's wallet. Members are destroyed in reverse order, so the model goes
    // first even if cleanupTestCase() has not reset them.
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<WalletModel> model;
    // A valid recipient address, set once in initTestCase(). The word FOREIGN in the rows of
    // checks_data() is replaced by it.
    QString foreign;

private Q_SLOTS:
    void initTestCase()
    {
        // A QSettings object built without names takes these two, so they are set before the
        // OptionsModel exists. Such settings then land under the test's own application name.
        QCoreApplication::setOrganizationName("Yeltcoin");
        QCoreApplication::setApplicationName("Yeltcoin-Qt-entry-tests");
        SelectChainParams("regtest");
        // A global of the whole process, set before the node starts. cleanupTestCase() puts a
        // default WalletSettings back.
        g_walletSettings.addressType = ADDRESS_TYPE_LEGACY;
        node = std::make_unique<yelt_qttest::WalletNode>();
        QVERIFY(node->start());
        options = std::make_unique<OptionsModel>();
        // The model takes bare pointers and shares no ownership, so the wallet and the options
        // must outlive it.
        model = std::make_unique<WalletModel>(nullptr, &node->wallet(), options.get());
        foreign = QString::fromStdString(yelt_qttest::WalletNode::ForeignAddress(4));
    }

    void cleanupTestCase()
    {
        // Tears down in the reverse order of initTestCase(): the model first, since it points into
        // the other two, then the options, and the node is stopped before it is destroyed.
        model.reset();
        options.reset();
        node->stop();
        node.reset();
        g_walletSettings = WalletSettings{};
    }

    // Each row gives the typed address and amount, the result of checkInput() and which of the two
    // fields end up marked. The column names must match those in QFETCH and QTEST in checks().
    void checks_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("passes");
        QTest::addColumn<bool>("addressMarked");
        QTest::addColumn<bool>("amountMarked");
        QTest::newRow("good") << "FOREIGN" << "1.5" << true << false << false;
        QTest::newRow("zero amount") << "FOREIGN" << "0" << false << false << true;
        QTest::newRow("empty amount") << "FOREIGN" << "" << false << false << true;
        // Both marks are expected, so a bad address must not end the checks before the amount has
        // been looked at.
        QTest::newRow("bad address, zero amount") << "nope" << "0" << false << true << true;
        // A positive amount, unlike the zero row, so it gets past the zero test and fails as dust.
        // The address is good here, which the dust test needs.
        QTest::newRow("dust") << "FOREIGN" << "0.00000100" << false << false << true;
        // The dust test needs a good address, so only the address is marked.
        QTest::newRow("bad address, dust") << "nope" << "0.00000100" << false << true << false;
    }

    void checks()
    {
        QFETCH(QString, address);
        QFETCH(QString, amount);
        SendCoinsEntry entry(nullptr);
        entry.attachWalletModel(model.get());
        auto* payTo = Child<QValidatedLineEdit>(&entry, "payTo");
        auto* payAmount = Child<CorvynAmountField>(&entry, "payAmount");
        payTo->setText(address == "FOREIGN" ? foreign : address);
        // Types into the inner spin box as a user would instead of calling setValue(). For the
        // empty amount keyClicks() sends nothing, so the field stays as it was built.
        QTest::keyClicks(payAmount->findChild<QAbstractSpinBox*>(), amount);
        // Compares the result with the row's passes column. It has to come before the marks are
        // read, because the marks are what checkInput() leaves behind.
        QTEST(entry.checkInput(), "passes");
        QFETCH(bool, addressMarked);
        QFETCH(bool, amountMarked);
        QCOMPARE(!payTo->isValid(), addressMarked);
        // A style sheet on either the spin box or the field around it counts as a mark. In the
        // zero amount row one of them is set, so the left side is false and equals the negated
        // amountMarked.
        QCOMPARE(payAmount->findChild<QAbstractSpinBox*>()->styleSheet().isEmpty() &&
                     payAmount->styleSheet().isEmpty(),
                 !amountMarked);
    }

    // Without attachWalletModel() the row refuses the input but marks nothing: the address stays
    // valid to look at even though the text is no address. The label lookup reports false as well.
    void noModelFailsSilently()
    {
        SendCoinsEntry entry(nullptr);
        Child<QValidatedLineEdit>(&entry, "payTo")->setText(QStringLiteral("nope"));
        QVERIFY(!entry.checkInput());
        QVERIFY(Child<QValidatedLineEdit>(&entry, "payTo")->isValid());
        QVERIFY(!entry.fillLabelFromBook(foreign));
    }

    void collectsTheRow()
    {
        SendCoinsEntry entry(nullptr);
        entry.attachWalletModel(model.get());
        Child<QValidatedLineEdit>(&entry, "payTo")->setText(foreign);
        Child<QLineEdit>(&entry, "addAsLabel")->setText(QStringLiteral("shop"));
        Child<CorvynAmountField>(&entry, "payAmount")->setValue(250000000);
        auto* subtract = Child<QCheckBox>(&entry, "checkboxSubtractFeeFromAmount");
        // isChecked() is true for a partly checked box, so this state tells a reading of the full
        // check state from a reading of isChecked().
        subtract->setTristate(true);
        subtract->setCheckState(Qt::PartiallyChecked);
        SendCoinsRecipient r = entry.collectRecipient();
        QCOMPARE(r.address, foreign);
        QCOMPARE(r.label, QStringLiteral("shop"));
        QCOMPARE(r.amount, CAmount(250000000));
        QVERIFY(!r.subtractFeeFromAmount); // only a full check counts
        // Unchecked before the spy exists, so this change is not counted and
        // checkSubtractFeeFromAmount() has a real change to make. The count of one below is then
        // its own signal.
        subtract->setCheckState(Qt::Unchecked);
        QSignalSpy toggled(&entry, &SendCoinsEntry::subtractFeeFromAmountChanged);
        entry.checkSubtractFeeFromAmount();
        QVERIFY(entry.collectRecipient().subtractFeeFromAmount);
        QCOMPARE(toggled.count(), 1);
        QVERIFY(!entry.isBlank());
        // isBlank() alone would not show that the checkbox was reset, so the box is looked at
        // separately below.
        entry.clear();
        QVERIFY(entry.isBlank());
        QVERIFY(!subtract->isChecked());
    }

    void loadsPlainRecipients()
    {
        SendCoinsEntry entry(nullptr);
        entry.attachWalletModel(model.get());
        // Written to the wallet directly, not through the model, so the table model learns of it
        // by notification. The entry stays in the wallet for the later tests.
        QVERIFY(node->wallet().SetAddressBookEntry(ParseAddress(foreign.toStdString()), "from book", "send"));
        // Runs the event loop until the table model shows the label, or fails at the timeout.
        // Loading the recipient before that could find no label in the book.
        QTRY_COMPARE(model->addressTableModel()->labelOf(foreign), QStringLiteral("from book"));
        auto* label = Child<QLineEdit>(&entry, "addAsLabel");

        // An empty label keeps the one the book supplied.
        SendCoinsRecipient r;
        r.address = foreign;
        r.amount = 1000;
        entry.loadRecipient(r);
        QCOMPARE(label->text(), QStringLiteral("from book"));
        // The entry is never shown, so isVisible() would be false for every child. isHidden()
        // reports whether the label itself was hidden, which is what an empty message should
        // cause.
        QVERIFY(Child<QLabel>(&entry, "messageTextLabel")->isHidden());
        QVERIFY(Child<QLabel>(&entry, "messageLabel")->isHidden());
        QCOMPARE(Child<CorvynAmountField>(&entry, "payAmount")->value(), CAmount(1000));

        // A label of its own wins, and a message shows as typed.
        r.label = QStringLiteral("mine");
        r.message = QStringLiteral("<b>thanks</b>");
        // Loads into the same entry again, so the label from the book must give way and the
        // message labels hidden by the first load must come back.
        entry.loadRecipient(r);
        QCOMPARE(label->text(), QStringLiteral("mine"));
        QVERIFY(!Child<QLabel>(&entry, "messageTextLabel")->isHidden());
        QCOMPARE(Child<QLabel>(&entry, "messageTextLabel")->text(), r.message);
        QCOMPARE(Child<QLabel>(&entry, "messageTextLabel")->textFormat(), Qt::PlainText);
        // Without a payment request the entry stays on page 0, even when the recipient carries a
        // message.
        QCOMPARE(entry.currentIndex(), 0);
        QCOMPARE(entry.collectRecipient().message, r.message);
    }

    // The page numbers are indexes of the stacked widget: 0 is the plain row, 1 the
    // unauthenticated request and 2 the authenticated one. The merchant name holds markup, so
    // rendering it would change what is shown.
    void showsPaymentRequestsAsPlainText_data()
    {
        QTest::addColumn<QString>("merchant");
        QTest::addColumn<int>("page");
        QTest::newRow("unauthenticated") << QString() << 1;
        QTest::newRow("authenticated") << QStringLiteral("<i>Shop</i>") << 2;
    }

    void showsPaymentRequestsAsPlainText()
    {
        QFETCH(QString, merchant);
        QFETCH(int, page);
        SendCoinsEntry entry(nullptr);
        entry.attachWalletModel(model.get());
        // Holds tags, quotes and an ampersand, which HTML escaping changes. FromRequest() stores
        // the escaped form in the message, so the label matches this text only if the entry undoes
        // the escaping.
        const QString memo = QStringLiteral("<a href='x'>pay</a> & go");
        const SendCoinsRecipient r = FromRequest(BuildDestinationScript(ParseAddress(foreign.toStdString())), 5000,
                                                 memo, merchant);
        entry.loadRecipient(r);
        QCOMPARE(entry.currentIndex(), page);
        // The widgets of page 1 end in _is and those of page 2 in _s. The same checks serve both
        // pages by picking the name.
        const char* memoName = page == 1 ? "memoTextLabel_is" : "memoTextLabel_s";
        const char* payeeName = page == 1 ? "payTo_is" : "payTo_s";
        auto* memoLabel = Child<QLabel>(&entry, memoName);
        auto* payee = Child<QLabel>(&entry, payeeName);
        // The memo reads as the merchant wrote it, and nothing renders as markup.
        QCOMPARE(memoLabel->textFormat(), Qt::PlainText);
        QCOMPARE(memoLabel->text(), memo);
        QCOMPARE(payee->textFormat(), Qt::PlainText);
        // Page 1 shows the joined payees from the address, with the break turned into a newline.
        // Page 2 shows the merchant name in their place.
        QCOMPARE(payee->text(), page == 1 ? QStringLiteral("<b>first</b>\nsecond") : merchant);
        auto* amount = Child<CorvynAmountField>(&entry, page == 1 ? "payAmount_is" : "payAmount_s");
        QCOMPARE(amount->value(), CAmount(5000));
        // The amount comes from the request, so the user must not be able to edit it.
        QVERIFY(amount->findChild<QAbstractSpinBox*>()->isReadOnly());

        // The request passes whatever the plain fields hold, and comes back unchanged.
        Child<QValidatedLineEdit>(&entry, "payTo")->setText(QStringLiteral("nope"));
        QVERIFY(entry.checkInput());
        // The message is compared with the escaped r.message, not with memo. The unescaping is for
        // the label alone and must not leak into the recipient that is handed on.
        const SendCoinsRecipient back = entry.collectRecipient();
        QCOMPARE(back.address, r.address);
        QCOMPARE(back.message, r.message);
        QVERIFY(back.paymentRequest.hasRequiredFields());
        QVERIFY(!entry.isBlank());
    }

    void pasteAndBook()
    {
        SendCoinsEntry entry(nullptr);
        entry.attachWalletModel(model.get());
        QApplication::clipboard()->setText(foreign);
        Child<QToolButton>(&entry, "pasteButton")->click();
        QCOMPARE(Child<QValidatedLineEdit>(&entry, "payTo")->text(), foreign);
        // Compares with the book's current state instead of a fixed answer, so the check holds
        // whether or not loadsPlainRecipients() has already stored its label.
        QVERIFY(entry.fillLabelFromBook(foreign) ==
                !model->addressTableModel()->labelOf(foreign).isEmpty());
    }

    // No model is attached, so these signals must work on a bare entry.
    void signalsOfTheRow()
    {
        SendCoinsEntry entry(nullptr);
        QSignalSpy removed(&entry, &SendCoinsEntry::removeEntry);
        QSignalSpy balance(&entry, &SendCoinsEntry::useAvailableBalance);
        QSignalSpy amount(&entry, &SendCoinsEntry::payAmountChanged);
        // Each of the three pages has its own delete button, and all of them lead to removeEntry.
        // click() works on the pages not on top as well, since it needs the button enabled but not
        // shown.
        for (const char* name : {"deleteButton", "deleteButton_is", "deleteButton_s"}) {
            Child<QToolButton>(&entry, name)->click();
        }
        QCOMPARE(removed.count(), 3);
        // The signal carries the entry itself, so a receiver with several rows can tell which one
        // to remove.
        QCOMPARE(removed.at(0).at(0).value<SendCoinsEntry*>(), &entry);
        Child<QPushButton>(&entry, "useAvailableBalanceButton")->click();
        QCOMPARE(balance.count(), 1);
        // Setting the amount from code must signal once, like an edit by the user. The count also
        // shows that the clicks above changed no amount.
        entry.presetAmount(77);
        QCOMPARE(amount.count(), 1);
    }

    void tabOrder()
    {
        // Focus chains belong to one window, so the edit and the entry need a common parent. The
        // window also owns both and deletes them.
        QWidget window;
        auto* before = new QLineEdit(&window);
        auto* entry = new SendCoinsEntry(nullptr, &window);
        // Links the row's widgets after the given one and returns the last of them, from which a
        // following row can go on.
        QWidget* last = entry->chainTabOrder(before);
        QCOMPARE(last, static_cast<QWidget*>(Child<QToolButton>(entry, "deleteButton")));
        auto* payAmount = Child<CorvynAmountField>(entry, "payAmount");
        // Differs from the order set in the form, where the three buttons come right after the
        // address: here the label, the amount with its unit and the checkbox go first.
        const QList<QWidget*> expected = {
            Child<QValidatedLineEdit>(entry, "payTo"),
            Child<QLineEdit>(entry, "addAsLabel"),
            payAmount->findChild<QAbstractSpinBox*>(),
            payAmount->findChild<QComboBox*>(),
            Child<QCheckBox>(entry, "checkboxSubtractFeeFromAmount"),
            Child<QToolButton>(entry, "addressBookButton"),
            Child<QToolButton>(entry, "pasteButton"),
            Child<QToolButton>(entry, "deleteButton"),
        };
        QWidget* at = before;
        for (QWidget* next : expected) {
            // Skip the widgets that take no focus and the spin box's own edit.
            do {
                // Steps at least once, so each search starts behind the widget found last. The
                // chain is circular, but the walk cannot run forever: it stops at the first widget
                // that takes focus and is not the spin box's edit, expected or not.
                at = at->nextInFocusChain();
            } while (at != next && (at->focusPolicy() == Qt::NoFocus ||
                                    at->objectName() == QLatin1String("qt_spinbox_lineedit")));
            QVERIFY2(at == next, qPrintable(at->objectName() + " instead of " + next->objectName() + " / " +
                                            at->metaObject()->className()));
        }
    }
};

YELT_QT_TEST_MAIN(SendCoinsEntryTests)
#include "sendcoinsentry_tests.moc"
