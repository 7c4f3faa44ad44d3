/*
 * Checks the AES block functions and CBC mode against vectors from JSON files, fixed examples and
 * results computed in a second way. Two helpers turn the bit-sliced round keys back into ordinary
 * bytes so that the key schedule can be compared directly. Two more wrap AES-256 CBC: one cuts its
 * output to the returned length, while the other leaves the whole buffer in place so that tests
 * can look at padding bytes. The CBC tests first cover plain blocks, then padding and refused
 * input, and lastly the reuse of one encryptor.
 */
#include <crypto/aes.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <common/test_util.h>

using yelt_test::FromHex;
using yelt_test::ToHex;

namespace {

using Bytes = std::vector<uint8_t>;

// Reads round key column c back out of the bit planes, following the layout
// the header documents (byte 4c+r at bit 4r+c of plane k), as a FIPS-197
// word w[4i+c] in hex.
std::string ColumnWordHex(const AesState& s, int c)
{
    unsigned char w[4];
    for (int r = 0; r < 4; ++r) {
        unsigned v = 0;
        // Plane k supplies bit k of the byte. For row 2 of column 1, for example, bit 4 * 2 + 1 =
        // 9 is taken from each of the eight planes.
        for (int k = 0; k < 8; ++k) v |= ((s.slice[k] >> (4 * r + c)) & 1u) << k;
        w[r] = static_cast<unsigned char>(v);
    }
    return ToHex(w, 4);
}

std::string RoundKeyHex(const AesState& s)
{
    std::string out;
    // Joining columns 0 to 3 gives the 16 key bytes in their usual order, since each column holds
    // four consecutive bytes.
    for (int c = 0; c < 4; ++c) out += ColumnWordHex(s, c);
    return out;
}

Bytes Cbc256Encrypt(const Bytes& key, const Bytes& iv, bool pad, const Bytes& data, int* result = nullptr)
{
    CAes256CbcEncryptor enc(key.data(), iv.data(), pad);
    // Padding adds between 1 and 16 bytes, so one extra block is always room enough.
    Bytes out(data.size() + AES_BLOCKSIZE);
    const int n = enc.Encrypt(data.data(), static_cast<int>(data.size()), out.data());
    // Passes on the raw return value, which lets a test tell a refusal (0) from the length of the
    // cut output.
    if (result) *result = n;
    out.resize(n > 0 ? n : 0);
    return out;
}

int Cbc256Decrypt(const Bytes& key, const Bytes& iv, bool pad, const Bytes& data, Bytes& out)
{
    CAes256CbcDecryptor dec(key.data(), iv.data(), pad);
    // The buffer gets the full ciphertext length and is not shortened afterwards. The return value
    // alone says how many bytes are plaintext.
    out.assign(data.size(), 0);
    return dec.Decrypt(data.data(), static_cast<int>(data.size()), out.data());
}

// A 32-byte key and a 16-byte IV for tests that compare one call with another, where the
// particular values don't matter.
const Bytes kKey = FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const Bytes kIv = FromHex("000102030405060708090a0b0c0d0e0f");

} // namespace

TEST(Aes, KeyExpansionMatchesFips197Table)
{
    const UniValue data = yelt_test::ReadJsonData("aes256_block.json");
    const UniValue& vectors = data["vectors"];
    // The file mixes several kinds of vectors. This flag makes the test fail if none of the wanted
    // kind is found, instead of passing without a check.
    bool seen = false;
    for (size_t i = 0; i < vectors.size(); ++i) {
        const UniValue& v = vectors[i];
        if (v["kind"].get_str() != "key_expansion") continue;
        seen = true;
        Aes256Schedule s;
        Aes256Init(s, FromHex(v["cipher_key"].get_str()).data());
        const UniValue& w = v["w"];
        // AES-256 uses 15 round keys of four words each, 60 in all.
        ASSERT_EQ(w.size(), 60u);
        // Word j is column j % 4 of round key j / 4, so w[59] is the last column of rk[14].
        for (size_t j = 0; j < 60; ++j) EXPECT_EQ(ColumnWordHex(s.rk[j / 4], j % 4), w[j].get_str()) << "w[" << j << "]";
    }
    EXPECT_TRUE(seen);
}

TEST(Aes, Fips197AppendixC3RoundKeysAndCipher)
{
    const UniValue data = yelt_test::ReadJsonData("aes256_block.json");
    const UniValue& vectors = data["vectors"];
    for (size_t i = 0; i < vectors.size(); ++i) {
        const UniValue& v = vectors[i];
        if (v["kind"].get_str() != "cipher_example_with_round_states") continue;
        const Bytes key = FromHex(v["key"].get_str());
        const Bytes pt = FromHex(v["plaintext"].get_str());
        const Bytes ct = FromHex(v["ciphertext"].get_str());
        Aes256Schedule s;
        Aes256Init(s, key.data());
        const UniValue& rounds = v["cipher_encrypt_rounds"];
        for (size_t r = 0; r < rounds.size(); ++r) {
            const int round = rounds[r]["round"].get_int();
            // Not every listed round has to carry a round key, so those without one are skipped.
            if (rounds[r].exists("k_sch")) {
                EXPECT_EQ(RoundKeyHex(s.rk[round]), rounds[r]["k_sch"].get_str()) << "round " << round;
            }
        }
        unsigned char out[16];
        CAes256Encryptor enc(key.data());
        enc.Encrypt(out, pt.data());
        EXPECT_EQ(ToHex(out, 16), ToHex(ct));
        // The decryptor is built from the key alone and fed the vector's ciphertext, not the
        // output above, so each direction is checked by itself.
        CAes256Decryptor dec(key.data());
        dec.Decrypt(out, ct.data());
        EXPECT_EQ(ToHex(out, 16), ToHex(pt));
    }
}

TEST(Aes, Aes256KnownAnswerTablesBothDirections)
{
    const UniValue data = yelt_test::ReadJsonData("aes256_block.json");
    const UniValue& vectors = data["vectors"];
    size_t count = 0;
    for (size_t i = 0; i < vectors.size(); ++i) {
        const UniValue& v = vectors[i];
        if (v["kind"].get_str() != "single_block_encrypt") continue;
        const Bytes key = FromHex(v["key"].get_str());
        const Bytes pt = FromHex(v["plaintext"].get_str());
        const Bytes ct = FromHex(v["ciphertext"].get_str());
        unsigned char out[16];
        CAes256Encryptor(key.data()).Encrypt(out, pt.data());
        // ASSERT ends the test at the first mismatch, which avoids hundreds of follow-up failures
        // when the cipher is broken.
        ASSERT_EQ(ToHex(out, 16), ToHex(ct)) << v["section"].get_str();
        CAes256Decryptor(key.data()).Decrypt(out, ct.data());
        ASSERT_EQ(ToHex(out, 16), ToHex(pt)) << v["section"].get_str();
        ++count;
    }
    // Pins the number of vectors, so a shortened or misread file can't pass unnoticed.
    EXPECT_EQ(count, 405u);
}

TEST(Aes, Aes128And192Fips197Examples)
{
    // FIPS-197 Appendix C.1 (AES-128) and C.2 (AES-192): plaintext
    // 00112233445566778899aabbccddeeff under the key 000102... of each size.
    const Bytes pt = FromHex("00112233445566778899aabbccddeeff");
    unsigned char out[16], back[16];

    Aes128Schedule s128;
    // Each key size has its own schedule type and functions; the key must be 16 bytes here and 24
    // for AES-192 below.
    Aes128Init(s128, FromHex("000102030405060708090a0b0c0d0e0f").data());
    Aes128EncryptBlocks(s128, 1, out, pt.data());
    EXPECT_EQ(ToHex(out, 16), "69c4e0d86a7b0430d8cdb78070b4c55a");
    Aes128DecryptBlocks(s128, 1, back, out);
    EXPECT_EQ(ToHex(back, 16), ToHex(pt));

    Aes192Schedule s192;
    Aes192Init(s192, FromHex("000102030405060708090a0b0c0d0e0f1011121314151617").data());
    Aes192EncryptBlocks(s192, 1, out, pt.data());
    EXPECT_EQ(ToHex(out, 16), "dda97ca4864cdfe06eaf70a0ec0d7191");
    Aes192DecryptBlocks(s192, 1, back, out);
    EXPECT_EQ(ToHex(back, 16), ToHex(pt));
}

TEST(Aes, MultiBlockCallsProcessBlocksIndependently)
{
    Aes256Schedule s;
    Aes256Init(s, kKey.data());
    Bytes in(16 * 5);
    // Multiplying by 7 doesn't repeat a value within 256 steps, so all 80 bytes differ. No two
    // blocks are equal, and a swapped or repeated block would show.
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 7 + 3);
    Bytes all(in.size());
    Aes256EncryptBlocks(s, 5, all.data(), in.data());
    for (size_t b = 0; b < 5; ++b) {
        unsigned char one[16];
        // Every block encrypted alone must equal its place in the five-block result; any chaining
        // between blocks would break this from the second block on.
        Aes256EncryptBlocks(s, 1, one, in.data() + 16 * b);
        EXPECT_EQ(ToHex(one, 16), ToHex(all.data() + 16 * b, 16));
    }
    Aes256DecryptBlocks(s, 5, all.data(), all.data()); // in place
    EXPECT_EQ(ToHex(all), ToHex(in));
}

TEST(AesCbc, PublishedVectorsWithoutPadding)
{
    const UniValue data = yelt_test::ReadJsonData("aes256cbc.json");
    const UniValue& vectors = data["vectors"];
    for (size_t i = 0; i < vectors.size(); ++i) {
        const UniValue& v = vectors[i];
        const Bytes key = FromHex(v["key"].get_str());
        const Bytes iv = FromHex(v["iv"].get_str());
        const Bytes pt = FromHex(v["plaintext"].get_str());
        const Bytes ct = FromHex(v["ciphertext"].get_str());
        // Without padding, plaintext and ciphertext have the same length, so one buffer serves
        // both directions.
        Bytes out(pt.size());
        // A 16-byte key selects AES-128; anything else goes to the AES-256 helpers, which read 32
        // bytes.
        if (key.size() == 16) {
            CAes128CbcEncryptor enc(key.data(), iv.data(), false);
            ASSERT_EQ(enc.Encrypt(pt.data(), int(pt.size()), out.data()), int(pt.size()));
            EXPECT_EQ(ToHex(out), ToHex(ct)) << v["name"].get_str();
            CAes128CbcDecryptor dec(key.data(), iv.data(), false);
            ASSERT_EQ(dec.Decrypt(ct.data(), int(ct.size()), out.data()), int(ct.size()));
            EXPECT_EQ(ToHex(out), ToHex(pt)) << v["name"].get_str();
        } else {
            EXPECT_EQ(ToHex(Cbc256Encrypt(key, iv, false, pt)), ToHex(ct)) << v["name"].get_str();
            ASSERT_EQ(Cbc256Decrypt(key, iv, false, ct, out), int(ct.size()));
            EXPECT_EQ(ToHex(out), ToHex(pt)) << v["name"].get_str();
        }
    }
}

TEST(AesCbc, PaddingAgreesWithManualPkcs7)
{
    // Reference: pad by hand, then encrypt without padding.
    for (size_t len = 1; len <= 49; ++len) {
        // Lengths 1 to 49 pass below, onto and beyond one, two and three whole blocks. Zero is
        // left out because empty input is refused.
        Bytes pt(len);
        for (size_t i = 0; i < len; ++i) pt[i] = static_cast<uint8_t>(0xa0 + i);
        // Between 1 and 16, never 0: a length of 31 gets one byte, and a length of 32 gets
        // sixteen.
        const size_t padLen = 16 - len % 16;
        Bytes manual = pt;
        manual.insert(manual.end(), padLen, static_cast<uint8_t>(padLen));

        int n = 0;
        const Bytes padded = Cbc256Encrypt(kKey, kIv, true, pt, &n);
        // Rounds up to the next multiple of 16 that is greater than len: 17 gives 17 - 1 + 16 =
        // 32, and 32 gives 48.
        EXPECT_EQ(size_t(n), len - len % 16 + 16) << len;
        EXPECT_EQ(ToHex(padded), ToHex(Cbc256Encrypt(kKey, kIv, false, manual))) << len;

        Bytes back;
        EXPECT_EQ(Cbc256Decrypt(kKey, kIv, true, padded, back), int(len)) << len;
        // The buffer still has the padding behind the plaintext, so it is cut before the
        // comparison.
        back.resize(len);
        EXPECT_EQ(ToHex(back), ToHex(pt)) << len;
    }
}

TEST(AesCbc, PaddingEdgeCases)
{
    Bytes out, plain;
    // 32 bytes gain a whole block of sixteen 16s; 31 bytes end in one 1.
    const Bytes p32(32, 0x11), p31(31, 0x22);
    int n = 0;
    Bytes c = Cbc256Encrypt(kKey, kIv, true, p32, &n);
    EXPECT_EQ(n, 48);
    // Decrypting with padding switched off keeps the padding bytes visible.
    ASSERT_EQ(Cbc256Decrypt(kKey, kIv, false, c, plain), 48);
    EXPECT_EQ(ToHex(plain.data() + 32, 16), ToHex(Bytes(16, 16)));
    c = Cbc256Encrypt(kKey, kIv, true, p31, &n);
    EXPECT_EQ(n, 32);
    ASSERT_EQ(Cbc256Decrypt(kKey, kIv, false, c, plain), 32);
    EXPECT_EQ(plain[31], 1);

    // Refusals.
    Cbc256Encrypt(kKey, kIv, true, Bytes{}, &n);
    EXPECT_EQ(n, 0);
    // With padding off, the input must be whole blocks, so 20 bytes are refused while the 32 below
    // are accepted.
    Cbc256Encrypt(kKey, kIv, false, Bytes(20, 1), &n);
    EXPECT_EQ(n, 0);
    Cbc256Encrypt(kKey, kIv, false, Bytes(32, 1), &n);
    EXPECT_EQ(n, 32);
    EXPECT_EQ(Cbc256Decrypt(kKey, kIv, true, Bytes(20, 1), out), 0);
    EXPECT_EQ(Cbc256Decrypt(kKey, kIv, false, Bytes(20, 1), out), 0);
    EXPECT_EQ(Cbc256Decrypt(kKey, kIv, true, Bytes{}, out), 0);
    {
        CAes256CbcEncryptor enc(kKey.data(), kIv.data(), true);
        unsigned char buf[32];
        EXPECT_EQ(enc.Encrypt(nullptr, 16, buf), 0);
        EXPECT_EQ(enc.Encrypt(buf, 16, nullptr), 0);
        // -16 is a multiple of 16, so a check of the remainder alone would let it through; the
        // sign has to be tested too.
        EXPECT_EQ(enc.Encrypt(buf, -16, buf), 0);
        CAes256CbcDecryptor dec(kKey.data(), kIv.data(), true);
        EXPECT_EQ(dec.Decrypt(nullptr, 16, buf), 0);
        EXPECT_EQ(dec.Decrypt(buf, -16, buf), 0);
    }

    // Decrypting a chosen last block: build it by encrypting without padding.
    struct Case {
        std::string name;
        Bytes last;  // plaintext of the final block
        int expect;  // result for a two-block message
    };
    Bytes good4(16, 0x33);
    // Twelve data bytes and four 4s: after an untouched first block, 32 - 4 = 28 bytes remain.
    for (int i = 12; i < 16; ++i) good4[i] = 4;
    std::vector<Case> cases = {{"valid pad of 4", good4, 28}, {"pad byte 0", Bytes(16, 0), 0}};
    Bytes p17(16, 0x33);
    // 17 is more than a block can hold, so it is refused whatever the other bytes are.
    p17[15] = 17;
    cases.push_back({"pad byte 17", p17, 0});
    Bytes p255(16, 0xff);
    cases.push_back({"pad byte 255", p255, 0});
    // Changes one padding byte at a time, 4 becoming 0x44. Byte 15 is left alone because it holds
    // the padding length itself. This shows that all the padding bytes are compared, not just the
    // last.
    for (int i = 12; i < 15; ++i) {
        Bytes broken = good4;
        broken[i] ^= 0x40;
        cases.push_back({"pad of 4 with byte " + std::to_string(i) + " changed", broken, 0});
    }
    Bytes good1(16, 0x44);
    good1[15] = 1;
    cases.push_back({"valid pad of 1", good1, 31});
    cases.push_back({"whole block of padding", Bytes(16, 16), 16});
    for (const Case& c : cases) {
        // A filler block in front makes every message 32 bytes long, so a last block of pure
        // padding still leaves 16 bytes and can be told from a refusal.
        Bytes msg(16, 0x55);
        msg.insert(msg.end(), c.last.begin(), c.last.end());
        const Bytes ct = Cbc256Encrypt(kKey, kIv, false, msg);
        EXPECT_EQ(Cbc256Decrypt(kKey, kIv, true, ct, out), c.expect) << c.name;
        EXPECT_EQ(ToHex(out), ToHex(msg)) << c.name << ": output keeps every decrypted byte";
    }
    // One block that is nothing but padding decrypts to zero bytes, which
    // callers read as failure.
    const Bytes only = Cbc256Encrypt(kKey, kIv, false, Bytes(16, 16));
    EXPECT_EQ(Cbc256Decrypt(kKey, kIv, true, only, out), 0);
}

TEST(AesCbc, EveryCallStartsFromTheStoredIv)
{
    CAes256CbcEncryptor enc(kKey.data(), kIv.data(), true);
    const Bytes pt(40, 0x7e);
    // 40 bytes pad to 48, and the last 8 bytes of each buffer stay zero, so whole buffers can be
    // compared.
    Bytes a(56), b(56);
    ASSERT_EQ(enc.Encrypt(pt.data(), 40, a.data()), 48);
    // If the encryptor carried on from its last ciphertext block, this second result would differ
    // from the first.
    ASSERT_EQ(enc.Encrypt(pt.data(), 40, b.data()), 48);
    EXPECT_EQ(ToHex(a), ToHex(b));
    // And the IV really enters: another IV gives another first block.
    Bytes iv2 = kIv;
    iv2[0] ^= 1;
    // Only the 48 written bytes are taken from a. With its 8 spare bytes the two strings would
    // differ in length, and the check would pass whatever the IV did.
    EXPECT_NE(ToHex(Cbc256Encrypt(kKey, iv2, true, pt)), ToHex(a.data(), 48));
}
