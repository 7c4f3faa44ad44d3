/*
 * Ties the red marking to focus and editing: entering the field or changing its text removes the
 * mark, and leaving it runs checkValidity(), which may set it again. Every change of the flag goes
 * through setValid(), which keeps flag and style sheet in step.
 */
#include <qt/qvalidatedlineedit.h>

#include <qt/guiconstants.h>

#include <QValidator>

QValidatedLineEdit::QValidatedLineEdit(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, &QValidatedLineEdit::markValid);
}

void QValidatedLineEdit::setValid(bool valid)
{
    if (valid == m_valid) return;
    setStyleSheet(valid ? QString() : QStringLiteral(STYLE_INVALID));
    m_valid = valid;
}

void QValidatedLineEdit::setEnabled(bool enabled)
{
    if (enabled)
        checkValidity();
    else
        setValid(true);
    QLineEdit::setEnabled(enabled);
}

void QValidatedLineEdit::markValid() { setValid(true); }

void QValidatedLineEdit::clear()
{
    // Needed besides the textChanged connection: clearing a field that is already empty emits no
    // such signal.
    setValid(true);
    QLineEdit::clear();
}

void QValidatedLineEdit::attachCheckValidator(const QValidator* validator) { m_checkValidator = validator; }

void QValidatedLineEdit::checkValidity()
{
    if (text().isEmpty()) {
        setValid(true);
    } else if (hasAcceptableInput()) {
        setValid(true);
        if (m_checkValidator) {
            // A validator may change the text and cursor position it is given, so it works on
            // copies and the field stays as typed.
            QString copy = text();
            int pos = 0;
            setValid(m_checkValidator->validate(copy, pos) == QValidator::Acceptable);
        }
    } else {
        setValid(false);
    }
    Q_EMIT validationDidChange(this);
}

bool QValidatedLineEdit::isInputValid()
{
    if (m_checkValidator) {
        QString copy = text();
        int pos = 0;
        if (m_checkValidator->validate(copy, pos) == QValidator::Acceptable) return true;
    }
    return m_valid;
}

void QValidatedLineEdit::focusInEvent(QFocusEvent* event)
{
    setValid(true);
    QLineEdit::focusInEvent(event);
}

void QValidatedLineEdit::focusOutEvent(QFocusEvent* event)
{
    checkValidity();
    QLineEdit::focusOutEvent(event);
}
