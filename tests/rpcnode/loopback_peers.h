// Started connection managers on loopback for the command tests: a
// processor that finishes every handshake at once and exchanges nothing.
#ifndef YELT_TESTS_RPCNODE_LOOPBACK_PEERS_H
#define YELT_TESTS_RPCNODE_LOOPBACK_PEERS_H

#include <net/connman.h>
#include <net/localaddr.h>
#include <net/netbase.h>
#include <util/scheduler.h>
#include <util/version.h>

#include "common/test_util.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace loopback_peers {

inline uint16_t FreePort()
{
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    socklen_t len = sizeof(a);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

inline bool WaitFor(const std::function<bool()>& cond)
{
    for (int i = 0; i < 1000; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return cond();
}

// Finishes every handshake at once; no messages are exchanged.
class HandshakeOnly : public NetEventsInterface
{
public:
    bool ProcessMessages(CNode*, std::atomic<bool>&) override { return false; }
    bool SendMessages(CNode*, std::atomic<bool>&) override { return true; }
    void OnPeerConnected(CNode* pnode) override
    {
        pnode->fHandshakeComplete = true;
        pnode->nPeerVersion = PEER_PROTOCOL_VERSION;
    }
    void OnPeerDisconnected(NodeId, bool&) override {}
};

struct Manager {
    Manager()
    {
        connman = std::make_unique<CConnman>(11, 22);
        connman->SetDataDirectory(boost::filesystem::path(dir.path().string()));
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
    yelt_test::TempDir dir;
    CScheduler scheduler;
    HandshakeOnly proc;
    std::unique_ptr<CConnman> connman;
    CConnman::StartOptions options;
};

// g_connman with one outbound peer: a listening manager and the node's own.
struct ConnectedNode {
    Manager server;
    Manager client;
    std::string peerText;

    // Starts both, installs the client as g_connman and connects it once.
    bool Start()
    {
        const uint16_t port = FreePort();
        peerText = "127.0.0.1:" + std::to_string(port);
        server.options.vBindEndpoints = {ParseNumericEndpoint("127.0.0.1", port)};
        gListenEnabled = true;
        if (!server.connman->Start(server.scheduler, server.options)) return false;
        gListenEnabled = false;
        if (!client.connman->Start(client.scheduler, client.options)) return false;
        g_connman = std::move(client.connman);
        g_connman->OpenOutboundConnection(CPeerAddress(), false, nullptr, peerText.c_str(), false, false, true);
        return WaitFor([] { return g_connman->CountPeers(CConnman::CONNECTIONS_ALL) == 1; });
    }
    void Stop()
    {
        if (g_connman) {
            g_connman->Interrupt();
            g_connman->Stop();
            g_connman.reset();
        }
        server.connman->Interrupt();
        server.connman->Stop();
        InterruptProxyReads(false);
        gListenEnabled = true;
    }
};

} // namespace loopback_peers

#endif
