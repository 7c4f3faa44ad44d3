// How the commands reach the node's connection manager. Internal to the
// rpcnode library.
#ifndef YELT_RPCNODE_CONNMAN_ACCESS_H
#define YELT_RPCNODE_CONNMAN_ACCESS_H

class CConnman;

namespace rpcnode {

/**
 * The node's connection manager (g_connman). Throws RPC_ERR_P2P_DISABLED
 * "Error: Peer-to-peer functionality missing or disabled" when the node
 * runs without one.
 */
CConnman& RequireConnman();

} // namespace rpcnode

#endif // YELT_RPCNODE_CONNMAN_ACCESS_H
