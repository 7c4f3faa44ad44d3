// Holds the server's workers inside handlers or commands until a test lets
// them go, so a test can fill the workers and the work queue at will.
#ifndef YELT_TESTS_RPC_HTTP_TEST_HOLD_H
#define YELT_TESTS_RPC_HTTP_TEST_HOLD_H

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace yelt_test {

class WorkerHold
{
public:
    // Closed again, with no one counted in.
    void Reset()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entered = 0;
        m_open = false;
    }

    // Lets every held worker go, and every later one pass.
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }

    // Whether n workers have come in within ten seconds.
    bool WaitEntered(int n)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_entered >= n; });
    }

    // Called by the held worker: counts it in and waits for Open.
    void Enter()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_entered;
        m_cv.notify_all();
        m_cv.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_entered = 0;
    bool m_open = false;
};

} // namespace yelt_test

#endif
