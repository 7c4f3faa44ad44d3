// Clocks, the mock time of the regression-test network, date-time text and
// sleeps that end early when a thread is interrupted.
//
// Every function here is safe to call from any thread and takes no lock of
// its own (CInterruptFlag has its own mutex, see below).
#ifndef YELT_UTIL_UTILTIME_H
#define YELT_UTIL_UTILTIME_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

// Seconds since 1970-01-01 00:00:00 UTC that CurrentTimeSeconds reports
// instead of the clock; 0 means no mock time is set.
extern std::atomic<int64_t> g_mockTime;

// The time chain, network and wallet rules use: g_mockTime when non-zero,
// otherwise the system clock in whole seconds since 1970-01-01 UTC.
int64_t CurrentTimeSeconds();

// Stores t as the mock time; 0 switches it off.
void SetMockedTime(int64_t t);

// The mock time, 0 when off.
int64_t GetMockedTime();

// The system clock in microseconds since 1970-01-01 UTC; never mocked.
int64_t CurrentTimeMicros();

// The system clock in milliseconds (a fresh microsecond reading / 1000);
// never mocked.
int64_t CurrentTimeMillis();

// The system clock in whole seconds (CurrentTimeMicros() / 1000000); never
// mocked. Log stamps and schedulers use this kind of reading.
int64_t SystemTimeSeconds();

// Sleeps the calling thread for n milliseconds of system time. Returns at
// once when n <= 0. The sleep is a Boost.Thread interruption point: on a
// boost::thread whose interruption was requested it throws
// boost::thread_interrupted.
void SleepMillis(int64_t n);

// Renders t (seconds since 1970-01-01 UTC) as UTC through a strftime-style
// pattern, always in the classic "C" locale. Patterns relied upon:
// "%Y-%m-%d %H:%M:%S", "%Y-%m-%d", "%H:%M:%S", "%Y-%m-%dT%H:%M:%SZ".
// Never throws: a time outside the years 1400 to 9999 comes back as its
// decimal count of seconds.
std::string FormatDateTime(const std::string& pattern, int64_t t);

// A flag that ends sleeps early when raised. Any thread may raise, reset or
// test it; several threads may sleep on it and one Raise wakes them all.
// Owned by the object that uses it; neither copied nor moved.
class CInterruptFlag
{
public:
    CInterruptFlag() = default;
    CInterruptFlag(const CInterruptFlag&) = delete;
    CInterruptFlag& operator=(const CInterruptFlag&) = delete;

    // True while raised.
    [[nodiscard]] bool IsSet() const;

    // Lowers the flag; wakes nobody.
    void Reset();

    // Raises the flag and wakes every sleeper.
    void Raise();

    // Waits up to ms milliseconds. True when the whole time passed with the
    // flag lowered; false when it was raised before or during the wait.
    // Throws std::system_error when the mutex cannot be locked.
    [[nodiscard]] bool SleepMillis(int64_t ms);
    [[nodiscard]] bool SleepSeconds(int64_t s);
    [[nodiscard]] bool SleepMinutes(int64_t m);

private:
    std::condition_variable m_wakeup;
    std::mutex m_mutex;
    std::atomic<bool> m_raised{false};
};

#endif
