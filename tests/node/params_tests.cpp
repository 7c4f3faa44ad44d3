/*
 * Runs ApplyParameterRules on many option sets and checks its error and warning texts, its log and
 * the globals it writes. The fixture replaces the message box and the file descriptor hook, so a
 * test can collect messages and pretend to any open-file limit. Most tests go through Run, which
 * resets part of the global state first; what it leaves alone, such as the chain, the log mask and
 * the RPC descriptor budget, a test must set itself. The descriptor tests share one sum: peers,
 * own files, wallet files and RPC server together must fit the limit.
 */
#include <gtest/gtest.h>

#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <node/params.h>
#include <policy/policy.h>
#include <rpc/httpserver.h>
#include <storage/blockstore.h>
#include <util/ui_interface.h>
#include <util/utiltime.h>
#include <validation/checkqueue.h>
#include <validation/flush.h>

#include "node_test_util.h"

#include <limits>

namespace {

// Runs the checks on one option set and keeps every message shown.
class ParamsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SelectChainParams("main");
        // Sorts messages by the error bit of their style, so a test can demand one error or no
        // warning at all.
        m_conn = g_uiSignals.MessageBox.connect([this](const std::string& msg, const std::string&, uint32_t style) {
            ((style & MSGSTYLE_ICON_ERROR) ? m_errors : m_warnings).push_back(msg);
            return false;
        });
        // A value of zero or more is returned as the limit whatever number is asked for. A
        // negative one grants the request in full, as if the system had no limit.
        g_reserveFileDescriptors = [this](int wanted) { return m_descriptors < 0 ? wanted : m_descriptors; };
        m_savedMask = g_logCategoryMask.load();
    }
    void TearDown() override
    {
        // The message slot and the descriptor hook both capture this fixture, so both must be gone
        // before it is destroyed, or a later test would call into a dead object.
        m_conn.disconnect();
        g_walletDescriptors = nullptr;
        g_reserveFileDescriptors = RaiseOpenFileLimit;
        g_logCategoryMask = m_savedMask;
        fPruneMode = false;
        nPruneTargetBytes = 0;
        SetMockedTime(0);
        SelectChainParams("main");
    }
    // Clears the messages and the settings of the previous call, so several runs in one test do
    // not affect each other through them. The result is that of ApplyParameterRules: false means
    // start-up stops. m_descriptors is kept, so a limit set once holds for later runs.
    bool Run(const std::vector<std::string>& args)
    {
        m_errors.clear();
        m_warnings.clear();
        node_test::SetArgs(args);
        fPruneMode = false;
        nPruneTargetBytes = 0;
        g_nodeOptionSettings = NodeOptionSettings{};
        GlobalPolicySettings() = PolicySettings{};
        node_test::LogCapture log;
        const bool ok = ApplyParameterRules();
        // Reading the text also ends the capture and restores the log switches, so m_log is
        // complete before the caller looks at it.
        m_log = log.Text();
        return ok;
    }

    int m_descriptors = -1; // -1: grant what is asked
    std::vector<std::string> m_errors, m_warnings;
    std::string m_log;
    uint32_t m_savedMask = 0;
    boost::signals2::connection m_conn;
};

TEST_F(ParamsTest, ErrorTexts)
{
    // Each row must give exactly one error, so checking stops at the first failure. The first row
    // breaks two rules, -txindex with pruning and -socks, and only the pruning error appears,
    // which fixes their order.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"-prune=1", "-txindex", "-socks=5"}, "Prune mode is incompatible with -txindex."},
        {{"-bind=127.0.0.1", "-listen=0"}, "Cannot set -bind or -whitebind together with -listen=0"},
        {{"-socks=4"}, "Unsupported argument -socks found. Setting SOCKS version isn't possible anymore, only SOCKS5 "
                       "proxies are supported."},
        {{"-tor=1"}, "Unsupported argument -tor found, use -onion."},
        {{"-minimumchainwork=0xzz"}, "Invalid non-hex (0xzz) minimum chain work value specified"},
        {{"-maxmempool=4"}, "-maxmempool must be at least 5 MB"},
        {{"-maxmempool=-1"}, "-maxmempool must be at least 5 MB"},
        {{"-incrementalrelayfee=abc"}, "Invalid amount for -incrementalrelayfee=<amount>: 'abc'"},
        {{"-prune=-1"}, "Prune cannot be configured with a negative value."},
        {{"-prune=549"}, "Prune configured below the minimum of 550 MiB.  Please use a higher number."},
        {{"-minrelaytxfee=x"}, "Invalid amount for -minrelaytxfee=<amount>: 'x'"},
        {{"-blockmintxfee=1.2.3"}, "Invalid amount for -blockmintxfee=<amount>: '1.2.3'"},
        {{"-dustrelayfee=0"}, "Invalid amount for -dustrelayfee=<amount>: '0'"},
        {{"-acceptnonstdtxn=1"}, "acceptnonstdtxn is not currently supported for main chain"},
        {{"-rpcserialversion=-1"}, "rpcserialversion must be non-negative."},
        {{"-rpcserialversion=2"}, "unknown rpcserialversion requested."},
        {{"-vbparams=csv:1:2"}, "Version bits parameters may only be overridden on regtest."},
    };
    for (const auto& [args, error] : cases) {
        SCOPED_TRACE(args.front());
        EXPECT_FALSE(Run(args));
        // The assertion guards the index below, since reading m_errors[0] from an empty vector
        // would be undefined.
        ASSERT_EQ(m_errors.size(), 1u);
        EXPECT_EQ(m_errors[0], error);
    }
}

TEST_F(ParamsTest, VersionBitsOnRegtest)
{
    // Only regtest accepts -vbparams; on main the option is an error whatever its value.
    SelectChainParams("regtest");
    // The value must have three parts, and each number must parse to its last character: "2 "
    // fails because of the trailing space.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"-vbparams=csv:1", "Version bits parameters malformed, expecting deployment:start:end"},
        {"-vbparams=csv:x:2", "Invalid nStartTime (x)"},
        {"-vbparams=csv:1:2 ", "Invalid nTimeout (2 )"},
        {"-vbparams=nope:1:2", "Invalid deployment (nope)"},
    };
    for (const auto& [arg, error] : cases) {
        EXPECT_FALSE(Run({arg}));
        ASSERT_EQ(m_errors.size(), 1u) << arg;
        EXPECT_EQ(m_errors[0], error);
    }
    EXPECT_TRUE(Run({"-vbparams=csv:1:2"}));
    EXPECT_NE(m_log.find("Setting version bits activation parameters for csv to start=1, timeout=2\n"), std::string::npos);
    EXPECT_EQ(GetGlobalChainParams().GetConsensus().deployments[Consensus::DEPLOY_CSV].nStartTime, 1);
    EXPECT_EQ(GetGlobalChainParams().GetConsensus().deployments[Consensus::DEPLOY_CSV].nTimeout, 2);
}

TEST_F(ParamsTest, Connections)
{
    EXPECT_TRUE(Run({"-maxconnections=5000"}));
    EXPECT_EQ(nMaxPeerConnections, 1015);
    ASSERT_EQ(m_warnings.size(), 1u);
    EXPECT_EQ(m_warnings[0], "Reducing -maxconnections from 5000 to 1015, because of system limitations.");
    EXPECT_TRUE(Run({"-maxconnections=-3"}));
    EXPECT_EQ(nMaxPeerConnections, 0);
    EXPECT_TRUE(m_warnings.empty());
    // Each listening address takes one place from the peers: the ceiling is 1015 without -bind and
    // 1014 with two of them.
    EXPECT_TRUE(Run({"-bind=127.0.0.1", "-bind=127.0.0.2", "-maxconnections=1015"}));
    EXPECT_EQ(nMaxPeerConnections, 1014);
    // The peers leave the node's own files (160) and the RPC server's least
    // room (8 connections, 8 closing, 2 listeners) of the limit.
    m_descriptors = 1 + 160 + 18 + 50;
    EXPECT_TRUE(Run({}));
    EXPECT_EQ(nMaxPeerConnections, 50);
    ASSERT_EQ(m_warnings.size(), 1u);
    EXPECT_EQ(m_warnings[0], "Reducing -maxconnections from 125 to 50, because of system limitations.");
    m_descriptors = -5;
    // The fixture's hook cannot report a failure, because it treats a negative m_descriptors as a
    // full grant, so the hook itself is replaced.
    g_reserveFileDescriptors = [](int) { return -1; };
    EXPECT_FALSE(Run({}));
    EXPECT_EQ(m_errors, std::vector<std::string>{"Not enough file descriptors available."});
}

// What the wallet files hold, from the options alone: each file 2 (5 with
// -privdb=0, whose environment keeps its region files open), one more while
// it writes, and one file's worth and 2 more for the whole-file work that
// runs on one file at a time.
TEST_F(ParamsTest, WalletFilesCountFromTheOptions)
{
    // With n files the sum is 3n + 4, or 6n + 7 under -privdb=0, so three files need 9 + 4 = 13.
    // Without any -wallet option one file is counted, and -disablewallet brings the count to zero
    // even if -wallet is given.
    const struct {
        std::vector<std::string> args;
        int64_t files, descriptors;
    } cases[] = {
        {{"-disablewallet"}, 0, 0},
        {{"-disablewallet", "-wallet=a.dat", "-privdb=0"}, 0, 0},
        {{}, 1, 3 + 4},
        {{"-wallet=a.dat"}, 1, 3 + 4},
        {{"-privdb=0"}, 1, 6 + 7},
        {{"-wallet=a.dat", "-wallet=b.dat", "-wallet=c.dat"}, 3, 9 + 4},
    };
    for (const auto& c : cases) {
        node_test::SetArgs(c.args);
        const WalletDescriptors wallets = WalletDescriptorsFromOptions();
        EXPECT_EQ(wallets.files, c.files) << c.args.size();
        EXPECT_EQ(wallets.descriptors, c.descriptors) << c.args.size();
    }
}

std::vector<std::string> WalletArgs(int wallets, bool privdb)
{
    std::vector<std::string> args;
    // Leaving out -wallet would still count as one wallet file, so zero wallets has to be asked
    // for explicitly.
    if (wallets == 0) args.push_back("-disablewallet");
    for (int i = 0; i < wallets; ++i) args.push_back("-wallet=w" + std::to_string(i) + ".dat");
    if (!privdb) args.push_back("-privdb=0");
    return args;
}

// Under a limit the peers get what the node's files (160 and a listening
// socket), its wallet files and the RPC server's least room (18) leave; a
// limit that leaves no peer, or cannot hold the rest, stops start-up with
// an error that names the limit and what the node needs.
TEST_F(ParamsTest, ALimitThatLeavesNoPeerStopsStartUp)
{
    // Without this hook the wallet files take no share of the limit, as in the other descriptor
    // tests.
    g_walletDescriptors = WalletDescriptorsFromOptions;
    const struct {
        int limit, wallets;
        bool privdb;
        int peers; // -1: start-up stops
        // This is 161 for the node's files, 18 for the RPC server, one peer and the wallet share.
        // Ten wallets take 3 * 10 + 4 = 34, so 214 are needed, and a limit of 256 leaves 256 - 213
        // = 43 peers.
        int needed; // the least limit with a peer
    } cases[] = {
        {64, 0, true, -1, 180},  {160, 0, true, -1, 180}, {178, 0, true, -1, 180}, {179, 0, true, -1, 180},
        {180, 0, true, 1, 180},  {256, 0, true, 77, 180},
        {180, 1, true, -1, 187}, {186, 1, true, -1, 187}, {187, 1, true, 1, 187},   {256, 1, true, 70, 187},
        {180, 10, true, -1, 214}, {256, 10, true, 43, 214}, {256, 30, true, -1, 274}, {274, 30, true, 1, 274},
        {256, 10, false, 10, 247}, {180, 30, false, -1, 367}, {400, 30, false, 34, 367},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.limit) + " with " + std::to_string(c.wallets) + (c.privdb ? "" : " -privdb=0"));
        m_descriptors = c.limit;
        // Drops the budget of the previous row, so that the value read below can only come from
        // this run.
        SetHTTPDescriptorBudget(-1);
        const bool started = Run(WalletArgs(c.wallets, c.privdb));
        EXPECT_EQ(started, c.peers >= 0);
        if (!started) {
            ASSERT_EQ(m_errors.size(), 1u);
            const std::string& error = m_errors[0];
            // Searching backwards from position 0 can match only at the start, so this tests the
            // beginning of the message.
            EXPECT_EQ(error.rfind("The open-file limit of " + std::to_string(c.limit) +
                                      " descriptors leaves no room for a peer, so the node could never sync",
                                  0),
                      0u)
                << error;
            EXPECT_NE(error.find("Raise the limit (ulimit -n) to at least " + std::to_string(c.needed) + "."),
                      std::string::npos)
                << error;
            continue;
        }
        EXPECT_EQ(nMaxPeerConnections, c.peers);
        // The peers, the files and the RPC server's connections fit the limit together.
        const int64_t wallets = c.needed - 180;
        EXPECT_EQ(nMaxPeerConnections + 161 + wallets + HTTPDescriptorBudget(), c.limit);
        // The peers are cut, not the server's least room.
        EXPECT_EQ(HTTPDescriptorBudget(), 18);
        EXPECT_NE(m_log.find("Open-file limit " + std::to_string(c.limit) + ": 161 descriptors for the node's own "
                             "files, " + std::to_string(wallets) + " for " + std::to_string(c.wallets) +
                             " wallet files, " + std::to_string(c.peers) + " for peers, 18 for the RPC server\n"),
                  std::string::npos)
            << m_log;
    }
    // The one error text in full.
    m_descriptors = 180;
    EXPECT_FALSE(Run(WalletArgs(1, true)));
    EXPECT_EQ(m_errors, std::vector<std::string>{
                            "The open-file limit of 180 descriptors leaves no room for a peer, so the node could never "
                            "sync: it keeps 161 open for its databases, block, undo and log files and listening "
                            "sockets, 7 for its wallet files and 18 for the RPC server, and needs one more for a peer. "
                            "Raise the limit (ulimit -n) to at least 187."});
    // A node told to keep no peer needs no room for one, but still its files
    // and the RPC server's least.
    m_descriptors = 186;
    EXPECT_TRUE(Run({"-maxconnections=0"}));
    EXPECT_EQ(nMaxPeerConnections, 0);
    EXPECT_TRUE(m_warnings.empty());
    m_descriptors = 185;
    EXPECT_FALSE(Run({"-maxconnections=0"}));
    EXPECT_EQ(m_errors, std::vector<std::string>{
                            "The open-file limit of 185 descriptors cannot hold what the node keeps open: 161 for its "
                            "databases, block, undo and log files and listening sockets, 7 for its wallet files and "
                            "18 for the RPC server. Raise the limit (ulimit -n) to at least 186."});
    // A limit high enough for all: the wallets still come off what the RPC
    // server gets, never off its wish.
    m_descriptors = 1024;
    EXPECT_TRUE(Run(WalletArgs(30, false)));
    EXPECT_EQ(nMaxPeerConnections, 125);
    // The 30 wallets take 6 * 30 + 7 = 187 under -privdb=0, which leaves 551 for the RPC server
    // while the peers keep their full 125.
    EXPECT_EQ(HTTPDescriptorBudget(), 1024 - 125 - 161 - 187);
    SetHTTPDescriptorBudget(-1);
}

// The RPC server's connections get what the open-file limit leaves once the
// peers and the node's own files have theirs, whatever the options ask.
TEST_F(ParamsTest, RpcConnectionsGetWhatThePeersLeave)
{
    const int64_t ownFiles = 2 * 64 + 32;
    // The server's connections, those closing in a turn, its two sockets.
    const auto rpcWants = [](int64_t queued) { return 16 * queued + 8 + 2; };
    const struct {
        int limit; // -1: whatever is asked
        std::vector<std::string> args;
        int64_t budget;
    } cases[] = {
        {1024, {}, 1024 - 125 - 1 - ownFiles},
        {1024, {"-rpcworkqueue=200"}, 1024 - 125 - 1 - ownFiles},
        {1024, {"-maxconnections=700"}, 1024 - 700 - 1 - ownFiles},
        {1024, {"-maxconnections=900"}, 18},
        {1024, {"-maxconnections=0", "-bind=127.0.0.1", "-bind=127.0.0.2"}, 1024 - 2 - ownFiles},
        {256, {"-maxconnections=16"}, 256 - 16 - 1 - ownFiles},
        {256, {}, 18},
        {-1, {}, rpcWants(16 + 4)},
        {-1, {"-rpcworkqueue=200", "-rpcthreads=8"}, rpcWants(200 + 8)},
    };
    for (const auto& c : cases) {
        m_descriptors = c.limit;
        SetHTTPDescriptorBudget(-1);
        EXPECT_TRUE(Run(c.args)) << c.limit;
        EXPECT_EQ(HTTPDescriptorBudget(), c.budget) << c.limit;
        // Whatever the options ask, the peers, the node's files and the
        // server fit the limit together.
        if (c.limit >= 0) {
            // The sum counts a single listening socket, so the row with two -bind options comes to
            // 1023 and the comparison cannot be an equality.
            EXPECT_LE(nMaxPeerConnections + c.budget + ownFiles + 1, c.limit) << c.limit;
        }
    }
    // The budget is global and TearDown does not reset it, so it must be put back here for later
    // tests.
    SetHTTPDescriptorBudget(-1);
}

TEST_F(ParamsTest, PruneClampedInMiB)
{
    EXPECT_TRUE(Run({"-prune=550"}));
    EXPECT_EQ(nPruneTargetBytes, 550u * 1048576u);
    EXPECT_TRUE(fPruneMode);
    EXPECT_NE(m_log.find("Prune configured to target 550MiB on disk for block and undo files.\n"), std::string::npos);
    EXPECT_TRUE(Run({"-prune=1"}));
    // The value 1 is not a size and escapes the 550 MiB minimum: pruning is on, but the target is
    // the largest possible number.
    EXPECT_EQ(nPruneTargetBytes, std::numeric_limits<uint64_t>::max());
    // A value that would wrap to a tiny target when multiplied stays huge.
    EXPECT_TRUE(Run({"-prune=17592186044417"})); // 2^44 + 1 MiB: 1 MiB after a 64-bit wrap
    EXPECT_TRUE(fPruneMode);
    // The bound leaves a MiB of slack, because the largest whole number of MiB in 64 bits is 2^64
    // - 2^20 bytes, just under the maximum.
    EXPECT_GE(nPruneTargetBytes, std::numeric_limits<uint64_t>::max() - 1048576);
    EXPECT_TRUE(Run({"-prune=9223372036854775807"}));
    EXPECT_GE(nPruneTargetBytes, std::numeric_limits<uint64_t>::max() - 1048576);
}

TEST_F(ParamsTest, MiBClampAtLimits)
{
    struct Case {
        int64_t mib, lo, hi, bytes;
    };
    const int64_t kMax = std::numeric_limits<int64_t>::max();
    // The clamp must come before the multiplication. In the last row 2^44 MiB would be 2^64 bytes
    // and wrap to 0, but it is first cut to kMax / 1048576, whose product still fits in an
    // int64_t. The smallest int64_t likewise becomes the lower bound of 4 MiB.
    const std::vector<Case> cases = {
        {3, 4, 16384, 4 * 1048576LL},
        {4, 4, 16384, 4 * 1048576LL},
        {450, 4, 16384, 450 * 1048576LL},
        {16384, 4, 16384, 16384 * 1048576LL},
        {16385, 4, 16384, 16384 * 1048576LL},
        {kMax, 4, 16384, 16384 * 1048576LL},
        {std::numeric_limits<int64_t>::min(), 4, 16384, 4 * 1048576LL},
        {kMax, 0, kMax / 1048576, (kMax / 1048576) * 1048576},
        {17592186044416LL, 0, kMax / 1048576, (kMax / 1048576) * 1048576},
    };
    for (const Case& c : cases) EXPECT_EQ(MiBToBytesClamped(c.mib, c.lo, c.hi), c.bytes) << c.mib;
}

TEST_F(ParamsTest, AppliedValues)
{
    // Out-of-range values are replaced without an error: 64 workers become 16, and a timeout of 0
    // becomes 5000 ms. The list "foo,fee" turns replacement on because one entry is fee. The
    // incremental fee of 0.0002 is 20000 units and pulls the minimum relay fee up to the same
    // rate.
    EXPECT_TRUE(Run({"-par=64", "-timeout=0", "-mempoolreplacement=foo,fee", "-incrementalrelayfee=0.0002",
                     "-debug=net", "-debug=unknownthing", "-debugexclude=tor", "-blockminsize=1", "-benchmark"}));
    EXPECT_EQ(nScriptCheckWorkers, 16);
    EXPECT_EQ(g_nodeOptionSettings.nConnectTimeoutMs, 5000);
    EXPECT_TRUE(g_nodeOptionSettings.fReplaceByFee);
    EXPECT_EQ(g_nodeOptionSettings.minRelayFeeRate, CFeeRatePerKB(20000));
    EXPECT_NE(m_log.find("Increasing minrelaytxfee to "), std::string::npos);
    EXPECT_TRUE(g_logCategoryMask.load() & 0x1);
    EXPECT_FALSE(g_logCategoryMask.load() & 0x2);
    // Comparing the whole vector fixes the order of the warnings as well as their texts.
    EXPECT_EQ(m_warnings, (std::vector<std::string>{"Unsupported logging category -debug=unknownthing.",
                                                    "Unsupported argument -benchmark ignored, use -debug=bench.",
                                                    "Unsupported argument -blockminsize ignored."}));

    // Run does not reset the mask, so the bits of the first run are cleared by hand. In the next
    // run -debug=0 outweighs -debug=net and the mask stays 0.
    g_logCategoryMask = 0;
    EXPECT_TRUE(Run({"-debug=net", "-debug=0", "-mempoolreplacement=0", "-par=-2"}));
    EXPECT_EQ(g_logCategoryMask.load(), 0u);
    EXPECT_FALSE(g_nodeOptionSettings.fReplaceByFee);
    EXPECT_NE(m_log.find("Validating signatures for all blocks.\n"), std::string::npos);

    EXPECT_TRUE(Run({"-checkmempool=2000000", "-mocktime=1234"}));
    // The ratio is capped at 1000000 before it is scaled: 4294967295 * 1 / 1000000 gives 4294
    // instead of the 2147 that an uncapped 2000000 would give. A ratio of 1 yields the full
    // 4294967295.
    EXPECT_EQ(g_nodeOptionSettings.mempoolCheckFrequency, 4294u);
    EXPECT_EQ(CurrentTimeSeconds(), 1234);
    EXPECT_TRUE(Run({"-checkmempool=1", "-minimumchainwork=0x10", "-dustrelayfee=0.0001"}));
    EXPECT_EQ(g_nodeOptionSettings.mempoolCheckFrequency, 4294967295u);
    EXPECT_EQ(GlobalPolicySettings().dustRelayFee, CFeeRatePerKB(10000));
    EXPECT_EQ(nMinimumChainWork, arith_uint256(16));
    // The value is logged as 64 hex digits, so 0x10 appears as 62 zeros followed by 10.
    EXPECT_NE(m_log.find("Setting nMinimumChainWork=" + std::string(62, '0') + "10\n"), std::string::npos);
}

} // namespace

namespace {

TEST_F(ParamsTest, ZeroCheckRatioKeepsTheFrequency)
{
    SelectChainParams("regtest");
    EXPECT_TRUE(Run({}));
    EXPECT_EQ(g_nodeOptionSettings.mempoolCheckFrequency, 4294967295u); // regtest checks by default
    g_nodeOptionSettings.mempoolCheckFrequency = 77;
    // Run would replace g_nodeOptionSettings and wipe out the 77, so the options are set and the
    // rules applied directly. A ratio of 0 writes nothing, so the planted value must survive.
    // -acceptnonstdtxn=1 passes here because the chain is regtest; on main it is an error.
    node_test::SetArgs({"-checkmempool=0", "-acceptnonstdtxn=1"});
    node_test::LogCapture log;
    EXPECT_TRUE(ApplyParameterRules());
    EXPECT_EQ(g_nodeOptionSettings.mempoolCheckFrequency, 77u);
    EXPECT_FALSE(g_nodeOptionSettings.fStandardOnly);
}

} // namespace
