// Whole wallet files: the wallet directory, backup, rewrite, the start-up
// checks, recovery from a salvage and the periodic flush.
#include <wallet/storage/db.h>
#include <wallet/storage/nodefiles.h>
#include <wallet/walletdb.h>

#include <script/pubkey.h>
#include <util/chainparamsbase.h>
#include <util/utiltime.h>
#include <validation/shutdown.h>

#include <db_cxx.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <fstream>
#include <future>
#include <random>
#include <string>
#include <thread>

#include "wallet/wallet_test_util.h"

namespace {

namespace fs = std::filesystem;
using wallet_test::Bytes;
using wallet_test::RawRecords;
using wallet_test::ReadRawRecords;
using wallet_test::ReadWholeFile;

class WalletFiles : public wallet_test::WalletDirTest
{
protected:
    void SetUp() override
    {
        WalletDirTest::SetUp();
        ASSERT_TRUE(g_walletDbEnv.Open(BoostDir(), true));
    }

    // A file with n "name" records, n "pool" records and its "version".
    void Fill(CWalletDBFile& file, int n)
    {
        CDB db(file, "cr+");
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(db.Write(std::make_pair(std::string("name"), "address" + std::to_string(i)),
                                 "label " + std::to_string(i)));
            ASSERT_TRUE(db.Write(std::make_pair(std::string("pool"), int64_t{i}), std::string(40, 'p')));
        }
    }

    RawRecords Records(CWalletDBFile& file)
    {
        CDB db(file, "r");
        return ReadRawRecords(db);
    }
};

TEST_F(WalletFiles, WalletDirectoryChoice)
{
    const fs::path plainFile = Dir() / "a-file";
    std::ofstream(plainFile) << "x";
    SetArgs({"-walletdir=" + plainFile.string()});
    EXPECT_TRUE(GetWalletDirectory().empty());
    SetArgs({"-walletdir=" + (Dir() / "missing").string()});
    EXPECT_TRUE(GetWalletDirectory().empty());
    SetArgs({"-walletdir=" + Dir().string()});
    EXPECT_EQ(GetWalletDirectory().string(), Dir().string());

    // Without -walletdir: "wallets" in the network's data directory when it
    // exists, else the data directory itself.
    SelectBaseChainParams("regtest");
    yelt_test::TempDir data;
    SetArgsOnly({"-datadir=" + data.path().string()});
    ClearDataDirectoryCache();
    const fs::path net = data.path() / "regtest";
    fs::create_directories(net);
    EXPECT_EQ(GetWalletDirectory().string(), net.string());
    fs::create_directories(net / "wallets");
    EXPECT_EQ(GetWalletDirectory().string(), (net / "wallets").string());
    SelectBaseChainParams("main");
    ClearDataDirectoryCache();
    SetArgs({});
}

TEST_F(WalletFiles, BackupToAFileOrADirectory)
{
    CWalletDBFile file(&g_walletDbEnv, "wallet.dat");
    Fill(file, 50);
    {
        CDB open(file, "r+"); // attached, and left cached
    }
    yelt_test::TempDir backups;
    ASSERT_TRUE(file.BackupTo(backups.path().string()));
    EXPECT_TRUE(LogHas("copied wallet.dat to " + (backups.path() / "wallet.dat").string() + "\n"));
    // The backup was taken from the detached file.
    EXPECT_EQ(g_walletDbEnv.FileUseCount("wallet.dat"), -1);
    EXPECT_EQ(ReadWholeFile(backups.path() / "wallet.dat"), ReadWholeFile(Dir() / "wallet.dat"));

    // An existing file is replaced.
    const fs::path named = backups.path() / "named.bak";
    std::ofstream(named) << "something older";
    ASSERT_TRUE(file.BackupTo(named.string()));
    EXPECT_EQ(ReadWholeFile(named), ReadWholeFile(Dir() / "wallet.dat"));

    // The copy opens on its own, in another directory, with every record.
    const RawRecords original = Records(file);
    g_walletDbEnv.Flush(false);
    CDBEnv other;
    SetArgs({"-walletdir=" + backups.path().string()});
    ASSERT_TRUE(other.Open(boost::filesystem::path(backups.path().string()), false));
    CWalletDBFile copy(&other, "wallet.dat");
    {
        CDB db(copy, "r");
        EXPECT_EQ(ReadRawRecords(db), original);
    }
    other.Flush(true);
}

TEST_F(WalletFiles, ABackupWritesThroughItsOwnTemporaryAndFollowsNoLinkThere)
{
    CWalletDBFile file(&g_walletDbEnv, "wallet.dat");
    Fill(file, 20);
    yelt_test::TempDir backups;
    const fs::path target = backups.path() / "w.bak";
    const fs::path temporary = backups.path() / "w.bak.partial";
    const fs::path victim = backups.path() / "victim";
    std::ofstream(victim) << "not the wallet's";
    fs::create_symlink(victim, temporary);
    ASSERT_TRUE(file.BackupTo(target.string()));
    EXPECT_EQ(ReadWholeFile(victim), "not the wallet's");
    EXPECT_FALSE(fs::exists(fs::symlink_status(temporary)));
    EXPECT_EQ(ReadWholeFile(target), ReadWholeFile(Dir() / "wallet.dat"));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(WalletFiles, BackupOntoTheWalletFileItselfIsRefused)
{
    CWalletDBFile file(&g_walletDbEnv, "wallet.dat");
    Fill(file, 5);
    g_walletDbEnv.Flush(false);
    const std::string before = ReadWholeFile(Dir() / "wallet.dat");
    fs::create_symlink(Dir() / "wallet.dat", Dir() / "link.dat");
    const fs::path targets[] = {Dir() / "wallet.dat", Dir(), Dir() / "." / "wallet.dat", Dir() / "link.dat"};
    for (const fs::path& target : targets) {
        SCOPED_TRACE(target);
        ClearLog();
        EXPECT_FALSE(file.BackupTo(target.string()));
        EXPECT_TRUE(LogHas("cannot backup to wallet source file "));
    }
    EXPECT_EQ(ReadWholeFile(Dir() / "wallet.dat"), before);

    CWalletDBFile none;
    EXPECT_FALSE(none.BackupTo((Dir() / "x").string()));
    EXPECT_FALSE(fs::exists(Dir() / "x"));

    // A target that cannot be written is an error with the system's text.
    ClearLog();
    EXPECT_FALSE(file.BackupTo((Dir() / "no" / "such" / "dir" / "b.dat").string()));
    EXPECT_TRUE(LogHas("error copying wallet.dat to "));
}

// No command of a wallet writes a file the wallet directory's storage uses,
// by any path to it, whether the file exists yet or not; other names there
// and elsewhere are the user's.
TEST_F(WalletFiles, NoCommandWritesAFileOfTheWalletDirectorysStorage)
{
    CWalletDBFile a(&g_walletDbEnv, "a.dat");
    CWalletDBFile b(&g_walletDbEnv, "b.dat");
    Fill(a, 5);
    Fill(b, 5);
    const fs::path d = Dir();
    ASSERT_TRUE(fs::exists(d / ".walletlock"));
    ASSERT_TRUE(fs::exists(d / "db.log"));
    ASSERT_TRUE(fs::is_directory(d / "database" / "env.b.dat"));
    yelt_test::TempDir other;
    fs::create_directory_symlink(d, other.path() / "linked");
    fs::create_hard_link(d / "b.dat", other.path() / "second-name");
    fs::create_directories(d / "mine" / "database");
    fs::create_directories(d / "database.1700000000.bak" / "env.b.dat");
    fs::create_directories(d / "database.old" / "env.b.dat");

    const std::string wallet = "is the file of the wallet b.dat";
    const std::string logs = "lies in " + (d / "database").string() + ", the folder of the wallet directory's "
                             "database logs";
    const std::string movedAside = "lies in " + (d / "database.1700000000.bak").string() +
                                   ", the folder of the wallet directory's database logs";
    const std::string folder = "is the folder of the wallet directory's database logs";
    const std::string temporary = "has the name of a temporary file of the wallets or the database library in the "
                                  "wallet directory";
    const std::string salvage = "has the name under which a salvage keeps the original of a damaged wallet file";
    const struct {
        fs::path path;
        std::string reason; // empty: the path may be written
    } cases[] = {
        {d / "b.dat", wallet},
        {d / "a.dat", "is the wallet file itself"},
        {d / "." / "b.dat", wallet},
        {d / "mine" / ".." / "b.dat", wallet},
        {other.path() / "linked" / "b.dat", wallet},
        {other.path() / "second-name", wallet},
        {d / ".walletlock", "is the lock file of the wallet directory"},
        {other.path() / "linked" / ".walletlock", "is the lock file of the wallet directory"},
        {d / "db.log", "is the database library's log of the wallet directory"},
        {d / "database", folder},
        {d / "database" / "env.b.dat" / "log.0000000001", logs},
        {d / "database" / "env.b.dat" / "log.0000000009", logs},
        {d / "database" / "env.b.dat" / "__db.001", logs},
        {d / "database" / "anything", logs},
        {other.path() / "linked" / "database" / "env.b.dat" / "fileids", logs},
        {d / "database.1700000000.bak", folder},
        {d / "database.1700000000.bak" / "env.b.dat" / "log.0000000001", movedAside},
        {d / "b.dat.rewrite", temporary},
        {d / "__db.b.dat.rewrite", temporary},
        {d / "__db.b.dat", temporary},
        {d / "__db.001", temporary},
        {d / "__db", temporary},
        {d / "b.dat.partial", temporary},
        {d / "b.dat.1700000000.bak", salvage},
        {d / "c.dat.1.bak", salvage},
        // The user's.
        {d / "c.dat", ""},
        {d / "backup.dat", ""},
        {d / "b.dat.bak", ""},
        {d / "b.dat.x1.bak", ""},
        {d / ".bak", ""},
        {d / "mine" / "b.dat", ""},
        {d / "mine" / "database" / "log.0000000001", ""},
        {d / "database.old" / "env.b.dat" / "log.0000000001", ""},
        {other.path() / "b.dat", ""},
        {other.path() / ".walletlock", ""},
        {d / "no" / "such" / "folder" / "b.dat", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string expected = c.reason.empty() ? "" : "The destination " + c.path.string() + " " + c.reason;
        EXPECT_EQ(a.RefusedTarget(c.path.string()), expected);
        EXPECT_EQ(b.RefusedTarget(c.path.string()).empty(), c.reason.empty());
    }
    // A wallet without storage has no directory to keep.
    CWalletDBFile none;
    EXPECT_EQ(none.RefusedTarget((d / "b.dat").string()), "");
}

// Nor a file or folder the node registered as its own, by any path to it,
// existing or not, from any wallet; the rest of the data directory is the
// user's.
TEST_F(WalletFiles, NoCommandWritesAFileOrFolderOfTheNode)
{
    yelt_test::TempDir node;
    yelt_test::TempDir other;
    const fs::path d = node.path() / "regtest";
    fs::create_directories(d / "blocks" / "index");
    fs::create_directories(d / "chainstate");
    for (const fs::path& f : {d / "blocks" / "blk00000.dat", d / "blocks" / "rev00000.dat", d / ".lock",
                              d / ".cookie", d / "peers.dat", d / "debug.log", node.path() / "yeltcoin.conf"}) {
        std::ofstream(f) << "node";
    }
    fs::create_directory_symlink(node.path(), other.path() / "linked");
    fs::create_directory_symlink(d / "blocks", other.path() / "blocks-link");
    fs::create_hard_link(d / ".cookie", other.path() / "cookie-name");
    fs::create_directories(d / "mine");
    const auto boost = [](const fs::path& p) { return boost::filesystem::path(p.string()); };
    const std::string blocksWhat = "the folder of the node's block files";
    walletdir::SetNodeKeptPaths({
        {boost(d / "blocks"), blocksWhat, true},
        {boost(d / "chainstate"), "the node's chain state", true},
        {boost(d / ".lock"), "the node's lock file", false},
        {boost(d / ".cookie"), "the node's cookie", false},
        {boost(d / "peers.dat"), "the node's peers", false},
        {boost(d / "mempool.dat"), "the node's memory pool", false},
        {boost(d / "debug.log"), "the node's log", false},
        {boost(node.path() / "yeltcoin.conf"), "the node's configuration file", false},
    });
    struct Reset {
        ~Reset() { walletdir::SetNodeKeptPaths({}); }
    } reset;

    const std::string inBlocks = "lies in " + (d / "blocks").string() + ", " + blocksWhat;
    const std::string inChain = "lies in " + (d / "chainstate").string() + ", the node's chain state";
    const struct {
        fs::path path;
        std::string reason; // empty: the path may be written
    } cases[] = {
        {d / "blocks" / "blk00000.dat", inBlocks},
        {d / "blocks" / "blk00001.dat", inBlocks}, // the next file the node makes
        {d / "blocks" / "index" / "000003.log", inBlocks},
        {d / "blocks" / "index" / "new" / "x", ""},  // no such folder: nothing can be written
        {d / "blocks", "is " + blocksWhat},
        {d / "mine" / ".." / "blocks" / "rev00000.dat", inBlocks},
        {other.path() / "linked" / "regtest" / "blocks" / "rev00000.dat", inBlocks},
        {other.path() / "blocks-link" / "blk00000.dat", inBlocks},
        {other.path() / "blocks-link" / "blk00007.dat", inBlocks},
        {d / "chainstate" / "MANIFEST-000002", inChain},
        {d / ".lock", "is the node's lock file"},
        {other.path() / "linked" / "regtest" / ".lock", "is the node's lock file"},
        {d / ".cookie", "is the node's cookie"},
        {other.path() / "cookie-name", "is the node's cookie"},
        {d / "peers.dat", "is the node's peers"},
        {d / "mempool.dat", "is the node's memory pool"}, // written at shutdown only
        {d / "mine" / ".." / "mempool.dat", "is the node's memory pool"},
        {d / "debug.log", "is the node's log"},
        {node.path() / "yeltcoin.conf", "is the node's configuration file"},
        {d / ".." / "yeltcoin.conf", "is the node's configuration file"},
        // The user's.
        {d / "backup.dat", ""},
        {d / "mine" / "blk00000.dat", ""},
        {d / "blocks.dat", ""},
        {d / "peers.dat.bak", ""},
        {node.path() / "debug.log", ""},
        {other.path() / "blk00000.dat", ""},
    };
    CWalletDBFile a(&g_walletDbEnv, "a.dat");
    Fill(a, 2);
    CWalletDBFile none;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string expected = c.reason.empty() ? "" : "The destination " + c.path.string() + " " + c.reason;
        EXPECT_EQ(a.RefusedTarget(c.path.string()), expected);
        EXPECT_EQ(none.RefusedTarget(c.path.string()), expected);
    }

    // A refused backup leaves the node's file as it was.
    for (const fs::path& target : {d / "blocks" / "blk00000.dat", d / "blocks", other.path() / "cookie-name"}) {
        SCOPED_TRACE(target);
        const fs::path file = fs::is_directory(target) ? target / "a.dat" : target;
        const bool existed = fs::exists(file);
        const std::string before = existed ? ReadWholeFile(file) : "";
        std::string reason;
        ClearLog();
        EXPECT_FALSE(a.BackupTo(target.string(), &reason));
        EXPECT_FALSE(reason.empty());
        // The log says what the node's file is, not the wallet storage's.
        EXPECT_TRUE(LogHas("cannot backup: " + reason + "\n"));
        EXPECT_EQ(fs::exists(file), existed);
        if (existed) {
            EXPECT_EQ(ReadWholeFile(file), before);
        }
        EXPECT_FALSE(fs::exists(file.string() + ".partial"));
    }
}

// A backup onto another wallet's file, its logs or the directory's lock is
// refused and leaves them as they were.
TEST_F(WalletFiles, ABackupLeavesEveryOtherWalletAndItsLogsAlone)
{
    CWalletDBFile a(&g_walletDbEnv, "a.dat");
    CWalletDBFile b(&g_walletDbEnv, "b.dat");
    Fill(a, 5);
    Fill(b, 7);
    const RawRecords bRecords = Records(b);
    g_walletDbEnv.Flush(false);
    const fs::path log = Dir() / "database" / "env.b.dat" / "log.0000000001";
    ASSERT_TRUE(fs::exists(log));
    for (const fs::path& target : {Dir() / "b.dat", log, Dir() / ".walletlock", Dir() / "db.log"}) {
        SCOPED_TRACE(target);
        const std::string before = ReadWholeFile(target);
        struct stat was {};
        ASSERT_EQ(::stat(target.c_str(), &was), 0);
        ClearLog();
        std::string reason;
        EXPECT_FALSE(a.BackupTo(target.string(), &reason));
        EXPECT_EQ(reason, a.RefusedTarget(target.string()));
        EXPECT_FALSE(reason.empty());
        // The log names what the file is, as the refusal does.
        EXPECT_TRUE(LogHas("cannot backup: " + reason + "\n"));
        struct stat now {};
        ASSERT_EQ(::stat(target.c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, was.st_ino);
        EXPECT_EQ(ReadWholeFile(target), before);
        EXPECT_FALSE(fs::exists(target.string() + ".partial"));
    }
    EXPECT_EQ(Records(b), bRecords);
}

TEST_F(WalletFiles, ABackupReplacesNothingButARegularFile)
{
    CWalletDBFile file(&g_walletDbEnv, "wallet.dat");
    Fill(file, 5);
    yelt_test::TempDir targets;
    const fs::path victim = targets.path() / "victim";
    std::ofstream(victim) << "not the wallet's";
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        const char* kind;
        // Makes the target at the path; false: not possible here.
        std::function<bool(const fs::path&)> make;
    };
    const Case cases[] = {
        {"named pipe", "a named pipe", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; }},
        {"socket", "a socket",
         [](const fs::path& p) {
             sockaddr_un address{};
             if (p.native().size() >= sizeof(address.sun_path)) return false;
             address.sun_family = AF_UNIX;
             std::strcpy(address.sun_path, p.c_str());
             const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
             const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
             ::close(s);
             return bound;
         }},
        {"link to a file", "a symbolic link",
         [&victim](const fs::path& p) { return ::symlink(victim.c_str(), p.c_str()) == 0; }},
        {"dangling link", "a symbolic link",
         [](const fs::path& p) { return ::symlink((p.string() + ".nothing").c_str(), p.c_str()) == 0; }},
        // A device node of our own, only where it can be made: never a real one.
        {"device", "a device",
         [root](const fs::path& p) { return root && ::mknod(p.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = targets.path() / c.name;
        if (!c.make(target)) {
            std::cout << "[ SKIPPED  ] " << c.name << ": cannot be made here" << std::endl;
            continue;
        }
        struct stat before {};
        ASSERT_EQ(::lstat(target.c_str(), &before), 0);
        ClearLog();
        std::string reason;
        EXPECT_FALSE(file.BackupTo(target.string(), &reason));
        EXPECT_EQ(reason, "The destination " + target.string() + " is " + c.kind + ", not a regular file");
        EXPECT_TRUE(LogHas("cannot backup to " + target.string() + ": it is " + c.kind + ", not a regular file\n"));
        struct stat after {};
        ASSERT_EQ(::lstat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_FALSE(fs::exists(fs::symlink_status(target.string() + ".partial")));
    }
    EXPECT_EQ(ReadWholeFile(victim), "not the wallet's");

    // In a directory given as the destination, the wallet's name may be
    // taken by a directory.
    const fs::path into = targets.path() / "into";
    fs::create_directories(into / "wallet.dat");
    std::string reason;
    EXPECT_FALSE(file.BackupTo(into.string(), &reason));
    EXPECT_EQ(reason, "The destination " + (into / "wallet.dat").string() + " is a directory, not a regular file");
    EXPECT_TRUE(fs::is_directory(into / "wallet.dat"));

    // The system's own device, only where the mend's absence could not
    // replace it anyway: without root, /dev takes no new name from us.
    if (!root) {
        EXPECT_FALSE(file.BackupTo("/dev/null", &reason));
        EXPECT_EQ(reason, "The destination /dev/null is a device, not a regular file");
    }
    EXPECT_FALSE(file.BackupTo((Dir() / "wallet.dat").string(), &reason));
    EXPECT_EQ(reason, "The destination " + (Dir() / "wallet.dat").string() + " is the wallet file itself");
}

// Backup and rewrite wait until the last handle on the file closes.
TEST_F(WalletFiles, BackupAndRewriteWaitForOpenHandles)
{
    CWalletDBFile file(&g_walletDbEnv, "wallet.dat");
    Fill(file, 5);
    yelt_test::TempDir backups;
    for (const bool backup : {true, false}) {
        SCOPED_TRACE(backup);
        auto held = std::make_unique<CDB>(file, "r+");
        std::atomic<bool> released{false};
        std::atomic<bool> sawRelease{false};
        std::thread worker([&] {
            const bool ok = backup ? file.BackupTo(backups.path().string()) : file.RewriteFile();
            EXPECT_TRUE(ok);
            sawRelease = released.load();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(350));
        released = true;
        held.reset();
        worker.join();
        EXPECT_TRUE(sawRelease);
    }
}

TEST_F(WalletFiles, ABackupWaitingForAFileInUseEndsAtAShutdownRequestAndSaysSo)
{
    CWalletDBFile file(&g_walletDbEnv, "wallet.dat");
    Fill(file, 5);
    yelt_test::TempDir backups;
    const fs::path target = backups.path() / "copy.dat";
    auto held = std::make_unique<CDB>(file, "r");
    std::promise<std::pair<bool, std::string>> result;
    std::future<std::pair<bool, std::string>> done = result.get_future();
    std::thread worker([&] {
        std::string reason;
        const bool ok = file.BackupTo(target.string(), &reason);
        result.set_value({ok, reason});
    });
    // Well into its wait, which takes 100 ms a round.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_NE(done.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    RequestShutdown();
    const bool ended = done.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    held.reset(); // lets a wait that did not end go on
    worker.join();
    TEST_ClearShutdownRequest();
    ASSERT_TRUE(ended) << "the backup's wait for the file in use outlived the shutdown request";
    const auto [ok, reason] = done.get();
    EXPECT_FALSE(ok);
    EXPECT_EQ(reason, "The node is shutting down");
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(WalletFiles, RewriteDropsAPrefixAndSetsTheVersion)
{
    CWalletDBFile file(&g_walletDbEnv, "wallet.dat");
    Fill(file, 30);
    {
        CDB db(file, "r+");
        ASSERT_TRUE(db.Write(std::string("version"), int32_t{40000}));
        // Keys near the prefix: shorter ones that match its start go too.
        ASSERT_TRUE(db.Write(std::string("poo"), 1));
        ASSERT_TRUE(db.Write(std::string("pooz"), 1));
        ASSERT_TRUE(db.Write(std::string("poolx"), 1));
    }
    RawRecords expected = Records(file);
    for (auto it = expected.begin(); it != expected.end();) {
        const std::string& k = it->first;
        const bool pool = k.compare(0, 5, std::string("\x04pool")) == 0;
        it = pool ? expected.erase(it) : std::next(it);
    }
    expected[Bytes("0776657273696f6e")] = Bytes("20740200");
    // "poolx" is stored as 05 'p' 'o' 'o' 'l' 'x': not the kind "pool".
    ASSERT_EQ(expected.count(Bytes("05706f6f6c78")), 1u);
    // "poo" is 03 'p' 'o' 'o' and "pooz" 04 'p' 'o' 'o' 'z': kept too.
    ASSERT_EQ(expected.count(Bytes("03706f6f")), 1u);

    ASSERT_TRUE(file.RewriteFile(std::string("\x04pool")));
    EXPECT_TRUE(LogHas("CDB::Rewrite: Rewriting wallet.dat...\n"));
    EXPECT_EQ(Records(file), expected);
    EXPECT_FALSE(fs::exists(Dir() / "wallet.dat.rewrite"));

    // A prefix shorter than a key drops it when the key begins with it.
    ASSERT_TRUE(file.RewriteFile(std::string("\x04poo")));
    expected.erase(Bytes("04706f6f7a"));
    EXPECT_EQ(Records(file), expected);

    CWalletDBFile none;
    EXPECT_TRUE(none.RewriteFile());
}

TEST_F(WalletFiles, AFailedRewriteLeavesTheOriginal)
{
    CWalletDBFile file(&g_walletDbEnv, "wallet.dat");
    Fill(file, 20);
    const RawRecords before = Records(file);
    // Something that is no file stands where the temporary would go.
    fs::create_directories(Dir() / "wallet.dat.rewrite" / "in-the-way");
    EXPECT_FALSE(file.RewriteFile());
    EXPECT_TRUE(LogHas("CDB::Rewrite: Can't create database file wallet.dat.rewrite\n"));
    EXPECT_TRUE(LogHas("CDB::Rewrite: Failed to rewrite database file wallet.dat.rewrite\n"));
    EXPECT_EQ(Records(file), before);

    // A stale temporary from a crash is no obstacle.
    fs::remove_all(Dir() / "wallet.dat.rewrite");
    std::ofstream(Dir() / "wallet.dat.rewrite") << "half a file";
    ASSERT_TRUE(file.RewriteFile());
    EXPECT_EQ(Records(file), before);

    // Nor is the library's own first form of it, a new file under "__db."
    // that a kill kept from being renamed into place.
    {
        Db made(nullptr, DB_CXX_NO_EXCEPTIONS);
        ASSERT_EQ(made.open(nullptr, (Dir() / "made").c_str(), WALLET_DATABASE_NAME, DB_BTREE, DB_CREATE | DB_EXCL, 0), 0);
        ASSERT_EQ(made.close(0), 0);
    }
    fs::rename(Dir() / "made", Dir() / "__db.wallet.dat.rewrite");
    ASSERT_TRUE(file.RewriteFile());
    EXPECT_EQ(Records(file), before);
    EXPECT_FALSE(fs::exists(Dir() / "__db.wallet.dat.rewrite"));
}

// Log files hold every record ever written; after a rewrite none of them
// holds the records the old file had.
TEST_F(WalletFiles, RewriteRemovesTheLogsThatHeldOldRecords)
{
    const std::string marker = "PLAIN-SECRET-MARKER-0123456789";
    CWalletDBFile file(&g_walletDbEnv, "wallet.dat");
    Fill(file, 10);
    {
        CDB db(file, "r+");
        ASSERT_TRUE(db.Write(std::make_pair(std::string("pool"), int64_t{999}), marker));
    }
    // The first file under dir that holds the marker, or nothing.
    const auto holderOfMarker = [&](const fs::path& dir) -> std::string {
        for (const auto& e : fs::recursive_directory_iterator(dir)) {
            if (e.is_regular_file() && ReadWholeFile(e.path()).find(marker) != std::string::npos) return e.path();
        }
        return "";
    };
    ASSERT_NE(holderOfMarker(Dir() / "database"), "");
    ASSERT_TRUE(file.RewriteFile(std::string("\x04pool")));
    // Neither an old log nor the new file: the library writes its buffers
    // out whole, so it must never see heap memory that held the record.
    EXPECT_EQ(holderOfMarker(Dir()), "");
    EXPECT_TRUE(LogHas("backups of wallet.dat made before stay as they are"));
}

// The wipe after an encryption's rewrite is the file's own: it neither waits
// for another file's handles nor touches that file's environment, and it
// deletes what failed opens moved aside of this file's logs (and the shared
// logs of earlier versions, which hold every file's records), leaving the
// other files' and anything not named as the node names them.
// The library's id of a wallet file, in hex.
std::string FileIdOf(const fs::path& path)
{
    Db db(nullptr, DB_CXX_NO_EXCEPTIONS);
    EXPECT_EQ(db.open(nullptr, path.c_str(), nullptr, DB_UNKNOWN, DB_RDONLY, 0), 0) << path;
    unsigned char id[DB_FILE_ID_LEN] = {};
    EXPECT_EQ(db.get_mpf()->get_fileid(id), 0);
    (void)db.close(0);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : id) {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 15]);
    }
    return hex;
}

TEST_F(WalletFiles, TheWipeAfterAnEncryptionsRewriteIsTheFilesOwn)
{
    CWalletDBFile file(&g_walletDbEnv, "wallet.dat");
    CWalletDBFile other(&g_walletDbEnv, "b.dat");
    Fill(file, 20);
    Fill(other, 20);
    const RawRecords before = Records(file);
    const RawRecords otherBefore = Records(other);
    const std::string fileId = FileIdOf(Dir() / "wallet.dat");
    // An earlier file of the same name, renamed to a backup since.
    const std::string earlierId(40, 'e');
    const auto plant = [&](const fs::path& relative, const std::string& ids = std::string()) {
        fs::create_directories((Dir() / relative).parent_path());
        std::ofstream(Dir() / relative) << "old log";
        if (!ids.empty()) std::ofstream((Dir() / relative).parent_path() / "fileids") << ids;
    };
    plant("database.100.bak/env.wallet.dat/log.0000000001", fileId + "\n");
    plant("database.100.bak/env.b.dat/log.0000000001", FileIdOf(Dir() / "b.dat") + "\n");
    plant("database.200.bak/log.0000000001", earlierId + "\n" + fileId + "\n");
    plant("database.200.bak/log.0000000002");
    plant("database.old.bak/log.0000000001", fileId + "\n");
    plant("database.300.bak.keep/log.0000000001", fileId + "\n");
    plant("database.400.bak/env.wallet.dat/log.0000000001", earlierId + "\n");
    plant("database.500.bak/env.wallet.dat/log.0000000001");
    plant("database.600.bak/log.0000000001", earlierId + "\n");

    auto held = std::make_unique<CDB>(other, "r+");
    std::promise<bool> wiped;
    std::future<bool> done = wiped.get_future();
    std::thread worker([&] { wiped.set_value(file.RewriteFileAndWipeEnvironment()); });
    const bool ended = done.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!ended) held.reset();
    worker.join();
    ASSERT_TRUE(ended) << "the rewrite waited for another file's handle";
    EXPECT_TRUE(done.get());
    EXPECT_FALSE(fs::exists(Dir() / "database" / "env.wallet.dat"));

    EXPECT_FALSE(fs::exists(Dir() / "database.100.bak" / "env.wallet.dat"));
    EXPECT_TRUE(fs::exists(Dir() / "database.100.bak" / "env.b.dat" / "log.0000000001"));
    EXPECT_FALSE(fs::exists(Dir() / "database.200.bak"));
    EXPECT_TRUE(fs::exists(Dir() / "database.old.bak" / "log.0000000001"));
    EXPECT_TRUE(fs::exists(Dir() / "database.300.bak.keep" / "log.0000000001"));
    // Logs of another file that had the name, and logs not known to be
    // this file's, stay.
    EXPECT_TRUE(fs::exists(Dir() / "database.400.bak" / "env.wallet.dat" / "log.0000000001"));
    EXPECT_TRUE(fs::exists(Dir() / "database.500.bak" / "env.wallet.dat" / "log.0000000001"));
    EXPECT_TRUE(fs::exists(Dir() / "database.600.bak" / "log.0000000001"));
    EXPECT_TRUE(LogHas("Removed " + (Dir() / "database.100.bak" / "env.wallet.dat").string() +
                       ", database logs moved aside after a failed open that held earlier records of wallet.dat\n"));

    // The other file's handle and environment went on as they were.
    ASSERT_TRUE(held->Write(std::string("during"), 1));
    held.reset();
    RawRecords otherAfter = Records(other);
    EXPECT_EQ(otherAfter.erase(Bytes("06647572696e67")), 1u);
    EXPECT_EQ(otherAfter, otherBefore);
    EXPECT_EQ(Records(file), before);
}

// Damage in one page of the file's data.
void DamagePage(const fs::path& path, size_t page)
{
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(page * 4096 + 20));
    const std::string junk(64, '\xee');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

TEST_F(WalletFiles, DamagedFileIsRecoveredWithTheKeyFilter)
{
    SetMockedTime(1600000000);
    CWalletDBFile file(&g_walletDbEnv, "wallet.dat");
    Fill(file, 300);
    {
        // Key material among the other records.
        CDB db(file, "r+");
        for (int i = 0; i < 300; ++i) {
            std::vector<unsigned char> pub(33, static_cast<unsigned char>(i));
            pub[0] = 0x02;
            pub[1] = static_cast<unsigned char>(i >> 8);
            ASSERT_TRUE(db.Write(std::make_pair(std::string("ckey"), CPubKey(pub)), std::vector<unsigned char>(48, 0xc4)));
        }
        ASSERT_TRUE(db.Write(std::make_pair(std::string("mkey"), uint32_t{1}), std::vector<unsigned char>(60, 0x4d)));
        ASSERT_TRUE(db.Write(std::string("hdchain"), std::vector<unsigned char>(30, 0x48)));
    }
    const RawRecords before = Records(file);
    // As at start-up: nothing of the file cached in the environment.
    g_walletDbEnv.Flush(true);
    DamagePage(Dir() / "wallet.dat", 6);
    ASSERT_TRUE(g_walletDbEnv.Open(BoostDir(), true));
    const std::string damaged = ReadWholeFile(Dir() / "wallet.dat");

    // Keep key material and the HD chain, as the salvage of -salvagewallet does.
    struct KeepKeys : CSalvageRules {
        int calls = 0;
        bool Keep(const CSalvagedRecord& record) override
        {
            ++calls;
            CDataStream key(record.key.data(), record.key.data() + record.key.size(), SER_TYPE_DISK,
                            CLIENT_VERSION_NUMBER);
            std::string kind;
            try {
                key >> kind;
            } catch (const std::exception&) {
                return false; // a record of the damaged page
            }
            return kind == "key" || kind == "wkey" || kind == "mkey" || kind == "ckey" || kind == "hdchain";
        }
    } keepKeys;
    std::string backup;
    const bool clean = CDB::RecoverFile("wallet.dat", &keepKeys, backup);
    const int calls = keepKeys.calls;
    // The result is the library's verdict on the dump: its aggressive mode
    // does not report every damage it reads past.
    EXPECT_EQ(clean, !LogHas("CDBEnv::Salvage: Database salvage found errors, all data may not be recoverable.\n"));
    EXPECT_EQ(backup, "wallet.dat.1600000000.bak");
    EXPECT_TRUE(LogHas("Renamed wallet.dat to wallet.dat.1600000000.bak\n"));
    EXPECT_TRUE(LogHas("Salvage(aggressive) found "));
    EXPECT_GT(calls, 800);
    // The damaged file is kept whole under the backup name; the new one is private.
    EXPECT_EQ(ReadWholeFile(Dir() / backup), damaged);
    EXPECT_EQ(std::filesystem::status(Dir() / "wallet.dat").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);

    const RawRecords recovered = Records(file);
    size_t keys = 0;
    for (const auto& [key, value] : recovered) {
        const bool keyKind = key.compare(0, 5, std::string("\x04" "ckey")) == 0 ||
                             key.compare(0, 5, std::string("\x04mkey")) == 0 || key == std::string("\x07hdchain");
        ASSERT_TRUE(keyKind) << wallet_test::Hex(key);
        EXPECT_EQ(before.at(key), value);
        ++keys;
    }
    // One damaged page out of many: most of the 302 key records are back.
    EXPECT_GT(keys, 200u);
    EXPECT_LE(keys, 302u);
    SetMockedTime(0);
}

// A page's freed room still holds items from before, and a later item may
// overwrite the end of one: the dump then reads an encrypted key whose
// public key ends in the later item's bytes, beside that key's secret. Such
// a key never decrypts, and the key the tree holds keeps its secret.
TEST_F(WalletFiles, AnEncryptedKeyWhoseSecretTheTreeHoldsUnderAnotherKeyIsNotSalvaged)
{
    SetMockedTime(1600000000);
    CWalletDBFile file(&g_walletDbEnv, "wallet.dat");
    Fill(file, 300);
    const auto pubkeyOf = [](int i) {
        std::vector<unsigned char> pub(33, static_cast<unsigned char>(0x40 + i % 64));
        pub[0] = 0x02;
        pub[1] = static_cast<unsigned char>(i);
        return pub;
    };
    const auto secretOf = [](int i) { return std::vector<unsigned char>(48, static_cast<unsigned char>(i)); };
    {
        CDB db(file, "r+");
        for (int i = 0; i < 200; ++i) {
            ASSERT_TRUE(db.Write(std::make_pair(std::string("ckey"), CPubKey(pubkeyOf(i))), secretOf(i)));
        }
        ASSERT_TRUE(db.Write(std::make_pair(std::string("mkey"), uint32_t{1}), std::vector<unsigned char>(60, 0x4d)));
    }
    g_walletDbEnv.Flush(true);
    std::string data = ReadWholeFile(Dir() / "wallet.dat");
    const auto u16 = [&](size_t at) { return static_cast<size_t>(uint8_t(data[at]) | uint8_t(data[at + 1]) << 8); };
    const std::string cryptedKind("\x04" "ckey\x21", 6);
    // A leaf that lists an encrypted key and has freed room for its old
    // copy, and another leaf that lists none, for the damage.
    size_t crafted = 0;
    size_t damaged = 0;
    std::string listedKey;
    for (size_t page = 1; page < data.size() / 4096 && (crafted == 0 || damaged == 0); ++page) {
        const size_t base = page * 4096;
        if (data[base + 25] != 5 || data[base + 24] != 1) continue;
        const size_t items = u16(base + 20);
        const size_t freeEnd = u16(base + 22);
        std::string firstKey;
        for (size_t i = 0; i + 1 < items && firstKey.empty(); i += 2) {
            const size_t at = base + u16(base + 26 + 2 * i);
            const std::string key = data.substr(at + 3, u16(at));
            if (key.compare(0, cryptedKind.size(), cryptedKind) == 0) firstKey = key;
        }
        if (firstKey.empty() && damaged == 0 && page != 1) damaged = page;
        if (!firstKey.empty() && crafted == 0 && freeEnd >= 26 + 2 * items + 200) {
            crafted = page;
            listedKey = firstKey;
        }
    }
    ASSERT_NE(crafted, 0u);
    ASSERT_NE(damaged, 0u);
    const size_t base = crafted * 4096;
    const size_t freeEnd = u16(base + 22);
    const int listed = static_cast<unsigned char>(listedKey[cryptedKind.size() + 1]);
    const std::vector<unsigned char> listedSecret = secretOf(listed);
    const auto item = [](const std::string& bytes) {
        const char header[] = {static_cast<char>(bytes.size() & 0xff), static_cast<char>(bytes.size() >> 8), '\x01'};
        return std::string(header, sizeof(header)) + bytes;
    };
    // The listed key's old copy, its last ten bytes under the page's first item.
    const std::string oldKey = item(listedKey);
    const std::string cut = oldKey.substr(0, oldKey.size() - 10);
    const std::string listedValue =
        item(std::string(1, '\x30') + std::string(listedSecret.begin(), listedSecret.end()));
    const std::string room = listedValue + cut;
    const size_t roomAt = freeEnd - room.size();
    const size_t cutAt = roomAt + listedValue.size();
    const std::string mangled = listedKey.substr(0, listedKey.size() - 10) + data.substr(base + freeEnd, 10);
    data.replace(base + roomAt, room.size(), room);
    // The places past the end of the page's list, as the erases left them:
    // the key's, then its value's.
    const std::string places{static_cast<char>(cutAt & 0xff), static_cast<char>(cutAt >> 8),
                             static_cast<char>(roomAt & 0xff), static_cast<char>(roomAt >> 8)};
    data.replace(base + 26 + 2 * u16(base + 20), places.size(), places);
    data.replace(damaged * 4096 + 20, 64, std::string(64, '\xee'));
    {
        std::ofstream out(Dir() / "wallet.dat", std::ios::binary | std::ios::trunc);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
    }
    ASSERT_TRUE(g_walletDbEnv.Open(BoostDir(), true));

    std::string backup;
    CWalletSalvageRules rules;
    (void)CDB::RecoverFile("wallet.dat", &rules, backup);
    const RawRecords recovered = Records(file);
    EXPECT_EQ(recovered.count(mangled), 0u) << wallet_test::Hex(mangled);
    ASSERT_EQ(recovered.count(listedKey), 1u);
    EXPECT_EQ(recovered.at(listedKey), std::string(1, '\x30') + std::string(listedSecret.begin(), listedSecret.end()));
    for (const auto& [key, value] : recovered) {
        if (key.compare(0, cryptedKind.size(), cryptedKind) != 0) continue;
        const std::vector<unsigned char> secret = secretOf(static_cast<unsigned char>(key[cryptedKind.size() + 1]));
        EXPECT_EQ(value, std::string(1, '\x30') + std::string(secret.begin(), secret.end())) << wallet_test::Hex(key);
    }
    EXPECT_TRUE(LogHas("Salvage: 1 encrypted key records of "));
    SetMockedTime(0);
}

// A file cut short after its encryption's commit may lack the page of the
// mark of its owed rewrite while its leaves list encrypted keys and the
// unencrypted ones from before: its salvage keeps no original, which would
// hold those keys in the clear, unless a plain key it leaves out has no
// encrypted key in the new file, whose only copy the original then is.
// With no encrypted key, the original is kept.
TEST_F(WalletFiles, ASalvageOfAFileListingKeysOfBothKindsKeepsTheOriginalOnlyForKeysItWouldLose)
{
    // Each plain key beside an encrypted one of the same public key (an
    // encryption whose rewrite did not end), or without one (a file torn
    // before the encrypted records reached it), or no encryption at all.
    const struct {
        const char* name;
        bool encrypted;
        bool samePublicKeys;
        bool originalKept;
    } cases[] = {
        {"replaced.dat", true, true, false},
        {"torn.dat", true, false, true},
        {"plain.dat", false, false, true},
    };
    int64_t now = 1600000000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        now += 10;
        SetMockedTime(now);
        CWalletDBFile file(&g_walletDbEnv, c.name);
        Fill(file, 300);
        {
            CDB db(file, "r+");
            for (int i = 0; i < 300; ++i) {
                std::vector<unsigned char> pub(33, static_cast<unsigned char>(i));
                pub[0] = 0x03;
                pub[1] = static_cast<unsigned char>(i >> 8);
                ASSERT_TRUE(db.Write(std::make_pair(std::string("key"), CPubKey(pub)),
                                     std::vector<unsigned char>(40, 0x5e)));
                if (!c.encrypted) continue;
                if (!c.samePublicKeys) pub[0] = 0x02;
                ASSERT_TRUE(db.Write(std::make_pair(std::string("ckey"), CPubKey(pub)),
                                     std::vector<unsigned char>(48, 0xc4)));
            }
            if (c.encrypted) {
                ASSERT_TRUE(db.Write(std::make_pair(std::string("mkey"), uint32_t{1}),
                                     std::vector<unsigned char>(60, 0x4d)));
            }
        }
        g_walletDbEnv.Flush(true);
        DamagePage(Dir() / c.name, 6);
        ASSERT_TRUE(g_walletDbEnv.Open(BoostDir(), true));
        const std::string damaged = ReadWholeFile(Dir() / c.name);

        std::string backup;
        RecoveryReport report;
        CWalletSalvageRules rules;
        (void)CDB::RecoverFile(c.name, &rules, backup, &report);
        const std::string original = std::string(c.name) + "." + std::to_string(now) + ".bak";
        EXPECT_EQ(backup, c.originalKept ? original : "");
        ASSERT_EQ(fs::exists(Dir() / original), c.originalKept);
        if (c.originalKept) {
            EXPECT_EQ(ReadWholeFile(Dir() / original), damaged);
        }
        EXPECT_EQ(report.originalOnlyCopy, c.encrypted && c.originalKept);
        size_t plain = 0;
        for (const auto& [key, value] : Records(file)) plain += key.compare(0, 4, "\x03key") == 0 ? 1 : 0;
        EXPECT_EQ(plain == 0, c.encrypted);
    }
    EXPECT_TRUE(LogHas("Salvage: no copy of replaced.dat as it was is kept, since its pages still hold the "
                       "unencrypted keys from before its encryption\n"));
    EXPECT_TRUE(LogHas("unencrypted keys of torn.dat left out have no encrypted key in the salvaged file; its "
                       "original, which holds them in the clear, is kept\n"));
    SetMockedTime(0);
}

// The wallet's rules keep no original in which the salvage found an
// unencrypted key beside encrypted ones, whether that key was offered (the
// tree still listed it) or left out before (only freed room held it), as
// long as the new file holds every such key encrypted: the original would
// hold them in the clear. A key no kept encrypted key replaces keeps it.
TEST(WalletSalvageRules, AnOriginalThatHoldsReplacedPlainKeysIsNotKept)
{
    const auto record = [](const std::string& kind, unsigned char pubFirst, const std::string& value) {
        CDataStream key(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        std::vector<unsigned char> pub(33, 0x11);
        pub[0] = pubFirst;
        key << kind << pub;
        return CSalvagedRecord{SalvageBytes(key.begin(), key.end()), SalvageBytes(value.begin(), value.end())};
    };
    const CSalvagedRecord master = record("mkey", 0x01, std::string(60, 'm'));
    const CSalvagedRecord crypted = record("ckey", 0x02, std::string(48, 'c'));
    const CSalvagedRecord plain = record("key", 0x02, std::string(40, 'p'));
    const CSalvagedRecord otherPlain = record("key", 0x03, std::string(40, 'q'));
    const struct {
        const char* name;
        std::vector<CSalvagedRecord> found;
        bool plainOffered;
        bool plainKept;
        CSalvageRules::Original fate;
    } cases[] = {
        {"no plain key", {master, crypted}, false, false, CSalvageRules::Original::KEEP},
        {"plain key offered", {master, crypted, plain}, true, false, CSalvageRules::Original::KEEP_NONE},
        {"plain key in freed room only", {master, crypted, plain}, false, false, CSalvageRules::Original::KEEP_NONE},
        {"plain key not replaced", {master, crypted, otherPlain}, true, false, CSalvageRules::Original::KEEP_ONLY_COPY},
        {"not encrypted", {plain}, true, true, CSalvageRules::Original::KEEP},
        // A master key encrypts nothing by itself: a stray one in a plain
        // file leaves every plain key in the new file.
        {"stray master key", {master, plain, otherPlain}, true, true, CSalvageRules::Original::KEEP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CWalletSalvageRules rules;
        rules.Found(c.found, CLiveRecords());
        for (const CSalvagedRecord& r : c.found) {
            const bool isPlain = r.key == plain.key || r.key == otherPlain.key;
            if (isPlain && !c.plainOffered) continue;
            const bool kept = rules.Keep(r);
            EXPECT_EQ(kept, !isPlain || c.plainKept);
        }
        EXPECT_EQ(rules.Refusal("wallet.dat"), "");
        // A file that lists nothing: nothing says it owes its encryption's rewrite.
        EXPECT_EQ(rules.OriginalFate("/nonexistent/wallet.dat", c.found), c.fate);
    }
}

// A sound file written with logs that are gone and that owes its
// encryption's rewrite keeps no copy of itself before its stand-alone
// reset, since its freed room may hold the keys from before the encryption;
// unless that room holds a plain key of which the file holds no record at
// all (a copy torn inside the encryption): the rewrite that follows keeps
// only the tree, and the copy is that key's one copy.
TEST_F(WalletFiles, TheResetKeepsACopyOfAnOwedRewriteOnlyForKeysNothingElseHolds)
{
    const struct {
        const char* name;
        bool marked;
        bool encryptedCopyWritten;
        bool named; // the key's metadata is in the file
        bool copyKept;
    } cases[] = {
        {"unmarked.dat", false, false, true, true},
        {"replaced.dat", true, true, true, false},
        {"torn.dat", true, false, true, true},
        // Bytes of freed room that read as a key the wallet names nowhere
        // are a piece of a record later items cut short, not a key.
        {"unnamed.dat", true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CWalletDBFile file(&g_walletDbEnv, c.name);
        Fill(file, 50);
        {
            CDB db(file, "r+");
            std::vector<unsigned char> pub(33, 0x07);
            pub[0] = 0x02;
            ASSERT_TRUE(CPubKey(pub).IsValid());
            const auto plainKey = std::make_pair(std::string("key"), CPubKey(pub));
            ASSERT_TRUE(db.Write(plainKey, std::vector<unsigned char>(40, 0x5e)));
            if (c.named) {
                ASSERT_TRUE(db.Write(std::make_pair(std::string("keymeta"), CPubKey(pub)),
                                     std::vector<unsigned char>(20, 0x6d)));
            }
            ASSERT_TRUE(db.Write(std::make_pair(std::string("mkey"), uint32_t{1}),
                                 std::vector<unsigned char>(60, 0x4d)));
            if (c.encryptedCopyWritten) {
                ASSERT_TRUE(db.Write(std::make_pair(std::string("ckey"), CPubKey(pub)),
                                     std::vector<unsigned char>(48, 0xc4)));
            }
            ASSERT_TRUE(db.Erase(plainKey));
            if (c.marked) {
                ASSERT_TRUE(db.Write(walletrecord::PENDINGREWRITE, uint8_t{1}));
            }
        }
        g_walletDbEnv.Flush(true);
        // The erased record's bytes, left in the freed room of a leaf page
        // as a page the library wrote out before it reused that room.
        std::string data = ReadWholeFile(Dir() / c.name);
        const auto u16 = [&](size_t at) {
            return static_cast<size_t>(static_cast<unsigned char>(data[at])) |
                   static_cast<size_t>(static_cast<unsigned char>(data[at + 1])) << 8;
        };
        std::string erased("\x03" "key\x21\x02", 6);
        erased += std::string(32, '\x07') + std::string("\x29\x00\x01", 3) + std::string(40, '\x5e');
        bool placed = false;
        for (size_t base = 4096; base + 4096 <= data.size() && !placed; base += 4096) {
            if (data[base + 25] != 5 || data[base + 24] != 1) continue;
            const size_t freeStart = 26 + 2 * u16(base + 20);
            const size_t freeEnd = u16(base + 22);
            if (freeEnd < freeStart + erased.size() + 8) continue;
            data.replace(base + freeEnd - erased.size() - 4, erased.size(), erased);
            placed = true;
        }
        ASSERT_TRUE(placed);
        {
            std::ofstream out(Dir() / c.name, std::ios::binary | std::ios::trunc);
            out.write(data.data(), static_cast<std::streamsize>(data.size()));
        }
        const std::string path = (Dir() / c.name).string();
        CWalletSalvageRules rules;
        EXPECT_EQ(rules.KeepsCopyBeforeReset(path), c.copyKept);
        EXPECT_EQ(rules.ResetCopyNote().empty(), !c.marked || !c.copyKept);
    }
}

// A file whose only damage is the first page of its records' database: its
// tree reads whole, so the recovery keeps exactly the records it holds, and
// none of the erased or replaced ones whose bytes its pages' freed room
// still holds.
TEST_F(WalletFiles, ARecoveryWhoseTreeReadsWholeKeepsOnlyItsRecords)
{
    SetMockedTime(1600000020);
    CWalletDBFile file(&g_walletDbEnv, "wallet.dat");
    Fill(file, 300);
    {
        CDB db(file, "r+");
        for (int i = 0; i < 600; ++i) {
            ASSERT_TRUE(db.Write(std::make_pair(std::string("name"), "address " + std::to_string(i)),
                                 "first label " + std::to_string(i)));
        }
        for (int i = 0; i < 600; i += 2) {
            ASSERT_TRUE(db.Erase(std::make_pair(std::string("name"), "address " + std::to_string(i))));
        }
        for (int i = 1; i < 600; i += 4) {
            ASSERT_TRUE(db.Write(std::make_pair(std::string("name"), "address " + std::to_string(i)),
                                 "second label " + std::to_string(i)));
        }
    }
    const RawRecords expected = Records(file);
    g_walletDbEnv.Flush(true);
    // What the test is about: the erased records' bytes are still in the file.
    ASSERT_NE(ReadWholeFile(Dir() / "wallet.dat").find("first label 10"), std::string::npos);
    DamagePage(Dir() / "wallet.dat", 2);
    ASSERT_TRUE(g_walletDbEnv.Open(BoostDir(), true));

    std::string backup;
    (void)CDB::RecoverFile("wallet.dat", nullptr, backup);
    EXPECT_EQ(backup, "wallet.dat.1600000020.bak");
    EXPECT_EQ(Records(file), expected);
    SetMockedTime(0);
}

// A file copied without its logs is kept as it was before its reset, and a
// salvage may follow within the same second: each original keeps its name.
TEST_F(WalletFiles, ASalvageInTheSecondOfAnEarlierOriginalKeepsBoth)
{
    SetMockedTime(1600000003);
    CWalletDBFile file(&g_walletDbEnv, "wallet.dat");
    Fill(file, 300);
    const size_t records = Records(file).size();
    g_walletDbEnv.Flush(true);
    DamagePage(Dir() / "wallet.dat", 6);
    ASSERT_TRUE(g_walletDbEnv.Open(BoostDir(), true));
    const std::string damaged = ReadWholeFile(Dir() / "wallet.dat");
    const std::string earlier = "the original kept before the reset";
    std::ofstream(Dir() / "wallet.dat.1600000003.bak") << earlier;

    std::string backup;
    (void)CDB::RecoverFile("wallet.dat", nullptr, backup);
    EXPECT_EQ(backup, "wallet.dat.1600000004.bak");
    EXPECT_TRUE(LogHas("Renamed wallet.dat to wallet.dat.1600000004.bak\n"));
    EXPECT_EQ(ReadWholeFile(Dir() / "wallet.dat.1600000003.bak"), earlier);
    EXPECT_EQ(ReadWholeFile(Dir() / backup), damaged);
    EXPECT_GT(Records(file).size(), records / 2);
    SetMockedTime(0);
}

// The wallet's originals beside the file, by name.
std::vector<std::string> Originals(const fs::path& dir, const std::string& file)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(file + ".", 0) == 0 && e.path().extension() == ".bak") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Damage is not missing logs. Random bytes over the pages of a cleanly
// stopped file read as no page, whatever log number they seem to hold: the
// file is not reset, and the salvage's one original holds its bytes. A
// damaged file whose pages were also written with logs that are not here
// stays as it is for its salvage. A sound one is reset, and a salvage after
// that names the copy the reset kept as the original.
TEST_F(WalletFiles, DamageIsNotTakenForMissingLogs)
{
    enum class Kind { RANDOM_BYTES, DAMAGED_AND_COPIED, COPIED };
    const struct {
        const char* name;
        Kind kind;
    } cases[] = {
        {"3000 random bytes inside a cleanly stopped file", Kind::RANDOM_BYTES},
        {"a damaged file whose pages were written with logs that are not here", Kind::DAMAGED_AND_COPIED},
        {"a sound file whose pages were written with logs that are not here", Kind::COPIED},
    };
    const FileRecoveryFunc recoverAll = [](const std::string& name, std::string& backup) {
        return CDB::RecoverFile(name, nullptr, backup);
    };
    const size_t pageSize = 4096;
    int64_t now = 1600000100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetMockedTime(now += 10);
        for (const std::string& name : Originals(Dir(), "wallet.dat")) fs::remove(Dir() / name);
        fs::remove(Dir() / "wallet.dat");
        {
            CWalletDBFile file(&g_walletDbEnv, "wallet.dat");
            Fill(file, 300);
        }
        // A clean stop: every page stands alone.
        ASSERT_TRUE(g_walletDbEnv.Flush(true));
        std::string bytes = ReadWholeFile(Dir() / "wallet.dat");
        ASSERT_GT(bytes.size(), 8 * pageSize);
        if (c.kind == Kind::RANDOM_BYTES) {
            std::mt19937 random(7);
            for (size_t at = 5 * pageSize + 2000; at < 5 * pageSize + 5000; ++at) {
                bytes[at] = static_cast<char>(random() & 0xff);
            }
        } else {
            // The log number of a change a page had in a log elsewhere.
            const uint32_t lsn[2] = {7, 1000};
            bytes.replace(2 * pageSize, sizeof(lsn), reinterpret_cast<const char*>(lsn), sizeof(lsn));
        }
        if (c.kind == Kind::DAMAGED_AND_COPIED) bytes.replace(6 * pageSize + 8, 40, std::string(40, '\xee'));
        std::ofstream(Dir() / "wallet.dat", std::ios::binary | std::ios::trunc) << bytes;
        ASSERT_TRUE(g_walletDbEnv.Open(BoostDir(), true));

        std::string warning;
        std::string error;
        ASSERT_TRUE(CDB::StandAloneFile("wallet.dat", BoostDir(), warning, error)) << error;
        if (c.kind == Kind::COPIED) {
            const std::vector<std::string> kept = Originals(Dir(), "wallet.dat");
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_TRUE(ReadWholeFile(Dir() / kept[0]) == bytes);
            EXPECT_NE(warning.find("its original is kept as " + kept[0]), std::string::npos) << warning;
            // As -salvagewallet does next.
            std::string backup;
            EXPECT_TRUE(CDB::RecoverFile("wallet.dat", nullptr, backup));
            EXPECT_EQ(backup, kept[0]);
            EXPECT_EQ(Originals(Dir(), "wallet.dat"), kept);
            EXPECT_TRUE(ReadWholeFile(Dir() / kept[0]) == bytes);
        } else {
            // Left as it is, and no word of missing logs.
            EXPECT_EQ(warning, "");
            EXPECT_TRUE(ReadWholeFile(Dir() / "wallet.dat") == bytes);
            EXPECT_EQ(Originals(Dir(), "wallet.dat"), std::vector<std::string>{});
            const bool recovered = CDB::VerifyDatabaseFile("wallet.dat", BoostDir(), warning, error, recoverAll);
            EXPECT_EQ(warning.find("database logs"), std::string::npos) << warning;
            // One original, the file's bytes as they were.
            const std::vector<std::string> kept = Originals(Dir(), "wallet.dat");
            EXPECT_EQ(kept.size(), 1u);
            for (const std::string& name : kept) EXPECT_TRUE(ReadWholeFile(Dir() / name) == bytes) << name;
            if (!kept.empty()) {
                EXPECT_NE((recovered ? warning : error).find(kept.back()), std::string::npos) << warning << error;
            }
        }
        if (c.kind == Kind::DAMAGED_AND_COPIED) {
            EXPECT_TRUE(LogHas("and is damaged: it stays as it is for its salvage"));
        }
        CWalletDBFile salvaged(&g_walletDbEnv, "wallet.dat");
        EXPECT_GT(Records(salvaged).size(), 300u);
        ASSERT_TRUE(g_walletDbEnv.Flush(true));
        ASSERT_TRUE(g_walletDbEnv.Open(BoostDir(), true));
    }
    SetMockedTime(0);
}

// A stop asked for while a damaged file is checked (a signal, "stop" while
// the start-up checks its wallets) ends the salvage where it is: the file
// stays as it was, and the start says why it ends.
TEST_F(WalletFiles, AStopEndsTheCheckOfADamagedFileWithTheFileAsItWas)
{
    SetMockedTime(1600000200);
    {
        CWalletDBFile file(&g_walletDbEnv, "wallet.dat");
        Fill(file, 300);
    }
    g_walletDbEnv.Flush(true);
    DamagePage(Dir() / "wallet.dat", 6);
    ASSERT_TRUE(g_walletDbEnv.Open(BoostDir(), true));
    const std::string damaged = ReadWholeFile(Dir() / "wallet.dat");
    const FileRecoveryFunc recoverAll = [](const std::string& name, std::string& backup) {
        return CDB::RecoverFile(name, nullptr, backup);
    };

    struct ClearStop {
        ~ClearStop() { TEST_ClearShutdownRequest(); }
    } clearStop;
    RequestShutdown();
    std::vector<CSalvagedRecord> records;
    EXPECT_FALSE(g_walletDbEnv.Salvage("wallet.dat", true, records));
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(LogHas("CDBEnv::Salvage: the salvage of wallet.dat was stopped: the node is shutting down\n"));
    std::string warning;
    std::string error;
    EXPECT_FALSE(CDB::CheckDatabaseFile("wallet.dat", BoostDir(), warning, error, recoverAll));
    EXPECT_EQ(error, "wallet.dat was not checked to the end, since the program is shutting down; it stays as it is.");
    EXPECT_EQ(warning, "");
    EXPECT_TRUE(ReadWholeFile(Dir() / "wallet.dat") == damaged);
    EXPECT_EQ(Originals(Dir(), "wallet.dat"), std::vector<std::string>{});
    TEST_ClearShutdownRequest();

    // The next start salvages it.
    EXPECT_TRUE(CDB::CheckDatabaseFile("wallet.dat", BoostDir(), warning, error, recoverAll) ||
                error.find("start again to use them") != std::string::npos)
        << error;
    EXPECT_EQ(Originals(Dir(), "wallet.dat").size(), 1u);
    SetMockedTime(0);
}

TEST_F(WalletFiles, StartUpChecksOfAWalletFile)
{
    std::string error;
    EXPECT_FALSE(CDB::CheckEnvironment("sub/wallet.dat", BoostDir(), error));
    EXPECT_EQ(error, "Wallet sub/wallet.dat resides outside wallet directory " + Dir().string());
    error.clear();
    EXPECT_TRUE(CDB::CheckEnvironment("wallet.dat", BoostDir(), error));
    EXPECT_TRUE(error.empty());
    EXPECT_TRUE(LogHas("Using BerkeleyDB version Berkeley DB "));
    EXPECT_TRUE(LogHas("Using wallet wallet.dat\n"));

    // A missing file is fine: it will be created.
    std::string warning;
    EXPECT_TRUE(CDB::CheckDatabaseFile("wallet.dat", BoostDir(), warning, error, nullptr));
    EXPECT_TRUE(warning.empty());

    CWalletDBFile file(&g_walletDbEnv, "wallet.dat");
    Fill(file, 400);
    g_walletDbEnv.Flush(false);
    EXPECT_TRUE(CDB::CheckDatabaseFile("wallet.dat", BoostDir(), warning, error, nullptr));
    // As at start-up: nothing of the file cached in the environment.
    g_walletDbEnv.Flush(true);
    DamagePage(Dir() / "wallet.dat", 6);
    ASSERT_TRUE(g_walletDbEnv.Open(BoostDir(), true));
    EXPECT_FALSE(CDB::CheckDatabaseFile("wallet.dat", BoostDir(), warning, error, nullptr));
    EXPECT_EQ(error, "wallet.dat corrupt, salvage failed. It stays as it is in \"" + Dir().string() +
                         "\"; restore it from a backup, or move it away to start with a new wallet.");

    SetMockedTime(1600000001);
    error.clear();
    const FileRecoveryFunc recoverAll = [](const std::string& name, std::string& backup) {
        return CDB::RecoverFile(name, nullptr, backup);
    };
    EXPECT_TRUE(CDB::CheckDatabaseFile("wallet.dat", BoostDir(), warning, error, recoverAll));
    EXPECT_EQ(warning, "Warning: Wallet file corrupt, data salvaged! Original wallet.dat saved as "
                       "wallet.dat.1600000001.bak in \"" + Dir().string() +
                           "\"; if your balance or transactions are incorrect you should restore from a backup.");
    EXPECT_TRUE(error.empty());
    // The new file passes verification.
    EXPECT_TRUE(CDB::CheckDatabaseFile("wallet.dat", BoostDir(), warning, error, nullptr));
    SetMockedTime(0);
}

// A wallet may not take a name the wallet gives its own temporaries, which
// a rewrite or a backup would remove or rename over it, nor one too long
// for them.
TEST_F(WalletFiles, NamesOfTheWalletsOwnFilesAreRefused)
{
    const struct {
        std::string name;
        const char* refusal; // empty: the name may be used
    } cases[] = {
        {"wallet.dat", ""},
        {"w.dat.rewrite", "must not end in \".rewrite\", as the wallet's temporary files do"},
        {".rewrite", "must not end in \".rewrite\", as the wallet's temporary files do"},
        {"x.partial", "must not end in \".partial\", as the wallet's temporary files do"},
        {"__db.w.dat", "must not begin with \"__db.\", as the database library's temporary files do"},
        {"__db.001", "must not begin with \"__db.\", as the database library's temporary files do"},
        {"rewrite", ""},
        {"w.rewrite.dat", ""},
        {"partial", ""},
        {"w.partial.1", ""},
        {"_db.w", ""},
        {"w.dat.1600000000.bak", ""},
        {std::string(240, 'w'), ""},
        {std::string(241, 'w'), "must be at most 240 characters long, so that the files the wallet makes beside it "
                                "fit the file system"},
        {std::string(255, 'w'), "must be at most 240 characters long, so that the files the wallet makes beside it "
                                "fit the file system"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CDBEnv::RefusedFileName(c.name), c.refusal);
    }
}

// A wallet of the longest name accepted lives through every file the wallet
// makes beside it: its environment, a rewrite, a backup into the wallet
// directory and a recovery's backup.
TEST_F(WalletFiles, TheLongestNameAcceptedHasRoomForEveryFileBesideIt)
{
    const std::string name = std::string(236, 'w') + ".dat";
    ASSERT_TRUE(CDBEnv::RefusedFileName(name).empty());
    std::string error;
    ASSERT_TRUE(CDB::CheckEnvironment(name, BoostDir(), error)) << error;
    CWalletDBFile file(&g_walletDbEnv, name);
    Fill(file, 20);
    const RawRecords before = Records(file);
    EXPECT_TRUE(file.RewriteFileAndWipeEnvironment());
    const fs::path backups = Dir() / "backups";
    fs::create_directories(backups);
    std::string reason;
    EXPECT_TRUE(file.BackupTo(backups.string(), &reason)) << reason;
    EXPECT_TRUE(fs::exists(backups / name));
    g_walletDbEnv.Flush(false);
    SetMockedTime(9999999999);
    std::string backup;
    EXPECT_TRUE(CDB::RecoverFile(name, nullptr, backup));
    SetMockedTime(0);
    EXPECT_TRUE(fs::exists(Dir() / backup));
    EXPECT_EQ(Records(file).size(), before.size());
}

TEST_F(WalletFiles, AFileWithNothingToSalvageKeepsItsName)
{
    // Moved aside, the name would be free for a new empty wallet at the
    // next start; kept, every start stops on it with the same error.
    SetMockedTime(1600000002);
    const std::string junk(10000, 'j');
    std::ofstream(Dir() / "junk.dat") << junk;
    std::string backup;
    EXPECT_FALSE(CDB::RecoverFile("junk.dat", nullptr, backup));
    EXPECT_EQ(backup, "junk.dat.1600000002.bak");
    EXPECT_TRUE(LogHas("Salvage(aggressive) found no records in junk.dat.\n"));
    EXPECT_EQ(ReadWholeFile(Dir() / "junk.dat"), junk);
    EXPECT_FALSE(fs::exists(Dir() / backup));

    const FileRecoveryFunc recoverAll = [](const std::string& name, std::string& backupName) {
        return CDB::RecoverFile(name, nullptr, backupName);
    };
    for (int start = 0; start < 2; ++start) {
        std::string warning;
        std::string error;
        EXPECT_FALSE(CDB::CheckDatabaseFile("junk.dat", BoostDir(), warning, error, recoverAll));
        EXPECT_EQ(error, "junk.dat corrupt, salvage failed. It stays as it is in \"" + Dir().string() +
                             "\"; restore it from a backup, or move it away to start with a new wallet.");
        EXPECT_EQ(ReadWholeFile(Dir() / "junk.dat"), junk);
    }
    SetMockedTime(0);
}

TEST_F(WalletFiles, EnvironmentErrorQuotesTheDirectory)
{
    const fs::path odd = Dir() / "a \"quoted\" & odd dir";
    fs::create_directories(odd);
    g_walletDbEnv.EnvShutdown();
    // Another process holds the lock.
    const wallet_test::LockHolder holder(boost::filesystem::path(odd.string()));
    std::string error;
    EXPECT_FALSE(CDB::CheckEnvironment("wallet.dat", boost::filesystem::path(odd.string()), error));
    EXPECT_EQ(error, "Error initializing wallet database environment \"" + Dir().string() +
                         "/a &\"quoted&\" && odd dir\"!");
}

class PeriodicFlush : public WalletFiles
{
protected:
    void TearDown() override
    {
        SetMockedTime(0);
        TEST_ResetWalletFlushTask();
        WalletFiles::TearDown();
    }

    void Touch(CWalletDBFile& file)
    {
        CDB db(file, "cr+");
        ASSERT_TRUE(db.Write(std::string("n"), static_cast<int>(file.nUpdateCount)));
        file.CountUpdate();
    }
};

TEST_F(PeriodicFlush, AChangedFileIsDetachedAfterTwoQuietSeconds)
{
    EnableDbCategory();
    CWalletDBFile changed(&g_walletDbEnv, "changed.dat");
    CWalletDBFile quiet(&g_walletDbEnv, "quiet.dat");
    { CDB db(quiet, "cr+"); }
    const std::vector<CWalletDBFile*> files = {&changed, &quiet};

    SetMockedTime(1000);
    Touch(changed);
    MaybeFlushWalletDb(files); // sees the change at 1000
    SetMockedTime(1001);
    MaybeFlushWalletDb(files);
    EXPECT_EQ(g_walletDbEnv.FileUseCount("changed.dat"), 0);

    // A handle open anywhere in the environment puts the flush off.
    SetMockedTime(1002);
    {
        CDB busy(quiet, "r");
        MaybeFlushWalletDb(files);
        EXPECT_EQ(g_walletDbEnv.FileUseCount("changed.dat"), 0);
        EXPECT_EQ(changed.nLastFlushedCount, 0u);
    }
    MaybeFlushWalletDb(files);
    EXPECT_EQ(g_walletDbEnv.FileUseCount("changed.dat"), -1);
    EXPECT_FALSE(g_walletDbEnv.HasCachedDb("changed.dat"));
    EXPECT_EQ(changed.nLastFlushedCount, 1u);
    EXPECT_TRUE(LogHas("Flushing changed.dat\n"));
    EXPECT_TRUE(LogHas("Flushed changed.dat "));
    // A file whose counter never moved is never flushed by the task.
    EXPECT_EQ(g_walletDbEnv.FileUseCount("quiet.dat"), 0);

    // A new change starts a new quiet period.
    Touch(changed);
    SetMockedTime(1010);
    MaybeFlushWalletDb(files);
    EXPECT_EQ(g_walletDbEnv.FileUseCount("changed.dat"), 0);
    SetMockedTime(1012);
    MaybeFlushWalletDb(files);
    EXPECT_EQ(g_walletDbEnv.FileUseCount("changed.dat"), -1);
    EXPECT_EQ(changed.nLastFlushedCount, 2u);

    // Without storage there is nothing to wait for.
    CWalletDBFile none;
    EXPECT_TRUE(none.PeriodicFlushFile());
}

TEST_F(PeriodicFlush, OffMeansNever)
{
    SetArgs({"-walletdir=" + Dir().string(), "-flushwallet=0"});
    CWalletDBFile changed(&g_walletDbEnv, "changed.dat");
    SetMockedTime(1000);
    Touch(changed);
    for (int t = 1000; t < 1010; ++t) {
        SetMockedTime(t);
        MaybeFlushWalletDb({&changed});
    }
    SetArgs({"-walletdir=" + Dir().string()});
    SetMockedTime(1020);
    MaybeFlushWalletDb({&changed});
    EXPECT_EQ(g_walletDbEnv.FileUseCount("changed.dat"), 0);
    EXPECT_EQ(changed.nLastSeenCount, 0u);
}

} // namespace
