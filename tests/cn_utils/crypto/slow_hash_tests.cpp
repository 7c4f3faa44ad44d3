/*
 * Computes whole CryptoNight hashes and compares them with known answers from a JSON file, with
 * each other, and with a final step rebuilt here from the lower-level calls. The two Hash helpers
 * carry most of the checks: one names the AES form and the way the random-math program runs, the
 * other uses the default entry point. Both return the digest as hex text, so results from
 * different paths compare as plain strings. Later tests cover argument clamping, prehashed input,
 * per-thread state and process-level conditions such as signals and refused execute permission.
 */
#include <cn_utils/crypto/blake256.h>
#include <cn_utils/crypto/groestl.h>
#include <cn_utils/crypto/jh.h>
#include <cn_utils/crypto/keccak.h>
#include <cn_utils/crypto/skein.h>
#include <cn_utils/crypto/slow_hash.h>
#include <cn_utils/crypto/slow_hash_core.h>
#include <cn_utils/crypto/slow_hash_internal.h>
#include <cn_utils/crypto/variant4_random_math.h>

#include "common/test_util.h"
#include "signal_storm.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using yelt_test::FromHex;
using yelt_test::ToHex;
using Bytes = std::vector<uint8_t>;

// The 0 after the variant says that the data is raw input, not a finished Keccak state. The result
// is 64 hex digits for the 32 output bytes.
std::string Hash(const Bytes& data, int variant, uint64_t height, CnAesForm aes,
                 CnRandomMathForm math = CnRandomMathForm::Compiled)
{
    uint8_t out[32];
    cryptonight_hash_using(data.data(), data.size(), out, variant, 0, height, aes, math);
    return ToHex(out, 32);
}

// Goes through the public entry point, which picks the AES form itself, so comparing it with the
// overload above also checks that choice.
std::string Hash(const Bytes& data, int variant, uint64_t height = 0)
{
    uint8_t out[32];
    cryptonight_slow_hash(data.data(), data.size(), out, variant, 0, height);
    return ToHex(out, 32);
}

std::vector<CnAesForm> AesForms()
{
    // Software comes first and hardware, if the processor has it, last. Tests that want a single
    // form take back(), which is therefore hardware wherever possible.
    std::vector<CnAesForm> forms = {CnAesForm::Software};
    if (cryptonight_hardware_aes_available()) forms.push_back(CnAesForm::Hardware);
    return forms;
}

const char* Name(CnAesForm f) { return f == CnAesForm::Hardware ? "hardware AES" : "software AES"; }

// A CryptoNote hashing blob's size and shape: longer than 43 bytes.
Bytes BlobLike()
{
    Bytes b(76);
    // The cast keeps the low eight bits: byte 0 is 5, byte 1 is 18, and byte 20 is 265 - 256 = 9.
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 13 + 5);
    return b;
}

// Every known answer in every form: both AES forms, and for variant 4 the
// random-math program both compiled and interpreted.
TEST(CryptoNight, KnownAnswersInEveryForm)
{
    if (!cryptonight_hardware_aes_available()) std::cout << "processor without AES instructions: software AES only\n";
    const UniValue file = yelt_test::ReadJsonData("cryptonight.json");
    const UniValue& vectors = file["vectors"];
    ASSERT_GE(vectors.size(), 5u);
    bool seen[5] = {false, false, false, false, false};
    for (size_t i = 0; i < vectors.size(); ++i) {
        const UniValue& v = vectors[i];
        const int variant = v["variant"].get_int();
        // Must stay ahead of the next line, because the variant indexes the five-element array.
        // Variant 3 is refused even though it would fit.
        ASSERT_TRUE(variant == 0 || variant == 1 || variant == 2 || variant == 4) << variant;
        seen[variant] = true;
        // A vector without a height is hashed at height 0.
        const uint64_t height = v["height"].isNull() ? 0 : uint64_t(v["height"].get_int64());
        const Bytes msg = FromHex(v["message_hex"].get_str());
        // Where the file gives the message as text too, it must match the hex, which catches a
        // slip in the test data before any hash is blamed.
        if (v.exists("message_ascii")) { ASSERT_EQ(std::string(msg.begin(), msg.end()), v["message_ascii"].get_str()); }
        const std::string& expected = v["hash"].get_str();
        for (CnAesForm aes : AesForms()) {
            EXPECT_EQ(Hash(msg, variant, height, aes, CnRandomMathForm::Compiled), expected)
                << v["name"].get_str() << ", " << Name(aes);
            if (variant == 4) {
                EXPECT_EQ(Hash(msg, variant, height, aes, CnRandomMathForm::Interpreted), expected)
                    << v["name"].get_str() << ", " << Name(aes) << ", interpreted";
            }
        }
        if (variant == 4) { EXPECT_NE(Hash(msg, variant, height + 1), expected) << "the height must matter"; }
        EXPECT_EQ(Hash(msg, variant, height), expected) << v["name"].get_str() << ", default form";
    }
    // The minimum count above could be met by vectors of one variant alone, so each variant is
    // checked for separately.
    for (int variant : {0, 1, 2, 4}) EXPECT_TRUE(seen[variant]) << "no known answer for variant " << variant;
}

// Beyond the one known answer per later variant: on a header-shaped blob the
// AES forms and the two ways of running the random-math program agree.
TEST(CryptoNight, AllFormsAgreeOnLaterVariants)
{
    const Bytes in = BlobLike();
    for (int variant : {1, 2}) {
        const std::string reference = Hash(in, variant, 0, CnAesForm::Software);
        for (CnAesForm aes : AesForms())
            EXPECT_EQ(Hash(in, variant, 0, aes), reference) << "variant " << variant << ", " << Name(aes);
    }
    // The reference uses software AES and the interpreter, while the loop uses the default
    // compiled form. Even with software AES alone, the two ways of running the program are still
    // compared.
    const std::string reference = Hash(in, 4, 1806260, CnAesForm::Software, CnRandomMathForm::Interpreted);
    for (CnAesForm aes : AesForms()) EXPECT_EQ(Hash(in, 4, 1806260, aes), reference) << "variant 4, " << Name(aes);
}

// The published hashes all end in Groestl; this reaches the other three.
// The final hash is picked by the low two bits of the first state byte, in
// the order BLAKE-256, Groestl-256, JH-256, Skein-512-256.
TEST(CryptoNight, FinalHashChosenByFirstStateByte)
{
    using Final = void (*)(const void*, size_t, uint8_t*);
    const Final table[4] = {ExtraHashBlake, ExtraHashGroestl, ExtraHashJh, ExtraHashSkein};
    std::vector<uint64_t> pad(CRYPTONIGHT_SCRATCHPAD_BYTES / 8);
    bool seen[4] = {false, false, false, false};
    int found = 0;
    // Inputs are tried until each of the four final hashes has come up once. With n below 256 the
    // second byte stays 0, so the inputs are {0, 0}, {1, 0} and so on.
    for (int n = 0; n < 256 && found < 4; ++n) {
        const Bytes in = {uint8_t(n), uint8_t(n >> 8)};
        alignas(16) uint64_t state[25];
        keccak_full_state(in.data(), in.size(), reinterpret_cast<uint8_t*>(state));
        // The braces value-initialise the fields that are not set below.
        CnCoreRun run{};
        run.state = state;
        run.scratchpad = pad.data();
        run.variant = 0;
        if (cryptonight_hardware_aes_available()) cryptonight_core_hardware(run);
        else cryptonight_core_software(run);
        // The order matters: Keccak fills the state, the core works on it, and one more
        // permutation follows before the first byte is read. Without this permutation the index
        // would come from the wrong state.
        keccak_state_permute(state);
        // A first byte of 0x06 gives 6 & 3 = 2, which selects JH.
        const int index = reinterpret_cast<const uint8_t*>(state)[0] & 3;
        if (seen[index]) continue;
        seen[index] = true;
        ++found;
        uint8_t expected[32];
        // The final hash covers all 200 bytes of the state, not just the part that held the input.
        table[index](state, sizeof(state), expected);
        EXPECT_EQ(Hash(in, 0), ToHex(expected, 32)) << "final hash " << index;
    }
    EXPECT_EQ(found, 4);
}

TEST(CryptoNight, VariantsDifferFromEachOther)
{
    const Bytes in = BlobLike();
    // Four results give six pairs, and each pair is compared below.
    const std::string v0 = Hash(in, 0), v1 = Hash(in, 1), v2 = Hash(in, 2), v4 = Hash(in, 4);
    EXPECT_NE(v0, v1);
    EXPECT_NE(v0, v2);
    EXPECT_NE(v0, v4);
    EXPECT_NE(v1, v2);
    EXPECT_NE(v1, v4);
    EXPECT_NE(v2, v4);
}

TEST(CryptoNight, OutOfRangeVariantsActAsNearestEnd)
{
    const Bytes in = BlobLike();
    const struct {
        int passed;
        // 3 lies as close to 4 as to 2 and is expected to act as 2. Values below 0 act as 0 and
        // values above 4 act as 4.
        int acts_as;
    } cases[] = {{-1, 0}, {INT_MIN, 0}, {3, 2}, {5, 4}, {INT_MAX, 4}};
    for (const auto& c : cases) EXPECT_EQ(Hash(in, c.passed, 77), Hash(in, c.acts_as, 77)) << c.passed;
}

TEST(CryptoNight, HeightMattersForVariant4Only)
{
    const Bytes in = BlobLike();
    for (int variant : {0, 1, 2}) EXPECT_EQ(Hash(in, variant, 0), Hash(in, variant, 1806260)) << variant;
    EXPECT_NE(Hash(in, 4, 1806260), Hash(in, 4, 1806261));
}

TEST(CryptoNight, PrehashedStateSkipsKeccak)
{
    const Bytes in = BlobLike();
    uint8_t state[KECCAK_STATE_BYTES];
    keccak_full_state(in.data(), in.size(), state);
    for (int variant : {0, 4}) {
        uint8_t out[32];
        // The 1 marks the input as a finished Keccak state. The result must equal hashing the raw
        // bytes, for which the state is computed inside the call.
        cryptonight_slow_hash(state, sizeof(state), out, variant, 1, 5);
        EXPECT_EQ(ToHex(out, 32), Hash(in, variant, 5)) << variant;
    }
}

TEST(CryptoNight, SameResultAcrossCallsAndThreads)
{
    const Bytes in = BlobLike();
    const std::string first = Hash(in, 4, 99);
    EXPECT_EQ(Hash(in, 4, 99), first);
    std::string a, b;
    std::thread ta([&] { a = Hash(in, 4, 99); });
    std::thread tb([&] { b = Hash(in, 4, 99); });
    // Both joins come before a and b are read, since the threads write those strings without a
    // lock.
    ta.join();
    tb.join();
    EXPECT_EQ(a, first);
    EXPECT_EQ(b, first);
}

TEST(CryptoNight, ThreadStateCanBeReleasedAndRemade)
{
    const Bytes in = BlobLike();
    const std::string before = Hash(in, 4, 3);
    cryptonight_free_thread_state();
    cryptonight_free_thread_state(); // nothing left to release
    // No allocation call precedes this hash, so hashing has to set up whatever it needs after a
    // release.
    EXPECT_EQ(Hash(in, 4, 3), before);
    cryptonight_allocate_thread_state();
    cryptonight_allocate_thread_state(); // already there
    EXPECT_EQ(Hash(in, 4, 3), before);
}

TEST(CryptoNight, Variant1NeedsFortyThreeBytes)
{
    // In this style the death test runs in a freshly executed copy of the test program instead of
    // a bare fork, which is more dependable when threads have been used.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Bytes in = BlobLike();
    // 42 bytes is one short of the limit and must end the process with exit code 1; the 43 bytes
    // below must give a normal digest.
    const Bytes short_input(in.begin(), in.begin() + 42);
    EXPECT_EXIT(Hash(short_input, 1), ::testing::ExitedWithCode(1),
                "^Cryptonight variant 1 needs at least 43 bytes of data$");
    const Bytes enough(in.begin(), in.begin() + 43);
    EXPECT_EQ(Hash(enough, 1).size(), 64u);
}

TEST(CryptoNight, SoftwareAesEnvironmentValues)
{
    // The comparison is case-sensitive: "no" leaves software AES off, but "NO" turns it on, as
    // does "yes".
    const struct {
        const char* value;
        bool software;
    } cases[] = {{nullptr, false}, {"0", false}, {"no", false}, {"1", true}, {"yes", true}, {"", true}, {"NO", true}};
    for (const auto& c : cases)
        EXPECT_EQ(cryptonight_software_aes_requested(c.value), c.software) << (c.value ? c.value : "(unset)");
}

// A whole variant-4 hash, its program running as generated code, under a
// stream of signals: it must neither crash nor change the result.
TEST(CryptoNight, Variant4HashSurvivesSignals)
{
    const Bytes in = BlobLike();
    const CnAesForm aes = AesForms().back();
    // Computed before the storm starts, so the reference comes from an undisturbed run.
    const std::string expected = Hash(in, 4, 1806260, aes, CnRandomMathForm::Compiled);
    std::string got;
    int seen = 0;
    {
        SignalStorm storm;
        got = Hash(in, 4, 1806260, aes, CnRandomMathForm::Compiled);
        // Read while the storm is still alive; the next storm resets the shared counter.
        seen = SignalStorm::Seen();
    }
    EXPECT_GT(seen, 0) << "no signal arrived during the hash";
    EXPECT_EQ(got, expected);
}

// Where the system refuses execute permission, the program must still run
// (interpreted) and give the same hash. A child process makes the kernel
// refuse it (memory-deny-write-execute), so the rest of the suite keeps
// its executable pages.
TEST(CryptoNight, Variant4WithoutExecutablePages)
{
    const Bytes in = BlobLike();
    const CnAesForm aes = AesForms().back();
    const std::string expected = Hash(in, 4, 1806260, aes, CnRandomMathForm::Compiled);
    // The child reports by exit code: 0 for an equal hash, 1 for a different one, 2 if an
    // executable page was handed out, and 77 if the kernel rejects the request.
    constexpr int kSetMdwe = 65, kRefuseExecGain = 1, kUnsupported = 77;
    // Empties the stdio buffers before the fork, so the child holds no copy of pending output that
    // could be printed twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        if (prctl(kSetMdwe, kRefuseExecGain, 0, 0, 0) != 0) _exit(kUnsupported);
        // The fork copied this thread's state from the parent, which has already run a compiled
        // hash. Releasing it makes the hash below set itself up again under the restriction.
        cryptonight_free_thread_state();
        cryptonight_r_instruction program[CRYPTONIGHT_R_PROGRAM_SIZE];
        (void)cryptonight_r_generate_program(program, 1806260);
        CryptonightRCodePage page;
        if (page.Load(program) != nullptr) _exit(2);
        // _exit ends the child at once, without running exit handlers or the remaining tests in
        // the copied process.
        _exit(Hash(in, 4, 1806260, aes, CnRandomMathForm::Compiled) == expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // Has to come before the two checks below, since 77 is not 0 and would otherwise count as a
    // failure.
    if (WEXITSTATUS(status) == kUnsupported) GTEST_SKIP() << "the kernel cannot refuse execute permission";
    EXPECT_NE(WEXITSTATUS(status), 2) << "an executable page was handed out";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the interpreted hash differs";
}

} // namespace
