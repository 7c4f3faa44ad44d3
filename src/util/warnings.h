// The node's warning state: a general warning text and two chain
// disagreement flags, composed into texts for the GUI, the status bar and
// RPC. All functions are thread-safe (one recursive lock).
#ifndef YELT_UTIL_WARNINGS_H
#define YELT_UTIL_WARNINGS_H

#include <string>

// Joins the accumulated warnings of the "gui" text.
extern const char* const WARNING_SEPARATOR;

// Replaces the general warning; an empty text clears it.
void SetGeneralWarning(const std::string& warning);

// A large-work fork was seen (true) or has gone away (false).
void SetForkWarning(bool flag);
[[nodiscard]] bool HasForkWarning();

// A chain with more work than ours was found invalid (true) or not (false).
void SetInvalidChainWarning(bool flag);

// The composed warning for key "gui", "statusbar" or "rpc" (empty when
// there is none). The "gui" text joins every warning with WARNING_SEPARATOR
// and translates the fixed ones; the other two hold one message, and the
// general warning never reaches "rpc". Any other key is a programming error
// and stops the program.
std::string GetWarnings(const std::string& key);

#endif
