// One payment recipient: where to pay, how much, and what came with it.
//
// A plain copyable value, passed by value through signals between the
// payment server, the main window, the send pages, the wallet model and the
// recent-requests list. Any thread may hold a copy.
#ifndef YELT_QT_SENDCOINSRECIPIENT_H
#define YELT_QT_SENDCOINSRECIPIENT_H

#include <qt/paymentrequestplus.h>
#include <util/amount.h>

#include <QMetaType>
#include <QString>

class SendCoinsRecipient
{
public:
    // The address text; for a payment request, its payee addresses joined
    // with "<br />".
    QString address;
    QString label;
    CAmount amount = 0;
    // For a payment request, its memo HTML-escaped.
    QString message;
    // Empty when the recipient came from no payment request.
    PaymentRequestPlus paymentRequest;
    // The verified merchant's name; empty for an unauthenticated request.
    QString verifiedMerchant;
    bool subtractFeeFromAmount = false;
    // Version of the record's stored form.
    int version = 1;
};

Q_DECLARE_METATYPE(SendCoinsRecipient)

#endif
