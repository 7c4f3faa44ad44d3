// Crash safety of encryption: a child process builds an HD wallet, hands
// keys out, imports one, tells the parent every secret and encrypts; it is
// killed with SIGKILL at each step of the encryption and, in further runs,
// at a random moment of it. The next load must then give back every key
// (under the passphrase once the encryption committed), and once that load
// is over no byte of the wallet file may hold a secret from before.
#include <script/pubkey.h>
#include <util/strencodings.h>
#include <wallet/db.h>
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
const char* const PASSPHRASE = "a passphrase of the test";

// Every timed derivation of the calibration takes 100 ms: 25000 rounds.
int64_t g_clock = 0;
int64_t SteadyClock() { return g_clock += 100; }

std::optional<EncryptionStep> g_killAt;
void KillAtStep(CWallet&, EncryptionStep step)
{
    if (g_killAt && *g_killAt == step) ::raise(SIGKILL);
}

void Report(int fd, const std::string& line)
{
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(3);
}

// Never returns: builds the wallet, reports its secrets, encrypts, reports
// how long that took and waits to be killed (unless a step hook kills it).
[[noreturn]] void RunChild(const fs::path& dir, int fd)
{
    CDBEnv env;
    if (!env.Open(boost::filesystem::path(dir.string()), false)) ::_exit(1);
    auto file = std::make_unique<CWalletDBFile>(&env, "wallet.dat");
    {
        CWalletDB create(*file, "cr+");
    }
    CWallet w(std::move(file));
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
    if (!w.EncryptWithPassphrase(SecurePassphrase(PASSPHRASE))) ::_exit(2);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    Report(fd, "DONE " + std::to_string(took.count()) + "\n");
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

    /** A child in dir, killed at killAt, or after delay once it encrypts, or left to finish. */
    Run RunOnce(const fs::path& dir, std::optional<EncryptionStep> killAt, std::optional<std::chrono::milliseconds> delay)
    {
        // The pool the child's top-ups keep: small, so that a run is quick.
        SetArgs({"-keypool=8"});
        fs::create_directories(dir);
        Run run;
        int pipeFds[2];
        EXPECT_EQ(::pipe(pipeFds), 0);
        const pid_t pid = ::fork();
        EXPECT_GE(pid, 0);
        if (pid == 0) {
            ::close(pipeFds[0]);
            g_killAt = killAt;
            RunChild(dir, pipeFds[1]);
        }
        ::close(pipeFds[1]);
        run.report = ReadReport(pipeFds[0], !delay.has_value());
        if (delay) std::this_thread::sleep_for(*delay);
        ::kill(pid, SIGKILL);
        ::close(pipeFds[0]);
        EXPECT_EQ(::waitpid(pid, &run.status, 0), pid);
        return run;
    }

    /**
     * Loads the wallet of dir as the next start would, checks every key is
     * there, closes it cleanly and, when it came back encrypted, searches
     * the file for every secret. True when it came back encrypted.
     */
    bool CheckAfterTheCrash(const fs::path& dir, const ChildReport& report)
    {
        EXPECT_TRUE(report.encrypting) << "the child ended before it encrypted";
        EXPECT_EQ(report.secrets.size(), 23u); // the seed, 21 derived (6 of them handed out), 1 imported
        bool encrypted = false;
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
            }
            env.Flush(true);
        }
        EXPECT_FALSE(fs::exists(dir / "database"));
        EXPECT_FALSE(fs::exists(dir / "wallet.dat.rewrite"));
        if (encrypted) {
            const std::string bytes = wallet_test::ReadWholeFile(dir / "wallet.dat");
            size_t found = 0;
            for (const auto& secret : report.secrets) found += bytes.find(secret.second) != std::string::npos;
            EXPECT_EQ(found, 0u) << "of " << report.secrets.size() << " secrets";
        }
        return encrypted;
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
        {EncryptionStep::LOCKED, true},          {EncryptionStep::REWRITTEN, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE("step " + std::to_string(static_cast<int>(s.step)));
        const fs::path dir = Dir() / ("step" + std::to_string(static_cast<int>(s.step)));
        const Run run = RunOnce(dir, s.step, std::nullopt);
        ASSERT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGKILL) << "status " << run.status;
        EXPECT_FALSE(run.report.tookMs.has_value());
        EXPECT_EQ(CheckAfterTheCrash(dir, run.report), s.encrypted);
    }
}

TEST_F(EncryptionCrash, KilledAtARandomMomentTheNextLoadLeavesNoPlainKeyAndLosesNone)
{
    // How long one encryption takes here, from a run left to finish.
    const fs::path whole = Dir() / "whole";
    const Run finished = RunOnce(whole, std::nullopt, std::nullopt);
    ASSERT_TRUE(finished.report.tookMs.has_value());
    EXPECT_TRUE(CheckAfterTheCrash(whole, finished.report));
    const int64_t took = std::max<int64_t>(*finished.report.tookMs, 1);

    std::mt19937 rng(yelt_test::RandomSeed());
    std::uniform_int_distribution<int64_t> delayMs(0, took);
    for (int i = 0; i < RANDOM_RUNS; ++i) {
        const int64_t delay = delayMs(rng);
        SCOPED_TRACE("killed " + std::to_string(delay) + " ms into an encryption of " + std::to_string(took) + " ms");
        const fs::path dir = Dir() / ("random" + std::to_string(i));
        const Run run = RunOnce(dir, std::nullopt, std::chrono::milliseconds(delay));
        (void)CheckAfterTheCrash(dir, run.report);
        fs::remove_all(dir);
    }
}

} // namespace
