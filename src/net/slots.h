// Connection slots: a counting semaphore and a movable claim on one unit.
#ifndef YELT_NET_SLOTS_H
#define YELT_NET_SLOTS_H

#include <condition_variable>
#include <mutex>

class CountingSemaphore
{
public:
    explicit CountingSemaphore(int initial) : m_count(initial) {}

    /** Waits for a unit; false (nothing taken) once the semaphore is interrupted. */
    bool acquire()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cond.wait(lock, [this] { return m_count > 0 || m_interrupted; });
        if (m_count <= 0) return false;
        --m_count;
        return true;
    }
    bool try_acquire()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_count <= 0) return false;
        --m_count;
        return true;
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_count;
        }
        m_cond.notify_one();
    }
    /** Wakes every waiter for good, also when no unit will ever be free (a count of 0). */
    void Interrupt()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_interrupted = true;
        }
        m_cond.notify_all();
    }
    int Count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_count;
    }

private:
    std::condition_variable m_cond;
    std::mutex m_mutex;
    int m_count;
    bool m_interrupted = false;
};

class CSlotGrant
{
public:
    CSlotGrant() = default;
    /** Waits for a unit, or only tries when fTry is set (check Held()). */
    explicit CSlotGrant(CountingSemaphore& sem, bool fTry = false) : m_sem(&sem)
    {
        if (fTry) {
            m_held = sem.try_acquire();
        } else {
            m_held = sem.acquire();
        }
    }
    ~CSlotGrant() { Release(); }
    CSlotGrant(const CSlotGrant&) = delete;
    CSlotGrant& operator=(const CSlotGrant&) = delete;
    CSlotGrant(CSlotGrant&& other) noexcept { MoveFrom(other); }
    CSlotGrant& operator=(CSlotGrant&& other) noexcept
    {
        if (this != &other) {
            Release();
            MoveFrom(other);
        }
        return *this;
    }

    void Release()
    {
        if (m_held) {
            m_sem->release();
            m_held = false;
        }
    }
    bool Held() const { return m_held; }
    explicit operator bool() const { return m_held; }

private:
    void MoveFrom(CSlotGrant& other)
    {
        m_sem = other.m_sem;
        m_held = other.m_held;
        other.m_held = false;
    }

    CountingSemaphore* m_sem = nullptr;
    bool m_held = false;
};

#endif // YELT_NET_SLOTS_H
