// A combo box whose value is the data of its current item under one role,
// exposed as the user property "value" so an item-widget mapper can bind it.
//
// GUI thread only.
#ifndef YELT_QT_QVALUECOMBOBOX_H
#define YELT_QT_QVALUECOMBOBOX_H

#include <QComboBox>
#include <QVariant>

class QValueComboBox : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged USER true)

public:
    explicit QValueComboBox(QWidget* parent = nullptr);

    // The current item's data under the role; invalid when no item is
    // current.
    QVariant value() const;
    // Selects the first item whose data equals value exactly; none (index
    // -1) when no item holds it.
    void setValue(const QVariant& value);

Q_SIGNALS:
    // Every change of the current index.
    void valueChanged();

private Q_SLOTS:
    void handleSelectionChanged(int idx);

private:
    // The item role of the values.
    int m_role = Qt::UserRole;
};

#endif
