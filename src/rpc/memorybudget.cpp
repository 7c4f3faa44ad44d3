/*
 * Counts request bytes against one shared total. A share is granted or refused at once, can grow
 * or shrink, and returns what it still holds when destroyed. The budget's single mutex guards the
 * shares' sizes too.
 */
#include <rpc/memorybudget.h>

#include <algorithm>

RequestMemoryShare::~RequestMemoryShare()
{
    ShrinkTo(0);
}

size_t RequestMemoryShare::Bytes() const
{
    std::lock_guard<std::mutex> lock(m_budget.m_mutex);
    return m_bytes;
}

void RequestMemoryShare::ShrinkTo(size_t bytes)
{
    size_t given = 0;
    {
        std::lock_guard<std::mutex> lock(m_budget.m_mutex);
        if (bytes >= m_bytes) return;
        given = m_bytes - bytes;
        m_bytes = bytes;
    }
    // Called after the lock is released, because GiveBack locks the same mutex.
    m_budget.GiveBack(given);
}

bool RequestMemoryShare::TryGrowTo(size_t bytes)
{
    std::lock_guard<std::mutex> lock(m_budget.m_mutex);
    if (bytes <= m_bytes) return true;
    const size_t more = bytes - m_bytes;
    // Subtracting avoids overflow: with total 100, held 70 and 40 more, 70 exceeds 60, so the
    // share keeps its old size.
    if (more > m_budget.m_total || m_budget.m_held > m_budget.m_total - more) return false;
    m_budget.m_held += more;
    m_bytes = bytes;
    return true;
}

std::shared_ptr<RequestMemoryShare> RequestMemoryBudget::TryTake(size_t bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (bytes > m_total || m_held > m_total - bytes) return nullptr;
    m_held += bytes;
    return std::shared_ptr<RequestMemoryShare>(new RequestMemoryShare(*this, bytes));
}

size_t RequestMemoryBudget::Total() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_total;
}

size_t RequestMemoryBudget::Held() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_held;
}

void RequestMemoryBudget::TEST_SetTotal(size_t total)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Shares already out stay valid; if they exceed the new total, takes fail until enough is
    // returned.
    m_total = total;
}

void RequestMemoryBudget::SetReleaseHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_releaseHook = std::move(hook);
}

void RequestMemoryBudget::GiveBack(size_t bytes)
{
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held -= std::min(m_held, bytes);
        hook = m_releaseHook;
    }
    // Runs unlocked, on the releasing thread, so the hook may use the budget again.
    if (hook) hook();
}

RequestMemoryBudget& RPCRequestMemory()
{
    static RequestMemoryBudget budget(RPC_REQUEST_MEMORY_BYTES);
    return budget;
}
