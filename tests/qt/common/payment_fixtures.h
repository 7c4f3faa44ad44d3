// Payment requests for the payment tests, signed with the checked-in test
// PKI (tests/qt/data/pki, made by its make-test-pki.sh), and a small HTTP(S)
// server on loopback that plays the merchant.
//
// GUI thread only.
#ifndef YELT_TESTS_QT_COMMON_PAYMENT_FIXTURES_H
#define YELT_TESTS_QT_COMMON_PAYMENT_FIXTURES_H

#include <qt/paymentrequest.pb.h>
#include <util/amount.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

class QSslSocket;

namespace yelt_qttest {

// A file of the test PKI.
QString PkiFile(const QString& name);
// The DER bytes of a certificate of the test PKI ("leaf-rsa" ...).
std::string CertificateDer(const QString& name);

// A key-hash output script and its address on the selected network.
std::string KeyHashScript(unsigned char fill);
QString KeyHashAddress(unsigned char fill);

struct DetailsFields {
    std::optional<std::string> network = std::string("regtest");
    std::vector<std::pair<std::string, uint64_t>> outputs; // script, amount
    uint64_t time = 1600000000;
    std::optional<uint64_t> expires;
    std::optional<std::string> memo;
    std::optional<std::string> paymentUrl;
    std::optional<std::string> merchantData;
};
payments::PaymentDetails MakeDetails(const DetailsFields& fields);

// A request around details with pki_type "none".
payments::PaymentRequest UnsignedRequest(const payments::PaymentDetails& details);

// A request around details, signed: pki_type, the named certificates in
// pki_data, and a signature with the named key's private key under digest
// ("sha256" or "sha1") over the request with an empty signature field (or,
// with overAbsentField, without one).
payments::PaymentRequest SignedRequest(const payments::PaymentDetails& details, const std::string& pkiType,
                                       const QStringList& chain, const QString& key, const std::string& digest,
                                       bool overAbsentField = false);

std::string Serialized(const google::protobuf::Message& message);

// Captures the Qt log (debug and warning texts) while it lives, and passes
// each line on to the handler that was installed before.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    bool contains(const QString& part) const;

private:
    void* m_previous;
};

// An HTTP server on 127.0.0.1 (HTTPS with a certificate and key of the
// test PKI). Each request is answered by the handler.
class TestHttpServer : public QTcpServer
{
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        std::map<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    struct Response {
        int status = 200;
        QByteArray contentType = "application/octet-stream";
        QByteArray body;
        // With streamBytes, the body is streamBytes filler bytes sent in
        // small pieces without a length, so only the client can end it.
        qint64 streamBytes = 0;
        // Answer nothing and keep the connection open.
        bool silent = false;
        // Keep the connection open after the answer, as HTTP/1.1 does by
        // default, and declare declaredLength bytes (when not negative)
        // whatever the body holds: a shorter body leaves the reply waiting
        // for the rest.
        bool keepOpen = false;
        qint64 declaredLength = -1;
    };
    using Handler = std::function<Response(const Request&)>;

    // Empty names: plain HTTP.
    TestHttpServer(const QString& certName, const QString& keyName);
    ~TestHttpServer() override;

    bool start();
    // "https://127.0.0.1:<port>" + path (or http).
    QUrl url(const QString& path) const;
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    const QList<Request>& requests() const { return m_requests; }
    // Filler bytes written for streamed bodies; whether the client closed a
    // streamed connection before it was all written.
    qint64 streamedBytes() const { return m_streamed; }
    bool streamCutByClient() const { return m_streamCut; }
    // The connections neither side has closed yet.
    int openConnections() const;

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    void serve(QSslSocket* socket, QByteArray* buffer);
    void stream(QSslSocket* socket, qint64 left);

    bool m_tls;
    QSslCertificate m_certificate;
    QSslKey m_key;
    Handler m_handler;
    QList<Request> m_requests;
    qint64 m_streamed = 0;
    bool m_streamCut = false;
};

// A plain HTTP server on 127.0.0.1 that runs on a thread of its own, so it
// sends as fast as the client takes, whatever the client's event loop does.
// It serves one connection at a time and answers every request alike: head
// (status line and headers, blank line included), then body count times,
// waiting pauseMs before each. It stops sending when the client closes.
class ThreadedHttpServer
{
public:
    struct Answer {
        QByteArray head;
        QByteArray body;
        qint64 count = 1;
        int pauseMs = 0;
    };

    explicit ThreadedHttpServer(Answer answer);
    ~ThreadedHttpServer();
    ThreadedHttpServer(const ThreadedHttpServer&) = delete;
    ThreadedHttpServer& operator=(const ThreadedHttpServer&) = delete;

    bool start();
    // "http://127.0.0.1:<port>" + path.
    QUrl url(const QString& path) const;

    // Requests seen (their head only); body bytes written; whether a client
    // closed before its answer was all written.
    int requests() const;
    qint64 bodyBytesSent() const;
    bool cutByClient() const;

private:
    struct State;
    void run();
    void serve(int fd);

    Answer m_answer;
    int m_listenFd = -1;
    quint16 m_port = 0;
    std::unique_ptr<State> m_state;
};

// A gzip body that inflates to megabytes MiB of zero bytes: one deflated
// mebibyte, flushed to a byte boundary, repeated.
QByteArray GzipOfZeros(int megabytes);

} // namespace yelt_qttest

#endif
