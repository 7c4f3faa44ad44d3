// The display units of amounts: their names, amount text in a unit and back,
// and a list model of the units for unit choosers.
//
// Amount text never depends on the user's locale: "." is the decimal mark
// and thousands are grouped with U+2009 THIN SPACE, which no locale uses as a
// decimal mark. Every amount shows all of its unit's decimals.
//
// The static functions keep no state and may be called from any thread; the
// list model lives on the GUI thread.
#ifndef YELT_QT_CORVYNUNITS_H
#define YELT_QT_CORVYNUNITS_H

#include <util/amount.h>

#include <QAbstractListModel>
#include <QList>
#include <QString>

class CorvynUnits : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit CorvynUnits(QObject* parent);

    // The unit ids, in list order.
    enum Unit { UnitCoin = 0, UnitMilli = 1, UnitMicro = 2 };

    enum GroupingMode {
        GroupNever = 0,
        // Group only when the integer part has more than four digits.
        GroupStandard = 1,
        GroupAlways = 2,
    };

    // The item role under which the list model gives a row's unit id.
    static constexpr int UnitIdRole = Qt::UserRole;

    // 0, 1 and 2.
    static QList<int> allUnits();
    static bool isValidUnit(int unit);
    // "???" for an invalid unit.
    static QString unitName(int unit);
    // The unit name, except "bits" for UnitMicro; "???" for an invalid unit.
    static QString shortUnitName(int unit);
    static QString unitDescription(int unit);
    // Pennik per unit; 100000000 for an invalid unit.
    static qint64 unitFactor(int unit);
    // Fraction digits; 0 for an invalid unit.
    static int unitDecimals(int unit);

    // The amount as text in the unit: an optional sign ("-", or "+" for a
    // positive amount with plusSign), the integer part, ".", and exactly
    // unitDecimals fraction digits. Empty for an invalid unit.
    static QString formatAmount(int unit, const CAmount& amount, bool plusSign = false,
                                GroupingMode grouping = GroupStandard);
    // formatAmount, " " and the short unit name.
    static QString formatAmountWithUnit(int unit, const CAmount& amount, bool plusSign = false,
                                        GroupingMode grouping = GroupStandard);
    // formatAmountWithUnit kept on one line, with small group gaps.
    static QString formatAmountHtml(int unit, const CAmount& amount, bool plusSign = false,
                                    GroupingMode grouping = GroupStandard);

    // Reads text in the unit (blanks and thin spaces are dropped, "." is the
    // only decimal mark, at most unitDecimals fraction digits, an optional
    // leading sign). True on success, with the amount in *out when out is
    // given. On failure *out is 0 when only the final digit reading failed
    // and untouched otherwise. The range is not tested: callers that need
    // one apply it.
    static bool parseAmount(int unit, const QString& text, CAmount* out);

    // "Amount", followed by " (" unit ")" for a valid unit.
    static QString amountColumnTitle(int unit);

    // The largest amount that amount fields accept (the money range's top).
    static CAmount maxAmount();

    // The units under the root; none below a unit.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Display and edit role: the unit name; tool-tip role: the description;
    // UnitIdRole: the id. Anything else is an invalid value.
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<int> m_units;
};

#endif
