/*
 * Checks the ChaCha stream functions against published vectors and against a small model of the
 * cipher. The vectors first confirm both the library's 20-round stream and the model; the same
 * model run at 8 rounds is then the reference for chacha8_stream. The stream calls take no
 * starting counter, so a vector that begins at block n is reached by putting n * 64 zero bytes in
 * front of its input. The other tests cover a partial last block, output over the input,
 * decryption by a second pass, and zero length.
 */
#include <cn_utils/crypto/chacha.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/test_util.h"

namespace {

using yelt_test::FromHex;
using yelt_test::ToHex;

// ChaCha written from its definition, for any even round count: the model
// that the 8-round stream is checked against. At 20 rounds it is itself
// checked against the published vectors below.
std::vector<uint8_t> ModelStream(int rounds, const std::vector<uint8_t>& data, const uint8_t* key, const uint8_t* iv)
{
    auto rotl = [](uint32_t v, int c) { return (v << c) | (v >> (32 - c)); };
    // Each byte is widened before its shift: a byte of 0x80 or more shifted by 24 as a plain int
    // would reach the sign bit.
    auto le = [](const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; };
    uint32_t in[16] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
    // Words 4-11 hold the key, 12-13 the block number and 14-15 the IV.
    for (int i = 0; i < 8; ++i) in[4 + i] = le(key + 4 * i);
    in[14] = le(iv);
    in[15] = le(iv + 4);
    std::vector<uint8_t> out(data.size());
    // Empty data runs no block; 65 bytes run blocks 0 and 1.
    for (uint64_t block = 0; block * 64 < data.size(); ++block) {
        in[12] = static_cast<uint32_t>(block);
        in[13] = static_cast<uint32_t>(block >> 32);
        uint32_t x[16];
        // The rounds work on a copy, because the input words are added back afterwards.
        std::memcpy(x, in, sizeof(x));
        auto qr = [&](int a, int b, int c, int d) {
            x[a] += x[b]; x[d] = rotl(x[d] ^ x[a], 16);
            x[c] += x[d]; x[b] = rotl(x[b] ^ x[c], 12);
            x[a] += x[b]; x[d] = rotl(x[d] ^ x[a], 8);
            x[c] += x[d]; x[b] = rotl(x[b] ^ x[c], 7);
        };
        // One pass is two rounds, columns then diagonals, so 8 rounds are four passes and the
        // count has to be even.
        for (int r = 0; r < rounds; r += 2) {
            qr(0, 4, 8, 12), qr(1, 5, 9, 13), qr(2, 6, 10, 14), qr(3, 7, 11, 15);
            qr(0, 5, 10, 15), qr(1, 6, 11, 12), qr(2, 7, 8, 13), qr(3, 4, 9, 14);
        }
        for (size_t i = 0; i < 64 && block * 64 + i < data.size(); ++i) {
            const uint32_t word = x[i / 4] + in[i / 4];
            // Words are used low byte first: i = 5 takes word 1 shifted right by 8.
            out[block * 64 + i] = static_cast<uint8_t>(data[block * 64 + i] ^ (word >> (8 * (i % 4))));
        }
    }
    return out;
}

// The published vectors use a 32-bit counter and a 96-bit nonce. When the
// nonce's first four bytes are zero, the state equals that of this layout
// with the vector's counter as the block number and the nonce's last eight
// bytes as the IV; block `counter` is reached by running from block 0.
struct Vector {
    std::vector<uint8_t> key, iv, input, output;
    // Counted in 64-byte blocks, not bytes.
    uint64_t counter;
    std::string name;
};

std::vector<Vector> PublishedVectors()
{
    const UniValue data = yelt_test::ReadJsonData("chacha20.json");
    std::vector<Vector> out;
    const UniValue& vectors = data["vectors"];
    for (size_t i = 0; i < vectors.size(); ++i) {
        const UniValue& v = vectors[i];
        const std::string kind = v["kind"].get_str();
        if (kind != "block_function" && kind != "encryption") continue;
        const std::vector<uint8_t> nonce = FromHex(v["nonce"].get_str());
        // The size is tested first, so the four index reads stay inside the nonce.
        if (nonce.size() != 12 || nonce[0] || nonce[1] || nonce[2] || nonce[3]) continue;
        Vector t;
        t.name = v.exists("name") ? v["name"].get_str() : v["section"].get_str();
        t.key = FromHex(v["key"].get_str());
        t.iv.assign(nonce.begin() + 4, nonce.end());
        if (kind == "block_function") {
            t.counter = v["block_counter"].get_int64();
            t.output = FromHex(v["keystream"].get_str());
            // Encrypting zeros yields the bare key stream, so a block vector can be checked like
            // an encryption.
            t.input.assign(t.output.size(), 0);
        } else {
            t.counter = (v.exists("initial_block_counter") ? v["initial_block_counter"] : v["initial_counter"]).get_int64();
            t.input = FromHex(v["plaintext"].get_str());
            t.output = FromHex(v["ciphertext"].get_str());
        }
        out.push_back(t);
    }
    return out;
}

TEST(ChaChaTest, PublishedVectorsTwentyRounds)
{
    const std::vector<Vector> vectors = PublishedVectors();
    // 2.4.2, A.1 #1-#5 and A.2 #1-#3 have such nonces (2.3.2 does not).
    ASSERT_EQ(vectors.size(), 9u);
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.name);
        // Counter 1 gives 64 leading zero bytes, which puts the vector's input at the start of
        // block 1.
        std::vector<uint8_t> in(v.counter * 64, 0);
        in.insert(in.end(), v.input.begin(), v.input.end());
        std::vector<uint8_t> out(in.size());
        chacha20_stream(in.data(), in.size(), v.key.data(), v.iv.data(), out.data());
        EXPECT_EQ(ToHex(out.data() + v.counter * 64, v.output.size()), ToHex(v.output));
        // Hex has two characters per byte, so a block is 128 characters here.
        EXPECT_EQ(ToHex(ModelStream(20, in, v.key.data(), v.iv.data())).substr(v.counter * 128), ToHex(v.output));
    }
}

TEST(ChaChaTest, EightRoundsAgreeWithTheModel)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    // Lengths just below, at and just above one block, then longer ones with a partial end: 1000
    // is 15 blocks and 40 bytes.
    for (size_t length : {1u, 63u, 64u, 65u, 200u, 1000u}) {
        SCOPED_TRACE(length);
        uint8_t key[32], iv[8];
        for (auto& b : key) b = static_cast<uint8_t>(rng());
        for (auto& b : iv) b = static_cast<uint8_t>(rng());
        std::vector<uint8_t> data(length);
        for (auto& b : data) b = static_cast<uint8_t>(rng());
        std::vector<uint8_t> out(length);
        chacha8_stream(data.data(), length, key, iv, out.data());
        EXPECT_EQ(ToHex(out), ToHex(ModelStream(8, data, key, iv)));
        // chacha_stream with the round count is the same cipher.
        std::vector<uint8_t> out2(length);
        chacha_stream(8, data.data(), length, key, iv, out2.data());
        EXPECT_EQ(out2, out);
        chacha_stream(20, data.data(), length, key, iv, out2.data());
        EXPECT_NE(out2, out);
    }
}

TEST(ChaChaTest, SixtyFiveBytesUseTheSecondBlockForTheLastByte)
{
    const uint8_t key[32] = {7};
    const uint8_t iv[8] = {1, 2, 3};
    const std::vector<uint8_t> zeros(128, 0);
    std::vector<uint8_t> two_blocks(128);
    chacha20_stream(zeros.data(), 128, key, iv, two_blocks.data());
    std::vector<uint8_t> out(65, 0xee);
    chacha20_stream(zeros.data(), 65, key, iv, out.data());
    EXPECT_EQ(ToHex(out), ToHex(two_blocks.data(), 65)); // byte 64 is block 1's first byte
}

TEST(ChaChaTest, InPlaceAndInverse)
{
    uint8_t key[32], iv[8];
    for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(i * 3);
    for (int i = 0; i < 8; ++i) iv[i] = static_cast<uint8_t>(0xf0 + i);
    const std::string text = "the key stream masks keys held in memory, block after block";
    std::vector<uint8_t> buf(text.begin(), text.end());
    std::vector<uint8_t> copy(buf.size());
    // Made while buf still holds the text, as the expected result of the in-place call that
    // follows.
    chacha20_stream(buf.data(), buf.size(), key, iv, copy.data());
    chacha20_stream(buf.data(), buf.size(), key, iv, buf.data()); // output over its input
    EXPECT_EQ(buf, copy);
    // XOR with the same stream a second time restores the text.
    chacha20_stream(buf.data(), buf.size(), key, iv, buf.data());
    EXPECT_EQ(std::string(buf.begin(), buf.end()), text);

    uint8_t untouched[4] = {9, 9, 9, 9};
    // With length 0 the null input must not be read and the output must stay as it was.
    chacha8_stream(nullptr, 0, key, iv, untouched);
    EXPECT_EQ(untouched[0], 9);
}

} // namespace
