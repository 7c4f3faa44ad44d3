// Feeds every harness its seed corpus (fuzz/corpus/<name>/), each file whole,
// in small edited copies and cut short at every length, so that every test run replays what the
// fuzzers start from. A harness whose check fails aborts this binary.
#include <fuzz/fuzz_targets.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

struct Target {
    const char* name;
    int (*run)(const uint8_t*, size_t);
};

#define YELT_FUZZ_ENTRY(name, function) Target{#name, function},
const std::vector<Target> kTargets = {YELT_FUZZ_TARGETS(YELT_FUZZ_ENTRY)};
#undef YELT_FUZZ_ENTRY

// Files longer than this are replayed whole only.
constexpr size_t kCutUpTo = 4096;
// Edited copies of each seed file fed to its harness.
constexpr int kMutationsPerFile = 500;

std::filesystem::path CorpusDir() { return std::filesystem::path(YELT_FUZZ_CORPUS_DIR); }

std::vector<uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CorpusReplay : public ::testing::TestWithParam<Target>
{
};

TEST_P(CorpusReplay, EveryFileWholeAndCut)
{
    // As under libFuzzer: start-up's contexts and hooks exist before any
    // harness runs, whichever harness comes first.
    FuzzInitialize();
    const Target& target = GetParam();
    const std::filesystem::path dir = CorpusDir() / target.name;
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir << " is missing";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    ASSERT_FALSE(files.empty()) << "no seed input in " << dir;
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        const std::vector<uint8_t> bytes = ReadFile(path);
        EXPECT_EQ(target.run(bytes.data(), bytes.size()), 0);
        // Small edits of the seed (bit flips, cuts, inserted bytes), the
        // same every run, reach the paths just beside the valid input.
        std::mt19937 rng(static_cast<uint32_t>(std::hash<std::string>()(path.filename().string())));
        for (int i = 0; i < kMutationsPerFile && !bytes.empty(); ++i) {
            std::vector<uint8_t> m = bytes;
            const int edits = 1 + static_cast<int>(rng() % 4);
            for (int e = 0; e < edits && !m.empty(); ++e) {
                switch (rng() % 3) {
                case 0: m[rng() % m.size()] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
                case 1: m.resize(rng() % (m.size() + 1)); break;
                default: m.insert(m.begin() + static_cast<long>(rng() % (m.size() + 1)), static_cast<uint8_t>(rng())); break;
                }
            }
            EXPECT_EQ(target.run(m.data(), m.size()), 0) << "mutation " << i;
        }
        if (bytes.size() > kCutUpTo) continue;
        for (size_t n = 0; n < bytes.size(); ++n) {
            // A copy of exactly n bytes, so that a sanitizer build sees any read past the end.
            const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
            EXPECT_EQ(target.run(cut.data(), cut.size()), 0) << "cut at " << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusReplay, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

TEST(CorpusFolders, EachNamesAHarness)
{
    std::set<std::string> names;
    for (const Target& t : kTargets) names.insert(t.name);
    for (const auto& entry : std::filesystem::directory_iterator(CorpusDir())) {
        EXPECT_TRUE(names.count(entry.path().filename().string())) << entry.path() << " has no harness";
    }
}

} // namespace
