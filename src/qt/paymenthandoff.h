// The single-instance hand-off: where the running instance of a data
// directory listens, and the one message a second instance sends it per
// connection (one text: a payment URI or a payment-request file name).
//
// Wire form, client to server, no reply: a 4-byte big-endian length of the
// text's UTF-16 form in bytes (0xFFFFFFFF for a null text), then the text as
// big-endian UTF-16 code units, as a QDataStream of version Qt_4_0 writes
// one QString.
//
// Pure functions; any thread.
#ifndef YELT_QT_PAYMENTHANDOFF_H
#define YELT_QT_PAYMENTHANDOFF_H

#include <QByteArray>
#include <QString>

namespace PaymentHandOff {

// The longest text a hand-off carries, in bytes of its UTF-16 form. A single
// command-line argument is far shorter, so only a stranger's message is
// refused for its length.
static constexpr quint32 MAX_TEXT_BYTES = 1024 * 1024;

// "MarluneQt" and the decimal text of a 32-bit hash of dataDirText (the
// network-specific data directory as text): the same for every instance of
// one data directory and network, different otherwise.
QString socketName(const QString& dataDirText);

// The message that carries text.
QByteArray encode(const QString& text);

enum class ReadResult {
    Incomplete, // more bytes may complete the message
    Complete,   // *text holds the message's text; bytes after it are ignored
    Invalid,    // never a message: too long, or an odd byte count
};

// Reads the message at the start of bytes. *text is set only on Complete.
ReadResult decode(const QByteArray& bytes, QString* text);

} // namespace PaymentHandOff

#endif
