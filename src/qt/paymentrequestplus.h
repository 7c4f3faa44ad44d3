// The payment request a payment recipient came from, as the recipient
// carries it.
//
// So far only what the recipient record needs: an empty value for
// recipients that came from no request, the request's bytes for those that
// did, and value copies. The payment server's request messages, their
// checks and the merchant verification take this class's place.
#ifndef YELT_QT_PAYMENTREQUESTPLUS_H
#define YELT_QT_PAYMENTREQUESTPLUS_H

#include <string>

class PaymentRequestPlus
{
public:
    // Keeps the request's bytes. False (and empty) for no bytes.
    bool parse(const std::string& data);
    // The bytes kept; false when there are none.
    bool serializeToBytes(std::string& out) const;
    // Whether a request is held; false for a new value.
    bool hasRequiredFields() const { return !m_request.empty(); }

private:
    std::string m_request;
};

#endif
