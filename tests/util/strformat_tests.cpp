/*
 * Checks the formatter by comparing the strings it returns, the text it leaves in a stream and the
 * messages of the errors it throws with literal expectations. Most tests build a table of already
 * formatted results and hand it to one comparing helper, while the error table stores callables,
 * so that each throw happens inside a catching helper. A few tests skip the variadic calls and
 * drive the spec parser or the core writer with hand-made argument slots. One test uses the C
 * library's printf as its reference, over fixed and random numbers. Where the results differ from
 * C printf, the tables pin the formatter's own behaviour.
 */
#include <util/strformat.h>

#include <common/test_util.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One table row. Both strings are finished values, so the formatter has already run when the row
// is built: an exception from any row ends the test before a single row is compared.
struct Case {
    const char* label;
    std::string got;
    std::string want;
};

// Uses the non-fatal EXPECT_EQ, so a mismatch in one row does not hide later ones; the label tells
// which row failed.
void ExpectAll(const std::vector<Case>& cases)
{
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.label;
}

// Turns a throw into a comparable string. Only format_error is caught, so any other exception type
// leaves the helper and fails the test. The fallback text matches none of the expected messages,
// so a call that wrongly succeeds shows up as a mismatch.
std::string ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const strformat::format_error& e) {
        return e.what();
    }
    return "(no error)";
}

// The 64-bit underlying type is needed for HIGH: 1 << 40 is 1099511627776, which a 32-bit path
// would lose when the enum is printed as a number.
enum class ServiceBits : uint64_t { NONE = 0, NETWORK = 1, WITNESS = 1ull << 3, HIGH = 1ull << 40 };

} // namespace

TEST(StrFormatTest, ErrorsHaveTheirExactTexts)
{
    const std::string text = "abc";
    // Holds the call unexecuted, unlike Case, because running it while the table is being built
    // would throw out of the test.
    struct ErrorCase {
        const char* label;
        std::function<void()> call;
        const char* message;
    };
    // Which message appears depends on when the arguments run out. "%d %d" with one argument has
    // none left when the second spec begins, so there are too many specifiers. "%*d" with one
    // argument does begin, but the star takes that argument and no value remains, so there are not
    // enough arguments.
    const std::vector<ErrorCase> cases = {
        {"argument left, no spec", [] { (void)FormatString("x", 1); },
         "strformat: Not enough conversion specifiers in format string"},
        {"star took the last argument", [] { (void)FormatString("%*d", 1); },
         "strformat: Not enough format arguments"},
        {"spec with no argument", [] { (void)FormatString("%d %d", 1); },
         "strformat: Too many conversion specifiers in format string"},
        {"spec with no arguments at all", [] { (void)FormatString("%*d"); },
         "strformat: Too many conversion specifiers in format string"},
        {"variable precision missing", [] { (void)FormatString("%*.*f", 1); },
         "strformat: Not enough arguments to read variable precision"},
        {"%a", [] { (void)FormatString("%a", 1.0); },
         "strformat: the %a and %A conversion specs are not supported"},
        {"%A", [] { (void)FormatString("%A", 1.0); },
         "strformat: the %a and %A conversion specs are not supported"},
        {"%n", [] { (void)FormatString("%n", 1); }, "strformat: %n conversion spec not supported"},
        {"ends after %", [] { (void)FormatString("abc%", 1); },
         "strformat: Conversion spec incorrectly terminated by end of string"},
        {"ends in width", [] { (void)FormatString("abc%-5", 1); },
         "strformat: Conversion spec incorrectly terminated by end of string"},
        {"ends in modifiers", [] { (void)FormatString("%ll", 1); },
         "strformat: Conversion spec incorrectly terminated by end of string"},
        {"text as precision", [&] { (void)FormatString("%.*f", text, 1.0); },
         "strformat: Cannot convert from argument type to integer for use as variable width or precision"},
        {"literal as width", [] { (void)FormatString("%*d", "5", 1); },
         "strformat: Cannot convert from argument type to integer for use as variable width or precision"},
    };
    for (const ErrorCase& c : cases) EXPECT_EQ(ErrorOf(c.call), c.message) << c.label;
}

TEST(StrFormatTest, ParserRefusesVariableWidthWithoutArgument)
{
    // The whole-call loop never starts a conversion with no argument left,
    // so this message comes from the parser used on its own.
    std::ostringstream out;
    bool space_for_plus = false;
    int32_t trunc_len = -1;
    int32_t next_arg = 0;
    // A null slot array goes with a count of 0, so the star has to be refused by the count before
    // any slot is read.
    EXPECT_EQ(ErrorOf([&] {
                  (void)strformat::ParseFormatSpec(out, space_for_plus, trunc_len, "%*d", nullptr, next_arg, 0);
              }),
              "strformat: Not enough arguments to read variable width");
}

TEST(StrFormatTest, ParserReportsPositionAndOutValues)
{
    const int width = 7;
    const strformat::ArgSlot slots[] = {strformat::MakeArgSlot(width)};
    std::ostringstream out;
    bool space_for_plus = false;
    int32_t trunc_len = -1;
    int32_t next_arg = 0;
    // The star reads slot 0, giving width 7 and moving next_arg from 0 to 1. The space flag and
    // the .3 come back through the out parameters, since a stream has no setting for either. The
    // returned pointer stands just past the 's', and parsing succeeds although no argument is left
    // for the value itself.
    const char* spec = "% *.3s tail";
    const char* end = strformat::ParseFormatSpec(out, space_for_plus, trunc_len, spec, slots, next_arg, 1);
    EXPECT_EQ(std::string(end), " tail");
    EXPECT_TRUE(space_for_plus);
    EXPECT_EQ(trunc_len, 3);
    EXPECT_EQ(next_arg, 1);
    EXPECT_EQ(out.width(), 7);
    // The 's' conversion switches boolalpha on, which is why "%s" prints a bool as a word and "%d"
    // prints 1.
    EXPECT_TRUE(out.flags() & std::ios::boolalpha);
}

TEST(StrFormatTest, FormatErrorIsARuntimeError)
{
    EXPECT_THROW((void)FormatString("%d"), std::runtime_error);
}

TEST(StrFormatTest, LiteralTextAndPercentPairs)
{
    // An unknown letter such as 'q' still ends a spec and consumes an argument, which is then
    // printed in its default form.
    ExpectAll({
        {"plain", FormatString("hello world"), "hello world"},
        {"empty", FormatString(""), ""},
        {"pairs", FormatString("100%% of %%d"), "100% of %d"},
        {"pair before spec", FormatString("%%%d%%", 5), "%5%"},
        {"lone % is a spec", FormatString("%q", 7), "7"},
    });
}

TEST(StrFormatTest, WidthFillAndAdjustment)
{
    const std::string ab = "ab";
    // Zero fill goes between sign and digits, so -42 in width 5 is -0042, and '-' beats '0' in
    // either order. A negative star width means left adjustment: -5 gives "42" and three spaces.
    // Star arguments are converted to int: 0x100000004 keeps its low 32 bits, 4, and 3.9 becomes
    // 3.
    ExpectAll({
        {"%5s", FormatString("%5s", ab), "   ab"},
        {"%-5s|", FormatString("%-5s|", ab), "ab   |"},
        {"%05s", FormatString("%05s", ab), "000ab"},
        {"%05d -42", FormatString("%05d", -42), "-0042"},
        {"%-05d", FormatString("%-05d", 42), "42   "},
        {"%0-5d", FormatString("%0-5d", 42), "42   "},
        {"%*d 5", FormatString("%*d", 5, 42), "   42"},
        {"%*d -5", FormatString("%*d", -5, 42), "42   "},
        {"%08x", FormatString("%08x", 31), "0000001f"},
        {"width from uint64 low bits", FormatString("%*d", uint64_t{0x100000004}, 7), "   7"},
        {"width from double", FormatString("%*d", 3.9, 7), "  7"},
        {"width from bool", FormatString("%*d|", true, 7), "7|"},
        {"width from char", FormatString("%*d", '\x03', 7), "  7"},
        {"width literal digits", FormatString("[%10d]", 123), "[       123]"},
        {"literal not padded after width", FormatString("%5d|x", 1), "    1|x"},
    });
}

TEST(StrFormatTest, IntegerConversions)
{
    // Signedness comes from the argument's type, not the letter, so "%u" of -1 stays -1. An
    // integer precision acts as a zero-filled width that counts a minus sign: "%.3d" of -5 is -05,
    // while '+' adds a column and gives +005. An explicit width cancels it, as "%5.3d" shows. In
    // "%I64d" the 'I' already ends the spec, leaving "64d" as plain text.
    ExpectAll({
        {"%u -1", FormatString("%u", -1), "-1"},
        {"%x int -1", FormatString("%x", -1), "ffffffff"},
        {"%x int64 -1", FormatString("%x", int64_t{-1}), "ffffffffffffffff"},
        {"%d uint64 max", FormatString("%d", uint64_t{18446744073709551615ull}), "18446744073709551615"},
        {"%#x", FormatString("%#x", 255), "0xff"},
        {"%#X", FormatString("%#X", 255), "0XFF"},
        {"%#o", FormatString("%#o", 8), "010"},
        {"%#x zero", FormatString("%#x", 0), "0"},
        {"%+d 5", FormatString("%+d", 5), "+5"},
        {"%+d -5", FormatString("%+d", -5), "-5"},
        {"%+u unsigned", FormatString("%+u", 5u), "5"},
        {"% d", FormatString("% d", 5), " 5"},
        {"%+ d", FormatString("%+ d", 5), "+5"},
        {"%.3d", FormatString("%.3d", 5), "005"},
        {"%+.3d", FormatString("%+.3d", 5), "+005"},
        {"%.3d -5", FormatString("%.3d", -5), "-05"},
        {"%5.3d", FormatString("%5.3d", 5), "    5"},
        {"%.2f int", FormatString("%.2f", 5), "5"},
        {"%lu", FormatString("%lu", 7u), "7"},
        {"%zu", FormatString("%zu", size_t{7}), "7"},
        {"%lld", FormatString("%lld", int64_t{-7}), "-7"},
        {"%hhd", FormatString("%hhd", 7), "7"},
        {"%I64d", FormatString("%I64d", 7), "764d"},
        {"%1$s positional", FormatString("%1$s", 7), "7s"},
        {"uint16", FormatString("%d %x", uint16_t{65535}, uint16_t{65535}), "65535 ffff"},
        {"%p int", FormatString("%p", 255), "ff"},
        {"enum", FormatString("%d", ServiceBits::HIGH), "1099511627776"},
        {"enum hex", FormatString("%08x", ServiceBits::WITNESS), "00000008"},
    });
    // std::atomic cannot be copied, so this compiles only while arguments are passed on by
    // reference.
    std::atomic<int> counter{42};
    EXPECT_EQ(FormatString("%d", counter), "42");
}

TEST(StrFormatTest, FloatingConversions)
{
    // With the space flag, the plus in an exponent becomes a space as well, as "% e" shows. A
    // missing or negative literal precision counts as 0, so 2.4 prints as 2. "%c" converts the
    // number first: 65.9 becomes 65, which is 'A'.
    ExpectAll({
        {"%.2f", FormatString("%.2f", 3.14159), "3.14"},
        {"%e", FormatString("%e", 12345.678), "1.234568e+04"},
        {"%E", FormatString("%E", 12345.678), "1.234568E+04"},
        {"%g small", FormatString("%g", 0.0001), "0.0001"},
        {"%G", FormatString("%G", 1e-10), "1E-10"},
        {"%s double", FormatString("%s", 0.1), "0.1"},
        {"%d double", FormatString("%d", 2.5), "2.5"},
        {"%x double", FormatString("%x", 2.5), "2.5"},
        {"% e", FormatString("% e", 1e10), " 1.000000e 10"},
        {"%.*f", FormatString("%.*f", 3, 2.0), "2.000"},
        {"%.f", FormatString("%.f", 2.4), "2"},
        {"%.-3f", FormatString("%.-3f", 2.4), "2"},
        {"%#g", FormatString("%#g", 2.0), "2.00000"},
        {"%c double", FormatString("%c", 65.9), "A"},
    });
}

TEST(StrFormatTest, TruncationAndCharacters)
{
    const std::string abcdef = "abcdef";
    const char* cstr = "abcdef";
    // There is no terminating NUL, so the precision has to bound the reading as well as the
    // output.
    const char unterminated[4] = {'w', 'x', 'y', 'z'};
    // Truncated text ignores the width, so "%10.3s" gives just three characters. A precision also
    // prints true as 1 rather than as a word. "%c" keeps the low byte of an integer: 321 is 256 +
    // 65, hence 'A'. A char argument ignores the precision, and a negative star precision means no
    // truncation.
    ExpectAll({
        {"%.3s text", FormatString("%.3s", abcdef), "abc"},
        {"%10.3s", FormatString("%10.3s", abcdef), "abc"},
        {"%.3s cstr", FormatString("%.3s", cstr), "abc"},
        {"%.3s literal", FormatString("%.3s", "abcdef"), "abc"},
        {"%.10s short", FormatString("%.10s", cstr), "abcdef"},
        {"%.3s unterminated", FormatString("%.3s", unterminated), "wxy"},
        {"%.3s int", FormatString("%.3s", 12345), "123"},
        {"%.4s double", FormatString("%.4s", 3.14159), "3.14"},
        {"%.2s true", FormatString("%.2s", true), "1"},
        {"%s true", FormatString("%s", true), "true"},
        {"%d true", FormatString("%d", true), "1"},
        {"%s false", FormatString("%s", false), "false"},
        {"%c 65", FormatString("%c", 65), "A"},
        {"%c 321 low bits", FormatString("%c", 321), "A"},
        {"%d char", FormatString("%d", 'A'), "65"},
        {"%d negative char", FormatString("%d", static_cast<char>(-1)), "-1"},
        {"%d unsigned char", FormatString("%d", static_cast<unsigned char>(255)), "255"},
        {"%x char", FormatString("%x", 'A'), "41"},
        {"%s char", FormatString("%s", 'A'), "A"},
        {"%3c char", FormatString("%3c", 'A'), "  A"},
        {"%.0s char ignores N", FormatString("%.0s", 'A'), "A"},
        {"%c text", FormatString("%c", abcdef), "abcdef"},
        {"%c cstr", FormatString("%c", cstr), "abcdef"},
        {"%d text", FormatString("%d", abcdef), "abcdef"},
        {"%.0s", FormatString("[%.0s]", abcdef), "[]"},
        {"%.*s negative", FormatString("%.*s", -1, abcdef), "abcdef"},
    });
}

TEST(StrFormatTest, NullCStringStopsOutput)
{
    const char* null_text = nullptr;
    // The stream goes bad, so nothing after the null text is written.
    EXPECT_EQ(FormatString("a%sb%d", null_text, 5), "a");
    // Under a precision the null text is skipped without reading it.
    EXPECT_EQ(FormatString("a%.3sb", null_text), "ab");
}

TEST(StrFormatTest, PointersUseTheirAddress)
{
    int value = 0;
    const int* p = &value;
    const int* null_p = nullptr;
    char ref[64];
    // The text of %p is chosen by the C library, so this comparison, like the "0x" check below,
    // holds where printf writes addresses as prefixed lowercase hex. The null pointer is compared
    // with a literal instead, because its printf text varies between libraries.
    std::snprintf(ref, sizeof(ref), "%p", static_cast<const void*>(p));
    const std::string got = FormatString("%p", p);
    EXPECT_EQ(got, ref);
    EXPECT_EQ(got.substr(0, 2), "0x");
    EXPECT_EQ(got.find_first_not_of("0123456789abcdefx"), std::string::npos);
    EXPECT_EQ(FormatString("%s", p), got);
    EXPECT_EQ(FormatString("%P", p), got);
    EXPECT_EQ(FormatString("%p", null_p), "0");
    EXPECT_EQ(FormatString("%.3s", p), got.substr(0, 3));
    const char* text = "xy";
    // Under %p a C string is printed as an address, not as its characters.
    EXPECT_EQ(FormatString("%p", text), FormatString("%p", static_cast<const void*>(text)));
}

TEST(StrFormatTest, PathsAreQuoted)
{
    const std::filesystem::path path("a&b");
    const std::filesystem::path quote("x\"y");
    // The standard stream output of a path adds quotes and uses '&' as the escape character, so
    // a&b becomes "a&&b" within quotes. The width is spent on the opening quote alone: "%8s" puts
    // seven spaces before it and "%-8s" seven after it. Truncation counts the quoted text, so
    // "%.3s" keeps the quote, 'a' and one '&'.
    ExpectAll({
        {"%s", FormatString("%s", path), "\"a&&b\""},
        {"%8s", FormatString("%8s", path), "       \"a&&b\""},
        {"%-8s|", FormatString("%-8s|", path), "\"       a&&b\"|"},
        {"%.3s", FormatString("%.3s", path), "\"a&"},
        {"%c", FormatString("%c", path), "\"a&&b\""},
        {"quote", FormatString("%s", quote), "\"x&\"y\""},
    });
    EXPECT_EQ(ErrorOf([&] { (void)FormatString("%*d", path, 1); }),
              "strformat: Cannot convert from argument type to integer for use as variable width or precision");
}

namespace {
struct Point {
    int x, y;
};
// Must stay in the same namespace as Point: the formatter's header is included earlier, so its
// templates find this operator only through argument-dependent lookup. The first write is the
// single '(', which uses up any width, so "%3s" pads that character only.
std::ostream& operator<<(std::ostream& os, const Point& p)
{
    return os << '(' << p.x << ',' << p.y << ')';
}
} // namespace

TEST(StrFormatTest, OtherTypesUseTheirStreamOutput)
{
    const Point p{3, -4};
    ExpectAll({
        {"%s", FormatString("%s", p), "(3,-4)"},
        {"%c", FormatString("%c", p), "(3,-4)"},
        {"%.4s", FormatString("%.4s", p), "(3,-"},
        {"%3s width hits the first write only", FormatString("%3s", p), "  (3,-4)"},
    });
}

TEST(StrFormatTest, FormatStringSStopsAtNul)
{
    // The explicit length 7 keeps the NUL and the "%d" behind it in the string. If formatting went
    // past the NUL, that second spec would find no argument and throw.
    const std::string fmt("a%db\0%d", 7);
    EXPECT_EQ(FormatStringS(fmt, 1), "a1b");
    EXPECT_EQ(FormatStringS(std::string("%s-%s"), std::string("x"), "y"), "x-y");
}

TEST(StrFormatTest, StreamFormRestoresState)
{
    std::ostringstream out;
    out.width(9);
    out.precision(3);
    out.fill('*');
    // The mask covers the whole base field, so hex replaces the default dec instead of being set
    // beside it.
    out.setf(std::ios::hex | std::ios::showbase, std::ios::basefield | std::ios::showbase);
    const auto flags = out.flags();

    // The caller's own settings never reach a conversion.
    FormatToStream(out, "[%d|%s]", 255, std::string("x"));
    EXPECT_EQ(out.str(), "[255|x]");
    EXPECT_EQ(out.width(), 9);
    EXPECT_EQ(out.precision(), 3);
    EXPECT_EQ(out.fill(), '*');
    EXPECT_EQ(out.flags(), flags);

    // Proves the restored settings still work: 255 prints as 0xff, four characters, and width 9
    // adds five '*'.
    out << 255;
    EXPECT_EQ(out.str(), "[255|x]*****0xff");
}

TEST(StrFormatTest, StreamFormKeepsPartialTextOnFailure)
{
    std::ostringstream out;
    // Output is written as the format is walked, and the leftover third argument is noticed only
    // at the end, so both conversions are already in the stream when the error is thrown.
    EXPECT_THROW(FormatToStream(out, "ab%dcd%d", 1, 2, 3), strformat::format_error);
    EXPECT_EQ(out.str(), "ab1cd2");

    std::ostringstream only_text;
    EXPECT_THROW(FormatToStream(only_text, "x", 1), strformat::format_error);
    EXPECT_EQ(only_text.str(), "x");
}

TEST(StrFormatTest, UsesClassicLocaleWhateverTheGlobalOne)
{
    // If this facet reached the formatter, 1234567 would print as 1.234.567 and 2.5 as 2,5.
    struct Grouping : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    // The new locale takes ownership of the facet, so it must not be deleted here.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Grouping));
    const std::string got = FormatString("%d %.1f", 1234567, 2.5);
    // Put back before the check, so that later tests in this process run under the earlier locale.
    std::locale::global(previous);
    EXPECT_EQ(got, "1234567 2.5");
}

// Integer formats with a precision are absent from the list because the formatter treats them
// differently: C prints -5 under "%.3d" as -005, the formatter as -05.
TEST(StrFormatTest, AgreesWithPrintfWhereTheyShareMeaning)
{
    // Flags, widths and precisions whose meaning the engine shares with C printf.
    const char* int_formats[] = {"%d", "%5d", "%-5d|", "%05d", "%+d", "%+05d", "% d", "% 05d", "%x", "%X",
                                 "%#x", "%#o", "%08X", "%-+6d|", "%#08x", "%-#6o|"};
    const char* double_formats[] = {"%f", "%.3f", "%10.2f", "%-10.2f|", "%010.3f", "%+.2f", "% .1f", "%e",
                                    "%.2E", "%g", "%.10g", "%G", "%#g", "%#.3g", "%+012.4e", "%.0f", "%.0e"};
    std::mt19937 rng(yelt_test::RandomSeed());
    // The smallest int is written as a subtraction because 2147483648 does not fit in an int
    // literal.
    std::vector<int> ints = {0, 1, -1, 42, -42, 2147483647, -2147483647 - 1};
    std::vector<double> doubles = {0.0, -0.0, 1.0, -1.5, 0.1, 123456789.125, 1e-7, 9.999999e20, 2.5, -0.00042};
    for (int i = 0; i < 20; ++i) {
        ints.push_back(static_cast<int>(rng()));
        // The exponent runs from -60 to 19, giving both tiny and large magnitudes of either sign.
        // The order in which the two rng() arguments are evaluated is unspecified, so one seed may
        // give different doubles with different compilers.
        doubles.push_back(std::ldexp(static_cast<double>(static_cast<int32_t>(rng())), static_cast<int>(rng() % 80) - 60));
    }
    char ref[256];
    for (const char* fmt : int_formats) {
        for (int v : ints) {
            std::snprintf(ref, sizeof(ref), fmt, v);
            EXPECT_EQ(FormatString(fmt, v), ref) << fmt << " " << v;
        }
    }
    for (const char* fmt : double_formats) {
        for (double v : doubles) {
            std::snprintf(ref, sizeof(ref), fmt, v);
            EXPECT_EQ(FormatString(fmt, v), ref) << fmt << " " << v;
        }
    }
}

TEST(StrFormatTest, CustomArgumentListThroughCore)
{
    const int a = 3;
    const std::string b = "bee";
    // Slots are made from named locals that outlive the call, and the count passed to the writer
    // must match the array.
    const strformat::ArgSlot slots[] = {strformat::MakeArgSlot(a), strformat::MakeArgSlot(b)};
    std::ostringstream out;
    strformat::WriteFormatted(out, "%d-%s", slots, 2);
    EXPECT_EQ(out.str(), "3-bee");
}

TEST(StrFormatDeathTest, MissingSlotReferenceStopsTheProgram)
{
    const int a = 3;
    strformat::ArgSlot slot = strformat::MakeArgSlot(a);
    // The writer is expected to end the process here, not throw, so ErrorOf could not observe it.
    // EXPECT_DEATH runs the statement in a child process and matches the text against its error
    // output.
    slot.m_formatImpl = nullptr;
    std::ostringstream out;
    EXPECT_DEATH(strformat::WriteFormatted(out, "%d", &slot, 1), "missing reference");
}
