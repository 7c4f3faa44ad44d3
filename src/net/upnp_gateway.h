// A thin seam over the UPnP library: one session with the local network's
// Internet gateway, from discovery to the release of the library's memory.
// The mapping thread drives it; tests put a scripted gateway in its place.
//
// Thread-safety: a session is used by one thread at a time.
#ifndef YELT_NET_UPNP_GATEWAY_H
#define YELT_NET_UPNP_GATEWAY_H

#include <memory>
#include <string>

class CUPnPGateway
{
public:
    virtual ~CUPnPGateway() = default;

    /**
     * Discovers devices for up to delayMs milliseconds (any local port, IPv6
     * off, TTL 2) and picks a gateway among them. 1: a connected Internet
     * gateway was found and lanAddress holds our address on its LAN; 0: none
     * was found; any other value: a device was found but is not usable.
     * Called once per session, before anything else.
     */
    virtual int FindGateway(int delayMs, std::string& lanAddress) = 0;
    /** 0 on success with the external IPv4 address as text (may be empty), else an error code. */
    virtual int GetExternalIPAddress(std::string& out) = 0;
    /** Adds a mapping; 0 on success, else a UPnP error code. */
    virtual int AddPortMapping(const std::string& externalPort, const std::string& internalPort,
                               const std::string& internalClient, const std::string& description,
                               const std::string& protocol, const std::string& leaseDuration) = 0;
    /** Removes a mapping (no remote host); the library's result code. */
    virtual int DeletePortMapping(const std::string& externalPort, const std::string& protocol) = 0;
    /** The library's description of an error code. */
    virtual std::string ErrorText(int code) = 0;
};

/** A session through miniupnpc; frees the device list and the URLs when destroyed. */
std::unique_ptr<CUPnPGateway> MakeMiniUPnPGateway();

#endif // YELT_NET_UPNP_GATEWAY_H
