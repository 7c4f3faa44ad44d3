// The command table with dispatch and help, the server's own commands
// (help, stop, uptime), and the RPC server state: the running flag with its
// started and stopped notifications, warm-up, run-later timers and the
// safe-mode check.
#ifndef YELT_RPC_SERVER_H
#define YELT_RPC_SERVER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <univalue.h>

#include <rpc/protocol.h>

// A command's function. When helpRequested is set, or the positional
// parameter count is outside its range, it throws std::runtime_error with its
// help text (the first line is the usage line). Otherwise it returns the
// result, or throws an error object or a standard exception.
typedef UniValue (*RPCActorFn)(const JSONRPCRequest& request);

// One row of a command table. Rows are static data owned by the unit that
// registers them; the command table keeps pointers to them, so a row must
// live as long as the table is used.
struct CRPCCommand {
    std::string category;              // help group; "hidden" keeps it out of the overview
    std::string name;
    RPCActorFn actor;
    std::vector<std::string> argNames; // positional order; "a|b" gives alternatives
};

// Maps names to rows, ordered byte-wise. Written only during start-up, before
// the server runs; read afterwards from any thread without a lock.
class CRPCCommandTable
{
public:
    // Enters the server's own rows (help, stop, uptime).
    CRPCCommandTable();

    // The row, or null for an unknown name.
    const CRPCCommand* Find(const std::string& name) const;

    // Stores row under name. False (nothing stored) while the RPC server runs
    // or when the name is present already. Units outside this library
    // register their rows through this call too.
    bool AddCommand(const std::string& name, const CRPCCommand* row);

    // Every name in ascending byte order.
    std::vector<std::string> ListCommandNames() const;

    // Runs one parsed call: the warm-up check (-28), the lookup (-32601), the
    // mapping of named parameters (-8 for an unknown one), the actor. Error
    // objects pass through; a standard exception becomes -1 with its text.
    UniValue Execute(const JSONRPCRequest& request) const;

    // The help text of one command, or the overview when command is empty.
    std::string BuildHelp(const std::string& command, const JSONRPCRequest& request) const;

private:
    std::map<std::string, const CRPCCommand*> m_commands;
};

// The process's one command table, holding the control rows from start-up.
extern CRPCCommandTable g_rpcCommandTable;

// Adds rows[0..count) to the table in row order, ignoring refusals, so the
// first row registered under a name stays. Every command unit registers its
// table through this.
void RegisterRPCCommandRows(CRPCCommandTable& table, const CRPCCommand* rows, size_t count);

// The request with params turned from an object into positions by row's
// argNames. Throws -8 "Unknown named parameter <name>" for a member that no
// entry names (or an alternative that was not taken).
JSONRPCRequest MapNamedArguments(const JSONRPCRequest& request, const std::vector<std::string>& argNames);

// Runs every member of a batch on the calling thread, each with a copy of
// templateRequest, and returns the reply array in compact form plus "\n".
// A member's failure is a reply inside the array; nothing is thrown.
std::string ExecuteJSONRPCBatch(const CRPCCommandTable& table, const JSONRPCRequest& templateRequest,
                                const UniValue& batch);

// Takes the next part of a batch's reply text; false when it can take no
// more (the batch then stops).
typedef std::function<bool(const std::string& text)> BatchReplyWriter;

// Runs a batch as ExecuteJSONRPCBatch does, handing its reply to write as it
// grows (each member's reply as it is made), so the reply is never held
// whole. Before each member it asks stopping(): from the first true on, the
// members left are not run, and each is answered with -9 "Shutting down:
// the call was not run" (with its id when it is an object). False when
// write refused a part (the reply is then incomplete).
bool WriteJSONRPCBatch(const CRPCCommandTable& table, const JSONRPCRequest& templateRequest, const UniValue& batch,
                       const BatchReplyWriter& write, const std::function<bool()>& stopping);

// Gives a batch's next member, or null after the last. A member it gave
// stays valid until it is asked for the next one, by which time that
// member's reply has been handed to write: it may then free it.
typedef std::function<const UniValue*()> BatchMemberSource;

// WriteJSONRPCBatch for members that come one at a time, so a batch may give
// up what its answered members held while the rest still run.
bool WriteJSONRPCBatchFrom(const CRPCCommandTable& table, const JSONRPCRequest& templateRequest,
                           const BatchMemberSource& next, const BatchReplyWriter& write,
                           const std::function<bool()>& stopping);

// What `stop` calls to ask the node to shut down (start-up installs it; it
// must only set a flag and return). Unset, `stop` changes nothing.
void SetShutdownRequestHook(std::function<void()> hook);

// --- server state ---

// Logs "Starting RPC" (category rpc), sets the running flag, fires the
// started notification. Returns true.
bool EnableRPCServer();
// Logs and clears the running flag; waiting commands see it and return.
void InterruptRPCServer();
// Cancels every named timer, deletes the cookie this run wrote and fires the
// stopped notification.
void DisableRPCServer();
[[nodiscard]] bool IsRPCServerRunning();
// Whether the server stops: it is not running, or `stop` has asked for
// shutdown (which the node acts on a moment later). A batch asks between two
// of its calls.
[[nodiscard]] bool IsRPCServerStopping();

// Connect a slot to the started or stopped notification.
void ConnectRPCStartedHook(std::function<void()> slot);
void ConnectRPCStoppedHook(std::function<void()> slot);

// Warm-up: every call is refused with -28 and the status text until
// EndRPCWarmup. Thread-safe (one re-entrant mutex).
void SetRPCWarmupMessage(const std::string& message);
// Copies the status text out when status is given; returns the warm-up flag.
bool GetRPCWarmupState(std::string* status);
// Ends warm-up; calling it a second time is a programming error (asserts).
void EndRPCWarmup();

// Test hook: back to warm-up with the start-up text, not running.
void TEST_ResetRPCServerState();

// --- run-later timers ---

// A pending run; destroying it before it fires cancels it.
class RPCTimerBase
{
public:
    virtual ~RPCTimerBase() = default;
};

// Makes timers that run a function once, later, on the factory's own thread.
class RPCTimerInterface
{
public:
    virtual ~RPCTimerInterface() = default;
    virtual const char* FactoryName() = 0;
    // A new timer (owned by the caller) that runs func once after millis ms.
    virtual RPCTimerBase* CreateTimer(const std::function<void()>& func, int64_t millis) = 0;
};

// Factory registry; the pointer is not owned. The registry's lock is held
// while a timer is made, so once ClearRPCTimerFactory has returned no thread
// uses the factory any more and its owner may free it.
void SetRPCTimerFactory(RPCTimerInterface* factory);
void SetRPCTimerFactoryIfUnset(RPCTimerInterface* factory);
// Clears the factory only when it is the one installed, and then cancels the
// timers it made (they run on its thread, which its owner is taking down).
void ClearRPCTimerFactory(RPCTimerInterface* factory);

// Whether a factory is installed, so that a timer can be made now. A caller
// that must not act without its timer asks before it acts and still handles
// the error of ScheduleRPCTimer (the factory may go in between).
[[nodiscard]] bool HasRPCTimerFactory();

// Runs func once after seconds, replacing (and so cancelling) any timer of
// the same name. Throws -32603 "No timer handler registered for RPC" when no
// factory is installed. Thread-safe; a timer's function may call it for its
// own name, and the running function stays alive until it returns.
void ScheduleRPCTimer(const std::string& name, std::function<void()> func, int64_t seconds);

// ScheduleRPCTimer in milliseconds, done only while wanted() holds; returns
// whether it scheduled. wanted is asked under the timers' lock, so callers
// that all decide by it (a generation count) never replace a newer timer
// with an older one. It must take no lock and not wait. Delays of whole
// seconds are logged as ScheduleRPCTimer logs them, shorter re-arms not.
// Like every replacement, this frees the replaced timer, which waits for
// its function when that runs on another thread right now: call it holding
// no lock that a timer's function takes.
bool ScheduleRPCTimerIfWanted(const std::string& name, std::function<void()> func, int64_t millis,
                              const std::function<bool()>& wanted);

// ScheduleRPCTimerIfWanted for a timer's function that schedules its own
// name again: done only while a timer of that name is still scheduled, so a
// function still running when DisableRPCServer or ClearRPCTimerFactory
// cancelled its timer cannot bring it back on a service that is stopping.
bool RearmRPCTimerIfWanted(const std::string& name, std::function<void()> func, int64_t millis,
                           const std::function<bool()>& wanted);

// Throws -2 "Safe mode: <warning>" when an "rpc" warning is active and
// -disablesafemode=0 was given; returns otherwise.
void ThrowIfSafeMode();

#endif
