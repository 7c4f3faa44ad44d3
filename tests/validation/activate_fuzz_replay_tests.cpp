// Replays the seed corpus of the block-import fuzz target on the regtest
// chain fixture, so that an ordinary test run exercises the harness.
#include "../../fuzz/block_import.cpp"

#include "activate_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

class BlockImportFuzzCorpus : public activate_test::ActivateFixture
{
};

TEST_F(BlockImportFuzzCorpus, SeedsRunCleanly)
{
    const std::filesystem::path dir = std::filesystem::path(YELT_FUZZ_DIR) / "corpus" / "block_import";
    size_t seeds = 0;
    for (const auto& file : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(file.path().filename().string());
        std::ifstream in(file.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(FuzzBlockImport(bytes.data(), bytes.size()), 0);
        ++seeds;
    }
    EXPECT_GT(seeds, 0u);
    // The seeds with whole blocks store them: genesis and two more.
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    EXPECT_EQ(mapBlockIndex.size(), 3u);
}

} // namespace
