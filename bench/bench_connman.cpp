// The connection manager's receive path: 1 MiB framed messages over loopback
// through the socket thread, the framing and the payload hash to the message
// thread, beside a plain double SHA-256 of 1 MiB (the bound of that path);
// and the CPU the network threads use with no peer connected.
#include <benchmark/benchmark.h>

#include <consensus/chainparams.h>
#include <crypto/double_sha256.h>
#include <net/connman.h>
#include <net/framing.h>
#include <net/localaddr.h>
#include <net/netbase.h>
#include <util/args.h>
#include <util/scheduler.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr size_t BENCH_PAYLOAD = 1 << 20;

class CountingProcessor : public NetEventsInterface
{
public:
    CConnman* connman = nullptr;

    // Runs on the connection manager's message thread and takes at most one message off the peer's
    // queue per call.
    bool ProcessMessages(CNode* pnode, std::atomic<bool>&) override
    {
        CReceivedMessage msg(GetGlobalChainParams().MessageStart());
        if (!connman->NextReceivedMessage(pnode, msg)) return false;
        // Asking for the payload hash makes its computation part of the measured path. Comparing
        // it with the checksum from the header also proves that the payload arrived intact, and a
        // mismatch ends the benchmark.
        if (std::memcmp(msg.GetPayloadHash().begin(), msg.header.pchPayloadChecksum, CHECKSUM_SIZE) != 0) std::abort();
        {
            // The message thread writes the count while the benchmark thread reads it in WaitFor.
            // The lock is released before the notification, so the woken thread does not run
            // straight into it.
            std::lock_guard<std::mutex> lock(m);
            ++count;
        }
        cond.notify_all();
        return false;
    }
    bool SendMessages(CNode*, std::atomic<bool>&) override { return true; }
    // The benchmark's socket sends no handshake messages, so the peer is marked as complete as
    // soon as it connects.
    void OnPeerConnected(CNode* pnode) override { pnode->fHandshakeComplete = true; }
    void OnPeerDisconnected(NodeId, bool&) override {}

    void WaitFor(uint64_t n)
    {
        std::unique_lock<std::mutex> lock(m);
        // Testing for at least n, under the lock, covers a message that was counted before the
        // wait began: the call then returns at once instead of missing the notification.
        cond.wait(lock, [&] { return count >= n; });
    }

    std::mutex m;
    std::condition_variable cond;
    uint64_t count = 0;
};

struct BenchManager {
    BenchManager(bool listen)
    {
        SelectChainParams("regtest");
        g_argStore.OverrideArg("-dnsseed", "0");
        // A writable array and not a literal, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/yelt-bench-connman-XXXXXX";
        dir = ::mkdtemp(tmpl);
        connman.reset(new CConnman(1, 2));
        // Set before Start, since the threads started there call ProcessMessages, which uses this
        // pointer.
        proc.connman = connman.get();
        connman->SetDataDirectory(dir);
        CConnman::StartOptions o;
        o.nMaxPeers = 125;
        o.nMaxOutboundPeers = 8;
        o.nMaxFeelerPeers = 1;
        o.pMsgProc = &proc;
        o.nSendBufferLimit = 1000 * 1000;
        // 5,000,000 bytes, well above one frame of 1 MiB plus its header. The receive case waits
        // for each message before sending the next, so it has no more than one frame outstanding.
        o.nRecvFloodLimit = 1000 * 5000;
        o.fUseAddrManOutbound = false;
        // A process-wide flag that the destructor sets back to true, so two managers with
        // different settings must not exist at the same time.
        gListenEnabled = listen;
        if (listen) {
            CNetAddress lo;
            ResolveHostAddress("127.0.0.1", lo, false);
            port = FreePort();
            o.vBindEndpoints = {CNetEndpoint(lo, port)};
        }
        if (!connman->Start(scheduler, o)) std::abort();
    }
    ~BenchManager()
    {
        // The order matters: the threads are told to end and are stopped before the manager is
        // destroyed, and the data directory is removed only when nothing can still be using it.
        connman->Interrupt();
        connman->Stop();
        connman.reset();
        boost::filesystem::remove_all(dir);
        gListenEnabled = true;
    }
    static uint16_t FreePort()
    {
        int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        // The port stays 0, which lets the kernel choose a free one at bind; getsockname then
        // reports the choice. The socket is closed before returning so that the manager can bind
        // the port itself.
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t len = sizeof(a);
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        ::close(s);
        return ntohs(a.sin_port);
    }

    boost::filesystem::path dir;
    CScheduler scheduler;
    CountingProcessor proc;
    std::unique_ptr<CConnman> connman;
    uint16_t port = 0;
};

std::vector<unsigned char> FramedMessage()
{
    std::vector<unsigned char> payload(BENCH_PAYLOAD);
    // A repeating pattern that keeps the low byte of i * 31 + 7: 7, 38, 69 and so on, wrapping to
    // 30 at i = 9, where the sum is 286.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<unsigned char>(i * 31 + 7);
    // Built from the finished payload, because the header carries its checksum. This happens once,
    // before timing.
    std::vector<unsigned char> out = BuildMessageHeader("block", payload);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

void ConnmanReceive1MiBLoopback(benchmark::State& state)
{
    BenchManager server(true);
    const std::vector<unsigned char> frame = FramedMessage();
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(server.port);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) std::abort();
    uint64_t sent = 0;
    for (auto _ : state) {
        size_t done = 0;
        while (done < frame.size()) {
            // The kernel may accept only part of the frame, so the loop continues from done.
            // MSG_NOSIGNAL turns a closed connection into an error return instead of a signal that
            // would end the process.
            const ssize_t w = ::send(s, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
            if (w <= 0) std::abort();
            done += static_cast<size_t>(w);
        }
        // An iteration ends when the message thread has counted this frame, not when the bytes
        // have left the socket. The time thus covers the whole path, with one message under way at
        // a time.
        server.proc.WaitFor(++sent);
    }
    ::close(s);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
}
BENCHMARK(ConnmanReceive1MiBLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

void ConnmanDoubleSha256Of1MiB(benchmark::State& state)
{
    const std::vector<unsigned char> data(BENCH_PAYLOAD, 0x5a);
    unsigned char out[32];
    for (auto _ : state) {
        // A new hasher for each iteration, since Finalize ends the running state.
        CDoubleSHA256().Update(data.data(), data.size()).Finalize(out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(ConnmanDoubleSha256Of1MiB)->Unit(benchmark::kMillisecond);

// One message of state.range(0) payload bytes cut from 64 KiB reads: the
// framing, the running payload hash and the growth of the payload buffer.
void ConnmanFrameLargeMessage(benchmark::State& state)
{
    SelectChainParams("regtest");
    const size_t size = static_cast<size_t>(state.range(0));
    const std::vector<unsigned char> payload(size, 0x5a);
    std::vector<unsigned char> bytes = BuildMessageHeader("block", payload);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    for (auto _ : state) {
        // A new node each time, so the payload buffer has to grow from empty in every iteration.
        // It has no socket; the bytes are handed to it directly.
        CConnNode node(1, 0, 0, INVALID_SOCKET, CPeerAddress(), 0, 0, CPeerAddress(), "bench", true);
        bool complete = false;
        // A payload of 1 MiB fills 16 reads of 65536 bytes, and the header pushes the remainder
        // into a short 17th one.
        for (size_t pos = 0; pos < bytes.size(); pos += 65536) {
            const size_t n = std::min<size_t>(65536, bytes.size() - pos);
            (void)node.ReceiveBytes(bytes.data() + pos, static_cast<uint32_t>(n), complete);
        }
        benchmark::DoNotOptimize(node.vRecvMessages.back().GetPayloadHash());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(ConnmanFrameLargeMessage)->Arg(1 << 20)->Arg(6000000)->Unit(benchmark::kMillisecond);

// Empty messages through the receive queues: framing, hand-over with the
// cost accounting, and taking them off the process queue.
void ConnmanQueueEmptyMessages(benchmark::State& state)
{
    SelectChainParams("regtest");
    std::vector<unsigned char> bytes;
    for (int i = 0; i < 1000; ++i) {
        const std::vector<unsigned char> m = BuildMessageHeader("zzz", {});
        bytes.insert(bytes.end(), m.begin(), m.end());
    }
    // One node serves all iterations, so each has to leave its queues empty for the next.
    CConnNode node(1, 0, 0, INVALID_SOCKET, CPeerAddress(), 0, 0, CPeerAddress(), "bench", true);
    CReceivedMessage msg(GetGlobalChainParams().MessageStart());
    for (auto _ : state) {
        bool complete = false;
        (void)node.ReceiveBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), complete);
        (void)node.HandOverCompleteMessages(uint64_t{1} << 30);
        // Drains what was just handed over; otherwise the queue would grow from one iteration to
        // the next and change what is timed. The limit of 1 GiB is far beyond the size of these
        // empty messages.
        while (node.PopProcessMessage(msg, uint64_t{1} << 30)) {
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(ConnmanQueueEmptyMessages)->Unit(benchmark::kMicrosecond);

double ProcessCpuSeconds()
{
    rusage ru;
    ::getrusage(RUSAGE_SELF, &ru);
    // User and system time of the whole process, across its threads. With 1 s 250000 us of user
    // time and 500000 us of system time the result is 1.75.
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// CPU seconds per wall second of the five threads with one listening socket
// and no peer (the socket loop wakes every 50 ms, the message thread every 100 ms).
void ConnmanIdleCpu(benchmark::State& state)
{
    BenchManager idle(true);
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const double c0 = ProcessCpuSeconds();
        const auto w0 = std::chrono::steady_clock::now();
        // The benchmark thread sleeps through the interval, so the CPU time gained meanwhile comes
        // almost entirely from the manager's threads.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        cpu += ProcessCpuSeconds() - c0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    }
    // 100 stands for one core kept fully busy: 0.01 CPU seconds over 2 wall seconds give 0.5.
    state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0;
}
BENCHMARK(ConnmanIdleCpu)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
