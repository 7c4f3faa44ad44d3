/*
 * Tests the data directory lock, the startup sanity checks and the out-of-memory handler of the
 * node setup code. Locks, arguments and the message signal are shared by the whole process, so the
 * fixture points them at a temporary directory before a test and undoes that afterwards. A second
 * instance is played by a forked child, which drops the lock records it inherited, tries for
 * itself and reports back through its exit status and, where the text matters, a pipe.
 */
#include <gtest/gtest.h>

#include <consensus/chainparams.h>
#include <node/setup.h>
#include <util/datadir.h>
#include <util/ui_interface.h>

#include <common/test_util.h>

#include "node_test_util.h"

#include <boost/filesystem/operations.hpp>

#include <new>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// A data directory of the test's own, and every message shown.
class SetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SelectChainParams("main");
        node_test::SetArgs({"-datadir=" + m_dir.path().string()});
        // The cache has to be dropped after the argument changes, or a path looked up earlier
        // could still be served.
        ClearDataDirectoryCache();
        ReleaseAllDirectoryLocks();
        m_conn = g_uiSignals.MessageBox.connect([this](const std::string& msg, const std::string&, uint32_t) {
            m_messages.push_back(msg);
            return false;
        });
    }
    void TearDown() override
    {
        // The slot captures this, so it must be disconnected before the fixture object is
        // destroyed.
        m_conn.disconnect();
        ReleaseAllDirectoryLocks();
        node_test::SetArgs({});
        ClearDataDirectoryCache();
    }

    // Runs LockDataDir(probe) in a child process, which holds no lock of its
    // own; returns its result and the message it showed.
    std::pair<bool, std::string> LockInChild(bool probe)
    {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            // Forget the parent's locks (its descriptors keep them held).
            ReleaseAllDirectoryLocks();
            std::string shown;
            // The fixture's own slot was inherited over the fork and still runs here, but it fills
            // the child's copy of m_messages; the parent's list stays empty.
            auto c = g_uiSignals.MessageBox.connect([&shown](const std::string& m, const std::string&, uint32_t) {
                shown = m;
                return false;
            });
            const bool ok = LockDataDir(probe);
            if (!shown.empty() && write(fds[1], shown.data(), shown.size()) < 0) _exit(3);
            // _exit skips destructors and exit handlers, so the child does not tear down the
            // fixture it shares with the parent.
            _exit(ok ? 0 : 1);
        }
        // The parent's copy of the write end must go first: while it is open, the read loop below
        // would not see end of file.
        close(fds[1]);
        std::string text;
        char buf[512];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof(buf))) > 0) text.append(buf, static_cast<size_t>(n));
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        return {WIFEXITED(status) && WEXITSTATUS(status) == 0, text};
    }

    yelt_test::TempDir m_dir;
    std::vector<std::string> m_messages;
    boost::signals2::connection m_conn;
};

TEST_F(SetupTest, ProbeThenHoldInOneProcess)
{
    EXPECT_TRUE(LockDataDir(true));
    // The probe gave the lock back: another process can take it.
    EXPECT_TRUE(LockInChild(true).first);
    EXPECT_TRUE(AcquireDataDirLock());
    // Taking the lock again in the process that holds it succeeds as well.
    EXPECT_TRUE(AcquireDataDirLock());
    EXPECT_TRUE(m_messages.empty());
    EXPECT_TRUE(boost::filesystem::exists(DataDirectory(true) / ".lock"));
}

TEST_F(SetupTest, SecondInstanceFailsWithMessage)
{
    ASSERT_TRUE(AcquireDataDirLock());
    for (bool probe : {true, false}) {
        const auto [ok, message] = LockInChild(probe);
        EXPECT_FALSE(ok);
        EXPECT_EQ(message, "Cannot obtain a lock on data directory " + DataDirectory(true).string() +
                               ". Yeltcoin Core is probably already running.");
    }
    // The first holder is not disturbed.
    EXPECT_TRUE(AcquireDataDirLock());
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(SetupTest, SanityChecksPassAndProbe)
{
    node_test::LogCapture log;
    EXPECT_TRUE(SetupProcessBasics());
    EXPECT_EQ(std::get_new_handler(), &HandleOutOfMemory);
    EXPECT_TRUE(RunStartupSanityChecks());
    EXPECT_TRUE(RunStartupSanityChecks());
    EXPECT_TRUE(CheckCryptoSanity());
    EXPECT_TRUE(m_messages.empty());
    EXPECT_NE(log.Text().find("SHA256 implementation\n"), std::string::npos);
    // Only probed: another process may still take the lock.
    EXPECT_TRUE(LockInChild(false).first);
}

TEST_F(SetupTest, SanityCheckSeesTheLock)
{
    ASSERT_TRUE(AcquireDataDirLock());
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        ReleaseAllDirectoryLocks();
        _exit(RunStartupSanityChecks() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(fds[0]);
    close(fds[1]);
    ASSERT_TRUE(WIFEXITED(status));
    // Exactly 1 means that the checks ran and returned false; a crash would have failed the
    // WIFEXITED test.
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST_F(SetupTest, ResolveErrorText)
{
    EXPECT_EQ(FormatResolveError("bind", "no such host:1"), "Cannot resolve -bind address: 'no such host:1'");
}

TEST(SetupDeathTest, OutOfMemoryEndsTheProcess)
{
    // In this style the child starts the test binary afresh instead of going on from a bare fork,
    // which suits a process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            // The log line goes to standard error, where the test sees it.
            dup2(2, 1);
            g_logToConsole = true;
            g_logTimestamps = false;
            HandleOutOfMemory();
        },
        "Error: Out of memory. Terminating.");
}

} // namespace
