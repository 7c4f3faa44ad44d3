#include <cn_utils/cryptonote_basic/hex_readers.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/test_util.h"

namespace {

TEST(CnHexReaders, Hash32Table)
{
    const std::string digits = "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF";
    const struct {
        std::string text;
        bool ok;
    } cases[] = {
        {digits, true},
        {digits.substr(1), false},              // 63 digits
        {digits + "0", false},                  // 65
        {" " + digits, true},                   // white space around the digits is trimmed
        {digits + "\n", true},
        {"\t\r\v\f " + digits + "  ", true},
        {" " + digits.substr(1), false},        // 64 characters, 63 digits after trimming
        {digits.substr(0, 63) + " ", false},
        {digits.substr(0, 32) + " " + digits.substr(32), false}, // not inside
        {" " + digits + "0", false},            // 65 digits after trimming
        {digits.substr(0, 62) + "0g", false},
        {"0x" + digits.substr(2), false},
        // The pair "00" in the middle, read as strtoul reads a group.
        {digits.substr(0, 32) + " 0" + digits.substr(34), true},
        {digits.substr(0, 32) + "+0" + digits.substr(34), true},
        {digits.substr(0, 32) + "-0" + digits.substr(34), true},
        {digits.substr(0, 32) + "-1" + digits.substr(34), false},
        {"", false},
        {"   ", false},
    };
    for (const auto& c : cases) {
        crypto::hash h;
        std::memset(h.data, 0x5a, 32);
        EXPECT_EQ(ParseHexHash32(c.text, h), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(yelt_test::ToHex(h.data, 32), "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
        } else {
            std::string untouched;
            for (int i = 0; i < 32; ++i) untouched += "5a";
            EXPECT_EQ(yelt_test::ToHex(h.data, 32), untouched) << "unchanged on failure";
        }
    }
}

TEST(CnHexReaders, BinaryStringTable)
{
    const struct {
        std::string text;
        bool allow_partial;
        bool ok;
        std::string bytes;
    } cases[] = {
        {"", false, true, ""},
        {"00ff10", false, true, std::string("\x00\xff\x10", 3)},
        {"AbCd", false, true, "\xab\xcd"},
        {"abc", false, false, ""},
        {"abc", true, true, "\xab\x0c"},
        {"a", true, true, "\x0a"},
        {"zz", false, false, ""},
        {"ab zz", true, false, "\xab"}, // decoded up to the bad pair
        {"ab cd", false, false, ""},  // odd length refused first
        {"0x", false, false, ""},
        {"-1", false, false, ""},
        // Each group is read as strtoul reads base 16: white space, then a
        // sign, then digits; the whole group must be taken and fit a byte.
        {" a", false, true, "\x0a"},
        {"+a", false, true, "\x0a"},
        {"\tf\n1", false, true, "\x0f\x01"},
        {"ab a+b", false, true, "\xab\x0a\x0b"},
        {"-0", false, true, std::string("\x00", 1)},
        {"+", true, false, ""},
        {" ", true, false, ""},
        {"  ", false, false, ""},
        {"a ", false, false, ""},
        {"+-", false, false, ""},
        {"--", false, false, ""},
        {"-f", false, false, ""},          // negated: far above a byte
        {"ab0X", false, false, "\xab"},
        {std::string("a\0", 2), false, false, ""},
        {std::string("\0a", 2), false, false, ""},
        {"12 3", true, true, "\x12\x03"},
        {"12 +", true, false, "\x12"},
    };
    for (const auto& c : cases) {
        std::string out = "junk";
        EXPECT_EQ(ParseHexToBinaryString(c.text, out, c.allow_partial), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(out, c.bytes) << '"' << c.text << '"';
    }
}

} // namespace
