#include <cn_utils/crypto/blake256.h>
#include <cn_utils/crypto/constant_time.h>
#include <cn_utils/crypto/groestl.h>
#include <cn_utils/crypto/jh.h>
#include <cn_utils/crypto/skein.h>

#include "common/test_util.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using yelt_test::FromHex;
using yelt_test::ToHex;
using Bytes = std::vector<uint8_t>;

// Hashes a message of `bits` bits (the leading bits of data) with the named
// algorithm; false when this module does not provide the algorithm.
bool HashBits(const std::string& algorithm, const Bytes& data, uint64_t bits, Bytes& out)
{
    if (algorithm == "BLAKE-256" || algorithm == "BLAKE-224") {
        if (bits % 8 != 0) return false;
        out.assign(algorithm == "BLAKE-256" ? 32 : 28, 0);
        if (algorithm == "BLAKE-256") Blake256Hash(out.data(), data.data(), bits / 8);
        else Blake224Hash(out.data(), data.data(), bits / 8);
        return true;
    }
    if (algorithm == "Groestl-256") {
        out.assign(32, 0);
        Groestl256Hash(data.data(), bits, out.data());
        return true;
    }
    for (int len : {224, 256, 384, 512}) {
        if (algorithm == "JH-" + std::to_string(len)) {
            out.assign(len / 8, 0);
            EXPECT_EQ(Jh256Hash(len, data.data(), bits, out.data()), JH_SUCCESS);
            return true;
        }
        if (algorithm == "Skein-512-" + std::to_string(len)) {
            out.assign(len / 8, 0);
            EXPECT_EQ(Skein512Hash(len, data.data(), bits, out.data()), SKEIN_SUCCESS);
            return true;
        }
    }
    return false;
}

TEST(AuxHashes, PublishedDigests)
{
    const UniValue file = yelt_test::ReadJsonData("sha3_finalists.json");
    const UniValue& vectors = file["vectors"];
    std::set<std::string> checked;
    for (size_t i = 0; i < vectors.size(); ++i) {
        const UniValue& v = vectors[i];
        const std::string algorithm = v["algorithm"].get_str();
        const Bytes msg = FromHex(v["message_hex"].get_str());
        const uint64_t bits = v["message_length_bits"].isNull() ? 8 * msg.size() : v["message_length_bits"].get_int64();
        Bytes digest;
        if (!HashBits(algorithm, msg, bits, digest)) continue; // BLAKE-384/512, Groestl-224: not offered here
        EXPECT_EQ(ToHex(digest), v["hash"].get_str()) << algorithm << " " << (v["name"].isNull() ? "" : v["name"].get_str());
        checked.insert(algorithm);
    }
    // The CryptoNight final hashes must all have been checked (Skein has its
    // own test below).
    for (const char* a : {"BLAKE-256", "BLAKE-224", "Groestl-256", "JH-256"}) EXPECT_EQ(checked.count(a), 1u) << a;
}

// Skein-512 digests as published (no copy of them is in tests/data): the
// empty message with 256- and 512-bit outputs from the Skein examples, and
// the one-byte message FF with a 512-bit output from the Skein 1.3 paper,
// Appendix C.
TEST(AuxHashes, SkeinPublishedDigests)
{
    const struct {
        int bits;
        const char* message_hex;
        const char* digest;
    } cases[] = {
        {256, "", "39ccc4554a8b31853b9de7a1fe638a24cce6b35a55f2431009e18780335d2621"},
        {512, "",
         "bc5b4c50925519c290cc634277ae3d6257212395cba733bbad37a4af0fa06af41fca7903d06564fea7a2d3730dbdb80c1f85562dfcc070334ea4d1d9e72cba7a"},
        {512, "ff",
         "71b7bce6fe6452227b9ced6014249e5bf9a9754c3ad618ccc4e0aae16b316cc8ca698d864307ed3e80b6ef1570812ac5272dc409b5a012df2a579102f340617a"},
    };
    for (const auto& c : cases) {
        const Bytes msg = FromHex(c.message_hex);
        Bytes out(c.bits / 8);
        ASSERT_EQ(Skein512Hash(c.bits, msg.data(), 8 * msg.size(), out.data()), SKEIN_SUCCESS);
        EXPECT_EQ(ToHex(out), c.digest) << c.bits << " bits of '" << c.message_hex << "'";
    }
    uint8_t entry[32];
    ExtraHashSkein("", 0, entry);
    EXPECT_EQ(ToHex(entry, 32), cases[0].digest);
}

// The printed chaining value after the first of two blocks checks the
// compression counter of a full message block.
TEST(AuxHashes, BlakeIntermediateChainingValue)
{
    const UniValue file = yelt_test::ReadJsonData("sha3_finalists.json");
    const UniValue& vectors = file["vectors"];
    int seen = 0;
    for (size_t i = 0; i < vectors.size(); ++i) {
        const UniValue& v = vectors[i];
        const std::string algorithm = v["algorithm"].get_str();
        if ((algorithm != "BLAKE-256" && algorithm != "BLAKE-224") || v["intermediate_hash_after_first_block"].isNull())
            continue;
        const Bytes msg = FromHex(v["message_hex"].get_str());
        ASSERT_GT(msg.size(), 64u);
        blake256_state S;
        if (algorithm == "BLAKE-256") blake256_init(&S);
        else blake224_init(&S);
        blake256_update(&S, msg.data(), 64);
        Bytes h;
        for (uint32_t w : S.h)
            for (int s = 24; s >= 0; s -= 8) h.push_back(uint8_t(w >> s));
        EXPECT_EQ(ToHex(h), v["intermediate_hash_after_first_block"].get_str()) << algorithm;
        ++seen;
    }
    EXPECT_EQ(seen, 2);
}

// Splitting the input differently must not change a BLAKE digest, around
// every block and padding boundary.
TEST(AuxHashes, BlakeIncrementalMatchesOneShot)
{
    Bytes msg(200);
    for (size_t i = 0; i < msg.size(); ++i) msg[i] = uint8_t(i * 31 + 7);
    for (size_t len : {0, 1, 54, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 200}) {
        uint8_t whole[32];
        Blake256Hash(whole, msg.data(), len);
        for (size_t split : {size_t(0), size_t(1), len / 3, size_t(63), size_t(64)}) {
            if (split > len) continue;
            blake256_state S;
            blake256_init(&S);
            blake256_update(&S, msg.data(), split);
            blake256_update(&S, msg.data() + split, len - split);
            uint8_t parts[32];
            blake256_final(&S, parts);
            EXPECT_EQ(ToHex(parts, 32), ToHex(whole, 32)) << "len " << len << " split " << split;
        }
    }
}

using ByteHash = std::function<void(const uint8_t*, size_t, uint8_t*)>;

struct FinalHashCase {
    const char* name;
    ByteHash extra;   // the CryptoNight entry, length in bytes
    ByteHash direct;  // the underlying function, length in bits
};

std::vector<FinalHashCase> FinalHashes()
{
    return {
        {"BLAKE-256", [](const uint8_t* d, size_t n, uint8_t* o) { ExtraHashBlake(d, n, o); },
         [](const uint8_t* d, size_t n, uint8_t* o) { Blake256Hash(o, d, n); }},
        {"Groestl-256", [](const uint8_t* d, size_t n, uint8_t* o) { ExtraHashGroestl(d, n, o); },
         [](const uint8_t* d, size_t n, uint8_t* o) { Groestl256Hash(d, 8 * uint64_t(n), o); }},
        {"JH-256", [](const uint8_t* d, size_t n, uint8_t* o) { ExtraHashJh(d, n, o); },
         [](const uint8_t* d, size_t n, uint8_t* o) { ASSERT_EQ(Jh256Hash(256, d, 8 * uint64_t(n), o), JH_SUCCESS); }},
        {"Skein-512-256", [](const uint8_t* d, size_t n, uint8_t* o) { ExtraHashSkein(d, n, o); },
         [](const uint8_t* d, size_t n, uint8_t* o) {
             ASSERT_EQ(Skein512Hash(256, d, 8 * uint64_t(n), o), SKEIN_SUCCESS);
         }},
    };
}

// The entries take byte counts; a wrapper passing bytes where bits are due
// would still agree on the empty message, so compare on real input.
TEST(AuxHashes, FinalHashEntriesHashWholeBytes)
{
    Bytes state(200);
    for (size_t i = 0; i < state.size(); ++i) state[i] = uint8_t(255 - i);
    for (const FinalHashCase& c : FinalHashes()) {
        uint8_t a[32], b[32];
        c.extra(state.data(), state.size(), a);
        c.direct(state.data(), state.size(), b);
        EXPECT_EQ(ToHex(a, 32), ToHex(b, 32)) << c.name;
    }
}

// Padding must keep messages of different lengths apart: zero messages of
// every length up to past two blocks give distinct digests.
TEST(AuxHashes, PaddingSeparatesLengths)
{
    const Bytes zeros(140, 0);
    for (const FinalHashCase& c : FinalHashes()) {
        std::set<std::string> digests;
        for (size_t len = 0; len <= zeros.size(); ++len) {
            uint8_t d[32];
            c.extra(zeros.data(), len, d);
            digests.insert(ToHex(d, 32));
        }
        EXPECT_EQ(digests.size(), zeros.size() + 1) << c.name;
    }
}

// A partial last byte contributes its leading bits only: the bits after
// them must not matter, while the bits themselves must.
TEST(AuxHashes, PartialByteUsesLeadingBits)
{
    using BitHash = std::function<Bytes(const Bytes&, uint64_t)>;
    const std::vector<std::pair<const char*, BitHash>> cases = {
        {"Groestl-256", [](const Bytes& d, uint64_t bits) { Bytes o(32); Groestl256Hash(d.data(), bits, o.data()); return o; }},
        {"JH-256", [](const Bytes& d, uint64_t bits) { Bytes o(32); EXPECT_EQ(Jh256Hash(256, d.data(), bits, o.data()), JH_SUCCESS); return o; }},
        {"Skein-512-256", [](const Bytes& d, uint64_t bits) { Bytes o(32); EXPECT_EQ(Skein512Hash(256, d.data(), bits, o.data()), SKEIN_SUCCESS); return o; }},
    };
    for (const auto& c : cases) {
        const Bytes a = {0x12, 0xF0}, b = {0x12, 0xFF}, other = {0x12, 0x70};
        EXPECT_EQ(c.second(a, 12), c.second(b, 12)) << c.first;     // trailing bits ignored
        EXPECT_NE(c.second(a, 12), c.second(other, 12)) << c.first; // leading bits count
        EXPECT_NE(c.second(a, 12), c.second(a, 16)) << c.first;     // the length counts
        EXPECT_NE(c.second(a, 8), c.second(a, 9)) << c.first;
    }
}

TEST(AuxHashes, BadOutputLengthsWriteNothing)
{
    const uint8_t msg[3] = {1, 2, 3};
    for (int len : {0, 200, 255, 257, 1024}) {
        uint8_t out[160];
        std::memset(out, 0xA5, sizeof(out));
        EXPECT_EQ(Jh256Hash(len, msg, 24, out), JH_BAD_HASHLEN) << len;
        for (uint8_t b : out) ASSERT_EQ(b, 0xA5) << "JH " << len;
    }
    for (int len : {0, -8, 513, 1024}) {
        uint8_t out[160];
        std::memset(out, 0xA5, sizeof(out));
        EXPECT_EQ(Skein512Hash(len, msg, 24, out), SKEIN_BAD_HASHLEN) << len;
        for (uint8_t b : out) ASSERT_EQ(b, 0xA5) << "Skein " << len;
    }
}

// Skein output lengths are part of the configuration, so a shorter digest is
// not a prefix of a longer one; a length that is not whole bytes ends in
// zero bits.
TEST(AuxHashes, SkeinOutputLengths)
{
    const uint8_t msg[4] = {'a', 'b', 'c', 'd'};
    uint8_t d256[32], d512[64], d252[32];
    ASSERT_EQ(Skein512Hash(256, msg, 32, d256), SKEIN_SUCCESS);
    ASSERT_EQ(Skein512Hash(512, msg, 32, d512), SKEIN_SUCCESS);
    ASSERT_EQ(Skein512Hash(252, msg, 32, d252), SKEIN_SUCCESS);
    EXPECT_NE(ToHex(d256, 32), ToHex(d512, 32));
    EXPECT_NE(ToHex(d256, 32), ToHex(d252, 32));
    EXPECT_EQ(d252[31] & 0x0F, 0);
}

// HMAC against its definition over the plain hash, for keys shorter than,
// equal to and longer than the block.
TEST(AuxHashes, HmacBlakeFollowsDefinition)
{
    const Bytes msg = {'w', 'h', 'a', 't', ' ', 'i', 's', ' ', 'i', 't'};
    for (size_t keylen : {0, 20, 64, 65, 100}) {
        Bytes key(keylen);
        for (size_t i = 0; i < keylen; ++i) key[i] = uint8_t(0x0b + i);
        for (bool is224 : {false, true}) {
            const size_t dlen = is224 ? 28 : 32;
            auto hash = [&](const Bytes& m) {
                Bytes o(dlen);
                if (is224) Blake224Hash(o.data(), m.data(), m.size());
                else Blake256Hash(o.data(), m.data(), m.size());
                return o;
            };
            Bytes k = keylen > 64 ? hash(key) : key;
            k.resize(64, 0);
            Bytes inner(64), outer(64);
            for (int i = 0; i < 64; ++i) {
                inner[i] = uint8_t(k[i] ^ 0x36);
                outer[i] = uint8_t(k[i] ^ 0x5c);
            }
            inner.insert(inner.end(), msg.begin(), msg.end());
            const Bytes ih = hash(inner);
            outer.insert(outer.end(), ih.begin(), ih.end());
            const Bytes expected = hash(outer);

            Bytes got(dlen);
            if (is224) hmac_blake224_hash(got.data(), key.data(), key.size(), msg.data(), msg.size());
            else hmac_blake256_hash(got.data(), key.data(), key.size(), msg.data(), msg.size());
            EXPECT_EQ(ToHex(got), ToHex(expected)) << "key " << keylen << (is224 ? " 224" : " 256");
        }
    }
}

TEST(ConstantTimeEqual32, ZeroOnlyForEqualArrays)
{
    std::array<uint8_t, 32> a{};
    for (size_t i = 0; i < a.size(); ++i) a[i] = uint8_t(i * 9 + 1);
    EXPECT_EQ(ConstantTimeEqual32(a.data(), a.data()), 0);
    std::array<uint8_t, 32> b = a;
    EXPECT_EQ(ConstantTimeEqual32(a.data(), b.data()), 0);
    // Every byte position and bit, the first and last byte included.
    for (size_t pos = 0; pos < 32; ++pos) {
        for (int bit = 0; bit < 8; ++bit) {
            b = a;
            b[pos] = uint8_t(b[pos] ^ (1 << bit));
            EXPECT_EQ(ConstantTimeEqual32(a.data(), b.data()), -1) << pos << "/" << bit;
        }
    }
    // The identity encoding the curve code compares against.
    std::array<uint8_t, 32> identity{};
    identity[0] = 1;
    std::array<uint8_t, 32> zero{};
    EXPECT_EQ(ConstantTimeEqual32(identity.data(), identity.data()), 0);
    EXPECT_EQ(ConstantTimeEqual32(identity.data(), zero.data()), -1);
}

} // namespace
