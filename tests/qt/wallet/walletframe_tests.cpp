// The wallet frame and its view over a regtest wallet: the placeholder and
// the refusals without a view, a second "~Default" refused, selecting, page
// switches for every view and actions for the shown one, the progress
// dialog through 0, 40 and 100 (and a new 0 over an open one), one notice
// per incoming transaction, and the signals reaching the main window.
#include "common/qt_test.h"
#include "common/wallet_node.h"

#include <qt/clientmodel.h>
#include <qt/optionsmodel.h>
#include <qt/sendcoinsrecipient.h>
#include <qt/wallet/transactiontablemodel.h>
#include <qt/wallet/walletframe.h>
#include <qt/wallet/walletmodel.h>
#include <qt/wallet/walletview.h>

#include <compat/filelock.h>
#include <util/chainparamsbase.h>
#include <wallet/storage/db.h>
#include <wallet/storage/nodefiles.h>
#include <wallet/wallet.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <memory>

// Together with the registration in initTestCase this lets Qt carry a CAmount inside a QVariant,
// which QSignalSpy needs to record the arguments of incomingTransaction.
Q_DECLARE_METATYPE(CAmount)

// Stands for the main window: the slots the views connect to by name.
class FakeMainWindow : public QWidget
{
    Q_OBJECT
public:
    int historyPage = 0;
    int shown = 0;
    // The reports are kept as lists and not as a last value, so a test can tell one report from
    // two. Inserting a view sends the first encryption status and selecting it sends the second.
    QList<int> encryption;
    QList<int> hd;
    // An entry is title, text and style joined by '|'. The tests take sections 0 to 1, which
    // leaves the style out of the comparison.
    QStringList messages;
    QList<CAmount> incoming;

public Q_SLOTS:
    void gotoHistoryPage() { ++historyPage; }
    // A connection by name is matched while the program runs. Changing the name or the parameter
    // types here would still compile, but the connection would fail and the message would not
    // arrive.
    void message(const QString& title, const QString& text, unsigned int style, bool* ret = nullptr)
    {
        Q_UNUSED(ret);
        messages << title + QLatin1Char('|') + text + QLatin1Char('|') + QString::number(style);
    }
    void setEncryptionStatus(int status) { encryption << status; }
    void setHDStatus(int enabled) { hd << enabled; }
    void incomingTransaction(const QString&, int, const CAmount& amount, const QString&, const QString&,
                             const QString&)
    {
        incoming << amount;
    }
    void showNormalIfMinimized(bool = false) { ++shown; }
};

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so a caller that
// compares contents has to check first that the file exists.
QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class WalletFrameTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<yelt_qttest::WalletNode> node;
    // The client model and the wallet model are given plain pointers to these options, and the
    // wallet model also one to the node's wallet. They must be gone before what they point to, so
    // cleanup() resets them in that order.
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<ClientModel> client;
    std::unique_ptr<WalletModel> model;
    std::unique_ptr<FakeMainWindow> gui;

    // The search stops at direct children, because a WalletView is itself a stack of pages and one
    // of those must not be taken for the frame's own.
    static QWidget* Current(WalletFrame& frame)
    {
        return frame.findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly)->currentWidget();
    }

private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<CAmount>("CAmount"); }

    void init()
    {
        node = std::make_unique<yelt_qttest::WalletNode>();
        // QVERIFY returns from init() on failure, so the wallet of a node that did not start is
        // not asked for below.
        QVERIFY(node->start());
        options = std::make_unique<OptionsModel>();
        client = std::make_unique<ClientModel>(options.get());
        model = std::make_unique<WalletModel>(nullptr, &node->wallet(), options.get());
        gui = std::make_unique<FakeMainWindow>();
    }

    void cleanup()
    {
        // The window goes first, while the models still exist, so that widgets it owns can still
        // reach them as they are destroyed. The node is stopped last, after the model that points
        // into its wallet.
        gui.reset();
        model.reset();
        client.reset();
        options.reset();
        if (node) node->stop();
        node.reset();
    }

    void placeholderAndRefusalsWithoutAView()
    {
        auto* frame = new WalletFrame(nullptr, gui.get());
        auto* label = qobject_cast<QLabel*>(Current(*frame));
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("No wallet has been loaded."));
        QCOMPARE(label->alignment(), Qt::AlignCenter);
        QVERIFY(!frame->activeWalletView());
        QVERIFY(!frame->routePaymentRequest(SendCoinsRecipient()));
        // Every action does nothing.
        frame->gotoHistoryPage();
        frame->encryptWallet(true);
        frame->unlockWallet();
        frame->gotoSignMessageTab(QString());
        // With no view there is no wallet to encrypt or unlock, so none of the calls above may
        // have left a dialog open.
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(Current(*frame), static_cast<QWidget*>(label));
        // No client model yet: no view.
        QVERIFY(!frame->insertWalletView(QStringLiteral("~Default"), model.get()));
        // The refused insertion must leave no trace: the name can be neither selected nor dropped
        // afterwards.
        QVERIFY(!frame->selectWallet(QStringLiteral("~Default")));
        QVERIFY(!frame->dropWalletView(QStringLiteral("~Default")));
    }

    void secondDefaultRefusedSelectAndRoute()
    {
        auto* frame = new WalletFrame(nullptr, gui.get());
        // The client model has to be attached before a view is inserted; without it the insertion
        // is refused, as the test above shows.
        frame->attachClientModel(client.get());
        // A null wallet model is refused too, and must not use up the name: the next line inserts
        // under the same one.
        QVERIFY(!frame->insertWalletView(QStringLiteral("~Default"), nullptr));
        QVERIFY(frame->insertWalletView(QStringLiteral("~Default"), model.get()));
        // Added, not shown until selected.
        QVERIFY(!frame->activeWalletView());
        QCOMPARE(gui->hd, QList<int>({model->usesHdKeys() ? 1 : 0}));
        QCOMPARE(gui->encryption, QList<int>({0}));
        WalletModel other(nullptr, &node->wallet(), options.get());
        QVERIFY(!frame->insertWalletView(QStringLiteral("~Default"), &other));
        // The refused second insertion must not leave a view behind as a child of the frame.
        QCOMPARE(frame->findChildren<WalletView*>().size(), 1);

        QVERIFY(!frame->selectWallet(QStringLiteral("other")));
        QVERIFY(!frame->activeWalletView());
        QVERIFY(frame->selectWallet(QStringLiteral("~Default")));
        WalletView* view = frame->activeWalletView();
        QVERIFY(view);
        QCOMPARE(view->currentIndex(), int(WalletView::OverviewIndex));
        // One status came with the insertion and one with the selection, since the window has to
        // show the state of the wallet now in front.
        QCOMPARE(gui->encryption.size(), 2);

        // Page switches reach the view, each at its fixed place.
        struct Step {
            void (WalletFrame::*go)();
            int index;
        } steps[] = {
            {&WalletFrame::gotoHistoryPage, WalletView::HistoryIndex},
            {&WalletFrame::gotoYeltPage, WalletView::YeltIndex},
            {&WalletFrame::gotoOvcPage, WalletView::OvcIndex},
            {&WalletFrame::gotoOvrPage, WalletView::OvrIndex},
            {&WalletFrame::gotoReceiveCoinsPage, WalletView::ReceiveIndex},
            {&WalletFrame::gotoOverviewPage, WalletView::OverviewIndex},
        };
        // The view starts on the overview, and the steps visit the other pages before returning to
        // it. The index changes at each step, so a switch that did nothing would be noticed.
        for (const Step& s : steps) {
            (frame->*s.go)();
            QCOMPARE(view->currentIndex(), s.index);
        }
        // This switch takes a string and does not fit the table's pointer type, so it is tested
        // separately. With the six pages above it makes the seven counted below.
        frame->gotoSendCoinsPage(QString());
        QCOMPARE(view->currentIndex(), int(WalletView::SendIndex));
        QCOMPARE(view->count(), 7);

        // unlockWallet on an unencrypted wallet opens nothing.
        frame->unlockWallet();
        QVERIFY(!QApplication::activeModalWidget());

        // The out-of-sync chain up to the frame's signal.
        QSignalSpy sync(frame, &WalletFrameInterface::requestedSyncWarningInfo);
        view->requestedSyncWarningInfo();
        QCOMPARE(sync.count(), 1);
        Q_EMIT view->showNormalIfMinimized();
        QCOMPARE(gui->shown, 1);

        // Dropping all views brings the frame back to where it began: no active view, and payment
        // requests refused.
        frame->dropAllWalletViews();
        QVERIFY(!frame->activeWalletView());
        QVERIFY(!frame->routePaymentRequest(SendCoinsRecipient()));
    }

    void progressZeroFortyHundred()
    {
        WalletView view(nullptr);
        view.attachWalletModel(model.get());
        QVERIFY(!view.progressDialog());
        view.showProgress(QStringLiteral("Rescanning..."), 50); // no dialog: ignored
        QVERIFY(!view.progressDialog());

        // This goes through the model's signal, which also tests the connection made by
        // attachWalletModel; other calls here go straight to the slot.
        Q_EMIT model->showProgress(QStringLiteral("Rescanning..."), 0);
        QPointer<QProgressDialog> dialog = view.progressDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->labelText(), QStringLiteral("Rescanning..."));
        QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
        QCOMPARE(dialog->value(), 0);
        // With autoClose on, QProgressDialog would hide itself on reaching its maximum. It has to
        // be off, because the view takes the dialog away itself.
        QVERIFY(!dialog->autoClose());
        Q_EMIT model->showProgress(QStringLiteral("Rescanning..."), 40);
        QCOMPARE(dialog->value(), 40);
        Q_EMIT model->showProgress(QStringLiteral("Rescanning..."), 100);
        QVERIFY(!view.progressDialog());
        // The view forgets the dialog at once, but the object may be deleted later by the event
        // loop. The QPointer turns null at that moment, so this check waits for it.
        QTRY_VERIFY(!dialog);
        view.showProgress(QStringLiteral("Rescanning..."), 50);
        QVERIFY(!view.progressDialog());

        // A new 0 while a dialog is open: the old one goes, one remains.
        view.showProgress(QStringLiteral("first"), 0);
        QPointer<QProgressDialog> first = view.progressDialog();
        view.showProgress(QStringLiteral("second"), 0);
        QVERIFY(view.progressDialog() != first.data());
        QTRY_VERIFY(!first);
        QCOMPARE(view.progressDialog()->labelText(), QStringLiteral("second"));
        view.showProgress(QStringLiteral("second"), 100);
    }

    void oneNoticePerIncomingTransaction()
    {
        auto* frame = new WalletFrame(nullptr, gui.get());
        frame->attachClientModel(client.get());
        QVERIFY(frame->insertWalletView(QStringLiteral("~Default"), model.get()));
        QVERIFY(frame->selectWallet(QStringLiteral("~Default")));
        WalletView* view = frame->activeWalletView();
        TransactionTableModel* table = model->transactionTableModel();
        QVERIFY(table);

        node->FundWallet(1);
        QTRY_COMPARE(table->rowCount(), 1);
        // The notice is tied to the chain being in sync. In the initial download none may come,
        // and waiting for one would fail for the wrong reason.
        if (client->isInitialSync()) QSKIP("the regtest node is still in its initial download");
        QTRY_COMPARE(gui->incoming.size(), 1);
        // EditRole gives the raw amount, so the notice is compared with the row's number and not
        // with formatted text.
        QCOMPARE(gui->incoming.at(0), table->index(0, TransactionTableModel::AmountColumn).data(Qt::EditRole).toLongLong());

        // Three rows in one insertion: one notice, for the first.
        QSignalSpy spy(view, &WalletView::incomingTransaction);
        view->processNewTransaction(QModelIndex(), 0, 2);
        QCOMPARE(spy.count(), 1);
    }

    void backupReportsToTheMainWindow()
    {
        auto* frame = new WalletFrame(nullptr, gui.get());
        frame->attachClientModel(client.get());
        QVERIFY(frame->insertWalletView(QStringLiteral("~Default"), model.get()));
        QVERIFY(frame->selectWallet(QStringLiteral("~Default")));
        // A cancelled file dialog says nothing.
        yelt_qttest::ModalAnswerer cancel([](QWidget* w) {
            if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        });
        // The answerer must exist before this call. The file dialog is modal, so the call comes
        // back after something has closed the dialog.
        frame->backupWallet();
        // An empty message list would also result if no dialog had opened, so the test first makes
        // sure that there was one to cancel.
        QVERIFY(cancel.answered());
        QVERIFY(gui->messages.isEmpty());
    }

    // A backup the storage refuses says why, in the words the console's
    // backupwallet gives; one that succeeds says where it went.
    void backupSaysWhyItWasRefused()
    {
        auto* frame = new WalletFrame(nullptr, gui.get());
        frame->attachClientModel(client.get());
        QVERIFY(frame->insertWalletView(QStringLiteral("~Default"), model.get()));
        QVERIFY(frame->selectWallet(QStringLiteral("~Default")));
        WalletView* view = frame->activeWalletView();
        QVERIFY(view);

        // A folder of the node's, as the start-up names its block files.
        const QString blocks = QDir(yelt_qttest::TempRoot()).filePath(QStringLiteral("node-blocks"));
        QVERIFY(QDir().mkpath(blocks));
        // This list belongs to the process and not to the frame, so it is emptied again at the
        // end. The entry names the folder, and a file inside it has to be refused as well.
        walletdir::SetNodeKeptPaths({{boost::filesystem::path(blocks.toStdString()), "the node's block folder", true}});
        const QString own = QDir(blocks).filePath(QStringLiteral("blk00001.dat"));
        std::string reason;
        // The storage is asked directly first, and its reason becomes part of the expected
        // message. The test thus compares the two paths without repeating the wording.
        QVERIFY(!node->wallet().pwalletdbFile->BackupTo(own.toStdString(), &reason));
        QVERIFY(!reason.empty());
        gui->messages.clear();
        {
            auto answer = yelt_qttest::AnswerFileDialogTyping(own);
            view->backupWallet();
            QVERIFY(answer->answered());
        }
        QCOMPARE(gui->messages.size(), 1);
        QCOMPARE(gui->messages[0].section(QLatin1Char('|'), 0, 1),
                 QStringLiteral("Backup Failed|There was an error trying to save the wallet data to %1. %2.")
                     .arg(own, QString::fromStdString(reason)));

        const QString copy = QDir(yelt_qttest::TempRoot()).filePath(QStringLiteral("copy.dat"));
        gui->messages.clear();
        {
            auto answer = yelt_qttest::AnswerFileDialogTyping(copy);
            view->backupWallet();
            QVERIFY(answer->answered());
        }
        QCOMPARE(gui->messages.size(), 1);
        QCOMPARE(gui->messages[0].section(QLatin1Char('|'), 0, 1),
                 QStringLiteral("Backup Successful|The wallet data was successfully saved to %1.").arg(copy));
        QVERIFY(QFileInfo(copy).size() > 0);
        // The refused backup must not have created its target.
        QVERIFY(!QFileInfo::exists(own));
        walletdir::SetNodeKeptPaths({});
    }

    void backupRefusesAnotherWalletAfterTheReplaceBox_data()
    {
        QTest::addColumn<QString>("target"); // in the test's folder; TEST: the test network's folder
        QTest::addColumn<QString>("reason"); // after "The destination <target> "
        // The folder name behind TEST comes from the chain parameters, so the row holds a
        // placeholder that the test replaces before it builds the path.
        QTest::newRow("another network's wallet") << "data/wallets/wallet.dat" << "is a wallet file of the main network";
        QTest::newRow("another network's wallet, its other place") << "data/TEST/wallet.dat"
                                                                    << "is a wallet file of the test network";
        QTest::newRow("a wallet another program holds")
            << "held/wallet.dat" << "is a wallet file of a wallet directory that another running program holds";
        QTest::newRow("the lock another program holds")
            << "held/.walletlock" << "is the lock file of a wallet directory that another running program holds";
    }

    // File -> Backup Wallet onto another network's wallet in the data
    // directory, or onto a wallet another program holds (its directory's
    // lock taken), after the dialog's "replace?" box: refused, the reason
    // said, the file as it was.
    void backupRefusesAnotherWalletAfterTheReplaceBox()
    {
        QFETCH(QString, target);
        QFETCH(QString, reason);
        const QString testFolder = QStringLiteral("data/") + QString::fromStdString(CreateBaseChainParams(CHAIN_NAME_TEST)->DataDir());
        target.replace(QStringLiteral("data/TEST"), testFolder);
        auto* frame = new WalletFrame(nullptr, gui.get());
        frame->attachClientModel(client.get());
        QVERIFY(frame->insertWalletView(QStringLiteral("~Default"), model.get()));
        QVERIFY(frame->selectWallet(QStringLiteral("~Default")));
        WalletView* view = frame->activeWalletView();
        QVERIFY(view);

        // The row's tag goes into the folder name, with '-' for spaces, so each row works on its
        // own files and finds no leftovers of the one before.
        const QDir top(QDir(yelt_qttest::TempRoot()).filePath(QStringLiteral("other-wallets-%1").arg(QTest::currentDataTag()).replace(' ', '-')));
        QVERIFY(QDir().mkpath(top.filePath(QStringLiteral("data/wallets"))));
        QVERIFY(QDir().mkpath(top.filePath(testFolder)));
        QVERIFY(QDir().mkpath(top.filePath(QStringLiteral("held"))));
        // The wallets there: copies of this one, as another run made them.
        for (const QString& name : {QStringLiteral("data/wallets/wallet.dat"), testFolder + QStringLiteral("/wallet.dat"),
                                    QStringLiteral("held/wallet.dat")}) {
            // The copies have to be made before SetNodeKeptPaths is called below. With the list in
            // place, a backup to these names is what the test expects to be refused.
            QVERIFY(node->wallet().pwalletdbFile->BackupTo(top.filePath(name).toStdString()));
        }
        QFile lockFile(top.filePath(QStringLiteral("held/.walletlock")));
        QVERIFY(lockFile.open(QIODevice::WriteOnly));
        lockFile.close();
        // Another program's hold on its directory: a lock of another open.
        compat::FileLock other;
        QCOMPARE(int(other.TryLock(lockFile.fileName().toStdString())), int(compat::FileLockResult::Locked));
        std::vector<walletdir::NodeKeptPath> kept;
        // This covers the wallets under "data" alone. The two "held" targets are not in the list,
        // so they must be refused because of the lock taken above.
        walletdir::AddEveryNetworksWalletFiles(kept, top.filePath(QStringLiteral("data")).toStdString(), {"wallet.dat"},
                                              boost::filesystem::path());
        walletdir::SetNodeKeptPaths(kept);

        const QString path = top.filePath(target);
        const QByteArray before = Bytes(path);
        // Bytes() gives an empty array for a missing file, and two empty arrays would compare
        // equal later on.
        QVERIFY(QFileInfo::exists(path));
        gui->messages.clear();
        yelt_qttest::SeenBox replace;
        {
            auto answer = yelt_qttest::AnswerFileDialogTyping(path, &replace);
            view->backupWallet();
            QVERIFY(answer->answered());
        }
        // The refusal has to come although the user agreed to replace the file, so the test first
        // proves that the dialog did ask.
        QVERIFY(replace.seen);
        QVERIFY2(replace.text.contains(QStringLiteral("already exists")), qPrintable(replace.text));
        QCOMPARE(gui->messages.size(), 1);
        QCOMPARE(gui->messages[0].section(QLatin1Char('|'), 0, 1),
                 QStringLiteral("Backup Failed|There was an error trying to save the wallet data to %1. The destination %1 %2.")
                     .arg(path, reason));
        // The file as it is on disk: as it was.
        QCOMPARE(Bytes(path), before);
        // The refusal must not leave a half-written file beside the target either.
        QVERIFY(!QFileInfo::exists(path + QStringLiteral(".partial")));
        walletdir::SetNodeKeptPaths({});
    }
};

YELT_QT_TEST_MAIN(WalletFrameTests)
#include "walletframe_tests.moc"
