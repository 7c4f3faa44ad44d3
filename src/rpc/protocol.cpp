/*
 * Turns JSON values into calls and replies and back, and estimates how many values a text holds
 * before it is parsed. On the server side a body is counted first, each request object is then
 * read by Parse, and the outcome is written as a reply with WriteJSONText making its bytes valid
 * UTF-8. Malformed requests leave as thrown error objects, while the client-side batch helper
 * throws std::runtime_error. Nothing is shared between calls, so the functions need no locks.
 */
#include <rpc/protocol.h>

#include <algorithm>
#include <stdexcept>

#include <util/bytetext.h>
#include <util/logging.h>
#include <util/strencodings.h>

void JSONRPCRequest::Parse(const UniValue& request)
{
    if (!request.isObject()) throw MakeRPCErrorObject(RPC_ERR_INVALID_REQUEST, "Invalid Request object");

    // The id comes first so that every later error of this call carries it.
    id = find_value(request, "id");

    const UniValue& methodValue = find_value(request, "method");
    if (methodValue.isNull()) throw MakeRPCErrorObject(RPC_ERR_INVALID_REQUEST, "Missing method");
    if (!methodValue.isStr()) throw MakeRPCErrorObject(RPC_ERR_INVALID_REQUEST, "Method must be a string");
    method = methodValue.get_str();
    // The name is the caller's text: only safe characters reach the log.
    LogCategoryMessage(LogCategory::Rpc, "ThreadRPCServer method=%s\n", FilterToSafeChars(method));

    // An absent params and an explicit null both arrive here as null and become an empty array, so
    // a command can ask for params.size() without testing the type first. An object is kept as it
    // is: its names are matched to positions later, when the command's row is known.
    const UniValue& paramsValue = find_value(request, "params");
    if (paramsValue.isArray() || paramsValue.isObject()) {
        params = paramsValue;
    } else if (paramsValue.isNull()) {
        params = UniValue(UniValue::VARR);
    } else {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_REQUEST, "Params must be an array or object");
    }
}

UniValue MakeRPCErrorObject(int code, const std::string& message)
{
    UniValue error(UniValue::VOBJ);
    error.pushKV("code", code);
    error.pushKV("message", message);
    return error;
}

UniValue MakeCryptoNoteRPCError(int code, const std::string& message)
{
    UniValue error(UniValue::VOBJ);
    error.pushKV("cn_code", code);
    error.pushKV("code", code);
    error.pushKV("message", message);
    return error;
}

UniValue MakeJSONRPCReplyObject(const UniValue& result, const UniValue& error, const UniValue& id)
{
    UniValue reply(UniValue::VOBJ);
    reply.pushKV("result", error.isNull() ? result : NullUniValue);
    reply.pushKV("error", error);
    reply.pushKV("id", id);
    return reply;
}

std::string WriteJSONText(const UniValue& value)
{
    std::string text = value.write();
    // Most replies are ASCII: those need no second copy.
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? text : ToValidUtf8(text);
}

// Keys and their order must stay those of MakeJSONRPCReplyObject. Result 5 with a null error and
// id 1 gives {"result":5,"error":null,"id":1} and a newline.
std::string FormatJSONRPCReply(const UniValue& result, const UniValue& error, const UniValue& id)
{
    // The compact text of MakeJSONRPCReplyObject's object, written piece by
    // piece: building that object would first copy the whole result.
    std::string out = "{\"result\":";
    out += error.isNull() ? WriteJSONText(result) : std::string("null");
    out += ",\"error\":";
    out += WriteJSONText(error);
    out += ",\"id\":";
    out += WriteJSONText(id);
    out += "}\n";
    return out;
}

UniValue MakeJSONRPCRequestObject(const std::string& method, const UniValue& params, const UniValue& id)
{
    UniValue request(UniValue::VOBJ);
    request.pushKV("method", method);
    request.pushKV("params", params);
    request.pushKV("id", id);
    return request;
}

std::vector<UniValue> ProcessJSONRPCBatchReply(const UniValue& reply, size_t count)
{
    if (!reply.isArray()) throw std::runtime_error("Batch must be an array");
    std::vector<UniValue> ordered(count);
    for (size_t i = 0; i < reply.size(); ++i) {
        const UniValue& member = reply[i];
        // A missing or non-integer id makes get_int throw as well. With count 2, id -1 becomes
        // 4294967295 and fails the test below.
        if (!member.isObject()) throw std::runtime_error("Batch member must be object");
        // A negative id compares as a huge unsigned value and is refused too.
        const size_t index = static_cast<size_t>(static_cast<unsigned int>(find_value(member, "id").get_int()));
        if (index >= count) throw std::runtime_error("Batch member id larger than size");
        // When two members carry the same id, the later one replaces the earlier.
        ordered[index] = member;
    }
    return ordered;
}

// Traced on [1,2]: the bracket counts one, the text itself one and the comma one, giving 3 for the
// array and its two numbers. An empty array gives 2, one more than it holds, since a bracket
// counts as if an element followed.
size_t CountJSONValueStarts(std::string_view text, size_t most)
{
    size_t count = 0;
    bool any = false;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Without this skip an escaped quote would seem to end the string, and the commas
                // after it would be counted.
                ++i; // the escaped character, whatever it is
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
        case ' ': case '\t': case '\n': case '\r':
            continue;
        case '"':
            inString = true;
            break;
        case '[': case '{': case ',': case ':':
            if (++count > most) return count;
            break;
        default:
            break;
        }
        // Reached by the first byte that is not blank, so empty or blank text counts 0.
        if (!any) {
            any = true;
            if (++count > most) return count;
        }
    }
    return count;
}

bool JSONMayHoldMoreValuesThan(std::string_view text, size_t most)
{
    return CountJSONValueStarts(text, most) > most;
}
