// The wallet model's fee bump on a regtest node with one wallet: which
// payments may be bumped, a confirmed bump that the pool takes in place of
// the original, a cancelled confirmation, the error boxes of a build and a
// commit that fail, and the history view's action following the model.
#include "common/qt_test.h"
#include "common/wallet_node.h"

#include <qt/optionsmodel.h>
#include <qt/wallet/transactiontablemodel.h>
#include <qt/wallet/transactionview.h>
#include <qt/wallet/walletmodel.h>

#include <consensus/address_text.h>
#include <rpcwallet/payments.h>
#include <validation/admission.h>
#include <wallet/coincontrol.h>
#include <wallet/options.h>
#include <wallet/wallet.h>
#include <wallet/wallettx.h>

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// Drives a wallet model's raiseTransactionFee through its message boxes and checks the outcome in
// three places: the wallet's notes on a transaction, the node's pool and the model's own
// isFeeBumpable. The call blocks while a box is open, so a test first installs an answerer, then
// makes the call, and afterwards reads what the answerer recorded. The slots share a node, options
// and a model, which init and cleanup build and take down around a test; the pool's replacement
// setting is a process-wide switch that a test turns on before it pays.
Q_DECLARE_METATYPE(CAmount)

namespace {

// Presses the button of the open confirmation once it is enabled (Yes
// waits out its delay), recording the box; then runs next.
void PressWhenEnabled(QMessageBox* box, QMessageBox::StandardButton press, std::function<void()> next)
{
    // A box without the wanted button is rejected, so that the blocked caller returns and the test
    // fails on its checks instead of hanging.
    QAbstractButton* button = box->button(press);
    if (!button) {
        box->reject();
        if (next) next();
        return;
    }
    if (!button->isEnabled()) {
        // Polls by arming a new timer and returning, which lets the box's event loop run so that
        // its delay can elapse. With the box as the timer's context, the callback is dropped if
        // the box goes first.
        QTimer::singleShot(100, box, [box, press, next] { PressWhenEnabled(box, press, next); });
        return;
    }
    // The click closes the box, but a nested event loop returns to its caller only once this
    // callback has unwound. So next can install the answerer for a following box before the code
    // under test goes on.
    button->click();
    if (next) next();
}

// The record is written through the raw pointer, so seen must outlive the returned answerer, and
// the caller keeps the answerer in a variable across the call that opens the box.
std::unique_ptr<yelt_qttest::ModalAnswerer> AnswerConfirmation(yelt_qttest::SeenBox* seen,
                                                               QMessageBox::StandardButton press,
                                                               std::function<void()> next = {})
{
    return std::make_unique<yelt_qttest::ModalAnswerer>([seen, press, next](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        // Another kind of window is closed with seen left false; the test's check of seen then
        // reports it.
        if (!box) {
            widget->close();
            return;
        }
        // Recorded before the press, while the box is sure to exist.
        seen->seen = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        PressWhenEnabled(box, press, next);
    });
}

} // namespace

class FeeBumpTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<yelt_qttest::WalletNode> node;
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<WalletModel> model;

    // Builds the options first because the model takes a pointer to them. Meant for one call in a
    // test, with cleanup taking both down again.
    WalletModel& makeModel()
    {
        options = std::make_unique<OptionsModel>();
        model = std::make_unique<WalletModel>(nullptr, &node->wallet(), options.get());
        return *model;
    }

    // A payment to somebody else, signalling replaceability or not.
    uint256 pay(bool replaceable, unsigned char seed = 7)
    {
        // The seed picks the foreign address, so two payments in one test can go to different
        // destinations.
        CCoinControlOptions coinControl;
        coinControl.signalReplaceable = replaceable;
        CWalletTx wtx;
        SendToDestination(node->wallet(), ParseAddress(yelt_qttest::WalletNode::ForeignAddress(seed)), COIN, false,
                          wtx, coinControl);
        return wtx.GetHash();
    }

    // Tells a transaction the wallet lacks, "(none)", from one without the key, an empty string. A
    // comparison with the empty string therefore also proves that the transaction is in the
    // wallet.
    std::string valueOf(const uint256& txid, const std::string& key)
    {
        // Takes cs_main before the wallet's lock; the value is copied into the result while both
        // are held.
        std::lock_guard<std::recursive_mutex> chainLock(cs_main);
        std::lock_guard<WalletStateMutex> walletLock(node->wallet().cs_walletState);
        const CWalletTx* wtx = node->wallet().LookupWalletTx(txid);
        if (!wtx) return "(none)";
        const auto it = wtx->mapValue.find(key);
        return it == wtx->mapValue.end() ? std::string() : it->second;
    }

    bool inPool(const uint256& txid)
    {
        const std::vector<uint256> pool = node->PoolTxids();
        return std::find(pool.begin(), pool.end(), txid) != pool.end();
    }

private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<CAmount>("CAmount"); }

    void init()
    {
        // Set before the node and its wallet are made. The funding below has to cover two
        // payments, the most that a test here makes itself.
        g_walletSettings.addressType = ADDRESS_TYPE_P2SH_SEGWIT;
        node = std::make_unique<yelt_qttest::WalletNode>();
        QVERIFY(node->start());
        node->FundWallet(2);
    }

    void cleanup()
    {
        // The model points to the options and the node's wallet, so it goes first and the node
        // last. The globals are put back because the next test runs in the same process.
        model.reset();
        options.reset();
        if (node) node->stop();
        node.reset();
        g_walletSettings = WalletSettings{};
        GlobalAdmissionSettings().replacementEnabled = false;
    }

    void bumpableFollowsReplaceabilityAndOwnership()
    {
        WalletModel& m = makeModel();
        const uint256 replaceable = pay(true);
        const uint256 plain = pay(false, 8);
        // Replacement is still off in the pool here: the answer comes from the transaction's own
        // signal, not from that setting.
        QVERIFY(m.isFeeBumpable(replaceable));
        QVERIFY(!m.isFeeBumpable(plain));
        // An id the wallet does not know and the null id are answered with false, not with an
        // error.
        QVERIFY(!m.isFeeBumpable(uint256S(std::string(64, 'a'))));
        QVERIFY(!m.isFeeBumpable(uint256()));
    }

    void acceptedBumpReplacesTheOriginalInThePool()
    {
        GlobalAdmissionSettings().replacementEnabled = true;
        WalletModel& m = makeModel();
        const uint256 old = pay(true);
        QVERIFY(inPool(old));

        yelt_qttest::SeenBox confirm;
        // Installed before the call, which does not return until the box is answered.
        auto answer = AnswerConfirmation(&confirm, QMessageBox::Yes);
        QVERIFY(m.raiseTransactionFee(old));
        QVERIFY(confirm.seen);
        QCOMPARE(confirm.title, QStringLiteral("Confirm fee bump"));
        QVERIFY(confirm.text.startsWith("Do you want to increase the fee?<br /><table"));
        for (const char* label : {"Current fee:", "Increase:", "New fee:"}) QVERIFY(confirm.text.contains(label));

        // The link is kept in both directions: the original names its replacement, and the
        // replacement names the original.
        const std::string replacedBy = valueOf(old, "replaced_by_txid");
        QVERIFY(!replacedBy.empty());
        const uint256 replacement = uint256S(replacedBy);
        QCOMPARE(valueOf(replacement, "replaces_txid"), old.HexText());
        QVERIFY(inPool(replacement));
        QVERIFY(!inPool(old));
        // A replaced payment cannot be bumped a second time, but its replacement can, so further
        // bumps go on from the newest transaction.
        QVERIFY(!m.isFeeBumpable(old));
        QVERIFY(m.isFeeBumpable(replacement));
    }

    void cancelledConfirmationCommitsNothing()
    {
        GlobalAdmissionSettings().replacementEnabled = true;
        WalletModel& m = makeModel();
        const uint256 old = pay(true);
        // A transaction committed in spite of the cancel would raise this count.
        const size_t before = node->wallet().mapWallet.size();

        yelt_qttest::SeenBox confirm;
        auto answer = AnswerConfirmation(&confirm, QMessageBox::Cancel);
        QVERIFY(!m.raiseTransactionFee(old));
        QVERIFY(confirm.seen);
        QCOMPARE(node->wallet().mapWallet.size(), before);
        QCOMPARE(valueOf(old, "replaced_by_txid"), std::string());
        QVERIFY(inPool(old));
        QVERIFY(m.isFeeBumpable(old));
    }

    void failedBuildShowsTheErrorBox()
    {
        WalletModel& m = makeModel();
        const uint256 plain = pay(false);
        yelt_qttest::SeenBox box;
        // One box is expected: the build fails before there is a fee to confirm. Had the
        // confirmation come up, the title check would fail on "Confirm fee bump".
        auto answer = yelt_qttest::AnswerNextMessageBox(&box);
        QVERIFY(!m.raiseTransactionFee(plain));
        QVERIFY(box.seen);
        QCOMPARE(int(box.icon), int(QMessageBox::Critical));
        QCOMPARE(box.title, QStringLiteral("Fee bump error"));
        QCOMPARE(box.text,
                 QStringLiteral("Increasing transaction fee failed<br />(Transaction is not BIP 125 replaceable)"));

        // Mined: still replaceable and not replaced, but no longer bumped.
        const uint256 mined = pay(true, 8);
        node->MinePool();
        yelt_qttest::SeenBox minedBox;
        auto answerMined = yelt_qttest::AnswerNextMessageBox(&minedBox);
        QVERIFY(!m.raiseTransactionFee(mined));
        QVERIFY(minedBox.seen);
        QCOMPARE(minedBox.title, QStringLiteral("Fee bump error"));
        // Just the fixed start of the text is compared; the reason in the brackets is left open.
        QVERIFY(minedBox.text.startsWith("Increasing transaction fee failed<br />("));
        QCOMPARE(valueOf(mined, "replaced_by_txid"), std::string());
    }

    void replacementThePoolRefusesIsAFailure()
    {
        // Without replacement in the pool the commit stores the copy but
        // the pool keeps the original: the user is told, nothing is marked.
        WalletModel& m = makeModel();
        const uint256 old = pay(true);
        yelt_qttest::SeenBox confirm;
        yelt_qttest::SeenBox error;
        // Declared ahead of the confirmation's answerer, whose callback fills it by reference, so
        // it outlives that answerer.
        std::unique_ptr<yelt_qttest::ModalAnswerer> second;
        // The second answerer is created after Yes is pressed, so it meets the error box and not
        // the confirmation.
        auto answer = AnswerConfirmation(&confirm, QMessageBox::Yes,
                                         [&] { second = yelt_qttest::AnswerNextMessageBox(&error); });
        QVERIFY(!m.raiseTransactionFee(old));
        QVERIFY(confirm.seen);
        QVERIFY(error.seen);
        QCOMPARE(int(error.icon), int(QMessageBox::Critical));
        QCOMPARE(error.title, QStringLiteral("Fee bump error"));
        QVERIFY2(error.text.startsWith("Could not commit transaction<br />(Error: The transaction was rejected: "),
                 qPrintable(error.text));
        QCOMPARE(valueOf(old, "replaced_by_txid"), std::string());
        QVERIFY(inPool(old));
        // With no replaced_by_txid noted on it, the original can be bumped again.
        QVERIFY(m.isFeeBumpable(old));
    }

    void historyActionFollowsTheModel()
    {
        GlobalAdmissionSettings().replacementEnabled = true;
        WalletModel& m = makeModel();
        const uint256 replaceable = pay(true);
        const uint256 plain = pay(false, 8);
        TransactionView view(nullptr);
        view.attachWalletModel(&m);
        QAction* bump = nullptr;
        // Found by object name, which does not change with the menu's text or language.
        for (QAction* action : view.menu()->actions())
            if (action->objectName() == "bumpFeeAction") bump = action;
        QVERIFY(bump);

        QAbstractItemModel* rows = view.table()->model();
        // Returns false while the payment has no row yet, so that it can be polled. On a hit it
        // also refreshes the action states, which the checks of isEnabled depend on.
        const auto select = [&](const uint256& txid) {
            for (int row = 0; row < rows->rowCount(); ++row) {
                if (rows->index(row, 0).data(TransactionTableModel::TxHashTextRole).toString() ==
                    QString::fromStdString(txid.HexText())) {
                    view.table()->selectRow(row);
                    // A point off the rows: the action states are set, no menu pops up.
                    QMetaObject::invokeMethod(&view, "contextualMenu", Q_ARG(QPoint, QPoint(-10, -10)));
                    return true;
                }
            }
            return false;
        };
        // The payments reach the history through queued notifications.
        QTRY_VERIFY(select(plain));
        QVERIFY(!bump->isEnabled());
        QVERIFY(select(replaceable));
        QVERIFY(bump->isEnabled());

        // Triggered and confirmed: the original is replaced and no longer offered.
        yelt_qttest::SeenBox confirm;
        auto answer = AnswerConfirmation(&confirm, QMessageBox::Yes);
        // Runs the whole bump, box included, before it returns, so the record can be read on the
        // next line.
        bump->trigger();
        QVERIFY(confirm.seen);
        QVERIFY(!valueOf(replaceable, "replaced_by_txid").empty());
        // Selects again on each try, because the action's state is worked out when the menu is
        // asked for and not when the row changes.
        QTRY_VERIFY(select(replaceable) && !bump->isEnabled());
    }
};

YELT_QT_TEST_MAIN(FeeBumpTests)
#include "feebump_tests.moc"
