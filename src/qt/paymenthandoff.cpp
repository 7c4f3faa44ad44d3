/*
 * Turns one text into the bytes of a hand-off message and back, and derives the socket name both
 * instances use. decode judges the length prefix itself before QDataStream reads the text, so a
 * caller can retry with a growing buffer.
 */
#include <qt/paymenthandoff.h>

#include <QDataStream>
#include <QHash>
#include <QIODevice>

namespace PaymentHandOff {

namespace {
constexpr quint32 NULL_TEXT_LENGTH = 0xFFFFFFFFu;
constexpr int LENGTH_BYTES = 4;
} // namespace

QString socketName(const QString& dataDirText)
{
    // The explicit seed 0 keeps the hash equal across processes, which must arrive at the same
    // name.
    return QStringLiteral("MarluneQt") + QString::number(qHash(dataDirText, 0));
}

QByteArray encode(const QString& text)
{
    QByteArray block;
    QDataStream out(&block, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_0);
    out << text;
    return block;
}

ReadResult decode(const QByteArray& bytes, QString* text)
{
    if (bytes.size() < LENGTH_BYTES) return ReadResult::Incomplete;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const quint32 length = (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
    // Must precede the limit check, which would refuse this odd, oversized value.
    if (length == NULL_TEXT_LENGTH) {
        *text = QString();
        return ReadResult::Complete;
    }
    if (length > MAX_TEXT_BYTES || length % 2 != 0) return ReadResult::Invalid;
    // For "ab" the length is 4, so 8 bytes are needed; 7 give Incomplete.
    if (quint64(bytes.size()) < quint64(LENGTH_BYTES) + length) return ReadResult::Incomplete;

    QDataStream in(bytes.left(LENGTH_BYTES + int(length)));
    in.setVersion(QDataStream::Qt_4_0);
    QString read;
    in >> read;
    if (in.status() != QDataStream::Ok) return ReadResult::Invalid;
    *text = read;
    return ReadResult::Complete;
}

} // namespace PaymentHandOff
