// The node's connection manager and the network settings start-up reads
// from the options, for the peer logic and the network commands.
//
// Thread-safety: start-up sets them before the network threads start and
// shutdown clears g_connman after they stopped; in between they are read only.
#ifndef YELT_NET_NET_GLOBALS_H
#define YELT_NET_NET_GLOBALS_H

#include <atomic>
#include <memory>
#include <string>

class CConnman;

/** The connection manager; null before start-up and after shutdown. */
extern std::unique_ptr<CConnman> g_connman;
/** The user-agent text announced to peers ("-uacomment" included). */
extern std::string g_userAgent;
/** Host names may be resolved ("-dns", default on). */
extern std::atomic<bool> g_allowNameLookup;
/** Transactions are relayed (not "-blocksonly"). */
extern std::atomic<bool> g_relayTransactions;

#endif // YELT_NET_NET_GLOBALS_H
