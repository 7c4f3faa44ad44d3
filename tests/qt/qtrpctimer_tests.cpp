// The payment recipient record's defaults and copies, and the GUI's RPC
// timers: one run after the delay, none after deletion, long delays served
// in steps, and the factory as the RPC server uses it.
#include "common/qt_test.h"

#include <qt/qtrpctimer.h>
#include <qt/sendcoinsrecipient.h>

#include <memory>

#include <QTimer>
#include <QSignalSpy>
#include <QTest>

class QtRPCTimerTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recipientDefaults()
    {
        const SendCoinsRecipient recipient;
        QVERIFY(recipient.address.isEmpty());
        QVERIFY(recipient.label.isEmpty());
        QCOMPARE(recipient.amount, CAmount(0));
        QVERIFY(recipient.message.isEmpty());
        QVERIFY(!recipient.paymentRequest.hasRequiredFields());
        QVERIFY(recipient.verifiedMerchant.isEmpty());
        QVERIFY(!recipient.subtractFeeFromAmount);
        QCOMPARE(recipient.version, 1);
    }

    void recipientCopies()
    {
        SendCoinsRecipient recipient;
        recipient.address = QStringLiteral("a<br />b");
        recipient.label = QStringLiteral("shop");
        recipient.amount = 12345;
        recipient.message = QStringLiteral("memo &amp; more");
        QVERIFY(recipient.paymentRequest.parse(std::string("\x22\x02\x18\x01", 4)));
        recipient.verifiedMerchant = QStringLiteral("merchant.example");
        recipient.subtractFeeFromAmount = true;
        recipient.version = 3;

        // Through a queued signal, as the pages pass it.
        const SendCoinsRecipient copy = QVariant::fromValue(recipient).value<SendCoinsRecipient>();
        QCOMPARE(copy.address, recipient.address);
        QCOMPARE(copy.label, recipient.label);
        QCOMPARE(copy.amount, recipient.amount);
        QCOMPARE(copy.message, recipient.message);
        std::string bytes;
        QVERIFY(copy.paymentRequest.serializeToBytes(bytes));
        QCOMPARE(bytes, std::string("\x22\x02\x18\x01", 4));
        QCOMPARE(copy.verifiedMerchant, recipient.verifiedMerchant);
        QVERIFY(copy.subtractFeeFromAmount);
        QCOMPARE(copy.version, 3);

        // The copy is its own: changing the original leaves it alone.
        recipient.label = QStringLiteral("changed");
        QVERIFY(recipient.paymentRequest.parse(std::string("\x22\x02\x18\x02", 4)));
        QCOMPARE(copy.label, QStringLiteral("shop"));
        QVERIFY(copy.paymentRequest.serializeToBytes(bytes));
        QCOMPARE(bytes, std::string("\x22\x02\x18\x01", 4));
    }

    void factory()
    {
        QtRPCTimerInterface factory;
        QCOMPARE(QString(factory.FactoryName()), QStringLiteral("Qt"));
        int runs = 0;
        std::unique_ptr<RPCTimerBase> timer(factory.CreateTimer([&runs] { ++runs; }, 0));
        QVERIFY(dynamic_cast<QtRPCTimerBase*>(timer.get()));
        // Delay 0: on the next pass of the event loop, once.
        QCOMPARE(runs, 0);
        QTRY_COMPARE(runs, 1);
        QTest::qWait(50);
        QCOMPARE(runs, 1);
    }

    void deletedNeverRuns()
    {
        int runs = 0;
        auto timer = std::make_unique<QtRPCTimerBase>([&runs] { ++runs; }, 20);
        timer.reset();
        QTest::qWait(100);
        QCOMPARE(runs, 0);
    }

    void beyondTheToolkitRange()
    {
        // 2^32 + 1 ms must not wrap to 1 ms.
        int runs = 0;
        QtRPCTimerBase timer([&runs] { ++runs; }, (int64_t{1} << 32) + 1);
        QTest::qWait(100);
        QCOMPARE(runs, 0);
    }

    void longDelayInSteps()
    {
        // With the longest wait cut to 10 ms, 95 ms are served in ten steps
        // and the function runs once, at the end.
        QtRPCTimerBase::TEST_setLongestWait(10);
        int runs = 0;
        QtRPCTimerBase timer([&runs] { ++runs; }, 95);
        QTimer* inner = timer.findChild<QTimer*>();
        QVERIFY(!inner); // the toolkit timer is a member, not a child
        QTRY_COMPARE(runs, 1);
        QTest::qWait(50);
        QCOMPARE(runs, 1);
        QtRPCTimerBase::TEST_setLongestWait(std::numeric_limits<int>::max());
    }

    void serverSchedules()
    {
        QtRPCTimerInterface factory;
        SetRPCTimerFactoryIfUnset(&factory);
        int runs = 0;
        ScheduleRPCTimer("test", [&runs] { ++runs; }, 0);
        QTRY_COMPARE(runs, 1);
        // A second timer of the same name replaces (cancels) the first.
        ScheduleRPCTimer("test", [&runs] { runs += 10; }, 1);
        ScheduleRPCTimer("test", [&runs] { runs += 100; }, 0);
        QTRY_COMPARE(runs, 101);
        QTest::qWait(1100);
        QCOMPARE(runs, 101);
        ClearRPCTimerFactory(&factory);
    }
};

YELT_QT_TEST_MAIN(QtRPCTimerTests)
#include "qtrpctimer_tests.moc"
