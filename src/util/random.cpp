/*
 * Produces random values at three levels. Ordinary draws come straight from the OpenSSL pool and
 * are fitted to a range by rejection. Strong draws hash pool, kernel and, when available, hardware
 * bytes with a private 32-byte state and counter; each such hash replaces the state, and timing
 * values enter it the same way. CFastRandom stretches one key into a stream and serves numbers
 * from its buffers. A static object prepares OpenSSL before main, and DetectRdRand has to run
 * before the first strong draw.
 */
#include <util/random.h>

#include <compat/assertions.h>

#include <compat/cpuid.h>
#include <compat/osrandom.h>
#include <crypto/sha512.h>
#include <support/cleanse.h>
#include <support/lockedpool.h>
#include <util/logging.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace {

unsigned char g_rngState[32] = {0};
uint64_t g_rngCounter = 0;
std::mutex g_rngStateLock;

bool g_rdrandSupported = false;
std::atomic<bool> hwrand_initialized{false};

void SleepOneMillisecond()
{
    // std::this_thread::sleep_for resumes after signals and is no
    // thread-interruption point, which is what the entropy steps want.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Hashes the private state and counter into ctx, advances the counter,
// finishes ctx into digest and keeps its upper half as the new state.
void UpdateRngState(CSha512Context& ctx, unsigned char digest[64])
{
    // State and counter are read, hashed and replaced under one lock; otherwise two threads could
    // hash the same pair and produce related output.
    std::lock_guard<std::mutex> lock(g_rngStateLock);
    unsigned char counter[8];
    const uint64_t c = g_rngCounter;
    for (int i = 0; i < 8; ++i) counter[i] = static_cast<unsigned char>(c >> (8 * i));
    ctx.Update(g_rngState, sizeof(g_rngState));
    ctx.Update(counter, sizeof(counter));
    ++g_rngCounter;
    ctx.Finish(digest);
    std::memcpy(g_rngState, digest + 32, 32);
}

void LogLockedPoolNotice(const std::string& message)
{
    DebugLogWrite(message);
}

// Runs before main: OpenSSL never reads its configuration file, the pool gets
// a first sample of the cycle counter, and the locked pool reports through
// the debug log. (OpenSSL 3 locks itself and has no screen seeding.)
struct RandomStartup {
    RandomStartup()
    {
        OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
        AddCycleCounterToPool();
        SetLockedPoolNoticeHook(&LogLockedPoolNotice);
    }
} g_randomStartup;

} // namespace

void AbortOnRandomFailure()
{
    DebugLogWrite("Failed to read randomness, aborting\n");
    std::abort();
}

void FillRandomBytes(unsigned char* buf, size_t n)
{
    // RAND_bytes takes an int count, so very large requests go in pieces.
    while (n > 0) {
        // 2^30 fits in an int; a 3 GiB request takes three rounds, and n = 0 leaves buf untouched.
        const size_t chunk = n < (size_t(1) << 30) ? n : (size_t(1) << 30);
        if (RAND_bytes(buf, static_cast<int>(chunk)) != 1) AbortOnRandomFailure();
        buf += chunk;
        n -= chunk;
    }
}

uint64_t GetRandomBelow(uint64_t max)
{
    if (max == 0) return 0;
    // The largest multiple of max that fits, so that each remainder is equally likely. For max =
    // 10 it is 2^64 - 6, and the six values from there up are drawn again; without that, 0 to 5
    // would come up slightly more often.
    const uint64_t bound = (UINT64_MAX / max) * max;
    uint64_t v;
    do {
        unsigned char b[8];
        FillRandomBytes(b, sizeof(b));
        std::memcpy(&v, b, sizeof(v));
    } while (v >= bound);
    return v % max;
}

int GetRandomIntBelow(int max)
{
    // A negative max would become a huge unsigned number in the cast below.
    if (max <= 0) return 0;
    return static_cast<int>(GetRandomBelow(static_cast<uint64_t>(max)));
}

uint256 RandomHash256()
{
    uint256 h;
    FillRandomBytes(h.begin(), h.size());
    return h;
}

void ReadOsRandom(unsigned char out[32])
{
    if (!compat::ReadKernelRandom(out, 32)) AbortOnRandomFailure();
}

void AddCycleCounterToPool()
{
    uint64_t tsc = compat::ReadCycleCounter();
    RAND_add(&tsc, sizeof(tsc), 1.5);
    CleanseMemory(&tsc, sizeof(tsc));
}

void DetectRdRand()
{
    if (compat::HasRdRand()) {
        DebugLogWrite("Using RdRand as an additional entropy source\n");
        g_rdrandSupported = true;
    }
    // Set even without RDRAND: the flag tells that the probe ran, not what it found.
    hwrand_initialized.store(true, std::memory_order_seq_cst);
}

void FillStrongRandomBytes(unsigned char* out, size_t n)
{
    const size_t num = n;
    // Of the 64 digest bytes the first 32 may go to the caller and the last 32 become the next
    // private state, so a larger n would hand out part of that state.
    assert(num <= 32);
    CSha512Context ctx;
    unsigned char buf[64];

    AddCycleCounterToPool();

    if (RAND_bytes(buf, 32) != 1) AbortOnRandomFailure();
    ctx.Update(buf, 32);

    ReadOsRandom(buf);
    ctx.Update(buf, 32);

    // Drawing before the hardware probe would silently skip a source.
    const bool hwrand_initialized_now = hwrand_initialized.load(std::memory_order_relaxed);
    assert(hwrand_initialized_now && "hwrand_initialized");
    if (g_rdrandSupported) {
        uint64_t hw[4];
        // A failed hardware read is skipped, not fatal: pool and kernel bytes are already in the
        // hash.
        if (compat::ReadHardwareRandom4(hw)) {
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 8; ++j) buf[8 * i + j] = static_cast<unsigned char>(hw[i] >> (8 * j));
            ctx.Update(buf, 32);
        }
        CleanseMemory(hw, sizeof(hw));
    }

    UpdateRngState(ctx, buf);
    if (n > 0) std::memcpy(out, buf, n);
    CleanseMemory(buf, sizeof(buf));
}

void MixIntoRngState(uint64_t value)
{
    CSha512Context ctx;
    unsigned char bytes[8];
    // The length, 8, is hashed ahead of the value, both with the lowest byte first: a value of
    // 0x0102 goes in as 2, 1 and six zeros.
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(uint64_t(8) >> (8 * i));
    ctx.Update(bytes, 8);
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    ctx.Update(bytes, 8);
    unsigned char digest[64];
    UpdateRngState(ctx, digest);
    CleanseMemory(digest, sizeof(digest));
    CleanseMemory(bytes, sizeof(bytes));
}

void SeedAfterShortSleep()
{
    uint64_t before = compat::ReadCycleCounter();
    SleepOneMillisecond();
    uint64_t after = compat::ReadCycleCounter();
    MixIntoRngState(before);
    MixIntoRngState(after);
    CleanseMemory(&before, sizeof(before));
    CleanseMemory(&after, sizeof(after));
}

bool CheckOsRandomness()
{
    uint64_t start = compat::ReadCycleCounter();
    bool seen[32] = {false};
    int seenCount = 0;
    for (int tries = 0; tries < 1024 && seenCount < 32; ++tries) {
        unsigned char buf[32] = {0};
        ReadOsRandom(buf);
        for (int i = 0; i < 32; ++i) {
            // A working source yields a zero byte about once in 256, so a single read proves
            // little. Positions are ticked off over many reads, and only one that stays zero
            // throughout fails the test.
            if (buf[i] != 0 && !seen[i]) {
                seen[i] = true;
                ++seenCount;
            }
        }
        CleanseMemory(buf, sizeof(buf));
    }
    if (seenCount < 32) return false;

    SleepOneMillisecond();
    uint64_t stop = compat::ReadCycleCounter();
    if (stop == start) return false;
    RAND_add(&start, sizeof(start), 1.0);
    RAND_add(&stop, sizeof(stop), 1.0);
    return true;
}

// No key is drawn yet, so a copy made before the first output later draws a key of its own.
CFastRandom::CFastRandom() : m_requiresSeed(true) {}

CFastRandom::CFastRandom(const uint256& seed) : m_requiresSeed(false)
{
    m_stream.LoadKey(seed.begin(), 32);
}

CFastRandom::CFastRandom(DeterministicTag) : m_requiresSeed(false)
{
    const unsigned char zero[32] = {0};
    m_stream.LoadKey(zero, 32);
}

CFastRandom CFastRandom::ForTestsDeterministic()
{
    return CFastRandom(DeterministicTag{});
}

void CFastRandom::Reseed()
{
    uint256 key = RandomHash256();
    m_stream.LoadKey(key.begin(), 32);
    CleanseMemory(key.begin(), key.size());
    m_requiresSeed = false;
}

void CFastRandom::FillByteBuffer()
{
    if (m_requiresSeed) Reseed();
    m_stream.Keystream(m_bytes, sizeof(m_bytes));
    m_bytesLeft = sizeof(m_bytes);
}

uint64_t CFastRandom::Next64()
{
    if (m_bytesLeft < 8) FillByteBuffer();
    // Unread bytes sit at the end: with 24 left, reading starts at m_bytes + 40.
    const unsigned char* p = m_bytes + 64 - m_bytesLeft;
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    m_bytesLeft -= 8;
    return v;
}

uint256 CFastRandom::NextHash256()
{
    // The refill drops a shorter rest: after five Next64 calls, 24 bytes remain and go unused.
    if (m_bytesLeft < 32) FillByteBuffer();
    uint256 h;
    std::memcpy(h.begin(), m_bytes + 64 - m_bytesLeft, 32);
    m_bytesLeft -= 32;
    return h;
}

uint64_t CFastRandom::NextBits(int n)
{
    if (n <= 0) return 0;
    if (n > 64) n = 64;
    if (n > 32) return Next64() >> (64 - n);
    // Too few leftover bits are dropped, not joined to new ones: with n = 30, one 64-bit word
    // serves two calls and its last 4 bits are lost.
    if (m_bitsLeft < n) {
        m_bits = Next64();
        m_bitsLeft = 64;
    }
    const uint64_t v = m_bits & ((uint64_t(1) << n) - 1);
    m_bits >>= n;
    m_bitsLeft -= n;
    return v;
}

uint64_t CFastRandom::NextBelow(uint64_t range)
{
    if (range <= 1) return 0;
    const uint64_t top = range - 1;
    int bits = 0;
    // Counts the bits of top. For range = 6, top is 5 and needs 3 bits; draws of 6 and 7 are
    // repeated, so fewer than half are rejected on average.
    for (uint64_t t = top; t != 0; t >>= 1) ++bits;
    uint64_t v;
    do {
        v = NextBits(bits);
    } while (v > top);
    return v;
}

std::vector<unsigned char> CFastRandom::NextBytes(size_t n)
{
    if (m_requiresSeed) Reseed();
    std::vector<unsigned char> out(n);
    if (n > 0) m_stream.Keystream(out.data(), n);
    return out;
}
