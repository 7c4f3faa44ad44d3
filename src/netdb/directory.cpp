#include <netdb/directory.h>

#include <netdb/netdb_rpc.h>
#include <netdb/node_table.h>
#include <netdb/sqlite_helper.h>

#include <consensus/validation.h>
#include <rpc/argcheck.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <util/bytetext.h>

#include <stdexcept>

namespace {

const char* const GROUPS_BY_NODE =
    "select n.yelt_id, m.yelt_value from node n join node m on m.yelt_id = n.yelt_id "
    "where n.yelt_key = ? and m.yelt_key = '_YELT_NAME_' "
    "group by n.yelt_id, m.yelt_value order by n.yelt_id, m.yelt_value";

const char* const GROUPS_BY_OVC =
    "select min(a.yelt_id), m.yelt_value from node a join node m on m.yelt_id = a.yelt_id "
    "where a.yelt_key = ? and m.yelt_key = '_YELT_NAME_' "
    "and a.yelt_value in (select b.yelt_id from node b where b.yelt_key = ?) "
    "group by m.yelt_value order by m.yelt_value";

SQLiteRows Query(SQLiteHelper& helper, const char* sql, const std::vector<SQLiteValue>& values)
{
    SQLiteRows rows;
    if (helper.QueryRows(sql, values, CollectRowsCallback, &rows) != 0) rows.clear();
    return rows;
}

UniValue Reply(const SQLiteRows& rows)
{
    UniValue out(UniValue::VARR);
    for (const auto& row : rows) {
        UniValue obj(UniValue::VOBJ);
        // Rows hold chain bytes, which need not be UTF-8.
        obj.pushKV("id", ToValidUtf8(row.size() > 0 ? row[0] : ""));
        obj.pushKV("name", ToValidUtf8(row.size() > 1 ? row[1] : ""));
        out.push_back(obj);
    }
    return out;
}

void CommonChecks(const JSONRPCRequest& request)
{
    CheckRPCParamTypes(request.params, {UniValue::VSTR});
    CheckRPCParamType(request.params[0], UniValue::VSTR);
    if (InInitialBlockDownload()) {
        throw MakeRPCErrorObject(RPC_ERR_IN_INITIAL_DOWNLOAD, "Yelt is downloading blocks...");
    }
    ThrowIfSafeMode();
}

UniValue yelt_get_by_node(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 1) {
        throw std::runtime_error(
            "yelt_get_by_node \"node_address\"\n\nGet yelt list of the given node_address.\n\nArguments:\n"
            "1. \"node_address\"            (string, required) the node_address to get yelt id list \n\n"
            "Result: a list of yelt id for node_address belongs to\n[\n" +
            KeyValueResultHelp("  ", ",") + "  ...\n]\n\nExamples:\n" +
            BuildCliExample("yelt_get_by_node", "\"node_address\" ") +
            BuildCurlExample("yelt_get_by_node", "\"node_address\" "));
    }
    CommonChecks(request);
    const std::string address = request.params[0].get_str();
    SQLiteHelper helper;
    SQLiteRows rows;
    if (helper.OpenDatabase(NodeDatabasePath().string()) == 0) rows = QueryGroupsByNode(helper, address);
    return Reply(rows);
}

UniValue yelt_get_by_ovc(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 2) {
        throw std::runtime_error(
            "yelt_get_by_ovc \"ovc_address\"\n\nGet yelt list of the given ovc_address.\n\nArguments:\n"
            "1. \"ovc_address\"            (string, required) the ovc_address to get yelt id list \n\n"
            "Result: a list of yelt id for ovc_address assigned to\n[\n" +
            KeyValueResultHelp("  ", ",") + "  ...\n]\n\nExamples:\n" +
            BuildCliExample("yelt_get_by_ovc", "\"ovc_address\" ") +
            BuildCurlExample("yelt_get_by_ovc", "\"ovc_address\" "));
    }
    CommonChecks(request);
    const std::string address = request.params[0].get_str();
    const std::string listKey = "_OVC_" + request.params[1].get_str() + "_LIST_";
    SQLiteHelper helper;
    SQLiteRows rows;
    if (helper.OpenDatabase(NodeDatabasePath().string()) == 0) rows = QueryGroupsByOvc(helper, address, listKey);
    return Reply(rows);
}

const CRPCCommand g_directoryRows[] = {
    {"netdb", "yelt_get_by_node", &yelt_get_by_node, {"node_address"}},
    {"netdb", "yelt_get_by_ovc", &yelt_get_by_ovc, {"node_address", "OVC name"}},
};

} // namespace

int CollectRowsCallback(void* ctx, int ncols, char** values, char** /*names*/)
{
    if (!ctx || ncols <= 0) return 0;
    auto* rows = static_cast<SQLiteRows*>(ctx);
    rows->emplace_back();
    for (int i = 0; i < ncols; ++i) rows->back().push_back(values[i] ? values[i] : "");
    return 0;
}

SQLiteRows QueryGroupsByNode(SQLiteHelper& helper, const std::string& address)
{
    return Query(helper, GROUPS_BY_NODE, {address});
}

SQLiteRows QueryGroupsByOvc(SQLiteHelper& helper, const std::string& address, const std::string& listKey)
{
    return Query(helper, GROUPS_BY_OVC, {listKey, address});
}

void RegisterNetdbDirectoryRpcCommands(CRPCCommandTable& table)
{
    RegisterRPCCommandRows(table, g_directoryRows, 2);
}
