// Replays the seed corpora of the framing and ban-list fuzz targets.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connman_test_util.h"
#include "net_test_util.h"

// The harness sources are compiled into this test until the build lists them.
#include "../../fuzz/connman_banlist.cpp"
#include "../../fuzz/connman_framing.cpp"

namespace {

// Feeds each entry of the corpus directory to one harness and returns how many entries it ran. The
// tests below require a count above zero, so an empty corpus fails instead of passing with nothing
// checked. A missing directory makes the iterator throw, which also fails the test.
size_t ReplayCorpus(const std::string& name, int (*harness)(const uint8_t*, size_t))
{
    net_test::LogCapture log;
    const std::filesystem::path dir = std::filesystem::path(YELT_NET_FUZZ_CORPUS_DIR) / name;
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(harness(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0) << entry.path();
        // Truncated input must not crash the harness either, so its return value is ignored here.
        // A 10-byte entry is replayed at lengths 0 to 9, a 1000-byte one at 0 to 399.
        for (size_t cut = 0; cut < bytes.size() && cut < 400; ++cut) {
            harness(reinterpret_cast<const uint8_t*>(bytes.data()), cut);
        }
        ++count;
    }
    return count;
}

} // namespace

TEST(ConnmanFuzzReplay, Framing)
{
    connman_test::UseNetwork("regtest");
    EXPECT_GT(ReplayCorpus("connman_framing", FuzzConnmanFraming), 0u);
}

TEST(ConnmanFuzzReplay, BanList)
{
    EXPECT_GT(ReplayCorpus("connman_banlist", FuzzConnmanBanList), 0u);
}
