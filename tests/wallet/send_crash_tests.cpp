// Crash safety of sending: a child process builds a regtest chain with a
// funded wallet and then creates and commits payments, namespace
// registrations and puts without end, reporting every key it handed out
// and every transaction whose commit returned; it is killed with SIGKILL
// at a random moment. The wallet file must then load with every reported
// key and transaction.
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <script/base58.h>
#include <script/script.h>
#include <util/args.h>
#include <util/strencodings.h>
#include <validation/yelt_consensus.h>
#include <wallet/storage/db.h>
#include <wallet/walletload.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "wallet/send_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr int RUNS = 12;

const std::vector<unsigned char> DUMMY_ID = {'_', '_', '_', 'D', 'U', 'M', 'M', 'Y', '_', 'Y', 'E',
                                             'L', 'T', 'I', 'D', '_', '_', '_'};

void Report(int fd, const std::string& line)
{
    // One write of a short line: it reaches the pipe whole or not at all.
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(3);
}

std::string KeyHex(const CPubKey& key) { return HexEncode(key.begin(), key.end()); }

// The child's wallet on its chain; runs only in the forked child.
class SendingChild : public wallet_test::SendTest
{
public:
    void TestBody() override {}

    [[noreturn]] void Run(int fd)
    {
        SetUp();
        if (::testing::Test::HasFailure()) ::_exit(1);
        g_walletSettings.addressType = ADDRESS_TYPE_P2SH_SEGWIT;
        Fund({10 * COIN, 10 * COIN, 10 * COIN, 10 * COIN});
        Report(fd, "DIR " + m_walletDir.path().string() + "\n");

        std::vector<unsigned char> ns;
        std::vector<CTransactionHandle> unmined;
        for (int round = 0;; ++round) {
            std::vector<CSendRecipient> recipients;
            std::optional<COutPoint> keyValueInput;
            const int kind = round % 4;
            if (kind == 0 || (kind == 3 && ns.empty())) {
                recipients.push_back({OwnScript(fd), COIN / 100, false});
            } else if (kind == 1) {
                recipients.push_back({Elsewhere(), COIN / 50, false});
            } else if (kind == 2) {
                recipients.push_back({CYeltScript::BuildNamespace(OwnScript(fd), DUMMY_ID, {'n', 's'}),
                                      MIN_YELT_OUTPUT_AMOUNT, false});
            } else {
                COutput current;
                if (!m_wallet->FindNamespaceCoin(current, EncodeBase58WithChecksum(ns))) ::_exit(4);
                keyValueInput = COutPoint(current.walletTx->GetHash(), static_cast<uint32_t>(current.outputIndex));
                const std::string key = "k" + std::to_string(round);
                recipients.push_back({CYeltScript::BuildPut(OwnScript(fd), ns, {key.begin(), key.end()}, {'v'}),
                                      MIN_YELT_OUTPUT_AMOUNT, false});
            }

            CReserveKey reserve(m_wallet.get());
            wallet_test::Created c = Create(recipients, {}, keyValueInput, -1, true, &reserve);
            if (!c.ok) ::_exit(5);
            const CPubKey change = reserve.vchPubKey;
            CValidationState state;
            if (!m_wallet->CommitTransaction(c.wtx, reserve, nullptr, state)) ::_exit(6);
            Report(fd, "TX " + c.wtx.GetHash().HexText() + "\n");
            if (change.IsValid()) Report(fd, "KEY " + KeyHex(change) + "\n");
            if (kind == 2) ns = c.namespaceId;
            unmined.push_back(c.wtx.tx);
            // Blocks now and then, so that pool chains stay short.
            if (unmined.size() == 8) {
                Sync();
                std::vector<CTransactionHandle> pooled;
                for (const CTransactionHandle& tx : unmined) {
                    if (InNodePool(tx->GetHash())) pooled.push_back(tx);
                }
                MineSends(pooled);
                unmined.clear();
            }
        }
    }

private:
    /** A new receiving key of the wallet, reported as handed out. */
    CScript OwnScript(int fd)
    {
        CPubKey key;
        if (!m_wallet->TakeKeyFromPool(key, false)) ::_exit(7);
        Report(fd, "KEY " + KeyHex(key) + "\n");
        return BuildDestinationScript(key.GetKeyId());
    }
};

struct ChildReport {
    std::string walletDir;
    std::vector<uint256> txs;
    std::vector<CPubKey> keys;
};

ChildReport ReadReport(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof(buffer))) > 0) text.append(buffer, static_cast<size_t>(n));
    ChildReport report;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("DIR ", 0) == 0) {
            report.walletDir = line.substr(4);
        } else if (line.rfind("TX ", 0) == 0) {
            report.txs.push_back(uint256S(line.substr(3)));
        } else if (line.rfind("KEY ", 0) == 0) {
            const std::vector<unsigned char> bytes = DecodeHexString(line.substr(4));
            report.keys.emplace_back(bytes.begin(), bytes.end());
        }
    }
    return report;
}

// Waits until the pipe has something to read (the child is past its set-up), at most 60 s.
bool WaitReadable(int fd)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    timeval timeout{60, 0};
    return ::select(fd + 1, &set, nullptr, nullptr, &timeout) == 1;
}

TEST(SendCrash, KilledWhileCommittingNoKeyOrCommittedTransactionIsLost)
{
    yelt_test::TempDir base;
    std::mt19937 rng(yelt_test::RandomSeed());
    std::uniform_int_distribution<int> delayMs(0, 1500);
    size_t committed = 0;
    int runsWithCommits = 0;

    for (int run = 0; run < RUNS; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const fs::path runDir = base.path() / ("run" + std::to_string(run));
        fs::create_directories(runDir);
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(pipeFds[0]);
            // Every directory the child's fixture makes lands in the run's directory.
            ::setenv("TMPDIR", runDir.c_str(), 1);
            SendingChild child;
            child.Run(pipeFds[1]);
        }
        ::close(pipeFds[1]);
        const bool ready = WaitReadable(pipeFds[0]);
        if (ready) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        const ChildReport report = ReadReport(pipeFds[0]);
        ::close(pipeFds[0]);
        ASSERT_TRUE(ready) << "the child never got going";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child failed, status " << status;
        ASSERT_FALSE(report.walletDir.empty());
        committed += report.txs.size();
        if (!report.txs.empty()) ++runsWithCommits;

        {
            // The parent reads the file as the node would at its next start.
            SelectChainParams("regtest");
            const std::string walletDirArg = "-walletdir=" + report.walletDir;
            const char* argv[] = {"yelt_wallet_tests", walletDirArg.c_str()};
            g_argStore.ParseCommandLine(2, argv);
            CDBEnv env;
            ASSERT_TRUE(env.Open(boost::filesystem::path(report.walletDir), false));
            {
                CWallet wallet(std::make_unique<CWalletDBFile>(&env, "wallet.dat"));
                bool firstRun = true;
                ASSERT_EQ(wallet.LoadWallet(firstRun), LOAD_OK);
                EXPECT_FALSE(firstRun);
                for (const uint256& txid : report.txs) {
                    EXPECT_NE(wallet.LookupWalletTx(txid), nullptr) << "lost transaction " << txid.HexText();
                }
                for (const CPubKey& key : report.keys) {
                    EXPECT_TRUE(wallet.HaveKey(key.GetKeyId())) << "lost key " << KeyHex(key);
                }
            }
            env.Flush(true);
        }
        ReleaseAllDirectoryLocks();
        const char* argv[] = {"yelt_wallet_tests"};
        g_argStore.ParseCommandLine(1, argv);
        std::error_code ec;
        fs::remove_all(runDir, ec);
    }
    std::printf("%zu transactions committed over %d runs\n", committed, RUNS);
    // Most runs commit something before they are killed.
    EXPECT_GT(runsWithCommits, RUNS / 2);
    EXPECT_GT(committed, 0u);
}

} // namespace
