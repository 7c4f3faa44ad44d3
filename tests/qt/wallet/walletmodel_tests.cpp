// The wallet model on a regtest node with one wallet: balance polling and
// its notifications, a busy cs_main, unlock scopes, the disconnection at
// destruction, the sending statuses, commit with the address book and
// coinsSent, and the key-value writes with their limits.
#include "common/qt_test.h"
#include "common/test_util.h"
#include "common/wallet_node.h"
#include "rpcwallet/reloaded_wallet.h"

#include <qt/paymentrequestplus.h>
#include <qt/wallet/addresstablemodel.h>
#include <qt/wallet/walletmodel.h>
#include <qt/wallet/walletmodeltransaction.h>

#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <policy/txfee_limit.h>
#include <primitives/streams.h>
#include <rpcwallet/payments.h>
#include <script/standard.h>
#include <util/serialize.h>
#include <util/ui_interface.h>
#include <util/version.h>
#include <wallet/coincontrol.h>
#include <wallet/options.h>
#include <wallet/storage/db.h>
#include <wallet/wallet.h>
#include <wallet/wallettx.h>

#include <boost/signals2/connection.hpp>

#include <QAbstractButton>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

// QVariant can hold a CAmount only once the type is declared, and the tests read captured signal
// arguments back with value<CAmount>().
Q_DECLARE_METATYPE(CAmount)

namespace {

// The paymentRequest member is left as SendCoinsRecipient builds it, which is what sets these
// recipients apart from those of FromRequest. The label matters to the tests that read the address
// book after a commit.
SendCoinsRecipient Plain(const QString& address, CAmount amount, bool subtractFee = false,
                         const QString& label = QString())
{
    SendCoinsRecipient r;
    r.address = address;
    r.amount = amount;
    r.subtractFeeFromAmount = subtractFee;
    r.label = label;
    return r;
}

// A recipient carrying a payment request with the given output amounts to
// script, expiring at expires (0: never).
SendCoinsRecipient FromRequest(const CScript& script, const std::vector<uint64_t>& amounts, uint64_t expires)
{
    payments::PaymentDetails details;
    // Times count seconds from the start of 1970, so a request made with expires = 2 expired long
    // ago on a normally set clock.
    details.set_time(1);
    if (expires) details.set_expires(expires);
    for (uint64_t amount : amounts) {
        payments::Output* out = details.add_outputs();
        out->set_amount(amount);
        out->set_script(std::string(script.begin(), script.end()));
    }
    // The details travel as bytes inside the outer request, so they must be complete before they
    // are serialized here; an output added later would not be in the request.
    payments::PaymentRequest request;
    request.set_serialized_payment_details(details.SerializeAsString());
    SendCoinsRecipient r;
    // QVERIFY leaves a failed check with a bare return, which a function returning a value cannot
    // use, so a broken fixture ends the program instead.
    if (!r.paymentRequest.parse(request.SerializeAsString())) qFatal("test request does not parse");
    // This text is not an address, and every request gets the same one. The tests that expect
    // Success with it therefore also show that neither the address check nor the repeat check
    // applies to request recipients.
    r.address = QStringLiteral("request");
    return r;
}

std::string Repeat(size_t n, char c = 'k') { return std::string(n, c); }

// A well-formed id of this network that no wallet here owns.
std::string UnownedId()
{
    // One prefix byte and 20 filler bytes make 21. The prefix is written over the first filler
    // byte, and the checksum is added by the encoding.
    std::vector<unsigned char> bytes(21, 0x42);
    bytes[0] = GetGlobalChainParams().AddressPrefix(PREFIX_NAMESPACE_ID)[0];
    return EncodeBase58WithChecksum(bytes);
}

} // namespace

class WalletModelTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<yelt_qttest::WalletNode> node;
    // Declared after node, so it is destroyed first: the model holds a pointer to the node's
    // wallet and must not outlive it.
    std::unique_ptr<WalletModel> model;

    // The returned reference is good until the next call or until model is reset. Tests that want
    // the model to find existing funds call FundWallet before this, the others after it.
    WalletModel& makeModel()
    {
        model = std::make_unique<WalletModel>(nullptr, &node->wallet(), nullptr);
        return *model;
    }

    // A failed QVERIFY here returns from this helper alone and the calling test runs on, so the
    // caller checks the encryption state for itself.
    void encryptAndLock()
    {
        TEST_SetCalibrationClock(yelt_test::FloorRoundsClock);
        QVERIFY(node->wallet().EncryptWithPassphrase(SecureString("pass")));
        QVERIFY(node->wallet().LockKeyStore());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // QSignalSpy can record an argument only if its type is known at run time, so the
        // registration has to come before the first spy is made. This slot runs once, ahead of all
        // tests.
        qRegisterMetaType<CAmount>("CAmount");
        qRegisterMetaType<CWallet*>("CWallet*");
        qRegisterMetaType<SendCoinsRecipient>("SendCoinsRecipient");
    }

    void init()
    {
        // The wallet settings are global, so this one is put in place before the node starts, and
        // cleanup() returns the whole set to its defaults.
        g_walletSettings.addressType = ADDRESS_TYPE_P2SH_SEGWIT;
        node = std::make_unique<yelt_qttest::WalletNode>();
        QVERIFY(node->start());
    }

    void cleanup()
    {
        // The order matters: the model goes while its wallet still exists, then the node stops.
        // The null check covers an init() that did not get as far as making a node.
        model.reset();
        if (node) node->stop();
        node.reset();
        // Some tests change spendZeroConfChange and do not restore it. They rely on this line,
        // which also runs after a failed check has ended a test early.
        g_walletSettings = WalletSettings{};
    }

    void emptyWalletGivesNoBalanceSignalMiningGivesOne()
    {
        WalletModel& m = makeModel();
        // The spy sees only what is emitted after this point; a signal from inside the constructor
        // would not be counted.
        QSignalSpy spy(&m, &WalletModel::balanceChanged);
        // Several ticks of the model's own poll.
        QTest::qWait(4 * WalletModel::POLL_INTERVAL_MS);
        QCOMPARE(spy.count(), 0);

        node->FundWallet(1);
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).value<CAmount>(), 50 * COIN);
        QTest::qWait(4 * WalletModel::POLL_INTERVAL_MS);
        // The balance has not moved during the extra ticks. A poll that did not remember the
        // balance it last reported would have raised the count again.
        QCOMPARE(spy.count(), 1);
    }

    void twoNotificationsInOneTickGiveOneRecheck()
    {
        // The funds arrive before the model exists, so its first report is for them. The spy named
        // first waits for that signal, and the second spy then starts from zero and counts the
        // payments alone.
        node->FundWallet(2);
        WalletModel& m = makeModel();
        QSignalSpy first(&m, &WalletModel::balanceChanged);
        QTRY_COMPARE(first.count(), 1);
        QSignalSpy spy(&m, &WalletModel::balanceChanged);

        // Two payments, each changing the balance, before the GUI thread
        // runs its queue: one poll sees both.
        for (int i = 0; i < 2; ++i) {
            CWalletTx wtx;
            SendToDestination(node->wallet(), ParseAddress(yelt_qttest::WalletNode::ForeignAddress(7)), COIN, false,
                              wtx, CCoinControlOptions());
        }
        QTRY_COMPARE(spy.count(), 1);
        QTest::qWait(4 * WalletModel::POLL_INTERVAL_MS);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).value<CAmount>(), node->wallet().GetTrustedBalance());
        // Two funding units of 50 make 100; two payments of 1 leave 98, and the fees bring it
        // below that. A signal sent after just one payment would carry about 99 and fail here.
        QVERIFY(spy.at(0).at(0).value<CAmount>() < 98 * COIN);
    }

    void busyChainLockSkipsThePollWithoutBlocking()
    {
        // Funding first leaves a balance change waiting to be reported. Without it the zero count
        // during the busy poll would prove nothing.
        node->FundWallet(1);
        WalletModel& m = makeModel();
        QCoreApplication::processEvents();
        QSignalSpy spy(&m, &WalletModel::balanceChanged);

        std::mutex gate;
        std::condition_variable cv;
        bool held = false;
        bool release = false;
        // cs_main is a recursive mutex, so holding it on the test's own thread would not make the
        // poll find it busy. A second thread has to own it.
        std::thread holder([&] {
            std::lock_guard<std::recursive_mutex> chain(cs_main);
            std::unique_lock<std::mutex> lock(gate);
            // Set only once cs_main is owned. The wait below lets go of gate but keeps cs_main, so
            // the test thread can go on while the chain lock stays taken.
            held = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
        });
        {
            std::unique_lock<std::mutex> lock(gate);
            // The predicate covers both a spurious wakeup and a notify that came before this wait
            // began.
            cv.wait(lock, [&] { return held; });
        }
        // A poll that waited for cs_main would never return: the holder
        // lets go only after it.
        m.pollBalanceChanged();
        QCOMPARE(spy.count(), 0);
        {
            std::lock_guard<std::mutex> lock(gate);
            release = true;
        }
        cv.notify_all();
        holder.join();

        // The skipped poll must not count the balance as reported: a later tick, with cs_main free
        // again, still has to send the signal.
        QTRY_COMPARE(spy.count(), 1);
    }

    void destroyedModelLeavesNoHandlerBehind()
    {
        CWallet& w = node->wallet();
        // Counted before the model exists and compared as a difference, because other parts of the
        // node may have handlers of their own on these signals.
        const size_t before = w.NotifyAddressBookChanged.num_slots() + w.NotifyTransactionChanged.num_slots() +
                              w.ShowProgress.num_slots() + w.NotifyWatchonlyChanged.num_slots() +
                              w.NotifyCryptoStatusChanged.num_slots();
        makeModel();
        // Shows that handlers are there at all, so that the equal counts further down mean a
        // disconnection.
        QVERIFY(w.NotifyAddressBookChanged.num_slots() > 0);
        // A notification posted, then the model goes before the GUI thread runs it.
        QVERIFY(w.SetAddressBookEntry(ParseAddress(node->NewAddress()), "a", "receive"));
        model.reset();
        const size_t after = w.NotifyAddressBookChanged.num_slots() + w.NotifyTransactionChanged.num_slots() +
                             w.ShowProgress.num_slots() + w.NotifyWatchonlyChanged.num_slots() +
                             w.NotifyCryptoStatusChanged.num_slots();
        QCOMPARE(after, before);
        // With the model gone, this notification would run into a destroyed object if a connection
        // had been left behind. The event loop then gets its turn, so that a call still queued
        // from the first entry would show up as well.
        QVERIFY(w.SetAddressBookEntry(ParseAddress(node->NewAddress()), "b", "receive"));
        QCoreApplication::processEvents();
    }

    void addressBookNotificationsReachTheTable()
    {
        WalletModel& m = makeModel();
        // Held in a variable so that it is still alive when the row is inserted.
        auto tester = yelt_qttest::TestModel(m.addressTableModel());
        const int rows = m.addressTableModel()->rowCount();
        const std::string address = yelt_qttest::WalletNode::ForeignAddress(3);
        QVERIFY(node->wallet().SetAddressBookEntry(ParseAddress(address), "shop", "send"));
        // The wallet's signal does not touch the table at once: the change is queued for the GUI
        // thread, so the row count stays the same until the event loop runs, which the next check
        // lets it do.
        QCOMPARE(m.addressTableModel()->rowCount(), rows);
        QTRY_COMPARE(m.addressTableModel()->rowCount(), rows + 1);
        QCOMPARE(m.addressTableModel()->labelOf(QString::fromStdString(address)), QStringLiteral("shop"));
    }

    void unlockScopes()
    {
        WalletModel& m = makeModel();
        QSignalSpy asked(&m, &WalletModel::requireUnlock);
        {
            // A wallet without encryption gives a usable scope and does not emit requireUnlock,
            // hence the zero count below.
            WalletUnlockScope scope = m.acquireUnlock();
            QVERIFY(scope.isUsable());
        }
        QCOMPARE(asked.count(), 0);

        encryptAndLock();
        QCOMPARE(m.encryptionState(), int(WalletModel::EncryptedLocked));
        // Cancelled: nothing unlocks, the scope is not usable and relocks nothing.
        {
            // Nothing but the spy listens to requireUnlock yet, so nobody unlocks the wallet. To
            // the model that is the same as a user who cancels.
            WalletUnlockScope scope = m.acquireUnlock();
            QVERIFY(!scope.isUsable());
        }
        QCOMPARE(asked.count(), 1);
        // The write asks for the unlock, gets none and ends in UnknownFailure without reaching the
        // ownership check. In an unencrypted wallet the same id gives NotNamespaceOwner, as
        // notOwnedNamespaceIsRefused shows.
        QCOMPARE(m.putYeltRecord(UnownedId(), "k", "v"), int(WalletModel::UnknownFailure));
        // The lengths are checked before the unlock is asked for.
        QCOMPARE(m.deleteYeltRecord(UnownedId(), Repeat(256)), int(WalletModel::KeyTooLong));
        // One request came from the scope and one from the put. The delete with the 256-byte key
        // added none.
        QCOMPARE(asked.count(), 2);

        // Answered: usable while it lives, locked again at its end; a moved
        // scope relocks once, at the receiver's end.
        connect(&m, &WalletModel::requireUnlock, this, [&] { m.changeLockState(false, SecureString("pass")); });
        {
            WalletUnlockScope outer = m.acquireUnlock();
            QVERIFY(outer.isUsable());
            {
                // The move hands over the duty to relock. The wallet is locked when moved ends,
                // while outer is still in scope, and the end of outer must then change nothing.
                WalletUnlockScope moved = std::move(outer);
                QCOMPARE(m.encryptionState(), int(WalletModel::EncryptedUnlocked));
            }
            QCOMPARE(m.encryptionState(), int(WalletModel::EncryptedLocked));
        }
        QCOMPARE(m.encryptionState(), int(WalletModel::EncryptedLocked));
        QCOMPARE(m.getYeltTableModel(3), nullptr);
    }

    void receiveRequestsAreStoredAndRemoved()
    {
        WalletModel& m = makeModel();
        const std::string address = node->NewAddress();
        QVERIFY(m.writeReceiveRequest(address, 4, "request four"));
        std::vector<std::string> requests;
        m.readReceiveRequests(requests);
        QCOMPARE(requests.size(), size_t(1));
        QCOMPARE(QString::fromStdString(requests[0]), QStringLiteral("request four"));
        // An empty text under the same address and id 4 removes the stored request instead of
        // storing an empty one.
        QVERIFY(m.writeReceiveRequest(address, 4, ""));
        // The vector still holds the first result, so the read has to replace its contents and not
        // append to them.
        m.readReceiveRequests(requests);
        QVERIFY(requests.empty());
    }

    void preparePaymentStatuses_data()
    {
        // caseNo selects a branch of the switch in preparePaymentStatuses. A number without a
        // branch falls to the default and tests an empty list, as 0 does on purpose, so a new row
        // needs a branch of its own.
        QTest::addColumn<int>("caseNo");
        QTest::addColumn<int>("status");
        QTest::newRow("empty list") << 0 << int(WalletModel::Success);
        QTest::newRow("zero amount") << 1 << int(WalletModel::BadAmount);
        QTest::newRow("bad address before its amount") << 2 << int(WalletModel::BadAddress);
        QTest::newRow("over balance") << 3 << int(WalletModel::OverBalance);
        QTest::newRow("over balance with fee") << 4 << int(WalletModel::OverBalanceWithFee);
        QTest::newRow("repeated address, other amounts") << 5 << int(WalletModel::RepeatedAddress);
        QTest::newRow("subtracted fee, creation fails") << 6 << int(WalletModel::CreateFailed);
        QTest::newRow("request whose outputs are all zero") << 10 << int(WalletModel::BadAmount);
        QTest::newRow("two requests never repeat") << 11 << int(WalletModel::Success);
        QTest::newRow("ordinary payment") << 12 << int(WalletModel::Success);
    }

    void preparePaymentStatuses()
    {
        QFETCH(int, caseNo);
        QFETCH(int, status);
        node->FundWallet(1);
        WalletModel& m = makeModel();
        const QString a = QString::fromStdString(yelt_qttest::WalletNode::ForeignAddress(1));
        const QString b = QString::fromStdString(yelt_qttest::WalletNode::ForeignAddress(2));
        const CScript script = BuildDestinationScript(ParseAddress(a.toStdString()));
        // The over-balance cases are built from the model's own figure. balance + 1 is too much by
        // itself, while exactly balance passes that check and fails only when the fee is added.
        const CAmount balance = m.trustedBalance();
        QList<SendCoinsRecipient> list;
        switch (caseNo) {
        case 1: list << Plain(a, 0); break;
        case 2: list << Plain(QStringLiteral("not an address"), 0); break;
        case 3: list << Plain(a, balance + 1); break;
        case 4: list << Plain(a, balance); break;
        // The amounts add up to 4 coins out of 50, so the second use of a is the one thing wrong
        // with this list.
        case 5: list << Plain(a, COIN) << Plain(b, COIN) << Plain(a, 2 * COIN); break;
        // One unit with the fee to be taken out of it: the amount is within the balance, and the
        // failure comes only when the transaction is built.
        case 6: list << Plain(a, 1, true); break;
        case 10: list << FromRequest(script, {0, 0}, 0); break;
        case 11: list << FromRequest(script, {COIN}, 0) << FromRequest(script, {COIN}, 0); break;
        case 12: list << Plain(a, COIN) << Plain(b, 2 * COIN); break;
        default: break;
        }
        PendingWalletTransaction tx(list);
        QSignalSpy messages(&m, &WalletModel::message);
        const WalletModel::PaymentResult result = m.preparePayment(tx, CCoinControlOptions());
        QCOMPARE(int(result.status), status);
        // Only a creation failure speaks for itself.
        QCOMPARE(messages.count(), status == WalletModel::CreateFailed ? 1 : 0);
        // The empty list succeeds without a transaction being made, so it has no fee or size to
        // check.
        if (status == WalletModel::Success && caseNo != 0) {
            QVERIFY(tx.feeAmount() > 0);
            QVERIFY(tx.txVirtualSize() > 0);
        }
    }

    // A creation failure is shown the way the main window shows it: a
    // modal box that waits for the user. The node goes on meanwhile: an RPC
    // command that needs cs_main and the wallet's lock answers from another
    // thread while the box is open.
    void creationFailureBoxLeavesTheNodeLive()
    {
        node->FundWallet(1);
        WalletModel& m = makeModel();
        const QString payee = QString::fromStdString(yelt_qttest::WalletNode::ForeignAddress(1));
        // One pennik with the fee taken from it: the wallet cannot make it.
        PendingWalletTransaction tx({Plain(payee, 1, true)});

        QString shown;
        bool answeredWhileOpen = false;
        std::future<UniValue> reply;
        // The context object of the connection below. It is declared after the variables the
        // handler captures, so it is destroyed before them and the connection ends while they
        // still exist.
        QObject window;
        // Model and context live on the same thread, so the handler runs inside preparePayment,
        // and a lock the model kept while emitting would still be held while the box is open.
        connect(&m, &WalletModel::message, &window, [&](const QString& title, const QString& text, unsigned int) {
            shown = text;
            QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
            yelt_qttest::ModalAnswerer answerer([&](QWidget* open) {
                // The command needs its own thread: on this one the recursive cs_main would let it
                // through even if the model held it. The future is kept in the outer variable
                // because the destructor of a future from std::async waits for its task, which
                // would spoil the timed wait.
                reply = std::async(std::launch::async, [&] { return node->Call("getbalance", {}); });
                // Generous: only a command stuck behind the box's locks misses it.
                answeredWhileOpen = reply.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
                static_cast<QMessageBox*>(open)->button(QMessageBox::Ok)->click();
            });
            box.exec();
            // Inside the handler a failed check returns from the lambda alone. The test body
            // therefore checks reply and answeredWhileOpen again after preparePayment.
            QVERIFY(answerer.answered());
        });

        const WalletModel::PaymentResult result = m.preparePayment(tx, CCoinControlOptions());
        QCOMPARE(int(result.status), int(WalletModel::CreateFailed));
        QVERIFY(!result.createFailureReason.isEmpty());
        QCOMPARE(shown, result.createFailureReason);
        // Calling get() on a future without a task is undefined, so this check has to come before
        // it.
        QVERIFY(reply.valid());
        QVERIFY(answeredWhileOpen);
        // The failed creation has spent nothing: the whole funding of 50 is still there.
        QCOMPARE(reply.get().getValStr(), QStringLiteral("50.00000000").toStdString());
    }

    void commitWritesTheBookAndAnnounces()
    {
        node->FundWallet(1);
        WalletModel& m = makeModel();
        const QString a = QString::fromStdString(yelt_qttest::WalletNode::ForeignAddress(1));
        const CTxDestination dest = ParseAddress(a.toStdString());
        QSignalSpy sent(&m, &WalletModel::coinsSent);

        PendingWalletTransaction first({Plain(a, COIN, false, QStringLiteral("shop"))});
        QCOMPARE(int(m.preparePayment(first, CCoinControlOptions()).status), int(WalletModel::Success));
        QCOMPARE(int(m.commitPayment(first).status), int(WalletModel::Success));
        QCOMPARE(sent.count(), 1);
        // The third argument of coinsSent carries the serialized transaction. Reading it back and
        // comparing hashes proves that these bytes are the transaction that was committed.
        const QByteArray bytes = sent.at(0).at(2).toByteArray();
        CDataStream stream(bytes.constData(), bytes.constData() + bytes.size(), SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
        CMutableTransaction decoded;
        stream >> decoded;
        QCOMPARE(CTransaction(decoded).GetHash(), first.walletTx()->GetHash());
        {
            // The address book map is shared state guarded by cs_walletState. The block releases
            // the lock before the second payment is prepared.
            std::lock_guard<WalletStateMutex> lock(node->wallet().cs_walletState);
            QCOMPARE(node->wallet().mapAddressBook[dest].strLabel, std::string("shop"));
            QCOMPARE(node->wallet().mapAddressBook[dest].strPurpose, std::string("send"));
            // A commit to a new address writes the purpose "send", so a second commit that wrongly
            // rewrote it could not be told from one that kept it. The odd value makes the
            // difference visible.
            node->wallet().mapAddressBook[dest].strPurpose = "refund";
        }

        // A new label changes the label and keeps the purpose.
        PendingWalletTransaction second({Plain(a, COIN, false, QStringLiteral("shop two"))});
        QCOMPARE(int(m.preparePayment(second, CCoinControlOptions()).status), int(WalletModel::Success));
        QCOMPARE(int(m.commitPayment(second).status), int(WalletModel::Success));
        std::lock_guard<WalletStateMutex> lock(node->wallet().cs_walletState);
        QCOMPARE(node->wallet().mapAddressBook[dest].strLabel, std::string("shop two"));
        QCOMPARE(node->wallet().mapAddressBook[dest].strPurpose, std::string("refund"));
    }

    void commitRefusals()
    {
        node->FundWallet(1);
        WalletModel& m = makeModel();
        const QString a = QString::fromStdString(yelt_qttest::WalletNode::ForeignAddress(1));
        const CScript script = BuildDestinationScript(ParseAddress(a.toStdString()));

        // An expired request in the second recipient stops the commit after
        // the first recipient's entry.
        QList<SendCoinsRecipient> list;
        SendCoinsRecipient withMessage = Plain(a, COIN);
        withMessage.message = QStringLiteral("thanks");
        // The request expired two seconds into 1970. preparePayment still accepts it; the expiry
        // is looked at in commitPayment.
        list << withMessage << FromRequest(script, {COIN}, 2);
        PendingWalletTransaction expired(list);
        QCOMPARE(int(m.preparePayment(expired, CCoinControlOptions()).status), int(WalletModel::Success));
        QCOMPARE(int(m.commitPayment(expired).status), int(WalletModel::RequestExpired));
        // The single pair is the message of the first recipient, written before the expired second
        // one was reached. A refused commit can thus leave the wallet transaction partly filled
        // in, but nothing enters the pool.
        QCOMPARE(expired.walletTx()->vOrderFormPairs.size(), size_t(1));
        QCOMPARE(expired.walletTx()->vOrderFormPairs[0].first, std::string("Message"));
        QVERIFY(node->PoolTxids().empty());

        // A payment the wallet file does not take is not sent.
        PendingWalletTransaction refusedTx({Plain(a, COIN)});
        QCOMPARE(int(m.preparePayment(refusedTx, CCoinControlOptions()).status), int(WalletModel::Success));
        // Writes are refused only after the preparation has succeeded, so the failure belongs to
        // the commit alone.
        node->wallet().pwalletdbFile->RefuseWrites();
        QSignalSpy sent(&m, &WalletModel::coinsSent);
        const WalletModel::PaymentResult refused = m.commitPayment(refusedTx);
        QCOMPARE(int(refused.status), int(WalletModel::CommitFailed));
        QVERIFY(!refused.commitFailureReason.isEmpty());
        QCOMPARE(sent.count(), 0);
        QVERIFY(node->PoolTxids().empty());
    }

    void abandonAsTheFileTakesIt()
    {
        node->FundWallet(1);
        WalletModel& m = makeModel();
        // A payment stored but never offered to the pool can be abandoned.
        node->wallet().fBroadcastEnabled = false;
        const std::string id =
            node->Call("sendtoaddress", {UniValue(yelt_qttest::WalletNode::ForeignAddress(1)), UniValue(1)}).get_str();
        // Broadcasting is off just for the one send above, which leaves a transaction that the
        // wallet knows and the pool does not.
        node->wallet().fBroadcastEnabled = true;
        const uint256 txid = uint256S(id);
        // Each wallet is read under its own lock, so the same check serves the live wallet and the
        // one loaded again. at() throws if the transaction is absent, where the index operator
        // would need a wallet that is not const.
        const auto abandonedIn = [&txid](const CWallet& wallet) {
            std::lock_guard<WalletStateMutex> lock(wallet.cs_walletState);
            return wallet.mapWallet.at(txid).IsAbandoned();
        };
        // Refused by the file, then taken: the box says why, only for the
        // refusal, and the file holds what memory holds.
        for (const bool refused : {true, false}) {
            if (refused) node->wallet().pwalletdbFile->TEST_FailWritesAfter(0);
            yelt_qttest::SeenBox box;
            bool abandoned = false;
            {
                // The answerer lives only in this block, so it is gone before box is examined and
                // does not touch a later message box.
                auto answer = yelt_qttest::AnswerNextMessageBox(&box);
                abandoned = m.abandonWalletTransaction(txid);
            }
            // Ends the refusal before the file is loaded again and before the second turn, which
            // needs its write to go through.
            node->wallet().pwalletdbFile->TEST_FailWritesAfter(-1);
            QCOMPARE(abandoned, !refused);
            QCOMPARE(box.seen, refused);
            if (refused) {
                QCOMPARE(int(box.icon), int(QMessageBox::Critical));
                QCOMPARE(box.text, QString::fromStdString(WalletFileNotWritten("wallet.dat").what()));
            }
            QCOMPARE(abandonedIn(node->wallet()), !refused);
            // Loading the same file into a second wallet shows what was really stored. Memory
            // marked as abandoned without a matching record would pass the check above and fail
            // here.
            QCOMPARE(abandonedIn(*rpcwallet_test::LoadAgain("wallet.dat")), !refused);
        }
    }

    void amountsFromOutputsStepOverTheChange()
    {
        const QString a = QString::fromStdString(yelt_qttest::WalletNode::ForeignAddress(1));
        const CScript script = BuildDestinationScript(ParseAddress(a.toStdString()));
        PendingWalletTransaction tx({Plain(a, 100), FromRequest(script, {7, 0, 9}, 0), Plain(a, 300)});
        CMutableTransaction made;
        // The third output, 500, is the change at index 2. Recipient one takes 90; the request
        // takes 5, has no output for its zero amount, steps over 500 and takes 8, making 13; the
        // last recipient takes 290.
        for (CAmount value : {CAmount(90), CAmount(5), CAmount(500), CAmount(8), CAmount(290)}) {
            made.vout.emplace_back(value, script);
        }
        tx.walletTx()->tx = MakeTransactionHandle(std::move(made));
        tx.takeAmountsFromOutputs(2);
        const QList<SendCoinsRecipient> after = tx.recipientList();
        QCOMPARE(after[0].amount, CAmount(90));
        QCOMPARE(after[1].amount, CAmount(5 + 8));
        QCOMPARE(after[2].amount, CAmount(290));
        // The total follows the outputs, 393, and not the 416 that were asked for.
        QCOMPARE(tx.recipientsTotal(), CAmount(90 + 13 + 290));
    }

    void subtractedFeeLowersTheShownAmount()
    {
        node->FundWallet(1);
        WalletModel& m = makeModel();
        const QString a = QString::fromStdString(yelt_qttest::WalletNode::ForeignAddress(1));
        const QString b = QString::fromStdString(yelt_qttest::WalletNode::ForeignAddress(2));
        PendingWalletTransaction tx({Plain(a, COIN, true), Plain(b, 2 * COIN)});
        QCOMPARE(int(m.preparePayment(tx, CCoinControlOptions()).status), int(WalletModel::Success));
        const QList<SendCoinsRecipient> after = tx.recipientList();
        // Only the first recipient agreed to bear the fee, so it loses the whole of it and the
        // second amount stays exactly 2 coins.
        QCOMPARE(after[0].amount, COIN - tx.feeAmount());
        QCOMPARE(after[1].amount, 2 * COIN);
    }

    void keyValueWritesAndTheirLimits()
    {
        node->FundWallet(2);
        WalletModel& m = makeModel();
        std::string id;
        QCOMPARE(m.createYeltNamespace(Repeat(256, 'n'), id, WalletModel::Yelt), int(WalletModel::NameTooLong));
        QCOMPARE(m.createYeltNamespace(Repeat(255, 'n'), id, WalletModel::Yelt), int(WalletModel::Success));
        std::vector<unsigned char> bytes;
        QVERIFY(ParseNamespaceId(id, GetGlobalChainParams(), bytes));
        QVERIFY(id.find("DUMMY") == std::string::npos);
        // The namespace has two forms here: id is the text that puts and deletes take, ns the raw
        // bytes that the record collectors take.
        const std::string ns(bytes.begin(), bytes.end());

        std::vector<YeltNamespaceEntry> owned;
        // The namespace was created as Yelt, yet before its block it is listed under Ovc and even
        // under the number 7. The type filter takes effect only on confirmed entries, as the
        // checks after MinePool show.
        m.listOwnedNamespaces(owned, WalletModel::Ovc);
        QCOMPARE(owned.size(), size_t(1));
        QCOMPARE(owned[0].id, id);
        QVERIFY(!owned[0].confirmed);
        owned.clear();
        m.listOwnedNamespaces(owned, 7);
        QCOMPARE(owned.size(), size_t(1));
        node->MinePool();
        owned.clear();
        m.listOwnedNamespaces(owned, WalletModel::Yelt);
        QCOMPARE(owned.size(), size_t(1));
        QVERIFY(owned[0].confirmed);
        QCOMPARE(owned[0].name, Repeat(255, 'n'));
        owned.clear();
        m.listOwnedNamespaces(owned, WalletModel::Ovr);
        QVERIFY(owned.empty());

        // The key is also too long here, so this result fixes the order: the id is checked before
        // the lengths.
        QCOMPARE(m.putYeltRecord("not an id", Repeat(300), "v"), int(WalletModel::BadNamespace));
        QCOMPARE(m.putYeltRecord(id, Repeat(256), "v"), int(WalletModel::KeyTooLong));
        // One byte over the limit. The largest value taken is 3072 bytes, which a later write
        // uses, just as 255 is the longest key.
        QCOMPARE(m.putYeltRecord(id, "k", Repeat(3073, 'v')), int(WalletModel::ValueTooLong));
        QCOMPARE(m.deleteYeltRecord(id, "never written"), int(WalletModel::KeyMissing));
        QCOMPARE(m.putYeltRecord(id, Repeat(255), "v"), int(WalletModel::Success));

        std::vector<YeltRecordEntry> rows = m.collectNamespaceRecords(ns);
        QVERIFY(!rows.empty());
        // Height -1 marks a record still waiting for a block. It comes before confirmed rows and
        // already has a valid date.
        QCOMPARE(rows[0].height, int64_t(-1));
        QVERIFY(rows[0].date.isValid());
        QCOMPARE(rows[0].key, Repeat(255));

        const int height = node->MinePool()->nHeight;
        QCOMPARE(node->TakeRejects().size(), size_t(0));
        rows = m.collectNamespaceRecords(ns);
        bool found = false;
        // The namespace may hold records other than the one written here, so the key is searched
        // for instead of assuming a position. No row may still have the pending height.
        for (const YeltRecordEntry& row : rows) {
            QVERIFY(row.height != -1);
            if (row.key == Repeat(255)) {
                found = true;
                QCOMPARE(row.height, int64_t(height));
                QVERIFY(row.date.isValid());
                QCOMPARE(row.value, std::string("v"));
            }
        }
        QVERIFY(found);
        QVERIFY(m.isYeltNamespace(id));
        QVERIFY(!m.isOvcNamespace(id));

        // Written again: the pending row first, then the confirmed one.
        QCOMPARE(m.putYeltRecord(id, Repeat(255), Repeat(3072, 'w')), int(WalletModel::Success));
        rows = m.collectOverlayNamespaceRecords(ns);
        QVERIFY(rows.size() >= 2);
        QCOMPARE(rows[0].height, int64_t(-1));
        QCOMPARE(rows[0].value, Repeat(3072, 'w'));
        int confirmedRows = 0;
        // Starts after the pending row at index 0. The confirmed record must appear once and still
        // have the old value, since the rewrite has no block yet.
        for (size_t i = 1; i < rows.size(); ++i) {
            if (rows[i].key == Repeat(255)) {
                ++confirmedRows;
                QCOMPARE(rows[i].value, std::string("v"));
            }
        }
        QCOMPARE(confirmedRows, 1);
        node->MinePool();

        // The key is confirmed; once its delete is pending, it is gone.
        QCOMPARE(m.deleteYeltRecord(id, Repeat(255)), int(WalletModel::Success));
        // The first delete is not mined. The second one already misses the key, so the lookup has
        // to take pending operations into account and not just the chain.
        QCOMPARE(m.deleteYeltRecord(id, Repeat(255)), int(WalletModel::KeyMissing));
    }

    void overlayNamespaceCarriesItsNameRecord()
    {
        node->FundWallet(2);
        WalletModel& m = makeModel();
        std::string id;
        QCOMPARE(m.createYeltNamespace("cloud", id, WalletModel::Ovc), int(WalletModel::Success));
        // Asked before any block is mined, and exactly one of the three type checks may say yes.
        QVERIFY(m.isOvcNamespace(id));
        QVERIFY(!m.isYeltNamespace(id));
        QVERIFY(!m.isOvrNamespace(id));
    }

    void failedNameRecordIsReportedWithTheId_data()
    {
        QTest::addColumn<bool>("zeroConfSpent");
        QTest::addColumn<int>("status");
        // One confirmed coin and no spending of unconfirmed outputs: the
        // registration takes the coin, and its own output may not be spent
        // before its block.
        QTest::newRow("unconfirmed outputs not spent") << false << int(WalletModel::NotNamespaceOwner);
        // A coin that pays the registration and leaves too little for the
        // name record's fee.
        QTest::newRow("too little left for the fee") << true << int(WalletModel::FundsTooLow);
    }

    void failedNameRecordIsReportedWithTheId()
    {
        QFETCH(bool, zeroConfSpent);
        QFETCH(int, status);
        node->FundWallet(1);
        // COIN * 15 / 1000 is 1,500,000 units, or 0.015 of a coin.
        if (zeroConfSpent) node->SpendAllBut(COIN * 15 / 1000);
        g_walletSettings.spendZeroConfChange = zeroConfSpent;
        WalletModel& m = makeModel();
        // Counted after SpendAllBut, so a transaction it may have left in the pool does not blur
        // the comparison at the end.
        const size_t pool = node->PoolTxids().size();
        std::string id;
        QCOMPARE(m.createYeltNamespace("relay", id, WalletModel::Ovr), status);
        std::vector<unsigned char> bytes;
        QVERIFY(ParseNamespaceId(id, GetGlobalChainParams(), bytes));
        // The status is a failure, yet the registration is in the pool and id is filled in. A
        // caller must not throw the id away on such a status, because the namespace was already
        // sent.
        QCOMPARE(node->PoolTxids().size(), pool + 1);
    }

    void feeShortageIsInsufficientFunds_data()
    {
        QTest::addColumn<int>("namespaces");
        QTest::addColumn<bool>("changeWaits");
        QTest::addColumn<bool>("translated"); // the wallet's texts in another language
        QTest::addColumn<QString>("rpcMessage");
        // Only the start of the message, because the fee amount follows it; the test compares with
        // startsWith.
        const QString feeText = "Error: This transaction requires a transaction fee of at least ";
        QTest::newRow("nothing but the namespace's coin") << 1 << false << false << feeText;
        QTest::newRow("nothing but two namespaces' coins") << 2 << false << false << "Insufficient funds";
        QTest::newRow("the same, translated") << 2 << false << true << "Unzureichendes Guthaben";
        QTest::newRow("the change waits for its block") << 1 << true << false << feeText;
    }

    // An OVC namespace whose own coin pays the operation's amount, and
    // nothing spendable for the fee: the RPC refuses the write with -4, and
    // the model says it is the funds, not the ownership.
    void feeShortageIsInsufficientFunds()
    {
        QFETCH(int, namespaces);
        QFETCH(bool, changeWaits);
        QFETCH(bool, translated);
        QFETCH(QString, rpcMessage);
        // The scoped connection drops the translation when the test returns, also after a failed
        // check, so later tests get the plain texts.
        boost::signals2::scoped_connection translation;
        if (translated) {
            translation = g_translateSignal.connect([](const char* english) {
                return std::string(english) == "Insufficient funds" ? std::string("Unzureichendes Guthaben")
                                                                     : std::string(english);
            });
        }
        node->FundWallet(1);
        WalletModel& m = makeModel();
        std::string id;
        for (int i = 0; i < namespaces; ++i) {
            QCOMPARE(m.createYeltNamespace("cloud", id, WalletModel::Ovc), int(WalletModel::Success));
        }
        // Written while there is still money, so that the later delete of "res" names an existing
        // key and can fail for the funds alone, not with KeyMissing.
        QCOMPARE(m.putYeltRecord(id, "res", "1.2.3.4"), int(WalletModel::Success));
        node->MinePool();
        // All but the namespaces' coins go to another wallet, or all but
        // the change, which may not be spent before its block.
        if (changeWaits) {
            // Set before the payment, whose change is then the wallet's remaining money but cannot
            // be spent until a block confirms it.
            g_walletSettings.spendZeroConfChange = false;
            node->Call("sendtoaddress", {UniValue(yelt_qttest::WalletNode::ForeignAddress(5)), UniValue(1)});
        } else {
            // Each namespace's coin is 1,000,000 units, or 0.01, so two namespaces keep 2,000,000.
            // The listing below confirms that nothing else is left to pay a fee with.
            node->SpendAllBut(namespaces * 1000000);
            const UniValue coins = node->Call("listunspent", {});
            QCOMPARE(coins.size(), size_t(namespaces));
            for (size_t i = 0; i < coins.size(); ++i)
                QCOMPARE(coins[i]["amount"].getValStr(), std::string("0.01000000"));
        }
        const size_t pool = node->PoolTxids().size();

        // Stays null if the command does not throw, and then the code comparison fails, so an
        // accepted write cannot slip through.
        UniValue refusal;
        try {
            node->Call("ovc_add_res", {UniValue(id), UniValue("res2"), UniValue("5.6.7.8")});
        } catch (const UniValue& error) {
            refusal = error;
        }
        QCOMPARE(refusal["code"].getValStr(), std::string("-4"));
        const QString said = QString::fromStdString(refusal["message"].getValStr());
        QVERIFY2(said.startsWith(rpcMessage), qPrintable(said));

        // The same status is expected in every row, the translated one included, so the model
        // cannot depend on the English wording of the wallet's error.
        QCOMPARE(m.putYeltRecord(id, "res2", "5.6.7.8"), int(WalletModel::FundsTooLow));
        QCOMPARE(m.deleteYeltRecord(id, "res"), int(WalletModel::FundsTooLow));
        // Neither the command nor the two model calls may leave a transaction behind when they are
        // refused.
        QCOMPARE(node->PoolTxids().size(), pool);
    }

    void notOwnedNamespaceIsRefused()
    {
        node->FundWallet(1);
        WalletModel& m = makeModel();
        const std::string id = UnownedId();
        QCOMPARE(m.putYeltRecord(id, "k", "v"), int(WalletModel::NotNamespaceOwner));
        // This id was never registered; it just has the right prefix byte and a valid checksum.
        // The type is therefore told from the id itself, without a record of the namespace.
        QVERIFY(m.isYeltNamespace(id));
        QVERIFY(!m.isOvcNamespace(id));
    }
};

// The test class is defined in this source file, so the code moc generates for it has to be
// included here as well, after the class.
YELT_QT_TEST_MAIN(WalletModelTests)
#include "walletmodel_tests.moc"
