// The test-only node: the real start-up and shutdown with the command line
// and the configuration file, headless. Errors of start-up go to standard
// error; the exit code is 0 after a clean shutdown, 1 when start-up failed and
// 2 (EXIT_STOP_LEFT_UNWRITTEN) when the shutdown left data unwritten.
// YELT_TEST_CHEAP_POW=1 makes its proof of work cheap (common/cheap_pow.h),
// YELT_TEST_WALLET_NOTICE_MS its wallet slow (common/slow_wallet_notices.h).
#include "common/cheap_pow.h"
#include "common/slow_wallet_notices.h"

#include <node/about.h>
#include <node/help.h>
#include <node/init.h>
#include <node/interaction.h>
#include <node/logsetup.h>
#include <node/message_line.h>
#include <node/params.h>
#include <node/setup.h>
#include <node/wallet_services.h>

#include <consensus/chainparams.h>
#include <net/netaddress.h>
#include <rpc/cookie.h>
#include <rpc/httpserver.h>
#include <util/args.h>
#include <util/chainparamsbase.h>
#include <util/clientversion.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/strformat.h>
#include <util/ui_interface.h>
#include <validation/shutdown.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <thread>

#include <boost/filesystem/exception.hpp>
#include <boost/filesystem/path.hpp>

namespace {

void HandleStopSignal(int) { RequestShutdown(); }

void InstallSignalHandlers()
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof(sa));
    sa.sa_handler = HandleStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

bool PrintMessage(const std::string& message, const std::string& caption, uint32_t style)
{
    (void)caption;
    const std::string line = FormatMessageLine(message, style);
    std::cerr << line << std::endl;
    LogMessage("%s\n", line);
    return false;
}

// Without a user to ask, the rebuild question gets the answer that
// YELT_TESTNODE_ANSWER gives ("yes"), otherwise no.
bool AnswerQuestion(const std::string& message, const std::string& nonInteractive, const std::string& caption,
                    uint32_t style)
{
    (void)message, (void)caption, (void)style;
    const char* answer = std::getenv("YELT_TESTNODE_ANSWER");
    const bool yes = answer != nullptr && std::string(answer) == "yes";
    std::cerr << "Question: " << nonInteractive << (yes ? " [yes]" : " [no]") << std::endl;
    return yes;
}

bool HasHelpOption()
{
    return g_argStore.HasArg("-?") || g_argStore.HasArg("-h") || g_argStore.HasArg("-help") ||
           g_argStore.HasArg("-help-debug");
}

// What a user needs to reach the node once it runs: one line on standard output.
std::string ReadyLine()
{
    std::string rpc;
    for (const CNetEndpoint& endpoint : BoundHTTPEndpoints()) rpc += (rpc.empty() ? "" : " ") + endpoint.ToString();
    std::string cookie = "none (-rpcpassword is set)";
    if (rpc.empty()) {
        rpc = "off";
        cookie = "none";
    } else if (g_argStore.GetStrArg("-rpcpassword", "").empty()) {
        cookie = AuthCookiePath(false).string();
    }
    return FormatStringS("Yeltcoin node ready: network %s, RPC %s, cookie %s, data directory %s",
                         GetChainNameFromArgs(), rpc, cookie, DataDirectory(true).string());
}

int RunNode()
{
    if (!SetupProcessBasics() || !ApplyParameterRules() || !RunStartupSanityChecks() || !AcquireDataDirLock())
        return EXIT_FAILURE;

    InstallSignalHandlers();
    bool started = false;
    try {
        started = RunNodeStartup();
    } catch (const std::exception& e) {
        PrintExceptionReport(&e, "Init");
    } catch (...) {
        PrintExceptionReport(nullptr, "Init");
    }
    if (started) {
        std::cout << ReadyLine() << std::endl;
        while (!IsShutdownRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    InterruptNode();
    Shutdown();
    if (!started) return EXIT_FAILURE;
    return ShutdownLeftDataUnwritten() ? EXIT_STOP_LEFT_UNWRITTEN : EXIT_SUCCESS;
}

} // namespace

static int StartFromCommandLine(int argc, char* argv[])
{
    g_argStore.ParseCommandLine(argc, argv);
    InstallWalletServices();
    // Before anything is created; again below once the configuration file is read.
    ApplyFileCreationMask();

    if (HasHelpOption() || g_argStore.HasArg("-version")) {
        std::string text = "Yeltcoin Core version " + FullVersionString() + "\n";
        if (g_argStore.HasArg("-version")) {
            text += BuildLicenseInfoText();
        } else {
            text += "\nUsage:\n  yelt_testnode [options]                     Start the test node\n\n"
                    "Exit codes: 0 after a clean stop, 1 when start-up failed, 2 when the stop could not\n"
                    "write everything it held (\"Error: Some data could not be written while shutting down\").\n\n";
            text += BuildHelpMessage();
        }
        std::fwrite(text.data(), 1, text.size(), stdout);
        return EXIT_SUCCESS;
    }

    g_uiSignals.MessageBox.connect(&PrintMessage);
    g_uiSignals.Question.connect(&AnswerQuestion);
    UseCheapProofOfWorkIfAsked();
    UseSlowWalletNoticesIfAsked();

    boost::filesystem::path baseDir;
    try {
        baseDir = DataDirectory(false);
    } catch (const boost::filesystem::filesystem_error& e) {
        // The default directory in a home folder the user may not write.
        std::cerr << "Error: " << DataDirectoryFailureText(e) << std::endl;
        return EXIT_FAILURE;
    }
    if (baseDir.empty()) {
        std::cerr << "Error: Specified data directory \"" << g_argStore.GetStrArg("-datadir", "")
                  << "\" does not exist." << std::endl;
        return EXIT_FAILURE;
    }
    try {
        g_argStore.LoadConfigFile(g_argStore.GetStrArg("-conf", DEFAULT_CONF_FILE));
    } catch (const std::exception& e) {
        std::cerr << "Error reading configuration file: " << e.what() << std::endl;
        return EXIT_FAILURE;
    }
    ApplyFileCreationMask();
    try {
        SelectChainParams(GetChainNameFromArgs());
    } catch (const std::exception& e) {
        std::cerr << "Error: " << e.what() << std::endl;
        return EXIT_FAILURE;
    }
    ConfigureLogging();
    InitParameterInteraction();
    return RunNode();
}

int main(int argc, char* argv[])
{
    // Whatever start-up throws is a start-up error (exit 1), never an abort.
    try {
        return StartFromCommandLine(argc, argv);
    } catch (const std::exception& e) {
        PrintExceptionReport(&e, "main");
    } catch (...) {
        PrintExceptionReport(nullptr, "main");
    }
    return EXIT_FAILURE;
}
