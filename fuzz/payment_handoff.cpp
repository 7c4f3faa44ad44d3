// The text a second instance hands to the running one over the local
// socket: any process of the user may connect and send bytes.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <qt/paymenthandoff.h>

#include <QByteArray>
#include <QString>

int FuzzPaymentHandoff(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QString text = QStringLiteral("untouched");
    const PaymentHandOff::ReadResult result = PaymentHandOff::decode(bytes, &text);

    quint32 length = 0;
    for (int i = 0; i < 4 && i < bytes.size(); ++i) length = (length << 8) | static_cast<unsigned char>(bytes[i]);
    const bool nullText = bytes.size() >= 4 && length == 0xFFFFFFFFu;
    const bool refused = bytes.size() >= 4 && !nullText && (length > PaymentHandOff::MAX_TEXT_BYTES || length % 2);

    switch (result) {
    case PaymentHandOff::ReadResult::Complete: {
        FUZZ_CHECK(!refused);
        // What was read is written back as the bytes it came from.
        const QByteArray message = PaymentHandOff::encode(text);
        FUZZ_CHECK(bytes.startsWith(message));
        FUZZ_CHECK(text.isNull() == nullText);
        FUZZ_CHECK(nullText || message.size() == 4 + static_cast<int>(length));
        break;
    }
    case PaymentHandOff::ReadResult::Incomplete:
        FUZZ_CHECK(!refused && !nullText);
        FUZZ_CHECK(bytes.size() < 4 || quint64(bytes.size()) < 4 + quint64(length));
        FUZZ_CHECK(text == QStringLiteral("untouched"));
        break;
    case PaymentHandOff::ReadResult::Invalid:
        FUZZ_CHECK(refused);
        FUZZ_CHECK(text == QStringLiteral("untouched"));
        break;
    }
    return 0;
}
