// The body of the "getzmqnotifications" command: the live publishers of
// g_zmqNotifier with their types and endpoints.
#ifndef YELT_ZMQ_ZMQRPC_H
#define YELT_ZMQ_ZMQRPC_H

#include <string>

#include <univalue.h>

/** The command's help text, up to and including "Examples:\n". */
extern const char* const GETZMQNOTIFICATIONS_HELP;

/**
 * An array of {"type", "address"} objects, one per live publisher of
 * g_zmqNotifier in its order; empty without an interface. A help request
 * or any parameter throws std::runtime_error with the help text followed by
 * examples (the command-line and HTTP example lines of the RPC layer).
 * Any thread, without cs_main.
 */
UniValue getzmqnotifications(const UniValue& params, bool fHelp, const std::string& examples);

#endif // YELT_ZMQ_ZMQRPC_H
