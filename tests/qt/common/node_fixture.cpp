/*
 * Installs a CConnman as the global g_connman for as long as a TestConnman lives, and feeds it
 * hand-built peers. The constructor creates the manager, then gives it a data directory and its
 * options. After that, addPeer builds a node without a socket, fills its statistics from the spec
 * and hands it over.
 */
#include "common/node_fixture.h"

#include "common/qt_test.h"

#include <compat/sockets.h>
#include <net/connman.h>
#include <net/framing.h>
#include <net/netbase.h>
#include <util/ui_interface.h>

#include <QDir>

namespace yelt_qttest {

TestConnman::TestConnman()
{
    g_connman = std::make_unique<CConnman>(0x1234, 0x5678);
    const QString dir = TempRoot() + QStringLiteral("/connman");
    QDir().mkpath(dir);
    g_connman->SetDataDirectory(dir.toStdString());
    CConnman::StartOptions options;
    options.nMaxPeers = 125;
    options.nMaxOutboundPeers = 8;
    options.pUiSignals = &g_uiSignals;
    g_connman->ApplyOptionsForTests(options);
}

TestConnman::~TestConnman() { g_connman.reset(); }

CConnman& TestConnman::connman() { return *g_connman; }

CConnNode* TestConnman::addPeer(const PeerSpec& spec)
{
    const NodeId id = g_connman->NewPeerId();
    CNetAddress ip;
    ResolveHostAddress(spec.ip, ip, false);
    const CPeerAddress addr(CNetEndpoint(ip, spec.port), NODE_NONE);
    // The id also feeds the 1000 + id argument, so id 3 gives 1003.
    auto* node = new CConnNode(id, NODE_NONE, 0, INVALID_SOCKET, addr, 0, 1000 + uint64_t(id), CPeerAddress(), "",
                               spec.inbound);
    node->nBestPingUsec = spec.minPingUsec;
    node->nBytesSent = spec.bytesSent;
    node->nBytesReceived = spec.bytesReceived;
    node->strUserAgentClean = spec.userAgent;
    g_connman->AddPeerForTests(node);
    return node;
}

} // namespace yelt_qttest
