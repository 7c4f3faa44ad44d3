// A payment request as a merchant sent it: the signed envelope, the details
// it carries, what it pays, and the merchant's name once the certificate
// chain and the signature check out against the trusted roots.
//
// A copyable value; the recipient record carries one (empty when the
// recipient came from no request). Each value is used by one thread at a
// time; getMerchant reads the root store, which only the GUI thread writes.
#ifndef YELT_QT_PAYMENTREQUESTPLUS_H
#define YELT_QT_PAYMENTREQUESTPLUS_H

#include <qt/paymentrequest.pb.h>
#include <script/script.h>
#include <util/amount.h>

#include <string>
#include <utility>
#include <vector>

#include <openssl/types.h>

#include <QString>

class PaymentRequestPlus
{
public:
    // Parses a serialised request and the details inside it. True when both
    // parse with their required fields and the details version is 0 or 1.
    // On false the value is empty again (as a new one), and a warning names
    // the reason.
    [[nodiscard]] bool parse(const std::string& data);
    // The request as held, signature included. False (out untouched) when it
    // cannot be serialised.
    [[nodiscard]] bool serializeToBytes(std::string& out) const;
    // Whether the request carries its serialised details; false for a new
    // value.
    bool hasRequiredFields() const;

    // The details; meaningful after a successful parse.
    const payments::PaymentDetails& getDetails() const { return m_details; }

    // The details' outputs in order: each script byte for byte, each
    // amount's unsigned value taken as a signed CAmount (callers check the
    // range).
    std::vector<std::pair<CScript, CAmount>> payeeOutputs() const;

    // True, with merchant set to the common name of the signing certificate,
    // when the request is signed with an x509 type, its chain reaches a root
    // of store (null: no roots), every certificate is in its validity period
    // and not blacklisted, and the signature verifies. False with merchant
    // empty otherwise; a warning names the reason. A self-signed signing
    // certificate passes the chain check only with
    // "-allowselfsignedrootcertificates".
    bool getMerchant(X509_STORE* store, QString& merchant) const;

private:
    payments::PaymentRequest m_request;
    payments::PaymentDetails m_details;
};

#endif
