// The panel laid over the main window's central widget while the node
// catches up: it warns that recent transactions and the balance may not
// show yet, and reports the blocks left, the newest block's time, the
// progress, the progress gained per hour and an estimate of the time left.
// It slides in from the bottom edge and out again; once the user hid it,
// only a user request brings it back.
//
// GUI thread only.
#ifndef YELT_QT_SHELL_MODALOVERLAY_H
#define YELT_QT_SHELL_MODALOVERLAY_H

#include <memory>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QWidget>

namespace Ui {
class ModalOverlay;
}

// The header lag, in target spacings, from which the header sync is shown
// instead of a block count.
static constexpr int HEADERS_BEHIND_SYNC_LIMIT = 24;

class ModalOverlay : public QWidget
{
    Q_OBJECT

public:
    static constexpr int MAX_PROGRESS_SAMPLES = 5000;
    // Samples older than this are not needed for the rate.
    static constexpr qint64 SAMPLE_WINDOW_MS = 500000;
    static constexpr int ANIMATION_MS = 300;

    // With a parent the overlay follows its size and stays above its
    // siblings. Hidden until first slid in.
    explicit ModalOverlay(QWidget* parent);
    ~ModalOverlay() override;

    // tipUpdate as at nowMs (milliseconds since 1970).
    void TEST_tipUpdateAt(qint64 nowMs, int count, const QDateTime& blockDate, double nVerificationProgress);
    int TEST_sampleCount() const { return int(m_progressSamples.size()); }
    bool TEST_closedByUser() const { return m_closedByUser; }

public Q_SLOTS:
    void tipUpdate(int count, const QDateTime& blockDate, double nVerificationProgress);
    // Remembers the highest header height seen, with its block time.
    void setKnownBestHeight(int count, const QDateTime& blockDate);
    // A user's click: slides the overlay in or out; out counts as closed.
    void toggleVisibility();
    // Slides in (hide false) or out. Sliding in without userRequested does
    // nothing once the user closed the overlay.
    void showHide(bool hide = false, bool userRequested = false);
    // The "Hide" button.
    void closeClicked();
    bool isLayerVisible() const { return m_layerShown; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyTipUpdate(qint64 nowMs, int count, const QDateTime& blockDate, double progress);

    std::unique_ptr<Ui::ModalOverlay> m_ui;
    int m_knownHeaderHeight = 0;
    QDateTime m_knownHeaderDate;
    // (milliseconds since 1970, progress), newest first.
    std::vector<std::pair<qint64, double>> m_progressSamples;
    bool m_layerShown = false;
    bool m_closedByUser = false;
};

#endif
