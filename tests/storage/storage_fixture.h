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

#include "common/node_files.h"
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

// Amount packing from its definition: strip up to nine trailing zeros (e),
// then, with fewer than nine stripped, fold the last remaining digit in.
inline uint64_t ModelPackAmount(uint64_t n)
{
    if (n == 0) return 0;
    int e = 0;
    while (n % 10 == 0 && e < 9) {
        n /= 10;
        ++e;
    }
    if (e < 9) {
        const uint64_t d = n % 10;
        n /= 10;
        return 1 + (n * 9 + d - 1) * 10 + e;
    }
    return 1 + (n - 1) * 10 + 9;
}

class StorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SelectChainParams("regtest");
        m_files.UseDataDir();
        ResetBlockFileRegistry();
        ASSERT_TRUE(m_files.OpenLog());
    }
    void TearDown() override
    {
        SetBlockStoreHooks({});
        ResetBlockFileRegistry();
        m_files.Restore();
    }

    std::string Log() const { return ReadFileBytes(m_files.LogPath()); }
    // The network's data directory (regtest has its own subdirectory).
    std::filesystem::path NetDir() const { return std::filesystem::path(DataDirectory().string()); }
    std::filesystem::path BlocksDir() const { return NetDir() / "blocks"; }

    yelt_test::NodeFiles m_files;
};

} // namespace storage_test

#endif
