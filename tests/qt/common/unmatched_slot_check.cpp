// The harness's own check: a dialog slot named for a widget that its form
// lacks must fail the run (CTest expects this binary to fail).
#include "common/qt_test.h"

#include <QDialog>
#include <QPushButton>

class DialogWithStraySlot : public QDialog
{
    Q_OBJECT
public:
    DialogWithStraySlot()
    {
        auto* button = new QPushButton(this);
        button->setObjectName(QStringLiteral("okButton"));
        QMetaObject::connectSlotsByName(this);
    }
private Q_SLOTS:
    void on_okButtn_clicked() {}
};

class UnmatchedSlotCheck : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void straySlotFails() { DialogWithStraySlot dialog; }
};

YELT_QT_TEST_MAIN(UnmatchedSlotCheck)
#include "unmatched_slot_check.moc"
