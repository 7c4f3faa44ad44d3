/*
 * Turns each change of the current index into valueChanged(), whether the user or setValue()
 * caused it.
 */
#include <qt/qvaluecombobox.h>

QValueComboBox::QValueComboBox(QWidget* parent) : QComboBox(parent)
{
    // qOverload picks the int form, as Qt 5 also has one taking a QString.
    connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this, &QValueComboBox::handleSelectionChanged);
}

QVariant QValueComboBox::value() const { return itemData(currentIndex(), m_role); }

void QValueComboBox::setValue(const QVariant& value)
{
    // Exact match: texts compare with letter case.
    setCurrentIndex(findData(value, m_role, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void QValueComboBox::handleSelectionChanged(int idx)
{
    Q_UNUSED(idx);
    Q_EMIT valueChanged();
}
