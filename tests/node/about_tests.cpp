/*
 * Checks the licence text line by line, first in its untranslated form and then with a handler on
 * the translation signal. Both tests build the text afresh, split it into lines and compare by
 * index, so a line added or moved in the text shows up as a failure here.
 */
#include <gtest/gtest.h>

#include <node/about.h>
#include <util/datadir.h>
#include <util/ui_interface.h>

#include <sstream>
#include <vector>

namespace {

// `getline` yields no extra empty element after a final newline: "a\n" gives one line. Ten
// therefore means ten terminated lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

TEST(About, TenLinesInTheirPlaces)
{
    const std::string text = BuildLicenseInfoText();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const std::vector<std::string> lines = Lines(text);
    // Must stay an ASSERT, because the indexing below would run past the vector if there were
    // fewer lines.
    ASSERT_EQ(lines.size(), 10u);
    // Line 1 is the credit line itself, not an empty placeholder.
    EXPECT_EQ(lines[0], "Copyright (C) 2017-2018 The Yeltcoin Core developers");
    EXPECT_EQ(lines[0], DeveloperCreditText("Copyright (C) 2017-2018 "));
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "Please contribute if you find Yeltcoin Core useful. Visit <https://yeltcoin.org> for "
                        "further information about the software.");
    EXPECT_EQ(lines[4], "The source code is available from <https://github.com/yeltcoin/yeltcoin>.");
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "This is experimental software.");
    // Line 8 names the licence file and the licence's address.
    EXPECT_EQ(lines[7], "Distributed under the MIT software license, see the accompanying file COPYING or "
                        "<https://opensource.org/licenses/MIT>");
    EXPECT_EQ(lines[8], "");
    EXPECT_NE(lines[9].find("<https://www.openssl.org>"), std::string::npos);
}

TEST(About, SentencesAreTranslated)
{
    auto conn = g_translateSignal.connect([](const char* english) -> std::string {
        return std::string(english) == "This is experimental software." ? "XX" : english;
    });
    const std::vector<std::string> lines = Lines(BuildLicenseInfoText());
    // Disconnects before the first ASSERT, which would leave the test early and keep the handler
    // active for later tests.
    conn.disconnect();
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[6], "XX");
}

} // namespace
