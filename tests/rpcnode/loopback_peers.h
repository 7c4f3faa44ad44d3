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

using yelt_test::FreePort;
using yelt_test::WaitFor;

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

    // Starts both and installs the client as g_connman, not yet connected.
    bool Listen()
    {
        const uint16_t port = FreePort();
        peerText = "127.0.0.1:" + std::to_string(port);
        server.options.vBindEndpoints = {ParseNumericEndpoint("127.0.0.1", port)};
        gListenEnabled = true;
        if (!server.connman->Start(server.scheduler, server.options)) return false;
        gListenEnabled = false;
        if (!client.connman->Start(client.scheduler, client.options)) return false;
        g_connman = std::move(client.connman);
        return true;
    }
    // Listen(), then connects the client to the server once.
    bool Start()
    {
        if (!Listen()) return false;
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
