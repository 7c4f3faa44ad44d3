// The connection manager: start and stop, the peer data files, bans,
// eviction, inactivity and managers talking to each other over loopback.
#include <net/addrman.h>
#include <net/connman.h>
#include <net/framing.h>
#include <net/localaddr.h>
#include <net/netbase.h>
#include <net/peerfiles.h>
#include <util/args.h>
#include <util/scheduler.h>
#include <util/ui_interface.h>
#include <util/uint256.h>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "common/test_util.h"
#include "connman_test_util.h"
#include "net_test_util.h"

namespace fs = boost::filesystem;

namespace {

CNetAddress Addr(const std::string& text)
{
    CNetAddress a;
    EXPECT_TRUE(ResolveHostAddress(text, a, false)) << text;
    return a;
}

CNetSubnet Subnet(const std::string& text)
{
    CNetSubnet s;
    EXPECT_TRUE(ParseSubnet(text, s)) << text;
    return s;
}

using yelt_test::FreePort;
using yelt_test::WaitFor;

// WaitFor with a guard of the caller's choosing, for waits on the manager's
// threads that a slow machine may stretch.
bool WaitUpTo(int seconds, const std::function<bool()>& cond)
{
    for (int i = 0; i < seconds * 100; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return cond();
}

CNetEndpoint Loopback(uint16_t port)
{
    return CNetEndpoint(Addr("127.0.0.1"), port);
}

int RawConnect(uint16_t port)
{
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    EXPECT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    return s;
}

/** A message processor for the tests: answers "ping" with "pong" and records what came. */
class TestProcessor : public NetEventsInterface
{
public:
    CConnman* connman = nullptr;
    bool sendPingOnConnect = true;
    /** Answer every "pong" with a new large "ping", so traffic never stops. */
    bool pingForever = false;
    /** Throw from the message thread on the first "ping". */
    bool throwOnPing = false;

    bool ProcessMessages(CNode* pnode, std::atomic<bool>&) override
    {
        CReceivedMessage msg(GetGlobalChainParams().MessageStart());
        if (!connman->NextReceivedMessage(pnode, msg)) return false;
        const bool checksumOk =
            std::memcmp(msg.GetPayloadHash().begin(), msg.header.pchPayloadChecksum, CHECKSUM_SIZE) == 0;
        const std::string command = msg.header.GetCommandText();
        {
            std::lock_guard<std::mutex> lock(m);
            received.push_back(command);
            if (!checksumOk) ++badChecksums;
            receivedBytes += msg.PayloadSize();
        }
        if (command == "pong" && pingForever) {
            connman->SendPeerMessage(pnode, COutgoingMessage("ping", std::vector<unsigned char>(300000, 0x42)));
            connman->SendPeerMessage(pnode, COutgoingMessage("ping", std::vector<unsigned char>(8, 0x43)));
        }
        if (command == "ping" && throwOnPing) throw std::runtime_error("processor broke");
        if (command == "ping") {
            connman->SendPeerMessage(pnode, COutgoingMessage("pong", std::vector<unsigned char>(
                                                                          msg.PayloadData(),
                                                                          msg.PayloadData() + msg.PayloadSize())));
        }
        std::lock_guard<std::recursive_mutex> lock(pnode->cs_processQueue);
        return !static_cast<CConnNode*>(pnode)->vProcessQueue.empty();
    }
    bool SendMessages(CNode*, std::atomic<bool>&) override { return true; }
    void OnPeerConnected(CNode* pnode) override
    {
        pnode->fHandshakeComplete = true;
        pnode->nPeerVersion = NODE_PROTOCOL_VERSION;
        {
            std::lock_guard<std::mutex> lock(m);
            ++connected;
        }
        if (!pnode->fInbound && sendPingOnConnect) {
            connman->SendPeerMessage(pnode, COutgoingMessage("ping", {1, 2, 3, 4, 5, 6, 7, 8}));
        }
    }
    void OnPeerDisconnected(NodeId, bool&) override
    {
        std::lock_guard<std::mutex> lock(m);
        ++disconnected;
    }

    size_t Count(const std::string& command)
    {
        std::lock_guard<std::mutex> lock(m);
        return static_cast<size_t>(std::count(received.begin(), received.end(), command));
    }
    int Connected()
    {
        std::lock_guard<std::mutex> lock(m);
        return connected;
    }
    int Disconnected()
    {
        std::lock_guard<std::mutex> lock(m);
        return disconnected;
    }

    std::mutex m;
    std::vector<std::string> received;
    int connected = 0;
    int disconnected = 0;
    int badChecksums = 0;
    uint64_t receivedBytes = 0;
};

/** One manager with its own data directory and processor. */
struct TestManager {
    TestManager() : connman(new CConnman(GetRandomBelow(UINT64_MAX), GetRandomBelow(UINT64_MAX)))
    {
        proc.connman = connman.get();
        connman->SetDataDirectory(fs::path(dir.path().string()));
        options.nMaxPeers = 125;
        options.nMaxOutboundPeers = 8;
        options.nMaxAddNodePeers = 8;
        options.nMaxFeelerPeers = 1;
        options.pMsgProc = &proc;
        options.nSendBufferLimit = 1000 * 1000;
        options.nRecvFloodLimit = 1000 * 5000;
        options.nUploadTimeframe = 86400;
        options.fUseAddrManOutbound = false;
    }
    ~TestManager()
    {
        connman->Interrupt();
        connman->Stop();
    }
    bool Start() { return connman->Start(scheduler, options); }
    fs::path Dir() const { return fs::path(dir.path().string()); }

    yelt_test::TempDir dir;
    CScheduler scheduler;
    TestProcessor proc;
    std::unique_ptr<CConnman> connman;
    CConnman::StartOptions options;
};

class ConnmanTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        connman_test::UseNetwork("regtest");
        ResetLocalAddresses();
        gListenEnabled = true;
        fDiscoverLocal = false;
        g_argStore.OverrideArg("-dnsseed", "0");
    }
    void TearDown() override
    {
        // Interrupt raises the process-wide proxy interrupt; other tests use proxies.
        InterruptProxyReads(false);
        SetMockedTime(0);
        gListenEnabled = true;
        fDiscoverLocal = true;
        g_argStore.OverrideArg("-dnsseed", "1");
    }
};

} // namespace

TEST_F(ConnmanTest, MissingPeerFilesAreRecreated)
{
    TestManager a;
    gListenEnabled = false;
    net_test::LogCapture log;
    ASSERT_TRUE(a.Start());
    EXPECT_TRUE(log.Has("Invalid or missing peers.dat; recreating\n"));
    EXPECT_TRUE(log.Has("Invalid or missing banlist.dat; recreating\n"));
    EXPECT_TRUE(log.Has("DNS seeding disabled\n"));
    EXPECT_EQ(fs::file_size(a.Dir() / "banlist.dat"), 37u);
    ASSERT_TRUE(fs::exists(a.Dir() / "peers.dat"));
    CAddrMan check;
    EXPECT_TRUE(CPeersFile(a.Dir()).Read(check));
    EXPECT_EQ(check.Count(), 0u);
    // Nothing is bound with listening off.
    EXPECT_TRUE(a.connman->ListenEndpoints().empty());
}

TEST_F(ConnmanTest, CorruptBanFileIsRecreatedAndGoodOneLoaded)
{
    gListenEnabled = false;
    {
        TestManager a;
        std::ofstream(( a.Dir() / "banlist.dat").string(), std::ios::binary) << "not a ban list";
        net_test::LogCapture log;
        ASSERT_TRUE(a.Start());
        EXPECT_TRUE(log.Has("Invalid or missing banlist.dat; recreating\n"));
        EXPECT_EQ(fs::file_size(a.Dir() / "banlist.dat"), 37u);
    }
    TestManager b;
    BanMap bans;
    bans[Subnet("10.0.0.0/8")] = CBanRecord(1, CurrentTimeSeconds() + 1000, BAN_REASON_MANUAL);
    bans[Subnet("11.0.0.0/8")] = CBanRecord(1, CurrentTimeSeconds() - 10, BAN_REASON_MANUAL); // expired
    ASSERT_TRUE(CBanListFile(b.Dir()).Write(bans));
    net_test::LogCapture log(static_cast<uint32_t>(LogCategory::Net));
    ASSERT_TRUE(b.Start());
    EXPECT_TRUE(log.Has("Loaded 2 banned node ips/subnets from banlist.dat")) << log.Text();
    EXPECT_TRUE(b.connman->IsAddressBanned(Addr("10.1.2.3")));
    EXPECT_FALSE(b.connman->IsAddressBanned(Addr("11.1.2.3")));
    EXPECT_TRUE(b.connman->AreBansDirty()); // the sweep removed one
}

TEST_F(ConnmanTest, BanRules)
{
    TestManager a;
    CConnman& c = *a.connman;
    const int64_t now = 1700000000;
    SetMockedTime(now);
    int notified = 0;
    CClientUiSignals ui;
    a.options.pUiSignals = &ui;
    boost::signals2::scoped_connection conn = ui.BanListChanged.connect([&] { ++notified; });
    gListenEnabled = false;
    ASSERT_TRUE(a.Start());
    notified = 0;

    // Ban time 0 means -bantime from now, even when absolute was asked.
    c.BanSubnet(Subnet("1.2.3.0/24"), BAN_REASON_MISBEHAVING, 0, true);
    BanMap bans;
    c.CopyBanList(bans);
    ASSERT_EQ(bans.size(), 1u);
    EXPECT_EQ(bans.begin()->second.nBannedUntil, now + DEFAULT_BAN_TIME_SECONDS);
    EXPECT_EQ(bans.begin()->second.nBanCreated, now);
    EXPECT_EQ(notified, 1);
    // A misbehaviour ban waits for the periodic write.
    EXPECT_EQ(fs::file_size(a.Dir() / "banlist.dat"), 37u);
    EXPECT_TRUE(c.AreBansDirty());

    // A shorter ban keeps the longer one, its reason and time, silently.
    c.BanSubnet(Subnet("1.2.3.0/24"), BAN_REASON_MANUAL, 10, false);
    c.CopyBanList(bans);
    EXPECT_EQ(bans.begin()->second.nBanReason, BAN_REASON_MISBEHAVING);
    EXPECT_EQ(notified, 1);

    // A manual ban is written at once.
    c.BanAddress(Addr("5.6.7.8"), BAN_REASON_MANUAL, 3600, false);
    EXPECT_EQ(fs::file_size(a.Dir() / "banlist.dat"), 4u + 1 + 2 * 54 + 32);
    EXPECT_FALSE(c.AreBansDirty());
    EXPECT_TRUE(c.IsAddressBanned(Addr("5.6.7.8")));
    EXPECT_TRUE(c.IsSubnetBanned(CNetSubnet(Addr("5.6.7.8"))));
    EXPECT_FALSE(c.IsSubnetBanned(Subnet("5.6.7.0/24")));

    // An absolute ban already over is stored, then swept.
    c.BanSubnet(Subnet("9.9.0.0/16"), BAN_REASON_MANUAL, now - 5, true);
    c.CopyBanList(bans);
    EXPECT_EQ(bans.count(Subnet("9.9.0.0/16")), 0u);

    // One rule for the boundary second: a ban holds while now <= until,
    // for the checks and for the sweep alike.
    SetMockedTime(now + 3600);
    EXPECT_TRUE(c.IsAddressBanned(Addr("5.6.7.8")));
    EXPECT_TRUE(c.IsSubnetBanned(CNetSubnet(Addr("5.6.7.8"))));
    c.CopyBanList(bans);
    EXPECT_EQ(bans.count(CNetSubnet(Addr("5.6.7.8"))), 1u);

    // Expiry under the mocked clock.
    SetMockedTime(now + 3601);
    EXPECT_FALSE(c.IsAddressBanned(Addr("5.6.7.8")));
    c.CopyBanList(bans);
    EXPECT_EQ(bans.count(CNetSubnet(Addr("5.6.7.8"))), 0u);
    EXPECT_EQ(bans.size(), 1u);

    const int before = notified;
    EXPECT_FALSE(c.UnbanSubnet(Subnet("77.0.0.0/8")));
    EXPECT_EQ(notified, before);
    EXPECT_TRUE(c.UnbanSubnet(Subnet("1.2.3.0/24")));
    EXPECT_EQ(notified, before + 1);
    EXPECT_EQ(fs::file_size(a.Dir() / "banlist.dat"), 37u);

    c.BanAddress(Addr("5.6.7.8"), BAN_REASON_MANUAL, 3600, false);
    c.ClearBans();
    EXPECT_EQ(fs::file_size(a.Dir() / "banlist.dat"), 37u);
    c.CopyBanList(bans);
    EXPECT_TRUE(bans.empty());
}

TEST_F(ConnmanTest, FailedBanWriteKeepsTheListDirty)
{
    TestManager a;
    gListenEnabled = false;
    ASSERT_TRUE(a.Start());
    CConnman& c = *a.connman;
    // The directory goes away: the manual ban cannot reach the file.
    a.connman->SetDataDirectory(a.Dir() / "gone");
    {
        net_test::LogCapture log;
        c.BanAddress(Addr("5.6.7.8"), BAN_REASON_MANUAL, 3600, false);
        EXPECT_TRUE(log.Has("ERROR: SerializeFileDB: Failed to open file")) << log.Text();
    }
    EXPECT_TRUE(c.AreBansDirty());
    // Once the directory is back, the next write stores the ban.
    fs::create_directories(a.Dir() / "gone");
    c.WriteBanListFile();
    EXPECT_FALSE(c.AreBansDirty());
    BanMap back;
    ASSERT_TRUE(CBanListFile(a.Dir() / "gone").Read(back));
    EXPECT_EQ(back.size(), 1u);
}

TEST_F(ConnmanTest, InterruptAndStopMayRunTwiceAndBeforeStart)
{
    TestManager a;
    a.connman->Interrupt();
    a.connman->Stop();
    gListenEnabled = false;
    ASSERT_TRUE(a.Start());
    a.connman->Interrupt();
    a.connman->Interrupt();
    a.connman->Stop();
    a.connman->Stop();
    // A second start after a stop works again.
    ASSERT_TRUE(a.Start());
}

TEST_F(ConnmanTest, StopEndsThreadsWaitingForSlotsThatNeverComeFree)
{
    // No added-node and no outbound slots: "addcon" and "opencon" wait on
    // semaphores of count 0, which Interrupt must still wake.
    TestManager a;
    gListenEnabled = false;
    a.options.nMaxAddNodePeers = 0;
    a.options.nMaxPeers = 0;
    a.options.fUseAddrManOutbound = true;
    ASSERT_TRUE(a.Start());
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        a.connman->Interrupt();
        a.connman->Stop();
        stopped = true;
    });
    EXPECT_TRUE(WaitFor([&] { return stopped.load(); }));
    if (!stopped) std::abort(); // a hung join would hang the whole binary
    stopper.join();
}

TEST_F(ConnmanTest, ConflictingOutboundModesFailStart)
{
    TestManager a;
    gListenEnabled = false;
    CClientUiSignals ui;
    std::string shown;
    boost::signals2::scoped_connection conn = ui.MessageBox.connect(
        [&](const std::string& m, const std::string&, uint32_t) {
            shown = m;
            return true;
        });
    a.options.pUiSignals = &ui;
    a.options.fUseAddrManOutbound = true;
    a.options.vConnectOnly = {"127.0.0.1:1"};
    EXPECT_FALSE(a.Start());
    EXPECT_EQ(shown, "Cannot provide specific connections and have addrman find outgoing connections at the same.");
}

TEST_F(ConnmanTest, BindFailureIsReported)
{
    const uint16_t port = FreePort();
    TestManager a;
    a.options.vBindEndpoints = {Loopback(port)};
    ASSERT_TRUE(a.Start());
    ASSERT_EQ(a.connman->ListenEndpoints().size(), 1u);

    TestManager b;
    CClientUiSignals ui;
    std::vector<std::string> shown;
    boost::signals2::scoped_connection conn = ui.MessageBox.connect(
        [&](const std::string& m, const std::string&, uint32_t style) {
            shown.push_back(m);
            EXPECT_EQ(style, 0x10000402u);
            return true;
        });
    b.options.pUiSignals = &ui;
    b.options.vBindEndpoints = {Loopback(port)};
    EXPECT_FALSE(b.Start());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "Unable to bind to 127.0.0.1:" + std::to_string(port) +
                            " on this computer. Yeltcoin Core is probably already running.");
    EXPECT_EQ(shown[1], "Failed to listen on any port. Use -listen=0 if you want this.");
}

TEST_F(ConnmanTest, AddedNodeConnectsAndMessagesFlowBothWays)
{
    const uint16_t port = FreePort();
    TestManager server;
    server.options.vBindEndpoints = {Loopback(port)};
    ASSERT_TRUE(server.Start());

    TestManager client;
    gListenEnabled = false;
    client.options.vAddNodeList = {"127.0.0.1:" + std::to_string(port)};
    net_test::LogCapture log;
    ASSERT_TRUE(client.Start());
    ASSERT_TRUE(WaitFor([&] { return client.proc.Count("pong") == 1; }));
    EXPECT_EQ(server.proc.Count("ping"), 1u);
    EXPECT_EQ(server.proc.badChecksums, 0);
    EXPECT_EQ(client.proc.badChecksums, 0);
    EXPECT_EQ(server.connman->CountPeers(CConnman::CONNECTIONS_IN), 1u);
    EXPECT_EQ(client.connman->CountPeers(CConnman::CONNECTIONS_OUT), 1u);

    const std::vector<CAddNodeStatus> status = client.connman->ListAddNodeStatus();
    ASSERT_EQ(status.size(), 1u);
    EXPECT_TRUE(status[0].fIsConnected);
    EXPECT_FALSE(status[0].fIsInbound);
    EXPECT_EQ(status[0].resolvedAddress.GetPort(), port);

    std::vector<CPeerStats> stats;
    client.connman->CollectPeerStats(stats);
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_TRUE(stats[0].fManualConnection);
    EXPECT_EQ(stats[0].mapSentBytesPerMsgCmd["ping"], 32u);
    EXPECT_EQ(stats[0].mapRecvBytesPerMsgCmd["pong"], 32u);
    EXPECT_GE(client.connman->TotalBytesSent(), 32u);
    EXPECT_GE(server.connman->TotalBytesReceived(), 32u);
    EXPECT_FALSE(log.Has("opencon thread start"));

    // An added node is not added twice, and removing an unknown one fails.
    EXPECT_FALSE(client.connman->AddAddNode("127.0.0.1:" + std::to_string(port)));
    EXPECT_FALSE(client.connman->RemoveAddNode("127.0.0.1:1"));
}

TEST_F(ConnmanTest, StopWhileAnotherThreadCountsPeers)
{
    // The node's scheduler counts peers until after the manager has stopped.
    const uint16_t port = FreePort();
    TestManager server;
    server.options.vBindEndpoints = {Loopback(port)};
    ASSERT_TRUE(server.Start());
    TestManager client;
    gListenEnabled = false;
    client.options.vAddNodeList = {"127.0.0.1:" + std::to_string(port)};
    ASSERT_TRUE(client.Start());
    ASSERT_TRUE(WaitFor([&] { return client.proc.Count("pong") == 1; }));

    std::atomic<bool> done{false};
    std::atomic<int> rounds{0};
    std::thread counter([&] {
        while (!done) {
            client.connman->CountExtraOutbound();
            client.connman->CountPeers(CConnman::CONNECTIONS_ALL);
            ++rounds;
        }
    });
    ASSERT_TRUE(WaitFor([&] { return rounds > 0; }));
    client.connman->Interrupt();
    client.connman->Stop();
    const int after = rounds;
    ASSERT_TRUE(WaitFor([&] { return rounds > after; }));
    done = true;
    counter.join();
    EXPECT_EQ(client.connman->CountPeers(CConnman::CONNECTIONS_ALL), 0u);
}

TEST_F(ConnmanTest, ConnectOnlyAndConnectZero)
{
    const uint16_t port = FreePort();
    TestManager server;
    server.options.vBindEndpoints = {Loopback(port)};
    ASSERT_TRUE(server.Start());
    gListenEnabled = false;
    {
        // "-connect=0": no "opencon" at all, so nothing is ever connected.
        TestManager none;
        none.options.fUseAddrManOutbound = false;
        none.options.vConnectOnly.clear();
        none.options.vOneShotSeeds = {"127.0.0.1:" + std::to_string(port)};
        net_test::LogCapture log;
        ASSERT_TRUE(none.Start());
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        EXPECT_FALSE(log.Has("opencon thread start"));
        EXPECT_EQ(none.connman->CountPeers(CConnman::CONNECTIONS_ALL), 0u);
    }
    TestManager client;
    client.options.fUseAddrManOutbound = false;
    client.options.vConnectOnly = {"127.0.0.1:" + std::to_string(port)};
    ASSERT_TRUE(client.Start());
    ASSERT_TRUE(WaitFor([&] { return client.proc.Count("pong") == 1; }));
    std::vector<CPeerStats> stats;
    client.connman->CollectPeerStats(stats);
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_TRUE(stats[0].fManualConnection);
    // The destination is retried but never connected twice.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(client.connman->CountPeers(CConnman::CONNECTIONS_OUT), 1u);
    EXPECT_EQ(server.connman->CountPeers(CConnman::CONNECTIONS_IN), 1u);
}

TEST_F(ConnmanTest, CleanShutdownWithMessagesInFlight)
{
    const uint16_t port = FreePort();
    auto server = std::make_unique<TestManager>();
    server->options.vBindEndpoints = {Loopback(port)};
    ASSERT_TRUE(server->Start());
    gListenEnabled = false;
    std::vector<std::unique_ptr<TestManager>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.emplace_back(new TestManager());
        clients.back()->proc.pingForever = true;
        clients.back()->options.vAddNodeList = {"127.0.0.1:" + std::to_string(port)};
        ASSERT_TRUE(clients.back()->Start());
    }
    ASSERT_TRUE(WaitFor([&] {
        for (auto& c : clients) {
            if (c->proc.Count("pong") < 5) return false;
        }
        return true;
    }));
    // Stop the server first while the clients keep sending, then the clients.
    server->connman->Interrupt();
    server->connman->Stop();
    EXPECT_EQ(server->proc.badChecksums, 0);
    EXPECT_EQ(server->proc.Disconnected(), server->proc.Connected());
    server.reset();
    for (auto& c : clients) {
        EXPECT_EQ(c->proc.badChecksums, 0);
        c.reset();
    }
}

TEST_F(ConnmanTest, AddedNodesShareTheirSlots)
{
    // One slot, two added nodes: the first fails, so the thread keeps the
    // slot and tries the second in the same pass.
    const uint16_t closed = FreePort();
    const uint16_t port = FreePort();
    TestManager server;
    server.options.vBindEndpoints = {Loopback(port)};
    ASSERT_TRUE(server.Start());
    gListenEnabled = false;
    TestManager client;
    client.options.nMaxAddNodePeers = 1;
    client.options.vAddNodeList = {"127.0.0.1:" + std::to_string(closed), "127.0.0.1:" + std::to_string(port)};
    ASSERT_TRUE(client.Start());
    ASSERT_TRUE(WaitFor([&] { return client.proc.Count("pong") == 1; }));
    const std::vector<CAddNodeStatus> status = client.connman->ListAddNodeStatus();
    ASSERT_EQ(status.size(), 2u);
    EXPECT_FALSE(status[0].fIsConnected);
    EXPECT_FALSE(status[0].resolvedAddress.IsValid());
    EXPECT_TRUE(status[1].fIsConnected);
    EXPECT_TRUE(client.connman->RemoveAddNode("127.0.0.1:" + std::to_string(closed)));
    EXPECT_EQ(client.connman->ListAddNodeStatus().size(), 1u);
}

TEST_F(ConnmanTest, WhitelistBindAdmitsBannedAddresses)
{
    const uint16_t port = FreePort();
    TestManager server;
    server.options.vWhiteBindEndpoints = {Loopback(port)};
    ASSERT_TRUE(server.Start());
    server.connman->BanSubnet(Subnet("127.0.0.0/8"), BAN_REASON_MANUAL, 3600, false);
    int s = RawConnect(port);
    ASSERT_TRUE(WaitFor([&] { return server.connman->CountPeers(CConnman::CONNECTIONS_IN) == 1; }));
    std::vector<CPeerStats> stats;
    server.connman->CollectPeerStats(stats);
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_TRUE(stats[0].fWhitelistedPeer);
    // Whitelisted peers are never eviction candidates.
    EXPECT_FALSE(server.connman->EvictInboundPeer());
    ::close(s);
}

TEST_F(ConnmanTest, DnsSeedThatDoesNotResolveBecomesAOneShot)
{
    g_argStore.OverrideArg("-dnsseed", "1");
    gListenEnabled = false;
    TestManager a;
    a.options.fUseAddrManOutbound = true;
    a.connman->SetDnsSeedsForTests({"seed.invalid"});
    net_test::LogCapture log(static_cast<uint32_t>(LogCategory::Net));
    ASSERT_TRUE(a.Start());
    // An empty address manager seeds at once.
    ASSERT_TRUE(WaitFor([&] { return log.Has("0 addresses found from DNS seeds\n"); })) << log.Text();
    EXPECT_TRUE(log.Has("Loading addresses from DNS seeds (could take a while)\n"));
    // The seed itself is tried next as a one-shot destination.
    EXPECT_TRUE(WaitFor([&] { return log.Has("trying connection seed.invalid lastseen=0.0hrs"); })) << log.Text();
    EXPECT_EQ(a.connman->CountKnownAddresses(), 0u);
}

TEST_F(ConnmanTest, OneShotConnectsOnce)
{
    const uint16_t port = FreePort();
    TestManager server;
    server.options.vBindEndpoints = {Loopback(port)};
    ASSERT_TRUE(server.Start());
    gListenEnabled = false;
    TestManager client;
    client.options.fUseAddrManOutbound = true; // an empty address manager: only the one-shot connects
    client.options.vOneShotSeeds = {"127.0.0.1:" + std::to_string(port)};
    ASSERT_TRUE(client.Start());
    ASSERT_TRUE(WaitFor([&] { return client.proc.Count("pong") == 1; }));
    bool oneShot = false;
    client.connman->ApplyToPeer(0, [&](CNode* p) {
        oneShot = p->fOneShotConnection;
        return true;
    });
    EXPECT_TRUE(oneShot);
    EXPECT_EQ(client.connman->CountPeers(CConnman::CONNECTIONS_OUT), 1u);
}

TEST_F(ConnmanTest, BanningASubnetDisconnectsEveryPeerInIt)
{
    const uint16_t port = FreePort();
    TestManager server;
    server.options.vBindEndpoints = {Loopback(port)};
    ASSERT_TRUE(server.Start());
    gListenEnabled = false;
    TestManager c1;
    c1.options.vAddNodeList = {"127.0.0.1:" + std::to_string(port)};
    TestManager c2;
    c2.options.vAddNodeList = {"127.0.0.1:" + std::to_string(port)};
    ASSERT_TRUE(c1.Start());
    ASSERT_TRUE(c2.Start());
    ASSERT_TRUE(WaitFor([&] { return server.connman->CountPeers(CConnman::CONNECTIONS_IN) == 2; }));

    server.connman->BanSubnet(Subnet("127.0.0.0/24"), BAN_REASON_MANUAL, 3600, false);
    ASSERT_TRUE(WaitFor([&] { return server.connman->CountPeers(CConnman::CONNECTIONS_ALL) == 0; }));
    EXPECT_TRUE(WaitFor([&] { return server.proc.Disconnected() == 2; }));
    EXPECT_EQ(fs::file_size(server.Dir() / "banlist.dat"), 91u);

    // A new connection from the banned subnet is refused at once.
    net_test::LogCapture log(static_cast<uint32_t>(LogCategory::Net));
    int s = RawConnect(port);
    EXPECT_TRUE(WaitFor([&] { return log.Has("dropped (banned)"); })) << log.Text();
    ::close(s);
}

TEST_F(ConnmanTest, FullInboundWithNothingToEvictDropsTheNewcomer)
{
    const uint16_t port = FreePort();
    TestManager server;
    server.options.vBindEndpoints = {Loopback(port)};
    server.options.nMaxPeers = 3;
    server.options.nMaxOutboundPeers = 1;
    server.options.nMaxFeelerPeers = 1;
    ASSERT_TRUE(server.Start());
    net_test::LogCapture log(static_cast<uint32_t>(LogCategory::Net));
    int first = RawConnect(port);
    ASSERT_TRUE(WaitFor([&] { return server.connman->CountPeers(CConnman::CONNECTIONS_IN) == 1; }));
    int second = RawConnect(port);
    EXPECT_TRUE(WaitFor([&] {
        return log.Has("failed to find an eviction candidate - connection dropped (full)");
    })) << log.Text();
    EXPECT_EQ(server.connman->CountPeers(CConnman::CONNECTIONS_IN), 1u);
    ::close(first);
    ::close(second);
}

TEST_F(ConnmanTest, NetworkSwitchNotifiesOnChangesOnly)
{
    TestManager a;
    int changes = 0;
    boost::signals2::scoped_connection conn = g_uiSignals.NetworkActiveChanged.connect([&](bool) { ++changes; });
    a.connman->SetNetworkActive(false);
    a.connman->SetNetworkActive(false);
    EXPECT_EQ(changes, 1);
    a.connman->SetNetworkActive(true);
    EXPECT_EQ(changes, 2);
}

TEST_F(ConnmanTest, PeriodicDumpEndsWithStop)
{
    TestManager a;
    gListenEnabled = false;
    std::thread service([&] { a.scheduler.ServiceQueue(); });
    a.connman->SetDumpIntervalForTests(20);
    ASSERT_TRUE(a.Start());
    const fs::path peers = a.Dir() / "peers.dat";
    fs::remove(peers);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(peers); })); // the dump runs
    a.connman->Interrupt();
    a.connman->Stop();
    a.connman.reset(); // the manager is gone
    fs::remove(peers);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(fs::exists(peers)); // no dump after Stop
    a.scheduler.Stop(false);
    service.join();
    a.connman.reset(new CConnman(1, 2)); // for the fixture's destructor
}

TEST_F(ConnmanTest, UploadTarget)
{
    TestManager a;
    CConnman& c = *a.connman;
    const int64_t now = 1700000000;
    SetMockedTime(now);
    EXPECT_FALSE(c.IsUploadTargetReached(true)); // no target
    c.SetUploadTarget(100 * 1024 * 1024);
    c.SetUploadTimeframe(86400);
    SetMockedTime(now + 43200); // 12 hours left: 72 blocks of 6000000 bytes exceed the target
    EXPECT_EQ(c.UploadTimeLeftInCycle(), 43200u);
    EXPECT_TRUE(c.IsUploadTargetReached(true));
    EXPECT_FALSE(c.IsUploadTargetReached(false));
    c.CountBytesSent(1000);
    EXPECT_EQ(c.UploadBytesLeft(), 100u * 1024 * 1024 - 1000);
    SetMockedTime(now + 86401); // the cycle is over: a new one holds only the new bytes
    c.CountBytesSent(500);
    EXPECT_EQ(c.UploadBytesLeft(), 100u * 1024 * 1024 - 500);
    EXPECT_EQ(c.TotalBytesSent(), 1500u);
}

namespace {

CEvictionCandidate Candidate(NodeId id, int64_t connected, uint64_t group)
{
    return CEvictionCandidate{id, connected, INT64_MAX, 0, 0, false, false, false, CPeerAddress(), group};
}

} // namespace

TEST(ConnmanEviction, TwentyPlainCandidatesAreAllProtected)
{
    std::vector<CEvictionCandidate> v;
    for (int i = 0; i < 20; ++i) {
        v.push_back(Candidate(i, 1000 + i, 100 + i));
        v.back().nBestPingUsec = i;
    }
    NodeId out = -1;
    EXPECT_FALSE(SelectPeerToEvict(v, out));
    // One more, younger, slower and of a lower group: it is the only one left and goes.
    v.push_back(Candidate(20, 5000, 1));
    EXPECT_TRUE(SelectPeerToEvict(v, out));
    EXPECT_EQ(out, 20);
}

TEST(ConnmanEviction, YoungestOfTheGroupWithTheLatestYoungestMember)
{
    std::vector<CEvictionCandidate> v;
    // Twenty peers the rules protect: high group keys, low pings, recent
    // transactions, recent blocks.
    for (int i = 0; i < 20; ++i) {
        CEvictionCandidate c = Candidate(100 + i, 500, 100 + i);
        if (i < 8) c.nBestPingUsec = i;
        if (i >= 8 && i < 12) c.nLastNewTxTime = 1000 + i;
        if (i >= 12 && i < 16) c.nLastNewBlockTime = 1000 + i;
        v.push_back(c);
    }
    // Two groups of six; the six oldest are protected as the older half.
    const int64_t groupX[] = {10, 11, 12, 20, 21, 22};
    const int64_t groupY[] = {13, 14, 15, 23, 24, 25};
    for (int i = 0; i < 6; ++i) {
        v.push_back(Candidate(i, groupX[i], 1));
        v.push_back(Candidate(10 + i, groupY[i], 2));
    }
    NodeId out = -1;
    ASSERT_TRUE(SelectPeerToEvict(v, out));
    EXPECT_EQ(out, 15); // group 2's member connected at 25
}

TEST(ConnmanEviction, LargestGroupWinsOverYoungerSmallOne)
{
    std::vector<CEvictionCandidate> v;
    for (int i = 0; i < 20; ++i) {
        CEvictionCandidate c = Candidate(100 + i, 500, 1000 + i);
        if (i < 8) c.nBestPingUsec = i;
        if (i >= 8 && i < 12) c.nLastNewTxTime = 1000 + i;
        if (i >= 12 && i < 16) c.nLastNewBlockTime = 1000 + i;
        v.push_back(c);
    }
    // After the older half goes: group 1 has three members, group 2 one (the youngest of all).
    const int64_t times[] = {1, 2, 3, 4, 30, 31, 32, 40};
    const uint64_t groups[] = {3, 3, 3, 3, 1, 1, 1, 2};
    for (int i = 0; i < 8; ++i) v.push_back(Candidate(i, times[i], groups[i]));
    NodeId out = -1;
    ASSERT_TRUE(SelectPeerToEvict(v, out));
    EXPECT_EQ(out, 6);
}

TEST(ConnmanInactivity, RulesUnderAnInjectedClock)
{
    connman_test::UseNetwork("regtest");
    struct Case {
        const char* name;
        int64_t age;      // seconds since the connection was made
        int64_t sinceRecv; // -1: never
        int64_t sinceSend; // -1: never
        int version;
        int64_t pingAgeUsec; // 0: no ping outstanding
        bool handshake;
        InactivityReason expect;
        const char* line;
    };
    const Case cases[] = {
        {"grace", 60, -1, -1, 70015, 0, false, InactivityReason::NONE, nullptr},
        {"silent", 61, -1, 1, 70015, 0, true, InactivityReason::NO_FIRST_MESSAGE,
         "socket no message in first 60 seconds, 0 1 from 3\n"},
        {"send", 5000, 1, 1201, 70015, 0, true, InactivityReason::SEND_TIMEOUT, "socket sending timeout: 1201s\n"},
        {"old peer stays", 5000, 1300, 1, 60000, 0, true, InactivityReason::NONE, nullptr},
        {"old peer goes", 9000, 5401, 1, 60000, 0, true, InactivityReason::RECV_TIMEOUT,
         "socket receive timeout: 5401s\n"},
        {"modern peer goes", 5000, 1201, 1, 60001, 0, true, InactivityReason::RECV_TIMEOUT,
         "socket receive timeout: 1201s\n"},
        {"ping answered", 5000, 1, 1, 70015, 0, true, InactivityReason::NONE, nullptr},
        {"ping", 5000, 1, 1, 70015, 1201000000, true, InactivityReason::PING_TIMEOUT, "ping timeout: 1201.000000s\n"},
        {"handshake", 5000, 1, 1, 70015, 0, false, InactivityReason::HANDSHAKE_TIMEOUT,
         "version handshake timeout from 3\n"},
    };
    for (const Case& c : cases) {
        CNode node(3, 0, 0, INVALID_SOCKET, CPeerAddress(), 0, 0, CPeerAddress(), "x", true);
        const int64_t now = node.nConnectedTime + c.age;
        const int64_t nowUsec = now * 1000000;
        node.nLastRecvTime = c.sinceRecv < 0 ? 0 : now - c.sinceRecv;
        node.nLastSendTime = c.sinceSend < 0 ? 0 : now - c.sinceSend;
        node.nPeerVersion = c.version;
        if (c.pingAgeUsec) {
            node.nPingNonce = 42;
            node.nPingStartUsec = nowUsec - c.pingAgeUsec;
        }
        node.fHandshakeComplete = c.handshake;
        net_test::LogCapture log(static_cast<uint32_t>(LogCategory::Net));
        EXPECT_EQ(CheckPeerInactivity(node, now, nowUsec), c.expect) << c.name;
        if (c.line) {
            EXPECT_TRUE(log.Has(c.line)) << c.name << ": " << log.Text();
        }
    }
}

// Every peer can time out in each of these ways, one per connection it
// opens: many of them at once write a bounded number of lines, and each is
// still disconnected.
TEST(ConnmanInactivity, LinesOfManyTimedOutPeersAreBounded)
{
    connman_test::UseNetwork("regtest");
    struct Case {
        const char* line;
        InactivityReason expect;
        void (*arrange)(CNode&, int64_t now, int64_t nowUsec);
    };
    const Case cases[] = {
        {"socket sending timeout", InactivityReason::SEND_TIMEOUT,
         [](CNode& n, int64_t now, int64_t) { n.nLastSendTime = now - 1201; }},
        {"socket receive timeout", InactivityReason::RECV_TIMEOUT,
         [](CNode& n, int64_t now, int64_t) { n.nLastRecvTime = now - 1201; }},
        {"ping timeout", InactivityReason::PING_TIMEOUT,
         [](CNode& n, int64_t, int64_t nowUsec) {
             n.nPingNonce = 42;
             n.nPingStartUsec = nowUsec - 1201000000;
         }},
        {"version handshake timeout", InactivityReason::HANDSHAKE_TIMEOUT,
         [](CNode& n, int64_t, int64_t) { n.fHandshakeComplete = false; }},
    };
    net_test::LogCapture log;
    const int peers = 50;
    for (const Case& c : cases) {
        for (int i = 0; i < peers; ++i) {
            CNode node(i, 0, 0, INVALID_SOCKET, CPeerAddress(), 0, 0, CPeerAddress(), "x", true);
            const int64_t now = node.nConnectedTime + 5000;
            const int64_t nowUsec = now * 1000000;
            node.nLastRecvTime = now - 1;
            node.nLastSendTime = now - 1;
            node.nPeerVersion = 70015;
            node.fHandshakeComplete = true;
            c.arrange(node, now, nowUsec);
            EXPECT_EQ(CheckPeerInactivity(node, now, nowUsec), c.expect) << c.line;
        }
        const size_t written = yelt_test::CountOf(log.Text(), c.line);
        EXPECT_GE(written, 1u) << c.line;
        EXPECT_LE(written, LogRateLimiter::DEFAULT_BURST) << c.line;
    }
}

TEST_F(ConnmanTest, NetworkThreadThatThrowsIsLoggedAndStopsTheNode)
{
    const uint16_t port = FreePort();
    TestManager server;
    std::atomic<int> shutdowns{0};
    server.options.requestShutdown = [&shutdowns] { ++shutdowns; };
    server.options.vBindEndpoints = {Loopback(port)};
    server.proc.throwOnPing = true;
    net_test::LogCapture log;
    ASSERT_TRUE(server.Start());

    TestManager client;
    gListenEnabled = false;
    client.options.vAddNodeList = {"127.0.0.1:" + std::to_string(port)};
    ASSERT_TRUE(client.Start());
    ASSERT_TRUE(WaitFor([&] { return shutdowns.load() == 1; }));
    ASSERT_TRUE(WaitFor([&] { return log.Has("msghand thread failed, requesting shutdown"); }));
    EXPECT_TRUE(log.Has("processor broke")) << log.Text();
}

namespace {

// Lowers the descriptor limit so that no new descriptor can be opened.
class NoFreeDescriptors
{
public:
    NoFreeDescriptors()
    {
        EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &m_old), 0);
        const int lowest = ::dup(0); // the lowest free number
        ::close(lowest);
        struct rlimit lim = m_old;
        lim.rlim_cur = static_cast<rlim_t>(lowest);
        EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &lim), 0);
    }
    ~NoFreeDescriptors() { Restore(); }
    void Restore()
    {
        if (m_restored) return;
        m_restored = true;
        EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &m_old), 0);
    }

private:
    struct rlimit m_old {};
    bool m_restored = false;
};

using yelt_test::CountOf;

// A read-only descriptor on the file the captured log writes to, the only
// file named debug.log this process holds open.
int ReopenCapturedLog()
{
    for (int fd = 0; fd < 1024; ++fd) {
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        char target[4096];
        const ssize_t n = ::readlink(link.c_str(), target, sizeof(target) - 1);
        if (n <= 0) continue;
        const std::string name(target, static_cast<size_t>(n));
        const std::string suffix = "/debug.log";
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return ::open(link.c_str(), O_RDONLY | O_CLOEXEC);
        }
    }
    return -1;
}

std::string ReadAll(int fd)
{
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::pread(fd, buf, sizeof(buf), static_cast<off_t>(text.size()));
        if (n <= 0) return text;
        text.append(buf, static_cast<size_t>(n));
    }
}

} // namespace

TEST_F(ConnmanTest, AcceptOutOfDescriptorsBacksOffAndAcceptsLater)
{
    const uint16_t port = FreePort();
    TestManager server;
    server.options.vBindEndpoints = {Loopback(port)};
    net_test::LogCapture log;
    ASSERT_TRUE(server.Start());
    // The limit is the whole process's: the threads are under way first, as
    // a sanitizer's own checks in a thread that starts late need descriptors.
    ASSERT_TRUE(WaitFor([&] {
        return log.Has("net thread start") && log.Has("addcon thread start") && log.Has("msghand thread start");
    }));

    // The client's descriptor exists before the limit drops; only the
    // server's accept needs a new one.
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    // The log is read through a descriptor taken now: none can be opened later.
    const int logFd = ReopenCapturedLog();
    ASSERT_GE(logFd, 0);
    {
        NoFreeDescriptors limit;
        const auto limited = std::chrono::steady_clock::now();
        ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
        const bool failed = WaitUpTo(300, [&] { return CountOf(ReadAll(logFd), "socket error accept failed") >= 1; });
        limit.Restore();
        const auto held =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - limited);
        ASSERT_TRUE(failed) << log.Text();
        // Paced by the back-off, not a loop of them: at most one failed
        // accept per back-off period the limit lasted, however long that was.
        const size_t failures = CountOf(log.Text(), "socket error accept failed");
        EXPECT_LE(failures, 1u + static_cast<size_t>(held.count() / ACCEPT_BACKOFF_MS)) << held.count() << " ms";
    }
    ::close(logFd);
    // Once descriptors are free again the waiting connection is taken.
    EXPECT_TRUE(WaitFor([&] { return server.connman->CountPeers(CConnman::CONNECTIONS_IN) == 1; }));
    ::close(client);
}

namespace {

// A SOCKS5 proxy on the loopback that completes every CONNECT without
// going anywhere: it records the destination and holds the connection open,
// so automatic outbound choice can be watched without leaving the machine.
class RecordingProxy
{
public:
    RecordingProxy()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
        EXPECT_EQ(::listen(m_listen, 16), 0);
        socklen_t len = sizeof(a);
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~RecordingProxy()
    {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        ::close(m_listen);
        for (int fd : m_held) ::close(fd);
    }
    CNetEndpoint Endpoint() const { return Loopback(m_port); }
    std::vector<std::string> Destinations()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_destinations;
    }

private:
    static bool ReadFull(int fd, unsigned char* p, size_t n)
    {
        while (n > 0) {
            const ssize_t r = ::recv(fd, p, n, 0);
            if (r <= 0) return false;
            p += r;
            n -= static_cast<size_t>(r);
        }
        return true;
    }
    // One SOCKS5 exchange: no authentication, CONNECT, success.
    bool Handshake(int fd, std::string& dest)
    {
        unsigned char b[300];
        if (!ReadFull(fd, b, 2) || b[0] != 5 || !ReadFull(fd, b + 2, b[1])) return false;
        const unsigned char method[2] = {5, 0};
        if (::send(fd, method, 2, MSG_NOSIGNAL) != 2) return false;
        if (!ReadFull(fd, b, 4) || b[1] != 1) return false;
        std::string host;
        if (b[3] == 1) {
            if (!ReadFull(fd, b, 4)) return false;
            host = std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
                   std::to_string(b[3]);
        } else if (b[3] == 3) {
            if (!ReadFull(fd, b, 1) || !ReadFull(fd, b + 1, b[0])) return false;
            host.assign(reinterpret_cast<const char*>(b + 1), b[0]);
        } else {
            return false;
        }
        unsigned char port[2];
        if (!ReadFull(fd, port, 2)) return false;
        dest = host + ":" + std::to_string(port[0] << 8 | port[1]);
        const unsigned char reply[10] = {5, 0, 0, 1, 0, 0, 0, 0, 0, 0};
        if (::send(fd, reply, sizeof(reply), MSG_NOSIGNAL) != sizeof(reply)) return false;
        // One message from the far end, or the manager drops the connection
        // as silent after its first minute, which a slow run may outlast.
        const std::vector<unsigned char> payload(8, 0x50);
        std::vector<unsigned char> msg = BuildMessageHeader("ping", payload);
        msg.insert(msg.end(), payload.begin(), payload.end());
        return ::send(fd, msg.data(), msg.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(msg.size());
    }
    void Serve()
    {
        while (!m_stop) {
            const int c = ::accept(m_listen, nullptr, nullptr);
            if (c < 0) return;
            std::string dest;
            if (Handshake(c, dest)) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_destinations.push_back(dest);
                m_held.push_back(c);
            } else {
                ::close(c);
            }
        }
    }

    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::string> m_destinations;
    std::vector<int> m_held;
};

CPeerAddress KnownAddress(const std::string& ip, uint64_t services, int64_t seen)
{
    CPeerAddress a(CNetEndpoint(Addr(ip), GetGlobalChainParams().P2pPort()), services);
    a.nTimeSeen = static_cast<uint32_t>(seen);
    return a;
}

std::string GroupOf(const std::string& dest)
{
    // The /16 of an IPv4 destination "a.b.c.d:port".
    const size_t second = dest.find('.', dest.find('.') + 1);
    return dest.substr(0, second);
}

// An address book with a fixed bucket key. Under the manager's own random
// key two of a handful of addresses now and then draw the same slot, and the
// book keeps only one of them; under a fixed key the slots never change.
class FixedKeyBook : public CAddrMan
{
public:
    FixedKeyBook() { bucketKey = uint256S("6f7574626f756e642063686f69636520746573742062756b6b6574206b657921"); }
};

// Whether the fixed seeds were added in this process: they are added at most
// once per run, so a repeated test finds them taken already.
bool g_fixedSeedsAddedInProcess = false;

class OutboundChoiceTest : public ConnmanTest
{
protected:
    void SetUp() override
    {
        ConnmanTest::SetUp();
        ASSERT_TRUE(SetNetworkProxy(NET_IP4, CProxySetting(proxy.Endpoint(), false)));
        gListenEnabled = false;
        // The pass markers are names; without lookups they fail at once.
        g_argStore.OverrideArg("-dns", "0");
        manager.options.fUseAddrManOutbound = true;
    }
    void TearDown() override
    {
        g_argStore.OverrideArg("-dns", "1");
        ConnmanTest::TearDown();
    }
    // The book the manager loads at its start, so the choice loop never runs
    // on a book still being filled. Each address comes from a source group of
    // its own; the book must hold every one of them.
    void WriteBook(const std::vector<CPeerAddress>& addrs)
    {
        FixedKeyBook book;
        for (size_t i = 0; i < addrs.size(); ++i) {
            book.AddAddress(addrs[i], Addr("8." + std::to_string(i + 1) + ".8.8"));
        }
        ASSERT_EQ(book.Count(), addrs.size()) << "two addresses share a slot under the fixed key";
        ASSERT_TRUE(CPeersFile(manager.Dir()).Write(book));
    }
    // Waits until the choice loop has made n whole passes from now on. Each
    // pass first takes one queued one-shot destination, so once the last of
    // n + 1 markers is tried, the passes that took the others have ended.
    bool WaitForPasses(int n, const net_test::LogCapture& log)
    {
        static int serial = 0;
        std::string last;
        for (int i = 0; i <= n; ++i) {
            last = "pass-" + std::to_string(++serial) + ".invalid";
            manager.connman->QueueOneShot(last);
        }
        return WaitUpTo(300, [&] { return log.Has("trying connection " + last + " lastseen=0.0hrs"); });
    }

    RecordingProxy proxy;
    TestManager manager;
};

} // namespace

TEST_F(OutboundChoiceTest, OneConnectionPerGroupAndOnlyToFullNodes)
{
    const int64_t now = CurrentTimeSeconds();
    const uint64_t full = REQUIRED_OUTBOUND_SERVICES;
    std::vector<CPeerAddress> addrs;
    for (int i = 1; i <= 3; ++i) addrs.push_back(KnownAddress("20.1.0." + std::to_string(i), full, now - 600));
    addrs.push_back(KnownAddress("30.2.0.1", full, now - 600));
    addrs.push_back(KnownAddress("40.3.0.1", full, now - 600));
    // Lacks a required service: never an automatic outbound peer.
    addrs.push_back(KnownAddress("50.4.0.1", NODE_NETWORK, now - 600));
    ASSERT_NO_FATAL_FAILURE(WriteBook(addrs));
    net_test::LogCapture log(static_cast<uint32_t>(LogCategory::Net));
    ASSERT_TRUE(manager.Start());
    ASSERT_EQ(manager.connman->CountKnownAddresses(), addrs.size());
    // A draw that hits a taken group ends that pass, so this takes a few passes.
    ASSERT_TRUE(WaitUpTo(300, [&] { return proxy.Destinations().size() >= 3; })) << proxy.Destinations().size();
    ASSERT_TRUE(WaitUpTo(300, [&] { return manager.connman->CountPeers(CConnman::CONNECTIONS_OUT) == 3; }));
    // More passes of the choice loop add nothing: every address left shares a
    // group with a peer or lacks a service.
    ASSERT_TRUE(WaitForPasses(3, log)) << log.Text();
    const std::vector<std::string> dests = proxy.Destinations();
    std::set<std::string> groups;
    for (const std::string& d : dests) {
        EXPECT_TRUE(groups.insert(GroupOf(d)).second) << "second peer in the group of " << d;
        EXPECT_NE(GroupOf(d), "50.4") << d;
        EXPECT_EQ(d.substr(d.find(':') + 1), std::to_string(GetGlobalChainParams().P2pPort())) << d;
    }
    EXPECT_EQ(groups, (std::set<std::string>{"20.1", "30.2", "40.3"}));
    EXPECT_EQ(manager.connman->CountPeers(CConnman::CONNECTIONS_OUT), 3u);
}

TEST_F(OutboundChoiceTest, FeelerGoesToANewFullNodeAddress)
{
    // No regular outbound slot: every automatic connection is a feeler. The
    // first one is due at once because the loop's clock starts in the past.
    SetMockedTime(CurrentTimeSeconds() - 86400);
    const int64_t now = CurrentTimeSeconds();
    manager.options.nMaxOutboundPeers = 0;
    // In the book before the start: the first feeler pass must find them,
    // as the next one comes minutes later.
    ASSERT_NO_FATAL_FAILURE(
        WriteBook({KnownAddress("60.5.0.1", NODE_NETWORK, now - 600), KnownAddress("70.6.0.1", 0, now - 600)}));
    net_test::LogCapture log(static_cast<uint32_t>(LogCategory::Net));
    ASSERT_TRUE(manager.Start());
    ASSERT_EQ(manager.connman->CountKnownAddresses(), 2u);
    ASSERT_TRUE(WaitUpTo(300, [&] { return !proxy.Destinations().empty(); }));
    const std::string dest = proxy.Destinations()[0];
    EXPECT_EQ(GroupOf(dest), "60.5") << "a feeler needs the network service";
    EXPECT_TRUE(WaitUpTo(300, [&] { return log.Has("Making feeler connection to 60.5.0.1:"); })) << log.Text();
    CNode* peer = nullptr;
    ASSERT_TRUE(
        WaitUpTo(300, [&] { return (peer = manager.connman->FindPeerByAddress(Addr("60.5.0.1"))) != nullptr; }));
    EXPECT_TRUE(peer->fFeelerConnection);
    EXPECT_FALSE(peer->fInbound);
}

TEST_F(OutboundChoiceTest, EmptyAddressBookFallsBackToFixedSeedsAfterAMinute)
{
    const int64_t start = 1700000000;
    SetMockedTime(start);
    net_test::LogCapture log(static_cast<uint32_t>(LogCategory::Net));
    ASSERT_TRUE(manager.Start());
    ASSERT_TRUE(WaitForPasses(1, log)) << log.Text();
    EXPECT_FALSE(log.Has("Adding fixed seed nodes")) << "not before a minute has passed";
    SetMockedTime(start + 61);
    const bool first = !g_fixedSeedsAddedInProcess;
    if (first) {
        ASSERT_TRUE(WaitUpTo(300, [&] {
            return log.Has("Adding fixed seed nodes as DNS doesn't seem to be available.\n");
        })) << log.Text();
        g_fixedSeedsAddedInProcess = true;
    }
    // Added once per run only: passes after it (or, in a repeated run, any
    // pass) add them no more.
    ASSERT_TRUE(WaitForPasses(2, log)) << log.Text();
    EXPECT_EQ(CountOf(log.Text(), "Adding fixed seed nodes"), first ? 1u : 0u);
    // The network's fixed seed list (empty on this network) is what the book holds then.
    EXPECT_EQ(manager.connman->CountKnownAddresses(), first ? GetGlobalChainParams().FixedSeeds().size() : 0u);
}
