/*
 * Exercises the choice of a network and the base parameters that follow from it: data directory,
 * RPC port, option parsing and help text. The selected parameters, the argument store and the
 * translation signal are global, so tests that alter them put back a neutral state at the end. A
 * death test covers reading the parameters before any selection.
 */
#include <util/chainparamsbase.h>

#include <util/args.h>
#include <util/ui_interface.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Puts a program name in slot 0, as in a real argv, and then replaces the options in the global
// store. The pointers borrow from args, which outlives the call. The network table relies on the
// replacing: -regtest follows -testyelt there and would otherwise hit the combination error.
void ParseGlobal(const std::vector<std::string>& args)
{
    std::vector<const char*> argv{"yeltcoin-qt"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    g_argStore.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(ChainBaseParams, PerNetworkValues)
{
    struct Case {
        const char* chain;
        const char* dataDir;
        int rpcPort;
    };
    const Case cases[] = {
        {"main", "", 9337},
        {"test", "testnet8", 19332},
        {"regtest", "regtest", 19443},
    };
    for (const Case& c : cases) {
        const auto params = CreateBaseChainParams(c.chain);
        ASSERT_NE(params, nullptr);
        EXPECT_EQ(params->DataDir(), c.dataDir) << c.chain;
        EXPECT_EQ(params->RpcPort(), c.rpcPort) << c.chain;
    }
}

TEST(ChainBaseParams, UnknownNamesAreRefused)
{
    // Matching is exact: a different case, an empty name, a near miss and a trailing blank are
    // refused, and the message repeats the name as given.
    for (const char* name : {"Main", "", "testnet", "regtest "}) {
        try {
            (void)CreateBaseChainParams(name);
            ADD_FAILURE() << "accepted '" << name << "'";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("CreateBaseChainParams: Unknown chain ") + name + ".");
        }
    }
}

TEST(ChainBaseParams, SelectionReplacesAndFailedSelectionKeepsIt)
{
    SelectBaseChainParams("test");
    EXPECT_EQ(GetGlobalBaseParams().DataDir(), "testnet8");
    SelectBaseChainParams("regtest");
    EXPECT_EQ(GetGlobalBaseParams().DataDir(), "regtest");
    EXPECT_THROW(SelectBaseChainParams("bogus"), std::runtime_error);
    // The regtest port shows that the throwing call left the earlier selection in place.
    EXPECT_EQ(GetGlobalBaseParams().RpcPort(), 19443);
    // Leaves main selected for whatever runs later in this process.
    SelectBaseChainParams("main");
}

TEST(ChainBaseParamsDeathTest, ReadingBeforeSelectionStops)
{
    // A fresh process, where nothing has been selected yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the test binary again for the dying statement, so selections
    // made by other tests are not present. The second argument is a pattern searched for in the
    // error output.
    EXPECT_DEATH((void)GetGlobalBaseParams(), "globalChainBaseParams");
}

TEST(ChainBaseParams, NetworkFromOptions)
{
    struct Case {
        std::vector<std::string> args;
        const char* chain; // nullptr: the combination error
    };
    const Case cases[] = {
        {{}, "main"},
        {{"-testyelt"}, "test"},
        {{"-regtest"}, "regtest"},
        {{"-testyelt=0", "-regtest=0"}, "main"},
        {{"-notestyelt"}, "main"},
        {{"-regtest", "-testyelt=0"}, "regtest"},
        {{"-regtest", "-testyelt"}, nullptr},
        {{"-regtest=1", "-testyelt=yes"}, "regtest"}, // "yes" reads as 0
    };
    for (const Case& c : cases) {
        ParseGlobal(c.args);
        if (c.chain) {
            EXPECT_EQ(GetChainNameFromArgs(), c.chain);
        } else {
            try {
                (void)GetChainNameFromArgs();
                ADD_FAILURE() << "both networks accepted";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), "Invalid combination of -regtest and -testyelt.");
            }
        }
    }
    // Clears the options so that the last row's -regtest does not leak into later tests.
    ParseGlobal({});
}

// The prefix makes visible which strings pass through the translation signal.
std::string MarkTranslated(const char* english)
{
    return std::string("T:") + english;
}

TEST(ChainBaseParams, SelectionHelp)
{
    auto conn = g_translateSignal.connect(&MarkTranslated);
    std::string help;
    AppendChainSelectionHelp(help, false);
    EXPECT_EQ(help, "T:Chain selection options:\n\n  -testyelt\n       T:Use the test chain\n\n");

    std::string debugHelp;
    AppendChainSelectionHelp(debugHelp, true);
    // Disconnects before the fatal assertion below, which returns at once on failure and would
    // leave the marker connected for other tests.
    conn.disconnect();
    ASSERT_EQ(debugHelp.compare(0, help.size(), help), 0);
    const std::string regtest = debugHelp.substr(help.size());
    // The 21 characters are two blanks, the 8 of -regtest, a newline, seven blanks and "Ent". A
    // translated text would have "T:" at that point.
    EXPECT_EQ(regtest.compare(0, 21, "  -regtest\n       Ent"), 0) << regtest; // not translated
    EXPECT_NE(regtest.find("app development.\n\n"), std::string::npos);
}

} // namespace
