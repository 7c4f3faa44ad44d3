// Replays the seed corpus of the header batch fuzz target, so that an
// ordinary test run exercises the harness and its seeds.
#include "../../fuzz/header_batch.cpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

TEST(HeaderBatchFuzzCorpus, SeedsRunCleanly)
{
    const std::filesystem::path dir = std::filesystem::path(YELT_FUZZ_DIR) / "corpus" / "header_batch";
    size_t seeds = 0;
    for (const auto& file : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(file.path().filename().string());
        std::ifstream in(file.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(FuzzHeaderBatch(bytes.data(), bytes.size()), 0);
        ++seeds;
    }
    EXPECT_GT(seeds, 0u);
}
