/*
 * Guards address entry in two stages: a cheap filter runs while the user types, and a full check
 * runs on the finished text. The filter edits the caller's string in place and looks at single
 * characters only, so its Acceptable does not mean a real address; IsValidAddressString decides
 * that in the second validator. The GUIUtil helpers hang both on one line edit, with a placeholder
 * built so that it is itself no valid address.
 */
#include <qt/corvynaddressvalidator.h>

#include <qt/guiutil.h>
#include <qt/qvalidatedlineedit.h>

#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <script/base58.h>

#include <vector>

CorvynAddressEntryValidator::CorvynAddressEntryValidator(QObject* parent) : QValidator(parent) {}

QValidator::State CorvynAddressEntryValidator::validate(QString& input, int& pos) const
{
    Q_UNUSED(pos);
    if (input.isEmpty()) return QValidator::Intermediate;

    // Pasted addresses often carry blanks and invisible characters.
    for (int idx = 0; idx < input.size();) {
        // After a removal the next character moves into place idx, so idx advances only when a
        // character is kept.
        const QChar c = input.at(idx);
        if (c.isSpace() || c == QChar(0x200B) || c == QChar(0xFEFF))
            input.remove(idx, 1);
        else
            ++idx;
    }

    for (const QChar c : input) {
        const ushort u = c.unicode();
        const bool digit = u >= '0' && u <= '9';
        const bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
        if (!(digit || letter) || u == 'I' || u == 'O') return QValidator::Invalid;
    }
    return QValidator::Acceptable;
}

CorvynAddressCheckValidator::CorvynAddressCheckValidator(QObject* parent) : QValidator(parent) {}

QValidator::State CorvynAddressCheckValidator::validate(QString& input, int& pos) const
{
    Q_UNUSED(pos);
    return IsValidAddressString(input.toStdString()) ? QValidator::Acceptable : QValidator::Invalid;
}

namespace GUIUtil {

QString exampleAddressText()
{
    static const unsigned char TAIL[24] = {0xeb, 0x15, 0x23, 0x1d, 0xfc, 0xeb, 0x60, 0x92, 0x58, 0x86, 0xb6, 0x7d,
                                           0x06, 0x52, 0x99, 0x92, 0x59, 0x15, 0xae, 0xb1, 0x72, 0xc0, 0x66, 0x47};
    // The prefix comes from the selected network, so the sample changes with it.
    std::vector<unsigned char> bytes = GetGlobalChainParams().AddressPrefix(PREFIX_KEY_HASH);
    bytes.insert(bytes.end(), TAIL, TAIL + sizeof(TAIL));
    // Without a checksum the text is almost never an address; the loop makes
    // sure of it.
    for (int attempt = 0; attempt < 256; ++attempt) {
        const std::string text = EncodeBase58Text(bytes);
        if (!IsValidAddressString(text)) return QString::fromStdString(text);
        // The last byte wraps from 255 to 0, so 256 attempts try each of its values once.
        ++bytes.back();
    }
    return QString();
}

void prepareAddressField(QValidatedLineEdit* field, QWidget* parent)
{
    parent->setFocusProxy(field);
    field->setFont(monospaceFont());
    field->setPlaceholderText(QObject::tr("Enter a Yeltcoin address (e.g. %1)").arg(exampleAddressText()));
    field->setValidator(new CorvynAddressEntryValidator(parent));
    field->attachCheckValidator(new CorvynAddressCheckValidator(parent));
}

} // namespace GUIUtil
