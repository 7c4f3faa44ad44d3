// The HTTP server's gate: what a request costs the event-loop thread, the one
// thread every connection and every request of every caller passes through.
// Each case runs keep-alive clients against the real server on loopback and
// reports, besides the requests per second, the loop thread's own CPU time
// per request ("loop_ns", and "loop_user_ns" for its part in user space),
// read from the kernel's account of that thread.
//
// The HttpGateNode cases drive a whole node, the program YELT_BENCH_NODE
// names (a yeltcoind or the test node), started on regtest with its own
// data directory and loopback ports; the same cases run against two builds'
// programs compare their servers under the same clients.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

LoopThreadTimes ReadLoopThreadTimes(const std::string& process = "self")
{
    LoopThreadTimes times;
    const std::string taskDir = "/proc/" + process + "/task";
    DIR* tasks = ::opendir(taskDir.c_str());
    if (tasks == nullptr) return times;
    while (dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        const std::string dir = taskDir + "/" + entry->d_name;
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

// The node YELT_BENCH_NODE names, started once for every case and stopped at
// exit.
struct BenchNode {
    pid_t pid = -1;
    uint16_t port = 0;
    std::string auth;
    boost::filesystem::path dir;
    bool failed = false;
};
BenchNode g_node;

void StopBenchNode()
{
    if (g_node.pid > 0) {
        ::kill(g_node.pid, SIGTERM);
        int status = 0;
        ::waitpid(g_node.pid, &status, 0);
        g_node.pid = -1;
    }
    boost::system::error_code ec;
    if (!g_node.dir.empty()) boost::filesystem::remove_all(g_node.dir, ec);
}

uint16_t FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(addr);
    uint16_t port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0) {
        port = ntohs(addr.sin_port);
    }
    if (fd >= 0) ::close(fd);
    return port;
}

// Starts the node, then waits for its cookie and for its warm-up to end.
bool EnsureBenchNode()
{
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    if (g_node.pid > 0) return true;
    if (g_node.failed) return false;
    g_node.failed = true;
    const char* program = std::getenv("YELT_BENCH_NODE");
    if (program == nullptr || *program == '\0') return false;
    g_node.dir = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("yelt-bench-node-%%%%%%%%");
    boost::filesystem::create_directories(g_node.dir);
    g_node.port = FreeLoopbackPort();
    const uint16_t p2pPort = FreeLoopbackPort();
    std::vector<std::string> args = {program,
                                     "-regtest",
                                     "-datadir=" + g_node.dir.string(),
                                     "-rpcport=" + std::to_string(g_node.port),
                                     "-port=" + std::to_string(p2pPort),
                                     "-listen=0",
                                     "-server=1",
                                     "-dnsseed=0",
                                     "-upnp=0",
                                     "-listenonion=0",
                                     "-discover=0",
                                     "-printtoconsole=0",
                                     "-rpcworkqueue=64"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        ::execv(program, argv.data());
        ::_exit(127);
    }
    g_node.pid = pid;
    std::atexit(StopBenchNode);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            g_node.pid = -1;
            return false;
        }
        std::ifstream cookie((g_node.dir / "regtest" / ".cookie").string());
        std::string secret;
        if (std::getline(cookie, secret) && !secret.empty()) {
            g_node.auth = yelt_test::HttpClient::BasicAuth(secret);
            try {
                yelt_test::HttpClient client("127.0.0.1", g_node.port);
                if (client.Request("POST", "/", R"({"method":"getblockcount","id":1})", g_node.auth).status == 200) {
                    g_node.failed = false;
                    return true;
                }
            } catch (const std::exception&) {
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The owner's getblockcount with the cookie, from each thread's own
// keep-alive connection to the node.
void BM_HttpGateNodeBlockCount(benchmark::State& state)
{
    if (!EnsureBenchNode()) {
        state.SkipWithError("set YELT_BENCH_NODE to a node program that starts");
        return;
    }
    const std::string process = std::to_string(g_node.pid);
    yelt_test::HttpClient client("127.0.0.1", g_node.port);
    if (state.thread_index() == 0) g_loopStart = ReadLoopThreadTimes(process);
    for (auto _ : state) {
        const yelt_test::HttpReply reply =
            client.Request("POST", "/", R"({"method":"getblockcount","id":1})", g_node.auth);
        if (reply.status != 200) {
            state.SkipWithError("unexpected status");
            break;
        }
        benchmark::DoNotOptimize(reply.body.data());
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        const LoopThreadTimes loopEnd = ReadLoopThreadTimes(process);
        const double requests = static_cast<double>(state.iterations()) * state.threads();
        if (g_loopStart.total >= 0 && loopEnd.total >= 0 && requests > 0) {
            state.counters["loop_ns"] = static_cast<double>(loopEnd.total - g_loopStart.total) / requests;
        }
        if (g_loopStart.user >= 0 && loopEnd.user >= 0 && requests > 0) {
            state.counters["loop_user_ns"] = static_cast<double>(loopEnd.user - g_loopStart.user) / requests;
        }
    }
}

BENCHMARK(BM_HttpGateNodeBlockCount)->Threads(1)->Threads(16)->UseRealTime()->MinTime(3);

} // namespace
