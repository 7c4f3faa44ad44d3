#include <util/text_pattern.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextPattern, SearchAndWholeMatchTable)
{
    const std::string as40(40, 'a');
    const struct {
        std::string pattern;
        PatternText mode;
        std::string text;
        bool found;
        bool whole;
    } cases[] = {
        {"^n", PatternText::Bytes, "n1", true, false},
        {"x", PatternText::Bytes, "n3x", true, false},
        {"x", PatternText::Bytes, "n3", false, false},
        {"", PatternText::Bytes, "anything", true, false},
        {"", PatternText::Bytes, "", true, true},
        {"^id/[0-9]+$", PatternText::Bytes, "id/42", true, true},
        {"\\d+", PatternText::Utf8, "port 9337", true, false},
        {"(?i)VLAN", PatternText::Utf8, "_ovc_vlan_list_", true, false},
        // Backtracking engines take exponential time on these; here they
        // answer at once.
        {"(a*)*b", PatternText::Bytes, as40, false, false},
        {"^(a|aa)+$", PatternText::Bytes, as40 + "b", false, false},
        {"(x+x+)+y", PatternText::Utf8, std::string(64, 'x'), false, false},
        {"(a*)*", PatternText::Bytes, as40, true, true},
        // Bytes: one byte is one character, whatever it is.
        {"^.$", PatternText::Bytes, "\xff", true, true},
        {"^.$", PatternText::Bytes, "\xc3\xa9", false, false},
        {"\\xff\\x00", PatternText::Bytes, std::string("k\xff\x00z", 4), true, false},
        // UTF-8: one character may be several bytes.
        {"^.$", PatternText::Utf8, "\xc3\xa9", true, true},
        {"^caf\xc3\xa9$", PatternText::Utf8, "caf\xc3\xa9", true, true},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto pattern = CTextPattern::Compile(c.pattern, c.mode, &error);
        ASSERT_TRUE(pattern) << c.pattern << ": " << error;
        EXPECT_EQ(pattern->FoundIn(c.text), c.found) << c.pattern;
        EXPECT_EQ(pattern->MatchesAll(c.text), c.whole) << c.pattern;
    }
}

TEST(TextPattern, RefusesWhatItCannotMatchInLinearTime)
{
    const char* refused[] = {
        "(",          // unbalanced
        "a**",        // repeated repetition
        "[z-a]",      // empty range
        "(a)\\1",     // back-reference
        "a(?=b)",     // look-ahead
        "(?<!a)b",    // look-behind
        "a{1001}",    // repetition count beyond the engine's limit
        "((((((((((a{100}){100}){100}){100}){100}){100}){100}){100}){100}){100})", // compiled form too large
    };
    for (const char* text : refused) {
        std::string error;
        EXPECT_FALSE(CTextPattern::Compile(text, PatternText::Bytes, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    // Without an error text wanted, a refusal is still a refusal.
    EXPECT_FALSE(CTextPattern::Compile("(", PatternText::Utf8));
}

TEST(TextPattern, CopiesShareOneCompiledForm)
{
    const auto a = CTextPattern::Compile("b+", PatternText::Bytes);
    ASSERT_TRUE(a);
    const CTextPattern b = *a;
    EXPECT_TRUE(b.FoundIn("abbc"));
    EXPECT_TRUE(a->FoundIn("abbc"));
}

} // namespace
