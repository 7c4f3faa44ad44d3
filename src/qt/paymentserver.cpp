// The payment server's object, the single-instance hand-off and the dispatch
// of incoming texts. Requests, fetches and roots: paymentserver_requests.cpp.
#include <qt/paymentserver.h>

#include <qt/guiutil.h>
#include <qt/paymenthandoff.h>

#include <compat/privatedir.h>
#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <util/datadir.h>
#include <util/ui_interface.h>

#include <memory>
#include <optional>

#include <boost/filesystem/operations.hpp>

#include <google/protobuf/stubs/common.h>

#include <QDebug>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace {

const QString URI_SCHEME_PREFIX = QStringLiteral("yeltcoin:");

int g_handOffReceiveTimeoutMs = PaymentServer::HANDOFF_RECEIVE_TIMEOUT_MS;

struct SavedText {
    QString text;
    bool fromOpenURIDialog;
};

// The texts of the command line and those that arrive before uiReady, in
// arrival order. GUI thread (or the entry before the application exists).
QList<SavedText>& SavedUris()
{
    static QList<SavedText> texts;
    return texts;
}

// The text the open-URI dialog accepted last, until handleURIOrFile sees it.
std::optional<QString>& TextFromOpenURIDialog()
{
    static std::optional<QString> text;
    return text;
}

bool IsPaymentURI(const QString& s) { return s.startsWith(URI_SCHEME_PREFIX, Qt::CaseInsensitive); }

// Sends one text over a connection that is already made. False when it did
// not all go out within the time-out.
bool WriteHandOff(QLocalSocket& socket, const QString& text)
{
    const QByteArray block = PaymentHandOff::encode(text);
    if (socket.write(block) != block.size()) return false;
    socket.flush();
    QDeadlineTimer deadline(PaymentServer::HANDOFF_SEND_TIMEOUT_MS);
    while (socket.bytesToWrite() > 0) {
        if (deadline.hasExpired() || socket.state() != QLocalSocket::ConnectedState) return false;
        socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()));
    }
    return true;
}

// Whether a live server accepts connections on name.
bool ServerAnswers(const QString& name)
{
    QLocalSocket probe;
    probe.connectToServer(name, QIODevice::WriteOnly);
    const bool answered = probe.waitForConnected(PaymentServer::HANDOFF_SEND_TIMEOUT_MS);
    probe.abort();
    return answered;
}

} // namespace

QString PaymentServer::ipcServerName()
{
    QString dataDir;
    try {
        dataDir = GUIUtil::pathToText(DataDirectory(true));
    } catch (const boost::filesystem::filesystem_error& e) {
        // The node reports the folder it cannot make; no hand-off meanwhile.
        qWarning().noquote() << "PaymentServer::ipcServerName: " + QString::fromLocal8Bit(e.what());
        return QString();
    }
    if (dataDir.isEmpty()) return QString();
    const QString socketName = PaymentHandOff::socketName(dataDir);
    const QString runtimeDir = QString::fromStdString(compat::PrivateRuntimeDirectory());
    for (const QString& folder : {runtimeDir, dataDir}) {
        if (folder.isEmpty() || !compat::IsPrivateDirectory(folder.toStdString())) continue;
        const QString path = QDir(folder).filePath(socketName);
        // A socket's address has room for only so many bytes.
        if (static_cast<size_t>(QFile::encodeName(path).size()) <= compat::LocalSocketPathLimit()) return path;
    }
    return QString();
}

void PaymentServer::ipcParseCommandLine(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1Char('-'))) continue;

        if (IsPaymentURI(arg)) {
            SavedUris().append({arg, false});
            SendCoinsRecipient recipient;
            if (GUIUtil::parsePaymentURI(arg, &recipient) && !recipient.address.isEmpty()) {
                const std::string address = recipient.address.toStdString();
                if (IsValidAddressStringForNetwork(address, *CreateChainParams("main"))) {
                    SelectChainParams("main");
                } else if (IsValidAddressStringForNetwork(address, *CreateChainParams("test"))) {
                    SelectChainParams("test");
                }
            }
        } else if (QFile::exists(arg)) {
            SavedUris().append({arg, false});
            PaymentRequestPlus request;
            if (readPaymentRequestFromFile(arg, request)) {
                const std::string& network = request.getDetails().network();
                if (network == "main" || network == "test") SelectChainParams(network);
            }
        } else {
            qWarning().noquote() << "PaymentServer::ipcSendCommandLine: Payment request file does not exist: " + arg;
        }
    }
}

PaymentServer::HandOff PaymentServer::ipcSendCommandLine()
{
    if (SavedUris().isEmpty()) return HandOff::NotHandedOver;
    const QString name = ipcServerName();
    if (name.isEmpty()) return HandOff::NotHandedOver;

    for (const SavedText& saved : SavedUris()) {
        QLocalSocket socket;
        socket.connectToServer(name, QIODevice::WriteOnly);
        if (!socket.waitForConnected(HANDOFF_SEND_TIMEOUT_MS)) return HandOff::NotHandedOver;
        if (!WriteHandOff(socket, saved.text)) {
            qWarning().noquote() << "PaymentServer::ipcSendCommandLine: Could not hand over " + saved.text;
            return HandOff::Lost;
        }
        socket.disconnectFromServer();
    }
    return HandOff::HandedOver;
}

PaymentServer::PaymentServer(QObject* parent, bool startLocalServer) : QObject(parent)
{
    GOOGLE_PROTOBUF_VERIFY_VERSION;

    if (parent) parent->installEventFilter(this);

    if (!startLocalServer) return;
    const QString name = ipcServerName();
    if (!name.isEmpty() && ServerAnswers(name)) {
        // An instance of this data directory runs; this one stops at the
        // data-directory lock. Taking the name would cut the running one off.
        qWarning().noquote() << "PaymentServer: another instance listens on " + name;
        return;
    }

    if (name.isEmpty()) {
        // Without a folder that is the user's alone there is no safe place
        // for the socket: run on without hand-offs.
        qWarning() << "PaymentServer: neither the runtime nor the data directory is private to this user (with room "
                      "for a socket's name); URIs and files of later instances are not taken";
        return;
    }
    // A socket left by an instance that died would block the name.
    QLocalServer::removeServer(name);
    m_localServer = new QLocalServer(this);
    m_localServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_localServer->listen(name)) {
        qWarning().noquote() << "PaymentServer: cannot listen on " + name + ": " + m_localServer->errorString();
        QMessageBox::critical(nullptr, tr("Payment request error"), tr("Cannot start yeltcoin: click-to-pay handler"));
        return;
    }
    connect(m_localServer, &QLocalServer::newConnection, this, &PaymentServer::handleURIConnection);
    connect(this, &PaymentServer::receivedPaymentACK, this, &PaymentServer::handlePaymentACK);
}

// The message library stays up: recipients holding requests may outlive the
// server (pages, queued signals, a later server), and the library's shared
// defaults must outlive them.
PaymentServer::~PaymentServer() = default;

bool PaymentServer::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::FileOpen) {
        auto* fileEvent = static_cast<QFileOpenEvent*>(event);
        if (!fileEvent->file().isEmpty()) {
            handleURIOrFile(fileEvent->file());
        } else if (!fileEvent->url().isEmpty()) {
            handleURIOrFile(fileEvent->url().toString());
        }
        return true;
    }
    return QObject::eventFilter(object, event);
}

void PaymentServer::uiReady()
{
    initNetManager();
    m_deferUris = false;
    // Taken first, so that a text handled here and saved again (it cannot
    // be, once deferring is off) or a nested call never sees it twice.
    const QList<SavedText> texts = SavedUris();
    SavedUris().clear();
    for (const SavedText& saved : texts) dispatch(saved.text, saved.fromOpenURIDialog);
}

void PaymentServer::TEST_setHandOffReceiveTimeoutMs(int ms) { g_handOffReceiveTimeoutMs = ms; }

void PaymentServer::noteTextFromOpenURIDialog(const QString& text) { TextFromOpenURIDialog() = text; }

void PaymentServer::handleURIOrFile(const QString& s)
{
    std::optional<QString>& noted = TextFromOpenURIDialog();
    const bool fromOpenURIDialog = noted && *noted == s;
    if (fromOpenURIDialog) noted.reset();
    dispatch(s, fromOpenURIDialog);
}

void PaymentServer::dispatch(const QString& s, bool fromOpenURIDialog)
{
    if (m_deferUris) {
        SavedUris().append({s, fromOpenURIDialog});
        return;
    }

    if (IsPaymentURI(s)) {
        const QUrl uri(s, QUrl::TolerantMode);
        const QUrlQuery query(uri);
        if (query.hasQueryItem(QStringLiteral("r"))) {
            const QByteArray value = QByteArray::fromPercentEncoding(query.queryItemValue(QStringLiteral("r")).toUtf8());
            // Tolerant: a picked file's path may hold blanks, which strict
            // parsing refuses; only http, https and a dialog's file pass.
            fetchRequestURI(QUrl(QString::fromUtf8(value), QUrl::TolerantMode), fromOpenURIDialog);
            return;
        }

        SendCoinsRecipient recipient;
        if (!GUIUtil::parsePaymentURI(s, &recipient)) {
            Q_EMIT message(tr("URI handling"),
                           tr("URI cannot be parsed! This can be caused by an invalid Yeltcoin address or malformed "
                              "URI parameters."),
                           MSGSTYLE_ICON_WARNING);
        } else if (!IsValidAddressString(recipient.address.toStdString())) {
            Q_EMIT message(tr("URI handling"), tr("Invalid payment address %1").arg(recipient.address), MSGSTYLE_ERROR);
        } else {
            Q_EMIT receivedPaymentRequest(recipient);
        }
        return;
    }

    if (QFile::exists(s)) {
        PaymentRequestPlus request;
        SendCoinsRecipient recipient;
        if (!readPaymentRequestFromFile(s, request)) {
            Q_EMIT message(tr("Payment request file handling"),
                           tr("Payment request file cannot be read! This can be caused by an invalid payment request "
                              "file."),
                           MSGSTYLE_ICON_WARNING);
        } else if (processPaymentRequest(request, recipient)) {
            Q_EMIT receivedPaymentRequest(recipient);
        }
    }
}

void PaymentServer::fetchRequestURI(const QUrl& fetchUrl, bool fromOpenURIDialog)
{
    const QString scheme = fetchUrl.scheme();
    const bool network = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    const bool localFile = fromOpenURIDialog && fetchUrl.isLocalFile();
    if (!fetchUrl.isValid() || !(network || localFile)) {
        qWarning().noquote() << "PaymentServer::handleURIOrFile: Invalid URL: " + fetchUrl.toString();
        Q_EMIT message(tr("URI handling"), tr("Payment request fetch URL is invalid: %1").arg(fetchUrl.toString()),
                       MSGSTYLE_ICON_WARNING);
        return;
    }
    if (localFile) {
        // Only a plain file: a pipe or a device would block or never end.
        const QFileInfo file(fetchUrl.toLocalFile());
        if (!file.isFile()) {
            Q_EMIT message(tr("Payment request file handling"),
                           tr("Payment request file cannot be read! This can be caused by an invalid payment request "
                              "file."),
                           MSGSTYLE_ICON_WARNING);
            return;
        }
        if (!verifySize(file.size())) {
            Q_EMIT message(tr("Payment request rejected"),
                           tr("Payment request %1 is too large (%2 bytes, allowed %3 bytes).")
                               .arg(fetchUrl.toString())
                               .arg(file.size())
                               .arg(MAX_PAYMENT_REQUEST_SIZE),
                           MSGSTYLE_ERROR);
            return;
        }
    }
    qDebug().noquote() << "PaymentServer::handleURIOrFile: fetchRequest(" + fetchUrl.toString() + ")";
    fetchRequest(fetchUrl);
}

void PaymentServer::handleURIConnection()
{
    while (QLocalSocket* socket = m_localServer->nextPendingConnection()) readHandOff(socket);
}

void PaymentServer::readHandOff(QLocalSocket* socket)
{
    // One text per connection, read as it arrives: the window's thread never
    // waits for a peer. A connection whose text is not complete within the
    // time-out, that goes away first, or whose length says it is no
    // hand-off is dropped unread.
    struct Pending {
        QByteArray received;
        bool done = false;
    };
    auto pending = std::make_shared<Pending>();
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);

    const auto finish = [socket, pending, deadline](bool complete) {
        pending->done = true;
        deadline->stop();
        pending->received.clear();
        if (!complete) {
            qWarning() << "PaymentServer::handleURIConnection: dropped an incomplete or invalid hand-off";
            socket->abort();
        } else {
            socket->disconnectFromServer();
        }
        socket->deleteLater();
    };
    // Takes what has arrived; the connection ends with a text, a refusal or
    // the peer gone.
    const auto take = [this, socket, pending, finish](bool peerGone) {
        if (pending->done) return;
        pending->received += socket->readAll();
        QString text;
        const PaymentHandOff::ReadResult result = PaymentHandOff::decode(pending->received, &text);
        if (result == PaymentHandOff::ReadResult::Incomplete && !peerGone) return;
        const bool complete = result == PaymentHandOff::ReadResult::Complete;
        finish(complete);
        if (complete) handleURIOrFile(text);
    };

    connect(deadline, &QTimer::timeout, socket, [finish, pending] {
        if (!pending->done) finish(false);
    });
    connect(socket, &QLocalSocket::readyRead, this, [take] { take(false); });
    // The peer may close right after its last bytes.
    connect(socket, &QLocalSocket::disconnected, this, [take] { take(true); });
    deadline->start(g_handOffReceiveTimeoutMs);
    // Bytes (or the close) that came before the connections above.
    take(socket->state() != QLocalSocket::ConnectedState);
}
