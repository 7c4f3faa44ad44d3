/*
 * Checks the software AES round, the key expansion and the context that holds the expanded key.
 * Keys go in through aes_key_import_raw, and the tests then read the round keys directly from
 * ctx->key. Results are compared with FIPS-197 vectors, with the processor's own AES instruction
 * where there is one, and with each other. The last tests cover result codes and what a failed or
 * repeated import does to the installed key.
 */
#include <cn_utils/crypto/oaes.h>
#include <compat/cpuid.h>

#include "common/test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <wmmintrin.h>

namespace {

using yelt_test::FromHex;
using yelt_test::ToHex;
using Bytes = std::vector<uint8_t>;

// The result points into vectors, so the caller has to keep the parsed file alive. If the kind is
// missing, the test is marked failed and a static null value is returned, so the reference stays
// valid.
const UniValue& FindVector(const UniValue& vectors, const std::string& kind)
{
    for (size_t i = 0; i < vectors.size(); ++i)
        if (vectors[i]["kind"].get_str() == kind) return vectors[i];
    ADD_FAILURE() << "no vector of kind " << kind;
    static const UniValue none;
    return none;
}

struct ContextDeleter {
    // aes_context_free wants the address of the pointer, so it is given that of the local copy c.
    void operator()(aes_context* c) const { (void)aes_context_free(&c); }
};
using ContextPtr = std::unique_ptr<aes_context, ContextDeleter>;

ContextPtr NewContext()
{
    ContextPtr ctx(aes_context_new());
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_NE(ctx, nullptr);
    return ctx;
}

TEST(SoftAes, KeyExpansionMatchesFips197Schedule)
{
    const UniValue file = yelt_test::ReadJsonData("aes256_block.json");
    const UniValue& v = FindVector(file["vectors"], "key_expansion");
    const Bytes key = FromHex(v["cipher_key"].get_str());
    std::string schedule;
    for (size_t i = 0; i < v["w"].size(); ++i) schedule += v["w"][i].get_str();

    ContextPtr ctx = NewContext();
    ASSERT_EQ(aes_key_import_raw(ctx.get(), key.data(), key.size()), AES_RET_SUCCESS);
    const aes_key_record& rec = *ctx->key;
    EXPECT_EQ(rec.key_length, 32u);
    EXPECT_EQ(rec.key_words, 8u);
    EXPECT_EQ(rec.round_keys, 15u);
    // 15 round keys of 16 bytes. This one is an ASSERT because the next line reads that many
    // bytes.
    ASSERT_EQ(rec.expanded_length, 240u);
    EXPECT_EQ(ToHex(rec.expanded.get(), rec.expanded_length), schedule);
    EXPECT_EQ(ToHex(rec.key.get(), rec.key_length), ToHex(key));
}

// FIPS-197 C.3 prints the state of every round: a full round takes the
// start of round r to the start of round r + 1 under round key r.
TEST(SoftAes, RoundMatchesFips197RoundStates)
{
    const UniValue file = yelt_test::ReadJsonData("aes256_block.json");
    const UniValue& v = FindVector(file["vectors"], "cipher_example_with_round_states");
    const UniValue& rounds = v["cipher_encrypt_rounds"];
    int checked = 0;
    // Round 0 only mixes in the first key, so full rounds start at 1. The bound keeps rounds[r +
    // 1] inside the list.
    for (size_t r = 1; r + 1 < rounds.size(); ++r) {
        if (rounds[r]["m_col"].isNull()) continue; // the last round has no MixColumns
        const Bytes start = FromHex(rounds[r]["start"].get_str());
        const Bytes key = FromHex(rounds[r]["k_sch"].get_str());
        const Bytes next = FromHex(rounds[r + 1]["start"].get_str());
        uint8_t out[16];
        soft_aes_round(start.data(), out, key.data());
        EXPECT_EQ(ToHex(out, 16), ToHex(next)) << "round " << r;
        // In place as well.
        uint8_t block[16];
        std::memcpy(block, start.data(), 16);
        soft_aes_round(block, block, key.data());
        EXPECT_EQ(ToHex(block, 16), ToHex(next)) << "round " << r << " in place";
        ++checked;
    }
    // AES-256 has 14 rounds and the last is skipped, which leaves 13. The count catches vector
    // data that made the loop skip more.
    EXPECT_EQ(checked, 13);

    // The round keys of C.3 are the expansion of its key.
    ContextPtr ctx = NewContext();
    const Bytes key = FromHex(v["key"].get_str());
    ASSERT_EQ(aes_key_import_raw(ctx.get(), key.data(), key.size()), AES_RET_SUCCESS);
    for (size_t r = 0; r < rounds.size(); ++r)
        EXPECT_EQ(ToHex(ctx->key->expanded.get() + 16 * r, 16), rounds[r]["k_sch"].get_str()) << r;
}

TEST(SoftAes, TenRoundsAreTenSingleRounds)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    ContextPtr ctx = NewContext();
    for (int n = 0; n < 20; ++n) {
        uint8_t key[32], block[16];
        for (uint8_t& b : key) b = uint8_t(rng());
        for (uint8_t& b : block) b = uint8_t(rng());
        ASSERT_EQ(aes_key_import_raw(ctx.get(), key, 32), AES_RET_SUCCESS);
        const uint8_t* keys = ctx->key->expanded.get();
        uint8_t expected[16];
        std::memcpy(expected, block, 16);
        // The ten rounds use round keys 0 to 9, the first 160 bytes of the schedule, with no key
        // mixed in beforehand and no shortened last round.
        for (int r = 0; r < 10; ++r) soft_aes_round(expected, expected, keys + 16 * r);
        uint8_t got[16];
        soft_aes_ten_rounds(block, got, keys);
        EXPECT_EQ(ToHex(got, 16), ToHex(expected, 16));
        // The in-place call comes last because it overwrites block, the input of the calls before
        // it.
        soft_aes_ten_rounds(block, block, keys);
        EXPECT_EQ(ToHex(block, 16), ToHex(expected, 16));
    }
}

// The target attribute allows AES instructions in this function alone, whatever flags the rest is
// built with. A caller must first check that the processor has them. The unaligned loads and store
// accept plain byte arrays.
__attribute__((target("aes,sse2"))) void HardwareRound(const uint8_t* in, uint8_t* out, const uint8_t* key)
{
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_aesenc_si128(x, k));
}

TEST(SoftAes, RoundAgreesWithAesInstruction)
{
    if (!compat::HasAesNi()) GTEST_SKIP() << "processor without AES instructions";
    std::mt19937 rng(yelt_test::RandomSeed());
    for (int n = 0; n < 1000; ++n) {
        uint8_t in[16], key[16];
        for (uint8_t& b : in) b = uint8_t(rng());
        for (uint8_t& b : key) b = uint8_t(rng());
        uint8_t soft[16], hard[16];
        soft_aes_round(in, soft, key);
        HardwareRound(in, hard, key);
        ASSERT_EQ(ToHex(soft, 16), ToHex(hard, 16));
    }
}

TEST(SoftAes, ImportResultCodes)
{
    ContextPtr ctx = NewContext();
    EXPECT_EQ(ctx->mode, AES_MODE_CBC);
    EXPECT_EQ(ctx->key, nullptr);

    uint8_t first[32], second[32], odd[20];
    for (int i = 0; i < 32; ++i) {
        first[i] = uint8_t(i);
        // Differs from first in every byte, since the upper four bits are flipped.
        second[i] = uint8_t(0xF0 ^ i);
    }
    std::memset(odd, 7, sizeof(odd));

    EXPECT_EQ(aes_key_import_raw(nullptr, first, 32), AES_RET_ARG1);
    EXPECT_EQ(aes_key_import_raw(ctx.get(), nullptr, 32), AES_RET_ARG2);
    ASSERT_EQ(aes_key_import_raw(ctx.get(), first, 32), AES_RET_SUCCESS);
    // Kept as text, since a later import may replace the buffer it was read from.
    const std::string first_schedule = ToHex(ctx->key->expanded.get(), ctx->key->expanded_length);

    // A bad length leaves the installed key as it was.
    for (size_t len : {0, 15, 20, 33}) {
        // 20 is a multiple of 4 but still not an AES key size. 33 is more than odd holds, so the
        // length has to be refused before the key is read.
        EXPECT_EQ(aes_key_import_raw(ctx.get(), odd, len), AES_RET_ARG3) << len;
        ASSERT_NE(ctx->key, nullptr);
        EXPECT_EQ(ToHex(ctx->key->expanded.get(), ctx->key->expanded_length), first_schedule);
    }

    // A second key replaces the first.
    ASSERT_EQ(aes_key_import_raw(ctx.get(), second, 32), AES_RET_SUCCESS);
    EXPECT_NE(ToHex(ctx->key->expanded.get(), ctx->key->expanded_length), first_schedule);
    // An AES-256 schedule begins with the key itself.
    EXPECT_EQ(ToHex(ctx->key->expanded.get(), 32), ToHex(second, 32));

    // The shorter key sizes expand to their own number of round keys.
    for (size_t len : {16, 24}) {
        ASSERT_EQ(aes_key_import_raw(ctx.get(), first, len), AES_RET_SUCCESS) << len;
        // 16 bytes give 11 round keys (176 bytes) and 24 give 13 (208 bytes).
        EXPECT_EQ(ctx->key->round_keys, len / 4 + 7);
        EXPECT_EQ(ctx->key->expanded_length, 16 * (len / 4 + 7));
    }
}

TEST(SoftAes, ContextFree)
{
    // A null argument is an error, while a pointer to a null context counts as success.
    EXPECT_EQ(aes_context_free(nullptr), AES_RET_ARG1);
    aes_context* none = nullptr;
    EXPECT_EQ(aes_context_free(&none), AES_RET_SUCCESS);
    // A raw pointer here, since the test frees the context itself and a ContextPtr would free it a
    // second time.
    aes_context* ctx = aes_context_new();
    ASSERT_NE(ctx, nullptr);
    uint8_t key[32] = {1};
    ASSERT_EQ(aes_key_import_raw(ctx, key, 32), AES_RET_SUCCESS);
    EXPECT_EQ(aes_context_free(&ctx), AES_RET_SUCCESS);
    EXPECT_EQ(ctx, nullptr);
}

} // namespace
