/*
 * Pins the version texts: the dotted number, the subversion string with its optional comments, and
 * the full build string.
 */
#include <util/clientversion.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Reads the number as pairs of decimal digits and omits a zero fourth part: 160801 splits into 0,
// 16, 8, 1, while 160800 ends after 8.
TEST(ClientVersion, FormatVersionNumber)
{
    const std::pair<int, const char*> cases[] = {
        {160800, "0.16.8"}, {160801, "0.16.8.1"}, {1000000, "1.0.0"},
        {0, "0.0.0"},       {12345699, "12.34.56.99"}, {CLIENT_VERSION_NUMBER, "0.16.8"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatVersionNumber(c.first), c.second) << c.first;
}

TEST(ClientVersion, ClientSubVersion)
{
    struct Case {
        std::vector<std::string> comments;
        const char* expected;
    };
    // No comments means no parentheses, but an empty comment still takes its place and separator.
    const Case cases[] = {
        {{}, "/YeltcoinCore:0.16.8/"},
        {{"a"}, "/YeltcoinCore:0.16.8(a)/"},
        {{"a", "b"}, "/YeltcoinCore:0.16.8(a; b)/"},
        {{"a", ""}, "/YeltcoinCore:0.16.8(a; )/"},
        {{"", ""}, "/YeltcoinCore:0.16.8(; )/"},
        // Written unchanged: vetting is start-up's job.
        {{"x/y:z"}, "/YeltcoinCore:0.16.8(x/y:z)/"},
    };
    for (const Case& c : cases) EXPECT_EQ(ClientSubVersion(g_clientName, 160800, c.comments), c.expected);
    EXPECT_EQ(ClientSubVersion("Other", 160801, {}), "/Other:0.16.8.1/");
}

TEST(ClientVersion, BuildText)
{
    EXPECT_EQ(g_clientName, "YeltcoinCore");
    // Unlike FormatVersionNumber, this text keeps the zero fourth part.
    EXPECT_EQ(FullVersionString(), "v0.16.8.0-4f1b0c93e");
    EXPECT_EQ(FullVersionString(), g_clientBuild);
}

} // namespace
