// How the debug log writes, and the banner that opens each run.
#ifndef YELT_NODE_LOGSETUP_H
#define YELT_NODE_LOGSETUP_H

// Copies -printtoconsole, -logtimestamps, -logtimemicros and -logips into
// the log writer's switches, then logs twenty newlines and the version
// line. Call once, before the interaction rules and before other threads log.
void ConfigureLogging();

#endif
