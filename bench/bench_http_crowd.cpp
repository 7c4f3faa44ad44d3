// The owner among a crowd of silent connections: one process opens 1,000,
// 3,000 or 6,000 connections a second to the RPC port and sends nothing on
// any of them, while the owner makes its calls, each on a new connection
// that waits 0, 20 or 50 ms between its connect and its request (as some
// client libraries do). Each iteration is one owner call; "served" is the
// share of them answered 200, the rest were closed to make room for the
// crowd. "crowd_per_s" is the rate the crowd reached, "closed_per_s" the
// rate at which the server closed its connections. Each case runs under
// both choices of whom to close (the third argument: 0 the oldest, 1 one at
// random of the older half), against the real server on loopback with its
// default options.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include <benchmark/benchmark.h>
#include <boost/filesystem/operations.hpp>

#include <rpc/httpgate.h>

#include "bench_rpc_server.h"

namespace {

using Clock = std::chrono::steady_clock;

boost::filesystem::path g_crowdDir;

void RemoveCrowdDir()
{
    boost::system::error_code ec;
    boost::filesystem::remove_all(g_crowdDir, ec);
}

bool EnsureCrowdServer()
{
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    if (bench_rpc::IsRunningFor("crowd")) return true;
    if (g_crowdDir.empty()) {
        g_crowdDir = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("yelt-bench-crowd-%%%%%%%%");
        boost::filesystem::create_directories(g_crowdDir);
        std::atexit(RemoveCrowdDir);
    }
    return bench_rpc::StartServer("crowd", g_crowdDir.string(), {});
}

sockaddr_in LoopbackAddress(uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    return sa;
}

// Opens connections at a steady rate from a thread of its own and never
// sends on them; closes those the server closed, and its own oldest beyond
// what it may hold.
class SilentCrowd
{
public:
    SilentCrowd(uint16_t port, int64_t perSecond) : m_port(port), m_perSecond(perSecond)
    {
        rlimit lim{};
        if (::getrlimit(RLIMIT_NOFILE, &lim) == 0) {
            if (lim.rlim_cur < lim.rlim_max) {
                lim.rlim_cur = lim.rlim_max;
                (void)::setrlimit(RLIMIT_NOFILE, &lim);
                (void)::getrlimit(RLIMIT_NOFILE, &lim);
            }
            m_mostHeld = std::min<size_t>(8000, lim.rlim_cur > 300 ? lim.rlim_cur - 200 : 100);
        }
        m_thread = std::thread([this] { Run(); });
    }
    ~SilentCrowd()
    {
        m_stop = true;
        m_thread.join();
    }
    SilentCrowd(const SilentCrowd&) = delete;
    SilentCrowd& operator=(const SilentCrowd&) = delete;

    uint64_t Opened() const { return m_opened.load(); }
    uint64_t ClosedByServer() const { return m_closedByServer.load(); }

private:
    void Run()
    {
        const int ep = ::epoll_create1(EPOLL_CLOEXEC);
        const sockaddr_in sa = LoopbackAddress(m_port);
        std::unordered_map<int, uint64_t> open; // descriptor -> its serial
        std::deque<std::pair<int, uint64_t>> order;
        uint64_t serial = 0;
        const auto start = Clock::now();
        while (!m_stop) {
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            const auto due = static_cast<uint64_t>(elapsed * static_cast<double>(m_perSecond));
            while (m_opened.load() < due) {
                const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                if (fd < 0) break;
                if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) != 0 && errno != EINPROGRESS) {
                    ::close(fd);
                    break;
                }
                epoll_event ev{};
                ev.events = EPOLLIN | EPOLLRDHUP;
                ev.data.fd = fd;
                (void)::epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
                open[fd] = ++serial;
                order.emplace_back(fd, serial);
                ++m_opened;
                while (open.size() > m_mostHeld && !order.empty()) {
                    const auto [old, oldSerial] = order.front();
                    order.pop_front();
                    const auto it = open.find(old);
                    if (it == open.end() || it->second != oldSerial) continue;
                    open.erase(it);
                    ::close(old);
                }
            }
            epoll_event events[256];
            const int n = ::epoll_wait(ep, events, 256, 1);
            for (int i = 0; i < n; ++i) {
                const int fd = events[i].data.fd;
                char c;
                const ssize_t got = ::recv(fd, &c, 1, MSG_DONTWAIT);
                if (got > 0 || (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) continue;
                open.erase(fd);
                ::close(fd);
                ++m_closedByServer;
            }
            while (order.size() > 4 * m_mostHeld) order.pop_front(); // stale entries only
        }
        for (const auto& entry : open) ::close(entry.first);
        ::close(ep);
    }

    const uint16_t m_port;
    const int64_t m_perSecond;
    size_t m_mostHeld = 1000;
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_opened{0};
    std::atomic<uint64_t> m_closedByServer{0};
    std::thread m_thread;
};

// One owner call on a new connection that waits `pause` after its connect:
// whether it was answered 200.
bool PausingOwnerCall(uint16_t port, const std::string& auth, std::chrono::milliseconds pause)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    struct timeval tv {10, 0};
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
    const sockaddr_in sa = LoopbackAddress(port);
    bool served = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) == 0) {
        std::this_thread::sleep_for(pause);
        const std::string body = R"({"method":"uptime","id":1})";
        // auth is the whole "Authorization" line.
        const std::string request = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth +
                                    "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            char head[13] = {};
            size_t got = 0;
            while (got < 12) {
                const ssize_t n = ::recv(fd, head + got, 12 - got, 0);
                if (n <= 0) break;
                got += static_cast<size_t>(n);
            }
            served = got == 12 && std::string(head) == "HTTP/1.1 200";
        }
    }
    ::close(fd);
    return served;
}

void BM_HttpCrowdPausingOwner(benchmark::State& state)
{
    if (!EnsureCrowdServer()) {
        state.SkipWithError("cannot start the RPC server");
        return;
    }
    const int64_t perSecond = state.range(0);
    const std::chrono::milliseconds pause(state.range(1));
    TEST_SetHTTPEvictionChoice(state.range(2) == 0 ? HTTPEvictionChoice::Oldest : HTTPEvictionChoice::AmongOlderHalf);
    uint64_t served = 0;
    double seconds = 0;
    uint64_t opened = 0, closed = 0;
    {
        SilentCrowd crowd(bench_rpc::Port(), perSecond);
        // The crowd fills the server first.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const uint64_t openedAtStart = crowd.Opened();
        const uint64_t closedAtStart = crowd.ClosedByServer();
        const auto start = Clock::now();
        for (auto _ : state) {
            if (PausingOwnerCall(bench_rpc::Port(), bench_rpc::AuthHeader(), pause)) ++served;
        }
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        opened = crowd.Opened() - openedAtStart;
        closed = crowd.ClosedByServer() - closedAtStart;
    }
    TEST_SetHTTPEvictionChoice(HTTPEvictionChoice::Oldest);
    state.counters["served"] = static_cast<double>(served) / static_cast<double>(state.iterations());
    if (seconds > 0) {
        state.counters["crowd_per_s"] = static_cast<double>(opened) / seconds;
        state.counters["closed_per_s"] = static_cast<double>(closed) / seconds;
    }
    // The server's connections end before the next case begins.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

void CrowdCases(benchmark::internal::Benchmark* b)
{
    for (int64_t choice : {0, 1}) {
        for (int64_t perSecond : {1000, 3000, 6000}) {
            for (int64_t pause : {0, 20, 50}) b->Args({perSecond, pause, choice});
        }
    }
}

BENCHMARK(BM_HttpCrowdPausingOwner)->Apply(CrowdCases)->Iterations(68)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
