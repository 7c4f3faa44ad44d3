/*
 * Covers the node's start-up and shutdown pieces: cache budgets, block file clean-up, the block
 * notify command, the genesis wait, the installed hooks, the shutdown steps and the console
 * message line. Pure functions are checked with tables of cases. The rest works on process-wide
 * state such as arguments, selected chain, hooks, shutdown request and signals, which fixtures set
 * up and put back. Where threads or commands run, the tests wait with a time limit so that a
 * failure ends instead of hanging.
 */
#include <gtest/gtest.h>

#include <node/help.h>
#include <node/import.h>
#include <node/init.h>
#include <node/message_line.h>
#include <node/notify.h>
#include <node/params.h>
#include <node/setup.h>

#include <consensus/address_text.h>
#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <net/timedata.h>
#include <primitives/pow_hooks.h>
#include <rpc/server.h>
#include <script/key.h>
#include <script/pubkey.h>
#include <script/standard.h>
#include <util/datadir.h>
#include <util/hash.h>
#include <util/scheduler.h>
#include <util/ui_interface.h>
#include <util/utiltime.h>
#include <validation/admission.h>
#include <validation/checkqueue.h>
#include <validation/connect.h>
#include <validation/fatal_error.h>
#include <validation/flush.h>
#include <storage/blockstore.h>
#include <validation/headers.h>
#include <validation/shutdown.h>
#include <validation/validationinterface.h>

#include <common/test_util.h>

#include "node_test_util.h"

#include <boost/filesystem.hpp>

#include <chrono>
#include <fstream>
#include <set>
#include <stdexcept>
#include <thread>

namespace fs = boost::filesystem;

namespace {

constexpr int64_t MIB = 1048576;

// For the smallest budget, 4 MiB is 4194304 bytes: an eighth, 524288, goes to the block tree, and
// the remaining 3670016 are halved. With 450 MiB (471859200 bytes) the fixed limits of 2 MiB and 8
// MiB apply and the coins cache takes the rest. With the transaction index the block tree gets its
// full eighth, 58982400.
TEST(DbCacheSizes, SplitsTheBudgetInMiBClampedFirst)
{
    struct Case {
        int64_t dbcache;
        bool txindex;
        int64_t blockTree, coinsDb, coinsCache;
    };
    const Case cases[] = {
        // The smallest budget: 4 MiB in all.
        {1, false, 524288, 1835008, 1835008},
        {-7, false, 524288, 1835008, 1835008},
        // The defaults.
        {450, false, 2097152, 8388608, 461373440},
        // The transaction index raises the block-tree limit to 1 GiB.
        {450, true, 58982400, 8388608, 471859200 - 58982400 - 8388608},
        // Held at 16384 MiB; a value that would wrap when multiplied too.
        {100000, false, 2 * MIB, 8 * MIB, 16384 * MIB - 10 * MIB},
        {INT64_MAX / 1024, false, 2 * MIB, 8 * MIB, 16384 * MIB - 10 * MIB},
    };
    for (const Case& c : cases) {
        const DbCacheSizes s = ComputeDbCacheSizes(c.dbcache, c.txindex);
        EXPECT_EQ(s.blockTree, c.blockTree) << c.dbcache;
        EXPECT_EQ(s.coinsDb, c.coinsDb) << c.dbcache;
        EXPECT_EQ(s.coinsCache, c.coinsCache) << c.dbcache;
        // The three shares must add up to the clamped budget to the byte, so nothing is lost in
        // the divisions.
        EXPECT_EQ(s.blockTree + s.coinsDb + s.coinsCache,
                  std::min<int64_t>(std::max<int64_t>(c.dbcache, 4), 16384) * MIB);
    }
}

TEST(MiBOptions, ClampInMiBBeforeMultiplying)
{
    // The largest count of MiB whose byte value still fits: 8796093022207. The inputs above it and
    // below zero must be held to the range before the multiplication, or the product would
    // overflow.
    const int64_t maxMiB = INT64_MAX / MIB;
    EXPECT_EQ(MiBToBytesClamped(5, 0, maxMiB), 5242880);
    EXPECT_EQ(MiBToBytesClamped(INT64_MAX, 0, maxMiB), maxMiB * MIB);
    EXPECT_GT(MiBToBytesClamped(INT64_MAX, 0, maxMiB), 0);
    EXPECT_EQ(MiBToBytesClamped(-1, 0, maxMiB), 0);
}

class BlockFilesTest : public ::testing::Test {
protected:
    // The temporary stream closes at the end of the statement, so the file exists with one byte
    // when the call returns.
    void Touch(const std::string& name) { std::ofstream(dir() / name) << "x"; }
    // A set, because a directory listing comes in no fixed order.
    std::set<std::string> Left() const
    {
        std::set<std::string> names;
        for (fs::directory_iterator it(dir()), end; it != end; ++it) names.insert(it->path().filename().string());
        return names;
    }
    fs::path dir() const { return fs::path(m_dir.path().string()); }
    yelt_test::TempDir m_dir;
};

TEST_F(BlockFilesTest, PrunedReindexKeepsBlockFilesUpToTheFirstGap)
{
    // `left` is what must remain, apart from the directory the loop adds to every case. In the
    // first case 0 and 1 are kept, 2 is absent, and so 3 goes; the rev files go in any case.
    // Without blk00000.dat the gap is at the very start and no block file is kept.
    struct Case {
        std::vector<std::string> files;
        std::set<std::string> left;
    };
    const Case cases[] = {
        {{"blk00000.dat", "blk00001.dat", "blk00003.dat", "rev00000.dat", "rev00001.dat"},
         {"blk00000.dat", "blk00001.dat"}},
        {{"blk00000.dat", "blk00002.dat"}, {"blk00000.dat"}},
        {{"blk00001.dat", "blk00002.dat", "rev00001.dat"}, {}},
        // Names of another length or with more after ".dat" are not block files.
        {{"blk0000.dat", "blk00000.dat.old", "rev0001.dat", "notes.txt", "blk00005.dat"},
         {"blk0000.dat", "blk00000.dat.old", "rev0001.dat", "notes.txt"}},
    };
    for (const Case& c : cases) {
        // Empties the directory first, since files kept by the case before would fill gaps or show
        // up in the result.
        for (fs::directory_iterator it(dir()), end; it != end; ++it) fs::remove_all(it->path());
        for (const std::string& f : c.files) Touch(f);
        fs::create_directory(dir() / "blk00009.dat"); // a directory is never removed
        RemoveUnusableBlockFilesIn(dir());
        std::set<std::string> expected = c.left;
        // The directory carries a valid block file name behind a gap, so just its being a
        // directory saves it.
        expected.insert("blk00009.dat");
        EXPECT_EQ(Left(), expected) << c.files.front();
    }
}

TEST(BlockNotify, EveryPercentSIsTheHash)
{
    const std::string h(64, 'a');
    // A percent sign has no meaning apart from the pair `%s`, and there is no escape for it: in
    // `%%s` the first sign is kept and the rest replaced.
    const std::pair<std::string, std::string> cases[] = {
        {"notify %s", "notify " + h},
        {"a %s b %s", "a " + h + " b " + h},
        {"no marker", "no marker"},
        {"100%", "100%"},
        {"%%s", "%" + h},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatBlockNotifyCommand(c.first, h), c.second) << c.first;
}

// Runs real shell commands that append to a file in a temporary directory. The state is reset on
// both sides because stopping also blocks later commands, which would carry over into the next
// test. `TearDown` waits for running commands first, while the directory they write to still
// exists.
class BlockNotifyRunTest : public ::testing::Test {
protected:
    void SetUp() override { TEST_ResetBlockNotify(); }
    void TearDown() override
    {
        StopBlockNotifyCommands(std::chrono::seconds(10));
        TEST_ResetBlockNotify();
        node_test::SetArgs({});
    }
    fs::path Out() const { return fs::path(m_dir.path().string()) / "out.txt"; }
    // An absent file reads as an empty string, so a check on the text also fails when the command
    // did not run.
    std::string ReadOut() const
    {
        std::ifstream in(Out().string());
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text;
    }
    // Polls at most 500 times for 10 ms, about five seconds. The commands run apart from the
    // calling thread, so the file must not be read before the count is back to zero. A failed
    // ASSERT leaves this helper, not the calling test.
    void WaitForCommands()
    {
        for (int i = 0; i < 500 && RunningBlockNotifyCommands() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(RunningBlockNotifyCommands(), 0);
    }
    yelt_test::TempDir m_dir;
};

TEST_F(BlockNotifyRunTest, RunsOnlyForATipOutsideInitialDownload)
{
    // The redirection creates the file, so its absence shows that no command ran. Because it
    // appends, a second run would show up as a second line.
    node_test::SetArgs({"-blocknotify=echo %s >> " + Out().string()});
    uint256 hash;
    hash.begin()[0] = 0x12;
    CBlockIndex tip;
    // The index entry holds a pointer to the hash, so `hash` must live as long as `tip` is in use.
    tip.phashBlock = &hash;

    // Neither call may start a command: the first reports initial download, the second has no tip.
    RunBlockNotifyCommand(true, &tip);
    RunBlockNotifyCommand(false, nullptr);
    WaitForCommands();
    EXPECT_FALSE(fs::exists(Out()));

    RunBlockNotifyCommand(false, &tip);
    WaitForCommands();
    EXPECT_EQ(ReadOut(), hash.HexText() + "\n");

    // After shutdown waited for them, no command starts any more.
    StopBlockNotifyCommands(std::chrono::seconds(5));
    RunBlockNotifyCommand(false, &tip);
    WaitForCommands();
    EXPECT_EQ(ReadOut(), hash.HexText() + "\n");
}

TEST_F(BlockNotifyRunTest, ShutdownWaitsForARunningCommand)
{
    // The sleep keeps the command running when the stop is called, so "done" can be in the file
    // afterwards just because the stop waited.
    node_test::SetArgs({"-blocknotify=sleep 0.3; echo done >> " + Out().string()});
    uint256 hash;
    CBlockIndex tip;
    tip.phashBlock = &hash;
    RunBlockNotifyCommand(false, &tip);
    StopBlockNotifyCommands(std::chrono::seconds(10));
    EXPECT_EQ(RunningBlockNotifyCommands(), 0);
    EXPECT_EQ(ReadOut(), "done\n");
}

TEST_F(BlockNotifyRunTest, AnEmptyCommandStartsNothing)
{
    node_test::SetArgs({"-blocknotify="});
    uint256 hash;
    CBlockIndex tip;
    tip.phashBlock = &hash;
    RunBlockNotifyCommand(false, &tip);
    EXPECT_EQ(RunningBlockNotifyCommands(), 0);
}

TEST(RpcHooks, StartingTwiceAndStoppingLeavesNoTipConnection)
{
    // Counts relative to the slots already connected, which belong to other code. Two starts add
    // two slots, and the single stop has to remove both.
    const size_t before = g_uiSignals.BlockTipChanged.num_slots();
    HandleRPCStarted();
    HandleRPCStarted();
    EXPECT_EQ(g_uiSignals.BlockTipChanged.num_slots(), before + 2);
    HandleRPCStopped();
    EXPECT_EQ(g_uiSignals.BlockTipChanged.num_slots(), before);
}

TEST(GenesisWait, OnlyARealTipEndsTheWait)
{
    {
        // The flag is shared with the signalling code and guarded by this mutex. It is cleared
        // here since an earlier run in the same process may have set it.
        std::lock_guard<std::mutex> lock(g_genesisWaitMutex);
        g_haveGenesis = false;
    }
    // A null tip must not end the wait, even though the call itself happened.
    SignalGenesisBlockSeen(false, nullptr);
    EXPECT_FALSE(g_haveGenesis);
    uint256 hash;
    CBlockIndex tip;
    tip.phashBlock = &hash;
    std::thread waker([&] { SignalGenesisBlockSeen(true, &tip); });
    {
        std::unique_lock<std::mutex> lock(g_genesisWaitMutex);
        // The predicate makes the order of the threads irrelevant: if the waker has already set
        // the flag, the wait returns at once. The time limit turns a lost signal into a failure.
        EXPECT_TRUE(g_genesisWaitCondition.wait_for(lock, std::chrono::seconds(10), [] { return g_haveGenesis; }));
    }
    // The lock's scope has ended above, so a waker still needing the mutex can finish and the join
    // doesn't block. The join also keeps `tip` and `hash` alive for as long as the thread uses
    // them.
    waker.join();
}

// Start-up's set-up steps, then what each lower layer waits for.
class NodeServicesTest : public ::testing::Test {
protected:
    // The arguments name a new data directory, so the cached path and the locks held on earlier
    // directories are dropped after they are set.
    void SetUp() override
    {
        SelectChainParams("regtest");
        node_test::SetArgs({"-regtest", "-datadir=" + m_dir.path().string(), "-maxmempool=77", "-par=3"});
        ClearDataDirectoryCache();
        ReleaseAllDirectoryLocks();
        // Answers message boxes without showing anything, so the error paths run unattended.
        m_conn = g_uiSignals.MessageBox.connect([](const std::string&, const std::string&, uint32_t) { return false; });
        TEST_ClearShutdownRequest();
    }
    void TearDown() override
    {
        // Workers are stopped before the rest is undone, and the directory locks are released
        // before `m_dir` removes the directory.
        StopScriptCheckThreads();
        m_conn.disconnect();
        TEST_ClearShutdownRequest();
        ReleaseAllDirectoryLocks();
        node_test::SetArgs({});
        ClearDataDirectoryCache();
    }
    yelt_test::TempDir m_dir;
    // Assigning a new connection drops the old one, which lets a test put its own handler in place
    // of the silent one. It disconnects on destruction too.
    boost::signals2::scoped_connection m_conn;
};

// Follows the start-up order: basics, parameter rules, sanity checks, then the services. Each of
// the first three is an ASSERT because what follows builds on it. The later sections test one
// lower layer at a time and put its global state back before the next begins.
TEST_F(NodeServicesTest, SetUpInstallsEveryHookAndContext)
{
    ASSERT_TRUE(SetupProcessBasics());
    ASSERT_TRUE(ApplyParameterRules());
    ASSERT_TRUE(RunStartupSanityChecks());
    InstallNodeServices();

    // Key contexts: a signature made now verifies.
    CKey key;
    key.GenerateRandom(true);
    const std::string text = "start-up";
    const uint256 msg = Hash(text);
    std::vector<unsigned char> sig;
    ASSERT_TRUE(key.SignDer(msg, sig));
    EXPECT_TRUE(key.DerivePubKey().VerifyDer(msg, sig));

    // Addresses get their text from the selected network.
    const CTxDestination dest = key.DerivePubKey().GetKeyId();
    EXPECT_FALSE(FormatAddress(dest).empty());
    EXPECT_EQ(FormatAddress(dest), FormatAddressForSelectedNetwork(dest));

    // Proof of work and the seed lookup.
    EXPECT_NE(GetCryptoNightHashHook(), nullptr);
    EXPECT_NE(GetRandomXHashHook(), nullptr);
    EXPECT_NE(GetSeedBlockLookupHook(), nullptr);

    // The assumed-valid block is the network's.
    EXPECT_EQ(hashAssumedValid, GetGlobalChainParams().GetConsensus().hashAssumeValid);

    // The network clock: a consistent offset from enough peers moves it.
    TEST_ResetTimeData();
    for (int i = 0; i < 8; ++i) {
        CNetAddress peer;
        const uint8_t ip[4] = {10, 0, 0, static_cast<uint8_t>(i + 1)};
        peer.AssignRawBytes(NET_IP4, ip);
        RecordPeerTimeSample(peer, 600);
    }
    ASSERT_NE(GetNetworkTimeOffset(), 0);
    // The two clocks are read one after the other, so a second may tick over between the reads; a
    // difference of 1 is allowed.
    EXPECT_LE(std::llabs(ChainCheckAdjustedTime() - GetNetworkAdjustedTime()), 1);
    TEST_ResetTimeData();

    // Script-check workers from -par.
    StartScriptCheckThreads(ScriptCheckThreadCount(3, CountPhysicalCores()));
    EXPECT_EQ(nScriptCheckWorkers, 3);

    // RPC's stop and validation's fatal errors request shutdown.
    EXPECT_FALSE(IsShutdownRequested());
    JSONRPCRequest request;
    request.method = "stop";
    request.params = UniValue(UniValue::VARR);
    // Commands are refused during warm-up, so it must end before the call. The server state is
    // reset right after, as the test goes on without an RPC server.
    EndRPCWarmup();
    (void)g_rpcCommandTable.Execute(request);
    TEST_ResetRPCServerState();
    EXPECT_TRUE(IsShutdownRequested());
    // Without clearing the request from the stop command, the check after the fatal error would
    // pass whatever that error did.
    TEST_ClearShutdownRequest();
    EXPECT_FALSE(AbortOnFatalError("test failure"));
    EXPECT_TRUE(IsShutdownRequested());

    // The block files check the disk through validation's flush code, and
    // a full disk halts the node through the shutdown request.
    TEST_ClearShutdownRequest();
    // Starts from an empty registry so that the save has to find room for a new block file, and
    // the second reset removes what the attempt left.
    ResetBlockFileRegistry();
    // Pretends that no byte is free. The hook is taken out directly after the save, before any
    // check.
    SetAvailableDiskSpaceHook([] { return uint64_t{0}; });
    const CBlockDiskPos pos = SaveBlockToDisk(GetGlobalChainParams().GenesisBlock(), 0, GetGlobalChainParams(), nullptr);
    SetAvailableDiskSpaceHook({});
    EXPECT_TRUE(pos.IsNull());
    EXPECT_TRUE(IsShutdownRequested());
    ResetBlockFileRegistry();

    // The pool's settings come from the options.
    node_test::SetArgs({"-regtest", "-datadir=" + m_dir.path().string(), "-maxmempool=77", "-mempoolexpiry=2",
                        "-limitancestorcount=7", "-limitdescendantsize=9", "-mempoolreplacement=1"});
    ASSERT_TRUE(ApplyParameterRules());
    // Must follow the parameter rules, which work out the standardness setting compared at the end
    // of this section.
    ApplyAdmissionSettings();
    const AdmissionSettings& pool = GlobalAdmissionSettings();
    // The units change on the way: 77 megabytes become 77 * 1000000 bytes, 2 hours become 7200
    // seconds, and the descendant size of 9 becomes 9000. Decimal factors are used, not 1024.
    EXPECT_EQ(pool.maxPoolBytes, 77000000u);
    EXPECT_EQ(pool.expirySeconds, 7200);
    EXPECT_EQ(pool.ancestorCount, 7u);
    EXPECT_EQ(pool.descendantSize, 9000u);
    EXPECT_TRUE(pool.replacementEnabled);
    // An ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(pool.requireStandard.has_value());
    EXPECT_EQ(*pool.requireStandard, g_nodeOptionSettings.fStandardOnly);

    // Without a wallet the node documents and checks no wallet options.
    EXPECT_FALSE(static_cast<bool>(g_walletOptionsHelp));
    EXPECT_FALSE(static_cast<bool>(g_walletParameterInteraction));
    EXPECT_FALSE(static_cast<bool>(g_walletHooks.verify));
    EXPECT_FALSE(static_cast<bool>(g_registerWalletRpcTables));
}

// Nothing was started, so the shutdown has to get through with every service absent, and it must
// not write a pool or fee file that would hold no loaded data.
TEST_F(NodeServicesTest, ShutdownAfterNothingStartedSkipsEverything)
{
    node_test::LogCapture log;
    InterruptNode();
    Shutdown();
    const std::string text = log.Text();
    EXPECT_NE(text.find("Shutdown: In progress..."), std::string::npos);
    EXPECT_NE(text.find("Shutdown: done"), std::string::npos);
    EXPECT_FALSE(fs::exists(fs::path(m_dir.path().string()) / "regtest" / "mempool.dat"));
    EXPECT_FALSE(fs::exists(fs::path(m_dir.path().string()) / "regtest" / "fee_estimates.dat"));
    EXPECT_FALSE(ShutdownLeftDataUnwritten());
}

TEST_F(NodeServicesTest, ASecondShutdownWhileOneRunsReturnsAtOnce)
{
    node_test::LogCapture log;
    // The wallet flush step runs inside the first shutdown: a second one
    // started from another thread there must not wait for it or run again.
    g_walletHooks.flush = [] {
        // The join makes the first shutdown wait for the second, so if the second waited for the
        // first in turn, the test would hang.
        std::thread second(&Shutdown);
        second.join();
    };
    Shutdown();
    g_walletHooks.flush = {};
    const std::string text = log.Text();
    size_t progress = 0, done = 0;
    // The increment moves past the start of each hit, so the next search finds a later one. Both
    // calls write the opening line, but just the one that ran the steps writes the closing one.
    for (size_t pos = 0; (pos = text.find("Shutdown: In progress...", pos)) != std::string::npos; ++pos) ++progress;
    for (size_t pos = 0; (pos = text.find("Shutdown: done", pos)) != std::string::npos; ++pos) ++done;
    EXPECT_EQ(progress, 2u);
    EXPECT_EQ(done, 1u);
}

// Whatever a shutdown step throws (a wallet file on a full disk), the
// shutdown shows one error, runs its other steps and returns.
TEST_F(NodeServicesTest, AShutdownStepThatThrowsIsShownOnceAndTheRestStillRuns)
{
    // Throws on the first notification and accepts later ones, so a count of 2 shows that the
    // queue went on after the failure.
    struct Listener : CValidationInterface {
        int calls = 0;
        void SetBestChain(const CBlockLocator&) override
        {
            if (++calls == 1) throw std::runtime_error("CDB: Error 28, can't open database wallet.dat");
        }
    } listener;
    CScheduler scheduler; // never served: shutdown runs the queue itself
    // The scheduler has to be attached before anything is queued, and it is detached at the end
    // before it goes out of scope.
    AccessMainSignals().AttachScheduler(scheduler);
    ConnectValidationListener(&listener);
    AccessMainSignals().SetBestChain(CBlockLocator());
    AccessMainSignals().SetBestChain(CBlockLocator());

    std::vector<std::pair<std::string, uint32_t>> shown;
    // Replaces the fixture's silent handler with one that records the text and style of every box.
    m_conn = g_uiSignals.MessageBox.connect([&shown](const std::string& message, const std::string&, uint32_t style) {
        shown.emplace_back(message, style);
        return false;
    });
    std::vector<std::string> ran;
    g_walletHooks.flush = [&ran] {
        ran.push_back("flush");
        throw std::runtime_error("flush refused");
    };
    g_walletHooks.stop = [&ran] {
        ran.push_back("stop");
        // An int, not a `std::exception`, so there is no text to show and the log says "an unknown
        // error".
        throw 28;
    };
    g_walletHooks.close = [&ran] { ran.push_back("close"); };
    node_test::LogCapture log;
    EXPECT_NO_THROW(Shutdown());
    const std::string text = log.Text();
    // The hooks hold references to locals of this test and must be gone before it returns, also
    // because the second shutdown below would run them again. The listener is a local too and is
    // disconnected for the same reason.
    g_walletHooks = WalletHooks();
    DisconnectValidationListener(&listener);
    AccessMainSignals().DetachScheduler();

    // `close` runs although both hooks before it threw, and their order is kept.
    EXPECT_EQ(ran, (std::vector<std::string>{"flush", "stop", "close"}));
    EXPECT_EQ(listener.calls, 2);
    // The program's exit code tells it too.
    EXPECT_TRUE(ShutdownLeftDataUnwritten());
    // Three steps failed, yet one box is shown. It quotes the wallet flush error, while the log
    // has a line for every failure.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, "Some data could not be written while shutting down (flush refused). The disk may be "
                              "full or not writable; see debug.log for details.");
    EXPECT_EQ(shown[0].second, MSGSTYLE_ERROR);
    for (const char* line : {"Shutdown: flushing the wallets failed: flush refused\n",
                             "Shutdown: a queued notification failed: CDB: Error 28, can't open database wallet.dat\n",
                             "Shutdown: stopping the wallets failed: an unknown error\n", "Shutdown: done\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    }
    // Each shutdown tells of its own steps.
    Shutdown();
    // The hooks and the listener are gone, so this shutdown has no failing step, and the result of
    // the one before must not linger.
    EXPECT_FALSE(ShutdownLeftDataUnwritten());
}

// The style picks the kind, and it is added unless the message already begins with that very kind
// and its colon. "Error loading" and "Errors: two" lack the exact "Error:" and get the prefix,
// while a bare "Error:" is left alone. A message that leads with the other kind keeps it behind
// the new one, as in "Warning: Error: x", and style 0 adds nothing.
TEST(MessageLine, TheKindLeadsTheLineOnce)
{
    struct Case {
        const char* message;
        uint32_t style;
        const char* line;
    };
    const Case cases[] = {
        {"Disk space is low!", MSGSTYLE_ERROR, "Error: Disk space is low!"},
        {"Error: Disk space is low!", MSGSTYLE_ERROR, "Error: Disk space is low!"},
        {"Error loading wallet.dat", MSGSTYLE_ERROR, "Error: Error loading wallet.dat"},
        {"Warning: Wallet file corrupt, data salvaged!", MSGSTYLE_WARNING, "Warning: Wallet file corrupt, data salvaged!"},
        {"Wallet file corrupt", MSGSTYLE_WARNING, "Warning: Wallet file corrupt"},
        // The error bit wins over the warning bit.
        {"Warning: odd", MSGSTYLE_ICON_ERROR | MSGSTYLE_ICON_WARNING, "Error: Warning: odd"},
        {"Error: x", MSGSTYLE_WARNING, "Warning: Error: x"},
        {"Error: plain", 0, "Error: plain"},
        {"", MSGSTYLE_ERROR, "Error: "},
        {"Error:", MSGSTYLE_ERROR, "Error:"},
        {"Errors: two", MSGSTYLE_ERROR, "Error: Errors: two"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatMessageLine(c.message, c.style), c.line) << c.message;
    }
}

} // namespace
