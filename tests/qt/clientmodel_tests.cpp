// The client model: the per-kind throttle of tip notifications during
// initial sync (with an injected clock), the caches that follow every
// notification (the tip, the best header and the initial-sync flag) and
// keep the GUI thread off a busy cs_main, the neutral
// answers without a connection manager, the block origin, and relays that
// stop with the model.
#include "common/node_fixture.h"
#include "common/qt_test.h"

#include <qt/bantablemodel.h>
#include <qt/clientmodel.h>
#include <qt/peertablemodel.h>

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <util/ui_interface.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <QSignalSpy>
#include <QTest>

namespace {

std::mutex g_debugMutex;
QStringList g_debugLines;

void KeepDebugLines(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    std::lock_guard<std::mutex> lock(g_debugMutex);
    if (type == QtDebugMsg) g_debugLines << message;
}

std::atomic<int64_t> g_nowMs{0};
int64_t TestClock() { return g_nowMs.load(); }

CBlockIndex MakeIndex(int height, uint32_t time)
{
    CBlockIndex index;
    index.nHeight = height;
    index.nTime = time;
    return index;
}

// Holds cs_main on a thread of its own until released, or for 10 s at
// most: a read that waits for the lock then returns late instead of
// hanging the test, and timedOut() tells.
class MainLockHolder
{
public:
    MainLockHolder()
        : m_thread([this] {
              std::lock_guard<std::recursive_mutex> lock(cs_main);
              std::unique_lock<std::mutex> wait(m_mutex);
              m_held = true;
              m_cv.notify_all();
              if (!m_cv.wait_for(wait, std::chrono::seconds(10), [this] { return m_release; })) m_timedOut = true;
          })
    {
        std::unique_lock<std::mutex> wait(m_mutex);
        m_cv.wait(wait, [this] { return m_held; });
    }
    ~MainLockHolder()
    {
        {
            std::lock_guard<std::mutex> wait(m_mutex);
            m_release = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }

    // True once the holder let go on its own, because nobody released it
    // within 10 s.
    bool timedOut()
    {
        std::lock_guard<std::mutex> wait(m_mutex);
        return m_timedOut;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_held = false;
    bool m_release = false;
    bool m_timedOut = false;
    std::thread m_thread;
};

} // namespace

class ClientModelTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        SelectChainParams("regtest");
        ClientModel::TEST_setClock(&TestClock);
    }

    void init()
    {
        ClientModel::TEST_resetThrottle();
        g_nowMs = 0;
    }

    void cleanupTestCase() { ClientModel::TEST_setClock(nullptr); }

    // Each row raises notifications at the given clock readings; a row's
    // expected list says which of them reach numBlocksChanged.
    void throttle_data()
    {
        QTest::addColumn<QList<int>>("kinds"); // 0 block tip, 1 header tip
        QTest::addColumn<QList<int>>("times"); // milliseconds
        QTest::addColumn<bool>("initialSync");
        QTest::addColumn<QList<int>>("forwarded"); // indexes into times
        QTest::newRow("250 ms dropped") << QList<int>{0, 0} << QList<int>{1000, 1250} << true << QList<int>{0};
        QTest::newRow("251 ms forwarded") << QList<int>{0, 0} << QList<int>{1000, 1251} << true << QList<int>{0, 1};
        QTest::newRow("kinds counted apart")
            << QList<int>{0, 1, 1, 0} << QList<int>{1000, 1100, 1300, 1200} << true << QList<int>{0, 1};
        QTest::newRow("header against header")
            << QList<int>{1, 0, 1} << QList<int>{1000, 1100, 1251} << true << QList<int>{0, 1, 2};
        QTest::newRow("outside sync 1 ms apart") << QList<int>{0, 0, 1} << QList<int>{1000, 1001, 1001} << false
                                                 << QList<int>{0, 1, 2};
    }

    void throttle()
    {
        QFETCH(QList<int>, kinds);
        QFETCH(QList<int>, times);
        QFETCH(bool, initialSync);
        QFETCH(QList<int>, forwarded);
        ClientModel model(nullptr);
        QSignalSpy spy(&model, &ClientModel::numBlocksChanged);
        std::vector<CBlockIndex> indexes;
        for (int i = 0; i < kinds.size(); ++i) indexes.push_back(MakeIndex(100 + i, 1500000000 + i));
        for (int i = 0; i < kinds.size(); ++i) {
            g_nowMs = times[i];
            if (kinds[i] == 0)
                g_uiSignals.BlockTipChanged(initialSync, &indexes[size_t(i)]);
            else
                g_uiSignals.HeaderTipChanged(initialSync, &indexes[size_t(i)]);
        }
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), forwarded.size());
        for (int i = 0; i < forwarded.size(); ++i) {
            const int n = forwarded[i];
            QCOMPARE(spy.at(i).at(0).toInt(), 100 + n);
            QCOMPARE(spy.at(i).at(1).toDateTime().toSecsSinceEpoch(), qint64(1500000000 + n));
            QCOMPARE(spy.at(i).at(3).toBool(), kinds[n] == 1);
        }
    }

    // The cache follows a header notification the throttle dropped.
    void headerCacheFollowsDroppedNotification()
    {
        ClientModel model(nullptr);
        QSignalSpy spy(&model, &ClientModel::numBlocksChanged);
        CBlockIndex first = MakeIndex(10, 1500000010), second = MakeIndex(11, 1500000011);
        g_nowMs = 1000;
        g_uiSignals.HeaderTipChanged(true, &first);
        g_nowMs = 1100;
        g_uiSignals.HeaderTipChanged(true, &second);
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(model.headerTipHeight(), 11);
        QCOMPARE(model.headerTipTime(), qint64(1500000011));
    }

    // While validation holds cs_main the tip and header reads answer at
    // once, from the notifications or as not known yet; the poll fills
    // what was missing once the lock is free.
    void busyMainLockNeverBlocks()
    {
        ClientModel model(nullptr);
        QSignalSpy spy(&model, &ClientModel::numBlocksChanged);
        {
            MainLockHolder holder;
            QCOMPARE(model.blockHeight(), -1);
            QCOMPARE(model.headerTipHeight(), -1);
            QCOMPARE(model.verificationProgress(nullptr), 0.0);
            QCOMPARE(model.tipBlockDate().toSecsSinceEpoch(), qint64(GetGlobalChainParams().GenesisBlock().nTime));
            CBlockIndex tip = MakeIndex(7, 1500000007);
            g_uiSignals.BlockTipChanged(false, &tip);
            QCOMPARE(model.blockHeight(), 7);
            QCOMPARE(model.tipBlockDate().toSecsSinceEpoch(), qint64(1500000007));
            QCoreApplication::processEvents();
        }
        QCOMPARE(spy.count(), 1);

        ClientModel fresh(nullptr);
        QSignalSpy freshSpy(&fresh, &ClientModel::numBlocksChanged);
        {
            MainLockHolder holder;
            QCOMPARE(fresh.blockHeight(), -1);
            fresh.updateTimer();
            QCOMPARE(freshSpy.count(), 0);
        }
        // This process has no chain: the tip, once looked at, is none.
        fresh.updateTimer();
        QCOMPARE(freshSpy.count(), 1);
        QCOMPARE(freshSpy.at(0).at(0).toInt(), -1);
        fresh.updateTimer();
        QCOMPARE(freshSpy.count(), 1);
    }

    // The flag of the last tip notification of either kind; once out of
    // initial sync it stays out, as the node does. Before any notification
    // the node is asked: this process has no chain, so it is in initial sync.
    void initialSyncFromNotifications_data()
    {
        QTest::addColumn<QList<int>>("kinds"); // 0 block tip, 1 header tip
        QTest::addColumn<QList<bool>>("flags");
        QTest::addColumn<bool>("initialSync");
        QTest::newRow("no notification") << QList<int>{} << QList<bool>{} << true;
        QTest::newRow("block in sync") << QList<int>{0} << QList<bool>{true} << true;
        QTest::newRow("header in sync") << QList<int>{1} << QList<bool>{true} << true;
        QTest::newRow("block leaves sync") << QList<int>{0, 0} << QList<bool>{true, false} << false;
        QTest::newRow("header leaves sync") << QList<int>{0, 1} << QList<bool>{true, false} << false;
        QTest::newRow("late header of the sync") << QList<int>{0, 1} << QList<bool>{false, true} << false;
        QTest::newRow("late block of the sync") << QList<int>{1, 0} << QList<bool>{false, true} << false;
    }

    void initialSyncFromNotifications()
    {
        QFETCH(QList<int>, kinds);
        QFETCH(QList<bool>, flags);
        QFETCH(bool, initialSync);
        ClientModel model(nullptr);
        std::vector<CBlockIndex> indexes;
        for (int i = 0; i < kinds.size(); ++i) indexes.push_back(MakeIndex(100 + i, 1500000000 + i));
        for (int i = 0; i < kinds.size(); ++i) {
            if (kinds[i] == 0)
                g_uiSignals.BlockTipChanged(flags[i], &indexes[size_t(i)]);
            else
                g_uiSignals.HeaderTipChanged(flags[i], &indexes[size_t(i)]);
        }
        QCOMPARE(model.isInitialSync(), initialSync);
    }

    // The wallet view asks for each new history row while validation may
    // hold cs_main for long: the answer comes at once, from the last
    // notification, or as "in initial sync" before the first one.
    void initialSyncNeverWaitsForMainLock()
    {
        ClientModel model(nullptr);
        MainLockHolder holder;
        QVERIFY(model.isInitialSync());
        QVERIFY(!holder.timedOut());
        CBlockIndex tip = MakeIndex(7, 1500000007);
        g_uiSignals.BlockTipChanged(true, &tip);
        QVERIFY(model.isInitialSync());
        g_uiSignals.BlockTipChanged(false, &tip);
        QVERIFY(!model.isInitialSync());
        QVERIFY(!holder.timedOut());
    }

    void emptyChain()
    {
        ClientModel model(nullptr);
        QCOMPARE(model.blockHeight(), -1);
        QCOMPARE(model.tipBlockDate(), QDateTime::fromTime_t(GetGlobalChainParams().GenesisBlock().nTime));
        QCOMPARE(model.verificationProgress(nullptr), 0.0);
        QCOMPARE(model.headerTipHeight(), -1);
        QCOMPARE(model.headerTipTime(), qint64(-1));
    }

    void withoutConnectionManager()
    {
        ClientModel model(nullptr);
        QSignalSpy bytes(&model, &ClientModel::bytesChanged);
        QSignalSpy pool(&model, &ClientModel::mempoolSizeChanged);
        for (int d : {0, 1, 2, 3, 5}) QCOMPARE(model.connectionCount(d), 0);
        QVERIFY(!model.isNetworkActive());
        model.switchNetworkActive(true);
        QVERIFY(!model.isNetworkActive());
        QCOMPARE(model.blockOrigin(), ClientModel::OriginNone);
        QCOMPARE(model.peerTableModel()->rowCount(), 0);
        QCOMPARE(model.banTableModel()->rowCount(), 0);
        model.updateTimer();
        QCOMPARE(bytes.count(), 1);
        QCOMPARE(bytes.at(0).at(0).toULongLong(), 0ull);
        QCOMPARE(bytes.at(0).at(1).toULongLong(), 0ull);
        QCOMPARE(pool.count(), 1);
        QCOMPARE(pool.at(0).at(0).value<long>(), 0L);
    }

    void connectionsByDirection()
    {
        yelt_qttest::TestConnman connman;
        for (bool inbound : {true, true, false}) {
            yelt_qttest::PeerSpec spec;
            spec.inbound = inbound;
            connman.addPeer(spec);
        }
        ClientModel model(nullptr);
        QCOMPARE(model.connectionCount(ClientModel::DirectionNone), 0);
        QCOMPARE(model.connectionCount(ClientModel::DirectionIn), 2);
        QCOMPARE(model.connectionCount(ClientModel::DirectionOut), 1);
        QCOMPARE(model.connectionCount(ClientModel::DirectionAll), 3);
        QCOMPARE(model.connectionCount(5), 0);
        connman.connman().CountBytesReceived(4096);
        connman.connman().CountBytesSent(512);
        QCOMPARE(model.bytesReceivedTotal(), quint64(4096));
        QCOMPARE(model.bytesSentTotal(), quint64(512));
    }

    void blockOrigin_data()
    {
        QTest::addColumn<bool>("reindexing");
        QTest::addColumn<bool>("importing");
        QTest::addColumn<bool>("connman");
        QTest::addColumn<int>("peers");
        QTest::addColumn<int>("origin");
        QTest::newRow("reindex and import") << true << true << true << 1 << int(ClientModel::OriginReindex);
        QTest::newRow("import") << false << true << true << 1 << int(ClientModel::OriginDisk);
        QTest::newRow("a peer") << false << false << true << 1 << int(ClientModel::OriginNetwork);
        QTest::newRow("no peers") << false << false << true << 0 << int(ClientModel::OriginNone);
        QTest::newRow("no manager") << false << false << false << 0 << int(ClientModel::OriginNone);
    }

    void blockOrigin()
    {
        QFETCH(bool, reindexing);
        QFETCH(bool, importing);
        QFETCH(bool, connman);
        QFETCH(int, peers);
        std::unique_ptr<yelt_qttest::TestConnman> manager;
        if (connman) manager = std::make_unique<yelt_qttest::TestConnman>();
        for (int i = 0; i < peers; ++i) manager->addPeer({});
        fReindexing = reindexing;
        fImporting = importing;
        ClientModel model(nullptr);
        const int origin = model.blockOrigin();
        fReindexing = false;
        fImporting = false;
        QTEST(origin, "origin");
    }

    // Queued to the GUI thread: the progress title and percent (the
    // resumable flag is dropped), counts, network switches, ban list
    // changes.
    void relaysFromNodeThread()
    {
        yelt_qttest::TestConnman connman;
        ClientModel model(nullptr);
        QSignalSpy progress(&model, &ClientModel::showProgress);
        QSignalSpy connections(&model, &ClientModel::numConnectionsChanged);
        QSignalSpy active(&model, &ClientModel::networkActiveChanged);
        QSignalSpy bansChanged(model.banTableModel(), &QAbstractItemModel::layoutChanged);
        std::thread node([] {
            g_uiSignals.ProgressChanged("Rescanning...", 45, true);
            g_uiSignals.ConnectionCountChanged(4);
            g_uiSignals.NetworkActiveChanged(false);
            g_uiSignals.BanListChanged();
        });
        node.join();
        QCOMPARE(progress.count(), 0); // queued, not yet run
        QTRY_COMPARE(progress.count(), 1);
        QCOMPARE(progress.at(0).at(0).toString(), QStringLiteral("Rescanning..."));
        QCOMPARE(progress.at(0).at(1).toInt(), 45);
        QCOMPARE(connections.count(), 1);
        QCOMPARE(connections.at(0).at(0).toInt(), 4);
        QCOMPARE(active.count(), 1);
        QCOMPARE(active.at(0).at(0).toBool(), false);
        QCOMPARE(bansChanged.count(), 1);
    }

    // The relays' debug lines read as written, without the quotes Qt's
    // stream puts around a text value.
    void debugLinesAsWritten()
    {
        ClientModel model(nullptr);
        {
            std::lock_guard<std::mutex> lock(g_debugMutex);
            g_debugLines.clear();
        }
        const QtMessageHandler previous = qInstallMessageHandler(KeepDebugLines);
        g_uiSignals.WarningsChanged();
        g_uiSignals.BanListChanged();
        qInstallMessageHandler(previous);
        std::lock_guard<std::mutex> lock(g_debugMutex);
        QCOMPARE(g_debugLines, (QStringList{"NotifyAlertChanged", "BannedListChanged: Requesting update for peer banlist"}));
    }

    // Once the model is gone, the hub reaches nothing of it, not even
    // invocations queued before.
    void relaysEndWithModel()
    {
        auto model = std::make_unique<ClientModel>(nullptr);
        CBlockIndex tip = MakeIndex(3, 1500000003);
        g_uiSignals.BlockTipChanged(false, &tip);
        g_uiSignals.ConnectionCountChanged(1);
        model.reset();
        g_uiSignals.BlockTipChanged(false, &tip);
        g_uiSignals.HeaderTipChanged(false, &tip);
        g_uiSignals.ProgressChanged("x", 1, false);
        g_uiSignals.WarningsChanged();
        g_uiSignals.BanListChanged();
        QCoreApplication::processEvents();
        QCOMPARE(g_uiSignals.BlockTipChanged.num_slots(), size_t(0));
        QCOMPARE(g_uiSignals.BanListChanged.num_slots(), size_t(0));
    }
};

YELT_QT_TEST_MAIN(ClientModelTests)
#include "clientmodel_tests.moc"
