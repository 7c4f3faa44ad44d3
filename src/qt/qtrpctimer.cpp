#include <qt/qtrpctimer.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>

#include <QThread>
#include <QTimer>

namespace {

std::atomic<int> g_longestWait{std::numeric_limits<int>::max()};
std::atomic<int> g_livePendingRuns{0};

class PendingRun;

} // namespace

// What a timer and its pending run share: the run while it exists.
struct QtRPCTimerBase::Link {
    std::mutex mutex;
    PendingRun* run = nullptr; // guarded by mutex
    bool running = false;      // guarded by mutex: the function runs right now
    std::condition_variable finished;
};

namespace {

// The toolkit timer and the function, living on the creating thread, where
// alone they are touched and freed.
class PendingRun : public QObject
{
public:
    PendingRun(const std::function<void()>& func, int64_t millis, std::shared_ptr<QtRPCTimerBase::Link> link)
        : m_func(func), m_remaining(std::max<int64_t>(millis, 0)), m_link(std::move(link))
    {
        ++g_livePendingRuns;
        m_link->run = this;
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { timeout(); });
        // A thread's end still deletes what is due on it: the run goes
        // there, never later from another thread.
        connect(QThread::currentThread(), &QThread::finished, this, &QObject::deleteLater, Qt::DirectConnection);
        startNextWait();
    }

    ~PendingRun() override
    {
        {
            std::lock_guard<std::mutex> lock(m_link->mutex);
            if (m_link->run == this) m_link->run = nullptr;
        }
        --g_livePendingRuns;
    }

    // Any thread.
    void cancel() { m_cancelled = true; }
    // This run's thread only.
    bool isRunning() const { return m_running; }

private:
    void startNextWait()
    {
        const int wait = static_cast<int>(std::min<int64_t>(m_remaining, g_longestWait.load()));
        m_remaining -= wait;
        m_timer.start(wait);
    }

    void timeout()
    {
        // A delay past the toolkit's range is waited out in steps.
        if (m_remaining > 0) {
            startNextWait();
            return;
        }
        {
            // Checked with the link's lock, so a deletion on another thread
            // either stops the run here or sees it running and waits.
            std::lock_guard<std::mutex> lock(m_link->mutex);
            if (m_cancelled) return;
            m_link->running = true;
        }
        // The function may delete its own timer (scheduling its name again):
        // the run then stays until the loop takes it up.
        m_running = true;
        m_func();
        m_running = false;
        {
            std::lock_guard<std::mutex> lock(m_link->mutex);
            m_link->running = false;
        }
        m_link->finished.notify_all();
    }

    QTimer m_timer;
    std::function<void()> m_func;
    int64_t m_remaining;
    std::atomic<bool> m_cancelled{false};
    bool m_running = false;
    std::shared_ptr<QtRPCTimerBase::Link> m_link;
};

} // namespace

QtRPCTimerBase::QtRPCTimerBase(const std::function<void()>& func, int64_t millis)
    : m_link(std::make_shared<Link>())
{
    new PendingRun(func, millis, m_link);
}

QtRPCTimerBase::~QtRPCTimerBase()
{
    std::unique_lock<std::mutex> lock(m_link->mutex);
    PendingRun* run = m_link->run;
    if (!run) return; // its thread has ended, and the run with it
    run->cancel();
    if (run->thread() == QThread::currentThread() && !run->isRunning()) {
        m_link->run = nullptr;
        lock.unlock();
        delete run;
        return;
    }
    // Under the lock, so the run cannot be freed meanwhile.
    run->deleteLater();
    // A function running on its own thread right now may use what its
    // caller frees next (the server's shutdown frees the wallets): it ends
    // first. On its own thread the function is the caller, and goes on.
    if (run->thread() != QThread::currentThread()) m_link->finished.wait(lock, [this] { return !m_link->running; });
}

void QtRPCTimerBase::TEST_setLongestWait(int millis) { g_longestWait = millis; }

int QtRPCTimerBase::TEST_livePendingRuns() { return g_livePendingRuns.load(); }

const char* QtRPCTimerInterface::FactoryName() { return "Qt"; }

RPCTimerBase* QtRPCTimerInterface::CreateTimer(const std::function<void()>& func, int64_t millis)
{
    return new QtRPCTimerBase(func, millis);
}
