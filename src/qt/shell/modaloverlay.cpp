/*
 * Keeps two concerns in one widget: the sync figures and the sliding. Tip updates feed a list of
 * samples from which speed and time left are computed, while header updates supply the height and
 * date that the count of blocks left depends on. Sliding is governed by m_layerShown, the state
 * last asked for, and m_closedByUser, which blocks later automatic slides in. An event filter on
 * the parent keeps size and stacking right, and moves along when the parent changes.
 */
#include <qt/shell/modaloverlay.h>

#include <qt/guiutil.h>

#include <consensus/chainparams.h>

#include "ui_modaloverlay.h"

#include <cmath>
#include <limits>

#include <QEvent>
#include <QPropertyAnimation>
#include <QResizeEvent>

ModalOverlay::ModalOverlay(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::ModalOverlay>())
{
    m_ui->setupUi(this);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &ModalOverlay::closeClicked);
    if (parent) {
        parent->installEventFilter(this);
        raise();
    }
    m_progressSamples.clear();
    setVisible(false);
}

ModalOverlay::~ModalOverlay() = default;

bool ModalOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // The parent's events are only observed: the base class's result is returned, so the parent
    // still handles them.
    if (watched == parent()) {
        if (event->type() == QEvent::Resize) {
            const QSize size = static_cast<QResizeEvent*>(event)->size();
            resize(size);
            // Uses the height just set by resize. A layer that is out waits one full height down,
            // at y = 600 in a parent 600 high, so growing the parent does not uncover it.
            if (!m_layerShown) setGeometry(0, height(), width(), height());
        } else if (event->type() == QEvent::ChildAdded) {
            // A new child is stacked above its siblings, the overlay included, until this puts the
            // overlay back on top.
            raise();
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool ModalOverlay::event(QEvent* event)
{
    // At this point parent() is still the old one, the last chance to take the filter off it; by
    // ParentChange it is the new one.
    if (event->type() == QEvent::ParentAboutToChange) {
        if (parent()) parent()->removeEventFilter(this);
    } else if (event->type() == QEvent::ParentChange) {
        if (parent()) {
            parent()->installEventFilter(this);
            raise();
        }
    }
    return QWidget::event(event);
}

void ModalOverlay::setKnownBestHeight(int count, const QDateTime& blockDate)
{
    // Height and date change together. A lower or repeated height leaves both alone.
    if (count > m_knownHeaderHeight) {
        m_knownHeaderHeight = count;
        m_knownHeaderDate = blockDate;
    }
}

void ModalOverlay::tipUpdate(int count, const QDateTime& blockDate, double nVerificationProgress)
{
    applyTipUpdate(QDateTime::currentDateTime().toMSecsSinceEpoch(), count, blockDate, nVerificationProgress);
}

void ModalOverlay::TEST_tipUpdateAt(qint64 nowMs, int count, const QDateTime& blockDate, double nVerificationProgress)
{
    applyTipUpdate(nowMs, count, blockDate, nVerificationProgress);
}

void ModalOverlay::applyTipUpdate(qint64 nowMs, int count, const QDateTime& blockDate, double progress)
{
    m_progressSamples.emplace(m_progressSamples.begin(), nowMs, progress);

    if (m_progressSamples.size() >= 2) {
        const double remaining = 1.0 - progress;
        // Compares with the newest sample older than the window, or with the oldest there is. With
        // ages of 0, 200, 520 and 900 seconds it picks 520; with 0, 200 and 400 it picks 400.
        size_t pick = m_progressSamples.size() - 1;
        for (size_t i = 1; i < m_progressSamples.size(); ++i) {
            if (m_progressSamples[i].first < nowMs - SAMPLE_WINDOW_MS) {
                pick = i;
                break;
            }
        }
        const double progressDelta = m_progressSamples.front().second - m_progressSamples[pick].second;
        const qint64 timeDelta = m_progressSamples.front().first - m_progressSamples[pick].first;
        // Two samples of the same millisecond give no rate: keep the last.
        if (timeDelta > 0) {
            // Progress from 0.50 to 0.51 in 600000 ms is 0.06 an hour, shown as 6.00%; the
            // remaining 0.49 then takes 49 times as long, 29400 seconds.
            const double perHour = progressDelta / double(timeDelta) * 1000 * 3600;
            // Stays negative, shown as unknown, when progress stood still or went back.
            qint64 remainingMs = -1;
            if (progressDelta > 0) {
                const double ms = double(timeDelta) * (remaining / progressDelta);
                // A tiny gain can give a time beyond qint64, and converting such a double is
                // undefined, so it is capped first.
                remainingMs = ms < double(std::numeric_limits<qint64>::max() / 2) ? qint64(ms)
                                                                                  : std::numeric_limits<qint64>::max() / 2;
            }
            m_ui->progressIncreasePerH->setText(QString::number(perHour * 100, 'f', 2) + "%");
            m_ui->expectedTimeLeft->setText(remainingMs < 0 ? tr("unknown")
                                                            : GUIUtil::formatTimeBehind(qint64(remainingMs / 1000.0)));
        }
        if (m_progressSamples.size() > size_t(MAX_PROGRESS_SAMPLES))
            m_progressSamples.erase(m_progressSamples.begin() + MAX_PROGRESS_SAMPLES, m_progressSamples.end());
    }

    m_ui->newestBlockDate->setText(blockDate.toString());
    m_ui->percentageProgress->setText(QString::number(progress * 100, 'f', 2) + "%");
    m_ui->progressBar->setValue(int(progress * 100));

    // Without a header date there is no lag to judge, so the blocks-left label keeps its text.
    if (!m_knownHeaderDate.isValid()) return;
    const qint64 nowSecs = nowMs / 1000;
    const int64_t spacing = GetGlobalChainParams().GetConsensus().nTargetSpacing;
    // Blocks expected since the best header's time. Were the spacing 60 seconds, a header 1200
    // seconds old would give 20, under the limit of 24.
    const int estimate = int((nowSecs - m_knownHeaderDate.toSecsSinceEpoch()) / spacing);
    // The second test avoids a negative count when the tip is ahead of the best header recorded
    // here.
    if (estimate < HEADERS_BEHIND_SYNC_LIMIT && m_knownHeaderHeight >= count) {
        m_ui->numberOfBlocksLeft->setText(QString::number(m_knownHeaderHeight - count));
    } else {
        m_ui->numberOfBlocksLeft->setText(tr("Unknown. Syncing Headers (%1)...").arg(m_knownHeaderHeight));
        // Replaces the estimate that this same call may have written above.
        m_ui->expectedTimeLeft->setText(tr("Unknown..."));
    }
}

void ModalOverlay::toggleVisibility()
{
    showHide(m_layerShown, true);
    // showHide has already flipped the state, so false here means the click slid the layer out.
    if (!m_layerShown) m_closedByUser = true;
}

void ModalOverlay::showHide(bool hide, bool userRequested)
{
    if ((m_layerShown && !hide) || (!m_layerShown && hide) || (!hide && !userRequested && m_closedByUser)) return;
    // Needed for the first slide in; sliding out only moves the widget below the edge and does not
    // hide it.
    if (!hide && !isVisible()) setVisible(true);

    setGeometry(0, hide ? 0 : height(), width(), height());
    auto* animation = new QPropertyAnimation(this, "pos", this);
    animation->setDuration(ANIMATION_MS);
    animation->setStartValue(QPoint(0, hide ? 0 : height()));
    animation->setEndValue(QPoint(0, hide ? height() : 0));
    animation->setEasingCurve(QEasingCurve::OutQuad);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    // Set at once and not when the animation ends, so a call during the slide acts on the target
    // state.
    m_layerShown = !hide;
}

void ModalOverlay::closeClicked()
{
    showHide(true);
    // Set even if the layer was already out and showHide did nothing.
    m_closedByUser = true;
}
