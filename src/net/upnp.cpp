#include <net/upnp.h>

#include <net/localaddr.h>
#include <net/netbase.h>
#include <util/clientversion.h>
#include <util/logging.h>
#include <util/scheduler.h>
#include <util/strformat.h>
#include <util/utiltime.h>

#include <boost/thread/thread.hpp>

#include <mutex>
#include <string>

namespace {

std::unique_ptr<boost::thread> g_upnpThread;

std::mutex g_factoryMutex;
UPnPGatewayFactory g_factory; // g_factoryMutex

std::unique_ptr<CUPnPGateway> MakeGatewaySession()
{
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    return g_factory ? g_factory() : MakeMiniUPnPGateway();
}

void RegisterExternalAddress(CUPnPGateway& gateway)
{
    std::string text;
    const int r = gateway.GetExternalIPAddress(text);
    if (r != 0) {
        LogMessage("UPnP: GetExternalIPAddress() returned %d\n", r);
    } else if (text.empty()) {
        LogMessage("UPnP: GetExternalIPAddress failed.\n");
    } else {
        // The gateway's text is taken only as a numeric address, never looked up.
        CNetAddress external;
        if (ResolveHostAddress(text, external, false)) {
            LogMessage("UPnP: ExternalIPAddress = %s\n", external.ToString());
            AddLocal(external, LOCAL_SCORE_UPNP);
        }
    }
}

} // namespace

void SetUPnPGatewayFactory(UPnPGatewayFactory factory)
{
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    g_factory = std::move(factory);
}

void UPnPMappingThread()
{
    const std::string port = FormatString("%u", static_cast<unsigned int>(GetListenPortNumber()));
    std::unique_ptr<CUPnPGateway> gateway = MakeGatewaySession();
    std::string lanAddress;
    const int r = gateway->FindGateway(UPNP_DISCOVER_DELAY_MS, lanAddress);
    if (r != 1) {
        LogMessage("No valid UPnP IGDs found\n");
        return;
    }

    if (fDiscoverLocal) RegisterExternalAddress(*gateway);

    const std::string description = "Yeltcoin " + FullVersionString();
    try {
        while (true) {
            const int rc = gateway->AddPortMapping(port, port, lanAddress, description, "TCP", "0");
            if (rc != 0) {
                LogMessage("AddPortMapping(%s, %s, %s) failed with code %d (%s)\n", port, port, lanAddress, rc,
                           gateway->ErrorText(rc));
            } else {
                LogMessage("UPnP Port Mapping successful.\n");
            }
            SleepMillis(UPNP_RENEW_INTERVAL_MS);
        }
    } catch (const boost::thread_interrupted&) {
        const int rc = gateway->DeletePortMapping(port, "TCP");
        LogMessage("UPNP_DeletePortMapping() returned: %d\n", rc);
        gateway.reset();
        throw;
    }
}

void SetUPnPPortMapping(bool enable)
{
    if (g_upnpThread) {
        g_upnpThread->interrupt();
        g_upnpThread->join();
        g_upnpThread.reset();
    }
    if (enable) {
        g_upnpThread = std::make_unique<boost::thread>([] { RunNamedThread("upnp", &UPnPMappingThread); });
    }
}
