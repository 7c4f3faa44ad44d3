// The sync overlay: which sample the rate is taken against, the texts of
// progress, blocks left and time left, the header-sync text from 24 target
// spacings behind, no rate from two samples of one millisecond, and when it
// slides in and out.
#include "common/qt_test.h"

#include <qt/shell/modaloverlay.h>

#include <consensus/chainparams.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace {

const qint64 T0 = 1700000000000; // ms

QString Text(const ModalOverlay& overlay, const char* name)
{
    return overlay.findChild<QLabel*>(QString::fromLatin1(name))->text();
}

QDateTime At(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms); }

} // namespace

class ModalOverlayTests : public QObject
{
    Q_OBJECT

    int64_t spacing() const { return GetGlobalChainParams().GetConsensus().nTargetSpacing; }

private Q_SLOTS:
    void initTestCase() { SelectChainParams("regtest"); }

    void firstUpdate()
    {
        ModalOverlay overlay(nullptr);
        overlay.TEST_tipUpdateAt(T0, 10, At(T0 - 5000), 0.25);
        QCOMPARE(Text(overlay, "progressIncreasePerH"), QStringLiteral("calculating..."));
        QCOMPARE(Text(overlay, "expectedTimeLeft"), QStringLiteral("calculating..."));
        QCOMPARE(Text(overlay, "percentageProgress"), QStringLiteral("25.00%"));
        QCOMPARE(overlay.findChild<QProgressBar*>("progressBar")->value(), 25);
        QCOMPARE(Text(overlay, "newestBlockDate"), At(T0 - 5000).toString());
        QCOMPARE(Text(overlay, "numberOfBlocksLeft"), QStringLiteral("Unknown...")); // no header known
    }

    // The rate is taken against the first sample older than 500 s, else
    // the oldest. Samples (age s, progress) and the texts they give.
    void sampleChoice_data()
    {
        QTest::addColumn<QList<int>>("ages");
        QTest::addColumn<QList<double>>("progress");
        QTest::addColumn<QString>("perHour");
        QTest::addColumn<QString>("timeLeft");
        // Against the 600 s sample: 0.1 in 600 s is 60% an hour, 0.5 left
        // takes 3000 s (50 minutes); the 700 s one would give other texts.
        QTest::newRow("600 s of 700, 600, 100")
            << QList<int>{700, 600, 100, 0} << QList<double>{0.30, 0.40, 0.45, 0.50} << "60.00%" << "50 minute(s)";
        // All younger than 500 s: against the oldest, 0.1 in 400 s.
        QTest::newRow("oldest of 400, 100")
            << QList<int>{400, 100, 0} << QList<double>{0.40, 0.45, 0.50} << "90.00%" << "33 minute(s)";
        QTest::newRow("no progress") << QList<int>{600, 0} << QList<double>{0.5, 0.5} << "0.00%" << "unknown";
    }

    void sampleChoice()
    {
        QFETCH(QList<int>, ages);
        QFETCH(QList<double>, progress);
        ModalOverlay overlay(nullptr);
        for (int i = 0; i < ages.size(); ++i)
            overlay.TEST_tipUpdateAt(T0 - qint64(ages[i]) * 1000, 100 + i, At(T0), progress[i]);
        QTEST(Text(overlay, "progressIncreasePerH"), "perHour");
        QTEST(Text(overlay, "expectedTimeLeft"), "timeLeft");
    }

    // Two samples of one millisecond give no rate: the texts stay.
    void sameMillisecond()
    {
        ModalOverlay overlay(nullptr);
        overlay.TEST_tipUpdateAt(T0, 1, At(T0), 0.10);
        overlay.TEST_tipUpdateAt(T0, 2, At(T0), 0.20);
        QCOMPARE(Text(overlay, "progressIncreasePerH"), QStringLiteral("calculating..."));
        QCOMPARE(Text(overlay, "expectedTimeLeft"), QStringLiteral("calculating..."));
        overlay.TEST_tipUpdateAt(T0 + 3600000, 3, At(T0), 0.30);
        overlay.TEST_tipUpdateAt(T0 + 3600000, 4, At(T0), 0.40);
        QCOMPARE(Text(overlay, "progressIncreasePerH"), QStringLiteral("20.00%"));
        QVERIFY(!Text(overlay, "progressIncreasePerH").contains("inf"));
        QVERIFY(!Text(overlay, "progressIncreasePerH").contains("nan"));
    }

    void samplesBounded()
    {
        ModalOverlay overlay(nullptr);
        for (int i = 0; i < ModalOverlay::MAX_PROGRESS_SAMPLES + 10; ++i)
            overlay.TEST_tipUpdateAt(T0 + i, i, At(T0), double(i) / 10000);
        QCOMPARE(overlay.TEST_sampleCount(), ModalOverlay::MAX_PROGRESS_SAMPLES);
    }

    // The header is estimate spacings behind the clock: 23 shows the count
    // of blocks left, 24 the header sync (and "Unknown..." as time left).
    void headerEstimate_data()
    {
        QTest::addColumn<int>("behind");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("blocksLeft");
        QTest::newRow("23") << 23 << 80 << "20";
        QTest::newRow("24") << 24 << 80 << "Unknown. Syncing Headers (100)...";
        QTest::newRow("tip above header") << 0 << 120 << "Unknown. Syncing Headers (100)...";
    }

    void headerEstimate()
    {
        QFETCH(int, behind);
        QFETCH(int, count);
        ModalOverlay overlay(nullptr);
        overlay.setKnownBestHeight(100, At(T0 - qint64(behind) * spacing() * 1000));
        overlay.setKnownBestHeight(99, At(T0)); // lower: ignored
        overlay.TEST_tipUpdateAt(T0 - 600000, count - 1, At(T0), 0.1);
        overlay.TEST_tipUpdateAt(T0, count, At(T0), 0.2);
        QTEST(Text(overlay, "numberOfBlocksLeft"), "blocksLeft");
        if (behind >= 24) QCOMPARE(Text(overlay, "expectedTimeLeft"), QStringLiteral("Unknown..."));
    }

    // After "Hide" catching-up updates no longer slide it in; a user's
    // click does; up to date slides it out even then.
    void slideInAndOut()
    {
        QWidget parent;
        parent.resize(400, 300);
        ModalOverlay overlay(&parent);
        parent.show();
        QVERIFY(!overlay.isVisible());
        overlay.showHide();
        QVERIFY(overlay.isLayerVisible());
        QVERIFY(overlay.isVisible());
        overlay.findChild<QPushButton*>("closeButton")->click();
        QVERIFY(!overlay.isLayerVisible());
        QVERIFY(overlay.TEST_closedByUser());
        overlay.showHide();
        QVERIFY(!overlay.isLayerVisible());
        overlay.toggleVisibility();
        QVERIFY(overlay.isLayerVisible());
        overlay.showHide(true, true);
        QVERIFY(!overlay.isLayerVisible());
        overlay.toggleVisibility();
        overlay.toggleVisibility();
        QVERIFY(!overlay.isLayerVisible());
        QVERIFY(overlay.TEST_closedByUser());
    }

    // Slid out, a resize of the parent keeps it below the bottom edge.
    void resizeKeepsItOut()
    {
        QWidget parent;
        parent.resize(400, 300);
        ModalOverlay overlay(&parent);
        parent.show();
        QCOMPARE(overlay.size(), parent.size());
        parent.resize(500, 350);
        QCoreApplication::processEvents();
        QCOMPARE(overlay.size(), QSize(500, 350));
        QCOMPARE(overlay.pos(), QPoint(0, 350));
        // New siblings stay below it.
        auto* sibling = new QWidget(&parent);
        sibling->show();
        QCoreApplication::processEvents();
        QCOMPARE(parent.children().last(), static_cast<QObject*>(&overlay));
    }
};

YELT_QT_TEST_MAIN(ModalOverlayTests)
#include "modaloverlay_tests.moc"
