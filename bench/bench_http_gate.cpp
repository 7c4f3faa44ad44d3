// The HTTP server's gate: what a request costs the event-loop thread, the one
// thread every connection and every request of every caller passes through.
// Each case runs 16 keep-alive clients against the real server on loopback
// and reports, besides the requests per second, the loop thread's own CPU
// time per request ("loop_ns", and "loop_user_ns" for its part in user
// space), read from the kernel's account of that thread.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>
#include <boost/filesystem/operations.hpp>

#include "bench_rpc_server.h"

#include "../tests/rpc/http_test_client.h"

namespace {

boost::filesystem::path g_gateDir;

void RemoveGateDir()
{
    boost::system::error_code ec;
    boost::filesystem::remove_all(g_gateDir, ec);
}

bool EnsureGateServer()
{
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    if (bench_rpc::IsRunningFor("gate")) return true;
    if (g_gateDir.empty()) {
        g_gateDir = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("yelt-bench-gate-%%%%%%%%");
        boost::filesystem::create_directories(g_gateDir);
        std::atexit(RemoveGateDir);
    }
    return bench_rpc::StartServer("gate", g_gateDir.string(), {"-rpcworkqueue=64"});
}

// The loop thread's ("yeltcoin-http") time on a CPU in nanoseconds: in all,
// and in user space alone (the gate's own work, without the kernel's part of
// reading and writing the sockets); -1 when unknown.
struct LoopThreadTimes {
    int64_t total = -1;
    int64_t user = -1;
};

LoopThreadTimes ReadLoopThreadTimes()
{
    LoopThreadTimes times;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return times;
    while (dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        const std::string dir = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream comm(dir + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name != "yeltcoin-http") continue;
        std::ifstream schedstat(dir + "/schedstat");
        schedstat >> times.total;
        // utime is the 14th field; the name in parentheses may hold blanks.
        std::ifstream stat(dir + "/stat");
        std::string line;
        std::getline(stat, line);
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        for (int i = 3; i <= 14 && fields >> field; ++i) {
            if (i == 14) times.user = std::stoll(field) * (1000000000 / ::sysconf(_SC_CLK_TCK));
        }
        break;
    }
    ::closedir(tasks);
    return times;
}

LoopThreadTimes g_loopStart;

// Every thread sends its request kind on its own connection, each as many
// times; thread 0 reads the loop thread's time around the timed loop, which
// all threads enter and leave together.
void RunGateCase(benchmark::State& state, const std::string& method, const std::string& body, bool credentials,
                 int expectedStatus)
{
    if (!EnsureGateServer()) {
        state.SkipWithError("cannot start the RPC server");
        return;
    }
    yelt_test::HttpClient client("127.0.0.1", bench_rpc::Port());
    const std::string auth = credentials ? bench_rpc::AuthHeader() : std::string();
    if (state.thread_index() == 0) g_loopStart = ReadLoopThreadTimes();
    for (auto _ : state) {
        const yelt_test::HttpReply reply = client.Request(method, "/", body, auth);
        if (reply.status != expectedStatus) {
            state.SkipWithError("unexpected status");
            break;
        }
        benchmark::DoNotOptimize(reply.body.data());
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        const LoopThreadTimes loopEnd = ReadLoopThreadTimes();
        const double requests = static_cast<double>(state.iterations()) * state.threads();
        if (g_loopStart.total >= 0 && loopEnd.total >= 0 && requests > 0) {
            state.counters["loop_ns"] = static_cast<double>(loopEnd.total - g_loopStart.total) / requests;
        }
        if (g_loopStart.user >= 0 && loopEnd.user >= 0 && requests > 0) {
            state.counters["loop_user_ns"] = static_cast<double>(loopEnd.user - g_loopStart.user) / requests;
        }
    }
}

// The owner's cheap call with the cookie: the gate's head reading and the
// credentials check, then a worker.
void BM_HttpGateOwnerCall(benchmark::State& state)
{
    RunGateCase(state, "POST", R"({"method":"uptime","id":1})", true, 200);
}

// A GET without credentials, refused with 405.
void BM_HttpGateGetWithoutCredentials(benchmark::State& state)
{
    RunGateCase(state, "GET", "", false, 405);
}

BENCHMARK(BM_HttpGateOwnerCall)->Threads(16)->UseRealTime();
BENCHMARK(BM_HttpGateGetWithoutCredentials)->Threads(16)->UseRealTime();

} // namespace
