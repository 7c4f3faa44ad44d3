// How the desktop program's event loop keeps up while the node syncs: a
// 10 ms heartbeat on the GUI thread, with the debug window open on its
// peers tab, during a regtest sync of 20,000 blocks from a second node.
// The lateness of the beats gives p50, p99 and the maximum; the case fails
// when p99 reaches 50 ms or the maximum 250 ms.
//
// Both processes use the tests' cheap proof of work (tests/common/
// cheap_pow.h), so the sync measures the node's and the window's work, not
// hashing. The mined chain is kept in the build folder (bench-cache/,
// keyed by the test node's build), so later runs skip the mining. The
// program runs under yelt_qt_driver, offscreen; the source is
// yelt_testnode (both of this build, or YELT_QT_DRIVER and YELT_TESTNODE).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include <univalue.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = boost::filesystem;

namespace {

// Must be a multiple of 1000, the batch size of the mining loop. A value of 20,500 would mine
// 21,000 blocks and then fail the height check.
constexpr int SYNC_BLOCKS = 20000;
constexpr int HEARTBEAT_MS = 10;
// The anyone-can-spend script-hash address of regtest.
const char* const PAYOUT = "2MzQwSSnBHWHqSAqtTVQ6v47XtaisrJa1Vc";

fs::path BuildDir()
{
    char buf[4096];
    // readlink does not terminate the string, so one byte of the buffer is held back for the zero
    // written below.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return fs::current_path();
    buf[n] = '\0';
    // Strips the file name and then its folder, so a benchmark at build/bench/name gives build.
    // Both the tools and the chain cache are found relative to this.
    return fs::path(buf).parent_path().parent_path();
}

std::string ToolPath(const char* env, const fs::path& fallback)
{
    // The variable wins when it is set, and its value is taken as it stands, not relative to the
    // build folder.
    if (const char* path = std::getenv(env)) return path;
    return (BuildDir() / fallback).string();
}

int FreePort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    // With the port left at 0 the kernel picks a free one, which getsockname reports. The socket
    // is closed again so that the node started later can bind the port.
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    close(s);
    return ntohs(addr.sin_port);
}

// One node process on regtest with its own data directory and ports.
struct Node {
    // The caller has to set this before start, which builds the data directory, the home folder
    // and the output file below it.
    fs::path dir;
    // Chosen once when the object is created, so a node that is stopped and started again keeps
    // the ports that others were told.
    int rpcPort = FreePort();
    int p2pPort = FreePort();
    // Above zero only while there is a child to be reaped; stop sets it back to -1, and the
    // destructor relies on that.
    pid_t pid = -1;
    fs::path out;

    void start(const std::string& program, std::vector<std::string> extra, const std::vector<std::string>& env)
    {
        fs::create_directories(dir / "home" / "runtime");
        // The runtime folder is given to the child as XDG_RUNTIME_DIR, which has to be accessible
        // to its owner alone.
        fs::permissions(dir / "home" / "runtime", fs::owner_all);
        out = dir / "stdout.txt";
        std::vector<std::string> args = {program,
                                         "-regtest",
                                         "-datadir=" + dir.string(),
                                         "-port=" + std::to_string(p2pPort),
                                         "-rpcport=" + std::to_string(rpcPort),
                                         "-bind=127.0.0.1",
                                         "-server=1",
                                         "-dnsseed=0",
                                         "-upnp=0",
                                         "-listenonion=0",
                                         "-discover=0",
                                         "-printtoconsole=0",
                                         // The regression network's consistency checks walk the
                                         // whole block index at every block: quadratic over a
                                         // long sync. The main network runs without them.
                                         "-checkblockindex=0",
                                         "-checkmempool=0"};
        // Added after the common options, so each caller supplies only what differs between the
        // two processes.
        args.insert(args.end(), extra.begin(), extra.end());
        pid = fork();
        if (pid == 0) {
            // Truncated at each start, so the file holds the output of the latest run only.
            // ReadLatency looks for the heartbeat's result here.
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) dup2(fd, STDOUT_FILENO);
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, STDERR_FILENO);
            const std::string home = (dir / "home").string();
            setenv("HOME", home.c_str(), 1);
            setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (home + "/runtime").c_str(), 1);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            setenv("YELT_TEST_CHEAP_POW", "1", 1);
            // putenv keeps the pointer instead of copying the text. The strings stay alive in the
            // child until execv replaces it, and the parent's environment is not touched.
            for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> argv;
            // These pointers refer to the strings in args, which must not change or go away before
            // execv. The list has to end with a null pointer.
            for (std::string& a : args) argv.push_back(&a[0]);
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only when execv fails. _exit leaves without running the exit handlers or
            // flushing the buffers inherited from the parent. The parent gets no direct notice and
            // finds out when waitForRpc runs out of attempts.
            _exit(127);
        }
    }

    // The result of one call, or null (with error set) on any failure.
    UniValue rpc(const std::string& method, const std::string& params, std::string* error = nullptr) const
    {
        // Read anew for every call, because the file is missing until the node has written it and
        // the source may be restarted between calls. An empty cookie is reported as no connection,
        // which waitForRpc simply tries again.
        std::ifstream cookieFile((dir / "regtest" / ".cookie").string());
        std::string cookie;
        std::getline(cookieFile, cookie);
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(uint16_t(rpcPort));
        if (cookie.empty() || connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
            close(s);
            if (error) *error = "no connection";
            return UniValue();
        }
        static const char* const b64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string auth;
        // Base64 for the authorisation header: three bytes become four characters of six bits
        // each, and missing bytes at the end become '='. For "ab", v is 0x616200, the groups are
        // 24, 22 and 8, and the result is "YWI=".
        for (size_t i = 0; i < cookie.size(); i += 3) {
            unsigned v = unsigned(static_cast<unsigned char>(cookie[i])) << 16;
            if (i + 1 < cookie.size()) v |= unsigned(static_cast<unsigned char>(cookie[i + 1])) << 8;
            if (i + 2 < cookie.size()) v |= unsigned(static_cast<unsigned char>(cookie[i + 2]));
            auth += b64[(v >> 18) & 63];
            auth += b64[(v >> 12) & 63];
            auth += i + 1 < cookie.size() ? b64[(v >> 6) & 63] : '=';
            auth += i + 2 < cookie.size() ? b64[v & 63] : '=';
        }
        // The method and params are pasted in unescaped, so params has to be a complete JSON array
        // such as "[]".
        const std::string body = "{\"method\":\"" + method + "\",\"params\":" + params + ",\"id\":1}";
        std::ostringstream request;
        // HTTP/1.0 without keep-alive means that the server closes the connection after its
        // answer, and the receive loop below depends on that to know where the reply ends.
        request << "POST / HTTP/1.0\r\nAuthorization: Basic " << auth << "\r\nContent-Type: application/json\r\n"
                << "Content-Length: " << body.size() << "\r\n\r\n"
                << body;
        const std::string text = request.str();
        // A partial send counts as a failure; the requests made here are short.
        if (send(s, text.data(), text.size(), MSG_NOSIGNAL) != ssize_t(text.size())) {
            close(s);
            if (error) *error = "send failed";
            return UniValue();
        }
        std::string reply;
        char buf[65536];
        for (ssize_t n; (n = recv(s, buf, sizeof(buf), 0)) > 0;) reply.append(buf, size_t(n));
        close(s);
        const size_t start = reply.find("\r\n\r\n");
        UniValue value;
        // The body starts four bytes after the position found, past the blank line. The HTTP
        // status is not looked at: what decides is whether the body parses as a JSON object and
        // what its error member holds.
        if (start == std::string::npos || !value.read(reply.substr(start + 4)) || !value.isObject()) {
            if (error) *error = "no reply";
            return UniValue();
        }
        if (!value["error"].isNull()) {
            if (error) *error = value["error"].write();
            return UniValue();
        }
        // A successful call may also have a null result, so a caller that must tell success from
        // failure passes error and checks whether it is still empty.
        return value["result"];
    }

    bool waitForRpc(int seconds) const
    {
        // Ten attempts per second, so 120 seconds means 1200 attempts; the time spent in the calls
        // themselves comes on top.
        for (int i = 0; i < seconds * 10; ++i) {
            std::string error;
            if (rpc("getblockcount", "[]", &error).isNum()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // Returns the child's exit code, or -1 when there is no child, when a signal ended it, or when
    // it had to be killed after the wait.
    int stop(int seconds)
    {
        if (pid <= 0) return -1;
        // The answer is ignored, because the loop below judges by the process itself. A child that
        // has already exited is collected there as well.
        rpc("stop", "[]");
        for (int i = 0; i < seconds * 10; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                // Cleared as soon as the child is reaped. The system may give the number to
                // another process, which the destructor would otherwise kill.
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
        return -1;
    }

    ~Node()
    {
        // Covers the paths that leave without stop, such as a break after a failed start or an
        // exception, so no node keeps running in a directory about to be deleted.
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Copies the network's files of a node directory, without its lock and
// cookie.
void CopyChain(const fs::path& from, const fs::path& to)
{
    fs::create_directories(to);
    for (fs::recursive_directory_iterator it(from), end; it != end; ++it) {
        // Keeps the path below from: from/regtest/blocks becomes to/regtest/blocks. The iterator
        // visits a directory before its contents, so the target folder exists by the time its
        // files are copied.
        const fs::path target = to / fs::relative(it->path(), from);
        const std::string name = it->path().filename().string();
        if (name == ".lock" || name == ".cookie") continue;
        if (fs::is_directory(it->status()))
            fs::create_directories(target);
        else
            fs::copy_file(it->path(), target, fs::copy_option::overwrite_if_exists);
    }
}

// The cache of the mined chain for this build of the test node.
fs::path ChainCache(const std::string& testnode)
{
    // Size and modification time stand in for the build, so a rebuilt test node gets a new key and
    // mines afresh. The block count is included because a chain of another length would fail the
    // height check.
    const std::string key = std::to_string(fs::file_size(testnode)) + "-" +
                            std::to_string(fs::last_write_time(testnode)) + "-" + std::to_string(SYNC_BLOCKS);
    return BuildDir() / "bench-cache" / ("sync-chain-" + key);
}

struct Latency {
    long beats = 0, p50 = 0, p99 = 0, max = 0;
    // True only if all four numbers were read, which tells a real result of zero from a missing
    // report.
    bool found = false;
};

Latency ReadLatency(const fs::path& out)
{
    Latency latency;
    std::ifstream file(out.string());
    for (std::string line; std::getline(file, line);) {
        // Other output is passed over, and if several latency lines are present the last one
        // decides.
        if (line.rfind("latency ", 0) != 0) continue;
        latency.found = std::sscanf(line.c_str(), "latency beats=%ld p50=%ld p99=%ld max=%ld", &latency.beats,
                                    &latency.p50, &latency.p99, &latency.max) == 4;
    }
    return latency;
}

void BM_DesktopEventLoopDuringSync(benchmark::State& state)
{
    const std::string driver = ToolPath("YELT_QT_DRIVER", "tests/qt/shell/yelt_qt_driver");
    const std::string testnode = ToolPath("YELT_TESTNODE", "tests/functional/testnode/yelt_testnode");
    if (!fs::exists(driver) || !fs::exists(testnode)) {
        state.SkipWithError("no desktop driver or test node in this build (build the tests)");
        return;
    }
    const fs::path root = fs::temp_directory_path() / fs::unique_path("yelt-bench-sync-%%%%%%");
    fs::create_directories(root);

    for (auto _ : state) {
        try {
            state.PauseTiming();
            // Both nodes live inside the loop body, so leaving it by break or by an exception ends
            // their processes before the directories are removed.
            Node source;
            source.dir = root / "source";
            const fs::path cache = ChainCache(testnode);
            const bool cached = fs::exists(cache / "regtest" / "blocks");
            // The node works on a copy made before it starts, which leaves the cached chain
            // unchanged for later runs.
            if (cached) CopyChain(cache, source.dir);
            source.start(testnode, {"-listen=1"}, {});
            if (!source.waitForRpc(120)) {
                state.SkipWithError("the source node did not start");
                break;
            }
            std::string error;
            // With a cached chain the counter starts at the target and nothing is mined. Otherwise
            // 20 calls mine 1000 blocks each, stopping at the first one that reports an error.
            for (int mined = cached ? SYNC_BLOCKS : 0; mined < SYNC_BLOCKS && error.empty(); mined += 1000)
                source.rpc("generatetoaddress", "[1000,\"" + std::string(PAYOUT) + "\"]", &error);
            const UniValue height = source.rpc("getblockcount", "[]");
            // Checked for a cached chain as well, so an incomplete copy is caught here and not
            // mistaken for a sync that never finishes.
            if (!error.empty() || !height.isNum() || height.get_int() != SYNC_BLOCKS) {
                state.SkipWithError(("mining the chain failed: " + error).c_str());
                break;
            }
            if (!cached) {
                // Kept for the next run: stopped first, so the files are whole.
                source.stop(120);
                // Chains of earlier builds are of no further use.
                boost::system::error_code ignored;
                // On a first run the parent folder does not exist yet. The iterator then sets
                // ignored, and the loop is skipped without an exception.
                for (fs::directory_iterator it(cache.parent_path(), ignored), end; !ignored && it != end; ++it)
                    if (it->path().filename().string().rfind("sync-chain-", 0) == 0) fs::remove_all(it->path(), ignored);
                fs::remove_all(cache, ignored);
                fs::create_directories(cache);
                // Done between the stop and the new start, while no process is writing to these
                // files.
                CopyChain(source.dir, cache);
                source.start(testnode, {"-listen=1"}, {});
                if (!source.waitForRpc(120)) {
                    state.SkipWithError("the source node did not start again");
                    break;
                }
            }

            // Declared after source and so destroyed before it: on an early exit the syncing
            // program ends first.
            Node gui;
            gui.dir = root / "gui";
            const std::string heartbeat = "YELT_DRIVER_HEARTBEAT_MS=" + std::to_string(HEARTBEAT_MS);
            state.ResumeTiming();
            const auto started = std::chrono::steady_clock::now();
            // The source is the only peer given. The clock is already running, so the sync time
            // includes the program's own start.
            gui.start(driver, {"-connect=127.0.0.1:" + std::to_string(source.p2pPort)}, {heartbeat});
            bool synced = gui.waitForRpc(120);
            while (synced) {
                // A failed call yields null, which is not a number, and the loop just asks again.
                // Only the full height or the 30-minute limit ends it, and the break leaves synced
                // true.
                const UniValue count = gui.rpc("getblockcount", "[]");
                if (count.isNum() && count.get_int() == SYNC_BLOCKS) break;
                if (std::chrono::steady_clock::now() - started > std::chrono::minutes(30)) synced = false;
                // The end of the sync is noticed up to about 200 ms late, which is small against a
                // sync of this length.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            state.PauseTiming();
            // Stopped before its output is read, so the file is complete. The source stays up
            // until then, and its exit code is not judged.
            const int exit = gui.stop(120);
            source.stop(120);
            const Latency latency = ReadLatency(gui.out);
            if (!synced || exit != 0 || !latency.found) {
                state.SkipWithError("the program did not sync, report its heartbeat and exit with 0");
                break;
            }
            state.counters["sync_s"] = seconds;
            state.counters["beats"] = double(latency.beats);
            state.counters["p50_ms"] = double(latency.p50);
            state.counters["p99_ms"] = double(latency.p99);
            state.counters["max_ms"] = double(latency.max);
            // The limits themselves count as failures: 49 ms and 249 ms pass, 50 ms or 250 ms does
            // not.
            if (latency.p99 >= 50 || latency.max >= 250) {
                const std::string text = "the event loop fell behind (p50 " + std::to_string(latency.p50) +
                                         " ms, p99 " + std::to_string(latency.p99) + " ms, max " +
                                         std::to_string(latency.max) + " ms over " + std::to_string(latency.beats) +
                                         " beats): p99 must stay under 50 ms, the maximum under 250 ms";
                state.SkipWithError(text.c_str());
                break;
            }
            boost::system::error_code ignored;
            fs::remove_all(root / "source", ignored);
            fs::remove_all(root / "gui", ignored);
            // Pairs with the pause after the sync, so that the loop's own bookkeeping finds the
            // clock running.
            state.ResumeTiming();
        } catch (const std::exception& e) {
            // Filesystem errors and a JSON value of the wrong type arrive here. Unwinding has
            // already destroyed the nodes and with them their processes.
            state.SkipWithError(e.what());
            break;
        }
    }
    boost::system::error_code ignored;
    // Also clears what an iteration left behind when it broke off early. Errors are ignored, since
    // a leftover temporary folder does not change the result.
    fs::remove_all(root, ignored);
}

} // namespace

BENCHMARK(BM_DesktopEventLoopDuringSync)->Unit(benchmark::kSecond)->Iterations(1);
