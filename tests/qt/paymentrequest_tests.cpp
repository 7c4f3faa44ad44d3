// The payment-request messages on the wire: defaults and presence, the
// order and repetition of fields, unknown fields, the required-field rules
// of each message, malformed input and text that is not UTF-8. The bytes are
// written by hand from the schema's field table (key = number x 8 + type).
#include "common/qt_test.h"

#include <qt/paymentrequest.pb.h>

#include <memory>
#include <string>

#include <google/protobuf/stubs/logging.h>

#include <QTest>

// QTest carries table cells in a QVariant, so addColumn and QFETCH of std::string need the type
// declared to Qt's meta-type system.
Q_DECLARE_METATYPE(std::string)

namespace {

// The explicit size keeps zero bytes, at which a construction from the pointer alone would stop.
std::string Bytes(const char* text, size_t size) { return std::string(text, size); }
// Takes a string literal only: sizeof counts the terminating zero, so BYTES("\x22\x00") is an
// array of 3 and yields 2 bytes.
#define BYTES(literal) Bytes(literal, sizeof(literal) - 1)

// An unknown name gives null, and requiredFields() uses the result unchecked, so a new type in its
// table needs a line here too.
std::unique_ptr<google::protobuf::Message> NewMessage(const QString& type)
{
    if (type == "Output") return std::make_unique<payments::Output>();
    if (type == "PaymentDetails") return std::make_unique<payments::PaymentDetails>();
    if (type == "PaymentRequest") return std::make_unique<payments::PaymentRequest>();
    if (type == "X509Certificates") return std::make_unique<payments::X509Certificates>();
    if (type == "Payment") return std::make_unique<payments::Payment>();
    if (type == "PaymentACK") return std::make_unique<payments::PaymentACK>();
    return nullptr;
}

std::string Reserialized(const google::protobuf::Message& message)
{
    std::string out;
    // The partial form skips the required-field check, so incomplete messages can be compared by
    // their bytes as well.
    message.SerializePartialToString(&out);
    return out;
}

// The protobuf handler is a plain function without a context argument, so the list to fill is
// reached through this global. Null means nothing is collected.
QStringList* g_protobufLog = nullptr;
void CaptureProtobufLog(google::protobuf::LogLevel level, const char*, int, const std::string& message)
{
    if (g_protobufLog && level >= google::protobuf::LOGLEVEL_ERROR) g_protobufLog->append(QString::fromStdString(message));
}

} // namespace

// Most tests parse literal bytes, look at presence and values, then compare what is written back.
// The two parse calls differ in one point: ParsePartialFromString checks only the encoding,
// ParseFromString also the required fields.
class PaymentRequestTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultsOfAbsentFields()
    {
        payments::PaymentRequest request;
        QCOMPARE(request.pki_type(), std::string("none"));
        QCOMPARE(request.payment_details_version(), 1u);
        QVERIFY(!request.has_pki_type());
        payments::PaymentDetails details;
        QCOMPARE(details.network(), std::string("main"));
        QCOMPARE(details.expires(), uint64_t(0));

        // Clear makes present fields absent again, with their defaults.
        QVERIFY(request.ParseFromString(BYTES("\x08\x07\x12\x0bx509+sha256\x22\x02\x18\x01")));
        // The bytes above hold field 1 = 7 (08 07), field 2 with length 11 (12 0b), and field 4
        // with two bytes of details (22 02). Field 4 is required, so the checking parse would fail
        // without it.
        QCOMPARE(request.payment_details_version(), 7u);
        request.Clear();
        QVERIFY(!request.has_pki_type());
        QCOMPARE(request.pki_type(), std::string("none"));
        QCOMPARE(request.payment_details_version(), 1u);
        QCOMPARE(Reserialized(request), std::string());
    }

    void checkingParseDemandsRequiredFields()
    {
        payments::PaymentRequest request;
        // Empty input is a well-formed message with no fields. Only the required field 4 makes the
        // checking parse refuse it.
        QVERIFY(request.ParsePartialFromString(std::string()));
        QVERIFY(!request.ParseFromString(std::string()));
    }

    void presenceNotValueIsWritten()
    {
        // "none" sent explicitly stays present and is written again.
        const std::string explicitNone = BYTES("\x12\x04none\x22\x00");
        payments::PaymentRequest request;
        QVERIFY(request.ParseFromString(explicitNone));
        QVERIFY(request.has_pki_type());
        QCOMPARE(Reserialized(request), explicitNone);

        const std::string absent = BYTES("\x22\x00");
        // Parsing clears the message first, so the pki_type read above does not linger in the
        // reused object.
        QVERIFY(request.ParseFromString(absent));
        QVERIFY(!request.has_pki_type());
        QCOMPARE(Reserialized(request), absent);
    }

    void fieldsComeBackInNumberOrderWithTheLastValue()
    {
        payments::PaymentRequest request;
        // Field 1 comes twice, as 5 and then as 1, and field 4 comes first. The later value wins,
        // and writing sorts the fields into 1, 2, 4.
        QVERIFY(request.ParseFromString(BYTES("\x22\x02\x18\x01\x08\x05\x12\x01x\x08\x01")));
        QCOMPARE(request.payment_details_version(), 1u);
        QCOMPARE(Reserialized(request), BYTES("\x08\x01\x12\x01x\x22\x02\x18\x01"));
    }

    void unknownFieldSurvivesARoundTrip()
    {
        // Field 1000 as a varint (key 8000 = c0 3e), before the known ones;
        // it comes back after them.
        payments::PaymentRequest request;
        QVERIFY(request.ParseFromString(BYTES("\xc0\x3e\x07\x22\x02\x18\x01")));
        QCOMPARE(Reserialized(request), BYTES("\x22\x02\x18\x01\xc0\x3e\x07"));

        // The first trip moved the unknown field to the end; a second one must change nothing
        // more.
        payments::PaymentRequest again;
        QVERIFY(again.ParseFromString(Reserialized(request)));
        QCOMPARE(Reserialized(again), Reserialized(request));
    }

    void varintInPlaceOfDetailsFailsTheRequiredCheck()
    {
        // Field 4 with wire type 0 is not the bytes field 4.
        const std::string bytes = BYTES("\x20\x05");
        payments::PaymentRequest request;
        // Key 0x20 is 4 x 8 + 0. The mismatched type makes it an unknown field, so the encoding is
        // fine but the required field stays absent.
        QVERIFY(!request.ParseFromString(bytes));
        QVERIFY(request.ParsePartialFromString(bytes));
        QVERIFY(!request.has_serialized_payment_details());
        QVERIFY(!request.IsInitialized());
        // As an unknown field the pair is kept and written back unchanged.
        QCOMPARE(Reserialized(request), bytes);
    }

    void requiredFields_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<std::string>("bytes");
        QTest::addColumn<bool>("initialized");
        QTest::newRow("output without script") << "Output" << BYTES("\x08\x01") << false;
        QTest::newRow("output with empty script") << "Output" << BYTES("\x12\x00") << true;
        QTest::newRow("details with time only") << "PaymentDetails" << BYTES("\x18\x01") << true;
        QTest::newRow("details without time") << "PaymentDetails" << BYTES("\x0a\x04main") << false;
        // 18 01 is the time; 12 02 opens an output of two bytes, 08 01, which sets its amount but
        // no script. The required check descends into sub-messages, so the outer message fails
        // too.
        QTest::newRow("details, output without script") << "PaymentDetails" << BYTES("\x18\x01\x12\x02\x08\x01") << false;
        QTest::newRow("details, output with script") << "PaymentDetails" << BYTES("\x18\x01\x12\x02\x12\x00") << true;
        // Field 4 is plain bytes to the outer message: present and empty is enough, and its
        // content is not checked as PaymentDetails.
        QTest::newRow("request with empty details") << "PaymentRequest" << BYTES("\x22\x00") << true;
        QTest::newRow("empty certificates") << "X509Certificates" << std::string() << true;
        QTest::newRow("empty payment") << "Payment" << std::string() << true;
        QTest::newRow("payment, refund without script") << "Payment" << BYTES("\x1a\x02\x08\x01") << false;
        QTest::newRow("ack without payment") << "PaymentACK" << BYTES("\x12\x02ok") << false;
        QTest::newRow("ack with empty payment") << "PaymentACK" << BYTES("\x0a\x00") << true;
        // Two levels down: a payment of 4 bytes holds a refund output of 2 bytes, which lacks its
        // script.
        QTest::newRow("ack, refund without script") << "PaymentACK" << BYTES("\x0a\x04\x1a\x02\x08\x01") << false;
    }

    void requiredFields()
    {
        QFETCH(QString, type);
        QFETCH(std::string, bytes);
        QFETCH(bool, initialized);
        const auto message = NewMessage(type);
        // The partial parse must succeed for each row, so a later refusal can only come from the
        // required fields.
        QVERIFY(message->ParsePartialFromString(bytes));
        QCOMPARE(message->IsInitialized(), initialized);
        QCOMPARE(message->ParseFromString(bytes), initialized);
    }

    void ackWithoutPaymentReadsTheEmptyPayment()
    {
        payments::PaymentACK ack;
        QVERIFY(ack.ParsePartialFromString(BYTES("\x12\x02ok")));
        QVERIFY(!ack.has_payment());
        // The getter of an absent sub-message returns a default instance, not null, so reading
        // through it works.
        QCOMPARE(ack.payment().transactions_size(), 0);
        QCOMPARE(ack.memo(), std::string("ok"));
    }

    void malformed_data()
    {
        QTest::addColumn<std::string>("bytes");
        // Length 5 with two bytes left. The literal is split because a hex escape takes all hex
        // digits that follow, and "ab" would join it.
        QTest::newRow("length past the end") << BYTES("\x22\x05" "ab");
        // This row and those below start with a valid field 4 (22 00), so a missing required field
        // cannot be what fails them.
        QTest::newRow("zero key") << BYTES("\x22\x00\x00");
        // 0x80 has the continuation bit set, but no byte follows.
        QTest::newRow("truncated varint") << BYTES("\x22\x00\x08\x80");
        // 0x0c is 1 x 8 + 4: the end of a group that was never opened.
        QTest::newRow("end-group key") << BYTES("\x22\x00\x0c");
        QTest::newRow("key without value") << BYTES("\x22\x00\x08");
    }

    void malformed()
    {
        QFETCH(std::string, bytes);
        payments::PaymentRequest request;
        QVERIFY(!request.ParseFromString(bytes));
        // The partial parse fails as well, which shows that the encoding is at fault.
        QVERIFY(!request.ParsePartialFromString(bytes));
    }

    void invalidUtf8IsLoggedAndKept()
    {
        QStringList log;
        g_protobufLog = &log;
        google::protobuf::LogHandler* previous = google::protobuf::SetLogHandler(&CaptureProtobufLog);
        payments::PaymentDetails details;
        // 2a 02 is field 5 with two bytes, ff fe, neither of which can occur in UTF-8.
        const bool parsed = details.ParseFromString(BYTES("\x18\x01\x2a\x02\xff\xfe"));
        // The handler and the pointer are reset before the checks, because a failing QVERIFY
        // returns at once and would leave the global pointing at a dead local.
        google::protobuf::SetLogHandler(previous);
        g_protobufLog = nullptr;

        QVERIFY(parsed);
        QCOMPARE(details.memo(), BYTES("\xff\xfe"));
        QCOMPARE(log.size(), 1);
        QVERIFY2(log.first().contains("memo"), qPrintable(log.first()));
    }
};

YELT_QT_TEST_MAIN(PaymentRequestTests)
#include "paymentrequest_tests.moc"
