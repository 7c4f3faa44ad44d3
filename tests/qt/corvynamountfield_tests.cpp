// The amount field: typing (the comma as decimal mark), units, steps that
// clamp at 0 and the maximum, fix-up on leaving, validity, the value
// property, and when valueChanged fires.
#include "common/qt_test.h"

#include <qt/corvynamountfield.h>
#include <qt/corvynunits.h>
#include <qt/qvaluecombobox.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Lets expected texts be written with underscores where the field groups digits with a thin space:
// 1_500 stands for 1, U+2009, 500. The text is taken by value because replace changes it in place.
QString Thin(QString text) { return text.replace(QLatin1Char('_'), QChar(0x2009)); }

// Records the key events the spin box's own handlers get.
class RecordingSpinBox : public AmountSpinBox
{
public:
    using AmountSpinBox::AmountSpinBox;
    // The values are copied out because a key event is gone once its delivery ends.
    struct Seen {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool autoRepeat;
        int count;
    };
    QList<Seen> seen;

protected:
    // Notes the event and then lets the base class act on it, so the box behaves as usual while
    // being recorded.
    void keyPressEvent(QKeyEvent* event) override
    {
        record(event);
        AmountSpinBox::keyPressEvent(event);
    }
    void keyReleaseEvent(QKeyEvent* event) override
    {
        record(event);
        AmountSpinBox::keyReleaseEvent(event);
    }

private:
    void record(QKeyEvent* key)
    {
        seen.append({key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), key->count()});
    }
};

// A shown field with a second widget to move the focus to.
struct Form {
    // Owns the other widgets through Qt's parent links, so the plain pointers below are good for
    // as long as the Form lives.
    QWidget window;
    CorvynAmountField* field;
    QLineEdit* other;
    AmountSpinBox* spin;
    QLineEdit* edit;
    QValueComboBox* unit;

    Form()
    {
        auto* layout = new QVBoxLayout(&window);
        field = new CorvynAmountField(&window);
        other = new QLineEdit(&window);
        layout->addWidget(field);
        layout->addWidget(other);
        // The parts of the field are found by type, since the field is built as one unit; newField
        // checks that all three were found.
        spin = field->findChild<AmountSpinBox*>();
        edit = spin->findChild<QLineEdit*>();
        unit = field->findChild<QValueComboBox*>();
        window.show();
    }
    void focus()
    {
        spin->setFocus();
        // Lets pending focus events be handled before the test looks at the field.
        QApplication::processEvents();
    }
    void leave()
    {
        other->setFocus();
        QApplication::processEvents();
    }
};

} // namespace

class CorvynAmountFieldTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newField()
    {
        Form form;
        QVERIFY(form.spin && form.edit && form.unit);
        QVERIFY(form.edit->text().isEmpty());
        QCOMPARE(form.unit->currentText(), QStringLiteral("YQC"));
        QCOMPARE(form.unit->toolTip(), QStringLiteral("Yeltcoins"));
        QCOMPARE(form.spin->maximumWidth(), 170);
        QCOMPARE(form.spin->locale(), QLocale::c());
        QCOMPARE(form.field->focusProxy(), form.spin);
        QCOMPARE(form.field->focusPolicy(), Qt::TabFocus);
        bool valid = true;
        // An empty field reads as 0 but is not valid, so callers need the flag to tell it from a
        // typed 0. valid starts out true to show that the call writes it.
        QCOMPARE(form.field->value(&valid), CAmount(0));
        QVERIFY(!valid);
        QCOMPARE(QAbstractSpinBox::StepEnabled(form.spin->stepEnabled()), QAbstractSpinBox::StepUpEnabled);
        // The default step is 0.001 coin, which is 100000 of the smallest unit, and an empty field
        // counts as 0.
        form.spin->stepBy(1);
        QCOMPARE(form.edit->text(), QStringLiteral("0.00100000"));
    }

    void commaIsDecimalMark()
    {
        Form form;
        QVERIFY(QTest::qWaitForWindowExposed(&form.window));
        form.focus();
        QTest::keyClick(form.spin, Qt::Key_1);
        QTest::keyClick(form.spin, Qt::Key_Comma, Qt::NoModifier);
        QTest::keyClick(form.spin, Qt::Key_5);
        QCOMPARE(form.edit->text(), QStringLiteral("1.5"));
        bool valid = false;
        // One coin has eight decimals, so 1.5 is 150000000 of the smallest unit.
        QCOMPARE(form.field->value(&valid), CAmount(150000000));
        QVERIFY(valid);
    }

    void commaEventTranslated()
    {
        RecordingSpinBox spin(nullptr);
        RecordingSpinBox& recorder = spin;
        // Shift, auto-repeat and a count of 2 are all unusual values, so a translated event that
        // dropped one of them would be noticed.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Comma, Qt::ShiftModifier, QStringLiteral(","), true, 2);
        QApplication::sendEvent(&spin, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Comma, Qt::ControlModifier, QStringLiteral(","));
        QApplication::sendEvent(&spin, &release);
        QKeyEvent other(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
        QApplication::sendEvent(&spin, &other);

        // Three events sent, three seen: the comma's own event must not reach the handlers beside
        // its translation. The digit passes through as it is.
        QCOMPARE(recorder.seen.size(), 3);
        QCOMPARE(recorder.seen[0].type, QEvent::KeyPress);
        QCOMPARE(recorder.seen[0].key, int(Qt::Key_Period));
        QCOMPARE(recorder.seen[0].modifiers, Qt::KeyboardModifiers(Qt::ShiftModifier));
        QCOMPARE(recorder.seen[0].text, QStringLiteral("."));
        QVERIFY(recorder.seen[0].autoRepeat);
        QCOMPARE(recorder.seen[0].count, 2);
        QCOMPARE(recorder.seen[1].type, QEvent::KeyRelease);
        QCOMPARE(recorder.seen[1].key, int(Qt::Key_Period));
        QCOMPARE(recorder.seen[1].modifiers, Qt::KeyboardModifiers(Qt::ControlModifier));
        QCOMPARE(recorder.seen[2].key, int(Qt::Key_7));
    }

    void unitChange()
    {
        Form form;
        QSignalSpy changed(form.field, &CorvynAmountField::valueChanged);
        form.edit->setText(QStringLiteral("1.5"));
        form.field->selectUnit(CorvynUnits::UnitMilli);
        // The amount stays at 150000000 and the text is rewritten: 1.5 coins are 1500 milli with
        // five decimals, then 1500000 micro with two.
        QCOMPARE(form.edit->text(), Thin("1_500.00000"));
        QCOMPARE(form.unit->toolTip(), CorvynUnits::unitDescription(CorvynUnits::UnitMilli));
        // This one signal comes from the change of unit. Setting the text through the line edit
        // fires none, as the steady count around "1.2.3" below confirms.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(form.field->value(), CAmount(150000000));

        form.field->selectUnit(CorvynUnits::UnitMicro);
        QCOMPARE(form.edit->text(), Thin("1_500_000.00"));
        QCOMPARE(changed.count(), 2);

        // Unparsable text is cleared, silently.
        form.edit->setText(QStringLiteral("1.2.3"));
        form.field->selectUnit(CorvynUnits::UnitCoin);
        QVERIFY(form.edit->text().isEmpty());
        QCOMPARE(changed.count(), 2);
    }

    void steps_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("steps");
        QTest::addColumn<QString>("after");
        QTest::newRow("up from empty") << "" << 1 << "0.00100000";
        QTest::newRow("up from unparsable") << "abc" << 1 << "0.00100000";
        // 0.0005 less 0.001 would be negative, so the result stops at 0.
        QTest::newRow("down clamps at zero") << "0.0005" << -1 << "0.00000000";
        QTest::newRow("down from zero") << "0" << -1 << "0.00000000";
        QTest::newRow("up at the maximum") << "1344000000" << 1 << Thin("1_344_000_000.00000000");
        // One smallest unit beyond the maximum is not a valid amount, and a step from invalid text
        // starts at 0, hence 0.001 and not the maximum.
        QTest::newRow("above the maximum restarts at zero") << "1344000000.00000001" << 1 << "0.00100000";
        QTest::newRow("many steps") << "1" << 5 << "1.00500000";
        // 999.999 plus 0.001 is 1000, the point from which the thousands are set apart.
        QTest::newRow("grouped after a step") << "999.999" << 1 << Thin("1_000.00000000");
    }

    void steps()
    {
        QFETCH(QString, text);
        QFETCH(int, steps);
        Form form;
        form.edit->setText(text);
        QSignalSpy changed(form.field, &CorvynAmountField::valueChanged);
        form.spin->stepBy(steps);
        QTEST(form.edit->text(), "after");
        // One signal per stepBy call: five steps at once give one, and so does a step at a limit
        // that leaves the amount as it was.
        QCOMPARE(changed.count(), 1);
    }

    void hugeStepSaturates()
    {
        Form form;
        form.field->setStepAmount(CorvynUnits::maxAmount());
        form.edit->setText(QStringLiteral("1"));
        // The maximum is about 1.3e17 smallest units; times the largest int that is far beyond 64
        // bits, so the product must saturate instead of wrapping round to a wrong sign.
        form.spin->stepBy(std::numeric_limits<int>::max());
        QCOMPARE(form.field->value(), CorvynUnits::maxAmount());
        // The smallest int has no positive counterpart in its type, which makes it the hard case
        // for a step downwards.
        form.spin->stepBy(std::numeric_limits<int>::min());
        QCOMPARE(form.field->value(), CAmount(0));
    }

    void stepsOffered_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<int>("enabled");
        const int none = QAbstractSpinBox::StepNone, up = QAbstractSpinBox::StepUpEnabled,
                  down = QAbstractSpinBox::StepDownEnabled;
        QTest::newRow("empty") << "" << false << up;
        QTest::newRow("zero") << "0" << false << up;
        QTest::newRow("middle") << "1" << false << (up | down);
        QTest::newRow("maximum") << "1344000000" << false << down;
        // No step is offered for invalid text, though stepBy called directly still works from it,
        // as the "abc" row in steps_data shows.
        QTest::newRow("invalid") << "x" << false << none;
        QTest::newRow("read-only") << "1" << true << none;
        // Read-only wins over the empty field's offer of a step up.
        QTest::newRow("read-only empty") << "" << true << none;
    }

    void stepsOffered()
    {
        QFETCH(QString, text);
        QFETCH(bool, readOnly);
        Form form;
        form.edit->setText(text);
        form.field->setFieldReadOnly(readOnly);
        // The flags are cast because QTEST needs the same type as the int column.
        QTEST(int(form.spin->stepEnabled()), "enabled");
    }

    void fixupOnLeaving()
    {
        Form form;
        QVERIFY(QTest::qWaitForWindowExposed(&form.window));
        QSignalSpy changed(form.field, &CorvynAmountField::valueChanged);
        form.focus();
        QTest::keyClicks(form.spin, "1000");
        // Typing signals once per keystroke, four for "1000".
        QCOMPARE(changed.count(), 4);
        form.leave();
        QCOMPARE(form.edit->text(), Thin("1_000.00000000"));
        // Leaving the field rewrites the text but not the amount, so the count stays at four.
        QCOMPARE(changed.count(), 4);
    }

    void typingRules()
    {
        Form form;
        QVERIFY(QTest::qWaitForWindowExposed(&form.window));
        form.focus();
        // A lone minus parses as zero; a digit after it would be negative.
        QTest::keyClick(form.spin, Qt::Key_Minus);
        QCOMPARE(form.edit->text(), QStringLiteral("-"));
        QTest::keyClick(form.spin, Qt::Key_1);
        // The refused digit leaves the text as it was; the minus is not removed.
        QCOMPARE(form.edit->text(), QStringLiteral("-"));
        // Nine decimals are refused keystroke by keystroke.
        form.edit->clear();
        QTest::keyClicks(form.spin, "0.123456789");
        // Eight decimals fit and the ninth digit is dropped, with no rounding.
        QCOMPARE(form.edit->text(), QStringLiteral("0.12345678"));
        // Text set negative by other means is no valid amount.
        form.edit->setText(QStringLiteral("-1"));
        bool valid = true;
        QCOMPARE(form.field->value(&valid), CAmount(0));
        QVERIFY(!valid);
    }

    void validityLook()
    {
        Form form;
        QVERIFY(QTest::qWaitForWindowExposed(&form.window));
        // Puts the focus elsewhere first, because gaining it later is what clears the mark.
        form.leave();
        QVERIFY(!form.field->checkValue());
        // An empty field fails the check and is painted; focusing it again removes the colour
        // before the text has been corrected.
        QCOMPARE(form.spin->styleSheet(), QStringLiteral("background:#FF8080"));
        form.focus();
        QVERIFY(form.spin->styleSheet().isEmpty());
        form.edit->setText(QStringLiteral("2"));
        QVERIFY(form.field->checkValue());
        QVERIFY(form.spin->styleSheet().isEmpty());
    }

    void signalsAndClear()
    {
        Form form;
        QSignalSpy changed(form.field, &CorvynAmountField::valueChanged);
        form.field->setValue(123456789012);
        // 123456789012 divided by 100000000 is 1234.56789012.
        QCOMPARE(form.edit->text(), Thin("1_234.56789012"));
        QCOMPARE(changed.count(), 1);
        form.field->selectUnit(CorvynUnits::UnitMilli);
        QCOMPARE(changed.count(), 2);
        form.field->clearValue();
        QVERIFY(form.edit->text().isEmpty());
        // Clearing also puts the unit back to the first in the list, here from milli, and neither
        // change is signalled.
        QCOMPARE(form.unit->currentIndex(), 0);
        QCOMPARE(changed.count(), 2);
    }

    void valueProperty()
    {
        Form form;
        // The user property is the one Qt's item delegates and data mappers read and write, so
        // value must carry that mark.
        const QMetaProperty user = form.field->metaObject()->userProperty();
        QCOMPARE(QString(user.name()), QStringLiteral("value"));
        QCOMPARE(form.field->property("value"), QVariant(qint64(0)));
        form.edit->setText(QStringLiteral("junk"));
        // The property has no validity flag, so unreadable text looks the same as an amount of 0.
        QCOMPARE(form.field->property("value").toLongLong(), qint64(0));

        QSignalSpy changed(form.field, &CorvynAmountField::valueChanged);
        // Writing the property behaves like setValue: it formats the text and signals once.
        QVERIFY(form.field->setProperty("value", qint64(250000000)));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(form.edit->text(), QStringLiteral("2.50000000"));
        QCOMPARE(form.field->property("value").toLongLong(), qint64(250000000));
    }

    void enabledAndTabOrder()
    {
        Form form;
        form.field->setFieldEnabled(false);
        QVERIFY(!form.spin->isEnabled());
        QVERIFY(!form.unit->isEnabled());
        form.field->setFieldEnabled(true);
        QVERIFY(form.spin->isEnabled() && form.unit->isEnabled());
        // Returns the last widget of the field's chain, so that a caller can link the next widget
        // after it. The order runs from other to the spin box and on to the unit.
        QCOMPARE(form.field->chainTabOrder(form.other), static_cast<QWidget*>(form.unit));
        QCOMPARE(form.other->nextInFocusChain(), static_cast<QWidget*>(form.spin));
    }

    void minimumSizeHintFitsTheLargestAmount()
    {
        Form form;
        const QSize hint = form.spin->minimumSizeHint();
        QVERIFY(hint.height() > 0);
        // The largest amount in coins with grouping forced stands for the widest text the field
        // must show.
        const int text = form.spin->fontMetrics().horizontalAdvance(CorvynUnits::formatAmount(
            CorvynUnits::UnitCoin, CorvynUnits::maxAmount(), false, CorvynUnits::GroupAlways));
        // Strictly wider, since the frame and the buttons need room beside the text.
        QVERIFY(hint.width() > text);
        // A second call must give the same size; the hint may not grow or drift between calls.
        QCOMPARE(form.spin->minimumSizeHint(), hint);
    }
};

YELT_QT_TEST_MAIN(CorvynAmountFieldTests)
#include "corvynamountfield_tests.moc"
