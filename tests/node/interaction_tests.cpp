/*
 * Checks, one row at a time, which options InitParameterInteraction derives from others and which
 * log lines it writes about them. Each row replaces the option store, runs the function under a
 * log capture, then compares the log text and the resulting store with the row. The first capture
 * has to be read before the second is opened, because reading it ends the redirection of stdout
 * and two cannot be open at once.
 */
#include <gtest/gtest.h>

#include <node/interaction.h>

#include "node_test_util.h"

#include <map>

namespace {

// Ends the log of each row unless -whitelistrelay already has a value by then or
// -whitelistforcerelay is off. For an empty command line it is the whole log.
const char* const R13 = "InitParameterInteraction: parameter interaction: -whitelistforcerelay=1 -> setting -whitelistrelay=1\n";

std::string Line(const std::string& rule)
{
    return "InitParameterInteraction: parameter interaction: " + rule + "\n";
}

struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> expect; // option -> value; "" means absent
    std::string log;
};

TEST(Interaction, RuleTable)
{
    // Log lines are listed in the order the rules run, and a rule stays silent once its target has
    // a value. With -bind and -connect, -bind sets -listen=1 first, so -connect adds only
    // -dnsseed=0 and -upnp stays absent. With -proxy alone, -upnp and -discover are already 0 when
    // the -listen=0 rules run, which leaves only -listenonion to report.
    const std::vector<Case> cases = {
        {{}, {{"-whitelistrelay", "1"}, {"-listen", ""}, {"-upnp", ""}}, R13},
        {{"-connect=0"},
         {{"-dnsseed", "0"}, {"-listen", "0"}, {"-upnp", "0"}, {"-discover", "0"}, {"-listenonion", "0"}},
         Line("-connect set -> setting -dnsseed=0") + Line("-connect set -> setting -listen=0") +
             Line("-listen=0 -> setting -upnp=0") + Line("-listen=0 -> setting -discover=0") +
             Line("-listen=0 -> setting -listenonion=0") + R13},
        {{"-noconnect"}, {{"-dnsseed", "0"}, {"-listen", "0"}, {"-listenonion", "0"}},
         Line("-connect set -> setting -dnsseed=0") + Line("-connect set -> setting -listen=0") +
             Line("-listen=0 -> setting -upnp=0") + Line("-listen=0 -> setting -discover=0") +
             Line("-listen=0 -> setting -listenonion=0") + R13},
        {{"-bind=1.2.3.4", "-connect=5.6.7.8"}, {{"-listen", "1"}, {"-dnsseed", "0"}, {"-upnp", ""}},
         Line("-bind set -> setting -listen=1") + Line("-connect set -> setting -dnsseed=0") + R13},
        {{"-whitebind=1.2.3.4"}, {{"-listen", "1"}}, Line("-whitebind set -> setting -listen=1") + R13},
        {{"-proxy=1.2.3.4:9050", "-listen=1"}, {{"-listen", "1"}, {"-upnp", "0"}, {"-discover", "0"}, {"-listenonion", ""}},
         Line("-proxy set -> setting -upnp=0") + Line("-proxy set -> setting -discover=0") + R13},
        {{"-proxy=1.2.3.4:9050"}, {{"-listen", "0"}, {"-upnp", "0"}, {"-discover", "0"}, {"-listenonion", "0"}},
         Line("-proxy set -> setting -listen=0") + Line("-proxy set -> setting -upnp=0") +
             Line("-proxy set -> setting -discover=0") + Line("-listen=0 -> setting -listenonion=0") + R13},
        {{"-connect=1.2.3.4", "-dnsseed=1"}, {{"-dnsseed", "1"}, {"-listen", "0"}},
         Line("-connect set -> setting -listen=0") + Line("-listen=0 -> setting -upnp=0") +
             Line("-listen=0 -> setting -discover=0") + Line("-listen=0 -> setting -listenonion=0") + R13},
        {{"-listen=0"}, {{"-upnp", "0"}, {"-discover", "0"}, {"-listenonion", "0"}},
         Line("-listen=0 -> setting -upnp=0") + Line("-listen=0 -> setting -discover=0") +
             Line("-listen=0 -> setting -listenonion=0") + R13},
        {{"-externalip=1.2.3.4"}, {{"-discover", "0"}}, Line("-externalip set -> setting -discover=0") + R13},
        {{"-blocksonly=1"}, {{"-whitelistrelay", "0"}}, Line("-blocksonly=1 -> setting -whitelistrelay=0")},
        {{"-whitelistforcerelay=0"}, {{"-whitelistrelay", ""}}, ""},
        {{"-whitelistrelay=0"}, {{"-whitelistrelay", "0"}}, ""},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        node_test::SetArgs(c.args);
        node_test::LogCapture log;
        InitParameterInteraction();
        EXPECT_EQ(log.Text(), c.log);
        for (const auto& [name, value] : c.expect) {
            if (value.empty()) {
                EXPECT_FALSE(g_argStore.HasArg(name)) << name;
            } else {
                // The fallback "?" matches no row, so an option that was never set cannot pass as
                // set.
                EXPECT_EQ(g_argStore.GetStrArg(name, "?"), value) << name;
            }
        }
        // A second run finds everything set and says nothing.
        node_test::LogCapture again;
        // No SetArgs comes before this run, so it sees the values the first run stored.
        InitParameterInteraction();
        EXPECT_EQ(again.Text(), "");
    }
}

} // namespace
