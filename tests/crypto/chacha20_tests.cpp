/*
 * Checks CChaCha20Stream against published vectors and against a second, independent block
 * function. Most tests follow one path: build a stream from a key, optionally set its position and
 * nonce, draw bytes through the Keystream helper, and compare them as hex. The stream carries its
 * block counter from one draw to the next, so the order of draws within a test decides which block
 * each expectation refers to. The 16-byte key case has its expected block computed by
 * ReferenceBlock, which is first held to a known answer.
 */
#include <crypto/chacha20.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <common/test_util.h>

using yelt_test::FromHex;
using yelt_test::ToHex;

namespace {

using Bytes = std::vector<uint8_t>;

// Needs four readable bytes at p. The top byte is widened to uint32_t before the shift, because as
// a promoted int a value of 0x80 or more shifted by 24 would not fit.
uint32_t LE32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// The published vectors use the IETF layout (32-bit counter, 96-bit nonce).
// Words 12-15 are the same words in our layout, so the IETF counter and the
// first nonce word form our 64-bit block number and the other two our nonce.
CChaCha20Stream StreamFor(const Bytes& key, const Bytes& nonce12, uint32_t counter)
{
    CChaCha20Stream s(key.data(), key.size());
    // The cast must come before the shift, since shifting a 32-bit value by 32 is undefined. With
    // counter 1 and nonce 00000009 0000004a 00000000, this seeks to 0x0900000000000001 and the
    // next line sets the nonce to 0x4a000000.
    s.Seek(counter | uint64_t(LE32(nonce12.data())) << 32);
    s.SetNonce(LE32(nonce12.data() + 4) | uint64_t(LE32(nonce12.data() + 8)) << 32);
    return s;
}

// The stream is taken by reference so that its counter moves on for the caller; a copy would make
// successive draws return the same block.
Bytes Keystream(CChaCha20Stream& s, size_t n)
{
    Bytes out(n);
    s.Keystream(out.data(), n);
    return out;
}

// A plain block function written from RFC 8439 section 2.3, checked below
// against the RFC's own example before it is used as a reference.
Bytes ReferenceBlock(const uint32_t in[16])
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = in[i];
    auto rotl = [](uint32_t v, int c) { return (v << c) | (v >> (32 - c)); };
    // The quarter round updates x in place, and each step reads words the previous step has just
    // changed, so the statements cannot be reordered.
    auto qr = [&](int a, int b, int c, int d) {
        x[a] += x[b]; x[d] = rotl(x[d] ^ x[a], 16);
        x[c] += x[d]; x[b] = rotl(x[b] ^ x[c], 12);
        x[a] += x[b]; x[d] = rotl(x[d] ^ x[a], 8);
        x[c] += x[d]; x[b] = rotl(x[b] ^ x[c], 7);
    };
    for (int i = 0; i < 10; ++i) {
        // One pass is a column round followed by a diagonal round, so ten passes make the 20
        // rounds.
        qr(0, 4, 8, 12); qr(1, 5, 9, 13); qr(2, 6, 10, 14); qr(3, 7, 11, 15);
        qr(0, 5, 10, 15); qr(1, 6, 11, 12); qr(2, 7, 8, 13); qr(3, 4, 9, 14);
    }
    Bytes out(64);
    for (int i = 0; i < 16; ++i) {
        // Adding the input words back keeps the block from being a permutation that could simply
        // be run backwards to the key.
        const uint32_t v = x[i] + in[i];
        for (int b = 0; b < 4; ++b) out[4 * i + b] = uint8_t(v >> (8 * b));
    }
    return out;
}

} // namespace

TEST(ChaCha20, PublishedBlockAndEncryptionVectors)
{
    const UniValue data = yelt_test::ReadJsonData("chacha20.json");
    const UniValue& vectors = data["vectors"];
    int blocks = 0, encryptions = 0;
    for (size_t i = 0; i < vectors.size(); ++i) {
        const UniValue& v = vectors[i];
        const std::string kind = v["kind"].get_str();
        const std::string where = v["section"].get_str() + " " + (v.exists("name") ? v["name"].get_str() : "");
        if (kind == "block_function") {
            // The vectors store the expected block under either of two field names.
            const Bytes expected = FromHex(v.exists("keystream") ? v["keystream"].get_str() : v["serialized_block"].get_str());
            CChaCha20Stream s = StreamFor(FromHex(v["key"].get_str()), FromHex(v["nonce"].get_str()),
                                          uint32_t(v["block_counter"].get_int64()));
            EXPECT_EQ(ToHex(Keystream(s, 64)), ToHex(expected)) << where;
            ++blocks;
        } else if (kind == "encryption") {
            const char* counterKey = v.exists("initial_counter") ? "initial_counter" : "initial_block_counter";
            CChaCha20Stream s = StreamFor(FromHex(v["key"].get_str()), FromHex(v["nonce"].get_str()),
                                          uint32_t(v[counterKey].get_int64()));
            const Bytes pt = FromHex(v["plaintext"].get_str());
            Bytes ks = Keystream(s, pt.size());
            // The XOR turns the keystream into ciphertext in place. All bytes come from a single
            // draw, because splitting it inside a block would skip keystream.
            for (size_t j = 0; j < pt.size(); ++j) ks[j] ^= pt[j];
            EXPECT_EQ(ToHex(ks), v["ciphertext"].get_str()) << where;
            ++encryptions;
        }
    }
    // Entries of any other kind are passed over silently, so these exact counts catch a vector
    // that was skipped. They must change along with the data file.
    EXPECT_EQ(blocks, 6);
    EXPECT_EQ(encryptions, 4);
}

TEST(ChaCha20, ZeroKeyStreamIsTheZeroKeyVectorBlockZeroFirst)
{
    const Bytes zero(32, 0);
    CChaCha20Stream s(zero.data(), 32);
    const Bytes first = Keystream(s, 64);
    EXPECT_EQ(ToHex(first),
              "76b8e0ada0f13d90405d6ae55386bd28bdd219b8a08ded1aa836efcc8b770dc7"
              "da41597c5157488d7724e03fb8d84a376a43b8f41518a11cc387b669b2ee6586");
    // RFC 8439 A.1 vector #2 is the same key and nonce at block 1.
    EXPECT_EQ(ToHex(Keystream(s, 64)),
              "9f07e7be5551387a98ba977c732d080dcb0f29a048e3656912c6533e32ee7aed"
              "29b721769ce64e43d57133b074d839d531ed1f28510afb45ace10a1f4b794d6f");
}

TEST(ChaCha20, SixteenByteKeyUsesItsOwnConstantAndRepeatsTheKey)
{
    const Bytes rfcKey = FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    // Confirm the reference on the RFC 8439 section 2.3.2 setup first.
    const uint32_t rfcState[16] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574, 0x03020100, 0x07060504,
                                   0x0b0a0908, 0x0f0e0d0c, 0x13121110, 0x17161514, 0x1b1a1918, 0x1f1e1d1c,
                                   0x00000001, 0x09000000, 0x4a000000, 0x00000000};
    // A fatal assertion, since comparisons with a wrong reference would mean nothing.
    ASSERT_EQ(ToHex(ReferenceBlock(rfcState)),
              "10f1e7e4d13b5915500fdd1fa32071c4c7d1f4c733c068030422aa9ac3d46c4e"
              "d2826446079faa0914c2d705d98b02a2b5129cd1de164eb9cbd083e8a2503c4e");

    // "expand 16-byte k", the 16 key bytes twice, counter and nonce zero.
    uint32_t state[16] = {0x61707865, 0x3120646e, 0x79622d36, 0x6b206574};
    // Key word i goes to state words 4+i and 8+i; words 12 to 15 stay zero from the partial
    // initializer.
    for (int i = 0; i < 4; ++i) state[4 + i] = state[8 + i] = LE32(rfcKey.data() + 4 * i);
    CChaCha20Stream s(rfcKey.data(), 16);
    EXPECT_EQ(ToHex(Keystream(s, 64)), ToHex(ReferenceBlock(state)));
    // Any length other than 32 takes the first 16 bytes alone.
    CChaCha20Stream t(rfcKey.data(), 24);
    EXPECT_EQ(ToHex(Keystream(t, 64)), ToHex(ReferenceBlock(state)));
}

TEST(ChaCha20, EachCallStartsOnAFreshBlock)
{
    const Bytes key(32, 0x42);
    CChaCha20Stream whole(key.data(), 32);
    const Bytes ref = Keystream(whole, 192);

    CChaCha20Stream s(key.data(), 32);
    // Ten bytes use up block 0 and drop its other 54, so the next draw matches offset 64 and the
    // third offset 128.
    EXPECT_EQ(ToHex(Keystream(s, 10)), ToHex(ref.data(), 10));
    EXPECT_EQ(ToHex(Keystream(s, 10)), ToHex(ref.data() + 64, 10));
    EXPECT_EQ(ToHex(Keystream(s, 64)), ToHex(ref.data() + 128, 64));

    CChaCha20Stream z(key.data(), 32);
    Keystream(z, 0); // draws nothing and does not move the counter
    // 65 bytes take block 0 and one byte of block 1, so the following draw begins at block 2,
    // offset 128.
    EXPECT_EQ(ToHex(Keystream(z, 65)), ToHex(ref.data(), 65));
    EXPECT_EQ(ToHex(Keystream(z, 1)), ToHex(ref.data() + 128, 1));
}

TEST(ChaCha20, CounterCarriesIntoTheHighWord)
{
    const Bytes key(32, 0x07);
    CChaCha20Stream s(key.data(), 32);
    s.SetNonce(0x0123456789abcdefULL);
    s.Seek(0xffffffffULL);
    // Drawn only to push the counter past 0xffffffff. A counter that wrapped at 32 bits would
    // return to block 0 and differ from the stream that seeks straight to 0x100000000.
    Keystream(s, 64);
    const Bytes next = Keystream(s, 64);

    CChaCha20Stream t(key.data(), 32);
    t.SetNonce(0x0123456789abcdefULL);
    t.Seek(0x100000000ULL);
    EXPECT_EQ(ToHex(next), ToHex(Keystream(t, 64)));

    // LoadKey resets counter and nonce.
    CChaCha20Stream u(key.data(), 32);
    const Bytes fresh = Keystream(u, 64);
    // At this point t holds a nonzero nonce and a counter above 32 bits, so either one surviving
    // the reload would show up against the untouched stream u.
    t.LoadKey(key.data(), 32);
    EXPECT_EQ(ToHex(Keystream(t, 64)), ToHex(fresh));
}
