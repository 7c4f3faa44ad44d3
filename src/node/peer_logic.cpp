/*
 * Wraps the peer message processor in a PeerLogicHandle, so that one object receives the network
 * events and also serves as the validation listener.
 */
#include <node/peer_logic.h>

#include <net/connman.h>
#include <peerlogic/net_processing.h>
#include <policy/txmempool.h>

namespace {

class NodePeerLogic final : public PeerLogicHandle
{
public:
    NodePeerLogic(CConnman& connman, CScheduler& scheduler) : m_logic(&connman, scheduler)
    {
        m_logic.SetMempool(&mempool);
    }
    // Its periodic tasks end before the object goes.
    ~NodePeerLogic() override { m_logic.CancelScheduledTasks(); }
    NetEventsInterface* Events() override { return &m_logic; }
    CValidationInterface* Listener() override { return &m_logic; }

private:
    // Events() and Listener() both point into this member, so neither pointer may be used once the
    // handle is destroyed.
    PeerLogicValidation m_logic;
};

} // namespace

std::unique_ptr<PeerLogicHandle> MakePeerLogic(CConnman& connman, CScheduler& scheduler)
{
    return std::make_unique<NodePeerLogic>(connman, scheduler);
}
