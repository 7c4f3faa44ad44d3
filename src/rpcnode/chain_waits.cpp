// The block wait commands: a record of the latest notified tip, guarded by
// its own mutex, and a condition variable the waiters sleep on. The waits
// never touch cs_main.
//
// A wait ends when its target is met, its deadline passes, the node is
// asked to shut down, or the stop wake-up (a notification without an entry)
// arrives. The shutdown flag is polled in short slices because raising it
// does not signal this condition variable; the RPC server's running flag is
// not consulted, so the waits also work in the desktop console, where that
// flag is never set. A wait that must sleep first gives its HTTP worker's
// place to another thread: however many clients wait without a timeout,
// the other calls, `stop` among them, still find a worker. The server
// watches the waiting call's client meanwhile, and one that goes ends the
// wait; a wait the server has no room for is refused at once.
#include <rpcnode/blockchain.h>
#include <rpcnode/chain_actors.h>

#include <consensus/chain.h>
#include <rpc/argcheck.h>
#include <rpc/httpserver.h>
#include <validation/shutdown.h>
#include <validation/validationinterface.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

using rpcnode::HasParam;
using rpcnode::LenientHash;
using rpcnode::ThrowHelp;

namespace {

struct LatestBlockTip {
    uint256 hash;
    int32_t height = 0;
};

std::mutex g_tipMutex;
std::condition_variable g_tipCv;
LatestBlockTip g_latestTip;      // guarded by g_tipMutex
uint64_t g_stopWakeups = 0;      // guarded by g_tipMutex; counts notifications without an entry

constexpr std::chrono::milliseconds kShutdownPollSlice{100};

// Wakes the waits, so each looks at its state again.
void WakeTipWaiters()
{
    // Under the lock: a wait between its check and its sleep is not missed.
    { std::lock_guard<std::mutex> lock(g_tipMutex); }
    g_tipCv.notify_all();
}

// Waits until done() holds, the timeout (ms, 0: none; negative: already
// passed) runs out, shutdown is asked for, a stop wake-up arrives or the
// caller's client goes. Returns the record read at the end.
LatestBlockTip WaitForTip(int timeoutMs, const std::function<bool(const LatestBlockTip&)>& done)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    HTTPChainWait server;
    std::unique_lock<std::mutex> lock(g_tipMutex);
    const uint64_t stopsAtStart = g_stopWakeups;
    auto finished = [&] {
        return done(g_latestTip) || g_stopWakeups != stopsAtStart || IsShutdownRequested() || server.ClientGone();
    };
    if (timeoutMs >= 0 && !finished()) {
        // Not under the record's lock: leaving may have to start a thread,
        // and the server's watch takes the lock to wake the wait.
        lock.unlock();
        std::string refusal;
        if (!server.Begin(WakeTipWaiters, &refusal)) throw MakeRPCErrorObject(RPC_ERR_MISC, refusal);
        lock.lock();
    }
    while (!finished()) {
        Clock::time_point wakeAt = Clock::now() + kShutdownPollSlice;
        if (timeoutMs != 0) {
            if (Clock::now() >= deadline) break;
            if (deadline < wakeAt) wakeAt = deadline;
        }
        g_tipCv.wait_until(lock, wakeAt);
    }
    return g_latestTip;
}

UniValue TipObject(const LatestBlockTip& tip)
{
    UniValue out(UniValue::VOBJ);
    out.pushKV("hash", tip.hash.HexText());
    out.pushKV("height", tip.height);
    return out;
}

int ReadTimeout(const JSONRPCRequest& request, size_t index)
{
    return HasParam(request, index) ? request.params[index].get_int() : 0;
}

} // namespace

void NotifyRPCBlockChange(bool initialSync, const CBlockIndex* tip)
{
    (void)initialSync;
    {
        std::lock_guard<std::mutex> lock(g_tipMutex);
        if (tip) {
            g_latestTip.hash = tip->GetBlockHash();
            g_latestTip.height = tip->nHeight;
        } else {
            ++g_stopWakeups;
        }
    }
    g_tipCv.notify_all();
}

UniValue waitfornewblock(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() > 1) {
        ThrowHelp("waitfornewblock ( timeout )\n"
                  "Waits for a new tip and returns it, or the current tip when the timeout runs out.\n"
                  "\nArguments:\n1. timeout (int, optional, default=0) milliseconds to wait; 0 waits without limit\n"
                  "\nResult:\n{ \"hash\" : (string) the tip's hash, \"height\" : (int) the tip's height }\n" +
                  BuildHelpExamples("waitfornewblock", "1000"));
    }
    const int timeout = ReadTimeout(request, 0);
    LatestBlockTip start;
    {
        std::lock_guard<std::mutex> lock(g_tipMutex);
        start = g_latestTip;
    }
    return TipObject(WaitForTip(timeout, [&](const LatestBlockTip& now) {
        return now.height != start.height || now.hash != start.hash;
    }));
}

UniValue waitforblock(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() < 1 || request.params.size() > 2) {
        ThrowHelp("waitforblock \"blockhash\" ( timeout )\n"
                  "Waits until the block with the hash is the tip and returns the tip, or the current tip when "
                  "the timeout runs out.\n"
                  "\nArguments:\n1. \"blockhash\" (string, required) the block hash to wait for\n"
                  "2. timeout     (int, optional, default=0) milliseconds to wait; 0 waits without limit\n" +
                  BuildHelpExamples("waitforblock",
                                    "\"0000000000079f8ef3d2c688c244eb7a4570b24c9ed7b4a8c619eb02596f8862\" 1000",
                                    "\"0000000000079f8ef3d2c688c244eb7a4570b24c9ed7b4a8c619eb02596f8862\", 1000"));
    }
    const uint256 hash = LenientHash(request.params[0]);
    const int timeout = ReadTimeout(request, 1);
    return TipObject(WaitForTip(timeout, [&](const LatestBlockTip& now) { return now.hash == hash; }));
}

UniValue waitforblockheight(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() < 1 || request.params.size() > 2) {
        ThrowHelp("waitforblockheight height ( timeout )\n"
                  "Waits until the tip is at least at the height and returns it, or the current tip when the "
                  "timeout runs out.\n"
                  "\nArguments:\n1. height  (int, required) the height to wait for\n"
                  "2. timeout (int, optional, default=0) milliseconds to wait; 0 waits without limit\n" +
                  BuildHelpExamples("waitforblockheight", "100 1000", "100, 1000"));
    }
    const int height = request.params[0].get_int();
    const int timeout = ReadTimeout(request, 1);
    return TipObject(WaitForTip(timeout, [&](const LatestBlockTip& now) { return now.height >= height; }));
}

UniValue syncwithvalidationinterfacequeue(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() > 0) {
        ThrowHelp("syncwithvalidationinterfacequeue\n"
                  "Waits until every validation notification queued so far has been delivered.\n" +
                  BuildHelpExamples("syncwithvalidationinterfacequeue", ""));
    }
    SyncWithValidationInterfaceQueue();
    return UniValue(UniValue::VNULL);
}
