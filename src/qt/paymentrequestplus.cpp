#include <qt/paymentrequestplus.h>

bool PaymentRequestPlus::parse(const std::string& data)
{
    m_request = data;
    return !m_request.empty();
}

bool PaymentRequestPlus::serializeToBytes(std::string& out) const
{
    if (m_request.empty()) return false;
    out = m_request;
    return true;
}
