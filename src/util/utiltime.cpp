#include <util/utiltime.h>

#include <compat/assertions.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale>
#include <sstream>

#include <boost/chrono/system_clocks.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/thread/thread.hpp>

std::atomic<int64_t> g_mockTime{0};

namespace {

// 1400-01-01 00:00:00 and 9999-12-31 23:59:59 UTC.
constexpr int64_t FIRST_CALENDAR_SECOND = -17987443200LL;
constexpr int64_t LAST_CALENDAR_SECOND = 253402300799LL;

// A clock before 1970 means every time rule of the chain would be wrong.
void RequirePositive(int64_t now)
{
    assert(now > 0);
}

int64_t SystemMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// now + ms on the system clock, saturating instead of overflowing for the
// very long waits a caller may ask for.
std::chrono::system_clock::time_point DeadlineAfter(int64_t ms)
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    if (ms <= 0) return now;
    const int64_t nowMs = duration_cast<milliseconds>(now.time_since_epoch()).count();
    // Keep the sum well inside the clock's range (nanoseconds in an int64).
    const int64_t limitMs = duration_cast<milliseconds>(system_clock::duration::max()).count() / 2;
    if (ms > limitMs - nowMs) return now + duration_cast<system_clock::duration>(milliseconds(limitMs - nowMs));
    return now + duration_cast<system_clock::duration>(milliseconds(ms));
}

// v * factor, held at the int64 limits; a value that large already means
// "forever" (or "not at all" when negative).
int64_t ScaleSaturating(int64_t v, int64_t factor)
{
    const int64_t lim = std::numeric_limits<int64_t>::max() / factor;
    if (v > lim) return std::numeric_limits<int64_t>::max();
    if (v < -lim) return -std::numeric_limits<int64_t>::max();
    return v * factor;
}

} // namespace

int64_t CurrentTimeSeconds()
{
    const int64_t mock = g_mockTime.load();
    if (mock) return mock;
    const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    RequirePositive(now);
    return now;
}

void SetMockedTime(int64_t t) { g_mockTime.store(t); }

int64_t GetMockedTime() { return g_mockTime.load(); }

int64_t CurrentTimeMicros()
{
    const int64_t now = SystemMicros();
    RequirePositive(now);
    return now;
}

int64_t CurrentTimeMillis()
{
    const int64_t now = SystemMicros() / 1000;
    RequirePositive(now);
    return now;
}

int64_t SystemTimeSeconds() { return CurrentTimeMicros() / 1000000; }

void SleepMillis(int64_t n)
{
    if (n <= 0) return;
    // Saturate so that a huge count sleeps "forever" instead of overflowing.
    const int64_t maxMs = std::numeric_limits<int64_t>::max() / 2000000;
    if (n > maxMs) n = maxMs;
    // sleep_until is an interruption point of boost::thread.
    boost::this_thread::sleep_until(boost::chrono::system_clock::now() + boost::chrono::milliseconds(n));
}

std::string FormatDateTime(const std::string& pattern, int64_t t)
{
    // The date library only knows the years 1400 to 9999 (and overflows on
    // the way to finding that out). A mock time set over RPC may lie outside,
    // and the log stamps must not fail for it.
    if (t < FIRST_CALENDAR_SECOND || t > LAST_CALENDAR_SECOND) return std::to_string(t);
    // One copy of the classic locale for the whole process, so the text never
    // follows the user's locale settings.
    static const std::locale classic(std::locale::classic());
    // The locale owns the facet and deletes it.
    std::locale loc(classic, new boost::posix_time::time_facet(pattern.c_str()));
    std::ostringstream ss;
    ss.imbue(loc);
    const boost::posix_time::ptime epoch(boost::gregorian::date(1970, 1, 1));
    ss << epoch + boost::posix_time::seconds(t);
    return ss.str();
}

bool CInterruptFlag::IsSet() const { return m_raised.load(std::memory_order_acquire); }

void CInterruptFlag::Reset() { m_raised.store(false, std::memory_order_release); }

void CInterruptFlag::Raise()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_raised.store(true, std::memory_order_release);
    }
    m_wakeup.notify_all();
}

bool CInterruptFlag::SleepMillis(int64_t ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto deadline = DeadlineAfter(ms);
    while (true) {
        if (m_raised.load(std::memory_order_acquire)) return false;
        if (m_wakeup.wait_until(lock, deadline) == std::cv_status::timeout ||
            std::chrono::system_clock::now() >= deadline) {
            return !m_raised.load(std::memory_order_acquire);
        }
    }
}

bool CInterruptFlag::SleepSeconds(int64_t s) { return SleepMillis(ScaleSaturating(s, 1000)); }

bool CInterruptFlag::SleepMinutes(int64_t m) { return SleepMillis(ScaleSaturating(m, 60000)); }
