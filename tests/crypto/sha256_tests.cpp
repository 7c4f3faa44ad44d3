/*
 * Checks SHA-256 both through CSha256Context and by calling the block transforms directly.
 * Expected digests come from sha256.json, from a model that pads the message itself, or from the
 * generic transform, which serves as the reference for the accelerated ones. The shared state is
 * the function pointer sha256::Transform: tests that swap it hold a TransformGuard, so later tests
 * find the earlier choice again. Deliberately broken transforms then show that the self-test can
 * fail, and a last group checks which implementation gets selected.
 */
#include <crypto/sha256.h>

#include <compat/cpuid.h>

#include "hash_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using yelt_test::ToHex;

namespace {

// Restores the process-wide transform when a test has swapped it.
class TransformGuard
{
public:
    TransformGuard() : m_saved(sha256::Transform) {}
    ~TransformGuard() { sha256::Transform = m_saved; }

private:
    Sha256Transform m_saved;
};

std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n)
{
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

// Message padding written out the way the standard describes it, run through
// the generic transform: an independent model of Update/Finish.
std::string ModelDigest(const std::vector<uint8_t>& msg)
{
    std::vector<uint8_t> padded = msg;
    // A 55-byte message is 56 bytes long after this marker, needs no zeros and ends as one block.
    // A 56-byte message becomes 57, is filled up to 120 and ends as two.
    padded.push_back(0x80);
    while (padded.size() % 64 != 56) padded.push_back(0);
    // Counts the message alone, in bits, so it must come from msg and not from the padded copy.
    const uint64_t bits = uint64_t(msg.size()) * 8;
    for (int i = 7; i >= 0; --i) padded.push_back(uint8_t(bits >> (8 * i)));
    uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    sha256::Sha256TransformGeneric(state, padded.data(), padded.size() / 64);
    uint8_t out[32];
    for (int i = 0; i < 8; ++i) {
        // State words are written most significant byte first: 0x6a09e667 becomes 6a 09 e6 67.
        for (int j = 0; j < 4; ++j) out[4 * i + j] = uint8_t(state[i] >> (24 - 8 * j));
    }
    return ToHex(out, 32);
}

struct NamedTransform {
    const char* name;
    Sha256Transform transform;
};

// Every transform this processor can run, the generic one first.
std::vector<NamedTransform> AvailableTransforms()
{
    // The names are more than labels: SelectionFollowsProcessor compares them with what
    // SelectSha256Implementation returns. Keep the order too, since AcceleratedTransforms drops
    // the first entry and that test takes the last.
    std::vector<NamedTransform> out{{"standard", sha256::Sha256TransformGeneric}};
    if (compat::HasSse41()) out.push_back({"sse4", sha256::Sha256TransformSse4});
    if (compat::HasShaNi() && compat::HasSse41()) out.push_back({"shani", sha256::Sha256TransformShaNi});
    return out;
}

// The transforms besides the generic one, each checked against it.
std::vector<NamedTransform> AcceleratedTransforms()
{
    std::vector<NamedTransform> out = AvailableTransforms();
    out.erase(out.begin());
    return out;
}

std::string DigestWith(Sha256Transform transform, const std::vector<uint8_t>& msg)
{
    // Must be constructed before the assignment below, or it would save the swapped pointer. It
    // restores the old one after the digest is computed, also when hashing throws.
    TransformGuard guard;
    sha256::Transform = transform;
    return hash_test::Digest<CSha256Context>(msg);
}

} // namespace

TEST(Sha256, PublishedVectors)
{
    hash_test::CheckPublishedVectors<CSha256Context>("sha256.json");
}

// PublishedVectors covers just the transform installed at the time; this repeats the vectors for
// each one the processor supports.
TEST(Sha256, PublishedVectorsWithEachTransform)
{
    const UniValue data = yelt_test::ReadJsonData("sha256.json");
    for (const NamedTransform& t : AvailableTransforms()) {
        for (size_t i = 0; i < data["vectors"].size(); ++i) {
            const UniValue& v = data["vectors"][i];
            EXPECT_EQ(DigestWith(t.transform, hash_test::MessageOf(v)), v["digest"].get_str())
                << t.name << " vector " << i;
        }
    }
}

TEST(Sha256, EmptyMessage)
{
    EXPECT_EQ(hash_test::Digest<CSha256Context>({}),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Sha256, PaddingAtEveryLengthMatchesModel)
{
    // Covers the 55/56 (one vs two padding blocks) and 63/64/65 edges several times over.
    std::mt19937 rng(yelt_test::RandomSeed());
    for (size_t len = 0; len <= 300; ++len) {
        const std::vector<uint8_t> msg = RandomBytes(rng, len);
        EXPECT_EQ(hash_test::Digest<CSha256Context>(msg), ModelDigest(msg)) << "length " << len;
    }
}

TEST(Sha256, TransformsAgreeOnRandomInput)
{
    const std::vector<NamedTransform> accelerated = AcceleratedTransforms();
    if (accelerated.empty()) GTEST_SKIP() << "processor runs only the generic transform";
    std::mt19937 rng(yelt_test::RandomSeed());
    std::vector<size_t> lengths;
    for (size_t len = 0; len <= 300; ++len) lengths.push_back(len);
    // The tails differ: 4095 leaves 63 bytes after its full blocks, 4096 leaves none and 65537
    // leaves one.
    for (size_t len : {4095, 4096, 65537, 1 << 20}) lengths.push_back(len);
    for (size_t len : lengths) {
        const std::vector<uint8_t> msg = RandomBytes(rng, len);
        const std::string want = DigestWith(sha256::Sha256TransformGeneric, msg);
        for (const NamedTransform& t : accelerated) {
            EXPECT_EQ(DigestWith(t.transform, msg), want) << t.name << " length " << len;
        }
    }
}

// Bypasses the context, so there is no padding and the chaining state need not be the standard
// initial value.
TEST(Sha256, TransformsAgreeFromRandomStatesAndOffsets)
{
    const std::vector<NamedTransform> accelerated = AcceleratedTransforms();
    if (accelerated.empty()) GTEST_SKIP() << "processor runs only the generic transform";
    std::mt19937 rng(yelt_test::RandomSeed());
    for (size_t blocks = 0; blocks <= 9; ++blocks) {
        // When the buffer starts on a 16-byte boundary, these offsets give every misalignment from
        // 0 to 15.
        for (size_t offset = 0; offset < 16; ++offset) {
            const std::vector<uint8_t> buf = RandomBytes(rng, offset + 64 * blocks);
            uint32_t start[8];
            for (uint32_t& w : start) w = uint32_t(rng());
            uint32_t want[8];
            std::memcpy(want, start, sizeof(want));
            sha256::Sha256TransformGeneric(want, buf.data() + offset, blocks);
            for (const NamedTransform& t : accelerated) {
                uint32_t got[8];
                // Each transform updates its state in place, so every one needs a fresh copy of
                // the same start.
                std::memcpy(got, start, sizeof(got));
                t.transform(got, buf.data() + offset, blocks);
                EXPECT_EQ(0, std::memcmp(want, got, sizeof(want)))
                    << t.name << ": " << blocks << " blocks at offset " << offset;
            }
        }
    }
}

namespace {

// Transforms with the kinds of fault the self-test exists to catch.
void TouchesStateOnZeroBlocks(uint32_t* s, const unsigned char* d, uint64_t n)
{
    s[0] ^= 1;
    if (n) sha256::Sha256TransformGeneric(s, d, n);
}
void OnlyFirstBlock(uint32_t* s, const unsigned char* d, uint64_t n)
{
    // Right for zero or one block, so only an input of several blocks exposes it.
    if (n) sha256::Sha256TransformGeneric(s, d, 1);
}
void AssumesAlignment(uint32_t* s, const unsigned char* d, uint64_t n)
{
    // Rounds the address down to a multiple of 16: one ending in hex 5 moves back five bytes and
    // the wrong data is hashed. Aligned input still gives the right result.
    const auto aligned = reinterpret_cast<const unsigned char*>(reinterpret_cast<uintptr_t>(d) & ~uintptr_t{15});
    sha256::Sha256TransformGeneric(s, n ? aligned : d, n);
}
void FlipsLastWord(uint32_t* s, const unsigned char* d, uint64_t n)
{
    sha256::Sha256TransformGeneric(s, d, n);
    // A single wrong bit in the eighth word, which a comparison of fewer words would miss.
    if (n) s[7] ^= 0x80000000u;
}

} // namespace

TEST(Sha256, SelfTestAcceptsEveryAvailableTransform)
{
    for (const NamedTransform& t : AvailableTransforms()) {
        EXPECT_TRUE(sha256::SelfTest(t.transform)) << t.name;
    }
}

// Complements the acceptance test above, which a self-test that returned true for everything would
// also pass.
TEST(Sha256, SelfTestRejectsFaultyTransforms)
{
    const struct {
        const char* name;
        Sha256Transform transform;
    } cases[] = {
        {"touches state on zero blocks", TouchesStateOnZeroBlocks},
        {"only first block", OnlyFirstBlock},
        {"assumes alignment", AssumesAlignment},
        {"flips last word", FlipsLastWord},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(sha256::SelfTest(c.transform)) << c.name;
    }
}

TEST(Sha256, SelectionFollowsProcessor)
{
    TransformGuard guard;
    const std::vector<uint8_t> msg(1000, 0x61);
    const std::string before = hash_test::Digest<CSha256Context>(msg);

    // Starts from a known pointer, so where an accelerated transform is available the checks below
    // pass only if the selection replaced it.
    sha256::Transform = sha256::Sha256TransformGeneric;
    const std::string name = SelectSha256Implementation();
    // The fastest available is the last one listed.
    const NamedTransform fastest = AvailableTransforms().back();
    EXPECT_EQ(name, fastest.name);
    EXPECT_EQ(sha256::Transform, fastest.transform);
    EXPECT_EQ(hash_test::Digest<CSha256Context>(msg), before);
}

TEST(Sha256, ResetAndCopy)
{
    hash_test::CheckResetAndCopy<CSha256Context>();
}
