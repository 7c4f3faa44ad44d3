// The two validators of address fields: one for every keystroke, one for
// the finished text.
//
// GUI thread only (Qt validators); they keep no state.
#ifndef YELT_QT_CORVYNADDRESSVALIDATOR_H
#define YELT_QT_CORVYNADDRESSVALIDATOR_H

#include <QValidator>

// Drops blanks and zero-width characters (in place) and refuses any
// character that no address can hold: only ASCII digits and letters other
// than "I" and "O" pass.
class CorvynAddressEntryValidator : public QValidator
{
    Q_OBJECT

public:
    explicit CorvynAddressEntryValidator(QObject* parent);

    // Intermediate for an empty input; otherwise Acceptable or Invalid.
    State validate(QString& input, int& pos) const override;
};

// Acceptable only for a valid address of the selected network; never
// Intermediate.
class CorvynAddressCheckValidator : public QValidator
{
    Q_OBJECT

public:
    explicit CorvynAddressCheckValidator(QObject* parent);

    State validate(QString& input, int& pos) const override;
};

#endif
