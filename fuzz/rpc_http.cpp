// Raw bytes from a peer of the RPC port: the input is written on a loopback
// connection to a real server (libevent's reader, the allow list, method and
// path matching, the work queue, authorisation and the JSON-RPC handler),
// then the connection is half-closed and the reply read to the end.
//
// The server starts on first use with user "fuzz", password "fuzz"
// (Authorization: Basic ZnV6ejpmdXp6) and stops at exit or through
// FuzzRpcHttpShutdown.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include <rpc/httprpc.h>
#include <rpc/httpserver.h>
#include <rpc/server.h>
#include <util/args.h>
#include <util/chainparamsbase.h>
#include <util/datadir.h>

namespace {

uint16_t g_port = 0;
bool g_running = false;

uint16_t FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
    socklen_t len = sizeof(sa);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    ::close(fd);
    return ntohs(sa.sin_port);
}

bool StartServer()
{
    SelectBaseChainParams(CHAIN_NAME_REGTEST);
    const boost::filesystem::path dir =
        boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("yelt-fuzz-http-%%%%%%%%");
    boost::filesystem::create_directories(dir);
    for (int attempt = 0; attempt < 5; ++attempt) {
        g_port = FreePort();
        const std::vector<std::string> args = {"fuzz", "-datadir=" + dir.string(), "-rpcport=" + std::to_string(g_port),
                                               "-rpcuser=fuzz", "-rpcpassword=fuzz", "-rpcworkqueue=2",
                                               "-rpcthreads=1", "-rpcpublicmethod=uptime"};
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        g_argStore.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        ClearDataDirectoryCache();
        if (!SetupHTTPServer()) continue;
        EnableRPCServer();
        if (!StartJSONRPCService()) return false;
        if (GetRPCWarmupState(nullptr)) EndRPCWarmup();
        StartHTTPThreads();
        TEST_SetAuthFailureDelay(0);
        g_running = true;
        return true;
    }
    return false;
}

} // namespace

void FuzzRpcHttpShutdown()
{
    if (!g_running) return;
    g_running = false;
    StopAcceptingHTTPRequests();
    InterruptJSONRPCService();
    InterruptRPCServer();
    StopJSONRPCService();
    DisableRPCServer();
    ShutdownHTTPServer();
}

int FuzzRpcHttp(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        const bool ok = StartServer();
        if (ok) std::atexit(FuzzRpcHttpShutdown);
        return ok;
    }();
    if (!started || !g_running) return 0;

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    // A server that stops reading never holds the harness up for long.
    struct timeval tv {2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(g_port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0) {
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::shutdown(fd, SHUT_WR);
        char buf[4096];
        while (true) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) break;
            if (::recv(fd, buf, sizeof(buf), 0) <= 0) break;
        }
    }
    ::close(fd);
    return 0;
}
