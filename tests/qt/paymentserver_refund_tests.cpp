// The refund output of a payment, through the hooks the desktop program
// installs (InstallWalletPages) and a real wallet on a regtest node: a
// payment sent through the wallet model for a request with a payment URL
// reaches a merchant on loopback carrying the sent transaction and one
// refund output that the wallet can spend, of the change type (else the
// address type), entered in the address book as a refund; a locked wallet
// with an empty key pool pays without one.
#include "common/payment_fixtures.h"
#include "common/qt_test.h"
#include "common/test_util.h"
#include "wallet/common/wallet_node.h"

#include <qt/main/program.h>
#include <qt/optionsmodel.h>
#include <qt/paymentserver.h>
#include <qt/sendcoinsrecipient.h>
#include <qt/wallet/walletmodel.h>
#include <qt/wallet/walletmodeltransaction.h>

#include <consensus/address_text.h>
#include <primitives/streams.h>
#include <primitives/transaction.h>
#include <script/standard.h>
#include <util/serialize.h>
#include <util/version.h>
#include <wallet/coincontrol.h>
#include <wallet/options.h>
#include <wallet/wallet.h>

#include <memory>
#include <variant>

#include <QSignalSpy>
#include <QTest>

using namespace yelt_qttest;

Q_DECLARE_METATYPE(CAmount)

namespace {

// A hang guard only: a loaded machine or a sanitizer build is slow.
constexpr int kWait = 120000;

TestHttpServer::Response Acknowledge(const payments::Payment& payment)
{
    payments::PaymentACK ack;
    *ack.mutable_payment() = payment;
    ack.set_memo("thanks");
    TestHttpServer::Response response;
    response.contentType = "application/yeltcoin-paymentack";
    response.body = QByteArray::fromStdString(Serialized(ack));
    return response;
}

// A recipient of an unsigned request paying amount to a foreign address,
// whose payment goes to paymentUrl.
SendCoinsRecipient FromRequest(const QUrl& paymentUrl, CAmount amount)
{
    DetailsFields fields;
    fields.outputs = {{KeyHashScript(7), static_cast<uint64_t>(amount)}};
    fields.paymentUrl = paymentUrl.toString().toStdString();
    fields.merchantData = "order 5";
    SendCoinsRecipient recipient;
    if (!recipient.paymentRequest.parse(Serialized(UnsignedRequest(MakeDetails(fields))))) {
        qFatal("test request does not parse");
    }
    recipient.address = KeyHashAddress(7);
    recipient.amount = amount;
    return recipient;
}

QString KindOf(const CTxDestination& destination)
{
    if (std::holds_alternative<CKeyID>(destination)) return QStringLiteral("key id");
    if (std::holds_alternative<CScriptID>(destination)) return QStringLiteral("script id");
    if (std::holds_alternative<WitnessV0KeyHash>(destination)) return QStringLiteral("witness key hash");
    return QStringLiteral("other");
}

} // namespace

class PaymentServerRefundTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<WalletNode> node;
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<PaymentServer> server;
    std::unique_ptr<WalletModel> model;
    std::unique_ptr<TestHttpServer> merchant;
    QList<payments::Payment> payments;

    // Sends amount for a request whose payment goes to the merchant, the
    // way the program connects the wallet model to the payment server.
    bool pay(CAmount amount)
    {
        PendingWalletTransaction tx({FromRequest(merchant->url("/pay"), amount)});
        if (model->preparePayment(tx, CCoinControlOptions()).status != WalletModel::Success) return false;
        return model->commitPayment(tx).status == WalletModel::Success;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qRegisterMetaType<CAmount>("CAmount");
        qRegisterMetaType<CWallet*>("CWallet*");
        qRegisterMetaType<SendCoinsRecipient>("SendCoinsRecipient");
        InstallWalletPages();
    }

    void init()
    {
        node = std::make_unique<WalletNode>();
        QVERIFY(node->start());
        node->FundWallet(1);
        options = std::make_unique<OptionsModel>();
        server = std::make_unique<PaymentServer>(nullptr, false);
        server->attachOptionsModel(options.get());
        server->uiReady();
        model = std::make_unique<WalletModel>(nullptr, &node->wallet(), options.get());
        QObject::connect(model.get(), &WalletModel::coinsSent, server.get(), &PaymentServer::fetchPaymentACK);
        merchant = std::make_unique<TestHttpServer>(QString(), QString());
        payments.clear();
        merchant->setHandler([this](const TestHttpServer::Request& request) {
            payments::Payment payment;
            if (!payment.ParseFromArray(request.body.constData(), request.body.size())) {
                TestHttpServer::Response refused;
                refused.status = 400;
                return refused;
            }
            payments.append(payment);
            return Acknowledge(payment);
        });
        QVERIFY(merchant->start());
    }

    void cleanup()
    {
        merchant.reset();
        model.reset();
        server.reset();
        options.reset();
        if (node) node->stop();
        node.reset();
        g_walletSettings = WalletSettings{};
    }

    void refundOutputOfTheWallet_data()
    {
        QTest::addColumn<int>("addressType");
        QTest::addColumn<int>("changeType");
        QTest::addColumn<QString>("refundKind");
        QTest::newRow("legacy addresses, no change type")
            << int(ADDRESS_TYPE_LEGACY) << int(ADDRESS_TYPE_NONE) << "key id";
        QTest::newRow("p2sh-segwit addresses, no change type")
            << int(ADDRESS_TYPE_P2SH_SEGWIT) << int(ADDRESS_TYPE_NONE) << "script id";
        QTest::newRow("p2sh-segwit addresses, bech32 change")
            << int(ADDRESS_TYPE_P2SH_SEGWIT) << int(ADDRESS_TYPE_BECH32) << "witness key hash";
        QTest::newRow("bech32 addresses, legacy change")
            << int(ADDRESS_TYPE_BECH32) << int(ADDRESS_TYPE_LEGACY) << "key id";
    }

    void refundOutputOfTheWallet()
    {
        QFETCH(int, addressType);
        QFETCH(int, changeType);
        QFETCH(QString, refundKind);
        g_walletSettings.addressType = static_cast<AddressType>(addressType);
        g_walletSettings.changeType = static_cast<AddressType>(changeType);

        LogCapture log;
        QSignalSpy acknowledged(server.get(), &PaymentServer::receivedPaymentACK);
        QVERIFY(pay(COIN));
        QTRY_COMPARE_WITH_TIMEOUT(payments.size(), 1, kWait);
        // The merchant's acknowledgement reaches the wallet's side too; the
        // reply is no longer in flight when the test tears the server down.
        QTRY_COMPARE_WITH_TIMEOUT(acknowledged.count(), 1, kWait);
        QCOMPARE(acknowledged.at(0).at(0).toString(), QStringLiteral("thanks"));
        const payments::Payment& paid = payments[0];
        QCOMPARE(paid.merchant_data(), std::string("order 5"));
        QCOMPARE(paid.transactions_size(), 1);
        const std::string& txBytes = paid.transactions(0);
        CDataStream stream(txBytes.data(), txBytes.data() + txBytes.size(), SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
        CMutableTransaction sent;
        stream >> sent;
        bool paysTheMerchant = false;
        for (const CTxOut& out : sent.vout) {
            const std::string script(out.scriptPubKey.begin(), out.scriptPubKey.end());
            paysTheMerchant |= script == KeyHashScript(7) && out.nValue == COIN;
        }
        QVERIFY(paysTheMerchant);

        QCOMPARE(paid.refund_to_size(), 1);
        QVERIFY(!paid.refund_to(0).has_amount());
        const std::string& refundBytes = paid.refund_to(0).script();
        const auto* begin = reinterpret_cast<const unsigned char*>(refundBytes.data());
        const CScript refund(begin, begin + refundBytes.size());
        CTxDestination destination;
        QVERIFY(GetDestinationFromScript(refund, destination));
        QCOMPARE(KindOf(destination), refundKind);
        QCOMPARE(int(node->wallet().IsMineOutput(CTxOut(0, refund))), int(OWN_SPENDABLE));
        // Not an output of the sent transaction: a key of its own.
        for (const CTxOut& out : sent.vout) QVERIFY(out.scriptPubKey != refund);
        {
            std::lock_guard<WalletStateMutex> lock(node->wallet().cs_walletState);
            const auto entry = node->wallet().mapAddressBook.find(destination);
            QVERIFY(entry != node->wallet().mapAddressBook.end());
            QCOMPARE(entry->second.strLabel, std::string("Refund from "));
            QCOMPARE(entry->second.strPurpose, std::string("refund"));
        }
        QVERIFY(!log.contains("Error getting refund key"));
    }

    void lockedWalletWithoutKeysPaysWithoutRefund()
    {
        g_walletSettings.addressType = ADDRESS_TYPE_P2SH_SEGWIT;
        TEST_SetCalibrationClock(yelt_test::FloorRoundsClock);
        QVERIFY(node->wallet().EncryptWithPassphrase(SecureString("pass")));
        // The payment itself is signed unlocked; its refund key is asked
        // for afterwards, when the pool is empty and the wallet locked.
        QVERIFY(node->wallet().UnlockWithPassphrase(SecureString("pass")));
        QObject::disconnect(model.get(), &WalletModel::coinsSent, server.get(), &PaymentServer::fetchPaymentACK);
        QObject::connect(model.get(), &WalletModel::coinsSent, server.get(),
                         [this](CWallet* wallet, const SendCoinsRecipient& recipient, const QByteArray& tx) {
                             QVERIFY(wallet->LockKeyStore());
                             CPubKey key;
                             while (wallet->TakeKeyFromPool(key, false)) {
                             }
                             server->fetchPaymentACK(wallet, recipient, tx);
                         });

        LogCapture log;
        QSignalSpy acknowledged(server.get(), &PaymentServer::receivedPaymentACK);
        QVERIFY(pay(COIN));
        QTRY_COMPARE_WITH_TIMEOUT(payments.size(), 1, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(acknowledged.count(), 1, kWait);
        QCOMPARE(payments[0].transactions_size(), 1);
        QCOMPARE(payments[0].refund_to_size(), 0);
        QVERIFY(log.contains("PaymentServer::fetchPaymentACK: Error getting refund key, refund_to not set"));
        std::lock_guard<WalletStateMutex> lock(node->wallet().cs_walletState);
        for (const auto& [destination, entry] : node->wallet().mapAddressBook) {
            QVERIFY(entry.strPurpose != "refund");
        }
    }
};

YELT_QT_TEST_MAIN(PaymentServerRefundTests)
#include "paymentserver_refund_tests.moc"
