// The validated line edit's look: red while invalid, valid while typing,
// always valid when disabled, re-checked when enabled.
#include "common/qt_test.h"

#include <qt/qvalidatedlineedit.h>

#include <QIntValidator>
#include <QSignalSpy>
#include <QTest>

// Each slot puts a fresh line edit through its setters and reads back the valid flag, and in
// places the style sheet, so no state passes between slots. The re-check slot also attaches a
// validator and counts the change signal across a disable and an enable.
class QValidatedLineEditTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsValid()
    {
        QValidatedLineEdit edit;
        QVERIFY(edit.isValid());
        QVERIFY(edit.styleSheet().isEmpty());
    }

    void invalidLook()
    {
        QValidatedLineEdit edit;
        edit.setValid(false);
        QVERIFY(!edit.isValid());
        QCOMPARE(edit.styleSheet(), QStringLiteral("background:#FF8080"));
        edit.setValid(true);
        QVERIFY(edit.styleSheet().isEmpty());
    }

    void typingMarksValid()
    {
        QValidatedLineEdit edit;
        edit.setValid(false);
        edit.setText("a");
        QVERIFY(edit.isValid());
    }

    void enableRechecks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // QIntValidator rates empty text as intermediate, not acceptable, yet the edit must come
        // out valid, so a bare validator verdict is not enough for this row.
        QTest::newRow("empty") << "" << true;
        QTest::newRow("accepted") << "42" << true;
        // 420 lies above the validator's upper bound of 100; setText does not consult the
        // validator, so the text gets in and is judged on enabling.
        QTest::newRow("out of range") << "420" << false;
    }

    void enableRechecks()
    {
        QFETCH(QString, text);
        QValidatedLineEdit edit;
        QIntValidator validator(0, 100);
        edit.setValidator(&validator);
        edit.setText(text);
        // Attached after setText, so the single signal expected below has to come from the disable
        // and enable pair.
        QSignalSpy checked(&edit, &QValidatedLineEdit::validationDidChange);

        edit.setEnabled(false);
        QVERIFY(!edit.isEnabled());
        QVERIFY(edit.isValid());

        edit.setEnabled(true);
        QVERIFY(edit.isEnabled());
        QTEST(edit.isValid(), "valid");
        QCOMPARE(checked.count(), 1);
        QCOMPARE(checked.at(0).at(0).value<QValidatedLineEdit*>(), &edit);
    }

    void disablingLooksValid()
    {
        QValidatedLineEdit edit;
        edit.setValid(false);
        edit.setEnabled(false);
        QVERIFY(edit.isValid());
        QVERIFY(edit.styleSheet().isEmpty());
    }
};

YELT_QT_TEST_MAIN(QValidatedLineEditTests)
#include "qvalidatedlineedit_tests.moc"
