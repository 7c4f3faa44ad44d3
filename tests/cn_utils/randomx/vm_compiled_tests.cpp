// Compiled machines against interpreted ones over many random programs:
// registers, scratchpad and rounding mode after every program, and the final
// hash, in light and full mode, with and without secure code pages.
#include <cn_utils/randomx/configuration.h>
#include <cn_utils/randomx/randomx.h>

#include <common/test_util.h>

#include "vm_compare.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace randomx;
using rx_test::Kind;
using rx_test::Machine;

namespace {

struct LockstepCase {
    const char* name;
    bool full;
    Kind kind;
    int inputs;  // eight programs each
};

void PrintTo(const LockstepCase& c, std::ostream* os)
{
    *os << c.name;
}

// Light machines compute every item from the cache (the interpreter slowly),
// so they get fewer inputs; the program code is the same in both modes, and
// the item routine has its own tests.
const LockstepCase kCases[] = {
    {"FullPlain", true, Kind::Compiled, 64},
    {"FullSecure", true, Kind::CompiledSecure, 64},
    {"LightPlain", false, Kind::Compiled, 4},
    {"LightSecure", false, Kind::CompiledSecure, 4},
};

Cache* LightCache()
{
    // Keyed on first use only: full-mode cases need no cache.
    static Cache* cache = [] {
        Cache* c = randomx_cache_new(RANDOMX_FLAG_DEFAULT);
        if (c != nullptr) {
            const std::string key = "lockstep key";
            randomx_cache_set_key(c, key.data(), key.size());
        }
        return c;
    }();
    return cache;
}

class CompiledVmLockstepTest : public ::testing::TestWithParam<LockstepCase> {};

} // namespace

TEST_P(CompiledVmLockstepTest, RandomProgramsMatchTheInterpreter)
{
    const LockstepCase c = GetParam();
    Cache* cache = nullptr;
    if (!c.full) {
        cache = LightCache();
        ASSERT_NE(cache, nullptr);
    }
    rx_test::RepeatingDataset dataset(0x1234);
    Machine reference = rx_test::MakeMachine(Kind::Interpreted, c.full, cache, dataset.get());
    Machine compiled = rx_test::MakeMachine(c.kind, c.full, cache, dataset.get());

    std::mt19937_64 rng(yelt_test::RandomSeed() + static_cast<uint64_t>(c.full) * 2 + (c.kind == Kind::CompiledSecure));
    for (int n = 0; n < c.inputs; ++n) {
        // The first input is empty; the rest random, up to a header's size and beyond.
        std::vector<uint8_t> input(n == 0 ? 0 : rng() % 160);
        for (uint8_t& b : input) b = static_cast<uint8_t>(rng());
        uint8_t stepped[32];
        ASSERT_TRUE(rx_test::SameHashSteps(reference, compiled, input.data(), input.size(), stepped)) << "input " << n;
        // The interface's hash of the compiled machine is the stepped one.
        uint8_t whole[32];
        randomx_vm_hash(compiled.vm.get(), input.data(), input.size(), whole);
        ASSERT_EQ(std::memcmp(whole, stepped, 32), 0) << "input " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, CompiledVmLockstepTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LockstepCase>& info) { return std::string(info.param.name); });
