#include <rpc/argcheck.h>

#include <cstdint>

#include <rpc/protocol.h>
#include <util/args.h>
#include <util/chainparamsbase.h>
#include <util/strencodings.h>
#include <util/strformat.h>

namespace {

const char* TypeText(UniValue::VType type)
{
    switch (type) {
    case UniValue::VNULL: return "null";
    case UniValue::VOBJ: return "object";
    case UniValue::VARR: return "array";
    case UniValue::VSTR: return "string";
    case UniValue::VNUM: return "number";
    case UniValue::VBOOL: return "bool";
    }
    return "null";
}

// The value's string, or empty for any other type; checked to be hex.
std::string HexText(const UniValue& value, const std::string& name)
{
    const std::string text = value.isStr() ? value.get_str() : std::string();
    if (!IsHexString(text)) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, name + " must be hexadecimal string (not '" + text + "')");
    }
    return text;
}

} // namespace

void CheckRPCParamType(const UniValue& value, UniValue::VType expected)
{
    if (value.type() != expected) {
        throw MakeRPCErrorObject(RPC_ERR_TYPE,
                                 FormatString("Expected type %s, got %s", TypeText(expected), TypeText(value.type())));
    }
}

void CheckRPCParamTypes(const UniValue& params, const std::list<UniValue::VType>& types, bool allowNull)
{
    size_t i = 0;
    for (const UniValue::VType type : types) {
        if (i >= params.size()) break;
        const UniValue& value = params[i++];
        if (allowNull && value.isNull()) continue;
        CheckRPCParamType(value, type);
    }
}

void CheckRPCObjectTypes(const UniValue& object, const std::map<std::string, RPCTypeSpec>& types, bool allowNull,
                         bool strict)
{
    for (const auto& [name, spec] : types) {
        const UniValue& member = find_value(object, name);
        if (!allowNull && member.isNull()) throw MakeRPCErrorObject(RPC_ERR_TYPE, "Missing " + name);
        if (spec.anyType || member.type() == spec.type || (allowNull && member.isNull())) continue;
        throw MakeRPCErrorObject(RPC_ERR_TYPE, FormatString("Expected type %s for %s, got %s", TypeText(spec.type),
                                                            name, TypeText(member.type())));
    }
    if (!strict) return;
    for (const std::string& key : object.getKeys()) {
        if (types.count(key) == 0) throw MakeRPCErrorObject(RPC_ERR_TYPE, "Unexpected key " + key);
    }
}

CAmount ParseAmountValue(const UniValue& value)
{
    if (!value.isNum() && !value.isStr()) throw MakeRPCErrorObject(RPC_ERR_TYPE, "Amount is not a number or string");
    int64_t amount = 0;
    if (!ParseFixedPointText(value.getValStr(), 8, &amount)) throw MakeRPCErrorObject(RPC_ERR_TYPE, "Invalid amount");
    if (!MoneyRange(amount)) throw MakeRPCErrorObject(RPC_ERR_TYPE, "Amount out of range");
    return amount;
}

uint256 ParseHashParam(const UniValue& value, const std::string& name)
{
    const std::string text = HexText(value, name);
    if (text.size() != 64) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER,
                                 FormatString("%s must be of length %d (not %d)", name, 64, text.size()));
    }
    uint256 hash;
    hash.SetHexString(text);
    return hash;
}

uint256 ParseHashField(const UniValue& object, const std::string& member)
{
    return ParseHashParam(find_value(object, member), member);
}

std::vector<unsigned char> ParseHexParam(const UniValue& value, const std::string& name)
{
    return DecodeHexString(HexText(value, name));
}

std::vector<unsigned char> ParseHexField(const UniValue& object, const std::string& member)
{
    return ParseHexParam(find_value(object, member), member);
}

bool IsDeprecatedRPCAllowed(const std::string& method)
{
    for (const std::string& name : g_argStore.GetArgList("-deprecatedrpc")) {
        if (name == method) return true;
    }
    return false;
}

int GetRPCSerializationFlags()
{
    return g_argStore.GetInt64Arg("-rpcserialversion", 1) == 0 ? 0x40000000 : 0;
}

std::string BuildCliExample(const std::string& method, const std::string& args)
{
    return "> yeltcoin-cli " + method + " " + args + "\n";
}

std::string BuildCurlExample(const std::string& method, const std::string& args)
{
    // The port a user of this network can copy: its default RPC port (the
    // main network's before one is chosen).
    const int port = HaveGlobalBaseParams() ? GetGlobalBaseParams().RpcPort()
                                            : CreateBaseChainParams(CHAIN_NAME_MAIN)->RpcPort();
    return "> curl --user myusername --data-binary '{\"jsonrpc\": \"1.0\", \"id\":\"curltest\", \"method\": \"" + method +
           "\", \"params\": [" + args + "] }' -H 'content-type: text/plain;' http://127.0.0.1:" + std::to_string(port) +
           "/\n";
}

std::string BuildHelpExamples(const std::string& method, const std::string& args)
{
    return BuildHelpExamples(method, args, args);
}

std::string BuildHelpExamples(const std::string& method, const std::string& cliArgs, const std::string& rpcArgs)
{
    return "\nExamples:\n" + BuildCliExample(method, cliArgs) + BuildCurlExample(method, rpcArgs);
}
