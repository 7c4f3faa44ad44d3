/*
 * Checks the node's options and turns them into the globals the rest of the node reads.
 * ApplyParameterRules is one pass in numbered order, and the order carries meaning: the peer count
 * must be settled before the HTTP budget is cut from what is left, and the incremental fee must be
 * stored before the relay floor is compared with it. A rule that fails ends the pass at once, and
 * what earlier rules stored stays stored. The wallet takes part through two hooks, and an empty
 * hook is skipped.
 */
#include <node/params.h>

#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <consensus/versionbits.h>
#include <node/optiondefaults.h>
#include <policy/policy.h>
#include <rpc/httpserver.h>
#include <rpcnode/mining.h>
#include <storage/blockstore.h>
#include <util/args.h>
#include <util/arith_uint256.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/strformat.h>
#include <util/ui_interface.h>
#include <util/utiltime.h>
#include <validation/chainstate.h>
#include <validation/checkqueue.h>
#include <validation/connect.h>
#include <validation/flush.h>
#include <wallet/options.h>

#include <algorithm>
#include <limits>

int32_t nRequestedMaxConnections = 0;
int32_t nMaxPeerConnections = 0;
int32_t nAvailableDescriptors = 0;
// Rule 24 ORs in 4 unless -peerbloomfilters=0, which makes 0x405; no rule here clears a bit.
uint64_t nLocalServiceFlags = 0x401;
NodeOptionSettings g_nodeOptionSettings;
// Called twice by ApplyParameterRules: first for the peers and the core reserve, where a negative
// answer stops start-up, then for everything the node would like to hold open.
std::function<int(int wanted)> g_reserveFileDescriptors = RaiseOpenFileLimit;
std::function<bool()> g_walletParameterInteraction;
std::function<WalletDescriptors()> g_walletDescriptors;

namespace {

// Descriptors kept for everything but peers (databases, log, RPC).
constexpr int MIN_CORE_FILEDESCRIPTORS = 8;
// What the node holds open besides its peers, its wallet files and the RPC
// server: the two LevelDB databases (block index and chain state) at their
// most open files, 64 each, and the block and undo files, the wallet
// directory's lock and log, the debug log and the loops' own descriptors.
// The RPC server's connections never take these.
constexpr int NODE_FILE_DESCRIPTORS = 2 * 64 + 32;
// Caps peers, listening sockets and the core reserve taken together.
constexpr int FD_SETSIZE_LIMIT = 1024;
constexpr uint64_t MIB = 1048576;

// The format is translated before it is filled in, so the lookup sees the fixed text with its
// placeholders, not the numbers.
template <typename... Args>
std::string TF(const char* fmt, const Args&... args)
{
    return FormatStringS(TranslateString(fmt), args...);
}

// Keeps empty fields and returns at least one part: "a,,b" gives "a", "" and "b", and an empty
// text gives one empty string. The number of parts is thus the number of separators plus one,
// which the three-part check of -vbparams relies on.
std::vector<std::string> Split(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t pos = text.find(sep, start);
        parts.push_back(text.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
        if (pos == std::string::npos) break;
        start = pos + 1;
    }
    return parts;
}

} // namespace

// Counts one wallet even when no -wallet is given. The sum charges every file its own and its
// write descriptors, then adds one further file's worth and a fixed amount for file work: two
// wallets cost 2 * (each + WALLET_WRITE_DESCRIPTORS) + each + WALLET_FILE_WORK_DESCRIPTORS.
WalletDescriptors WalletDescriptorsFromOptions()
{
    WalletDescriptors wallets;
    if (g_argStore.GetFlagArg("-disablewallet", DEFAULT_DISABLE_WALLET)) return wallets;
    wallets.files = std::max<int64_t>(1, static_cast<int64_t>(g_argStore.GetArgList("-wallet").size()));
    const int64_t each = WALLET_FILE_DESCRIPTORS +
                         (g_argStore.GetFlagArg("-privdb", DEFAULT_WALLET_PRIVDB) ? 0 : WALLET_REGION_FILE_DESCRIPTORS);
    wallets.descriptors = wallets.files * (each + WALLET_WRITE_DESCRIPTORS) + each + WALLET_FILE_WORK_DESCRIPTORS;
    return wallets;
}

bool IsDebugOffCategory(const std::string& value) { return value == "0" || value == "none"; }

int64_t MiBToBytesClamped(int64_t mib, int64_t minMiB, int64_t maxMiB)
{
    // Clamping comes before the multiplication so that a huge option cannot overflow: with limits
    // 4 and 16384, an input of 0 gives 4194304 bytes and 100000 gives 17179869184. If the limits
    // cross, the maximum wins.
    return std::min(std::max(mib, minMiB), maxMiB) * static_cast<int64_t>(MIB);
}

bool ApplyParameterRules()
{
    const CChainParams& chain = GetGlobalChainParams();

    // 1. Pruned blocks cannot be indexed.
    if (g_argStore.GetInt64Arg("-prune", 0) != 0 && g_argStore.GetFlagArg("-txindex", false))
        return ShowInitError(TranslateString("Prune mode is incompatible with -txindex."));

    // 2. Binding needs listening.
    const size_t userBinds = g_argStore.GetArgList("-bind").size() + g_argStore.GetArgList("-whitebind").size();
    // Once InitParameterInteraction has run, a bind has already soft-set -listen=1, so this error
    // then needs a -listen=0 from the user.
    if (userBinds != 0 && !g_argStore.GetFlagArg("-listen", true))
        return ShowInitError("Cannot set -bind or -whitebind together with -listen=0");
    // One listening socket is assumed when the user names none. The cap keeps the cast to int in
    // range.
    const int binds = userBinds == 0 ? 1 : static_cast<int>(std::min<size_t>(userBinds, FD_SETSIZE_LIMIT));

    // 3. Peers get what the descriptor limit leaves.
    nRequestedMaxConnections = static_cast<int32_t>(g_argStore.GetInt64Arg("-maxconnections", DEFAULT_MAX_PEER_CONNECTIONS));
    // With one socket the bound is 1024 - 1 - 8 = 1015, so the default 125 passes unchanged and
    // -maxconnections=2000 becomes 1015. A negative request counts as 0 peers.
    const int bound = std::max(FD_SETSIZE_LIMIT - binds - MIN_CORE_FILEDESCRIPTORS, 0);
    nMaxPeerConnections = std::min(std::max(nRequestedMaxConnections, 0), bound);
    nAvailableDescriptors = g_reserveFileDescriptors(nMaxPeerConnections + MIN_CORE_FILEDESCRIPTORS);
    if (nAvailableDescriptors < 0) return ShowInitError(TranslateString("Not enough file descriptors available."));
    // The first reservation covers only peers and the core reserve, 125 + 8 = 133 by default.
    // Peers are cut to it before the larger total below is built from their number.
    nMaxPeerConnections = std::min(nMaxPeerConnections, nAvailableDescriptors - MIN_CORE_FILEDESCRIPTORS);
    // The RPC server's connections get what the peers, the node's own files
    // and the wallet files leave of the limit, so no crowd on the RPC port
    // can take the descriptor a block, undo or wallet write needs. The peers
    // leave the files and the server's least room too, so that all of them
    // fit the limit together; a limit that cannot hold the files and that
    // room, or leaves no peer to a node that asks for peers (it could never
    // sync), stops start-up.
    const WalletDescriptors wallets = g_walletDescriptors ? g_walletDescriptors() : WalletDescriptors{};
    // With one socket this is 160 + 1 = 161: an allowance the other shares are cut around, not a
    // count of files open now.
    const int64_t ownFiles = NODE_FILE_DESCRIPTORS + binds;
    const int64_t rpcWanted = WantedHTTPDescriptors();
    const int64_t rpcLeast = HTTP_MIN_CONNECTIONS + static_cast<int64_t>(HTTP_ACCEPTS_PER_TURN) + 2;
    const int64_t files = ownFiles + wallets.descriptors;
    const int64_t wanted = nMaxPeerConnections + files + rpcWanted;
    // Summed in 64 bits and capped only for the call, so a large share cannot wrap the int
    // argument.
    const int limit = g_reserveFileDescriptors(static_cast<int>(std::min<int64_t>(wanted, std::numeric_limits<int>::max())));
    if (limit >= 0) {
        nAvailableDescriptors = limit;
        const int64_t least = files + rpcLeast;
        const bool wantsPeers = nRequestedMaxConnections > 0;
        // Judged by the request, not by the count already cut above; otherwise a tight limit that
        // left no peers would look like -maxconnections=0 and start a node that cannot sync. With
        // one socket and no wallet, needed is 161 + rpcLeast + 1.
        const int64_t needed = least + (wantsPeers ? 1 : 0);
        if (limit < needed) {
            return ShowInitError(TF(
                wantsPeers ? "The open-file limit of %d descriptors leaves no room for a peer, so the node could "
                             "never sync: it keeps %d open for its databases, block, undo and log files and "
                             "listening sockets, %d for its wallet files and %d for the RPC server, and needs one "
                             "more for a peer. Raise the limit (ulimit -n) to at least %d."
                           : "The open-file limit of %d descriptors cannot hold what the node keeps open: %d for its "
                             "databases, block, undo and log files and listening sockets, %d for its wallet files "
                             "and %d for the RPC server. Raise the limit (ulimit -n) to at least %d.",
                limit, ownFiles, wallets.descriptors, rpcLeast, needed));
        }
        // Peers give way before the files or the server's least room. They now take at most limit
        // - files - rpcLeast, so the budget computed below is at least rpcLeast.
        nMaxPeerConnections = static_cast<int32_t>(std::min<int64_t>(nMaxPeerConnections, int64_t{limit} - least));
    }
    if (nMaxPeerConnections < nRequestedMaxConnections)
        ShowInitWarning(TF("Reducing -maxconnections from %d to %d, because of system limitations.",
                           nRequestedMaxConnections, nMaxPeerConnections));
    const int64_t rpcBudget = std::max<int64_t>(int64_t{limit} - nMaxPeerConnections - files, 0);
    SetHTTPDescriptorBudget(rpcBudget);
    LogMessage("Open-file limit %d: %d descriptors for the node's own files, %d for %d wallet files, %d for peers, %d "
               "for the RPC server\n",
               limit, ownFiles, wallets.descriptors, wallets.files, nMaxPeerConnections, rpcBudget);

    // 4-5. Debug categories.
    if (g_argStore.HasArg("-debug")) {
        const std::vector<std::string> cats = g_argStore.GetArgList("-debug");
        // One "0" or "none" anywhere cancels the whole list: -debug=net -debug=0 turns nothing on.
        // An unknown category only draws a warning, and the others still apply.
        if (std::none_of(cats.begin(), cats.end(), IsDebugOffCategory)) {
            for (const std::string& cat : cats) {
                uint32_t flag = 0;
                if (!LookupLogCategory(&flag, &cat)) {
                    ShowInitWarning(TF("Unsupported logging category %s=%s.", std::string("-debug"), cat));
                    continue;
                }
                g_logCategoryMask.fetch_or(flag);
            }
        }
    }
    for (const std::string& cat : g_argStore.GetArgList("-debugexclude")) {
        uint32_t flag = 0;
        if (!LookupLogCategory(&flag, &cat)) {
            ShowInitWarning(TF("Unsupported logging category %s=%s.", std::string("-debugexclude"), cat));
            continue;
        }
        // Exclusion runs after the -debug loop so that it wins: -debug=net with -debugexclude=net
        // leaves net off.
        g_logCategoryMask.fetch_and(~flag);
    }

    // 6. Options that are gone.
    if (g_argStore.GetFlagArg("-debugnet", false))
        ShowInitWarning(TranslateString("Unsupported argument -debugnet ignored, use -debug=net."));
    // HasArg refuses the option whatever its value, so even -socks=0 stops start-up, whereas
    // -tor=0 passes because only a true flag is refused there.
    if (g_argStore.HasArg("-socks"))
        return ShowInitError(TranslateString("Unsupported argument -socks found. Setting SOCKS version isn't possible "
                                             "anymore, only SOCKS5 proxies are supported."));
    if (g_argStore.GetFlagArg("-tor", false))
        return ShowInitError(TranslateString("Unsupported argument -tor found, use -onion."));
    if (g_argStore.GetFlagArg("-benchmark", false))
        ShowInitWarning(TranslateString("Unsupported argument -benchmark ignored, use -debug=bench."));
    if (g_argStore.GetFlagArg("-whitelistalwaysrelay", false))
        ShowInitWarning(TranslateString("Unsupported argument -whitelistalwaysrelay ignored, use -whitelistrelay "
                                        "and/or -whitelistforcerelay."));
    if (g_argStore.HasArg("-blockminsize")) ShowInitWarning("Unsupported argument -blockminsize ignored.");

    // 7. Pool consistency checks.
    int64_t ratio = static_cast<int32_t>(
        g_argStore.GetInt64Arg("-checkmempool", chain.ConsistencyChecksDefault() ? 1 : 0));
    ratio = std::min<int64_t>(std::max<int64_t>(ratio, 0), 1000000);
    // Turns one in ratio into a share of the 32-bit range: 1 gives 4294967295 and 2 gives
    // 2147483647. Zero skips the division and leaves the setting as it was.
    if (ratio != 0) g_nodeOptionSettings.mempoolCheckFrequency = static_cast<uint32_t>((1.0 / ratio) * 4294967295.0);

    // 8.
    fCheckBlockIndex = g_argStore.GetFlagArg("-checkblockindex", chain.ConsistencyChecksDefault());
    fCheckpointsEnabled = g_argStore.GetFlagArg("-checkpoints", true);

    // 9. Assumed-valid block.
    hashAssumedValid = uint256S(g_argStore.GetStrArg("-assumevalid", chain.GetConsensus().hashAssumeValid.HexText()));
    if (!hashAssumedValid.IsZero())
        LogMessage("Assuming ancestors of block %s have valid signatures.\n", hashAssumedValid.HexText());
    else
        LogMessage("Validating signatures for all blocks.\n");

    // 10. Minimum chain work.
    const arith_uint256 chainWork = ArithFromUint256(chain.GetConsensus().nMinimumChainWork);
    if (g_argStore.HasArg("-minimumchainwork")) {
        const std::string text = g_argStore.GetStrArg("-minimumchainwork", "");
        if (!IsHexNumberText(text))
            return ShowInitError(FormatString("Invalid non-hex (%s) minimum chain work value specified", text));
        nMinimumChainWork = arith_uint256().ParseHexString(text);
    } else {
        nMinimumChainWork = chainWork;
    }
    LogMessage("Setting nMinimumChainWork=%s\n", nMinimumChainWork.HexText());
    if (nMinimumChainWork < chainWork)
        LogMessage("Warning: nMinimumChainWork set below default value of %s\n", chainWork.HexText());

    // 11. The pool must hold at least one full descendant package per 40.
    // Both values are clamped before they are multiplied, so a huge option
    // cannot wrap into an acceptable size.
    const int64_t maxPoolMB = g_argStore.GetInt64Arg("-maxmempool", DEFAULT_MAX_MEMPOOL_MB);
    const int64_t descKB = g_argStore.GetInt64Arg("-limitdescendantsize", DEFAULT_DESCENDANT_SIZE_KB);
    const int64_t kLimit = std::numeric_limits<int64_t>::max() / 1000000;
    const int64_t maxPool = std::min(std::max(maxPoolMB, -kLimit), kLimit) * 1000000;
    // By default 101 * 1000 * 40 = 4040000 bytes, which the message rounds up to 5 MB;
    // -maxmempool=4 is refused and 5 is accepted.
    const int64_t minPool = std::min(std::max(descKB, -kLimit / 40), kLimit / 40) * 1000 * 40;
    if (maxPool < 0 || maxPool < minPool)
        return ShowInitError(TF("-maxmempool must be at least %d MB", (minPool + 999999) / 1000000));

    // 12.
    PolicySettings& policy = GlobalPolicySettings();
    if (g_argStore.HasArg("-incrementalrelayfee")) {
        const std::string text = g_argStore.GetStrArg("-incrementalrelayfee", "");
        CAmount n = 0;
        if (!ParseAmount(text, n)) return ShowInitError(InvalidAmountMessage("incrementalrelayfee", text));
        policy.incrementalRelayFee = CFeeRatePerKB(n);
    }

    // 13. Script-check threads.
    int par = static_cast<int32_t>(g_argStore.GetInt64Arg("-par", 0));
    // Zero or less means the core count minus that many: on 8 cores, 0 gives 8, -2 gives 6 and -10
    // gives -2, which the next line turns into 0. A count of 1 also becomes 0, so 1 is never
    // stored.
    if (par <= 0) par += CountPhysicalCores();
    if (par <= 1) par = 0;
    if (par > MAX_SCRIPT_CHECK_THREADS) par = MAX_SCRIPT_CHECK_THREADS;
    nScriptCheckWorkers = par;

    // 14. Pruning target, clamped in MiB before it becomes bytes.
    const int64_t prune = g_argStore.GetInt64Arg("-prune", 0);
    if (prune < 0) return ShowInitError(TranslateString("Prune cannot be configured with a negative value."));
    const uint64_t pruneMiB = std::min<uint64_t>(static_cast<uint64_t>(prune), std::numeric_limits<uint64_t>::max() / MIB);
    nPruneTargetBytes = pruneMiB * MIB;
    if (prune == 1) {
        LogMessage("Block pruning enabled.  Use RPC call pruneblockchain(height) to manually prune block and undo files.\n");
        // The value 1 selects a mode, not a size: a target this large cannot be reached by disk
        // use, which leaves pruning to the RPC call. Otherwise 549 is refused, 550 becomes
        // 576716800 bytes, and 0 leaves fPruneMode untouched.
        nPruneTargetBytes = std::numeric_limits<uint64_t>::max();
        fPruneMode = true;
    } else if (nPruneTargetBytes != 0) {
        if (nPruneTargetBytes < static_cast<uint64_t>(MIN_PRUNE_TARGET_MIB) * MIB)
            return ShowInitError(TF("Prune configured below the minimum of %d MiB.  Please use a higher number.",
                                    MIN_PRUNE_TARGET_MIB));
        LogMessage("Prune configured to target %uMiB on disk for block and undo files.\n", nPruneTargetBytes / MIB);
        fPruneMode = true;
    }

    // 15.
    int64_t timeout = g_argStore.GetInt64Arg("-timeout", DEFAULT_CONNECT_TIMEOUT_MS);
    // Zero, negative and over-large values fall back to 5000; without the upper test, 2147483648
    // would not fit the 32-bit setting.
    if (timeout <= 0 || timeout > std::numeric_limits<int32_t>::max()) timeout = DEFAULT_CONNECT_TIMEOUT_MS;
    g_nodeOptionSettings.nConnectTimeoutMs = static_cast<int32_t>(timeout);

    // 16. Relay fee floor.
    if (g_argStore.HasArg("-minrelaytxfee")) {
        const std::string text = g_argStore.GetStrArg("-minrelaytxfee", "");
        CAmount n = 0;
        if (!ParseAmount(text, n)) return ShowInitError(InvalidAmountMessage("minrelaytxfee", text));
        g_nodeOptionSettings.minRelayFeeRate = CFeeRatePerKB(n);
    } else if (policy.incrementalRelayFee > g_nodeOptionSettings.minRelayFeeRate) {
        // Reached only without -minrelaytxfee; a floor the user gave is kept even when it is below
        // the incremental fee.
        g_nodeOptionSettings.minRelayFeeRate = policy.incrementalRelayFee;
        LogMessage("Increasing minrelaytxfee to %s to match incrementalrelayfee\n",
                   g_nodeOptionSettings.minRelayFeeRate.FormatRate());
    }

    // 17. Only checked here; block assembly reads it itself.
    if (g_argStore.HasArg("-blockmintxfee")) {
        const std::string text = g_argStore.GetStrArg("-blockmintxfee", "");
        CAmount n = 0;
        if (!ParseAmount(text, n)) return ShowInitError(InvalidAmountMessage("blockmintxfee", text));
    }

    // 18.
    if (g_argStore.HasArg("-dustrelayfee")) {
        const std::string text = g_argStore.GetStrArg("-dustrelayfee", "");
        CAmount n = 0;
        // Unlike the other fee options here, zero is refused as well as unreadable text.
        if (!ParseAmount(text, n) || n == 0) return ShowInitError(InvalidAmountMessage("dustrelayfee", text));
        policy.dustRelayFee = CFeeRatePerKB(n);
    }

    // 19.
    g_nodeOptionSettings.fStandardOnly = !g_argStore.GetFlagArg("-acceptnonstdtxn", !chain.StandardOnly());
    // The option's default is the inverse of the chain's own rule, so this error needs an explicit
    // -acceptnonstdtxn on a chain that takes standard transactions only.
    if (chain.StandardOnly() && !g_nodeOptionSettings.fStandardOnly)
        return ShowInitError(FormatString("acceptnonstdtxn is not currently supported for %s chain", chain.NetworkId()));

    // 20.
    policy.bytesPerSigop = static_cast<uint32_t>(g_argStore.GetInt64Arg("-bytespersigop", policy.bytesPerSigop));

    // 21. The wallet checks its own options (none without a wallet).
    if (g_walletParameterInteraction && !g_walletParameterInteraction()) return false;

    // 22.
    policy.permitBareMultisig = g_argStore.GetFlagArg("-permitbaremultisig", true);
    policy.acceptDataCarrier = g_argStore.GetFlagArg("-datacarrier", true);
    policy.maxDataCarrierBytes =
        static_cast<uint32_t>(g_argStore.GetInt64Arg("-datacarriersize", policy.maxDataCarrierBytes));

    // 23.
    SetMockedTime(g_argStore.GetInt64Arg("-mocktime", 0));

    // 24. Bloom filtering is a service we announce.
    if (g_argStore.GetFlagArg("-peerbloomfilters", true)) nLocalServiceFlags |= 4;

    // 25. Read again by the RPC layer.
    if (g_argStore.GetInt64Arg("-rpcserialversion", 1) < 0)
        return ShowInitError("rpcserialversion must be non-negative.");
    // Together with the check above, this admits 0 and 1 only.
    if (g_argStore.GetInt64Arg("-rpcserialversion", 1) > 1)
        return ShowInitError("unknown rpcserialversion requested.");

    // Read again by the CryptoNote template; a bad address is the user's
    // option, so it is refused here rather than blamed on a caller later.
    const std::string payee = g_argStore.GetStrArg("-cryptonotepayee", DEFAULT_CRYPTONOTE_PAYEE);
    if (!IsValidCryptoNotePayee(payee)) {
        return ShowInitError(FormatString("Invalid CryptoNote address in -cryptonotepayee: '%s'", payee));
    }

    // 26.
    nMaxTipAge = g_argStore.GetInt64Arg("-maxtipage", DEFAULT_MAX_TIP_AGE);

    // 27. Replacement.
    g_nodeOptionSettings.fReplaceByFee = g_argStore.GetFlagArg("-mempoolreplacement", false);
    if (!g_nodeOptionSettings.fReplaceByFee && g_argStore.HasArg("-mempoolreplacement")) {
        // Reached when the option was given but does not read as true. Its value is then a comma
        // list that needs an exact "fee": "x,fee" enables replacement, "fees" does not.
        const std::vector<std::string> parts = Split(g_argStore.GetStrArg("-mempoolreplacement", ""), ',');
        g_nodeOptionSettings.fReplaceByFee = std::find(parts.begin(), parts.end(), "fee") != parts.end();
    }

    // 28. Version-bits overrides, regression tests only.
    for (const std::string& value : g_argStore.GetArgList("-vbparams")) {
        // Tested inside the loop, so other chains fail only when the option is really given.
        if (!chain.MiningOnDemand())
            return ShowInitError("Version bits parameters may only be overridden on regtest.");
        const std::vector<std::string> parts = Split(value, ':');
        if (parts.size() != 3)
            return ShowInitError("Version bits parameters malformed, expecting deployment:start:end");
        int64_t start = 0, timeout2 = 0;
        if (!TryParseInt64(parts[1], &start)) return ShowInitError(FormatString("Invalid nStartTime (%s)", parts[1]));
        if (!TryParseInt64(parts[2], &timeout2)) return ShowInitError(FormatString("Invalid nTimeout (%s)", parts[2]));
        bool found = false;
        for (int j = 0; j < Consensus::MAX_VERSION_BITS_DEPLOYMENTS; ++j) {
            if (parts[0] == VersionBitsDeploymentTable[j].name) {
                // Applied as soon as one value checks out; a bad value later in the list stops
                // start-up with the earlier ones already set.
                SetDeploymentTimes(static_cast<Consensus::DeploymentIndex>(j), start, timeout2);
                found = true;
                LogMessage("Setting version bits activation parameters for %s to start=%ld, timeout=%ld\n", parts[0],
                           start, timeout2);
                break;
            }
        }
        // Names must match the table in full, and a mistyped one stops start-up instead of being
        // ignored.
        if (!found) return ShowInitError(FormatString("Invalid deployment (%s)", parts[0]));
    }
    return true;
}
