// The signals that ask the process to stop: SIGTERM (the session or the
// service manager ends the program), SIGINT (Ctrl-C) and SIGHUP (the
// terminal or the session went away).
#ifndef YELT_COMPAT_SIGNALS_H
#define YELT_COMPAT_SIGNALS_H

namespace compat {

// Makes SIGTERM, SIGINT and SIGHUP call onStop and do nothing else (the
// process keeps running). onStop runs inside the signal handler, so it may
// only do what is safe there, such as storing to a lock-free atomic; the
// program's own poll does the rest. A later call replaces onStop. True when
// all three handlers were installed.
[[nodiscard]] bool InstallStopSignalHandlers(void (*onStop)());

} // namespace compat

#endif
