/*
 * Builds and signs payment requests from test keys and certificates, captures Qt log lines, and
 * answers HTTP requests on the loopback address. Details go through UnsignedRequest into
 * SignedRequest, with Serialized turning each message into the bytes that are embedded or signed.
 * TestHttpServer works through Qt signals and timers, whereas ThreadedHttpServer runs its own
 * thread and shares atomics with its caller. Both servers let the system pick a port, so start()
 * has to succeed before url() gives a usable address.
 */
#include "common/payment_fixtures.h"

#include <consensus/address_text.h>
#include <script/pubkey.h>
#include <script/standard.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <zlib.h>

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
    // FixedString takes the path literally, so characters in the name don't act as wildcards.
    const QList<QSslCertificate> certs = QSslCertificate::fromPath(PkiFile(name + ".pem"), QSsl::Pem,
                                                                   QSslCertificate::PatternSyntax::FixedString);
    // A missing file and a file holding a whole chain both throw; chains are built from one file
    // per certificate.
    if (certs.size() != 1) throw std::runtime_error("no certificate " + name.toStdString());
    const QByteArray der = certs.first().toDer();
    return std::string(der.constData(), static_cast<size_t>(der.size()));
}

namespace {
// The id is the fill byte repeated 20 times. KeyHashScript and KeyHashAddress both start from it,
// so the same fill gives a script and an address for the same destination.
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

// Optional fields are set only when the caller supplied them, which keeps an absent field distinct
// from one present but empty. The time is set regardless. Outputs keep the order of the spec.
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

// Signs the whole request, with its PKI type and certificates already in place, because anything
// changed afterwards would no longer match the signature. The chain goes in as listed.
// overAbsentField chooses between two byte strings to sign: one without the signature field, or
// one where it is present and empty.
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
    // Taken before the real signature is stored, so the signed bytes hold only the absent or empty
    // field chosen above.
    const std::string message = Serialized(request);

    QFile keyFile(PkiFile(key + ".key"));
    if (!keyFile.open(QIODevice::ReadOnly)) throw std::runtime_error("no key " + key.toStdString());
    const QByteArray pem = keyFile.readAll();
    BIO* bio = BIO_new_mem_buf(pem.constData(), pem.size());
    EVP_PKEY* privateKey = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!privateKey) throw std::runtime_error("unreadable key " + key.toStdString());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Any digest name other than "sha1" selects SHA-256.
    const EVP_MD* md = digest == "sha1" ? EVP_sha1() : EVP_sha256();
    size_t length = 0;
    std::string signature;
    const auto* data = reinterpret_cast<const unsigned char*>(message.data());
    // The first EVP_DigestSign call has no output buffer and only reports the largest possible
    // signature length; the second one signs.
    bool ok = EVP_DigestSignInit(ctx, nullptr, md, nullptr, privateKey) == 1 &&
              EVP_DigestSign(ctx, nullptr, &length, data, message.size()) == 1;
    if (ok) {
        signature.resize(length);
        ok = EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(&signature[0]), &length, data, message.size()) == 1;
        // The second call may write fewer bytes than the reported maximum, so the string is cut to
        // the real length.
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
    // Captured lines still reach the earlier handler, if there was one.
    if (g_previousHandler) g_previousHandler(type, context, message);
}
} // namespace

// The list and the previous handler are file-wide, since a Qt message handler is a plain function
// without an object. Only one capture can therefore be alive at a time.
LogCapture::LogCapture()
{
    g_capturedLines = new QStringList;
    g_previousHandler = qInstallMessageHandler(CaptureLine);
    m_previous = reinterpret_cast<void*>(g_previousHandler);
}

LogCapture::~LogCapture()
{
    // The earlier handler goes back first, so that new messages no longer head for the list about
    // to be deleted.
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
    // value(0) yields a null certificate when nothing was loaded. The constructor doesn't report
    // that; start() returns false for it, as it does for an unreadable key.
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

int TestHttpServer::openConnections() const
{
    int open = 0;
    // incomingConnection makes each socket a direct child of the server. A closed socket stays a
    // child until its deferred deletion runs, hence the state check.
    for (const QSslSocket* socket : findChildren<QSslSocket*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (socket->state() == QAbstractSocket::ConnectedState) ++open;
    }
    return open;
}

void TestHttpServer::incomingConnection(qintptr socketDescriptor)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        return;
    }
    // A request may arrive in several pieces, so each connection gathers its bytes here. The
    // buffer lives exactly as long as its socket.
    auto* buffer = new QByteArray;
    connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
    // The signal is emitted from inside the socket's own code, so deletion is put off until
    // control is back in the event loop.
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

// Runs after each arrival of data and returns without effect until a full request is in the
// buffer. It then records the request, asks the handler for an answer, or uses 404 without one,
// and writes it.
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
        // Names are lower-cased, so lookups must use lower case. Trimming also removes the
        // carriage return left by splitting at the newline.
        if (colon > 0) request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
    }
    const int length = request.headers.count("content-length") ? request.headers["content-length"].toInt() : 0;
    // The 4 is the blank line's "\r\n\r\n". With the head ending at 100 and a length of 20,
    // nothing happens until 124 bytes are there.
    if (buffer->size() < headerEnd + 4 + length) return;
    request.body = buffer->mid(headerEnd + 4, length);
    // Emptied so that the next request on a kept connection starts afresh.
    buffer->clear();
    m_requests.append(request);

    Response response;
    if (m_handler)
        response = m_handler(request);
    else
        response.status = 404;
    // The request is already recorded, but the client gets no bytes and the connection stays open.
    if (response.silent) return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Answer\r\nContent-Type: " +
                      response.contentType + "\r\n";
    if (!response.keepOpen) head += "Connection: close\r\n";
    // A streamed answer carries no Content-Length; its end is marked by closing the connection.
    if (response.streamBytes > 0) {
        socket->write(head + "\r\n");
        stream(socket, response.streamBytes);
        return;
    }
    // A declared length of zero or more replaces the real one, so an answer can announce more or
    // less than it sends.
    const qint64 declared = response.declaredLength >= 0 ? response.declaredLength : response.body.size();
    socket->write(head + "Content-Length: " + QByteArray::number(declared) + "\r\n\r\n" + response.body);
    // disconnectFromHost still writes out what is queued before it closes.
    if (!response.keepOpen) socket->disconnectFromHost();
}

// Sends filler in pieces of at most 1000 bytes and reschedules itself every 2 ms: 2500 bytes go
// out as 1000, 1000 and 500. While 4000 or more bytes are queued, a round writes nothing and
// leaves the remainder unchanged. A client that disconnects before the end sets m_streamCut.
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
    // The socket may be deleted between two rounds; the guard then turns null instead of dangling.
    QPointer<QSslSocket> guard(socket);
    QTimer::singleShot(2, this, [this, guard, left] {
        if (!guard) {
            m_streamCut = true;
            return;
        }
        stream(guard, left);
    });
}

struct ThreadedHttpServer::State {
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<int> requests{0};
    std::atomic<qint64> bodySent{0};
    std::atomic<bool> cut{false};
};

ThreadedHttpServer::ThreadedHttpServer(Answer answer) : m_answer(std::move(answer)), m_state(std::make_unique<State>())
{
}

ThreadedHttpServer::~ThreadedHttpServer()
{
    // The thread uses the listening socket and the shared state, so it is told to stop and joined
    // before the socket closes. Without a successful start() there is no thread to join.
    m_state->stop = true;
    if (m_state->thread.joinable()) m_state->thread.join();
    if (m_listenFd >= 0) ::close(m_listenFd);
}

bool ThreadedHttpServer::start()
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    // Port 0 makes bind choose a free port, which getsockname then reads back for url(). Listening
    // begins before the thread does, so a client may connect as soon as start() returns.
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(m_listenFd, 8) != 0 || ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return false;
    }
    m_port = ntohs(address.sin_port);
    m_state->thread = std::thread([this] { run(); });
    return true;
}

QUrl ThreadedHttpServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
}

int ThreadedHttpServer::requests() const { return m_state->requests; }
qint64 ThreadedHttpServer::bodyBytesSent() const { return m_state->bodySent; }
bool ThreadedHttpServer::cutByClient() const { return m_state->cut; }

namespace {
// Waits up to 50 ms for events on fd; false when the wait should end.
bool PollFor(int fd, short events, const std::atomic<bool>& stop)
{
    while (!stop) {
        pollfd entry{fd, events, 0};
        // The 50 ms limit only sets how often stop is looked at again; a quiet descriptor keeps
        // the loop going. Errors and hang-ups also count as ready, and the caller's next recv or
        // send reports them.
        const int ready = ::poll(&entry, 1, 50);
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
    return false;
}
} // namespace

void ThreadedHttpServer::run()
{
    // Connections are served one after another; later clients wait in the listen queue until the
    // current one is done.
    while (PollFor(m_listenFd, POLLIN, m_state->stop)) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        serve(fd);
        ::close(fd);
    }
}

void ThreadedHttpServer::serve(int fd)
{
    // The request's head, and a body as long as it says.
    QByteArray request;
    char buffer[4096];
    while (request.indexOf("\r\n\r\n") < 0) {
        if (!PollFor(fd, POLLIN, m_state->stop)) return;
        const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
        if (got <= 0) return;
        request.append(buffer, static_cast<int>(got));
    }
    const int headEnd = request.indexOf("\r\n\r\n") + 4;
    qint64 bodyLength = 0;
    for (const QByteArray& line : request.left(headEnd).split('\n')) {
        // 15 is the length of "content-length:", so "Content-Length: 20" leaves " 20", which trims
        // to 20.
        if (line.toLower().startsWith("content-length:")) bodyLength = line.mid(15).trimmed().toLongLong();
    }
    // Part of the body may have come with the head. With a 100-byte head, 130 bytes received and a
    // length of 50, 20 are still to come. The body is read but not kept.
    qint64 bodyLeft = bodyLength - (request.size() - headEnd);
    while (bodyLeft > 0) {
        if (!PollFor(fd, POLLIN, m_state->stop)) return;
        const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
        if (got <= 0) return;
        bodyLeft -= got;
    }
    // Counted only once the request has arrived in full, so a client that leaves earlier doesn't
    // show up.
    ++m_state->requests;

    // Whole blocks, each written as far as the client takes it.
    const auto send = [&](const QByteArray& block, bool body) {
        qint64 done = 0;
        while (done < block.size()) {
            if (!PollFor(fd, POLLOUT, m_state->stop)) return false;
            // MSG_NOSIGNAL turns a write to a closed connection into an error return, where
            // SIGPIPE would end the test process.
            const ssize_t sent = ::send(fd, block.constData() + done, static_cast<size_t>(block.size() - done),
                                        MSG_NOSIGNAL);
            if (sent <= 0) {
                m_state->cut = true;
                return false;
            }
            done += sent;
            if (body) m_state->bodySent += sent;
        }
        return true;
    };
    if (!send(m_answer.head, false)) return;
    for (qint64 i = 0; i < m_answer.count; ++i) {
        if (m_answer.pauseMs > 0) {
            // A pause the client may end by closing.
            pollfd entry{fd, POLLIN, 0};
            // Zero bytes from recv mean that the client closed its side. Any data it sends is
            // discarded and ends this pause early.
            if (::poll(&entry, 1, m_answer.pauseMs) > 0 && ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT) == 0) {
                m_state->cut = true;
                return;
            }
        }
        if (m_state->stop || !send(m_answer.body, true)) return;
    }
    ::shutdown(fd, SHUT_WR);
}

QByteArray GzipOfZeros(int megabytes)
{
    const QByteArray zeros(1 << 20, '\0');
    z_stream stream{};
    // 15 is the largest window, and adding 16 asks zlib for a gzip wrapper instead of its own.
    if (deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    QByteArray out(1 << 16, '\0');
    const auto pump = [&](const QByteArray& in, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        stream.avail_in = static_cast<uInt>(in.size());
        QByteArray produced;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, flush);
            // A completely filled output buffer may mean that more is pending, so the loop goes on
            // until deflate leaves room in it.
            produced.append(out.constData(), out.size() - static_cast<int>(stream.avail_out));
        } while (stream.avail_out == 0);
        return produced;
    };
    // The gzip header and the first mebibyte, flushed with the window
    // cleared; a second one after it deflates to the same bytes, which
    // therefore stand for every further mebibyte.
    const QByteArray first = pump(zeros, Z_FULL_FLUSH);
    const QByteArray again = pump(zeros, Z_FULL_FLUSH);
    const QByteArray end = pump(QByteArray(), Z_FINISH);
    deflateEnd(&stream);
    // The first mebibyte is always included, so megabytes has to be at least 1 for the trailer to
    // match.
    QByteArray gzip = first;
    for (int i = 1; i < megabytes; ++i) gzip += again;
    // The final block from the finish, then the trailer of the whole:
    // CRC-32 and length of all the zeros (the finish's trailer counted two).
    gzip += end.left(end.size() - 8);
    uLong crc = crc32(0L, Z_NULL, 0);
    const uLong crcOfOne = crc32(0L, reinterpret_cast<const Bytef*>(zeros.constData()), static_cast<uInt>(zeros.size()));
    // Combining checksums gives the CRC of the full run without passing all the zeros through
    // crc32.
    for (int i = 0; i < megabytes; ++i) crc = crc32_combine(crc, crcOfOne, zeros.size());
    // The trailer holds the length modulo 2^32, lowest byte first. For 3 megabytes it is 3145728,
    // or 0x00300000, written as 00 00 30 00; 4096 megabytes wrap to 0.
    const quint32 size = static_cast<quint32>(static_cast<quint64>(megabytes) << 20);
    for (int shift = 0; shift < 32; shift += 8) gzip.append(static_cast<char>((crc >> shift) & 0xff));
    for (int shift = 0; shift < 32; shift += 8) gzip.append(static_cast<char>((size >> shift) & 0xff));
    return gzip;
}

} // namespace yelt_qttest
