/*
 * Checks the life of the RPC authentication cookie file: written by way of a temporary name, read
 * back and deleted. A fixture points the argument store at a temporary data directory and captures
 * the log, so tests can look at file contents, permissions and log lines. Whether this process
 * wrote a cookie is remembered across calls, which is why the fixture deletes it after each test.
 */
#include <rpc/cookie.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <common/test_util.h>
#include "log_capture.h"
#include <rpc/server.h>
#include <util/args.h>
#include <util/chainparamsbase.h>
#include <util/datadir.h>
#include <util/logging.h>

namespace {

namespace sfs = std::filesystem;

// A file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const sfs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A data directory of its own for every test, on the regression network.
class CookieTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SelectBaseChainParams(CHAIN_NAME_REGTEST);
        g_argStore.OverrideArg("-datadir", m_dir.path().string());
        // Set again for every test, since one of them changes it to other paths.
        g_argStore.OverrideArg("-rpccookiefile", ".cookie");
        // Has to come between the override and the lookup, or the directory of an earlier test
        // could be returned.
        ClearDataDirectoryCache();
        m_netDir = DataDirectory(true).string();
        // Log lines go to the console switch and are captured there.
        m_logCapture = std::make_unique<yelt_test::LogCapture>(m_dir.path() / "debug.log");
    }
    void TearDown() override
    {
        m_logCapture.reset();
        DeleteAuthCookie();
        ClearDataDirectoryCache();
    }
    std::string TakeLog() { return m_logCapture->Take(); }

    // Declared before the capture so that it is destroyed after it, as the capture's log file lies
    // in this directory.
    yelt_test::TempDir m_dir;
    sfs::path m_netDir;
    std::unique_ptr<yelt_test::LogCapture> m_logCapture;
};

TEST_F(CookieTest, WritesAFreshOwnerOnlySecretEachTime)
{
    std::string first, second;
    ASSERT_TRUE(CreateAuthCookie(&first));
    const sfs::path file = m_netDir / ".cookie";
    EXPECT_EQ(sfs::path(AuthCookiePath(false).string()), file);
    EXPECT_EQ(sfs::path(AuthCookiePath(true).string()), m_netDir / ".cookie.tmp");
    // The prefix is 11 characters and the secret 64 hexadecimal digits, 75 in all, with no line
    // end.
    EXPECT_TRUE(std::regex_match(first, std::regex("__cookie__:[0-9a-f]{64}")));
    EXPECT_EQ(ReadAll(file), first);
    EXPECT_FALSE(sfs::exists(m_netDir / ".cookie.tmp"));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_TRUE(CreateAuthCookie(&second));
    EXPECT_NE(first, second);
    EXPECT_EQ(ReadAll(file), second);

    std::string read;
    ASSERT_TRUE(ReadAuthCookie(&read));
    EXPECT_EQ(read, second);

    const std::string log = TakeLog();
    EXPECT_NE(log.find("Generated RPC authentication cookie " + file.string()), std::string::npos) << log;
    // Skips the 11 characters of the prefix to look for the secret part alone.
    EXPECT_EQ(log.find(second.substr(11)), std::string::npos) << "the secret reached the log";
}

TEST_F(CookieTest, StaleTemporaryFileAndPlantedLinkAreNotFollowed)
{
    const sfs::path target = m_dir.path() / "victim";
    { std::ofstream(target) << "keep"; }
    sfs::create_symlink(target, m_netDir / ".cookie.tmp");
    std::string cookie;
    ASSERT_TRUE(CreateAuthCookie(&cookie));
    EXPECT_EQ(ReadAll(target), "keep");
    EXPECT_EQ(ReadAll(m_netDir / ".cookie"), cookie);
    // Had the planted link itself been moved into place, this would be a link.
    EXPECT_FALSE(sfs::is_symlink(m_netDir / ".cookie"));
}

TEST_F(CookieTest, AbsolutePathAndMissingDirectory)
{
    const sfs::path absolute = m_dir.path() / "elsewhere.cookie";
    g_argStore.OverrideArg("-rpccookiefile", absolute.string());
    EXPECT_EQ(sfs::path(AuthCookiePath(true).string()), sfs::path(absolute.string() + ".tmp"));
    ASSERT_TRUE(CreateAuthCookie(nullptr));
    EXPECT_EQ(ReadAll(absolute).size(), 75u);
    DeleteAuthCookie();
    EXPECT_FALSE(sfs::exists(absolute));

    // The relative path is taken under the network directory. The missing nosuchdir makes the call
    // fail, and the caller's string must then keep its old value.
    g_argStore.OverrideArg("-rpccookiefile", "nosuchdir/.cookie");
    std::string cookie = "unchanged";
    EXPECT_FALSE(CreateAuthCookie(&cookie));
    EXPECT_EQ(cookie, "unchanged");
    const std::string log = TakeLog();
    EXPECT_NE(log.find("Unable to open cookie authentication file " + (m_netDir / "nosuchdir/.cookie.tmp").string() +
                       " for writing"),
              std::string::npos)
        << log;
}

TEST_F(CookieTest, DeleteRemovesOnlyOurOwnFileAndOnlyOnce)
{
    // A cookie another process left: this run never wrote one, so it stays.
    { std::ofstream(m_netDir / ".cookie") << "__cookie__:other"; }
    DeleteAuthCookie();
    EXPECT_TRUE(sfs::exists(m_netDir / ".cookie"));

    ASSERT_TRUE(CreateAuthCookie(nullptr));
    DisableRPCServer();
    EXPECT_FALSE(sfs::exists(m_netDir / ".cookie"));
    // Drops the lines logged so far, so the check below sees those of the second delete alone.
    TakeLog();
    DeleteAuthCookie(); // already gone: nothing happens, nothing logged
    EXPECT_EQ(TakeLog().find("Unable to remove"), std::string::npos);
}

TEST_F(CookieTest, ReadTakesTheFirstLine)
{
    std::string cookie = "unchanged";
    EXPECT_FALSE(ReadAuthCookie(&cookie));
    EXPECT_EQ(cookie, "unchanged");
    { std::ofstream(m_netDir / ".cookie") << "__cookie__:abc\nmore"; }
    ASSERT_TRUE(ReadAuthCookie(&cookie));
    // The line end and what follows it are left out.
    EXPECT_EQ(cookie, "__cookie__:abc");
}

} // namespace
