#include <cn_utils/crypto/random.h>

#include <cn_utils/crypto/keccak.h>
#include <compat/osrandom.h>
#include <support/cleanse.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Assertions name this unit's own source.
[[noreturn]] void RandomAssertFail(const char* expr, int line)
{
    std::fprintf(stderr, "Assertion failed: %s (cn_utils/crypto/random: %d)\n", expr, line);
    std::abort();
}
#define RANDOM_CHECK(cond)                                       \
    do {                                                         \
        if (!(cond)) RandomAssertFail(#cond, __LINE__);          \
    } while (0)

// 0 before start-up and after clean-up, 1 idle, 2 while drawing.
int curstate = 0;
uint64_t state[25];

void ReadState(uint8_t* out, size_t n)
{
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(state[i / 8] >> (8 * (i % 8)));
}

// Seeds the state when the program starts and wipes it when it ends.
struct GeneratorLifetime {
    GeneratorLifetime()
    {
        uint8_t seed[32];
        if (!compat::ReadKernelRandom(seed, sizeof(seed))) {
            std::fputs("Failed to read randomness, aborting\n", stderr);
            std::abort();
        }
        std::memset(state, 0, sizeof(state));
        for (size_t i = 0; i < sizeof(seed); ++i) state[i / 8] |= static_cast<uint64_t>(seed[i]) << (8 * (i % 8));
        CleanseMemory(seed, sizeof(seed));
        curstate = 1;
    }
    ~GeneratorLifetime()
    {
        RANDOM_CHECK(curstate == 1);
        curstate = 0;
        CleanseMemory(state, sizeof(state));
    }
};

GeneratorLifetime g_generator_lifetime;

} // namespace

void keccak_random_bytes(size_t count, uint8_t* out)
{
    RANDOM_CHECK(curstate == 1);
    curstate = 2;
    while (count > 0) {
        keccak_state_permute(state);
        const size_t n = count < KECCAK_FAST_RATE ? count : KECCAK_FAST_RATE;
        ReadState(out, n);
        out += n;
        count -= n;
    }
    RANDOM_CHECK(curstate == 2);
    curstate = 1;
}

void TEST_keccak_random_state(uint8_t out200[200])
{
    RANDOM_CHECK(curstate == 1);
    ReadState(out200, 200);
}
