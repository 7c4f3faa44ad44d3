#include <rpc/client.h>

#include <cstddef>
#include <limits>
#include <stdexcept>

namespace {

// Grouped by command; a command's rows are consecutive. The classic template
// takes its request object at position 0, while the pool-style template's
// first argument is a number of reserved bytes: both are converted.
const CRPCConversionRow rpcConversionRows[] = {
    {"setmocktime", 0, "timestamp"},
    {"generate", 0, "nblocks"},
    {"generate", 1, "maxtries"},
    {"generatetoaddress", 0, "nblocks"},
    {"generatetoaddress", 2, "maxtries"},
    {"getnetworkhashps", 0, "nblocks"},
    {"getnetworkhashps", 1, "height"},
    {"sendtoaddress", 1, "amount"},
    {"sendtoaddress", 4, "subtractfeefromamount"},
    {"sendtoaddress", 5, "replaceable"},
    {"sendtoaddress", 6, "conf_target"},
    {"settxfee", 0, "amount"},
    {"getreceivedbyaddress", 1, "minconf"},
    {"getreceivedbyaccount", 1, "minconf"},
    {"listreceivedbyaddress", 0, "minconf"},
    {"listreceivedbyaddress", 1, "include_empty"},
    {"listreceivedbyaddress", 2, "include_watchonly"},
    {"listreceivedbyaccount", 0, "minconf"},
    {"listreceivedbyaccount", 1, "include_empty"},
    {"listreceivedbyaccount", 2, "include_watchonly"},
    {"getbalance", 1, "minconf"},
    {"getbalance", 2, "include_watchonly"},
    {"getblockhash", 0, "height"},
    {"waitforblockheight", 0, "height"},
    {"waitforblockheight", 1, "timeout"},
    {"waitforblock", 1, "timeout"},
    {"waitfornewblock", 0, "timeout"},
    {"move", 2, "amount"},
    {"move", 3, "minconf"},
    {"sendfrom", 2, "amount"},
    {"sendfrom", 3, "minconf"},
    {"listtransactions", 1, "count"},
    {"listtransactions", 2, "skip"},
    {"listtransactions", 3, "include_watchonly"},
    {"listaccounts", 0, "minconf"},
    {"listaccounts", 1, "include_watchonly"},
    {"walletpassphrase", 1, "timeout"},
    {"getblocktemplate", 0, "reserve_size"},
    {"getblocktemplate_original", 0, "template_request"},
    {"listsinceblock", 1, "target_confirmations"},
    {"listsinceblock", 2, "include_watchonly"},
    {"listsinceblock", 3, "include_removed"},
    {"sendmany", 1, "amounts"},
    {"sendmany", 2, "minconf"},
    {"sendmany", 4, "subtractfeefrom"},
    {"sendmany", 5, "replaceable"},
    {"sendmany", 6, "conf_target"},
    {"addmultisigaddress", 0, "nrequired"},
    {"addmultisigaddress", 1, "keys"},
    {"createmultisig", 0, "nrequired"},
    {"createmultisig", 1, "keys"},
    {"listunspent", 0, "minconf"},
    {"listunspent", 1, "maxconf"},
    {"listunspent", 2, "addresses"},
    {"listunspent", 3, "include_unsafe"},
    {"listunspent", 4, "query_options"},
    {"getblock", 1, "verbosity"},
    {"getblock", 1, "verbose"},
    {"getblockheader", 1, "verbose"},
    {"getchaintxstats", 0, "nblocks"},
    {"gettransaction", 1, "include_watchonly"},
    {"getrawtransaction", 1, "verbose"},
    {"createrawtransaction", 0, "inputs"},
    {"createrawtransaction", 1, "outputs"},
    {"createrawtransaction", 2, "locktime"},
    {"createrawtransaction", 3, "replaceable"},
    {"decoderawtransaction", 1, "iswitness"},
    {"signrawtransaction", 1, "prevtxs"},
    {"signrawtransaction", 2, "privkeys"},
    {"sendrawtransaction", 1, "allowhighfees"},
    {"combinerawtransaction", 0, "txs"},
    {"fundrawtransaction", 1, "options"},
    {"fundrawtransaction", 2, "iswitness"},
    {"gettxout", 1, "n"},
    {"gettxout", 2, "include_mempool"},
    {"gettxoutproof", 0, "txids"},
    {"lockunspent", 0, "unlock"},
    {"lockunspent", 1, "transactions"},
    {"importprivkey", 2, "rescan"},
    {"importaddress", 2, "rescan"},
    {"importaddress", 3, "p2sh"},
    {"importpubkey", 2, "rescan"},
    {"importmulti", 0, "requests"},
    {"importmulti", 1, "options"},
    {"verifychain", 0, "checklevel"},
    {"verifychain", 1, "nblocks"},
    {"pruneblockchain", 0, "height"},
    {"keypoolrefill", 0, "newsize"},
    {"getrawmempool", 0, "verbose"},
    {"estimatefee", 0, "nblocks"},
    {"estimatesmartfee", 0, "conf_target"},
    {"estimaterawfee", 0, "conf_target"},
    {"estimaterawfee", 1, "threshold"},
    {"prioritisetransaction", 1, "dummy"},
    {"prioritisetransaction", 2, "fee_delta"},
    {"setban", 2, "bantime"},
    {"setban", 3, "absolute"},
    {"setnetworkactive", 0, "state"},
    {"getmempoolancestors", 1, "verbose"},
    {"getmempooldescendants", 1, "verbose"},
    {"bumpfee", 1, "options"},
    {"logging", 0, "include"},
    {"logging", 1, "exclude"},
    {"disconnectnode", 1, "nodeid"},
    {"addwitnessaddress", 1, "p2sh"},
    {"echojson", 0, "arg0"},
    {"echojson", 1, "arg1"},
    {"echojson", 2, "arg2"},
    {"echojson", 3, "arg3"},
    {"echojson", 4, "arg4"},
    {"echojson", 5, "arg5"},
    {"echojson", 6, "arg6"},
    {"echojson", 7, "arg7"},
    {"echojson", 8, "arg8"},
    {"echojson", 9, "arg9"},
    {"rescanblockchain", 0, "start_height"},
    {"rescanblockchain", 1, "stop_height"},
    {"getblockheaderbyheight", 0, "height"},
    {"yelt_filter", 2, "maxage"},
    {"yelt_filter", 3, "from"},
    {"yelt_filter", 4, "nb"},
    {"yelt_group_show", 1, "maxage"},
    {"yelt_group_show", 2, "from"},
    {"yelt_group_show", 3, "nb"},
    {"yelt_group_filter", 3, "maxage"},
    {"yelt_group_filter", 4, "from"},
    {"yelt_group_filter", 5, "nb"},
};

} // namespace

CRPCConversionTable::CRPCConversionTable()
{
    for (const CRPCConversionRow& row : rpcConversionRows) {
        m_positions.emplace(row.commandName, row.paramPosition);
        m_names.emplace(row.commandName, row.argName);
    }
}

bool CRPCConversionTable::ConvertsPosition(const std::string& command, int position) const
{
    return m_positions.count({command, position}) != 0;
}

bool CRPCConversionTable::ConvertsName(const std::string& command, const std::string& name) const
{
    return m_names.count({command, name}) != 0;
}

const CRPCConversionTable rpcConversionTable;

UniValue ParseLooseJsonValue(const std::string& text)
{
    // Wrapping in an array lets the reader take scalars as well; a text that
    // closes the array early ("1],[2") leaves more than one element.
    UniValue wrapped;
    if (!wrapped.read("[" + text + "]") || !wrapped.isArray() || wrapped.size() != 1) {
        throw std::runtime_error("Error parsing JSON:" + text);
    }
    return wrapped[0];
}

UniValue ConvertRPCParams(const std::string& method, const std::vector<std::string>& texts)
{
    UniValue params(UniValue::VARR);
    for (size_t i = 0; i < texts.size(); ++i) {
        const bool convert = i <= static_cast<size_t>(std::numeric_limits<int>::max()) &&
                             rpcConversionTable.ConvertsPosition(method, static_cast<int>(i));
        if (convert) {
            params.push_back(ParseLooseJsonValue(texts[i]));
        } else {
            params.push_back(texts[i]);
        }
    }
    return params;
}

UniValue ConvertRPCNamedParams(const std::string& method, const std::vector<std::string>& texts)
{
    UniValue params(UniValue::VOBJ);
    for (const std::string& text : texts) {
        const size_t eq = text.find('=');
        if (eq == std::string::npos) {
            throw std::runtime_error("No '=' in named argument '" + text +
                                     "', this needs to be present for every argument (even if it is empty)");
        }
        const std::string name = text.substr(0, eq);
        const std::string value = text.substr(eq + 1);
        if (rpcConversionTable.ConvertsName(method, name)) {
            params.pushKV(name, ParseLooseJsonValue(value));
        } else {
            params.pushKV(name, value);
        }
    }
    return params;
}
