// The bookmark list and rename dialogs, the new-namespace dialog, the
// record detail and the pages' failure messages, on a wallet model without
// a chain.
#include "common/qt_test.h"

#include <consensus/chainparams.h>
#include <qt/kv/kvmodels.h>
#include <qt/kv/kvpage.h>
#include <qt/kv/ovcdialog.h>
#include <qt/kv/ovrdialog.h>
#include <qt/kv/yeltbookmarksdialog.h>
#include <qt/kv/yeltbookmarksmodel.h>
#include <qt/kv/yeltdetaildialog.h>
#include <qt/kv/yeltdialog.h>
#include <qt/kv/yelteditbookmarkdialog.h>
#include <qt/kv/yeltnewnamespacedialog.h>
#include <qt/kv/yelttablemodel.h>
#include <qt/optionsmodel.h>
#include <qt/qrimagewidget.h>
#include <qt/wallet/walletmodel.h>
#include <util/args.h>
#include <util/datadir.h>
#include <wallet/wallet.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTextEdit>

namespace {

// An unreadable file gives the marker "<missing>" rather than empty bytes, so a comparison that
// fails tells an absent file from an empty one.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
    return f.readAll();
}

// Replaces the whole content of the file. A failed open ends the test process through qFatal,
// because a QVERIFY in here would only return from this helper and let the calling test run on.
// The file is closed when f leaves scope, so the bytes can be read back by the caller's next
// statement.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}

// What zbarimg reads from an image file: the text of its one QR code.
QString DecodeQrFile(const QString& path)
{
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), path});
    // The wait also returns false when the program could not be started, so this text then appears
    // for a machine without zbarimg as well.
    if (!zbar.waitForFinished(20000)) return QStringLiteral("<zbarimg hung>");
    QString out = QString::fromUtf8(zbar.readAllStandardOutput());
    // zbarimg ends its output with a newline that is not part of the code; just one is cut, so the
    // caller can compare the text exactly.
    if (out.endsWith(QLatin1Char('\n'))) out.chop(1);
    return out;
}

// The dialog must have a QDialogButtonBox with the object name "buttonBox", since the result of
// findChild is used unchecked. A standard button that the box doesn't hold comes back as null.
QPushButton* Button(QWidget* dialog, QDialogButtonBox::StandardButton which)
{
    return dialog->findChild<QDialogButtonBox*>("buttonBox")->button(which);
}

} // namespace

// Qt Test runs the private slots in order of declaration, and a slot named like another plus
// "_data" supplies its rows. The wallet model lives for the whole run; only renameBookmark uses
// it, while the other tests build their dialogs or messages directly.
class KvDialogsTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<CWallet> wallet;
    std::unique_ptr<OptionsModel> options;
    // Built on raw pointers to the wallet and the options, so it is declared after them: members
    // are destroyed in reverse order and the model goes first.
    std::unique_ptr<WalletModel> model;

private Q_SLOTS:
    void initTestCase()
    {
        SelectChainParams("regtest");
        const QString dir = yelt_qttest::TempRoot() + "/datadir";
        QDir().mkpath(dir);
        // The override comes before the cache is cleared and before the wallet objects exist, so
        // that paths worked out from here on lie in the test's own directory.
        g_argStore.OverrideArg("-datadir", dir.toStdString());
        ClearDataDirectoryCache();
        InstallKeyValueModels();
        wallet = std::make_unique<CWallet>();
        options = std::make_unique<OptionsModel>();
        model = std::make_unique<WalletModel>(nullptr, wallet.get(), options.get());
    }

    void cleanupTestCase()
    {
        // Same order as the destructor would use: the model goes before the options and the wallet
        // it points to.
        model.reset();
        options.reset();
        wallet.reset();
    }

    // Follows one bookmark from the page's button through the list and the rename dialog to the
    // file on disk. The steps build on each other: each saveName starts from the file that the
    // step before it left behind.
    void renameBookmark()
    {
        OVCDialog page(nullptr, nullptr);
        page.attachWalletModel(model.get());
        YeltBookmarksModel* marks = model->getYeltBookmarksModel(1);
        const QString path = marks->bookmarkFilePath();
        // The id "NA" is there twice on purpose; the duplicate is what the later rename to "first"
        // relies on.
        WriteFile(path, "[{\"id\": \"NA\", \"name\": \"a\"}, {\"id\": \"NB\", \"name\": \"b\"},"
                        " {\"id\": \"NA\", \"name\": \"second\"}]");
        page.findChild<QPushButton*>("bookmarksButton")->click();
        auto* list = page.findChild<YeltBookmarksDialog*>();
        QVERIFY(list);
        QCOMPARE(list->windowTitle(), QString("OVC List"));
        QCOMPARE(marks->rowCount(), 3);
        // The list reuses standard buttons: Ok carries the text "&Show" and Save starts the
        // renaming. Both stay disabled until a row is selected.
        QPushButton* show = Button(list, QDialogButtonBox::Ok);
        QPushButton* edit = Button(list, QDialogButtonBox::Save);
        QCOMPARE(show->text(), QString("&Show"));
        QVERIFY(!show->isEnabled() && !edit->isEnabled());
        QTableView* view = list->findChild<QTableView*>("namespaceView");
        // Sorted by name, descending: "second", "b", "a".
        QCOMPARE(marks->index(1, 0).data().toString(), QString("NB"));
        // Selects the whole row as well as making the cell current, as a user's click would. Row 1
        // is "NB" with the name "b", which the rename dialog must then offer.
        view->selectionModel()->setCurrentIndex(marks->index(1, 1),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QVERIFY(show->isEnabled() && edit->isEnabled());
        edit->click();
        auto* rename = list->findChild<YeltEditBookmarkDialog*>();
        QVERIFY(rename);
        QCOMPARE(rename->windowTitle(), QString("Bookmark Name"));
        QLineEdit* field = rename->findChild<QLineEdit*>("bookmarkName");
        QCOMPARE(field->text(), QString("b"));
        // Save is disabled while the name is unchanged, and also when the field is empty.
        QVERIFY(!Button(rename, QDialogButtonBox::Save)->isEnabled());
        field->clear();
        QVERIFY(!Button(rename, QDialogButtonBox::Save)->isEnabled());
        // "a" is already the name of the first bookmark: equal names are allowed, so this must be
        // saved.
        field->setText("a");
        Button(rename, QDialogButtonBox::Save)->click();
        // The file keeps its own order, NA, NB, NA, although the list shows the rows sorted by
        // name.
        QCOMPARE(ReadFile(path), YeltBookmarksModel::serialise(QJsonArray{
                                     QJsonObject{{"id", "NA"}, {"name", "a"}}, QJsonObject{{"id", "NB"}, {"name", "a"}},
                                     QJsonObject{{"id", "NA"}, {"name", "second"}}}));
        QCOMPARE(marks->rowCount(), 3);

        // Two bookmarks with one id: only the first in the file is renamed.
        list->saveName("NA", "first");
        // Before this call the names in the file are "a", "a" and "second". Renaming every "NA" or
        // the last one would lose "second".
        QVERIFY(ReadFile(path).contains("\"first\""));
        QVERIFY(ReadFile(path).contains("\"second\""));

        // A file gone bad while the list is open is left as it is.
        WriteFile(path, "garbage");
        list->saveName("NB", "lost?");
        QCOMPARE(ReadFile(path), QByteArray("garbage"));
        // The failed save leaves the rows already loaded in place as well.
        QCOMPARE(marks->rowCount(), 3);

        // A double click opens the row's namespace in the page (not an id
        // here: the page shows nothing) and closes the list.
        QPointer<YeltBookmarksDialog> guard(list);
        // Makes the closing observable: a closed list is deleted, and the guard then turns null.
        list->setAttribute(Qt::WA_DeleteOnClose);
        // The index is in the name column, yet the page must receive the id from column 0 of the
        // same row.
        QMetaObject::invokeMethod(list, "on_namespaceView_doubleClicked", Q_ARG(QModelIndex, marks->index(0, 1)));
        QCOMPARE(page.findChild<QLineEdit*>("nameSpace")->text(), marks->index(0, 0).data().toString());
        // Deletion on close is deferred to the event loop, so the check has to keep processing
        // events until it happens.
        QTRY_VERIFY(guard.isNull());
        QFile::remove(path);
    }

    void newNamespaceTexts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("label");
        QTest::newRow("yelt") << 0 << "Create New YELT" << "Name:";
        QTest::newRow("ovc") << 1 << "Create New OVC" << "Alias";
        QTest::newRow("ovr") << 2 << "Create New OVR" << "Alias";
    }

    void newNamespaceTexts()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, label);
        QWidget page;
        YeltNewNamespaceDialog dialog(&page, kind);
        // The constructor is given the kind, but the OVC and OVR texts are checked after their
        // setup call; kind 0 is checked as constructed.
        if (kind == 1) dialog.setupForOvc();
        if (kind == 2) dialog.setupForOvr();
        QCOMPARE(dialog.windowTitle(), title);
        QCOMPARE(dialog.findChild<QLabel*>("label_2")->text(), label);
        QLineEdit* name = dialog.findChild<QLineEdit*>("namespaceText");
        QPushButton* save = Button(&dialog, QDialogButtonBox::Save);
        QVERIFY(!save->isEnabled());
        // Only an empty field blocks Save; a single space is enough to enable it.
        name->setText(" ");
        QVERIFY(save->isEnabled());
        name->clear();
        QVERIFY(!save->isEnabled());
        // Not a page of the kind: Save only closes.
        name->setText("x");
        // Nothing is checked after the click: the test passes if it returns normally. The dialog
        // is on the stack, so it must not delete itself when it closes.
        save->click();
    }

    void statusMessages_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("op");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        // Every status of the wallet model's writes (10 to 17) on each page,
        // with the pages' texts; 17 (the wallet stayed locked) says nothing
        // and any status without a text of its own is "Unknown error.".
        const QString unknown = "Unknown error.";
        const QString funds = "Insufficient funds";
        const char* const pages[] = {"yelt", "ovc", "ovr"};
        const QString removalOwner[] = {"Cannot remove node. Make sure you own this yelt.",
                                        "Cannot remove OVC. Make sure you own this OVC.",
                                        "Cannot remove OVR. Make sure you own this OVR."};
        for (int kind = 0; kind < 3; ++kind) {
            // The three lists are indexed by status minus 10 and so need eight entries each:
            // status 14 reads put[4], "Value too long.". The put text for status 15 says "yelt" on
            // all three pages, whereas the removal text depends on the page.
            const QStringList put = {unknown, "Key too long.", unknown, unknown, "Value too long.",
                                     "Cannot add/edit node. Make sure you own this yelt.", funds, ""};
            // "Nns" and "k 1" must match the namespace and subject that statusMessages passes in.
            const QStringList removal = {"Invalid namespace \"Nns\"", unknown, unknown, "Key not found: \"k 1\".",
                                         unknown, removalOwner[kind], funds, ""};
            const QStringList create = {unknown, unknown, "Namespace too long \"my net\"", unknown, unknown,
                                        unknown, funds, ""};
            for (int status = 10; status <= 17; ++status) {
                // Row names combine page, operation and status, as in "ovc put 14", so a failing
                // row can be identified and run alone.
                const auto row = [&](const char* op) -> QTestData& {
                    return QTest::addRow("%s %s %d", pages[kind], op, status);
                };
                row("put") << kind << int(KvOperation::Put) << status << put[status - 10];
                row("removal") << kind << int(KvOperation::Remove) << status << removal[status - 10];
                row("create") << kind << int(KvOperation::Create) << status << create[status - 10];
            }
            // Statuses outside the writes' range, should one come back.
            QTest::addRow("%s removal 7", pages[kind]) << kind << int(KvOperation::Remove) << 7 << unknown;
            QTest::addRow("%s put 18", pages[kind]) << kind << int(KvOperation::Put) << 18 << unknown;
        }
    }

    void statusMessages()
    {
        QFETCH(int, kind);
        QFETCH(int, op);
        QFETCH(int, status);
        // The removal's subject is the key, the creation's the display name.
        const QString subject = op == int(KvOperation::Remove) ? "k 1" : op == int(KvOperation::Create) ? "my net" : "";
        // QTEST compares with the "text" column of the current row, which is why that column isn't
        // fetched above.
        QTEST(KeyValueStatusMessage(kind, KvOperation(op), status, "Nns", subject), "text");
    }

    void nameRecordMissingMessages_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        QTest::newRow("funds") << 16 << "Insufficient funds";
        QTest::newRow("fee or rejection") << 15 << "Unknown error.";
        // Here 17 has to give a reason, unlike in statusMessages, where the same status yields an
        // empty text.
        QTest::newRow("no key") << 17 << "Unknown error.";
    }

    void nameRecordMissingMessages()
    {
        QFETCH(int, status);
        QFETCH(QString, reason);
        QCOMPARE(NameRecordMissingMessage("Nid", status),
                 "Namespace Nid was created but its name record was not written: " + reason +
                     "\nCreate it again under the same name to write only its name record.");
    }

    void detailVariants_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<bool>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("editable");
        QTest::newRow("node") << 0 << QByteArray("node1") << true << "" << true;
        QTest::newRow("ovc list key") << 0 << QByteArray("_OVC_x_LIST_") << false << "" << true;
        QTest::newRow("ovr list key") << 1 << QByteArray("_OVR_x_LIST_") << true << "" << true;
        QTest::newRow("ovr page") << 2 << QByteArray("relay") << true << "" << false;
        // The limit is met from both sides. The URI is "yeltcoin:" plus the key, so 246 characters
        // give 9 + 246 = 255, which still gets a code, and 247 give 256, which shows the message
        // instead.
        QTest::newRow("too long") << 0 << QByteArray(247, 'k') << false
                                  << "Resulting URI too long, try to reduce the text for label / message." << true;
        QTest::newRow("longest") << 0 << QByteArray(246, 'k') << true << "" << true;
    }

    void detailVariants()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, key);
        QFETCH(bool, code);
        QFETCH(QString, text);
        QFETCH(bool, editable);
        YeltTableModel records(nullptr, nullptr, 2);
        YeltRecordEntry entry;
        entry.key = key.toStdString();
        entry.value = "v";
        records.setRecords({entry}, 1);
        QWidget page;
        YeltDetailDialog dialog(records.index(0, 3), &page, "Nid", kind);
        QLabel* qr = dialog.findChild<QLabel*>("lblQRCode");
        QCOMPARE(!qr->pixmap(Qt::ReturnByValue).isNull(), code);
        QCOMPARE(qr->text(), text);
        // The dialog is never shown, so isVisible would be false for any row; isHidden tells
        // whether the label itself was hidden.
        if (key.startsWith("_OVC_")) QVERIFY(qr->isHidden());
        QCOMPARE(dialog.findChild<QTextEdit*>("detailText")->isEnabled(), editable);
        // An unedited value leaves nothing to save, whatever the kind.
        QVERIFY(!Button(&dialog, QDialogButtonBox::Save)->isEnabled());
    }

    void detailSavesItsCodeAsPng()
    {
        YeltTableModel records(nullptr, nullptr, 0);
        YeltRecordEntry entry;
        entry.key = "node1";
        entry.value = "10.0.0.1";
        records.setRecords({entry}, 0);
        QWidget page;
        YeltDetailDialog dialog(records.index(0, 0), &page, "Nid", 0);
        // The QR label of the form is the widget that saves, copies and drags.
        auto* qr = dialog.findChild<QRImageWidget*>("lblQRCode");
        QVERIFY(qr);
        // The cast would also accept a subclass; the name check demands exactly this class.
        QCOMPARE(QString(qr->metaObject()->className()), QString("QRImageWidget"));
        QVERIFY(!qr->currentImage().isNull());

        // "Save Image..." with a name typed without a suffix writes a PNG
        // file whose name ends in ".png", and its code reads back as the URI.
        const QString base = QDir(yelt_qttest::TempRoot()).filePath(QStringLiteral("node-code"));
        // Files left by an earlier run could make the existence checks below pass wrongly or bring
        // up an overwrite question.
        QFile::remove(base);
        QFile::remove(base + ".png");
        // Has to exist before the click, which doesn't return until the modal file dialog is
        // finished. Any other modal window is closed so that it can't block the test.
        yelt_qttest::ModalAnswerer typeName([&](QWidget* w) {
            auto* fileDialog = qobject_cast<QFileDialog*>(w);
            if (!fileDialog) {
                w->close();
                return;
            }
            // "fileNameEdit" is the name field of Qt's own file dialog. Filling it in acts like
            // typing, which leaves the suffix to be added; selectFile is the fallback for a dialog
            // without that field.
            if (auto* field = fileDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                field->setText(base);
            else
                fileDialog->selectFile(base);
            // Called by name because accept is protected in QFileDialog.
            QMetaObject::invokeMethod(fileDialog, "accept");
        });
        dialog.findChild<QPushButton*>("pushButton_save_img")->click();
        QVERIFY(typeName.answered());
        QVERIFY(!QFile::exists(base));
        QVERIFY(QFile::exists(base + ".png"));
        // The format is detected from the file itself, so other image data under a ".png" name
        // would be noticed.
        QCOMPARE(QImageReader::imageFormat(base + ".png"), QByteArray("png"));
        QCOMPARE(QImage(base + ".png").size(), QSize(300, 320));
        QCOMPARE(DecodeQrFile(base + ".png"), QString("yeltcoin:node1"));
    }

    // An invalid index has no model behind it; the dialog must still open, with an empty key in
    // its title and no text.
    void detailWithoutModel()
    {
        QWidget page;
        YeltDetailDialog dialog(QModelIndex(), &page, "Nid", 0);
        QCOMPARE(dialog.windowTitle(), QString("Value for "));
        QCOMPARE(dialog.findChild<QTextEdit*>("detailText")->toPlainText(), QString());
    }
};

// The moc include that follows is needed because a class with Q_OBJECT is defined in this source
// file rather than in a header.
YELT_QT_TEST_MAIN(KvDialogsTests)
#include "kvdialogs_tests.moc"
