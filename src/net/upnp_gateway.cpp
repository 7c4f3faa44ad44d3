#include <net/upnp_gateway.h>

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>

#include <cstring>

namespace {

class CMiniUPnPGateway final : public CUPnPGateway
{
public:
    CMiniUPnPGateway()
    {
        std::memset(&m_urls, 0, sizeof(m_urls));
        std::memset(&m_data, 0, sizeof(m_data));
    }

    ~CMiniUPnPGateway() override
    {
        if (m_devices != nullptr) freeUPNPDevlist(m_devices);
        // The library fills the URLs for every result but "none found".
        if (m_found != 0) FreeUPNPUrls(&m_urls);
    }

    int FindGateway(int delayMs, std::string& lanAddress) override
    {
        int error = 0;
        m_devices = upnpDiscover(delayMs, nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &error);
        char lan[64] = {};
        m_found = UPNP_GetValidIGD(m_devices, &m_urls, &m_data, lan, sizeof(lan));
        lan[sizeof(lan) - 1] = '\0';
        lanAddress = lan;
        return m_found;
    }

    int GetExternalIPAddress(std::string& out) override
    {
        // The library writes at most an IPv4 text; the buffer leaves room.
        char ip[40] = {};
        const int r = UPNP_GetExternalIPAddress(m_urls.controlURL, m_data.first.servicetype, ip);
        ip[sizeof(ip) - 1] = '\0';
        out = ip;
        return r;
    }

    int AddPortMapping(const std::string& externalPort, const std::string& internalPort,
                       const std::string& internalClient, const std::string& description,
                       const std::string& protocol, const std::string& leaseDuration) override
    {
        return UPNP_AddPortMapping(m_urls.controlURL, m_data.first.servicetype, externalPort.c_str(),
                                   internalPort.c_str(), internalClient.c_str(), description.c_str(),
                                   protocol.c_str(), nullptr, leaseDuration.c_str());
    }

    int DeletePortMapping(const std::string& externalPort, const std::string& protocol) override
    {
        return UPNP_DeletePortMapping(m_urls.controlURL, m_data.first.servicetype, externalPort.c_str(),
                                      protocol.c_str(), nullptr);
    }

    std::string ErrorText(int code) override
    {
        const char* text = strupnperror(code);
        return text != nullptr ? text : "";
    }

private:
    UPNPDev* m_devices = nullptr;
    UPNPUrls m_urls;
    IGDdatas m_data;
    int m_found = 0;
};

} // namespace

std::unique_ptr<CUPnPGateway> MakeMiniUPnPGateway()
{
    return std::make_unique<CMiniUPnPGateway>();
}
