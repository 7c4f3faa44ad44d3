/*
 * Turns a fatal failure into a warning, a log entry, an error box and then a shutdown request, so
 * the failure is on record before the process is asked to stop.
 */
#include <validation/fatal_error.h>

#include <util/logging.h>
#include <util/ui_interface.h>
#include <util/warnings.h>

#include <atomic>

namespace {

std::atomic<ShutdownRequestFn> g_requestShutdown{nullptr};

} // namespace

void SetShutdownRequestHook(ShutdownRequestFn fn) { g_requestShutdown.store(fn); }

bool AbortOnFatalError(const std::string& message, const std::string& userMessage)
{
    SetGeneralWarning(message);
    LogMessage("*** %s\n", message);
    const std::string shown =
        userMessage.empty() ? TranslateString("Error: A fatal internal error occurred, see debug.log for details")
                            : userMessage;
    (void)g_uiSignals.MessageBox(shown, "", MSGSTYLE_ERROR);
    // Loaded once, so the null test and the call see the same pointer.
    const ShutdownRequestFn request = g_requestShutdown.load();
    if (request != nullptr) request();
    return false;
}
