// The send confirmation box: the countdown on its Yes button, Cancel as
// the default, and every way out but Yes giving another result.
#include "common/qt_test.h"

#include <qt/wallet/sendconfirmationdialog.h>

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Checks that the box gives Yes only to a deliberate click after the wait. Tests that read the
// buttons without exec() run no event loop, so no timer can fire between their checks. The others
// set a timer before exec(), because exec() blocks until the box is closed and the click or key
// has to come from inside its loop.
class SendConfirmationDialogTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void countsDownToAnEnabledYes()
    {
        SendConfirmationDialog box(QStringLiteral("Confirm send coins"), QStringLiteral("Pay?"), 3);
        QAbstractButton* yes = box.button(QMessageBox::Yes);
        // defaultButton() returns a QPushButton and button() a QAbstractButton, and QCOMPARE needs
        // both sides to be of one type.
        QCOMPARE(static_cast<QAbstractButton*>(box.defaultButton()), box.button(QMessageBox::Cancel));
        QCOMPARE(box.icon(), QMessageBox::Question);
        const char* const texts[] = {"Yes (3)", "Yes (2)", "Yes (1)", "Yes"};
        // Four states with three calls between them: a delay of 3 shows 3, 2 and 1 with Yes
        // disabled, and the third call drops the number and enables it.
        for (int tick = 0; tick < 4; ++tick) {
            QCOMPARE(yes->text(), QString::fromLatin1(texts[tick]));
            QCOMPARE(yes->isEnabled(), tick == 3);
            // Called by name, which fails if countDown is not a slot or otherwise invokable. In
            // the same thread the call is direct, so the next round already sees its effect.
            if (tick < 3) QVERIFY(QMetaObject::invokeMethod(&box, "countDown"));
        }
    }

    void yesAfterTheCountdownConfirms()
    {
        SendConfirmationDialog box(QStringLiteral("Confirm fee bump"), QStringLiteral("Bump?"), 1);
        QAbstractButton* yes = box.button(QMessageBox::Yes);
        QStringList seen;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &box, [&] {
            // Notes the text only when it changes, so many polls during one state leave a single
            // entry. It comes before the click so that the final text is noted too.
            if (seen.isEmpty() || seen.last() != yes->text()) seen << yes->text();
            if (yes->isEnabled()) yes->click();
        });
        poll.start(50);
        QCOMPARE(box.exec(), int(QMessageBox::Yes));
        QCOMPARE(seen, QStringList({"Yes (1)", "Yes"}));
    }

    void noDelayStartsEnabled()
    {
        SendConfirmationDialog box(QStringLiteral("t"), QStringLiteral("x"), 0);
        QVERIFY(box.button(QMessageBox::Yes)->isEnabled());
        QCOMPARE(box.button(QMessageBox::Yes)->text(), QStringLiteral("Yes"));
    }

    void enterBeforeTheEndCancels()
    {
        SendConfirmationDialog box(QStringLiteral("t"), QStringLiteral("x"), 3);
        // The key arrives while Yes is still disabled, and Enter goes to the default button,
        // Cancel.
        QTimer::singleShot(100, &box, [&] { QTest::keyClick(&box, Qt::Key_Return); });
        QVERIFY(box.exec() != QMessageBox::Yes);
    }

    void escapeCancels()
    {
        // With no delay Yes is enabled from the start, so it is not the countdown that keeps
        // Escape from confirming.
        SendConfirmationDialog box(QStringLiteral("t"), QStringLiteral("x"), 0);
        QTimer::singleShot(100, &box, [&] { QTest::keyClick(&box, Qt::Key_Escape); });
        QVERIFY(box.exec() != QMessageBox::Yes);
    }
};

YELT_QT_TEST_MAIN(SendConfirmationDialogTests)
#include "sendconfirmationdialog_tests.moc"
