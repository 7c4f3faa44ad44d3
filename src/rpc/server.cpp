/*
 * Runs RPC commands by name and keeps the server state around them: running and warm-up flags,
 * start and stop signals, the shutdown hook and named timers. A call passes from Execute through
 * the warm-up test and the table lookup to the row's actor, and errors come back as thrown
 * UniValue objects; batches repeat this for each member. Help uses the same actors, which throw
 * their usage text when helpRequested is set. Rows must be added before EnableRPCServer, since the
 * table refuses additions while the server runs. Warm-up state, timers and the shutdown hook each
 * have their own mutex.
 */
#include <rpc/server.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cctype>
#include <mutex>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include <boost/signals2/signal.hpp>

#include <rpc/argcheck.h>
#include <rpc/cookie.h>
#include <rpc/register.h>
#include <util/args.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/utiltime.h>
#include <util/warnings.h>

namespace {

std::atomic<bool> g_rpcRunning{false};

struct RpcServerSignals {
    boost::signals2::signal<void()> started;
    boost::signals2::signal<void()> stopped;
};
// Built on first use, so a slot may be connected while other static objects are still being
// constructed. WarmupMutex follows the same pattern.
RpcServerSignals& ServerSignals()
{
    static RpcServerSignals signals;
    return signals;
}

const char* const WARMUP_START_TEXT = "RPC server started";

std::recursive_mutex& WarmupMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}
bool g_inWarmup = true;                       // guarded by WarmupMutex()
std::string g_warmupStatus = WARMUP_START_TEXT; // guarded by WarmupMutex()

// One mutex guards the factory pointer and the timers, so a factory is never
// in use by a scheduling thread when its owner clears and frees it.
struct NamedTimer {
    // Kept beside the timer so that ClearRPCTimerFactory can pick out the timers that depend on
    // the factory being removed.
    RPCTimerInterface* factory; // the one that made the timer
    std::unique_ptr<RPCTimerBase> timer;
};
std::mutex g_timersMutex;
RPCTimerInterface* g_timerFactory = nullptr;     // guarded by g_timersMutex
std::map<std::string, NamedTimer> g_namedTimers; // guarded by g_timersMutex

std::mutex g_shutdownHookMutex;
std::function<void()> g_shutdownHook; // guarded by g_shutdownHookMutex
// Set once `stop` has asked for shutdown, until the server starts again.
std::atomic<bool> g_stopAsked{false};

UniValue HelpActor(const JSONRPCRequest& request)
{
    // The helpRequested test must come first: BuildHelp calls this actor too, and the throw keeps
    // it from calling BuildHelp again without end.
    if (request.helpRequested || request.params.size() > 1) {
        throw std::runtime_error(
            "help ( \"command\" )\n"
            "\nList all commands, or get help for a specified command.\n"
            "\nArguments:\n"
            "1. \"command\"     (string, optional) The command to get help on\n"
            "\nResult:\n"
            "\"text\"     (string) The help text\n");
    }
    std::string command;
    if (request.params.size() > 0) command = request.params[0].get_str();
    // Lists the global table, whichever table the call was executed on.
    return g_rpcCommandTable.BuildHelp(command, request);
}

UniValue StopActor(const JSONRPCRequest& request)
{
    // One argument is accepted and ignored.
    if (request.helpRequested || request.params.size() > 1) {
        throw std::runtime_error("stop\n\nStop Yeltcoin server.");
    }
    // The hook is copied under the lock and called outside it, so it may take its time or even set
    // another hook without deadlock.
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(g_shutdownHookMutex);
        hook = g_shutdownHook;
    }
    if (hook) {
        hook();
        // Set only after the hook has returned: if it throws, the server does not count as
        // stopping.
        g_stopAsked = true;
    }
    return "Yeltcoin server stopping";
}

UniValue UptimeActor(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() > 1) {
        throw std::runtime_error("uptime\n"
                                 "\nReturns the total uptime of the server.\n"
                                 "\nResult:\n"
                                 "ttt        (numeric) The number of seconds that the server has been running\n"
                                 "\nExamples:\n" +
                                 BuildCliExample("uptime", "") + BuildCurlExample("uptime", ""));
    }
    return CurrentTimeSeconds() - StartupTimeSeconds();
}

const CRPCCommand g_controlRows[] = {
    {"control", "help", &HelpActor, {"command"}},
    {"control", "stop", &StopActor, {}},
    {"control", "uptime", &UptimeActor, {}},
};

} // namespace

// Defined after the control rows, so they exist when the constructor runs.
CRPCCommandTable g_rpcCommandTable;

CRPCCommandTable::CRPCCommandTable()
{
    // The table stores pointers to rows, not copies, so each registered row must live as long as
    // the table. Static arrays do.
    for (const CRPCCommand& row : g_controlRows) m_commands[row.name] = &row;
}

const CRPCCommand* CRPCCommandTable::Find(const std::string& name) const
{
    const auto it = m_commands.find(name);
    return it == m_commands.end() ? nullptr : it->second;
}

bool CRPCCommandTable::AddCommand(const std::string& name, const CRPCCommand* row)
{
    // Lookups take no lock. They rely on the table not changing once the server runs, which this
    // refusal upholds.
    if (IsRPCServerRunning()) return false;
    // emplace keeps the row already there, so a second row of the same name is refused and cannot
    // replace a command.
    return m_commands.emplace(name, row).second;
}

std::vector<std::string> CRPCCommandTable::ListCommandNames() const
{
    std::vector<std::string> names;
    names.reserve(m_commands.size());
    for (const auto& entry : m_commands) names.push_back(entry.first);
    return names;
}

// Builds the positional array an actor expects from an object of named parameters. With argNames
// a, b|c, d and only d given as 1, the result is [null,null,1]: skipped places before a given one
// become null, and those after the last given one are left off, so the actor sees a shorter array.
JSONRPCRequest MapNamedArguments(const JSONRPCRequest& request, const std::vector<std::string>& argNames)
{
    JSONRPCRequest positional = request;
    positional.params = UniValue(UniValue::VARR);

    std::unordered_map<std::string, const UniValue*> given;
    const std::vector<std::string>& keys = request.params.getKeys();
    const std::vector<UniValue>& values = request.params.getValues();
    // The pointers refer to the caller's request, which outlives this function's use of them; the
    // copy's params have already been replaced.
    for (size_t i = 0; i < keys.size(); ++i) given[keys[i]] = &values[i];

    size_t holes = 0;
    for (const std::string& entry : argNames) {
        const UniValue* found = nullptr;
        size_t start = 0;
        // Tries the names separated by '|' from left to right and stops at the first one given. If
        // the caller gave two names of the same argument, the second stays in the map and is
        // reported as unknown below.
        while (found == nullptr) {
            const size_t bar = entry.find('|', start);
            const std::string alternative = entry.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            const auto it = given.find(alternative);
            if (it != given.end()) {
                found = it->second;
                given.erase(it);
            }
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
        if (found == nullptr) {
            ++holes;
            continue;
        }
        // Nulls are held back until a later argument proves they are needed.
        for (; holes > 0; --holes) positional.params.push_back(NullUniValue);
        positional.params.push_back(*found);
    }
    // Each match was erased from the map, so what is left matches no argument of this command.
    // Dropping it silently would hide a misspelt name.
    if (!given.empty()) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "Unknown named parameter " + given.begin()->first);
    }
    return positional;
}

UniValue CRPCCommandTable::Execute(const JSONRPCRequest& request) const
{
    {
        // The lock covers only the test. It is released before the actor runs, so a long command
        // does not hold up changes to the warm-up message.
        std::lock_guard<std::recursive_mutex> lock(WarmupMutex());
        if (g_inWarmup) throw MakeRPCErrorObject(RPC_ERR_IN_WARMUP, g_warmupStatus);
    }
    const CRPCCommand* row = Find(request.method);
    if (row == nullptr || row->actor == nullptr) throw MakeRPCErrorObject(RPC_ERR_METHOD_NOT_FOUND, "Method not found");
    try {
        if (request.params.isObject()) return row->actor(MapNamedArguments(request, row->argNames));
        // An error object thrown by an actor is a UniValue, not a std::exception, so it passes the
        // handler below with its own code. Other exceptions, usage texts among them, become
        // RPC_ERR_MISC.
        return row->actor(request);
    } catch (const std::exception& e) {
        throw MakeRPCErrorObject(RPC_ERR_MISC, e.what());
    }
}

// Collects help by calling the actors with helpRequested set and catching the usage text they
// throw. An actor that returns normally adds nothing. An empty command gives the overview without
// the hidden category; a name gives that command's full text, hidden or not.
std::string CRPCCommandTable::BuildHelp(const std::string& command, const JSONRPCRequest& request) const
{
    std::vector<std::pair<std::string, const CRPCCommand*>> rows;
    rows.reserve(m_commands.size());
    // Category and name joined form the sort key, which brings the rows of a group together for
    // the headings below.
    for (const auto& entry : m_commands) rows.emplace_back(entry.second->category + entry.second->name, entry.second);
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return std::less<const CRPCCommand*>()(a.second, b.second);
    });

    JSONRPCRequest helpRequest = request;
    helpRequest.helpRequested = true;
    // Params are cleared so that the arguments of the help call itself do not reach the other
    // actors.
    helpRequest.params = UniValue();

    std::string text;
    std::string category;
    std::set<RPCActorFn> called;
    for (const auto& [key, row] : rows) {
        (void)key;
        const bool used = command.empty() ? row->category != "hidden" : row->name == command;
        if (!used || row->actor == nullptr) continue;
        // A caller without credentials sees the help of a node without a
        // wallet: the wallet commands' help would show the wallet's state.
        if (request.unauthenticated && IsWalletRPCCommand(row->name)) continue;
        // Rows sharing one actor would repeat the same text, so only the first in sort order is
        // asked.
        if (!called.insert(row->actor).second) continue;
        helpRequest.method = row->name;
        try {
            row->actor(helpRequest);
        } catch (const std::exception& e) {
            std::string help = e.what();
            // The overview shows each usage line under its group heading.
            if (command.empty()) help = help.substr(0, help.find('\n'));
            // A heading is written only once a command of the group has produced help, so a group
            // with nothing to show leaves no empty heading. The category "control" gives "==
            // Control ==", and a blank line separates it from the group before.
            if (command.empty() && row->category != category) {
                if (!category.empty()) text += "\n";
                category = row->category;
                std::string heading = category;
                if (!heading.empty()) heading[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(heading[0])));
                text += "== " + heading + " ==\n";
            }
            text += help + "\n";
        } catch (const UniValue&) {
            // Asked by name, the command's error object is the answer; in the
            // overview a command that refuses the empty request is left out
            // rather than failing the whole list.
            if (!command.empty()) throw;
        }
    }
    if (text.empty()) text = "help: unknown command: " + command + "\n";
    // Each branch above ends the text with a newline, so there is always one to remove.
    text.pop_back();
    return text;
}

// A refused row is skipped and the rest are still tried. The table keeps the address of each
// element, so the array must not be a temporary.
void RegisterRPCCommandRows(CRPCCommandTable& table, const CRPCCommand* rows, size_t count)
{
    for (size_t i = 0; i < count; ++i) (void)table.AddCommand(rows[i].name, &rows[i]);
}

bool WriteJSONRPCBatch(const CRPCCommandTable& table, const JSONRPCRequest& templateRequest, const UniValue& batch,
                       const BatchReplyWriter& write, const std::function<bool()>& stopping)
{
    // Hands out addresses of the batch's own members, so the batch must stay unchanged until the
    // writer is done.
    size_t next = 0;
    return WriteJSONRPCBatchFrom(
        table, templateRequest, [&]() { return next < batch.size() ? &batch[next++] : nullptr; }, write, stopping);
}

// Writes the reply array piece by piece, so the replies are never all held at once. A false from
// write ends the run immediately, and members not yet reached are not executed. A source with no
// members gives "[]" and a newline.
bool WriteJSONRPCBatchFrom(const CRPCCommandTable& table, const JSONRPCRequest& templateRequest,
                           const BatchMemberSource& next, const BatchReplyWriter& write,
                           const std::function<bool()>& stopping)
{
    if (!write("[")) return false;
    bool stopped = false;
    bool first = true;
    for (const UniValue* member = next(); member != nullptr; member = next()) {
        // A fresh copy for each member keeps the caller's user, path and credentials state, while
        // no id or params carry over from the member before.
        JSONRPCRequest call = templateRequest;
        UniValue reply;
        // Asked before each call, and not again once it has said yes. Members after that point
        // still get a reply each, so the client can tell which calls did not run.
        if (!stopped && stopping()) stopped = true;
        if (stopped) {
            // Parse is not used for a refused member, so its id is read here. A member that is not
            // an object has none and is answered with null.
            const UniValue id = member->isObject() ? find_value(*member, "id") : NullUniValue;
            reply = MakeJSONRPCReplyObject(
                NullUniValue, MakeRPCErrorObject(RPC_ERR_NOT_CONNECTED, "Shutting down: the call was not run"), id);
        } else {
            try {
                // Parse sets call.id before its later checks, so the handlers below can return the
                // id even when the method or params are malformed.
                call.Parse(*member);
                reply = MakeJSONRPCReplyObject(table.Execute(call), NullUniValue, call.id);
            } catch (const UniValue& error) {
                reply = MakeJSONRPCReplyObject(NullUniValue, error, call.id);
            } catch (const std::exception& e) {
                reply = MakeJSONRPCReplyObject(NullUniValue, MakeRPCErrorObject(RPC_ERR_PARSE, e.what()), call.id);
            }
        }
        // The comma precedes each reply but the first, so no member needs to know whether another
        // follows.
        if (!write(first ? WriteJSONText(reply) : "," + WriteJSONText(reply))) return false;
        first = false;
    }
    return write("]\n");
}

// Collects the whole reply in memory and has no stop condition, so every member is run.
std::string ExecuteJSONRPCBatch(const CRPCCommandTable& table, const JSONRPCRequest& templateRequest,
                                const UniValue& batch)
{
    std::string text;
    (void)WriteJSONRPCBatch(
        table, templateRequest, batch,
        [&text](const std::string& part) {
            text += part;
            return true;
        },
        [] { return false; });
    return text;
}

void SetShutdownRequestHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(g_shutdownHookMutex);
    g_shutdownHook = std::move(hook);
}

bool EnableRPCServer()
{
    LogCategoryMessage(LogCategory::Rpc, "Starting RPC\n");
    // The old stop request is cleared before the running flag is set, so nobody sees a running
    // server that still counts as stopping.
    g_stopAsked = false;
    g_rpcRunning = true;
    // The slots run after the flag is set: they see a running server and can no longer add
    // commands.
    ServerSignals().started();
    return true;
}

// Only lowers the flag, which makes IsRPCServerStopping true. Timers, the cookie and the stopped
// signal are left to DisableRPCServer.
void InterruptRPCServer()
{
    LogCategoryMessage(LogCategory::Rpc, "Interrupting RPC\n");
    g_rpcRunning = false;
}

void DisableRPCServer()
{
    LogCategoryMessage(LogCategory::Rpc, "Stopping RPC\n");
    std::map<std::string, NamedTimer> timers;
    {
        std::lock_guard<std::mutex> lock(g_timersMutex);
        // Swapping empties the shared map in one step. A running timer that then tries to re-arm
        // finds its name gone and is refused, so it does not come back to life.
        timers.swap(g_namedTimers);
    }
    // Destroyed outside the lock: cancelling waits for a timer that is
    // running right now, and that timer may itself schedule.
    timers.clear();
    DeleteAuthCookie();
    ServerSignals().stopped();
}

bool IsRPCServerRunning()
{
    return g_rpcRunning;
}

// Also true before the first start, because the running flag begins false.
bool IsRPCServerStopping()
{
    return !g_rpcRunning || g_stopAsked;
}

void ConnectRPCStartedHook(std::function<void()> slot)
{
    ServerSignals().started.connect(std::move(slot));
}

void ConnectRPCStoppedHook(std::function<void()> slot)
{
    ServerSignals().stopped.connect(std::move(slot));
}

void SetRPCWarmupMessage(const std::string& message)
{
    std::lock_guard<std::recursive_mutex> lock(WarmupMutex());
    g_warmupStatus = message;
}

bool GetRPCWarmupState(std::string* status)
{
    // Status and flag are read under one lock, so they belong to the same moment. The status may
    // be null when only the flag is wanted.
    std::lock_guard<std::recursive_mutex> lock(WarmupMutex());
    if (status != nullptr) *status = g_warmupStatus;
    return g_inWarmup;
}

void EndRPCWarmup()
{
    std::lock_guard<std::recursive_mutex> lock(WarmupMutex());
    // Warm-up ends once; a second call without a reset in between trips the assertion.
    assert(g_inWarmup && "fRPCInWarmup");
    g_inWarmup = false;
}

// Resets warm-up and the two running flags only. Timers, the timer factory, the shutdown hook and
// connected slots keep their state.
void TEST_ResetRPCServerState()
{
    {
        std::lock_guard<std::recursive_mutex> lock(WarmupMutex());
        g_inWarmup = true;
        g_warmupStatus = WARMUP_START_TEXT;
    }
    g_rpcRunning = false;
    g_stopAsked = false;
}

void SetRPCTimerFactory(RPCTimerInterface* factory)
{
    std::lock_guard<std::mutex> lock(g_timersMutex);
    g_timerFactory = factory;
}

// Test and assignment share one lock, so of two callers racing to install a default only the first
// succeeds.
void SetRPCTimerFactoryIfUnset(RPCTimerInterface* factory)
{
    std::lock_guard<std::mutex> lock(g_timersMutex);
    if (g_timerFactory == nullptr) g_timerFactory = factory;
}

void ClearRPCTimerFactory(RPCTimerInterface* factory)
{
    std::vector<std::unique_ptr<RPCTimerBase>> cancelled;
    {
        std::lock_guard<std::mutex> lock(g_timersMutex);
        // Does nothing unless the given factory is the current one, so an owner that shuts down
        // late cannot remove a factory installed after its own.
        if (factory == nullptr || g_timerFactory != factory) return;
        g_timerFactory = nullptr;
        // Its timers run on the factory's own loop, which its owner is about
        // to take down: they go with it.
        for (auto it = g_namedTimers.begin(); it != g_namedTimers.end();) {
            if (it->second.factory == factory) {
                cancelled.push_back(std::move(it->second.timer));
                it = g_namedTimers.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Outside the lock, as in DisableRPCServer.
    cancelled.clear();
}

bool HasRPCTimerFactory()
{
    std::lock_guard<std::mutex> lock(g_timersMutex);
    return g_timerFactory != nullptr;
}

namespace {

// The one place a named timer is replaced. wanted is asked under the lock,
// so callers that decide by it never replace a timer they would not want to.
bool ReplaceNamedTimer(const std::string& name, const std::function<void()>& func, int64_t millis,
                       const std::function<bool()>& wanted, bool onlyWhileScheduled)
{
    // Destroyed after the lock is released: it may be the timer whose
    // function is calling this right now, or one running on another thread.
    std::unique_ptr<RPCTimerBase> previous;
    // Declared after previous, so it is destroyed first: the mutex is free by the time the old
    // timer is cancelled. Swapping the two declarations could deadlock with a timer function
    // waiting for this mutex.
    std::lock_guard<std::mutex> lock(g_timersMutex);
    RPCTimerInterface* factory = g_timerFactory;
    if (factory == nullptr) throw MakeRPCErrorObject(RPC_ERR_INTERNAL, "No timer handler registered for RPC");
    // Since the mutex is held and not recursive, wanted must not call any function here that uses
    // the timers. An empty wanted means no condition.
    if (wanted && !wanted()) return false;
    const auto it = g_namedTimers.find(name);
    // A timer that has fired keeps its entry until it is replaced or cleared, so a timer function
    // can still re-arm its own name.
    if (onlyWhileScheduled && it == g_namedTimers.end()) return false;
    if (it != g_namedTimers.end()) {
        previous = std::move(it->second.timer);
        g_namedTimers.erase(it);
    }
    // Whole seconds are what callers ask for; a busy timer's short re-arms would only fill the log.
    if (millis % 1000 == 0) {
        LogCategoryMessage(LogCategory::Rpc, "queue run of timer %s in %i seconds (using %s)\n", name, millis / 1000,
                           factory->FactoryName());
    }
    std::unique_ptr<RPCTimerBase> timer(factory->CreateTimer(func, millis));
    g_namedTimers[name] = NamedTimer{factory, std::move(timer)};
    return true;
}

} // namespace

// Replaces any timer of that name unconditionally. Throws an error object when no factory is set.
void ScheduleRPCTimer(const std::string& name, std::function<void()> func, int64_t seconds)
{
    (void)ReplaceNamedTimer(name, func, seconds * 1000, {}, false);
}

bool ScheduleRPCTimerIfWanted(const std::string& name, std::function<void()> func, int64_t millis,
                              const std::function<bool()>& wanted)
{
    return ReplaceNamedTimer(name, func, millis, wanted, false);
}

// Unlike ScheduleRPCTimerIfWanted, never creates a name that is not in the map; false means the
// timer was cleared or is no longer wanted.
bool RearmRPCTimerIfWanted(const std::string& name, std::function<void()> func, int64_t millis,
                           const std::function<bool()>& wanted)
{
    return ReplaceNamedTimer(name, func, millis, wanted, true);
}

// Commands call this before doing work that a node with a warning should refuse. The error is
// thrown only when there is a warning and -disablesafemode reads as false.
void ThrowIfSafeMode()
{
    const std::string warning = GetWarnings("rpc");
    if (warning.empty()) return;
    if (g_argStore.GetFlagArg("-disablesafemode", true)) return;
    throw MakeRPCErrorObject(RPC_ERR_SAFE_MODE, "Safe mode: " + warning);
}
