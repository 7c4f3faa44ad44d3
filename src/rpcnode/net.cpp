/*
 * Answers the peer-to-peer commands of the RPC server: it turns requests into calls on the
 * connection manager and turns what that returns into JSON. A handler first tests for help or
 * wrong arguments, then fetches the manager through RequireConnman, which throws when there is
 * none; getnetworkinfo instead tests g_connman itself and leaves out what it cannot know. Peer and
 * ban lists are copied into local containers before the JSON is built. Failures leave as
 * exceptions, either plain help text or an error object with a code, and commands with nothing to
 * report return null. The handlers are private to this unit and become reachable only through the
 * row table passed on by RegisterNetworkRpcCommands.
 */
#include <rpcnode/connman_access.h>
#include <rpcnode/register.h>

#include <consensus/validation.h>
#include <net/banlist.h>
#include <net/connman.h>
#include <net/localaddr.h>
#include <net/netaddress.h>
#include <net/netbase.h>
#include <net/node.h>
#include <net/timedata.h>
#include <peerlogic/net_processing.h>
#include <policy/feerate.h>
#include <policy/policy.h>
#include <primitives/core_io.h>
#include <rpc/argcheck.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <util/strformat.h>
#include <util/utiltime.h>
#include <util/version.h>
#include <util/warnings.h>
#include <validation/admission.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

// Gives handlers a reference they can use without a null test of their own. Call it after the help
// check, so that help text can still be had when networking is disabled. The reference points at
// the object g_connman owns, so it must not be kept beyond the running command.
CConnman& rpcnode::RequireConnman()
{
    // Without this test the dereference below would be undefined behaviour on a node that runs
    // without a connection manager.
    if (!g_connman) {
        throw MakeRPCErrorObject(RPC_ERR_P2P_DISABLED, "Error: Peer-to-peer functionality missing or disabled");
    }
    return *g_connman;
}

using rpcnode::RequireConnman;

namespace {

// Pads the service bits to sixteen hex digits, the full width of 64 bits, so that the text has a
// fixed length: 1033 (0x409) becomes "0000000000000409". Text also spares clients that read JSON
// numbers as doubles from losing high bits.
std::string ServicesHex(uint64_t services) { return FormatString("%016x", services); }

// Counts inbound and outbound connections together, as CONNECTIONS_ALL asks for both directions.
UniValue getconnectioncount(const JSONRPCRequest& request)
{
    // Help and a wrong argument count share one exit: the usage text is thrown as a plain
    // runtime_error, while operational failures in the other handlers throw an error object with a
    // code. The remaining handlers follow the same pattern.
    if (request.helpRequested || request.params.size() != 0) {
        throw std::runtime_error("getconnectioncount\n\nReturns the number of connections to other nodes.\n\nResult:\n"
                                 "n          (numeric) The connection count\n\nExamples:\n" +
                                 BuildCliExample("getconnectioncount", "") + BuildCurlExample("getconnectioncount", ""));
    }
    // The cast settles which numeric UniValue constructor is used, whatever integer type the count
    // has on the platform.
    return static_cast<uint64_t>(RequireConnman().CountPeers(CConnman::CONNECTIONS_ALL));
}

// Only raises a flag on the peers and returns at once, without waiting for an answer. The measured
// times are to be read later through getpeerinfo.
UniValue ping(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 0) {
        throw std::runtime_error(
            "ping\n\nRequests that a ping be sent to all other nodes, to measure ping time.\n"
            "Results provided in getpeerinfo, pingtime and pingwait fields are decimal seconds.\n"
            "Ping command is handled in queue with all other commands, so it measures processing backlog, not just "
            "network ping.\n\nExamples:\n" +
            BuildCliExample("ping", "") + BuildCurlExample("ping", ""));
    }
    // ForEachPeer visits the fully connected peers under the peer-list lock.
    RequireConnman().ForEachPeer([](CNode* node) { node->fPingRequested = true; });
    // Null is the answer of commands that succeed with nothing to report.
    return NullUniValue;
}

// Turns a map of byte counts by message type into an object, leaving out types with a zero count.
// For example {"addr": 0, "ping": 64} gives {"ping": 64}, and a map of zeros gives an empty
// object, not null.
UniValue BytesPerMessage(const std::map<std::string, uint64_t>& counts)
{
    UniValue obj(UniValue::VOBJ);
    for (const auto& [command, bytes] : counts) {
        if (bytes != 0) obj.pushKV(command, bytes);
    }
    return obj;
}

// The message processor's view of the peer, when it keeps one.
void AppendPeerSyncState(NodeId id, UniValue& obj)
{
    // Filled by GetPeerSyncStats; the values may be used only when that call returns true.
    CPeerSyncStats stats;
    // The id comes from statistics collected earlier, so the lookup can fail by now. In that case
    // none of the four members below is added, and clients must be ready for a peer object without
    // them.
    if (!GetPeerSyncStats(id, stats)) return;
    obj.pushKV("banscore", stats.nBanScore);
    obj.pushKV("synced_headers", stats.nPeerBestHeight);
    obj.pushKV("synced_blocks", stats.nCommonAncestorHeight);
    // The array is added even when no block is being fetched, so an empty "inflight" means an idle
    // peer while a missing one means that no state was found.
    UniValue heights(UniValue::VARR);
    for (int32_t height : stats.vInFlightHeights) heights.push_back(height);
    obj.pushKV("inflight", heights);
}

// Works in two stages: the connection manager fills a vector of statistics, then each entry
// becomes one object, completed by AppendPeerSyncState. The two sources are read at different
// moments, so the sync members may be slightly newer than the byte counts and times beside them.
UniValue getpeerinfo(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 0) {
        throw std::runtime_error(
            "getpeerinfo\n\nReturns data about each connected network node as a json array of objects.\n\nResult:\n[\n"
            "  {\n"
            "    \"id\": n,                   (numeric) Peer index\n"
            "    \"addr\":\"host:port\",      (string) The IP address and port of the peer\n"
            "    \"addrbind\":\"ip:port\",    (string) Bind address of the connection to the peer\n"
            "    \"addrlocal\":\"ip:port\",   (string) Local address as reported by the peer\n"
            "    \"services\":\"xxxxxxxxxxxxxxxx\",   (string) The services offered\n"
            "    \"relaytxes\":true|false,    (boolean) Whether peer has asked us to relay transactions to it\n"
            "    \"lastsend\": ttt,           (numeric) The time in seconds since epoch of the last send\n"
            "    \"lastrecv\": ttt,           (numeric) The time in seconds since epoch of the last receive\n"
            "    \"bytessent\": n,            (numeric) The total bytes sent\n"
            "    \"bytesrecv\": n,            (numeric) The total bytes received\n"
            "    \"conntime\": ttt,           (numeric) The connection time in seconds since epoch\n"
            "    \"timeoffset\": ttt,         (numeric) The time offset in seconds\n"
            "    \"pingtime\": n,             (numeric) ping time (if available)\n"
            "    \"minping\": n,              (numeric) minimum observed ping time (if any at all)\n"
            "    \"pingwait\": n,             (numeric) ping wait (if non-zero)\n"
            "    \"version\": v,              (numeric) The peer version\n"
            "    \"subver\": \"/Yeltcoin:x.x.x/\",  (string) The string version\n"
            "    \"inbound\": true|false,     (boolean) Inbound (true) or Outbound (false)\n"
            "    \"addnode\": true|false,     (boolean) Whether connection was due to addnode/-connect or if it was an "
            "automatic/inbound connection\n"
            "    \"startingheight\": n,       (numeric) The starting height (block) of the peer\n"
            "    \"banscore\": n,             (numeric) The ban score\n"
            "    \"synced_headers\": n,       (numeric) The last header we have in common with this peer\n"
            "    \"synced_blocks\": n,        (numeric) The last block we have in common with this peer\n"
            "    \"inflight\": [\n       n,                        (numeric) The heights of blocks we're currently "
            "asking from this peer\n       ...\n    ],\n"
            "    \"whitelisted\": true|false, (boolean) Whether the peer is whitelisted\n"
            "    \"bytessent_per_msg\": {\n       \"addr\": n,              (numeric) The total bytes sent aggregated "
            "by message type\n       ...\n    },\n"
            "    \"bytesrecv_per_msg\": {\n       \"addr\": n,              (numeric) The total bytes received "
            "aggregated by message type\n       ...\n    }\n  }\n  ,...\n]\n\nExamples:\n" +
            BuildCliExample("getpeerinfo", "") + BuildCurlExample("getpeerinfo", ""));
    }
    // Holds CPeerStats values and not node pointers, so the loop below does not touch live nodes
    // that could disconnect meanwhile.
    std::vector<CPeerStats> stats;
    RequireConnman().CollectPeerStats(stats);

    UniValue ret(UniValue::VARR);
    for (const CPeerStats& s : stats) {
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("id", s.nNodeId);
        obj.pushKV("addr", s.strPeerName);
        // Optional members are left out instead of being sent empty: here when no local address
        // was reported, and on the next line when the bound address is not valid.
        if (!s.strLocalAddrSeen.empty()) obj.pushKV("addrlocal", s.strLocalAddrSeen);
        if (s.addrBound.IsValid()) obj.pushKV("addrbind", s.addrBound.ToString());
        obj.pushKV("services", ServicesHex(s.nPeerServices));
        obj.pushKV("relaytxes", s.fRelayTransactions);
        obj.pushKV("lastsend", s.nLastSendTime);
        obj.pushKV("lastrecv", s.nLastRecvTime);
        obj.pushKV("bytessent", s.nBytesSent);
        obj.pushKV("bytesrecv", s.nBytesReceived);
        obj.pushKV("conntime", s.nConnectedTime);
        obj.pushKV("timeoffset", s.nPeerTimeOffset);
        // A ping time of zero counts as "no measurement yet", so the member is absent and not 0.
        // The same holds for pingwait when no ping is outstanding.
        if (s.dPingSeconds > 0.0) obj.pushKV("pingtime", s.dPingSeconds);
        // The limit is INT64_MAX microseconds expressed in seconds, about 9.2e12. A best ping at
        // that value stands for "never measured" and is left out; a real value such as 0.05 is far
        // below it and is reported.
        if (s.dBestPingSeconds < static_cast<double>(INT64_MAX) / 1e6) obj.pushKV("minping", s.dBestPingSeconds);
        if (s.dPingWaitSeconds > 0.0) obj.pushKV("pingwait", s.dPingWaitSeconds);
        obj.pushKV("version", s.nPeerVersion);
        obj.pushKV("subver", s.strUserAgentClean);
        obj.pushKV("inbound", s.fInbound);
        obj.pushKV("addnode", s.fManualConnection);
        obj.pushKV("startingheight", s.nPeerStartHeight);
        // Called here, between "startingheight" and "whitelisted", because UniValue objects keep
        // the order of insertion and the help text lists the sync members at this place.
        AppendPeerSyncState(s.nNodeId, obj);
        obj.pushKV("whitelisted", s.fWhitelistedPeer);
        obj.pushKV("bytessent_per_msg", BytesPerMessage(s.mapSentBytesPerMsgCmd));
        obj.pushKV("bytesrecv_per_msg", BytesPerMessage(s.mapRecvBytesPerMsgCmd));
        ret.push_back(obj);
    }
    return ret;
}

// The usage text of addnode, kept apart because the handler throws it for three cases: a help
// request, a wrong argument count and an unknown command word.
std::string AddnodeHelp()
{
    return "addnode \"node\" \"add|remove|onetry\"\n\nAttempts to add or remove a node from the addnode list.\n"
           "Or try a connection to a node once.\nNodes added using addnode (or -connect) are protected from DoS "
           "disconnection and are not required to be\nfull nodes/support SegWit as other outbound peers are (though "
           "such peers will not be synced from).\n\nArguments:\n"
           "1. \"node\"     (string, required) The node (see getpeerinfo for nodes)\n"
           "2. \"command\"  (string, required) 'add' to add a node to the list, 'remove' to remove a node from the "
           "list, 'onetry' to try a connection to the node once\n\nExamples:\n" +
           BuildCliExample("addnode", "\"192.168.0.6:9338\" \"onetry\"") +
           BuildCurlExample("addnode", "\"192.168.0.6:9338\", \"onetry\"");
}

// Dispatches on the command word. "add" and "remove" change the manager's list of added nodes and
// report a refused change as an error, while "onetry" asks for one connection and leaves that list
// alone.
UniValue addnode(const JSONRPCRequest& request)
{
    std::string command;
    // Runs before the argument count is checked. This works because indexing a UniValue array past
    // its end yields null, so a missing command leaves the string empty, and an empty string
    // matches none of the accepted words below.
    if (!request.params[1].isNull()) command = request.params[1].get_str();
    if (request.helpRequested || request.params.size() != 2 ||
        (command != "onetry" && command != "add" && command != "remove")) {
        throw std::runtime_error(AddnodeHelp());
    }
    CConnman& connman = RequireConnman();
    const std::string& node = request.params[0].get_str();
    if (command == "onetry") {
        // The destination is passed as text in the fourth argument, so the address object stays
        // default-constructed.
        CPeerAddress none;
        connman.OpenOutboundConnection(none, false, nullptr, node.c_str(), false, false, true);
        // Returns null whether or not the peer could be reached; a caller who wants to know must
        // look at getpeerinfo afterwards.
        return NullUniValue;
    }
    if (command == "add") {
        // A false result means that the node is already on the list. That is an error of its own,
        // so repeating the same "add" fails and does not pass silently.
        if (!connman.AddAddNode(node)) throw MakeRPCErrorObject(RPC_ERR_ALREADY_ADDED, "Error: Node already added");
    } else if (!connman.RemoveAddNode(node)) {
        throw MakeRPCErrorObject(RPC_ERR_NODE_NOT_ADDED, "Error: Node has not been added.");
    }
    return NullUniValue;
}

// Picks the peer either by name or by id, never by both. Traced through the branches:
// ("host:port") goes by name, ("", 7) and (null, 7) go by id, and ("host:port", 7) is refused.
UniValue disconnectnode(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() == 0 || request.params.size() >= 3) {
        throw std::runtime_error(
            "disconnectnode \"[address]\" [nodeid]\n\nImmediately disconnects from the specified peer node.\n\n"
            "Strictly one out of 'address' and 'nodeid' can be provided to identify the node.\n\n"
            "To disconnect by nodeid, either set 'address' to the empty string, or call using the named 'nodeid' "
            "argument only.\n\nArguments:\n"
            "1. \"address\"     (string, optional) The IP address/port of the node\n"
            "2. \"nodeid\"      (number, optional) The node ID (see getpeerinfo for node IDs)\n\nExamples:\n" +
            BuildCliExample("disconnectnode", "\"192.168.0.6:9338\"") + BuildCliExample("disconnectnode", "\"\" 1") +
            BuildCurlExample("disconnectnode", "\"192.168.0.6:9338\"") + BuildCurlExample("disconnectnode", "\"\", 1"));
    }
    CConnman& connman = RequireConnman();
    // Either entry may be past the end of the array, in which case it reads as null. The branches
    // below rely on this to tell a missing argument from a given one.
    const UniValue& address = request.params[0];
    const UniValue& id = request.params[1];
    // Needs no initial value: two of the branches assign it and the third throws.
    bool found;
    if (!address.isNull() && id.isNull()) {
        found = connman.DisconnectPeerByName(address.get_str());
    } else if (!id.isNull() && (address.isNull() || (address.isStr() && address.get_str().empty()))) {
        found = connman.DisconnectPeerById(id.get_int64());
    } else {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_PARAMS, "Only one of address and nodeid should be provided.");
    }
    // Both ways of searching report an unknown peer by returning false, so one test serves them
    // both.
    if (!found) throw MakeRPCErrorObject(RPC_ERR_NODE_NOT_CONNECTED, "Node not found in connected nodes");
    return NullUniValue;
}

// Fetches the status of the whole added-node list and, when a node is named, cuts it down to that
// one entry, so that the same loop builds the JSON in both cases. With no added nodes and no
// argument the result is an empty array.
UniValue getaddednodeinfo(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() > 1) {
        throw std::runtime_error(
            "getaddednodeinfo ( \"node\" )\n\nReturns information about the given added node, or all added nodes\n"
            "(note that onetry addnodes are not listed here)\n\nArguments:\n"
            "1. \"node\"   (string, optional) If provided, return information about this specific node, otherwise all "
            "nodes are returned.\n\nResult:\n[\n  {\n"
            "    \"addednode\" : \"192.168.0.201\",   (string) The node IP address or name (as provided to addnode)\n"
            "    \"connected\" : true|false,          (boolean) If connected\n"
            "    \"addresses\" : [                    (list of objects) Only when connected = true\n       {\n"
            "         \"address\" : \"192.168.0.201:9338\",  (string) The address of the node\n"
            "         \"connected\" : \"outbound\"           (string) connection, inbound or outbound\n       }\n"
            "     ]\n  }\n  ,...\n]\n\nExamples:\n" +
            BuildCliExample("getaddednodeinfo", "\"192.168.0.201\"") +
            BuildCurlExample("getaddednodeinfo", "\"192.168.0.201\""));
    }
    std::vector<CAddNodeStatus> list = RequireConnman().ListAddNodeStatus();
    if (!request.params[0].isNull()) {
        const std::string& wanted = request.params[0].get_str();
        bool found = false;
        for (const CAddNodeStatus& entry : list) {
            // The texts must be equal as a whole; nothing is resolved or normalised. A node added
            // as "host:9338" is not found by asking for "host".
            if (entry.strAddedNode == wanted) {
                // The copy is needed because entry refers to an element of list, and assign
                // replaces the elements while it would still be reading from it.
                const CAddNodeStatus keep = entry;
                list.assign(1, keep);
                found = true;
                // Leaving the loop here is required, not just quicker: assign has invalidated the
                // iterators the range-for is using.
                break;
            }
        }
        // Naming an unlisted node is an error, unlike the empty array returned when nothing is
        // listed and no name is given.
        if (!found) throw MakeRPCErrorObject(RPC_ERR_NODE_NOT_ADDED, "Error: Node has not been added.");
    }
    UniValue ret(UniValue::VARR);
    for (const CAddNodeStatus& entry : list) {
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("addednode", entry.strAddedNode);
        obj.pushKV("connected", entry.fIsConnected);
        // Stays an empty array for a node that is not connected and holds exactly one object
        // otherwise, so clients can read "addresses" without testing for it first.
        UniValue addresses(UniValue::VARR);
        if (entry.fIsConnected) {
            UniValue address(UniValue::VOBJ);
            address.pushKV("address", entry.resolvedAddress.ToString());
            address.pushKV("connected", entry.fIsInbound ? "inbound" : "outbound");
            addresses.push_back(address);
        }
        obj.pushKV("addresses", addresses);
        ret.push_back(obj);
    }
    return ret;
}

// The totals, the clock and the upload figures come from separate calls with no common lock taken
// here, so traffic between two calls can make them differ by a little.
UniValue getnettotals(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() > 0) {
        throw std::runtime_error(
            "getnettotals\n\nReturns information about network traffic, including bytes in, bytes out,\n"
            "and current time.\n\nResult:\n{\n"
            "  \"totalbytesrecv\": n,   (numeric) Total bytes received\n"
            "  \"totalbytessent\": n,   (numeric) Total bytes sent\n"
            "  \"timemillis\": t,       (numeric) Current UNIX time in milliseconds\n"
            "  \"uploadtarget\":\n  {\n"
            "    \"timeframe\": n,                         (numeric) Length of the measuring timeframe in seconds\n"
            "    \"target\": n,                            (numeric) Target in bytes\n"
            "    \"target_reached\": true|false,           (boolean) True if target is reached\n"
            "    \"serve_historical_blocks\": true|false,  (boolean) True if serving historical blocks\n"
            "    \"bytes_left_in_cycle\": t,               (numeric) Bytes left in current time cycle\n"
            "    \"time_left_in_cycle\": t                 (numeric) Seconds left in current time cycle\n  }\n}\n\n"
            "Examples:\n" +
            BuildCliExample("getnettotals", "") + BuildCurlExample("getnettotals", ""));
    }
    CConnman& connman = RequireConnman();
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("totalbytesrecv", connman.TotalBytesReceived());
    obj.pushKV("totalbytessent", connman.TotalBytesSent());
    obj.pushKV("timemillis", CurrentTimeMillis());
    UniValue target(UniValue::VOBJ);
    target.pushKV("timeframe", connman.GetUploadTimeframe());
    target.pushKV("target", connman.GetUploadTarget());
    // The same test is asked twice with different arguments. With false it tells whether the
    // target itself is reached; with true it applies to historical blocks, and its answer is
    // negated because the member says whether they are still served.
    target.pushKV("target_reached", connman.IsUploadTargetReached(false));
    target.pushKV("serve_historical_blocks", !connman.IsUploadTargetReached(true));
    target.pushKV("bytes_left_in_cycle", connman.UploadBytesLeft());
    target.pushKV("time_left_in_cycle", connman.UploadTimeLeftInCycle());
    obj.pushKV("uploadtarget", target);
    return obj;
}

// Builds one object per network kind for getnetworkinfo. It does not need the connection manager,
// so the list is complete even when g_connman is null.
UniValue NetworksJson()
{
    UniValue networks(UniValue::VARR);
    // Depends on the NetKind values from NET_IP4 to NET_ONIONSERVICE being consecutive. Kinds
    // outside this range are not listed, and a kind inserted between the two would appear in the
    // output by itself.
    for (int n = NET_IP4; n <= NET_ONIONSERVICE; ++n) {
        const NetKind kind = static_cast<NetKind>(n);
        CProxySetting proxy;
        // The result must be kept, as proxy carries a usable setting only when this is true; both
        // proxy members below test it first.
        const bool hasProxy = GetNetworkProxy(kind, proxy);
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("name", NetworkKindName(kind));
        obj.pushKV("limited", IsNetworkLimited(kind));
        obj.pushKV("reachable", IsNetworkReachable(kind));
        // The explicit std::string() gives both arms of the conditional the same type and yields
        // "" for a network without a proxy, so the member is present in either case.
        obj.pushKV("proxy", hasProxy && proxy.IsValid() ? proxy.proxyEndpoint.ToStringAddrPort() : std::string());
        obj.pushKV("proxy_randomize_credentials", hasProxy && proxy.fRandomizeCredentials);
        networks.push_back(obj);
    }
    return networks;
}

// Keeps working without a connection manager: "localservices", "networkactive" and "connections"
// are then missing, while the settings, networks, fees, local addresses and warnings are still
// reported.
UniValue getnetworkinfo(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 0) {
        throw std::runtime_error(
            "getnetworkinfo\nReturns an object containing various state info regarding P2P networking.\n\nResult:\n{\n"
            "  \"version\": xxxxx,                      (numeric) the server version\n"
            "  \"subversion\": \"/Yeltcoin:x.x.x/\",     (string) the server subversion string\n"
            "  \"protocolversion\": xxxxx,              (numeric) the protocol version\n"
            "  \"localservices\": \"xxxxxxxxxxxxxxxx\", (string) the services we offer to the network\n"
            "  \"localrelay\": true|false,              (bool) true if transaction relay is requested from peers\n"
            "  \"timeoffset\": xxxxx,                   (numeric) the time offset\n"
            "  \"connections\": xxxxx,                  (numeric) the number of connections\n"
            "  \"networkactive\": true|false,           (bool) whether p2p networking is enabled\n"
            "  \"networks\": [                          (array) information per network\n  {\n"
            "    \"name\": \"xxx\",                     (string) network (ipv4, ipv6 or onion)\n"
            "    \"limited\": true|false,               (boolean) is the network limited using -onlynet?\n"
            "    \"reachable\": true|false,             (boolean) is the network reachable?\n"
            "    \"proxy\": \"host:port\"               (string) the proxy that is used for this network, or empty if none\n"
            "    \"proxy_randomize_credentials\": true|false,  (string) Whether randomized credentials are used\n"
            "  }\n  ,...\n  ],\n"
            "  \"relayfee\": x.xxxxxxxx,                (numeric) minimum relay fee for transactions in YELT/kB\n"
            "  \"incrementalfee\": x.xxxxxxxx,          (numeric) minimum fee increment for mempool limiting or BIP 125 "
            "replacement in YELT/kB\n"
            "  \"localaddresses\": [                    (array) list of local addresses\n  {\n"
            "    \"address\": \"xxxx\",                 (string) network address\n"
            "    \"port\": xxx,                         (numeric) network port\n"
            "    \"score\": xxx                         (numeric) relative score\n  }\n  ,...\n  ]\n"
            "  \"warnings\": \"...\"                    (string) any network warnings\n}\n\nExamples:\n" +
            BuildCliExample("getnetworkinfo", "") + BuildCurlExample("getnetworkinfo", ""));
    }
    // Held until the function returns. Since cs_localAddresses is taken further down while this
    // lock is held, code that needs both must take cs_main first, or two threads could block each
    // other.
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("version", CLIENT_VERSION_NUMBER);
    obj.pushKV("subversion", g_userAgent);
    obj.pushKV("protocolversion", PEER_PROTOCOL_VERSION);
    if (g_connman) obj.pushKV("localservices", ServicesHex(g_connman->GetOurServices()));
    // load() reads the atomic flag once and hands pushKV a plain bool.
    obj.pushKV("localrelay", g_relayTransactions.load());
    obj.pushKV("timeoffset", GetNetworkTimeOffset());
    if (g_connman) {
        obj.pushKV("networkactive", g_connman->GetNetworkActive());
        obj.pushKV("connections", static_cast<uint64_t>(g_connman->CountPeers(CConnman::CONNECTIONS_ALL)));
    }
    obj.pushKV("networks", NetworksJson());
    // Asking for the fee of 1000 bytes turns the rate into the per-kB amount the help text
    // promises: a rate of 1000 base units per 1000 bytes gives 1000 units, which AmountToJson then
    // writes as a coin value. The next line does the same for the increment.
    obj.pushKV("relayfee", AmountToJson(GlobalAdmissionSettings().minRelayFeeRate.FeeForSize(1000)));
    obj.pushKV("incrementalfee", AmountToJson(GlobalPolicySettings().incrementalRelayFee.FeeForSize(1000)));
    UniValue local(UniValue::VARR);
    {
        // Guards mapLocalAddresses during the iteration. The inner braces release it as soon as
        // the entries are copied into JSON, before GetWarnings is called.
        std::lock_guard<std::recursive_mutex> localLock(cs_localAddresses);
        for (const auto& [address, info] : mapLocalAddresses) {
            UniValue entry(UniValue::VOBJ);
            entry.pushKV("address", address.ToStringAddr());
            entry.pushKV("port", info.nLocalPort);
            entry.pushKV("score", info.nAddressScore);
            local.push_back(entry);
        }
    }
    obj.pushKV("localaddresses", local);
    obj.pushKV("warnings", GetWarnings("statusbar"));
    return obj;
}

// The usage text setban throws for a help request, for fewer than two arguments and for a command
// other than "add" or "remove".
std::string SetbanHelp()
{
    return "setban \"subnet\" \"add|remove\" (bantime) (absolute)\n\nAttempts to add or remove an IP/Subnet from the "
           "banned list.\n\nArguments:\n"
           "1. \"subnet\"       (string, required) The IP/Subnet (see getpeerinfo for nodes IP) with an optional "
           "netmask (default is /32 = single IP)\n"
           "2. \"command\"      (string, required) 'add' to add an IP/Subnet to the list, 'remove' to remove an "
           "IP/Subnet from the list\n"
           "3. \"bantime\"      (numeric, optional) time in seconds how long (or until when if [absolute] is set) the "
           "IP is banned (0 or empty means using the default time of 24h which can also be overwritten by the "
           "-bantime startup argument)\n"
           "4. \"absolute\"     (boolean, optional) If set, the bantime must be an absolute timestamp in seconds "
           "since epoch (Jan 1 1970 GMT)\n\nExamples:\n" +
           BuildCliExample("setban", "\"192.168.0.6\" \"add\" 86400") +
           BuildCliExample("setban", "\"192.168.0.0/24\" \"add\"") +
           BuildCurlExample("setban", "\"192.168.0.6\", \"add\", 86400");
}

// Handles single addresses and subnets in one flow. The text decides once which kind it is, and
// isSubnet then selects the matching object and manager call at each later step; only the selected
// object is ever filled.
UniValue setban(const JSONRPCRequest& request)
{
    std::string command;
    // As in addnode, a missing command reads as null and leaves the string empty, which the next
    // test turns into the usage text.
    if (!request.params[1].isNull()) command = request.params[1].get_str();
    if (request.helpRequested || request.params.size() < 2 || (command != "add" && command != "remove")) {
        throw std::runtime_error(SetbanHelp());
    }
    CConnman& connman = RequireConnman();
    const std::string& text = request.params[0].get_str();
    // A slash alone makes the difference: "a.b.c.d" is treated as a single address and
    // "a.b.c.d/24" as a subnet.
    const bool isSubnet = text.find('/') != std::string::npos;
    CNetSubnet subnet;
    CNetAddress address;
    if (isSubnet) {
        (void)ParseSubnet(text, subnet);
    } else {
        (void)ResolveHostAddress(text, address, false);
    }
    // The parsers' return values are dropped above because validity is judged here, on whichever
    // object was chosen. This has to come before the ban calls, so that text which did not parse
    // never reaches the ban list.
    if (isSubnet ? !subnet.IsValid() : !address.IsValid()) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_IP_OR_SUBNET, "Error: Invalid IP/Subnet");
    }
    if (command == "add") {
        // Comes before the ban time is read, so a repeated ban reports "already banned" even if
        // its third argument is malformed. It also means an existing ban is not extended by a
        // second "add"; it has to be removed first.
        if (isSubnet ? connman.IsSubnetBanned(subnet) : connman.IsAddressBanned(address)) {
            throw MakeRPCErrorObject(RPC_ERR_ALREADY_ADDED, "Error: IP/Subnet already banned");
        }
        // A missing time becomes 0, which by the help text selects the default ban length. A value
        // that is not an integer throws here, before anything has been banned.
        const int64_t banTime = request.params[2].isNull() ? 0 : request.params[2].get_int64();
        // Only a JSON true switches this on; a missing argument or one of another type counts as
        // false. With bantime 86400, false means one day from now, while true makes the same
        // number a point in time on 2 January 1970.
        const bool absolute = request.params[3].isBool() && request.params[3].get_bool();
        if (isSubnet) {
            connman.BanSubnet(subnet, BAN_REASON_MANUAL, banTime, absolute);
        } else {
            connman.BanAddress(address, BAN_REASON_MANUAL, banTime, absolute);
        }
    } else if (!(isSubnet ? connman.UnbanSubnet(subnet) : connman.UnbanAddress(address))) {
        throw MakeRPCErrorObject(RPC_ERR_INVALID_IP_OR_SUBNET,
                                 "Error: Unban failed. Requested address/subnet was not previously banned.");
    }
    return NullUniValue;
}

// Copies the ban list first and formats the copy, so the JSON is built without working on the
// manager's own map. Single addresses show up in subnet notation too, because the map is keyed by
// subnet.
UniValue listbanned(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 0) {
        throw std::runtime_error("listbanned\n\nList all banned IPs/Subnets.\n\nExamples:\n" +
                                 BuildCliExample("listbanned", "") + BuildCurlExample("listbanned", ""));
    }
    BanMap bans;
    RequireConnman().CopyBanList(bans);
    UniValue ret(UniValue::VARR);
    for (const auto& [subnet, record] : bans) {
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("address", subnet.ToString());
        obj.pushKV("banned_until", record.nBannedUntil);
        obj.pushKV("ban_created", record.nBanCreated);
        obj.pushKV("ban_reason", record.BanReasonText());
        ret.push_back(obj);
    }
    return ret;
}

UniValue clearbanned(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 0) {
        throw std::runtime_error("clearbanned\n\nClear all banned IPs.\n\nExamples:\n" +
                                 BuildCliExample("clearbanned", "") + BuildCurlExample("clearbanned", ""));
    }
    RequireConnman().ClearBans();
    return NullUniValue;
}

// Answers with the state read back from the manager and not with the argument, so the caller sees
// what is really in force after the call.
UniValue setnetworkactive(const JSONRPCRequest& request)
{
    if (request.helpRequested || request.params.size() != 1) {
        throw std::runtime_error("setnetworkactive true|false\n\nDisable/enable all p2p network activity.\n\n"
                                 "Arguments:\n1. \"state\"        (boolean, required) true to enable networking, "
                                 "false to disable\n");
    }
    CConnman& connman = RequireConnman();
    // get_bool throws for anything but a JSON boolean, and it is evaluated before the call, so a
    // wrong type leaves the network state as it was.
    connman.SetNetworkActive(request.params[0].get_bool());
    return connman.GetNetworkActive();
}

// Rows of category, command name, handler and argument names. The names must stand in the order in
// which the handler indexes params, since a named call is mapped to positions through them:
// disconnectnode with only nodeid=7 arrives as (null, 7), which its second branch accepts. A new
// handler is unreachable until it has a row here.
const CRPCCommand g_networkRows[] = {
    {"network", "getconnectioncount", &getconnectioncount, {}},
    {"network", "ping", &ping, {}},
    {"network", "getpeerinfo", &getpeerinfo, {}},
    {"network", "addnode", &addnode, {"node", "command"}},
    {"network", "disconnectnode", &disconnectnode, {"address", "nodeid"}},
    {"network", "getaddednodeinfo", &getaddednodeinfo, {"node"}},
    {"network", "getnettotals", &getnettotals, {}},
    {"network", "getnetworkinfo", &getnetworkinfo, {}},
    {"network", "setban", &setban, {"subnet", "command", "bantime", "absolute"}},
    {"network", "listbanned", &listbanned, {}},
    {"network", "clearbanned", &clearbanned, {}},
    {"network", "setnetworkactive", &setnetworkactive, {"state"}},
};

} // namespace

// The entry point through which the server's command table learns of these handlers; they are in
// an unnamed namespace and cannot be named from other units.
void RegisterNetworkRpcCommands(CRPCCommandTable& table)
{
    // The count is computed from the array, so adding a row needs no change here. The division
    // works only while g_networkRows is a true array and not a pointer.
    RegisterRPCCommandRows(table, g_networkRows, sizeof(g_networkRows) / sizeof(g_networkRows[0]));
}
