// Payment URIs from the command line, a second instance and the open-URI
// dialog.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <qt/guiutil.h>
#include <qt/sendcoinsrecipient.h>

#include <QString>

using namespace yelt_fuzz;

int FuzzPaymentUri(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    SendCoinsRecipient parsed;
    const bool valid = GUIUtil::parsePaymentURI(text, &parsed);
    FUZZ_CHECK(GUIUtil::parsePaymentURI(text, nullptr) == valid);
    if (!valid) return 0;

    // What was read comes back through a URI of our own making.
    SendCoinsRecipient again;
    again.address = QStringLiteral("YbSw");
    again.amount = parsed.amount;
    again.label = parsed.label;
    again.message = parsed.message;
    SendCoinsRecipient back;
    FUZZ_CHECK(GUIUtil::parsePaymentURI(GUIUtil::formatPaymentURI(again), &back));
    FUZZ_CHECK(back.address == again.address);
    FUZZ_CHECK(back.amount == again.amount);
    FUZZ_CHECK(back.label == again.label);
    FUZZ_CHECK(back.message == again.message);
    return 0;
}
