// The open-URI dialog: which texts close it as accepted, a picked file as an
// "r=" URI of its percent-encoded file URL (and a cancelled pick), and a
// picked file fetched by the payment server, which takes "file:" only from
// the dialog.
#include "common/payment_fixtures.h"
#include "common/qt_test.h"

#include <qt/openuridialog.h>
#include <qt/optionsmodel.h>
#include <qt/paymentserver.h>
#include <qt/qvalidatedlineedit.h>
#include <qt/sendcoinsrecipient.h>

#include <consensus/chainparams.h>
#include <util/args.h>
#include <util/datadir.h>

#include <cctype>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace yelt_qttest;

namespace {

// Types name into the next file dialog and accepts it; an empty name
// cancels it.
std::unique_ptr<ModalAnswerer> AnswerFileDialog(const QString& name)
{
    // The lambda copies name, because it runs after this function has returned, when the dialog is
    // up.
    return std::make_unique<ModalAnswerer>(
        [name](QWidget* widget) {
            // A modal widget that is no file dialog is closed, so the code that opened it can go
            // on instead of waiting for input.
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            if (!dialog) {
                widget->close();
                return;
            }
            if (name.isEmpty()) {
                dialog->reject();
                return;
            }
            TypeFileName(dialog, name);
            // QFileDialog::accept() is protected, so it is called by name through the meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
            // The dialog may be destroyed before the timer fires; the QPointer is null then and
            // the lambda does nothing.
            QPointer<QFileDialog> guard(dialog);
            // A file dialog may refuse a name and stay open, for instance when the file does not
            // exist. Rejecting it after five seconds lets the test fail on its result rather than
            // hang.
            QTimer::singleShot(5000, [guard] {
                if (guard && guard->isVisible()) guard->reject();
            });
        },
        30000);
}

// Every byte but letters, digits and "-._~" as %XX, written out here
// rather than through Qt.
QString PercentEncoded(const QString& text)
{
    QString out;
    // Works on UTF-8 bytes, not characters, so one letter outside ASCII gives several groups: "é"
    // becomes %C3%A9. The bytes are unsigned because std::isalnum() is undefined for negative
    // values.
    for (const unsigned char c : text.toUtf8()) {
        // In the else branch "%%1" is a literal percent sign followed by the place marker %1,
        // filled with two hex digits: a space (0x20) gives "%20" and "/" (0x2f) gives "%2f", which
        // toUpper() turns into "%2F".
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
            out += QLatin1Char(static_cast<char>(c));
        else
            out += QStringLiteral("%%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

// Looks the field up by its object name in the form. Callers use the result without a check, so
// renaming the widget there means renaming it here.
QValidatedLineEdit* UriEdit(OpenURIDialog& dialog)
{
    return dialog.findChild<QValidatedLineEdit*>(QStringLiteral("uriEdit"));
}

// Clicks the real button, so the tests cover the way from the button box to accept(), which a
// direct call would skip.
void PressOk(OpenURIDialog& dialog)
{
    dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
}

// The answerer must exist before the click and stay alive during it, since the file dialog runs
// inside click(). The text is read straight afterwards, which counts on click() returning once the
// file dialog is finished. An empty path cancels the pick.
QString PickFile(OpenURIDialog& dialog, const QString& path)
{
    auto answer = AnswerFileDialog(path);
    dialog.findChild<QPushButton*>(QStringLiteral("selectFileButton"))->click();
    return UriEdit(dialog)->text();
}

} // namespace

class OpenURIDialogTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests. The arguments are parsed before the cached data directory is
    // dropped and the chain is chosen.
    void initTestCase()
    {
        const QString dataDir = TempRoot() + "/datadir";
        QVERIFY(QDir().mkpath(dataDir));
        // A named string, because argv holds a pointer into it that must stay valid through
        // ParseCommandLine(). The count of 3 includes the program name at argv[0].
        const std::string datadirArg = ("-datadir=" + dataDir).toStdString();
        const char* argv[] = {"yeltcoin-qt", "-regtest", datadirArg.c_str()};
        g_argStore.ParseCommandLine(3, argv);
        ClearDataDirectoryCache();
        SelectChainParams("regtest");
    }

    void form()
    {
        // The dialog is not shown: the constructor alone must set these texts.
        OpenURIDialog dialog(nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Open URI"));
        QCOMPARE(UriEdit(dialog)->placeholderText(), QStringLiteral("yeltcoin:"));
        QVERIFY(dialog.enteredUri().isEmpty());
    }

    void slotsInOrder()
    {
        // Lists the class's own methods by starting at methodOffset(). accept() is among them
        // because the dialog declares its override as a slot again.
        const QMetaObject& meta = OpenURIDialog::staticMetaObject;
        QStringList methods;
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
            methods << QString::fromLatin1(meta.method(i).methodSignature());
        QCOMPARE(methods, QStringList({"accept()", "on_selectFileButton_clicked()"}));
    }

    void accept_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("no scheme") << "somewhere" << false;
        QTest::newRow("bad amount") << "yeltcoin:abc?amount=1.2.3" << false;
        // A key that starts with "req-" is one the reader must understand, so an unknown one makes
        // the whole URI invalid; without the prefix it could be ignored.
        QTest::newRow("unknown required key") << "yeltcoin:abc?req-color=red" << false;
        // "abc" is not a real address, yet the text is accepted: the dialog does not judge the
        // address.
        QTest::newRow("address of any network") << "yeltcoin:abc" << true;
        QTest::newRow("request to fetch") << "yeltcoin:?r=https%3A%2F%2F127.0.0.1%2Fr" << true;
    }

    void accept()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        OpenURIDialog dialog(nullptr);
        dialog.show();
        UriEdit(dialog)->setText(text);
        PressOk(dialog);
        // Needed beside the result: Rejected is also the result of a dialog that has not finished,
        // so only visibility tells a refused text, which leaves the dialog open, from a closed
        // dialog.
        QCOMPARE(dialog.isVisible(), !accepted);
        QCOMPARE(dialog.result(), accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QCOMPARE(UriEdit(dialog)->isValid(), accepted);
        // The entered text is returned unchanged whether it was accepted or not.
        QCOMPARE(dialog.enteredUri(), text);
        // Typing clears the mark.
        if (!accepted) {
            UriEdit(dialog)->setText(text + "x");
            QVERIFY(UriEdit(dialog)->isValid());
        }
    }

    void pickedFileBecomesARequestURI()
    {
        // The name holds a space, a colon and a "#", three characters that must be escaped inside
        // a query value.
        const QString path = TempRoot() + "/my request: #1.dat";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        OpenURIDialog dialog(nullptr);
        dialog.show();
        // The file URL writes "#" as %23, which is then encoded once more.
        QCOMPARE(PickFile(dialog, path), "yeltcoin:?r=" + PercentEncoded(QUrl::fromLocalFile(path).toString()));
        // Follows the two encodings. "#" becomes %23 in the file URL, and its "%" then becomes
        // %25, giving %2523 and, with the "1" after it, %25231. The space is still a plain space
        // in the URL's text, so it is encoded once, to %20.
        QVERIFY(UriEdit(dialog)->text().endsWith("my%20request%3A%20%25231.dat"));
        QVERIFY(UriEdit(dialog)->text().startsWith("yeltcoin:?r=file%3A%2F%2F%2F"));

        // A cancelled pick leaves the field alone.
        UriEdit(dialog)->setText("yeltcoin:kept");
        // The empty path makes PickFile() cancel, and the text set just before must come back.
        QCOMPARE(PickFile(dialog, QString()), QStringLiteral("yeltcoin:kept"));
    }

    void pickedFileIsFetched()
    {
        DetailsFields fields;
        // One output that pays key 3 the amount 2000000. Both values are looked for again in the
        // recipient at the end.
        fields.outputs = {{KeyHashScript(3), 2000000}};
        const QString path = TempRoot() + "/picked #2 file.dat";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const std::string bytes = Serialized(UnsignedRequest(MakeDetails(fields)));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        file.close();

        OptionsModel options;
        PaymentServer server(nullptr, false);
        server.attachOptionsModel(&options);
        server.uiReady();
        QList<SendCoinsRecipient> recipients;
        QStringList messages;
        // The connections are made before the URI is handed over, so that neither a request nor an
        // error message can be missed.
        connect(&server, &PaymentServer::receivedPaymentRequest, this,
                [&](const SendCoinsRecipient& recipient) { recipients.append(recipient); });
        connect(&server, &PaymentServer::message, this,
                [&](const QString&, const QString& text, unsigned int) { messages.append(text); });

        OpenURIDialog dialog(nullptr);
        dialog.show();
        PickFile(dialog, path);
        PressOk(dialog);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        server.handleURIOrFile(dialog.enteredUri());
        // The request arrives through the event loop, which QTRY_COMPARE keeps running while it
        // waits. It also guards the index 0 used below.
        QTRY_COMPARE(recipients.size(), 1);
        QCOMPARE(recipients[0].address, KeyHashAddress(3));
        QCOMPARE(recipients[0].amount, CAmount(2000000));
        // An error or a notice from the server would have landed here, so the fetch must have gone
        // through without one.
        QVERIFY(messages.isEmpty());
    }
};

YELT_QT_TEST_MAIN(OpenURIDialogTests)
#include "openuridialog_tests.moc"
