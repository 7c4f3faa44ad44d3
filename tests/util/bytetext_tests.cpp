/*
 * Checks two byte-string conversions: replacing malformed UTF-8 with U+FFFD, and escaping bytes
 * for log output. Expected results come from a JSON vector file and from inline tables, and the
 * helpers move between raw bytes and hex so that a mismatch can be printed.
 */
#include <util/bytetext.h>

#include <gtest/gtest.h>

#include <string>

#include "common/test_util.h"

namespace {

std::string Bytes(const std::string& hex)
{
    const std::vector<uint8_t> v = yelt_test::FromHex(hex);
    return std::string(v.begin(), v.end());
}

std::string Hex(const std::string& bytes)
{
    return yelt_test::ToHex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(ByteText, ReplacesMaximalSubpartsAsPublished)
{
    const UniValue data = yelt_test::ReadJsonData("utf8_replacement.json");
    const UniValue& vectors = data["vectors"];
    // An empty list would let the loop pass without checking anything.
    ASSERT_GT(vectors.size(), 0u);
    for (size_t i = 0; i < vectors.size(); ++i) {
        const std::string input = vectors[i]["input"].get_str();
        EXPECT_EQ(Hex(ToValidUtf8(Bytes(input))), vectors[i]["output"].get_str()) << input;
    }
    const UniValue& wellFormed = data["well_formed"];
    ASSERT_GT(wellFormed.size(), 0u);
    std::string all;
    for (size_t i = 0; i < wellFormed.size(); ++i) {
        const std::string bytes = Bytes(wellFormed[i].get_str());
        EXPECT_EQ(ToValidUtf8(bytes), bytes) << wellFormed[i].get_str();
        all += bytes;
    }
    // Joining the well-formed samples checks that a sequence boundary next to another sequence is
    // not taken for an error.
    EXPECT_EQ(ToValidUtf8(all), all);
}

TEST(ByteText, EdgesOfTheInput)
{
    // Rows with a zero byte pass an explicit length, since building from a plain literal would
    // stop at that byte.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"plain ascii", "plain ascii"},
        {"\xe2\x82", "\xef\xbf\xbd"},             // cut at the end: one replacement
        {"\xf0\x9f\x98", "\xef\xbf\xbd"},
        {"a\xff", "a\xef\xbf\xbd"},
        {"\xef\xbf\xbd", "\xef\xbf\xbd"},         // a real U+FFFD stays
        {std::string("\x00\x80", 2), std::string("\x00\xef\xbf\xbd", 4)},
    };
    for (const auto& c : cases) EXPECT_EQ(Hex(ToValidUtf8(c.in)), Hex(c.out)) << Hex(c.in);
}

// Control bytes, 0x7f and the bytes above it become \x plus two lower-case hex digits. Doubling
// the backslash keeps the mapping reversible.
TEST(ByteText, EscapesForTheLog)
{
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"GET /rest/chaininfo.json", "GET /rest/chaininfo.json"},
        {"a\\b", "a\\\\b"},
        {"\x1b[2J", "\\x1b[2J"},
        {"line\nnext\r", "line\\x0anext\\x0d"},
        {std::string("\x00\x7f\x80\xff", 4), "\\x00\\x7f\\x80\\xff"},
        {"\\x41", "\\\\x41"}, // an escape-looking text stays distinct from the byte
    };
    for (const auto& c : cases) EXPECT_EQ(EscapeBytesForLog(c.in), c.out) << Hex(c.in);
}

} // namespace
