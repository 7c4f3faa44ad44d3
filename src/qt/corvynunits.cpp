/*
 * Converts between whole counts of the smallest unit and decimal text, using integer arithmetic
 * throughout so that no rounding occurs. Formatting divides by unitFactor and pads the remainder
 * to unitDecimals digits; parsing pads the fraction to the same length and reads the joined digits
 * as one integer. The two therefore undo each other as long as the factor and the decimals of a
 * unit agree. The list model part offers the same units to choosers, with the id under its own
 * role.
 */
#include <qt/corvynunits.h>

#include <QObject>

namespace {

const QChar THIN_SPACE(0x2009);

} // namespace

CorvynUnits::CorvynUnits(QObject* parent) : QAbstractListModel(parent), m_units(allUnits()) {}

QList<int> CorvynUnits::allUnits() { return {UnitCoin, UnitMilli, UnitMicro}; }

bool CorvynUnits::isValidUnit(int unit) { return unit == UnitCoin || unit == UnitMilli || unit == UnitMicro; }

QString CorvynUnits::unitName(int unit)
{
    switch (unit) {
    case UnitCoin: return QStringLiteral("YQC");
    case UnitMilli: return QStringLiteral("mYQC");
    case UnitMicro: return QString(QChar(0x00B5)) + QStringLiteral("YQC");
    default: return QStringLiteral("???");
    }
}

QString CorvynUnits::shortUnitName(int unit)
{
    if (unit == UnitMicro) return QStringLiteral("bits");
    return unitName(unit);
}

QString CorvynUnits::unitDescription(int unit)
{
    switch (unit) {
    case UnitCoin: return QStringLiteral("Yeltcoins");
    case UnitMilli: return QStringLiteral("k (1 / 1") + THIN_SPACE + QStringLiteral("000)");
    case UnitMicro:
        return QStringLiteral("m (1 / 1") + THIN_SPACE + QStringLiteral("000") + THIN_SPACE + QStringLiteral("000)");
    default: return QStringLiteral("???");
    }
}

qint64 CorvynUnits::unitFactor(int unit)
{
    // Must stay ten to the power of unitDecimals for each valid unit (100000 goes with 5
    // decimals), or the padded remainder in formatAmount and the joined digits in parseAmount
    // would mean different amounts.
    switch (unit) {
    case UnitMilli: return 100000;
    case UnitMicro: return 100;
    default: return 100000000;
    }
}

int CorvynUnits::unitDecimals(int unit)
{
    switch (unit) {
    case UnitCoin: return 8;
    case UnitMilli: return 5;
    case UnitMicro: return 2;
    default: return 0;
    }
}

QString CorvynUnits::formatAmount(int unit, const CAmount& amount, bool plusSign, GroupingMode grouping)
{
    if (!isValidUnit(unit)) return QString();
    // The magnitude in unsigned arithmetic, so the most negative amount has
    // one too.
    const quint64 magnitude = amount < 0 ? 0 - static_cast<quint64>(amount) : static_cast<quint64>(amount);
    const quint64 factor = static_cast<quint64>(unitFactor(unit));
    const int decimals = unitDecimals(unit);
    QString whole = QString::number(magnitude / factor);
    // The padding keeps leading zeros of the fraction: 100005 in UnitMilli leaves the remainder 5,
    // shown as 1.00005.
    const QString fraction = QString::number(magnitude % factor).rightJustified(decimals, QLatin1Char('0'));

    // GroupStandard leaves 1234 whole and groups from 10000 on.
    if (grouping == GroupAlways || (grouping == GroupStandard && whole.size() > 4)) {
        // Working from the right keeps the positions still to come unchanged: 1234567 gets its
        // gaps at 4 and then at 1.
        for (int pos = whole.size() - 3; pos > 0; pos -= 3) whole.insert(pos, THIN_SPACE);
    }
    // The sign goes in after the grouping, so it is not counted as a digit; zero gets none, even
    // with plusSign.
    if (amount < 0)
        whole.insert(0, QLatin1Char('-'));
    else if (amount > 0 && plusSign)
        whole.insert(0, QLatin1Char('+'));
    return whole + QLatin1Char('.') + fraction;
}

QString CorvynUnits::formatAmountWithUnit(int unit, const CAmount& amount, bool plusSign, GroupingMode grouping)
{
    return formatAmount(unit, amount, plusSign, grouping) + QLatin1Char(' ') + shortUnitName(unit);
}

QString CorvynUnits::formatAmountHtml(int unit, const CAmount& amount, bool plusSign, GroupingMode grouping)
{
    QString text = formatAmountWithUnit(unit, amount, plusSign, grouping);
    // Each gap becomes an ordinary blank in a 6pt span; the nowrap style keeps a line from
    // breaking there.
    text.replace(THIN_SPACE, QStringLiteral("<span style='white-space: nowrap; font-size: 6pt'> </span>"));
    return QStringLiteral("<span style='white-space: nowrap;'>%1</span>").arg(text);
}

namespace {

// A base-10 integer: an optional sign, then at least one ASCII digit and
// nothing else. The callers keep the text at 18 characters, so it fits.
bool ReadDecimal(const QString& text, qint64& out)
{
    int pos = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+'))) {
        negative = text[0] == QLatin1Char('-');
        pos = 1;
    }
    // A sign with no digits after it is no number.
    if (pos >= text.size()) return false;
    qint64 value = 0;
    for (; pos < text.size(); ++pos) {
        const ushort c = text[pos].unicode();
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    out = negative ? -value : value;
    return true;
}

} // namespace

bool CorvynUnits::parseAmount(int unit, const QString& text, CAmount* out)
{
    if (!isValidUnit(unit) || text.isEmpty()) return false;
    QString cleaned = text;
    cleaned.remove(QLatin1Char(' '));
    cleaned.remove(THIN_SPACE);

    const QStringList parts = cleaned.split(QLatin1Char('.'));
    // More than one decimal mark is refused.
    if (parts.size() > 2) return false;
    const QString& whole = parts[0];
    const QString fraction = parts.size() > 1 ? parts[1] : QString();
    const int decimals = unitDecimals(unit);
    // Extra fraction digits are refused rather than rounded, even when they are zeros.
    if (fraction.size() > decimals) return false;
    // Padding turns the text into a count of the smallest unit: 1.5 in UnitMilli becomes 1 and
    // 50000, read as 150000. In UnitCoin the padding fills 8 of the 18 characters allowed below,
    // which leaves 10 for the integer part and its sign.
    const QString digits = whole + fraction.leftJustified(decimals, QLatin1Char('0'));
    // Longer numbers could leave 63 bits.
    if (digits.size() > 18) return false;

    qint64 value = 0;
    const bool ok = ReadDecimal(digits, value);
    if (out) *out = ok ? value : 0;
    return ok;
}

QString CorvynUnits::amountColumnTitle(int unit)
{
    QString title = QObject::tr("Amount");
    if (isValidUnit(unit)) title += QStringLiteral(" (") + shortUnitName(unit) + QLatin1Char(')');
    return title;
}

CAmount CorvynUnits::maxAmount() { return MAX_AMOUNT; }

int CorvynUnits::rowCount(const QModelIndex& parent) const
{
    // A list: the units hang off the root only.
    return parent.isValid() ? 0 : m_units.size();
}

QVariant CorvynUnits::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    // An invalid index has row -1 and ends here.
    if (row < 0 || row >= m_units.size()) return QVariant();
    const int unit = m_units[row];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return unitName(unit);
    case Qt::ToolTipRole: return unitDescription(unit);
    case UnitIdRole: return unit;
    default: return QVariant();
    }
}
