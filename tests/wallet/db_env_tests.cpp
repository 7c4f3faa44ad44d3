// The database environment: what it puts in the wallet directory, the
// directory lock, flushing and shutdown, the retry after a failed open, the
// in-memory environment, verification, and the modes and close-on-exec flag
// of every file it opens.
#include <wallet/storage/db.h>
#include <wallet/walletdb.h>

#include <primitives/streams.h>
#include <util/utiltime.h>

#include <gtest/gtest.h>

#include <db_cxx.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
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
        CWalletDBFile a(&env, "a.dat");
        CWalletDBFile b(&env, "b.dat");
        {
            CDB db(b, "cr+");
            ASSERT_TRUE(db.Write(std::string("kept"), std::string("b")));
        }
        auto held = std::make_unique<CDB>(a, "cr+");
        ASSERT_TRUE(held->Write(std::string("kept"), std::string("a")));
        // Each file's environment keeps its regions in a folder of its own.
        EXPECT_FALSE(HasRegionFiles(dir.path()));
        EXPECT_EQ(HasRegionFiles(dir.path() / "database" / "env.a.dat"), !privateEnv);
        EXPECT_EQ(HasRegionFiles(dir.path() / "database" / "env.b.dat"), !privateEnv);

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
    const struct {
        const char* name;
        fs::path logs;  // the folder of the damaged log, below "database"
        fs::path moved; // where it goes, below "database.<seconds>.bak"
    } cases[] = {
        {"the shared logs of earlier versions", "", ""},
        {"the logs of one file's environment", "env.wallet.dat", "env.wallet.dat"},
    };
    int64_t now = 1500000000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetMockedTime(++now);
        const fs::path logs = Dir() / "database" / c.logs;
        fs::create_directories(logs);
        {
            std::ofstream log(logs / "log.0000000001", std::ios::binary);
            log << std::string(4096, '\x5a');
        }
        CDBEnv noRetry;
        EXPECT_FALSE(noRetry.Open(BoostDir(), false));
        EXPECT_FALSE(noRetry.IsOpen());
        EXPECT_TRUE(LogHas("CDBEnv::Open: Error "));
        EXPECT_TRUE(fs::exists(logs / "log.0000000001"));

        CDBEnv env;
        ASSERT_TRUE(env.Open(BoostDir(), true));
        const fs::path moved = Dir() / ("database." + std::to_string(now) + ".bak") / c.moved;
        EXPECT_TRUE(fs::exists(moved / "log.0000000001"));
        EXPECT_TRUE(LogHas("Moved old " + (c.logs.empty() ? logs.parent_path() : logs).string() + " to " +
                           (c.moved.empty() ? moved.parent_path() : moved).string() + ". Retrying.\n"));
        EXPECT_TRUE(fs::is_directory(Dir() / "database"));
        EXPECT_FALSE(fs::exists(logs / "log.0000000001"));
        // The file opens in a fresh environment of its own.
        CWalletDBFile file(&env, "wallet.dat");
        {
            CDB db(file, "cr+");
            ASSERT_TRUE(db.Write(std::string("after"), 1));
        }
        env.Flush(true);
        EXPECT_FALSE(fs::exists(Dir() / "database"));
    }
    SetMockedTime(0);
}

// A process that never closed its environment: each write committed (its
// log written, not synced), its pages still in the cache.
[[noreturn]] void WriteAndDie(const std::function<void()>& write)
{
    write();
    ::_exit(0);
}

void RunInChild(const std::function<void()>& write)
{
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) WriteAndDie(write);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

constexpr int LEFT_RECORDS = 50;

void WriteLeftRecords(CWalletDBFile& file, const std::string& tag, bool checkpointAtClose = true)
{
    CDB db(file, "cr+", checkpointAtClose);
    for (int i = 0; i < LEFT_RECORDS; ++i) {
        if (!db.Write(std::make_pair(tag, i), tag + std::to_string(i))) ::_exit(3);
    }
}

void ExpectLeftRecords(CDBEnv& env, const std::string& file, const std::string& tag)
{
    CWalletDBFile f(&env, file);
    CDB db(f, "r");
    for (int i = 0; i < LEFT_RECORDS; ++i) {
        std::string value;
        EXPECT_TRUE(db.Read(std::make_pair(tag, i), value)) << file << " " << i;
        EXPECT_EQ(value, tag + std::to_string(i));
    }
}

// Logs nobody closed are replayed by the next open whoever wrote them, and
// every file keeps what was committed, also one that the next run does not
// open and whose logs the clean stop then deletes.
TEST_F(DbEnvironment, LogsLeftByAProcessThatDiedAreReplayedAtTheNextOpen)
{
    const std::string dir = Dir().string();
    // Earlier versions: one environment of the directory, its logs in "database".
    RunInChild([&] {
        DbEnv env(DB_CXX_NO_EXCEPTIONS);
        env.set_lg_dir((Dir() / "database").c_str());
        env.set_flags(DB_TXN_WRITE_NOSYNC, 1);
        fs::create_directories(Dir() / "database");
        if (env.open(dir.c_str(), DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN | DB_THREAD |
                                      DB_RECOVER | DB_PRIVATE,
                     0600) != 0) {
            ::_exit(2);
        }
        for (const char* name : {"old-a.dat", "old-b.dat"}) {
            Db db(&env, DB_CXX_NO_EXCEPTIONS);
            if (db.open(nullptr, name, "main", DB_BTREE, DB_CREATE | DB_AUTO_COMMIT | DB_THREAD, 0) != 0) ::_exit(2);
            for (int i = 0; i < LEFT_RECORDS; ++i) {
                CDataStream key(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
                CDataStream value(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
                key << std::make_pair(std::string(name), i);
                value << std::string(name) + std::to_string(i);
                Dbt k(key.data(), static_cast<uint32_t>(key.size()));
                Dbt v(value.data(), static_cast<uint32_t>(value.size()));
                if (db.put(nullptr, &k, &v, DB_AUTO_COMMIT) != 0) ::_exit(3);
            }
        }
    });
    // This version: each file in its own environment.
    RunInChild([&] {
        CDBEnv env;
        if (!env.Open(BoostDir(), false)) ::_exit(2);
        CWalletDBFile a(&env, "new-a.dat");
        CWalletDBFile b(&env, "new-b.dat");
        WriteLeftRecords(a, "new-a.dat");
        WriteLeftRecords(b, "new-b.dat");
    });
    ASSERT_TRUE(fs::exists(Dir() / "database" / "env.new-b.dat"));

    {
        CDBEnv env;
        ASSERT_TRUE(env.Open(BoostDir(), false));
        EXPECT_TRUE(LogHas("CDBEnv::Open: replayed the database logs in " + (Dir() / "database").string()));
        // Nothing is left to replay a second time.
        for (const auto& e : fs::recursive_directory_iterator(Dir() / "database")) ADD_FAILURE() << e.path();
        ExpectLeftRecords(env, "old-a.dat", "old-a.dat");
        ExpectLeftRecords(env, "new-a.dat", "new-a.dat");
        env.Flush(true);
        ASSERT_FALSE(fs::exists(Dir() / "database"));
    }
    // The files the run above did not open stand alone too.
    CDBEnv fresh;
    ASSERT_TRUE(fresh.Open(BoostDir(), false));
    for (const char* name : {"old-a.dat", "old-b.dat", "new-a.dat", "new-b.dat"}) ExpectLeftRecords(fresh, name, name);
    fresh.Flush(true);
}

// The logs of a file that is not where its folder names it (renamed to a
// backup by a recovery, moved by the user) are all that is left of what it
// did not write out: they are kept as they are, moved aside and named in
// the log, while the other files' logs are replayed and deleted as ever.
TEST_F(DbEnvironment, LogsOfAMissingFileAreKeptAside)
{
    RunInChild([&] {
        CDBEnv env;
        if (!env.Open(BoostDir(), false)) ::_exit(2);
        CWalletDBFile gone(&env, "gone.dat");
        CWalletDBFile kept(&env, "kept.dat");
        WriteLeftRecords(gone, "gone.dat");
        WriteLeftRecords(kept, "kept.dat");
        // As every wallet load does: a handle after the first.
        CDB again(gone, "r");
        // A file whose environment opened but that was never made.
        if (!env.OpenFileEnvironment("never.dat")) ::_exit(4);
    });
    ASSERT_TRUE(fs::exists(Dir() / "database" / "env.never.dat"));
    fs::rename(Dir() / "gone.dat", Dir() / "gone.dat.1.bak");

    SetMockedTime(1600000000);
    const fs::path aside = Dir() / "database.1600000000.bak" / "env.gone.dat";
    CDBEnv env;
    ASSERT_TRUE(env.Open(BoostDir(), false));
    SetMockedTime(0);
    EXPECT_TRUE(fs::exists(aside / "log.0000000001")) << Log();
    EXPECT_TRUE(LogHas("CDBEnv::Open: the database logs in " + (Dir() / "database" / "env.gone.dat").string() +
                       " hold records of gone.dat, which is missing: kept in " + aside.string() + "\n"));
    // The file that stayed was replayed, and its logs deleted, and so were
    // those of the file never made.
    for (const auto& e : fs::recursive_directory_iterator(Dir() / "database")) ADD_FAILURE() << e.path();
    EXPECT_FALSE(fs::exists(aside.parent_path() / "env.never.dat"));
    ExpectLeftRecords(env, "kept.dat", "kept.dat");
    env.Flush(true);

    // Put back under its name with its logs, the file has every record.
    fs::rename(Dir() / "gone.dat.1.bak", Dir() / "gone.dat");
    fs::create_directories(Dir() / "database");
    fs::rename(aside, Dir() / "database" / "env.gone.dat");
    CDBEnv again;
    ASSERT_TRUE(again.Open(BoostDir(), false));
    ExpectLeftRecords(again, "gone.dat", "gone.dat");
    again.Flush(true);
}

// Two files gone in one second (a new wallet made and removed twice): the
// second's logs are kept aside beside the first's, not refused for the place
// the first took, which ended the open.
TEST_F(DbEnvironment, LogsOfFilesGoneInOneSecondAreAllKeptAside)
{
    SetMockedTime(1600000000);
    std::vector<fs::path> kept;
    for (int round = 0; round < 3; ++round) {
        RunInChild([&] {
            CDBEnv env;
            if (!env.Open(BoostDir(), false)) ::_exit(2);
            CWalletDBFile gone(&env, "new.dat");
            WriteLeftRecords(gone, "round" + std::to_string(round));
            CDB again(gone, "r");
        });
        fs::rename(Dir() / "new.dat", Dir() / ("new.dat." + std::to_string(round)));
        CDBEnv env;
        ASSERT_TRUE(env.Open(BoostDir(), false)) << "round " << round << "\n" << Log();
        env.Flush(true);
    }
    SetMockedTime(0);
    for (int round = 0; round < 3; ++round) {
        const fs::path aside = Dir() / ("database." + std::to_string(1600000000 + round) + ".bak") / "env.new.dat";
        EXPECT_TRUE(fs::exists(aside / "log.0000000001")) << aside << "\n" << Log();
        // Each place holds the logs of its own round's file.
        fs::remove_all(Dir() / "database");
        fs::create_directories(Dir() / "database");
        fs::rename(aside, Dir() / "database" / "env.new.dat");
        fs::rename(Dir() / ("new.dat." + std::to_string(round)), Dir() / "new.dat");
        CDBEnv env;
        ASSERT_TRUE(env.Open(BoostDir(), false)) << Log();
        ExpectLeftRecords(env, "new.dat", "round" + std::to_string(round));
        env.Flush(true);
        fs::remove(Dir() / "new.dat");
    }
}

// Writes past this size fail in the calling process as they would on a full
// disk, for every file it writes: the log files, which never grow past
// their own maximum of 1 MiB, go on; a wallet file already larger cannot
// grow, so the checkpoint cannot write its new pages out.
void LimitFileSize(off_t bytes)
{
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(5);
}

// A stop whose checkpoint the disk refused keeps the file's logs and says
// so; the next open replays them, and every record whose write succeeded is
// there. So is a file whose detach failed in an earlier flush that left no
// handle: the stop still knows it needs its logs.
TEST_F(DbEnvironment, AStopThatCannotDetachAFileKeepsItsLogsForTheNextOpen)
{
    const struct {
        const char* name;
        bool periodicFlushFirst;
    } cases[] = {
        {"the stop's own detach fails", false},
        {"a periodic flush failed before the stop", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        yelt_test::TempDir tmp;
        SetArgs({"-walletdir=" + tmp.path().string()});
        const boost::filesystem::path bdir(tmp.path().string());
        const fs::path envHome = tmp.path() / "database" / "env.w.dat";
        // The file first grows past what a log file holds, and stands alone.
        {
            CDBEnv env;
            ASSERT_TRUE(env.Open(bdir, false));
            CWalletDBFile file(&env, "w.dat");
            CDB db(file, "cr+");
            for (int i = 0; i < 3000; ++i) ASSERT_TRUE(db.Write(std::make_pair(std::string("old"), i), std::string(600, 'o')));
            db.CloseHandle();
            ASSERT_TRUE(env.Flush(true));
        }
        ReleaseAllDirectoryLocks();
        const off_t size = static_cast<off_t>(fs::file_size(tmp.path() / "w.dat"));
        ASSERT_GT(size, 1 << 21);

        // How many new records the process that met the full disk wrote.
        const fs::path written = tmp.path() / "written";
        RunInChild([&] {
            CDBEnv env;
            if (!env.Open(bdir, false)) ::_exit(2);
            CWalletDBFile file(&env, "w.dat");
            LimitFileSize(size);
            int count = 0;
            {
                CDB db(file, "r+");
                while (count < 300 && db.Write(std::make_pair(std::string("new"), count), std::string(600, 'n'))) ++count;
            }
            if (count < 50) ::_exit(6);
            if (c.periodicFlushFirst) {
                (void)file.PeriodicFlushFile();
                if (env.FileUseCount("w.dat") != -1) ::_exit(7);
            }
            const bool flushed = env.Flush(true);
            std::ofstream(written) << count << " " << flushed << " " << env.LastFailure();
            if (env.IsOpen() || flushed) ::_exit(8);
            if (!fs::exists(envHome)) ::_exit(9);
        });
        std::string text = wallet_test::ReadWholeFile(written);
        ASSERT_FALSE(text.empty());
        const int count = std::stoi(text);
        EXPECT_NE(text.find("the database logs of w.dat (in " + envHome.string() + ") are kept for the next start"),
                  std::string::npos)
            << text;

        CDBEnv env;
        ASSERT_TRUE(env.Open(bdir, false));
        EXPECT_TRUE(LogHas("CDBEnv::Open: replayed the database logs in " + envHome.string()));
        {
            CWalletDBFile file(&env, "w.dat");
            CDB db(file, "r");
            int old = 0;
            int fresh = 0;
            std::string value;
            for (int i = 0; i < 3000; ++i) old += db.Read(std::make_pair(std::string("old"), i), value);
            for (int i = 0; i < count + 10; ++i) fresh += db.Read(std::make_pair(std::string("new"), i), value);
            EXPECT_EQ(old, 3000);
            EXPECT_EQ(fresh, count);
        }
        ASSERT_TRUE(env.Flush(false));
        std::string backup;
        EXPECT_EQ(env.VerifyFile("w.dat", nullptr, backup), VERIFY_CLEAN);
        EXPECT_TRUE(env.Flush(true));
        EXPECT_FALSE(fs::exists(tmp.path() / "database"));
        ReleaseAllDirectoryLocks();
    }
}

// The library's id of a database file, in hex as the marks beside logs hold it.
std::string FileIdOf(const fs::path& path)
{
    Db db(nullptr, DB_CXX_NO_EXCEPTIONS);
    std::string id;
    if (db.open(nullptr, path.c_str(), nullptr, DB_UNKNOWN, DB_RDONLY, 0) == 0) {
        u_int8_t raw[DB_FILE_ID_LEN] = {};
        if (db.get_mpf()->get_fileid(raw) == 0) {
            id = wallet_test::Hex(std::string(reinterpret_cast<const char*>(raw), DB_FILE_ID_LEN));
        }
    }
    (void)db.close(0);
    return id;
}

std::vector<fs::path> MovedAsideFolders(const fs::path& dir)
{
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().filename().string().rfind("database.", 0) == 0) found.push_back(e.path());
    }
    return found;
}

// A start reads a file written with logs that are not beside it as what it
// is: one whose logs are gone stands alone after a copy of its original
// bytes; one whose logs were moved aside has them replayed, whether its
// pages were written with them or they hold records made after its last
// detach; and one whose logs are in place is replayed at the open and
// never reset.
TEST_F(DbEnvironment, AFileWrittenWithLogsThatAreNotBesideItIsReadAsWhatItIs)
{
    enum class Logs { GONE, GONE_OWING_REWRITE, MOVED_ASIDE, MOVED_ASIDE_AFTER_A_DETACH, IN_PLACE };
    const struct {
        const char* name;
        Logs logs;
    } cases[] = {
        {"the logs are gone", Logs::GONE},
        {"the logs are gone, and the file owes an encryption's rewrite", Logs::GONE_OWING_REWRITE},
        {"the logs were moved aside, beside a fresh folder", Logs::MOVED_ASIDE},
        {"the logs moved aside hold records after the file's detach", Logs::MOVED_ASIDE_AFTER_A_DETACH},
        {"the logs are in place", Logs::IN_PLACE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        yelt_test::TempDir tmp;
        SetArgs({"-walletdir=" + tmp.path().string()});
        const boost::filesystem::path bdir(tmp.path().string());
        const fs::path logs = tmp.path() / "database" / "env.wallet.dat";
        ClearLog();
        RunInChild([&] {
            CDBEnv env;
            if (!env.Open(bdir, false)) ::_exit(2);
            CWalletDBFile file(&env, "wallet.dat");
            // Logs moved aside hold records the file never got: without a
            // checkpoint their pages stay in the cache.
            const bool aside = c.logs == Logs::MOVED_ASIDE || c.logs == Logs::MOVED_ASIDE_AFTER_A_DETACH;
            WriteLeftRecords(file, "first", !aside || c.logs == Logs::MOVED_ASIDE_AFTER_A_DETACH);
            if (c.logs == Logs::GONE_OWING_REWRITE) {
                CDB db(file, "r+");
                if (!db.Write(std::string("pendingrewrite"), std::string())) ::_exit(4);
            }
            // As every wallet load does: a handle after the first, which
            // marks the folder with the file's id.
            CDB again(file, "r", false);
            again.CloseHandle();
            if (c.logs == Logs::MOVED_ASIDE_AFTER_A_DETACH) {
                if (!env.Flush(false)) ::_exit(3);
                WriteLeftRecords(file, "after", false);
            }
        });
        const std::string original = wallet_test::ReadWholeFile(tmp.path() / "wallet.dat");
        const fs::path aside = tmp.path() / "database.100.bak" / "env.wallet.dat";
        const fs::path fresh = tmp.path() / "database.200.bak" / "env.wallet.dat";
        if (c.logs == Logs::GONE || c.logs == Logs::GONE_OWING_REWRITE) fs::remove_all(tmp.path() / "database");
        if (c.logs == Logs::MOVED_ASIDE || c.logs == Logs::MOVED_ASIDE_AFTER_A_DETACH) {
            fs::create_directories(aside.parent_path());
            fs::rename(logs, aside);
            fs::remove_all(tmp.path() / "database");
        }
        if (c.logs == Logs::MOVED_ASIDE) {
            // The folder of an environment that opened and wrote nothing,
            // marked with the same file's id: newer, but of no use.
            yelt_test::TempDir other;
            RunInChild([&] {
                CDBEnv env;
                if (!env.Open(boost::filesystem::path(other.path().string()), false)) ::_exit(2);
                if (!env.OpenFileEnvironment("wallet.dat")) ::_exit(3);
            });
            fs::create_directories(fresh.parent_path());
            fs::copy(other.path() / "database" / "env.wallet.dat", fresh);
            fs::copy_file(aside / "fileids", fresh / "fileids");
        }
        ReleaseAllDirectoryLocks();

        ASSERT_TRUE(g_walletDbEnv.Open(bdir, true));
        std::string warning;
        std::string error;
        // Under the wallet's rules, as a start checks its files.
        CWalletSalvageRules rules;
        EXPECT_TRUE(CDB::CheckDatabaseFile("wallet.dat", bdir, warning, error, nullptr, &rules)) << error;
        EXPECT_EQ(error, "");
        std::vector<fs::path> backups;
        for (const auto& e : fs::directory_iterator(tmp.path())) {
            const std::string name = e.path().filename().string();
            if (name.rfind("wallet.dat.", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".bak") == 0) {
                backups.push_back(e.path());
            }
        }
        if (c.logs == Logs::GONE) {
            ASSERT_EQ(backups.size(), 1u);
            EXPECT_EQ(wallet_test::ReadWholeFile(backups[0]), original);
            EXPECT_NE(warning.find("its original is kept as " + backups[0].filename().string()), std::string::npos)
                << warning;
            EXPECT_TRUE(LogHas("it now stands alone as it was, and the original is kept as " +
                               backups[0].filename().string()));
        } else if (c.logs == Logs::GONE_OWING_REWRITE) {
            // Its freed pages may hold keys from before the encryption.
            EXPECT_EQ(backups.size(), 0u);
            EXPECT_NE(warning.find("No copy of wallet.dat as it was is kept, since it may still hold the keys from "
                                   "before its encryption."),
                      std::string::npos)
                << warning;
        } else {
            EXPECT_EQ(backups.size(), 0u);
            EXPECT_EQ(warning, "");
        }
        if (c.logs == Logs::MOVED_ASIDE || c.logs == Logs::MOVED_ASIDE_AFTER_A_DETACH) {
            EXPECT_TRUE(LogHas("replayed the database logs of wallet.dat that were moved aside in " + aside.string()))
                << Log();
            EXPECT_FALSE(fs::exists(aside.parent_path()));
        }
        if (c.logs == Logs::MOVED_ASIDE) {
            EXPECT_TRUE(fs::exists(fresh / "log.0000000001"));
        }
        ExpectLeftRecords(g_walletDbEnv, "wallet.dat", "first");
        if (c.logs == Logs::MOVED_ASIDE_AFTER_A_DETACH) ExpectLeftRecords(g_walletDbEnv, "wallet.dat", "after");
        g_walletDbEnv.Flush(false);
        std::string unused;
        EXPECT_EQ(g_walletDbEnv.VerifyFile("wallet.dat", nullptr, unused), VERIFY_CLEAN);
        EXPECT_TRUE(g_walletDbEnv.Flush(true));
        ReleaseAllDirectoryLocks();
    }
}

// Logs of a file's own folder that cannot be replayed go without a trace
// when they hold nothing the file lacks (an environment that opened and
// wrote nothing, a file detached last), instead of being moved aside.
TEST_F(DbEnvironment, LogsThatHoldNothingTheFileLacksAreNotMovedAside)
{
    for (const bool detachedLast : {false, true}) {
        SCOPED_TRACE(detachedLast);
        yelt_test::TempDir tmp;
        SetArgs({"-walletdir=" + tmp.path().string()});
        const boost::filesystem::path bdir(tmp.path().string());
        {
            CDBEnv env;
            ASSERT_TRUE(env.Open(bdir, false));
            CWalletDBFile file(&env, "wallet.dat");
            WriteLeftRecords(file, "kept");
            ASSERT_TRUE(env.Flush(true));
        }
        ReleaseAllDirectoryLocks();
        RunInChild([&] {
            CDBEnv env;
            if (!env.Open(bdir, false)) ::_exit(2);
            if (!env.OpenFileEnvironment("wallet.dat")) ::_exit(3);
            if (detachedLast) {
                CWalletDBFile file(&env, "wallet.dat");
                WriteLeftRecords(file, "more");
                if (!env.Flush(false)) ::_exit(4);
            }
        });
        const fs::path logs = tmp.path() / "database" / "env.wallet.dat";
        ASSERT_TRUE(fs::exists(logs / "log.0000000001"));
        // No replay can write: as on a disk with no room left.
        RunInChild([&] {
            LimitFileSize(0);
            CDBEnv env;
            if (!env.Open(bdir, true)) ::_exit(2);
        });
        EXPECT_FALSE(fs::exists(logs));
        EXPECT_EQ(MovedAsideFolders(tmp.path()).size(), 0u);
        ReleaseAllDirectoryLocks();
        CDBEnv env;
        ASSERT_TRUE(env.Open(bdir, false));
        ExpectLeftRecords(env, "wallet.dat", "kept");
        if (detachedLast) ExpectLeftRecords(env, "wallet.dat", "more");
        EXPECT_TRUE(env.Flush(true));
        ReleaseAllDirectoryLocks();
    }
}

// The "cleanend" marks renamed into place in the folders watched since the
// watch began, by folder; the watch ends.
class CleanEndWrites
{
public:
    explicit CleanEndWrites(const std::vector<fs::path>& folders) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        EXPECT_GE(m_fd, 0);
        for (const fs::path& folder : folders) {
            const int wd = ::inotify_add_watch(m_fd, folder.c_str(), IN_MOVED_TO);
            EXPECT_GE(wd, 0) << folder;
            m_folders[wd] = folder;
        }
    }
    ~CleanEndWrites() { ::close(m_fd); }

    std::map<fs::path, int> Take()
    {
        std::map<fs::path, int> writes;
        for (const auto& watched : m_folders) writes[watched.second] = 0;
        alignas(struct inotify_event) char buffer[16384];
        ssize_t got;
        while ((got = ::read(m_fd, buffer, sizeof(buffer))) > 0) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(at);
                if (event->len > 0 && std::string(event->name) == "cleanend") ++writes[m_folders[event->wd]];
                at += sizeof(struct inotify_event) + event->len;
            }
        }
        return writes;
    }

private:
    int m_fd;
    std::map<int, fs::path> m_folders;
};

// A stop flushes every wallet file twice (before and after the queued
// notifications, which write to each): the first flush marks where the
// logs of each file it detaches end, the closing one writes no mark beside
// the logs it deletes a moment later.
TEST_F(DbEnvironment, AStopWritesEachFilesCleanEndMarkOnce)
{
    CDBEnv env;
    ASSERT_TRUE(env.Open(BoostDir(), false));
    CWalletDBFile a(&env, "a.dat");
    CWalletDBFile b(&env, "b.dat");
    WriteLeftRecords(a, "a");
    WriteLeftRecords(b, "b");
    ASSERT_TRUE(env.Flush(false));
    const fs::path logs = Dir() / "database";
    CleanEndWrites watch({logs / "env.a.dat", logs / "env.b.dat"});
    const auto cleanEnd = [&logs](const char* folder) {
        return ParseCleanEnd(wallet_test::ReadWholeFile(logs / folder / "cleanend"));
    };
    const auto before = cleanEnd("env.a.dat");
    ASSERT_TRUE(before.has_value());

    // Written since the last flush: the stop's first flush marks it alone.
    WriteLeftRecords(a, "more");
    ASSERT_TRUE(env.Flush(false));
    EXPECT_EQ(watch.Take(), (std::map<fs::path, int>{{logs / "env.a.dat", 1}, {logs / "env.b.dat", 0}}));
    const auto after = cleanEnd("env.a.dat");
    ASSERT_TRUE(after.has_value());
    EXPECT_LT(*before, *after);

    // The closing flush after writes to both: their logs go, unmarked.
    WriteLeftRecords(a, "last");
    WriteLeftRecords(b, "last");
    ASSERT_TRUE(env.Flush(true));
    EXPECT_FALSE(fs::exists(logs));
    EXPECT_EQ(watch.Take(), (std::map<fs::path, int>{{logs / "env.a.dat", 0}, {logs / "env.b.dat", 0}}));
    ReleaseAllDirectoryLocks();
    CDBEnv fresh;
    ASSERT_TRUE(fresh.Open(BoostDir(), false));
    ExpectLeftRecords(fresh, "a.dat", "last");
    ExpectLeftRecords(fresh, "b.dat", "last");
    EXPECT_TRUE(fresh.Flush(true));
}

// A closing flush that leaves the environment open (a file still in use)
// writes the marks of the files it detached before it returns: once the
// process dies, logs that cannot be replayed and hold nothing their file
// lacks are deleted, while those of the file in use are moved aside.
TEST_F(DbEnvironment, AClosingFlushThatKeepsTheLogsMarksTheFilesItDetached)
{
    RunInChild([&] {
        CDBEnv env;
        if (!env.Open(BoostDir(), false)) ::_exit(2);
        CWalletDBFile used(&env, "used.dat");
        CWalletDBFile idle(&env, "idle.dat");
        WriteLeftRecords(idle, "idle");
        CDB held(used, "cr+");
        if (!held.Write(std::string("held"), std::string("used"))) ::_exit(3);
        if (!env.Flush(false)) ::_exit(4);
        WriteLeftRecords(idle, "more");
        (void)env.Flush(true);
        if (!env.IsOpen()) ::_exit(5);
    });
    const fs::path logs = Dir() / "database";
    ASSERT_TRUE(fs::exists(logs / "env.idle.dat" / "log.0000000001"));
    ASSERT_TRUE(fs::exists(logs / "env.used.dat" / "log.0000000001"));
    // No replay can write: as on a disk with no room left.
    RunInChild([&] {
        LimitFileSize(0);
        CDBEnv env;
        if (!env.Open(BoostDir(), true)) ::_exit(2);
    });
    EXPECT_FALSE(fs::exists(logs / "env.idle.dat"));
    const std::vector<fs::path> aside = MovedAsideFolders(Dir());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(fs::exists(aside[0] / "env.used.dat" / "log.0000000001"));
    EXPECT_FALSE(fs::exists(aside[0] / "env.idle.dat"));
    ReleaseAllDirectoryLocks();
    CDBEnv env;
    ASSERT_TRUE(env.Open(BoostDir(), false));
    ExpectLeftRecords(env, "idle.dat", "more");
    EXPECT_TRUE(env.Flush(true));
}

// The shared logs of earlier versions that do not replay may hold records
// of any file here: they are moved aside marked with every file's id, and
// an encryption's wipe of one of those files deletes them.
TEST_F(DbEnvironment, SharedLogsThatDoNotReplayAreMarkedWithEveryFileHere)
{
    {
        CDBEnv env;
        ASSERT_TRUE(env.Open(BoostDir(), false));
        CWalletDBFile a(&env, "wallet.dat");
        CWalletDBFile b(&env, "other.dat");
        WriteLeftRecords(a, "a");
        WriteLeftRecords(b, "b");
        ASSERT_TRUE(env.Flush(true));
    }
    ReleaseAllDirectoryLocks();
    fs::create_directories(Dir() / "database");
    {
        std::ofstream log(Dir() / "database" / "log.0000000001", std::ios::binary);
        log << std::string(4096, '\x5a');
    }
    SetMockedTime(1700000000);
    ASSERT_TRUE(g_walletDbEnv.Open(BoostDir(), true));
    SetMockedTime(0);
    const fs::path aside = Dir() / "database.1700000000.bak";
    ASSERT_TRUE(fs::exists(aside / "log.0000000001"));
    const std::set<std::string> ids = ParseFileIds(wallet_test::ReadWholeFile(aside / "fileids"));
    EXPECT_EQ(ids.count(FileIdOf(Dir() / "wallet.dat")), 1u);
    EXPECT_EQ(ids.count(FileIdOf(Dir() / "other.dat")), 1u);

    CWalletDBFile file(&g_walletDbEnv, "wallet.dat");
    ASSERT_TRUE(file.RewriteFileAndWipeEnvironment());
    EXPECT_FALSE(fs::exists(aside));
}

// The library gives up on an environment from whatever thread met the
// fault; the environments it gave up on are remembered by address, so one
// that is closed and freed is forgotten, or a healthy one made at the same
// address later would count as broken.
TEST_F(DbEnvironment, AnEnvironmentTheLibraryGaveUpOnIsForgottenOnceFreed)
{
    // The environment that replays leftover logs.
    RunInChild([&] {
        CDBEnv env;
        if (!env.Open(BoostDir(), false)) ::_exit(2);
        CWalletDBFile file(&env, "wallet.dat");
        WriteLeftRecords(file, "left");
    });
    ASSERT_EQ(TEST_PanickedEnvironments(), 0u);
    TEST_PanicNextReplay();
    {
        CDBEnv env;
        ASSERT_TRUE(env.Open(BoostDir(), true));
        EXPECT_EQ(TEST_PanickedEnvironments(), 0u);
        // A file's own environment, which the library also reports as it closes.
        ASSERT_TRUE(env.OpenFileEnvironment("other.dat"));
        env.TEST_PanicFileEnv("other.dat");
        EXPECT_NE(env.FileEnvFailure("other.dat"), "");
        EXPECT_EQ(TEST_PanickedEnvironments(), 1u);
        env.EnvShutdown();
        EXPECT_EQ(TEST_PanickedEnvironments(), 0u);
    }
}

// A check in an environment the library gave up on (as it does when it
// cannot make a log file for want of an inode) says nothing of the file:
// it is neither called damaged nor handed to a recovery.
TEST_F(DbEnvironment, AFileInAFailedEnvironmentIsNeverTakenForADamagedOne)
{
    static int recoveries = 0;
    const FileRecoveryFunc recover = [](const std::string&, std::string&) {
        ++recoveries;
        return true;
    };
    CDBEnv env;
    ASSERT_TRUE(env.Open(BoostDir(), true));
    {
        CWalletDBFile file(&env, "wallet.dat");
        {
            CDB db(file, "cr+");
            ASSERT_TRUE(db.Write(std::string("k"), 1));
        }
        env.Flush(false);
    }
    std::string backup;
    ASSERT_EQ(env.VerifyFile("wallet.dat", recover, backup), VERIFY_CLEAN);
    env.TEST_PanicFileEnv("wallet.dat");
    EXPECT_EQ(env.VerifyFile("wallet.dat", recover, backup), VERIFY_ENV_FAILED);
    EXPECT_EQ(recoveries, 0);
    EXPECT_TRUE(backup.empty());
    env.EnvShutdown();
}

// A name the file system cannot take for the environment's folder, or a
// directory without a free inode for it, fails that file's open with the
// reason; nothing of it stays to be closed.
TEST_F(DbEnvironment, AFileEnvironmentThatCannotBeMadeFailsWithoutATrace)
{
    const std::string tooLong(252, 'w');
    {
        CDBEnv env;
        ASSERT_TRUE(env.Open(BoostDir(), true));
        EXPECT_FALSE(env.OpenFileEnvironment(tooLong + ".dat"));
        EXPECT_NE(env.LastFailure().find("File name too long"), std::string::npos) << env.LastFailure();
        EXPECT_FALSE(env.OpenFileEnvironment(tooLong + ".dat"));
        EXPECT_THROW(
            {
                CWalletDBFile file(&env, tooLong + ".dat");
                CDB db(file, "cr+");
            },
            std::runtime_error);
        // Another file goes on in its own.
        CWalletDBFile file(&env, "wallet.dat");
        {
            CDB db(file, "cr+");
            ASSERT_TRUE(db.Write(std::string("k"), 1));
        }
        env.Flush(false);
        // Destroyed while still open.
    }
    {
        CDBEnv env;
        ASSERT_TRUE(env.Open(BoostDir(), true));
        EXPECT_FALSE(env.OpenFileEnvironment(tooLong + ".dat"));
        env.Flush(true);
        EXPECT_FALSE(env.IsOpen());
    }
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

// Random 32-byte secrets, each in a record of its own beside filler, as a
// wallet's keys are.
std::vector<std::string> WriteSecrets(CWalletDBFile& file, int first, int count, std::mt19937& rng)
{
    std::vector<std::string> secrets;
    CDB db(file, "cr+");
    for (int i = first; i < first + count; ++i) {
        std::string secret(32, '\0');
        for (char& c : secret) c = static_cast<char>(rng());
        EXPECT_TRUE(db.Write(std::make_pair(std::string("key"), i), secret + std::string(180, 'f')));
        secrets.push_back(secret);
    }
    return secrets;
}

// How many of the secrets some regular file under dir holds, skipping the
// paths that start with one of the owner's own.
size_t SecretsFoundOutside(const fs::path& dir, const std::vector<std::string>& secrets,
                           const std::vector<fs::path>& owners, std::string& where)
{
    where.clear();
    size_t found = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        bool owned = false;
        for (const fs::path& owner : owners) owned |= e.path().string().rfind(owner.string(), 0) == 0;
        if (owned) continue;
        const std::string bytes = wallet_test::ReadWholeFile(e.path());
        size_t here = 0;
        for (const std::string& secret : secrets) here += bytes.find(secret) != std::string::npos;
        if (here != 0) where += " " + e.path().string();
        found += here;
    }
    return found;
}

// Two files of one directory, each read again and again while the other
// grows: the cache is far smaller than both, so its buffers go from one
// file's pages to the other's. Neither file, nor anything else the node
// keeps for the other file, may ever hold a byte of the other's records.
TEST_F(DbEnvironment, NoRecordOfOneFileReachesAnotherFileOrItsLogs)
{
    for (const bool privateEnv : {true, false}) {
        SCOPED_TRACE(privateEnv);
        yelt_test::TempDir tmp;
        const fs::path dir = tmp.path();
        SetArgs({"-walletdir=" + dir.string(), privateEnv ? "-privdb=1" : "-privdb=0"});
        std::mt19937 rng(yelt_test::RandomSeed());
        CDBEnv env;
        ASSERT_TRUE(env.Open(boost::filesystem::path(dir.string()), true));
        CWalletDBFile a(&env, "wallet.dat");
        CWalletDBFile b(&env, "b.dat");
        std::vector<std::string> secretsA = WriteSecrets(a, 0, 400, rng);
        std::vector<std::string> secretsB = WriteSecrets(b, 0, 1000, rng);
        for (int round = 0; round < 6; ++round) {
            for (CWalletDBFile* reread : {&a, &b}) {
                CDB db(*reread, "r");
                (void)wallet_test::ReadRawRecords(db);
            }
            for (const std::string& s : WriteSecrets(a, 1000 + round * 800, 800, rng)) secretsA.push_back(s);
            for (const std::string& s : WriteSecrets(b, 1000 + round * 100, 100, rng)) secretsB.push_back(s);
        }
        // Whatever belongs to a file: the file itself and its own logs.
        const auto ownedBy = [&](const std::string& file) {
            std::vector<fs::path> owned = {dir / file};
            if (fs::is_directory(dir / "database" / ("env." + file))) owned.push_back(dir / "database" / ("env." + file));
            return owned;
        };
        std::string where;
        EXPECT_EQ(SecretsFoundOutside(dir, secretsB, ownedBy("b.dat"), where), 0u) << "while open, in" << where;
        EXPECT_EQ(SecretsFoundOutside(dir, secretsA, ownedBy("wallet.dat"), where), 0u) << "while open, in" << where;
        env.Flush(true);
        ASSERT_FALSE(env.IsOpen());
        EXPECT_EQ(SecretsFoundOutside(dir, secretsB, {dir / "b.dat"}, where), 0u) << "after the stop, in" << where;
        EXPECT_EQ(SecretsFoundOutside(dir, secretsA, {dir / "wallet.dat"}, where), 0u) << "after the stop, in" << where;
        ReleaseAllDirectoryLocks();
    }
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
                sawLog |= path.find("/database/env.w.dat/log.") != std::string::npos;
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
