// The help and open-URI forms: the widgets and texts the dialog classes
// rely on, and how their buttons close the dialog.
#include "common/qt_test.h"

#include <qt/qvalidatedlineedit.h>

#include "ui_helpmessagedialog.h"
#include "ui_openuridialog.h"

#include <QDialog>
#include <QLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

// The generated Ui classes are applied to a plain QDialog, so whatever closes the dialog here
// comes from connections made in the form itself. The dialog owns the widgets and the ui struct
// only points to them, so the dialog has to outlive every use of ui. The exact names, sizes and
// texts are compared, which means that an edit to a form needs the matching edit here.
class FormsTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void helpForm()
    {
        QDialog dialog;
        Ui::HelpMessageDialog ui;
        ui.setupUi(&dialog);

        QCOMPARE(dialog.objectName(), QStringLiteral("HelpMessageDialog"));
        // Checked before show(), while the size is still the one setupUi set and the window system
        // has had no say.
        QCOMPARE(dialog.size(), QSize(780, 400));
        QVERIFY(dialog.windowTitle().isEmpty());
        QCOMPARE(dialog.layout()->objectName(), QStringLiteral("horizontalLayout_2"));
        QCOMPARE(dialog.layout()->spacing(), 0);
        QCOMPARE(dialog.layout()->contentsMargins(), QMargins(12, 12, 12, 12));

        // The logo scales its pixmap into at most 100 x 100.
        QVERIFY(!ui.aboutLogo->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(ui.aboutLogo->maximumSize(), QSize(100, 100));
        QVERIFY(ui.aboutLogo->hasScaledContents());
        // With the Ignored policy the layout disregards the height the pixmap asks for, so a large
        // logo cannot stretch the dialog.
        QCOMPARE(ui.aboutLogo->sizePolicy().verticalPolicy(), QSizePolicy::Ignored);
        dialog.show();
        // The layout gives the label its real size only when the dialog is shown, so the
        // measurement below has to wait for it.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(ui.aboutLogo->width() <= 100 && ui.aboutLogo->height() <= 100);

        QVERIFY(ui.helpMessage->isReadOnly());
        QVERIFY(ui.helpMessage->toPlainText().isEmpty());
        QCOMPARE(ui.scrollArea->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QVERIFY(ui.scrollArea->widgetResizable());
        QCOMPARE(ui.scrollArea->frameShape(), QFrame::NoFrame);
        QCOMPARE(ui.scrollArea->widget()->objectName(), QStringLiteral("scrollAreaWidgetContents"));
        // The label must sit inside the scrolled widget; as a child of the dialog it would not
        // scroll.
        QCOMPARE(ui.aboutMessage->parentWidget(), ui.scrollArea->widget());
        QCOMPARE(ui.aboutMessage->textFormat(), Qt::PlainText);
        QVERIFY(ui.aboutMessage->openExternalLinks());
        QCOMPARE(ui.aboutMessage->textInteractionFlags(),
                 Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
        QCOMPARE(ui.aboutMessage->cursor().shape(), Qt::IBeamCursor);
        QVERIFY(ui.aboutMessage->text().isEmpty());
        QCOMPARE(ui.okButton->standardButtons(), QDialogButtonBox::Ok);

        ui.okButton->button(QDialogButtonBox::Ok)->click();
        // A new dialog's result is 0, which equals Rejected, so Accepted proves that the OK button
        // is connected.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void openUriForm()
    {
        QDialog dialog;
        Ui::OpenURIDialog ui;
        ui.setupUi(&dialog);

        QCOMPARE(dialog.objectName(), QStringLiteral("OpenURIDialog"));
        QCOMPARE(dialog.size(), QSize(564, 109));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Open URI"));
        QCOMPARE(ui.label_2->text(), QStringLiteral("Open payment request from URI or file"));
        QCOMPARE(ui.label->text(), QStringLiteral("URI:"));
        // The cast gives null for a plain QLineEdit, so this shows that the form really creates
        // the derived class.
        QVERIFY(qobject_cast<QValidatedLineEdit*>(ui.uriEdit));
        QVERIFY(ui.uriEdit->text().isEmpty());
        // An empty field starts out valid, so a fresh dialog does not show an error before
        // anything was typed.
        QVERIFY(ui.uriEdit->isValid());
        // The caption is the single ellipsis character U+2026, not three full stops.
        QCOMPARE(ui.selectFileButton->text(), QString(QChar(0x2026)));
        QCOMPARE(ui.selectFileButton->toolTip(), QStringLiteral("Select payment request file"));
        // Push buttons in a QDialog are auto-default unless told otherwise, and such a button can
        // take the Enter key. enterPressesOk() tests the effect.
        QVERIFY(!ui.selectFileButton->autoDefault());
        QCOMPARE(ui.buttonBox->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QVERIFY(ui.buttonBox->button(QDialogButtonBox::Ok)->isEnabled());
        QVERIFY(ui.buttonBox->button(QDialogButtonBox::Cancel)->isEnabled());
    }

    // Enter in the URI field presses OK, not the file button.
    void enterPressesOk()
    {
        QDialog dialog;
        Ui::OpenURIDialog ui;
        ui.setupUi(&dialog);
        QSignalSpy fileClicks(ui.selectFileButton, &QPushButton::clicked);
        dialog.show();
        // Keyboard focus takes effect only in the active window, so exposure alone is not enough
        // before setFocus().
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        ui.uriEdit->setFocus();
        QTest::keyClicks(ui.uriEdit, "yeltcoin:x");
        QTest::keyClick(ui.uriEdit, Qt::Key_Return);
        // The form closes on OK without checking the text, so any input will do here.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(fileClicks.count(), 0);
    }

    void cancelRejects()
    {
        QDialog dialog;
        Ui::OpenURIDialog ui;
        ui.setupUi(&dialog);
        // The result of a new dialog already equals Rejected, so it is set to Accepted first;
        // otherwise the test would pass even if Cancel did nothing.
        dialog.setResult(QDialog::Accepted);
        ui.buttonBox->button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    // A dialog that already has a name keeps it.
    void keepsGivenName()
    {
        QDialog dialog;
        // The name has to be set before setupUi, which fills in its own only when the name is
        // empty, as helpForm() and openUriForm() see.
        dialog.setObjectName("mine");
        Ui::OpenURIDialog ui;
        ui.setupUi(&dialog);
        QCOMPARE(dialog.objectName(), QStringLiteral("mine"));
    }
};

YELT_QT_TEST_MAIN(FormsTests)
#include "forms_tests.moc"
