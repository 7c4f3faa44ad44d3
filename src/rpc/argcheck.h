// Uniform checks and conversions of command arguments, and the two example
// lines that end most help texts. Every failure is thrown as an error object.
// Stateless; any thread.
#ifndef YELT_RPC_ARGCHECK_H
#define YELT_RPC_ARGCHECK_H

#include <list>
#include <map>
#include <string>
#include <vector>

#include <univalue.h>

#include <util/amount.h>
#include <util/uint256.h>

// The expected type of one object member; anyType lets every type pass.
struct RPCTypeSpec {
    bool anyType;
    UniValue::VType type;
    RPCTypeSpec() : anyType(true), type(UniValue::VNULL) {}
    RPCTypeSpec(UniValue::VType t, bool any = false) : anyType(any), type(t) {}
};

// Throws -3 "Expected type <expected>, got <actual>".
void CheckRPCParamType(const UniValue& value, UniValue::VType expected);

// Checks params[i] against types[i] while both exist; with allowNull a null
// parameter passes. Missing parameters are not an error.
void CheckRPCParamTypes(const UniValue& params, const std::list<UniValue::VType>& types, bool allowNull = false);

// Checks the members named by types (in name order): -3 "Missing <name>" for
// a null or absent member unless allowNull, -3 "Expected type <t> for <name>,
// got <t>" for a wrong type; with strict, then -3 "Unexpected key <name>" for
// a member that types does not name.
void CheckRPCObjectTypes(const UniValue& object, const std::map<std::string, RPCTypeSpec>& types,
                         bool allowNull = false, bool strict = false);

// An amount in pennik from a JSON number (read from its own text, never
// through a double) or a string of coins with at most 8 decimals. Throws -3
// "Amount is not a number or string", "Invalid amount" or "Amount out of
// range" (outside 0..MAX_AMOUNT).
CAmount ParseAmountValue(const UniValue& value);

// A 256-bit hash from 64 hex digits (the usual reversed byte order). Throws
// -8 "<name> must be hexadecimal string (not '<text>')" or "<name> must be
// of length 64 (not <n>)".
uint256 ParseHashParam(const UniValue& value, const std::string& name);
uint256 ParseHashField(const UniValue& object, const std::string& member);

// Bytes from a hex string of any even length; the same hex error as above.
std::vector<unsigned char> ParseHexParam(const UniValue& value, const std::string& name);
std::vector<unsigned char> ParseHexField(const UniValue& object, const std::string& member);

// Whether -deprecatedrpc names the method.
[[nodiscard]] bool IsDeprecatedRPCAllowed(const std::string& method);

// 0x40000000 (leave witness data out) when -rpcserialversion=0, else 0.
int GetRPCSerializationFlags();

// "> yeltcoin-cli <method> <args>\n"
std::string BuildCliExample(const std::string& method, const std::string& args);
// The curl line of a raw call with args as the params list.
std::string BuildCurlExample(const std::string& method, const std::string& args);
// The "Examples:" block that ends a help text: both lines above.
std::string BuildHelpExamples(const std::string& method, const std::string& args);
// The same, where the two lines need different texts: cliArgs as a shell
// passes them (space-separated words), rpcArgs as the JSON list of params
// (comma-separated JSON values).
std::string BuildHelpExamples(const std::string& method, const std::string& cliArgs, const std::string& rpcArgs);

#endif
