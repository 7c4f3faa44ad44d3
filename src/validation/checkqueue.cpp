/*
 * Turns the thread setting into a thread count and starts or stops the shared queue's workers to
 * match.
 */
#include <validation/checkqueue.h>

#include <consensus/validation.h>

#include <algorithm>
#include <mutex>

int nScriptCheckWorkers = 0;

CScriptCheckQueue& GetScriptCheckQueue()
{
    static CScriptCheckQueue queue(SCRIPT_CHECK_BATCH_SIZE);
    return queue;
}

int ScriptCheckThreadCount(int64_t par, int cores)
{
    int64_t count = par;
    // On 8 cores, 0 gives 8 and -2 gives 6; -7 gives 1, which becomes 0 below.
    if (count <= 0) count += cores;
    if (count < 2) return 0;
    return static_cast<int>(std::min<int64_t>(count, MAX_SCRIPT_CHECK_THREADS));
}

void StartScriptCheckThreads(int count)
{
    StopScriptCheckThreads();
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    nScriptCheckWorkers = std::max(0, count);
    // The connecting thread makes up the count: 4 means 3 workers.
    if (count > 1) GetScriptCheckQueue().StartWorkers(count - 1);
}

void StopScriptCheckThreads()
{
    GetScriptCheckQueue().StopWorkers();
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    nScriptCheckWorkers = 0;
}
