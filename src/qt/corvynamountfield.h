// The amount entry: a spin box holding the amount as text in a unit, and a
// unit chooser. The amount is never stored as a number; it is read from the
// text whenever it is needed, and it is valid only between 0 and
// CorvynUnits::maxAmount.
//
// GUI thread only.
#ifndef YELT_QT_CORVYNAMOUNTFIELD_H
#define YELT_QT_CORVYNAMOUNTFIELD_H

#include <util/amount.h>

#include <QAbstractSpinBox>
#include <QWidget>

class QValueComboBox;

// The spin box inside CorvynAmountField.
class AmountSpinBox : public QAbstractSpinBox
{
    Q_OBJECT

public:
    explicit AmountSpinBox(QWidget* parent);

    // The text read in the unit: *valid (when given) tells whether it
    // parsed and lies in 0..maxAmount; the amount, or 0 when not valid.
    CAmount parseText(const QString& text, bool* valid = nullptr) const;
    CAmount amount(bool* valid = nullptr) const;
    // Writes the amount in the unit, always grouped, and emits valueChanged.
    void showAmount(const CAmount& amount);
    // Rewrites a valid amount in the new unit; clears invalid text.
    void switchUnit(int unit);
    void setStepAmount(const CAmount& step) { m_stepAmount = step; }

    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;
    void stepBy(int steps) override;
    StepEnabled stepEnabled() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // Every edit of the text by the user, every step and every showAmount.
    void valueChanged();

protected:
    bool event(QEvent* event) override;

private:
    int m_unit = 0;
    CAmount m_stepAmount = 100000;
    mutable QSize m_cachedMinimumSizeHint;
};

class CorvynAmountField : public QWidget
{
    Q_OBJECT
    // The amount in pennik: what views and mappers read and write.
    Q_PROPERTY(qint64 value READ value WRITE setValue NOTIFY valueChanged USER true)

public:
    explicit CorvynAmountField(QWidget* parent = nullptr);

    // The amount; 0 with *valid false when the text is not a valid amount.
    CAmount value(bool* valid = nullptr) const;
    // Writes the amount (grouped) and emits valueChanged.
    void setValue(const CAmount& value);
    // Empties the text and selects the first unit; emits nothing.
    void clearValue();
    // Whether the amount is valid; shows the answer.
    bool checkValue();
    // Valid: no style sheet; invalid: "background:#FF8080".
    void showValidity(bool valid);
    void setFieldEnabled(bool enabled);
    void setFieldReadOnly(bool readOnly);
    // Selects the unit by id.
    void selectUnit(int unit);
    void setStepAmount(const CAmount& step);
    // Tab order prev -> spin box -> unit chooser; returns the unit chooser.
    QWidget* chainTabOrder(QWidget* prev);

Q_SIGNALS:
    void valueChanged();

protected:
    // The invalid colour goes when the user returns to the field.
    bool eventFilter(QObject* object, QEvent* event) override;

private Q_SLOTS:
    void unitChanged(int idx);

private:
    AmountSpinBox* m_amount;
    QValueComboBox* m_unit;
};

#endif
