/*
 * Runs RPC methods through the command table and checks what a caller gets back: the result, or
 * the error object thrown as a UniValue. Most calls go through the fixture's Call and CallError,
 * which build a request and hand it to the global table's Execute; batches, help texts, timers and
 * safe mode are driven by their own entry points. The table, the warm-up state, the running state,
 * the hooks and the timer factory are shared by the whole process, so the fixture resets server
 * state around each test. A test that installs a hook or factory living on its own stack takes it
 * out again before it returns. Two fake timer factories stand in for a real clock: one fires by
 * hand, the other blocks inside timer creation to force a race.
 */
#include <rpc/server.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <rpc/argcheck.h>
#include <util/args.h>
#include <util/datadir.h>
#include <util/utiltime.h>
#include <util/warnings.h>

namespace {

// Bad text throws std::invalid_argument, which none of the UniValue handlers below catch, so a
// typo in a test's own JSON fails the test instead of passing for an RPC error.
UniValue Json(const std::string& text)
{
    UniValue v;
    if (!v.read(text)) throw std::invalid_argument("bad test JSON: " + text);
    return v;
}

// Returns its parameters, so a test sees what the table passed.
UniValue EchoParams(const JSONRPCRequest& request)
{
    // The help text travels as an exception: BuildHelp shows it whole for a single command and
    // only its first line in the overview.
    if (request.helpRequested) throw std::runtime_error("echoparams ( args )\n\nReturns its parameters.");
    return request.params;
}

// Fails in two ways so that both paths to an error reply are covered: with parameters it throws a
// finished error object, whose code -8 must survive, and without them a plain exception, which the
// table has to turn into code -1.
UniValue Failing(const JSONRPCRequest& request)
{
    if (request.helpRequested) throw std::runtime_error("failing\n\nAlways fails.");
    if (request.params.size() > 0) throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "object error");
    throw std::runtime_error("standard error");
}

UniValue Quiet(const JSONRPCRequest& request)
{
    // Answers even with help requested: adds nothing to the help text.
    return request.method;
}

// The table keeps pointers to these rows, not copies (the tests compare addresses), so they need
// static storage. "verbosity|verbose" gives one position two names, and the "hidden" category
// keeps a row out of the help overview though it can still be called.
const CRPCCommand g_testRows[] = {
    {"blockchain", "echoparams", &EchoParams, {"a", "b", "c"}},
    {"blockchain", "getblocklike", &EchoParams, {"blockhash", "verbosity|verbose"}},
    {"util", "failing", &Failing, {}},
    {"hidden", "secret", &Failing, {}},
    {"util", "quiet", &Quiet, {}},
};

// Each test starts outside warm-up with a not-running server, and the
// global table holds the test rows as well as the control rows.
class RpcServerTest : public ::testing::Test
{
protected:
    // The reset comes first because it puts the server back into warm-up; ending warm-up before it
    // would leave every Call answered with -28.
    void SetUp() override
    {
        TEST_ResetRPCServerState();
        EndRPCWarmup();
        // Rows already in the table from an earlier test are refused as duplicates and stay as
        // they are, so repeating this for each test changes nothing.
        RegisterRPCCommandRows(g_rpcCommandTable, g_testRows, std::size(g_testRows));
    }
    void TearDown() override
    {
        TEST_ResetRPCServerState();
        // The uptime test moves the clock; without this its fixed time would carry over into later
        // tests.
        SetMockedTime(0);
    }

    // Skips JSONRPCRequest::Parse and fills the request directly, so the id stays null and an
    // object in params reaches Execute as named arguments.
    static UniValue Call(const std::string& method, const std::string& params)
    {
        JSONRPCRequest req;
        req.method = method;
        req.params = Json(params);
        return g_rpcCommandTable.Execute(req);
    }

    // The error object Call throws, or null when it returns.
    static UniValue CallError(const std::string& method, const std::string& params)
    {
        // Only UniValue is caught. Any other exception type leaving Execute escapes and fails the
        // test, so the use of this helper also checks that standard exceptions are converted.
        try {
            Call(method, params);
        } catch (const UniValue& error) {
            return error;
        }
        return NullUniValue;
    }
};

TEST_F(RpcServerTest, NamedArgumentsBecomePositions)
{
    // With the names a, b, c, {"c":3} lands at index 2 and the gaps before it become null, giving
    // [null,null,3], while {"a":1} gives [1] with no nulls after it. Of a repeated name the last
    // value wins. An array passes untouched, even with more values than names. When both names of
    // one position are given, the first listed takes it and the other is reported as unknown.
    struct Case {
        const char* method;
        const char* params;
        const char* result; // positional params seen by the actor, or the error message
    } cases[] = {
        {"echoparams", R"({"c":3})", "[null,null,3]"},
        {"echoparams", R"({"a":1})", "[1]"},
        {"echoparams", R"({})", "[]"},
        {"echoparams", R"({"b":2,"a":1,"a":9})", "[9,2]"},
        {"echoparams", R"([1,2,3,4])", "[1,2,3,4]"},
        {"getblocklike", R"({"verbose":true,"blockhash":"ab"})", R"(["ab",true])"},
        {"getblocklike", R"({"verbosity":2})", "[null,2]"},
        {"getblocklike", R"({"verbosity":2,"verbose":true})", "Unknown named parameter verbose"},
        {"echoparams", R"({"a":1,"d":4})", "Unknown named parameter d"},
    };
    for (const Case& c : cases) {
        try {
            // The result column serves both outcomes: a call that returns where an error was
            // expected fails here, since its JSON text is not the message.
            EXPECT_EQ(Call(c.method, c.params).write(), c.result) << c.params;
        } catch (const UniValue& error) {
            EXPECT_EQ(find_value(error, "code").get_int(), RPC_ERR_INVALID_PARAMETER);
            EXPECT_EQ(find_value(error, "message").get_str(), c.result) << c.params;
        }
    }
}

TEST_F(RpcServerTest, NamedCallKeepsTheRestOfTheRequest)
{
    JSONRPCRequest req;
    req.id = 5;
    req.method = "echoparams";
    req.uri = "/wallet/w";
    req.authUser = "u";
    req.params = Json(R"({"b":1})");
    // Mapping must replace the parameters alone: a handler that finds its wallet by uri or its
    // caller by authUser would otherwise act on empty fields for named calls only.
    const JSONRPCRequest mapped = MapNamedArguments(req, {"a", "b"});
    EXPECT_EQ(mapped.id.get_int(), 5);
    EXPECT_EQ(mapped.uri, "/wallet/w");
    EXPECT_EQ(mapped.authUser, "u");
    EXPECT_EQ(mapped.params.write(), "[null,1]");
}

TEST_F(RpcServerTest, FailuresBecomeErrorObjects)
{
    UniValue error = CallError("nosuch", "[]");
    EXPECT_EQ(error.write(), R"({"code":-32601,"message":"Method not found"})");
    error = CallError("failing", "[]");
    // The plain exception's text becomes the message under code -1; the error object thrown in the
    // next case passes through with its own code.
    EXPECT_EQ(error.write(), R"({"code":-1,"message":"standard error"})");
    error = CallError("failing", "[1]");
    EXPECT_EQ(error.write(), R"({"code":-8,"message":"object error"})");
    // A help text thrown for a wrong count reaches the caller as -1.
    error = CallError("uptime", "[1,2]");
    EXPECT_EQ(find_value(error, "code").get_int(), RPC_ERR_MISC);
    // rfind with position 0 can match only at the very start, so 0 means the message begins with
    // this text.
    EXPECT_EQ(find_value(error, "message").get_str().rfind("uptime\n\nReturns the total uptime of the server.", 0), 0u);
}

TEST_F(RpcServerTest, WarmupRefusesEveryCallWithTheLatestText)
{
    // Undoes the EndRPCWarmup of SetUp, to start again from the initial warm-up text.
    TEST_ResetRPCServerState();
    std::string status;
    EXPECT_TRUE(GetRPCWarmupState(&status));
    EXPECT_EQ(status, "RPC server started");
    SetRPCWarmupMessage("Loading block index...");
    // The unknown method gets -28 too, not -32601: warm-up is checked before the name is looked
    // up.
    for (const char* method : {"uptime", "nosuch"}) {
        const UniValue error = CallError(method, "[]");
        EXPECT_EQ(error.write(), R"({"code":-28,"message":"Loading block index..."})") << method;
    }
    EndRPCWarmup();
    // A caller that wants only the state may pass null for the text.
    EXPECT_FALSE(GetRPCWarmupState(nullptr));
    EXPECT_TRUE(Call("uptime", "[]").isNum());
}

TEST_F(RpcServerTest, AddCommandRefusesDuplicatesAndWhileRunning)
{
    CRPCCommandTable table;
    // Static because the table holds its address. Its own name is "help", yet it is also added as
    // "extra" below: the table files a row under the name given to AddCommand, not the one inside
    // the row.
    static const CRPCCommand other = {"util", "help", &EchoParams, {}};
    EXPECT_FALSE(table.AddCommand("help", &other));
    EXPECT_NE(table.Find("help")->actor, &EchoParams);
    EXPECT_TRUE(table.AddCommand("extra", &other));
    EXPECT_EQ(table.Find("extra"), &other);
    EXPECT_EQ(table.Find("absent"), nullptr);

    EXPECT_FALSE(IsRPCServerRunning());
    EXPECT_TRUE(EnableRPCServer());
    EXPECT_TRUE(IsRPCServerRunning());
    // The name is free, so the refusal comes from the running server: commands cannot be added
    // between EnableRPCServer and InterruptRPCServer.
    EXPECT_FALSE(table.AddCommand("late", &other));
    InterruptRPCServer();
    EXPECT_FALSE(IsRPCServerRunning());

    const std::vector<std::string> names = table.ListCommandNames();
    // A new table already holds help, stop and uptime. Names come back sorted, and the refused
    // "late" is absent.
    EXPECT_EQ(names, (std::vector<std::string>{"extra", "help", "stop", "uptime"}));
}

TEST_F(RpcServerTest, RegisteringTwiceChangesNothing)
{
    const std::vector<std::string> before = g_rpcCommandTable.ListCommandNames();
    RegisterRPCCommandRows(g_rpcCommandTable, g_testRows, std::size(g_testRows));
    EXPECT_EQ(g_rpcCommandTable.ListCommandNames(), before);
    EXPECT_EQ(g_rpcCommandTable.Find("echoparams"), &g_testRows[0]);
}

TEST_F(RpcServerTest, HelpOverviewAndSingleCommands)
{
    // A table of its own rather than the global one, so the overview can be compared as a whole.
    CRPCCommandTable table;
    RegisterRPCCommandRows(table, g_testRows, std::size(g_testRows));
    JSONRPCRequest req;
    // getblocklike shares echoparams' actor, so it adds no second line;
    // secret is hidden and quiet returns without a help text.
    EXPECT_EQ(table.BuildHelp("", req), "== Blockchain ==\n"
                                        "echoparams ( args )\n"
                                        "\n"
                                        "== Control ==\n"
                                        "help ( \"command\" )\n"
                                        "stop\n"
                                        "uptime\n"
                                        "\n"
                                        "== Util ==\n"
                                        "failing");
    EXPECT_EQ(table.BuildHelp("stop", req), "stop\n\nStop Yeltcoin server.");
    // The text comes from the actor, not the row, so "secret" answers with the help of Failing.
    // Hidden rows are left out of the overview but still explained when asked for by name.
    EXPECT_EQ(table.BuildHelp("secret", req), "failing\n\nAlways fails.");
    EXPECT_EQ(table.BuildHelp("nosuch", req), "help: unknown command: nosuch");
    // The command exists, but its actor returned instead of throwing a help text, which reads the
    // same as no such command.
    EXPECT_EQ(table.BuildHelp("quiet", req), "help: unknown command: quiet");
}

TEST_F(RpcServerTest, HelpCommand)
{
    EXPECT_EQ(Call("help", R"(["stop"])").get_str(), "stop\n\nStop Yeltcoin server.");
    EXPECT_EQ(Call("help", R"({"command":"nosuch"})").get_str(), "help: unknown command: nosuch");
    const std::string overview = Call("help", "[]").get_str();
    // Searched for rather than compared whole, since the global table may hold other commands
    // beside these.
    EXPECT_NE(overview.find("== Control ==\nhelp ( \"command\" )\nstop\nuptime"), std::string::npos) << overview;
    EXPECT_EQ(overview.find("secret"), std::string::npos);
    EXPECT_EQ(CallError("help", "[5]").write(), R"({"code":-1,"message":"JSON value is not a string as expected"})");
    EXPECT_EQ(find_value(CallError("help", R"(["a","b"])"), "message").get_str().rfind("help ( \"command\" )", 0), 0u);
}

TEST_F(RpcServerTest, StopAsksForShutdownAndUptimeFollowsTheMockClock)
{
    int requests = 0;
    // The hook refers to a local counter, so it must be removed before the test returns, or a
    // later stop would write to a dead variable.
    SetShutdownRequestHook([&requests] { ++requests; });
    EXPECT_EQ(Call("stop", R"(["ignored"])").get_str(), "Yeltcoin server stopping");
    EXPECT_EQ(requests, 1);
    // One argument is accepted and ignored, two are refused with the help text. The refusal comes
    // before the shutdown request, so the count stays at 1.
    EXPECT_EQ(find_value(CallError("stop", "[1,2]"), "message").get_str(), "stop\n\nStop Yeltcoin server.");
    EXPECT_EQ(requests, 1);
    SetShutdownRequestHook(nullptr);

    // Uptime is the current time less the startup time, so a clock set 1234 seconds past startup
    // must give exactly 1234.
    SetMockedTime(StartupTimeSeconds() + 1234);
    EXPECT_EQ(Call("uptime", "[]").get_int64(), 1234);
    EXPECT_EQ(g_rpcCommandTable.BuildHelp("uptime", JSONRPCRequest()),
              "uptime\n\nReturns the total uptime of the server.\n\nResult:\n"
              "ttt        (numeric) The number of seconds that the server has been running\n\nExamples:\n" +
                  BuildCliExample("uptime", "") + BuildCurlExample("uptime", ""));
}

TEST_F(RpcServerTest, BatchAnswersEveryMemberInOrder)
{
    JSONRPCRequest tmpl;
    const std::string reply =
        ExecuteJSONRPCBatch(g_rpcCommandTable, tmpl,
                            Json(R"([{"id":1,"method":"echoparams","params":[7]}, 5, {"id":2}, {"id":3,"method":"failing"}])"));
    // Each failure stays within its own member. The number 5 has no id to return, so it gets null;
    // {"id":2} lacks a method but keeps its id; and the last member still runs after both.
    EXPECT_EQ(reply, "[{\"result\":[7],\"error\":null,\"id\":1},"
                     "{\"result\":null,\"error\":{\"code\":-32600,\"message\":\"Invalid Request object\"},\"id\":null},"
                     "{\"result\":null,\"error\":{\"code\":-32600,\"message\":\"Missing method\"},\"id\":2},"
                     "{\"result\":null,\"error\":{\"code\":-1,\"message\":\"standard error\"},\"id\":3}]\n");
    EXPECT_EQ(ExecuteJSONRPCBatch(g_rpcCommandTable, tmpl, Json("[]")), "[]\n");
}

// The reply goes out as it grows, a member's reply at a time, and is the
// same text as the whole one. Once the server stops, the members left are
// not run: each is answered "Shutting down" with its own id. A writer that
// can take no more ends the batch at once.
TEST_F(RpcServerTest, BatchReplyGoesAsItGrowsAndStopsBetweenMembers)
{
    JSONRPCRequest tmpl;
    const UniValue batch = Json(R"([{"id":1,"method":"echoparams","params":[1]}, {"id":2,"method":"echoparams"},
                                    {"id":"three","method":"echoparams"}, 4, {"method":"echoparams"}])");
    std::vector<std::string> parts;
    const auto collect = [&parts](const std::string& text) {
        parts.push_back(text);
        return true;
    };
    // The stop question is always answered no, so all members are handled and the joined parts can
    // be compared with the reply built in one piece.
    EXPECT_TRUE(WriteJSONRPCBatch(g_rpcCommandTable, tmpl, batch, collect, [] { return false; }));
    std::string whole;
    for (const std::string& part : parts) whole += part;
    EXPECT_EQ(whole, ExecuteJSONRPCBatch(g_rpcCommandTable, tmpl, batch));
    // Five members make seven parts: the opening, five replies and the end.
    EXPECT_EQ(parts.size(), batch.size() + 2) << "one part per member, between the opening and the end";

    const std::string notRun = R"({"code":-9,"message":"Shutting down: the call was not run"})";
    int asked = 0;
    parts.clear();
    // The first question is answered no and the second yes, so member one runs and the four after
    // it are refused. A yes is final: the question is not put again for the rest.
    EXPECT_TRUE(WriteJSONRPCBatch(g_rpcCommandTable, tmpl, batch, collect, [&asked] { return ++asked > 1; }));
    whole.clear();
    for (const std::string& part : parts) whole += part;
    // The bare number 4 gets the shutdown error rather than "Invalid Request object": members left
    // over are not checked, only searched for an id, and those without one get null.
    EXPECT_EQ(whole, "[{\"result\":[1],\"error\":null,\"id\":1},"
                     "{\"result\":null,\"error\":" + notRun + ",\"id\":2},"
                     "{\"result\":null,\"error\":" + notRun + ",\"id\":\"three\"},"
                     "{\"result\":null,\"error\":" + notRun + ",\"id\":null},"
                     "{\"result\":null,\"error\":" + notRun + ",\"id\":null}]\n");
    EXPECT_EQ(asked, 2) << "asked before the second member, and not again";

    size_t taken = 0;
    asked = 0;
    // The writer takes the opening and the first reply, then refuses the third part, which is the
    // second member's reply. Two members have run by then, hence two questions, and the refusal
    // comes back as false.
    EXPECT_FALSE(WriteJSONRPCBatch(
        g_rpcCommandTable, tmpl, batch, [&taken](const std::string&) { return ++taken < 3; },
        [&asked] {
            ++asked;
            return false;
        }));
    EXPECT_EQ(taken, 3u);
    EXPECT_EQ(asked, 2) << "no member runs after the writer refused";
}

// `stop` in a batch asks for shutdown: the calls after it are not run, nor
// those of any batch that goes on meanwhile. A `stop` that changes nothing
// (no shutdown hook) ends no batch.
TEST_F(RpcServerTest, StopInABatchEndsTheBatch)
{
    JSONRPCRequest tmpl;
    const UniValue batch = Json(R"([{"id":1,"method":"stop"},{"id":2,"method":"echoparams","params":[2]}])");
    // Sends the same batch each time with the server's real stopping state as the question, so the
    // two runs differ only in whether a shutdown hook is set.
    const auto run = [&] {
        std::string text;
        (void)WriteJSONRPCBatch(
            g_rpcCommandTable, tmpl, batch,
            [&text](const std::string& part) {
                text += part;
                return true;
            },
            [] { return IsRPCServerStopping(); });
        return text;
    };
    EXPECT_TRUE(EnableRPCServer());
    EXPECT_FALSE(IsRPCServerStopping());
    // Without a hook the stop call still answers as usual, but the stopping state is not set and
    // the second member runs.
    EXPECT_EQ(run(), "[{\"result\":\"Yeltcoin server stopping\",\"error\":null,\"id\":1},"
                     "{\"result\":[2],\"error\":null,\"id\":2}]\n");
    int asked = 0;
    SetShutdownRequestHook([&asked] { ++asked; });
    EXPECT_EQ(run(), "[{\"result\":\"Yeltcoin server stopping\",\"error\":null,\"id\":1},"
                     "{\"result\":null,\"error\":{\"code\":-9,\"message\":\"Shutting down: the call was not "
                     "run\"},\"id\":2}]\n");
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(IsRPCServerStopping());
    SetShutdownRequestHook({});
    // A new start of the server forgets it.
    InterruptRPCServer();
    EXPECT_TRUE(EnableRPCServer());
    EXPECT_FALSE(IsRPCServerStopping());
}

// A factory whose timers run only when the test fires them.
class ManualTimers : public RPCTimerInterface
{
public:
    // A timer enters itself in its owner's list when made and leaves it when destroyed, so
    // cancelling shows up as a shorter list. The destructor reaches back into the factory, which
    // therefore has to outlive its timers.
    struct Timer : RPCTimerBase {
        ManualTimers* owner;
        std::function<void()> func;
        int64_t millis;
        Timer(ManualTimers* o, std::function<void()> f, int64_t ms) : owner(o), func(std::move(f)), millis(ms)
        {
            owner->live.push_back(this);
        }
        ~Timer() override { owner->live.erase(std::find(owner->live.begin(), owner->live.end(), this)); }
    };
    // Not owning: the timers belong to whoever called CreateTimer, and deleting them there is what
    // empties this list.
    std::vector<Timer*> live;
    const char* FactoryName() override { return "manual"; }
    RPCTimerBase* CreateTimer(const std::function<void()>& func, int64_t millis) override
    {
        return new Timer(this, func, millis);
    }
};

TEST_F(RpcServerTest, TimersReplaceByNameAndDisableCancelsThem)
{
    ClearRPCTimerFactory(nullptr);
    // Makes sure no factory is installed, so that the scheduling below has to fail.
    SetRPCTimerFactory(nullptr);
    try {
        ScheduleRPCTimer("lock", [] {}, 1);
        ADD_FAILURE() << "scheduled without a factory";
    } catch (const UniValue& error) {
        EXPECT_EQ(error.write(), R"({"code":-32603,"message":"No timer handler registered for RPC"})");
    }

    ManualTimers factory;
    SetRPCTimerFactory(&factory);
    int ran = 0;
    ScheduleRPCTimer("lock", [&ran] { ran += 1; }, 60);
    ScheduleRPCTimer("lock", [&ran] { ran += 10; }, 2);
    ASSERT_EQ(factory.live.size(), 1u);
    // ScheduleRPCTimer counts in seconds and the factory in milliseconds: 2 becomes 2000. The
    // single live timer is the second one, since the same name replaces the first.
    EXPECT_EQ(factory.live[0]->millis, 2000);
    // Firing by hand runs only the function. The timer object stays alive, which is why adding
    // "other" below makes two.
    factory.live[0]->func();
    EXPECT_EQ(ran, 10);
    ScheduleRPCTimer("other", [] {}, 5);
    EXPECT_EQ(factory.live.size(), 2u);
    // Cancels all timers while the local factory still exists; their destructors write to its
    // list.
    DisableRPCServer();
    EXPECT_TRUE(factory.live.empty());
    ClearRPCTimerFactory(&factory);
}

TEST_F(RpcServerTest, AConditionalTimerReplacesOnlyWhileItIsWanted)
{
    ManualTimers factory;
    SetRPCTimerFactory(&factory);
    int ran = 0;
    ScheduleRPCTimer("lock", [&ran] { ran += 1; }, 60);
    struct Case {
        bool wanted;
        int64_t millis;
        int64_t pendingMillis; // of the one timer left
    };
    // Starting from 60 s, that is 60000 ms, the wait goes 60000, 250, 3000, 3000. A wanted timer
    // replaces the pending one whether it is sooner or later, and an unwanted one leaves it alone.
    // This call takes milliseconds, unlike ScheduleRPCTimer.
    const Case cases[] = {
        {false, 250, 60000}, // an older caller: the pending timer stays
        {true, 250, 250},
        {true, 3000, 3000},
        {false, 0, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.millis);
        EXPECT_EQ(ScheduleRPCTimerIfWanted("lock", [&ran] { ran += 10; }, c.millis, [&c] { return c.wanted; }),
                  c.wanted);
        ASSERT_EQ(factory.live.size(), 1u);
        EXPECT_EQ(factory.live[0]->millis, c.pendingMillis);
    }
    factory.live[0]->func();
    // 10 and not 1: the pending function comes from the loop, so a replacement swaps the function
    // as well as the time.
    EXPECT_EQ(ran, 10);
    DisableRPCServer();
    ClearRPCTimerFactory(&factory);
    // No factory: refused before it is asked, as ScheduleRPCTimer is.
    bool asked = false;
    // The single = is meant: it records that the question was asked and answers yes.
    EXPECT_THROW(ScheduleRPCTimerIfWanted("lock", [] {}, 1, [&asked] { return asked = true; }), UniValue);
    EXPECT_FALSE(asked);
}

TEST_F(RpcServerTest, TimerFactoryRegistry)
{
    ManualTimers http, console;
    SetRPCTimerFactory(nullptr);
    SetRPCTimerFactoryIfUnset(&console);
    // Setting a factory outright displaces the one installed before, whereas the IfUnset form
    // gives way to it.
    SetRPCTimerFactory(&http);
    SetRPCTimerFactoryIfUnset(&console); // the installed one stays
    ClearRPCTimerFactory(&console);     // not installed: no effect
    ScheduleRPCTimer("t", [] {}, 1);
    EXPECT_EQ(http.live.size(), 1u);
    EXPECT_TRUE(console.live.empty());
    DisableRPCServer();
    ClearRPCTimerFactory(&http);
    EXPECT_THROW(ScheduleRPCTimer("t", [] {}, 1), UniValue);
}

// A factory that holds its caller inside CreateTimer until released, and
// notes whether it was used after its owner cleared it.
class HeldTimers : public RPCTimerInterface
{
public:
    std::mutex mutex;
    std::condition_variable cv;
    // All four flags are read and written under the mutex. The test sets release, the thread
    // inside CreateTimer sets inside, and cleared is set only once ClearRPCTimerFactory has
    // returned.
    bool inside = false, release = false, cleared = false, usedAfterClear = false;
    ManualTimers made;
    const char* FactoryName() override { return "held"; }
    RPCTimerBase* CreateTimer(const std::function<void()>& func, int64_t millis) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        inside = true;
        cv.notify_all();
        cv.wait(lock, [this] { return release; });
        // Read after the wait but still within the call: true means the clearing returned while a
        // caller was in the factory.
        usedAfterClear = cleared;
        return made.CreateTimer(func, millis);
    }
};

TEST_F(RpcServerTest, ClearingTheFactoryWaitsForAScheduleInProgress)
{
    // A worker is making a timer while shutdown clears and frees the factory:
    // the clearing must wait, or the worker runs on a freed factory.
    HeldTimers factory;
    SetRPCTimerFactory(&factory);
    std::thread worker([] { ScheduleRPCTimer("lockwallet(w)", [] {}, 60); });
    {
        std::unique_lock<std::mutex> lock(factory.mutex);
        // The clearing may start only when the worker is inside CreateTimer. If it came first, the
        // worker's schedule would throw for want of a factory, and an exception leaving a thread
        // ends the program.
        factory.cv.wait(lock, [&] { return factory.inside; });
    }
    std::thread stopper([&factory] {
        ClearRPCTimerFactory(&factory);
        std::lock_guard<std::mutex> lock(factory.mutex);
        factory.cleared = true;
        factory.cv.notify_all();
    });
    {
        // Give a clearing that does not wait the chance to finish first.
        std::unique_lock<std::mutex> lock(factory.mutex);
        // When the clearing waits as it must, nothing sets cleared and this runs its full 200 ms.
        // When it does not wait, cleared is set early and usedAfterClear records it once the
        // worker is let go.
        factory.cv.wait_for(lock, std::chrono::milliseconds(200), [&] { return factory.cleared; });
        factory.release = true;
        factory.cv.notify_all();
    }
    worker.join();
    stopper.join();
    EXPECT_FALSE(factory.usedAfterClear);
    // The timer made meanwhile went with its factory.
    EXPECT_TRUE(factory.made.live.empty());
    EXPECT_THROW(ScheduleRPCTimer("lockwallet(w)", [] {}, 60), UniValue);
}

TEST_F(RpcServerTest, ClearingAFactoryCancelsOnlyItsTimers)
{
    ManualTimers first, second;
    SetRPCTimerFactory(&first);
    ScheduleRPCTimer("a", [] {}, 60);
    SetRPCTimerFactory(&second);
    ScheduleRPCTimer("b", [] {}, 60);
    ClearRPCTimerFactory(&first); // not installed: nothing changes
    // Installing the second factory did not cancel the first one's timer, and clearing a factory
    // that is no longer installed does not either.
    EXPECT_EQ(first.live.size(), 1u);
    ClearRPCTimerFactory(&second);
    EXPECT_TRUE(second.live.empty());
    EXPECT_EQ(first.live.size(), 1u);
    // Cancels what is left whichever factory made it, before both factories go out of scope.
    DisableRPCServer();
    EXPECT_TRUE(first.live.empty());
}

TEST_F(RpcServerTest, StartedAndStoppedNotifications)
{
    // Static because the hooks stay connected after the test: if it runs again in the same
    // process, the counters must still exist and the hooks must not be connected twice.
    static std::atomic<int> started{0}, stopped{0};
    static bool connected = false;
    if (!connected) {
        ConnectRPCStartedHook([] { ++started; });
        ConnectRPCStoppedHook([] { ++stopped; });
        connected = true;
    }
    // Other tests start and stop the server too, so only the differences from here count.
    const int s0 = started, t0 = stopped;
    EnableRPCServer();
    EXPECT_EQ(started, s0 + 1);
    InterruptRPCServer();
    // Interrupting ends the running state but sends no stopped notification; that comes with
    // DisableRPCServer.
    EXPECT_EQ(stopped, t0);
    DisableRPCServer();
    EXPECT_EQ(stopped, t0 + 1);
}

TEST_F(RpcServerTest, SafeModeActsOnlyWhenSwitchedOn)
{
    EXPECT_NO_THROW(ThrowIfSafeMode());
    SetInvalidChainWarning(true);
    const std::string warning = GetWarnings("rpc");
    ASSERT_FALSE(warning.empty());
    // The warning alone blocks nothing: safe mode is off unless switched on.
    EXPECT_NO_THROW(ThrowIfSafeMode());
    // The option is a negative, so "0" is what turns safe mode on.
    g_argStore.OverrideArg("-disablesafemode", "0");
    try {
        ThrowIfSafeMode();
        ADD_FAILURE() << "no safe-mode error";
    } catch (const UniValue& error) {
        EXPECT_EQ(find_value(error, "code").get_int(), RPC_ERR_SAFE_MODE);
        EXPECT_EQ(find_value(error, "message").get_str(), "Safe mode: " + warning);
    }
    // Sets the option to "1" so that later tests are not refused, and the warning is taken back
    // with it.
    g_argStore.OverrideArg("-disablesafemode", "1");
    SetInvalidChainWarning(false);
}

} // namespace
