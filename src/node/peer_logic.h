// Where start-up makes the peer message processor.
#ifndef YELT_NODE_PEER_LOGIC_H
#define YELT_NODE_PEER_LOGIC_H

#include <node/init.h>

class CConnman;
class CScheduler;

// The processor for connman, scheduling on scheduler.
std::unique_ptr<PeerLogicHandle> MakePeerLogic(CConnman& connman, CScheduler& scheduler);

#endif // YELT_NODE_PEER_LOGIC_H
