#include <node/peer_logic.h>

#include <consensus/chainparams.h>
#include <net/connman.h>
#include <net/framing.h>
#include <validation/validationinterface.h>

namespace {

// Stand-in until the peer protocol is in the tree: peers connect, and what
// they send is read and dropped so their buffers never fill.
class PlaceholderPeerEvents final : public NetEventsInterface, public CValidationInterface
{
public:
    explicit PlaceholderPeerEvents(CConnman& connman) : m_connman(connman) {}
    bool ProcessMessages(CNode* pnode, std::atomic<bool>& interrupt) override
    {
        CReceivedMessage msg(GetGlobalChainParams().MessageStart());
        while (!interrupt && m_connman.NextReceivedMessage(pnode, msg)) {
        }
        return false;
    }
    bool SendMessages(CNode*, std::atomic<bool>&) override { return false; }
    void OnPeerConnected(CNode*) override {}
    void OnPeerDisconnected(NodeId, bool&) override {}

private:
    CConnman& m_connman;
};

class PlaceholderPeerLogic final : public PeerLogicHandle
{
public:
    explicit PlaceholderPeerLogic(CConnman& connman) : m_events(connman) {}
    NetEventsInterface* Events() override { return &m_events; }
    CValidationInterface* Listener() override { return &m_events; }

private:
    PlaceholderPeerEvents m_events;
};

} // namespace

std::unique_ptr<PeerLogicHandle> MakePeerLogic(CConnman& connman, CScheduler& scheduler)
{
    (void)scheduler;
    return std::make_unique<PlaceholderPeerLogic>(connman);
}
