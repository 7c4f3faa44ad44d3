// The payment recipient record's defaults and copies, and the GUI's RPC
// timers: one run after the delay, none after deletion, long delays served
// in steps, the factory as the RPC server uses it, and timers made on one
// thread and deleted on another (the console's executor, the core thread)
// without Qt's complaint and without a run after the deletion.
#include "common/qt_test.h"

#include <qt/qtrpctimer.h>
#include <qt/sendcoinsrecipient.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <QThread>
#include <QTimer>
#include <QSignalSpy>
#include <QTest>

namespace {

std::mutex g_messagesMutex;
QStringList g_messages;

void KeepMessages(QtMsgType, const QMessageLogContext&, const QString& message)
{
    std::lock_guard<std::mutex> lock(g_messagesMutex);
    g_messages << message;
}

QStringList TakeMessages()
{
    std::lock_guard<std::mutex> lock(g_messagesMutex);
    QStringList taken;
    taken.swap(g_messages);
    return taken;
}

// A thread with an event loop, like the console's executor thread; run()
// calls a function there and waits for it.
struct LoopThread {
    QThread thread;
    QObject context;
    LoopThread()
    {
        context.moveToThread(&thread);
        thread.start();
    }
    ~LoopThread() { stop(); }
    void stop()
    {
        thread.quit();
        thread.wait();
    }
    void run(const std::function<void()>& f) { QMetaObject::invokeMethod(&context, f, Qt::BlockingQueuedConnection); }
};

} // namespace

class QtRPCTimerTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        TakeMessages();
        qInstallMessageHandler(KeepMessages);
    }
    void cleanup()
    {
        qInstallMessageHandler(nullptr);
        QVERIFY2(TakeMessages().isEmpty(), "Qt complained");
    }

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

    void deletedOnAnotherThread_data()
    {
        QTest::addColumn<bool>("threadEndsFirst");
        // Its loop frees the run.
        QTest::newRow("thread running") << false;
        // The thread's end has freed it already.
        QTest::newRow("thread ended") << true;
    }

    void deletedOnAnotherThread()
    {
        const int before = QtRPCTimerBase::TEST_livePendingRuns();
        std::atomic<int> runs{0};
        QtRPCTimerBase* timer = nullptr;
        {
            LoopThread loop;
            loop.run([&] { timer = new QtRPCTimerBase([&runs] { ++runs; }, 50); });
            QCOMPARE(QtRPCTimerBase::TEST_livePendingRuns(), before + 1);
            QFETCH(bool, threadEndsFirst);
            if (threadEndsFirst) {
                loop.stop();
                QCOMPARE(QtRPCTimerBase::TEST_livePendingRuns(), before);
            }
            delete timer;
            QTRY_COMPARE(QtRPCTimerBase::TEST_livePendingRuns(), before);
            QTest::qWait(150);
        }
        QCOMPARE(runs.load(), 0);
        QCOMPARE(TakeMessages(), QStringList());
    }

    // The node's shutdown frees the wallets right after it has cancelled the
    // console's timers: a function running then must have ended first.
    void deletedWhileRunningWaitsForTheFunction()
    {
        const int before = QtRPCTimerBase::TEST_livePendingRuns();
        std::atomic<bool> started{false};
        std::atomic<bool> finished{false};
        QtRPCTimerBase* timer = nullptr;
        {
            LoopThread loop;
            loop.run([&] {
                timer = new QtRPCTimerBase(
                    [&] {
                        started = true;
                        std::this_thread::sleep_for(std::chrono::milliseconds(300));
                        finished = true;
                    },
                    0);
            });
            QTRY_VERIFY(started.load());
            std::thread core([timer] { delete timer; });
            core.join();
            QVERIFY(finished.load());
            QTRY_COMPARE(QtRPCTimerBase::TEST_livePendingRuns(), before);
        }
        QCOMPARE(TakeMessages(), QStringList());
    }

    // A function that schedules its own name again while the server stops
    // (the wallet's relock, finding the wallet busy) must not bring its timer
    // back: it would run after the wallet was freed.
    void noRearmOnceTheServerStopped()
    {
        const int before = QtRPCTimerBase::TEST_livePendingRuns();
        QtRPCTimerInterface factory;
        SetRPCTimerFactoryIfUnset(&factory);
        std::atomic<int> laterRuns{0};
        std::atomic<bool> launched{false};
        {
            LoopThread executor;
            std::thread core;
            executor.run([&] {
                ScheduleRPCTimer("lockwallet(w)", [&] {
                    // The server stops while this runs (its cancel waits for
                    // the function); the re-arm comes after the cancel.
                    core = std::thread([] { DisableRPCServer(); });
                    launched = true;
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    (void)RearmRPCTimerIfWanted("lockwallet(w)", [&] { ++laterRuns; }, 50, [] { return true; });
                }, 0);
            });
            QTRY_VERIFY(launched.load());
            core.join();
            QTest::qWait(200);
            QTRY_COMPARE(QtRPCTimerBase::TEST_livePendingRuns(), before);
        }
        ClearRPCTimerFactory(&factory);
        QCOMPARE(laterRuns.load(), 0);
        QCOMPARE(TakeMessages(), QStringList());
    }

    // The console's timers are scheduled on its executor thread; the node's
    // shutdown clears them on the core thread.
    void serverClearsOnTheCoreThread()
    {
        const int before = QtRPCTimerBase::TEST_livePendingRuns();
        QtRPCTimerInterface factory;
        SetRPCTimerFactoryIfUnset(&factory);
        std::atomic<int> runs{0};
        {
            LoopThread executor;
            executor.run([&] {
                ScheduleRPCTimer("soon", [&runs] { ++runs; }, 0);
                ScheduleRPCTimer("later", [&runs] { ++runs; }, 60);
            });
            QTRY_COMPARE(runs.load(), 1);
            std::thread core([] { DisableRPCServer(); });
            core.join();
            QTRY_COMPARE(QtRPCTimerBase::TEST_livePendingRuns(), before);
        }
        ClearRPCTimerFactory(&factory);
        QCOMPARE(runs.load(), 1);
        QCOMPARE(TakeMessages(), QStringList());
    }

    // A timer's function that schedules its own name again deletes its own
    // timer while it runs; the run goes once the function has returned.
    void functionSchedulesItsOwnName()
    {
        const int before = QtRPCTimerBase::TEST_livePendingRuns();
        QtRPCTimerInterface factory;
        SetRPCTimerFactoryIfUnset(&factory);
        int runs = 0;
        std::function<void()> again = [&] {
            if (++runs < 3) ScheduleRPCTimer("again", again, 0);
        };
        ScheduleRPCTimer("again", again, 0);
        QTRY_COMPARE(runs, 3);
        ClearRPCTimerFactory(&factory);
        QTRY_COMPARE(QtRPCTimerBase::TEST_livePendingRuns(), before);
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
