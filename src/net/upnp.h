// Forwarding of the listening TCP port by the local network's Internet
// gateway (UPnP), on a thread of its own named "upnp" that renews the
// mapping every 20 minutes and removes it when stopped. The gateway's
// external address is registered as one of our own addresses.
//
// Thread-safety: SetUPnPPortMapping is called from the start-up, GUI and
// shutdown paths, never concurrently with itself.
#ifndef YELT_NET_UPNP_H
#define YELT_NET_UPNP_H

#include <net/upnp_gateway.h>

#include <cstdint>
#include <functional>
#include <memory>

/** How long discovery waits for gateways to answer. */
static constexpr int UPNP_DISCOVER_DELAY_MS = 2000;
/** Pause between renewals of the mapping. */
static constexpr int64_t UPNP_RENEW_INTERVAL_MS = 1200000;

/**
 * Enable: stops a running mapping thread (interrupts it and waits, so its
 * mapping is deleted) and starts a new one. Disable: stops a running thread;
 * nothing when none runs.
 */
void SetUPnPPortMapping(bool enable);

/** The body of the "upnp" thread; ends by boost::thread_interrupted when stopped while mapped. */
void UPnPMappingThread();

/** Makes the gateway session of each run; null puts miniupnpc back. Set before the thread starts. */
using UPnPGatewayFactory = std::function<std::unique_ptr<CUPnPGateway>()>;
void SetUPnPGatewayFactory(UPnPGatewayFactory factory);

#endif // YELT_NET_UPNP_H
