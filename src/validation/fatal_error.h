// The fatal-error path of validation: a storage or system failure that the
// node cannot go on from. It records the warning, logs, tells the user and
// asks the process to shut down through a hook that start-up installs.
//
// Thread-safety: any thread; the hook is installed once at start-up.
#ifndef YELT_VALIDATION_FATAL_ERROR_H
#define YELT_VALIDATION_FATAL_ERROR_H

#include <string>

/** What asks the process to shut down; installed by start-up. */
using ShutdownRequestFn = void (*)();
void SetShutdownRequestHook(ShutdownRequestFn fn);

/**
 * Sets the warning text, logs "*** <message>", shows userMessage (a
 * translated generic text when empty) in an error box, requests shutdown
 * and returns false.
 */
bool AbortOnFatalError(const std::string& message, const std::string& userMessage = "");

#endif // YELT_VALIDATION_FATAL_ERROR_H
