// The node's one connection manager as the command handlers reach it.
//
// Start-up points it at the manager it creates before the RPC warm-up ends
// and clears it before destroying the manager (after the RPC server has
// stopped). Null while there is none: commands that need peers then answer
// -31 "Error: Peer-to-peer functionality missing or disabled". Written only
// while no command runs.
#ifndef YELT_NET_CONNMAN_GLOBAL_H
#define YELT_NET_CONNMAN_GLOBAL_H

class CConnman;

extern CConnman* g_connman;

#endif // YELT_NET_CONNMAN_GLOBAL_H
