// The JSON-RPC endpoint on the HTTP server: credentials (a configured
// password or the cookie), HTTP Basic authorisation, single calls and
// batches through the command table, replies with the status each error
// kind calls for, and the timer factory that runs RPC timers on the loop.
#ifndef YELT_RPC_HTTPRPC_H
#define YELT_RPC_HTTPRPC_H

#include <cstdint>
#include <string>

#include <univalue.h>

class HTTPRequest;

// Sets up the credentials (writing the cookie when -rpcpassword is empty),
// checks and logs the -rpcpublicmethod names, registers the handler for "/",
// "/json_rpc" and "/wallet/..." and installs the timer factory. Needs
// SetupHTTPServer first. False (reason shown) ends start-up.
[[nodiscard]] bool StartJSONRPCService();
void InterruptJSONRPCService();
// Removes the handlers and the timer factory.
void StopJSONRPCService();

// The handler of the three paths; true when a call or batch ran and its 200
// reply went out. Runs on HTTP worker threads.
bool HandleJSONRPCRequest(HTTPRequest* request, const std::string& pathRemainder);

// One error reply: status 400 for -32600, 404 for -32601, 200 for an error
// with a "cn_code", 500 otherwise.
void SendJSONRPCErrorReply(HTTPRequest* request, const UniValue& error, const UniValue& id);

// Compares a and b with work that depends only on a's length.
[[nodiscard]] bool ConstantTimeEquals(const std::string& a, const std::string& b);

// Pause before a failed login is answered, 250 ms unless a test shortens it.
void TEST_SetAuthFailureDelay(int64_t millis);

#endif
