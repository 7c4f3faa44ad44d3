// Payment-request messages from merchants: request files, fetched requests
// and their details and certificates, and acknowledgements.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <qt/paymentrequest.pb.h>
#include <qt/paymentrequestplus.h>

#include <string>

#include <google/protobuf/stubs/logging.h>

#include <QString>
#include <QtGlobal>

namespace {

void DropQtMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

// A message that parses writes itself back in one canonical form: once
// more through the parser, the bytes stay the same.
template <typename Message>
void CheckRewrite(const std::string& bytes)
{
    Message message;
    if (!message.ParsePartialFromString(bytes)) return;
    std::string once;
    FUZZ_CHECK(message.SerializePartialToString(&once));
    Message again;
    FUZZ_CHECK(again.ParsePartialFromString(once));
    std::string twice;
    FUZZ_CHECK(again.SerializePartialToString(&twice));
    FUZZ_CHECK(once == twice);
    FUZZ_CHECK(again.IsInitialized() == message.IsInitialized());
}

} // namespace

int FuzzPaymentRequest(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    // The readers warn about every refusal; a fuzzer would drown in them.
    static const bool quiet = [] {
        google::protobuf::SetLogHandler(nullptr);
        qInstallMessageHandler(DropQtMessage);
        return true;
    }();
    (void)quiet;

    const std::string bytes(reinterpret_cast<const char*>(data), size);
    PaymentRequestPlus request;
    if (request.parse(bytes)) {
        FUZZ_CHECK(request.hasRequiredFields());
        std::string held;
        FUZZ_CHECK(request.serializeToBytes(held));
        PaymentRequestPlus again;
        FUZZ_CHECK(again.parse(held));
        std::string heldAgain;
        FUZZ_CHECK(again.serializeToBytes(heldAgain));
        FUZZ_CHECK(held == heldAgain);
        FUZZ_CHECK(request.payeeOutputs().size() == static_cast<size_t>(request.getDetails().outputs_size()));
        // Without trusted roots no chain verifies, and a self-signed signer
        // needs the option, which is off.
        QString merchant = QStringLiteral("stale");
        FUZZ_CHECK(!request.getMerchant(nullptr, merchant));
        FUZZ_CHECK(merchant.isEmpty());
    } else {
        FUZZ_CHECK(!request.hasRequiredFields());
    }

    CheckRewrite<payments::PaymentRequest>(bytes);
    CheckRewrite<payments::PaymentDetails>(bytes);
    CheckRewrite<payments::X509Certificates>(bytes);
    CheckRewrite<payments::PaymentACK>(bytes);
    return 0;
}
