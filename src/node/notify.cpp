/*
 * Links new chain tips to RPC waiters and to the user's shell command. Each command runs on a
 * detached thread that nothing joins, so a running count and a silenced flag, both under
 * g_notifyMutex, stand in for the join: the count goes up before a thread starts, and shutdown
 * waits for it to reach zero, within a limit, before it sets the flag.
 */
#include <node/notify.h>

#include <compat/process.h>
#include <consensus/chain.h>
#include <rpc/server.h>
#include <rpcnode/blockchain.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/ui_interface.h>
#include <validation/tip.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Commands still running, and whether shutdown has silenced them.
std::mutex g_notifyMutex;
std::condition_variable g_notifyDone;
int g_notifyRunning = 0;
bool g_notifySilenced = false;

void RunNotifyCommand(const std::string& command)
{
    const int status = compat::RunShellCommand(command);
    std::lock_guard<std::mutex> lock(g_notifyMutex);
    // Once shutdown has finished waiting, the log may be gone.
    if (status != 0 && !g_notifySilenced)
        LogMessage("runCommand error: system(%s) returned %d\n", command, status);
    --g_notifyRunning;
    g_notifyDone.notify_all();
}

} // namespace

void HandleRPCStarted() { g_uiSignals.BlockTipChanged.connect(&NotifyRPCBlockChange); }

void HandleRPCStopped()
{
    g_uiSignals.BlockTipChanged.disconnect(&NotifyRPCBlockChange);
    NotifyRPCBlockChange(false, nullptr);
    {
        // Holding the waiters' mutex keeps the wake-up from falling between a waiter's check and
        // its sleep.
        std::lock_guard<std::mutex> lock(g_bestBlockMutex);
        g_bestBlockCv.notify_all();
    }
    LogCategoryMessage(LogCategory::Rpc, "RPC stopped.\n");
}

std::string FormatBlockNotifyCommand(const std::string& command, const std::string& hashHex)
{
    std::string out;
    out.reserve(command.size() + 64);
    for (size_t i = 0; i < command.size(); ++i) {
        // Only "%s" is special: "a%%sb" becomes "a%", the hash and "b".
        if (command[i] == '%' && i + 1 < command.size() && command[i + 1] == 's') {
            out += hashHex;
            ++i;
        } else {
            out += command[i];
        }
    }
    return out;
}

void RunBlockNotifyCommand(bool initialDownload, const CBlockIndex* tip)
{
    if (initialDownload || tip == nullptr) return;
    const std::string command = g_argStore.GetStrArg("-blocknotify", "");
    if (command.empty()) return;
    const std::string text = FormatBlockNotifyCommand(command, tip->GetBlockHash().HexText());
    {
        std::lock_guard<std::mutex> lock(g_notifyMutex);
        if (g_notifySilenced) return;
        // Counted here, not on the new thread, so that shutdown cannot see zero while a thread is
        // about to start.
        ++g_notifyRunning;
    }
    try {
        std::thread(RunNotifyCommand, text).detach();
    } catch (const std::system_error& e) {
        std::lock_guard<std::mutex> lock(g_notifyMutex);
        // No thread exists to lower the count, so it is undone here.
        --g_notifyRunning;
        LogMessage("runCommand error: cannot start a thread for %s: %s\n", text, e.what());
    }
}

void StopBlockNotifyCommands(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(g_notifyMutex);
    g_notifyDone.wait_for(lock, limit, [] { return g_notifyRunning == 0; });
    // Set under the lock the wait returned with, so no new command is counted in between.
    g_notifySilenced = true;
}

int RunningBlockNotifyCommands()
{
    std::lock_guard<std::mutex> lock(g_notifyMutex);
    return g_notifyRunning;
}

void TEST_ResetBlockNotify()
{
    std::lock_guard<std::mutex> lock(g_notifyMutex);
    g_notifySilenced = false;
}
