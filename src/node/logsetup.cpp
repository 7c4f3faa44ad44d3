#include <node/logsetup.h>

#include <util/args.h>
#include <util/clientversion.h>
#include <util/logging.h>

void ConfigureLogging()
{
    g_logToConsole = g_argStore.GetFlagArg("-printtoconsole", false);
    g_logTimestamps = g_argStore.GetFlagArg("-logtimestamps", true);
    g_logTimeMicros = g_argStore.GetFlagArg("-logtimemicros", false);
    g_logIpAddresses = g_argStore.GetFlagArg("-logips", false);

    // A run of blank lines sets each run apart in a long log.
    DebugLogWrite(std::string(20, '\n'));
    LogMessage("Yeltcoin Core version %s\n", FullVersionString() + " (release build)");
}
