// The payment server without the network: the hand-off between instances
// (texts over their own connections, in order; data directories side by
// side; a running instance never cut off; what a receiver drops; a lost
// hand-off; a stalled connection that leaves the window's loop serving),
// the dispatch of texts (deferred until the window is ready, then
// once each, in order), the limits on outside "r=" URLs and on request files,
// and the checks of a request.
#include "common/payment_fixtures.h"
#include "common/qt_test.h"

#include <qt/optionsmodel.h>
#include <qt/paymenthandoff.h>
#include <qt/paymentserver.h>
#include <qt/sendcoinsrecipient.h>

#include <consensus/chainparams.h>
#include <util/args.h>
#include <util/datadir.h>
#include <util/ui_interface.h>
#include <util/utiltime.h>

#include <memory>

#include <openssl/x509_vfy.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

using namespace yelt_qttest;

namespace {

// Set once in initTestCase(). UseArgs() names it as a default argument, which C++ evaluates anew
// at each call, so calls made after that assignment see the real path and not the empty string
// from start-up.
QString g_dataDir;

// Gives the process the arguments of a regtest start with this data directory plus extra. Calling
// it again with another directory is how one process plays instances of different data
// directories; a call with an empty list goes back to the common one.
void UseArgs(const QStringList& extra, const QString& dataDir = g_dataDir)
{
    // Owns the characters that argv points to. It must be complete before the first c_str() is
    // taken, since a later push_back could move the strings and leave argv dangling.
    std::vector<std::string> storage{"yeltcoin-qt", "-regtest", ("-datadir=" + dataDir).toStdString()};
    for (const QString& arg : extra) storage.push_back(arg.toStdString());
    std::vector<const char*> argv;
    for (const std::string& s : storage) argv.push_back(s.c_str());
    g_argStore.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    // The directory may have changed with the arguments. Without this a path looked up earlier
    // would stay in use, and ipcServerName() would go on naming the former directory's socket.
    ClearDataDirectoryCache();
}

// The texts of a command line, as the entry passes them.
void ParseCommandLine(const QStringList& args)
{
    // Byte arrays and not std::string, because ipcParseCommandLine() takes a mutable char** as
    // main() does. The first entry stands in the program's place, so the texts start at index 1.
    std::vector<QByteArray> storage{"yeltcoin-qt"};
    for (const QString& arg : args) storage.push_back(arg.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& s : storage) argv.push_back(s.data());
    // What is found here is saved for the process, not for one server: whichever PaymentServer
    // next gets uiReady() handles it. Tests that send the texts and also receive them therefore
    // have to drain them in between or call uiReady() first.
    PaymentServer::ipcParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Handles and so forgets the process's saved texts.
void DrainSavedTexts()
{
    // The second argument, false, means no local socket, so this cannot disturb a server under
    // test. Nobody is connected to its signals, so whatever the texts cause goes unrecorded.
    PaymentServer drain(nullptr, false);
    drain.uiReady();
}

// One emission of PaymentServer::message, with its arguments in the signal's order so that the
// lambda below can build it by aggregate initialisation.
struct Message {
    QString title;
    QString text;
    unsigned int style;
};

// What a server said and handed on.
struct Recorder {
    // Connects both signals with the server as context, so the connections end with the server.
    // The lambdas hold this object's address: a Recorder must not be copied or moved, and the
    // server must not emit once it is gone. The connections are direct within one thread, so a
    // synchronous call has filled the lists by the time it returns.
    explicit Recorder(PaymentServer& server)
    {
        QObject::connect(&server, &PaymentServer::message, &server,
                         [this](const QString& title, const QString& text, unsigned int style) {
                             messages.append({title, text, style});
                         });
        QObject::connect(&server, &PaymentServer::receivedPaymentRequest, &server,
                         [this](const SendCoinsRecipient& recipient) { recipients.append(recipient); });
    }
    // In order of emission. Messages and recipients are kept apart, so the order between a message
    // and a recipient cannot be read from here.
    QList<Message> messages;
    QList<SendCoinsRecipient> recipients;
};

// Creates or overwrites a file under TempRoot() and returns its path, or a null string if it
// cannot be opened. The file is closed when the local QFile goes out of scope, so its bytes are on
// hand for a reader as soon as the caller has the path.
QString WriteFile(const QString& name, const QByteArray& bytes)
{
    const QString path = TempRoot() + "/" + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return QString();
    file.write(bytes);
    return path;
}

// Wraps the details in an unsigned request. The size is passed along because serialised messages
// may contain zero bytes, at which a conversion from a plain C string would stop.
QByteArray RequestBytes(const payments::PaymentDetails& details)
{
    const std::string bytes = Serialized(UnsignedRequest(details));
    return QByteArray(bytes.data(), static_cast<int>(bytes.size()));
}

// An unsigned request paying 1000000 to address 1, serialised to exactly
// size bytes through the length of its memo.
QByteArray RequestOfSize(int size)
{
    // The first try has a memo as long as the whole request, so it comes out too large by the
    // fixed overhead; the loop then shortens the memo until the size fits. Around 50000 bytes one
    // letter less is one byte less, as the length prefixes keep their width. Where a prefix
    // shrinks too, a size can be skipped, and the result is then empty.
    DetailsFields fields;
    fields.outputs = {{KeyHashScript(1), 1000000}};
    for (int memo = size; memo > 0; --memo) {
        fields.memo = std::string(static_cast<size_t>(memo), 'm');
        const QByteArray bytes = RequestBytes(MakeDetails(fields));
        if (bytes.size() == size) return bytes;
        if (bytes.size() < size) break;
    }
    return QByteArray();
}

// The tag ends up in the error text, which tells the texts of a test apart: tag "1" gives "Invalid
// payment address notanaddress1".
QString InvalidAddressURI(const QString& tag) { return "yeltcoin:notanaddress" + tag; }

// Sees the events that reach it.
class EventSeer : public QObject
{
public:
    // Qt calls this only for events that no event filter has consumed, so a type missing from seen
    // was stopped on the way.
    bool event(QEvent* e) override
    {
        seen.append(e->type());
        return QObject::event(e);
    }
    QList<QEvent::Type> seen;
};

} // namespace

// Qt Test runs the private slots in the order they are declared, once for each row of the matching
// _data() function. Sender and receiver live in one process and one thread here: a hand-off is
// read only when a test lets the event loop run, which the QTRY_ macros and qWait() do. Arguments,
// saved texts, mocked time, the root store and the runtime directory are shared by all tests, so a
// test that changes one has to see that it is put back.
class PaymentServerTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The order matters: the directory has to exist and g_dataDir has to be set before UseArgs()
    // reads it, and the arguments are in place before the chain is chosen.
    void initTestCase()
    {
        g_dataDir = TempRoot() + "/datadir";
        QVERIFY(QDir().mkpath(g_dataDir));
        UseArgs({});
        SelectChainParams("regtest");
        // Short, so that the rows in which a client stalls end soon, yet long enough for a
        // hand-off within the same process.
        PaymentServer::TEST_setHandOffReceiveTimeoutMs(300);
    }

    // Runs after each row, also after one that failed and returned early. It undoes what tests
    // commonly change: the longer time-out of the stalled-connection test, texts still saved,
    // extra arguments, and the mocked clock of expiry(), which 0 switches off.
    void cleanup()
    {
        PaymentServer::TEST_setHandOffReceiveTimeoutMs(300);
        DrainSavedTexts();
        UseArgs({});
        SetMockedTime(0);
    }

    // Pins the full list of signals, slots and their order. Adding, renaming or reordering one
    // makes this fail, as does a changed parameter type.
    void signalsAndSlotsInOrder()
    {
        // Starting at methodOffset() leaves out what QObject brings. The signatures are in moc's
        // normalised form: const references appear as plain types and unsigned int as uint.
        const QMetaObject& meta = PaymentServer::staticMetaObject;
        QStringList methods;
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
            methods << QString::fromLatin1(meta.method(i).methodSignature());
        QCOMPARE(methods, QStringList({"receivedPaymentRequest(SendCoinsRecipient)", "receivedPaymentACK(QString)",
                                       "message(QString,QString,uint)", "uiReady()",
                                       "fetchPaymentACK(CWallet*,SendCoinsRecipient,QByteArray)",
                                       "handleURIOrFile(QString)", "handleURIConnection()",
                                       "netRequestFinished(QNetworkReply*)",
                                       "reportSslErrors(QNetworkReply*,QList<QSslError>)",
                                       "handlePaymentACK(QString)"}));
    }

    // --- checks ---

    void sizeAndAmountLimits_data()
    {
        // One column of values serves both checks. The size limit is 50000 and the amount limit
        // 134400000000000000, both inclusive, so a value such as 50001 fails the first and passes
        // the second.
        QTest::addColumn<qint64>("value");
        QTest::addColumn<bool>("sizeOk");
        QTest::addColumn<bool>("amountOk");
        QTest::newRow("0") << qint64(0) << true << true;
        QTest::newRow("50000") << qint64(50000) << true << true;
        QTest::newRow("50001") << qint64(50001) << false << true;
        // At 100000000 units to the coin this is 1344000000 coins. The next row adds a single unit
        // and has to fail.
        QTest::newRow("largest amount") << qint64(134400000000000000LL) << false << true;
        QTest::newRow("past the largest amount") << qint64(134400000000000001LL) << false << false;
        // The size check is an upper bound only, so a negative size passes it; the amount check
        // has a lower bound at 0 as well.
        QTest::newRow("-1") << qint64(-1) << true << false;
    }

    void sizeAndAmountLimits()
    {
        QFETCH(qint64, value);
        QFETCH(bool, sizeOk);
        QFETCH(bool, amountOk);
        QCOMPARE(PaymentServer::verifySize(value), sizeOk);
        QCOMPARE(PaymentServer::verifyAmount(value), amountOk);
    }

    void expiry_data()
    {
        // The column is signed so that -1 can mean that the field is left out. This is why the
        // negative row uses -2.
        QTest::addColumn<qint64>("expires"); // -1: absent
        QTest::addColumn<bool>("expired");
        const qint64 now = 1700000000;
        QTest::newRow("absent") << qint64(-1) << false;
        // A request is still good in the very second it names: 1700000000 at a clock of 1700000000
        // has not expired, 1699999999 has.
        QTest::newRow("this second") << now << false;
        QTest::newRow("a second ago") << now - 1 << true;
        QTest::newRow("in a second") << now + 1 << false;
        // Zero is a time long past and not a way to say "no expiry"; only an absent field means
        // that.
        QTest::newRow("zero") << qint64(0) << true;
        // Stored in the unsigned field, -2 becomes 18446744073709551614. Read as unsigned it would
        // lie far in the future; the expected result needs it read as signed, and so before now.
        QTest::newRow("negative as signed") << qint64(-2) << true;
    }

    void expiry()
    {
        QFETCH(qint64, expires);
        QFETCH(bool, expired);
        // The same second as now in the data function. The rows one second to either side depend
        // on the two being equal.
        SetMockedTime(1700000000);
        DetailsFields fields;
        if (expires != -1) fields.expires = static_cast<uint64_t>(expires);
        QCOMPARE(PaymentServer::verifyExpired(MakeDetails(fields)), expired);
    }

    void network_data()
    {
        QTest::addColumn<QString>("network"); // "-": absent
        QTest::addColumn<bool>("ours");
        QTest::newRow("regtest") << "regtest" << true;
        // A request without the field counts as one for main, the message's default, and the tests
        // run on regtest. So absence is a mismatch, not a wildcard.
        QTest::newRow("absent reads main") << "-" << false;
        QTest::newRow("main") << "main" << false;
        QTest::newRow("test") << "test" << false;
    }

    void network()
    {
        QFETCH(QString, network);
        QFETCH(bool, ours);
        DetailsFields fields;
        // DetailsFields names regtest unless told otherwise, so the absent case has to clear the
        // field with nullopt; leaving it alone would test the regtest row twice.
        fields.network = network == "-" ? std::nullopt : std::optional<std::string>(network.toStdString());
        QCOMPARE(PaymentServer::verifyNetwork(MakeDetails(fields)), ours);
    }

    // Each row names a kind, which processing() turns into a request. The text column has two
    // uses: the expected address list where the request is accepted, the expected message where it
    // is refused.
    void processing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("text"); // the message, or (accepted) the address list
        QTest::addColumn<qint64>("amount");
        const qint64 max = 134400000000000000LL;
        QTest::newRow("one output") << "one" << true << KeyHashAddress(1) << qint64(1000000);
        // Addresses are joined with an HTML line break in the order of the outputs, and the
        // amounts are added: 1000000 + 2000000 = 3000000.
        QTest::newRow("two outputs") << "two" << true << KeyHashAddress(1) + "<br />" + KeyHashAddress(2)
                                     << qint64(3000000);
        // A request that asks for nothing is accepted with an empty address and amount 0. The
        // network and expiry rows rely on this: they have no outputs either, so their refusal can
        // only come from the field they set.
        QTest::newRow("no outputs") << "none" << true << "" << qint64(0);
        QTest::newRow("zero amount is dust") << "zero" << false
                                             << "Requested payment amount of 0.00000000 YQC is too small (considered dust)."
                                             << qint64(0);
        QTest::newRow("above the range") << "above" << false << "Invalid payment request." << qint64(0);
        // The amount has just its top bit set, which as a signed 64-bit number is the smallest one
        // there is.
        QTest::newRow("negative as signed") << "negative" << false << "Invalid payment request." << qint64(0);
        // Both outputs are within the range by themselves; only their total, the largest amount
        // plus 1000000, is not. The check therefore has to cover the running sum too.
        QTest::newRow("sum above the range") << "sum" << false << "Invalid payment request." << qint64(0);
        QTest::newRow("largest amount") << "max" << true << KeyHashAddress(1) << max;
        QTest::newRow("custom script, unverified")
            << "custom" << false << "Unverified payment requests to custom payment scripts are unsupported."
            << qint64(0);
        QTest::newRow("other network") << "network" << false << "Payment request network doesn't match client network."
                                       << qint64(0);
        QTest::newRow("expired") << "expired" << false << "Payment request expired." << qint64(0);
        QTest::newRow("no request") << "empty" << false << "Payment request is not initialized." << qint64(0);
    }

    // Builds the request for one kind, sends it through serialising and parsing as a received one
    // would be, and checks either the recipient or the single error message.
    void processing()
    {
        QFETCH(QString, kind);
        QFETCH(bool, accepted);
        QFETCH(QString, text);
        QFETCH(qint64, amount);
        // Unsigned, as the amounts in a request are, so that max + 1 and the negative row's bit
        // pattern can be written as they are.
        const uint64_t max = 134400000000000000ULL;
        DetailsFields fields;
        // Holds markup on purpose. The memo comes from the merchant, and the recipient's message
        // must carry it escaped, so that it shows as text and is not taken as formatting.
        fields.memo = "<b>Thanks</b> & more";
        if (kind == "one") fields.outputs = {{KeyHashScript(1), 1000000}};
        if (kind == "two") fields.outputs = {{KeyHashScript(1), 1000000}, {KeyHashScript(2), 2000000}};
        if (kind == "zero") fields.outputs = {{KeyHashScript(1), 0}};
        if (kind == "above") fields.outputs = {{KeyHashScript(1), max + 1}};
        if (kind == "negative") fields.outputs = {{KeyHashScript(1), 0x8000000000000000ull}};
        if (kind == "sum") fields.outputs = {{KeyHashScript(1), max}, {KeyHashScript(2), 1000000}};
        if (kind == "max") fields.outputs = {{KeyHashScript(1), max}};
        if (kind == "custom") fields.outputs = {{std::string("\x51", 1), 1000000}};
        if (kind == "network") fields.network = "test";
        // One second after the epoch, so expired by the real clock; no mocked time is needed.
        if (kind == "expired") fields.expires = 1;

        OptionsModel options;
        PaymentServer server(nullptr, false);
        server.attachOptionsModel(&options);
        Recorder record(server);
        PaymentRequestPlus request;
        // The "empty" kind leaves the request as constructed, never parsed, which is what "not
        // initialized" means here.
        if (kind != "empty") QVERIFY(request.parse(RequestBytes(MakeDetails(fields)).toStdString()));
        SendCoinsRecipient recipient;
        QCOMPARE(server.processPaymentRequest(request, recipient), accepted);
        if (accepted) {
            QVERIFY(record.messages.isEmpty());
            QCOMPARE(recipient.address, text);
            QCOMPARE(recipient.amount, CAmount(amount));
            QCOMPARE(recipient.message, QStringLiteral("&lt;b&gt;Thanks&lt;/b&gt; &amp; more"));
            // The request is unsigned, so there must be no merchant name that a user could take
            // for a verified identity.
            QVERIFY(recipient.verifiedMerchant.isEmpty());
            QVERIFY(recipient.label.isEmpty());
            QVERIFY(recipient.paymentRequest.hasRequiredFields());
        } else {
            // Exactly one message: a refusal stops at the first failed check and does not report
            // further ones.
            QCOMPARE(record.messages.size(), 1);
            QCOMPARE(record.messages[0].text, text);
            QCOMPARE(record.messages[0].style, unsigned(MSGSTYLE_ERROR));
        }
    }

    // The counterpart of the "custom" row: the same one-byte script is accepted once the request
    // is signed by a merchant whose chain ends at a loaded root.
    void customScriptOfAVerifiedMerchant()
    {
        // Has to come before LoadRootCAs(), which takes the root file from this argument.
        UseArgs({"-rootcertificates=" + PkiFile("root.pem")});
        PaymentServer::LoadRootCAs();
        DetailsFields fields;
        fields.outputs = {{std::string("\x51", 1), 1000000}, {KeyHashScript(3), 2000000}};
        const std::string bytes = Serialized(
            SignedRequest(MakeDetails(fields), "x509+sha256", {"leaf-ec", "intermediate"}, "leaf-ec", "sha256"));
        OptionsModel options;
        PaymentServer server(nullptr, false);
        server.attachOptionsModel(&options);
        Recorder record(server);
        PaymentRequestPlus request;
        QVERIFY(request.parse(bytes));
        SendCoinsRecipient recipient;
        QVERIFY(server.processPaymentRequest(request, recipient));
        // Shows that the chain was really verified. Without that the custom script would have been
        // refused.
        QCOMPARE(recipient.verifiedMerchant, QStringLiteral("ec-merchant.example"));
        // The custom output has no address to show, so only the second output's appears, while the
        // amount still counts both: 1000000 + 2000000 = 3000000.
        QCOMPARE(recipient.address, KeyHashAddress(3));
        QCOMPARE(recipient.amount, CAmount(3000000));
        // Replaces the roots with an empty store, so that no later test sees a signed request
        // verified by accident.
        PaymentServer::LoadRootCAs(X509_STORE_new());
    }

    // The request is the "one" kind that processing() accepts. All that differs is the missing
    // attachOptionsModel(), and the refusal is silent: false, and no message.
    void nothingWithoutOptionsModel()
    {
        DetailsFields fields;
        fields.outputs = {{KeyHashScript(1), 1000000}};
        PaymentServer server(nullptr, false);
        Recorder record(server);
        PaymentRequestPlus request;
        QVERIFY(request.parse(RequestBytes(MakeDetails(fields)).toStdString()));
        SendCoinsRecipient recipient;
        QVERIFY(!server.processPaymentRequest(request, recipient));
        QVERIFY(record.messages.isEmpty());
    }

    void requestFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("read");
        // The limit is inclusive: 50000 bytes are read, one more is not.
        QTest::newRow("50000 bytes") << "50000" << true;
        QTest::newRow("50001 bytes") << "50001" << false;
        QTest::newRow("missing") << "missing" << false;
        QTest::newRow("garbage") << "garbage" << false;
        // /dev/zero never ends, so reading it until the end would not return. It has to be refused
        // for what it is, as a device does not report a useful size.
        QTest::newRow("a device") << "device" << false;
        QTest::newRow("a directory") << "directory" << false;
    }

    void requestFiles()
    {
        QFETCH(QString, kind);
        QFETCH(bool, read);
        QString path;
        if (kind == "50000" || kind == "50001") {
            const QByteArray bytes = RequestOfSize(kind.toInt());
            // RequestOfSize() gives an empty array if it cannot hit the size, and the row would
            // then pass or fail for the wrong reason.
            QCOMPARE(bytes.size(), kind.toInt());
            path = WriteFile("request.dat", bytes);
        } else if (kind == "missing") {
            path = TempRoot() + "/no-such-request";
        } else if (kind == "garbage") {
            path = WriteFile("garbage.dat", "\xff\xff\xff");
        } else if (kind == "device") {
            path = "/dev/zero";
        } else {
            path = TempRoot();
        }
        PaymentRequestPlus request;
        QCOMPARE(PaymentServer::readPaymentRequestFromFile(path, request), read);
        // A failed read must leave the request without content, so that a caller cannot go on with
        // half of one.
        QCOMPARE(request.hasRequiredFields(), read);
    }

    // --- dispatch ---

    void textsWaitForTheWindowThenGoOnceInOrder()
    {
        // The server exists before the command line is parsed and still finds text A at uiReady(),
        // because saved texts belong to the process. Texts given to handleURIOrFile() before that
        // call queue up behind it.
        PaymentServer server(nullptr, false);
        Recorder record(server);
        ParseCommandLine({InvalidAddressURI("A")});
        server.handleURIOrFile(InvalidAddressURI("B"));
        server.handleURIOrFile("yeltcoin:" + KeyHashAddress(7) + "?amount=1");
        server.handleURIOrFile(InvalidAddressURI("C"));
        QVERIFY(record.messages.isEmpty());
        QVERIFY(record.recipients.isEmpty());

        server.uiReady();
        // Three of the four texts are invalid and make messages; the one with a good address makes
        // the recipient. The amount=1 in it is one coin, 100000000 units.
        QCOMPARE(record.messages.size(), 3);
        QCOMPARE(record.messages[0].text, "Invalid payment address notanaddressA");
        QCOMPARE(record.messages[1].text, "Invalid payment address notanaddressB");
        QCOMPARE(record.messages[2].text, "Invalid payment address notanaddressC");
        QCOMPARE(record.recipients.size(), 1);
        QCOMPARE(record.recipients[0].address, KeyHashAddress(7));
        QCOMPARE(record.recipients[0].amount, CAmount(100000000));

        // Handled once: a second server finds nothing saved.
        PaymentServer later(nullptr, false);
        Recorder laterRecord(later);
        later.uiReady();
        QVERIFY(laterRecord.messages.isEmpty());
        // Live now: a text is handled at once.
        server.handleURIOrFile(InvalidAddressURI("D"));
        QCOMPARE(record.messages.size(), 4);
    }

    // An empty title means that no message may appear, an empty address that no recipient is
    // handed on, and an empty logged that the log is not looked at.
    void dispatch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title"); // empty: no message
        QTest::addColumn<QString>("message");
        QTest::addColumn<unsigned>("style");
        QTest::addColumn<QString>("address"); // of the recipient handed on, if any
        QTest::addColumn<QString>("logged");
        const QString uriHandling = "URI handling";
        const QString badFetchUrl = "Payment request fetch URL is invalid: ";
        QTest::newRow("payment URI") << "yeltcoin:" + KeyHashAddress(4) << "" << "" << 0u << KeyHashAddress(4) << "";
        // The prefix is matched without regard to case, as URI schemes are.
        QTest::newRow("capital prefix") << "YELTCOIN:" + KeyHashAddress(4) << "" << "" << 0u << KeyHashAddress(4) << "";
        QTest::newRow("bad amount") << "yeltcoin:" + KeyHashAddress(4) + "?amount=1.2.3" << uriHandling
                                    << "URI cannot be parsed! This can be caused by an invalid Yeltcoin address or "
                                       "malformed URI parameters."
                                    << unsigned(MSGSTYLE_ICON_WARNING) << "" << "";
        QTest::newRow("invalid address") << "yeltcoin:xyz" << uriHandling << "Invalid payment address xyz"
                                         << unsigned(MSGSTYLE_ERROR) << "" << "";
        QTest::newRow("https fetch, address ignored")
            << "yeltcoin:" + KeyHashAddress(4) + "?r=https%3A%2F%2F127.0.0.1%3A9%2Fr" << "" << "" << 0u << ""
            << "fetchRequest(https://127.0.0.1:9/r)";
        QTest::newRow("http fetch") << "yeltcoin:?r=http://127.0.0.1:9/r" << "" << "" << 0u << ""
                                    << "fetchRequest(http://127.0.0.1:9/r)";
        // An outside text must not make the wallet open local files. The URL is refused before any
        // read, with a warning for the user and a line in the log.
        QTest::newRow("file from outside") << "yeltcoin:?r=file%3A%2F%2F%2Fetc%2Fpasswd" << uriHandling
                                           << badFetchUrl + "file:///etc/passwd" << unsigned(MSGSTYLE_ICON_WARNING)
                                           << "" << "Invalid URL: file:///etc/passwd";
        QTest::newRow("ftp") << "yeltcoin:?r=ftp://127.0.0.1/r" << uriHandling << badFetchUrl + "ftp://127.0.0.1/r"
                             << unsigned(MSGSTYLE_ICON_WARNING) << "" << "";
        QTest::newRow("data URL") << "yeltcoin:?r=data:,x" << uriHandling << badFetchUrl + "data:,x"
                                  << unsigned(MSGSTYLE_ICON_WARNING) << "" << "";
        QTest::newRow("not a URL") << "yeltcoin:?r=http%3A%2F%2F%5B" << uriHandling << badFetchUrl
                                   << unsigned(MSGSTYLE_ICON_WARNING) << "" << "";
        QTest::newRow("empty text") << "" << "" << "" << 0u << "" << "";
        // A text that is neither a payment URI nor an existing file is passed over without a
        // message, unlike a file that exists but cannot be read as a request.
        QTest::newRow("no such file") << "no-such-file" << "" << "" << 0u << "" << "";
        // A relative name, while dispatch() writes the file under TempRoot(). This row and the
        // last one need that folder to be the working directory.
        QTest::newRow("unreadable file") << "garbage.dat" << "Payment request file handling"
                                         << "Payment request file cannot be read! This can be caused by an invalid "
                                            "payment request file."
                                         << unsigned(MSGSTYLE_ICON_WARNING) << "" << "";
        QTest::newRow("request file") << "request.dat" << "" << "" << 0u << KeyHashAddress(5) << "";
    }

    void dispatch()
    {
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(unsigned, style);
        QFETCH(QString, address);
        QFETCH(QString, logged);
        DetailsFields fields;
        fields.outputs = {{KeyHashScript(5), 1000000}};
        // Both files are written for every row; just the two rows that name them use them.
        WriteFile("request.dat", RequestBytes(MakeDetails(fields)));
        WriteFile("garbage.dat", "\xff\xff");

        OptionsModel options;
        PaymentServer server(nullptr, false);
        server.attachOptionsModel(&options);
        Recorder record(server);
        // From here on texts are handled within the call, so the lists can be compared right after
        // handleURIOrFile() without waiting. The log capture starts after it and so concerns this
        // text alone.
        server.uiReady();
        LogCapture log;
        server.handleURIOrFile(text);
        if (title.isEmpty()) {
            QVERIFY(record.messages.isEmpty());
        } else {
            QCOMPARE(record.messages.size(), 1);
            QCOMPARE(record.messages[0].title, title);
            QVERIFY2(record.messages[0].text.startsWith(message), qPrintable(record.messages[0].text));
            QCOMPARE(record.messages[0].style, style);
        }
        QCOMPARE(record.recipients.size(), address.isEmpty() ? 0 : 1);
        if (!address.isEmpty()) QCOMPARE(record.recipients[0].address, address);
        if (!logged.isEmpty()) QVERIFY2(log.contains(logged), qPrintable(log.lines().join('\n')));
    }

    // A "file:" URL in "r=" is honoured only for a text the dialog has noted just before. The test
    // follows that mark: it allows one use, belongs to one exact text, survives a different text,
    // and does not lift the checks on the file itself.
    void fileURLOnlyFromTheOpenURIDialog()
    {
        DetailsFields fields;
        fields.outputs = {{KeyHashScript(6), 1000000}};
        // The space in the name checks that the path survives the encoding into the URI and back.
        const QString path = WriteFile("picked request.dat", RequestBytes(MakeDetails(fields)));
        const QString big = WriteFile("big.dat", RequestOfSize(50001));
        const auto uriOf = [](const QString& file) {
            return "yeltcoin:?r=" + QString::fromLatin1(QUrl::fromLocalFile(file).toString().toUtf8().toPercentEncoding());
        };

        OptionsModel options;
        PaymentServer server(nullptr, false);
        server.attachOptionsModel(&options);
        Recorder record(server);
        server.uiReady();

        // From the dialog: fetched.
        PaymentServer::noteTextFromOpenURIDialog(uriOf(path));
        server.handleURIOrFile(uriOf(path));
        // The request arrives through the event loop and not within handleURIOrFile(), hence the
        // wait.
        QTRY_COMPARE(record.recipients.size(), 1);
        QCOMPARE(record.recipients[0].address, KeyHashAddress(6));
        QVERIFY(record.messages.isEmpty());

        // The same text again, from anywhere else: refused.
        server.handleURIOrFile(uriOf(path));
        QCOMPARE(record.messages.size(), 1);
        QVERIFY(record.messages[0].text.startsWith("Payment request fetch URL is invalid: file:"));

        // A text the dialog did not accept is not marked by one it did.
        PaymentServer::noteTextFromOpenURIDialog(uriOf(path));
        // Refused for its URL and not for its size, which shows that the mark is checked before
        // the file is looked at. The mark noted for the other text is still there afterwards.
        server.handleURIOrFile(uriOf(big));
        QCOMPARE(record.messages.size(), 2);
        QVERIFY(record.messages[1].text.startsWith("Payment request fetch URL is invalid: file:"));
        server.handleURIOrFile(uriOf(path)); // uses up the mark

        // From the dialog, but not a plain file, or too large.
        PaymentServer::noteTextFromOpenURIDialog(uriOf("/dev/zero"));
        server.handleURIOrFile(uriOf("/dev/zero"));
        QCOMPARE(record.messages.size(), 3);
        // The mark lets the URL pass, and the device then fails as a file. The different title
        // shows which of the two checks refused it.
        QCOMPARE(record.messages[2].title, QStringLiteral("Payment request file handling"));
        PaymentServer::noteTextFromOpenURIDialog(uriOf(big));
        server.handleURIOrFile(uriOf(big));
        QCOMPARE(record.messages.size(), 4);
        QCOMPARE(record.messages[3].text,
                 "Payment request " + QUrl::fromLocalFile(big).toString() + " is too large (50001 bytes, allowed 50000 bytes).");
        // The first recipient is from the start of the test, the second from the text that used up
        // the mark above. Its fetch was still under way, so it may arrive only here.
        QTRY_COMPARE(record.recipients.size(), 2);
    }

    void fileOpenEvents()
    {
        DetailsFields fields;
        fields.outputs = {{KeyHashScript(8), 1000000}};
        const QString path = WriteFile("opened.dat", RequestBytes(MakeDetails(fields)));
        EventSeer parent;
        OptionsModel options;
        // Created on the heap because the parent owns it and deletes it. The server gets to see
        // the parent's events before the parent does.
        auto* server = new PaymentServer(&parent, false);
        server->attachOptionsModel(&options);
        Recorder record(*server);
        server->uiReady();

        // sendEvent() delivers within the call, and a file name is read directly, so the recipient
        // is there when it returns.
        QFileOpenEvent byName(path);
        QVERIFY(QCoreApplication::sendEvent(&parent, &byName));
        QCOMPARE(record.recipients.size(), 1);
        QFileOpenEvent byUrl(QUrl("yeltcoin:" + KeyHashAddress(9)));
        QVERIFY(QCoreApplication::sendEvent(&parent, &byUrl));
        QCOMPARE(record.recipients.size(), 2);
        QCOMPARE(record.recipients[1].address, KeyHashAddress(9));
        // Braces, because with round brackets this line would declare a function. An event with
        // neither file nor URL is consumed too, without a recipient or a message.
        QFileOpenEvent empty{QString()};
        QVERIFY(QCoreApplication::sendEvent(&parent, &empty));
        QCOMPARE(record.recipients.size(), 2);
        QVERIFY(record.messages.isEmpty());
        // Consumed: none of them reached the object; others do.
        QVERIFY(!parent.seen.contains(QEvent::FileOpen));
        // The server may only take file-open events. An event of another type has to go through to
        // the object.
        QEvent other(QEvent::User);
        QCoreApplication::sendEvent(&parent, &other);
        QVERIFY(parent.seen.contains(QEvent::User));
    }

    // --- hand-off ---

    void handOffMessage_data()
    {
        // A hand-off is a four-byte length, high byte first, counting bytes and not characters,
        // followed by that much UTF-16, high byte first. In the first row the length 4 covers two
        // letters of two bytes each. Literals are split before a letter such as "a" because it
        // would otherwise be read as part of the hex escape.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("result"); // 0 incomplete, 1 complete, 2 invalid
        QTest::addColumn<QString>("text");
        QTest::newRow("two letters") << QByteArray("\x00\x00\x00\x04\x00" "a\x00" "b", 8) << 1 << "ab";
        // One character outside the basic plane takes two UTF-16 units, so its length is 4 like
        // that of two letters.
        QTest::newRow("beyond the basic plane") << QByteArray("\x00\x00\x00\x04\xd8\x3d\xde\x00", 8) << 1
                                                << QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::newRow("empty") << QByteArray("\x00\x00\x00\x00", 4) << 1 << "";
        // The length with all bits set marks a null string, as distinct from the empty one above
        // with length 0.
        QTest::newRow("null") << QByteArray("\xff\xff\xff\xff", 4) << 1 << QString();
        // The text ends after six bytes; the seventh is not part of it and does not make the
        // hand-off invalid.
        QTest::newRow("bytes after it") << QByteArray("\x00\x00\x00\x02\x00" "a\x00", 7) << 1 << "a";
        QTest::newRow("length cut") << QByteArray("\x00\x00\x00", 3) << 0 << "";
        QTest::newRow("text cut") << QByteArray("\x00\x00\x00\x04\x00" "a\x00", 7) << 0 << "";
        // The length 0x00100000, 1048576 bytes, is the largest accepted, so the decoder merely
        // waits for more. The next row has 1048578 and is invalid from its length alone, before
        // any text is held.
        QTest::newRow("the longest") << QByteArray("\x00\x10\x00\x00", 4) << 0 << "";
        QTest::newRow("one byte too long") << QByteArray("\x00\x10\x00\x02", 4) << 2 << "";
        // UTF-16 takes two bytes a unit, so no text has an odd length, and waiting for more bytes
        // could not mend it.
        QTest::newRow("odd length") << QByteArray("\x00\x00\x00\x01\x00", 5) << 2 << "";
    }

    void handOffMessage()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, result);
        QFETCH(QString, text);
        // A value decode() would not produce, to show that the output is written only for a
        // complete hand-off.
        QString read = QStringLiteral("untouched");
        QCOMPARE(int(PaymentHandOff::decode(bytes, &read)), result);
        if (result != 1) {
            QCOMPARE(read, QStringLiteral("untouched"));
            return;
        }
        QCOMPARE(read, text);
        // QString compares null and empty as equal, so the comparison above cannot tell these rows
        // apart.
        QCOMPARE(read.isNull(), text.isNull());
        // Encoding the text must give back the same bytes. It is a prefix check because one row
        // has a byte after its text.
        QVERIFY(bytes.startsWith(PaymentHandOff::encode(text)));
    }

    // The socket takes payment texts, so other users must not reach it. Both its place and its
    // permission bits are checked: none may be set for group or others.
    void socketIsUserOnlyInTheRuntimeDirectory()
    {
        const QString name = PaymentServer::ipcServerName();
        QVERIFY(name.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/MarluneQt"));
        PaymentServer server(nullptr, true);
        const QFileInfo socket(name);
        QVERIFY(socket.exists());
        QCOMPARE(socket.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                         QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
    }

    void twoTextsOverTwoConnectionsInOrder()
    {
        PaymentServer running(nullptr, true);
        Recorder record(running);

        // The option and the name of a missing file make no message, so the two URIs are all that
        // is counted.
        ParseCommandLine({"-min", InvalidAddressURI("1"), "no-such-file-here", InvalidAddressURI("2")});
        // Returns although the receiver has not run its loop yet: the system takes the connections
        // and the bytes, and the receiver reads them later.
        QCOMPARE(PaymentServer::ipcSendCommandLine(), PaymentServer::HandOff::HandedOver);
        running.uiReady();
        QTRY_COMPARE(record.messages.size(), 2);
        QCOMPARE(record.messages[0].text, "Invalid payment address notanaddress1");
        QCOMPARE(record.messages[1].text, "Invalid payment address notanaddress2");
        // The sender still holds its texts.
        DrainSavedTexts();
    }

    // First there is nothing to send, then a text but nobody listening. Both mean that the caller
    // has to start as an instance of its own, unlike Lost.
    void notHandedOverWithoutTextsOrInstance()
    {
        QCOMPARE(PaymentServer::ipcSendCommandLine(), PaymentServer::HandOff::NotHandedOver);
        ParseCommandLine({InvalidAddressURI("x")});
        QCOMPARE(PaymentServer::ipcSendCommandLine(), PaymentServer::HandOff::NotHandedOver);
    }

    void dataDirectoriesSideBySide()
    {
        const QString otherDir = TempRoot() + "/otherdir";
        QVERIFY(QDir().mkpath(otherDir));
        // The socket's name comes from the data directory in force, so the other server has to be
        // built while these arguments hold and the second one after going back.
        UseArgs({}, otherDir);
        const QString otherName = PaymentServer::ipcServerName();
        PaymentServer other(nullptr, true);
        Recorder otherRecord(other);
        UseArgs({});
        QVERIFY(PaymentServer::ipcServerName() != otherName);
        PaymentServer ours(nullptr, true);
        Recorder ourRecord(ours);
        QVERIFY(QFileInfo::exists(otherName));

        ParseCommandLine({InvalidAddressURI("ours")});
        QCOMPARE(PaymentServer::ipcSendCommandLine(), PaymentServer::HandOff::HandedOver);
        // The text is still saved in this process. Without draining it ours.uiReady() would handle
        // the saved copy itself, and the test would pass even if nothing had come over the socket.
        DrainSavedTexts();
        ours.uiReady();
        other.uiReady();
        QTRY_COMPARE(ourRecord.messages.size(), 1);
        // A text that went to the wrong server would arrive through the loop as well, so the loop
        // has to run a little before its absence means anything.
        QTest::qWait(50);
        QVERIFY(otherRecord.messages.isEmpty());
    }

    // Neither the start nor the end of a second server may remove or take over the first one's
    // socket. The inner block below covers both, and the text sent afterwards must still reach the
    // first.
    void runningInstanceKeepsItsSocket()
    {
        PaymentServer running(nullptr, true);
        Recorder record(running);
        // A second instance of the same data directory starts its server
        // before it meets the data-directory lock.
        { PaymentServer second(nullptr, true); }
        ParseCommandLine({InvalidAddressURI("still")});
        QCOMPARE(PaymentServer::ipcSendCommandLine(), PaymentServer::HandOff::HandedOver);
        DrainSavedTexts();
        running.uiReady();
        QTRY_COMPARE(record.messages.size(), 1);
    }

    void deadSocketIsReplaced()
    {
        // What a crashed instance leaves behind answers no connection.
        QFile leftOver(PaymentServer::ipcServerName());
        QVERIFY(leftOver.open(QIODevice::WriteOnly));
        leftOver.close();
        PaymentServer running(nullptr, true);
        Recorder record(running);
        // Called before the text is saved, so this server does not pick the text up from the
        // process; the message can only come over the socket.
        running.uiReady();
        ParseCommandLine({InvalidAddressURI("after")});
        QCOMPARE(PaymentServer::ipcSendCommandLine(), PaymentServer::HandOff::HandedOver);
        QTRY_COMPARE(record.messages.size(), 1);
    }

    void lostHandOffIsReported()
    {
        // Takes connections and never reads: the text cannot all go out.
        QLocalServer silent;
        QVERIFY(silent.listen(PaymentServer::ipcServerName()));
        // The prefix has 9 characters, so the text has MAX_TEXT_BYTES / 2 characters and, at two
        // bytes each, exactly the largest size allowed. It has to be that long, since a short text
        // would fit in the system's buffers and count as sent without being read.
        ParseCommandLine({"yeltcoin:" + QString(int(PaymentHandOff::MAX_TEXT_BYTES / 2) - 9, QLatin1Char('a'))});
        // Different from NotHandedOver: an instance did answer and may have part of the text, so
        // the sender cannot know what became of it.
        QCOMPARE(PaymentServer::ipcSendCommandLine(), PaymentServer::HandOff::Lost);
    }

    void receiverDropsWhatIsNoHandOff_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("closeAfter");
        // With closeAfter the client hangs up itself. In the other rows it stays connected, and
        // the receiver has to end the connection.
        QTest::newRow("nothing, closed") << QByteArray() << true;
        QTest::newRow("half a length, closed") << QByteArray("\x00\x00", 2) << true;
        QTest::newRow("part of the text, closed") << QByteArray("\x00\x00\x00\x04\x00", 5) << true;
        // The bytes are a valid beginning, so only the time-out of 300 ms can end this one. The
        // two rows after it are wrong by their length and need no wait.
        QTest::newRow("part of the text, stalled") << QByteArray("\x00\x00\x00\x04\x00", 5) << false;
        QTest::newRow("too long") << QByteArray("\x00\x20\x00\x02", 4) << false;
        QTest::newRow("odd length") << QByteArray("\x00\x00\x00\x03\x00\x61\x00", 7) << false;
    }

    void receiverDropsWhatIsNoHandOff()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, closeAfter);
        PaymentServer running(nullptr, true);
        Recorder record(running);
        running.uiReady();
        QLocalSocket client;
        client.connectToServer(PaymentServer::ipcServerName());
        QVERIFY(client.waitForConnected(1000));
        client.write(bytes);
        // With nothing written there is nothing to wait for and the call returns false, which is
        // why the empty row is excused.
        QVERIFY(client.waitForBytesWritten(1000) || bytes.isEmpty());
        if (closeAfter) client.disconnectFromServer();
        // Dropped within the wait, and the server takes the next one.
        QTRY_VERIFY_WITH_TIMEOUT(client.state() == QLocalSocket::UnconnectedState, 5000);
        QVERIFY(record.messages.isEmpty());
        // The server was made ready before this text was saved, so the message counted below shows
        // that it still accepts connections after the bad one.
        ParseCommandLine({InvalidAddressURI("next")});
        QCOMPARE(PaymentServer::ipcSendCommandLine(), PaymentServer::HandOff::HandedOver);
        QTRY_COMPARE(record.messages.size(), 1);
    }

    void stalledConnectionLeavesTheLoopServing()
    {
        // Long enough that everything below but the last step comes first.
        PaymentServer::TEST_setHandOffReceiveTimeoutMs(5000);
        PaymentServer running(nullptr, true);
        Recorder record(running);
        running.uiReady();
        LogCapture log;
        const QString dropped = QStringLiteral("dropped an incomplete or invalid hand-off");
        QLocalSocket stalled;
        stalled.connectToServer(PaymentServer::ipcServerName());
        QVERIFY(stalled.waitForConnected(1000));
        // One byte of the four that make the length: not yet wrong, merely incomplete, so the
        // receiver has reason to wait for the rest.
        QCOMPARE(stalled.write(QByteArray(1, '\0')), qint64(1));
        QVERIFY(stalled.waitForBytesWritten(1000));

        // The loop goes on serving: a timer started now fires while the
        // stalled connection is still waited for.
        bool fired = false;
        // Noted at the moment the timer fires. If the server blocked while waiting, the 50 ms
        // timer would fire only after the 5000 ms time-out, with the drop already logged, and this
        // would be true.
        bool droppedFirst = false;
        QTimer::singleShot(50, this, [&] {
            fired = true;
            droppedFirst = log.contains(dropped);
        });
        // The limit is generous for slow machines; the order of the events is what is tested, not
        // their speed.
        QTRY_VERIFY_WITH_TIMEOUT(fired, 20000);
        QVERIFY(!droppedFirst);

        // A hand-off that comes meanwhile is handled at once.
        ParseCommandLine({InvalidAddressURI("meanwhile")});
        QCOMPARE(PaymentServer::ipcSendCommandLine(), PaymentServer::HandOff::HandedOver);
        QTRY_COMPARE_WITH_TIMEOUT(record.messages.size(), 1, 20000);
        QCOMPARE(record.messages[0].text, QStringLiteral("Invalid payment address notanaddressmeanwhile"));
        QVERIFY(!log.contains(dropped));
        // Together with the log check this shows that the second hand-off did not have to wait for
        // the first connection to end, nor ended it.
        QCOMPARE(stalled.state(), QLocalSocket::ConnectedState);

        // The stalled connection goes at its time-out, unread.
        QTRY_VERIFY_WITH_TIMEOUT(stalled.state() == QLocalSocket::UnconnectedState, 20000);
        QTRY_VERIFY(log.contains(dropped));
        // Still the one message from the good hand-off: the stalled connection's byte must not
        // turn into a text.
        QCOMPARE(record.messages.size(), 1);
    }

    // Follows the choice of the socket's folder: the runtime directory if private, else the
    // network's folder in the data directory, else none. An empty name then means no server and no
    // hand-off.
    void noPrivateDirectoryNoHandOff()
    {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        const QString netDir = g_dataDir + "/regtest";
        const auto privateOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        QFile::setPermissions(runtime, privateOnly | QFileDevice::ExeOther | QFileDevice::ReadOther);
        // The data directory is private: it takes the socket.
        QFile::setPermissions(netDir, privateOnly);
        QVERIFY(PaymentServer::ipcServerName().startsWith(netDir + "/MarluneQt"));
        // Neither is: no server (and no box: the instance runs on) and no
        // hand-off.
        QFile::setPermissions(netDir, privateOnly | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
        QVERIFY(PaymentServer::ipcServerName().isEmpty());
        SeenBox seen;
        auto answer = AnswerNextMessageBox(&seen);
        LogCapture log;
        { PaymentServer server(nullptr, true); }
        // Running without the hand-off is no reason to stop the user with a box; the log line is
        // all there is.
        QVERIFY(!seen.seen);
        QVERIFY(log.contains("neither the runtime nor the data directory is private"));
        ParseCommandLine({InvalidAddressURI("x")});
        QCOMPARE(PaymentServer::ipcSendCommandLine(), PaymentServer::HandOff::NotHandedOver);
        // The tests after this one need the runtime directory private again.
        QFile::setPermissions(runtime, privateOnly);
    }

    void folderWithoutRoomForTheNameIsPassedOver()
    {
        // A private runtime directory so deep that the socket's path would
        // not fit in a socket address.
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        // Starting below 100 characters it grows by 7 at a time to at least 100. With
        // "/MarluneQt", 10 more, the path has at least 110, and a socket address on Linux has room
        // for 108.
        QString deep = TempRoot() + "/deep";
        while (deep.size() < 100) deep += "/folder";
        QVERIFY(QDir().mkpath(deep));
        // Private, so that its length is the only thing that can rule it out.
        QFile::setPermissions(deep, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", deep.toLocal8Bit());
        const QString netDir = g_dataDir + "/regtest";
        QFile::setPermissions(netDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString name = PaymentServer::ipcServerName();
        QVERIFY2(name.startsWith(netDir + "/MarluneQt"), qPrintable(name));
        // Listening has to work at the name chosen instead, not just be announced.
        PaymentServer running(nullptr, true);
        QVERIFY(QFileInfo::exists(name));
        qputenv("XDG_RUNTIME_DIR", runtime);
        // Gives the group its access again, which leaves the folder not private, as the test
        // before left it.
        QFile::setPermissions(netDir, QFile::permissions(netDir) | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    }

    // --- lifetime ---

    void requestsOutliveTheServer()
    {
        DetailsFields fields;
        fields.outputs = {{KeyHashScript(1), 1000000}};
        fields.memo = "kept";
        // Declared outside the block, so that it outlives the server during whose life it was
        // parsed. Ending a server must not shut down the message library for requests still held.
        SendCoinsRecipient kept;
        {
            PaymentServer server(nullptr, false);
            QVERIFY(kept.paymentRequest.parse(RequestBytes(MakeDetails(fields)).toStdString()));
        }
        // The message library still works in full: defaults, descriptors,
        // and the reflection that names missing fields.
        QCOMPARE(kept.paymentRequest.getDetails().memo(), std::string("kept"));
        QCOMPARE(kept.paymentRequest.getDetails().network(), std::string("regtest"));
        // A bare message has the schema's default, while the request above says regtest because
        // the fixture sets it.
        QCOMPARE(payments::PaymentDetails().network(), std::string("main"));
        QCOMPARE(payments::PaymentRequest().pki_type(), std::string("none"));
        QCOMPARE(payments::PaymentRequest::descriptor()->full_name(), std::string("payments.PaymentRequest"));
        payments::PaymentRequest missing;
        // Empty input lacks the one required field, so parsing fails, and the next line has the
        // library name that field.
        QVERIFY(!missing.ParseFromString(std::string()));
        QCOMPARE(missing.InitializationErrorString(), std::string("serialized_payment_details"));
        // A new server after an earlier one has ended must find the library usable, and so must
        // copies of the old request.
        PaymentServer again(nullptr, false);
        PaymentRequestPlus fresh;
        QVERIFY(fresh.parse(RequestBytes(MakeDetails(fields)).toStdString()));
        SendCoinsRecipient copy = kept;
        QVERIFY(copy.paymentRequest.hasRequiredFields());
    }
};

// Supplies main() for the test class. As the class has Q_OBJECT and is defined in a source file,
// moc's output is included after it.
YELT_QT_TEST_MAIN(PaymentServerTests)
#include "paymentserver_tests.moc"
