#include <node/init.h>

#include <node/import.h>
#include <node/notify.h>
#include <node/optiondefaults.h>
#include <node/params.h>
#include <node/peer_logic.h>
#include <node/setup.h>

#include <coins/coins.h>
#include <consensus/address_text.h>
#include <consensus/chain_queries.h>
#include <consensus/chainparams.h>
#include <consensus/cryptonight_pow.h>
#include <consensus/randomx_service.h>
#include <consensus/validation.h>
#include <net/connman.h>
#include <net/localaddr.h>
#include <net/connman.h>
#include <net/netbase.h>
#include <net/timedata.h>
#include <net/torcontrol.h>
#include <net/upnp.h>
#include <netdb/netdb_rpc.h>
#include <peerlogic/net_processing.h>
#include <netdb/node_table.h>
#include <policy/fees.h>
#include <policy/mempool_file.h>
#include <primitives/compressor.h>
#include <rpc/argcheck.h>
#include <rpc/cookie.h>
#include <rpc/httprpc.h>
#include <rpc/httpserver.h>
#include <rpc/server.h>
#include <rpcnode/blockchain.h>
#include <rpcnode/register.h>
#include <rpcnode/rest.h>
#include <script/key.h>
#include <script/pubkey.h>
#include <script/sigcache.h>
#include <script/standard.h>
#include <storage/blockstore.h>
#include <storage/txdb_blocktree.h>
#include <storage/txdb_coins.h>
#include <util/args.h>
#include <util/clientversion.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/scheduler.h>
#include <util/strencodings.h>
#include <util/strformat.h>
#include <util/ui_interface.h>
#include <util/utiltime.h>
#include <util/version.h>
#include <validation/admission.h>
#include <validation/chainstate.h>
#include <validation/chaintipload.h>
#include <validation/checkqueue.h>
#include <validation/disconnect.h>
#include <validation/fatal_error.h>
#include <validation/flush.h>
#include <validation/headers.h>
#include <validation/loadindex.h>
#include <policy/fees.h>
#include <policy/txmempool.h>
#include <validation/scriptcheck.h>
#include <validation/shutdown.h>
#include <validation/tip.h>
#include <validation/validationinterface.h>
#include <validation/verifydb.h>
#include <wallet/options.h>
#include <wallet/storage/db.h>
#include <wallet/storage/nodefiles.h>
#include <zmq/zmqnotificationinterface.h>
#include <zmq/zmqpublishnotifier.h>
#include <zmq/zmqrpc.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <limits>

boost::thread_group g_nodeThreads;
CScheduler g_scheduler;
std::atomic<bool> g_allowNameLookup{true};
std::atomic<bool> g_dumpMempoolAtShutdown{false};
bool g_feeEstimatesLoaded = false;
bool g_haveGenesis = false;
std::mutex g_genesisWaitMutex;
std::condition_variable g_genesisWaitCondition;
std::unique_ptr<NodeTableRestoreLoop> g_sqliteRestoreLoop;
std::unique_ptr<PeerLogicHandle> g_peerLogic;
WalletHooks g_walletHooks;
std::function<void(CRPCCommandTable&)> g_registerWalletRpcTables;

namespace {

constexpr int64_t MIB = 1048576;
constexpr size_t MAX_USER_AGENT_LENGTH = 256;
// Commands of "-blocknotify" still running when shutdown gets there.
constexpr std::chrono::milliseconds BLOCK_NOTIFY_JOIN_LIMIT{5000};

// Sits between the coins cache and the coins database.
std::unique_ptr<CCoinsViewErrorCatcher> g_coinsErrorCatcher;

template <typename... Args>
std::string TF(const char* fmt, const Args&... args)
{
    return FormatStringS(TranslateString(fmt), args...);
}

// The validation hub is bound to the scheduler and the pool once per run.
bool g_hubAttached = false;

// The last Shutdown kept data it could not write.
std::atomic<bool> g_shutdownLeftUnwritten{false};

// The steps of the shutdown that run other parts' code (the wallets' flush
// and close, the queued notifications). A step that throws (a wallet file
// on a full disk makes them do) is logged, the first one is shown, and the
// shutdown goes on: what comes after it is still flushed and closed, and
// the process ends with EXIT_STOP_LEFT_UNWRITTEN instead of an exception
// report, so whoever started it does not take the stop for a clean one.
class ShutdownSteps
{
public:
    bool AnyFailed() const { return m_failed; }

    void Run(const char* step, const std::function<void()>& body)
    {
        try {
            body();
        } catch (const std::exception& e) {
            Failed(step, e.what());
        } catch (...) {
            Failed(step, "an unknown error");
        }
    }

private:
    void Failed(const char* step, const std::string& reason)
    {
        LogMessage("%s: %s failed: %s\n", "Shutdown", step, reason);
        // Only the first is shown.
        if (m_failed) return;
        m_failed = true;
        (void)ShowInitError(TF("Some data could not be written while shutting down (%s). The disk may be full or not "
                               "writable; see debug.log for details.",
                               reason));
    }

    bool m_failed = false;
};

void ReleaseChainState()
{
    pcoinsTip.reset();
    g_coinsErrorCatcher.reset();
    pcoinsdbview.reset();
    pblocktree.reset();
}


// Resolves a proxy option: the proxy, or false for an unusable value.
bool ResolveProxy(const std::string& value, bool randomize, CProxySetting& out)
{
    CNetEndpoint endpoint;
    if (!ResolveEndpoint(value, endpoint, 9050, g_allowNameLookup.load())) return false;
    out = CProxySetting(endpoint, randomize);
    return out.IsValid();
}

void StartImportThread(std::vector<boost::filesystem::path> files)
{
    g_nodeThreads.create_thread([files]() {
        try {
            RunNamedThread("loadblk", std::function<void()>([&files] { ImportBlocksThread(files); }));
        } catch (const boost::thread_interrupted&) {
        } catch (const std::exception&) {
            // Reported by the wrapper; the node cannot go on without it.
            RequestShutdown();
        } catch (...) {
            RequestShutdown();
        }
    });
}

// Network objects and their settings (after the wallet check).
bool SetupNetwork(int64_t& uploadTarget)
{
    assert(!g_connman && "!g_connman");
    const uint64_t seed0 = GetRandomBelow(std::numeric_limits<uint64_t>::max());
    const uint64_t seed1 = GetRandomBelow(std::numeric_limits<uint64_t>::max());
    g_connman = std::make_unique<CConnman>(seed0, seed1);

    // The one place the peer logic is made and registered.
    g_peerLogic = MakePeerLogic(*g_connman, g_scheduler);
    ConnectValidationListener(g_peerLogic->Listener());

    std::vector<std::string> comments;
    for (const std::string& comment : g_argStore.GetArgList("-uacomment")) {
        if (FilterToSafeChars(comment, SafeCharRule::UserAgentComment) != comment)
            return ShowInitError(TF("User Agent comment (%s) contains unsafe characters.", comment));
        comments.push_back(comment);
    }
    g_userAgent = ClientSubVersion("YeltcoinCore", CLIENT_VERSION_NUMBER, comments);
    if (g_userAgent.size() > MAX_USER_AGENT_LENGTH) {
        return ShowInitError(TF("Total length of network version string (%i) exceeds maximum length (%i). Reduce the "
                                "number or size of uacomments.",
                                static_cast<int>(g_userAgent.size()), static_cast<int>(MAX_USER_AGENT_LENGTH)));
    }

    if (g_argStore.HasArg("-onlynet")) {
        bool named[NET_MAX] = {};
        for (const std::string& value : g_argStore.GetArgList("-onlynet")) {
            const NetKind net = ParseNetworkName(value);
            if (net == NET_NONROUTABLE)
                return ShowInitError(TF("Unknown network specified in -onlynet: '%s'", value));
            named[net] = true;
        }
        for (int id = 0; id < NET_MAX; ++id) {
            if (!named[id]) SetNetworkLimited(static_cast<NetKind>(id), true);
        }
    }

    g_allowNameLookup = g_argStore.GetFlagArg("-dns", true);

    const bool randomize = g_argStore.GetFlagArg("-proxyrandomize", true);
    const std::string proxyArg = g_argStore.GetStrArg("-proxy", "");
    SetNetworkLimited(NET_ONIONSERVICE, true);
    if (!proxyArg.empty() && proxyArg != "0") {
        CProxySetting proxy;
        if (!ResolveProxy(proxyArg, randomize, proxy))
            return ShowInitError(TF("Invalid -proxy address or hostname: '%s'", proxyArg));
        SetNetworkProxy(NET_IP4, proxy);
        SetNetworkProxy(NET_IP6, proxy);
        SetNetworkProxy(NET_ONIONSERVICE, proxy);
        SetNameLookupProxy(proxy);
        SetNetworkLimited(NET_ONIONSERVICE, false);
    }
    const std::string onionArg = g_argStore.GetStrArg("-onion", "");
    if (!onionArg.empty()) {
        if (onionArg == "0") {
            SetNetworkLimited(NET_ONIONSERVICE, true);
        } else {
            CProxySetting proxy;
            if (!ResolveProxy(onionArg, randomize, proxy))
                return ShowInitError(TF("Invalid -onion address or hostname: '%s'", onionArg));
            SetNetworkProxy(NET_ONIONSERVICE, proxy);
            SetNetworkLimited(NET_ONIONSERVICE, false);
        }
    }

    gListenEnabled = g_argStore.GetFlagArg("-listen", true);
    fDiscoverLocal = g_argStore.GetFlagArg("-discover", true);
    g_relayTransactions = !g_argStore.GetFlagArg("-blocksonly", false);

    for (const std::string& value : g_argStore.GetArgList("-externalip")) {
        CNetEndpoint endpoint;
        if (ResolveEndpoint(value, endpoint, GetListenPortNumber(), g_allowNameLookup.load()) && endpoint.IsValid()) {
            AddLocal(endpoint, LOCAL_SCORE_MANUAL);
        } else {
            return ShowInitError(FormatResolveError("externalip", value));
        }
    }

    g_zmqNotifier = CZMQNotificationInterface::Create();
    if (g_zmqNotifier) ConnectValidationListener(g_zmqNotifier.get());

    uploadTarget = 0;
    if (g_argStore.HasArg("-maxuploadtarget"))
        uploadTarget = MiBToBytesClamped(g_argStore.GetInt64Arg("-maxuploadtarget", 0), 0,
                                         std::numeric_limits<int64_t>::max() / MIB);
    return true;
}

enum class LoadResult { LOADED, FAILED, STOP };

// One pass of the chain-state load; error set when it failed.
LoadResult LoadChainStateOnce(const CChainParams& params, const DbCacheSizes& sizes, bool reset, bool reindexChainState,
                              std::string& error)
{
    UnloadChainStateGlobals();
    ReleaseChainState();
    pblocktree = std::make_unique<CBlockTreeDB>(static_cast<size_t>(sizes.blockTree), false, reset);
    if (reset) {
        (void)pblocktree->SetReindexingFlag(true);
        if (fPruneMode) RemoveUnusableBlockFiles();
    }
    if (IsShutdownRequested()) return LoadResult::FAILED;

    if (!LoadBlockIndexDB(params)) {
        error = TranslateString("Error loading block database");
        return LoadResult::FAILED;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        if (!mapBlockIndex.empty() && LookupBlockIndex(params.GetConsensus().hashGenesisBlock) == nullptr) {
            (void)ShowInitError(TranslateString("Incorrect or no genesis block found. Wrong datadir for network?"));
            return LoadResult::STOP;
        }
    }
    if (fTxIndexEnabled != g_argStore.GetFlagArg("-txindex", false)) {
        error = TranslateString("You need to rebuild the database using -reindex to change -txindex");
        return LoadResult::FAILED;
    }
    if (fHavePruned && !fPruneMode) {
        error = TranslateString("You need to rebuild the database using -reindex to go back to unpruned mode.  This "
                                "will redownload the entire blockchain");
        return LoadResult::FAILED;
    }
    if (!fReindexing.load() && !LoadGenesisBlock(params)) {
        error = TranslateString("Error initializing block database");
        return LoadResult::FAILED;
    }

    const bool wipe = reset || reindexChainState;
    pcoinsdbview = std::make_unique<CCoinsViewDB>(static_cast<size_t>(sizes.coinsDb), false, wipe);
    g_coinsErrorCatcher = std::make_unique<CCoinsViewErrorCatcher>(pcoinsdbview.get());
    if (!pcoinsdbview->Upgrade()) {
        error = TranslateString("Error upgrading chainstate database");
        return LoadResult::FAILED;
    }
    if (!ReplayBlocks(params, pcoinsdbview.get())) {
        error = TranslateString("Unable to replay blocks. You will need to rebuild the database using "
                                "-reindex-chainstate.");
        return LoadResult::FAILED;
    }
    pcoinsTip = std::make_unique<CCoinsViewCache>(g_coinsErrorCatcher.get());
    const bool empty = wipe || pcoinsTip->GetBestBlock().IsZero();
    if (!empty && !LoadChainTip(params)) {
        error = TranslateString("Error initializing block database");
        return LoadResult::FAILED;
    }
    if (!reset) {
        g_uiSignals.InitProgressText(TranslateString("Rewinding blocks..."));
        if (!RewindBlockIndexAtStartup(params)) {
            error = TranslateString("Unable to rewind the database to a pre-fork state. You will need to redownload "
                                    "the blockchain");
            return LoadResult::FAILED;
        }
    }
    if (!empty) {
        g_uiSignals.InitProgressText(TranslateString("Verifying blocks..."));
        const int64_t checkBlocks = g_argStore.GetInt64Arg("-checkblocks", 24);
        if (fHavePruned && checkBlocks > 288)
            LogMessage("Prune: pruned datadir may not have more than %d blocks; only checking available blocks\n",
                       288);
        {
            std::lock_guard<std::recursive_mutex> lock(cs_main);
            const CBlockIndex* tip = chainActive.Tip();
            NotifyRPCBlockChange(true, tip);
            if (tip && tip->GetBlockTime() > GetNetworkAdjustedTime() + 7200) {
                error = TranslateString("The block database contains a block which appears to be from the future. "
                                        "This may be due to your computer's date and time being set incorrectly. "
                                        "Only rebuild the block database if you are sure that your computer's date "
                                        "and time are correct");
                return LoadResult::FAILED;
            }
        }
        CChainVerifier verifier;
        if (!VerifyDB(verifier, params, pcoinsdbview.get(),
                      static_cast<int32_t>(g_argStore.GetInt64Arg("-checklevel", 3)),
                      static_cast<int32_t>(checkBlocks))) {
            error = TranslateString("Corrupted block database detected");
            return LoadResult::FAILED;
        }
    }
    return LoadResult::LOADED;
}

// The load loop with its rebuild question; false ends start-up.
bool LoadChainState(const CChainParams& params, const DbCacheSizes& sizes)
{
    const bool reindexChainState = g_argStore.GetFlagArg("-reindex-chainstate", false);
    int64_t startMillis = 0;
    while (!IsShutdownRequested()) {
        const bool reset = fReindexing.load();
        std::string error;
        g_uiSignals.InitProgressText(TranslateString("Loading block index..."));
        startMillis = CurrentTimeMillis();
        LoadResult result = LoadResult::FAILED;
        try {
            result = LoadChainStateOnce(params, sizes, reset, reindexChainState, error);
        } catch (const std::exception& e) {
            LogMessage("%s\n", e.what());
            error = TranslateString("Error opening block database");
            result = LoadResult::FAILED;
        }
        if (result == LoadResult::LOADED) break;
        if (result == LoadResult::STOP) return false;
        if (IsShutdownRequested()) break;
        if (error.empty()) continue;
        if (reset) return ShowInitError(error);
        const bool rebuild = g_uiSignals.Question(
            error + ".\n\n" + TranslateString("Do you want to rebuild the block database now?"),
            error + ".\nPlease restart with -reindex or -reindex-chainstate to recover.", "",
            MSGSTYLE_ERROR | 0x40000);
        if (!rebuild) {
            LogMessage("Aborted block database rebuild. Exiting.\n");
            return false;
        }
        fReindexing.store(true);
        CancelShutdownRequest();
    }
    if (IsShutdownRequested()) {
        LogMessage("Shutdown requested. Exiting.\n");
        return false;
    }
    LogMessage(" block index %15dms\n", CurrentTimeMillis() - startMillis);
    return true;
}

bool StartNetworking(const CChainParams& params, int64_t uploadTarget)
{
    int bestHeight = -1;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        LogMessage("mapBlockIndex.size() = %u\n", static_cast<unsigned>(mapBlockIndex.size()));
        bestHeight = chainActive.Height();
    }
    LogMessage("nBestHeight = %d\n", bestHeight);

    if (g_argStore.GetFlagArg("-listenonion", true)) StartTorControlThread();
    Discover();
    SetUPnPPortMapping(g_argStore.GetFlagArg("-upnp", false));

    CConnman::StartOptions options;
    options.nOurServices = nLocalServiceFlags;
    options.nMaxPeers = nMaxPeerConnections;
    options.nMaxOutboundPeers = std::min(nMaxPeerConnections, 8);
    options.nMaxAddNodePeers = 8;
    options.nMaxFeelerPeers = 1;
    options.nChainHeight = bestHeight;
    options.pUiSignals = &g_uiSignals;
    options.pMsgProc = g_peerLogic ? g_peerLogic->Events() : nullptr;
    const int64_t kLimit = std::numeric_limits<unsigned int>::max() / 1000;
    options.nSendBufferLimit = static_cast<unsigned int>(
        std::min(std::max<int64_t>(g_argStore.GetInt64Arg("-maxsendbuffer", 1000), 0), kLimit) * 1000);
    options.nRecvFloodLimit = static_cast<unsigned int>(
        std::min(std::max<int64_t>(g_argStore.GetInt64Arg("-maxreceivebuffer", 5000), 0), kLimit) * 1000);
    options.nUploadTimeframe = 86400;
    options.nUploadTarget = static_cast<uint64_t>(uploadTarget);
    options.vAddNodeList = g_argStore.GetArgList("-addnode");
    options.requestShutdown = &RequestShutdown;
    for (const std::string& value : g_argStore.GetArgList("-bind")) {
        CNetEndpoint endpoint;
        if (!ResolveEndpoint(value, endpoint, GetListenPortNumber(), false))
            return ShowInitError(FormatResolveError("bind", value));
        options.vBindEndpoints.push_back(endpoint);
    }
    for (const std::string& value : g_argStore.GetArgList("-whitebind")) {
        CNetEndpoint endpoint;
        if (!ResolveEndpoint(value, endpoint, 0, false)) return ShowInitError(FormatResolveError("whitebind", value));
        if (endpoint.GetPort() == 0) return ShowInitError(TF("Need to specify a port with -whitebind: '%s'", value));
        options.vWhiteBindEndpoints.push_back(endpoint);
    }
    for (const std::string& value : g_argStore.GetArgList("-whitelist")) {
        CNetSubnet subnet;
        if (!ParseSubnet(value, subnet) || !subnet.IsValid())
            return ShowInitError(TF("Invalid netmask specified in -whitelist: '%s'", value));
        options.vWhitelistRanges.push_back(subnet);
    }
    options.vOneShotSeeds = g_argStore.GetArgList("-seednode");
    options.fUseAddrManOutbound = !g_argStore.HasArg("-connect");
    if (!options.fUseAddrManOutbound) {
        const std::vector<std::string> connect = g_argStore.GetArgList("-connect");
        if (!(connect.size() == 1 && connect[0] == "0")) options.vConnectOnly = connect;
    }
    (void)params;
    return g_connman->Start(g_scheduler, options);
}

} // namespace

void ApplyAdmissionSettings()
{
    AdmissionSettings& s = GlobalAdmissionSettings();
    const int64_t kLimit = std::numeric_limits<int64_t>::max() / 1000000;
    s.maxPoolBytes = static_cast<uint64_t>(
        std::min(std::max<int64_t>(g_argStore.GetInt64Arg("-maxmempool", 300), 0), kLimit) * 1000000);
    s.expirySeconds = std::min(std::max<int64_t>(g_argStore.GetInt64Arg("-mempoolexpiry", 336), 0),
                               std::numeric_limits<int64_t>::max() / 3600) * 3600;
    s.ancestorCount = static_cast<uint64_t>(std::max<int64_t>(g_argStore.GetInt64Arg("-limitancestorcount", 25), 0));
    s.ancestorSize = static_cast<uint64_t>(
        std::min(std::max<int64_t>(g_argStore.GetInt64Arg("-limitancestorsize", 101), 0), kLimit) * 1000);
    s.descendantCount =
        static_cast<uint64_t>(std::max<int64_t>(g_argStore.GetInt64Arg("-limitdescendantcount", 25), 0));
    s.descendantSize = static_cast<uint64_t>(
        std::min(std::max<int64_t>(g_argStore.GetInt64Arg("-limitdescendantsize", DEFAULT_DESCENDANT_SIZE_KB), 0),
                 kLimit) * 1000);
    s.minRelayFeeRate = g_nodeOptionSettings.minRelayFeeRate;
    s.replacementEnabled = g_nodeOptionSettings.fReplaceByFee;
    s.requireStandard = g_nodeOptionSettings.fStandardOnly;
    s.prematureWitness = g_argStore.GetFlagArg("-prematurewitness", false);
    s.promiscuousFlags = static_cast<uint32_t>(g_argStore.GetInt64Arg("-promiscuousmempoolflags", s.promiscuousFlags));
    mempool.SetCheckFrequency(g_nodeOptionSettings.mempoolCheckFrequency);
}

DbCacheSizes ComputeDbCacheSizes(int64_t dbcacheMiB, bool txindex)
{
    // Clamped in MiB first: a huge value cannot wrap when multiplied.
    DbCacheSizes sizes;
    int64_t total = MiBToBytesClamped(dbcacheMiB, MIN_DB_CACHE_MIB, MAX_DB_CACHE_MIB);
    sizes.blockTree = std::min(total / 8, (txindex ? 1024 : 2) * MIB);
    total -= sizes.blockTree;
    sizes.coinsDb = std::min({total / 2, 8 * MIB, total / 4 + 8 * MIB});
    total -= sizes.coinsDb;
    sizes.coinsCache = total;
    return sizes;
}

void InstallNodeServices()
{
    SetFormatAddressHook(&FormatAddressForSelectedNetwork);
    SetPubKeyDecompressor(&DecompressPubKeyPoint);
    InstallCryptoNightPowHook();
    InstallRandomXPowHook();
    InstallChainSeedLookup();
    InstallBlockStoreFlushHooks();
    SetShutdownRequestHook(&RequestShutdown);
    SetShutdownRequestHook(std::function<void()>(&RequestShutdown));
    SetCoinsShutdownQuery(&IsShutdownRequested);
    SetNetworkAdjustedTimeHook(&GetNetworkAdjustedTime);
    SetZmqSerializationFlagsSource(&GetRPCSerializationFlags);
    SetPendingKeyValueLookup([](const YeltBytes& ns, const YeltBytes& key, YeltBytes& value) {
        std::lock_guard<std::recursive_mutex> lock(mempool.poolLock);
        return mempool.FindPendingKeyValue(ns, key, value);
    });
    InstallPoolChainHooks(mempool);
}

void SignalGenesisBlockSeen(bool initialDownload, const CBlockIndex* tip)
{
    (void)initialDownload;
    if (tip == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(g_genesisWaitMutex);
        g_haveGenesis = true;
    }
    g_genesisWaitCondition.notify_all();
}

bool StartRPCServers()
{
    ConnectRPCStartedHook(&HandleRPCStarted);
    ConnectRPCStoppedHook(&HandleRPCStopped);
    if (!SetupHTTPServer()) return false;
    if (!EnableRPCServer()) return false;
    if (!StartJSONRPCService()) return false;
    if (g_argStore.GetFlagArg("-rest", false) && !StartRESTHandlers()) return false;
    return StartHTTPThreads();
}

namespace {

// The wallet storage, a lower layer, cannot name these: its commands must
// write over none of them, nor into the folders.
void RegisterNodeKeptPaths()
{
    namespace fs = boost::filesystem;
    const fs::path dir = DataDirectory(true);
    const std::vector<walletdir::NodeKeptPath> candidates = {
        {dir / "blocks", "the folder of the node's block and undo files and its block index", true},
        {dir / "chainstate", "the node's chain state database", true},
        {dir / ".lock", "the lock file of the node's data directory", false},
        {AuthCookiePath(false), "the node's RPC authentication cookie", false},
        {dir / "peers.dat", "the node's file of peer addresses", false},
        {dir / "banlist.dat", "the node's ban list", false},
        {dir / "mempool.dat", "the node's saved memory pool", false},
        {dir / FEE_ESTIMATES_FILENAME, "the node's fee estimates", false},
        {TorController::PrivateKeyFile(), "the node's onion service key", false},
        {DebugLogFilePath(), "the node's debug log", false},
        {NodeDatabasePath(), "the node's key-value SQLite database", false},
        {RestoreProgressPath(), "the progress file of the node's key-value SQLite database", false},
    };
    std::vector<walletdir::NodeKeptPath> kept;
    for (const walletdir::NodeKeptPath& entry : candidates) {
        if (!entry.path.empty()) kept.push_back(entry);
    }
    walletdir::AddOtherNetworksNodeFiles(kept, DataDirectory(false), dir);
    // Every network's wallets in the data directory, under the default name
    // and the names this run was given.
    std::vector<std::string> walletNames = g_argStore.GetArgList("-wallet");
    walletNames.push_back(DEFAULT_WALLET_FILE);
    walletdir::AddEveryNetworksWalletFiles(kept, DataDirectory(false), walletNames, GetWalletDirectory());
    // One configuration file serves every network.
    const fs::path conf = ConfigFilePath(g_argStore.GetStrArg("-conf", DEFAULT_CONF_FILE));
    if (!conf.empty()) kept.push_back({conf, "the node's configuration file", false});
    walletdir::SetNodeKeptPaths(std::move(kept));
}

} // namespace

bool RunNodeStartup()
{
    const CChainParams& params = GetGlobalChainParams();

    // Logging and the data directory.
    if (g_argStore.GetFlagArg("-shrinkdebugfile", g_logCategoryMask.load() == 0)) TrimDebugLogFile(DebugLogFilePath());
    if (g_logToFile && !OpenDebugLogFile(DebugLogFilePath()))
        return ShowInitError(FormatString("Could not open debug log file %s", DebugLogFilePath().string()));
    if (!g_logTimestamps) LogMessage("Startup time: %s\n", FormatDateTime("%Y-%m-%d %H:%M:%S", CurrentTimeSeconds()));
    LogMessage("Default data directory %s\n", DefaultDataDirectory().string());
    LogMessage("Using data directory %s\n", DataDirectory(true).string());
    LogMessage("Using config file %s\n", ConfigFilePath(g_argStore.GetStrArg("-conf", DEFAULT_CONF_FILE)).string());
    LogMessage("Using at most %i automatic connections (%i file descriptors available)\n", nMaxPeerConnections,
               nAvailableDescriptors);
    if (g_argStore.HasArg("-datadir")) {
        const std::string value = g_argStore.GetStrArg("-datadir", "");
        if (!boost::filesystem::path(value).is_absolute()) {
            LogMessage("Warning: relative datadir option '%s' specified, which will be interpreted relative to the "
                       "current working directory '%s'. This is fragile, because if yeltcoin is started in the "
                       "future from a different location, it will be unable to locate the current data files. There "
                       "could also be data loss if yeltcoin is started while in a temporary directory.\n",
                       value, boost::filesystem::current_path().string());
        }
    }

    InstallNodeServices();
    ApplyAdmissionSettings();
    RegisterNodeKeptPaths();

    // Caches and threads.
    (void)SetupSignatureCache();
    (void)SetupScriptExecutionCache();
    const int scriptThreads = ScriptCheckThreadCount(g_argStore.GetInt64Arg("-par", 0), CountPhysicalCores());
    LogMessage("Using %u threads for script verification\n", static_cast<unsigned>(scriptThreads));
    StartScriptCheckThreads(scriptThreads);
    g_nodeThreads.create_thread([] {
        try {
            RunNamedThread("scheduler", std::function<void()>([] { g_scheduler.ServiceQueue(); }));
        } catch (const boost::thread_interrupted&) {
        } catch (...) {
            RequestShutdown();
        }
    });
    if (!g_hubAttached) {
        AccessMainSignals().AttachScheduler(g_scheduler);
        AccessMainSignals().AttachToMempool(mempool);
        g_hubAttached = true;
    }

    // RPC: the tables always, the servers only with -server.
    RegisterBlockchainRpcCommands(g_rpcCommandTable);
    RegisterNetworkRpcCommands(g_rpcCommandTable);
    RegisterUtilityRpcCommands(g_rpcCommandTable);
    RegisterMiningRpcCommands(g_rpcCommandTable);
    RegisterRawTransactionRpcCommands(g_rpcCommandTable);
    RegisterNetdbPublicRpcCommands(g_rpcCommandTable);
    RegisterZmqRpcCommands(g_rpcCommandTable);
    if (g_registerWalletRpcTables) g_registerWalletRpcTables(g_rpcCommandTable);
    if (g_argStore.GetFlagArg("-server", false)) {
        g_uiSignals.InitProgressText.connect(&SetRPCWarmupMessage);
        if (!StartRPCServers()) return ShowInitError(TranslateString("Unable to start HTTP server. See debug log for details."));
    }

    if (g_walletHooks.verify && !g_walletHooks.verify()) return false;

    int64_t uploadTarget = 0;
    if (!SetupNetwork(uploadTarget)) return false;

    // Databases.
    fReindexing.store(g_argStore.GetFlagArg("-reindex", false));
    const DbCacheSizes sizes =
        ComputeDbCacheSizes(g_argStore.GetInt64Arg("-dbcache", DEFAULT_DB_CACHE_MIB), g_argStore.GetFlagArg("-txindex", false));
    nCoinCacheBudget = sizes.coinsCache;
    const int64_t poolLimit = static_cast<int64_t>(GlobalAdmissionSettings().maxPoolBytes);
    LogMessage("Cache configuration:\n");
    LogMessage("* Using %.1fMiB for block index database\n", sizes.blockTree * (1.0 / MIB));
    LogMessage("* Using %.1fMiB for chain state database\n", sizes.coinsDb * (1.0 / MIB));
    LogMessage("* Using %.1fMiB for in-memory UTXO set (plus up to %.1fMiB of unused mempool space)\n",
               sizes.coinsCache * (1.0 / MIB), poolLimit * (1.0 / MIB));
    if (!LoadChainState(params, sizes)) return false;

    // Fee estimates, wallets, pruning, services, disk space.
    (void)LoadFeeEstimatesFile(g_feeEstimator, DataDirectory(true));
    g_feeEstimatesLoaded = true;
    if (g_walletHooks.open && !g_walletHooks.open()) return false;
    if (fPruneMode) {
        LogMessage("Unsetting NODE_NETWORK on prune mode\n");
        nLocalServiceFlags &= ~static_cast<uint64_t>(1);
        if (!fReindexing.load()) {
            g_uiSignals.InitProgressText(TranslateString("Pruning blockstore..."));
            FlushChainStateForPruning();
        }
    }
    if (params.GetConsensus().deployments[Consensus::DEPLOY_SEGWIT].nTimeout != 0) nLocalServiceFlags |= 8;
    if (!EnsureDiskSpace(0)) return false;

    // The import thread, then the genesis block.
    boost::signals2::connection genesisSlot;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        if (chainActive.Tip() == nullptr) {
            genesisSlot = g_uiSignals.BlockTipChanged.connect(&SignalGenesisBlockSeen);
        } else {
            std::lock_guard<std::mutex> wait(g_genesisWaitMutex);
            g_haveGenesis = true;
        }
    }
    if (g_argStore.HasArg("-blocknotify")) g_uiSignals.BlockTipChanged.connect(&RunBlockNotifyCommand);
    std::vector<boost::filesystem::path> importFiles;
    for (const std::string& value : g_argStore.GetArgList("-loadblock")) importFiles.emplace_back(value);
    StartImportThread(std::move(importFiles));
    {
        std::unique_lock<std::mutex> lock(g_genesisWaitMutex);
        while (!g_haveGenesis && !IsShutdownRequested())
            g_genesisWaitCondition.wait_for(lock, std::chrono::milliseconds(500));
    }
    genesisSlot.disconnect();
    if (IsShutdownRequested()) return false;

    // Networking and the end of warm-up.
    if (!StartNetworking(params, uploadTarget)) return false;
    EndRPCWarmup();
    g_uiSignals.InitProgressText(TranslateString("Done loading"));
    if (g_walletHooks.start) g_walletHooks.start(g_scheduler);

    if (g_argStore.GetFlagArg("-to_sqlite", false)) {
        LogMessage("-----------------to_sqlite\n");
        ResetNodeTableReplayStop();
        g_sqliteRestoreLoop = std::make_unique<NodeTableRestoreLoop>();
        g_sqliteRestoreLoop->Start();
    }
    return true;
}

bool ShutdownLeftDataUnwritten() { return g_shutdownLeftUnwritten.load(); }

void InterruptNode()
{
    StopAcceptingHTTPRequests();
    InterruptJSONRPCService();
    InterruptRPCServer();
    InterruptRESTHandlers();
    InterruptTorControlThread();
    if (g_connman) g_connman->Interrupt();
}

void Shutdown()
{
    LogMessage("%s: In progress...\n", "Shutdown");
    static std::mutex s_shutdownMutex;
    std::unique_lock<std::mutex> guard(s_shutdownMutex, std::try_to_lock);
    if (!guard.owns_lock()) return;

    SetThreadLabel("yeltcoin-shutoff");
    mempool.BumpUpdateCounter(1);

    StopJSONRPCService();
    StopRESTHandlers();
    DisableRPCServer();
    ShutdownHTTPServer();
    g_uiSignals.InitProgressText.disconnect(&SetRPCWarmupMessage);

    ShutdownSteps steps;
    if (g_walletHooks.flush) steps.Run("flushing the wallets", g_walletHooks.flush);
    SetUPnPPortMapping(false);

    // Both stop before either goes, so neither calls into a freed object.
    if (g_peerLogic) DisconnectValidationListener(g_peerLogic->Listener());
    if (g_connman) g_connman->Stop();
    g_peerLogic.reset();
    g_connman.reset();
    StopTorControlThread();

    // The key-value mirror reads the chain state: it stops before the chain
    // state is flushed and released.
    // A replay stops at its next height: the command's first, then the
    // loop's (whose stop clears the request again, so it is made once more).
    StopNodeTableReplay();
    if (g_sqliteRestoreLoop) {
        g_sqliteRestoreLoop->Stop();
        g_sqliteRestoreLoop.reset();
    }
    StopNodeTableReplay();

    g_nodeThreads.interrupt_all();
    g_nodeThreads.join_all();
    StopScriptCheckThreads();
    StopBlockNotifyCommands(BLOCK_NOTIFY_JOIN_LIMIT);

    if (g_dumpMempoolAtShutdown.load() && g_argStore.GetInt64Arg("-persistmempool", 1) != 0)
        (void)WriteMempoolFile(mempool);
    if (g_feeEstimatesLoaded) {
        g_feeEstimator.FlushPoolTxs(mempool);
        (void)SaveFeeEstimatesFile(g_feeEstimator, DataDirectory(true));
        g_feeEstimatesLoaded = false;
    }

    if (pcoinsTip) FlushChainStateNow();
    // A callback that throws is gone from the queue: the ones after it still run.
    for (bool drained = false; !drained;) {
        steps.Run("a queued notification", [&drained] {
            AccessMainSignals().DrainCallbackQueue();
            drained = true;
        });
    }
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        if (pcoinsTip) FlushChainStateNow();
        ReleaseChainState();
    }

    if (g_walletHooks.stop) steps.Run("stopping the wallets", g_walletHooks.stop);
    if (g_zmqNotifier) {
        DisconnectValidationListener(g_zmqNotifier.get());
        g_zmqNotifier.reset();
    }
    if (g_hubAttached) {
        DisconnectAllValidationListeners();
        AccessMainSignals().DetachFromMempool(mempool);
        AccessMainSignals().DetachScheduler();
        g_hubAttached = false;
    }
    if (g_walletHooks.close) steps.Run("closing the wallets", g_walletHooks.close);
    g_shutdownLeftUnwritten = steps.AnyFailed();

    ReleaseVerifyContextHandle();
    ReleaseSigningContext();
    LogMessage("%s: done\n", "Shutdown");
}
