// Replays the corpus of the coins-database reader harness, then mutations
// of it, so the harness's checks run in every test pass.
#include "common/test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

int FuzzStoredCoin(const uint8_t* data, size_t size);

TEST(CoinsFuzzReplay, CorpusAndMutations)
{
    std::vector<std::vector<uint8_t>> seeds;
    for (const auto& f : std::filesystem::directory_iterator(std::string(YELT_FUZZ_CORPUS_DIR) + "/coins_stored")) {
        std::ifstream in(f.path(), std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A missing directory already throws from directory_iterator; this stops a directory with too
    // few files from passing with little or nothing replayed.
    ASSERT_GE(seeds.size(), 5u);
    std::mt19937 rng(yelt_test::RandomSeed());
    for (const auto& seed : seeds) {
        FuzzStoredCoin(seed.data(), seed.size());
        for (int i = 0; i < 2000; ++i) {
            std::vector<uint8_t> m = seed;
            const int edits = 1 + static_cast<int>(rng() % 4);
            // A cut in an earlier round can leave m empty; the loop then ends early, since case 0
            // would compute a remainder by zero.
            for (int e = 0; e < edits && !m.empty(); ++e) {
                switch (rng() % 3) {
                case 0: m[rng() % m.size()] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
                // The new size runs from 0 to the current size, so this can empty the input or
                // leave it unchanged, but never grows it.
                case 1: m.resize(rng() % (m.size() + 1)); break;
                default: m.insert(m.begin() + static_cast<long>(rng() % (m.size() + 1)), static_cast<uint8_t>(rng())); break;
                }
            }
            FuzzStoredCoin(m.data(), m.size());
        }
    }
}
