// Replays the corpus of the fee estimates file harness, then mutations of
// it, so the harness's checks run in every test pass.
#include "common/test_util.h"

// The harness itself, built into this test binary.
#include "../../fuzz/fee_estimates_file.cpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

TEST(FeeFileFuzzReplay, CorpusAndMutations)
{
    std::vector<std::vector<uint8_t>> seeds;
    const std::filesystem::path corpus = yelt_test::DataPath("../../fuzz/corpus/fee_estimates_file");
    for (const auto& f : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(f.path(), std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GE(seeds.size(), 8u);
    std::mt19937 rng(yelt_test::RandomSeed());
    for (const auto& seed : seeds) {
        FuzzFeeEstimatesFile(seed.data(), seed.size());
        for (int i = 0; i < 300; ++i) {
            std::vector<uint8_t> m = seed;
            const int edits = 1 + static_cast<int>(rng() % 4);
            for (int e = 0; e < edits && !m.empty(); ++e) {
                switch (rng() % 3) {
                case 0: m[rng() % m.size()] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
                case 1: m.resize(rng() % (m.size() + 1)); break;
                default:
                    m.insert(m.begin() + static_cast<long>(rng() % (m.size() + 1)), static_cast<uint8_t>(rng()));
                    break;
                }
            }
            FuzzFeeEstimatesFile(m.data(), m.size());
        }
    }
}
