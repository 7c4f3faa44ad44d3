// Node pieces for the GUI tests of the node views: a connection manager of
// the test's own installed as g_connman, with peers added by hand (none of
// its threads run) and its files in the test's temporary directory.
//
// GUI thread only; one at a time.
#ifndef YELT_TESTS_QT_COMMON_NODE_FIXTURE_H
#define YELT_TESTS_QT_COMMON_NODE_FIXTURE_H

#include <net/node.h>

#include <cstdint>
#include <string>

class CConnman;
class CConnNode;

namespace yelt_qttest {

struct PeerSpec {
    std::string ip = "10.0.0.1";
    uint16_t port = 18444;
    bool inbound = false;
    int64_t minPingUsec = INT64_MAX; // no ping yet
    uint64_t bytesSent = 0;
    uint64_t bytesReceived = 0;
    std::string userAgent;
};

class TestConnman
{
public:
    // Installs a fresh manager as g_connman, announcing to the UI hub.
    TestConnman();
    // Removes it again (g_connman is empty afterwards).
    ~TestConnman();
    TestConnman(const TestConnman&) = delete;
    TestConnman& operator=(const TestConnman&) = delete;

    CConnman& connman();
    // A connected peer with the next node id; owned by the manager.
    CConnNode* addPeer(const PeerSpec& spec);
};

} // namespace yelt_qttest

#endif
