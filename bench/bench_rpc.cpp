// JSON-RPC over loopback: trivial calls (uptime) per second through the real
// HTTP server, on keep-alive connections, one per benchmark thread (1 and 16
// connections), and the members per second of a batch of bad calls, whose
// reply goes out in pieces as it grows. The server runs with its default 4
// workers.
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

#include "bench_rpc_server.h"

#include "../tests/rpc/http_test_client.h"

namespace {

boost::filesystem::path g_benchDir;

void RemoveBenchDir()
{
    boost::system::error_code ec;
    boost::filesystem::remove_all(g_benchDir, ec);
}

// The uptime server (default workers), started again when another case's
// server ran in between.
bool EnsureUptimeServer()
{
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    if (bench_rpc::IsRunningFor("uptime")) return true;
    if (g_benchDir.empty()) {
        g_benchDir = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("yelt-bench-rpc-%%%%%%%%");
        boost::filesystem::create_directories(g_benchDir);
        std::atexit(RemoveBenchDir);
    }
    return bench_rpc::StartServer("uptime", g_benchDir.string(), {"-rpcworkqueue=64"});
}

void BM_RpcUptimeLoopback(benchmark::State& state)
{
    if (!EnsureUptimeServer()) {
        state.SkipWithError("cannot start the RPC server");
        return;
    }
    yelt_test::HttpClient client("127.0.0.1", bench_rpc::Port());
    const std::string body = R"({"method":"uptime","id":1})";
    for (auto _ : state) {
        const yelt_test::HttpReply reply = client.Request("POST", "/", body, bench_rpc::AuthHeader());
        if (reply.status != 200) {
            state.SkipWithError("call failed");
            break;
        }
        benchmark::DoNotOptimize(reply.body.data());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_RpcUptimeLoopback)->Threads(1)->Threads(16)->UseRealTime();

// A batch of zeros, each member answered "Invalid Request object": 85 bytes
// of reply for 2 of request, the reply sent chunked once it passes a piece.
void BM_RpcBatchOfBadCalls(benchmark::State& state)
{
    if (!EnsureUptimeServer()) {
        state.SkipWithError("cannot start the RPC server");
        return;
    }
    const size_t members = static_cast<size_t>(state.range(0));
    std::string body = "[0";
    for (size_t i = 1; i < members; ++i) body += ",0";
    body += "]";
    yelt_test::HttpClient client("127.0.0.1", bench_rpc::Port());
    for (auto _ : state) {
        const yelt_test::HttpReply reply = client.Request("POST", "/", body, bench_rpc::AuthHeader());
        if (reply.status != 200) {
            state.SkipWithError("batch failed");
            break;
        }
        benchmark::DoNotOptimize(reply.body.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(members));
}

BENCHMARK(BM_RpcBatchOfBadCalls)->Arg(10000)->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
