// The JSON-RPC message layer: the request every command receives, reading a
// request object, reply and error objects, the error codes, and the two
// client-side helpers (building a request, ordering a batch reply).
//
// Everything here is stateless and may run on any thread. An RPC error is
// raised by throwing the error object itself (a UniValue with "code" and
// "message"); callers catch UniValue apart from std::exception.
#ifndef YELT_RPC_PROTOCOL_H
#define YELT_RPC_PROTOCOL_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <univalue.h>

// Error codes of the node's JSON-RPC interface.
enum RPCErrorCode : int {
    RPC_ERR_PARSE = -32700,
    RPC_ERR_INVALID_REQUEST = -32600,
    RPC_ERR_METHOD_NOT_FOUND = -32601,
    RPC_ERR_INVALID_PARAMS = -32602,
    RPC_ERR_INTERNAL = -32603,
    RPC_ERR_MISC = -1,
    RPC_ERR_SAFE_MODE = -2,
    RPC_ERR_TYPE = -3,
    RPC_ERR_WALLET = -4,
    RPC_ERR_INVALID_ADDRESS_OR_KEY = -5,
    RPC_ERR_INSUFFICIENT_FUNDS = -6,
    RPC_ERR_OUT_OF_MEMORY = -7,
    RPC_ERR_INVALID_PARAMETER = -8,
    RPC_ERR_NOT_CONNECTED = -9,
    RPC_ERR_IN_INITIAL_DOWNLOAD = -10,
    RPC_ERR_INVALID_ACCOUNT_NAME = -11,
    RPC_ERR_KEYPOOL_RAN_OUT = -12,
    RPC_ERR_UNLOCK_NEEDED = -13,
    RPC_ERR_PASSPHRASE_INCORRECT = -14,
    RPC_ERR_WRONG_ENCRYPTION_STATE = -15,
    RPC_ERR_ENCRYPTION_FAILED = -16,
    RPC_ERR_WALLET_NOT_FOUND = -18,
    RPC_ERR_WALLET_NOT_SPECIFIED = -19,
    RPC_ERR_DATABASE = -20,
    RPC_ERR_DESERIALIZATION = -22,
    RPC_ERR_ALREADY_ADDED = -23,
    RPC_ERR_NODE_NOT_ADDED = -24,
    RPC_ERR_VERIFY = -25,
    RPC_ERR_IN_WARMUP = -28,
    RPC_ERR_NODE_NOT_CONNECTED = -29,
    RPC_ERR_INVALID_IP_OR_SUBNET = -30,
    RPC_ERR_P2P_DISABLED = -31,
    RPC_ERR_METHOD_DEPRECATED = -32,
};

// One call as every command actor receives it. A fresh request has a null
// id and params, an empty method, uri and authUser, and helpRequested and
// unauthenticated false.
// Copies are full value copies.
class JSONRPCRequest
{
public:
    UniValue id;
    std::string method;
    UniValue params;
    bool helpRequested = false;
    std::string uri;      // the HTTP path the call arrived on
    std::string authUser; // the user that passed authorisation
    // Set by the HTTP endpoint for a call it let in without credentials (a
    // -rpcpublicmethod): such a call never reaches a wallet, it sees the
    // node as if none were loaded.
    bool unauthenticated = false;

    // Fills id, method and params from one request object. Throws an error
    // object (-32600) for a malformed request; id is set before any check
    // after the object test, so the error reply can carry it.
    void Parse(const UniValue& request);
};

// {"code": code, "message": message}
UniValue MakeRPCErrorObject(int code, const std::string& message);

// {"cn_code": code, "code": code, "message": message}: the error form of the
// pool-style commands, answered with HTTP status 200.
UniValue MakeCryptoNoteRPCError(int code, const std::string& message);

// {"result", "error", "id"}; result is null whenever error is not null.
UniValue MakeJSONRPCReplyObject(const UniValue& result, const UniValue& error, const UniValue& id);

// value.write(), made valid UTF-8 whatever bytes its strings hold: the
// library writes string bytes above 0x7f as they are, and a stored name or
// value read from a damaged file must not make a client refuse the reply.
// Every such byte is inside a string, so the text stays JSON.
std::string WriteJSONText(const UniValue& value);

// The reply object in compact form followed by "\n".
std::string FormatJSONRPCReply(const UniValue& result, const UniValue& error, const UniValue& id);

// The most JSON values (arrays, objects, their keys and scalars, all counted)
// the server parses of one request body. Parsed, each costs about a hundred
// bytes whatever its text, so a body of small values (a batch of zeros)
// would cost some fifty times its length: a body that may hold more is
// refused before it is parsed.
static constexpr size_t MAX_JSON_RPC_BODY_VALUES = 1000000;

// The values and keys text, read as JSON, may hold: each opening bracket,
// comma and colon outside strings, and one for the text itself. Never fewer
// than valid JSON holds, at most twice as many, and never more than one a
// byte and one for the whole. It stops counting past most (the result is
// then most + 1). Any bytes; it does not check that they are JSON.
[[nodiscard]] size_t CountJSONValueStarts(std::string_view text, size_t most);
// Whether that count passes most.
[[nodiscard]] bool JSONMayHoldMoreValuesThan(std::string_view text, size_t most);

// Client side: {"method", "params", "id"}.
UniValue MakeJSONRPCRequestObject(const std::string& method, const UniValue& params, const UniValue& id);

// Client side: the members of a batch reply placed at the index of their
// "id" in a vector of count values (unfilled slots stay null). Throws
// std::runtime_error for a reply that is not an array, a member that is not
// an object or an id outside [0, count).
std::vector<UniValue> ProcessJSONRPCBatchReply(const UniValue& reply, size_t count);

#endif
