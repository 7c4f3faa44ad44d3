#include <netdb/groupinfo.h>

#include <netdb/netdb_rpc.h>
#include <netdb/node_table.h>
#include <netdb/sqlite_helper.h>

#include <coins/coins.h>
#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <rpc/argcheck.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <util/bytetext.h>
#include <validation/chainstate.h>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace {

const char* const GROUPS_BY_OVR =
    "select min(n.yelt_id), m.yelt_value from node n join node m on m.yelt_id = n.yelt_id "
    "where m.yelt_key = '_YELT_NAME_' and n.yelt_value in ("
    "select c.yelt_id from node c where c.yelt_key = ? and c.yelt_value in ("
    "select h.yelt_id from node h where h.yelt_key = ?)) "
    "group by m.yelt_value order by m.yelt_value";

const std::string NAME_KEY = "_YELT_NAME_";
const std::string OVC_NAME_KEY = "_OVC_NAME_";

bool Has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }
std::string ListKey(const std::string& app) { return "_OVC_" + app + "_LIST_"; }
std::string OvrKey(const std::string& app) { return "_OVR_" + app + "_LIST_"; }

UniValue Entry(const std::string& key, const std::string& value)
{
    return MakeKeyValueEntry(YeltBytes(key.begin(), key.end()), YeltBytes(value.begin(), value.end()));
}

UniValue Group(const std::string& id, const std::string& name, const UniValue& nodes, const UniValue& ovcs)
{
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("id", ToValidUtf8(id));
    obj.pushKV("name", ToValidUtf8(name));
    obj.pushKV("nodes", nodes);
    obj.pushKV("ovcs", ovcs);
    return obj;
}

RecordList Records(const std::string& id)
{
    RecordList out;
    ListNamespaceRecords(id, out);
    return out;
}

// cliArgs as a shell passes them, rpcArgs as the JSON list of the call.
std::string Help(const std::string& head, const std::string& method, const std::string& cliArgs,
                 const std::string& rpcArgs)
{
    return head + KeyValueResultHelp("  ", ",") + "  ...\n]\n\nExamples:\n" + BuildCliExample(method, cliArgs) +
           BuildCurlExample(method, rpcArgs);
}

const std::string GROUPINFO_HELP =
    "yelt_get_groupinfo \"yelt_id\"\n\nQuery nodes information according to the yelt_id.\n\nArguments:\n"
    "1. \"yelt_id\"      (string, required) the yelt_id to get group info \n"
    "2. \"role\"         (numeric, required) role:0=client, 1=gateway, 2=ovc, 3=ovr \n"
    "3. \"adrress\"      (string, optional) The address(c2pkh) is only required by the end node \n\n"
    "Result: a list of node info for yeltid & appid\n[\n";
const std::string BY_NODE_HELP =
    "yelt_get_groupinfo_by_node \"node_address\"\n\nGet yelt list of the given node_address.\n\nArguments:\n"
    "1. \"node_address\"            (string, required) the node_address to get yelt_id list \n\n"
    "Result: a list of yelt id for node_address belongs to\n[\n";
const std::string BY_OVC_HELP =
    "yelt_get_groupinfo_by_ovc \"ovc_address\"\n\nGet yelt list of the given ovc_address.\n\nArguments:\n"
    "1. \"ovc_address\"       (string, required) the ovc_address to get yelt list \n"
    "2. \"app_name\"          (string, optional) app name (default: VLAN) \n\n"
    "Result: a list of yelt id for ovc_address assigned to\n[\n";
const std::string BY_OVR_HELP =
    "yelt_get_groupinfo_by_ovr \"ovr_address\"\n\nGet yelt list of the given ovr_address.\n\nArguments:\n"
    "1. \"ovr_address\"       (string, required) the ovr_address to get yelt list \n"
    "2. \"app_name\"          (string, optional) app name (default: VLAN) \n\n"
    "Result: a list of yelt id for ovr_address assigned to\n[\n";

void CatchingUpAndSafeMode()
{
    if (InInitialBlockDownload()) {
        throw MakeRPCErrorObject(RPC_ERR_IN_INITIAL_DOWNLOAD, "Yelt is downloading blocks...");
    }
    ThrowIfSafeMode();
}

// The shared opening of the query-based commands; the second argument is
// checked here only when checkSecond.
void CommonChecks(const JSONRPCRequest& request, bool checkSecond)
{
    CheckRPCParamTypes(request.params, {UniValue::VSTR});
    CheckRPCParamType(request.params[0], UniValue::VSTR);
    if (checkSecond && request.params.size() == 2) CheckRPCParamType(request.params[1], UniValue::VSTR);
    CatchingUpAndSafeMode();
}

template <typename QueryFn>
SQLiteRows RunQuery(QueryFn query)
{
    SQLiteHelper helper;
    SQLiteRows rows;
    if (helper.OpenDatabase(NodeDatabasePath().string()) == 0) rows = query(helper);
    return rows;
}

std::string AppArgument(const JSONRPCRequest& request)
{
    if (request.params.size() != 2) return "VLAN";
    CheckRPCParamType(request.params[1], UniValue::VSTR);
    return request.params[1].get_str();
}

UniValue yelt_get_groupinfo_by_node(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() < 1) {
        throw std::runtime_error(
            Help(BY_NODE_HELP, "yelt_get_groupinfo_by_node", "\"node_address\" ", "\"node_address\" "));
    }
    CommonChecks(request, true);
    const std::string address = request.params[0].get_str();
    const std::string app = request.params.size() == 2 ? request.params[1].get_str() : "";
    const std::string listKey = ListKey(app);
    const SQLiteRows rows = RunQuery([&](SQLiteHelper& h) { return QueryGroupsByNode(h, address); });

    UniValue reply(UniValue::VARR);
    for (const auto& row : rows) {
        if (row.size() < 2) continue;
        UniValue nodes(UniValue::VARR), ovcs(UniValue::VARR);
        std::map<std::string, std::string> refs;
        bool found = false;
        for (const auto& [key, value] : Records(row[0])) {
            if (key == NAME_KEY) continue;
            if (!app.empty() && Has(key, "_OVC_") && key != listKey) continue;
            if (Has(key, "_OVC_") && key != OVC_NAME_KEY) {
                refs.emplace(key, value);
            } else if (key == address) {
                nodes.push_back(Entry(key, value));
                found = true;
            }
        }
        if (!found) continue;
        for (const auto& ref : refs) {
            for (const auto& [key2, value2] : Records(ref.second)) {
                if (key2 == NAME_KEY) continue;
                if (!app.empty() && Has(key2, "_OVC_") && key2 != app) continue;
                if (Has(key2, "_OVR_")) continue;
                if (key2 != OVC_NAME_KEY) ovcs.push_back(Entry(key2, value2));
            }
        }
        reply.push_back(Group(row[0], row[1], nodes, ovcs));
    }
    return reply;
}

UniValue yelt_get_groupinfo_by_ovc(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() < 1 || request.params.size() > 2) {
        throw std::runtime_error(Help(BY_OVC_HELP, "yelt_get_groupinfo_by_ovc", "\"ovc_address\" \"app_name\"",
                                      "\"ovc_address\", \"app_name\""));
    }
    CommonChecks(request, false);
    const std::string address = request.params[0].get_str();
    const std::string app = AppArgument(request);
    const std::string listKey = ListKey(app);
    const std::string ovrKey = OvrKey(app);
    const SQLiteRows rows = RunQuery([&](SQLiteHelper& h) { return QueryGroupsByOvc(h, address, listKey); });

    UniValue reply(UniValue::VARR);
    for (const auto& row : rows) {
        if (row.size() < 2) continue;
        UniValue nodes(UniValue::VARR), ovcs(UniValue::VARR);
        std::map<std::string, std::string> refs;
        bool found = false;
        for (const auto& [key, value] : Records(row[0])) {
            if (key == NAME_KEY) continue;
            if (Has(key, "_OVC_") && key != listKey) continue;
            if (Has(key, "_OVC_")) {
                refs.emplace(key, value);
            } else if (!Has(key, "_OVR_")) {
                nodes.push_back(Entry(key, value));
            }
        }
        for (const auto& ref : refs) {
            for (const auto& [key2, value2] : Records(ref.second)) {
                if (key2 == NAME_KEY) continue;
                if (Has(key2, "_OVC_") && key2 != listKey) continue;
                if (key2 == ovrKey) {
                    for (const auto& [key3, value3] : Records(value2)) {
                        if (key3 != NAME_KEY && !Has(key3, "_OVR_")) nodes.push_back(Entry(key3, value3));
                    }
                } else {
                    ovcs.push_back(Entry(key2, value2));
                    found = true;
                }
            }
        }
        if (found) reply.push_back(Group(row[0], row[1], nodes, ovcs));
    }
    return reply;
}

UniValue yelt_get_groupinfo_by_ovr(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() < 1 || request.params.size() > 2) {
        throw std::runtime_error(Help(BY_OVR_HELP, "yelt_get_groupinfo_by_ovr", "\"ovr_address\" \"app_name\"",
                                      "\"ovr_address\", \"app_name\""));
    }
    CommonChecks(request, false);
    const std::string address = request.params[0].get_str();
    const std::string app = AppArgument(request);
    const std::string listKey = ListKey(app);
    const std::string ovrKey = OvrKey(app);
    const SQLiteRows rows = RunQuery([&](SQLiteHelper& h) { return QueryGroupsByOvr(h, address, ovrKey); });

    UniValue reply(UniValue::VARR);
    for (const auto& row : rows) {
        if (row.size() < 2) continue;
        UniValue nodes(UniValue::VARR), ovcs(UniValue::VARR);
        std::map<std::string, std::string> refs;
        bool found = false;
        for (const auto& [key, value] : Records(row[0])) {
            if (key == NAME_KEY) continue;
            if (Has(key, "_OVC_") && key != listKey) continue;
            if (Has(key, "_OVC_") && key != OVC_NAME_KEY) refs.emplace(key, value);
        }
        for (const auto& ref : refs) {
            for (const auto& [key2, value2] : Records(ref.second)) {
                if (key2 == NAME_KEY || Has(key2, "_OVC_")) continue;
                if (key2 == ovrKey) {
                    for (const auto& [key3, value3] : Records(value2)) {
                        if (key3 == NAME_KEY || Has(key3, "_OVR_") || key3 != address) continue;
                        nodes.push_back(Entry(key3, value3));
                        found = true;
                    }
                } else {
                    ovcs.push_back(Entry(key2, value2));
                }
            }
        }
        if (found) reply.push_back(Group(row[0], row[1], nodes, ovcs));
    }
    return reply;
}

int RoleArgument(const UniValue& v)
{
    if (!v.isStr()) return v.get_int();
    try {
        return std::stoi(v.get_str());
    } catch (const std::exception&) {
        throw std::runtime_error("stoi");
    }
}

UniValue yelt_get_groupinfo(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() < 2) {
        throw std::runtime_error(Help(GROUPINFO_HELP, "yelt_get_groupinfo", "\"yelt_id\" \"role\" \"adrress\"",
                                      "\"yelt_id\", \"role\", \"adrress\""));
    }
    CatchingUpAndSafeMode();
    UniValue reply(UniValue::VARR);
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    const std::string idList = request.params[0].get_str();
    const int role = RoleArgument(request.params[1]);
    std::string address;
    if (request.params.size() >= 3) {
        address = request.params[2].get_str();
    } else if (role != 2) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMETER, "The end node requires parameters:\"address\".");
    }
    const bool everyNode = role == 2;

    std::vector<std::string> entries;
    SplitByDelimiter(idList, ',', entries);
    std::string app = "VLAN";
    std::string name;
    for (const auto& entry : entries) {
        std::vector<std::string> pieces;
        SplitByDelimiter(entry, '|', pieces);
        const std::string id = pieces.empty() ? std::string() : pieces[0];
        if (pieces.size() > 1) app = pieces[1];
        const std::string listKey = ListKey(app);
        UniValue nodes(UniValue::VARR), ovcs(UniValue::VARR);
        for (const auto& [key, value] : Records(id)) {
            if (key == NAME_KEY) {
                name = value;
                continue;
            }
            if (Has(key, "_YELT_NAME_") || Has(key, "_OVC_NAME_")) continue;
            if (!app.empty() && Has(key, "_OVC_") && key != listKey) continue;
            if (!Has(key, "_OVC_")) {
                if (everyNode || key == address) nodes.push_back(Entry(key, value));
                continue;
            }
            for (const auto& [key2, value2] : Records(value)) {
                if (Has(key2, "_YELT_NAME_") || Has(key2, "_OVC_NAME_")) continue;
                if (!app.empty() && Has(key2, "_OVC_") && key2 != listKey) continue;
                if (!Has(key2, "_OVR_")) {
                    ovcs.push_back(Entry(key2, value2));
                    continue;
                }
                for (const auto& [key3, value3] : Records(value2)) {
                    if (key3 == NAME_KEY || Has(key3, "_OVR_")) continue;
                    if (everyNode || key3 == address) nodes.push_back(Entry(key3, value3));
                }
            }
        }
        reply.push_back(Group(id, name, nodes, ovcs));
    }
    return reply;
}

const CRPCCommand g_groupInfoRows[] = {
    {"netdb", "yelt_get_groupinfo", &yelt_get_groupinfo, {"yelt_id", "group name"}},
    {"netdb", "yelt_get_groupinfo_by_node", &yelt_get_groupinfo_by_node, {"node_address"}},
    {"netdb", "yelt_get_groupinfo_by_ovc", &yelt_get_groupinfo_by_ovc, {"ovc_address", "ovc_name"}},
    {"netdb", "yelt_get_groupinfo_by_ovr", &yelt_get_groupinfo_by_ovr, {"ovr_address", "ovr_name"}},
};

} // namespace

void ListNamespaceRecords(const std::string& idText, RecordList& out)
{
    if (InInitialBlockDownload()) return;
    YeltBytes ns;
    if (!ParseNamespaceId(idText, GetGlobalChainParams(), ns)) return;
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    if (!pcoinsTip) return;
    std::unique_ptr<CYeltIterator> it = pcoinsTip->IterateKeys(ns);
    if (!it) return;
    YeltBytes key;
    CYeltRecord record;
    while (it->next(key, record)) {
        out.emplace_back(std::string(key.begin(), key.end()), std::string(record.value.begin(), record.value.end()));
    }
}

SQLiteRows QueryGroupsByOvr(SQLiteHelper& helper, const std::string& address, const std::string& ovrKey)
{
    SQLiteRows rows;
    if (helper.QueryRows(GROUPS_BY_OVR, {ovrKey, address}, CollectRowsCallback, &rows) != 0) rows.clear();
    return rows;
}

void RegisterNetdbGroupInfoRpcCommands(CRPCCommandTable& table)
{
    RegisterRPCCommandRows(table, g_groupInfoRows, sizeof(g_groupInfoRows) / sizeof(g_groupInfoRows[0]));
}
