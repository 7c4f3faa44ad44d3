// A data directory and a debug log of their own for each storage test, on
// the regression-test network, with an empty block-file registry.
#ifndef YELT_TESTS_STORAGE_STORAGE_FIXTURE_H
#define YELT_TESTS_STORAGE_STORAGE_FIXTURE_H

#include <consensus/chainparams.h>
#include <storage/blockstore.h>
#include <util/args.h>
#include <util/chainparamsbase.h>
#include <util/datadir.h>
#include <util/logging.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_util.h"

namespace storage_test {

inline std::string ReadFileBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::string Hex(const std::string& s)
{
    return yelt_test::ToHex(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

inline std::string Bytes(const std::string& hex)
{
    const std::vector<uint8_t> b = yelt_test::FromHex(hex);
    return std::string(b.begin(), b.end());
}

inline std::string Repeat(const std::string& hexByte, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i) out += hexByte;
    return out;
}

// The VarInt of the stored records, written here from its definition: 7-bit
// groups from the low end, every group but the last one less, written high
// group first with bit 7 set on all bytes but the last.
inline std::string ModelVarInt(uint64_t n)
{
    std::vector<uint8_t> groups;
    groups.push_back(static_cast<uint8_t>(n & 0x7f));
    while (n > 0x7f) {
        n = (n >> 7) - 1;
        groups.push_back(static_cast<uint8_t>((n & 0x7f) | 0x80));
    }
    std::string out;
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) out.push_back(static_cast<char>(*it));
    return Hex(out);
}

class StorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SelectChainParams("regtest");
        const std::string arg = "-datadir=" + m_dataDir.path().string();
        const char* argv[] = {"yeltcoin-qt", arg.c_str()};
        g_argStore.ParseCommandLine(2, argv);
        ClearDataDirectoryCache();
        ResetBlockFileRegistry();

        TEST_ResetDebugLog();
        m_savedTimestamps = g_logTimestamps;
        m_savedConsole = g_logToConsole;
        g_logTimestamps = false;
        g_logToConsole = false;
        g_logAtLineStart = true;
        m_logPath = m_logDir.path() / "debug.log";
        ASSERT_TRUE(OpenDebugLogFile(boost::filesystem::path(m_logPath.string())));
    }
    void TearDown() override
    {
        SetBlockStoreHooks({});
        ResetBlockFileRegistry();
        TEST_ResetDebugLog();
        g_logTimestamps = m_savedTimestamps;
        g_logToConsole = m_savedConsole;
        g_logAtLineStart = true;
        const char* argv[] = {"yeltcoin-qt"};
        g_argStore.ParseCommandLine(1, argv);
        ClearDataDirectoryCache();
    }

    std::string Log() const { return ReadFileBytes(m_logPath); }
    // The network's data directory (regtest has its own subdirectory).
    std::filesystem::path NetDir() const { return std::filesystem::path(DataDirectory().string()); }
    std::filesystem::path BlocksDir() const { return NetDir() / "blocks"; }

    yelt_test::TempDir m_dataDir;
    yelt_test::TempDir m_logDir;
    std::filesystem::path m_logPath;

private:
    bool m_savedTimestamps = true;
    bool m_savedConsole = false;
};

} // namespace storage_test

#endif
