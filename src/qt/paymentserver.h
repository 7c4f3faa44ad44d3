// The GUI's entry point for payment links and payment-request files.
//
// A second instance started with "yeltcoin:" URIs or request files hands
// them to the running instance of the same data directory and network over
// a local socket (qt/paymenthandoff.h), then exits. The server of the
// running instance holds every text until the main window is ready
// (uiReady), then sends each down one of three roads: a plain payment URI
// becomes a recipient at once; a URI with "r=" names a request to fetch; a
// file name is read as a request. Requests are checked (network, expiry,
// size, amounts, dust), their merchant verified against the trusted roots,
// and after the user has paid, the payment goes to the merchant and its
// acknowledgement is shown.
//
// Limits on outside input: a request (file or download) is at most 50000
// bytes; a reply (request or acknowledgement) is read as it arrives, taken
// uncompressed, cut off as soon as it passes that, and given
// TRANSFER_DEADLINE_MS in all; an "r=" URL from outside must be http or
// https, and a "file:" URL is fetched only when the open-URI dialog produced
// it and it names a regular file of at most 50000 bytes; a hand-off text is
// at most PaymentHandOff::MAX_TEXT_BYTES and must arrive within 30 s.
//
// Everything runs on the GUI thread, which never waits for a peer. The two
// ipc operations run before the application object exists.
#ifndef YELT_QT_PAYMENTSERVER_H
#define YELT_QT_PAYMENTSERVER_H

#include <qt/paymentrequestplus.h>
#include <qt/sendcoinsrecipient.h>
#include <util/amount.h>

#include <functional>
#include <string>

#include <openssl/types.h>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class CScript;
class CWallet;
class OptionsModel;
class QLocalServer;
class QLocalSocket;
class QNetworkAccessManager;
class QNetworkReply;
class QSslError;
class QUrl;

class PaymentServer : public QObject
{
    Q_OBJECT

public:
    // The largest payment request, from a file or over the network.
    static constexpr qint64 MAX_PAYMENT_REQUEST_SIZE = 50000;
    // How long a connection may take to bring its hand-off text, in all.
    static constexpr int HANDOFF_RECEIVE_TIMEOUT_MS = 30000;
    // The client's connection and write time-outs.
    static constexpr int HANDOFF_SEND_TIMEOUT_MS = 1000;
    // A fetch or post that has not finished after this long is aborted
    // (with room for a slow proxy to make its way first).
    static constexpr int TRANSFER_DEADLINE_MS = 60000;
    // A reply is read at most this many bytes at a time, and no more wait
    // unread: a reply cut off for its size has read at most
    // MAX_PAYMENT_REQUEST_SIZE + REPLY_READ_CHUNK bytes.
    static constexpr qint64 REPLY_READ_CHUNK = 16 * 1024;

    // Collects the command line's payment URIs and existing files (not the
    // options) into the process's saved texts, in order. A URI whose address
    // belongs to the main or the test network, or a request file whose
    // details name "main" or "test", selects that network.
    static void ipcParseCommandLine(int argc, char* argv[]);

    enum class HandOff {
        NotHandedOver, // no texts, or no instance took the first: start normally
        HandedOver,    // every text went to the running instance: exit 0
        Lost,          // a connection was made but its text did not go out: exit non-zero
    };
    // Sends each saved text over its own connection to the instance of this
    // data directory and network. A connection that cannot be made stops it
    // (NotHandedOver, also after some were sent: this instance then starts
    // and handles all of them). The saved texts stay in every case.
    static HandOff ipcSendCommandLine();

    // The full path of the hand-off socket of this data directory and
    // network: the private runtime directory, or else the network's data
    // directory when it is private (compat::IsPrivateDirectory), followed by
    // PaymentHandOff::socketName; a folder whose path leaves no room for the
    // name in a socket address is passed over. Empty when no folder serves
    // or the data directory cannot be had.
    static QString ipcServerName();

    // Installs itself as an event filter on parent (when given) and, with
    // startLocalServer, listens for hand-offs (unless an instance already
    // answers on the name). When listening fails, a critical box says so;
    // without a private folder a warning does. Either way the instance runs
    // on without hand-offs.
    explicit PaymentServer(QObject* parent, bool startLocalServer = true);
    ~PaymentServer() override;

    // The options model (not owned). Without one no request is accepted
    // and nothing is fetched.
    void attachOptionsModel(OptionsModel* optionsModel);
    // Makes the network access manager, with the node's proxy; replaces a
    // previous one. Nothing without an options model.
    void initNetManager();

    // Starts the fetch of a payment request (no check of the URL here).
    void fetchRequest(const QUrl& url);
    // Checks request and fills recipient (see the recipient record). False,
    // after a message, when the request is refused.
    bool processPaymentRequest(const PaymentRequestPlus& request, SendCoinsRecipient& recipient);

    // Reads a request file: a regular file of at most
    // MAX_PAYMENT_REQUEST_SIZE bytes that parses.
    [[nodiscard]] static bool readPaymentRequestFromFile(const QString& fileName, PaymentRequestPlus& request);
    // True when the details name the selected network.
    static bool verifyNetwork(const payments::PaymentDetails& details);
    // True when the request has expired (the opposite sense of the others).
    static bool verifyExpired(const payments::PaymentDetails& details);
    static bool verifySize(qint64 size);
    static bool verifyAmount(const CAmount& amount);

    // Replaces the trusted roots: with store (taking it over), or from
    // "-rootcertificates" ("-system-": the system's authorities; a path: a
    // PEM file, which also becomes the authorities of every TLS connection;
    // empty: none). Roots out of their validity, blacklisted or undecodable
    // are left out.
    static void LoadRootCAs(X509_STORE* store = nullptr);
    // The trusted roots, still owned here; null before LoadRootCAs.
    static X509_STORE* rootCertStore();

    // The open-URI dialog calls this with the text it accepted: the next
    // handleURIOrFile of exactly that text may fetch a "file:" URL.
    static void noteTextFromOpenURIDialog(const QString& text);

    // What the wallet does for a refund address of a payment: take a key
    // for good, enter its address under label with the purpose "refund",
    // and give its output script. False when no key can be had. The
    // program installs it with its other wallet hooks
    // (InstallWalletPages); without it payments go out without refund_to.
    using RefundScriptHook = std::function<bool(CWallet* wallet, const std::string& label, CScript& script)>;
    static void setRefundScriptHook(RefundScriptHook hook);

    // Test hooks: the deadline of later fetches and posts, and the
    // receiving time-out of later hand-off connections.
    static void TEST_setTransferDeadlineMs(int ms);
    static void TEST_setHandOffReceiveTimeoutMs(int ms);

Q_SIGNALS:
    // A recipient for the send page.
    void receivedPaymentRequest(SendCoinsRecipient recipient);
    // The memo of a payment acknowledgement, HTML-escaped.
    void receivedPaymentACK(const QString& paymentACKMsg);
    // A message for the main window; style bits as the UI hub defines them.
    void message(const QString& title, const QString& message, unsigned int style);

public Q_SLOTS:
    // Ends the deferring phase: makes the network manager and handles the
    // saved texts in order, each once.
    void uiReady();
    // Posts the payment for a sent recipient that came from a request with
    // a payment URL; transaction is the serialised signed transaction.
    void fetchPaymentACK(CWallet* wallet, const SendCoinsRecipient& recipient, QByteArray transaction);
    // Dispatches one text from outside (command line, second instance,
    // file-open event, drop, open-URI dialog); saved until uiReady.
    void handleURIOrFile(const QString& s);

private Q_SLOTS:
    void handleURIConnection();
    void netRequestFinished(QNetworkReply* reply);
    void reportSslErrors(QNetworkReply* reply, const QList<QSslError>& errors);
    void handlePaymentACK(const QString& paymentACKMsg);

protected:
    // Consumes file-open events, passing their file name or URL on.
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void dispatch(const QString& s, bool fromOpenURIDialog);
    // Reads one hand-off text from a new connection as it arrives, and
    // handles it.
    void readHandOff(QLocalSocket* socket);
    void fetchRequestURI(const QUrl& fetchUrl, bool fromOpenURIDialog);
    // Reads a reply's body as it arrives, cutting it off once it passes
    // MAX_PAYMENT_REQUEST_SIZE bytes or the deadline.
    void watchReply(QNetworkReply* reply);

    bool m_deferUris = true;
    QLocalServer* m_localServer = nullptr;
    QNetworkAccessManager* m_networkManager = nullptr;
    OptionsModel* m_optionsModel = nullptr;
};

#endif
