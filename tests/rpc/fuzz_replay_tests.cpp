// Replays the seed corpus of each RPC fuzz target through its harness, so
// the harnesses build and their seeds run in every test pass.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <common/test_util.h>
#include <rpc/server.h>

#include "log_capture.h"

int FuzzRpcJsonRpc(const uint8_t* data, size_t size);
int FuzzRpcArgCheck(const uint8_t* data, size_t size);
int FuzzRpcHttp(const uint8_t* data, size_t size);
void FuzzRpcHttpShutdown();

namespace {

namespace sfs = std::filesystem;

// Runs every file of fuzz/corpus/<name> through the harness; returns the count.
size_t Replay(const std::string& name, int (*harness)(const uint8_t*, size_t))
{
    const sfs::path dir = sfs::path(YELT_FUZZ_CORPUS_DIR) / name;
    size_t count = 0;
    for (const auto& entry : sfs::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(harness(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0) << entry.path();
        ++count;
    }
    return count;
}

class FuzzReplay : public ::testing::Test
{
protected:
    void SetUp() override { TEST_ResetRPCServerState(); }
    void TearDown() override { TEST_ResetRPCServerState(); }
    yelt_test::TempDir m_dir;
    yelt_test::LogCapture m_log{m_dir.path() / "debug.log"};
};

TEST_F(FuzzReplay, JsonRpcBodies)
{
    EXPECT_GT(Replay("rpc_jsonrpc", FuzzRpcJsonRpc), 0u);
}

TEST_F(FuzzReplay, ArgumentChecks)
{
    EXPECT_GT(Replay("rpc_argcheck", FuzzRpcArgCheck), 0u);
}

TEST_F(FuzzReplay, HttpPeerBytes)
{
    EXPECT_GT(Replay("rpc_http", FuzzRpcHttp), 0u);
    FuzzRpcHttpShutdown();
    // The seeds reached the endpoint: the one with a bad password was logged.
    EXPECT_NE(m_log.Take().find("ThreadRPCServer incorrect password attempt from 127.0.0.1:"), std::string::npos);
}

} // namespace
