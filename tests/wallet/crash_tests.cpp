// Crash safety of rewrite and backup: a child process rewrites and backs up
// a wallet file without end and is killed with SIGKILL at a random moment;
// the wallet file must then open with every record it had, and so must a
// backup, when there is one. A backup killed in the middle of its copy
// leaves nothing beside the target once the next backup to it is done. A
// process killed while it replays the logs an earlier one left loses
// nothing either.
#include <util/datadir.h>
#include <wallet/storage/db.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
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

// Runs child in a forked process, handing it the write end of a pipe whose
// read end comes back in readFd; child never returns.
pid_t StartChild(const std::function<void(int)>& child, int& readFd)
{
    int pipeFds[2];
    EXPECT_EQ(::pipe(pipeFds), 0);
    const pid_t pid = ::fork();
    EXPECT_GE(pid, 0);
    if (pid == 0) {
        ::close(pipeFds[0]);
        child(pipeFds[1]);
        ::_exit(1);
    }
    ::close(pipeFds[1]);
    readFd = pipeFds[0];
    return pid;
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
        int readFd = -1;
        const pid_t pid = StartChild([&](int fd) { RunChild(dir, backups, fd); }, readFd);
        ASSERT_GE(pid, 0);
        char flushed = 0;
        const bool ready = ::read(readFd, &flushed, 1) == 1;
        ::close(readFd);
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

// Never returns: backs the wallet file of dir up to target until killed.
[[noreturn]] void RunBackupChild(const fs::path& dir, const fs::path& target, int ready)
{
    CDBEnv env;
    if (!env.Open(boost::filesystem::path(dir.string()), false)) ::_exit(1);
    CWalletDBFile file(&env, "wallet.dat");
    const char started = 1;
    if (::write(ready, &started, 1) != 1) ::_exit(1);
    while (true) {
        if (!file.BackupTo(target.string())) ::_exit(4);
    }
}

TEST_F(CrashTest, ABackupKilledMidwayLeavesNothingOnceTheNextBackupToItsTargetIsDone)
{
    // A file large enough that most of a backup's time goes into its copy.
    const fs::path model = Dir() / "model";
    fs::create_directories(model);
    {
        CDBEnv env;
        ASSERT_TRUE(env.Open(boost::filesystem::path(model.string()), false));
        CWalletDBFile file(&env, "wallet.dat");
        {
            CDB db(file, "cr+");
            for (int i = 0; i < 8000; ++i) {
                ASSERT_TRUE(db.Write(std::make_pair(std::string("name"), "address" + std::to_string(i)),
                                     std::string(200, static_cast<char>('a' + i % 26))));
            }
        }
        env.Flush(true);
    }
    std::mt19937 rng(yelt_test::RandomSeed());
    std::uniform_int_distribution<int> delayMs(0, 60);
    int cutShort = 0;

    for (int run = 0; run < RUNS; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const fs::path dir = Dir() / ("backup-run" + std::to_string(run));
        const fs::path backups = dir / "backups";
        fs::create_directories(backups);
        fs::copy_file(model / "wallet.dat", dir / "wallet.dat");
        const fs::path target = backups / "kept.bak";
        int readFd = -1;
        const pid_t pid = StartChild([&](int fd) { RunBackupChild(dir, target, fd); }, readFd);
        ASSERT_GE(pid, 0);
        char started = 0;
        const bool ready = ::read(readFd, &started, 1) == 1;
        ::close(readFd);
        if (ready) std::this_thread::sleep_for(std::chrono::milliseconds(20 + delayMs(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(ready) << "the child ended before it ran, status " << status;
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child failed, status " << status;

        const auto names = [&backups] {
            std::set<std::string> found;
            for (const auto& entry : fs::directory_iterator(backups)) found.insert(entry.path().filename().string());
            return found;
        };
        if (names() != std::set<std::string>{"kept.bak"}) ++cutShort;

        CDBEnv env;
        ASSERT_TRUE(env.Open(boost::filesystem::path(dir.string()), true));
        CWalletDBFile file(&env, "wallet.dat");
        ASSERT_TRUE(file.BackupTo(target.string()));
        env.Flush(true);
        EXPECT_EQ(names(), std::set<std::string>{"kept.bak"});
        EXPECT_EQ(RecordsIn(backups, "kept.bak"), RecordsIn(model, "wallet.dat"));
        fs::remove_all(dir);
    }
    // The kills land in the middle of a copy often enough to show it.
    EXPECT_GT(cutShort, 0);
}

// Never returns: each round opens the directory (which replays the logs
// the round before left), writes a batch of records into both files, tells
// the parent and leaves without a flush, as a killed process would; until
// it is killed.
[[noreturn]] void RunReplayChild(const fs::path& dir, int done)
{
    for (uint32_t round = 0;; ++round) {
        CDBEnv env;
        if (!env.Open(boost::filesystem::path(dir.string()), false)) ::_exit(1);
        for (const char* name : {"a.dat", "b.dat"}) {
            CWalletDBFile file(&env, name);
            CDB db(file, "cr+");
            for (int i = 0; i < 20; ++i) {
                if (!db.Write(std::make_pair(round, i), std::string(name) + std::to_string(round))) ::_exit(2);
            }
        }
        if (::write(done, &round, sizeof(round)) != sizeof(round)) ::_exit(1);
        env.EnvShutdown();
        ReleaseAllDirectoryLocks();
    }
}

TEST_F(CrashTest, KilledWhileReplayingTheLogsLeftBehindNothingCommittedIsLost)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    std::uniform_int_distribution<int> delayMs(0, 300);
    for (int run = 0; run < RUNS; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const fs::path dir = Dir() / ("replay-run" + std::to_string(run));
        fs::create_directories(dir);
        int readFd = -1;
        const pid_t pid = StartChild([&](int fd) { RunReplayChild(dir, fd); }, readFd);
        ASSERT_GE(pid, 0);
        uint32_t round = 0;
        const bool ready = ::read(readFd, &round, sizeof(round)) == sizeof(round);
        if (ready) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The last round the child finished before it died.
        while (::read(readFd, &round, sizeof(round)) == sizeof(round)) {
        }
        ::close(readFd);
        ASSERT_TRUE(ready) << "the child ended before a round, status " << status;
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child failed, status " << status;

        CDBEnv env;
        ASSERT_TRUE(env.Open(boost::filesystem::path(dir.string()), false));
        for (const char* name : {"a.dat", "b.dat"}) {
            CWalletDBFile file(&env, name);
            CDB db(file, "r");
            for (uint32_t r = 0; r <= round; ++r) {
                std::string value;
                ASSERT_TRUE(db.Read(std::make_pair(r, 19), value)) << name << " round " << r << " of " << round;
                EXPECT_EQ(value, std::string(name) + std::to_string(r));
            }
        }
        env.Flush(true);
        EXPECT_FALSE(fs::exists(dir / "database"));
        fs::remove_all(dir);
    }
}

} // namespace
