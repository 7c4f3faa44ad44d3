// The main window's open-URI action: the dialog runs on the window, an
// accepted text leaves as receivedURI (marked as the dialog's, so the
// payment server may fetch a picked file), a cancelled one not at all.
#include "common/qt_test.h"

#include <qt/paymentserver.h>
#include <qt/platformtheme.h>
#include <qt/qvalidatedlineedit.h>
#include <qt/shell/corvyngui.h>
#include <qt/shell/networktheme.h>

#include <consensus/chainparams.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Types text into the next open-URI dialog and presses OK (or Cancel).
std::unique_ptr<yelt_qttest::ModalAnswerer> AnswerOpenURIDialog(const QString& text, bool ok, QWidget** parentOut)
{
    return std::make_unique<yelt_qttest::ModalAnswerer>([text, ok, parentOut](QWidget* widget) {
        auto* edit = widget->findChild<QValidatedLineEdit*>(QStringLiteral("uriEdit"));
        auto* buttons = widget->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        if (widget->objectName() != QLatin1String("OpenURIDialog") || !edit || !buttons) {
            widget->close();
            return;
        }
        *parentOut = widget->parentWidget();
        edit->setText(text);
        buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
}

} // namespace

class OpenURIWindowTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SelectChainParams("regtest"); }

    void acceptedTextLeavesAsReceivedURI_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }

    void acceptedTextLeavesAsReceivedURI()
    {
        QFETCH(bool, ok);
        const auto platform = PlatformTheme::forPlatform("windows");
        const auto network = NetworkTheme::forNetwork("regtest");
        CorvynGUI window(platform.get(), network.get());
        QSignalSpy received(&window, &CorvynGUI::receivedURI);
        const QString text = QStringLiteral("yeltcoin:?r=file%3A%2F%2F%2Fsomewhere%2Frequest.dat");
        QWidget* dialogParent = nullptr;
        auto answer = AnswerOpenURIDialog(text, ok, &dialogParent);
        QVERIFY(QMetaObject::invokeMethod(&window, "openClicked"));
        QVERIFY(answer->answered());
        QCOMPARE(dialogParent, &window);
        QCOMPARE(received.size(), ok ? 1 : 0);
        if (!ok) return;
        QCOMPARE(received.at(0).at(0).toString(), text);

        // The server takes the file URL only because the dialog marked it.
        PaymentServer server(nullptr, false);
        server.uiReady();
        QStringList messages;
        connect(&server, &PaymentServer::message, this,
                [&](const QString&, const QString& message, unsigned int) { messages << message; });
        server.handleURIOrFile(text);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0], QStringLiteral("Payment request file cannot be read! This can be caused by an invalid "
                                             "payment request file."));
    }
};

YELT_QT_TEST_MAIN(OpenURIWindowTests)
#include "openuri_window_tests.moc"
