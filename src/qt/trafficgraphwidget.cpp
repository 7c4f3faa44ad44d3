/*
 * Turns two growing byte counters into two filled curves on one scale. Each timer tick runs
 * updateRates, which converts the bytes since the last tick into KB/s, puts them at the front of
 * the sample lists and finds the peak of both. paintEvent draws from those lists and divides every
 * height by m_peakRate. The timer stands still until clear or setGraphRangeMins starts it.
 */
#include <qt/trafficgraphwidget.h>

#include <qt/clientmodel.h>

#include <algorithm>
#include <cmath>

#include <QColor>
#include <QPainter>
#include <QTimer>

TrafficGraphWidget::TrafficGraphWidget(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, &TrafficGraphWidget::updateRates);
}

void TrafficGraphWidget::attachClientModel(ClientModel* model)
{
    m_clientModel = model;
    if (model) {
        // Without this baseline the first sample would count the model's whole total as the
        // traffic of one interval.
        m_lastBytesIn = model->bytesReceivedTotal();
        m_lastBytesOut = model->bytesSentTotal();
    }
}

int TrafficGraphWidget::sampleInterval() const { return m_timer->interval(); }

void TrafficGraphWidget::setGraphRangeMins(int mins)
{
    m_rangeMinutes = mins;
    m_timer->stop();
    // For 5 minutes this is 5 * 60000 / 800 = 375 ms. It is set before clear, which starts the
    // timer with it and drops samples taken at the old spacing.
    m_timer->setInterval(mins * 60000 / TRAFFIC_SAMPLE_COUNT);
    clear();
}

void TrafficGraphWidget::clear()
{
    m_timer->stop();
    m_inboundSamples.clear();
    m_outboundSamples.clear();
    m_peakRate = 0;
    if (m_clientModel) {
        m_lastBytesIn = m_clientModel->bytesReceivedTotal();
        m_lastBytesOut = m_clientModel->bytesSentTotal();
    }
    m_timer->start();
}

void TrafficGraphWidget::updateRates()
{
    if (!m_clientModel) return;
    const quint64 in = m_clientModel->bytesReceivedTotal();
    const quint64 out = m_clientModel->bytesSentTotal();
    const float interval = float(m_timer->interval());
    // The nominal interval counts, not the time really elapsed: 76800 bytes in 375 ms are 75 KB *
    // 1000 / 375 = 200 KB/s. The unsigned difference needs totals that do not fall.
    const float inRate = float(in - m_lastBytesIn) / 1024.0f * 1000.0f / interval;
    const float outRate = float(out - m_lastBytesOut) / 1024.0f * 1000.0f / interval;
    m_inboundSamples.push_front(inRate);
    m_outboundSamples.push_front(outRate);
    m_lastBytesIn = in;
    m_lastBytesOut = out;
    while (m_inboundSamples.size() > TRAFFIC_SAMPLE_COUNT) m_inboundSamples.pop_back();
    while (m_outboundSamples.size() > TRAFFIC_SAMPLE_COUNT) m_outboundSamples.pop_back();

    // Taken afresh from the samples still kept, so the scale shrinks again once a burst has left
    // the range.
    float peak = 0;
    for (float f : m_inboundSamples) peak = std::max(peak, f);
    for (float f : m_outboundSamples) peak = std::max(peak, f);
    m_peakRate = peak;
    update();
}

// Runs from the bottom right corner leftwards over the samples, newest first, and back down to the
// base line, so that a fill colours the area under the curve. m_peakRate must be above zero.
QPainterPath TrafficGraphWidget::buildSamplePath(const QList<float>& samples) const
{
    QPainterPath path;
    const int h = height() - TRAFFIC_GRAPH_MARGIN * 2, w = width() - TRAFFIC_GRAPH_MARGIN * 2;
    path.moveTo(TRAFFIC_GRAPH_MARGIN + w, TRAFFIC_GRAPH_MARGIN + h);
    int x = TRAFFIC_GRAPH_MARGIN + w;
    for (int i = 0; i < samples.size(); ++i) {
        x = TRAFFIC_GRAPH_MARGIN + w - w * i / TRAFFIC_SAMPLE_COUNT;
        const int y = TRAFFIC_GRAPH_MARGIN + h - int(h * samples.at(i) / m_peakRate);
        path.lineTo(x, y);
    }
    path.lineTo(x, TRAFFIC_GRAPH_MARGIN + h);
    return path;
}

// The logarithm needs a peak above zero. A peak of 250 gives coarse 100 with lines at 100 and 200
// and, as 2.5 <= 3, fine 10 with lines from 10 to 240. A peak of 50 gives coarse lines from 10 to
// 40 and no fine ones.
TrafficGraphScale ComputeTrafficGraphScale(float peakRate)
{
    TrafficGraphScale scale;
    const int base = int(std::floor(std::log10(peakRate)));
    scale.coarse = std::pow(10.0f, float(base));
    for (int i = 1; float(i) * scale.coarse < peakRate; ++i) scale.coarseLines.push_back(float(i) * scale.coarse);
    if (peakRate / scale.coarse <= 3.0f) {
        scale.hasFine = true;
        scale.fine = std::pow(10.0f, float(base - 1));
        // Multiples of ten would be painted over the coarse lines in the darker pen, as paintEvent
        // draws the fine ones later.
        for (int i = 1; float(i) * scale.fine < peakRate; ++i)
            if (i % 10 != 0) scale.fineLines.push_back(float(i) * scale.fine);
    }
    return scale;
}

void TrafficGraphWidget::drawScaleLine(QPainter& painter, float value, int h) const
{
    const int y = int(TRAFFIC_GRAPH_MARGIN + h - h * value / m_peakRate);
    painter.drawLine(TRAFFIC_GRAPH_MARGIN, y, width() - TRAFFIC_GRAPH_MARGIN, y);
}

void TrafficGraphWidget::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // Also keeps zero out of the divisions and the logarithm below.
    if (m_peakRate <= 0.0f) return;

    const QColor axisColor(Qt::gray);
    const int h = height() - TRAFFIC_GRAPH_MARGIN * 2;
    painter.setPen(axisColor);
    painter.drawLine(TRAFFIC_GRAPH_MARGIN, TRAFFIC_GRAPH_MARGIN + h, width() - TRAFFIC_GRAPH_MARGIN,
                     TRAFFIC_GRAPH_MARGIN + h);

    const TrafficGraphScale scale = ComputeTrafficGraphScale(m_peakRate);
    const auto label = [&](float value) {
        const int y = int(TRAFFIC_GRAPH_MARGIN + h - h * value / m_peakRate - 2);
        painter.drawText(TRAFFIC_GRAPH_MARGIN, y, QStringLiteral("%1 %2").arg(value).arg(tr("KB/s")));
    };
    label(scale.coarse);
    for (float value : scale.coarseLines) drawScaleLine(painter, value, h);
    if (scale.hasFine) {
        painter.setPen(axisColor.darker(200));
        label(scale.fine);
        for (float value : scale.fineLines) drawScaleLine(painter, value, h);
    }

    if (!m_inboundSamples.isEmpty()) {
        const QPainterPath path = buildSamplePath(m_inboundSamples);
        painter.fillPath(path, QColor(0, 255, 0, 128));
        painter.setPen(Qt::green);
        painter.drawPath(path);
    }
    if (!m_outboundSamples.isEmpty()) {
        const QPainterPath path = buildSamplePath(m_outboundSamples);
        painter.fillPath(path, QColor(255, 0, 0, 128));
        painter.setPen(Qt::red);
        painter.drawPath(path);
    }
}
