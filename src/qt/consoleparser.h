// The debug console's command line: the plain syntax ("getblockhash 0"),
// the bracketed syntax with nesting ("getblock(getblockhash(0) 1)"), quotes,
// backslash escapes and queries into a result ("[tx][0]").
//
// With execution on each command level runs through a runner (the node's
// command table in the program) and its result is handed on as an argument
// of the enclosing level. With execution off the line is only checked, and
// a copy can be made in which everything after a sensitive command name
// (pass phrases, private keys) reads "(…)".
//
// No Qt; reentrant: all parser state is local to one call.
#ifndef YELT_QT_CONSOLEPARSER_H
#define YELT_QT_CONSOLEPARSER_H

#include <rpc/protocol.h>

#include <functional>
#include <string>
#include <vector>

#include <univalue.h>

// The names whose arguments never reach the console's echo or history
// (compared ignoring case).
extern const std::vector<std::string> SensitiveCommandWords;

// Runs one request and returns its result; throws an RPC error object or a
// standard exception.
using ConsoleRequestRunner = std::function<UniValue(const JSONRPCRequest& request)>;

// Parses line and, with execute, runs each command level through run.
// - result: receives the final result text (unchanged when the line gives
//   none): a string result as it is, any other as JSON indented by 2.
// - filteredOut (optional): receives the line with sensitive arguments
//   replaced by "(…)".
// Returns false when the line ends inside quotes or an unclosed "[".
// Throws std::runtime_error "Invalid Syntax" (a misplaced bracket or comma,
// an empty command level) or "Invalid result query"; with execute, errors
// of run pass through.
bool ParseConsoleLine(std::string& result, const std::string& line, bool execute, std::string* filteredOut,
                      const ConsoleRequestRunner& run);

// The request URI of the console for a wallet name: "/wallet/" and the
// name's UTF-8 bytes with everything but unreserved URI characters
// percent-encoded; empty for an empty name (no wallet loaded).
std::string ConsoleRequestUri(const std::string& walletName);

// Where the console learns the name of the first loaded wallet (empty while
// none is loaded). The wallet's GUI installs it; unset, no wallet is
// assumed. Any thread; set before the console is used.
void SetConsoleWalletNameSource(std::function<std::string()> source);
std::string ConsoleWalletName();

#endif
