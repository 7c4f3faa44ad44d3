/*
 * Keeps the stop request in one atomic flag, so threads can set, poll and clear it without a lock.
 */
#include <validation/shutdown.h>

#include <atomic>

namespace {
std::atomic<bool> g_shutdownRequested{false};
}

void RequestShutdown() { g_shutdownRequested.store(true); }
bool IsShutdownRequested() { return g_shutdownRequested.load(); }
void CancelShutdownRequest() { g_shutdownRequested.store(false); }
void TEST_ClearShutdownRequest() { g_shutdownRequested.store(false); }
