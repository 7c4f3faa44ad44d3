// Client-side conversion of command-line argument texts into the JSON values
// a call carries. Parameters named in the conversion table are read as JSON
// (numbers, booleans, null, arrays, objects); every other text becomes a JSON
// string. The table is fixed at program start, so any thread may convert at
// any time without a lock.
#ifndef YELT_RPC_CLIENT_H
#define YELT_RPC_CLIENT_H

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <univalue.h>

// One row of the conversion table: the parameter at paramPosition (from 0)
// of commandName, also known by argName in a named call, is read as JSON.
struct CRPCConversionRow {
    std::string commandName;
    int paramPosition;
    std::string argName;
};

// The positional and the named sets built from the fixed rows.
class CRPCConversionTable
{
public:
    CRPCConversionTable();
    [[nodiscard]] bool ConvertsPosition(const std::string& command, int position) const;
    [[nodiscard]] bool ConvertsName(const std::string& command, const std::string& name) const;

private:
    std::set<std::pair<std::string, int>> m_positions;
    std::set<std::pair<std::string, std::string>> m_names;
};

extern const CRPCConversionTable rpcConversionTable;

// The one JSON value the text spells (5, true, null, "x", [..], {..}).
// Throws std::runtime_error "Error parsing JSON:<text>" otherwise.
UniValue ParseLooseJsonValue(const std::string& text);

// One array element per text, in order. Throws std::runtime_error (nothing
// is returned) when a converted text is not JSON.
UniValue ConvertRPCParams(const std::string& method, const std::vector<std::string>& texts);

// An object from texts of the form name=value (split at the first '='); a
// repeated name keeps its place and takes the later value. Throws
// std::runtime_error for a text without '=' or a converted value that is not
// JSON.
UniValue ConvertRPCNamedParams(const std::string& method, const std::vector<std::string>& texts);

#endif
