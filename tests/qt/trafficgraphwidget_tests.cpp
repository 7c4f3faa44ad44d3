// The traffic graph: the sampling period of each range, the rates taken
// from the byte totals, the cap of 800 samples, the scale behind the
// curves, and an idle graph that stays plain black.
#include "common/node_fixture.h"
#include "common/qt_test.h"

#include <qt/clientmodel.h>
#include <qt/trafficgraphwidget.h>

#include <net/connman.h>

#include <QImage>
#include <QTest>

// Feeds the graph widget byte totals and peaks with known results and compares what it computes.
// The rate test drives the chain from the connection manager's counters through the client model
// into updateRates(), which it calls by hand instead of waiting for a timer. The scale test calls
// the free function that picks the grid lines, and the last test renders a widget that has no
// model.
class TrafficGraphWidgetTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sampleInterval_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("interval");
        // The range is spread over 800 samples: 5 minutes are 300000 ms, and 300000 / 800 = 375 ms
        // per sample.
        QTest::newRow("5 minutes") << 5 << 375;
        QTest::newRow("30 minutes") << 30 << 2250;
        QTest::newRow("24 hours") << 1440 << 108000;
    }

    void sampleInterval()
    {
        QFETCH(int, minutes);
        TrafficGraphWidget graph;
        graph.setGraphRangeMins(minutes);
        QTEST(graph.sampleInterval(), "interval");
        QCOMPARE(graph.graphRangeMinutes(), minutes);
    }

    // Rates in KB/s over one interval; newest first; the oldest goes past
    // 800; a reset starts again from the current totals.
    void rates()
    {
        yelt_qttest::TestConnman connman;
        ClientModel model(nullptr);
        TrafficGraphWidget graph;
        graph.setGraphRangeMins(5); // 375 ms
        graph.attachClientModel(&model);
        connman.connman().CountBytesReceived(3840); // 10 KB/s over 375 ms
        connman.connman().CountBytesSent(384);
        graph.updateRates();
        QCOMPARE(graph.inboundSamples(), QList<float>{10.0f});
        QCOMPARE(graph.outboundSamples(), QList<float>{1.0f});
        // The counters are running totals, so a rate comes from their growth since the last
        // update: 7680 bytes in 0.375 s are 20480 bytes/s, or 20 KB/s.
        connman.connman().CountBytesReceived(7680);
        graph.updateRates();
        QCOMPARE(graph.inboundSamples(), (QList<float>{20.0f, 10.0f}));
        QCOMPARE(graph.peakRate(), 20.0f);
        // 799 more updates on top of two samples make 801, one over the cap, so just the 10 KB/s
        // sample drops out.
        for (int i = 0; i < TRAFFIC_SAMPLE_COUNT - 1; ++i) graph.updateRates();
        QCOMPARE(graph.inboundSamples().size(), TRAFFIC_SAMPLE_COUNT);
        QCOMPARE(graph.inboundSamples().last(), 20.0f); // the first sample went
        // Counted before clear(), which must take these bytes into its new base; otherwise the
        // next update would show them as a burst instead of 0.
        connman.connman().CountBytesReceived(1000000);
        graph.clear();
        QVERIFY(graph.inboundSamples().isEmpty());
        QCOMPARE(graph.peakRate(), 0.0f);
        graph.updateRates();
        QCOMPARE(graph.inboundSamples(), QList<float>{0.0f});
    }

    // Without a model there are no totals to read, so an update adds no sample, not even a zero.
    void withoutModel()
    {
        TrafficGraphWidget graph;
        graph.setGraphRangeMins(5);
        graph.updateRates();
        QVERIFY(graph.inboundSamples().isEmpty());
    }

    void scale_data()
    {
        QTest::addColumn<float>("peak");
        QTest::addColumn<float>("coarse");
        QTest::addColumn<QList<float>>("coarseLines");
        QTest::addColumn<bool>("hasFine");
        QTest::addColumn<float>("fine");
        QTest::addColumn<int>("fineCount");
        // Lines lie strictly below the peak: for 250 the tens from 10 to 240 are 24 values, less
        // 100 and 200, which leaves 22.
        QTest::newRow("250") << 250.0f << 100.0f << QList<float>{100.0f, 200.0f} << true << 10.0f << 22;
        QTest::newRow("999") << 999.0f << 100.0f
                             << QList<float>{100, 200, 300, 400, 500, 600, 700, 800, 900} << false << 0.0f << 0;
        QTest::newRow("0.5") << 0.5f << 0.1f << QList<float>{0.1f, 0.2f, 0.3f, 0.4f} << false << 0.0f << 0;
        QTest::newRow("exactly 300") << 300.0f << 100.0f << QList<float>{100.0f, 200.0f} << true << 10.0f << 27;
    }

    void scale()
    {
        QFETCH(float, peak);
        const TrafficGraphScale scale = ComputeTrafficGraphScale(peak);
        QTEST(scale.coarse, "coarse");
        QFETCH(QList<float>, coarseLines);
        QCOMPARE(int(scale.coarseLines.size()), coarseLines.size());
        // Compared one by one because QCOMPARE on two floats tolerates rounding, while on whole
        // lists it wants equal elements.
        for (int i = 0; i < coarseLines.size(); ++i) QCOMPARE(scale.coarseLines[size_t(i)], coarseLines[i]);
        QTEST(scale.hasFine, "hasFine");
        QTEST(scale.fine, "fine");
        QTEST(int(scale.fineLines.size()), "fineCount");
        // The fine scale leaves out the lines on coarse ones.
        for (float value : scale.fineLines)
            for (float coarse : scale.coarseLines) QVERIFY(value != coarse);
        if (peak == 250.0f) {
            QCOMPARE(scale.fineLines.front(), 10.0f);
            QCOMPARE(scale.fineLines.back(), 240.0f);
        }
    }

    void idleGraphIsBlack()
    {
        TrafficGraphWidget graph;
        graph.resize(200, 100);
        const QImage image = graph.grab().toImage();
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7) QCOMPARE(image.pixelColor(x, y), QColor(Qt::black));
    }
};

YELT_QT_TEST_MAIN(TrafficGraphWidgetTests)
#include "trafficgraphwidget_tests.moc"
