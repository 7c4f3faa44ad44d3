// Helpers of the wallet storage tests: a wallet directory of the test's own
// (named by -walletdir) with its debug log, and raw views of a wallet file.
#ifndef YELT_TESTS_WALLET_WALLET_TEST_UTIL_H
#define YELT_TESTS_WALLET_WALLET_TEST_UTIL_H

#include <primitives/streams.h>
#include <util/args.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/version.h>
#include <wallet/storage/db.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <db_cxx.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/node_files.h"
#include "common/test_util.h"

namespace wallet_test {

/** Key bytes to value bytes, as strings. */
using RawRecords = std::map<std::string, std::string>;

/** Every record of the handle's file, read with a cursor. */
inline RawRecords ReadRawRecords(CDB& db)
{
    RawRecords records;
    Dbc* cursor = db.OpenCursor();
    EXPECT_NE(cursor, nullptr);
    if (cursor == nullptr) return records;
    while (true) {
        CDataStream key(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        CDataStream value(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        const int ret = db.ReadCursorRecord(cursor, key, value);
        if (ret != 0) {
            EXPECT_EQ(ret, DB_NOTFOUND);
            break;
        }
        records[key.str()] = value.str();
    }
    CDB::CloseCursor(cursor);
    return records;
}

inline std::string Bytes(const std::string& hex)
{
    const std::vector<uint8_t> b = yelt_test::FromHex(hex);
    return std::string(b.begin(), b.end());
}

inline std::string Hex(const std::string& bytes)
{
    return yelt_test::ToHex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

inline std::string ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

/**
 * A fresh wallet directory named by -walletdir, the debug log in a file of
 * the test's own, and the process's environment shut down afterwards.
 */
class WalletDirTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_files.OpenLog());
        m_savedMask = g_logCategoryMask.load();
        SetArgs({});
    }

    void TearDown() override
    {
        g_walletDbEnv.EnvShutdown();
        ReleaseAllDirectoryLocks();
        const char* argv[] = {"yelt_wallet_tests"};
        g_argStore.ParseCommandLine(1, argv);
        g_logCategoryMask = m_savedMask;
        m_files.Restore();
    }

    /** -walletdir=Dir() and the extra options. */
    void SetArgs(const std::vector<std::string>& extra)
    {
        std::vector<std::string> args = {"-walletdir=" + m_dir.path().string()};
        args.insert(args.end(), extra.begin(), extra.end());
        SetArgsOnly(args);
    }

    /** Exactly these options. */
    void SetArgsOnly(const std::vector<std::string>& options)
    {
        std::vector<std::string> args = {"yelt_wallet_tests"};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        g_argStore.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    }

    const std::filesystem::path& Dir() const { return m_dir.path(); }
    boost::filesystem::path BoostDir() const { return boost::filesystem::path(m_dir.path().string()); }

    /** Starts the debug log afresh. */
    void ClearLog()
    {
        TEST_ResetDebugLog();
        std::filesystem::remove(m_files.LogPath());
        ASSERT_TRUE(m_files.OpenLog());
    }

    std::string Log() const { return ReadWholeFile(m_files.LogPath()); }
    bool LogHas(const std::string& text) const { return Log().find(text) != std::string::npos; }

    void EnableDbCategory() { g_logCategoryMask |= static_cast<uint32_t>(LogCategory::Db); }

    yelt_test::TempDir m_dir;
    yelt_test::NodeFiles m_files;
    uint32_t m_savedMask = 0;
};

// A child process that holds the directory's lock through an environment of
// its own until the test ends it.
class LockHolder
{
public:
    explicit LockHolder(const boost::filesystem::path& dir)
    {
        int ready[2];
        int done[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(done), 0);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(done[1]);
            CDBEnv env;
            const char ok = env.Open(dir, false) ? 1 : 0;
            (void)!::write(ready[1], &ok, 1);
            char c;
            (void)!::read(done[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(done[0]);
        m_done = done[1];
        char ok = 0;
        EXPECT_EQ(::read(ready[0], &ok, 1), 1);
        EXPECT_EQ(ok, 1);
        ::close(ready[0]);
    }
    ~LockHolder()
    {
        ::close(m_done);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }

private:
    pid_t m_pid;
    int m_done;
};

} // namespace wallet_test

#endif // YELT_TESTS_WALLET_WALLET_TEST_UTIL_H
