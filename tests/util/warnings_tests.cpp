/*
 * Sets the general text, the fork flag and the invalid-chain flag, with or without -testsafemode,
 * and checks what GetWarnings composes for each of its keys. These sources outlive a test, so the
 * fixture resets them before and after each one.
 */
#include <util/warnings.h>

#include <util/args.h>
#include <util/ui_interface.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

const std::string FORK =
    "Warning: The network does not appear to fully agree! Some miners appear to be experiencing issues.";
const std::string INVALID =
    "Warning: We do not appear to fully agree with our peers! You may need to upgrade, or other nodes may need to "
    "upgrade.";
const std::string SAFE = "testsafemode enabled";

class WarningsTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(false); }
    void TearDown() override { Reset(false); }
    void Reset(bool safeMode)
    {
        const char* argv[] = {"yeltcoin-qt", "-testsafemode"};
        // An argument count of 1 hides the option from the parser. Parsing again must also drop
        // the option set earlier, as table rows with safe mode are followed by rows without it.
        g_argStore.ParseCommandLine(safeMode ? 2 : 1, argv);
        SetGeneralWarning("");
        SetForkWarning(false);
        SetInvalidChainWarning(false);
    }
};

// Marks what went through translation.
std::string Bracket(const char* english)
{
    return std::string("[") + english + "]";
}

TEST_F(WarningsTest, CompositionTable)
{
    // A plain connection does not end with its scope, hence the explicit disconnect after the
    // loop.
    auto conn = g_translateSignal.connect(&Bracket);
    struct Case {
        bool safeMode;
        std::string general;
        bool fork, invalid;
        std::string gui, statusbar, rpc;
    };
    const std::string sep = WARNING_SEPARATOR;
    // "gui" joins the parts in the order safe mode, general, network; the other keys show a single
    // part, the later one replacing the earlier. The general text never reaches "rpc", and fork
    // wins over invalid when both are set. Brackets appear only in "gui", so only there is the
    // network text translated.
    const Case cases[] = {
        {false, "", false, false, "", "", ""},
        {true, "", false, false, SAFE, SAFE, SAFE},
        {true, "W", false, false, SAFE + sep + "W", "W", SAFE},
        {false, "W", false, false, "W", "W", ""},
        {false, "", true, true, "[" + FORK + "]", FORK, FORK},
        {false, "", false, true, "[" + INVALID + "]", INVALID, INVALID},
        {false, "W", true, false, "W" + sep + "[" + FORK + "]", FORK, FORK},
        {true, "W", false, true, SAFE + sep + "W" + sep + "[" + INVALID + "]", INVALID, INVALID},
    };
    for (const Case& c : cases) {
        Reset(c.safeMode);
        SetGeneralWarning(c.general);
        SetForkWarning(c.fork);
        SetInvalidChainWarning(c.invalid);
        const std::string where = "safe=" + std::to_string(c.safeMode) + " general='" + c.general +
                                  "' fork=" + std::to_string(c.fork) + " invalid=" + std::to_string(c.invalid);
        EXPECT_EQ(GetWarnings("gui"), c.gui) << where;
        EXPECT_EQ(GetWarnings("statusbar"), c.statusbar) << where;
        EXPECT_EQ(GetWarnings("rpc"), c.rpc) << where;
    }
    conn.disconnect();
}

TEST_F(WarningsTest, FlagsComeAndGo)
{
    EXPECT_FALSE(HasForkWarning());
    SetForkWarning(true);
    EXPECT_TRUE(HasForkWarning());
    SetForkWarning(false);
    EXPECT_FALSE(HasForkWarning());
    SetGeneralWarning("clock");
    // An empty text takes the warning away rather than leaving an empty part behind.
    SetGeneralWarning("");
    EXPECT_EQ(GetWarnings("statusbar"), "");
    EXPECT_EQ(GetWarnings("gui"), "");
}

TEST(WarningsDeathTest, UnknownKeyStops)
{
    EXPECT_DEATH((void)GetWarnings("status"), "GetWarnings\\(\\): invalid parameter");
}

} // namespace
