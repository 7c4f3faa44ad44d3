// The process-wide shutdown request: set once by whatever decides the node
// must stop (a fatal error, "-stopatheight", a signal), polled by the long
// loops of validation.
//
// Thread-safety: any thread.
#ifndef YELT_VALIDATION_SHUTDOWN_H
#define YELT_VALIDATION_SHUTDOWN_H

/** Asks the node to stop. */
void RequestShutdown();
/** Whether a stop was asked for. */
[[nodiscard]] bool IsShutdownRequested();
/** Forgets the request: start-up does when the user accepts a rebuild. */
void CancelShutdownRequest();
/** Forgets the request (tests). */
void TEST_ClearShutdownRequest();

#endif // YELT_VALIDATION_SHUTDOWN_H
