// The peer table: rows from the connection manager's snapshot, the stable
// sort by each column (the ping column by the minimum ping it shows), the
// node id map, sync figures only while cs_main is free, and the item model
// rules across refreshes.
#include "common/node_fixture.h"
#include "common/qt_test.h"

#include <qt/clientmodel.h>
#include <qt/peertablemodel.h>

#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <net/framing.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <QSignalSpy>
#include <QTest>

namespace {

// Peers in connection order: id, min ping (ms), bytes sent, user agent.
struct Peer {
    // Milliseconds, as the Ping column shows them; init() multiplies by 1000 for the microsecond
    // field of the spec.
    int64_t pingMs;
    uint64_t sent;
    const char* agent;
};
// The repeated values are deliberate: entries 1 and 3 share ping and agent, entries 0 and 2 share
// bytes sent. Without such ties the sort rows could not show that equal keys keep connection
// order.
const Peer PEERS[] = {
    {30, 500, "/b:1/"}, {10, 900, "/a:1/"}, {20, 500, "/c:1/"}, {10, 100, "/a:1/"},
};

QList<qint64> NodeIdColumn(const PeerTableModel& model)
{
    QList<qint64> ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids << model.data(model.index(row, PeerTableModel::NetNodeId)).toLongLong();
    return ids;
}

} // namespace

// Before each test, and each data row, init() builds a connection manager with the four PEERS. The
// test then creates a ClientModel, whose peer table is already filled on construction, so peers
// have to be added first. Later changes to the peers show up in the table only after a refresh.
class PeerTableModelTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<yelt_qttest::TestConnman> m_connman;
    // Entry i is the node id given to PEERS[i].
    QList<qint64> m_ids; // in connection order

private Q_SLOTS:
    void initTestCase() { SelectChainParams("regtest"); }

    void init()
    {
        m_connman = std::make_unique<yelt_qttest::TestConnman>();
        m_ids.clear();
        int last = 0;
        for (const Peer& p : PEERS) {
            yelt_qttest::PeerSpec spec;
            spec.ip = "10.0.0." + std::to_string(++last);
            spec.minPingUsec = p.pingMs * 1000;
            spec.bytesSent = p.sent;
            spec.userAgent = p.agent;
            m_ids << m_connman->addPeer(spec)->GetId();
        }
    }

    void cleanup() { m_connman.reset(); }

    // Rows in the expected order as indexes into PEERS.
    void sort_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QList<int>>("rows");
        // Column -1 means that sort() is not called at all, which leaves connection order.
        QTest::newRow("unsorted") << -1 << int(Qt::AscendingOrder) << QList<int>{0, 1, 2, 3};
        QTest::newRow("id descending") << int(PeerTableModel::NetNodeId) << int(Qt::DescendingOrder)
                                       << QList<int>{3, 2, 1, 0};
        // Pings are 30, 10, 20, 10, so both tens come first, entry 1 before entry 3.
        QTest::newRow("min ping, ties in order")
            << int(PeerTableModel::Ping) << int(Qt::AscendingOrder) << QList<int>{1, 3, 2, 0};
        // Sent bytes are 500, 900, 500, 100. Descending order still keeps entry 0 before 2;
        // reversing an ascending result would swap them.
        QTest::newRow("sent descending, ties in order")
            << int(PeerTableModel::Sent) << int(Qt::DescendingOrder) << QList<int>{1, 0, 2, 3};
        QTest::newRow("user agent") << int(PeerTableModel::Subversion) << int(Qt::AscendingOrder)
                                    << QList<int>{1, 3, 0, 2};
        QTest::newRow("no such column") << 9 << int(Qt::AscendingOrder) << QList<int>{0, 1, 2, 3};
    }

    void sort()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QList<int>, rows);
        ClientModel client(nullptr);
        PeerTableModel& model = *client.peerTableModel();
        auto tester = yelt_qttest::TestModel(&model);
        if (column >= 0) model.sort(column, Qt::SortOrder(order));
        QList<qint64> expected;
        // The table holds indexes into PEERS rather than ids because init() assigns the ids after
        // sort_data() has run.
        for (int i : rows) expected << m_ids[i];
        QCOMPARE(NodeIdColumn(model), expected);
        // A second refresh keeps the order of equal keys.
        model.refresh();
        QCOMPARE(NodeIdColumn(model), expected);
        // The map from id to row has to follow the sorted order, not the connection order.
        for (int row = 0; row < model.rowCount(); ++row) QCOMPARE(model.rowOfNode(expected[row]), row);
    }

    void columns()
    {
        ClientModel client(nullptr);
        PeerTableModel& model = *client.peerTableModel();
        QCOMPARE(model.columnCount(), 6);
        QCOMPARE(model.headerData(PeerTableModel::Ping, Qt::Horizontal).toString(), QStringLiteral("Ping"));
        QVERIFY(!model.headerData(6, Qt::Horizontal).isValid());
        QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
        QCOMPARE(model.data(model.index(0, PeerTableModel::Address)).toString(), QStringLiteral("10.0.0.1:18444"));
        QCOMPARE(model.data(model.index(0, PeerTableModel::Ping)).toString(), QStringLiteral("30 ms"));
        QCOMPARE(model.data(model.index(0, PeerTableModel::Sent)).toString(), QStringLiteral("500 B"));
        QCOMPARE(model.data(model.index(0, PeerTableModel::Ping), Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignRight | Qt::AlignVCenter));
        QVERIFY(!model.data(model.index(0, PeerTableModel::Address), Qt::TextAlignmentRole).isValid());
        QVERIFY(!model.index(4, 0).isValid());
        QVERIFY(!model.index(0, 6).isValid());
        QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
        // Past the last row the result is null, so callers must check it before use.
        QVERIFY(model.rowStats(4) == nullptr);
    }

    // A peer that goes is gone at the next refresh; a persistent index past
    // the new last row becomes invalid, one before it keeps its row.
    void peerGoes()
    {
        ClientModel client(nullptr);
        PeerTableModel& model = *client.peerTableModel();
        auto tester = yelt_qttest::TestModel(&model);
        const QPersistentModelIndex kept(model.index(1, 2)), gone(model.index(3, 0));
        // The reset makes the old manager go first. Assignment alone would construct the new one
        // while the old still existed.
        m_connman.reset();
        m_connman = std::make_unique<yelt_qttest::TestConnman>();
        const NodeId newcomer = m_connman->addPeer({})->GetId();
        m_connman->addPeer({});
        model.refresh();
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.rowOfNode(m_ids[3]), -1);
        QCOMPARE(model.rowOfNode(newcomer), 0);
        QVERIFY(kept.isValid());
        // The persistent index stays with its position, not its peer: row 1 now shows a different
        // node.
        QCOMPARE(kept.row(), 1);
        QCOMPARE(kept.column(), 2);
        QVERIFY(!gone.isValid());

        // With no connection manager at all, a refresh empties the table.
        m_connman.reset();
        model.refresh();
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!kept.isValid());
    }

    // With cs_main held elsewhere the refresh neither waits nor fills the
    // sync figures.
    void busyMainLock()
    {
        ClientModel client(nullptr);
        PeerTableModel& model = *client.peerTableModel();
        std::mutex mutex;
        std::condition_variable cv;
        bool held = false, release = false;
        // The lock has to be held by another thread. cs_main is recursive, so this thread could
        // lock it again and the refresh would not find it busy.
        std::thread holder([&] {
            std::lock_guard<std::recursive_mutex> lock(cs_main);
            std::unique_lock<std::mutex> wait(mutex);
            held = true;
            cv.notify_all();
            // Waiting gives up only the local mutex; cs_main stays locked until release is set.
            cv.wait(wait, [&] { return release; });
        });
        {
            std::unique_lock<std::mutex> wait(mutex);
            cv.wait(wait, [&] { return held; });
        }
        // If this call waited for cs_main the test would hang, as release is set only afterwards.
        model.refresh();
        {
            std::lock_guard<std::mutex> wait(mutex);
            release = true;
        }
        cv.notify_all();
        // Join before the first check: a failing QCOMPARE returns from the function, and
        // destroying a thread that is still joinable ends the process.
        holder.join();
        QCOMPARE(model.rowCount(), 4);
        for (int row = 0; row < 4; ++row) {
            const CPeerTableRow* r = model.rowStats(row);
            // The flag tells "not known" apart from real figures; the values below are the
            // defaults that remain when nothing was filled in.
            QVERIFY(!r->syncAvailable);
            QCOMPARE(r->sync.nBanScore, 0);
            QCOMPARE(r->sync.nPeerBestHeight, -1);
            QCOMPARE(r->sync.nCommonAncestorHeight, -1);
            QVERIFY(r->sync.vInFlightHeights.empty());
        }
    }

    // These peers have no protocol state: free lock or not, no figures.
    void unknownToMessageProcessor()
    {
        ClientModel client(nullptr);
        const CPeerTableRow* row = client.peerTableModel()->rowStats(0);
        QVERIFY(row && !row->syncAvailable);
        QCOMPARE(row->sync.nPeerBestHeight, -1);
    }

    void refreshTimer()
    {
        ClientModel client(nullptr);
        PeerTableModel& model = *client.peerTableModel();
        QVERIFY(!model.isRefreshTimerActive());
        model.startRefreshTimer();
        QVERIFY(model.isRefreshTimerActive());
        QSignalSpy spy(&model, &QAbstractItemModel::layoutChanged);
        // Two signals show that the timer repeats. The macro runs the event loop while it waits,
        // without which the timer could not fire.
        QTRY_VERIFY_WITH_TIMEOUT(spy.count() >= 2, 3000);
        model.stopRefreshTimer();
        QVERIFY(!model.isRefreshTimerActive());
    }
};

YELT_QT_TEST_MAIN(PeerTableModelTests)
#include "peertablemodel_tests.moc"
