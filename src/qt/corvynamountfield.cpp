/*
 * Keeps an amount as editable text and turns it into a number on demand. Every read goes through
 * parseText, which adds the range test that CorvynUnits::parseAmount leaves out; writes go through
 * showAmount, which formats in the current unit and announces the change. The unit chooser drives
 * unitChanged, which makes the spin box read its text in the old unit and write it again in the
 * new one. The field forwards the spin box's valueChanged as its own, so a listener needs only the
 * outer widget.
 */
#include <qt/corvynamountfield.h>

#include <qt/corvynunits.h>
#include <qt/guiconstants.h>
#include <qt/qvaluecombobox.h>

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>

AmountSpinBox::AmountSpinBox(QWidget* parent) : QAbstractSpinBox(parent)
{
    setAlignment(Qt::AlignRight);
    // Only the user's edits: text set by the program says so itself.
    connect(lineEdit(), &QLineEdit::textEdited, this, &AmountSpinBox::valueChanged);
}

CAmount AmountSpinBox::parseText(const QString& text, bool* valid) const
{
    CAmount value = 0;
    bool ok = CorvynUnits::parseAmount(m_unit, text, &value);
    // parseAmount accepts a leading minus and sums above the maximum, so the range is tested here.
    if (ok && (value < 0 || value > CorvynUnits::maxAmount())) ok = false;
    if (valid) *valid = ok;
    return ok ? value : 0;
}

CAmount AmountSpinBox::amount(bool* valid) const { return parseText(lineEdit()->text(), valid); }

void AmountSpinBox::showAmount(const CAmount& amount)
{
    // setText does not raise textEdited, the signal the constructor listens to, so the change is
    // announced by hand.
    lineEdit()->setText(CorvynUnits::formatAmount(m_unit, amount, false, CorvynUnits::GroupAlways));
    Q_EMIT valueChanged();
}

void AmountSpinBox::switchUnit(int unit)
{
    bool valid = false;
    // The text must be read before m_unit changes, or its digits would be taken in the new unit.
    // From UnitCoin to UnitMilli, 1.50000000 reads as 150000000 and is written as 1 500.00000.
    const CAmount value = amount(&valid);
    m_unit = unit;
    if (valid)
        showAmount(value);
    else
        clear();
}

QValidator::State AmountSpinBox::validate(QString& text, int& pos) const
{
    Q_UNUSED(pos);
    // Intermediate lets the user empty the field; Invalid would make the line edit refuse the
    // deletion.
    if (text.isEmpty()) return QValidator::Intermediate;
    bool valid = false;
    parseText(text, &valid);
    // Never Acceptable, so that the line edit runs fixup when it loses focus.
    return valid ? QValidator::Intermediate : QValidator::Invalid;
}

void AmountSpinBox::fixup(QString& text) const
{
    bool valid = false;
    const CAmount value = parseText(text, &valid);
    // Text that does not parse stays as typed, so the user can correct it. A valid 1.5 in UnitCoin
    // becomes 1.50000000.
    if (!valid) return;
    text = CorvynUnits::formatAmount(m_unit, value, false, CorvynUnits::GroupAlways);
    // The line edit takes a fixed-up text only when it is Acceptable, which
    // validate never answers: show it here (no user edit, so no
    // valueChanged).
    lineEdit()->setText(text);
}

void AmountSpinBox::stepBy(int steps)
{
    bool valid = false;
    // Empty or invalid text counts as 0, so one step up from an empty field gives exactly
    // m_stepAmount.
    CAmount value = amount(&valid); // 0 when not valid
    CAmount delta = 0;
    CAmount sum = 0;
    const CAmount max = CorvynUnits::maxAmount();
    // Saturate rather than wrap; the result is clamped to the range anyway.
    if (__builtin_mul_overflow(static_cast<CAmount>(steps), m_stepAmount, &delta))
        value = ((steps < 0) != (m_stepAmount < 0)) ? 0 : max;
    else if (__builtin_add_overflow(value, delta, &sum))
        value = delta < 0 ? 0 : max;
    else
        value = sum;
    // Stepping down from an amount smaller than the step ends at 0: 40000 less the default step of
    // 100000 would be -60000.
    if (value < 0) value = 0;
    if (value > max) value = max;
    showAmount(value);
}

QAbstractSpinBox::StepEnabled AmountSpinBox::stepEnabled() const
{
    if (isReadOnly()) return StepNone;
    // An empty field counts as 0 for stepping, so only up makes sense; other text that does not
    // parse allows no step at all.
    if (lineEdit()->text().isEmpty()) return StepUpEnabled;
    bool valid = false;
    const CAmount value = amount(&valid);
    StepEnabled enabled = StepNone;
    if (valid) {
        if (value > 0) enabled |= StepDownEnabled;
        if (value < CorvynUnits::maxAmount()) enabled |= StepUpEnabled;
    }
    return enabled;
}

QSize AmountSpinBox::minimumSizeHint() const
{
    // Computed once and then kept; the width is taken from UnitCoin whatever the current unit is,
    // so switching units does not resize the field.
    if (m_cachedMinimumSizeHint.width() > 0 && m_cachedMinimumSizeHint.height() > 0) return m_cachedMinimumSizeHint;

    ensurePolished();
    const QFontMetrics metrics(fontMetrics());
    const int h = lineEdit()->minimumSizeHint().height();
    // The widest amount, and room for the blinking cursor.
    const int w = metrics.horizontalAdvance(CorvynUnits::formatAmount(
                      CorvynUnits::UnitCoin, CorvynUnits::maxAmount(), false, CorvynUnits::GroupAlways)) +
                  2;

    QStyleOptionSpinBox option;
    initStyleOption(&option);
    QSize hint(w, h);
    QSize extra(35, 6);
    // What the style puts around the edit field, measured twice because
    // the first guess of the frame changes its answer.
    for (int pass = 0; pass < 2; ++pass) {
        option.rect.setSize(hint + extra);
        // Adds what the edit field lacks: if the style leaves it 10 pixels narrower than hint,
        // extra grows by 10, and the second pass measures with that larger frame.
        extra += hint -
                 style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, this).size();
    }
    hint += extra;
    // Only the width keeps the measured extra; the height goes back to the line edit's own before
    // the style adds its part.
    hint.setHeight(h);
    option.rect = rect();
    m_cachedMinimumSizeHint =
        style()->sizeFromContents(QStyle::CT_SpinBox, &option, hint, this).expandedTo(QApplication::globalStrut());
    return m_cachedMinimumSizeHint;
}

bool AmountSpinBox::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Press and release are both replaced, so the base class sees a matching pair. Only keys
        // are changed: a comma in pasted text still fails to parse.
        if (key->key() == Qt::Key_Comma) {
            // A comma typed as decimal mark arrives as the period.
            QKeyEvent period(event->type(), Qt::Key_Period, key->modifiers(), QStringLiteral("."),
                             key->isAutoRepeat(), key->count());
            return QAbstractSpinBox::event(&period);
        }
    }
    return QAbstractSpinBox::event(event);
}

CorvynAmountField::CorvynAmountField(QWidget* parent) : QWidget(parent)
{
    m_amount = new AmountSpinBox(this);
    m_amount->setLocale(QLocale::c());
    // Lets eventFilter see the spin box gain focus.
    m_amount->installEventFilter(this);
    m_amount->setMaximumWidth(170);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_amount);
    m_unit = new QValueComboBox(this);
    m_unit->setModel(new CorvynUnits(this));
    layout->addWidget(m_unit);
    layout->addStretch(1);
    layout->setContentsMargins(0, 0, 0, 0);
    setLayout(layout);

    setFocusPolicy(Qt::TabFocus);
    setFocusProxy(m_amount);

    connect(m_amount, &AmountSpinBox::valueChanged, this, &CorvynAmountField::valueChanged);
    connect(m_unit, qOverload<int>(&QComboBox::currentIndexChanged), this, &CorvynAmountField::unitChanged);
    // The model was set before the connection was made, so the first unit and its tool tip are
    // applied by hand. The text is still empty, so this emits no valueChanged.
    unitChanged(m_unit->currentIndex());
}

CAmount CorvynAmountField::value(bool* valid) const { return m_amount->amount(valid); }

void CorvynAmountField::setValue(const CAmount& value) { m_amount->showAmount(value); }

void CorvynAmountField::clearValue()
{
    // The text goes first: with an amount still there, the index change would run switchUnit,
    // which would rewrite it and emit valueChanged.
    m_amount->clear();
    m_unit->setCurrentIndex(0);
}

bool CorvynAmountField::checkValue()
{
    bool valid = false;
    value(&valid);
    showValidity(valid);
    return valid;
}

void CorvynAmountField::showValidity(bool valid)
{
    m_amount->setStyleSheet(valid ? QString() : QStringLiteral(STYLE_INVALID));
}

void CorvynAmountField::setFieldEnabled(bool enabled)
{
    m_amount->setEnabled(enabled);
    m_unit->setEnabled(enabled);
}

void CorvynAmountField::setFieldReadOnly(bool readOnly) { m_amount->setReadOnly(readOnly); }

// Sets only the chooser; the spin box follows through unitChanged when the chooser's index
// changes.
void CorvynAmountField::selectUnit(int unit) { m_unit->setValue(unit); }

void CorvynAmountField::setStepAmount(const CAmount& step) { m_amount->setStepAmount(step); }

QWidget* CorvynAmountField::chainTabOrder(QWidget* prev)
{
    setTabOrder(prev, m_amount);
    setTabOrder(m_amount, m_unit);
    return m_unit;
}

bool CorvynAmountField::eventFilter(QObject* object, QEvent* event)
{
    // The event is only observed: it goes on to the base class, so the spin box still receives its
    // focus.
    if (event->type() == QEvent::FocusIn && object == m_amount) showValidity(true);
    return QWidget::eventFilter(object, event);
}

void CorvynAmountField::unitChanged(int idx)
{
    m_unit->setToolTip(m_unit->itemData(idx, Qt::ToolTipRole).toString());
    // With no current item (idx -1) the role gives an invalid value, which toInt turns into 0, the
    // id of UnitCoin.
    const int unit = m_unit->itemData(idx, CorvynUnits::UnitIdRole).toInt();
    m_amount->switchUnit(unit);
}
