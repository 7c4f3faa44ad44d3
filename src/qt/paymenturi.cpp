// Payment URIs: "yeltcoin:" + address, then "?" and "&"-separated items
// "amount" (whole coins), "label" and "message". Items behind "req-" must
// be understood; other unknown items are ignored.
#include <qt/guiutil.h>

#include <qt/corvynunits.h>
#include <qt/sendcoinsrecipient.h>

#include <QUrl>
#include <QUrlQuery>

namespace GUIUtil {

namespace {

const QString URI_SCHEME = QStringLiteral("yeltcoin");

} // namespace

QString formatPaymentURI(const SendCoinsRecipient& recipient)
{
    QString uri = URI_SCHEME + QLatin1Char(':') + recipient.address;
    bool first = true;
    auto separator = [&first] {
        const QChar c = first ? QLatin1Char('?') : QLatin1Char('&');
        first = false;
        return c;
    };
    if (recipient.amount != 0) {
        uri += separator() + QStringLiteral("amount=") +
               CorvynUnits::formatAmount(CorvynUnits::UnitCoin, recipient.amount, false, CorvynUnits::GroupNever);
    }
    // Every byte but the unreserved characters is percent-encoded.
    if (!recipient.label.isEmpty())
        uri += separator() + QStringLiteral("label=") + QString::fromLatin1(QUrl::toPercentEncoding(recipient.label));
    if (!recipient.message.isEmpty())
        uri += separator() + QStringLiteral("message=") +
               QString::fromLatin1(QUrl::toPercentEncoding(recipient.message));
    return uri;
}

bool parsePaymentURI(const QString& uri, SendCoinsRecipient* out)
{
    QString text = uri;
    // "yeltcoin://" reads as "yeltcoin:", in any letter case.
    const QString slashed = URI_SCHEME + QStringLiteral("://");
    if (text.startsWith(slashed, Qt::CaseInsensitive)) text.replace(0, slashed.size(), URI_SCHEME + QLatin1Char(':'));
    return parsePaymentURI(QUrl(text, QUrl::TolerantMode), out);
}

bool parsePaymentURI(const QUrl& uri, SendCoinsRecipient* out)
{
    // QUrl gives the scheme in lower case.
    if (!uri.isValid() || uri.scheme() != URI_SCHEME) return false;

    SendCoinsRecipient parsed;
    parsed.address = uri.path(QUrl::FullyDecoded);
    if (parsed.address.endsWith(QLatin1Char('/'))) parsed.address.chop(1);

    // Values are decoded fully: the pretty-decoded form keeps "%25" and
    // "%2F" encoded, so a label holding "%" or "/" would not read back as it
    // was written.
    const QUrlQuery query(uri);
    for (const auto& item : query.queryItems(QUrl::FullyDecoded)) {
        QString key = item.first;
        bool required = false;
        if (key.startsWith(QLatin1String("req-"))) {
            key.remove(0, 4);
            required = true;
        }
        if (key == QLatin1String("label")) {
            parsed.label = item.second;
            required = false;
        } else if (key == QLatin1String("message")) {
            parsed.message = item.second;
            required = false;
        } else if (key == QLatin1String("amount")) {
            if (!item.second.isEmpty() && !CorvynUnits::parseAmount(CorvynUnits::UnitCoin, item.second, &parsed.amount))
                return false;
            required = false;
        }
        if (required) return false;
    }
    if (out) *out = parsed;
    return true;
}

} // namespace GUIUtil
