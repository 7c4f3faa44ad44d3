// Payment requests: parsing a signed request, verifying its merchant (chain
// and signature) with RSA-2048 and P-256 signers beside OpenSSL's bare
// signature check of the same bytes, and reading a hand-off text. The
// requests are signed here with the test PKI's keys (tests/qt/data/pki).
#include <qt/paymenthandoff.h>
#include <qt/paymentrequest.pb.h>
#include <qt/paymentrequestplus.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <QFile>
#include <QString>

namespace {

// Measures how long payment requests take to parse and verify and how long a hand-off message
// takes to decode, with a bare OpenSSL signature check for comparison. MakeRequest builds a
// request and signs it with key and certificate files loaded through ReadPki, which throws if a
// file can't be opened. It returns the complete request together with the signed bytes and the
// signature, so the two verification benchmarks get their input in the same form. LeafOf picks the
// signer's file name from the benchmark argument. Requests, certificates and keys are prepared
// before the timed loops.
std::string ReadPki(const std::string& name)
{
    QFile file(QString::fromStdString(YELT_BENCH_PKI_DIR "/" + name));
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("missing " + name);
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// The caller owns the result and releases it with X509_free. The BIO reads straight from the
// memory of pem without copying it, so pem has to outlive the BIO.
X509* ReadCert(const std::string& name)
{
    const std::string pem = ReadPki(name + ".pem");
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return cert;
}

std::string Der(X509* cert)
{
    unsigned char* out = nullptr;
    // Given a null output pointer, i2d_X509 allocates the buffer itself, so it has to be released
    // with OPENSSL_free after the copy.
    const int length = i2d_X509(cert, &out);
    std::string der(reinterpret_cast<char*>(out), static_cast<size_t>(length));
    OPENSSL_free(out);
    return der;
}

// The caller owns the key and releases it with EVP_PKEY_free.
EVP_PKEY* ReadKey(const std::string& name)
{
    const std::string pem = ReadPki(name + ".key");
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return key;
}

struct SignedRequest {
    std::string bytes;    // the whole request
    std::string unsigned_; // what the signature covers
    std::string signature;
};

// A request for two outputs, signed by leaf with its chain up to (not
// including) the root.
SignedRequest MakeRequest(const std::string& leaf)
{
    payments::PaymentDetails details;
    details.set_network("main");
    details.set_time(1600000000);
    details.set_memo("Order 17");
    details.set_payment_url("https://merchant.example/pay");
    for (int i = 0; i < 2; ++i) {
        payments::Output* output = details.add_outputs();
        output->set_amount(100000 * (i + 1));
        // Gives a 25-byte script: three leading bytes, 20 filler bytes and two closing ones. The
        // filler is 1 in the first output and 2 in the second, so the scripts differ.
        output->set_script(std::string("\x76\xa9\x14", 3) + std::string(20, char(i + 1)) + "\x88\xac");
    }
    payments::PaymentRequest request;
    request.set_serialized_payment_details(details.SerializeAsString());
    request.set_pki_type("x509+sha256");
    payments::X509Certificates chain;
    // The signing certificate goes first and its issuer after it, the order BIP 70 sets for the
    // chain.
    for (const std::string& name : {leaf, std::string("intermediate")}) {
        X509* cert = ReadCert(name);
        chain.add_certificate(Der(cert));
        X509_free(cert);
    }
    request.set_pki_data(chain.SerializeAsString());
    // The signature covers the request with this field present but empty. It must therefore be set
    // before unsigned_ is serialized, and the real signature filled in only afterwards.
    request.set_signature(std::string());

    SignedRequest out;
    out.unsigned_ = request.SerializeAsString();
    EVP_PKEY* key = ReadKey(leaf);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t length = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(out.unsigned_.data());
    EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key);
    // With no output buffer this call only reports the largest possible length. The second call
    // writes the signature and sets the real length, which can be shorter for ECDSA, hence the
    // second resize.
    EVP_DigestSign(ctx, nullptr, &length, data, out.unsigned_.size());
    out.signature.resize(length);
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(&out.signature[0]), &length, data, out.unsigned_.size());
    out.signature.resize(length);
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    request.set_signature(out.signature);
    out.bytes = request.SerializeAsString();
    return out;
}

// The names fit both MakeRequest, which adds .key and .pem through its helpers, and ReadCert.
const char* LeafOf(const benchmark::State& state) { return state.range(0) == 0 ? "leaf-rsa" : "leaf-ec"; }

void BM_PaymentRequestParse(benchmark::State& state)
{
    const SignedRequest request = MakeRequest("leaf-rsa");
    for (auto _ : state) {
        // A new object for each pass keeps state from an earlier parse out of the timing.
        PaymentRequestPlus plus;
        benchmark::DoNotOptimize(plus.parse(request.bytes));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(request.bytes.size()));
}
BENCHMARK(BM_PaymentRequestParse);

// Arg 0: RSA-2048 signer, 1: P-256 signer.
void BM_PaymentRequestMerchant(benchmark::State& state)
{
    const SignedRequest request = MakeRequest(LeafOf(state));
    PaymentRequestPlus plus;
    if (!plus.parse(request.bytes)) throw std::runtime_error("request does not parse");
    X509_STORE* store = X509_STORE_new();
    X509* root = ReadCert("root");
    // The store takes its own reference to the certificate, so root can be freed right after.
    X509_STORE_add_cert(store, root);
    X509_free(root);
    QString merchant;
    for (auto _ : state) {
        benchmark::DoNotOptimize(plus.getMerchant(store, merchant));
    }
    // Without this check, a request that is turned down early would show up as a fast result. An
    // empty merchant name marks the run as failed instead.
    if (merchant.isEmpty()) state.SkipWithError("the merchant did not verify");
    X509_STORE_free(store);
}
BENCHMARK(BM_PaymentRequestMerchant)->Arg(0)->Arg(1);

// OpenSSL alone: the signature check of the same bytes, without the chain.
void BM_PaymentRequestSignatureOpenSsl(benchmark::State& state)
{
    const SignedRequest request = MakeRequest(LeafOf(state));
    X509* leaf = ReadCert(LeafOf(state));
    // This pointer is borrowed from leaf and is not freed here, so leaf has to stay alive until
    // the loop is done.
    EVP_PKEY* key = X509_get0_pubkey(leaf);
    const auto* data = reinterpret_cast<const unsigned char*>(request.unsigned_.data());
    const auto* signature = reinterpret_cast<const unsigned char*>(request.signature.data());
    for (auto _ : state) {
        // Each pass verifies with a new context, so creating and freeing it counts towards the
        // time.
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key);
        benchmark::DoNotOptimize(
            EVP_DigestVerify(ctx, signature, request.signature.size(), data, request.unsigned_.size()));
        EVP_MD_CTX_free(ctx);
    }
    X509_free(leaf);
}
BENCHMARK(BM_PaymentRequestSignatureOpenSsl)->Arg(0)->Arg(1);

void BM_PaymentHandOffDecode(benchmark::State& state)
{
    // Encoded once before the loop, so only decoding is timed.
    const QByteArray message =
        PaymentHandOff::encode(QStringLiteral("yeltcoin:YbSwrdKm9wCcP2gfQvJzQf1YNuzZ5YwS7c?amount=12.5&label=Shop"));
    for (auto _ : state) {
        QString text;
        benchmark::DoNotOptimize(PaymentHandOff::decode(message, &text));
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_PaymentHandOffDecode);

} // namespace
