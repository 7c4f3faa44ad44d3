/*
 * Holds a payment request in two layers: parse fills m_request from the raw bytes, then m_details
 * from the serialised bytes nested inside it. payeeOutputs reads only the details, while
 * serializeToBytes, hasRequiredFields and getMerchant work from the envelope alone. getMerchant
 * runs in a fixed order: signature type, each certificate's dates and blacklist state, the chain
 * up to the store, then the signature with the first certificate's key. OpenSSL objects sit in
 * owning pointers, so each early return or throw releases them.
 */
#include <qt/paymentrequestplus.h>

#include <util/args.h>

#include <memory>
#include <stdexcept>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <QByteArray>
#include <QDateTime>
#include <QDebug>
#include <QSslCertificate>

namespace {

// A failed step of the merchant check; caught inside getMerchant only.
class SSLVerifyError : public std::runtime_error
{
public:
    explicit SSLVerifyError(const std::string& text) : std::runtime_error(text) {}
};

struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct X509StackFree {
    // The stack only borrows its certificates.
    void operator()(STACK_OF(X509) * stack) const { sk_X509_free(stack); }
};
struct StoreCtxFree {
    void operator()(X509_STORE_CTX* ctx) const { X509_STORE_CTX_free(ctx); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
// Failed checks leave reasons on the thread's OpenSSL error queue, which the
// TLS connections of the same thread would read as their own.
struct OpenSslErrorsCleared {
    ~OpenSslErrorsCleared() { ERR_clear_error(); }
};

void Warn(const QString& text) { qWarning().noquote() << "PaymentRequestPlus::" + text; }

// The certificate's bytes as OpenSSL reads DER; null when they do not decode.
std::unique_ptr<X509, X509Free> DecodeDer(const std::string& der)
{
    // d2i_X509 advances the pointer it is given, so it gets a local one and the string's own data
    // pointer is unaffected.
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    return std::unique_ptr<X509, X509Free>(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

// The common name of the certificate's subject, or empty.
QString CommonName(X509* cert)
{
    X509_NAME* subject = X509_get_subject_name(cert);
    // With a null buffer the call only reports the length, without the terminator; it is negative
    // when the subject has no common name.
    const int length = X509_NAME_get_text_by_NID(subject, NID_commonName, nullptr, 0);
    if (length <= 0) return QString();
    // One byte more than the text, because the second call also writes a terminating zero: a name
    // of 5 bytes needs a buffer of 6. A result other than the first length counts as no name.
    std::string buffer(static_cast<size_t>(length) + 1, '\0');
    if (X509_NAME_get_text_by_NID(subject, NID_commonName, &buffer[0], length + 1) != length) return QString();
    return QString::fromUtf8(buffer.data(), length);
}

} // namespace

bool PaymentRequestPlus::parse(const std::string& data)
{
    // Clears both messages, since a failed protobuf parse can leave part of its input behind and
    // the first message may already be complete when the second fails. It returns false so that
    // callers can return its result directly.
    const auto fail = [this](const QString& why) {
        Warn(why);
        m_request.Clear();
        m_details.Clear();
        return false;
    };
    if (!m_request.ParseFromString(data)) return fail(QStringLiteral("parse: Error parsing payment request"));
    // Checked before the nested bytes are parsed, so details of a version above 1 are never
    // interpreted.
    if (m_request.payment_details_version() > 1) {
        return fail(QStringLiteral("parse: Received up-version payment details, version=") +
                    QString::number(m_request.payment_details_version()));
    }
    if (!m_details.ParseFromString(m_request.serialized_payment_details()))
        return fail(QStringLiteral("parse: Error parsing payment details"));
    return true;
}

bool PaymentRequestPlus::serializeToBytes(std::string& out) const
{
    // Serialises into a local string first, because a failure part-way must not disturb out.
    std::string bytes;
    if (!m_request.SerializeToString(&bytes)) return false;
    out.swap(bytes);
    return true;
}

bool PaymentRequestPlus::hasRequiredFields() const { return m_request.IsInitialized(); }

std::vector<std::pair<CScript, CAmount>> PaymentRequestPlus::payeeOutputs() const
{
    std::vector<std::pair<CScript, CAmount>> outputs;
    outputs.reserve(static_cast<size_t>(m_details.outputs_size()));
    for (const payments::Output& output : m_details.outputs()) {
        const auto* script = reinterpret_cast<const unsigned char*>(output.script().data());
        // The script is copied as a byte range, so zero bytes inside it survive. The cast does no
        // range check: an amount of 2^64 - 1 comes out as -1.
        outputs.emplace_back(CScript(script, script + output.script().size()), static_cast<CAmount>(output.amount()));
    }
    return outputs;
}

bool PaymentRequestPlus::getMerchant(X509_STORE* store, QString& merchant) const
{
    // Cleared before the first check so that no early return can leave a caller's previous name in
    // place.
    merchant.clear();
    if (!hasRequiredFields()) return false;
    // Its destructor covers each return from here on. Being declared before the other OpenSSL
    // owners, it is destroyed after them and also clears whatever their release might queue.
    const OpenSslErrorsCleared clearErrors;

    // Used only for the request's own signature further down; it has no part in checking the
    // chain. The EVP_sha* functions return shared constants, so nothing is freed.
    const EVP_MD* digest = nullptr;
    if (m_request.pki_type() == "x509+sha256") {
        digest = EVP_sha256();
    } else if (m_request.pki_type() == "x509+sha1") {
        digest = EVP_sha1();
    } else if (m_request.pki_type() == "none") {
        Warn(QStringLiteral("getMerchant: Payment request: pki_type == none"));
        return false;
    } else {
        Warn(QStringLiteral("getMerchant: Payment request: unknown pki_type ") +
             QString::fromStdString(m_request.pki_type()));
        return false;
    }

    payments::X509Certificates certChain;
    if (!certChain.ParseFromString(m_request.pki_data())) {
        Warn(QStringLiteral("getMerchant: Payment request: error parsing pki_data"));
        return false;
    }

    std::vector<std::unique_ptr<X509, X509Free>> certs;
    // Taken once, so all certificates of the chain are judged against the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    for (const std::string& der : certChain.certificate()) {
        const QSslCertificate qCert(QByteArray(der.data(), static_cast<int>(der.size())), QSsl::Der);
        if (now < qCert.effectiveDate() || now > qCert.expiryDate()) {
            qWarning() << "PaymentRequestPlus::getMerchant: Payment request: certificate expired or not yet active:"
                       << qCert;
            return false;
        }
        if (qCert.isBlacklisted()) {
            qWarning() << "PaymentRequestPlus::getMerchant: Payment request: certificate blacklisted:" << qCert;
            return false;
        }
        // Qt's certificate object serves the date and blacklist checks; OpenSSL needs its own
        // decoded copy for the chain and the signature.
        if (auto cert = DecodeDer(der)) certs.push_back(std::move(cert));
    }
    if (certs.empty()) {
        Warn(QStringLiteral("getMerchant: Payment request: empty certificate chain"));
        return false;
    }

    // The first is the signer; the rest are untrusted intermediates.
    X509* signingCert = certs.front().get();
    // Declared after certs and therefore destroyed before it: the borrowed pointers never outlive
    // the certificates.
    std::unique_ptr<STACK_OF(X509), X509StackFree> intermediates(sk_X509_new_null());
    if (!intermediates) return false;
    // Pushes from the last certificate down to index 1, leaving out the signer at 0: three
    // certificates go in as 2, 1. The empty check above matters here, because size() - 1 on an
    // unsigned zero would wrap round. With a single certificate the loop does not run.
    for (size_t i = certs.size() - 1; i > 0; --i) sk_X509_push(intermediates.get(), certs[i].get());

    // Declared last of the three owners, so the context goes first, while the stack and
    // certificates it refers to still exist.
    std::unique_ptr<X509_STORE_CTX, StoreCtxFree> storeCtx(X509_STORE_CTX_new());
    if (!storeCtx) {
        Warn(QStringLiteral("getMerchant: Payment request: error creating X509_STORE_CTX"));
        return false;
    }

    QString name;
    try {
        if (!X509_STORE_CTX_init(storeCtx.get(), store, signingCert, intermediates.get()))
            throw SSLVerifyError(X509_verify_cert_error_string(X509_STORE_CTX_get_error(storeCtx.get())));

        if (X509_verify_cert(storeCtx.get()) != 1) {
            const int error = X509_STORE_CTX_get_error(storeCtx.get());
            // Only this one error can be waived, and only with the option set: the signing
            // certificate is itself self-signed and not among the roots. Other chain errors still
            // throw, and a waived one still has to pass the signature check below.
            if (error == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT &&
                g_argStore.GetFlagArg("-allowselfsignedrootcertificates", false)) {
                qDebug() << "PaymentRequestPlus::getMerchant: Allowing self signed root certificate, because "
                            "-allowselfsignedrootcertificates is true.";
            } else {
                throw SSLVerifyError(X509_verify_cert_error_string(error));
            }
        }

        // The signature covers the request with an empty (present) signature.
        payments::PaymentRequest unsigned_request(m_request);
        // Setting an empty string differs from clearing the field: a present field is still
        // serialised, as its tag and a zero length. Dropping those bytes would change the digest,
        // and a valid signature would no longer verify. The work is done on a copy because
        // m_request must keep the real signature, which is read below.
        unsigned_request.set_signature(std::string());
        std::string signedBytes;
        if (!unsigned_request.SerializeToString(&signedBytes))
            throw SSLVerifyError("Bad signature, invalid payment request.");

        // Borrowed from the certificate, hence no owning pointer; it stays valid as long as certs
        // does.
        EVP_PKEY* publicKey = X509_get0_pubkey(signingCert);
        std::unique_ptr<EVP_MD_CTX, MdCtxFree> mdCtx(EVP_MD_CTX_new());
        const auto* signature = reinterpret_cast<const unsigned char*>(m_request.signature().data());
        // The order matters: the null checks stop the chain of conditions before a missing key or
        // context is used. Each call is compared with 1 because OpenSSL can report failure as 0 or
        // as a negative number, and a plain truth test would take the negative one for success.
        if (!publicKey || !mdCtx || EVP_DigestVerifyInit(mdCtx.get(), nullptr, digest, nullptr, publicKey) != 1 ||
            EVP_DigestVerifyUpdate(mdCtx.get(), signedBytes.data(), signedBytes.size()) != 1 ||
            EVP_DigestVerifyFinal(mdCtx.get(), signature, m_request.signature().size()) != 1) {
            throw SSLVerifyError("Bad signature, invalid payment request.");
        }

        // Read only after chain and signature have passed, and kept in a local until the try block
        // is done, so merchant never shows a name that was not verified.
        name = CommonName(signingCert);
        if (name.isEmpty()) throw SSLVerifyError("Bad certificate, missing common name.");
    } catch (const SSLVerifyError& error) {
        Warn(QStringLiteral("getMerchant: SSL error: ") + QString::fromUtf8(error.what()));
        return false;
    }
    merchant = name;
    return true;
}
