// The payment server against a merchant on loopback, over HTTPS with the
// test PKI's roots: the fetch of a request and its headers, the size limit
// on 50000 and 50001 bytes and on a body that never ends, the payment with
// its media types, merchant data and refund output, the acknowledgement's
// memo, a garbage acknowledgement, an untrusted certificate, and a merchant
// that never answers; and against a merchant on a thread of its own, which
// sends as fast as it can: replies (requests and acknowledgements) cut off
// within one read past the limit, compressed bodies never inflated, and a
// merchant trickling its reply stopped at the deadline.
#include "common/payment_fixtures.h"
#include "common/qt_test.h"

#include <qt/optionsmodel.h>
#include <qt/paymentserver.h>
#include <qt/sendcoinsrecipient.h>

#include <consensus/chainparams.h>
#include <script/script.h>
#include <util/args.h>
#include <util/datadir.h>
#include <util/ui_interface.h>

#include <memory>

#include <QDir>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QUrl>

using namespace yelt_qttest;

namespace {

// Feeds a whole command line to the global argument store: the program name, regtest, a data
// directory under the temporary root and the test root certificate, then the extra arguments in
// the order given. The Fixture constructor calls it too, so each test starts from the same
// arguments.
void UseArgs(const QStringList& extra)
{
    std::vector<std::string> storage{"yeltcoin-qt", "-regtest",
                                     ("-datadir=" + TempRoot() + "/datadir").toStdString(),
                                     ("-rootcertificates=" + PkiFile("root.pem")).toStdString()};
    for (const QString& arg : extra) storage.push_back(arg.toStdString());
    // The array holds pointers into the strings of storage, so it is filled only once storage is
    // complete. A later push_back could move the strings and leave these pointers dangling.
    std::vector<const char*> argv;
    for (const std::string& s : storage) argv.push_back(s.c_str());
    g_argStore.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    ClearDataDirectoryCache();
}

// One emission of PaymentServer::message. Fixture appends them in the order they arrive, so the
// tests can tell a first message from a second by its index.
struct Message {
    QString title;
    QString text;
    unsigned int style;
};

// The size is passed explicitly because serialized messages may hold zero bytes, at which a
// conversion from a plain C string would stop.
QByteArray AsBytes(const std::string& s) { return QByteArray(s.data(), static_cast<int>(s.size())); }

// A request for 1000000 to address 1, signed by merchant.example, with a
// memo padding it to size bytes when size is given.
QByteArray SignedRequestBytes(int size = 0, const std::string& paymentUrl = std::string())
{
    DetailsFields fields;
    fields.outputs = {{KeyHashScript(1), 1000000}};
    if (!paymentUrl.empty()) fields.paymentUrl = paymentUrl;
    fields.merchantData = "order 17";
    // Each memo byte adds one byte here (no length prefix grows near 50000).
    int memo = 0;
    // Finds the memo length by measuring. If the request with an empty memo came to 3000 bytes and
    // size is 50000, the memo becomes 47000; its longer length prefixes then overshoot by a few
    // bytes, and the next round takes those off. A size below that of the smallest request makes
    // memo negative, which ends the loop before the cast to size_t.
    for (int attempt = 0; attempt < 20 && memo >= 0; ++attempt) {
        fields.memo = std::string(static_cast<size_t>(memo), 'm');
        const QByteArray bytes = AsBytes(Serialized(
            SignedRequest(MakeDetails(fields), "x509+sha256", {"leaf-rsa", "intermediate"}, "leaf-rsa", "sha256")));
        // With size 0 the first round returns, so the memo is empty.
        if (size == 0 || bytes.size() == size) return bytes;
        memo += size - bytes.size();
    }
    // An empty array means that no memo length gave the wanted size. sizeLimit catches this by
    // comparing the size before it uses the bytes.
    return QByteArray();
}

// A payment server joined to an HTTPS merchant, with the server's three signals recorded in lists.
// A test sets the merchant's handler, starts a fetch or a payment, and then waits for the lists to
// fill while the event loop runs.
struct Fixture {
    explicit Fixture(const QString& cert = "tls-localhost")
        : merchant(cert, cert), server(nullptr, true)
    {
        // The arguments come before LoadRootCAs because they name the root certificate of the test
        // PKI.
        UseArgs({});
        PaymentServer::LoadRootCAs();
        server.attachOptionsModel(&options);
        server.uiReady();
        // Connected after uiReady, so the lists hold only what the server emits from here on. The
        // server is also the context object, which ends the connections when it is destroyed.
        QObject::connect(&server, &PaymentServer::message, &server,
                         [this](const QString& title, const QString& text, unsigned int style) {
                             messages.append({title, text, style});
                         });
        QObject::connect(&server, &PaymentServer::receivedPaymentRequest, &server,
                         [this](const SendCoinsRecipient& recipient) { recipients.append(recipient); });
        QObject::connect(&server, &PaymentServer::receivedPaymentACK, &server,
                         [this](const QString& memo) { acks.append(memo); });
        // The result is kept for the test to check. A QVERIFY in here would only leave the
        // constructor, and the test would run on without a merchant.
        started = merchant.start();
    }

    void fetch(const QString& path)
    {
        // The whole URL is percent-encoded to pass as one query value. A path /a%2Fb goes out as
        // %2Fa%252Fb, so decoding it once gives back %2F and not a slash.
        const QString url = merchant.url(path).toString();
        server.handleURIOrFile("yeltcoin:?r=" + QString::fromLatin1(QUrl::toPercentEncoding(url)));
    }

    TestHttpServer merchant;
    // Declared before the server, so it is destroyed after it: the server was handed a pointer to
    // these options.
    OptionsModel options;
    PaymentServer server;
    bool started = false;
    QList<Message> messages;
    QList<SendCoinsRecipient> recipients;
    QStringList acks;
};

// The peak of this process's resident memory, in bytes.
qint64 PeakResidentBytes()
{
    // Linux keeps this figure in the process's status file. Where the file or the line is missing
    // the result is -1, which the caller must check for.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // For a line "VmHWM:  51200 kB", mid(6) drops the tag, the trimmed rest splits at the
        // space, and 51200 * 1024 gives 52428800 bytes.
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Describes a reply whose body is block sent count times, with pauseMs between the blocks. The
// headers must be whole lines, each ending in CRLF, since the Connection line follows them
// directly. If they declare no length, only the close of the connection marks the end of the body.
ThreadedHttpServer::Answer Streamed(const QByteArray& headers, const QByteArray& block, qint64 count, int pauseMs = 0)
{
    ThreadedHttpServer::Answer answer;
    answer.head = "HTTP/1.1 200 OK\r\n" + headers + "Connection: close\r\n\r\n";
    answer.body = block;
    answer.count = count;
    answer.pauseMs = pauseMs;
    return answer;
}

TestHttpServer::Response Answer(const QByteArray& body, const QByteArray& type = "application/yeltcoin-paymentrequest")
{
    TestHttpServer::Response response;
    response.body = body;
    response.contentType = type;
    return response;
}

} // namespace

// QtTest runs the private slots as tests. A slot ending in _data supplies the rows for the test of
// the same name, initTestCase runs once before them all, and cleanup runs after each row, even a
// failed one.
class PaymentServerNetTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QDir().mkpath(TempRoot() + "/datadir"));
        UseArgs({});
        SelectChainParams("regtest");
    }

    void cleanup()
    {
        // Both settings are static and outlive the fixture. The hooks capture locals of their test
        // by reference, so one left installed would point at variables that are gone, and a short
        // deadline would carry over into the next test.
        PaymentServer::setRefundScriptHook(nullptr);
        PaymentServer::TEST_setTransferDeadlineMs(PaymentServer::TRANSFER_DEADLINE_MS);
    }

    void fetchesASignedRequest()
    {
        Fixture f;
        QVERIFY(f.started);
        const QByteArray request = SignedRequestBytes();
        f.merchant.setHandler([&](const TestHttpServer::Request&) { return Answer(request); });
        f.fetch("/request");
        QTRY_COMPARE(f.recipients.size(), 1);
        QVERIFY(f.messages.isEmpty());
        // The address and the amount come from the output in SignedRequestBytes, and the
        // merchant's name from the leaf certificate that signed the request.
        QCOMPARE(f.recipients[0].address, KeyHashAddress(1));
        QCOMPARE(f.recipients[0].amount, CAmount(1000000));
        QCOMPARE(f.recipients[0].verifiedMerchant, QStringLiteral("merchant.example"));

        QCOMPARE(f.merchant.requests().size(), 1);
        const TestHttpServer::Request& seen = f.merchant.requests()[0];
        QCOMPARE(seen.method, QByteArray("GET"));
        QCOMPARE(seen.path, QByteArray("/request"));
        QCOMPARE(seen.headers.at("accept"), QByteArray("application/yeltcoin-paymentrequest"));
        QCOMPARE(seen.headers.at("user-agent"), QByteArray("YeltcoinCore"));
    }

    void sizeLimit_data()
    {
        // One row on each side of the limit, which is inclusive: 50000 bytes pass and 50001 are
        // refused.
        QTest::addColumn<int>("size");
        QTest::newRow("50000 bytes") << 50000;
        QTest::newRow("50001 bytes") << 50001;
    }

    void sizeLimit()
    {
        QFETCH(int, size);
        Fixture f;
        QVERIFY(f.started);
        const QByteArray request = SignedRequestBytes(size);
        // Makes sure that the padding hit the size exactly; one byte off would put the row on the
        // wrong side of the limit.
        QCOMPARE(request.size(), size);
        f.merchant.setHandler([&](const TestHttpServer::Request&) { return Answer(request); });
        f.fetch("/big");
        if (size <= 50000) {
            QTRY_COMPARE(f.recipients.size(), 1);
            QVERIFY(f.messages.isEmpty());
        } else {
            QTRY_COMPARE(f.messages.size(), 1);
            QCOMPARE(f.messages[0].title, QStringLiteral("Payment request rejected"));
            QCOMPARE(f.messages[0].text, "Payment request " + f.merchant.url("/big").toString() +
                                             " is too large (50001 bytes, allowed 50000 bytes).");
            QCOMPARE(f.messages[0].style, unsigned(MSGSTYLE_ERROR));
            QVERIFY(f.recipients.isEmpty());
        }
    }

    void tooLargeReplyTellsItsSize_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("declared");
        QTest::addColumn<QString>("size");
        QTest::newRow("declared length") << "/big" << true << "200000";
        QTest::newRow("no declared length") << "/big" << false << "more than 50000";
        // The message must show the URL as it was given, with %2F not decoded to a slash.
        QTest::newRow("a URL holding %2F") << "/a%2Fb" << true << "200000";
    }

    // Reading stops one chunk past the limit, so the bytes read are not the
    // reply's size: the refusal tells the declared size, or that it was
    // more than the limit.
    void tooLargeReplyTellsItsSize()
    {
        QFETCH(QString, path);
        QFETCH(bool, declared);
        QFETCH(QString, size);
        Fixture f;
        QVERIFY(f.started);
        // A body set whole goes out with its length declared, so the refusal can tell 200000. A
        // streamed reply declares none, so all the refusal can say is that it was more than the
        // limit.
        f.merchant.setHandler([&](const TestHttpServer::Request&) {
            TestHttpServer::Response response;
            if (declared)
                response.body = QByteArray(200000, 'x');
            else
                response.streamBytes = 200000;
            return response;
        });
        f.fetch(path);
        QTRY_COMPARE_WITH_TIMEOUT(f.messages.size(), 1, 20000);
        QCOMPARE(f.messages[0].title, QStringLiteral("Payment request rejected"));
        QCOMPARE(f.messages[0].text, "Payment request " + f.merchant.url(path).toString() + " is too large (" + size +
                                         " bytes, allowed 50000 bytes).");
        QVERIFY(f.recipients.isEmpty());
    }

    void endlessBodyIsCutOff()
    {
        Fixture f;
        QVERIFY(f.started);
        f.merchant.setHandler([](const TestHttpServer::Request&) {
            TestHttpServer::Response response;
            // Endless for the client's purposes, yet finite, so the stream stops even if nobody
            // cuts it.
            response.streamBytes = 20 * 1000 * 1000;
            return response;
        });
        f.fetch("/endless");
        QTRY_COMPARE_WITH_TIMEOUT(f.messages.size(), 1, 20000);
        QVERIFY2(f.messages[0].text.startsWith("Payment request " + f.merchant.url("/endless").toString() +
                                               " is too large ("),
                 qPrintable(f.messages[0].text));
        // The client's message can arrive before the merchant notices the closed connection, so
        // the test waits for the cut before it reads the count of streamed bytes.
        QTRY_VERIFY(f.merchant.streamCutByClient());
        // Under 1 MB of the 20 MB on offer may have left the merchant. The bound is well above
        // 50000 because data already in socket buffers counts as streamed.
        QVERIFY2(f.merchant.streamedBytes() < 1000 * 1000, qPrintable(QString::number(f.merchant.streamedBytes())));
        QVERIFY(f.recipients.isEmpty());
    }

    void repliesCutOffWithinOneReadPastTheLimit_data()
    {
        QTest::addColumn<bool>("payment"); // the payment's acknowledgement, else a request
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<bool>("tooLarge"); // else the body is refused as unreadable
        const QByteArray stream = "Content-Type: application/octet-stream\r\n";
        const QByteArray block(64 * 1024, 'x');
        // 1536 MiB in blocks of 64 KiB makes 24576 blocks. A single block of 65536 bytes is
        // already past the limit.
        const qint64 blocks = 1536LL * 1024 * 1024 / block.size();
        const QByteArray bomb = GzipOfZeros(1024);
        const QByteArray bombHeaders = "Content-Encoding: gzip\r\nContent-Length: " + QByteArray::number(bomb.size()) + "\r\n";
        // Under the limit as it comes, a gigabyte past it once inflated.
        const QByteArray smallBomb = GzipOfZeros(40);
        // This row needs a body that passes the size check while compressed. It then reaches the
        // parser still compressed and is refused as unreadable; a larger one would be refused for
        // its size and would no longer show whether it was inflated.
        QVERIFY(smallBomb.size() < 50000);
        const QByteArray smallHeaders =
            "Content-Encoding: gzip\r\nContent-Length: " + QByteArray::number(smallBomb.size()) + "\r\n";
        QTest::newRow("request, 1.5 GB as fast as it goes") << false << stream << block << blocks << true;
        QTest::newRow("request, 1 MB of gzip for 1 GB") << false << bombHeaders << bomb << qint64(1) << true;
        QTest::newRow("request, 41 kB of gzip for 40 MB") << false << smallHeaders << smallBomb << qint64(1) << false;
        QTest::newRow("acknowledgement, 1.5 GB as fast as it goes") << true << stream << block << blocks << true;
        QTest::newRow("acknowledgement, 1 MB of gzip for 1 GB") << true << bombHeaders << bomb << qint64(1) << true;
        QTest::newRow("acknowledgement, 41 kB of gzip for 40 MB")
            << true << smallHeaders << smallBomb << qint64(1) << false;
    }

    // Runs the same flood against a fetched request and against an acknowledgement. The merchant
    // sends from its own thread, so it keeps pushing data while this thread is busy reading or
    // handling events.
    void repliesCutOffWithinOneReadPastTheLimit()
    {
        QFETCH(bool, payment);
        QFETCH(QByteArray, headers);
        QFETCH(QByteArray, block);
        QFETCH(qint64, count);
        QFETCH(bool, tooLarge);
        Fixture f;
        ThreadedHttpServer merchant(Streamed(headers, block, count));
        QVERIFY(merchant.start());
        // The peak does not fall when memory is freed, so only growth beyond the highest point
        // reached so far is counted. It is read after the block has been built, which keeps the
        // test's own data out of the difference.
        const qint64 peakBefore = PeakResidentBytes();
        const QUrl url = merchant.url("/flood");
        if (payment) {
            SendCoinsRecipient recipient;
            // The payment goes to the URL inside the request, so a request naming this merchant is
            // built and parsed first. No wallet and no refund hook are needed, as only the reply
            // matters here.
            QVERIFY(recipient.paymentRequest.parse(SignedRequestBytes(0, url.toString().toStdString()).toStdString()));
            f.server.fetchPaymentACK(nullptr, recipient, QByteArray("tx"));
        } else {
            f.server.handleURIOrFile("yeltcoin:?r=" + QString::fromLatin1(QUrl::toPercentEncoding(url.toString())));
        }
        QTRY_COMPARE_WITH_TIMEOUT(f.messages.size(), 1, 30000);
        const Message& seen = f.messages[0];
        if (tooLarge) {
            QCOMPARE(seen.title, QStringLiteral("Payment request rejected"));
            const QString prefix = "Payment request " + url.toString() + " is too large (";
            const QString suffix = QStringLiteral(" bytes, allowed 50000 bytes).");
            QVERIFY2(seen.text.startsWith(prefix) && seen.text.endsWith(suffix), qPrintable(seen.text));
            // The reply's own size where it declared one, not what was read
            // before the cut.
            const int length = headers.indexOf("Content-Length: ");
            // The search text is 16 characters long. In "Content-Encoding: gzip", CRLF,
            // "Content-Length: 41000" it is found at 24, so mid(40) starts at the digits and the
            // split at the carriage return ends them.
            const QString size = length < 0 ? QStringLiteral("more than 50000")
                                            : QString::fromLatin1(headers.mid(length + 16).split('\r').value(0));
            QCOMPARE(seen.text.mid(prefix.size(), seen.text.size() - prefix.size() - suffix.size()), size);
        } else {
            QCOMPARE(seen.title, QStringLiteral("Payment request error"));
            // A body under the limit fails one step later, in parsing, and the two paths word that
            // differently.
            QCOMPARE(seen.text, payment ? "Bad response from server " + url.toString()
                                        : QStringLiteral("Payment request cannot be parsed!"));
        }
        QCOMPARE(seen.style, unsigned(MSGSTYLE_ERROR));
        QVERIFY(f.recipients.isEmpty());
        QVERIFY(f.acks.isEmpty());
        // A single block may be sent in full before the client closes, leaving the merchant no cut
        // to notice. Only the rows with many blocks can insist on one.
        if (count > 1) QTRY_VERIFY_WITH_TIMEOUT(merchant.cutByClient(), 10000);
        // Nothing piled up unread on the way to the cut (the fast stream
        // left tens of megabytes inside the network library when it could).
        const qint64 grown = PeakResidentBytes() - peakBefore;
        // The first condition fails the test where the peak could not be read: two results of -1
        // would otherwise give a growth of 0 and pass.
        QVERIFY2(peakBefore > 0 && grown < 8LL * 1024 * 1024, qPrintable(QString::number(grown)));
    }

    void tricklingMerchantStoppedAtTheDeadline_data()
    {
        QTest::addColumn<bool>("payment");
        QTest::newRow("request") << false;
        QTest::newRow("acknowledgement") << true;
    }

    void tricklingMerchantStoppedAtTheDeadline()
    {
        QFETCH(bool, payment);
        // The deadline covers the transfer as a whole. A timeout that started again with each byte
        // would never fire here, since a byte comes every 100 ms; at 1500 ms only about 15 of the
        // 1000 bytes have been sent.
        PaymentServer::TEST_setTransferDeadlineMs(1500);
        Fixture f;
        // One byte every 100 ms for 100 s: never quiet for long.
        ThreadedHttpServer merchant(Streamed("Content-Type: application/octet-stream\r\n", "x", 1000, 100));
        QVERIFY(merchant.start());
        const QUrl url = merchant.url("/trickle");
        if (payment) {
            SendCoinsRecipient recipient;
            QVERIFY(recipient.paymentRequest.parse(SignedRequestBytes(0, url.toString().toStdString()).toStdString()));
            f.server.fetchPaymentACK(nullptr, recipient, QByteArray("tx"));
        } else {
            f.server.handleURIOrFile("yeltcoin:?r=" + QString::fromLatin1(QUrl::toPercentEncoding(url.toString())));
        }
        QTRY_COMPARE_WITH_TIMEOUT(f.messages.size(), 1, 20000);
        QCOMPARE(f.messages[0].title, QStringLiteral("Payment request error"));
        QCOMPARE(f.messages[0].text,
                 "Error communicating with " + url.toString() + ": no complete reply within 1.5 seconds");
        QCOMPARE(f.messages[0].style, unsigned(MSGSTYLE_ERROR));
        QTRY_VERIFY_WITH_TIMEOUT(merchant.cutByClient(), 10000);
        QVERIFY(merchant.bodyBytesSent() < 1000);
        QVERIFY(f.recipients.isEmpty());
        QVERIFY(f.acks.isEmpty());
    }

    void abortedRepliesCloseTheirConnectionsWhileTheirBoxesWait_data()
    {
        // The word picks the way in which the seven fetches fail; the body of the test compares it
        // with "size" and "certificate" and takes anything else as the deadline.
        QTest::addColumn<QString>("refusal");
        QTest::newRow("too large, the rest never sent") << "size";
        QTest::newRow("no answer by the deadline") << "deadline";
        QTest::newRow("an untrusted certificate") << "certificate";
    }

    // The main window shows each message in a modal box whose event loop
    // runs inside the signal until the user answers. Seven refused fetches
    // from one host, their boxes left open as by a user away from the
    // screen: meanwhile the server sees every connection closed, and an
    // eighth fetch from that host goes through.
    void abortedRepliesCloseTheirConnectionsWhileTheirBoxesWait()
    {
        QFETCH(QString, refusal);
        PaymentServer::TEST_setTransferDeadlineMs(1000);
        Fixture f;
        QVERIFY(f.started);
        TestHttpServer untrusted("tls-untrusted", "tls-untrusted");
        QVERIFY(untrusted.start());
        // Both servers run in every row, but the untrusted one takes the refused fetches only in
        // the certificate row.
        TestHttpServer& refusing = refusal == "certificate" ? untrusted : f.merchant;
        const QByteArray request = SignedRequestBytes();
        const auto answer = [&](const TestHttpServer::Request& seen) {
            if (seen.path == "/good") return Answer(request);
            TestHttpServer::Response response;
            // The merchant does not close these connections itself, so a count of zero open
            // connections proves that the client closed them.
            response.keepOpen = true;
            if (refusal == "size") {
                // 60000 bytes are enough to pass the limit, but the reply stays 140000 bytes short
                // of its declared length. It can't finish by itself, so its connection is freed
                // only if the client aborts it.
                response.declaredLength = 200000;
                response.body = QByteArray(60000, 'x');
            } else {
                response.silent = true;
            }
            return response;
        };
        f.merchant.setHandler(answer);
        untrusted.setHandler(answer);

        int boxes = 0;
        QObject::connect(&f.server, &PaymentServer::message, &f.server, [&](const QString& title, const QString& text) {
            QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
            ++boxes;
            // exec runs an event loop inside the signal, so the poll timer below keeps firing and
            // starts the next fetch while this box is still on the stack. The counter therefore
            // gives the number of boxes open at that moment.
            box.exec();
            --boxes;
        });
        // A refused certificate is told twice: the certificate, then the
        // failed transfer.
        const int perFetch = refusal == "certificate" ? 2 : 1;
        const int refused = 7;
        int fetched = 0;
        bool goodSent = false, done = false;
        int openAtTheEnd = -1, boxesAtTheEnd = -1;
        QElapsedTimer clock;
        clock.start();
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (done) return;
            // Each fetch waits until all the boxes of those before it are open. In the certificate
            // row the fetches start at 0, 2, 4 and so on up to 12 boxes, and the good one at 14,
            // once no connection is left open.
            if (fetched < refused && boxes == fetched * perFetch) {
                ++fetched;
                const QString url = refusing.url("/refused" + QString::number(fetched)).toString();
                f.server.handleURIOrFile("yeltcoin:?r=" + QString::fromLatin1(QUrl::toPercentEncoding(url)));
            } else if (!goodSent && fetched == refused && boxes == refused * perFetch &&
                       refusing.openConnections() == 0) {
                goodSent = true;
                // This goes to the fixture's own merchant. In the certificate row that is not the
                // server which refused the seven, but the one with the trusted certificate.
                f.fetch("/good");
            }
            // Generous for slow builds: the fetches take a few seconds.
            if (!f.recipients.isEmpty() || clock.elapsed() > 60000) {
                done = true;
                // Both counts are taken before the boxes are closed, because closing them lets the
                // waiting signal handlers return and changes the state under test.
                openAtTheEnd = refusing.openConnections();
                boxesAtTheEnd = boxes;
                for (QWidget* widget : QApplication::topLevelWidgets()) {
                    // Ending each box makes its exec return, so the nested loops unwind and the
                    // counter drops back to 0.
                    if (auto* box = qobject_cast<QMessageBox*>(widget)) box->done(0);
                }
            }
        });
        poll.start();
        // The lambdas hold references to locals of this function, so it must not return while a
        // box is open. The wait outlasts the 60 seconds after which the poll closes the boxes in
        // any case.
        QTRY_VERIFY_WITH_TIMEOUT(done && boxes == 0, 90000);
        const QString seen = QString("%1 fetched, %2 boxes open at the end, %3 connections open, %4 requests seen")
                                 .arg(fetched)
                                 .arg(boxesAtTheEnd)
                                 .arg(openAtTheEnd)
                                 .arg(refusing.requests().size());
        QVERIFY2(goodSent && f.recipients.size() == 1, qPrintable(seen));
        QVERIFY2(boxesAtTheEnd == refused * perFetch && openAtTheEnd == 0, qPrintable(seen));
        // Every fetch reached the server (none waited for a free
        // connection), apart from those the certificate stopped first.
        if (refusal != "certificate") QCOMPARE(refusing.requests().size(), refused + 1);
        QCOMPARE(f.recipients[0].verifiedMerchant, QStringLiteral("merchant.example"));
    }

    void paysAndShowsTheAcknowledgement()
    {
        Fixture f;
        QVERIFY(f.started);
        const std::string refundScript = KeyHashScript(9);
        // The fixture's address serves as a recognizable wallet pointer. The hook only stores it
        // and the test compares it; neither looks behind it.
        CWallet* const wallet = reinterpret_cast<CWallet*>(&f);
        CWallet* askedWallet = nullptr;
        std::string askedLabel;
        PaymentServer::setRefundScriptHook([&](CWallet* w, const std::string& label, CScript& script) {
            askedWallet = w;
            askedLabel = label;
            const auto* bytes = reinterpret_cast<const unsigned char*>(refundScript.data());
            script = CScript(bytes, bytes + refundScript.size());
            return true;
        });
        payments::Payment paid;
        f.merchant.setHandler([&](const TestHttpServer::Request& request) {
            // The parsed payment is kept outside the handler for the checks at the end. The result
            // is not tested here, but paid.IsInitialized() below fails if required fields are
            // missing.
            paid.ParseFromArray(request.body.constData(), request.body.size());
            payments::PaymentACK ack;
            *ack.mutable_payment() = paid;
            ack.set_memo("<b>Thanks</b> & bye");
            return Answer(AsBytes(Serialized(ack)), "application/yeltcoin-paymentack");
        });

        SendCoinsRecipient recipient;
        QVERIFY(recipient.paymentRequest.parse(
            SignedRequestBytes(0, f.merchant.url("/pay").toString().toStdString()).toStdString()));
        // Set by hand, since this recipient did not come through the server's own fetch. The name
        // turns up in the label that the refund hook is asked with.
        recipient.verifiedMerchant = "merchant.example";
        f.server.fetchPaymentACK(wallet, recipient, QByteArray("signed transaction"));

        QTRY_COMPARE(f.messages.size(), 1);
        QCOMPARE(f.messages[0].title, QStringLiteral("Payment acknowledged"));
        QCOMPARE(f.messages[0].text, QStringLiteral("<b>Thanks</b> & bye"));
        QCOMPARE(f.messages[0].style, unsigned(MSGSTYLE_MODAL));
        // The same memo leaves by two signals: the message carries it as the merchant wrote it,
        // and receivedPaymentACK carries it with its HTML escaped.
        QCOMPARE(f.acks, QStringList{"&lt;b&gt;Thanks&lt;/b&gt; &amp; bye"});

        QCOMPARE(f.merchant.requests().size(), 1);
        const TestHttpServer::Request& seen = f.merchant.requests()[0];
        QCOMPARE(seen.method, QByteArray("POST"));
        QCOMPARE(seen.path, QByteArray("/pay"));
        QCOMPARE(seen.headers.at("content-type"), QByteArray("application/yeltcoin-payment"));
        QCOMPARE(seen.headers.at("accept"), QByteArray("application/yeltcoin-paymentack"));
        QCOMPARE(seen.headers.at("user-agent"), QByteArray("YeltcoinCore"));
        QCOMPARE(seen.headers.at("content-length"), QByteArray::number(seen.body.size()));
        QVERIFY(paid.IsInitialized());
        QCOMPARE(paid.merchant_data(), std::string("order 17"));
        QCOMPARE(paid.transactions_size(), 1);
        QCOMPARE(paid.transactions(0), std::string("signed transaction"));
        QCOMPARE(paid.refund_to_size(), 1);
        QCOMPARE(paid.refund_to(0).script(), refundScript);
        QVERIFY(!paid.refund_to(0).has_amount());
        QVERIFY(!paid.has_memo());
        QCOMPARE(askedWallet, wallet);
        QCOMPARE(askedLabel, std::string("Refund from merchant.example"));
    }

    void paysWithoutARefundKey()
    {
        Fixture f;
        QVERIFY(f.started);
        std::string askedLabel;
        PaymentServer::setRefundScriptHook([&](CWallet*, const std::string& label, CScript&) {
            askedLabel = label;
            // A hook that returns false has no script to offer. The payment must still go out,
            // without a refund output, and the log must tell why.
            return false;
        });
        payments::Payment paid;
        f.merchant.setHandler([&](const TestHttpServer::Request& request) {
            paid.ParseFromArray(request.body.constData(), request.body.size());
            payments::PaymentACK ack;
            *ack.mutable_payment() = paid;
            return Answer(AsBytes(Serialized(ack)), "application/yeltcoin-paymentack");
        });
        SendCoinsRecipient recipient;
        QVERIFY(recipient.paymentRequest.parse(
            SignedRequestBytes(0, f.merchant.url("/pay").toString().toStdString()).toStdString()));
        LogCapture log;
        f.server.fetchPaymentACK(nullptr, recipient, QByteArray("tx"));
        QTRY_COMPARE(f.messages.size(), 1);
        QCOMPARE(f.messages[0].title, QStringLiteral("Payment acknowledged"));
        QCOMPARE(paid.refund_to_size(), 0);
        // The recipient's verifiedMerchant was left empty, so the label ends after the space.
        QCOMPARE(askedLabel, std::string("Refund from "));
        QVERIFY(log.contains("Error getting refund key, refund_to not set"));
    }

    void nothingSentWithoutAPaymentURL()
    {
        Fixture f;
        QVERIFY(f.started);
        SendCoinsRecipient recipient;
        QVERIFY(recipient.paymentRequest.parse(SignedRequestBytes().toStdString()));
        f.server.fetchPaymentACK(nullptr, recipient, QByteArray("tx"));
        // There is no event to wait for when nothing should happen. qWait keeps the event loop
        // running, so a request sent by mistake would have time to arrive.
        QTest::qWait(200);
        QVERIFY(f.merchant.requests().isEmpty());
        QVERIFY(f.messages.isEmpty());
    }

    void garbageAcknowledgement()
    {
        Fixture f;
        QVERIFY(f.started);
        f.merchant.setHandler([](const TestHttpServer::Request&) {
            // All three bytes have the continuation bit set, so the first protobuf tag runs off
            // the end of the data and parsing fails.
            return Answer(QByteArray("\xff\xff\xff", 3), "application/yeltcoin-paymentack");
        });
        SendCoinsRecipient recipient;
        QVERIFY(recipient.paymentRequest.parse(
            SignedRequestBytes(0, f.merchant.url("/pay").toString().toStdString()).toStdString()));
        f.server.fetchPaymentACK(nullptr, recipient, QByteArray("tx"));
        QTRY_COMPARE(f.messages.size(), 1);
        QCOMPARE(f.messages[0].title, QStringLiteral("Payment request error"));
        QCOMPARE(f.messages[0].text, "Bad response from server " + f.merchant.url("/pay").toString());
        QVERIFY(f.acks.isEmpty());
    }

    void untrustedCertificate()
    {
        Fixture f("tls-untrusted");
        QVERIFY(f.started);
        // The answer would be a valid signed request, so if the certificate were ignored a
        // recipient would appear.
        f.merchant.setHandler([](const TestHttpServer::Request&) { return Answer(SignedRequestBytes()); });
        f.fetch("/request");
        QTRY_COMPARE(f.messages.size(), 2);
        QCOMPARE(f.messages[0].title, QStringLiteral("Network request error"));
        // Only the shape of the text is checked: it ends in a newline and holds more than that
        // newline.
        QVERIFY2(f.messages[0].text.endsWith('\n') && f.messages[0].text.size() > 1, qPrintable(f.messages[0].text));
        QCOMPARE(f.messages[0].style, unsigned(MSGSTYLE_ERROR));
        QCOMPARE(f.messages[1].title, QStringLiteral("Payment request error"));
        QVERIFY2(f.messages[1].text.startsWith("Error communicating with " + f.merchant.url("/request").toString() + ": "),
                 qPrintable(f.messages[1].text));
        QVERIFY(f.recipients.isEmpty());
        // The TLS handshake fails before any HTTP is sent, so the merchant's handler is never
        // reached.
        QVERIFY(f.merchant.requests().isEmpty());
    }

    void merchantThatNeverAnswers()
    {
        PaymentServer::TEST_setTransferDeadlineMs(300);
        Fixture f;
        QVERIFY(f.started);
        f.merchant.setHandler([](const TestHttpServer::Request&) {
            TestHttpServer::Response response;
            response.silent = true;
            return response;
        });
        f.fetch("/silent");
        QTRY_COMPARE_WITH_TIMEOUT(f.messages.size(), 1, 10000);
        QCOMPARE(f.messages[0].title, QStringLiteral("Payment request error"));
        QVERIFY(f.messages[0].text.startsWith("Error communicating with " + f.merchant.url("/silent").toString()));
    }

    void errorStatus()
    {
        Fixture f;
        QVERIFY(f.started);
        f.merchant.setHandler([](const TestHttpServer::Request&) {
            TestHttpServer::Response response;
            // An HTTP error status is reported as a failed transfer, with the same opening words
            // as a timeout, and not as a request that cannot be parsed.
            response.status = 404;
            return response;
        });
        f.fetch("/missing");
        QTRY_COMPARE(f.messages.size(), 1);
        QVERIFY(f.messages[0].text.startsWith("Error communicating with " + f.merchant.url("/missing").toString()));
    }
};

// The class is declared in a source file and not in a header, so the moc output for it has to be
// included below.
YELT_QT_TEST_MAIN(PaymentServerNetTests)
#include "paymentserver_net_tests.moc"
