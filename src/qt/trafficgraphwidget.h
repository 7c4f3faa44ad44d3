// The network traffic graph of the debug window: the receive rate (green)
// and the send rate (red) in KB/s over a chosen range of minutes, newest at
// the right edge. It samples the client model's byte totals with its own
// timer, TRAFFIC_SAMPLE_COUNT samples per range.
//
// GUI thread only.
#ifndef YELT_QT_TRAFFICGRAPHWIDGET_H
#define YELT_QT_TRAFFICGRAPHWIDGET_H

#include <vector>

#include <QList>
#include <QPainterPath>
#include <QWidget>

class ClientModel;
class QPaintEvent;
class QTimer;

static constexpr int TRAFFIC_SAMPLE_COUNT = 800;
static constexpr int TRAFFIC_GRAPH_MARGIN = 10;

// The scale drawn behind the curves for a positive peak rate: a labelled
// line every power of ten below the peak (coarse), and when there are three
// or fewer of those a finer labelled scale a tenth of it, without the
// lines that lie on coarse ones.
struct TrafficGraphScale {
    float coarse = 0;
    std::vector<float> coarseLines;
    bool hasFine = false;
    float fine = 0;
    std::vector<float> fineLines;
};
TrafficGraphScale ComputeTrafficGraphScale(float peakRate);

class TrafficGraphWidget : public QWidget
{
    Q_OBJECT

public:
    explicit TrafficGraphWidget(QWidget* parent = nullptr);

    // Stores the model (not owned; none detaches) and, with one, takes its
    // totals as the starting point. The samples stay.
    void attachClientModel(ClientModel* model);

    int graphRangeMinutes() const { return m_rangeMinutes; }
    // The sampling period in milliseconds.
    int sampleInterval() const;
    float peakRate() const { return m_peakRate; }
    const QList<float>& inboundSamples() const { return m_inboundSamples; }
    const QList<float>& outboundSamples() const { return m_outboundSamples; }

protected:
    void paintEvent(QPaintEvent* event) override;

public Q_SLOTS:
    // Takes one sample of each rate (nothing without a client model).
    void updateRates();
    // Samples every mins x 75 ms, so the samples span mins minutes, and
    // starts over.
    void setGraphRangeMins(int mins);
    // Drops the samples, takes the totals again and restarts the timer.
    void clear();

private:
    QPainterPath buildSamplePath(const QList<float>& samples) const;
    void drawScaleLine(class QPainter& painter, float value, int h) const;

    QTimer* m_timer;
    float m_peakRate = 0;
    int m_rangeMinutes = 0;
    QList<float> m_inboundSamples;
    QList<float> m_outboundSamples;
    quint64 m_lastBytesIn = 0;
    quint64 m_lastBytesOut = 0;
    ClientModel* m_clientModel = nullptr;
};

#endif
