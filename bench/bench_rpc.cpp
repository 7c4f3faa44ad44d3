// JSON-RPC over loopback: trivial calls (uptime) per second through the real
// HTTP server, on keep-alive connections, one per benchmark thread (1 and 16
// connections). The server runs with its default 4 workers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/filesystem/operations.hpp>

#include <rpc/cookie.h>
#include <rpc/httprpc.h>
#include <rpc/httpserver.h>
#include <rpc/server.h>
#include <util/args.h>
#include <util/chainparamsbase.h>
#include <util/datadir.h>

#include "../tests/rpc/http_test_client.h"

namespace {

uint16_t g_benchPort = 0;
std::string g_benchAuth;
bool g_benchRunning = false;
boost::filesystem::path g_benchDir;

void StopBenchServer()
{
    if (!g_benchRunning) return;
    g_benchRunning = false;
    StopAcceptingHTTPRequests();
    InterruptJSONRPCService();
    InterruptRPCServer();
    StopJSONRPCService();
    DisableRPCServer();
    ShutdownHTTPServer();
    boost::system::error_code ec;
    boost::filesystem::remove_all(g_benchDir, ec);
}

bool StartBenchServer()
{
    SelectBaseChainParams(CHAIN_NAME_REGTEST);
    g_benchDir = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("yelt-bench-rpc-%%%%%%%%");
    boost::filesystem::create_directories(g_benchDir);
    for (int attempt = 0; attempt < 5; ++attempt) {
        g_benchPort = yelt_test::PickFreeLoopbackPort();
        const std::vector<std::string> args = {"bench", "-datadir=" + g_benchDir.string(),
                                               "-rpcport=" + std::to_string(g_benchPort), "-rpcworkqueue=64"};
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        g_argStore.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        ClearDataDirectoryCache();
        if (!SetupHTTPServer()) continue;
        EnableRPCServer();
        if (!StartJSONRPCService()) return false;
        if (GetRPCWarmupState(nullptr)) EndRPCWarmup();
        StartHTTPThreads();
        std::string cookie;
        if (!ReadAuthCookie(&cookie)) return false;
        g_benchAuth = yelt_test::HttpClient::BasicAuth(cookie);
        g_benchRunning = true;
        std::atexit(StopBenchServer);
        return true;
    }
    return false;
}

void BM_RpcUptimeLoopback(benchmark::State& state)
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = StartBenchServer(); });
    if (!ok) {
        state.SkipWithError("cannot start the RPC server");
        return;
    }
    yelt_test::HttpClient client("127.0.0.1", g_benchPort);
    const std::string body = R"({"method":"uptime","id":1})";
    for (auto _ : state) {
        const yelt_test::HttpReply reply = client.Request("POST", "/", body, g_benchAuth);
        if (reply.status != 200) {
            state.SkipWithError("call failed");
            break;
        }
        benchmark::DoNotOptimize(reply.body.data());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_RpcUptimeLoopback)->Threads(1)->Threads(16)->UseRealTime();

} // namespace
