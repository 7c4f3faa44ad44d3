// The wallet options: every error and warning of the start-up check with
// the settings it stores and the options it soft-sets, and the help text.
#include <wallet/options.h>

#include <policy/txfee_limit.h>
#include <util/args.h>
#include <util/ui_interface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "wallet/wallet_test_util.h"

namespace {

// Runs the wallet's start-up option check against a table of command lines and compares everything
// it leaves behind. The fixture listens on the user-interface message signal and sorts what it
// hears into errors and warnings. The table test puts arguments, settings, messages and log back
// to a known state before each row, calls the check once, then compares its result, messages, log
// lines and stored values. That reset has to come first, because arguments, settings and the fee
// ceiling are process-wide globals that one row would pass on to the next. The second test works
// on the help text alone, checking its grouping, order and printed defaults.
class WalletOptions : public wallet_test::WalletDirTest
{
protected:
    void SetUp() override
    {
        WalletDirTest::SetUp();
        // The slot captures this, so the connection must not outlive the fixture. Only the error
        // icon bit decides the list: a message without it counts as a warning, whatever its other
        // style bits say.
        m_conn = g_uiSignals.MessageBox.connect([this](const std::string& msg, const std::string&, uint32_t style) {
            ((style & MSGSTYLE_ICON_ERROR) ? m_errors : m_warnings).push_back(msg);
            return false;
        });
    }
    // The slot is disconnected first, while the lists it writes to still exist. The settings and
    // the fee ceiling are globals, so they go back to their defaults for the tests that run later
    // in the same process.
    void TearDown() override
    {
        m_conn.disconnect();
        g_walletSettings = WalletSettings();
        g_maxTxFee = DEFAULT_MAX_TX_FEE;
        WalletDirTest::TearDown();
    }

    // Messages are appended in the order the check reports them, and the comparisons below depend
    // on that order.
    std::vector<std::string> m_errors, m_warnings;
    // Kept because destroying a plain signals2 connection does not disconnect the slot; TearDown
    // has to do it explicitly.
    boost::signals2::connection m_conn;
};

// Marks a row whose check must pass. The loop tests it with error.empty(), which sets both the
// expected return value and the expected error list.
const std::string NO_ERROR;

TEST_F(WalletOptions, EveryErrorAndWarning)
{
    // Appended to the option's name. The two-wallet rows also pin the order of steps:
    // -zapwallettxes=1 still logs its -persistmempool=0 before it is refused, but not the
    // -rescan=1 that the single-wallet row logs.
    const std::string single = " is only allowed with a single wallet file";
    const std::string pruned = "Rescans are not possible in pruned mode. You will need to use -reindex which will "
                               "download the whole blockchain again.";
    // Rows fill this struct by position, so a field added or moved here changes the meaning of
    // every row below.
    struct Case {
        std::vector<std::string> args;
        // In the smallest unit per kB: 1000 is printed as 0.00001000 YQC/kB in the messages. With
        // 2001, -maxtxfee=0.00002 amounts to 2000 and is refused for being one unit short.
        CAmount relayRate;
        std::string error; // empty: the check passes
        std::vector<std::string> warnings;
        // Each line must occur in the log, in whatever order, and their number must equal the
        // number of interactions logged.
        std::vector<std::string> logLines;
        // Also runs for rows that expect an error. The -maxtxfee=0 row uses this to show that the
        // ceiling is already stored as 0 when the check refuses it.
        std::function<void()> check;
    };
    // The counting loop searches for the lower-case words with a space, which this prefix holds
    // once; the function name in front does not match. Each logged interaction therefore counts as
    // one.
    const std::string interaction = "WalletParameterInteraction: parameter interaction: ";
    // Limits are mostly tested in pairs, on the threshold and one unit past it. One coin is
    // 100000000 units, so -mintxfee=0.01 is 1000000 and passes silently, while 0.01000001 is
    // 1000001 and warns. The relay floor changes at the same two values.
    const Case cases[] = {
        // Several wallet files.
        {{"-wallet=a", "-wallet=b", "-salvagewallet"}, 1000, "-salvagewallet" + single, {}, {}, nullptr},
        {{"-wallet=a", "-wallet=b", "-zapwallettxes=1"}, 1000, "-zapwallettxes" + single, {},
         {interaction + "-zapwallettxes enabled -> setting -persistmempool=0\n"}, nullptr},
        {{"-wallet=a", "-wallet=b", "-upgradewallet"}, 1000, "-upgradewallet" + single, {}, {}, nullptr},
        {{"-wallet=a", "-salvagewallet"}, 1000, NO_ERROR, {}, {interaction + "-salvagewallet=1 -> setting -rescan=1\n"},
         [] { EXPECT_TRUE(g_argStore.GetFlagArg("-rescan", false)); }},
        {{"-wallet=a", "-wallet=b", "-upgradewallet=0"}, 1000, NO_ERROR, {}, {}, nullptr},
        // Zapping implies a rescan and no saved pool, unless the user said otherwise.
        {{"-zapwallettxes=2"}, 1000, NO_ERROR, {},
         {interaction + "-zapwallettxes enabled -> setting -persistmempool=0\n",
          interaction + "-zapwallettxes enabled -> setting -rescan=1\n"},
         [] {
             // The fallback passed to GetFlagArg is the opposite of the expected value here and in
             // the similar checks, so an option that was never set fails the test.
             EXPECT_TRUE(g_argStore.GetFlagArg("-rescan", false));
             EXPECT_FALSE(g_argStore.GetFlagArg("-persistmempool", true));
         }},
        {{"-zapwallettxes=1", "-rescan=0", "-persistmempool=1"}, 1000, NO_ERROR, {}, {},
         [] {
             // Values given by the user survive, and the empty log list of this row shows that no
             // interaction was reported either.
             EXPECT_FALSE(g_argStore.GetFlagArg("-rescan", true));
             EXPECT_TRUE(g_argStore.GetFlagArg("-persistmempool", false));
         }},
        {{"-sysperms"}, 1000, "-sysperms is not allowed in combination with enabled wallet functionality", {}, {},
         nullptr},
        {{"-prune=550", "-rescan"}, 1000, pruned, {}, {}, nullptr},
        {{"-prune=550", "-zapwallettxes=1"}, 1000, pruned, {},
         {interaction + "-zapwallettxes enabled -> setting -persistmempool=0\n",
          interaction + "-zapwallettxes enabled -> setting -rescan=1\n"},
         nullptr},
        {{"-prune=550"}, 1000, NO_ERROR, {}, {}, nullptr},
        // Blocks-only nodes do not relay wallet transactions unless told to.
        {{"-blocksonly"}, 1000, NO_ERROR, {}, {interaction + "-blocksonly=1 -> setting -walletbroadcast=0\n"},
         [] { EXPECT_FALSE(g_argStore.GetFlagArg("-walletbroadcast", true)); }},
        {{"-blocksonly", "-walletbroadcast=1"}, 1000, NO_ERROR, {}, {},
         [] { EXPECT_TRUE(g_argStore.GetFlagArg("-walletbroadcast", false)); }},
        // The relay floor.
        {{}, 1000001, NO_ERROR,
         {"-minrelaytxfee is set very high! The wallet will avoid paying less than the minimum relay fee."}, {},
         nullptr},
        {{}, 1000000, NO_ERROR, {}, {}, nullptr},
        // Fee rates: parse errors, zero, the warning threshold.
        {{"-mintxfee=0"}, 1000, "Invalid amount for -mintxfee=<amount>: '0'", {}, {}, nullptr},
        {{"-mintxfee=abc"}, 1000, "Invalid amount for -mintxfee=<amount>: 'abc'", {}, {}, nullptr},
        {{"-mintxfee=0.01"}, 1000, NO_ERROR, {}, {},
         [] { EXPECT_EQ(g_walletSettings.minTxFee, CFeeRatePerKB(1000000)); }},
        {{"-mintxfee=0.01000001"}, 1000, NO_ERROR,
         {"-mintxfee is set very high! This is the minimum transaction fee you pay on every transaction."}, {},
         nullptr},
        {{"-fallbackfee=x"}, 1000, "Invalid amount for -fallbackfee=<amount>: 'x'", {}, {}, nullptr},
        {{"-fallbackfee=0.02000001"}, 1000, NO_ERROR,
         {"-fallbackfee is set very high! This is the transaction fee you may pay when fee estimates are not "
          "available."},
         {}, nullptr},
        {{"-discardfee=1e"}, 1000, "Invalid amount for -discardfee=<amount>: '1e'", {}, {}, nullptr},
        {{"-discardfee=0.5"}, 1000, NO_ERROR,
         {"-discardfee is set very high! This is the transaction fee you may discard if change is smaller than dust "
          "at this level"},
         {}, nullptr},
        {{"-fallbackfee=0", "-discardfee=0"}, 1000, NO_ERROR, {}, {},
         [] {
             // Zero is a valid rate for these two options, unlike -mintxfee and -paytxfee, whose
             // zero rows expect an error.
             EXPECT_EQ(g_walletSettings.fallbackFee, CFeeRatePerKB(0));
             EXPECT_EQ(g_walletSettings.discardFee, CFeeRatePerKB(0));
         }},
        {{"-paytxfee=-1"}, 1000, "Invalid amount for -paytxfee=<amount>: '-1'", {}, {}, nullptr},
        // Amounts beyond the money range are refused, so no fee computed from them can overflow.
        {{"-paytxfee=2000000000"}, 1000, "Invalid amount for -paytxfee=<amount>: '2000000000'", {}, {}, nullptr},
        {{"-fallbackfee=1344000000.00000001"}, 1000,
         "Invalid amount for -fallbackfee=<amount>: '1344000000.00000001'", {}, {}, nullptr},
        {{"-maxtxfee=9999999999"}, 1000, "Invalid amount for -maxtxfee=<amount>: '9999999999'", {}, {}, nullptr},
        {{"-maxtxfee=1344000000"}, 1000, NO_ERROR,
         {"-maxtxfee is set very high! Fees this large could be paid on a single transaction."}, {},
         [] { EXPECT_EQ(g_maxTxFee.load(), 134400000000000000); }},
        {{"-paytxfee=0.2"}, 1000, NO_ERROR,
         {"-paytxfee is set very high! This is the transaction fee you will pay if you send a transaction."}, {},
         [] { EXPECT_EQ(g_walletSettings.payTxFee, CFeeRatePerKB(20000000)); }},
        {{"-paytxfee=500000000"}, 1000, NO_ERROR,
         {"-paytxfee is set very high! This is the transaction fee you will pay if you send a transaction."}, {},
         [] { EXPECT_EQ(g_walletSettings.payTxFee, CFeeRatePerKB(50000000000000000)); }},
        {{"-paytxfee=0.00000999"}, 1000,
         "Invalid amount for -paytxfee=<amount>: '0.00000999' (must be at least 0.00001000 YQC/kB)", {}, {}, nullptr},
        {{"-paytxfee=0"}, 1000, "Invalid amount for -paytxfee=<amount>: '0' (must be at least 0.00001000 YQC/kB)", {},
         {}, nullptr},
        {{"-paytxfee=0.00001"}, 1000, NO_ERROR, {}, {}, nullptr},
        // The fee ceiling.
        {{"-maxtxfee=x"}, 1000, "Invalid amount for -maxtxfee=<amount>: 'x'", {}, {}, nullptr},
        {{"-maxtxfee=1"}, 1000, NO_ERROR, {}, {}, [] { EXPECT_EQ(g_maxTxFee.load(), 100000000); }},
        {{"-maxtxfee=1.00000001"}, 1000, NO_ERROR,
         {"-maxtxfee is set very high! Fees this large could be paid on a single transaction."}, {}, nullptr},
        {{"-maxtxfee=0"}, 1000,
         "Invalid amount for -maxtxfee=<amount>: '0' (must be at least the minrelay fee of 0.00001000 YQC/kB to "
         "prevent stuck transactions)",
         {}, {}, [] { EXPECT_EQ(g_maxTxFee.load(), 0); }},
        {{"-maxtxfee=0.00002"}, 2001,
         "Invalid amount for -maxtxfee=<amount>: '0.00002' (must be at least the minrelay fee of 0.00002001 YQC/kB "
         "to prevent stuck transactions)",
         {}, {}, nullptr},
        // Address and change types.
        {{"-addresstype=Legacy"}, 1000, "Unknown address type 'Legacy'", {}, {}, nullptr},
        {{"-changetype=segwit"}, 1000, "Unknown change type 'segwit'", {}, {}, nullptr},
        {{"-changetype="}, 1000, NO_ERROR, {}, {},
         [] { EXPECT_EQ(g_walletSettings.changeType, ADDRESS_TYPE_NONE); }},
        {{"-addresstype=bech32", "-changetype=legacy", "-txconfirmtarget=12", "-spendzeroconfchange=0", "-walletrbf"},
         1000, NO_ERROR, {}, {},
         [] {
             // Each value differs from the one the empty command line gives in the next row, so a
             // setting left at its default is noticed.
             EXPECT_EQ(g_walletSettings.addressType, ADDRESS_TYPE_BECH32);
             EXPECT_EQ(g_walletSettings.changeType, ADDRESS_TYPE_LEGACY);
             EXPECT_EQ(g_walletSettings.txConfirmTarget, 12);
             EXPECT_FALSE(g_walletSettings.spendZeroConfChange);
             EXPECT_TRUE(g_walletSettings.walletRbf);
         }},
        {{}, 1000, NO_ERROR, {}, {},
         [] {
             // The row names no wallet, so this entry was filled in as a default.
             EXPECT_EQ(g_argStore.GetArgList("-wallet"), std::vector<std::string>{"wallet.dat"});
             EXPECT_EQ(g_walletSettings.addressType, ADDRESS_TYPE_P2SH_SEGWIT);
             EXPECT_EQ(g_walletSettings.changeType, ADDRESS_TYPE_NONE);
             EXPECT_EQ(g_walletSettings.txConfirmTarget, 6);
             EXPECT_TRUE(g_walletSettings.spendZeroConfChange);
             EXPECT_FALSE(g_walletSettings.walletRbf);
             // 100000 units are 0.001 YQC/kB, the default that the help text prints for -mintxfee.
             EXPECT_EQ(g_walletSettings.minTxFee, CFeeRatePerKB(100000));
             EXPECT_EQ(g_maxTxFee.load(), DEFAULT_MAX_TX_FEE);
         }},
        // Without a wallet nothing is checked.
        {{"-disablewallet", "-wallet=x.dat", "-mintxfee=bad", "-sysperms", "-addresstype=none"}, 1000, NO_ERROR, {},
         {interaction + "-disablewallet -> ignoring -wallet=x.dat\n"},
         [] {
             // These are the values from the loop's reset. The empty command line stores
             // P2SH_SEGWIT instead, so the check returned before storing anything.
             EXPECT_EQ(g_walletSettings.addressType, ADDRESS_TYPE_NONE);
             EXPECT_EQ(g_walletSettings.minTxFee, CFeeRatePerKB(DEFAULT_TRANSACTION_MINFEE));
         }},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& a : c.args) name += a + " ";
        // Rows have no names, so the trace identifies a failing one by its arguments and relay
        // rate.
        SCOPED_TRACE(name + "relay " + std::to_string(c.relayRate));
        // Must also drop what the previous row's check soft-set: -prune=550 alone passes right
        // after a row that left -rescan=1 behind, and the two together are an error.
        SetArgsOnly(c.args);
        g_walletSettings = WalletSettings();
        g_maxTxFee = DEFAULT_MAX_TX_FEE;
        m_errors.clear();
        m_warnings.clear();
        // Emptied just before the call, so the count below covers this row only.
        ClearLog();

        EXPECT_EQ(WalletParameterInteraction(CFeeRatePerKB(c.relayRate)), c.error.empty());
        // An error row expects exactly one message, so a check that went on and reported a second
        // error would fail here.
        EXPECT_EQ(m_errors, c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
        EXPECT_EQ(m_warnings, c.warnings);
        const std::string log = Log();
        size_t lines = 0;
        for (size_t pos = log.find("parameter interaction"); pos != std::string::npos;
             pos = log.find("parameter interaction", pos + 1)) {
            ++lines;
        }
        // The exact count catches interactions that a row does not list, which the search for
        // expected lines would miss.
        EXPECT_EQ(lines, c.logLines.size()) << log;
        for (const std::string& line : c.logLines) EXPECT_NE(log.find(line), std::string::npos) << line;
        if (c.check) c.check();
    }
}

TEST_F(WalletOptions, HelpText)
{
    const std::string plain = WalletOptionsHelp(false);
    const std::string debug = WalletOptionsHelp(true);
    // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
    // test.
    EXPECT_EQ(plain.rfind("Wallet options:\n\n", 0), 0u);
    EXPECT_EQ(plain.find("Wallet debugging/testing options:"), std::string::npos);
    EXPECT_EQ(debug.rfind(plain, 0), 0u); // the debugging group follows the wallet group
    // Depends on plain being a prefix of debug; substr throws if debug is the shorter one.
    const std::string group = debug.substr(plain.size());
    EXPECT_EQ(group.rfind("Wallet debugging/testing options:\n\n", 0), 0u);
    std::vector<size_t> order;
    // The indent and the line end tie each match to an option's own heading rather than a mention
    // inside a description.
    for (const char* option : {"  -dblogsize=<n>\n", "  -flushwallet\n", "  -privdb\n", "  -walletrejectlongchains\n"}) {
        order.push_back(group.find(option));
        // Needed besides the order test: npos is the largest size_t, so a missing last option
        // would still look sorted.
        EXPECT_NE(order.back(), std::string::npos) << option;
    }
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));

    // Entries in the order of the help, with their defaults filled in.
    const std::vector<std::string> entries = {
        HelpOptionLine("-addresstype", "What type of addresses to use (\"legacy\", \"p2sh-segwit\", or \"bech32\", "
                                       "default: \"p2sh-segwit\")"),
        HelpOptionLine("-keypool=<n>", "Set key pool size to <n> (default: 1000)"),
        HelpOptionLine("-fallbackfee=<amt>", "A fee rate (in YQC/kB) that will be used when fee estimation has "
                                             "insufficient data (default: 0.02)"),
        HelpOptionLine("-mintxfee=<amt>", "Fees (in YQC/kB) smaller than this are considered zero fee for "
                                          "transaction creation (default: 0.001)"),
        HelpOptionLine("-paytxfee=<amt>", "Fee (in YQC/kB) to add to transactions you send (default: 0.00)"),
        HelpOptionLine("-spendzeroconfchange", "Spend unconfirmed change when sending transactions (default: 1)"),
        HelpOptionLine("-wallet=<file>", "Specify wallet file (within data directory) (default: wallet.dat)"),
        HelpOptionLine("-walletbroadcast", "Make the wallet broadcast transactions (default: 1)"),
    };
    size_t last = 0;
    for (const std::string& entry : entries) {
        const size_t at = plain.find(entry);
        EXPECT_NE(at, std::string::npos) << entry;
        EXPECT_GE(at, last) << entry;
        // After a missing entry last is npos, so the entries found later fail the order test too;
        // the first failure is the one to read.
        last = at;
    }
}

} // namespace
