// Start-up and shutdown of the test node as a user sees them: from the
// process start to the end of the RPC warm-up, on an empty regtest directory
// and on a regtest chain (10,000 blocks unless YELT_BENCH_CHAIN_BLOCKS says
// otherwise, mined once through the node and kept under the temporary
// directory for later runs), and the shutdown of a node on that chain.
//
// The node is yelt_testnode of the same build (or YELT_TESTNODE).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = boost::filesystem;

namespace {

// The environment variable wins. Otherwise the path is built from the running program's own:
// /b/bench/prog gives /b/tests/functional/testnode/yelt_testnode. If the link cannot be read, the
// bare name is left, which execv looks up in the current directory, not along PATH.
std::string TestNodePath()
{
    if (const char* env = std::getenv("YELT_TESTNODE")) return env;
    char buf[4096];
    // readlink adds no terminator, so one byte of the buffer is held back for the one written
    // below.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return "yelt_testnode";
    buf[n] = '\0';
    return (fs::path(buf).parent_path().parent_path() / "tests" / "functional" / "testnode" / "yelt_testnode").string();
}

// Binding to port 0 makes the kernel choose an unused loopback port, and getsockname reads back
// which. The socket is closed again so that the node can bind the port itself. The result is 0
// when either call fails.
int FreePort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(s);
    return port;
}

// Encodes the cookie for the Authorization header. Three bytes become four characters of 6 bits
// each, and a remainder is padded with "=": "Man" gives "TWFu", "Ma" gives "TWE=" and "M" gives
// "TQ==". Empty input gives an empty string.
std::string Base64(const std::string& in)
{
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        // The casts to uint8_t keep bytes from 0x80 up from being sign-extended, which would spoil
        // the bits of their neighbours.
        const uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
        for (int k = 18; k >= 0; k -= 6) out += table[(v >> k) & 63];
    }
    if (i + 1 == in.size()) {
        const uint32_t v = uint8_t(in[i]) << 16;
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == in.size()) {
        const uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += "=";
    }
    return out;
}

// Owns at most one child process, on one data directory and two ports chosen when the object is
// made. Start sets m_pid; Stop and Kill wait for the child and set it back to -1, so the
// destructor's Kill does nothing after a Stop and ends the node on paths that leave early.
class BenchNode
{
public:
    explicit BenchNode(std::string dir) : m_dir(std::move(dir)), m_rpcPort(FreePort()), m_p2pPort(FreePort()) {}
    ~BenchNode() { Kill(); }

    void Start(const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> args = {TestNodePath(), "-regtest", "-datadir=" + m_dir,
                                         "-rpcport=" + std::to_string(m_rpcPort), "-port=" + std::to_string(m_p2pPort),
                                         "-server=1", "-listen=0", "-connect=0", "-dnsseed=0", "-upnp=0",
                                         "-listenonion=0", "-discover=0"};
        args.insert(args.end(), extra.begin(), extra.end());
        m_pid = fork();
        // The child silences its output and becomes the node. execv returns only on failure; _exit
        // then ends the child without running the benchmark's exit handlers or flushing its copied
        // stdio buffers, and WaitForRpc in the parent sees a node that exited.
        if (m_pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            std::vector<char*> argv;
            // execv wants writable char pointers ended by a null one. They point into args, which
            // stays alive until the process image is replaced.
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }

    // One JSON-RPC call; the reply body, empty when the node did not answer.
    std::string Call(const std::string& method, const std::string& params = "[]") const
    {
        // Read again on every call, because a node that is still starting may not have written it
        // yet. A missing or empty file gives an empty reply, which WaitForRpc takes as a reason to
        // try again.
        std::ifstream cookieFile(m_dir + "/regtest/.cookie");
        std::string cookie;
        if (!std::getline(cookieFile, cookie)) return "";
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(m_rpcPort));
        if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
            close(s);
            return "";
        }
        const std::string body = "{\"id\":1,\"method\":\"" + method + "\",\"params\":" + params + "}";
        std::ostringstream req;
        req << "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nAuthorization: Basic " << Base64(cookie)
            << "\r\nContent-Type: application/json\r\nContent-Length: " << body.size() << "\r\n\r\n"
            << body;
        // MSG_NOSIGNAL below keeps a connection closed by the node from killing the benchmark with
        // SIGPIPE.
        const std::string text = req.str();
        (void)!send(s, text.data(), text.size(), MSG_NOSIGNAL);
        std::string reply;
        char buf[65536];
        // The request asks for "Connection: close", so the end of the stream marks the end of the
        // reply and no length has to be parsed.
        for (ssize_t n; (n = recv(s, buf, sizeof(buf), 0)) > 0;) reply.append(buf, static_cast<size_t>(n));
        close(s);
        // The body starts after the blank line that ends the headers, four characters on. A reply
        // cut off before that line counts as no answer.
        const size_t pos = reply.find("\r\n\r\n");
        return pos == std::string::npos ? "" : reply.substr(pos + 4);
    }

    // Until the warm-up has ended; false when the node exited.
    bool WaitForRpc() const
    {
        for (;;) {
            int status = 0;
            // With WNOHANG, waitpid gives 0 while the child runs and its pid once it has exited.
            // Without this check a node that failed to start would be polled for ever.
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) return false;
            const std::string reply = Call("getblockcount");
            // An empty reply or one with code -28 or -401 means waiting on. Any other reply ends
            // the wait, even one that carries another error.
            if (!reply.empty() && reply.find("\"code\":-28") == std::string::npos &&
                reply.find("\"code\":-401") == std::string::npos)
                return true;
            // The pause between polls also limits the precision: the end of the warm-up may be
            // noticed some 5 ms late.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Asks the node to shut down and blocks until it has exited, which is the time
    // BM_ShutdownOnChain measures. The guard matters because kill with pid 0 or -1 would signal a
    // whole group of processes instead of one child.
    void Stop()
    {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

    // Ends the node at once, with no orderly shutdown, and still waits for it so that no zombie
    // process is left.
    void Kill()
    {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

private:
    std::string m_dir;
    int m_rpcPort;
    int m_p2pPort;
    pid_t m_pid = -1;
};

std::string FreshDir()
{
    // mkdtemp replaces the six X characters in place, so it needs a writable string.
    std::string tmpl = (fs::temp_directory_path() / "yelt-bench-startup-XXXXXX").string();
    const char* made = mkdtemp(tmpl.data());
    return made ? made : tmpl;
}

// atoi gives 0 for text that is no number, so "abc", "0" and "-5" all fall back to 10,000.
int ChainBlocks()
{
    const char* env = std::getenv("YELT_BENCH_CHAIN_BLOCKS");
    const int n = env ? std::atoi(env) : 10000;
    return n > 0 ? n : 10000;
}

// The chain directory, mined once (the node's own mining, in batches) and
// kept for later runs.
std::string ChainDir(benchmark::State& state)
{
    const int blocks = ChainBlocks();
    // The block count is part of the name, so chains of different lengths are kept side by side
    // and never mistaken for each other.
    const std::string dir = (fs::temp_directory_path() / ("yelt-bench-startup-chain-" + std::to_string(blocks))).string();
    // The marker is written last, after the node has stopped. A directory without it was left by a
    // run that did not finish, and is removed and mined anew.
    if (fs::exists(fs::path(dir) / "complete")) return dir;
    fs::remove_all(dir);
    fs::create_directories(dir);
    BenchNode node(dir);
    node.Start();
    if (!node.WaitForRpc()) {
        state.SkipWithError("the test node did not start");
        return "";
    }
    // A regtest key-hash address nobody spends from.
    const std::string address = "mh5CE8Nbj38iND267s4XnvhSmhDW7yWc6Q";
    for (int mined = 0; mined < blocks;) {
        // At most 500 blocks per call, the last batch taking what is left: 1,200 blocks go as 500,
        // 500 and 200.
        const int batch = std::min(500, blocks - mined);
        const std::string reply = node.Call("generatetoaddress", "[" + std::to_string(batch) + ",\"" + address + "\"]");
        // Success must be stated in the reply, so an empty one, from a node that did not answer,
        // fails here too.
        if (reply.find("\"error\":null") == std::string::npos) {
            state.SkipWithError(("mining failed: " + reply.substr(0, 200)).c_str());
            node.Stop();
            return "";
        }
        mined += batch;
    }
    node.Stop();
    std::ofstream(dir + "/complete") << blocks << "\n";
    return dir;
}

// Each iteration gets its own empty directory and node. Only the time from the fork to the first
// accepted RPC reply counts; making the directory, stopping the node and deleting the files happen
// with the clock paused.
void BM_StartupEmptyDirectory(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const std::string dir = FreshDir();
        BenchNode node(dir);
        state.ResumeTiming();
        node.Start();
        if (!node.WaitForRpc()) state.SkipWithError("the test node did not start");
        state.PauseTiming();
        node.Stop();
        fs::remove_all(dir);
        state.ResumeTiming();
    }
}
// The work is done in the child process, which the benchmark's own CPU time would not show, so
// wall-clock time is used.
BENCHMARK(BM_StartupEmptyDirectory)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_StartupOnChain(benchmark::State& state)
{
    // Fetched before the loop, so mining a missing chain is not timed. An empty string means the
    // state already holds the error.
    const std::string dir = ChainDir(state);
    if (dir.empty()) return;
    for (auto _ : state) {
        BenchNode node(dir);
        node.Start();
        if (!node.WaitForRpc()) state.SkipWithError("the test node did not start");
        state.PauseTiming();
        // Stop returns only when the process is gone, so the next iteration's node finds the
        // shared directory free.
        node.Stop();
        state.ResumeTiming();
    }
    state.counters["blocks"] = ChainBlocks();
}
BENCHMARK(BM_StartupOnChain)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Shutdown of a node synced to the chain (goal: well under 10 s).
void BM_ShutdownOnChain(benchmark::State& state)
{
    const std::string dir = ChainDir(state);
    if (dir.empty()) return;
    for (auto _ : state) {
        // The reverse of BM_StartupOnChain: starting and warming up are paused, and only Stop is
        // timed.
        state.PauseTiming();
        BenchNode node(dir);
        node.Start();
        if (!node.WaitForRpc()) state.SkipWithError("the test node did not start");
        state.ResumeTiming();
        node.Stop();
    }
    state.counters["blocks"] = ChainBlocks();
}
BENCHMARK(BM_ShutdownOnChain)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
