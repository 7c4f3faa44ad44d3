// The main window's status bar and sync state: up to date below 5400 s, the
// progress bar and its text while catching up, the spinner that turns only
// for new blocks and wraps, the labels by block origin, the header-sync
// text from 25 spacings behind, the connection icons, the sync overlay in
// wallet mode, the long-operation dialog, and the encryption and HD icons.
#include "common/node_fixture.h"
#include "common/qt_test.h"
#include "stubwalletframe.h"

#include <qt/clientmodel.h>
#include <qt/corvynunits.h>
#include <qt/optionsmodel.h>
#include <qt/platformtheme.h>
#include <qt/shell/corvyngui.h>
#include <qt/shell/modaloverlay.h>
#include <qt/shell/networktheme.h>
#include <qt/shell/unitdisplaystatusbarcontrol.h>

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <net/connman.h>
#include <util/ui_interface.h>
#include <util/utiltime.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPointer>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>

namespace {

struct Fixture {
    std::unique_ptr<PlatformTheme> platform = PlatformTheme::forPlatform("windows");
    std::unique_ptr<NetworkTheme> network = NetworkTheme::forNetwork("regtest");
    OptionsModel options;
    ClientModel model{&options};
    std::unique_ptr<CorvynGUI> gui;

    Fixture()
    {
        gui = std::make_unique<CorvynGUI>(platform.get(), network.get());
        gui->attachClientModel(&model);
    }
    ~Fixture() { gui->attachClientModel(nullptr); }

    QLabel* label(const char* name) const { return gui->findChild<QLabel*>(QString::fromLatin1(name)); }
    QProgressBar* bar() const { return gui->findChild<QProgressBar*>("statusProgressBar"); }
    QString icon(const char* name) const { return label(name)->property("iconPath").toString(); }
    void blocks(int count, qint64 age, double progress = 0.5, bool headers = false)
    {
        gui->setNumBlocks(count, QDateTime::currentDateTime().addSecs(-age), progress, headers);
    }
};

} // namespace

class CorvynGUIStatusTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SelectChainParams("regtest"); }
    void cleanup() { SetMockedTime(0); }

    void upToDate_data()
    {
        QTest::addColumn<qint64>("age");
        QTest::addColumn<bool>("catchingUp");
        QTest::newRow("5399 s") << qint64(5399) << false;
        QTest::newRow("5400 s") << qint64(5400) << true;
        QTest::newRow("in the future") << qint64(-600) << false;
    }

    void upToDate()
    {
        QFETCH(qint64, age);
        QFETCH(bool, catchingUp);
        Fixture f;
        f.blocks(10, age, 0.5);
        QCOMPARE(!f.bar()->isHidden(), catchingUp);
        QCOMPARE(!f.label("statusProgressLabel")->isHidden(), catchingUp);
        if (catchingUp) {
            QCOMPARE(f.bar()->format(), QStringLiteral("90 minute(s) behind"));
            QCOMPARE(f.bar()->maximum(), 1000000000);
            QCOMPARE(f.bar()->value(), 500000000);
            QVERIFY(f.icon("labelBlocksIcon").startsWith(":/movies/spinner-"));
            QVERIFY(f.label("labelBlocksIcon")->toolTip().contains("Catching up..."));
            QVERIFY(f.label("labelBlocksIcon")->toolTip().contains("Last received block was generated 90 minute(s) ago."));
        } else {
            QCOMPARE(f.icon("labelBlocksIcon"), QStringLiteral(":/icons/synced"));
            QVERIFY(f.label("labelBlocksIcon")->toolTip().startsWith("<nobr>Up to date.<br>Processed 10 block(s)"));
        }
        QCOMPARE(f.label("statusProgressLabel")->toolTip(), f.label("labelBlocksIcon")->toolTip());
    }

    void fullProgress()
    {
        Fixture f;
        f.blocks(10, 86400, 1.0);
        QCOMPARE(f.bar()->value(), 1000000000);
    }

    // The spinner turns one frame for each new block count, wraps after
    // 036 frames, and stands while the count repeats.
    void spinner()
    {
        Fixture f; // attaching showed the first frame already
        const int start = f.gui->spinnerFrame();
        const auto frame = [](int n) { return QStringLiteral(":/movies/spinner-%1").arg(n, 3, 10, QChar('0')); };
        f.blocks(1, 86400);
        QCOMPARE(f.icon("labelBlocksIcon"), frame(start));
        f.blocks(1, 86400);
        QCOMPARE(f.icon("labelBlocksIcon"), frame(start));
        QCOMPARE(f.gui->spinnerFrame(), (start + 1) % SPINNER_FRAME_COUNT);
        for (int i = 1; i <= SPINNER_FRAME_COUNT; ++i) {
            f.blocks(1 + i, 86400);
            QCOMPARE(f.icon("labelBlocksIcon"), frame((start + i) % SPINNER_FRAME_COUNT));
        }
        // Up to date shows the tick; falling behind again at the same count
        // brings the spinner back.
        const int count = 1 + SPINNER_FRAME_COUNT;
        f.blocks(count, 10);
        QCOMPARE(f.icon("labelBlocksIcon"), QStringLiteral(":/icons/synced"));
        f.blocks(count, 86400);
        QVERIFY(f.icon("labelBlocksIcon").startsWith(":/movies/spinner-"));
        // Every frame is there to be drawn.
        for (int n = 0; n < SPINNER_FRAME_COUNT; ++n)
            QVERIFY2(!f.platform->tintedIcon(frame(n)).pixmap(16, 16).isNull(), qPrintable(frame(n)));
        QVERIFY(QIcon(frame(SPINNER_FRAME_COUNT)).pixmap(16, 16).isNull());
    }

    // Without peers the label asks for them; a header-only update then
    // changes nothing in the status bar.
    void noPeers()
    {
        Fixture f;
        f.blocks(5, 86400);
        QCOMPARE(f.label("statusProgressLabel")->text(), QStringLiteral("Connecting to peers..."));
        const QString tip = f.label("labelBlocksIcon")->toolTip();
        f.blocks(6, 0, 0.9, true);
        QCOMPARE(f.label("labelBlocksIcon")->toolTip(), tip);
        QVERIFY(!f.bar()->isHidden());
    }

    // From the network: the header-sync text once the best header is more
    // than 24 spacings behind the clock; a header update changes only it.
    void headerSync_data()
    {
        QTest::addColumn<int>("behind");
        QTest::addColumn<QString>("text");
        QTest::newRow("24") << 24 << "Synchronizing with network...";
        QTest::newRow("25") << 25 << "Syncing Headers (80.0%)...";
    }

    void headerSync()
    {
        QFETCH(int, behind);
        const int64_t now = 1700000000;
        SetMockedTime(now);
        yelt_qttest::TestConnman connman;
        connman.addPeer({});
        Fixture f;
        CBlockIndex header;
        header.nHeight = 100;
        header.nTime = uint32_t(now - behind * GetGlobalChainParams().GetConsensus().nTargetSpacing);
        g_uiSignals.HeaderTipChanged(false, &header);
        f.blocks(5, 86400);
        // 100 / (100 + 25) x 100 = 80.0
        QTEST(f.label("statusProgressLabel")->text(), "text");
        const QString tip = f.label("labelBlocksIcon")->toolTip();
        f.blocks(7, 86400, 0.1, true);
        QCOMPARE(f.label("labelBlocksIcon")->toolTip(), tip);
    }

    void blocksFromDisk()
    {
        Fixture f;
        fImporting = true;
        f.blocks(5, 86400, 0.5, true);
        const QString headers = f.label("statusProgressLabel")->text();
        f.blocks(5, 86400);
        const QString blocks = f.label("statusProgressLabel")->text();
        fReindexing = true;
        f.blocks(5, 86400);
        const QString reindex = f.label("statusProgressLabel")->text();
        fReindexing = false;
        fImporting = false;
        QCOMPARE(headers, QStringLiteral("Indexing blocks on disk..."));
        QCOMPARE(blocks, QStringLiteral("Processing blocks on disk..."));
        QCOMPARE(reindex, QStringLiteral("Reindexing blocks on disk..."));
    }

    void connections_data()
    {
        QTest::addColumn<int>("peers");
        QTest::addColumn<QString>("icon");
        for (const auto& row : {std::make_pair(0, "connect_0"), std::make_pair(3, "connect_1"),
                                std::make_pair(4, "connect_2"), std::make_pair(6, "connect_2"),
                                std::make_pair(7, "connect_3"), std::make_pair(9, "connect_3"),
                                std::make_pair(10, "connect_4")})
            QTest::newRow(qPrintable(QString::number(row.first))) << row.first << QString(":/icons/") + row.second;
    }

    void connections()
    {
        QFETCH(int, peers);
        yelt_qttest::TestConnman connman;
        for (int i = 0; i < peers; ++i) connman.addPeer({});
        Fixture f;
        f.gui->setNumConnections(peers);
        QTEST(f.icon("connectionsControl"), "icon");
        QVERIFY(f.label("connectionsControl")->toolTip().startsWith(
            QStringLiteral("<nobr>%1 active connection(s) to Yeltcoin network.<br>").arg(peers)));
        // Switched off: the disabled icon whatever the count; a click
        // switches it on again.
        connman.connman().SetNetworkActive(false);
        f.gui->setNetworkActive(false);
        QCOMPARE(f.icon("connectionsControl"), QStringLiteral(":/icons/network_disabled"));
        QVERIFY(f.label("connectionsControl")->toolTip().contains("Click to enable network activity again."));
        QTest::mouseClick(f.label("connectionsControl"), Qt::LeftButton);
        QVERIFY(connman.connman().GetNetworkActive());
    }

    // In wallet mode the overlay slides in while catching up, not again
    // after "Hide", and out once up to date.
    void overlayInWalletMode()
    {
        WalletFrameInstalled installed;
        Fixture f;
        auto* frame = static_cast<StubWalletFrame*>(f.gui->walletFrame());
        ModalOverlay* overlay = f.gui->modalOverlay();
        f.gui->show();
        f.blocks(5, 86400);
        QVERIFY(overlay->isLayerVisible());
        QVERIFY(frame->syncWarningShown);
        overlay->closeClicked();
        f.blocks(6, 86400);
        QVERIFY(!overlay->isLayerVisible());
        QTest::mouseClick(f.label("labelBlocksIcon"), Qt::LeftButton);
        QVERIFY(overlay->isLayerVisible());
        f.blocks(7, 10);
        QVERIFY(!overlay->isLayerVisible());
        QVERIFY(!frame->syncWarningShown);
        // Up to date, a click on the icon does nothing.
        QTest::mouseClick(f.label("labelBlocksIcon"), Qt::LeftButton);
        QVERIFY(!overlay->isLayerVisible());
    }

    void overlayNeverInNodeMode()
    {
        Fixture f;
        f.blocks(5, 86400);
        QVERIFY(!f.gui->modalOverlay()->isLayerVisible());
        QTest::mouseClick(f.label("labelBlocksIcon"), Qt::LeftButton);
        QVERIFY(!f.gui->modalOverlay()->isLayerVisible());
    }

    // While the sync display shows, status tips do not overwrite it.
    void statusTipsSwallowed()
    {
        Fixture f;
        f.gui->show();
        f.blocks(5, 10);
        QStatusTipEvent tip("from a menu");
        QApplication::sendEvent(f.gui.get(), &tip);
        QCOMPARE(f.gui->statusBar()->currentMessage(), QStringLiteral("from a menu"));
        f.blocks(6, 86400);
        QVERIFY(f.gui->statusBar()->currentMessage().isEmpty());
        QStatusTipEvent later("another");
        QApplication::sendEvent(f.gui.get(), &later);
        QVERIFY(f.gui->statusBar()->currentMessage().isEmpty());
    }

    // A private slot, reached as the client model's signal reaches it.
    static void progress(Fixture& f, int percent)
    {
        QMetaObject::invokeMethod(f.gui.get(), "showProgress", Q_ARG(QString, "Rescanning..."), Q_ARG(int, percent));
    }

    void longOperation()
    {
        Fixture f;
        progress(f, 50); // no dialog: ignored
        QVERIFY(!f.gui->progressDialog());
        progress(f, 0);
        QProgressDialog* dialog = f.gui->progressDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->labelText(), QStringLiteral("Rescanning..."));
        QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
        QCOMPARE(dialog->maximum(), 100);
        progress(f, 40);
        QCOMPARE(dialog->value(), 40);
        progress(f, 100);
        QVERIFY(!f.gui->progressDialog());
        progress(f, 100);

        // A new run while the last one's dialog is still open replaces it.
        progress(f, 0);
        QPointer<QProgressDialog> first = f.gui->progressDialog();
        progress(f, 0);
        QVERIFY(f.gui->progressDialog() && f.gui->progressDialog() != first.data());
        QTRY_VERIFY(!first);
        progress(f, 100);
        QVERIFY(!f.gui->progressDialog());
    }

    // The modal progress window blocks the main window's Ctrl+Q and close:
    // Ctrl+Q in it and its own close quit through the main window's quit
    // action, while the dialog stays up until the program ends it. Its end
    // at 100 is no quit.
    void quitFromTheProgressWindow_data()
    {
        QTest::addColumn<bool>("byClose");
        QTest::newRow("Ctrl+Q") << false;
        QTest::newRow("its close") << true;
    }

    void quitFromTheProgressWindow()
    {
        QFETCH(bool, byClose);
        Fixture f;
        auto* quit = f.gui->findChild<QAction*>(QStringLiteral("actQuit"));
        QVERIFY(quit);
        // Counted, not obeyed: a quit would end every later event loop of
        // this binary.
        QVERIFY(quit->disconnect(qApp));
        QSignalSpy quits(quit, &QAction::triggered);
        f.gui->show();
        progress(f, 0);
        QProgressDialog* dialog = f.gui->progressDialog();
        // It shows from the event loop, at once.
        QTRY_VERIFY(dialog->isVisible());
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QCOMPARE(QApplication::activeModalWidget(), dialog);
        if (byClose) {
            QVERIFY(!dialog->close());
        } else {
            QTest::keyClick(dialog, Qt::Key_Q, Qt::ControlModifier);
        }
        QCOMPARE(quits.count(), 1);
        QVERIFY(dialog->isVisible());
        progress(f, 100);
        QVERIFY(!f.gui->progressDialog());
        QCOMPARE(quits.count(), 1);
    }

    // The unit menu changes the options' unit, which comes back to the
    // control's text.
    void unitControl()
    {
        WalletFrameInstalled installed;
        Fixture f;
        auto* control = f.gui->findChild<UnitDisplayStatusBarControl*>();
        QVERIFY(control);
        QCOMPARE(control->text(), CorvynUnits::unitName(f.options.displayUnit()));
        QCOMPARE(control->styleSheet(), QStringLiteral("QLabel { color : #000000 }"));
        const QList<QAction*> units = control->unitMenu()->actions();
        QCOMPARE(units.size(), CorvynUnits::allUnits().size());
        QAction* micro = units.at(CorvynUnits::allUnits().indexOf(CorvynUnits::UnitMicro));
        micro->trigger();
        QCOMPARE(f.options.displayUnit(), int(CorvynUnits::UnitMicro));
        QCOMPARE(control->text(), CorvynUnits::unitName(CorvynUnits::UnitMicro));
        units.at(CorvynUnits::allUnits().indexOf(CorvynUnits::UnitCoin))->trigger();
        QCOMPARE(control->text(), CorvynUnits::unitName(CorvynUnits::UnitCoin));
    }

    void encryptionAndHD()
    {
        WalletFrameInstalled installed;
        Fixture f;
        QAction* encrypt = f.gui->findChild<QAction*>("actEncryptWallet");
        QAction* passphrase = f.gui->findChild<QAction*>("actChangePassphrase");
        f.gui->setEncryptionStatus(1);
        QVERIFY(!f.label("labelWalletEncryptionIcon")->isHidden());
        QCOMPARE(f.label("labelWalletEncryptionIcon")->toolTip(),
                 QStringLiteral("Wallet is <b>encrypted</b> and currently <b>locked</b>"));
        QVERIFY(encrypt->isChecked() && !encrypt->isEnabled() && passphrase->isEnabled());
        f.gui->setEncryptionStatus(7);
        QVERIFY(encrypt->isChecked());
        f.gui->setEncryptionStatus(0);
        QVERIFY(f.label("labelWalletEncryptionIcon")->isHidden());
        QVERIFY(!encrypt->isChecked() && encrypt->isEnabled() && !passphrase->isEnabled());
        f.gui->setHDStatus(0);
        QVERIFY(!f.label("labelWalletHDStatusIcon")->isEnabled());
        QCOMPARE(f.label("labelWalletHDStatusIcon")->toolTip(), QStringLiteral("HD key generation is <b>disabled</b>"));
        f.gui->setHDStatus(1);
        QVERIFY(f.label("labelWalletHDStatusIcon")->isEnabled());
    }
};

YELT_QT_TEST_MAIN(CorvynGUIStatusTests)
#include "corvyngui_status_tests.moc"
