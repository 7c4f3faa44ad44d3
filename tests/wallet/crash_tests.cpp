// Crash safety of rewrite and backup: a child process rewrites and backs up
// a wallet file without end and is killed with SIGKILL at a random moment;
// the wallet file must then open with every record it had, and so must a
// backup, when there is one.
#include <wallet/db.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "wallet/wallet_test_util.h"

namespace {

namespace fs = std::filesystem;
using wallet_test::RawRecords;

constexpr int RECORDS = 300;
constexpr int RUNS = 24;

void WriteRecords(CDB& db)
{
    for (int i = 0; i < RECORDS; ++i) {
        const bool ok = db.Write(std::make_pair(std::string("name"), "address" + std::to_string(i)),
                                 "a label of some length for record " + std::to_string(i)) &&
                        db.Write(std::make_pair(std::string("pool"), int64_t{i}), std::string(60, 'k'));
        if (!ok) ::_exit(2);
    }
}

// The records of a file written by WriteRecords, as the wallet file holds them.
RawRecords Expected(const fs::path& scratch)
{
    CDBEnv env;
    EXPECT_TRUE(env.Open(boost::filesystem::path(scratch.string()), false));
    CWalletDBFile file(&env, "expected.dat");
    RawRecords records;
    {
        CDB db(file, "cr+");
        WriteRecords(db);
        records = wallet_test::ReadRawRecords(db);
    }
    env.Flush(true);
    return records;
}

RawRecords RecordsIn(const fs::path& dir, const std::string& name)
{
    CDBEnv env;
    EXPECT_TRUE(env.Open(boost::filesystem::path(dir.string()), true));
    CWalletDBFile file(&env, name);
    RawRecords records;
    {
        CDB db(file, "r");
        records = wallet_test::ReadRawRecords(db);
    }
    env.Flush(true);
    return records;
}

// Never returns: builds the wallet, says so on ready, then rewrites and
// backs it up until it is killed.
[[noreturn]] void RunChild(const fs::path& dir, const fs::path& backups, int ready)
{
    CDBEnv env;
    if (!env.Open(boost::filesystem::path(dir.string()), false)) ::_exit(1);
    CWalletDBFile file(&env, "wallet.dat");
    {
        CDB db(file, "cr+");
        WriteRecords(db);
    }
    env.Flush(false);
    const char flushed = 1;
    if (::write(ready, &flushed, 1) != 1) ::_exit(1);
    for (uint64_t round = 0;; ++round) {
        if (!file.RewriteFile()) ::_exit(3);
        if (!file.BackupTo(backups.string())) ::_exit(4);
        // A rewrite that drops a kind the file does not have keeps everything too.
        if (!file.RewriteFile(std::string("\x05other"))) ::_exit(5);
    }
}

using CrashTest = wallet_test::WalletDirTest;

TEST_F(CrashTest, KilledDuringRewriteOrBackupTheFilesStayWhole)
{
    const RawRecords expected = Expected(Dir());
    ASSERT_EQ(expected.size(), 2u * RECORDS + 1);
    std::mt19937 rng(yelt_test::RandomSeed());
    std::uniform_int_distribution<int> delayMs(0, 400);
    int backupsSeen = 0;

    for (int run = 0; run < RUNS; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const fs::path dir = Dir() / ("run" + std::to_string(run));
        const fs::path backups = dir / "backups";
        fs::create_directories(backups);
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(pipeFds[0]);
            RunChild(dir, backups, pipeFds[1]);
        }
        ::close(pipeFds[1]);
        char flushed = 0;
        const bool ready = ::read(pipeFds[0], &flushed, 1) == 1;
        ::close(pipeFds[0]);
        if (ready) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(ready) << "the child ended before its wallet was written, status " << status;
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child failed, status " << status;

        EXPECT_EQ(RecordsIn(dir, "wallet.dat"), expected);
        if (fs::exists(backups / "wallet.dat")) {
            ++backupsSeen;
            EXPECT_EQ(RecordsIn(backups, "wallet.dat"), expected);
        }
    }
    // Most runs live long enough for a backup.
    EXPECT_GT(backupsSeen, RUNS / 2);
}

} // namespace
