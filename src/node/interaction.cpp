#include <node/interaction.h>

#include <util/args.h>
#include <util/logging.h>

namespace {

// Soft-sets name to value; logs the rule's line only when it stored.
void SoftSet(const char* name, bool value, const char* logFormat)
{
    if (g_argStore.SetFlagIfUnset(name, value)) LogMessage(logFormat, "InitParameterInteraction");
}

} // namespace

void InitParameterInteraction()
{
    // Binding to an address means listening on it, even with -connect.
    if (g_argStore.HasArg("-bind")) SoftSet("-listen", true, "%s: parameter interaction: -bind set -> setting -listen=1\n");
    if (g_argStore.HasArg("-whitebind"))
        SoftSet("-listen", true, "%s: parameter interaction: -whitebind set -> setting -listen=1\n");

    if (g_argStore.HasArg("-connect")) {
        SoftSet("-dnsseed", false, "%s: parameter interaction: -connect set -> setting -dnsseed=0\n");
        SoftSet("-listen", false, "%s: parameter interaction: -connect set -> setting -listen=0\n");
    }

    if (g_argStore.HasArg("-proxy")) {
        SoftSet("-listen", false, "%s: parameter interaction: -proxy set -> setting -listen=0\n");
        SoftSet("-upnp", false, "%s: parameter interaction: -proxy set -> setting -upnp=0\n");
        SoftSet("-discover", false, "%s: parameter interaction: -proxy set -> setting -discover=0\n");
    }

    // Read once, after the rules above may have decided it.
    if (!g_argStore.GetFlagArg("-listen", true)) {
        SoftSet("-upnp", false, "%s: parameter interaction: -listen=0 -> setting -upnp=0\n");
        SoftSet("-discover", false, "%s: parameter interaction: -listen=0 -> setting -discover=0\n");
        SoftSet("-listenonion", false, "%s: parameter interaction: -listen=0 -> setting -listenonion=0\n");
    }

    if (g_argStore.HasArg("-externalip"))
        SoftSet("-discover", false, "%s: parameter interaction: -externalip set -> setting -discover=0\n");

    if (g_argStore.GetFlagArg("-blocksonly", false))
        SoftSet("-whitelistrelay", false, "%s: parameter interaction: -blocksonly=1 -> setting -whitelistrelay=0\n");

    // Forced relay needs relay; sees what the blocks-only rule stored.
    if (g_argStore.GetFlagArg("-whitelistforcerelay", true))
        SoftSet("-whitelistrelay", true,
                "%s: parameter interaction: -whitelistforcerelay=1 -> setting -whitelistrelay=1\n");
}
