/*
 * Pins the AES-based generators and hash to data they do not produce themselves: BLAKE2b digests,
 * tables in randomx.json and FIPS-197 round states. The lane models apply softAesEncryptRound and
 * softAesDecryptRound to 16-byte lanes of a 64-byte state, so they prove only which lane meets
 * which key in which order; the FIPS-197 test is what vouches for the rounds. The template
 * argument true picks the software path and false the hardware path, and the two are compared with
 * each other only where the processor has AES instructions.
 */
#include <cn_utils/randomx/aes_hash.h>
#include <cn_utils/randomx/blake2b.h>

#include <common/test_util.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace randomx;
using yelt_test::FromHex;
using yelt_test::ToHex;

namespace {

using Bytes = std::vector<uint8_t>;

// Parsed on the first call and kept until the program ends, so tests may hold references into the
// returned tree.
const UniValue& RandomxData()
{
    static const UniValue data = yelt_test::ReadJsonData("randomx.json");
    return data;
}

Bytes Blake(const std::string& text, size_t outLen)
{
    Bytes out(outLen);
    // EXPECT rather than ASSERT, because gtest's fatal macros compile only in functions returning
    // void. A failed digest is recorded and the buffer is still returned.
    EXPECT_EQ(blake2bDigest(out.data(), outLen, text.data(), text.size(), nullptr, 0), 0);
    return out;
}

// Row r starts at byte 16 * r of the result, which ModelFill relies on when it takes &keys[16 *
// k].
Bytes Concat(const uint8_t (*rows)[16], size_t count)
{
    Bytes out;
    for (size_t i = 0; i < count; ++i) out.insert(out.end(), rows[i], rows[i] + 16);
    return out;
}

// Joins numbered hex fields in index order: prefix "key" with count 4 reads key0 to key3.
Bytes ConcatJson(const UniValue& obj, const std::string& prefix, int count)
{
    Bytes out;
    for (int i = 0; i < count; ++i) {
        const Bytes b = FromHex(obj[prefix + std::to_string(i)].get_str());
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

Bytes RandomBytes(std::mt19937& rng, size_t n)
{
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
}

// One lane step as the published tables describe it: "AES encrypt" or
// "AES decrypt" with a named key.
void LaneRound(uint8_t* lane, const std::string& op, const uint8_t* key)
{
    // FAIL ends only this helper: the lane stays unchanged and the caller goes on with its loop,
    // though the test is marked failed.
    if (op == "AES encrypt")
        softAesEncryptRound(lane, key);
    else if (op == "AES decrypt")
        softAesDecryptRound(lane, key);
    else
        FAIL() << "unknown operation " << op;
}

// Generators built lane by lane from the published per-iteration tables.
Bytes ModelFill(const UniValue& gen, const Bytes& keys, Bytes& state, size_t size, bool oneRound)
{
    // The state is advanced in place, so on return it holds the last block produced, ready to
    // compare with a state the library wrote back. Size must be a multiple of 64, or the output
    // would be longer than asked.
    const UniValue& steps = gen["per_iteration"];
    Bytes out;
    for (size_t off = 0; off < size; off += 64) {
        for (size_t col = 0; col < 4; ++col) {
            const UniValue& step = steps[col];
            EXPECT_EQ(step["column"].get_int(), static_cast<int>(col));
            const std::string op = step["operation"].get_str();
            if (oneRound) {
                // Dropping the three-letter prefix leaves the index: "key2" gives k = 2, the key
                // at bytes 32 to 47.
                const int k = std::stoi(step["key"].get_str().substr(3));
                LaneRound(&state[16 * col], op, &keys[16 * k]);
            } else {
                // Here a lane gets one round per listed key, with the same operation throughout.
                // The rounds do not commute, so the list order must be kept.
                const UniValue& order = step["keys_in_order"];
                for (size_t r = 0; r < order.size(); ++r) {
                    const int k = std::stoi(order[r].get_str().substr(3));
                    LaneRound(&state[16 * col], op, &keys[16 * k]);
                }
            }
        }
        // A block is emitted only after its four lanes have moved on, and the next iteration
        // starts from that same state.
        out.insert(out.end(), state.begin(), state.end());
    }
    return out;
}

} // namespace

TEST(AesHashTest, PublishedKeysMatchTheirGeneratingFormulas)
{
    const UniValue& d = RandomxData();
    const Bytes g1 = Blake("RandomX AesGenerator1R keys", 64);
    Bytes g4 = Blake("RandomX AesGenerator4R keys 0-3", 64);
    const Bytes g4b = Blake("RandomX AesGenerator4R keys 4-7", 64);
    // The eight keys come from two separate 64-byte digests, four keys in each, joined in index
    // order.
    g4.insert(g4.end(), g4b.begin(), g4b.end());
    const Bytes hs = Blake("RandomX AesHash1R state", 64);
    const Bytes hx = Blake("RandomX AesHash1R xkeys", 32);

    EXPECT_EQ(ToHex(g1), ToHex(ConcatJson(d["AesGenerator1R_3_2"]["round_keys"], "key", 4)));
    EXPECT_EQ(ToHex(g4), ToHex(ConcatJson(d["AesGenerator4R_3_3"]["round_keys"], "key", 8)));
    EXPECT_EQ(ToHex(hs), ToHex(ConcatJson(d["AesHash1R_3_4"]["initial_state"], "state", 4)));
    EXPECT_EQ(ToHex(hx), ToHex(ConcatJson(d["AesHash1R_3_4"]["extra_keys"], "xkey", 2)));

    // The same digests are now held against the library's constants. A mismatch here but not above
    // points at the library rather than the JSON.
    EXPECT_EQ(ToHex(g1), ToHex(Concat(aes_constants::Generator1RKeys, 4)));
    EXPECT_EQ(ToHex(g4), ToHex(Concat(aes_constants::Generator4RKeys, 8)));
    EXPECT_EQ(ToHex(hs), ToHex(Concat(aes_constants::Hash1RState, 4)));
    EXPECT_EQ(ToHex(hx), ToHex(Concat(aes_constants::Hash1RExtraKeys, 2)));
}

// The FIPS-197 C.3 round states: a middle cipher round is exactly one
// encryption round, and a middle round of the equivalent inverse cipher is
// exactly one decryption round (InvSubBytes and InvShiftRows commute).
TEST(AesHashTest, SoftwareRoundsFollowFips197RoundStates)
{
    const UniValue data = yelt_test::ReadJsonData("aes256_block.json");
    const UniValue* example = nullptr;
    for (size_t i = 0; i < data["vectors"].size(); ++i) {
        if (data["vectors"][i]["kind"].get_str() == "cipher_example_with_round_states") example = &data["vectors"][i];
    }
    ASSERT_NE(example, nullptr);
    const UniValue& enc = (*example)["cipher_encrypt_rounds"];
    const UniValue& dec = (*example)["equivalent_inverse_cipher_decrypt_rounds"];
    // Entry r + 1 starts with the output of round r. Round 0 only adds a key and the last AES-256
    // round, 14, skips the column mix, so neither equals one full round; 1 to 12 stays clear of
    // both.
    for (int r = 1; r <= 12; ++r) {
        Bytes s = FromHex(enc[r]["start"].get_str());
        softAesEncryptRound(s.data(), FromHex(enc[r]["k_sch"].get_str()).data());
        EXPECT_EQ(ToHex(s), enc[r + 1]["start"].get_str()) << "cipher round " << r;

        Bytes t = FromHex(dec[r]["istart"].get_str());
        // The equivalent inverse cipher uses its own key schedule, hence ik_sch and not the
        // encryption keys.
        softAesDecryptRound(t.data(), FromHex(dec[r]["ik_sch"].get_str()).data());
        EXPECT_EQ(ToHex(t), dec[r + 1]["istart"].get_str()) << "inverse round " << r;
    }
}

TEST(AesHashTest, GeneratorsFollowThePublishedLanePattern)
{
    const UniValue& d = RandomxData();
    std::mt19937 rng(yelt_test::RandomSeed());
    const Bytes seed = RandomBytes(rng, 64);

    Bytes modelState = seed;
    const Bytes keys1 = Concat(aes_constants::Generator1RKeys, 4);
    const Bytes model1 = ModelFill(d["AesGenerator1R_3_2"], keys1, modelState, 256, true);
    Bytes state = seed;
    Bytes out1(256);
    AesFill1R<true>(state.data(), out1.size(), out1.data());
    EXPECT_EQ(ToHex(out1), ToHex(model1));
    EXPECT_EQ(ToHex(state), ToHex(modelState)) << "state must be written back";

    // ModelFill left modelState at the end of the first stream, so it is reset before the second
    // model runs.
    modelState = seed;
    const Bytes keys4 = Concat(aes_constants::Generator4RKeys, 8);
    const Bytes model4 = ModelFill(d["AesGenerator4R_3_3"], keys4, modelState, 192, false);
    Bytes out4(192);
    // Unlike AesFill1R this takes the const seed directly, so there is no written-back state to
    // compare.
    AesFill4R<true>(seed.data(), out4.size(), out4.data());
    EXPECT_EQ(ToHex(out4), ToHex(model4));
}

TEST(AesHashTest, HashFollowsThePublishedLanePattern)
{
    const UniValue& d = RandomxData()["AesHash1R_3_4"];
    std::mt19937 rng(yelt_test::RandomSeed());
    // Zero blocks checks that a null input is accepted and that the closing rounds still run on
    // the initial state.
    for (size_t blocks : {0, 1, 5}) {
        const Bytes input = RandomBytes(rng, 64 * blocks);
        Bytes s = Concat(aes_constants::Hash1RState, 4);
        // Input serves as the round keys: block 1, column 2 supplies bytes 96 to 111.
        for (size_t b = 0; b < blocks; ++b) {
            for (int col = 0; col < 4; ++col)
                LaneRound(&s[16 * col], d["per_block_operations"][col]["operation"].get_str(), &input[64 * b + 16 * col]);
        }
        // Two closing rounds, one extra key each, encrypt on even lanes.
        for (int x = 0; x < 2; ++x) {
            for (int col = 0; col < 4; ++col)
                LaneRound(&s[16 * col], col % 2 == 0 ? "AES encrypt" : "AES decrypt", aes_constants::Hash1RExtraKeys[x]);
        }
        Bytes out(64);
        AesHash1R<true>(blocks ? input.data() : nullptr, input.size(), out.data());
        EXPECT_EQ(ToHex(out), ToHex(s)) << blocks << " blocks";
    }
}

TEST(AesHashTest, FillStreamsContinueAndRepeat)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    const Bytes seed = RandomBytes(rng, 64);

    // A zero-size fill must touch neither the state nor the output; the 0xAA pattern would reveal
    // a stray write.
    Bytes state = seed;
    Bytes unused(64, 0xAA);
    AesFill1R<true>(state.data(), 0, unused.data());
    EXPECT_EQ(state, seed);
    EXPECT_EQ(unused, Bytes(64, 0xAA));

    // One 128-byte fill must equal two 64-byte fills, which holds only if the first call leaves
    // its final state for the second.
    Bytes a = seed, b = seed;
    Bytes whole(128), parts(128);
    AesFill1R<true>(a.data(), 128, whole.data());
    AesFill1R<true>(b.data(), 64, parts.data());
    AesFill1R<true>(b.data(), 64, parts.data() + 64);
    EXPECT_EQ(whole, parts);
    EXPECT_EQ(a, b);

    Bytes p1(2176), p2(2176);
    AesFill4R<true>(seed.data(), p1.size(), p1.data());
    AesFill4R<true>(seed.data(), p2.size(), p2.data());
    EXPECT_EQ(p1, p2);
}

TEST(AesHashTest, HardwareAndSoftwareAgree)
{
    // Without AES instructions the hardware variants must throw instead of running, and the
    // comparison below is skipped.
    if (!hardAesAvailable()) {
        Bytes s(64), out(64);
        EXPECT_THROW(AesFill1R<false>(s.data(), 64, out.data()), std::runtime_error);
        EXPECT_THROW(AesHash1R<false>(nullptr, 0, out.data()), std::runtime_error);
        GTEST_SKIP() << "no AES-NI on this processor";
    }
    std::mt19937 rng(yelt_test::RandomSeed());
    for (size_t size : {0, 64, 2176, 65536}) {
        const Bytes seed = RandomBytes(rng, 64);
        // AesFill1R changes its state, so the two paths need separate copies of the seed.
        Bytes softState = seed, hardState = seed;
        Bytes softOut(size), hardOut(size);
        AesFill1R<true>(softState.data(), size, softOut.data());
        AesFill1R<false>(hardState.data(), size, hardOut.data());
        EXPECT_EQ(softOut, hardOut) << "fill1R " << size;
        EXPECT_EQ(softState, hardState);

        AesFill4R<true>(seed.data(), size, softOut.data());
        AesFill4R<false>(seed.data(), size, hardOut.data());
        EXPECT_EQ(softOut, hardOut) << "fill4R " << size;

        const Bytes input = RandomBytes(rng, size);
        Bytes softHash(64), hardHash(64);
        AesHash1R<true>(input.data(), size, softHash.data());
        AesHash1R<false>(input.data(), size, hardHash.data());
        EXPECT_EQ(softHash, hardHash) << "hash " << size;
    }
}

TEST(AesHashDeathTest, SizesMustBeWholeBlocks)
{
    Bytes s(64), out(128);
    EXPECT_DEATH(AesFill1R<true>(s.data(), 65, out.data()), "outputSize % 64 == 0");
    EXPECT_DEATH(AesFill4R<true>(s.data(), 1, out.data()), "outputSize % 64 == 0");
    // The buffers swap roles here: out has 128 bytes, enough for a 100-byte input, while s has the
    // 64 bytes a hash needs.
    EXPECT_DEATH(AesHash1R<true>(out.data(), 100, s.data()), "inputSize % 64 == 0");
}
