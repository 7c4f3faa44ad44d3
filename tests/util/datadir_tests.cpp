/*
 * Checks how the data directory is worked out, cached and locked, along with small file, command
 * and text helpers, with HOME pointed at a temporary folder. The fixture sets the environment, the
 * chain and the options before each test and puts them back afterwards. A test then changes an
 * option or the chain, resolves the path and compares it with one built by hand. Resolved paths
 * are cached, so a change made after a successful resolve shows up once ClearDataDirectoryCache
 * has run. The lock tests fork a child, because a process that already holds a lock is granted it
 * again.
 */
#include <util/datadir.h>

#include <util/args.h>
#include <util/chainparamsbase.h>
#include <util/logging.h>
#include <util/ui_interface.h>
#include <util/utiltime.h>

#include <common/test_util.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

namespace {

namespace sfs = std::filesystem;

// Reads in binary so the bytes come back unchanged. A file that cannot be opened gives an empty
// string, the same as an empty file.
std::string ReadAll(const sfs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Collects what the debug log writes while it lives (through the console
// switch, so the log file state of the binary is left alone).
class LogCapture {
public:
    // The old switch is saved before the body turns it on. Googletest allows one stdout capture at
    // a time, so two of these objects must not overlap.
    LogCapture() : m_saved(g_logToConsole)
    {
        g_logToConsole = true;
        testing::internal::CaptureStdout();
    }
    // Ends the capture when a test returns early, for example from a failed ASSERT, before calling
    // Text(). Otherwise the console switch would stay on and the next capture would abort.
    ~LogCapture()
    {
        if (!m_done) Text();
    }
    std::string Text()
    {
        // The first call ends the capture and restores the switch. Later calls return the same
        // stored text, so lines logged after the first call are not in it.
        if (!m_done) {
            m_text = testing::internal::GetCapturedStdout();
            g_logToConsole = m_saved;
            m_done = true;
        }
        return m_text;
    }

private:
    bool m_saved;
    bool m_done = false;
    std::string m_text;
};

// A temporary HOME, a fresh option store, an empty data-directory cache and
// no directory locks, so nothing reaches the real home folder.
class DataDirTest : public ::testing::Test {
protected:
    // HOME is saved before it is overwritten, and Args({}) comes last because it also empties the
    // cache, so the first lookup of the test starts from the new HOME.
    void SetUp() override
    {
        if (const char* h = std::getenv("HOME")) m_savedHome = h;
        setenv("HOME", m_home.path().c_str(), 1);
        SelectBaseChainParams("main");
        Args({});
    }
    // Runs while m_home still exists, since members are destroyed after TearDown; the locks are
    // therefore released before their directories go away.
    void TearDown() override
    {
        ReleaseAllDirectoryLocks();
        Args({});
        SelectBaseChainParams("main");
        if (m_savedHome) setenv("HOME", m_savedHome->c_str(), 1);
        else unsetenv("HOME");
    }
    void Args(const std::vector<std::string>& args)
    {
        // The first entry stands for the program name, so Args({}) still passes an argc of 1 with
        // no options. The pointers borrow from args and are valid during this call.
        std::vector<const char*> argv{"yeltcoin-qt"};
        for (const std::string& a : args) argv.push_back(a.c_str());
        g_argStore.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        ClearDataDirectoryCache();
    }
    sfs::path Home() const { return m_home.path(); }

    yelt_test::TempDir m_home;
    // Empty when HOME was not set at all, which TearDown answers with unsetenv instead of setting
    // an empty value.
    std::optional<std::string> m_savedHome;
};

TEST_F(DataDirTest, DefaultIsBelowHomeWithWallets)
{
    const sfs::path expected = Home() / ".yeltcoin";
    EXPECT_EQ(DefaultDataDirectory().string(), expected.string());
    EXPECT_EQ(DataDirectory(false).string(), expected.string());
    // The test made neither folder itself, so finding wallets here shows that DataDirectory
    // created it along with the new data directory.
    EXPECT_TRUE(sfs::is_directory(expected / "wallets"));
    // The main network has no subdirectory.
    EXPECT_EQ(DataDirectory(true).string(), expected.string());
}

TEST_F(DataDirTest, NetworkSubdirectories)
{
    struct Case {
        const char* chain;
        const char* sub;
    };
    // The chain name and its folder can differ: "test" lives in testnet8. The cache is cleared
    // after each switch so the second round cannot be answered with the first round's path.
    for (const Case& c : {Case{"test", "testnet8"}, Case{"regtest", "regtest"}}) {
        SelectBaseChainParams(c.chain);
        ClearDataDirectoryCache();
        const sfs::path net = Home() / ".yeltcoin" / c.sub;
        EXPECT_EQ(DataDirectory(true).string(), net.string()) << c.chain;
        EXPECT_EQ(DataDirectory(false).string(), (Home() / ".yeltcoin").string()) << c.chain;
        EXPECT_TRUE(sfs::is_directory(net / "wallets")) << c.chain;
    }
}

TEST_F(DataDirTest, ExistingDirectoryGetsNoWallets)
{
    const sfs::path dir = Home() / "existing";
    // The folder exists before the lookup, so DataDirectory has nothing to create and must not add
    // wallets to a directory the user already had.
    sfs::create_directories(dir);
    Args({"-datadir=" + dir.string()});
    EXPECT_EQ(DataDirectory(false).string(), dir.string());
    EXPECT_FALSE(sfs::exists(dir / "wallets"));
}

TEST_F(DataDirTest, ResultIsCachedUntilCleared)
{
    const sfs::path a = Home() / "a", b = Home() / "b";
    sfs::create_directories(a);
    sfs::create_directories(b);
    Args({"-datadir=" + a.string()});
    EXPECT_EQ(DataDirectory(false).string(), a.string());
    // OverrideArg, unlike Args, does not clear the cache. The old path a must therefore still come
    // back until the explicit clear below.
    g_argStore.OverrideArg("-datadir", b.string());
    EXPECT_EQ(DataDirectory(false).string(), a.string());
    ClearDataDirectoryCache();
    EXPECT_EQ(DataDirectory(false).string(), b.string());
}

TEST_F(DataDirTest, InvalidDatadirGivesEmptyPathAndIsNotCached)
{
    const sfs::path file = Home() / "file";
    std::ofstream(file) << "x";
    const sfs::path missing = Home() / "missing";
    // One path is a regular file and the other does not exist. Both must give an empty path on
    // repeated calls, with or without the network part.
    for (const sfs::path& bad : {file, missing}) {
        Args({"-datadir=" + bad.string()});
        EXPECT_TRUE(DataDirectory(false).empty()) << bad;
        EXPECT_TRUE(DataDirectory(false).empty()) << bad;
        EXPECT_TRUE(DataDirectory(true).empty()) << bad;
    }
    // A bad -datadir must neither be created nor replaced by the default directory under HOME.
    EXPECT_FALSE(sfs::exists(missing));
    EXPECT_FALSE(sfs::exists(Home() / ".yeltcoin"));
    Args({"-datadir="});
    EXPECT_TRUE(DataDirectory(false).empty());

    // Once the directory exists the next call finds it: the error was not kept.
    Args({"-datadir=" + missing.string()});
    EXPECT_TRUE(DataDirectory(false).empty());
    sfs::create_directories(missing);
    EXPECT_EQ(DataDirectory(false).string(), missing.string());
}

// Runs AcquireDirectoryLock in a child process, as a second node instance
// would. Returns 1 for true, 0 for false, -1 when the child failed.
int LockInChild(const sfs::path& dir, bool probeOnly)
{
    // The child starts with a copy of the parent's memory and descriptors, including its record of
    // held locks.
    pid_t pid = fork();
    if (pid == 0) {
        // Drop the locks inherited from the parent: closing this process's
        // copies must not release the parent's lock either.
        ReleaseAllDirectoryLocks();
        // _exit skips destructors and exit handlers, so the child does not delete the temporary
        // folder it shares with the parent or print test results.
        _exit(AcquireDirectoryLock(dir.string(), ".lock", probeOnly) ? 1 : 0);
    }
    int status = 0;
    // A negative pid is tested first because waitpid(-1) would wait for any child. The result -1
    // equals neither 0 nor 1, so a broken child fails whichever expectation the caller has.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(DataDirTest, SecondProcessCannotTakeTheLock)
{
    const sfs::path dir = DataDirectory(true).string();
    ASSERT_TRUE(AcquireDirectoryLock(dir.string(), ".lock"));
    EXPECT_TRUE(sfs::exists(dir / ".lock"));
    ASSERT_TRUE(AcquireDirectoryLock(dir.string(), ".lock")); // already ours
    EXPECT_EQ(LockInChild(dir, false), 0);
    EXPECT_EQ(LockInChild(dir, true), 0);

    // Through a symlinked route to the same directory.
    const sfs::path link = Home() / "link";
    sfs::create_directory_symlink(dir, link);
    // The link's path string differs from the one locked, so the refusal shows that the lock
    // belongs to the directory's file and not to its spelling.
    EXPECT_EQ(LockInChild(link, false), 0);
    EXPECT_TRUE(AcquireDirectoryLock(link.string(), ".lock"));

    // Opening and closing the lock file elsewhere in this process keeps it.
    { std::ifstream(dir / ".lock").get(); }
    // POSIX record locks are dropped when a process closes any descriptor of the file. A lock of
    // that kind would be gone by now and the child would get 1.
    EXPECT_EQ(LockInChild(dir, false), 0);

    ReleaseAllDirectoryLocks();
    // The same call now succeeds, so the zeros above came from the parent's lock and not from some
    // other failure in the child.
    EXPECT_EQ(LockInChild(dir, false), 1);
}

TEST_F(DataDirTest, ProbeLeavesTheDirectoryUnlocked)
{
    const sfs::path dir = DataDirectory(true).string();
    ASSERT_TRUE(AcquireDirectoryLock(dir.string(), ".lock", true));
    EXPECT_EQ(LockInChild(dir, false), 1);
    // And the probe did not register a lock that a later real lock would skip.
    ASSERT_TRUE(AcquireDirectoryLock(dir.string(), ".lock"));
    // If the probe had recorded the lock as held, the second call would have returned true without
    // locking and this child would get 1.
    EXPECT_EQ(LockInChild(dir, false), 0);
}

TEST_F(DataDirTest, LockErrorIsLogged)
{
    LogCapture log;
    const sfs::path missing = Home() / "no" / "such";
    EXPECT_FALSE(AcquireDirectoryLock(missing.string(), ".lock"));
    // The logged line carries the prefix "ERROR: ", while the string handed to the caller below
    // does not.
    EXPECT_NE(log.Text().find("ERROR: Error while attempting to lock directory " + missing.string() + ": "),
              std::string::npos);
    // The caller gets the same text with the reason the lock file could not
    // be made, so it can tell this from a second instance.
    std::string failure;
    EXPECT_FALSE(AcquireDirectoryLock(missing.string(), ".lock", false, &failure));
    EXPECT_EQ(failure, "Error while attempting to lock directory " + missing.string() + ": cannot create " +
                           (missing / ".lock").string() + ": No such file or directory");
    EXPECT_TRUE(AcquireDirectoryLock(Home().string(), ".lock", true, &failure));
    // The string still held the previous failure on entry, so this shows that success empties it.
    EXPECT_EQ(failure, "");
}

TEST_F(DataDirTest, FilesOpenCloseOnExec)
{
    const sfs::path p = Home() / "f.dat";
    FILE* f = OpenPathFile(p.string(), "wb");
    ASSERT_NE(f, nullptr);
    // Without this flag a program started from here, such as a runCommand shell, would inherit the
    // open file.
    EXPECT_NE(fcntl(fileno(f), F_GETFD) & FD_CLOEXEC, 0);
    f = ReopenPathFile(p.string(), "ab", f);
    ASSERT_NE(f, nullptr);
    EXPECT_NE(fcntl(fileno(f), F_GETFD) & FD_CLOEXEC, 0);
    std::fclose(f);
    EXPECT_EQ(OpenPathFile((Home() / "missing").string(), "rb"), nullptr);
}

TEST_F(DataDirTest, RenameFlushAndLength)
{
    const sfs::path tmp = Home() / "banlist.dat.new", dst = Home() / "banlist.dat";
    std::ofstream(dst) << "old";
    FILE* f = OpenPathFile(tmp.string(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("new data", f);
    // The eight bytes must leave the stdio buffer before the length is set. Bytes still buffered
    // could be written at fclose, after the cut to "new".
    EXPECT_TRUE(FlushFileToDisk(f));
    EXPECT_TRUE(SetFileLength(f, 3));
    std::fclose(f);
    EXPECT_TRUE(ReplaceFileByRename(tmp.string(), dst.string()));
    EXPECT_EQ(ReadAll(dst), "new");
    // The first rename moved the source away, so the same call now fails.
    EXPECT_FALSE(ReplaceFileByRename(tmp.string(), dst.string()));
}

TEST_F(DataDirTest, MakeDirectories)
{
    const sfs::path deep = Home() / "x" / "y";
    EXPECT_TRUE(MakeDirectories(deep.string()));
    // False means that nothing had to be created, not that the call failed. A regular file in the
    // way throws instead.
    EXPECT_FALSE(MakeDirectories(deep.string()));
    std::ofstream(Home() / "plain") << "x";
    EXPECT_THROW((void)MakeDirectories((Home() / "plain").string()), boost::filesystem::filesystem_error);
}

TEST_F(DataDirTest, PreallocationEndIsComputedIn64Bits)
{
    const sfs::path p = Home() / "blk00000.dat";
    FILE* f = OpenPathFile(p.string(), "wb+");
    ASSERT_NE(f, nullptr);
    // The end is 4294967295 + 1 = 4294967296, or 2^32. In 32 bits that sum would wrap to 0 and the
    // file would not grow.
    PreallocateFileRange(f, 4294967295u, 1);
    EXPECT_EQ(sfs::file_size(p), 4294967296ull);
    // Never cut: a range inside the file leaves its length.
    PreallocateFileRange(f, 0, 16);
    EXPECT_EQ(sfs::file_size(p), 4294967296ull);
    std::fclose(f);
}

TEST_F(DataDirTest, RunCommandLogsFailures)
{
    LogCapture log;
    runCommand("exit 3");
    runCommand("true");
    runCommand("");
    const std::string text = log.Text();
    // system() returns a wait status, which for exit code 3 is 768 on Linux. Finding "returned 3"
    // shows that the exit code is taken out of it before logging.
    EXPECT_NE(text.find("runCommand error: system(exit 3) returned 3\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("system(true)"), std::string::npos) << text;
    EXPECT_EQ(text.find("system()"), std::string::npos) << text;
}

TEST_F(DataDirTest, RunCommandRunsTheShell)
{
    const sfs::path out = Home() / "notified";
    // The redirection works only if a shell runs the command, and the file is read straight after,
    // so the call has to wait for the shell to finish.
    runCommand("echo block > '" + out.string() + "'");
    EXPECT_EQ(ReadAll(out), "block\n");
}

TEST_F(DataDirTest, StartupTimeIsFixedBeforeTests)
{
    const int64_t t = StartupTimeSeconds();
    EXPECT_GT(t, 0);
    EXPECT_LE(t, SystemTimeSeconds());
    EXPECT_EQ(StartupTimeSeconds(), t);
}

TEST_F(DataDirTest, DeveloperCreditIsOneLineOfOurOwn)
{
    for (const std::string prefix : {"Copyright (C) 2021-2024 ", "(C) ", ""}) {
        const std::string text = DeveloperCreditText(prefix);
        EXPECT_EQ(text, prefix + "The Yeltcoin Core developers");
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    }

    // The line and the client's name go through translation.
    auto conn = g_translateSignal.connect([](const char* english) {
        const std::string e = english;
        if (e == "The %s developers") return std::string("Die Entwickler von %s");
        if (e == "Yeltcoin Core") return std::string("Yeltcoin-Kern");
        return e;
    });
    const std::string translated = DeveloperCreditText("2021 ");
    // The signal is global, so the handler is removed before the check; later tests then see
    // untranslated text whatever the outcome.
    conn.disconnect();
    EXPECT_EQ(translated, "2021 Die Entwickler von Yeltcoin-Kern");
}

} // namespace
