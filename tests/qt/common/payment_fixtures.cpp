#include "common/payment_fixtures.h"

#include <consensus/address_text.h>
#include <script/pubkey.h>
#include <script/standard.h>

#include <algorithm>
#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QFile>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>

namespace yelt_qttest {

QString PkiFile(const QString& name) { return QStringLiteral(YELT_QT_TEST_PKI_DIR "/") + name; }

std::string CertificateDer(const QString& name)
{
    const QList<QSslCertificate> certs = QSslCertificate::fromPath(PkiFile(name + ".pem"), QSsl::Pem,
                                                                   QSslCertificate::PatternSyntax::FixedString);
    if (certs.size() != 1) throw std::runtime_error("no certificate " + name.toStdString());
    const QByteArray der = certs.first().toDer();
    return std::string(der.constData(), static_cast<size_t>(der.size()));
}

namespace {
CKeyID KeyId(unsigned char fill)
{
    return CKeyID(Blob160(Blob160::FromByteVector(std::vector<unsigned char>(20, fill))));
}
} // namespace

std::string KeyHashScript(unsigned char fill)
{
    const CScript script = BuildDestinationScript(KeyId(fill));
    return std::string(script.begin(), script.end());
}

QString KeyHashAddress(unsigned char fill)
{
    return QString::fromStdString(FormatAddressForSelectedNetwork(KeyId(fill)));
}

payments::PaymentDetails MakeDetails(const DetailsFields& fields)
{
    payments::PaymentDetails details;
    if (fields.network) details.set_network(*fields.network);
    for (const auto& [script, amount] : fields.outputs) {
        payments::Output* output = details.add_outputs();
        output->set_script(script);
        output->set_amount(amount);
    }
    details.set_time(fields.time);
    if (fields.expires) details.set_expires(*fields.expires);
    if (fields.memo) details.set_memo(*fields.memo);
    if (fields.paymentUrl) details.set_payment_url(*fields.paymentUrl);
    if (fields.merchantData) details.set_merchant_data(*fields.merchantData);
    return details;
}

payments::PaymentRequest UnsignedRequest(const payments::PaymentDetails& details)
{
    payments::PaymentRequest request;
    request.set_serialized_payment_details(Serialized(details));
    return request;
}

std::string Serialized(const google::protobuf::Message& message)
{
    std::string bytes;
    if (!message.SerializeToString(&bytes)) throw std::runtime_error("cannot serialise");
    return bytes;
}

payments::PaymentRequest SignedRequest(const payments::PaymentDetails& details, const std::string& pkiType,
                                       const QStringList& chain, const QString& key, const std::string& digest,
                                       bool overAbsentField)
{
    payments::PaymentRequest request = UnsignedRequest(details);
    request.set_pki_type(pkiType);
    payments::X509Certificates certificates;
    for (const QString& name : chain) certificates.add_certificate(CertificateDer(name));
    request.set_pki_data(Serialized(certificates));
    if (overAbsentField)
        request.clear_signature();
    else
        request.set_signature(std::string());
    const std::string message = Serialized(request);

    QFile keyFile(PkiFile(key + ".key"));
    if (!keyFile.open(QIODevice::ReadOnly)) throw std::runtime_error("no key " + key.toStdString());
    const QByteArray pem = keyFile.readAll();
    BIO* bio = BIO_new_mem_buf(pem.constData(), pem.size());
    EVP_PKEY* privateKey = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!privateKey) throw std::runtime_error("unreadable key " + key.toStdString());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const EVP_MD* md = digest == "sha1" ? EVP_sha1() : EVP_sha256();
    size_t length = 0;
    std::string signature;
    const auto* data = reinterpret_cast<const unsigned char*>(message.data());
    bool ok = EVP_DigestSignInit(ctx, nullptr, md, nullptr, privateKey) == 1 &&
              EVP_DigestSign(ctx, nullptr, &length, data, message.size()) == 1;
    if (ok) {
        signature.resize(length);
        ok = EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(&signature[0]), &length, data, message.size()) == 1;
        signature.resize(length);
    }
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(privateKey);
    if (!ok) throw std::runtime_error("cannot sign");
    request.set_signature(signature);
    return request;
}

namespace {
QStringList* g_capturedLines = nullptr;
QtMessageHandler g_previousHandler = nullptr;

void CaptureLine(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (g_capturedLines) g_capturedLines->append(message);
    if (g_previousHandler) g_previousHandler(type, context, message);
}
} // namespace

LogCapture::LogCapture()
{
    g_capturedLines = new QStringList;
    g_previousHandler = qInstallMessageHandler(CaptureLine);
    m_previous = reinterpret_cast<void*>(g_previousHandler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(reinterpret_cast<QtMessageHandler>(m_previous));
    delete g_capturedLines;
    g_capturedLines = nullptr;
}

QStringList LogCapture::lines() const { return *g_capturedLines; }

bool LogCapture::contains(const QString& part) const
{
    for (const QString& line : *g_capturedLines)
        if (line.contains(part)) return true;
    return false;
}

TestHttpServer::TestHttpServer(const QString& certName, const QString& keyName) : m_tls(!certName.isEmpty())
{
    if (!m_tls) return;
    m_certificate = QSslCertificate::fromPath(PkiFile(certName + ".pem"), QSsl::Pem,
                                              QSslCertificate::PatternSyntax::FixedString)
                        .value(0);
    QFile keyFile(PkiFile(keyName + ".key"));
    if (keyFile.open(QIODevice::ReadOnly)) m_key = QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
}

TestHttpServer::~TestHttpServer() { close(); }

bool TestHttpServer::start()
{
    if (m_tls && (m_certificate.isNull() || m_key.isNull())) return false;
    return listen(QHostAddress::LocalHost, 0);
}

QUrl TestHttpServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(m_tls ? "https" : "http").arg(serverPort()).arg(path));
}

void TestHttpServer::incomingConnection(qintptr socketDescriptor)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        return;
    }
    auto* buffer = new QByteArray;
    connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
        *buffer += socket->readAll();
        serve(socket, buffer);
    });
    if (m_tls) {
        socket->setLocalCertificate(m_certificate);
        socket->setPrivateKey(m_key);
        socket->startServerEncryption();
    }
}

void TestHttpServer::serve(QSslSocket* socket, QByteArray* buffer)
{
    const int headerEnd = buffer->indexOf("\r\n\r\n");
    if (headerEnd < 0) return;
    Request request;
    const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon > 0) request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
    }
    const int length = request.headers.count("content-length") ? request.headers["content-length"].toInt() : 0;
    if (buffer->size() < headerEnd + 4 + length) return;
    request.body = buffer->mid(headerEnd + 4, length);
    buffer->clear();
    m_requests.append(request);

    Response response;
    if (m_handler)
        response = m_handler(request);
    else
        response.status = 404;
    if (response.silent) return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Answer\r\nContent-Type: " +
                      response.contentType + "\r\nConnection: close\r\n";
    if (response.streamBytes > 0) {
        socket->write(head + "\r\n");
        stream(socket, response.streamBytes);
        return;
    }
    socket->write(head + "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n" + response.body);
    socket->disconnectFromHost();
}

void TestHttpServer::stream(QSslSocket* socket, qint64 left)
{
    if (left <= 0) {
        socket->disconnectFromHost();
        return;
    }
    if (socket->state() != QAbstractSocket::ConnectedState) {
        m_streamCut = true;
        return;
    }
    const qint64 piece = std::min<qint64>(left, 1000);
    // Keep only a little in flight, so the client's cut-off shows.
    if (socket->bytesToWrite() < 4000) {
        socket->write(QByteArray(static_cast<int>(piece), 'x'));
        m_streamed += piece;
        left -= piece;
    }
    QPointer<QSslSocket> guard(socket);
    QTimer::singleShot(2, this, [this, guard, left] {
        if (!guard) {
            m_streamCut = true;
            return;
        }
        stream(guard, left);
    });
}

} // namespace yelt_qttest
