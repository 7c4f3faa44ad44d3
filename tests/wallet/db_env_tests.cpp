// The database environment: what it puts in the wallet directory, the
// directory lock, flushing and shutdown, the retry after a failed open, the
// in-memory environment, verification, and the modes and close-on-exec flag
// of every file it opens.
#include <wallet/db.h>

#include <util/utiltime.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "wallet/wallet_test_util.h"

namespace {

namespace fs = std::filesystem;
using wallet_test::WalletDirTest;

mode_t ModeOf(const fs::path& p)
{
    struct stat st;
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

bool HasRegionFiles(const fs::path& dir)
{
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().filename().string().rfind("__db.", 0) == 0) return true;
    }
    return false;
}

using DbEnvironment = WalletDirTest;

TEST_F(DbEnvironment, OpenPreparesTheWalletDirectory)
{
    ASSERT_TRUE(g_walletDbEnv.Open(BoostDir(), true));
    EXPECT_TRUE(g_walletDbEnv.IsOpen());
    EXPECT_FALSE(g_walletDbEnv.IsInMemory());
    EXPECT_TRUE(fs::exists(Dir() / ".walletlock"));
    EXPECT_TRUE(fs::is_directory(Dir() / "database"));
    EXPECT_TRUE(fs::exists(Dir() / "db.log"));
    EXPECT_EQ(ModeOf(Dir() / "db.log"), 0600u);
    EXPECT_TRUE(LogHas("CDBEnv::Open: LogDir=" + (Dir() / "database").string() +
                       " ErrorFile=" + (Dir() / "db.log").string() + "\n"));
    // The default private environment keeps its regions in memory.
    EXPECT_FALSE(HasRegionFiles(Dir()));

    // Open again, even elsewhere: the first directory stays.
    yelt_test::TempDir other;
    EXPECT_TRUE(g_walletDbEnv.Open(boost::filesystem::path(other.path().string()), true));
    EXPECT_EQ(g_walletDbEnv.Directory(), Dir().string());
    EXPECT_FALSE(fs::exists(other.path() / "database"));
}

TEST_F(DbEnvironment, AnEnvironmentOpenedAgainElsewhereKeepsItsErrorsThere)
{
    yelt_test::TempDir first;
    CDBEnv env;
    ASSERT_TRUE(env.Open(boost::filesystem::path(first.path().string()), true));
    env.EnvShutdown();
    ReleaseAllDirectoryLocks();
    ASSERT_TRUE(env.Open(BoostDir(), true));
    EXPECT_TRUE(fs::exists(Dir() / "db.log"));
    EXPECT_EQ(ModeOf(Dir() / "db.log"), 0600u);
    env.EnvShutdown();
}

TEST_F(DbEnvironment, AnotherProcessHoldingTheDirectoryIsRefused)
{
    const wallet_test::LockHolder holder(BoostDir());
    CDBEnv env;
    EXPECT_FALSE(env.Open(BoostDir(), true));
    EXPECT_FALSE(env.IsOpen());
    EXPECT_TRUE(LogHas("Cannot obtain a lock on wallet directory " + Dir().string() +
                       ". Another instance of yeltcoin may be using it.\n"));
}

TEST_F(DbEnvironment, FlushOfAClosedEnvironmentOnlySaysSo)
{
    EnableDbCategory();
    CDBEnv env;
    env.Flush(false);
    env.Flush(true);
    EXPECT_TRUE(LogHas("CDBEnv::Flush: Flush(false) database not started\n"));
    EXPECT_TRUE(LogHas("CDBEnv::Flush: Flush(true) database not started\n"));
    EXPECT_FALSE(LogHas("took"));
}

TEST_F(DbEnvironment, ShutdownFlushWaitsForTheLastHandle)
{
    for (const bool privateEnv : {true, false}) {
        SCOPED_TRACE(privateEnv);
        yelt_test::TempDir dir;
        SetArgs({"-walletdir=" + dir.path().string(), privateEnv ? "-privdb=1" : "-privdb=0"});
        const boost::filesystem::path bdir(dir.path().string());
        CDBEnv env;
        ASSERT_TRUE(env.Open(bdir, true));
        EXPECT_EQ(HasRegionFiles(dir.path()), !privateEnv);
        CWalletDBFile a(&env, "a.dat");
        CWalletDBFile b(&env, "b.dat");
        {
            CDB db(b, "cr+");
            ASSERT_TRUE(db.Write(std::string("kept"), std::string("b")));
        }
        auto held = std::make_unique<CDB>(a, "cr+");
        ASSERT_TRUE(held->Write(std::string("kept"), std::string("a")));

        env.Flush(true);
        EXPECT_TRUE(env.IsOpen());
        EXPECT_EQ(env.FileUseCount("a.dat"), 1);
        EXPECT_EQ(env.FileUseCount("b.dat"), -1);
        EXPECT_TRUE(fs::is_directory(dir.path() / "database"));

        held.reset();
        env.Flush(true);
        EXPECT_FALSE(env.IsOpen());
        EXPECT_FALSE(fs::exists(dir.path() / "database"));
        EXPECT_FALSE(HasRegionFiles(dir.path()));

        // The files stand alone: a fresh environment reads them without the old logs.
        CDBEnv fresh;
        ASSERT_TRUE(fresh.Open(bdir, false));
        CWalletDBFile a2(&fresh, "a.dat");
        CDB db(a2, "r");
        std::string value;
        EXPECT_TRUE(db.Read(std::string("kept"), value));
        EXPECT_EQ(value, "a");
    }
}

TEST_F(DbEnvironment, FailedOpenMovesTheLogsAsideAndRetriesOnce)
{
    SetMockedTime(1500000000);
    fs::create_directories(Dir() / "database");
    {
        std::ofstream log(Dir() / "database" / "log.0000000001", std::ios::binary);
        log << std::string(4096, '\x5a');
    }
    CDBEnv noRetry;
    EXPECT_FALSE(noRetry.Open(BoostDir(), false));
    EXPECT_TRUE(LogHas("CDBEnv::Open: Error "));
    EXPECT_TRUE(fs::exists(Dir() / "database" / "log.0000000001"));

    CDBEnv env;
    ASSERT_TRUE(env.Open(BoostDir(), true));
    const fs::path moved = Dir() / "database.1500000000.bak";
    EXPECT_TRUE(fs::exists(moved / "log.0000000001"));
    EXPECT_TRUE(LogHas("Moved old " + (Dir() / "database").string() + " to " + moved.string() + ". Retrying.\n"));
    EXPECT_TRUE(fs::is_directory(Dir() / "database"));
    SetMockedTime(0);
}

TEST_F(DbEnvironment, InMemoryEnvironment)
{
    CDBEnv env;
    env.MakeMock();
    EXPECT_TRUE(env.IsOpen());
    EXPECT_TRUE(env.IsInMemory());
    EXPECT_THROW(
        {
            try {
                env.MakeMock();
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "CDBEnv::MakeMock: Already initialized");
                throw;
            }
        },
        std::runtime_error);

    CWalletDBFile file(&env, "mem.dat");
    {
        CDB db(file, "cr+");
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(db.Write(std::make_pair(std::string("pool"), int64_t{i}), i));
        ASSERT_TRUE(db.Write(std::string("name"), std::string("x")));
    }
    EXPECT_FALSE(fs::exists(Dir() / "mem.dat"));
    ASSERT_TRUE(file.RewriteFile(std::string("\x04pool")));
    CDB db(file, "r");
    const wallet_test::RawRecords records = wallet_test::ReadRawRecords(db);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records.begin()->first, wallet_test::Bytes("046e616d65"));
    db.CloseHandle();
    env.Flush(true);
    EXPECT_FALSE(env.IsOpen());
}

TEST_F(DbEnvironment, VerifyAndSalvageOfAnUndamagedFile)
{
    ASSERT_TRUE(g_walletDbEnv.Open(BoostDir(), true));
    CWalletDBFile empty(&g_walletDbEnv, "empty.dat");
    CWalletDBFile full(&g_walletDbEnv, "full.dat");
    {
        CDB e(empty, "cr+");
        ASSERT_TRUE(e.Erase(std::string("version")));
        CDB f(full, "cr+");
        ASSERT_TRUE(f.Write(std::string("a"), std::string("1")));
    }
    g_walletDbEnv.Flush(false);

    std::string backup;
    EXPECT_EQ(g_walletDbEnv.VerifyFile("full.dat", nullptr, backup), VERIFY_CLEAN);
    std::vector<CSalvagedRecord> records;
    EXPECT_TRUE(g_walletDbEnv.Salvage("empty.dat", false, records));
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(g_walletDbEnv.Salvage("full.dat", false, records));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(std::string(records[0].key.begin(), records[0].key.end()), wallet_test::Bytes("0161"));
    EXPECT_EQ(std::string(records[0].value.begin(), records[0].value.end()), wallet_test::Bytes("0131"));
    EXPECT_EQ(std::string(records[1].key.begin(), records[1].key.end()), wallet_test::Bytes("0776657273696f6e"));
}

TEST_F(DbEnvironment, VerifyingAnAttachedFileIsAProgrammingError)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(g_walletDbEnv.Open(BoostDir(), true));
    CWalletDBFile file(&g_walletDbEnv, "w.dat");
    { CDB db(file, "cr+"); }
    std::string backup;
    std::vector<CSalvagedRecord> records;
    EXPECT_DEATH((void)g_walletDbEnv.VerifyFile("w.dat", nullptr, backup), "mapFileUseCount.count\\(strFile\\) == 0");
    EXPECT_DEATH((void)g_walletDbEnv.Salvage("w.dat", true, records), "mapFileUseCount.count\\(strFile\\) == 0");
}

// Every descriptor that leads into the wallet directory, with its flags.
std::vector<std::pair<std::string, int>> WalletDescriptors(const fs::path& dir)
{
    std::vector<std::pair<std::string, int>> out;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(e.path(), ec);
        if (ec || target.string().rfind(dir.string(), 0) != 0) continue;
        const int fd = std::atoi(e.path().filename().c_str());
        out.emplace_back(target.string(), ::fcntl(fd, F_GETFD));
    }
    return out;
}

TEST_F(DbEnvironment, EveryFileIsPrivateAndCloseOnExec)
{
    for (const mode_t mask : {mode_t{0}, mode_t{0277}}) {
        SCOPED_TRACE(mask);
        const mode_t old = ::umask(mask);
        yelt_test::TempDir dir;
        SetArgs({"-walletdir=" + dir.path().string(), "-privdb=0"});
        const boost::filesystem::path bdir(dir.path().string());
        yelt_test::TempDir backups;
        {
            CDBEnv env;
            ASSERT_TRUE(env.Open(bdir, true));
            CWalletDBFile file(&env, "w.dat");
            {
                CDB db(file, "cr+");
                for (int i = 0; i < 200; ++i) {
                    ASSERT_TRUE(db.Write(std::make_pair(std::string("k"), i), std::string(100, 'v')));
                }
            }
            ASSERT_TRUE(file.RewriteFile());
            ASSERT_TRUE(file.BackupTo(backups.path().string()));
            CDB reopened(file, "r+");
            ASSERT_TRUE(reopened.Write(std::string("after"), 1));

            const auto fds = WalletDescriptors(dir.path());
            bool sawLog = false;
            bool sawData = false;
            for (const auto& [path, flags] : fds) {
                SCOPED_TRACE(path);
                EXPECT_GE(flags, 0);
                EXPECT_NE(flags & FD_CLOEXEC, 0);
                sawLog |= path.find("/database/log.") != std::string::npos;
                sawData |= path.find("w.dat") != std::string::npos;
            }
            EXPECT_TRUE(sawLog);
            EXPECT_TRUE(sawData);

            for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
                if (!e.is_regular_file()) continue;
                if (e.path().filename() == ".walletlock") continue;
                EXPECT_EQ(ModeOf(e.path()), 0600u) << e.path();
            }
            EXPECT_EQ(ModeOf(backups.path() / "w.dat"), 0600u);
        }
        ::umask(old);
        ReleaseAllDirectoryLocks();
    }
}

} // namespace
