#include <qt/qtrpctimer.h>

#include <algorithm>
#include <atomic>
#include <limits>

namespace {

std::atomic<int> g_longestWait{std::numeric_limits<int>::max()};

} // namespace

QtRPCTimerBase::QtRPCTimerBase(const std::function<void()>& func, int64_t millis)
    : m_func(func), m_remaining(std::max<int64_t>(millis, 0))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QtRPCTimerBase::timeout);
    startNextWait();
}

void QtRPCTimerBase::TEST_setLongestWait(int millis) { g_longestWait = millis; }

void QtRPCTimerBase::startNextWait()
{
    const int wait = static_cast<int>(std::min<int64_t>(m_remaining, g_longestWait.load()));
    m_remaining -= wait;
    m_timer.start(wait);
}

void QtRPCTimerBase::timeout()
{
    // A delay past the toolkit's range is waited out in steps.
    if (m_remaining > 0) {
        startNextWait();
        return;
    }
    m_func();
}

const char* QtRPCTimerInterface::FactoryName() { return "Qt"; }

RPCTimerBase* QtRPCTimerInterface::CreateTimer(const std::function<void()>& func, int64_t millis)
{
    return new QtRPCTimerBase(func, millis);
}
