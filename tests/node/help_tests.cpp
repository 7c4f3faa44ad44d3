/*
 * Reads the built help text back into groups, options and messages, and compares these with
 * expected wording, order and counts. `Help` sets the program arguments and builds the text,
 * `Parse` takes it apart, and `ByOption` turns the result into a lookup table. The arguments, the
 * selected chain, the translation signal and the wallet hook are process-wide, so the tests that
 * connect a handler or set the hook undo it before their first check. Changing an option's text,
 * adding an option or moving a group needs matching changes here.
 */
#include <gtest/gtest.h>

#include <node/help.h>
#include <util/chainparamsbase.h>
#include <consensus/chainparams.h>
#include <util/datadir.h>
#include <util/ui_interface.h>

#include "node_test_util.h"

#include <map>
#include <sstream>

namespace {

// The help text read back the way the help dialog reads it: group titles,
// options, and each option's message with its wrapped lines joined by one
// space.
struct Entry {
    // The title line last seen above the option, colon included; empty if an option came before
    // any title.
    std::string group;
    // The option as printed but without its indent, placeholder included, such as `-dbcache=<n>`.
    // The lookups use this whole text as the key.
    std::string option;
    std::string message;
};

// Sorts lines by their indent. Two spaces and a dash start an option, three or more spaces
// continue the current message, an empty line is skipped, and whatever remains is a group title.
// The option test is made on "  -" and the message test on three spaces, so a message line that
// itself begins with a dash is still read as message text.
std::vector<Entry> Parse(const std::string& text, std::vector<std::string>* groups = nullptr)
{
    std::vector<Entry> entries;
    std::istringstream in(text);
    std::string line, group;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (line.rfind("  -", 0) == 0) {
            entries.push_back({group, line.substr(2), ""});
        } else if (line.rfind("   ", 0) == 0) {
            // The EXPECT records a message line without an option but doesn't leave the function,
            // so the check after it is needed to keep `back()` off an empty vector.
            EXPECT_FALSE(entries.empty());
            if (entries.empty()) continue;
            std::string& m = entries.back().message;
            // Message lines carry an indent of seven spaces. Joining with one space undoes the
            // wrapping, so "       Set the" and "       size" become "Set the size".
            m += (m.empty() ? "" : " ") + line.substr(7);
        } else {
            group = line;
            if (groups) groups->push_back(line);
        }
    }
    return entries;
}

// If an option were listed twice, the later message would replace the earlier one. The counts on
// the parsed vector are what would reveal a duplicate.
std::map<std::string, std::string> ByOption(const std::vector<Entry>& entries)
{
    std::map<std::string, std::string> m;
    for (const Entry& e : entries) m[e.option] = e.message;
    return m;
}

// `BuildHelpMessage` takes no parameters and so is steered through the argument store, which keeps
// these arguments after the call.
std::string Help(const std::vector<std::string>& args)
{
    node_test::SetArgs(args);
    return BuildHelpMessage();
}

TEST(Help, GoldenMessages)
{
    const std::map<std::string, std::string> m = ByOption(Parse(Help({})));
    // A 256-bit hash in hex has 64 digits.
    const std::string zeros(64, '0');
    // Holds a selection, not the full list, and its order doesn't matter, since each option is
    // looked up by name. The messages are written unwrapped, in the form `Parse` gives them.
    const std::vector<std::pair<std::string, std::string>> golden = {
        {"-alertnotify=<cmd>", "Execute command when a relevant alert is received or we see a really long fork (%s "
                               "in cmd is replaced by message)"},
        {"-blocknotify=<cmd>", "Execute command when the best block changes (%s in cmd is replaced by block hash)"},
        {"-assumevalid=<hex>", "If this block is in the chain assume that it and its ancestors are valid and "
                               "potentially skip their script verification (0 to verify all, default: " +
                                   zeros + ", testyelt: " + zeros + ")"},
        {"-dbcache=<n>", "Set database cache size in megabytes (4 to 16384, default: 450)"},
        {"-debuglogfile=<file>", "Specify location of debug log file: this can be an absolute path or a path "
                                 "relative to the data directory (default: debug.log)"},
        {"-prune=<n>",
         "Reduce storage requirements by enabling pruning (deleting) of old blocks. This allows the pruneblockchain "
         "RPC to be called to delete specific blocks, and enables automatic pruning of old blocks if a target size "
         "in MiB is provided. This mode is incompatible with -txindex and -rescan. Warning: Reverting this setting "
         "requires re-downloading the entire blockchain. (default: 0 = disable pruning blocks, 1 = allow manual "
         "pruning via RPC, >=550 = automatically prune block files to stay under the specified target size in MiB)"},
        {"-connect=<ip>", "Connect only to the specified node(s); -connect=0 disables automatic connections (the rules "
                          "for this peer are the same as for -addnode)"},
        {"-discover", "Discover own IP addresses (default: 1 when listening and no -externalip or -proxy)"},
        {"-dns", "Allow DNS lookups for -addnode, -seednode and -connect (default: 1)"},
        {"-dnsseed", "Query for peer addresses via DNS lookup, if low on addresses (default: 1 unless -connect used)"},
        {"-listen", "Accept connections from outside (default: 1 if no -proxy or -connect)"},
        {"-port=<port>", "Listen for connections on <port> (default: 8365 or testyelt: 18365)"},
        {"-timeout=<n>", "Specify connection timeout in milliseconds (minimum: 1, default: 5000)"},
        {"-whitelist=<IP address or network>",
         "Whitelist peers connecting from the given IP address (e.g. 1.2.3.4) or CIDR notated network (e.g. "
         "1.2.3.0/24). Can be specified multiple times. Whitelisted peers cannot be DoS banned and their "
         "transactions are always relayed, even if they are already in the mempool, useful e.g. for a gateway"},
        {"-zmqpubhashblock=<address>", "Enable publish hash block in <address>"},
        {"-zmqpubhashtx=<address>", "Enable publish hash transaction in <address>"},
        {"-zmqpubrawblock=<address>", "Enable publish raw block in <address>"},
        {"-zmqpubrawtx=<address>", "Enable publish raw transaction in <address>"},
        {"-debug=<category>",
         "Output debugging information (default: 0, supplying <category> is optional). If <category> is not supplied "
         "or if <category> = 1, output all debugging information. <category> can be: net, tor, mempool, http, bench, "
         "zmq, db, rpc, estimatefee, addrman, selectcoins, reindex, cmpctblock, rand, prune, proxy, mempoolrej, "
         "libevent, coindb, qt, leveldb."},
        {"-help-debug", "Show all debugging options (usage: --help -help-debug)"},
        {"-maxtxfee=<amt>", "Maximum total fees (in YQC) to use in a single wallet transaction or raw transaction; "
                            "setting this too low may abort large transactions (default: 0.10)"},
        {"-shrinkdebugfile", "Shrink debug.log file on client startup (default: 1 when no -debug)"},
        {"-testyelt", "Use the test chain"},
        {"-blockmaxweight=<n>", "Set maximum BIP141 block weight (default: 5996000)"},
        {"-rpcbind=<addr>[:port]",
         "Bind to given address to listen for JSON-RPC connections. This option is ignored unless -rpcallowip is also "
         "passed. Port is optional and overrides -rpcport. Use [host]:port notation for IPv6. This option can be "
         "specified multiple times (default: 127.0.0.1 and ::1 i.e., localhost, or if -rpcallowip has been "
         "specified, 0.0.0.0 and :: i.e., all addresses)"},
        {"-rpcport=<port>", "Listen for JSON-RPC connections on <port> (default: 9337 or testyelt: 19332)"},
    };
    for (const auto& [option, message] : golden) {
        // `find` with an ASSERT names the option that is absent; `at` would end the test with an
        // exception instead.
        auto it = m.find(option);
        ASSERT_NE(it, m.end()) << option;
        EXPECT_EQ(it->second, message) << option;
    }
    const std::string par = m.at("-par=<n>");
    // This message depends on the machine and is built here: with 4 physical cores it says "(-4 to
    // 16, ...".
    EXPECT_EQ(par, "Set the number of script verification threads (" + std::to_string(-CountPhysicalCores()) +
                       " to 16, 0 = auto, <0 = leave that many cores free, default: 0)");
}

TEST(Help, DebugLinesAndGroups)
{
    std::vector<std::string> groups;
    const std::vector<Entry> plain = Parse(Help({}), &groups);
    // Counts options over all groups without the debug-only ones. The full text further down has
    // 118, so 33 are shown just with -help-debug. Both numbers change when an ordinary option is
    // added, the second alone for a debug-only one.
    EXPECT_EQ(plain.size(), 85u);
    const std::vector<std::string> expectGroups = {
        "Options:", "Connection options:", "ZeroMQ notification options:", "Debugging/Testing options:",
        "Chain selection options:", "Node relay options:", "Block creation options:", "RPC server options:"};
    EXPECT_EQ(groups, expectGroups);

    std::vector<std::string> debugGroup;
    // Cuts the placeholder off: `-debug=<category>` becomes `-debug`. Without an equals sign
    // `find` returns npos and `substr` keeps the whole name.
    for (const Entry& e : plain)
        if (e.group == "Debugging/Testing options:") debugGroup.push_back(e.option.substr(0, e.option.find('=')));
    EXPECT_EQ(debugGroup, (std::vector<std::string>{"-uacomment", "-debug", "-debugexclude", "-help-debug", "-logips",
                                                    "-logtimestamps", "-maxtxfee", "-printtoconsole",
                                                    "-shrinkdebugfile"}));
    for (const Entry& e : plain) {
        if (e.group == "Node relay options:") {
            // Checks just the first option of this group, then leaves the loop.
            EXPECT_EQ(e.option, "-bytespersigop");
            break;
        }
    }
    EXPECT_EQ(plain.back().option, "-rpcthreads=<n>");
    // An explicit 0 must give the same text as leaving the option out, byte for byte.
    EXPECT_EQ(Help({"-help-debug=0"}), Help({}));

    const std::string debugText = Help({"-help-debug"});
    EXPECT_EQ(Help({"-help-debug=1"}), debugText);
    const std::vector<Entry> full = Parse(debugText);
    EXPECT_EQ(full.size(), 118u);
    // With debug options shown, the RPC group gains an entry after `-rpcthreads=<n>`, so the last
    // option differs from the plain text's.
    EXPECT_EQ(full.back().option, "-rpcservertimeout=<n>");
    const std::map<std::string, std::string> m = ByOption(full);
    // Both defaults are padded to 64 digits: 63 zeros and "1", and 60 zeros and "1000", which is
    // 0x1000.
    EXPECT_EQ(m.at("-minimumchainwork=<hex>"),
              "Minimum work assumed to exist on a valid chain in hex (default: " + std::string(63, '0') +
                  "1, testyelt: " + std::string(60, '0') + "1000)");
    EXPECT_EQ(m.at("-checkblocks=<n>"), "How many blocks to check at startup (default: 24, 0 = all)");
    EXPECT_EQ(m.at("-checklevel=<n>"), "How thorough the block verification of -checkblocks is (0-4, default: 3)");
    EXPECT_EQ(m.at("-acceptnonstdtxn"), "Relay and mine \"non-standard\" transactions (testyelt/regtest only; "
                                        "default: 1)");
    EXPECT_EQ(m.count("-regtest"), 1u);
    const size_t ends = debugText.size();
    ASSERT_GE(ends, 2u);
    // The text ends with an empty line. The size check above keeps `ends - 2` from wrapping
    // around.
    EXPECT_EQ(debugText.substr(ends - 2), "\n\n");
}

TEST(Help, SameOnEveryNetwork)
{
    const std::string mainText = Help({});
    // The help lists the defaults of more than one network at once, so the selected one must not
    // show in it. The main network comes last, which leaves it selected for the tests that follow
    // in the same process.
    for (const char* chain : {CHAIN_NAME_TEST, CHAIN_NAME_REGTEST, CHAIN_NAME_MAIN}) {
        SelectChainParams(chain);
        EXPECT_EQ(Help({}), mainText) << chain;
    }
}

TEST(Help, LinesWrapWithinTheirWidth)
{
    const std::string text = Help({"-help-debug"});
    std::istringstream in(text);
    std::string line;
    // True while the next message line is the first one of its option, which has a wider limit
    // than the rest.
    bool first = false;
    while (std::getline(in, line)) {
        if (line.rfind("  -", 0) == 0) {
            first = true;
            continue;
        }
        // Passes over titles and empty lines; just lines with the seven-space indent are measured.
        if (line.rfind("       ", 0) != 0) continue;
        const std::string body = line.substr(7);
        // A line may only overrun when it is a single word.
        if (body.size() > (first ? 72u : 65u)) {
            EXPECT_EQ(body.find(' '), std::string::npos) << line;
        }
        first = false;
    }
}

TEST(Help, WalletHookAddsItsGroup)
{
    // Stands in for a wallet. It adds one option when debug options are asked for and a bare title
    // otherwise, so the call below must pass the flag on to it.
    g_walletOptionsHelp = [](bool showDebug) {
        return std::string("Wallet options:\n\n") + (showDebug ? "  -walletdebug\n       x\n\n" : "");
    };
    std::vector<std::string> groups;
    const std::vector<Entry> entries = Parse(Help({"-help-debug"}), &groups);
    // Cleared before the first ASSERT, since a hook left in place would add its group to the help
    // built by later tests.
    g_walletOptionsHelp = nullptr;
    ASSERT_GE(groups.size(), 3u);
    // Index 2 puts the wallet group right after "Options:" and "Connection options:".
    EXPECT_EQ(groups[2], "Wallet options:");
    // The 118 options of the full text and the one from the hook.
    EXPECT_EQ(entries.size(), 119u);
}

} // namespace

namespace {

// Titles and messages go through the translation hook, debug-only messages
// stay as they are (but for three), option texts never change.
TEST(Help, TranslationReachesTheRightTexts)
{
    // Marks each text sent for translation with a visible prefix, so its presence or absence in
    // the finished help shows which texts passed through the signal.
    auto conn = g_translateSignal.connect([](const char* english) { return "T:" + std::string(english); });
    std::vector<std::string> groups;
    const std::map<std::string, std::string> m = ByOption(Parse(Help({"-help-debug"}), &groups));
    // Must come before the checks: `m.at` throws on an absent option, and the handler would then
    // stay connected.
    conn.disconnect();
    for (const std::string& g : groups) EXPECT_EQ(g.rfind("T:", 0), 0u) << g;
    for (const char* translated : {"-dbcache=<n>", "-blocksonly", "-checkblocks=<n>", "-checklevel=<n>", "-testyelt"})
        EXPECT_EQ(m.at(translated).rfind("T:", 0), 0u) << translated;
    for (const char* plain : {"-dbbatchsize", "-feefilter", "-minimumchainwork=<hex>", "-logtimemicros", "-regtest",
                              "-rpcservertimeout=<n>"})
        EXPECT_NE(m.at(plain).rfind("T:", 0), 0u) << plain;
    // Composed messages translate each piece by itself.
    EXPECT_EQ(m.at("-dns"), "T:Allow DNS lookups for -addnode, -seednode and -connect T:(default: 1)");
}

} // namespace
