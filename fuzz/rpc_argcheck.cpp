// Command arguments as the argument checks read them: the input is a JSON
// array whose members go through every check.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include <univalue.h>

#include <rpc/argcheck.h>

int FuzzRpcArgCheck(const uint8_t* data, size_t size)
{
    UniValue value;
    if (!value.read(std::string(reinterpret_cast<const char*>(data), size)) || !value.isArray()) return 0;
    for (size_t i = 0; i < value.size(); ++i) {
        const UniValue& member = value[i];
        try {
            const CAmount amount = ParseAmountValue(member);
            if (!MoneyRange(amount)) __builtin_trap();
        } catch (const UniValue&) {
        }
        try {
            (void)ParseHashParam(member, "hash");
        } catch (const UniValue&) {
        }
        try {
            (void)ParseHexParam(member, "hex");
        } catch (const UniValue&) {
        }
        try {
            CheckRPCObjectTypes(member, {{"a", RPCTypeSpec(UniValue::VNUM)}, {"b", RPCTypeSpec(UniValue::VSTR)}},
                                (i & 1) != 0, (i & 2) != 0);
        } catch (const UniValue&) {
        } catch (const std::exception&) {
            // A member that is no object: the JSON library's own error,
            // which the command table turns into -1.
        }
    }
    try {
        CheckRPCParamTypes(value, {UniValue::VSTR, UniValue::VNUM, UniValue::VOBJ}, true);
    } catch (const UniValue&) {
    }
    return 0;
}
