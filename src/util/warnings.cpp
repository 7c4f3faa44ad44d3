/*
 * Holds a general warning and two chain-disagreement flags behind one lock and turns them into
 * text on request. The setters just store state; GetWarnings reads all of it under a single hold
 * of the lock, so one answer cannot mix values from before and after a setter call. Its conditions
 * run in a fixed order, with later ones overwriting the one-message texts and adding to the GUI
 * text.
 */
#include <util/warnings.h>

#include <util/args.h>
#include <util/ui_interface.h>

#include <compat/assertions.h>

#include <mutex>

const char* const WARNING_SEPARATOR = "<hr />";

namespace {

const char* const FORK_WARNING =
    "Warning: The network does not appear to fully agree! Some miners appear to be experiencing issues.";
const char* const INVALID_CHAIN_WARNING =
    "Warning: We do not appear to fully agree with our peers! You may need to upgrade, or other nodes may need "
    "to upgrade.";
const char* const SAFE_MODE_WARNING = "testsafemode enabled";

std::recursive_mutex g_csWarnings;
std::string g_generalWarning;
bool g_fForkWarning = false;
bool g_fInvalidChainWarning = false;

void AppendGui(std::string& gui, const std::string& text)
{
    // A lone warning carries no separator, as one goes in only after earlier text.
    if (!gui.empty()) gui += WARNING_SEPARATOR;
    gui += text;
}

} // namespace

void SetGeneralWarning(const std::string& warning)
{
    std::lock_guard<std::recursive_mutex> lock(g_csWarnings);
    g_generalWarning = warning;
}

void SetForkWarning(bool flag)
{
    std::lock_guard<std::recursive_mutex> lock(g_csWarnings);
    g_fForkWarning = flag;
}

bool HasForkWarning()
{
    std::lock_guard<std::recursive_mutex> lock(g_csWarnings);
    return g_fForkWarning;
}

void SetInvalidChainWarning(bool flag)
{
    std::lock_guard<std::recursive_mutex> lock(g_csWarnings);
    g_fInvalidChainWarning = flag;
}

std::string GetWarnings(const std::string& key)
{
    std::lock_guard<std::recursive_mutex> lock(g_csWarnings);
    std::string statusBar, rpc, gui;

    if (g_argStore.GetFlagArg("-testsafemode", false)) {
        statusBar = rpc = gui = SAFE_MODE_WARNING;
    }
    if (!g_generalWarning.empty()) {
        // With -testsafemode on and the general text X, the status bar now reads X, RPC keeps the
        // safe-mode text, and the GUI reads safe-mode text, separator, X.
        statusBar = g_generalWarning;
        AppendGui(gui, g_generalWarning);
    }
    // The fork warning wins over the invalid-chain one.
    if (g_fForkWarning) {
        statusBar = rpc = FORK_WARNING;
        AppendGui(gui, TranslateString(FORK_WARNING));
    } else if (g_fInvalidChainWarning) {
        statusBar = rpc = INVALID_CHAIN_WARNING;
        AppendGui(gui, TranslateString(INVALID_CHAIN_WARNING));
    }

    if (key == "gui") return gui;
    if (key == "statusbar") return statusBar;
    if (key == "rpc") return rpc;
    // Only the program itself passes keys; any other one is a bug.
    assert(!"GetWarnings(): invalid parameter");
    return {};
}
