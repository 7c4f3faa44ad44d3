#include <qt/qvalidatedlineedit.h>

#include <qt/guiconstants.h>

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

void QValidatedLineEdit::checkValidity()
{
    setValid(text().isEmpty() || hasAcceptableInput());
    Q_EMIT validationDidChange(this);
}
