// The payment-request half of the payment server: checks, the fetch of
// requests, the payment and its acknowledgement, and the trusted roots.
#include <qt/paymentserver.h>

#include <qt/corvynunits.h>
#include <qt/guiutil.h>
#include <qt/optionsmodel.h>

#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <policy/policy.h>
#include <primitives/transaction.h>
#include <script/standard.h>
#include <util/args.h>
#include <util/ui_interface.h>
#include <util/utiltime.h>

#include <memory>

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QStringList>
#include <QTimer>
#include <QUrl>

namespace {

const char* const USER_AGENT = "YeltcoinCore";
const char* const MIME_PAYMENTREQUEST = "application/yeltcoin-paymentrequest";
const char* const MIME_PAYMENT = "application/yeltcoin-payment";
const char* const MIME_PAYMENTACK = "application/yeltcoin-paymentack";
// Asked for, so the network library passes the bytes on as they come
// instead of inflating them unbounded.
const char* const ACCEPT_ENCODING = "identity";
// These tags travel in the request's User attribute. Both kinds of transfer end in
// netRequestFinished, which reads the tag back to choose the parser.
const QString KIND_PAYMENT_REQUEST = QStringLiteral("PaymentRequest");
const QString KIND_PAYMENT_ACK = QStringLiteral("PaymentACK");

// Read when a ReplyWatch is made, so a change reaches later transfers but not running ones, which
// keep their own copy.
int g_transferDeadlineMs = PaymentServer::TRANSFER_DEADLINE_MS;

// One running reply: its body, read as it arrives, and why it was cut off.
// A child of the reply, found by its name.
class ReplyWatch : public QObject
{
public:
    static constexpr const char* NAME = "yeltPaymentReplyWatch";

    // The reply is the parent, so the watch is deleted along with it and m_reply stays valid for
    // as long as the watch lives.
    ReplyWatch(QNetworkReply* reply, int deadlineMs) : QObject(reply), deadlineMs(deadlineMs), m_reply(reply)
    {
        setObjectName(NAME);
    }

    // The class has no meta-object of its own, so the child is looked up by name as a plain
    // QObject and dynamic_cast then checks the type. Gives null for a reply that has no watch.
    static ReplyWatch* of(QNetworkReply* reply)
    {
        return dynamic_cast<ReplyWatch*>(reply->findChild<QObject*>(NAME, Qt::FindDirectChildrenOnly));
    }

    // Reads what the reply holds, a chunk at a time. Past the limit the body
    // is dropped, nothing more is read and the reply is aborted.
    void take()
    {
        while (!cut() && m_reply->bytesAvailable() > 0) {
            const QByteArray chunk = m_reply->read(PaymentServer::REPLY_READ_CHUNK);
            // An empty read while bytes are still reported would otherwise keep this loop turning
            // forever.
            if (chunk.isEmpty()) break;
            received += chunk.size();
            // The limit is inclusive: a body of exactly MAX_PAYMENT_REQUEST_SIZE bytes passes. The
            // test comes before the append, so body never grows past the limit, while received
            // also counts the chunk that crossed it.
            if (received > PaymentServer::MAX_PAYMENT_REQUEST_SIZE) {
                tooLarge = true;
                cutOff();
                return;
            }
            body += chunk;
        }
    }

    void expire()
    {
        // The first reason wins: a reply already cut off for its size is not marked as timed out
        // as well.
        if (cut()) return;
        timedOut = true;
        cutOff();
    }

    bool cut() const { return tooLarge || timedOut; }

    // Kept per reply so that the error text can name the deadline this transfer really ran with.
    const int deadlineMs;
    QByteArray body;
    // Equal to body.size() until the reply is cut off; after that body is empty and this still
    // tells how much was read.
    qint64 received = 0;
    bool tooLarge = false;
    bool timedOut = false;

private:
    // Call it only after tooLarge or timedOut is set. The abort gives the reply an error of its
    // own, and netRequestFinished needs the flags to tell the user the real cause.
    void cutOff()
    {
        body.clear();
        // Not from inside the reply's own signal; what arrives meanwhile
        // stays within the reply's read buffer.
        QMetaObject::invokeMethod(m_reply, &QNetworkReply::abort, Qt::QueuedConnection);
    }

    QNetworkReply* m_reply;
};

// One hook for the whole process, not one per PaymentServer. Being a local static, it exists from
// the first call on, and it stays empty until setRefundScriptHook fills it.
PaymentServer::RefundScriptHook& RefundHook()
{
    static PaymentServer::RefundScriptHook hook;
    return hook;
}

struct StoreFree {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};

// The trusted roots, freed at exit.
std::unique_ptr<X509_STORE, StoreFree>& RootStore()
{
    // Null until LoadRootCAs has run; replacing the pointer frees the store held before.
    static std::unique_ptr<X509_STORE, StoreFree> store;
    return store;
}

struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};

void Warn(const QString& text) { qWarning().noquote() << text; }

// Used both for certificates that LoadRootCAs rejects itself and for those that OpenSSL fails to
// decode or add.
void ReportInvalidCertificate(const QSslCertificate& cert)
{
    qDebug() << QStringLiteral("%1: Payment server found an invalid certificate: ").arg("ReportInvalidCertificate")
             << cert.serialNumber() << cert.subjectInfo(QSslCertificate::CommonName)
             << cert.subjectInfo(QSslCertificate::DistinguishedNameQualifier)
             << cert.subjectInfo(QSslCertificate::OrganizationalUnitName);
}

// Both ends count as valid: a certificate whose expiry date equals now is still accepted.
bool OutOfValidity(const QSslCertificate& cert, const QDateTime& now)
{
    return now < cert.effectiveDate() || now > cert.expiryDate();
}

// The four entities escapeHtml writes, back to their characters.
QString UnescapeHtml(QString text)
{
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    // The ampersand must come last. A memo with the literal text "&lt;" arrives as "&amp;lt;"; the
    // earlier passes find nothing in it and this one restores "&lt;". Done first, it would produce
    // "&lt;" for the next pass to turn into "<".
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

} // namespace

// Only stores the pointer. initNetManager has to be called afterwards to get network access, and
// processPaymentRequest refuses every request while no model is attached.
void PaymentServer::attachOptionsModel(OptionsModel* optionsModel) { m_optionsModel = optionsModel; }

// Setting an empty hook is allowed: payments then go out without a refund output.
void PaymentServer::setRefundScriptHook(RefundScriptHook hook) { RefundHook() = std::move(hook); }

void PaymentServer::TEST_setTransferDeadlineMs(int ms) { g_transferDeadlineMs = ms; }

// May be called again, for instance after the proxy settings changed. The old manager is deleted
// first, and replies still running under it go too, since they are its children.
void PaymentServer::initNetManager()
{
    // Without a model no manager is made, and fetchRequest and fetchPaymentACK then log a warning
    // and return.
    if (!m_optionsModel) return;
    delete m_networkManager;
    m_networkManager = new QNetworkAccessManager(this);

    QNetworkProxy proxy;
    if (m_optionsModel->fillNetworkProxy(proxy)) {
        m_networkManager->setProxy(proxy);
        qDebug().noquote() << "PaymentServer::initNetManager: Using SOCKS5 proxy " + proxy.hostName() + ":" +
                                  QString::number(proxy.port());
    } else {
        qDebug() << "PaymentServer::initNetManager: No active proxy server found.";
    }

    // A finished reply is handled once the network library is done with it:
    // its messages open modal boxes, and an aborted reply closes its
    // connection only after its finished signal returns, so a box left open
    // inside the signal would hold the connection (and, after six, every
    // further fetch from that host).
    connect(m_networkManager, &QNetworkAccessManager::finished, this, [this](QNetworkReply* reply) {
        // The reply may be deleted between its finished signal and the queued call; the guard is
        // then null and the call does nothing.
        const QPointer<QNetworkReply> guard(reply);
        QMetaObject::invokeMethod(
            this,
            [this, guard] {
                if (guard) netRequestFinished(guard);
            },
            Qt::QueuedConnection);
    });
    // The slot only reports. It never tells the reply to ignore the errors, so the connection
    // fails and netRequestFinished gets the reply with an error.
    connect(m_networkManager, &QNetworkAccessManager::sslErrors, this, &PaymentServer::reportSslErrors);
}

// Call this right after get() or post(), before control returns to the event loop, so that no
// readyRead signal is missed. The watch, and the timer below it, belong to the reply and need no
// cleanup.
void PaymentServer::watchReply(QNetworkReply* reply)
{
    auto* watch = new ReplyWatch(reply, g_transferDeadlineMs);
    // No more than one chunk waits unread in the reply, so a fast sender
    // cannot fill memory before the body's size is looked at. A post starts
    // its transfer only from the event loop, and a size set before then
    // never reaches it: set again once it has.
    reply->setReadBufferSize(REPLY_READ_CHUNK);
    QMetaObject::invokeMethod(
        reply, [reply] { reply->setReadBufferSize(REPLY_READ_CHUNK); }, Qt::QueuedConnection);
    connect(reply, &QIODevice::readyRead, watch, [watch] { watch->take(); });
    auto* deadline = new QTimer(watch);
    // The timer covers the whole transfer and is not restarted when data arrives, so a server that
    // sends a few bytes now and then is cut off as well.
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, watch, [watch] { watch->expire(); });
    // The finished reply is handled in a later turn of the event loop. Without this stop, a
    // deadline falling in between would mark a complete reply as timed out and clear its body.
    connect(reply, &QNetworkReply::finished, deadline, &QTimer::stop);
    deadline->start(watch->deadlineMs);
}

// Returns at once. The outcome comes later through netRequestFinished: either
// receivedPaymentRequest with a checked recipient, or an error message.
void PaymentServer::fetchRequest(const QUrl& url)
{
    if (!m_networkManager) {
        Warn(QStringLiteral("PaymentServer::fetchRequest: no network access before the options model, not fetching ") +
             url.toString());
        return;
    }
    QNetworkRequest netRequest;
    netRequest.setAttribute(QNetworkRequest::User, KIND_PAYMENT_REQUEST);
    netRequest.setUrl(url);
    netRequest.setRawHeader("User-Agent", USER_AGENT);
    netRequest.setRawHeader("Accept", MIME_PAYMENTREQUEST);
    // The size limit holds for the bytes as they come: nothing is inflated.
    netRequest.setRawHeader("Accept-Encoding", ACCEPT_ENCODING);
    watchReply(m_networkManager->get(netRequest));
}

// True means only that the file was read and parsed. Failures here are logged without a message
// box, and network, expiry and amounts are left to processPaymentRequest.
bool PaymentServer::readPaymentRequestFromFile(const QString& fileName, PaymentRequestPlus& request)
{
    const QFileInfo info(fileName);
    QFile file(fileName);
    // Only a plain file: opening a pipe waits for a writer, and a device
    // may never end.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        Warn(QStringLiteral("PaymentServer::%1: Failed to open %2").arg("readPaymentRequestFromFile", fileName));
        return false;
    }
    // Checked before reading, so an oversized file is never loaded.
    if (!verifySize(file.size())) return false;
    // The file may have grown since: never read past the limit.
    const QByteArray data = file.read(MAX_PAYMENT_REQUEST_SIZE + 1);
    // The one byte asked for beyond the limit makes a grown file show up here. Read up to the
    // exact limit, it would be cut short and still pass.
    if (!verifySize(data.size())) return false;
    return request.parse(data.toStdString());
}

bool PaymentServer::verifyNetwork(const payments::PaymentDetails& details)
{
    const std::string& ours = GetGlobalChainParams().NetworkId();
    if (details.network() == ours) return true;
    Warn(QStringLiteral("PaymentServer::%1: Payment request network \"%2\" doesn't match client network \"%3\".")
             .arg("verifyNetwork", QString::fromStdString(details.network()), QString::fromStdString(ours)));
    return false;
}

// The sense is the reverse of the other verify methods: true means the request must be refused.
bool PaymentServer::verifyExpired(const payments::PaymentDetails& details)
{
    const int64_t expires = static_cast<int64_t>(details.expires());
    // A request without an expiry time never expires, and one whose time equals the current second
    // is still accepted.
    if (!details.has_expires() || expires >= CurrentTimeSeconds()) return false;
    Warn(QStringLiteral("PaymentServer::%1: Payment request expired \"%2\".")
             .arg("verifyExpired", QString::fromStdString(FormatDateTime("%Y-%m-%d %H:%M:%S", expires))));
    return true;
}

// Also called by netRequestFinished with a size known to be too large, just to get this log line.
bool PaymentServer::verifySize(qint64 size)
{
    if (size <= MAX_PAYMENT_REQUEST_SIZE) return true;
    Warn(QStringLiteral("PaymentServer::%1: Payment request too large (%2 bytes, allowed %3 bytes).")
             .arg("verifySize")
             .arg(size)
             .arg(MAX_PAYMENT_REQUEST_SIZE));
    return false;
}

// Applied to each output on its own and again to the running total.
bool PaymentServer::verifyAmount(const CAmount& amount)
{
    if (MoneyRange(amount)) return true;
    Warn(QStringLiteral("PaymentServer::%1: Payment request amount out of allowed range (%2, allowed 0 - %3).")
             .arg("verifyAmount")
             .arg(amount)
             .arg(MAX_AMOUNT));
    return false;
}

// Fills recipient step by step, so after a false return it may be half filled and must not be
// used. Amounts are added to what it already holds: pass a new one. Apart from a missing options
// model, each refusal shows its own message, so callers need not add another.
bool PaymentServer::processPaymentRequest(const PaymentRequestPlus& request, SendCoinsRecipient& recipient)
{
    if (!m_optionsModel) return false;

    // Must come before getDetails, as the checks below rely on the details being there.
    if (!request.hasRequiredFields()) {
        Q_EMIT message(tr("Payment request error"), tr("Payment request is not initialized."), MSGSTYLE_ERROR);
        return false;
    }
    const payments::PaymentDetails& details = request.getDetails();
    if (!verifyNetwork(details)) {
        Q_EMIT message(tr("Payment request rejected"), tr("Payment request network doesn't match client network."),
                       MSGSTYLE_ERROR);
        return false;
    }
    if (verifyExpired(details)) {
        Q_EMIT message(tr("Payment request rejected"), tr("Payment request expired."), MSGSTYLE_ERROR);
        return false;
    }

    recipient.paymentRequest = request;
    recipient.message = GUIUtil::escapeHtml(details.memo());
    // Has to run before the loop, which takes an empty verifiedMerchant to mean that the request
    // is unverified.
    request.getMerchant(rootCertStore(), recipient.verifiedMerchant);

    QStringList addresses;
    for (const auto& [script, amount] : request.payeeOutputs()) {
        CTxDestination destination;
        // An output whose script has no address form is accepted only from a verified merchant. It
        // then adds no address, so the list may be shorter than the outputs, or even empty.
        if (GetDestinationFromScript(script, destination)) {
            addresses.append(QString::fromStdString(FormatAddressForSelectedNetwork(destination)));
        } else if (recipient.verifiedMerchant.isEmpty()) {
            Q_EMIT message(tr("Payment request rejected"),
                           tr("Unverified payment requests to custom payment scripts are unsupported."),
                           MSGSTYLE_ERROR);
            return false;
        }

        if (!verifyAmount(amount)) {
            Q_EMIT message(tr("Payment request rejected"), tr("Invalid payment request."), MSGSTYLE_ERROR);
            return false;
        }
        // Whether an amount is dust depends on the script as well, so the whole output is built
        // for the test.
        if (IsOutputDust(CTxOut(amount, script), GlobalPolicySettings().dustRelayFee)) {
            Q_EMIT message(tr("Payment request error"),
                           tr("Requested payment amount of %1 is too small (considered dust).")
                               .arg(CorvynUnits::formatAmountWithUnit(m_optionsModel->displayUnit(), amount, false,
                                                                      CorvynUnits::GroupStandard)),
                           MSGSTYLE_ERROR);
            return false;
        }
        // Both within the money range, so the sum cannot overflow.
        recipient.amount += amount;
        // Outputs can pass singly and fail together: two of MAX_AMOUNT each sum to twice the limit
        // and are refused here, before a further amount is added.
        if (!verifyAmount(recipient.amount)) {
            Q_EMIT message(tr("Payment request rejected"), tr("Invalid payment request."), MSGSTYLE_ERROR);
            return false;
        }
    }
    // With several outputs this is rich text for display, not an address that can be parsed.
    recipient.address = addresses.join(QStringLiteral("<br />"));

    if (!recipient.verifiedMerchant.isEmpty()) {
        qDebug().noquote() << "PaymentServer::processPaymentRequest: Secure payment request from " +
                                  recipient.verifiedMerchant;
    } else {
        qDebug().noquote() << "PaymentServer::processPaymentRequest: Insecure payment request to " +
                                  addresses.join(QStringLiteral(", "));
    }
    return true;
}

// Posts the payment to the URL named in the request; without such a URL there is nothing to send.
// The answer arrives through netRequestFinished as receivedPaymentACK.
void PaymentServer::fetchPaymentACK(CWallet* wallet, const SendCoinsRecipient& recipient, QByteArray transaction)
{
    const payments::PaymentDetails& details = recipient.paymentRequest.getDetails();
    if (!details.has_payment_url()) return;
    if (!m_networkManager) {
        Warn(QStringLiteral("PaymentServer::fetchPaymentACK: no network access before the options model, not "
                            "sending the payment"));
        return;
    }

    QNetworkRequest netRequest;
    netRequest.setAttribute(QNetworkRequest::User, KIND_PAYMENT_ACK);
    netRequest.setUrl(QUrl(QString::fromStdString(details.payment_url()), QUrl::TolerantMode));
    netRequest.setHeader(QNetworkRequest::ContentTypeHeader, MIME_PAYMENT);
    netRequest.setRawHeader("User-Agent", USER_AGENT);
    netRequest.setRawHeader("Accept", MIME_PAYMENTACK);
    netRequest.setRawHeader("Accept-Encoding", ACCEPT_ENCODING);

    payments::Payment payment;
    payment.set_merchant_data(details.merchant_data());
    // The transaction is passed on as the bytes the caller serialized; nothing here checks them.
    payment.add_transactions(transaction.constData(), static_cast<size_t>(transaction.size()));

    // For an unverified request the merchant name is empty, and the label ends after "Refund from
    // ".
    const std::string label = tr("Refund from %1").arg(recipient.verifiedMerchant).toStdString();
    CScript refundScript;
    // The hook is tested before it is called because it may be unset. A missing refund script does
    // not stop the payment, which is then sent without refund_to.
    if (RefundHook() && RefundHook()(wallet, label, refundScript)) {
        payments::Output* refund = payment.add_refund_to();
        refund->set_script(refundScript.data(), refundScript.size());
    } else {
        Warn(QStringLiteral("PaymentServer::fetchPaymentACK: Error getting refund key, refund_to not set"));
    }

    // Sized to the exact length of the message, since SerializeToArray fails on a buffer that is
    // too small.
    QByteArray body(static_cast<int>(payment.ByteSizeLong()), '\0');
    if (!payment.SerializeToArray(body.data(), body.size())) {
        Warn(QStringLiteral("PaymentServer::fetchPaymentACK: Error serializing payment message"));
        return;
    }
    netRequest.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    watchReply(m_networkManager->post(netRequest, body));
}

// The checks run in a fixed order: too large, then timed out or failed, then parsing by kind. An
// aborted reply also carries a network error, so testing that error first would hide why it was
// cut off.
void PaymentServer::netRequestFinished(QNetworkReply* reply)
{
    // Scheduled first so that every return below frees the reply. Deletion waits for the event
    // loop this was called from, so a modal box with its own loop does not delete the reply in use
    // here.
    reply->deleteLater();
    const QString url = reply->request().url().toString();

    ReplyWatch* watch = ReplyWatch::of(reply);
    // A reply that did not go through watchReply gets a watch now, so its body is read under the
    // same size limit.
    if (!watch) watch = new ReplyWatch(reply, g_transferDeadlineMs);
    // What came with the end.
    watch->take();

    if (watch->tooLarge) {
        // The reading stopped one chunk past the limit, so what was read is
        // not the reply's size: tell the size the reply declared or, when
        // it had all arrived, what it held; else only that it was more.
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        // Stays at -1 when the full size cannot be known, which selects the "more than" wording
        // below.
        qint64 size = -1;
        // A declared size within the limit is ignored, as the bytes already read prove it wrong.
        if (declared.isValid() && declared.toLongLong() > MAX_PAYMENT_REQUEST_SIZE)
            size = declared.toLongLong();
        else if (reply->error() == QNetworkReply::NoError)
            size = watch->received + reply->bytesAvailable();
        QString sizeText;
        if (size > MAX_PAYMENT_REQUEST_SIZE) {
            verifySize(size);
            sizeText = QString::number(size);
        } else {
            Warn(QStringLiteral("PaymentServer::%1: Payment request too large (more than %2 bytes, allowed %2 bytes).")
                     .arg(QStringLiteral("verifySize"), QString::number(MAX_PAYMENT_REQUEST_SIZE)));
            sizeText = tr("more than %1").arg(MAX_PAYMENT_REQUEST_SIZE);
        }
        // One substitution for all three: a URL may hold "%2F".
        Q_EMIT message(tr("Payment request rejected"),
                       tr("Payment request %1 is too large (%2 bytes, allowed %3 bytes).")
                           .arg(url, sizeText, QString::number(MAX_PAYMENT_REQUEST_SIZE)),
                       MSGSTYLE_ERROR);
        return;
    }
    if (watch->timedOut || reply->error() != QNetworkReply::NoError) {
        const QString reason =
            watch->timedOut ? tr("no complete reply within %1 seconds").arg(watch->deadlineMs / 1000.0)
                            : reply->errorString();
        const QString text = tr("Error communicating with %1: %2").arg(url, reason);
        Warn(QStringLiteral("PaymentServer::netRequestFinished: ") + text);
        Q_EMIT message(tr("Payment request error"), text, MSGSTYLE_ERROR);
        return;
    }

    // Complete at this point: replies that were cut off or failed have returned above.
    const QByteArray data = watch->body;
    const QString kind = reply->request().attribute(QNetworkRequest::User).toString();
    if (kind == KIND_PAYMENT_REQUEST) {
        PaymentRequestPlus request;
        SendCoinsRecipient recipient;
        if (!request.parse(data.toStdString())) {
            Warn(QStringLiteral("PaymentServer::netRequestFinished: Error parsing payment request"));
            Q_EMIT message(tr("Payment request error"), tr("Payment request cannot be parsed!"), MSGSTYLE_ERROR);
        } else if (processPaymentRequest(request, recipient)) {
            Q_EMIT receivedPaymentRequest(recipient);
        }
    } else if (kind == KIND_PAYMENT_ACK) {
        payments::PaymentACK paymentACK;
        if (!paymentACK.ParseFromArray(data.constData(), data.size())) {
            const QString text = tr("Bad response from server %1").arg(url);
            Warn(QStringLiteral("PaymentServer::netRequestFinished: ") + text);
            Q_EMIT message(tr("Payment request error"), text, MSGSTYLE_ERROR);
        } else {
            // Escaped here for rich text; handlePaymentACK undoes it before showing the memo.
            Q_EMIT receivedPaymentACK(GUIUtil::escapeHtml(paymentACK.memo()));
        }
    }
}

void PaymentServer::reportSslErrors(QNetworkReply* reply, const QList<QSslError>& errors)
{
    Q_UNUSED(reply);
    // Gathered into one text, one error per line, which the queued call copies, because the list
    // is only a reference and may be gone by then.
    QString text;
    for (const QSslError& error : errors) {
        qWarning() << "PaymentServer::reportSslErrors: " << error;
        text += error.errorString() + QLatin1Char('\n');
    }
    // The network thread waits for this slot to return, every transfer of
    // the manager with it: the box opens afterwards, still before the
    // failed reply's own message.
    QMetaObject::invokeMethod(
        this, [this, text] { Q_EMIT message(tr("Network request error"), text, MSGSTYLE_ERROR); },
        Qt::QueuedConnection);
}

// Expects the text as receivedPaymentACK sends it, escaped once. Given raw text, it would wrongly
// change a literal "&lt;" in it.
void PaymentServer::handlePaymentACK(const QString& paymentACKMsg)
{
    // The memo comes escaped for rich text; the window shows plain text.
    Q_EMIT message(tr("Payment acknowledged"), UnescapeHtml(paymentACKMsg), MSGSTYLE_MODAL);
}

// The store stays owned here: callers must not free it, nor keep the pointer across another
// LoadRootCAs call, which frees the store it points to. Null before the first load.
X509_STORE* PaymentServer::rootCertStore() { return RootStore().get(); }

// A store passed in is taken over as it is, and the caller must not free it; no certificates are
// loaded then. With null, a new store is built from the "-rootcertificates" setting.
void PaymentServer::LoadRootCAs(X509_STORE* store)
{
    if (store) {
        RootStore().reset(store);
        return;
    }
    // Set before the early return below, so with authentication disabled the store exists but
    // holds no roots.
    RootStore().reset(X509_STORE_new());

    // Three cases: not given, the system's roots are used; given but empty, no roots are loaded;
    // anything else is the path of a PEM file.
    const QString certFile = QString::fromStdString(g_argStore.GetStrArg("-rootcertificates", "-system-"));
    if (certFile.isEmpty()) {
        qDebug().noquote()
            << QStringLiteral("PaymentServer::%1: Payment request authentication via X.509 certificates disabled.")
                   .arg("LoadRootCAs");
        return;
    }

    QList<QSslCertificate> certList;
    if (certFile != QLatin1String("-system-")) {
        qDebug().noquote()
            << QStringLiteral("PaymentServer::%1: Using \"%2\" as trusted root certificate.").arg("LoadRootCAs", certFile);
        // FixedString takes the path literally, so characters such as "*" in it are not wildcards.
        certList = QSslCertificate::fromPath(certFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        // The fetches of requests trust the same roots.
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        // This changes the default for the whole process: later TLS connections that use it trust
        // these roots in place of the system's.
        config.setCaCertificates(certList);
        QSslConfiguration::setDefaultConfiguration(config);
    } else {
        certList = QSslConfiguration::systemCaCertificates();
    }

    int loaded = 0;
    // Taken once, so that all certificates are judged against the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    for (const QSslCertificate& cert : certList) {
        if (cert.isNull()) continue;
        // A rejected certificate is logged and skipped, and the rest still load.
        if (OutOfValidity(cert, now) || cert.isBlacklisted()) {
            ReportInvalidCertificate(cert);
            continue;
        }
        const QByteArray der = cert.toDer();
        // d2i_X509 moves this pointer forward as it reads, so it gets a separate variable; der
        // must stay alive until the call is done.
        const auto* p = reinterpret_cast<const unsigned char*>(der.constData());
        std::unique_ptr<X509, X509Free> x509(d2i_X509(nullptr, &p, der.size()));
        // The store takes its own reference.
        if (!x509 || !X509_STORE_add_cert(RootStore().get(), x509.get())) {
            ReportInvalidCertificate(cert);
            continue;
        }
        ++loaded;
    }
    // Counts the certificates the store accepted. Zero is not treated as an error.
    qWarning().noquote() << "PaymentServer::LoadRootCAs: Loaded " + QString::number(loaded) + " root certificates";
}
