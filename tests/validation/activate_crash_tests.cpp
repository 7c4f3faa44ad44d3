// Crash safety of the chain state on disk. A child process (this test binary
// started again with an environment variable naming a data directory) builds
// a chain with key-value records and small reorganisations through
// ProcessNewBlock, with a tiny coins cache and tiny write batches so that
// flushes are frequent and span many batches, and reports every completed
// flush. The test kills it with SIGKILL at random points, and after each
// kill loads the chain state as start-up does: it must be consistent, its
// coins and key-value records must equal a model rebuilt from the loaded
// chain's blocks, and no reported flush may be lost.
#include "activate_fixture.h"

#include <consensus/tx_verify.h>
#include <storage/blockstore.h>
#include <storage/txdb_blocktree.h>
#include <storage/txdb_coins.h>
#include <util/args.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <validation/activation.h>
#include <validation/chainstate.h>
#include <validation/connect.h>
#include <validation/chaintipload.h>
#include <validation/flush.h>
#include <validation/loadindex.h>
#include <validation/tip.h>
#include <validation/verifydb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <random>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace activate_test;

namespace {

constexpr const char* CHILD_DIR_ENV = "YELT_ACTIVATE_CRASH_DIR";
constexpr const char* CHILD_SEED_ENV = "YELT_ACTIVATE_CRASH_SEED";
constexpr int KILLS = 24;

/** Coins and key-value records computed from blocks alone. */
struct ChainModel {
    std::map<COutPoint, CUnspentCoin> coins;
    RecordDump records;
    std::map<YeltBytes, COutPoint> lastOutput; // each namespace's unspent key-value output

    void Apply(const CBlock& block, int height)
    {
        for (const CTransactionHandle& tx : block.vtx) {
            const bool coinbase = IsCoinBaseTx(*tx);
            if (!coinbase) {
                for (const CTxIn& in : tx->vin) coins.erase(in.prevout);
            }
            for (uint32_t i = 0; i < tx->vout.size(); ++i) {
                coins[COutPoint(tx->GetHash(), i)] = CUnspentCoin(tx->vout[i], static_cast<uint32_t>(height), coinbase);
                if (tx->nVersion != YELT_TX_VERSION) continue;
                const CYeltScript op(tx->vout[i].scriptPubKey);
                if (!op.isYeltOp()) continue;
                const YeltBytes& ns = op.GetNamespaceArg();
                lastOutput[ns] = COutPoint(tx->GetHash(), i);
                if (op.IsNamespaceOp()) {
                    records[ns][YeltNameKeyBytes()] = {op.GetDisplayNameArg(), height};
                } else if (op.GetOpcode() == OP_YELT_PUT) {
                    records[ns][op.GetKeyArg()] = {op.GetValueArg(), height};
                } else {
                    records[ns].erase(op.GetKeyArg());
                    if (records[ns].empty()) records.erase(ns);
                }
            }
        }
    }
};

/** The model of the active chain. Caller holds cs_main. */
ChainModel ModelOfActiveChain(const Consensus::Params& params)
{
    ChainModel model;
    for (int h = 1; h <= chainActive.Height(); ++h) {
        CBlock block;
        EXPECT_TRUE(ReadBlockFromDisk(block, chainActive.AtHeight(h), params));
        model.Apply(block, h);
    }
    return model;
}

/**
 * Opens the databases of the data directory and loads the chain state in
 * start-up order: block index, genesis, replay of a cut-off flush, tip.
 */
bool OpenNode(const CChainParams& params, std::string& error)
{
    UnloadChainStateGlobals();
    ResetBlockFileRegistry();
    ClearDataDirectoryCache();
    pcoinsTip.reset();
    pcoinsdbview.reset();
    pblocktree.reset();
    pblocktree = std::make_unique<CBlockTreeDB>(1 << 20, false, false);
    pcoinsdbview = std::make_unique<CCoinsViewDB>(1 << 20, false, false);
    if (!LoadBlockIndexDB(params)) return error = "block index load failed", false;
    if (!LoadGenesisBlock(params)) return error = "genesis store failed", false;
    if (!ReplayBlocks(params, pcoinsdbview.get())) return error = "replay failed", false;
    pcoinsTip = std::make_unique<CCoinsViewCache>(pcoinsdbview.get());
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    if (!pcoinsTip->GetBestBlock().IsZero() && !LoadChainTip(params)) return error = "tip load failed", false;
    return true;
}

void CloseNode()
{
    UnloadChainStateGlobals();
    pcoinsTip.reset();
    pcoinsdbview.reset();
    pblocktree.reset();
    ResetBlockFileRegistry();
}

/** Writes the hash of every flushed tip to the report. */
class FlushReporter : public CValidationInterface
{
public:
    explicit FlushReporter(int fd) : m_fd(fd) {}
    void SetBestChain(const CBlockLocator& locator) override
    {
        if (locator.vHave.empty()) return;
        const std::string line = "flushed " + locator.vHave[0].HexText() + "\n";
        (void)!write(m_fd, line.data(), line.size());
    }

private:
    int m_fd;
};

void SetSmallCaches()
{
    // A few kilobytes of cache and 400-byte write batches: flushes every few
    // blocks, each spread over many batches.
    g_argStore.OverrideArg("-maxmempool", "0");
    g_argStore.OverrideArg("-dbbatchsize", "400");
    g_argStore.OverrideArg("-checkyeltdb", "-1");
    nCoinCacheBudget = 6000;
}

/** The child: builds the chain until it is killed (or its parent is gone). */
class CrashChild : public ActivateFixture
{
public:
    void TestBody() override {}

    /** A block at height paying the whole subsidy, with txs after its coinbase. */
    chain_test::BlockSpec SpecAt(int height, std::vector<CTransactionHandle> txs)
    {
        chain_test::BlockSpec spec;
        spec.reward = GetBlockSubsidy(height, Consensus());
        spec.txs = std::move(txs);
        return spec;
    }

    int Run(const std::string& dir, uint32_t seed)
    {
        SetUp();
        if (HasFatalFailure()) return 2;
        const pid_t parent = getppid();
        g_argStore.OverrideArg("-datadir", dir);
        SetSmallCaches();
        // A slow disk: each partial batch takes a moment, so kills often land inside a flush.
        SetCoinsFlushStepHook([](size_t) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
        std::string error;
        if (!OpenNode(Params(), error)) {
            std::fprintf(stderr, "child: %s\n", error.c_str());
            return 3;
        }
        CValidationState state;
        if (!ActivateBestChain(state, Params())) return 4;

        const int fd = open((std::filesystem::path(dir) / "report").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd < 0) return 5;
        FlushReporter reporter(fd);
        ConnectValidationListener(&reporter);

        std::mt19937 rng(seed);
        ChainModel model;
        {
            std::lock_guard<std::recursive_mutex> lock(cs_main);
            model = ModelOfActiveChain(Consensus());
        }
        std::map<COutPoint, bool> usedCoinbases;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        for (int n = 0; std::chrono::steady_clock::now() < deadline && getppid() == parent; ++n) {
            CBlockIndex* tip = Tip();
            const int nextHeight = tip->nHeight + 1;
            std::vector<CTransactionHandle> txs;
            std::vector<YeltBytes> spentNs;
            // A new namespace from a mature coinbase now and then.
            if (rng() % 3 == 0) {
                for (const auto& [out, coin] : model.coins) {
                    if (!coin.fCoinBase || nextHeight - static_cast<int>(coin.nHeight) < COINBASE_MATURITY) continue;
                    if (usedCoinbases[out]) continue;
                    usedCoinbases[out] = true;
                    YeltBytes ns;
                    txs.push_back(RegisterTx(out, coin.out.nValue - 1000, ns, "n" + std::to_string(rng() % 100)));
                    std::string line = "ns ";
                    for (unsigned char c : ns) {
                        char hex[3];
                        std::snprintf(hex, sizeof(hex), "%02x", c);
                        line += hex;
                    }
                    line += "\n";
                    (void)!write(fd, line.data(), line.size());
                    spentNs.push_back(ns);
                    break;
                }
            }
            // Puts and deletes on up to two existing namespaces.
            int changes = 0;
            for (const auto& [ns, out] : model.lastOutput) {
                if (changes == 2 || rng() % 2 == 0) continue;
                if (!model.coins.count(out)) continue;
                const CAmount value = model.coins.at(out).out.nValue - 1000;
                const std::string key = "k" + std::to_string(rng() % 5);
                txs.push_back(rng() % 4 == 0 ? DeleteTx(out, value, ns, key)
                                             : PutTx(out, value, ns, key, std::to_string(rng())));
                ++changes;
            }
            CBlockIndex* next = Mine(tip, SpecAt(nextHeight, txs));
            if (next == nullptr || Tip() != next) {
                std::fprintf(stderr, "child: block %d was not connected\n", nextHeight);
                return 6;
            }
            {
                std::lock_guard<std::recursive_mutex> lock(cs_main);
                CBlock block;
                if (!ReadBlockFromDisk(block, next, Consensus())) return 7;
                model.Apply(block, next->nHeight);
            }
            if (n % 9 == 8) {
                // A reorganisation: two empty blocks beside the newest one.
                CBlockIndex* side = Mine(Mine(next->pprev, SpecAt(next->nHeight, {})), SpecAt(next->nHeight + 1, {}));
                if (Tip() != side) return 8;
                std::lock_guard<std::recursive_mutex> lock(cs_main);
                model = ModelOfActiveChain(Consensus());
            }
            if (n % 7 == 6) FlushChainStateNow();
        }
        DisconnectValidationListener(&reporter);
        return 0;
    }
};

class ChildEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const char* dir = std::getenv(CHILD_DIR_ENV);
        if (dir == nullptr) return;
        const char* seed = std::getenv(CHILD_SEED_ENV);
        CrashChild child;
        const int rc = child.Run(dir, seed ? static_cast<uint32_t>(std::strtoul(seed, nullptr, 10)) : 1);
        std::_Exit(rc);
    }
};

[[maybe_unused]] ::testing::Environment* const g_childEnvironment =
    ::testing::AddGlobalTestEnvironment(new ChildEnvironment);

class ActivateCrash : public ActivateFixture
{
protected:
    std::filesystem::path Dir() const { return m_files.DataDir() / "node"; }

    std::vector<std::string> ReportLines(const char* prefix)
    {
        std::ifstream in(Dir() / "report");
        std::vector<std::string> out;
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(std::string(prefix).size()));
        }
        return out;
    }

    pid_t Spawn(uint32_t seed, const std::filesystem::path& output)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::string(*e).rfind("TMPDIR=", 0) != 0) env.emplace_back(*e);
        }
        env.push_back(std::string(CHILD_DIR_ENV) + "=" + Dir().string());
        env.push_back(std::string(CHILD_SEED_ENV) + "=" + std::to_string(seed));
        // The child's own temporary directories outlive its kill; keep them inside ours.
        env.push_back("TMPDIR=" + m_childTmp.path().string());
        std::vector<char*> envp;
        for (std::string& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        // The environment takes over before any test runs; the filter only keeps
        // the set non-empty, or no environment would be set up.
        std::string exe = "/proc/self/exe", filter = "--gtest_filter=ActivateCrash.*";
        char* argv[] = {exe.data(), filter.data(), nullptr};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        return rc == 0 ? pid : -1;
    }

    static std::string ReadFile(const std::filesystem::path& p)
    {
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    /** Loads the state the child left and compares it with the model of its chain. */
    void CheckRestart(int round)
    {
        SCOPED_TRACE("restart " + std::to_string(round));
        std::string error;
        ASSERT_TRUE(OpenNode(Params(), error)) << error;
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        ASSERT_NE(chainActive.Tip(), nullptr);
        EXPECT_TRUE(pcoinsdbview->ListHeadBlocks().empty());
        EXPECT_EQ(pcoinsdbview->GetBestBlock(), chainActive.Tip()->GetBlockHash());

        const ChainModel model = ModelOfActiveChain(Consensus());
        std::map<COutPoint, CUnspentCoin> stored;
        for (auto cursor = pcoinsdbview->OpenCoinCursor(); cursor->Valid(); cursor->Next()) {
            COutPoint key;
            CUnspentCoin coin;
            ASSERT_TRUE(cursor->GetKey(key) && cursor->GetValue(coin));
            stored[key] = coin;
        }
        EXPECT_EQ(stored.size(), model.coins.size());
        for (const auto& [out, coin] : model.coins) {
            auto it = stored.find(out);
            ASSERT_NE(it, stored.end()) << out.hash.HexText() << ":" << out.n;
            EXPECT_EQ(it->second.out, coin.out);
            EXPECT_EQ(it->second.nHeight, coin.nHeight);
            EXPECT_EQ(it->second.fCoinBase, coin.fCoinBase);
        }

        std::vector<YeltBytes> namespaces;
        for (const std::string& hex : ReportLines("ns ")) {
            YeltBytes ns;
            for (size_t i = 0; i + 1 < hex.size(); i += 2) ns.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
            namespaces.push_back(ns);
        }
        EXPECT_EQ(DumpRecords(*pcoinsdbview, namespaces), model.records);
        m_recordsSeen += model.records.size();
        EXPECT_GE(chainActive.Height(), m_lastHeight - 2); // a reorganisation may shorten it by one
        m_lastHeight = chainActive.Height();

        // Nothing reported as flushed is lost: the loaded tip has at least its work.
        const std::vector<std::string> flushed = ReportLines("flushed ");
        if (!flushed.empty()) {
            uint256 id;
            id.SetHexString(flushed.back());
            const CBlockIndex* reported = LookupBlockIndex(id);
            ASSERT_NE(reported, nullptr) << flushed.back();
            EXPECT_GE(chainActive.Tip()->nChainWork, reported->nChainWork);
        }

        CChainVerifier verifier;
        EXPECT_TRUE(VerifyDB(verifier, Params(), pcoinsdbview.get(), 4, 12));
    }

    yelt_test::TempDir m_childTmp;
    size_t m_recordsSeen = 0;
    int m_lastHeight = 0;
};

TEST_F(ActivateCrash, KilledAtRandomPointsTheChainStateReloadsConsistently)
{
    std::filesystem::create_directories(Dir());
    // The child owns the databases while it runs.
    CloseNode();
    g_argStore.OverrideArg("-datadir", Dir().string());
    SetSmallCaches();

    std::mt19937 rng(yelt_test::RandomSeed());
    int replays = 0;
    for (int round = 0; round < KILLS; ++round) {
        const std::filesystem::path output = m_files.LogPath().parent_path() / ("child" + std::to_string(round) + ".out");
        const size_t flushesBefore = ReportLines("flushed ").size();
        const pid_t pid = Spawn(rng(), output);
        ASSERT_GT(pid, 0);

        // Let it flush at least once (a first round needs more to grow past maturity), then kill it anywhere.
        const size_t wanted = flushesBefore + 1 + rng() % (round == 0 ? 12 : 4);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int status = 0;
        bool exited = false;
        while (ReportLines("flushed ").size() < wanted && std::chrono::steady_clock::now() < deadline) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (!exited) {
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % 30000));
            kill(pid, SIGKILL);
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
        }
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the child ended by itself:\n" << ReadFile(output);
        ASSERT_GE(ReportLines("flushed ").size(), wanted) << ReadFile(output);

        const size_t logBefore = Log().size();
        CheckRestart(round);
        if (Log().find("Replaying blocks\n", logBefore) != std::string::npos) ++replays;
        Sync();
        CloseNode();
        if (HasFatalFailure()) return;
    }
    std::printf("%d of %d restarts replayed a cut-off flush; %zu namespaces checked; height %d\n", replays, KILLS,
                m_recordsSeen, m_lastHeight);
    EXPECT_GT(m_recordsSeen, 0u);
}

} // namespace
