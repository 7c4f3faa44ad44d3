/*
 * Checks how compressed scripts are read back from their stored form, a varint kind followed by
 * raw payload bytes. Kinds 0 to 5 stand for fixed script shapes with 20 or 32 payload bytes, and
 * from 6 up the kind minus 6 is the length of a plain script. Most tests build such a stream, read
 * it with ReadCompressedScript, and look at both the script and what is left in the stream. Kinds
 * 4 and 5 also need a key decompressor set beforehand, which one test installs for its own scope
 * and another expects to be absent.
 */
#include <primitives/compressor.h>

#include <primitives/streams.h>

#include "common/test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using yelt_test::FromHex;
using yelt_test::ToHex;

std::string Hex(const ScriptBytes& s) { return ToHex(s.data(), s.size()); }

// An empty result means nothing was thrown. Only StreamFailure is caught, so another exception
// type escapes and fails the test instead of passing for a refusal.
std::string FailureText(CDataStream& s, ScriptBytes& script)
{
    try {
        ReadCompressedScript(s, script);
    } catch (const StreamFailure& e) {
        return e.what();
    }
    return "";
}

// The payload goes in without a length of its own, so a test can pair a kind with too few bytes.
CDataStream StoredForm(uint32_t kind, const std::vector<uint8_t>& bytes)
{
    CDataStream s(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    WriteVarInt(s, kind);
    s.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return s;
}

// A stand-in for the key code: "decompresses" by tagging the x coordinate
// with the parity byte, and refuses an all-zero x.
bool FakeDecompress(const unsigned char* in33, unsigned char* out65)
{
    bool zero = true;
    for (int i = 1; i < 33; ++i) zero = zero && in33[i] == 0;
    if (zero) return false;
    out65[0] = 0x04;
    std::memcpy(out65 + 1, in33 + 1, 32);
    // Filling y with the tag lets the test see which parity byte was passed in: kind 4 yields 32
    // bytes of 02.
    std::memset(out65 + 33, in33[0], 32);
    return true;
}

// The destructor resets the hook to null, also when an ASSERT leaves the test early. It does not
// restore an earlier hook, so guards must not be nested.
class DecompressorGuard
{
public:
    explicit DecompressorGuard(PubKeyDecompressFn fn) { SetPubKeyDecompressor(fn); }
    ~DecompressorGuard() { SetPubKeyDecompressor(nullptr); }
};

TEST(Compressor, SpecialSizes)
{
    // Size 0 marks a kind with no fixed payload, which is where plain scripts begin.
    const unsigned int expect[] = {20, 20, 32, 32, 32, 32, 0, 0};
    for (unsigned int kind = 0; kind < 8; ++kind) EXPECT_EQ(CompressedScriptSpecialSize(kind), expect[kind]) << kind;
    EXPECT_EQ(CompressedScriptSpecialSize(0xffffffff), 0u);
}

TEST(Compressor, RebuildsStandardScripts)
{
    const std::string h20(40, 'a');
    const std::string x32 = std::string(62, 'b') + "01";
    struct Case {
        unsigned int kind;
        std::string in;
        std::string script;
    };
    // For kinds 2 and 3 the kind itself is the first byte of the 33-byte key, hence the push 21
    // followed by 02 or 03.
    const Case cases[] = {
        {0, h20, "76a914" + h20 + "88ac"},
        {1, h20, "a914" + h20 + "87"},
        {2, x32, "2102" + x32 + "ac"},
        {3, x32, "2103" + x32 + "ac"},
    };
    for (const Case& c : cases) {
        ScriptBytes script;
        ASSERT_TRUE(DecompressSpecialScript(script, c.kind, FromHex(c.in))) << c.kind;
        EXPECT_EQ(Hex(script), c.script) << c.kind;
        CDataStream s = StoredForm(c.kind, FromHex(c.in));
        ScriptBytes read;
        ReadCompressedScript(s, read);
        EXPECT_EQ(read, script);
        EXPECT_TRUE(s.empty());
    }
}

TEST(Compressor, RefusesWhatItCannotRebuild)
{
    ScriptBytes script;
    // Starts non-empty so that the check below proves a refused call clears the script.
    script.push_back(0x51);
    EXPECT_FALSE(DecompressSpecialScript(script, 6, std::vector<unsigned char>(32)));
    EXPECT_TRUE(script.empty());
    EXPECT_FALSE(DecompressSpecialScript(script, 0, std::vector<unsigned char>(32))); // wrong length
    EXPECT_FALSE(DecompressSpecialScript(script, 4, std::vector<unsigned char>(32, 1))); // no decompressor
}

TEST(Compressor, UncompressedKeyKindsUseTheDecompressor)
{
    DecompressorGuard guard(&FakeDecompress);
    const std::string x32(64, 'c');
    for (unsigned int kind : {4u, 5u}) {
        ScriptBytes script;
        ASSERT_TRUE(DecompressSpecialScript(script, kind, FromHex(x32)));
        const std::string parity = kind == 4 ? "02" : "03";
        std::string y;
        for (int i = 0; i < 32; ++i) y += parity;
        EXPECT_EQ(Hex(script), "4104" + x32 + y + "ac");
    }
    // A key that is not on the curve gives an empty script, and the bytes are consumed.
    CDataStream s = StoredForm(4, std::vector<uint8_t>(32, 0));
    // A marker byte after the payload: one byte left over shows that exactly 32 were consumed
    // despite the refused key.
    s << uint8_t{0x99};
    ScriptBytes script;
    ReadCompressedScript(s, script);
    EXPECT_TRUE(script.empty());
    EXPECT_EQ(s.size(), 1u);
}

TEST(Compressor, PlainScripts)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    // Length 0 is stored as kind 6 with no payload, and 10000 is the longest script returned
    // unchanged.
    for (uint32_t len : {0u, 1u, 28u, 29u, 10000u}) {
        std::vector<uint8_t> bytes(len);
        for (auto& b : bytes) b = static_cast<uint8_t>(rng());
        CDataStream s = StoredForm(len + 6, bytes);
        ScriptBytes script;
        ReadCompressedScript(s, script);
        EXPECT_EQ(Hex(script), ToHex(bytes)) << len;
        EXPECT_TRUE(s.empty());
    }
}

TEST(Compressor, OversizedScriptBecomesUnspendableAndIsSkipped)
{
    CDataStream s = StoredForm(6 + 10001, std::vector<uint8_t>(10001, 0x55));
    s << uint8_t{0x77};
    ScriptBytes script;
    ReadCompressedScript(s, script);
    EXPECT_EQ(Hex(script), "6a");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(static_cast<uint8_t>(s[0]), 0x77);
}

TEST(Compressor, StoredFormErrors)
{
    struct Case {
        uint32_t kind;
        size_t bytes;
        std::string error;
    };
    // The first two lengths exceed a signed 32-bit int: 0x80000006 minus 6 is 2^31, which turns
    // negative. Length 20000 is over the script limit, so its bytes are skipped and the error
    // comes from ignore(), while lengths within the limit fail in read().
    const Case cases[] = {
        {0x80000000u + 6, 0, "CDataStream::ignore(): nSize negative"},
        {0xffffffffu, 0, "CDataStream::ignore(): nSize negative"},
        {6 + 20000, 19999, "CDataStream::ignore(): end of data"},
        {6 + 5, 4, "CDataStream::read(): end of data"},
        {2, 31, "CDataStream::read(): end of data"},
    };
    for (const Case& c : cases) {
        CDataStream s = StoredForm(c.kind, std::vector<uint8_t>(c.bytes, 1));
        const size_t before = s.size();
        ScriptBytes script;
        EXPECT_EQ(FailureText(s, script), c.error) << c.kind;
        EXPECT_LE(s.size(), before);
    }
    CDataStream empty(SER_TYPE_DISK, 0);
    ScriptBytes script;
    EXPECT_EQ(FailureText(empty, script), "CDataStream::read(): end of data");
}

// Random and truncated input: the reader either throws StreamFailure or
// gives a script, never crashes, and a plain script it accepts is the bytes
// it was given.
TEST(Compressor, HostileInputNeverCrashes)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> bytes(rng() % 48);
        for (auto& b : bytes) b = static_cast<uint8_t>(rng());
        CDataStream s(bytes, SER_TYPE_DISK, 0);
        ScriptBytes script;
        const std::string err = FailureText(s, script);
        if (!err.empty()) continue;
        const size_t used = bytes.size() - s.size();
        // Holds just the bytes the reader consumed, so after the varint is taken off, the rest is
        // the payload. Inputs have at most 47 bytes, so an accepted plain script cannot be one of
        // the oversized ones that get replaced.
        CDataStream again(std::vector<uint8_t>(bytes.begin(), bytes.begin() + used), SER_TYPE_DISK, 0);
        const uint32_t kind = ReadVarInt<uint32_t>(again);
        if (kind >= 6) {
            EXPECT_EQ(Hex(script), ToHex(again.Bytes()));
        }
    }
}

} // namespace
