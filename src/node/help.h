// The reference text of the node's command-line and configuration options.
#ifndef YELT_NODE_HELP_H
#define YELT_NODE_HELP_H

#include <functional>
#include <string>

// The wallet's own option groups for the help text (argument: show the
// debugging options). Empty until a wallet installs it; the node then
// documents no wallet options, as with -disablewallet.
extern std::function<std::string(bool showDebug)> g_walletOptionsHelp;

// The grouped option reference shown by the help dialog; -help-debug adds
// the debugging options. The same on every network.
std::string BuildHelpMessage();

#endif
