#include "bench_rpc_server.h"

#include <rpc/cookie.h>
#include <rpc/httprpc.h>
#include <rpc/httpserver.h>
#include <rpc/server.h>
#include <util/args.h>
#include <util/chainparamsbase.h>
#include <util/datadir.h>

#include "../tests/rpc/http_test_client.h"

#include <cstdlib>

namespace bench_rpc {

namespace {

std::string g_owner; // empty while no server runs
uint16_t g_port = 0;
std::string g_auth;

} // namespace

void StopServer()
{
    if (g_owner.empty()) return;
    g_owner.clear();
    StopAcceptingHTTPRequests();
    InterruptJSONRPCService();
    InterruptRPCServer();
    StopJSONRPCService();
    DisableRPCServer();
    ShutdownHTTPServer();
}

bool StartServer(const std::string& owner, const std::string& dataDir, const std::vector<std::string>& options)
{
    static bool atExitSet = false;
    if (!atExitSet) {
        atExitSet = true;
        std::atexit(StopServer);
    }
    StopServer();
    SelectBaseChainParams(CHAIN_NAME_REGTEST);
    for (int attempt = 0; attempt < 5; ++attempt) {
        g_port = yelt_test::PickFreeLoopbackPort();
        std::vector<std::string> args = {"bench", "-datadir=" + dataDir, "-rpcport=" + std::to_string(g_port)};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        g_argStore.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        ClearDataDirectoryCache();
        if (!SetupHTTPServer()) continue; // the port was taken in between
        EnableRPCServer();
        if (!StartJSONRPCService()) {
            InterruptRPCServer();
            DisableRPCServer();
            ShutdownHTTPServer();
            return false;
        }
        if (GetRPCWarmupState(nullptr)) EndRPCWarmup();
        StartHTTPThreads();
        g_owner = owner;
        std::string cookie;
        if (!ReadAuthCookie(&cookie)) {
            StopServer();
            return false;
        }
        g_auth = yelt_test::HttpClient::BasicAuth(cookie);
        return true;
    }
    return false;
}

bool FillOwnTable(CRPCCommandTable& table, void (*registerRows)(CRPCCommandTable&))
{
    StopServer();
    const size_t before = table.ListCommandNames().size();
    registerRows(table);
    return table.ListCommandNames().size() > before;
}

bool IsRunningFor(const std::string& owner) { return !owner.empty() && g_owner == owner; }

uint16_t Port() { return g_port; }

const std::string& AuthHeader() { return g_auth; }

} // namespace bench_rpc
