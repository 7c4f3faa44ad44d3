#include <node/help.h>

#include <consensus/chainparams.h>
#include <net/torcontrol.h>
#include <node/optiondefaults.h>
#include <validation/checkqueue.h>
#include <validation/flush.h>
#include <util/args.h>
#include <util/chainparamsbase.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/strformat.h>
#include <util/ui_interface.h>

std::function<std::string(bool showDebug)> g_walletOptionsHelp;

namespace {

std::string T(const char* text) { return TranslateString(text); }

template <typename... Args>
std::string TF(const char* fmt, const Args&... args)
{
    return FormatStringS(TranslateString(fmt), args...);
}

const std::string CURRENCY = "YQC";

} // namespace

std::string BuildHelpMessage()
{
    const auto baseMain = CreateBaseChainParams(CHAIN_NAME_MAIN);
    const auto baseTest = CreateBaseChainParams(CHAIN_NAME_TEST);
    const auto main = CreateChainParams(CHAIN_NAME_MAIN);
    const auto test = CreateChainParams(CHAIN_NAME_TEST);
    const bool showDebug = g_argStore.GetFlagArg("-help-debug", false);

    std::string s;
    auto opt = [&s](const std::string& option, const std::string& message) { s += HelpOptionLine(option, message); };

    s += HelpGroupLine(T("Options:"));
    opt("-?", T("Print this help message and exit"));
    opt("-version", T("Print version and exit"));
    opt("-alertnotify=<cmd>", T("Execute command when a relevant alert is received or we see a really long fork "
                                "(%s in cmd is replaced by message)"));
    opt("-blocknotify=<cmd>", T("Execute command when the best block changes (%s in cmd is replaced by block hash)"));
    if (showDebug)
        opt("-blocksonly", TF("Whether to operate in a blocks only mode (default: %u)", 0));
    opt("-assumevalid=<hex>",
        TF("If this block is in the chain assume that it and its ancestors are valid and potentially skip their "
           "script verification (0 to verify all, default: %s, testyelt: %s)",
           main->GetConsensus().hashAssumeValid.HexText(), test->GetConsensus().hashAssumeValid.HexText()));
    opt("-conf=<file>", TF("Specify configuration file (default: %s)", std::string(DEFAULT_CONF_FILE)));
    opt("-datadir=<dir>", T("Specify data directory"));
    if (showDebug)
        opt("-dbbatchsize", FormatString("Maximum database write batch size in bytes (default: %u)", 16777216));
    opt("-dbcache=<n>", TF("Set database cache size in megabytes (%d to %d, default: %d)", MIN_DB_CACHE_MIB,
                           MAX_DB_CACHE_MIB, DEFAULT_DB_CACHE_MIB));
    if (showDebug)
        opt("-feefilter", FormatString("Tell other nodes to filter invs to us by our mempool min fee (default: %u)", 1));
    opt("-loadblock=<file>", T("Imports blocks from external blk000??.dat file on startup"));
    opt("-debuglogfile=<file>", TF("Specify location of debug log file: this can be an absolute path or a path "
                                   "relative to the data directory (default: %s)",
                                   std::string("debug.log")));
    opt("-maxorphantx=<n>", TF("Keep at most <n> unconnectable transactions in memory (default: %u)", 100));
    opt("-maxmempool=<n>", TF("Keep the transaction memory pool below <n> megabytes (default: %u)", DEFAULT_MAX_MEMPOOL_MB));
    opt("-mempoolexpiry=<n>", TF("Do not keep transactions in the mempool longer than <n> hours (default: %u)", 336));
    if (showDebug)
        opt("-minimumchainwork=<hex>",
            FormatString("Minimum work assumed to exist on a valid chain in hex (default: %s, testyelt: %s)",
                         main->GetConsensus().nMinimumChainWork.HexText(),
                         test->GetConsensus().nMinimumChainWork.HexText()));
    opt("-persistmempool", TF("Whether to save the mempool on shutdown and load on restart (default: %u)", 1));
    opt("-blockreconstructionextratxn=<n>",
        TF("Extra transactions to keep in memory for compact block reconstructions (default: %u)", 100));
    opt("-par=<n>", TF("Set the number of script verification threads (%u to %d, 0 = auto, <0 = leave that many "
                       "cores free, default: %d)",
                       -CountPhysicalCores(), MAX_SCRIPT_CHECK_THREADS, 0));
    opt("-prune=<n>",
        TF("Reduce storage requirements by enabling pruning (deleting) of old blocks. This allows the "
           "pruneblockchain RPC to be called to delete specific blocks, and enables automatic pruning of old blocks "
           "if a target size in MiB is provided. This mode is incompatible with -txindex and -rescan. Warning: "
           "Reverting this setting requires re-downloading the entire blockchain. (default: 0 = disable pruning "
           "blocks, 1 = allow manual pruning via RPC, >=%u = automatically prune block files to stay under the "
           "specified target size in MiB)",
           MIN_PRUNE_TARGET_MIB));
    opt("-reindex-chainstate", T("Rebuild chain state from the currently indexed blocks"));
    opt("-reindex", T("Rebuild chain state and block index from the blk*.dat files on disk"));
    opt("-txindex", TF("Maintain a full transaction index, used by the getrawtransaction rpc call (default: %u)", 0));

    s += HelpGroupLine(T("Connection options:"));
    opt("-addnode=<ip>", T("Add a node to connect to and attempt to keep the connection open (see the `addnode` RPC "
                           "command help for more info)"));
    opt("-banscore=<n>", TF("Threshold for disconnecting misbehaving peers (default: %u)", 100));
    opt("-bantime=<n>", TF("Number of seconds to keep misbehaving peers from reconnecting (default: %u)", 86400));
    opt("-bind=<addr>", T("Bind to given address and always listen on it. Use [host]:port notation for IPv6"));
    opt("-connect=<ip>", T("Connect only to the specified node(s); -connect=0 disables automatic connections (the "
                           "rules for this peer are the same as for -addnode)"));
    opt("-discover", T("Discover own IP addresses (default: 1 when listening and no -externalip or -proxy)"));
    opt("-dns", T("Allow DNS lookups for -addnode, -seednode and -connect") + " " + TF("(default: %u)", 1));
    opt("-dnsseed", T("Query for peer addresses via DNS lookup, if low on addresses (default: 1 unless -connect used)"));
    opt("-externalip=<ip>", T("Specify your own public address"));
    opt("-forcednsseed", TF("Always query for peer addresses via DNS lookup (default: %u)", 0));
    opt("-listen", T("Accept connections from outside (default: 1 if no -proxy or -connect)"));
    opt("-listenonion", TF("Automatically create Tor hidden service (default: %d)", 1));
    opt("-maxconnections=<n>", TF("Maintain at most <n> connections to peers (default: %u)", DEFAULT_MAX_PEER_CONNECTIONS));
    opt("-maxreceivebuffer=<n>", TF("Maximum per-connection receive buffer, <n>*1000 bytes (default: %u)", 5000));
    opt("-maxsendbuffer=<n>", TF("Maximum per-connection send buffer, <n>*1000 bytes (default: %u)", 1000));
    opt("-maxtimeadjustment", TF("Maximum allowed median peer time offset adjustment. Local perspective of time may "
                                 "be influenced by peers forward or backward by this amount. (default: %u seconds)",
                                 2100));
    opt("-onion=<ip:port>", TF("Use separate SOCKS5 proxy to reach peers via Tor hidden services (default: %s)",
                               std::string("-proxy")));
    opt("-onlynet=<net>", T("Only connect to nodes in network <net> (ipv4, ipv6 or onion)"));
    opt("-permitbaremultisig", TF("Relay non-P2SH multisig (default: %u)", 1));
    opt("-peerbloomfilters", TF("Support filtering of blocks and transaction with bloom filters (default: %u)", 1));
    opt("-port=<port>", TF("Listen for connections on <port> (default: %u or testyelt: %u)", main->P2pPort(),
                           test->P2pPort()));
    opt("-proxy=<ip:port>", T("Connect through SOCKS5 proxy"));
    opt("-proxyrandomize", TF("Randomize credentials for every proxy connection. This enables Tor stream isolation "
                              "(default: %u)",
                              1));
    opt("-seednode=<ip>", T("Connect to a node to retrieve peer addresses, and disconnect"));
    opt("-timeout=<n>", TF("Specify connection timeout in milliseconds (minimum: 1, default: %d)", DEFAULT_CONNECT_TIMEOUT_MS));
    opt("-torcontrol=<ip>:<port>",
        TF("Tor control port to use if onion listening enabled (default: %s)", DEFAULT_TOR_CONTROL));
    opt("-torpassword=<pass>", T("Tor control port password (default: empty)"));
    opt("-upnp", TF("Use UPnP to map the listening port (default: %u)", 0));
    opt("-whitebind=<addr>", T("Bind to given address and whitelist peers connecting to it. Use [host]:port notation "
                               "for IPv6"));
    opt("-whitelist=<IP address or network>",
        T("Whitelist peers connecting from the given IP address (e.g. 1.2.3.4) or CIDR notated network (e.g. "
          "1.2.3.0/24). Can be specified multiple times.") +
            " " +
            T("Whitelisted peers cannot be DoS banned and their transactions are always relayed, even if they are "
              "already in the mempool, useful e.g. for a gateway"));
    opt("-maxuploadtarget=<n>", TF("Tries to keep outbound traffic under the given target (in MiB per 24h), 0 = no "
                                   "limit (default: %d)",
                                   0));

    if (g_walletOptionsHelp) s += g_walletOptionsHelp(showDebug);

    s += HelpGroupLine(T("ZeroMQ notification options:"));
    opt("-zmqpubhashblock=<address>", T("Enable publish hash block in <address>"));
    opt("-zmqpubhashtx=<address>", T("Enable publish hash transaction in <address>"));
    opt("-zmqpubrawblock=<address>", T("Enable publish raw block in <address>"));
    opt("-zmqpubrawtx=<address>", T("Enable publish raw transaction in <address>"));

    s += HelpGroupLine(T("Debugging/Testing options:"));
    opt("-uacomment=<cmt>", T("Append comment to the user agent string"));
    if (showDebug) {
        const int checks = main->ConsistencyChecksDefault() ? 1 : 0;
        opt("-checkblocks=<n>", TF("How many blocks to check at startup (default: %u, 0 = all)", 24));
        opt("-checklevel=<n>", TF("How thorough the block verification of -checkblocks is (0-4, default: %u)", 3));
        opt("-checkblockindex",
            FormatString("Do a full consistency check for mapBlockIndex, setBlockIndexCandidates, chainActive and "
                         "mapBlocksUnlinked occasionally. Also sets -checkmempool (default: %u)",
                         checks));
        opt("-checkmempool=<n>", FormatString("Run checks every <n> transactions (default: %u)", checks));
        opt("-checkpoints", FormatString("Disable expensive verification for known chain history (default: %u)", 1));
        opt("-disablesafemode", FormatString("Disable safemode, override a real safe mode event (default: %u)", 1));
        opt("-deprecatedrpc=<method>", "Allows deprecated RPC method(s) to be used");
        opt("-testsafemode", FormatString("Force safe mode (default: %u)", 0));
        opt("-dropmessagestest=<n>", "Randomly drop 1 of every <n> network messages");
        opt("-fuzzmessagestest=<n>", "Randomly fuzz 1 of every <n> network messages");
        opt("-stopafterblockimport", FormatString("Stop running after importing blocks from disk (default: %u)", 0));
        opt("-stopatheight", FormatString("Stop running after reaching the given height in the main chain (default: %u)", 0));
        opt("-limitancestorcount=<n>",
            FormatString("Do not accept transactions if number of in-mempool ancestors is <n> or more (default: %u)", 25));
        opt("-limitancestorsize=<n>",
            FormatString("Do not accept transactions whose size with all in-mempool ancestors exceeds <n> kilobytes "
                         "(default: %u)",
                         101));
        opt("-limitdescendantcount=<n>",
            FormatString("Do not accept transactions if any ancestor would have <n> or more in-mempool descendants "
                         "(default: %u)",
                         25));
        opt("-limitdescendantsize=<n>",
            FormatString("Do not accept transactions if any ancestor would have more than <n> kilobytes of in-mempool "
                         "descendants (default: %u).",
                         DEFAULT_DESCENDANT_SIZE_KB));
        opt("-vbparams=deployment:start:end",
            "Use given start/end times for specified version bits deployment (regtest-only)");
    }
    opt("-debug=<category>", TF("Output debugging information (default: %u, supplying <category> is optional)", 0) +
                                 ". " + T("If <category> is not supplied or if <category> = 1, output all debugging "
                                          "information.") +
                                 " " + T("<category> can be:") + " " + JoinLogCategoryNames() + ".");
    opt("-debugexclude=<category>", T("Exclude debugging information for a category. Can be used in conjunction with "
                                      "-debug=1 to output debug logs for all categories except one or more specified "
                                      "categories."));
    opt("-help-debug", T("Show all debugging options (usage: --help -help-debug)"));
    opt("-logips", TF("Include IP addresses in debug output (default: %u)", 0));
    opt("-logtimestamps", TF("Prepend debug output with timestamp (default: %u)", 1));
    if (showDebug) {
        opt("-logtimemicros", FormatString("Add microsecond precision to debug timestamps (default: %u)", 0));
        opt("-mocktime=<n>", "Replace actual time with <n> seconds since epoch (default: 0)");
        opt("-maxsigcachesize=<n>",
            FormatString("Limit sum of signature cache and script execution cache sizes to <n> MiB (default: %u)", 32));
        opt("-maxtipage=<n>", FormatString("Maximum tip age in seconds to consider node in initial block download "
                                           "(default: %u)",
                                           86400));
    }
    opt("-maxtxfee=<amt>", TF("Maximum total fees (in %s) to use in a single wallet transaction or raw transaction; "
                              "setting this too low may abort large transactions (default: %s)",
                              CURRENCY, FormatAmount(10000000)));
    opt("-printtoconsole", T("Send trace/debug info to console instead of debug.log file"));
    if (showDebug)
        opt("-printpriority", FormatString("Log transaction fee per kB when mining blocks (default: %u)", 0));
    opt("-shrinkdebugfile", T("Shrink debug.log file on client startup (default: 1 when no -debug)"));

    AppendChainSelectionHelp(s, showDebug);

    s += HelpGroupLine(T("Node relay options:"));
    if (showDebug) {
        opt("-acceptnonstdtxn", FormatString("Relay and mine \"non-standard\" transactions (%sdefault: %u)",
                                             std::string("testyelt/regtest only; "), !test->StandardOnly()));
        opt("-incrementalrelayfee=<amt>",
            FormatString("Fee rate (in %s/kB) used to define cost of relay, used for mempool limiting and BIP 125 "
                         "replacement. (default: %s)",
                         CURRENCY, FormatAmount(1000)));
        opt("-dustrelayfee=<amt>",
            FormatString("Fee rate (in %s/kB) used to defined dust, the value of an output such that it will cost "
                         "more than its value in fees at this fee rate to spend it. (default: %s)",
                         CURRENCY, FormatAmount(3000)));
    }
    opt("-bytespersigop", TF("Equivalent bytes per sigop in transactions for relay and mining (default: %u)", 20));
    opt("-datacarrier", TF("Relay and mine data carrier transactions (default: %u)", 1));
    opt("-datacarriersize", TF("Maximum size of data in data carrier transactions we relay and mine (default: %u)", 83));
    opt("-mempoolreplacement", TF("Enable transaction replacement in the memory pool (default: %u)", 0));
    opt("-minrelaytxfee=<amt>", TF("Fees (in %s/kB) smaller than this are considered zero fee for relaying, mining and "
                                   "transaction creation (default: %s)",
                                   CURRENCY, FormatAmount(1000)));
    opt("-whitelistrelay", TF("Accept relayed transactions received from whitelisted peers even when not relaying "
                              "transactions (default: %d)",
                              1));
    opt("-whitelistforcerelay", TF("Force relay of transactions from whitelisted peers even if they violate local "
                                   "relay policy (default: %d)",
                                   1));

    s += HelpGroupLine(T("Block creation options:"));
    opt("-blockmaxweight=<n>", TF("Set maximum BIP141 block weight (default: %d)", 5996000));
    opt("-blockmintxfee=<amt>", TF("Set lowest fee rate (in %s/kB) for transactions to be included in block creation. "
                                   "(default: %s)",
                                   CURRENCY, FormatAmount(1000)));
    if (showDebug) opt("-blockversion=<n>", "Override block version to test forking scenarios");

    s += HelpGroupLine(T("RPC server options:"));
    opt("-server", T("Accept command line and JSON-RPC commands"));
    opt("-rest", TF("Accept public REST requests (default: %u)", 0));
    opt("-rpcbind=<addr>[:port]",
        T("Bind to given address to listen for JSON-RPC connections. This option is ignored unless -rpcallowip is "
          "also passed. Port is optional and overrides -rpcport. Use [host]:port notation for IPv6. This option can "
          "be specified multiple times (default: 127.0.0.1 and ::1 i.e., localhost, or if -rpcallowip has been "
          "specified, 0.0.0.0 and :: i.e., all addresses)"));
    opt("-rpccookiefile=<loc>", T("Location of the auth cookie (default: data dir)"));
    opt("-rpcuser=<user>", T("Username for JSON-RPC connections"));
    opt("-rpcpassword=<pw>", T("Password for JSON-RPC connections"));
    opt("-rpcauth=<userpw>", T("Username and hashed password for JSON-RPC connections. The field <userpw> comes in the "
                               "format: <USERNAME>:<SALT>$<HASH>. The client then connects normally using the "
                               "rpcuser=<USERNAME>/rpcpassword=<PASSWORD> pair of arguments. This option can be "
                               "specified multiple times"));
    opt("-rpcport=<port>", TF("Listen for JSON-RPC connections on <port> (default: %u or testyelt: %u)",
                              baseMain->RpcPort(), baseTest->RpcPort()));
    opt("-rpcallowip=<ip>", T("Allow JSON-RPC connections from specified source. Valid for <ip> are a single IP (e.g. "
                              "1.2.3.4), a network/netmask (e.g. 1.2.3.4/255.255.255.0) or a network/CIDR (e.g. "
                              "1.2.3.4/24). This option can be specified multiple times"));
    opt("-rpcserialversion", TF("Sets the serialization of raw transaction or block hex returned in non-verbose mode, "
                                "non-segwit(0) or segwit(1) (default: %d)",
                                1));
    opt("-rpcthreads=<n>", TF("Set the number of threads to service RPC calls (default: %d)", 4));
    if (showDebug) {
        opt("-rpcworkqueue=<n>", FormatString("Set the depth of the work queue to service RPC calls (default: %d)", 16));
        opt("-rpcservertimeout=<n>", FormatString("Timeout during HTTP requests (default: %d)", 30));
    }
    return s;
}
