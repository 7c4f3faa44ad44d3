// The parsed payment request: what parses, what it pays, and the merchant
// check against the checked-in test PKI as one table (chains, key types,
// digests, signatures, validity, the self-signed option, the root store),
// then the loading of the trusted roots.
#include "common/payment_fixtures.h"
#include "common/qt_test.h"

#include <qt/paymentrequestplus.h>
#include <qt/paymentserver.h>

#include <consensus/chainparams.h>
#include <util/args.h>

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <QTest>

using namespace yelt_qttest;

namespace {

void SetArgs(const QStringList& args)
{
    // The first entry stands in the place of argv[0], the program name; the options follow it.
    std::vector<std::string> storage{"yeltcoin-qt"};
    for (const QString& arg : args) storage.push_back(arg.toStdString());
    std::vector<const char*> argv;
    // Pointers are taken in a second loop, once storage has stopped growing: a push_back may move
    // the strings and leave earlier pointers dangling. Storage must also live until the parse
    // returns.
    for (const std::string& s : storage) argv.push_back(s.c_str());
    g_argStore.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// A valid set of details for tests that do not care about its content. The memo matters: parse()
// expects "thanks" back, and merchant() replaces it to break a signature.
payments::PaymentDetails SomeDetails()
{
    DetailsFields fields;
    fields.outputs = {{KeyHashScript(1), 100000}};
    fields.memo = "thanks";
    return MakeDetails(fields);
}

PaymentRequestPlus Parsed(const payments::PaymentRequest& request)
{
    PaymentRequestPlus plus;
    // qFail records the failure but does not leave the test, so the caller goes on with a value
    // that holds no usable request.
    if (!plus.parse(Serialized(request))) QTest::qFail("the request does not parse", __FILE__, __LINE__);
    return plus;
}

// Asking the linked OpenSSL for the text keeps the expected warnings in step with its wording.
QString OpenSslText(int code) { return QString::fromUtf8(X509_verify_cert_error_string(code)); }

} // namespace

// The tests build requests with the fixtures, turn them into bytes and parse them again. The
// trusted roots are state of PaymentServer shared by the tests, so a test that depends on them
// sets the arguments and calls LoadRootCAs before getMerchant.
class PaymentRequestPlusTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SelectChainParams("regtest"); }

    void newValueHasNoRequest()
    {
        const PaymentRequestPlus plus;
        QVERIFY(!plus.hasRequiredFields());
        // The old text shows that getMerchant empties its output even when it fails. The store may
        // be null here, as there is no request to check.
        QString merchant = "stale";
        QVERIFY(!plus.getMerchant(nullptr, merchant));
        QVERIFY(merchant.isEmpty());
    }

    void parse_data()
    {
        QTest::addColumn<int>("version"); // -1: absent
        QTest::addColumn<bool>("withDetails");
        QTest::addColumn<bool>("detailsValid");
        QTest::addColumn<bool>("parses");
        QTest::addColumn<QString>("warning");
        // An absent version reads as the default, 1, so it is accepted like the explicit one.
        QTest::newRow("version absent") << -1 << true << true << true << "";
        QTest::newRow("version 0") << 0 << true << true << true << "";
        QTest::newRow("version 1") << 1 << true << true << true << "";
        QTest::newRow("version 2") << 2 << true << true << false << "Received up-version payment details, version=2";
        // Without details the outer message lacks a required field and is refused before the
        // details are looked at.
        QTest::newRow("no details") << 1 << false << true << false << "Error parsing payment request";
        // Here the outer message is complete, since its details are just bytes to it; the second
        // parse, of those bytes, fails on the missing time.
        QTest::newRow("details without time") << 1 << true << false << false << "Error parsing payment details";
    }

    void parse()
    {
        QFETCH(int, version);
        QFETCH(bool, withDetails);
        QFETCH(bool, detailsValid);
        QFETCH(bool, parses);
        QFETCH(QString, warning);
        payments::PaymentRequest request;
        // Setting 0 writes the field, which is not the same as leaving it out; hence -1 for
        // absent.
        if (version >= 0) request.set_payment_details_version(static_cast<uint32_t>(version));
        if (withDetails) {
            payments::PaymentDetails details = SomeDetails();
            if (!detailsValid) details.clear_time();
            // Partial, because a row may have removed the required time. The outer message is
            // written the same way below, as it may lack its details.
            request.set_serialized_payment_details(details.SerializePartialAsString());
        }
        PaymentRequestPlus plus;
        LogCapture log;
        QCOMPARE(plus.parse(request.SerializePartialAsString()), parses);
        if (!warning.isEmpty()) QVERIFY2(log.contains(warning), qPrintable(log.lines().join('\n')));
        QCOMPARE(plus.hasRequiredFields(), parses);
        // A refused request leaves no details behind. With version 2 the details themselves are
        // valid, yet the memo still reads as empty.
        QCOMPARE(plus.getDetails().memo(), parses ? std::string("thanks") : std::string());
    }

    void keepsTheRequestAsReceived()
    {
        // A signed request, so that the certificates and the signature have to survive the trip as
        // well.
        const payments::PaymentRequest request =
            SignedRequest(SomeDetails(), "x509+sha256", {"leaf-rsa", "intermediate"}, "leaf-rsa", "sha256");
        const std::string bytes = Serialized(request);
        PaymentRequestPlus plus;
        QVERIFY(plus.parse(bytes));
        std::string out;
        QVERIFY(plus.serializeToBytes(out));
        QCOMPARE(out, bytes);
        // Copies are values of their own.
        PaymentRequestPlus copy = plus;
        // Parsing another request into the original would show in the copy if the two shared their
        // data.
        QVERIFY(plus.parse(Serialized(UnsignedRequest(MakeDetails(DetailsFields())))));
        QVERIFY(copy.serializeToBytes(out));
        QCOMPARE(out, bytes);
    }

    void payeeOutputsInOrder()
    {
        DetailsFields fields;
        // The script of one byte gets an explicit length. The last amount is 2^64 - 1, the largest
        // the unsigned field can hold.
        fields.outputs = {{KeyHashScript(1), 5}, {std::string("\x6a", 1), 0}, {KeyHashScript(2), 0xFFFFFFFFFFFFFFFFull}};
        const PaymentRequestPlus plus = Parsed(UnsignedRequest(MakeDetails(fields)));
        const auto outputs = plus.payeeOutputs();
        // Nothing is filtered or merged: the zero amount and the out-of-range one are handed on
        // too.
        QCOMPARE(outputs.size(), size_t(3));
        QCOMPARE(std::string(outputs[0].first.begin(), outputs[0].first.end()), KeyHashScript(1));
        QCOMPARE(outputs[0].second, CAmount(5));
        QCOMPARE(outputs[1].first.size(), size_t(1));
        QCOMPARE(outputs[1].second, CAmount(0));
        // The unsigned amount read as signed: the range check refuses it later.
        QCOMPARE(outputs[2].second, CAmount(-1));
    }

    // One row per way a merchant check can go: the chain sent in pki_data,
    // the key that signed, pki_type, the digest used to sign, and what the
    // check must answer (the merchant, or the warning that names why not).
    void merchant_data()
    {
        QTest::addColumn<QStringList>("chain");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("pkiType");
        QTest::addColumn<QString>("digest");
        QTest::addColumn<QString>("change"); // "", "absent signature field", "details after signing", "pki_data"
        QTest::addColumn<bool>("allowSelfSigned");
        QTest::addColumn<QString>("roots"); // "-rootcertificates" value
        QTest::addColumn<QString>("merchant");
        QTest::addColumn<QString>("warning");

        // Chains are sent with the signer first. The root is not sent but has to come from the
        // store.
        const QStringList rsa{"leaf-rsa", "intermediate"};
        const QStringList ec{"leaf-ec", "intermediate"};
        const QString root = PkiFile("root.pem");
        const QString sslError = "SSL error: ";
        const QString badSignature = "Bad signature, invalid payment request.";
        // Shared by the rows for expired certificates and for those not yet valid, so the text
        // covers both cases.
        const QString notActive = "certificate expired or not yet active";
        // The verifier's answer when it can find the next issuer neither in the chain sent nor
        // among the trusted roots.
        const QString noIssuer = sslError + OpenSslText(X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY);

        QTest::newRow("RSA-2048, SHA-256") << rsa << "leaf-rsa" << "x509+sha256" << "sha256" << "" << false << root
                                           << "merchant.example" << "";
        QTest::newRow("RSA-2048, SHA-1") << rsa << "leaf-rsa" << "x509+sha1" << "sha1" << "" << false << root
                                         << "merchant.example" << "";
        QTest::newRow("P-256, SHA-256") << ec << "leaf-ec" << "x509+sha256" << "sha256" << "" << false << root
                                        << "ec-merchant.example" << "";
        QTest::newRow("P-256, SHA-1") << ec << "leaf-ec" << "x509+sha1" << "sha1" << "" << false << root
                                      << "ec-merchant.example" << "";
        // SHA-1 concerns the certificate here, while the request itself is signed with SHA-256.
        QTest::newRow("certificate signed with SHA-1") << QStringList{"leaf-sha1", "intermediate"} << "leaf-sha1"
                                                       << "x509+sha256" << "sha256" << "" << false << root
                                                       << "sha1-merchant.example" << "";
        // A present but empty field is still written, as its key and a zero length, while an
        // absent one adds no bytes. The two texts to sign therefore differ, and a signature over
        // one does not fit the other.
        QTest::newRow("signed without the signature field") << rsa << "leaf-rsa" << "x509+sha256" << "sha256"
                                                            << "absent signature field" << false << root << ""
                                                            << badSignature;
        // pki_type announces SHA-256 but the signature was made over a SHA-1 digest, so the check
        // works with the wrong one.
        QTest::newRow("signed with another digest") << rsa << "leaf-rsa" << "x509+sha256" << "sha1" << "" << false
                                                    << root << "" << badSignature;
        QTest::newRow("details changed after signing") << ec << "leaf-ec" << "x509+sha256" << "sha256"
                                                       << "details after signing" << false << root << ""
                                                       << badSignature;
        // The chain is good and leads to leaf-rsa, but the signature comes from the key of
        // leaf-ec.
        QTest::newRow("signed by another key") << rsa << "leaf-ec" << "x509+sha256" << "sha256" << "" << false << root
                                               << "" << badSignature;
        // Chain and signature are in order; the request fails only because there is no name to
        // show.
        QTest::newRow("no common name") << QStringList{"leaf-nocn", "intermediate"} << "leaf-nocn" << "x509+sha256"
                                        << "sha256" << "" << false << root << ""
                                        << "Bad certificate, missing common name.";
        QTest::newRow("self-signed") << QStringList{"selfsigned"} << "selfsigned" << "x509+sha256" << "sha256" << ""
                                     << false << root << ""
                                     << sslError + OpenSslText(X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT);
        // The same chain as the row before, with the option on. It is the one row that expects
        // both a merchant and a warning: the exception is granted but logged.
        QTest::newRow("self-signed, allowed") << QStringList{"selfsigned"} << "selfsigned" << "x509+sha256" << "sha256"
                                              << "" << true << root << "self.example"
                                              << "Allowing self signed root certificate";
        // The option covers a signer that is itself self-signed, not a chain that ends in an
        // unknown root, which is still refused.
        QTest::newRow("unknown root in the chain, allowed")
            << QStringList{"leaf-unknown", "unknown-root"} << "leaf-unknown" << "x509+sha256" << "sha256" << "" << true
            << root << "" << sslError + OpenSslText(X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN);
        QTest::newRow("unknown root not sent") << QStringList{"leaf-unknown"} << "leaf-unknown" << "x509+sha256"
                                               << "sha256" << "" << false << root << "" << noIssuer;
        // Trusting the root is not enough: the store does not hold the intermediate, so the path
        // from the leaf breaks at its first step.
        QTest::newRow("intermediate not sent") << QStringList{"leaf-rsa"} << "leaf-rsa" << "x509+sha256" << "sha256"
                                               << "" << false << root << "" << noIssuer;
        // The chain is the good one from the first row; only the trusted end is missing.
        QTest::newRow("no trusted roots") << rsa << "leaf-rsa" << "x509+sha256" << "sha256" << "" << false << ""
                                          << "" << noIssuer;
        QTest::newRow("expired signer") << QStringList{"leaf-expired", "intermediate"} << "leaf-expired"
                                        << "x509+sha256" << "sha256" << "" << false << root << "" << notActive;
        QTest::newRow("signer not yet valid") << QStringList{"leaf-future", "intermediate"} << "leaf-future"
                                              << "x509+sha256" << "sha256" << "" << false << root << "" << notActive;
        // The signer is the valid leaf-rsa, so the date that fails belongs to its issuer.
        QTest::newRow("expired intermediate") << QStringList{"leaf-rsa", "intermediate-expired"} << "leaf-rsa"
                                              << "x509+sha256" << "sha256" << "" << false << root << "" << notActive;
        // The first two certificates already make a good chain and the third is no issuer of
        // either, yet its date counts: validity is checked beyond the path that is used.
        QTest::newRow("expired certificate last") << QStringList{"leaf-rsa", "intermediate", "leaf-expired"}
                                                  << "leaf-rsa" << "x509+sha256" << "sha256" << "" << false << root
                                                  << "" << notActive;
        QTest::newRow("empty chain") << QStringList{} << "leaf-rsa" << "x509+sha256" << "sha256" << "" << false << root
                                     << "" << "empty certificate chain";
        QTest::newRow("pki_data unreadable") << rsa << "leaf-rsa" << "x509+sha256" << "sha256" << "pki_data" << false
                                             << root << "" << "error parsing pki_data";
        // The request does carry a chain and a signature, but with this type they earn it no
        // merchant name.
        QTest::newRow("pki_type none") << rsa << "leaf-rsa" << "none" << "sha256" << "" << false << root << ""
                                       << "pki_type == none";
        QTest::newRow("unknown pki_type") << rsa << "leaf-rsa" << "x509+md5" << "sha256" << "" << false << root << ""
                                          << "unknown pki_type x509+md5";
    }

    void merchant()
    {
        QFETCH(QStringList, chain);
        QFETCH(QString, key);
        QFETCH(QString, pkiType);
        QFETCH(QString, digest);
        QFETCH(QString, change);
        QFETCH(bool, allowSelfSigned);
        QFETCH(QString, roots);
        QFETCH(QString, merchant);
        QFETCH(QString, warning);

        // An empty cell still gives "-rootcertificates=", an explicit empty value that turns the
        // roots off, rather than leaving the option out.
        QStringList args{"-rootcertificates=" + roots};
        if (allowSelfSigned) args << "-allowselfsignedrootcertificates";
        SetArgs(args);
        // The store outlives a row, so it is loaded again from this row's arguments before the
        // check uses it.
        PaymentServer::LoadRootCAs();

        payments::PaymentRequest request = SignedRequest(SomeDetails(), pkiType.toStdString(), chain, key,
                                                         digest.toStdString(), change == "absent signature field");
        // Both changes come after signing, so the signature in the request still covers the
        // earlier content.
        if (change == "details after signing") {
            payments::PaymentDetails details = SomeDetails();
            details.set_memo("changed");
            request.set_serialized_payment_details(Serialized(details));
        } else if (change == "pki_data") {
            // A lone 0xff is a varint with its continuation bit set and nothing after it, so it
            // cannot be parsed as a certificate list.
            request.set_pki_data(std::string("\xff", 1));
        }

        // Parsed before the capture starts, so the log searched below holds what the merchant
        // check writes.
        const PaymentRequestPlus plus = Parsed(request);
        QString found = "stale";
        LogCapture log;
        // The expected result is derived from the merchant column: an empty name means that the
        // check must fail. A row cannot describe a success without a name.
        QCOMPARE(plus.getMerchant(PaymentServer::rootCertStore(), found), !merchant.isEmpty());
        QCOMPARE(found, merchant);
        if (!warning.isEmpty()) QVERIFY2(log.contains(warning), qPrintable(log.lines().join('\n')));
        SetArgs({});
    }

    void rootsFromAFile()
    {
        // One usable root and one out of date: the count leaves it out.
        const QString file = TempRoot() + "/roots.pem";
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        for (const char* name : {"root.pem", "root-expired.pem"}) {
            QFile in(PkiFile(name));
            QVERIFY(in.open(QIODevice::ReadOnly));
            out.write(in.readAll());
        }
        // Closing flushes the buffered data; LoadRootCAs opens the file by its name and would
        // otherwise risk reading it incomplete.
        out.close();
        SetArgs({"-rootcertificates=" + file});
        LogCapture log;
        PaymentServer::LoadRootCAs();
        QVERIFY2(log.contains("PaymentServer::LoadRootCAs: Loaded 1 root certificates"), qPrintable(log.lines().join('\n')));
        QVERIFY(PaymentServer::rootCertStore());
        // The file's roots are also those of every TLS connection.
        const QList<QSslCertificate> tlsRoots = QSslConfiguration::defaultConfiguration().caCertificates();
        // Two here against the one counted above: Qt's list contains both certificates of the
        // file, the expired one included.
        QCOMPARE(tlsRoots.size(), 2);
        SetArgs({});
    }

    void rootsSwitchedOff()
    {
        SetArgs({"-rootcertificates="});
        LogCapture log;
        PaymentServer::LoadRootCAs();
        QVERIFY(log.contains("Payment request authentication via X.509 certificates disabled."));
        // Switched off does not mean a null store: there is one, but with no roots in it.
        QVERIFY(PaymentServer::rootCertStore());
        const PaymentRequestPlus plus = Parsed(
            SignedRequest(SomeDetails(), "x509+sha256", {"leaf-rsa", "intermediate"}, "leaf-rsa", "sha256"));
        QString found;
        // The same request passes in the merchant table when root.pem is loaded, so it is the
        // missing root that refuses it here.
        QVERIFY(!plus.getMerchant(PaymentServer::rootCertStore(), found));
        SetArgs({});
    }

    void rootsFromAPreparedStore()
    {
        X509_STORE* store = X509_STORE_new();
        const std::string der = CertificateDer("root");
        // d2i_X509 moves the pointer it is given past the bytes it read, so it gets a variable of
        // its own.
        const auto* p = reinterpret_cast<const unsigned char*>(der.data());
        X509* root = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
        QVERIFY(root && X509_STORE_add_cert(store, root));
        // Adding a certificate gives the store its own reference, so this one has to be released
        // here.
        X509_free(root);
        PaymentServer::LoadRootCAs(store);
        // The very store passed in is used, not a copy. The test does not free it, as
        // PaymentServer still refers to it.
        QCOMPARE(PaymentServer::rootCertStore(), store);
        const PaymentRequestPlus plus = Parsed(
            SignedRequest(SomeDetails(), "x509+sha256", {"leaf-rsa", "intermediate"}, "leaf-rsa", "sha256"));
        QString found;
        // With the root added by hand and no file read, the usual chain must verify, which shows
        // that the prepared store is the one consulted.
        QVERIFY(plus.getMerchant(PaymentServer::rootCertStore(), found));
        QCOMPARE(found, QStringLiteral("merchant.example"));
    }
};

YELT_QT_TEST_MAIN(PaymentRequestPlusTests)
#include "paymentrequestplus_tests.moc"
