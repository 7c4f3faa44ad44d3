/*
 * Checks the option store that joins the command line with the configuration file, along with the
 * help-text layout. The first group of tests parses command lines into local stores and reads them
 * back as text, flag, integer or list. The fixture group works on the process-wide store and a
 * data directory below a temporary HOME: it resets the store, writes a file, loads it, then looks
 * at the merged options or the error. The order matters, because resetting the store also drops
 * the cached data directory that relative file names are resolved against.
 */
#include <util/args.h>

#include <util/chainparamsbase.h>
#include <util/datadir.h>

#include <common/test_util.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <boost/program_options/errors.hpp>
#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

void Parse(CArgStore& store, const Strings& args)
{
    // The first entry stands for the program name, which the parser skips; read as an argument, it
    // would end parsing like "a.conf" below. The pointers borrow from args, which outlives the
    // call.
    std::vector<const char*> argv{"yeltcoin-qt"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    store.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(ArgStore, CommandLineForms)
{
    struct Case {
        Strings args;
        std::string name;
        std::optional<std::string> value; // nullopt: must be absent
    };
    // A leading "no" is cut off and the flag value inverted: "-nofoo" has no value, counts as true
    // and is stored as "0", while "abc" counts as false, so "-nofoo=abc" stores "1".
    const Case cases[] = {
        {{"-Foo=Bar"}, "-foo", "Bar"},         // names lower-cased, values kept
        {{"-Foo=Bar"}, "-Foo", std::nullopt},
        {{"/foo"}, "-foo", ""},
        {{"--foo=1"}, "-foo", "1"},
        {{"---foo"}, "--foo", ""},             // only one dash is dropped
        {{"-x=a=b"}, "-x", "a=b"},             // split at the first '='
        {{"-x="}, "-x", ""},
        {{"a.conf", "-x=1"}, "-x", std::nullopt}, // a non-option ends parsing
        {{"-y", "", "-x=1"}, "-x", std::nullopt},
        {{"-y", "", "-x=1"}, "-y", ""},
        {{"-nofoo"}, "-foo", "0"},
        {{"-nofoo=1"}, "-foo", "0"},
        {{"-nofoo=0"}, "-foo", "1"},
        {{"-nofoo=abc"}, "-foo", "1"},
        {{"-NoFoo"}, "-foo", "0"},
        {{"-nofoo"}, "-nofoo", std::nullopt},
        {{"-no"}, "-no", ""},                  // too short to negate
        {{"--nofoo"}, "-foo", "0"},
        {{"/nofoo=0"}, "-foo", "1"},
    };
    for (const Case& c : cases) {
        CArgStore store;
        Parse(store, c.args);
        const std::string where = c.args.front() + " -> " + c.name;
        EXPECT_EQ(store.HasArg(c.name), c.value.has_value()) << where;
        if (c.value) {
            EXPECT_EQ(store.GetStrArg(c.name, "<none>"), *c.value) << where;
        }
    }
}

TEST(ArgStore, RepeatedOptionLastWinsListKeepsAll)
{
    CArgStore store;
    // -nox is stored as another entry "0" under -x, so the list is 1, 0, 2 in the order given and
    // the last one is the value.
    Parse(store, {"-x=1", "-nox", "-x=2", "-connect=a", "-connect=b"});
    EXPECT_EQ(store.GetStrArg("-x", ""), "2");
    EXPECT_EQ(store.GetArgList("-x"), (Strings{"1", "0", "2"}));
    EXPECT_EQ(store.GetArgList("-connect"), (Strings{"a", "b"}));
    EXPECT_TRUE(store.GetArgList("-absent").empty());
}

TEST(ArgStore, ParseReplacesEverything)
{
    CArgStore store;
    Parse(store, {"-a=1"});
    // An option set by OverrideArg goes away with the next parse as well, not just the parsed
    // ones.
    store.OverrideArg("-b", "2");
    Parse(store, {"-c"});
    EXPECT_FALSE(store.HasArg("-a"));
    EXPECT_FALSE(store.HasArg("-b"));
    EXPECT_TRUE(store.GetArgList("-a").empty());
    EXPECT_TRUE(store.HasArg("-c"));
}

TEST(ArgStore, FlagAndIntegerReading)
{
    struct Case {
        std::string arg;
        bool flag;
        int64_t number;
    };
    // Numbers are read from the front: blanks before and letters after are ignored, and values
    // beyond 64 bits stop at the limits. Flags follow the number, except that an empty value is
    // true.
    const Case cases[] = {
        {"-x", true, 0},
        {"-x=", true, 0},
        {"-x=1", true, 1},
        {"-x=0", false, 0},
        {"-x=no", false, 0},
        {"-x=false", false, 0},
        {"-x=abc", false, 0},
        {"-x=2", true, 2},
        {"-x= -12abc", true, -12},
        {"-x=+7", true, 7},
        {"-x=99999999999999999999", true, INT64_MAX},
        {"-x=-99999999999999999999", true, INT64_MIN},
    };
    for (const Case& c : cases) {
        CArgStore store;
        Parse(store, {c.arg});
        // The default is the opposite of the expected flag, and 42 is in no row, so a reader that
        // fell back to the default would fail. A present but unreadable number is 0, not the
        // default.
        EXPECT_EQ(store.GetFlagArg("-x", !c.flag), c.flag) << c.arg;
        EXPECT_EQ(store.GetInt64Arg("-x", 42), c.number) << c.arg;
    }
    CArgStore empty;
    EXPECT_TRUE(empty.GetFlagArg("-x", true));
    EXPECT_FALSE(empty.GetFlagArg("-x", false));
    EXPECT_EQ(empty.GetInt64Arg("-x", 42), 42);
    EXPECT_EQ(empty.GetStrArg("-x", "def"), "def");
}

TEST(ArgStore, SettersOnlyFillGaps)
{
    CArgStore store;
    Parse(store, {"-given=", "-list=a", "-list=b"});
    EXPECT_FALSE(store.SetArgIfUnset("-given", "x")); // present, even if empty
    EXPECT_EQ(store.GetStrArg("-given", "def"), "");

    EXPECT_TRUE(store.SetArgIfUnset("-new", "first"));
    EXPECT_FALSE(store.SetArgIfUnset("-new", "second"));
    EXPECT_EQ(store.GetStrArg("-new", ""), "first");
    EXPECT_EQ(store.GetArgList("-new"), Strings{"first"});

    EXPECT_TRUE(store.SetFlagIfUnset("-on", true));
    EXPECT_TRUE(store.SetFlagIfUnset("-off", false));
    EXPECT_EQ(store.GetStrArg("-on", ""), "1");
    EXPECT_EQ(store.GetStrArg("-off", ""), "0");
    EXPECT_FALSE(store.SetFlagIfUnset("-on", false));

    // Unlike the setters above, this replaces the value and the whole list: a, b becomes c alone.
    store.OverrideArg("-list", "c");
    EXPECT_EQ(store.GetStrArg("-list", ""), "c");
    EXPECT_EQ(store.GetArgList("-list"), Strings{"c"});
}

TEST(ArgStore, HelpLines)
{
    EXPECT_EQ(HelpGroupLine("Options:"), "Options:\n\n");

    // 100 characters: ten 9-letter words and a full stop.
    const std::string message =
        "aaaaaaaa1 aaaaaaaa2 aaaaaaaa3 aaaaaaaa4 aaaaaaaa5 aaaaaaaa6 aaaaaaaa7 aaaaaaaa8 aaaaaaaa9 aaaaaaa10.";
    ASSERT_EQ(message.size(), 100u);
    // Seven words take 69 characters, 76 with the 7-space indent; an eighth would reach 86, so the
    // line breaks before it.
    EXPECT_EQ(HelpOptionLine("-a", message),
              "  -a\n"
              "       aaaaaaaa1 aaaaaaaa2 aaaaaaaa3 aaaaaaaa4 aaaaaaaa5 aaaaaaaa6 aaaaaaaa7\n"
              "       aaaaaaaa8 aaaaaaaa9 aaaaaaa10.\n\n");
    EXPECT_EQ(HelpOptionLine("-b=<n>", "Short."), "  -b=<n>\n       Short.\n\n");
}

// A temporary HOME and a fresh option store and data-directory cache, so
// nothing reaches the real home folder.
class ConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Kept before HOME is replaced; staying nullopt records that HOME was unset, so TearDown
        // can unset it again.
        if (const char* h = std::getenv("HOME")) m_savedHome = h;
        setenv("HOME", m_home.path().c_str(), 1);
        m_dataDir = m_home.path() / "data";
        std::filesystem::create_directories(m_dataDir);
        // Selected afresh for each test, because one test switches to regtest and leaves it so.
        SelectBaseChainParams("main");
        ResetStore({"-datadir=" + m_dataDir.string()});
    }
    void TearDown() override
    {
        // The store and the cache are process-wide, so a path into the temporary folder must not
        // stay in them.
        ResetStore({});
        if (m_savedHome) setenv("HOME", m_savedHome->c_str(), 1);
        else unsetenv("HOME");
    }
    void ResetStore(const Strings& args)
    {
        Parse(g_argStore, args);
        ClearDataDirectoryCache();
    }
    // The temporary stream is closed at the end of the statement, so the text is written out
    // before a test loads it; an existing file is overwritten.
    void WriteConf(const std::filesystem::path& p, const std::string& text) { std::ofstream(p) << text; }

    yelt_test::TempDir m_home;
    std::filesystem::path m_dataDir;
    std::optional<std::string> m_savedHome;
};

TEST_F(ConfigFileTest, MergeOrderWithCommandLine)
{
    WriteConf(m_dataDir / "yeltcoin.conf",
              "# a comment line\n"
              "x=1\n"
              "x=2\n"
              "Foo=1\n"
              "nobar=1\n"
              "\n"
              "  spaced  =  some value   # trailing comment\n"
              "empty=\n"
              "[test]\n"
              "y=5\n");
    ResetStore({"-datadir=" + m_dataDir.string(), "-x=3"});
    // File lines are added behind the command line's entries: -x=3 stays the value and the list
    // reads 3, 1, 2. As on the command line, nobar=1 becomes -bar with "0".
    g_argStore.LoadConfigFile(DEFAULT_CONF_FILE);

    EXPECT_EQ(g_argStore.GetStrArg("-x", ""), "3");
    EXPECT_EQ(g_argStore.GetArgList("-x"), (Strings{"3", "1", "2"}));
    EXPECT_EQ(g_argStore.GetStrArg("-Foo", ""), "1"); // no lower-casing in the file
    EXPECT_FALSE(g_argStore.HasArg("-foo"));
    EXPECT_EQ(g_argStore.GetStrArg("-bar", ""), "0");
    EXPECT_EQ(g_argStore.GetStrArg("-spaced", ""), "some value");
    EXPECT_TRUE(g_argStore.HasArg("-empty"));
    EXPECT_TRUE(g_argStore.GetFlagArg("-empty", false));
    EXPECT_EQ(g_argStore.GetStrArg("-test.y", ""), "5"); // sections prefix names
    EXPECT_FALSE(g_argStore.HasArg("-y"));
}

TEST_F(ConfigFileTest, FileAloneFirstLineWins)
{
    WriteConf(m_dataDir / "yeltcoin.conf", "x=1\nx=2\n");
    g_argStore.LoadConfigFile(DEFAULT_CONF_FILE);
    // Within the file the first line wins, the reverse of repeated options on the command line.
    EXPECT_EQ(g_argStore.GetStrArg("-x", ""), "1");
    EXPECT_EQ(g_argStore.GetArgList("-x"), (Strings{"1", "2"}));
}

TEST_F(ConfigFileTest, MissingFileIsFine)
{
    EXPECT_NO_THROW(g_argStore.LoadConfigFile("nothing-here.conf"));
    EXPECT_EQ(g_argStore.GetArgList("-datadir").size(), 1u);
}

TEST_F(ConfigFileTest, SyntaxErrorKeepsEarlierLines)
{
    // The second line has no '=' and stops the load: options read before it are kept, those after
    // it are not reached.
    WriteConf(m_dataDir / "yeltcoin.conf", "a=1\njustaname\nb=2\n");
    EXPECT_THROW(g_argStore.LoadConfigFile(DEFAULT_CONF_FILE), boost::program_options::error);
    EXPECT_EQ(g_argStore.GetStrArg("-a", ""), "1");
    EXPECT_FALSE(g_argStore.HasArg("-b"));
}

TEST_F(ConfigFileTest, UnreadableLineIsNamedWithItsFileAndNumber)
{
    struct Case {
        const char* text;
        int line;
        const char* shown;
    };
    const Case cases[] = {
        {"=x\n", 1, "=x"},
        {"a=1\njustaname\nb=2\n", 2, "justaname"},
        {"# a comment\n\na=1\n  = x  \n", 4, "= x"},
        {"a=1\r\n[broken\r\n", 2, "[broken"},
        {"a=1\n\n\n=last", 4, "=last"},
    };
    const std::string path = (m_dataDir / "yeltcoin.conf").string();
    for (const Case& c : cases) {
        WriteConf(m_dataDir / "yeltcoin.conf", c.text);
        try {
            g_argStore.LoadConfigFile(DEFAULT_CONF_FILE);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const ConfigFileLineError& e) {
            EXPECT_EQ(e.File(), path) << c.text;
            EXPECT_EQ(e.Line(), c.line) << c.text;
            EXPECT_EQ(e.Text(), c.shown) << c.text;
            EXPECT_EQ(std::string(e.what()), "the configuration file " + path + " contains an invalid line " +
                                                 std::to_string(c.line) + ": '" + c.shown + "'");
        }
    }
}

TEST_F(ConfigFileTest, RelativePathIsInTheBaseDirectoryAbsoluteAsGiven)
{
    // With regtest selected there are two files named my.conf; the one in the network's own folder
    // must not be taken.
    SelectBaseChainParams("regtest");
    std::filesystem::create_directories(m_dataDir / "regtest");
    WriteConf(m_dataDir / "my.conf", "where=base\n");
    WriteConf(m_dataDir / "regtest" / "my.conf", "where=network\n");
    EXPECT_EQ(ConfigFilePath("my.conf").string(), (m_dataDir / "my.conf").string());
    g_argStore.LoadConfigFile("my.conf");
    EXPECT_EQ(g_argStore.GetStrArg("-where", ""), "base");

    yelt_test::TempDir elsewhere;
    const auto absolute = elsewhere.path() / "abs.conf";
    WriteConf(absolute, "abs=1\n");
    EXPECT_EQ(ConfigFilePath(absolute.string()).string(), absolute.string());
    g_argStore.LoadConfigFile(absolute.string());
    EXPECT_EQ(g_argStore.GetStrArg("-abs", ""), "1");
}

TEST_F(ConfigFileTest, DatadirLineTakesEffect)
{
    const auto moved = m_home.path() / "moved";
    std::filesystem::create_directories(moved);
    ResetStore({}); // default data directory below the temporary HOME
    // This call fills the cache that the load has to refresh, and it must also create the folder,
    // since std::ofstream makes no directories for the file written next.
    const auto before = DataDirectory(false);
    EXPECT_EQ(before.string(), (m_home.path() / ".yeltcoin").string());
    WriteConf(before.string() + "/yeltcoin.conf", "datadir=" + moved.string() + "\n");

    g_argStore.LoadConfigFile(DEFAULT_CONF_FILE);
    EXPECT_EQ(DataDirectory(false).string(), moved.string());
    // What a caller took before the reload is its own copy and stays intact.
    EXPECT_EQ(before.string(), (m_home.path() / ".yeltcoin").string());
    static_assert(!std::is_reference_v<decltype(DataDirectory(false))>,
                  "a cached path handed out by reference would change under its holder");
}

TEST_F(ConfigFileTest, BadDatadirInFileFailsWithItsText)
{
    const std::string missing = (m_home.path() / "missing").string();
    ResetStore({}); // a command-line -datadir would win over the file's
    WriteConf(DataDirectory(false).string() + "/yeltcoin.conf", "datadir=" + missing + "\n");
    try {
        g_argStore.LoadConfigFile(DEFAULT_CONF_FILE);
        FAIL() << "no error for a missing data directory";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "specified data directory \"" + missing + "\" does not exist.");
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(ConfigFileTest, BadDatadirOnCommandLineFailsWithItsText)
{
    const auto file = m_home.path() / "plainfile";
    std::ofstream(file) << "x";
    // Given by absolute path so that the file can be found without the data directory; the error
    // then comes from checking -datadir, and a plain file there gets the same text as a missing
    // path.
    const auto conf = m_home.path() / "abs.conf";
    WriteConf(conf, "x=1\n");
    ResetStore({"-datadir=" + file.string()});
    try {
        g_argStore.LoadConfigFile(conf.string());
        FAIL() << "no error for a data directory that is a file";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "specified data directory \"" + file.string() + "\" does not exist.");
    }
}

} // namespace
