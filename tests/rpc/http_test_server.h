// The node's HTTP server on a loopback port of its own, for the tests that
// drive it over sockets: started from options as the node starts it, with
// the handlers a test adds, and stopped in the node's own order.
#ifndef YELT_TESTS_RPC_HTTP_TEST_SERVER_H
#define YELT_TESTS_RPC_HTTP_TEST_SERVER_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <common/test_util.h>
#include "http_test_client.h"
#include "log_capture.h"
#include <rpc/cookie.h>
#include <rpc/httprpc.h>
#include <rpc/httpserver.h>
#include <rpc/server.h>
#include <util/args.h>
#include <util/chainparamsbase.h>
#include <util/datadir.h>

namespace yelt_test {

// The descriptors this process holds open now.
inline size_t OpenDescriptorCount()
{
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++n;
    }
    return n;
}

class HttpServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SelectBaseChainParams(CHAIN_NAME_REGTEST);
        TEST_ResetRPCServerState();
        m_log = std::make_unique<LogCapture>(m_dir.path() / "debug.log");
    }

    void TearDown() override
    {
        if (m_running) StopServer();
        m_log.reset();
        const char* argv[] = {"yeltcoind"};
        g_argStore.ParseCommandLine(1, argv);
        ClearDataDirectoryCache();
        TEST_ResetRPCServerState();
    }

    // Added once the JSON-RPC service runs, removed as it stops.
    virtual void AddHandlers() {}
    virtual void RemoveHandlers() {}

    // The options plus the data directory and a free port; a bind
    // collision on the chosen port is retried.
    bool StartServer(const std::vector<std::string>& options)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            m_port = PickFreeLoopbackPort();
            std::vector<std::string> args = {"yeltcoind", "-datadir=" + m_dir.path().string(),
                                             "-rpcport=" + std::to_string(m_port)};
            args.insert(args.end(), options.begin(), options.end());
            std::vector<const char*> argv;
            for (const std::string& a : args) argv.push_back(a.c_str());
            g_argStore.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
            ClearDataDirectoryCache();
            if (!SetupHTTPServer()) {
                if (m_log->Take().find("Unable to bind any endpoint") != std::string::npos) continue;
                ShutdownHTTPServer();
                return false;
            }
            EnableRPCServer();
            if (!StartJSONRPCService()) return false;
            AddHandlers();
            if (GetRPCWarmupState(nullptr)) EndRPCWarmup();
            StartHTTPThreads();
            m_running = true;
            EXPECT_TRUE(ReadAuthCookie(&m_cookie));
            return true;
        }
        return false;
    }

    virtual void StopServer()
    {
        StopAcceptingHTTPRequests();
        InterruptJSONRPCService();
        InterruptRPCServer();
        StopJSONRPCService();
        RemoveHandlers();
        DisableRPCServer();
        ShutdownHTTPServer();
        m_running = false;
    }

    TempDir m_dir;
    std::unique_ptr<LogCapture> m_log;
    uint16_t m_port = 0;
    bool m_running = false;
    std::string m_cookie;
};

} // namespace yelt_test

#endif // YELT_TESTS_RPC_HTTP_TEST_SERVER_H
