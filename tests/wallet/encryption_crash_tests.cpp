// Crash safety of encryption: a child process builds an HD wallet, hands
// keys out, imports one, tells the parent every secret and encrypts; it is
// killed with SIGKILL at each step of the encryption, in further runs at a
// random moment of it, and with a pool large enough to fill the database
// cache, while the new pool is written or after its rewrite could not be
// made. The next load must then give back every key (under the passphrase
// once the encryption committed), and once that run has used the wallet and
// closed it no byte of any file in the wallet directory may hold a secret
// from before; nor, when that run salvages the file, in the salvage's backup.
#include <script/pubkey.h>
#include <util/strencodings.h>
#include <wallet/lifecycle.h>
#include <wallet/storage/db.h>
#include <wallet/wallet.h>
#include <wallet/walletdb.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "wallet/wallet_test_util.h"

namespace {

namespace fs = std::filesystem;

constexpr int RANDOM_RUNS = 16;
// The pool the child's top-ups keep in most runs: small, so that a run is
// quick. Its secrets: the seed, 21 derived (6 of them handed out) and 1 imported.
constexpr int SMALL_POOL = 8;
constexpr size_t SMALL_POOL_SECRETS = 23;
// A pool whose file outgrows the environment's cache, so that pages of the
// file from before the encryption are still in the cache when the new pool
// is written: the seed, both pools with 6 handed out, and 1 imported.
constexpr int LARGE_POOL = 1000;
constexpr size_t LARGE_POOL_SECRETS = 2 * LARGE_POOL + 7;
const char* const PASSPHRASE = "a passphrase of the test";

// Every timed derivation of the calibration takes 100 ms: 25000 rounds.
int64_t g_clock = 0;
int64_t SteadyClock() { return g_clock += 100; }

// What the child does besides encrypting.
struct ChildPlan {
    std::optional<EncryptionStep> killAt; // SIGKILL at this step
    int killAtNewKey = -1;                // SIGKILL once this many keys were stored after the commit
    int64_t failWritesAfterCommit = -1;   // writes that succeed after the commit before the file fails
    bool blockRewrite = false;            // the rewrite after the commit cannot make its temporary
    bool useAfter = false;                // unlock and fill a larger pool once encrypted, then close

    /** The child closes the wallet and exits once it reported, instead of waiting to be killed. */
    bool EndsByItself() const { return failWritesAfterCommit >= 0 || useAfter; }
};

ChildPlan g_plan;
fs::path g_childDir;
bool g_committed = false;
int g_keysAfterCommit = 0;

void KillAtStep(CWallet& wallet, EncryptionStep step)
{
    if (step == EncryptionStep::COMMITTED) {
        g_committed = true;
        wallet.pwalletdbFile->TEST_FailWritesAfter(g_plan.failWritesAfterCommit);
        // A directory under the temporary's name: the rewrite cannot remove
        // or create it, as when the disk is full.
        if (g_plan.blockRewrite) fs::create_directories(g_childDir / "wallet.dat.rewrite" / "full");
    }
    if (g_plan.killAt && *g_plan.killAt == step) ::raise(SIGKILL);
}

// Counts the keys stored once the encryption committed: the new seed, then the new pool.
class ChildWallet : public CWallet
{
public:
    using CWallet::CWallet;
    bool StoreCryptedKey(const CPubKey& pubkey, const std::vector<unsigned char>& cryptedSecret) override
    {
        const bool stored = CWallet::StoreCryptedKey(pubkey, cryptedSecret);
        if (g_committed && ++g_keysAfterCommit == g_plan.killAtNewKey) ::raise(SIGKILL);
        return stored;
    }
};

void Report(int fd, const std::string& line)
{
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(3);
}

// Never returns: builds the wallet, reports its secrets, encrypts, reports
// how long that took and waits to be killed (unless a step hook kills it).
// An encryption that fails after its commit, or a plan to use the wallet
// afterwards, ends in a clean close and exit instead.
[[noreturn]] void RunChild(const fs::path& dir, int fd)
{
    g_childDir = dir;
    CDBEnv env;
    if (!env.Open(boost::filesystem::path(dir.string()), false)) ::_exit(1);
    auto file = std::make_unique<CWalletDBFile>(&env, "wallet.dat");
    {
        CWalletDB create(*file, "cr+");
    }
    auto owned = std::make_unique<ChildWallet>(std::move(file));
    CWallet& w = *owned;
    {
        std::lock_guard<WalletStateMutex> lock(w.cs_walletState);
        w.nWalletFeatureMaxVersion = CLIENT_VERSION_NUMBER;
        if (!w.RaiseMinimumVersion(FEATURE_HD_SPLIT, nullptr, false)) ::_exit(1);
        if (!w.InstallHDMasterKey(w.GenerateNewHDMasterKey())) ::_exit(1);
        if (!w.TopUpKeyPool(0)) ::_exit(1);
    }
    // Keys handed out leave the pool; the pool refills from the same seed.
    for (int i = 0; i < 6; ++i) {
        CPubKey handedOut;
        if (!w.TakeKeyFromPool(handedOut, i % 3 == 0)) ::_exit(1);
    }
    CKey imported;
    imported.GenerateRandom(true);
    if (!w.AddKeyPubKey(imported, imported.DerivePubKey())) ::_exit(1);

    for (const CKeyID& id : w.ListKeyIds()) {
        CKey key;
        CPubKey pub;
        if (!w.FindKey(id, key) || !w.FindPubKey(id, pub)) ::_exit(1);
        Report(fd, "KEY " + HexEncode(pub.begin(), pub.end()) + " " + HexEncode(key.begin(), key.begin() + key.size()) +
                       "\n");
    }
    TEST_SetCalibrationClock(SteadyClock);
    TEST_SetEncryptionStepHook(KillAtStep);
    Report(fd, "ENCRYPTING\n");
    const auto started = std::chrono::steady_clock::now();
    const bool encrypted = w.EncryptWithPassphrase(SecurePassphrase(PASSPHRASE));
    if (encrypted == (g_plan.failWritesAfterCommit >= 0)) ::_exit(2);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    if (encrypted && g_plan.useAfter) {
        // Whatever this process writes after the rewrite goes into the new file.
        if (!w.UnlockWithPassphrase(SecurePassphrase(PASSPHRASE))) ::_exit(1);
        if (!w.TopUpKeyPool(3 * static_cast<uint32_t>(g_argStore.GetInt64Arg("-keypool", 0)))) ::_exit(1);
    }
    if (g_plan.EndsByItself()) {
        owned.reset();
        env.Flush(true);
    }
    Report(fd, "DONE " + std::to_string(took.count()) + "\n");
    if (g_plan.EndsByItself()) ::_exit(0);
    while (true) ::pause();
}

struct ChildReport {
    std::map<CKeyID, std::string> secrets; // by key id
    bool encrypting = false;
    std::optional<int64_t> tookMs;
};

// Reads the child's lines until it says it encrypts (and, when asked, until it is done).
ChildReport ReadReport(int fd, bool untilDone)
{
    ChildReport report;
    std::string pending;
    char buf[4096];
    while (true) {
        const size_t end = pending.find('\n');
        if (end == std::string::npos) {
            const ssize_t n = ::read(fd, buf, sizeof(buf));
            if (n <= 0) return report;
            pending.append(buf, static_cast<size_t>(n));
            continue;
        }
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "KEY") {
            std::string pubHex;
            std::string secretHex;
            in >> pubHex >> secretHex;
            const std::vector<unsigned char> secret = DecodeHexString(secretHex);
            report.secrets[CPubKey(DecodeHexString(pubHex)).GetKeyId()] = std::string(secret.begin(), secret.end());
        } else if (word == "ENCRYPTING") {
            report.encrypting = true;
            if (!untilDone) return report;
        } else if (word == "DONE") {
            int64_t ms = 0;
            in >> ms;
            report.tookMs = ms;
            return report;
        }
    }
}

class EncryptionCrash : public wallet_test::WalletDirTest
{
protected:
    struct Run {
        ChildReport report;
        int status = 0;
    };

    /** A child in dir following plan, or killed after delay once it encrypts, or left to finish. */
    Run RunOnce(const fs::path& dir, const ChildPlan& plan, std::optional<std::chrono::milliseconds> delay,
                int keypool = SMALL_POOL)
    {
        SetArgs({"-keypool=" + std::to_string(keypool)});
        fs::create_directories(dir);
        Run run;
        int pipeFds[2];
        EXPECT_EQ(::pipe(pipeFds), 0);
        const pid_t pid = ::fork();
        EXPECT_GE(pid, 0);
        if (pid == 0) {
            ::close(pipeFds[0]);
            g_plan = plan;
            RunChild(dir, pipeFds[1]);
        }
        ::close(pipeFds[1]);
        run.report = ReadReport(pipeFds[0], !delay.has_value());
        if (delay) std::this_thread::sleep_for(*delay);
        if (!plan.EndsByItself()) ::kill(pid, SIGKILL);
        ::close(pipeFds[0]);
        EXPECT_EQ(::waitpid(pid, &run.status, 0), pid);
        return run;
    }

    /**
     * Loads the wallet of dir as the next start would, checks every key is
     * there and uses it as a user would (unlocks it, fills the pool, asks
     * for an address and a change address). When it came back encrypted,
     * no file of the directory may hold a secret from before, neither while
     * it is open (the environment's logs) nor once it is closed cleanly.
     * True when it came back encrypted.
     */
    bool CheckAfterTheCrash(const fs::path& dir, const ChildReport& report, size_t secrets = SMALL_POOL_SECRETS)
    {
        EXPECT_TRUE(report.encrypting) << "the child ended before it encrypted";
        EXPECT_EQ(report.secrets.size(), secrets);
        bool encrypted = false;
        // Whatever the child left in place of the rewrite's temporary is gone, as a full disk empties.
        fs::remove_all(dir / "wallet.dat.rewrite");
        {
            CDBEnv env;
            EXPECT_TRUE(env.Open(boost::filesystem::path(dir.string()), true));
            {
                CWallet w(std::make_unique<CWalletDBFile>(&env, "wallet.dat"));
                bool firstRun = true;
                EXPECT_EQ(w.LoadWallet(firstRun), LOAD_OK);
                encrypted = w.IsEncrypted();
                if (encrypted) {
                    EXPECT_TRUE(w.UnlockWithPassphrase(SecurePassphrase(PASSPHRASE)));
                }
                for (const auto& secret : report.secrets) {
                    CKey key;
                    EXPECT_TRUE(w.FindKey(secret.first, key));
                    EXPECT_EQ(std::string(reinterpret_cast<const char*>(key.begin()), key.size()), secret.second);
                }
                std::lock_guard<WalletStateMutex> lock(w.cs_walletState);
                EXPECT_TRUE(w.TopUpKeyPool(0));
                CPubKey address;
                EXPECT_TRUE(w.TakeKeyFromPool(address, false));
                EXPECT_TRUE(w.TakeKeyFromPool(address, true));
                if (encrypted) ExpectNoSecretIn(dir, report);
            }
            env.Flush(true);
        }
        EXPECT_FALSE(fs::exists(dir / "database"));
        EXPECT_FALSE(fs::exists(dir / "wallet.dat.rewrite"));
        if (encrypted) ExpectNoSecretIn(dir, report);
        return encrypted;
    }

    /** No file under dir holds a secret's 32 bytes (its DER form holds them too). */
    static void ExpectNoSecretIn(const fs::path& dir, const ChildReport& report)
    {
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            if (!entry.is_regular_file()) continue;
            const std::string bytes = wallet_test::ReadWholeFile(entry.path());
            size_t found = 0;
            for (const auto& secret : report.secrets) found += bytes.find(secret.second) != std::string::npos;
            EXPECT_EQ(found, 0u) << "of " << report.secrets.size() << " secrets in " << entry.path();
        }
    }
};

TEST_F(EncryptionCrash, KilledAtAnyStepTheNextLoadLeavesNoPlainKeyAndLosesNone)
{
    const struct {
        EncryptionStep step;
        bool encrypted; // what the next load finds
    } steps[] = {
        {EncryptionStep::KEYS_CONVERTED, false}, {EncryptionStep::COMMITTED, true},
        {EncryptionStep::SEED_RENEWED, true},    {EncryptionStep::POOL_RENEWED, true},
        {EncryptionStep::LOCKED, true},          {EncryptionStep::ENVIRONMENT_WIPED, true},
        {EncryptionStep::REWRITTEN, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE("step " + std::to_string(static_cast<int>(s.step)));
        const fs::path dir = Dir() / ("step" + std::to_string(static_cast<int>(s.step)));
        ChildPlan plan;
        plan.killAt = s.step;
        const Run run = RunOnce(dir, plan, std::nullopt);
        ASSERT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGKILL) << "status " << run.status;
        EXPECT_FALSE(run.report.tookMs.has_value());
        EXPECT_EQ(CheckAfterTheCrash(dir, run.report), s.encrypted);
    }
}

// Killed after the commit and before the rewrite's mark is erased, then
// started with -salvagewallet: the salvage keeps the file as it was for its
// backup, so the owed rewrite must come first.
TEST_F(EncryptionCrash, KilledBeforeTheRewriteASalvageLeavesNoPlainKeyInItsBackup)
{
    for (const EncryptionStep step :
         {EncryptionStep::COMMITTED, EncryptionStep::LOCKED, EncryptionStep::ENVIRONMENT_WIPED}) {
        SCOPED_TRACE("step " + std::to_string(static_cast<int>(step)));
        const fs::path dir = Dir() / ("salvage" + std::to_string(static_cast<int>(step)));
        ChildPlan plan;
        plan.killAt = step;
        const Run run = RunOnce(dir, plan, std::nullopt);
        ASSERT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGKILL) << "status " << run.status;
        ASSERT_EQ(run.report.secrets.size(), SMALL_POOL_SECRETS);

        SetArgsOnly({"-walletdir=" + dir.string(), "-wallet=wallet.dat", "-salvagewallet",
                     "-keypool=" + std::to_string(SMALL_POOL)});
        ASSERT_TRUE(CheckWalletFiles());
        size_t backups = 0;
        for (const auto& e : fs::directory_iterator(dir)) backups += e.path().extension() == ".bak";
        EXPECT_EQ(backups, 1u);
        {
            CWallet w(std::make_unique<CWalletDBFile>(&g_walletDbEnv, "wallet.dat"));
            bool firstRun = true;
            EXPECT_EQ(w.LoadWallet(firstRun), LOAD_OK);
            EXPECT_TRUE(w.IsEncrypted());
            ASSERT_TRUE(w.UnlockWithPassphrase(SecurePassphrase(PASSPHRASE)));
            for (const auto& secret : run.report.secrets) {
                CKey key;
                EXPECT_TRUE(w.FindKey(secret.first, key));
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(key.begin()), key.size()), secret.second);
            }
        }
        g_walletDbEnv.Flush(true);
        ExpectNoSecretIn(dir, run.report);
        fs::remove_all(dir);
    }
}

TEST_F(EncryptionCrash, KilledAtARandomMomentTheNextLoadLeavesNoPlainKeyAndLosesNone)
{
    // How long one encryption takes here, from a run left to finish.
    const fs::path whole = Dir() / "whole";
    const Run finished = RunOnce(whole, ChildPlan(), std::nullopt);
    ASSERT_TRUE(finished.report.tookMs.has_value());
    EXPECT_TRUE(CheckAfterTheCrash(whole, finished.report));
    const int64_t took = std::max<int64_t>(*finished.report.tookMs, 1);

    std::mt19937 rng(yelt_test::RandomSeed());
    std::uniform_int_distribution<int64_t> delayMs(0, took);
    for (int i = 0; i < RANDOM_RUNS; ++i) {
        const int64_t delay = delayMs(rng);
        SCOPED_TRACE("killed " + std::to_string(delay) + " ms into an encryption of " + std::to_string(took) + " ms");
        const fs::path dir = Dir() / ("random" + std::to_string(i));
        const Run run = RunOnce(dir, ChildPlan(), std::chrono::milliseconds(delay));
        (void)CheckAfterTheCrash(dir, run.report);
        fs::remove_all(dir);
    }
}

TEST_F(EncryptionCrash, WithALargePoolNoPlainKeyOutlivesTheRewriteInTheFileOrTheCache)
{
    const struct Case {
        const char* name;
        ChildPlan plan;
    } cases[] = {
        // The seed and 600 keys of the new pool are stored; the next load owes the rewrite.
        {"killed while the new pool is written", {std::nullopt, 601, -1, false, false}},
        // A full disk: the pool stops after 700 writes and the rewrite cannot be made.
        {"the pool and the rewrite failed", {std::nullopt, -1, 700, true, false}},
        // The rewrite was made; the same process then writes a larger pool.
        {"used after the rewrite", {std::nullopt, -1, -1, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = Dir() / c.name;
        const Run run = RunOnce(dir, c.plan, std::nullopt, LARGE_POOL);
        if (c.plan.EndsByItself()) {
            ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << "status " << run.status;
        } else {
            ASSERT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGKILL) << "status " << run.status;
        }
        EXPECT_TRUE(CheckAfterTheCrash(dir, run.report, LARGE_POOL_SECRETS));
        fs::remove_all(dir);
    }
}

} // namespace
