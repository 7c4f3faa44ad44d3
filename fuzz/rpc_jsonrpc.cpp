// A request body as the JSON-RPC endpoint reads it: JSON, then a single call
// (through the named-argument mapping and the command table) or a batch.
// Only the control rows are registered, and the shutdown hook is not set, so
// `stop` changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>

#include <univalue.h>

#include <rpc/protocol.h>
#include <rpc/server.h>

int FuzzRpcJsonRpc(const uint8_t* data, size_t size)
{
    if (GetRPCWarmupState(nullptr)) EndRPCWarmup();

    UniValue value;
    if (!value.read(std::string(reinterpret_cast<const char*>(data), size))) return 0;
    JSONRPCRequest request;
    try {
        if (value.isObject()) {
            request.Parse(value);
            (void)FormatJSONRPCReply(g_rpcCommandTable.Execute(request), NullUniValue, request.id);
        } else if (value.isArray()) {
            (void)ExecuteJSONRPCBatch(g_rpcCommandTable, request, value);
            // The client side of a batch reads the same array back.
            (void)ProcessJSONRPCBatchReply(value, value.size());
        }
    } catch (const UniValue& error) {
        (void)FormatJSONRPCReply(NullUniValue, error, request.id);
    } catch (const std::exception&) {
    }
    return 0;
}
