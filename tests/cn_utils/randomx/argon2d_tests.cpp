/*
 * Checks the library's Argon2d against the published vector in argon2d.json and against the plain
 * model in argon2_reference.h. The vector is run once as a whole and once in stages, initial hash,
 * first blocks, then the passes in order, so a wrong tag can be traced to the stage that broke.
 * The model covers what one vector cannot: other lane counts, uneven memory sizes and random
 * passwords, compared block by block. The remaining tests cover the variable-length hash, the
 * numeric error codes, and a tag that depends on a secret and associated data.
 */
#include <cn_utils/randomx/argon2d.h>

#include "argon2_reference.h"

#include <common/test_util.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

using namespace randomx;
using yelt_test::FromHex;
using yelt_test::ToHex;

namespace {

// Owns the input bytes that context points to, so it must outlive any use of the context. A copy's
// context would still point into the original's vectors.
struct PublishedVector {
    std::vector<uint8_t> password, salt, secret, data;
    Argon2Context context;

    PublishedVector()
    {
        const UniValue v = yelt_test::ReadJsonData("argon2d.json")["vectors"][0];
        password = FromHex(v["password_P"].get_str());
        salt = FromHex(v["salt_S"].get_str());
        secret = FromHex(v["secret_K"].get_str());
        data = FromHex(v["associated_data_X"].get_str());
        // Pointers are taken only once the vectors have their final contents; resizing one later
        // could leave its pointer dangling.
        context.pwd = password.data();
        context.pwdlen = static_cast<uint32_t>(password.size());
        context.salt = salt.data();
        context.saltlen = static_cast<uint32_t>(salt.size());
        context.secret = secret.data();
        context.secretlen = static_cast<uint32_t>(secret.size());
        context.ad = data.data();
        context.adlen = static_cast<uint32_t>(data.size());
        context.outlen = v["tag_length_bytes_T"].get_int();
        context.t_cost = v["passes_t"].get_int();
        context.m_cost = v["memory_kib_m"].get_int();
        context.lanes = v["parallelism_lanes_p"].get_int();
        context.threads = context.lanes;
        context.version = v["version"].get_int();
    }
};

std::string Hex64(uint64_t v)
{
    // Sixteen zero-padded digits plus the terminator: 1 becomes "0000000000000001".
    char buf[17];
    std::snprintf(buf, sizeof(buf), "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

} // namespace

TEST(Argon2dTest, PublishedVectorTag)
{
    PublishedVector pv;
    const UniValue v = yelt_test::ReadJsonData("argon2d.json")["vectors"][0];
    std::vector<uint8_t> tag(pv.context.outlen);
    ASSERT_EQ(argon2dHash(pv.context, tag.data()), ARGON2_OK);
    EXPECT_EQ(ToHex(tag), v["tag"].get_str());
}

TEST(Argon2dTest, PublishedVectorInitialHashAndEveryPass)
{
    PublishedVector pv;
    const UniValue v = yelt_test::ReadJsonData("argon2d.json")["vectors"][0];
    uint8_t h0[64];
    argon2InitialHash(h0, pv.context);
    EXPECT_EQ(ToHex(h0, sizeof(h0)), v["pre_hashing_digest_H0"].get_str());

    std::vector<Argon2Block> memory(argon2MemoryBlocks(pv.context));
    // 32 blocks at 8 per lane make four lanes, and the four slices of a pass cut each lane into
    // segments of 2.
    ASSERT_EQ(memory.size(), 32u);
    const Argon2Instance in = argon2MakeInstance(pv.context, memory.data());
    EXPECT_EQ(in.laneLength, 8u);
    EXPECT_EQ(in.segmentLength, 2u);
    // The passes read the first two blocks of each lane, so these must be derived from H0 before
    // any pass runs.
    argon2FillFirstBlocks(in, h0);
    const UniValue& passes = v["blocks_after_pass"];
    for (size_t p = 0; p < passes.size(); ++p) {
        // Passes overwrite the same memory, so the published words have to be checked before the
        // next pass starts.
        argon2FillPass(in, static_cast<uint32_t>(p), argon2FillSegmentPortable);
        const UniValue& words = passes[p]["words"];
        for (size_t w = 0; w < words.size(); ++w) {
            const int block = words[w]["block"].get_int();
            const int index = words[w]["word_index"].get_int();
            EXPECT_EQ(Hex64(memory[block].v[index]), words[w]["value_u64_hex"].get_str())
                << "pass " << p << " block " << block << " word " << index;
        }
    }
}

TEST(Argon2dTest, MatchesPlainReferenceAcrossShapes)
{
    // Lane counts, memory sizes that are not multiples of 4 * lanes, and
    // enough passes to reach the cross-lane and wrapping index rules.
    struct Shape {
        uint32_t lanes, memory, passes;
    };
    // Memory is rounded down to a multiple of 4 * lanes: 3 lanes with 50 KiB give 48 blocks, 16
    // per lane in segments of 4, and 1 lane with 37 KiB gives 36 blocks.
    const Shape shapes[] = {{1, 8, 1}, {1, 64, 3}, {2, 40, 2}, {3, 50, 2}, {4, 64, 3}, {1, 37, 4}};
    std::mt19937 rng(yelt_test::RandomSeed());
    for (const Shape& s : shapes) {
        argon2_reference::Params ref;
        // Lengths run from 0 to 69, so an empty password can occur.
        ref.password.resize(rng() % 70);
        for (auto& b : ref.password) b = static_cast<uint8_t>(rng());
        ref.salt = {'s', 'a', 'l', 't', 's', 'a', 'l', 't', 0x01};
        ref.lanes = s.lanes;
        ref.memoryKiB = s.memory;
        ref.passes = s.passes;
        // The model hashes the tag length into H0. It stays 0 here, and outlen below is likewise
        // left at its default.
        const std::vector<argon2_reference::Words> expected = argon2_reference::fillMemory(ref);

        Argon2Context c;
        c.pwd = ref.password.data();
        c.pwdlen = static_cast<uint32_t>(ref.password.size());
        c.salt = ref.salt.data();
        c.saltlen = static_cast<uint32_t>(ref.salt.size());
        c.t_cost = s.passes;
        c.m_cost = s.memory;
        c.lanes = s.lanes;
        // The thread count is no input to the model, so one thread must fill several lanes with
        // the same result.
        c.threads = 1;
        ASSERT_EQ(argon2ValidateInputs(&c), ARGON2_OK);
        std::vector<Argon2Block> memory(argon2MemoryBlocks(c));
        // Equal sizes show that both sides round the memory alike, and keep the comparison below
        // within both arrays.
        ASSERT_EQ(memory.size(), expected.size());
        argon2FillMemory(c, memory.data(), argon2FillSegmentPortable);
        for (size_t b = 0; b < memory.size(); ++b)
            ASSERT_EQ(0, std::memcmp(memory[b].v, expected[b].w, 1024))
                << "lanes " << s.lanes << " memory " << s.memory << " block " << b;
    }
}

TEST(Argon2dTest, VariableLengthHashMatchesReference)
{
    // Both branches of H' and the boundary between them.
    const std::vector<uint8_t> in = {'a', 'b', 'c', 0, 1, 2};
    // Up to 64 bytes is a single digest; beyond that, 32-byte pieces are chained before a longer
    // last one. 65 splits into 32 + 33, 96 into 32 + 64, and 97 into 32 + 32 + 33.
    for (size_t len : {1, 31, 32, 63, 64, 65, 96, 97, 128, 1000, 1024}) {
        std::vector<uint8_t> out(len);
        ASSERT_EQ(blake2bLong(out.data(), len, in.data(), in.size()), 0);
        EXPECT_EQ(out, argon2_reference::hashPrime(in, static_cast<uint32_t>(len))) << len;
    }
    uint8_t out[8];
    // Refused inputs: zero length, null output, null input with a nonzero length, and 2^32, one
    // more than the 32-bit length prefix can hold. The last must fail before writing, as out has
    // only 8 bytes.
    EXPECT_EQ(blake2bLong(out, 0, in.data(), in.size()), -1);
    EXPECT_EQ(blake2bLong(nullptr, 8, in.data(), in.size()), -1);
    EXPECT_EQ(blake2bLong(out, 8, nullptr, 1), -1);
    EXPECT_EQ(blake2bLong(out, size_t{0x100000000ULL}, in.data(), in.size()), -1);
}

TEST(Argon2dTest, ValidationCodes)
{
    // Static storage lets the captureless lambdas use the array and keeps the pointers valid in
    // the contexts they return.
    static const uint8_t bytes[16] = {};
    // Sits on the lower limits for salt, memory, passes, lanes and threads, so a single edit is
    // enough to cross one of them.
    auto good = [] {
        Argon2Context c;
        c.pwd = bytes;
        c.pwdlen = 4;
        c.salt = bytes;
        c.saltlen = 8;
        c.t_cost = 1;
        c.m_cost = 8;
        c.lanes = 1;
        c.threads = 1;
        return c;
    };
    struct Case {
        const char* name;
        void (*edit)(Argon2Context&);
        int expected;
    };
    // Codes are mostly written as numbers, so renumbering the library's constants would show up
    // here. The case with too many lanes also raises m_cost; otherwise the memory of 8 blocks
    // would be too small for those lanes as well.
    const Case cases[] = {
        {"valid", [](Argon2Context&) {}, ARGON2_OK},
        {"password null with length", [](Argon2Context& c) { c.pwd = nullptr; }, -18},
        {"empty password", [](Argon2Context& c) { c.pwd = nullptr; c.pwdlen = 0; }, ARGON2_OK},
        {"salt null with length", [](Argon2Context& c) { c.salt = nullptr; }, -19},
        {"salt null without length", [](Argon2Context& c) { c.salt = nullptr; c.saltlen = 0; }, -6},
        {"salt of 7 bytes", [](Argon2Context& c) { c.saltlen = 7; }, -6},
        {"secret null with length", [](Argon2Context& c) { c.secretlen = 1; }, -20},
        {"data null with length", [](Argon2Context& c) { c.adlen = 1; }, -21},
        {"memory 7 blocks", [](Argon2Context& c) { c.m_cost = 7; }, -14},
        {"memory below 8 per lane", [](Argon2Context& c) { c.lanes = 2; c.threads = 2; c.m_cost = 15; }, -14},
        {"no passes", [](Argon2Context& c) { c.t_cost = 0; }, -12},
        {"no lanes", [](Argon2Context& c) { c.lanes = 0; }, -16},
        {"too many lanes", [](Argon2Context& c) { c.lanes = 0x1000000; c.m_cost = 0xFFFFFFFF; }, -17},
        {"no threads", [](Argon2Context& c) { c.threads = 0; }, -28},
        {"too many threads", [](Argon2Context& c) { c.threads = 0x1000000; }, -29},
        {"allocator without free",
         [](Argon2Context& c) { c.allocate_cbk = [](uint8_t**, size_t) { return 0; }; }, -23},
        {"free without allocator", [](Argon2Context& c) { c.free_cbk = [](uint8_t*, size_t) {}; }, -24},
    };
    for (const Case& tc : cases) {
        // A fresh context per case keeps one edit from leaking into the next.
        Argon2Context c = good();
        tc.edit(c);
        EXPECT_EQ(argon2ValidateInputs(&c), tc.expected) << tc.name;
    }
    EXPECT_EQ(argon2ValidateInputs(nullptr), -25);

    // A full hash refuses tags under 4 bytes and passes validation errors on.
    Argon2Context c = good();
    uint8_t tag[4];
    // Validation accepted this context with outlen unset, so the minimum tag length is a check of
    // the full hash alone.
    c.outlen = 3;
    EXPECT_EQ(argon2dHash(c, tag), ARGON2_OUTPUT_TOO_SHORT);
    // The tag length is made valid again so that the zero pass count is what gets reported.
    c.outlen = 4;
    c.t_cost = 0;
    EXPECT_EQ(argon2dHash(c, tag), ARGON2_TIME_TOO_SMALL);
}

TEST(Argon2dTest, TagMatchesReferenceWithSecretAndData)
{
    argon2_reference::Params ref;
    ref.password = {'p', 'w'};
    ref.salt = std::vector<uint8_t>(16, 0x55);
    ref.secret = {9, 8, 7};
    ref.data = {1, 2, 3, 4, 5};
    ref.lanes = 2;
    ref.memoryKiB = 24;
    ref.passes = 2;
    // Above 64 bytes, so the final hash takes its chained branch: 32 + 32 + 36.
    ref.tagLength = 100;
    Argon2Context c;
    c.pwd = ref.password.data();
    c.pwdlen = 2;
    c.salt = ref.salt.data();
    c.saltlen = 16;
    c.secret = ref.secret.data();
    c.secretlen = 3;
    c.ad = ref.data.data();
    c.adlen = 5;
    c.outlen = 100;
    c.t_cost = 2;
    c.m_cost = 24;
    c.lanes = 2;
    c.threads = 2;
    std::vector<uint8_t> tag(100);
    ASSERT_EQ(argon2dHash(c, tag.data()), ARGON2_OK);
    // With two lanes the model XORs the last block of both before hashing, so this also covers the
    // lane merge. Secret and data reach the tag through H0.
    EXPECT_EQ(tag, argon2_reference::tag(ref));
}
