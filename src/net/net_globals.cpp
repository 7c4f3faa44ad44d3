/*
 * Defines the shared networking globals, with CConnman complete for unique_ptr's deleter.
 */
#include <net/net_globals.h>

#include <net/connman.h>

std::unique_ptr<CConnman> g_connman;
std::string g_userAgent;
std::atomic<bool> g_allowNameLookup{true};
std::atomic<bool> g_relayTransactions{true};
